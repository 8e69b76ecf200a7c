// Builds Windows metafile bytes record by record for tests: the 18-byte header (type 1, version
// 0x300) with the given object count, optionally behind a placeable header.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testenv {

class WmfBuilder {
public:
    explicit WmfBuilder(std::uint16_t objects = 8) : m_objects(objects) {}

    // A record of the given function with 16-bit parameters (in the order stored) and raw bytes after.
    WmfBuilder& Record(std::uint16_t function, std::initializer_list<int> words, const std::string& raw = {})
    {
        std::vector<std::uint8_t> body;
        for (int w : words)
            Put16(body, static_cast<std::uint16_t>(w));
        body.insert(body.end(), raw.begin(), raw.end());
        if (body.size() % 2)
            body.push_back(0);
        Put32(m_records, static_cast<std::uint32_t>(3 + body.size() / 2));
        Put16(m_records, function);
        m_records.insert(m_records.end(), body.begin(), body.end());
        return *this;
    }
    // Raw record bytes exactly as given (for broken records).
    WmfBuilder& Raw(const std::vector<std::uint8_t>& bytes)
    {
        m_records.insert(m_records.end(), bytes.begin(), bytes.end());
        return *this;
    }
    WmfBuilder& Pen(int style, int width, std::uint32_t color)
    {
        std::string raw(4, '\0');
        for (int i = 0; i < 4; ++i)
            raw[i] = static_cast<char>(color >> (8 * i));
        return Record(0x02FA, {style, width, 0}, raw);
    }
    WmfBuilder& Brush(int style, std::uint32_t color, int hatch = 0)
    {
        std::string raw(4, '\0');
        for (int i = 0; i < 4; ++i)
            raw[i] = static_cast<char>(color >> (8 * i));
        raw += static_cast<char>(hatch);
        raw += '\0';
        return Record(0x02FC, {style}, raw);
    }
    WmfBuilder& Eof() { return Record(0x0000, {}); }

    // The metafile; sizeWords overrides the header's size field.
    std::vector<std::uint8_t> Bytes(long long sizeWords = -1) const
    {
        std::vector<std::uint8_t> out;
        Put16(out, 1);
        Put16(out, 9);
        Put16(out, 0x0300);
        Put32(out, static_cast<std::uint32_t>(sizeWords >= 0 ? sizeWords : (18 + m_records.size()) / 2));
        Put16(out, m_objects);
        Put32(out, 0);
        Put16(out, 0);
        out.insert(out.end(), m_records.begin(), m_records.end());
        return out;
    }
    // The metafile behind a placeable header with this bounding box and units per inch.
    std::vector<std::uint8_t> Placeable(int left, int top, int right, int bottom, int unitsPerInch) const
    {
        std::vector<std::uint8_t> out;
        Put32(out, 0x9AC6CDD7);
        Put16(out, 0);
        for (int v : {left, top, right, bottom})
            Put16(out, static_cast<std::uint16_t>(v));
        Put16(out, static_cast<std::uint16_t>(unitsPerInch));
        Put32(out, 0);
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < out.size(); i += 2)
            sum ^= static_cast<std::uint16_t>(out[i] | out[i + 1] << 8);
        Put16(out, sum);
        std::vector<std::uint8_t> body = Bytes();
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

private:
    static void Put16(std::vector<std::uint8_t>& v, std::uint16_t w)
    {
        v.push_back(static_cast<std::uint8_t>(w));
        v.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    static void Put32(std::vector<std::uint8_t>& v, std::uint32_t d)
    {
        Put16(v, static_cast<std::uint16_t>(d));
        Put16(v, static_cast<std::uint16_t>(d >> 16));
    }

    std::uint16_t m_objects;
    std::vector<std::uint8_t> m_records;
};

} // namespace testenv
