#include "values/statistic.h"

#include <algorithm>
#include <cmath>

#include "values/level_math.h"
#include "values/db_value.h"

IMPLEMENT_ARCHIVE_SERIAL(CStatistic, platform::ArchiveObject, 0x80000005u)

template <>
const platform::ArchiveClass CHistory<CStatistic>::kClass{"classCHistoryCStatistic", 0x80000001u,
                                                          &CHistory<CStatistic>::CreateObject,
                                                          &platform::ArchiveObject::kClass};
namespace {
const bool registered = (platform::ArchiveClass::Register(&CHistory<CStatistic>::kClass), true);

constexpr std::int32_t kMaxStoredClassIndex = CStatistic::kMaxClassIndex;
} // namespace

CStatistic::CStatistic(std::int32_t below, std::int32_t above, std::int32_t total, double lowerLimit,
                       double loggingInterval, const std::vector<std::uint32_t>& classCounts,
                       std::uint8_t classWidth)
    : m_below(below), m_above(above), m_total(total), m_lowerLimit(lowerLimit),
      m_upperLimit(lowerLimit + classWidth * 0.1 * static_cast<double>(classCounts.size())),
      m_loggingInterval(loggingInterval), m_classWidth(classWidth), m_counts(classCounts)
{
}

CStatistic::CStatistic(const CStatistic& other)
    : platform::ArchiveObject(), m_below(other.m_below), m_above(other.m_above), m_total(other.m_total),
      m_lowerLimit(other.m_lowerLimit), m_upperLimit(other.m_upperLimit),
      m_loggingInterval(other.m_loggingInterval), m_classWidth(other.m_classWidth), m_counts(other.m_counts)
{
    if (other.m_classPercentages)
        m_classPercentages = std::make_unique<std::vector<double>>(*other.m_classPercentages);
    if (other.m_exceedancePercentages)
        m_exceedancePercentages = std::make_unique<std::vector<double>>(*other.m_exceedancePercentages);
}

CStatistic& CStatistic::operator=(const CStatistic& other)
{
    if (this == &other)
        return *this;
    m_below = other.m_below;
    m_above = other.m_above;
    m_total = other.m_total;
    m_lowerLimit = other.m_lowerLimit;
    m_upperLimit = other.m_upperLimit;
    m_loggingInterval = other.m_loggingInterval;
    m_classWidth = other.m_classWidth;
    m_counts = other.m_counts;
    DropPercentages();
    return *this;
}

std::int32_t CStatistic::GetClassCount() const
{
    if (m_classWidth == 0)
        return 0;
    return RoundToInteger((m_upperLimit - m_lowerLimit) / (m_classWidth * 0.1));
}

std::int32_t CStatistic::GetClassIndexLimit() const
{
    if (m_classWidth == 0)
        return 0;
    const double span = (m_upperLimit - m_lowerLimit) / (m_classWidth * 0.1);
    if (!(span > 0))
        return 0;
    const std::int32_t count = GetClassCount();
    const double reach = std::ceil(std::min(span, static_cast<double>(kMaxClassIndex)));
    return std::max(count, static_cast<std::int32_t>(reach));
}

void CStatistic::SetClassCount(std::int32_t index, std::uint32_t count)
{
    m_counts.SetAt(index, count);
    DropPercentages();
}

bool CStatistic::RemoveClasses(std::int32_t index, std::int32_t count)
{
    m_counts.RemoveAt(index, count);
    DropPercentages();
    return true;
}

void CStatistic::SetCounts(const CSparseArray& counts)
{
    m_counts = counts;
    DropPercentages();
}

void CStatistic::Scale(double factor)
{
    std::int64_t classes = 0;
    for (std::uint32_t& count : m_counts.GetBlockForUpdate()) {
        count = static_cast<std::uint32_t>(RoundToInteger(count * factor));
        classes += count;
    }
    m_below = RoundToInteger(m_below * factor);
    m_above = RoundToInteger(m_above * factor);
    m_total = WrapAddCount(WrapAddCount(m_below, m_above), classes);
    DropPercentages();
}

