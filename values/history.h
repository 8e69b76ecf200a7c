// A series of values in logging order, one per logged time step: levels (doubles), time stamps,
// level distributions or spectra. CHistory<CNumber> keeps bare doubles like CHistory<double>; only its
// class record differs.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/archive.h"
#include "values/date_time.h"
#include "values/number.h"

template <class T> class CHistory : public platform::ArchiveObject {
public:
    using Element = T;
    static const platform::ArchiveClass kClass;
    const platform::ArchiveClass* GetRuntimeClass() const override { return &kClass; }
    static platform::ArchiveObject* CreateObject() { return new CHistory; }

    std::int32_t GetSize() const { return static_cast<std::int32_t>(m_data.size()); }
    std::int32_t GetUpperBound() const { return GetSize() - 1; }
    // The growth step is a hint for the storage and has no visible effect.
    void SetSize(std::int32_t size, std::int32_t growBy = -1)
    {
        if (growBy > 0 && static_cast<std::size_t>(size) > m_data.capacity())
            m_data.reserve(static_cast<std::size_t>(size) + static_cast<std::size_t>(growBy));
        m_data.resize(static_cast<std::size_t>(size < 0 ? 0 : size));
    }
    // Room for that many elements, so that adding up to them moves nothing; no visible effect.
    void Reserve(std::int32_t size)
    {
        if (size > 0)
            m_data.reserve(static_cast<std::size_t>(size));
    }
    const T& GetAt(std::int32_t index) const { return m_data[static_cast<std::size_t>(index)]; }
    void SetAt(std::int32_t index, const T& value) { m_data[static_cast<std::size_t>(index)] = value; }
    T& ElementAt(std::int32_t index) { return m_data[static_cast<std::size_t>(index)]; }
    T& operator[](std::int32_t index) { return m_data[static_cast<std::size_t>(index)]; }
    const T& operator[](std::int32_t index) const { return m_data[static_cast<std::size_t>(index)]; }
    std::int32_t Add(const T& value)
    {
        m_data.push_back(value);
        return GetSize() - 1;
    }
    // Adds that many elements from the array in order.
    void Append(const T* from, std::int32_t count)
    {
        if (count > 0)
            m_data.insert(m_data.end(), from, from + count);
    }
    void InsertAt(std::int32_t index, const T& value, std::int32_t count = 1)
    {
        if (static_cast<std::size_t>(index) > m_data.size())
            m_data.resize(static_cast<std::size_t>(index));
        m_data.insert(m_data.begin() + index, static_cast<std::size_t>(count), value);
    }
    void RemoveAt(std::int32_t index, std::int32_t count = 1)
    {
        m_data.erase(m_data.begin() + index, m_data.begin() + index + count);
    }
    void RemoveAll() { m_data.clear(); }
    void Copy(const CHistory& other) { m_data = other.m_data; }
    const T* GetData() const { return m_data.data(); }
    T* GetData() { return m_data.data(); }

    // The count (16 bits, or 0xFFFF and 32 bits), then every element in order.
    void Serialize(platform::Archive& ar) override
    {
        // Series of doubles move as one block: the stored form is the doubles' own little-endian bytes.
        constexpr bool block = std::is_same_v<T, double> && std::endian::native == std::endian::little;
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<std::uint32_t>(m_data.size()));
            if constexpr (block) {
                ar.Write(m_data.data(), m_data.size() * sizeof(double));
            } else {
                for (auto& element : m_data)
                    SerializeElement(ar, element);
            }
        } else {
            std::uint32_t count = ar.ReadCount();
            ar.CheckCount(count, StoredElementMinSize());
            m_data.clear();
            m_data.resize(count);
            if constexpr (block) {
                ar.Read(m_data.data(), m_data.size() * sizeof(double));
            } else {
                for (auto& element : m_data)
                    SerializeElement(ar, element);
            }
        }
    }

private:
    static constexpr std::uint64_t StoredElementMinSize()
    {
        if constexpr (std::is_same_v<T, double>)
            return 8;
        else
            return T::kStoredMinSize;
    }
    static void SerializeElement(platform::Archive& ar, T& element)
    {
        if constexpr (std::is_same_v<T, double>) {
            if (ar.IsStoring())
                ar << element;
            else
                ar >> element;
        } else {
            element.Serialize(ar);
        }
    }

    std::vector<T> m_data;
};

// The series of numbers: doubles, stored under its own class record.
template <> class CHistory<CNumber> : public CHistory<double> {
public:
    static const platform::ArchiveClass kClass;
    const platform::ArchiveClass* GetRuntimeClass() const override { return &kClass; }
    static platform::ArchiveObject* CreateObject() { return new CHistory<CNumber>; }
};

template <> const platform::ArchiveClass CHistory<double>::kClass;
template <> const platform::ArchiveClass CHistory<CDateTime>::kClass;
