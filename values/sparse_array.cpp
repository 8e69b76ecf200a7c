/*
 * Keeps the counts of a distribution as one contiguous block plus a separate total number of
 * classes. The constructor, Put, RemoveAt and loading keep the block's length equal to m_last -
 * m_first + 1, with both at -1 when it is empty. Writes outside the block extend it and fill the
 * gap with zeros.
 */
#include "values/sparse_array.h"

#include <algorithm>
#include <climits>

IMPLEMENT_ARCHIVE_SERIAL(CSparseArray, platform::ArchiveObject, 0x80000001u)

CSparseArray::CSparseArray(const std::vector<std::uint32_t>& dense)
{
    m_size = static_cast<std::int32_t>(dense.size());
    if (dense.empty())
        return;
    std::int32_t first = -1, last = -1;
    for (std::size_t i = 0; i < dense.size(); ++i) {
        if (dense[i] != 0) {
            if (first < 0)
                first = static_cast<std::int32_t>(i);
            last = static_cast<std::int32_t>(i);
        }
    }
    // An all-zero input still gets a one-element block, so IsEmpty is false for it. By contrast
    // {0, 3, 0, 5, 0} stores {3, 0, 5} with first 1 and last 3.
    if (first < 0)
        first = last = m_size - 1;
    m_first = first;
    m_last = last;
    m_block.assign(dense.begin() + first, dense.begin() + last + 1);
}

void CSparseArray::Put(std::int32_t index, std::uint32_t value, bool add)
{
    if (m_block.empty()) {
        // A zero outside the block is not stored, as such an index reads 0 anyway; it can only
        // raise the size.
        if (value != 0) {
            m_block.assign(1, value);
            m_first = m_last = index;
        }
        if (index >= m_size)
            m_size = index == INT32_MAX ? INT32_MAX : index + 1;
    } else if (index >= m_first && index <= m_last) {
        std::uint32_t& slot = m_block[index - m_first];
        // Only here does add matter, since an index outside the block held 0. Writing 0 at an end
        // does not shrink the block.
        slot = add ? slot + value : value;
    } else if (index < m_first) {
        if (value == 0)
            return;
        // The difference is taken in 64 bits so that it cannot overflow. Going from first 5 to
        // index 2 inserts three slots, and the old first count moves to position 3.
        m_block.insert(m_block.begin(), static_cast<std::size_t>(std::int64_t(m_first) - index), 0u);
        m_block[0] = value;
        m_first = index;
    } else {
        if (value != 0) {
            m_block.resize(static_cast<std::size_t>(std::int64_t(index) - m_first + 1), 0u);
            m_block.back() = value;
            m_last = index;
        }
        if (index >= m_size)
            m_size = index == INT32_MAX ? INT32_MAX : index + 1;
    }
}

void CSparseArray::RemoveAt(std::int32_t index, std::int32_t count)
{
    // Class by class at the same index, taken in runs: below the block the block moves down, inside it
    // elements leave it, above it the removal ends.
    std::int64_t remaining = count;
    // Removing 4 classes from index 3 with a block at 5 to 8 first moves the block to 3 to 6, then
    // erases two counts; old classes 7 and 8 end up at 3 and 4.
    while (remaining > 0 && !m_block.empty()) {
        if (index < m_first) {
            const std::int64_t step = std::min<std::int64_t>(remaining, std::int64_t(m_first) - index);
            m_first = static_cast<std::int32_t>(m_first - step);
            m_last = static_cast<std::int32_t>(m_last - step);
            remaining -= step;
        } else if (index <= m_last) {
            const std::int64_t step = std::min<std::int64_t>(remaining, std::int64_t(m_last) - index + 1);
            const auto at = m_block.begin() + (index - m_first);
            m_block.erase(at, at + step);
            m_last = static_cast<std::int32_t>(m_last - step);
            remaining -= step;
        } else {
            break;
        }
    }
    if (m_block.empty())
        m_first = m_last = -1;
    // A removal that reaches the end cuts the size at index: taking 5 from index 10 of 12 classes
    // leaves 10.
    m_size = std::int64_t(index) + count < m_size ? static_cast<std::int32_t>(std::int64_t(m_size) - count)
                                                  : index;
}

void CSparseArray::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << std::int32_t(1) << m_first << m_last << m_size;
        ar.WriteCount(static_cast<std::uint32_t>(m_block.size()));
        for (std::uint32_t v : m_block)
            ar << v;
        return;
    }
    std::int32_t version, first, last, size;
    ar >> version >> first >> last >> size;
    std::uint32_t count = ar.ReadCount();
    // The count is checked before a vector of that length is allocated.
    ar.CheckCount(count, 4);
    // An empty block is empty whatever first and last say (a store whose classes were all removed
    // keeps first = k, last = k - 1); any other block must be the one that first and last describe.
    bool consistent =
        count == 0 || (first >= 0 && last >= first &&
                       static_cast<std::int64_t>(last) - first + 1 == static_cast<std::int64_t>(count));
    if (!consistent)
        throw platform::ArchiveException(platform::ArchiveException::genericException);
    // Read into a local block, so an exception part way leaves the object's earlier contents
    // unchanged.
    std::vector<std::uint32_t> block(count);
    for (auto& v : block)
        ar >> v;
    m_first = count == 0 ? -1 : first;
    m_last = count == 0 ? -1 : last;
    m_size = size;
    m_block = std::move(block);
}
