// Runs the masked edit's data on any mask and any typed, pasted and deleted bytes, and checks that a
// mask keeps its positions and literals and free text its maximum length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "grid/controls/gx_mask_data.h"

// Replays an input as a script of edits on one masked-edit object. The bytes before the first NUL
// are the mask, and those after it are operations: a code byte, a position byte and, for most
// codes, a length byte with that much text. After each operation the position count is checked
// against the mask's own count, or against the maximum length when there is no mask. At the end
// the literals are compared with those of an untouched object given the same mask.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\0');
    const std::string mask = input.substr(0, std::min<std::size_t>(end, 20000));
    CGXMaskData d;
    d.SetMask(mask);
    if (mask.empty())
        d.SetMaxLength(40);
    const int count = d.GetPositionCount();
    // Without a NUL the whole input is mask and no operation runs.
    std::size_t i = end == std::string::npos ? input.size() : end + 1;
    while (i + 2 <= input.size()) {
        const unsigned op = static_cast<unsigned char>(input[i]) % 9;
        // Positions run from -2 to 253, so edits also land before the start and beyond the end of
        // short masks.
        const int position = static_cast<int>(static_cast<unsigned char>(input[i + 1])) - 2;
        i += 2;
        // The length is only peeked at; each case advances i by what it used. Bytes 9, 4, 3, 'a',
        // 'b', 'c' push "abc" at position 2 and consume all six, while cases 7 and 8 leave the
        // length byte to become the next code.
        const std::size_t length = i < input.size() ? static_cast<unsigned char>(input[i]) % 16 : 0;
        const std::string text = input.substr(std::min(i + 1, input.size()), length);
        switch (op) {
        case 0:
            d.PushString(text, position, true);
            i += 1 + length;
            break;
        case 1:
            d.PushString(text, position, false);
            i += 1 + length;
            break;
        case 2:
            d.SetDisplayText(text, position, true);
            i += 1 + length;
            break;
        case 3:
            d.SetDisplayText(text, position, false);
            i += 1 + length;
            break;
        case 4:
            d.DeleteRange(position + static_cast<int>(length), position);
            i += 1;
            break;
        case 5: {
            int next = 0;
            // Takes one whole character, which may span several bytes; CharLength is not asked
            // about empty text.
            std::string c = text.substr(0, text.empty() ? 0 : CGXMaskData::CharLength(text, 0));
            if (!c.empty() && d.IsValidChar(position, c))
                d.InsertAt(position, c, next);
            i += 1 + length;
            break;
        }
        case 6:
            d.SetPromptChar(text, true);
            i += 1 + length;
            break;
        case 7:
            (void)d.GetEndOfInput(position);
            (void)d.ByteToPosition(position);
            (void)d.PositionToByte(position);
            (void)d.GetData(position, position + static_cast<int>(length), true);
            break;
        default:
            d.ResetData();
            break;
        }
        if (!d.IsEmptyMask()) {
            if (d.GetPositionCount() != count)
                std::abort();
        } else if (d.GetPositionCount() > d.GetMaxLength()) {
            std::abort();
        }
    }
    if (!d.IsEmptyMask()) {
        // Literals stay where the mask put them.
        CGXMaskData fresh;
        fresh.SetMask(mask);
        // Other positions may rightly differ after typing or a new prompt character, so just the
        // literals are compared.
        for (int p = 0; p < count; ++p)
            if (d.IsLiteral(p) && d.GetDisplayText(p, p) != fresh.GetDisplayText(p, p))
                std::abort();
    }
    return 0;
}
