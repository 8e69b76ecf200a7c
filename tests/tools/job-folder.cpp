// Writes a synthetic building-acoustics job folder as the analyser's module writes it: the set-up file
// NAME.STP, "result.dat", "tree.srf" (a top record, a first surface and its sub-surfaces) and one
// NNNN.sgm segment file per surface with a grid of segments.
//   job-folder DIR [options]
//     --name NAME        set-up file NAME.STP (JOB)
//     --octave           octave bands (9 bands from 31.5 Hz); third octaves (27 from 25 Hz) otherwise
//     --surfaces N       surfaces in the tree below the top record (2): the first has N - 1 children
//     --numbers A,B,...  the records' segment-file numbers, top record first (0, 1, 2, ...)
//     --grid R C         segments per surface, rows by columns (2 2)
//     --flags N          band flags per segment (the band count)
//     --flag-value V     every band flag (0; decimal or 0x...)
//     --ansi             ANSI segments (six spectrum records)
//     --standard S --grade G --application A --version V    set-up values (1, 0, 0, 13)
//     --level DB         intensity level of the first segment's bands (70; later segments 0.1 dB more each)
//     --top-children N   the child count of the top record (1 when there are surfaces)
//     --upper            file names in upper case
//     --damage KIND      children   the first surface claims four more children than the tree holds
//                        deep       every surface claims one child (a chain as long as the records)
//                        counts     flag and spectrum counts of 32767 in every segment
//                        cut        the last segment file ends in the middle of a segment
//                        no-result  no "result.dat";  no-tree  no "tree.srf";  no-segment  no "0001.sgm"
//                        big-setup  a set-up file of 2001 bytes;  no-module  a tree without the module header
// Exit status 0 when the folder was written, 2 for bad arguments or a write that failed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_options.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string name = "JOB";
    bool octave = false, ansi = false, upper = false;
    int surfaces = 2, rows = 2, columns = 2, flags = -1, flagValue = 0;
    int topChildren = -1;
    int standard = 1, grade = 0, application = 0, version = 13;
    double level = 70.0;
    std::vector<int> numbers;
    std::string damage;
};

