// Synthetic files of the analyser's frequency-analysis module, built from the block layouts: the
// ".TOM" file (set-up blocks, the column lists and one record of total values), the ".TOP" and ".PRP"
// profile files (one record of values per interval) and the ".PRS" distributions. Every value follows
// from its column and record index, so a test can predict what the converter reads. Shared by the
// converter tests, the fuzz seeds and the writer tool.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace frequencyfile {

struct Column {
    int code;
    int size; // 1, 2 or 4 bytes
    int word = 0;
};

struct Options {
    int intervalMs = 1000;   // logging interval
    int periodMinutes = 15;  // report period
    int weighting = 0;       // broadband weighting: 0 C, 1 L
    int statistics = 3;      // statistics parameter: 3 is (22, A, S)
    int cal24 = 0, cal48 = 0; // calibration terms of the level offset
    std::vector<std::string> markerNames = {"Dog", "", "  Truck", ""};
    std::int64_t start = 1700000000, end = 1700000600; // instrument clock
    std::vector<Column> totals = {{1, 2}, {53, 2}, {55, 4}, {57, 4}, {42, 4}, {5, 2}, {44, 2, 1000}};
    std::vector<Column> profile = {{1, 2}, {19, 1}, {5, 2}};         // interval 1 s and longer
    std::vector<Column> subSecond = {{3, 2}, {19, 1}};               // interval below 1 s
    std::vector<Column> report = {{1, 2}, {19, 1}, {52, 2}, {55, 4}, {44, 2, 1000}};
    bool statData = true; // "CStatData" in the ".TOM" file
    int tomPadding = 0;   // extra bytes in the text header
};

