// Synthetic extended logging files (".S1D", ".S3D"): a header line, the set-up records and one record
// set per logging interval, each record a line "NAME TOKEN LENGTH" and its data, each set closed by
// "E". Values follow from the set index so that a test can predict what the converter reads. Shared
// by the writer tool (tests/tools/logging-ext-file.cpp), the tests, the fuzz seeds and the benchmark.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/logging_file.h"

namespace loggingext {

using loggingfile::Put16;
using loggingfile::Put32;

struct Marker {
    int number, type;
    int startSet, endSet; // the marker spans these sets' starts (endSet may lie past the last set)
};

struct Options {
    int sets = 3;
    int duration = 5;           // duration of every set, seconds
    int step = 5;               // start of set i is kFirstStart + i * step (a step above duration leaves gaps)
    std::map<int, int> extraGap; // set -> seconds added before it
    int version = 15;           // "CMeasPar" version token
    int mode = 2;               // logging mode (2 profile only)
    int m = 0;                  // weighting combination
    int range = 10;
    int b1 = 0, s1 = 0, b2 = 3, s2 = 3; // store selections
    int interval = 5, interval2 = 0;    // logging intervals P and Q
    bool thirdOctave = true;
    int bands = 3, firstBand = 20;
    int spectrum = 1;           // 0 none, 1 "O", 2 "OP"
    bool useA = false;          // the time record is "A" (with its six levels) instead of "AUX" + "BP"
    bool broadStat = true, octaveStat = true;
    bool wide = false;          // distributions with 32-bit counts
    int emptyBandStat = -1;     // this band's distribution record stores no class (-1: none)
    int fast = 0;               // fast samples per set ("I"); 0: fast logging off
    std::map<int, int> reports; // set -> report number
    std::map<int, int> overload;// set -> overload level in hundredths of a dB
    std::vector<Marker> markers;
    std::string names[5];       // marker category names (version 15)
    int calLength = 64;         // 104: calibration checks layout
    int checks = 0;             // "CAutoCIC" checks
    int trigger = 0;
    int soundRecorded = 0;      // sound was recorded (version 15)
    int soundCategories[6] = {};// markers of categories 3 to 8 carry recordings (version 15)
    // Damage: the set whose header line is over 50 characters / has a length that is no number /
    // lacks "E"; a set without time record; a count word that claims more than its record holds.
    int longHeader = -1, badLength = -1, noEnd = -1, noTime = -1;
    int hugeCounts = -1;
};

constexpr std::int64_t kFirstStart = 1700000000;

inline double Offset(const Options& o)
{
    return o.range * 1000.0 + 3398;
}
inline int LevelWord(const Options& o, double level)
{
    return static_cast<int>(std::lround(level * 100 - Offset(o)));
}

inline std::string Record(const std::string& name, const std::string& data, const std::string& token = "1")
{
    return name + " " + token + " " + std::to_string(data.size()) + "\n" + data;
}

inline std::int64_t SetStart(const Options& o, int set)
{
    std::int64_t t = kFirstStart + static_cast<std::int64_t>(set) * o.step;
    for (const auto& [s, g] : o.extraGap)
        if (s <= set)
            t += g;
    return t;
}

// The base level of set i.
inline double Level(int set)
{
    return 60 + set % 7;
}

inline int BandCount(const Options& o)
{
    return o.bands;
}

inline std::string Distribution(const Options& o, int set)
{
    loggingfile::Options lo;
    lo.wide = o.wide;
    return loggingfile::Distribution(lo, set, 10, 0, 9);
}

inline std::string Setup(const Options& o)
{
    std::string cal(o.calLength, '\0');
    if (o.calLength >= 104) {
        Put32(cal, 96, kFirstStart - 100);
        Put16(cal, 100, 9400);
    }
    std::string initial(16, '\0');
    Put32(initial, 0, 1234);
    std::string serial(16, '\0');
    Put32(serial, 0, 2345);
    std::string meas(400, '\0');
    Put16(meas, 0, o.range);
    Put16(meas, 10, o.m);
    Put16(meas, 12, o.mode);
    Put16(meas, 188, o.thirdOctave ? 1 : 0);
    Put32(meas, 228, o.interval);
    Put16(meas, 232, o.b1);
    Put16(meas, 234, o.s1);
    Put32(meas, 236, o.interval2);
    Put16(meas, 240, o.b2);
    Put16(meas, 242, o.s2);
    Put16(meas, 244, o.trigger);
    Put16(meas, 290, o.bands);
    Put16(meas, 292, o.fast > 0 ? 1 : 0);
    Put16(meas, 294, o.firstBand);
    for (int k = 0; k < 5; ++k)
        for (std::size_t c = 0; c < o.names[k].size() && c < 8; ++c)
            meas[304 + 9 * k + c] = o.names[k][c];
    Put16(meas, 349, o.soundRecorded);
    for (int k = 0; k < 6; ++k)
        Put16(meas, 351 + 2 * k, o.soundCategories[k]);
    std::string out = Record("CCalibrationSetup", cal) + Record("CInitialCalibration", initial) +
                      Record("C6150SerialNo", serial) + Record("CMeasPar", meas, std::to_string(o.version));
    if (o.checks > 0) {
        std::string cic(2 + 8 * o.checks, '\0');
        Put16(cic, 0, o.checks);
        for (int i = 0; i < o.checks; ++i) {
            Put32(cic, 2 + 8 * i, kFirstStart + 60 * i);
            Put16(cic, 6 + 8 * i, 9400 + 10 * i);
            Put16(cic, 8 + 8 * i, 20 * i);
        }
        out += Record("CAutoCIC", cic);
    }
    return out;
}

inline std::string Set(const Options& o, int set)
{
    const double l = Level(set);
    const std::int64_t start = SetStart(o, set);
    std::string time(o.useA ? 28 : 40, '\0');
    Put32(time, 0, o.duration);
    Put32(time, 4, start);
    auto report = o.reports.find(set);
    Put16(time, 8, report == o.reports.end() ? 0 : report->second);
    auto over = o.overload.find(set);
    Put16(time, 14, over == o.overload.end() ? 0 : over->second);
    std::string out;
    if (set == o.longHeader)
        out += std::string(60, 'X') + " 1 4\n1234";
    if (set == o.badLength)
        out += "Q 1 xyz\n";
    if (o.useA) {
        const double a[6] = {l, l + 2, l + 1, l + 30, l + 10, l - 10};
        for (int k = 0; k < 6; ++k)
            Put16(time, 16 + 2 * k, LevelWord(o, a[k]));
        if (set != o.noTime)
            out += Record("A", time);
    } else {
        if (set == 0) // the measurement start lies in the first set's time record only
            Put32(time, 36, start);
        if (set != o.noTime)
            out += Record("AUX", time);
        std::string bp(92, '\0');
        for (int r = 0; r < 2; ++r) {
            const std::size_t base = r * 46;
            const double b = l + (r == 0 ? 2 : 0); // the first block is the second weighting
            Put32(bp, base, set + 1 + r);
            static constexpr int kOffsets[14] = {4, 6, 8, 10, 12, 14, 16, 22, 24, 26, 28, 34, 36, 38};
            for (int k = 0; k < 14; ++k)
                Put16(bp, base + kOffsets[k], LevelWord(o, b + k));
            Put16(bp, base + 40, LevelWord(o, b - 5));
        }
        out += Record("BP", bp);
    }
    if (o.broadStat)
        out += Record("CBroadStat", Distribution(o, set));
    const int n = BandCount(o);
    if (o.spectrum == 1) {
        std::string d(3 + 2 * n, '\0');
        for (int j = 0; j < n; ++j)
            Put16(d, 3 + 2 * j, 2 * LevelWord(o, l + j));
        out += Record("O", d);
    } else if (o.spectrum == 2) {
        std::string d(3 + 6 * n, '\0');
        for (int j = 0; j < n; ++j) {
            Put16(d, 3 + 6 * j, 2 * LevelWord(o, l + j));
            Put16(d, 5 + 6 * j, LevelWord(o, l + j - 5));
            Put16(d, 7 + 6 * j, LevelWord(o, l + j + 5));
        }
        out += Record("OP", d);
    }
    if (o.octaveStat) {
        std::string d(6, '\0');
        for (int j = 0; j < n; ++j) {
            if (j == o.emptyBandStat) {
                loggingfile::Options lo;
                lo.wide = o.wide;
                d += loggingfile::Distribution(lo, set + j, 10, 1, 0);
            } else {
                d += Distribution(o, set + j);
            }
        }
        out += Record("COctaveStat", d);
    }
    if (o.fast > 0) {
        std::string d(2 + 2 * o.fast, '\0');
        Put16(d, 0, set == o.hugeCounts ? 30000 : o.fast);
        for (int k = 0; k < o.fast; ++k)
            Put16(d, 2 + 2 * k, LevelWord(o, l + 0.1 * k));
        out += Record("I", d);
    }
    std::vector<Marker> here;
    for (const Marker& mk : o.markers)
        if (mk.startSet == set)
            here.push_back(mk);
    if (!here.empty() || set == o.hugeCounts) {
        std::string d(2 + 12 * here.size(), '\0');
        Put16(d, 0, set == o.hugeCounts ? 30000 : static_cast<int>(here.size()));
        for (std::size_t i = 0; i < here.size(); ++i) {
            Put16(d, 2 + 12 * i, here[i].number);
            Put16(d, 4 + 12 * i, here[i].type);
            Put32(d, 6 + 12 * i, SetStart(o, here[i].startSet));
            Put32(d, 10 + 12 * i, SetStart(o, here[i].endSet));
        }
        out += Record("M", d);
    }
    if (set != o.noEnd)
        out += Record("E", std::string(4, '\0'));
    return out;
}

inline std::string File(const Options& o)
{
    std::string out = "ZR6150 QM4942 1 2 \n" + Setup(o);
    for (int s = 0; s < o.sets; ++s)
        out += Set(o, s);
    return out;
}

} // namespace loggingext
