// Reads any bytes as rich text: the text read writes and reads again to the same plain text, it
// never grows beyond a few bytes per input byte, and its paragraphs match its line breaks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/rich_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const platform::RichText text = platform::ReadRtf(input);
    if (text.Size() > 4 * size + 4)
        std::abort();
    std::size_t breaks = 0;
    for (char c : text.Plain())
        breaks += c == '\n';
    if (text.ParagraphCount() != breaks + 1)
        std::abort();
    const platform::RichText again = platform::ReadRtf(platform::WriteRtf(text));
    if (again.Plain() != text.Plain())
        std::abort();
    // Editing at positions taken from the input stays within the text.
    if (size >= 2 && !text.Empty()) {
        platform::RichText edited = text;
        const std::size_t a = data[0] % (text.Size() + 1), b = data[1] % (text.Size() + 1);
        edited.Replace(std::min(a, b), std::max(a, b), "x\ny", {});
        if (edited.ParagraphCount() != static_cast<std::size_t>(std::count(edited.Plain().begin(), edited.Plain().end(), '\n')) + 1)
            std::abort();
    }
    return 0;
}
