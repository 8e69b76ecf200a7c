// A row of band levels: value i belongs to band first + i.
#pragma once

#include <cstdint>

#include "platform/archive.h"
#include "values/history.h"

class CSpectrum : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CSpectrum)
public:
    CSpectrum(std::int32_t type = 1, std::int32_t firstBand = -1) : m_type(type), m_firstBand(firstBand) {}
    CSpectrum(const CSpectrum& other);
    CSpectrum& operator=(const CSpectrum& other);

    bool operator==(const CSpectrum& other) const;
    bool operator!=(const CSpectrum& other) const { return !(*this == other); }
    // Equal type, first band and value count; the values are not compared.
    bool HasSameBands(const CSpectrum& other) const;

    // Grows the values to index + 1 (new values 0.0) when needed, then sets value index. Index -1
    // empties the values; other indexes below 0 change nothing.
    void SetAt(std::int32_t index, double value);
    // count > 0: resizes to count and sets all; otherwise sets every existing value. Returns how many
    // values were set.
    std::int32_t Fill(double value, std::int32_t count);

    std::int32_t GetType() const { return m_type; }
    void SetType(std::int32_t type) { m_type = type; }
    std::int32_t GetFirstBand() const { return m_firstBand; }
    void SetFirstBand(std::int32_t band) { m_firstBand = band; }
    std::int32_t GetSize() const { return m_values.GetSize(); }
    double GetAt(std::int32_t index) const { return m_values[index]; }
    CHistory<CNumber>& GetValues() { return m_values; }
    const CHistory<CNumber>& GetValues() const { return m_values; }

    // Version 1, the type as 16 bits, the first band, then the values as a series of numbers.
    void Serialize(platform::Archive& ar) override;

    // The least number of bytes a stored record takes (for checking counts read from a stream).
    static constexpr std::uint64_t kStoredMinSize = 12;

private:
    std::int32_t m_type;
    std::int32_t m_firstBand;
    CHistory<CNumber> m_values;
};

template <> const platform::ArchiveClass CHistory<CSpectrum>::kClass;
