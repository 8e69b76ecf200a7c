// The keys of a sort: one record per key column (row) and the growable list of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// One sort key: seven 32-bit fields.
struct CGXSortInfo {
    enum SortType : std::int32_t { numeric = 0, alphanumeric = 1, datetime = 2, autodetect = 3 };
    // The key column of a row sort (key row of a column sort).
    std::uint32_t nRC = 0;
    std::int32_t sortType = autodetect;
    std::int32_t bDescending = 0;
    std::int32_t bCase = 0; // text keys compare letter case
    std::int32_t reserved = 0;
    // Working flags of the automatic detection: every key text so far was a number (a date).
    std::int32_t bAllNumbers = 1;
    std::int32_t bAllDates = 0;
};
static_assert(sizeof(CGXSortInfo) == 28);

// A growable list of sort keys. The growth step 0 grows by an eighth of the size (at least 4, at
// most 1,024 elements).
class CGXSortInfoArray {
public:
    CGXSortInfoArray() = default;
    explicit CGXSortInfoArray(std::size_t size) { SetSize(size); }

    std::size_t GetSize() const { return m_items.size(); }
    // New elements are zero-filled (column 0, numeric, ascending, every flag clear), not records as created new.
    void SetSize(std::size_t size, int growBy = -1)
    {
        if (growBy >= 0)
            m_nGrowBy = growBy;
        if (size > m_items.capacity()) {
            std::size_t step = static_cast<std::size_t>(m_nGrowBy);
            if (step == 0)
                step = std::min<std::size_t>(std::max<std::size_t>(m_items.size() / 8, 4), 1024);
            m_items.reserve(std::max(size, m_items.size() + step));
        }
        m_items.resize(size, ZeroRecord());
    }
    std::size_t Add(const CGXSortInfo& info)
    {
        SetSize(m_items.size() + 1);
        m_items.back() = info;
        return m_items.size() - 1;
    }
    // Appends the other list's keys; answers the index of the first one appended.
    std::size_t Append(const CGXSortInfoArray& other)
    {
        const std::size_t first = m_items.size();
        if (&other == this) {
            const std::vector<CGXSortInfo> copy = m_items;
            SetSize(first + copy.size());
            std::copy(copy.begin(), copy.end(), m_items.begin() + static_cast<std::ptrdiff_t>(first));
        } else {
            SetSize(first + other.m_items.size());
            std::copy(other.m_items.begin(), other.m_items.end(),
                      m_items.begin() + static_cast<std::ptrdiff_t>(first));
        }
        return first;
    }
    void Copy(const CGXSortInfoArray& other)
    {
        if (&other != this)
            m_items = other.m_items;
    }
    // Gives back the room kept for growing.
    void FreeExtra() { m_items.shrink_to_fit(); }
    // Sets the key at index, growing the list as needed.
    void SetAtGrow(std::size_t index, const CGXSortInfo& info)
    {
        if (index >= m_items.size())
            SetSize(index + 1);
        m_items[index] = info;
    }
    // Inserts count copies of the key before index (past the end: the list grows to reach it).
    void InsertAt(std::size_t index, const CGXSortInfo& info, std::size_t count = 1)
    {
        if (count == 0)
            return;
        if (index > m_items.size())
            SetSize(index);
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), count, info);
    }
    // Inserts the other list's keys before index.
    void InsertAt(std::size_t index, const CGXSortInfoArray& other)
    {
        const std::vector<CGXSortInfo> keys = other.m_items;
        if (keys.empty())
            return;
        if (index > m_items.size())
            SetSize(index);
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), keys.begin(), keys.end());
    }
    // Removes count keys from index on (those that exist).
    void RemoveAt(std::size_t index, std::size_t count = 1)
    {
        if (index >= m_items.size())
            return;
        count = std::min(count, m_items.size() - index);
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index),
                      m_items.begin() + static_cast<std::ptrdiff_t>(index + count));
    }
    void RemoveAll() { m_items.clear(); }
    CGXSortInfo& operator[](std::size_t i) { return m_items[i]; }
    const CGXSortInfo& operator[](std::size_t i) const { return m_items[i]; }
    CGXSortInfo* begin() { return m_items.data(); }
    CGXSortInfo* end() { return m_items.data() + m_items.size(); }
    const CGXSortInfo* begin() const { return m_items.data(); }
    const CGXSortInfo* end() const { return m_items.data() + m_items.size(); }
    std::size_t size() const { return m_items.size(); }

private:
    static CGXSortInfo ZeroRecord()
    {
        CGXSortInfo zero;
        zero.sortType = CGXSortInfo::numeric;
        zero.bAllNumbers = 0;
        return zero;
    }
    std::vector<CGXSortInfo> m_items;
    int m_nGrowBy = 0;
};
