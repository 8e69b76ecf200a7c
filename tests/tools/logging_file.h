// Synthetic files of the analyser's logging module (".S1", ".S3"), built from the block layouts: a text
// header, the set-up blocks and one block set of results per logging interval. Every value follows from
// the set index, so a test can predict what the converter reads. Shared by the writer tool
// (tests/tools/logging-file.cpp), the converter tests, the fuzz seeds and the benchmark.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace loggingfile {

struct Options {
    int sets = 1;            // block sets; 1 is a measurement without logging
    int interval = 5;        // logging interval in seconds
    int version = 15;        // measurement-parameter version
    int m = 0;               // weighting combination
    int range = 10;          // range setting U
    int cal1 = 0, cal2 = 0;  // calibration terms of the level offset
    bool thirdOctave = true; // band kind and spectrum resolution
    int firstBand = 20;
    int bands = 3;                                   // main bands (records written)
    int below1 = 0, above1 = 0, below2 = 0, above2 = 0; // extension bands (records written)
    int claimedMain = -1;      // the main band count word, when it should not match the records
    int classes = 10;          // classes of every distribution
    bool wide = false;         // 32-bit class counts
    bool broadStat = true;     // "CBroadStat" in every set
    bool octaveStat = true;    // "COctaveStat" in every set
    int vibration = 0;         // 1 hand-arm, 2 whole-body (version 16 and later)
    std::set<int> overloadSets; // sets with overload time
    std::set<int> pauseSets;    // sets with a pause
    bool overloadDurationZero = false; // the duration the overload refers to is 0
    std::set<int> missingAxisSets; // whole-body sets whose x axis has no level
    int damagedSet = -1;       // this set's first block header is unreadable
    // A broadband distribution record header of its own: classes N, first and last index (-1: none).
    int statN = -1, statI0 = 0, statI1 = 0;
    int emptyBandStat = -1; // this band's distribution record stores no class (-1: none)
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

inline void PutDouble(std::string& d, std::size_t at, double v)
{
    std::memcpy(d.data() + at, &v, 8);
}

inline std::string Block(const std::string& name, const std::string& data, const std::string& rest = "x")
{
    char length[16];
    std::snprintf(length, sizeof length, "%10zu", data.size());
    return name + " " + rest + " " + length + "{\n" + data + "}\r\n\n";
}

// The level offset in hundredths of a dB.
inline double Offset(const Options& o)
{
    return o.range * 1000.0 - o.cal1 - o.cal2 + 3398;
}

// A level word that reads as level dB.
inline int LevelWord(const Options& o, double level)
{
    return static_cast<int>(std::lround(level * 100 - Offset(o)));
}

// An energy pair (one sample) that reads as level dB; none for -327.
inline void PutEnergy(const Options& o, std::string& d, std::size_t at, double level)
{
    if (level <= -327) {
        Put32(d, at, 0);
        PutDouble(d, at + 4, 0);
        return;
    }
    Put32(d, at, 1);
    PutDouble(d, at + 4, std::pow(10.0, (level - Offset(o) * 0.01) / 10));
}

// A distribution record: classes i0..i1 of n counted (class c of set i holds (c + i) % 7 + 1).
inline std::string Distribution(const Options& o, int set, int n, int i0, int i1)
{
    const int stored = i1 >= i0 ? i1 - i0 + 1 : 0;
    const int s = 2 * stored * (o.wide ? 2 : 1);
    std::string d(24 + s, '\0');
    Put16(d, 0, n);
    Put16(d, 2, i0);
    Put16(d, 4, i1);
    Put16(d, 6, o.wide ? 1 : 0);
    std::int64_t total = 0;
    for (int c = 0; c < stored; ++c) {
        const int count = (c + set) % 7 + 1;
        total += count;
        if (o.wide)
            Put32(d, 8 + 4 * c, count);
        else
            Put16(d, 8 + 2 * c, count);
    }
    Put32(d, 8 + s, 2);
    Put32(d, 12 + s, 1);
    Put32(d, 16 + s, total + 3);
    Put16(d, 20 + s, 3000); // 30.0 dB
    Put16(d, 22 + s, 100);  // 1.0 dB
    return d;
}

constexpr std::int64_t kFirstStart = 1700000000; // instrument clock of the first set's start

// The base level of set i.
inline double BaseLevel(int set)
{
    return 70 + set % 5;
}

inline int BandCount(const Options& o)
{
    return o.vibration == 2 ? 0 : o.bands + o.below1 + o.above1 + o.below2 + o.above2;
}

// The result blocks of one set.
inline std::string ResultBlocks(const Options& o, int set)
{
    const double b = BaseLevel(set);
    std::string aux(44, '\0');
    Put32(aux, 0, o.overloadDurationZero ? 0 : o.interval);
    PutDouble(aux, 4, o.overloadSets.count(set) ? 0.5 : 0.0);
    Put32(aux, 24, o.pauseSets.count(set) ? 1 : 0);
    Put32(aux, 32, o.interval);
    Put32(aux, 36, kFirstStart + static_cast<std::int64_t>(set) * o.interval);
    Put32(aux, 40, kFirstStart + static_cast<std::int64_t>(set + 1) * o.interval);

    std::string broad(252, '\0');
    for (int r = 0; r < 2; ++r) {
        const std::size_t base = r * 126;
        const double l = b + (r == 0 ? 3 : 0); // the first record is the second weighting
        Put32(broad, base + 0, set + 1 + r);
        Put16(broad, base + 4, LevelWord(o, l + 30));
        PutEnergy(o, broad, base + 6, l);
        PutEnergy(o, broad, base + 18, l + 1);
        const double extra[3][4] = {{2, 3, 10, -10}, {2.5, 3.5, 11, -11}, {3, 4, 12, -9}};
        for (int t = 0; t < 3; ++t) {
            const std::size_t at = base + 30 + 32 * t;
            PutEnergy(o, broad, at, l + extra[t][0]);
            PutEnergy(o, broad, at + 12, l + extra[t][1]);
            Put16(broad, at + 24, LevelWord(o, l + extra[t][2]));
            Put16(broad, at + 26, LevelWord(o, l + extra[t][3]));
        }
    }

    const int bands = BandCount(o);
    std::string octave(std::max<std::size_t>(6 + 16 * bands, o.vibration == 2 ? 486 : 0), '\0');
    Put16(octave, 0, o.thirdOctave ? 1 : 0);
    Put16(octave, 2, o.firstBand);
    Put16(octave, 4, o.claimedMain >= 0 ? o.claimedMain : o.bands);
    for (int k = 0; k < bands; ++k) {
        const std::size_t at = 6 + 16 * k;
        PutEnergy(o, octave, at, b - 10 + k % 10);
        Put16(octave, at + 12, LevelWord(o, b - 20 + k % 10));
        Put16(octave, at + 14, LevelWord(o, b + k % 10));
    }
    if (o.vibration == 2) {
        const std::size_t axes[3] = {374, 422, 470};
        for (int a = 0; a < 3; ++a) {
            PutEnergy(o, octave, axes[a], a == 0 && o.missingAxisSets.count(set) ? -327.0 : 100 + a + set % 3);
            Put16(octave, axes[a] + 14, LevelWord(o, 110 + a));
        }
    }

    std::string out = Block("COneSecAuxValues", aux) + Block("CBroadParam", broad);
    if (o.broadStat) {
        if (o.statN >= 0)
            out += Block("CBroadStat", Distribution(o, set, o.statN, o.statI0, o.statI1));
        else
            out += Block("CBroadStat", Distribution(o, set, o.classes, 0, o.classes - 1));
    }
    out += Block("COctaveParam", octave);
    if (o.octaveStat) {
        std::string stat(6, '\0');
        for (int k = 0; k < bands; ++k)
            stat += k == o.emptyBandStat ? Distribution(o, set + k, o.classes, 1, 0)
                                         : Distribution(o, set + k, o.classes, 0, o.classes - 1);
        out += Block("COctaveStat", stat);
    }
    return out;
}

// The end of a set: the next set begins right after it (10 bytes after its data).
inline std::string EndOfSet()
{
    return Block("CEOB", std::string(6, '\0'));
}

inline std::string SetupBlocks(const Options& o)
{
    std::string cal(66, '\0');
    Put16(cal, 24, o.cal1);
    Put16(cal, 48, o.cal2);
    Put32(cal, 50, kFirstStart - 3600);
    Put16(cal, 54, 9400);
    std::string initial(4, '\0');
    Put32(initial, 0, 2345);
    std::string serial(4, '\0');
    Put32(serial, 0, 1234567);
    std::string meas(380, '\0');
    Put16(meas, 0, o.range);
    Put16(meas, 4, 13000);
    Put16(meas, 10, o.m);
    Put16(meas, 12, o.sets > 1 ? 1 : 0);
    Put16(meas, 14, o.sets);
    Put32(meas, 16, o.interval);
    Put16(meas, 186, 1);
    Put16(meas, 188, o.thirdOctave ? 1 : 0);
    Put16(meas, 190, o.vibration ? 1 : 0);
    Put16(meas, 210, 1);
    Put16(meas, 290, o.claimedMain >= 0 ? o.claimedMain : o.bands);
    Put16(meas, 294, o.firstBand);
    Put16(meas, 296, o.below1);
    Put16(meas, 298, o.above1);
    Put16(meas, 300, o.below2);
    Put16(meas, 302, o.above2);
    Put16(meas, 373, o.vibration);
    return Block("CCalibrationSetup", cal) + Block("CInitialCalibration", initial) +
           Block("C6150SerialNo", serial) + Block("CMeasPar", meas, std::to_string(o.version) + " x");
}

inline std::string Write(const Options& o)
{
    std::string out = "ZR6150 QM4942 1 2 \r\nsynthetic\r\n\n" + SetupBlocks(o);
    for (int i = 0; i < o.sets; ++i) {
        std::string set = ResultBlocks(o, i) + EndOfSet();
        if (i == o.damagedSet)
            set.replace(0, std::min<std::size_t>(60, set.size()), std::min<std::size_t>(60, set.size()), '#');
        out += set;
    }
    return out;
}

} // namespace loggingfile
