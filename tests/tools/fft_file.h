// Synthetic files of the analyser's FFT module (".FFT"), built from the block layouts: the first record
// holds a text header and the set-up blocks, every record ends with its "FFT" block of 429 lines; the
// next record starts 888 bytes after the "FFT" data begin. Line i of record r reads (50 + i % 7 + r)
// dB. Shared by the converter tests, the fuzz seeds and the benchmark.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fftfile {

struct Options {
    int records = 1;
    int z = 0;               // zoom exponent
    bool triggered = false;  // measurement start
    bool transient = false;  // signal type
    int transducer = 0;      // 0 sound, 1 vibration, 2 direct
    bool preWeighted = false;
    int averaging = 0;       // 0 exponential, 1 linear
    int loggingSwitch = 1;   // 0: a single spectrum
    int setNumber = 8;       // averages set
    int logSpan = 16;        // logging span numerator (exponential)
    int spectraPerTrigger = 1;
    int K = 8;               // spectra averaged per record
    // Range word and calibration: a microphone of -26 dB sensitivity on range 7 measures from 6.97 to
    // 126.97 dB, which holds the line levels.
    int m = 7, cal24 = 0, cal48 = -2600, calLevel = 9400;
    int highPass = 0;
    int k = 0;               // where the centre frequency lies after the offset word
    double centre = 10000.0;
    int measParVersion = 4, fftVersion = 2;
    std::vector<int> pauseCounters; // pause counter (ms) of each record; 0 when not given
    std::vector<int> overloads;     // overload word of each record; 0 when not given
    std::int64_t start = 1700000000;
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

inline std::string Block(const std::string& name, int version, const std::string& data)
{
    char length[24];
    std::snprintf(length, sizeof length, "%8zu", data.size());
    return name + " " + std::to_string(version) + " " + length + "\n{\n" + data + "}\r\n\n";
}

inline int LineCode(int r, int i)
{
    return 5000 + 100 * (i % 7) + 100 * r;
}

inline std::string FftData(const Options& o, int r)
{
    std::string d(26 + 2 * 429, '\0');
    Put32(d, 0, o.K);
    Put16(d, 8, r < static_cast<int>(o.overloads.size()) ? o.overloads[static_cast<std::size_t>(r)] : 0);
    Put32(d, 10, o.start + r);
    Put32(d, 16, r < static_cast<int>(o.pauseCounters.size()) ? o.pauseCounters[static_cast<std::size_t>(r)] : 0);
    Put32(d, 20, 1365);
    for (int i = 0; i < 429; ++i)
        Put16(d, 26 + 2 * static_cast<std::size_t>(i), LineCode(r, i));
    return d;
}

inline std::string SetupBlocks(const Options& o)
{
    std::string cal(58, '\0');
    Put16(cal, 24, o.cal24);
    Put16(cal, 48, o.cal48);
    Put32(cal, 50, o.start - 7200);
    Put16(cal, 54, o.calLevel);
    std::string serial(4, '\0');
    Put32(serial, 0, 3456789);
    std::string meas(static_cast<std::size_t>(500 + o.k), '\0');
    Put16(meas, 0, o.m);
    Put16(meas, 2, 1);
    Put16(meas, 4, o.transient ? 1 : 0);
    Put16(meas, 170, 1);
    Put32(meas, 184 + 24, 111);
    Put32(meas, 184 + 28, 222);
    Put32(meas, 184 + 40, 333);
    Put16(meas, 228, o.triggered ? 1 : 0);
    Put16(meas, 230, o.transducer);
    Put16(meas, 234, o.preWeighted ? 1 : 0);
    Put16(meas, 236, o.highPass);
    Put16(meas, 246, o.averaging);
    Put16(meas, o.averaging == 0 ? 252 : 270, o.loggingSwitch);
    Put32(meas, o.averaging == 0 ? 258 : 276, o.setNumber);
    Put32(meas, 262, o.logSpan);
    Put16(meas, 288, o.z);
    Put16(meas, 325, o.spectraPerTrigger);
    Put16(meas, 489, o.k);
    std::memcpy(meas.data() + 491 + o.k, &o.centre, 8);
    return Block("CCalibrationSetup", 1, cal) + Block("CGPSData", 1, std::string(48, '\0')) +
           Block("C6150SerialNo", 1, serial) + Block("CMeasPar", o.measParVersion, meas);
}

inline std::string Write(const Options& o)
{
    std::string out = "ZR6150 QM4948 1 3 \r\nsynthetic\r\n\n" + SetupBlocks(o);
    for (int r = 0; r < o.records; ++r)
        out += Block("FFT", o.fftVersion, FftData(o, r));
    return out;
}

} // namespace fftfile
