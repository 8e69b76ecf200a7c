// A level distribution: counts of logged levels per class of a fixed width between a lower and an
// upper limit, with separate counts below and above the range; percentile levels are read from it.
#pragma once

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "platform/archive.h"
#include "values/history.h"
#include "values/sparse_array.h"

// Adds to a stored 32-bit count the way 32-bit arithmetic does (counts read from files may be anything).
inline std::int32_t WrapAddCount(std::int32_t count, std::int64_t add)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + static_cast<std::uint32_t>(add));
}

class CStatistic : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CStatistic)
public:
    // Raised when distributions of different class width or logging interval are accumulated.
    class CStatNotCompatible : public std::exception {
    public:
        const char* what() const noexcept override { return "level distributions are not compatible"; }
    };

    CStatistic() = default;
    // The upper limit follows from the number of dense counts.
    CStatistic(std::int32_t below, std::int32_t above, std::int32_t total, double lowerLimit,
               double loggingInterval, const std::vector<std::uint32_t>& classCounts,
               std::uint8_t classWidth);
    CStatistic(const CStatistic& other);
    // Copies everything but the percentage arrays, which are dropped.
    CStatistic& operator=(const CStatistic& other);

    // round((upper - lower) / (width * 0.1)); 0 when the width is 0.
    std::int32_t GetClassCount() const;
    // A level in the range but in no class (a class width of 0, or beyond the most classes a
    // distribution may hold) counts above the range.
    void AddSample(double level)
    {
        m_total = WrapAddCount(m_total, 1);
        if (level >= m_upperLimit) {
            m_above = WrapAddCount(m_above, 1);
        } else if (level >= m_lowerLimit) {
            const double width = m_classWidth * 0.1;
            const double span = (m_upperLimit - m_lowerLimit) / width;
            double index = (level - m_lowerLimit) / width;
            // A level below the upper limit belongs to a class below it even where the division
            // rounds up to the limit.
            if (index >= span)
                index = std::ceil(span) - 1.0;
            if (index >= 0.0 && index < kMaxClassIndex)
                m_counts.AddAt(static_cast<std::int32_t>(index), 1);
            else
                m_above = WrapAddCount(m_above, 1);
        } else {
            m_below = WrapAddCount(m_below, 1);
        }
        DropPercentages();
    }
    void SetClassCount(std::int32_t index, std::uint32_t count);
    std::uint32_t GetClassCountAt(std::int32_t index) const { return m_counts.GetAt(index); }
    bool RemoveClasses(std::int32_t index, std::int32_t count);
    void Scale(double factor);

    // Built once, then kept until the counts change; null when there are no classes or no samples.
    const std::vector<double>* GetClassPercentages() const;
    const std::vector<double>* GetExceedancePercentages() const;
    // The level exceeded by n % of the samples: -327.0 below the range or without samples, +327.0 at or
    // above the top class.
    double GetLevelAtPercent(double percent) const;

    // Adds another distribution into this one (keeping the common range of both).
    void Merge(const CStatistic& other);

    const CSparseArray& GetCounts() const { return m_counts; }
    void SetCounts(const CSparseArray& counts);

    // The current record, version 5; older records are read too.
    void Serialize(platform::Archive& ar) override;

    // One more than the highest class index that a level in the range can fall into: the class count,
    // or one more where the limits are not a whole number of classes apart (a part class at the top);
    // 0 without classes.
    std::int32_t GetClassIndexLimit() const;

    // Class indexes stay below this bound, ten times the widest distribution the level range allows
    // (654 dB in 0.1 dB classes), so that no stored or computed index can make the counts grow without
    // bound.
    static constexpr std::int32_t kMaxClassIndex = 65536;

    // The least number of bytes a stored record takes (for checking counts read from a stream).
    static constexpr std::uint64_t kStoredMinSize = 23;
    static constexpr std::int32_t kVersion = 5;

    std::int32_t m_below = 0;
    std::int32_t m_above = 0;
    std::int32_t m_total = 0;
    double m_lowerLimit = 0.0;
    double m_upperLimit = 0.0;
    double m_loggingInterval = 0.0;
    std::uint8_t m_classWidth = 0; // tenths of a dB

private:
    friend class CStatisticAccumulator;
    void DropPercentages() const
    {
        if (m_classPercentages)
            m_classPercentages.reset();
        if (m_exceedancePercentages)
            m_exceedancePercentages.reset();
    }

    mutable std::unique_ptr<std::vector<double>> m_classPercentages;
    mutable std::unique_ptr<std::vector<double>> m_exceedancePercentages;
    CSparseArray m_counts;
};

template <> const platform::ArchiveClass CHistory<CStatistic>::kClass;
