// Synthetic files of the dose meters, written from their layouts for the tests, the fuzz seeds and the
// benchmark: the 8322/8323 memory image (268-byte answer blocks), the 8310's memory dump and the ".NDM"
// export file of its PC software. Every field has a plain default; a test changes what it looks at.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dosefiles {

// Builds dose meter files in memory, byte by byte, from plain fields that a test can change
// beforehand. Each writer is const, puts its fields at fixed offsets of a zeroed buffer and
// returns the bytes as a string, so one object can be written again after a change. The memory
// images of the 8322 and 8323 are first laid out as records and then wrapped in numbered blocks
// with checksums. The 8310's dump and the export file are single areas that can be cut to a chosen
// size. Clock values in the two memory formats become BCD, where 59 is stored as 0x59.
inline std::uint8_t Bcd(int value)
{
    return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10));
}

// Lowest byte first, whatever the machine's own order: 0x1234 in two bytes gives 34 12. At most 8
// bytes can be asked for, and the caller must have room for them.
inline void PutLe(std::uint8_t* at, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// ---- 8322 / 8323 memory images

struct Image832X {
    // An entry is written either as real or as word. A real other than zero wins, and word is then
    // left out.
    struct Result {
        std::uint8_t code = 0;
        std::uint16_t word = 0; // codes 1-6, 20-24, 44, 64: the value is word x 0.003125
        float real = 0.0f;      // codes 7, 40-43, 60-63
    };

    // Header record (decimal values; the writer makes the BCD bytes).
    std::uint16_t samples = 0;
    std::array<int, 6> start{21, 3, 4, 10, 0, 0}; // year (two digits), month, day, hour, minute, second
    std::array<int, 4> elapsed{1, 0, 0, 0};       // hours, minutes, seconds, hundredths
    std::array<int, 6> end{21, 3, 4, 11, 0, 0};
    std::string serial = "123456";
    std::array<std::uint16_t, 3> serial2{7, 3, 1};
    std::uint8_t calibrationHigh = 0x7D, calibrationLow = 0x00;
    std::array<int, 6> calibration{21, 3, 1, 9, 30, 0};
    std::array<int, 4> overload{0, 0, 0, 0};
    std::array<int, 4> durationB{0, 0, 0, 0};
    std::string id = "RUN1";
    std::uint8_t exchange = 3, range = 0, timeWeighting = 0, rmsWeighting = 2, peakWeighting = 1;
    std::uint8_t threshold = 80, threshold2 = 255, criterion = 85, g = 0, h = 0, logRate = 0, byte169 = 0;
    std::array<std::uint16_t, 5> percentiles{10, 100, 500, 900, 990};
    std::int64_t sumA = 0, sumB = 0, sumC = 0, sumD = 0;
    // Records 2 to 4.
    std::uint32_t distributionCount = 0;
    std::array<std::uint32_t, 143> classes{};
    std::uint8_t functionFlags = 0x3B, percentileFlags = 0;
    std::array<int, 6> dateTimeA{21, 3, 4, 10, 30, 0}, dateTimeB{21, 3, 4, 10, 45, 0};
    // Record 5.
    std::array<Result, 32> results{};
    // Profile samples, two bytes each as stored: level (tenths) in the low 12 bits, bit 14 pause, bit 13
    // overload.
    std::vector<std::uint16_t> profile;

    // Damage.
    bool withHeader = true;
    // Numbers refer to the blocks as numbered in the image, so the first block after a left-out
    // header is still 2.
    std::vector<int> spoiledChecksums; // block numbers (from 1)
    std::vector<int> errorBlocks;
    std::size_t trailingBytes = 0;

    // 853 tenths are 0x355, and with the pause bit 0x4355. Levels above 4095 tenths lose their
    // upper bits.
    static std::uint16_t Sample(int tenths, bool pause = false, bool overload = false)
    {
        return static_cast<std::uint16_t>((tenths & 0x0FFF) | (pause ? 0x4000 : 0) | (overload ? 0x2000 : 0));
    }
    // The entry must be from 0 to 31. A value of 85 needs the word 27200, as 27200 x 0.003125 =
    // 85.
    void SetResult(int entry, std::uint16_t word, std::uint8_t code = 1)
    {
        results[static_cast<std::size_t>(entry)] = Result{code, word, 0.0f};
    }

    // Collects records of 256 bytes first, because the last block is marked and their number
    // depends on the profile. Five records are always built, so an image without a profile has 5 x
    // 268 = 1340 bytes; 200 samples add two blocks and make 1876.
    std::string Bytes() const
    {
        std::vector<std::array<std::uint8_t, 256>> records;
        std::array<std::uint8_t, 256> r{};
        auto bcd = [&](std::size_t at, const auto& values) {
            for (std::size_t i = 0; i < values.size(); ++i)
                r[at + i] = Bcd(values[i]);
        };
        // 1: the header.
        PutLe(&r[2], samples, 2);
        bcd(4, start);
        bcd(10, elapsed);
        bcd(16, end);
        // A short serial is filled up with the character '0', so "123" becomes "123000", and a
        // long one is cut to six. The id further down is left with zero bytes instead.
        for (std::size_t i = 0; i < 6; ++i)
            r[22 + i] = static_cast<std::uint8_t>(i < serial.size() ? serial[i] : '0');
        for (std::size_t i = 0; i < 3; ++i)
            PutLe(&r[28 + 2 * i], serial2[i], 2);
        r[34] = calibrationHigh;
        r[35] = calibrationLow;
        bcd(36, calibration);
        bcd(44, overload);
        bcd(48, durationB);
        for (std::size_t i = 0; i < 6 && i < id.size(); ++i)
            r[152 + i] = static_cast<std::uint8_t>(id[i]);
        r[158] = exchange;
        r[159] = range;
        r[160] = timeWeighting;
        r[161] = rmsWeighting;
        r[162] = peakWeighting;
        r[163] = threshold;
        r[164] = threshold2;
        r[165] = criterion;
        r[166] = g;
        r[167] = h;
        r[168] = logRate;
        r[169] = byte169;
        for (std::size_t i = 0; i < 5; ++i)
            PutLe(&r[170 + 2 * i], percentiles[i], 2);
        // The cast keeps the two's complement bits, so a sum of -1 is stored as eight bytes of
        // 0xFF.
        PutLe(&r[186], static_cast<std::uint64_t>(sumA), 8);
        records.push_back(r);
        // 2 to 4: sums, distribution, flags and stamps.
        r.fill(0);
        // C stands before B in the record, unlike the order of the fields.
        PutLe(&r[38], static_cast<std::uint64_t>(sumC), 8);
        PutLe(&r[46], static_cast<std::uint64_t>(sumB), 8);
        PutLe(&r[154], static_cast<std::uint64_t>(sumD), 8);
        PutLe(&r[162], distributionCount, 4);
        // 22 classes of 4 bytes fill offsets 166 to 253 and leave two bytes in the record.
        for (int c = 0; c < 22; ++c)
            PutLe(&r[166 + 4 * c], classes[c], 4);
        // Class 22 is split over two records. A count of 0x00012345 ends this one with 45 23 and
        // begins the next with 01 00.
        PutLe(&r[254], classes[22] & 0xFFFF, 2);
        records.push_back(r);
        r.fill(0);
        PutLe(&r[0], classes[22] >> 16, 2);
        // 63 classes fill offsets 2 to 253, and class 86 is split in the same way as class 22.
        for (int c = 23; c <= 85; ++c)
            PutLe(&r[2 + 4 * (c - 23)], classes[c], 4);
        PutLe(&r[254], classes[86] & 0xFFFF, 2);
        records.push_back(r);
        r.fill(0);
        PutLe(&r[0], classes[86] >> 16, 2);
        // The last 56 classes end at offset 225, just before the flags.
        for (int c = 87; c < 143; ++c)
            PutLe(&r[2 + 4 * (c - 87)], classes[c], 4);
        r[226] = functionFlags;
        r[227] = percentileFlags;
        bcd(230, dateTimeA);
        bcd(236, dateTimeB);
        records.push_back(r);
        // 5: the result table.
        r.fill(0);
        for (std::size_t i = 0; i < 32; ++i) {
            std::uint8_t* e = &r[6 * i];
            e[0] = results[i].code;
            if (results[i].real != 0.0f) {
                // Copying the bits and writing them through PutLe fixes the byte order: 1.0 gives
                // 00 00 80 3F at offsets 2 to 5 of the entry.
                std::uint32_t bits;
                std::memcpy(&bits, &results[i].real, 4);
                PutLe(e + 2, bits, 4);
            } else {
                PutLe(e + 4, results[i].word, 2);
            }
        }
        records.push_back(r);
        // 6 on: the profile.
        for (std::size_t at = 0; at < profile.size(); at += 128) {
            // Cleared for each record, so a last one that is not full ends in zeros. 130 samples
            // make two records, the second with two samples.
            r.fill(0);
            for (std::size_t i = 0; i < 128 && at + i < profile.size(); ++i)
                PutLe(&r[2 * i], profile[at + i], 2);
            records.push_back(r);
        }

        std::string out;
        for (std::size_t k = 0; k < records.size(); ++k) {
            // The number is taken before the header can be skipped, so the other blocks keep
            // theirs.
            const int number = static_cast<int>(k) + 1;
            if (!withHeader && number == 1)
                continue;
            std::array<std::uint8_t, 268> block{};
            block[1] = k + 1 == records.size() ? 1 : 0;
            PutLe(&block[6], static_cast<std::uint64_t>(number), 2);
            std::memcpy(&block[10], records[k].data(), 256);
            // Set before the sum is formed, so an error block still carries a matching checksum
            // unless it is spoiled as well.
            for (int e : errorBlocks)
                if (e == number)
                    block[0] = 1;
            // Adds the 133 little-endian words before the checksum, modulo 0x10000.
            std::uint16_t sum = 0;
            for (std::size_t w = 0; w < 133; ++w)
                sum = static_cast<std::uint16_t>(sum + (block[2 * w] | block[2 * w + 1] << 8));
            // Makes all 134 words of the block add up to zero: a sum of 0x1234 gives 0xEDCC.
            std::uint16_t check = static_cast<std::uint16_t>(0x10000 - sum);
            for (int s : spoiledChecksums)
                if (s == number)
                    ++check;
            PutLe(&block[266], check, 2);
            out.append(reinterpret_cast<const char*>(block.data()), block.size());
        }
        out.append(trailingBytes, '\x5A');
        return out;
    }
};

// ---- the 8310's memory dump and the export file's records

struct Minute {
    // Shared by both formats below. The dump stores the clock as BCD and the levels with the high
    // byte first; the export file stores the clock plain and the levels with the low byte first.
    int hour = 10, minute = 0;
    std::uint8_t state = 1; // 2 a pause minute, 0 the end
    int maxTenths = 700, peakTenths = 1000, levelTenths = 600;
};

struct Dump8310 {
    int maxTenths = 900, overloadSixteenths = 0, peakTenths = 1200, thresholdTenths = 800;
    std::uint8_t exchange = 3;
    std::array<std::uint16_t, 128> classes{};
    // At most 1487 records fit between offset 558 and the exposure time at 19893. The end record
    // needs no writing, since the buffer is already zero there.
    std::vector<Minute> minutes; // a record of state 0 follows when there is room
    int exposureHours = 8, exposureMinutes = 0;
    int id = 7, calibrationTenths = 5;
    std::uint8_t setup = 1, peakWeighting = 0, detector = 0, microphone = 0, criterion = 3;
    std::size_t size = 19985;
    bool fillRecordArea = false; // every record of the area measured, no end record

    // High byte first: 900 is 0x0384 and gives 03 84. Only the low 16 bits are kept.
    static void PutBe(std::string& out, std::size_t at, int value)
    {
        out[at] = static_cast<char>((value >> 8) & 0xFF);
        out[at + 1] = static_cast<char>(value & 0xFF);
    }

    std::string Bytes() const
    {
        // Never shorter than the full layout, so that every fixed offset exists. A smaller size
        // takes effect only in the resize at the end.
        std::string out(std::max<std::size_t>(size, 19985), '\0');
        PutBe(out, 245, maxTenths);
        PutBe(out, 251, overloadSixteenths);
        PutBe(out, 255, peakTenths);
        PutBe(out, 261, thresholdTenths);
        out[263] = static_cast<char>(exchange);
        for (std::size_t k = 0; k < 128; ++k)
            PutBe(out, 296 + 2 * k, classes[k]);
        // Offsets 3, 4, 11 and 12 of the 13-byte record are not written and stay zero.
        auto put = [&](std::size_t at, const Minute& m) {
            out[at] = static_cast<char>(Bcd(m.hour));
            out[at + 1] = static_cast<char>(Bcd(m.minute));
            out[at + 2] = static_cast<char>(m.state);
            PutBe(out, at + 5, m.maxTenths);
            PutBe(out, at + 7, m.peakTenths);
            PutBe(out, at + 9, m.levelTenths);
        };
        if (fillRecordArea) {
            // Stops after 1487 whole records, at offset 19889, and leaves four bytes before the
            // exposure time.
            for (std::size_t at = 558; at + 13 <= 19893; at += 13)
                put(at, Minute{});
            // The area's last bytes up to the exposure time: a state byte there must not count.
            for (std::size_t at = 558 + 13 * ((19893 - 558) / 13); at < 19893; ++at)
                out[at] = 1;
        } else {
            for (std::size_t i = 0; i < minutes.size(); ++i)
                put(558 + 13 * i, minutes[i]);
        }
        out[19893] = static_cast<char>(Bcd(exposureHours));
        out[19894] = static_cast<char>(Bcd(exposureMinutes));
        PutBe(out, 19906, id);
        PutBe(out, 19908, calibrationTenths);
        out[19910] = static_cast<char>(setup);
        out[19912] = static_cast<char>(peakWeighting);
        out[19913] = static_cast<char>(detector);
        out[19914] = static_cast<char>(microphone);
        out[19916] = static_cast<char>(criterion);
        out.resize(size);
        return out;
    }
};

// A six-byte real of the export file: exponent byte, 39-bit fraction, sign in the top bit of byte 5.
inline std::array<std::uint8_t, 6> Real(double value)
{
    // Zero has no logarithm, so it is returned early as six zero bytes.
    std::array<std::uint8_t, 6> b{};
    if (value == 0.0)
        return b;
    const bool negative = value < 0;
    double v = std::fabs(value);
    int e = static_cast<int>(std::floor(std::log2(v)));
    double mantissa = v / std::ldexp(1.0, e) - 1.0;
    // The logarithm can round up just below a power of two. The exponent is then one too high and
    // the fraction negative, so it is taken one lower.
    if (mantissa < 0) {
        --e;
        mantissa = v / std::ldexp(1.0, e) - 1.0;
    }
    auto f = static_cast<std::uint64_t>(std::llround(std::ldexp(mantissa, 39)));
    // Rounding can carry the fraction to a full 1.0, which is written as fraction 0 with the next
    // exponent.
    if (f >> 39) {
        f = 0;
        ++e;
    }
    // 80.0 is 1.25 x 2^6, so the exponent byte is 135 and the six bytes are 87 00 00 00 00 20; for
    // -80.0 the last is A0. The value must lie between 2^-128 and 2^127 for the exponent to fit
    // the byte.
    b[0] = static_cast<std::uint8_t>(e + 129);
    for (int i = 0; i < 4; ++i)
        b[1 + i] = static_cast<std::uint8_t>(f >> (8 * i));
    b[5] = static_cast<std::uint8_t>((f >> 32) & 0x7F) | (negative ? 0x80 : 0);
    return b;
}

struct Ndm {
    double stamp = 700000000.0; // seconds since 1978
    int id = 12;
    std::string text1 = "Hall", text2 = "Press 4";
    double calibration = 0.5;
    std::uint8_t setup = 2, microphone = 1, detector = 1, peakWeighting = 0, criterion = 3;
    double threshold = 80.0;
    std::uint8_t exchange = 3;
    double run = 3600.0, pause = 0.0, overload = 16.0;
    int dose = 50, dose8 = 25;
    double exposure = 0.002, exposure8 = 0.001, maxLevel = 95.5, peakLevel = 130.25, level = 85.0,
           dailyTime = 28800.0, dailyLevel = 84.0, sel = 120.5;
    std::vector<Minute> minutes; // clock bytes plain, not BCD
    std::array<std::uint16_t, 128> classes{};
    // A smaller value cuts the file short, and a larger one adds zero bytes at the end.
    std::size_t size = 19239; // through the distribution
    bool writePause = false;  // the pause real at 191 overlaps the run real at 189

    std::string Bytes() const
    {
        std::string out(std::max<std::size_t>(size, 19239), '\0');
        auto real = [&](std::size_t at, double v) {
            const auto b = Real(v);
            std::memcpy(&out[at], b.data(), 6);
        };
        auto word = [&](std::size_t at, int v) {
            out[at] = static_cast<char>(v & 0xFF);
            out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
        };
        real(0, stamp);
        word(6, id);
        // One length byte comes before each text's 64 bytes, so "Hall" is a 4 and its letters, and
        // the second text begins at 73.
        out[8] = static_cast<char>(text1.size());
        std::memcpy(&out[9], text1.data(), std::min<std::size_t>(text1.size(), 64));
        out[73] = static_cast<char>(text2.size());
        std::memcpy(&out[74], text2.data(), std::min<std::size_t>(text2.size(), 64));
        real(159, calibration);
        out[165] = static_cast<char>(setup);
        out[166] = static_cast<char>(microphone);
        out[167] = static_cast<char>(detector);
        out[168] = static_cast<char>(peakWeighting);
        out[169] = static_cast<char>(criterion);
        real(170, threshold);
        out[176] = static_cast<char>(exchange);
        // The order matters when the pause is written: its bytes 191 to 196 replace the last four
        // of the run time, which then no longer reads back as set.
        real(189, run);
        if (writePause)
            real(191, pause);
        real(197, overload);
        word(203, dose);
        word(205, dose8);
        real(207, exposure);
        real(213, exposure8);
        real(227, maxLevel);
        real(233, peakLevel);
        real(239, level);
        real(245, dailyTime);
        real(251, dailyLevel);
        real(257, sel);
        // 1440 records, one for each minute of a day, take 18720 bytes from 263 and end exactly
        // where the distribution begins at 18983. Further minutes are ignored.
        for (std::size_t i = 0; i < minutes.size() && i < 1440; ++i) {
            const std::size_t at = 263 + 13 * i;
            out[at] = static_cast<char>(minutes[i].hour);
            out[at + 1] = static_cast<char>(minutes[i].minute);
            out[at + 2] = static_cast<char>(minutes[i].state);
            word(at + 5, minutes[i].maxTenths);
            word(at + 7, minutes[i].peakTenths);
            word(at + 9, minutes[i].levelTenths);
        }
        for (std::size_t k = 0; k < 128; ++k)
            word(18983 + 2 * k, classes[k]);
        // Cutting comes last, so the writes above always have the whole layout to work in.
        out.resize(size);
        return out;
    }
};

} // namespace dosefiles
