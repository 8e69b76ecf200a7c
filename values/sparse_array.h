// Class counts of a level distribution, storing only the block from the first to the last index that
// was ever given a value. Indices outside the block read 0.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/archive.h"

class CSparseArray : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CSparseArray)
public:
    CSparseArray() = default;
    // first and last are the first and last non-zero index; an all-zero array of n counts stores the
    // single index n - 1.
    explicit CSparseArray(const std::vector<std::uint32_t>& dense);
    CSparseArray(const CSparseArray& other) = default;
    CSparseArray& operator=(const CSparseArray& other) = default;

    std::uint32_t GetAt(std::int32_t index) const
    {
        return !m_block.empty() && index >= m_first && index <= m_last ? m_block[index - m_first] : 0;
    }
    void SetAt(std::int32_t index, std::uint32_t value) { Put(index, value, false); }
    void AddAt(std::int32_t index, std::uint32_t value)
    {
        if (index >= m_first && index <= m_last && !m_block.empty())
            m_block[index - m_first] += value;
        else
            Put(index, value, true);
    }
    // Removes count classes from index on; the classes above move down.
    void RemoveAt(std::int32_t index, std::int32_t count);

    std::int32_t GetFirst() const { return m_first; }
    std::int32_t GetLast() const { return m_last; }
    std::int32_t GetSize() const { return m_size; }
    void SetSize(std::int32_t size) { m_size = size; }
    bool IsEmpty() const { return m_block.empty(); }
    const std::vector<std::uint32_t>& GetBlock() const { return m_block; }
    // The stored counts for changing in place (first and last stay).
    std::vector<std::uint32_t>& GetBlockForUpdate() { return m_block; }

    // Version 1, first, last, size, then the block in the array form (count, 32-bit counts).
    void Serialize(platform::Archive& ar) override;

private:
    void Put(std::int32_t index, std::uint32_t value, bool add);

    std::int32_t m_first = -1;
    std::int32_t m_last = -1;
    std::int32_t m_size = 0;
    std::vector<std::uint32_t> m_block;
};
