// The data objects that the views hand to the graph engine: CZRData (an axis, a value count equal to
// the axis's point count, a status word, a time stamp and three attribute maps) and CZRDataSet, whose
// points are themselves data objects.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "values/axis.h"
#include "values/zr_document.h"
#include "values/zr_time.h"

class CZRDataSet;
class CZRDataVector;

// A map of named attributes that walks its entries as the data documents' hash map does: by bucket
// (the name's hash h = 33 h + byte, modulo 17), the newest entry of a bucket first. Setting a name
// that is there replaces its value in place; copies and loads insert entry by entry.
template <class T> class CAttributeMap {
public:
    static constexpr std::uint32_t kBuckets = 17;
    static std::uint32_t BucketOf(const std::string& name)
    {
        std::uint32_t h = 0;
        for (const char c : name)
            h = 33u * h + static_cast<unsigned char>(c);
        return h % kBuckets;
    }

    CAttributeMap() = default;
    CAttributeMap(const CAttributeMap& other) { *this = other; }
    CAttributeMap& operator=(const CAttributeMap& other)
    {
        if (this != &other) {
            const auto entries = other.Entries();
            clear();
            for (const auto& [name, value] : entries)
                Set(*name, *value);
        }
        return *this;
    }

    void Set(const std::string& name, const T& value)
    {
        auto it = m_entries.find(name);
        if (it != m_entries.end())
            it->second.value = value;
        else
            m_entries.emplace(name, Entry{value, m_nNext++});
    }
    const T* Find(const std::string& name) const
    {
        auto it = m_entries.find(name);
        return it == m_entries.end() ? nullptr : &it->second.value;
    }
    bool erase(const std::string& name) { return m_entries.erase(name) != 0; }
    std::size_t size() const { return m_entries.size(); }
    void clear()
    {
        m_entries.clear();
        m_nNext = 0;
    }
    // The entries in the walking order.
    std::vector<std::pair<const std::string*, const T*>> Entries() const
    {
        std::vector<std::tuple<std::uint32_t, std::uint64_t, const std::string*, const T*>> order;
        order.reserve(m_entries.size());
        for (const auto& [name, entry] : m_entries)
            order.emplace_back(BucketOf(name), ~entry.sequence, &name, &entry.value);
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
        });
        std::vector<std::pair<const std::string*, const T*>> out;
        out.reserve(order.size());
        for (const auto& e : order)
            out.emplace_back(std::get<2>(e), std::get<3>(e));
        return out;
    }

private:
    struct Entry {
        T value;
        std::uint64_t sequence;
    };
    std::map<std::string, Entry> m_entries;
    std::uint64_t m_nNext = 0;
};

class CZRData : public CZRDocument {
    DECLARE_ARCHIVE_SERIAL(CZRData)
public:
    // Status words: operands of different length were cut to the shorter; a transform length was
    // changed to a power of two of at least 4.
    static constexpr std::int32_t kStatusLengthsCut = 1;
    static constexpr std::int32_t kStatusTransformLength = 2;

    // No axis (for loading), time stamp now.
    CZRData();
    // A clone of the axis (which must be of a kind that clones); count = its point count.
    explicit CZRData(const CAxis& axis);
    // Status, time stamp and attributes copied; a clone of the source's axis.
    CZRData(const CZRData& other);
    CZRData& operator=(const CZRData&) = delete;

    // A new copy (null for a plain data object).
    virtual std::unique_ptr<CZRData> Clone() const;
    // A new object of the same shape holding zeros of the given kind, time stamp now (null for a plain
    // data object, and for a set with a missing element).
    virtual std::unique_ptr<CZRData> CreateEmpty(std::int32_t kind) const;
    // -1 plain data, 0 set, 1 vector.
    virtual std::int32_t GetDataType() const { return -1; }
    // Same shape (axes and, for sets, elements), by double dispatch; values are not compared.
    virtual bool IsEqual(const CZRData& other) const { return false; }
    virtual bool IsEqualSet(const CZRDataSet& set) const { return false; }
    virtual bool IsEqualVector(const CZRDataVector& vector) const { return false; }

