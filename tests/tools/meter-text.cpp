// Writes a synthetic text file of one of the hand-held meters' kinds, for tests and benchmarks:
//   meter-text KIND FILE ROWS [--crlf]
// KIND is L_R (logged file at 0.1 s, one column), L_R1 (logged file at 1 s with time stamps from
// 23:59:00 and three columns), 821 (module file, mode 3, base 20 dB, 10 s), ALL (ROWS records of
// results), OVL or D19 (ROWS records). Levels follow the row number, so every row differs.
// Exit status 0 when the file was written, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/tools/tool_options.h"

namespace {

std::string Logged(long rows, bool stamped)
{
    std::string text = "START_DATE,20240305\n";
    text += stamped ? "LOG_INTERVAL,1.0\n" : "LOG_INTERVAL,0.1\n";
    text += "DETECTOR,F\nWEIGHTING,A\nPEAK,L\nRANGE,30-110\nPARAM1,Leq\n";
    if (stamped)
        text += "PARAM2,L10\nPARAM3,MaxL\n";
    char row[96];
    for (long i = 0; i < rows; ++i) {
        const long s = 23 * 3600 + 59 * 60 + i;
        const double level = 40.0 + (i % 500) * 0.1;
        std::snprintf(row, sizeof row, "%02ld:%02ld:%02ld,%.1f,%.1f,%.1f,,\n", (s / 3600) % 24, (s / 60) % 60,
                      s % 60, level, level + 1.0, level + 2.0);
        text += row;
    }
    return text;
}

std::string Module(long rows)
{
    std::string text = "QM 4821 export\n6104/QM4821\nSITE A, 2024-03-05 14:22:33, 360 VALUES\n"
                       "R: 20-100\nW: A\nD: S\nRATE:00:00:10\nBASE:0\nx\nx\nCOLUMN MODE:  3\nLpk Leq\n";
    char row[64];
    for (long i = 0; i < rows; ++i) {
        std::snprintf(row, sizeof row, "%03lX %03lX 000 000 %c\n", (i * 7) % 0x1000, (i * 3) % 0x1000,
                      i % 10 == 9 ? '1' : '-');
        text += row;
    }
    return text;
}

std::string Overall(long records)
{
    std::string text;
    char line[512];
    for (long i = 1; i <= records; ++i) {
        std::snprintf(line, sizeof line,
                      "INS_RANGE,30-110 dB\nDETECTOR,S\nPEAK,L\nWEIGHTING,A\nRECORD,%ld\nDATE,20240305\n"
                      "TIME,14:22:33\nELAPSED,0001:00:00\nPAUSES,0\nOVERLOAD,0\nLEQ,%.1f\nMAX_L,%.1f\nL10,55.0\n"
                      "TE,8h00\n%s\n",
                      i, 50.0 + i % 40, 70.0 + i % 40, i == records ? "[EOF]" : ">");
        text += line;
    }
    return text;
}

std::string Records(long records, const char* model)
{
    std::string text;
    char line[512];
    for (long i = 1; i <= records; ++i) {
        std::snprintf(line, sizeof line, "%ld\t%s\t2024-03-05\t14:22:33\tS\tA\t70 140\t00:10:00\tN\t%.2f\t%.1f\t%.1f\t%.1f\n",
                      i, model, 100.0 + i % 20, 90.0 + i % 10, 40.0 + i % 10, 60.0 + i % 10);
        text += line;
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: meter-text L_R|L_R1|821|ALL|OVL|D19 FILE ROWS [--crlf]\n"
                                 "Writes a meter's text file of the kind with ROWS rows.\n";
    if (const int status = tooloptions::Check(argc, argv, kUsage, {{"--crlf"}}); status >= 0)
        return status;
    if (argc < 4 || argc > 5 || (argc == 5 && std::string(argv[4]) != "--crlf"))
        return tooloptions::Usage(kUsage);
    const std::string kind = argv[1];
    const long rows = std::strtol(argv[3], nullptr, 10);
    std::string text;
    if (kind == "L_R" || kind == "L_R1")
        text = Logged(rows, kind == "L_R1");
    else if (kind == "821")
        text = Module(rows);
    else if (kind == "ALL")
        text = Overall(rows);
    else if (kind == "OVL" || kind == "D19")
        text = Records(rows, kind == "OVL" ? "6117" : "6119");
    else
        return tooloptions::Usage(kUsage);
    if (argc == 5) {
        std::string crlf;
        for (char c : text) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        text.swap(crlf);
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out)
        return 2;
    std::fwrite(text.data(), 1, text.size(), out);
    return std::fclose(out) == 0 ? 0 : 2;
}
