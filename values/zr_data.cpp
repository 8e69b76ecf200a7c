/*
 * Implements the common part of the data objects and the set whose points are data objects
 * themselves. The axis governs the size: the value count is taken from it whenever it is replaced,
 * and a set keeps one element place and one tag per axis point. Cloning, making empty copies and
 * comparing shapes go down through the elements by virtual calls. Loading follows the exact order
 * of storing, with the base part first, because the count it yields sizes what a set reads next.
 */
#include "values/zr_data.h"

#include <algorithm>

IMPLEMENT_ARCHIVE_SERIAL(CZRData, CZRDocument, 1)
IMPLEMENT_ARCHIVE_SERIAL(CZRDataSet, CZRData, 1)

namespace {

// Writes to the output only after a hit, so a caller can preset a default and ignore the result.
template <class Map, class Value> bool FindAttribute(const Map& map, const std::string& name, Value& out)
{
    const auto* found = map.Find(name);
    if (!found)
        return false;
    out = *found;
    return true;
}

void Refuse()
{
    throw platform::ArchiveException(platform::ArchiveException::genericException);
}

} // namespace

// ---- CZRData ----

CZRData::CZRData() : m_time(CZRTime::GetCurrentTime()) {}

CZRData::CZRData(const CAxis& axis) : m_time(CZRTime::GetCurrentTime())
{
    SetAxis(axis.Clone());
}

// The document base is built fresh instead of copied. The count is not in the list because SetAxis
// derives it from the cloned axis; without an axis it stays 0.
CZRData::CZRData(const CZRData& other)
    : CZRDocument(), m_nStatus(other.m_nStatus), m_time(other.m_time), m_strings(other.m_strings),
      m_doubles(other.m_doubles), m_ints(other.m_ints)
{
    if (other.m_pAxis)
        SetAxis(other.m_pAxis->Clone());
}

// Changes the axis and the count together, and a null axis gives count 0. Element or value arrays
// of derived classes are not resized here, so the caller has to bring them to the new count.
void CZRData::SetAxis(std::unique_ptr<CAxis> axis)
{
    m_pAxis = std::move(axis);
    m_nCount = m_pAxis ? m_pAxis->GetCount() : 0;
}

void CZRData::CopyAttributes(const CZRData& other)
{
    // Each map assignment inserts the entries in the source's walking order, newest first within a
    // bucket, so names sharing a bucket come out reversed. For example "a" (97) and "r" (114) both
    // fall in bucket 12: set in that order they walk as r, a, and in the copy as a, r.
    m_strings = other.m_strings;
    m_doubles = other.m_doubles;
    m_ints = other.m_ints;
}

std::unique_ptr<CZRData> CZRData::Clone() const
{
    return nullptr;
}

std::unique_ptr<CZRData> CZRData::CreateEmpty(std::int32_t) const
{
    return nullptr;
}

bool CZRData::GetStringAttribute(const std::string& name, std::string& text) const
{
    return FindAttribute(m_strings, name, text);
}

bool CZRData::GetDoubleAttribute(const std::string& name, double& value) const
{
    return FindAttribute(m_doubles, name, value);
}

bool CZRData::GetIntAttribute(const std::string& name, std::int32_t& value) const
{
    return FindAttribute(m_ints, name, value);
}

void CZRData::Serialize(platform::Archive& ar)
{
    CZRDocument::SerializeBase(ar, 1);
    if (ar.IsStoring()) {
        ar.WriteObject(m_pAxis.get());
        ar << m_nStatus << m_nCount << m_time;
        ar.WriteCount(static_cast<std::uint32_t>(m_strings.size()));
        for (const auto& [name, text] : m_strings.Entries())
            ar << *name << *text;
        ar.WriteCount(static_cast<std::uint32_t>(m_doubles.size()));
        for (const auto& [name, value] : m_doubles.Entries())
            ar << *name << *value;
        ar.WriteCount(static_cast<std::uint32_t>(m_ints.size()));
        for (const auto& [name, value] : m_ints.Entries())
            ar << *name << *value;
        return;
    }

    // The axis is held in a local until the stored count has been compared with it, so a refused
    // record does not replace the current axis, count or status.
    std::unique_ptr<CAxis> axis = ar.ReadOwnedObject<CAxis>();
    if (!axis)
        Refuse();
    std::int32_t status, count;
    ar >> status >> count;
    if (count != axis->GetCount())
        Refuse();
    SetAxis(std::move(axis));
    m_nStatus = status;
    ar >> m_time;
    m_strings.clear();
    m_doubles.clear();
    m_ints.clear();
    std::uint32_t n = ar.ReadCount();
    // The second argument is the least size of an entry in bytes, here one for each of the two
    // strings; the count is checked before the loop trusts it.
    ar.CheckCount(n, 2);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::string name, text;
        ar >> name >> text;
        m_strings.Set(name, text);
    }
    n = ar.ReadCount();
    // At least 1 byte for the name and 8 for the double.
    ar.CheckCount(n, 9);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::string name;
        double value;
        ar >> name >> value;
        m_doubles.Set(name, value);
    }
    n = ar.ReadCount();
    // At least 1 byte for the name and 4 for the integer.
    ar.CheckCount(n, 5);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::string name;
        std::int32_t value;
        ar >> name >> value;
        m_ints.Set(name, value);
    }
}

