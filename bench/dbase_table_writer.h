// A dBASE III table writer for the benchmarks that read tables: fields, records as one text per
// field, the file with its header, descriptors and end mark.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench_tables {

namespace fs = std::filesystem;

struct Field {
    std::string name;
    char type;
    int length;
};

// A dBASE III table of the fields, with records given as one text per field (padded to its length).
class TableWriter {
public:
    explicit TableWriter(std::vector<Field> fields) : m_fields(std::move(fields))
    {
        for (const Field& f : m_fields)
            m_recordLength += f.length;
    }
    void Add(const std::vector<std::string>& values)
    {
        m_records += ' ';
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            std::string v = values[i].substr(0, static_cast<std::size_t>(m_fields[i].length));
            if (m_fields[i].type == 'N')
                v.insert(0, static_cast<std::size_t>(m_fields[i].length) - v.size(), ' ');
            else
                v.resize(static_cast<std::size_t>(m_fields[i].length), ' ');
            m_records += v;
        }
        ++m_count;
    }
    void Write(const fs::path& path) const
    {
        std::string head(32, '\0');
        head[0] = 3;
        const int headerLength = 32 + 32 * static_cast<int>(m_fields.size()) + 1;
        for (int i = 0; i < 4; ++i)
            head[4 + i] = static_cast<char>((m_count >> (8 * i)) & 0xFF);
        head[8] = static_cast<char>(headerLength & 0xFF);
        head[9] = static_cast<char>(headerLength >> 8);
        head[10] = static_cast<char>(m_recordLength & 0xFF);
        head[11] = static_cast<char>(m_recordLength >> 8);
        for (const Field& f : m_fields) {
            std::string d(32, '\0');
            std::memcpy(d.data(), f.name.data(), std::min<std::size_t>(10, f.name.size()));
            d[11] = f.type;
            d[16] = static_cast<char>(f.length);
            head += d;
        }
        head += '\r';
        std::ofstream(path, std::ios::binary) << head << m_records << '\x1A';
    }

private:
    std::vector<Field> m_fields;
    int m_recordLength = 1;
    std::uint32_t m_count = 0;
    std::string m_records;
};

} // namespace bench_tables