void PutWord(std::string& data, std::size_t at, int value)
{
    data[at] = static_cast<char>(value & 0xFF);
    data[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void PutLong(std::string& data, std::size_t at, std::int64_t value)
{
    for (int i = 0; i < 4; ++i)
        data[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutText(std::string& data, std::size_t at, const std::string& text)
{
    data.replace(at, text.size(), text);
}

// A block: header line with the version and the data length before "{", the data, four closing bytes.
std::string Block(const std::string& name, int version, const std::string& data)
{
    char header[96];
    std::snprintf(header, sizeof header, "%s %d %10zu{\n", name.c_str(), version, data.size());
    return header + data + "\r\n}\n";
}

const char* const kFileHeader = "ZR6150 QM4945 1 2 \n\n";
constexpr std::int64_t kJobStart = 1767268800; // the instrument's clock: 2026-01-01 12:00:00

std::string Setup(const Options& o)
{
    const bool third = !o.octave;
    const int n = third ? 27 : 9;
    const std::size_t T = third ? 66 : 42, A = third ? 638 : 566;
    std::string d(A + 320, '\0');
    PutWord(d, 8, o.standard);
    PutWord(d, 10, o.grade);
    PutWord(d, 12, 1000);        // level 10 dB
    PutWord(d, 14, third ? 1 : 0);
    PutWord(d, 16, 120);         // probe spacer 12.0 mm
    PutWord(d, 18, -3000 + 50);  // level correction a 0.5 dB
    PutWord(d, 20, 1);           // high-frequency switch on
    PutWord(d, 126, 25);         // level correction b 0.25 dB
    PutLong(d, third ? 142 : 138, kJobStart);
    PutWord(d, T, n);
    for (int k = 0; k < n; ++k) {
        PutWord(d, T + 2 + 2 * static_cast<std::size_t>(k), k == n - 1 ? 1 : 0); // the last band excluded
        PutWord(d, (third ? 164 : 146) + 2 * static_cast<std::size_t>(k), 1000 + 10 * k);
        PutWord(d, (third ? 236 : 218) + 2 * static_cast<std::size_t>(k), 0);
    }
    PutLong(d, 456, 2401234);
    PutLong(d, 460, 2405678);
    PutWord(d, 480, 2); // channel configuration
    if (o.version >= 13) {
        for (int k = 0; k < n; ++k)
            PutWord(d, 518 + 2 * static_cast<std::size_t>(k), 9000 + 10 * k);
        PutWord(d, A, o.application);
        PutText(d, A + 24, "Wall test");
        PutLong(d, A + 47, 100000); // S 10 m²
        PutLong(d, A + 51, 120000); // Sb2 12 m²
        PutLong(d, A + 55, 5000);   // V2 50 m³
        PutText(d, A + 59, "C:\\JOBS\\HALL\\setup.txt");
        PutWord(d, A + 315, 1); // source-room levels present
    }
    std::string gps(24, '\0');
    std::string serial(4, '\0');
    PutLong(serial, 0, 2412345);
    std::string file = kFileHeader;
    file += Block("CJobMeas", o.version, d);
    file += Block("CGPSData", 1, gps);
    file += Block("CMeasSpectrumSetup", 1, std::string(16, '\0'));
    file += Block("CSurfaceSetup", 1, std::string(16, '\0'));
    file += Block("C6150SerialNo", 1, serial);
    if (o.damage == "big-setup")
        file.resize(2001, ' ');
    return file;
}

std::string Result(const Options& o)
{
    std::string d(200, '\0');
    const std::size_t at = o.octave ? 80 : 188;
    PutLong(d, at, kJobStart + 60);
    PutLong(d, at + 4, kJobStart + 3600);
    return kFileHeader + Block("CResultData", 1, d);
}

std::string SurfaceRecord(const std::string& name, int children, int number, int rows, int columns)
{
    std::string d(60, '\0');
    PutWord(d, 4, 1); // a grid: the geometry kind
    PutWord(d, 4 + 11, rows);
    PutWord(d, 4 + 13, columns);
    for (int i = 0; i < 6; ++i)
        PutWord(d, 4 + 15 + 2 * static_cast<std::size_t>(i), 100 * (i + 1));
    PutText(d, 6, name.substr(0, 8));
    PutWord(d, 41, 0);
    PutWord(d, 43, children);
    PutWord(d, 49, rows);
    PutWord(d, 51, columns);
    PutWord(d, 53, number);
    return Block("CSurface", 1, d);
}

std::string Tree(const Options& o)
{
    std::vector<int> numbers = o.numbers;
    for (int i = static_cast<int>(numbers.size()); i <= o.surfaces; ++i)
        numbers.push_back(i);
    std::string file = o.damage == "no-module" ? "ZR6150 QM4999 1 2 \n\n" : kFileHeader;
    file += SurfaceRecord("Job", o.topChildren >= 0 ? o.topChildren : o.surfaces > 0 ? 1 : 0, numbers[0], 0, 0);
    for (int s = 1; s <= o.surfaces; ++s) {
        int children = s == 1 ? o.surfaces - 1 : 0;
        if (o.damage == "children" && s == 1)
            children += 4;
        if (o.damage == "deep")
            children = 1;
        file += SurfaceRecord(s == 1 ? "Wall" : "Panel" + std::to_string(s), children,
                              numbers[static_cast<std::size_t>(s)], o.rows, o.columns);
    }
    return file;
}

std::string Segment(const Options& o, int row, int column, int index)
{
    const bool third = !o.octave;
    const int bands = third ? 27 : 9;
    const int flags = o.flags >= 0 ? o.flags : bands;
    const bool truncated = !third && flags > 9;
    const std::size_t x = third || truncated ? 36 : 0;
    const std::size_t a = o.ansi ? 8 : 0, s = o.ansi ? 16 : 0, u = o.ansi ? 20 : 0;
    const std::size_t recordSize = third ? 62 : 26;
    const int records = o.ansi ? 6 : 3;
    std::string d(x + 87 + u + recordSize * static_cast<std::size_t>(records), '\0');
    const bool counts = o.damage == "counts";
    PutWord(d, 0, row);
    PutWord(d, 2, column);
    PutWord(d, 4, 0);                   // a segment: the geometry kind
    PutLong(d, 4 + 11, 2500);           // 0.25 m²
    PutWord(d, 4 + 15, 50);             // 0.5 m wide
    PutWord(d, 4 + 17, 50);             // and high
    PutWord(d, 41, 0x10);
    PutWord(d, 43, counts ? 32767 : flags);
    for (int k = 0; k < flags && 45 + 2 * static_cast<std::size_t>(k) + 2 <= x + 67; ++k)
        PutWord(d, 45 + 2 * static_cast<std::size_t>(k), o.flagValue);
    PutWord(d, x + 67, 9400);
    PutWord(d, x + 69, 9410);
    PutLong(d, x + 71, kJobStart + 60 + 10 * index);
    PutLong(d, x + 75, kJobStart);
    PutLong(d, x + 79 + a, 12400); // 12.4 s scanned
    PutWord(d, x + 83 + s, o.ansi ? -1 : 3);
    PutWord(d, x + 85 + u, 2);
    const int types[6] = {1, 2, 7, 3, 4, 5};
    const int ansiTypes[6] = {1, 2, 3, 4, 5, 6};
    const int base = static_cast<int>(o.level * 100) + 10 * index;
    for (int j = 0; j < records; ++j) {
        const std::size_t r = x + 87 + u + recordSize * static_cast<std::size_t>(j);
        const int type = o.ansi ? ansiTypes[j] : types[j];
        PutWord(d, r, counts ? 32767 : bands);
        PutWord(d, r + 2, type);
        for (int k = 0; k < bands; ++k)
            PutWord(d, r + 4 + 2 * static_cast<std::size_t>(k), base + 100 * j + k);
        if (type == 7 && r + 4 + 2 * static_cast<std::size_t>(bands) + 2 <= d.size())
            PutWord(d, r + 4 + 2 * static_cast<std::size_t>(bands), 150);
    }
    return Block(o.ansi ? "CANSISegment" : "CSegment", 1, d);
}

std::string SegmentFile(const Options& o, int surface)
{
    std::string file = kFileHeader;
    int index = 0;
    for (int r = 0; r < o.rows; ++r)
        for (int c = 0; c < o.columns; ++c)
            file += Segment(o, r, c, (surface - 1) * o.rows * o.columns + index++);
    return file;
}

std::string Cased(const Options& o, std::string name)
{
    if (o.upper)
        for (char& c : name)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    return name;
}

bool Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

const char kUsage[] = "usage: job-folder DIR [--name NAME] [--octave] [--surfaces N] [--numbers A,B,...]\n"
                      "                  [--grid R C] [--flags N] [--flag-value V] [--ansi] [--standard S] [--grade G]\n"
                      "                  [--application A] [--version V] [--level DB] [--top-children N] [--upper]\n"
                      "                  [--damage KIND]\n"
                      "Writes a building-acoustics job folder into DIR.\n";

int Usage()
{
    return tooloptions::Usage(kUsage);
}

} // namespace

int main(int argc, char** argv)
{
    if (const int status = tooloptions::Check(argc, argv, kUsage,
                                              {{"--name", 1}, {"--octave"}, {"--surfaces", 1}, {"--numbers", 1},
                                               {"--grid", 2}, {"--flags", 1}, {"--flag-value", 1}, {"--ansi"},
                                               {"--standard", 1}, {"--grade", 1}, {"--application", 1},
                                               {"--version", 1}, {"--level", 1}, {"--top-children", 1},
                                               {"--upper"}, {"--damage", 1}});
        status >= 0)
        return status;
    if (argc < 2 || tooloptions::LooksLikeOption(argv[1]))
        return Usage();
    const fs::path dir = argv[1];
    Options o;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        auto number = [&](int& target) {
            const char* v = next();
            if (!v)
                return false;
            target = static_cast<int>(std::strtol(v, nullptr, 0));
            return true;
        };
        bool ok = true;
        if (arg == "--name") {
            const char* v = next();
            ok = v != nullptr;
            if (ok)
                o.name = v;
        } else if (arg == "--octave") {
            o.octave = true;
        } else if (arg == "--ansi") {
            o.ansi = true;
        } else if (arg == "--upper") {
            o.upper = true;
        } else if (arg == "--surfaces") {
            ok = number(o.surfaces) && o.surfaces >= 0;
        } else if (arg == "--top-children") {
            ok = number(o.topChildren);
        } else if (arg == "--grid") {
            ok = number(o.rows) && number(o.columns) && o.rows >= 0 && o.columns >= 0;
        } else if (arg == "--flags") {
            ok = number(o.flags);
        } else if (arg == "--flag-value") {
            ok = number(o.flagValue);
        } else if (arg == "--standard") {
            ok = number(o.standard);
        } else if (arg == "--grade") {
            ok = number(o.grade);
        } else if (arg == "--application") {
            ok = number(o.application);
        } else if (arg == "--version") {
            ok = number(o.version);
        } else if (arg == "--level") {
            const char* v = next();
            ok = v != nullptr;
            if (ok)
                o.level = std::strtod(v, nullptr);
        } else if (arg == "--numbers") {
            const char* v = next();
            ok = v != nullptr;
            for (const char* p = v; ok && *p;) {
                char* end = nullptr;
                o.numbers.push_back(static_cast<int>(std::strtol(p, &end, 10)));
                p = *end == ',' ? end + 1 : end;
                ok = end != p || *end == '\0';
            }
        } else if (arg == "--damage") {
            const char* v = next();
            ok = v != nullptr;
            if (ok)
                o.damage = v;
        } else {
            ok = false;
        }
        if (!ok)
            return Usage();
    }

    std::error_code ec;
    fs::create_directories(dir, ec);
    bool written = !ec && Write(dir / (o.name + (o.upper ? ".STP" : ".stp")), Setup(o));
    if (o.damage != "no-result")
        written = written && Write(dir / Cased(o, "result.dat"), Result(o));
    if (o.damage != "no-tree")
        written = written && Write(dir / Cased(o, "tree.srf"), Tree(o));
    std::vector<int> numbers = o.numbers;
    for (int i = static_cast<int>(numbers.size()); i <= o.surfaces; ++i)
        numbers.push_back(i);
    for (int s = 1; s <= o.surfaces && written; ++s) {
        char name[32];
        std::snprintf(name, sizeof name, "%04d.sgm", numbers[static_cast<std::size_t>(s)]);
        if (o.damage == "no-segment" && s == 1)
            continue;
        std::string bytes = SegmentFile(o, s);
        if (o.damage == "cut" && s == o.surfaces)
            bytes.resize(bytes.size() - 40);
        written = Write(dir / Cased(o, name), bytes);
    }
    if (!written) {
        std::fprintf(stderr, "job-folder: cannot write %s\n", dir.c_str());
        return 2;
    }
    return 0;
}