// ---- CZRDataSet ----

CZRDataSet::CZRDataSet(const CAxis& axis)
    : CZRData(axis), m_elements(static_cast<std::size_t>(m_nCount)),
      m_tags(static_cast<std::size_t>(m_nCount), 0)
{
}

CZRDataSet::CZRDataSet(const CZRDataSet& other) : CZRData(other), m_tags(other.m_tags), m_nTag(other.m_nTag)
{
    // Deep copy: an empty place stays empty, and an element whose Clone() gives null, as plain
    // data does, becomes an empty place.
    m_elements.reserve(other.m_elements.size());
    for (const auto& element : other.m_elements)
        m_elements.push_back(element ? element->Clone() : nullptr);
}

std::unique_ptr<CZRData> CZRDataSet::Clone() const
{
    return std::make_unique<CZRDataSet>(*this);
}

std::unique_ptr<CZRData> CZRDataSet::CreateEmpty(std::int32_t kind) const
{
    if (!m_pAxis)
        return nullptr;
    auto empty = std::make_unique<CZRDataSet>(*m_pAxis);
    // The new set starts with tags 0, and the kind is handed down through nested sets to the
    // vectors. A missing element abandons the whole result, whereas an element that itself returns
    // null only leaves its place empty.
    for (std::size_t i = 0; i < m_elements.size() && i < empty->m_elements.size(); ++i) {
        if (!m_elements[i])
            return nullptr;
        empty->m_elements[i] = m_elements[i]->CreateEmpty(kind);
    }
    return empty;
}

bool CZRDataSet::IsEqualSet(const CZRDataSet& set) const
{
    if (!m_pAxis || !set.m_pAxis || !m_pAxis->IsEqual(*set.m_pAxis))
        return false;
    if (m_elements.size() != set.m_elements.size())
        return false;
    // IsEqual calls back into the other element with the type of the first known, so a set against
    // a vector ends in a base version that returns false. A missing element on either side also
    // gives false, even when a set is compared with itself.
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        const CZRData* mine = m_elements[i].get();
        const CZRData* theirs = set.m_elements[i].get();
        if (!mine || !theirs || !mine->IsEqual(*theirs))
            return false;
    }
    return true;
}

void CZRDataSet::Shift()
{
    if (!m_elements.empty()) {
        // Elements a, b, c with tags 1, 2, 3 become b, c, a with tags 2, 3, 0. The first element
        // is reused at the end, not freed, and its cleared tag sets it apart from its earlier use.
        std::rotate(m_elements.begin(), m_elements.begin() + 1, m_elements.end());
        std::rotate(m_tags.begin(), m_tags.begin() + 1, m_tags.end());
        m_tags.back() = 0;
    }
    if (m_pAxis)
        m_pAxis->Shift();
    // Sent last, so that receivers find elements, tags and axis already shifted.
    Notify(kHintShifted, nullptr);
}

std::unique_ptr<CZRData> CZRDataSet::SetAt(std::int32_t index, std::unique_ptr<CZRData> element)
{
    std::unique_ptr<CZRData>& place = m_elements[static_cast<std::size_t>(index)];
    // The old element is moved out before the assignment, which would otherwise delete it. The
    // index is not checked.
    std::unique_ptr<CZRData> previous = std::move(place);
    place = std::move(element);
    return previous;
}

void CZRDataSet::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        CZRData::Serialize(ar);
        for (const auto& element : m_elements)
            ar.WriteObject(element.get());
        ar.Write(m_tags.data(), m_tags.size() * sizeof(std::int32_t));
        ar << m_nTag;
        return;
    }
    m_elements.clear();
    m_tags.clear();
    try {
        CZRData::Serialize(ar);
        // Every element takes at least a 2-byte tag, and its tag 4 bytes more.
        ar.CheckCount(static_cast<std::uint64_t>(m_nCount), 6);
        m_elements.reserve(static_cast<std::size_t>(m_nCount));
        for (std::int32_t i = 0; i < m_nCount; ++i)
            m_elements.push_back(ar.ReadOwnedObject<CZRData>());
        // The raw read needs the array at its full length first; storing wrote the tags as one
        // block without a count of its own.
        m_tags.assign(static_cast<std::size_t>(m_nCount), 0);
        ar.Read(m_tags.data(), m_tags.size() * sizeof(std::int32_t));
        ar >> m_nTag;
    } catch (...) {
        // A half-read set is left empty, without axis, as before loading.
        m_elements.clear();
        m_tags.clear();
        SetAxis(nullptr);
        throw;
    }
}
