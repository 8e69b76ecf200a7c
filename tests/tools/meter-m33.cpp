// Writes a synthetic 6118 logging file (".M33") for tests and benchmarks:
//   meter-m33 FILE RECORDS [INTERVAL_MS] [DAMAGE]
// Every record logs the equivalent level (rising by 0.1 dB per record from 40 dB, wrapping), the
// fast maximum and the overload duration; every seventh record carries marker flags 0x05.
// DAMAGE: "cut" ends the file inside the directory, "no-serial" leaves the serial-number block out,
// "zero-length" gives the set-up block the length 0, "narrow" declares a 1-byte overload duration,
// "many" declares 13 logged quantities.
// Exit status 0 when the file was written, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/tools/meter_6118_file.h"
#include "tests/tools/tool_options.h"

int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: meter-m33 FILE RECORDS [INTERVAL_MS] [cut|no-serial|zero-length|narrow|many]\n"
                                 "Writes a 6118 logging file of RECORDS records, damaged as the last word says.\n";
    if (const int status = tooloptions::Check(argc, argv, kUsage); status >= 0)
        return status;
    if (argc < 3 || argc > 5)
        return tooloptions::Usage(kUsage);
    const long records = std::strtol(argv[2], nullptr, 10);
    const std::string damage = argc == 5 ? argv[4] : "";
    meter6118::Logging file;
    const std::uint32_t interval = argc >= 4 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1000;
    file.setup.mSetup.U32(54, interval);
    file.overAll = meter6118::Timing(63, 0, static_cast<std::uint32_t>(records * interval * 160 / 1000));
    file.quantities = {{17, 2}, {2, 2}, {30, 4}};
    if (damage == "narrow")
        file.quantities[2].second = 1;
    if (damage == "many")
        file.quantities.resize(13, {17, 2});
    for (long k = 0; k < records; ++k)
        file.Add(k % 7 == 3 ? 0x05 : 0, {static_cast<std::uint32_t>(k % 600), static_cast<std::uint32_t>(k % 600 + 50),
                                         static_cast<std::uint32_t>(k % 3 == 0 ? interval * 160 / 1000 : 0)});
    std::string bytes = file.Bytes();
    if (damage == "cut") {
        bytes.resize(bytes.find("mSetup") + 30);
    } else if (damage == "no-serial") {
        bytes.replace(bytes.find("SerialNo"), 8, "SerialXX");
    } else if (damage == "zero-length") {
        const std::size_t at = bytes.find("mSetup");
        bytes.replace(at + 16, 8, "0       ");
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 2;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    return std::fclose(out) == 0 ? 0 : 2;
}