const std::vector<double>* CStatistic::GetClassPercentages() const
{
    if (!m_classPercentages) {
        std::int32_t n = GetClassCount();
        if (n <= 0 || m_total <= 0)
            return nullptr;
        auto p = std::make_unique<std::vector<double>>(static_cast<std::size_t>(n), 0.0);
        double scale = m_total * 0.01;
        if (!m_counts.IsEmpty()) {
            std::int32_t last = std::min(m_counts.GetLast(), n - 1);
            for (std::int32_t i = std::max(m_counts.GetFirst(), 0); i <= last; ++i)
                (*p)[i] = m_counts.GetAt(i) / scale;
        }
        m_classPercentages = std::move(p);
    }
    return m_classPercentages.get();
}

const std::vector<double>* CStatistic::GetExceedancePercentages() const
{
    if (!m_exceedancePercentages) {
        const std::vector<double>* p = GetClassPercentages();
        if (!p)
            return nullptr;
        std::size_t n = p->size();
        auto e = std::make_unique<std::vector<double>>(n);
        (*e)[n - 1] = m_above / (m_total * 0.01) + (*p)[n - 1];
        for (std::size_t i = n - 1; i-- > 0;)
            (*e)[i] = (*e)[i + 1] + (*p)[i];
        m_exceedancePercentages = std::move(e);
    }
    return m_exceedancePercentages.get();
}

double CStatistic::GetLevelAtPercent(double percent) const
{
    const std::vector<double>* pe = GetExceedancePercentages();
    if (!pe)
        return DB_NO_VALUE;
    const std::vector<double>& e = *pe;
    std::int32_t last = static_cast<std::int32_t>(e.size()) - 1;
    if (percent > e[0])
        return DB_NO_VALUE;
    if (percent < e[last])
        return DB_OVER_RANGE;
    std::int32_t i = last;
    while (i > 0 && !(e[i] >= percent))
        --i;
    double f = 0.0;
    if (i < last && e[i] > percent)
        f = (e[i] - percent) / (e[i] - e[i + 1]);
    double width = m_classWidth * 0.1;
    return m_lowerLimit + width * i + f * width;
}

