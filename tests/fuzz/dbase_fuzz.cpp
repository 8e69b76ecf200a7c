// Opens untrusted bytes as a dBASE table and reads every field of its records with every conversion:
// the table either is refused or holds only records that lie inside the bytes. Then the same bytes, as
// a file opened for writing, take a value of every kind in every field, a record appended and removed:
// what is written reads back, and the table keeps its record count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "import/dbase.h"
#include "values/zr_time.h"

namespace {

std::string& Folder()
{
    static std::string folder;
    return folder;
}

// A file of this process's own for the written table; its folder goes when the process ends.
const std::string& TablePath()
{
    static const std::string path = [] {
        Folder() = (std::filesystem::temp_directory_path() / "dbase-fuzz-XXXXXX").string();
        if (!::mkdtemp(Folder().data()))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return Folder() + "/t.dbf";
    }();
    return path;
}

void Write(const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(TablePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        std::abort();
}

void WriteHalf(const std::uint8_t* data, std::size_t size)
{
    Write(data, size);
    CdBase table;
    if (!table.OpenForWriting(TablePath()))
        return;
    const std::uint32_t count = table.GetRecordCount();
    const double number = size > 0 ? (data[0] - 128) * 1.25 : -99.9;
    for (std::uint32_t n = 1; n <= count && n <= 4; ++n) {
        table.GoToRecord(n);
        for (const CdBase::Field& field : table.GetFields()) {
            if (table.FindField(field.name) == CdBase::kNoField)
                continue;
            const auto index = static_cast<std::size_t>(table.FindField(field.name));
            const auto length = static_cast<std::size_t>(table.GetFields()[index].length);
            const std::string shown = length > 0 ? "T" + std::string(length - 1, ' ') : std::string();
            if (table.SetFieldBool(field.name, true) && table.GetFieldText(field.name) != shown)
                std::abort();
            (void)table.SetFieldDate(field.name, CZRTime(1999, 12, 31, 0, 0, 0, 0));
            (void)table.SetFieldDouble(field.name, number);
            if (table.SetFieldText(field.name, "x\xC3\xBC") &&
                table.GetFieldText(field.name).size() > 3 * length)
                std::abort();
        }
    }
    const bool appended = table.AppendRecord();
    if (appended && (table.GetRecordCount() != count + 1 || table.GetCurrentRecord() != count + 1))
        std::abort();
    if (appended && (!table.RemoveLastRecord() || table.GetRecordCount() != count))
        std::abort();
    table.Close();
    CdBase reader;
    if (!reader.Open(TablePath()) || reader.GetRecordCount() != count)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CdBase table;
    if (!table.OpenBytes("fuzz.dbf", std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    if (table.GetFields().size() > CdBase::kMaxFields ||
        (table.GetRecordCount() > 0 && table.GetCurrentRecord() != 1))
        std::abort();
    std::uint32_t records = 0;
    do {
        for (const CdBase::Field& field : table.GetFields()) {
            double value = 0;
            // The first field of that name answers (names may repeat; lower-case ones are never found);
            // its text is its bytes converted.
            const int index = table.FindField(field.name);
            const std::size_t most = index == CdBase::kNoField
                                         ? 0
                                         : 3u * static_cast<std::size_t>(table.GetFields()[index].length);
            if (table.GetFieldText(field.name).size() > most)
                std::abort();
            (void)table.GetFieldInt(field.name);
            (void)table.GetFieldDouble(field.name);
            (void)table.GetFieldDoubleIfSet(field.name, value);
            (void)table.GetFieldDate(field.name);
            (void)table.GetFieldTime(field.name);
            (void)table.IsFieldTrue(field.name);
        }
    } while (++records < 64 && table.NextRecord());
    if (!table.GetFields().empty())
        (void)table.FindRecord(table.GetFields().front().name, 1);
    table.Close();
    WriteHalf(data, size);
    return 0;
}