inline void Put16(std::string& d, std::size_t at, int v)
{
    d[at] = static_cast<char>(v & 0xFF);
    d[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(std::string& d, std::size_t at, std::int64_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string LengthField(std::size_t n)
{
    char text[24];
    std::snprintf(text, sizeof text, "%8zu", n);
    return text;
}

// A block: name, version, the 8-digit length, and the data between braces.
inline std::string Block(const std::string& name, const std::string& data)
{
    return name + " 1 " + LengthField(data.size()) + "\n{\n" + data + "}\r\n\n";
}

// The level offset in hundredths of a dB.
inline int Offset(const Options& o)
{
    return 9398 - o.cal24 - o.cal48;
}

// The raw value of a column in record r (r = -1: the totals).
inline std::int64_t Raw(const Options& o, const Column& c, int r)
{
    if (c.code == 55)
        return o.start + (r < 0 ? 0 : 60 * r);
    if (c.code == 57)
        return o.end;
    if (c.code == 19)
        return r < 0 ? 0 : r % 4 == 1 ? 0x01 : r % 4 == 2 ? 0x02 : r % 4 == 3 ? 0x06 : 0;
    if (c.code == 52)
        return r < 0 ? 0 : r % 2;
    if (c.code == 42 || c.code == 43)
        return 17 + (r < 0 ? 0 : r);
    if (c.code == 53)
        return 150 + (r < 0 ? 0 : r);
    // Levels: 40.00 dB + the code + r, less the offset.
    return 4000 + 100 * c.code + (r < 0 ? 50 : 10 * r) - Offset(o);
}

inline std::string ColumnList(const std::vector<Column>& cols)
{
    std::string d(4 + 4 * cols.size(), '\0');
    Put16(d, 2, static_cast<int>(cols.size()));
    for (std::size_t j = 0; j < cols.size(); ++j) {
        d[4 + 4 * j] = static_cast<char>(cols[j].code);
        d[5 + 4 * j] = static_cast<char>(cols[j].size);
        Put16(d, 6 + 4 * j, cols[j].word);
    }
    return d;
}

inline std::string Values(const Options& o, const std::vector<Column>& cols, int r)
{
    std::string d;
    for (const Column& c : cols) {
        std::string v(static_cast<std::size_t>(c.size), '\0');
        const std::int64_t raw = Raw(o, c, r);
        if (c.size == 1)
            v[0] = static_cast<char>(raw);
        else if (c.size == 2)
            Put16(v, 0, static_cast<int>(raw));
        else if (c.size == 4)
            Put32(v, 0, raw);
        d += v;
    }
    return d;
}

inline int RecordSize(const std::vector<Column>& cols)
{
    int size = 0;
    for (const Column& c : cols)
        size += c.size;
    return size;
}

// A distribution block: 10 classes from 30 dB, 1 dB wide; class k of record r holds k + r + 1.
inline std::string StatData(int r, int classes = 10, int first = 0, int last = 9)
{
    const int stored = last >= first ? last - first + 1 : 0;
    std::string d(24 + 2 * stored, '\0');
    std::int64_t total = 0;
    for (int k = 0; k < stored; ++k) {
        Put16(d, 24 + 2 * k, first + k + r + 1);
        total += first + k + r + 1;
    }
    Put32(d, 0, 2);
    Put32(d, 4, 3);
    Put32(d, 8, total + 5);
    Put16(d, 12, 3000);
    Put16(d, 14, 10); // tenths of a dB times 10
    Put16(d, 16, classes);
    Put16(d, 18, first);
    Put16(d, 20, last);
    Put16(d, 22, 0);
    return d;
}

inline std::string Header()
{
    return "ZR6150 QM4943 2 1 \r\nsynthetic\r\n\n";
}

inline std::string Tom(const Options& o)
{
    std::string cal(56, '\0');
    Put16(cal, 24, o.cal24);
    Put16(cal, 48, o.cal48);
    Put32(cal, 50, o.start - 3600);
    std::string serial(4, '\0');
    Put32(serial, 0, 2345678);
    std::string meas(250, '\0');
    Put16(meas, 4, o.statistics);
    Put16(meas, 6, o.weighting);
    Put16(meas, 20, o.periodMinutes);
    Put32(meas, 22, o.intervalMs);
    for (std::size_t i = 0; i < 4 && i < o.markerNames.size(); ++i)
        meas.replace(26 + 9 * i, std::min<std::size_t>(8, o.markerNames[i].size()), o.markerNames[i].substr(0, 8));
    std::string values(2, '\0');
    values += Values(o, o.totals, -1);
    std::string out = Header();
    out.insert(out.size() - 2, std::string(static_cast<std::size_t>(o.tomPadding), 'p'));
    out += Block("CCalibrationSetup", cal) + Block("CInitialCalibration", std::string(4, '\0')) +
           Block("C6150SerialNo", serial) + Block("CMeasPar", meas) + Block("CTotalMeasLogList", ColumnList(o.totals)) +
           Block("CTotalProfileSubSecLogList", ColumnList(o.subSecond)) +
           Block("CTotalProfileLogList", ColumnList(o.profile)) +
           Block("CPeriodicReportLogList", ColumnList(o.report));
    if (o.statData)
        out += Block("CStatData", StatData(0));
    out += Block("CProfileData", values);
    return out;
}

// The ".TOM" file padded in its text header to exactly size bytes (when it is shorter).
inline std::string TomOfSize(Options o, std::size_t size)
{
    o.tomPadding = 0;
    const std::size_t bare = Tom(o).size();
    if (bare < size)
        o.tomPadding = static_cast<int>(size - bare);
    return Tom(o);
}

// A profile file of records, with the columns the list of its kind names; lengthField -1 gives the
// data's own length, another value is written as it stands (0: the rest of the file).
inline std::string Profile(const Options& o, const std::vector<Column>& cols, int records, long lengthField = -1)
{
    std::string data(2, '\0');
    Put16(data, 0, RecordSize(cols));
    for (int r = 0; r < records; ++r)
        data += Values(o, cols, r);
    std::string block = Block("CProfileData", data);
    if (lengthField >= 0)
        block.replace(15, 8, LengthField(static_cast<std::size_t>(lengthField)));
    return Header() + block;
}

// A ".PRS" file of blocks distributions, each block header "\nCStatData 1 LLLLLLLL\n{\n", 31 bytes
// between a block's data and the next header.
inline std::string Prs(int blocks)
{
    std::string out = "ZR6150 QM4943 2 1 \r\nsynthetic\r\n";
    for (int r = 0; r < blocks; ++r) {
        const std::string d = StatData(r);
        out += "\nCStatData 1 " + LengthField(d.size()) + "\n{\n" + d + "}\r\n" + std::string(28, ' ');
    }
    return out;
}

} // namespace frequencyfile