namespace {

// Rounds half away from zero; distances beyond any class range are held at +-1e9 classes first.
std::int32_t RoundClasses(double x)
{
    return RoundToInteger(std::clamp(x, -1e9, 1e9));
}

// The sum of the stored counts at indexes from to end - 1, as 32-bit counts add.
std::int32_t StoredSum(const CSparseArray& counts, std::int64_t from, std::int64_t end)
{
    std::uint32_t sum = 0;
    const std::vector<std::uint32_t>& block = counts.GetBlock();
    const std::int64_t first = counts.GetFirst();
    const std::int64_t lo = std::max<std::int64_t>(from, first);
    const std::int64_t hi = std::min<std::int64_t>(end, first + static_cast<std::int64_t>(block.size()));
    for (std::int64_t i = lo; i < hi; ++i)
        sum += block[static_cast<std::size_t>(i - first)];
    return static_cast<std::int32_t>(sum);
}

// Merge with different limits: keeps the range both have, on the class store of target itself.
void KeepCommonRangeInStore(CStatistic& target, CSparseArray& counts, const CStatistic& other)
{
    const std::int32_t classesPerDb = RoundToInteger(10.0 / target.m_classWidth);
    const std::int64_t otherCount = std::max(other.GetClassCount(), 0);
    const std::int64_t otherLimit = other.GetClassIndexLimit();
    std::int64_t shift = 0;
    // The other's classes from otherFirst to otherEnd - 1 lie in the common range; those before count
    // below, those after above.
    std::int64_t otherFirst = 0, otherEnd = otherLimit;

    // A raised lower limit: the classes (whole and part) under it count below and leave the store,
    // the classes above moving down.
    if (other.m_lowerLimit > target.m_lowerLimit) {
        const double x = (other.m_lowerLimit - target.m_lowerLimit) * classesPerDb;
        const std::int32_t drop = static_cast<std::int32_t>(
            std::clamp<double>(std::ceil(x), 0.0, static_cast<double>(std::max(target.GetClassCount(), 0))));
        target.m_below = WrapAddCount(target.m_below, StoredSum(counts, 0, drop));
        if (drop > 0)
            counts.RemoveAt(0, drop);
        shift = static_cast<std::int64_t>(RoundClasses(x)) - drop;
        target.m_lowerLimit = other.m_lowerLimit;
    } else if (other.m_lowerLimit < target.m_lowerLimit) {
        const std::int32_t m = RoundClasses((target.m_lowerLimit - other.m_lowerLimit) * classesPerDb);
        otherFirst = std::clamp<std::int64_t>(m, 0, otherCount);
        shift = -static_cast<std::int64_t>(m);
    }
    if (other.m_upperLimit > target.m_upperLimit) {
        const std::int32_t r = RoundClasses((other.m_upperLimit - target.m_upperLimit) * classesPerDb);
        otherEnd = std::clamp<std::int64_t>(otherCount - r, otherFirst, otherCount);
    }

    // The other's classes aligned to the lower limit; a class that lands outside this one's classes
    // (only where the limits differ by part of a class) counts below or above.
    const std::int64_t limit = target.GetClassIndexLimit();
    const std::vector<std::uint32_t>& block = other.GetCounts().GetBlock();
    const std::int64_t first = other.GetCounts().GetFirst();
    for (std::size_t k = 0; k < block.size(); ++k) {
        const std::int64_t i = first + static_cast<std::int64_t>(k);
        const std::int64_t j = i + shift;
        if (i < otherFirst)
            target.m_below = WrapAddCount(target.m_below, block[k]);
        else if (i >= otherEnd)
            target.m_above = WrapAddCount(target.m_above, block[k]);
        else if (j < 0)
            target.m_below = WrapAddCount(target.m_below, block[k]);
        else if (j >= limit)
            target.m_above = WrapAddCount(target.m_above, block[k]);
        else
            counts.AddAt(static_cast<std::int32_t>(j), block[k]);
    }

    // A lowered upper limit: the top classes count above and leave the store, one class at a time
    // from the top (which is one removal of them all).
    if (other.m_upperLimit < target.m_upperLimit) {
        const std::int32_t classes = std::max(target.GetClassCount(), 0);
        const std::int32_t n =
            std::clamp(RoundClasses((target.m_upperLimit - other.m_upperLimit) * classesPerDb), 0, classes);
        target.m_above = WrapAddCount(target.m_above, StoredSum(counts, classes - n, classes));
        if (n > 0)
            counts.RemoveAt(classes - n, n);
        target.m_upperLimit = other.m_upperLimit;
    }
    // Where the limits are not a whole number of classes apart (classes wider than 1 dB), stored
    // classes can lie past the new classes: they count above, so that the result holds only classes
    // it has and reads back after a save.
    const std::int32_t kept = std::max(target.GetClassIndexLimit(), 0);
    if (!counts.IsEmpty() && counts.GetLast() >= kept) {
        const std::int32_t from = std::max(kept, counts.GetFirst());
        target.m_above =
            WrapAddCount(target.m_above, StoredSum(counts, from, std::int64_t(counts.GetLast()) + 1));
        counts.RemoveAt(from, counts.GetLast() - from + 1);
    }
}

} // namespace

