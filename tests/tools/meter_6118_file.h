// Builds 6118 result files for tests, fuzz seeds and benchmarks: a header line, a directory of named
// blocks with their lengths, big-endian fields and, for logging files, the logged records behind a
// directory entry of length 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace meter6118 {

// A block's data, written field by field (big-endian).
struct Data {
    std::string bytes;
    explicit Data(std::size_t size = 0) : bytes(size, '\0') {}
    Data& U8(std::size_t at, unsigned v)
    {
        Grow(at + 1);
        bytes[at] = static_cast<char>(v & 0xFF);
        return *this;
    }
    Data& U16(std::size_t at, int v)
    {
        U8(at, static_cast<unsigned>(v) >> 8);
        return U8(at + 1, static_cast<unsigned>(v));
    }
    Data& U32(std::size_t at, std::uint32_t v)
    {
        U16(at, static_cast<int>(v >> 16));
        return U16(at + 2, static_cast<int>(v & 0xFFFF));
    }
    Data& F32(std::size_t at, float v)
    {
        std::uint32_t bits;
        static_assert(sizeof bits == sizeof v);
        __builtin_memcpy(&bits, &v, 4);
        return U32(at, bits);
    }
    // Day, month, year, hour, minute, second.
    Data& Packed(std::size_t at, int day, int month, int year, int hour, int minute, int second)
    {
        U8(at, static_cast<unsigned>(day)).U8(at + 1, static_cast<unsigned>(month)).U16(at + 2, year);
        return U8(at + 4, static_cast<unsigned>(hour)).U8(at + 5, static_cast<unsigned>(minute)).U8(at + 6,
                                                                                                    static_cast<unsigned>(second));
    }
    void Grow(std::size_t size)
    {
        if (bytes.size() < size)
            bytes.resize(size, '\0');
    }
};

struct Block {
    std::string name;
    std::string data;
    int version = 0;     // the byte at position 14 of the entry (0: a blank)
    long length = -1;    // the length written (-1: the data's)
    std::string text{};  // the length field as written (empty: the length, left-aligned)
};

inline std::string Entry(const Block& block)
{
    std::string name = block.name;
    name.resize(16, ' ');
    if (block.version)
        name[14] = static_cast<char>(block.version);
    std::string length = block.text;
    if (length.empty())
        length = std::to_string(block.length < 0 ? static_cast<long>(block.data.size()) : block.length);
    length.resize(8, ' ');
    return name + length + "\n" + block.data + (block.name == "mLog" ? "" : "\n");
}

inline std::string File(const std::string& module, const std::vector<Block>& blocks)
{
    std::string text = "ZR6118," + module + ",1,2,\n";
    for (const Block& b : blocks)
        text += Entry(b);
    return text;
}

// The shared blocks of a measurement: range index 4 (40 dB), no corrections, A-weighted detector 1
// (fast), C-weighted detector 2 (slow), broadband, started 2024-03-05 14:22:33, 60 s elapsed.
struct Setup {
    Data cSetup{22};
    Data cInitial{4};
    Data serial{4};
    Data mSetup{78};
    Setup()
    {
        cSetup.U16(10, -265).Packed(12, 1, 2, 2024, 9, 30, 0).U16(20, 940);
        cInitial.U32(0, 2345678);
        serial.U32(0, 1234567);
        mSetup.U8(0, 4).U8(1, 1).U8(2, 0).U16(3, 1350).U16(5, 850).U16(7, 400).U32(9, 28800).U8(13, 0);
        mSetup.U8(14, 0).U16(15, 10).U16(17, 50).U16(19, 90).U16(29, 16);
        mSetup.U8(31, 1).U8(32, 2).U8(33, 0).U8(34, 1).U8(53, 2).U32(54, 1000);
    }
    std::vector<Block> Blocks() const
    {
        return {{"cSetup", cSetup.bytes}, {"cInitial", cInitial.bytes}, {"SerialNo", serial.bytes},
                {"mSetup", mSetup.bytes}};
    }
};

// Timing at the start of mBasic or mOverAll: overload and elapsed counts (1/160 s) and the start.
inline Data Timing(std::size_t size, std::uint32_t overload160, std::uint32_t elapsed160)
{
    Data d(size);
    d.U32(0, overload160).U32(8, elapsed160).Packed(12, 5, 3, 2024, 14, 22, 33);
    return d;
}

// A logging file: quantities (index, size) and records, each a flag byte and the values the
// quantities' sizes hold, two spare bytes after every ten records.
struct Logging {
    Setup setup;
    Data overAll = Timing(63, 0, 60 * 160);
    int overAllVersion = 2;
    std::vector<std::pair<int, int>> quantities{{17, 2}};
    std::string records;
    int recordCount = 0;

    void Add(std::uint8_t flags, const std::vector<std::uint32_t>& values)
    {
        Data r(1);
        r.U8(0, flags);
        std::size_t at = 1;
        for (std::size_t i = 0; i < quantities.size(); ++i) {
            const int size = quantities[i].second;
            const std::uint32_t v = i < values.size() ? values[i] : 0;
            if (size == 2)
                r.U16(at, static_cast<int>(v));
            else if (size >= 4)
                r.U32(at, v);
            r.Grow(at + static_cast<std::size_t>(size));
            at += static_cast<std::size_t>(size);
        }
        records += r.bytes;
        if (++recordCount % 10 == 0)
            records += std::string(2, '\0');
    }
    std::string Bytes() const
    {
        Data log(1);
        log.U8(0, static_cast<unsigned>(quantities.size()));
        for (std::size_t i = 0; i < quantities.size(); ++i)
            log.U8(1 + 2 * i, static_cast<unsigned>(quantities[i].first)).U8(2 + 2 * i,
                                                                              static_cast<unsigned>(quantities[i].second));
        std::vector<Block> blocks = setup.Blocks();
        blocks.push_back({"mOverAll", overAll.bytes, overAllVersion});
        blocks.push_back({"LogSetup", log.bytes});
        blocks.push_back({"mLog", ""});
        // The records end one byte before the file's end.
        return File("QM4833", blocks) + records + std::string(1, '\0');
    }
};

} // namespace meter6118
