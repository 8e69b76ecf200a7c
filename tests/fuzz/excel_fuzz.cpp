// Drives the worksheet writer with cell calls taken from the input, then walks the written file with
// a record reader of its own: every record lies within the file, the head and the EOF record are in
// place, and every cell lies within the sheet's limits and inside the DIMENSIONS that Close wrote.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "app/excel.h"
#include "platform/locale_record.h"

namespace fs = std::filesystem;

namespace {

// Cursor over the fuzz bytes. Reading past the end yields zeros instead of failing, so a call
// whose arguments are cut short still runs with defined values.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool Empty() const { return at >= size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    // Assembles n bytes with the lowest first: 0x34 then 0x12 with n = 2 gives 0x1234. n must not
    // exceed 8, the width of the result.
    std::uint64_t Bytes(int n)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<std::uint64_t>(Byte()) << (8 * i);
        return v;
    }
    std::string Text()
    {
        const std::size_t n = Byte() + (Byte() & 1) * 256; // up to 511 bytes
        std::string t;
        // Stops at the end of the input, so a length larger than what remains gives a shorter text
        // and not one padded with zeros.
        while (t.size() < n && !Empty())
            t += static_cast<char>(Byte());
        return t;
    }
};

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "worksheet check failed: %s\n", what);
        std::abort();
    }
}

// Reads a little-endian 16-bit value. The casts keep bytes of 0x80 and above from being
// sign-extended where char is signed. The caller makes sure that at + 1 lies within the string.
unsigned U16(const std::string& s, std::size_t at)
{
    return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8;
}

void Walk(const std::string& bytes)
{
    // Checked first because the fixed offsets below are read without further tests. The extra 4
    // bytes are the EOF record, which is a type and a length with no data.
    Check(bytes.size() >= CExcel::kHeadSize + 4, "head and EOF present");
    // The comparison stops where the DIMENSIONS data begins, since those fields depend on the
    // cells written.
    Check(bytes.compare(0, CExcel::kDimensionsOffset, CExcel::Head().substr(0, CExcel::kDimensionsOffset)) ==
              0,
          "head unchanged");
    // Both ends are one past the last used index: cells in rows 0 to 4 give a row end of 5. Hence
    // the limits of kLastRow + 1 and kLastColumn + 1 below, and the strict comparison for each
    // cell.
    const unsigned rowEnd = U16(bytes, CExcel::kDimensionsOffset + 2);
    const unsigned columnEnd = U16(bytes, CExcel::kDimensionsOffset + 6);
    Check(U16(bytes, CExcel::kDimensionsOffset) == 0 && U16(bytes, CExcel::kDimensionsOffset + 4) == 0,
          "dimensions start at 0");
    Check(rowEnd >= 1 && rowEnd <= CExcel::kLastRow + 1, "row count within the sheet");
    Check(columnEnd >= 1 && columnEnd <= CExcel::kLastColumn + 1, "column count within the sheet");
    std::size_t at = 0;
    bool sawEof = false;
    while (at < bytes.size()) {
        Check(!sawEof, "nothing after EOF");
        Check(bytes.size() - at >= 4, "record head within the file");
        const unsigned type = U16(bytes, at);
        const std::size_t length = U16(bytes, at + 2);
        // The check above guarantees 4 remaining bytes, so this unsigned subtraction cannot wrap.
        Check(bytes.size() - at - 4 >= length, "record within the file");
        const std::string data = bytes.substr(at + 4, length);
        at += 4 + length;
        if (type == 0x000A) {
            Check(length == 0, "EOF is empty");
            sawEof = true;
        }
        if (type < 2 || type > 4)
            continue;
        // Cell records share 7 leading bytes: row, column and three attribute bytes. A 2-byte
        // integer then makes 9, an 8-byte double 15, and a label adds a count byte and its text,
        // so "abc" makes 11.
        Check(length >= 7, "cell record long enough");
        const unsigned row = U16(data, 0), column = U16(data, 2);
        Check(row < rowEnd && column < columnEnd, "cell inside DIMENSIONS");
        if (type == 2)
            Check(length == 9, "INTEGER length");
        if (type == 3)
            Check(length == 15, "NUMBER length");
        if (type == 4)
            Check(length >= 8 && length == 8u + static_cast<std::uint8_t>(data[7]), "LABEL length");
    }
    Check(sawEof, "EOF present");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Fixes the locale record once per process, so that an input gives the same result whatever
    // the machine's settings are.
    static const bool pinned = [] {
        platform::PinLocaleRecord(platform::LocaleRecord());
        return true;
    }();
    (void)pinned;
    // The process id in the name keeps parallel fuzzing processes from overwriting each other's
    // file.
    static const std::string file = [] {
        fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        return (base / ("phonara-excel-fuzz-" + std::to_string(getpid()) + ".xls")).string();
    }();

    Input in{data, size};
    {
        // The enclosing block destroys the sheet before the file is read back.
        CExcel sheet;
        platform::FileException error(platform::FileException::none);
        if (!sheet.Open(file, error))
            return 0;
        int calls = 0;
        // At most 3999 calls are made, which bounds the time one input can take.
        while (!in.Empty() && ++calls < 4000) {
            switch (in.Byte() % 12) {
            case 0:
                sheet.WriteText(in.Text());
                break;
            case 1:
                sheet.WriteHeader(in.Text());
                break;
            case 2:
                sheet.WriteInt(static_cast<std::int32_t>(in.Bytes(4)));
                break;
            case 3:
                sheet.WriteShort(static_cast<std::int16_t>(in.Bytes(2)));
                break;
            case 4: {
                const std::uint64_t bits = in.Bytes(8);
                double v;
                // Copying raw bits lets the input produce any double, including NaN, infinities
                // and denormals.
                std::memcpy(&v, &bits, sizeof v);
                // The remainder keeps its sign, so the second argument runs from -39 to 39; a byte
                // of 0x80 is -128 and gives -8.
                sheet.WriteDouble(v, static_cast<std::int8_t>(in.Byte()) % 40);
                break;
            }
            case 5: {
                const auto bits = static_cast<std::uint32_t>(in.Bytes(4));
                float v;
                std::memcpy(&v, &bits, sizeof v);
                sheet.WriteFloat(v, in.Byte() % 8);
                break;
            }
            case 6: {
                const std::uint64_t bits = in.Bytes(8);
                double v;
                std::memcpy(&v, &bits, sizeof v);
                sheet.WriteLevel(CdBValue(v), in.Byte() % 4);
                break;
            }
            case 7:
                sheet.EndRow();
                break;
            case 8:
                sheet.SetHeaderRows(static_cast<std::int16_t>(in.Bytes(2)));
                break;
            case 9: {
                // Three input bytes can end up to 19999 rows, so four such calls already pass
                // 65535, the most a 16-bit row field can hold.
                const unsigned rows = static_cast<unsigned>(in.Bytes(2)) % 20000;
                for (unsigned r = 0; r < rows; ++r)
                    sheet.EndRow();
                break;
            }
            case 10:
                sheet.WriteTime(CZRTime(static_cast<std::int32_t>(in.Bytes(4)), 0));
                break;
            default:
                sheet.WriteLong(static_cast<std::int32_t>(in.Bytes(4)));
                break;
            }
        }
        sheet.Close();
    }
    std::ifstream f(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Removed before the walk, because a failed check aborts and would leave the file behind.
    std::remove(file.c_str());
    Walk(bytes);
    return 0;
}