    std::int32_t GetCount() const { return m_nCount; }
    const CAxis* GetAxis() const { return m_pAxis.get(); }
    const CZRTime& GetTimeStamp() const { return m_time; }
    void SetTimeStamp(const CZRTime& time) { m_time = time; }
    std::int32_t GetStatus() const { return m_nStatus; }
    void ClearStatus() { m_nStatus = 0; }

    // Insert or replace.
    void SetStringAttribute(const std::string& name, const std::string& text) { m_strings.Set(name, text); }
    void SetDoubleAttribute(const std::string& name, double value) { m_doubles.Set(name, value); }
    void SetIntAttribute(const std::string& name, std::int32_t value) { m_ints.Set(name, value); }
    // Whether the name is there; the output is left as it was when it is not.
    bool GetStringAttribute(const std::string& name, std::string& text) const;
    bool GetDoubleAttribute(const std::string& name, double& value) const;
    bool GetIntAttribute(const std::string& name, std::int32_t& value) const;
    bool RemoveStringAttribute(const std::string& name) { return m_strings.erase(name) != 0; }
    bool RemoveDoubleAttribute(const std::string& name) { return m_doubles.erase(name) != 0; }
    bool RemoveIntAttribute(const std::string& name) { return m_ints.erase(name) != 0; }

    // The axis as an object, status, value count, time stamp, the three attribute maps (each in its
    // walking order; a load takes any order). A stored
    // value count other than the axis's point count, or no axis, raises genericException.
    void Serialize(platform::Archive& ar) override;

protected:
    // Replaces the axis (and the count with its point count).
    void SetAxis(std::unique_ptr<CAxis> axis);
    void CopyAttributes(const CZRData& other);

    std::int32_t m_nCount = 0;
    std::int32_t m_nStatus = 0;
    std::unique_ptr<CAxis> m_pAxis;
    CZRTime m_time;
    CAttributeMap<std::string> m_strings;
    CAttributeMap<double> m_doubles;
    CAttributeMap<std::int32_t> m_ints;
};

class CZRDataSet : public CZRData {
    DECLARE_ARCHIVE_SERIAL(CZRDataSet)
public:
    CZRDataSet() = default;
    // Count elements, all none, tags 0.
    explicit CZRDataSet(const CAxis& axis);
    // Every element cloned; tags copied.
    CZRDataSet(const CZRDataSet& other);

    std::unique_ptr<CZRData> Clone() const override;
    std::unique_ptr<CZRData> CreateEmpty(std::int32_t kind) const override;
    std::int32_t GetDataType() const override { return 0; }
    bool IsEqual(const CZRData& other) const override { return other.IsEqualSet(*this); }
    bool IsEqualSet(const CZRDataSet& set) const override;
    // Rotates the elements by one (element 0 goes last with tag 0), shifts the axis, then
    // Notify(kHintShifted, none).
    virtual void Shift();
    // Called with an element's index before the element is read for display (the display vectors),
    // so that a set can make the element ready; nothing in the base.
    virtual void PrepareElement(std::int32_t index) {}

    CZRData* GetAt(std::int32_t index) const { return m_elements[static_cast<std::size_t>(index)].get(); }
    CZRData* GetElement(std::int32_t index) const { return GetAt(index); }
    // Stores the element in place index; the set owns it from now on. What was there is handed back
    // to the caller, not deleted.
    std::unique_ptr<CZRData> SetAt(std::int32_t index, std::unique_ptr<CZRData> element);
    std::unique_ptr<CZRData> SetElement(std::int32_t index, std::unique_ptr<CZRData> element)
    {
        return SetAt(index, std::move(element));
    }
    std::int32_t GetElementTag(std::int32_t index) const { return m_tags[static_cast<std::size_t>(index)]; }
    void SetElementTag(std::int32_t index, std::int32_t tag)
    {
        m_tags[static_cast<std::size_t>(index)] = tag;
    }
    std::int32_t GetTag() const { return m_nTag; }
    void SetTag(std::int32_t tag) { m_nTag = tag; }

    // The data part, count elements as objects (none as the null object), count tags, the set tag.
    void Serialize(platform::Archive& ar) override;

private:
    std::vector<std::unique_ptr<CZRData>> m_elements;
    std::vector<std::int32_t> m_tags;
    std::int32_t m_nTag = 0;
};
