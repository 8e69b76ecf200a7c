// Opens untrusted bytes as a dBASE table and reads every field of its records with every conversion:
// the table either is refused or holds only records that lie inside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "import/dbase.h"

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
    return 0;
}
