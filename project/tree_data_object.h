// Data handed to a tree node by a paste or a drop: named formats with their bytes. The window side
// wraps the clipboard's or the drag's data in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CTreeDataObject {
public:
    virtual ~CTreeDataObject() = default;
    virtual bool HasFormat(const std::string& format) const = 0;
    // A copy of the bytes offered in the format, or none.
    virtual std::optional<std::vector<std::uint8_t>> GetData(const std::string& format) const = 0;
};

// Data held in memory (tests, and data a node offers as a source).
class CMemoryDataObject : public CTreeDataObject {
public:
    void SetData(const std::string& format, std::vector<std::uint8_t> bytes)
    {
        for (auto& [f, b] : m_formats)
            if (f == format) {
                b = std::move(bytes);
                return;
            }
        m_formats.emplace_back(format, std::move(bytes));
    }
    bool HasFormat(const std::string& format) const override
    {
        for (auto& entry : m_formats)
            if (entry.first == format)
                return true;
        return false;
    }
    std::optional<std::vector<std::uint8_t>> GetData(const std::string& format) const override
    {
        for (auto& entry : m_formats)
            if (entry.first == format)
                return entry.second;
        return std::nullopt;
    }

    // Every format with its bytes, in the order they were set.
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& GetFormats() const
    {
        return m_formats;
    }

private:
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> m_formats;
};