void CStatistic::Merge(const CStatistic& other)
{
    if (GetClassCount() <= 0) {
        *this = other;
        return;
    }
    if (other.GetClassCount() <= 0)
        return;
    if (m_classWidth != other.m_classWidth || m_loggingInterval != other.m_loggingInterval)
        throw CStatNotCompatible();
    if (m_lowerLimit == other.m_lowerLimit && m_upperLimit == other.m_upperLimit) {
        // Counts at indexes outside the classes (only a distribution built wrongly in memory has them)
        // go below or above the range instead of growing the store.
        const CSparseArray& counts = other.m_counts;
        const std::int32_t limit = GetClassIndexLimit();
        const std::vector<std::uint32_t>& block = counts.GetBlock();
        for (std::size_t k = 0; k < block.size(); ++k) {
            const std::int64_t i =
                static_cast<std::int64_t>(counts.GetFirst()) + static_cast<std::int64_t>(k);
            if (i < 0)
                m_below = WrapAddCount(m_below, block[k]);
            else if (i >= limit)
                m_above = WrapAddCount(m_above, block[k]);
            else
                m_counts.AddAt(static_cast<std::int32_t>(i), block[k]);
        }
    } else {
        KeepCommonRangeInStore(*this, m_counts, other);
    }
    m_below = WrapAddCount(m_below, other.m_below);
    m_above = WrapAddCount(m_above, other.m_above);
    m_total = WrapAddCount(m_total, other.m_total);
    DropPercentages();
}

namespace {

// A stored distribution must have finite limits and no more classes than the bound above, or the
// percentages built from it could take any amount of memory.
void CheckStoredLimits(const CStatistic& s)
{
    bool ok =
        std::isfinite(s.m_lowerLimit) && std::isfinite(s.m_upperLimit) && std::isfinite(s.m_loggingInterval);
    if (ok && s.m_classWidth != 0)
        ok = (s.m_upperLimit - s.m_lowerLimit) / (s.m_classWidth * 0.1) <= kMaxStoredClassIndex;
    if (!ok)
        throw platform::ArchiveException(platform::ArchiveException::genericException);
}

} // namespace

void CStatistic::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        // The complement marks a record with version only for below counts of 0 or more; a negative
        // count (read from an old record) is stored as 0 so that the record reads back.
        std::int32_t below = m_below < 0 ? 0 : m_below;
        ar << static_cast<std::int32_t>(~below) << m_above << m_total << m_lowerLimit << m_classWidth;
        ar << kVersion << m_loggingInterval;
        m_counts.Serialize(ar);
        ar << m_upperLimit;
        return;
    }
    std::int32_t first;
    ar >> first >> m_above >> m_total >> m_lowerLimit >> m_classWidth;
    std::int32_t version = 1;
    if (first >= 0) {
        m_below = first;
        m_loggingInterval = 50.0;
    } else {
        ar >> version;
        if (version <= 1) {
            m_below = first;
            m_loggingInterval = 50.0;
        } else {
            m_below = ~first;
            ar >> m_loggingInterval;
        }
    }
    DropPercentages();
    if (version >= 5) {
        m_counts.Serialize(ar);
        ar >> m_upperLimit;
    } else if (version == 4) {
        std::int32_t pairs;
        ar >> pairs;
        if (pairs < 0)
            throw platform::ArchiveException(platform::ArchiveException::genericException);
        ar.CheckCount(static_cast<std::uint64_t>(pairs), 8);
        CSparseArray counts;
        counts.SetSize(pairs);
        for (std::int32_t i = 0; i < pairs; ++i) {
            std::int32_t index;
            std::uint32_t count;
            ar >> index >> count;
            if (index < 0 || index >= kMaxStoredClassIndex)
                throw platform::ArchiveException(platform::ArchiveException::genericException);
            counts.SetAt(index, count);
        }
        m_counts = counts;
        ar >> m_upperLimit;
    } else if (version == 3) {
        // The record ends here; counts and upper limit keep what they were.
    } else {
        std::uint32_t n = ar.ReadCount();
        ar.CheckCount(n, 4);
        // Each count that is not 0 is set: the store stands for the classes up to the last of them.
        CSparseArray counts;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t count;
            ar >> count;
            if (count != 0)
                counts.SetAt(static_cast<std::int32_t>(i), count);
        }
        m_counts = counts;
        m_upperLimit = m_lowerLimit + m_classWidth * 0.1 * n;
    }
    CheckStoredLimits(*this);
    // Every stored class index must be one that a level in the range can fall into.
    if (!m_counts.IsEmpty() && (m_counts.GetFirst() < 0 || m_counts.GetLast() >= GetClassIndexLimit()))
        throw platform::ArchiveException(platform::ArchiveException::genericException);
}
