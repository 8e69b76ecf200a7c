/*
 * Converts between point indexes and axis values for each kind of axis, and stores and loads the
 * axes through an archive. CAxis supplies plain index-based answers, which the derived kinds
 * replace where they hold real values or labels. Typed kinds compare by double dispatch: IsEqual
 * passes the axis to the other one's typed half, which answers false unless the kinds match.
 * Loading has a fixed order, since CAxis::Serialize must read the point count before labels or
 * table values can be sized by it.
 */
#include "values/axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

IMPLEMENT_ARCHIVE_SERIAL(CAxis, platform::ArchiveObject, 1)
IMPLEMENT_ARCHIVE_SERIAL(CAxisLinear, CAxis, 1)
IMPLEMENT_ARCHIVE_SERIAL(CAxisLogarithmic, CAxis, 1)
IMPLEMENT_ARCHIVE_SERIAL(CAxisOctave, CAxis, 1)
IMPLEMENT_ARCHIVE_SERIAL(CAxisText, CAxis, 1)
IMPLEMENT_ARCHIVE_SERIAL(CAxisTable, CAxis, 1)
IMPLEMENT_ARCHIVE_SERIAL(CAxisBarText, CAxis, 1)

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A double as a 32-bit index, or -1 when it is not finite or out of range.
std::int32_t ToIndex(double v)
{
    // The range test has to come before the cast, because converting a double that does not fit
    // into an int32 is undefined. NaN and infinities are stopped here too, so callers may pass on
    // the result of a division by zero or a log of zero.
    if (!std::isfinite(v) || v < double(INT32_MIN) || v > double(INT32_MAX))
        return -1;
    return static_cast<std::int32_t>(v);
}

// first..last names a count of points from 0 to 2^31 - 1.
bool ValidSpan(std::int32_t first, std::int32_t last)
{
    // Counted in 64 bits, as 0..INT32_MAX holds 2^31 points and would overflow an int32. A last of
    // first - 1 gives 0 and passes as an empty span.
    const std::int64_t count = std::int64_t(last) - first + 1;
    return count >= 0 && count <= INT32_MAX;
}

// The labels carry no count of their own in the archive: `count` is the one CAxis::Serialize has
// just read, so the base part must be serialized first.
void SerializeLabels(platform::Archive& ar, std::int32_t count, std::vector<std::string>& labels)
{
    if (ar.IsStoring()) {
        for (const std::string& label : labels)
            ar << label;
        return;
    }
    // The count comes from the archive, so it is checked before it sizes the vector.
    ar.CheckCount(static_cast<std::uint64_t>(count), 1);
    labels.assign(static_cast<std::size_t>(count), std::string());
    for (std::string& label : labels)
        ar >> label;
}

} // namespace

// ---- CAxis ----

CAxis::CAxis(std::int32_t count, std::int32_t unitKind)
    : m_nCount(count < 0 ? 0 : count), m_nUnitKind(unitKind), m_strUnitText(UnitText(unitKind))
{
}

std::string CAxis::UnitText(std::int32_t unitKind)
{
    static const char* const kTexts[] = {"", "Hz", "Second", "RPM", "Revolution", "Order"};
    // The limit 5 is the last index of kTexts, whose order follows UnitKind; a new kind needs its
    // text and a new limit together.
    if (unitKind < 0 || unitKind > 5)
        return {};
    return kTexts[unitKind];
}

std::unique_ptr<CAxis> CAxis::SubAxis(std::int32_t, std::int32_t) const
{
    return nullptr;
}

std::unique_ptr<CAxis> CAxis::Clone() const
{
    return nullptr;
}

double CAxis::GetLowerEdge(std::int32_t index) const
{
    return index - 0.5;
}

double CAxis::GetValue(std::int32_t index) const
{
    return index;
}

double CAxis::GetUpperEdge(std::int32_t index) const
{
    return index + 0.5;
}

std::string CAxis::GetLabel(std::int32_t index) const
{
    char text[32];
    std::snprintf(text, sizeof text, "Index %d", static_cast<int>(index));
    return text;
}

bool CAxis::IsEqual(const CAxis&) const
{
    return false;
}

std::int32_t CAxis::GetIndex(double) const
{
    return -1;
}

// Goes through the virtual GetValue without checking for an empty axis. With no points the last
// index is -1, so a linear axis with start 10 and step 2 gives 10 and 8, and a table gives NaN
// twice.
void CAxis::GetRange(double& first, double& last) const
{
    first = GetValue(0);
    last = GetValue(m_nCount - 1);
}

std::int32_t CAxis::RoundedIndex(double t) const
{
    if (m_nCount <= 0)
        return -1;
    // 2.5 becomes 3 and -2.5 becomes -3. A NaN fails the comparison, stays NaN through the second
    // branch and ends as -1 in ToIndex. The result is not limited to the point count, so callers
    // must check it before using it as a point.
    return ToIndex(t >= 0.0 ? std::trunc(t + 0.5) : std::trunc(t - 0.5));
}

void CAxis::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << m_nCount << m_nUnitKind << m_strUnitText;
    } else {
        // Read into a local first, so that a refused count never reaches m_nCount, which stays at
        // 0 or above.
        std::int32_t count;
        ar >> count;
        if (count < 0)
            throw platform::ArchiveException(platform::ArchiveException::genericException);
        m_nCount = count;
        // The unit text is taken as stored and not rebuilt from the kind.
        ar >> m_nUnitKind >> m_strUnitText;
    }
}

// ---- CAxisLinear ----

CAxisLinear::CAxisLinear(std::int32_t count, double start, double step, std::int32_t unitKind)
    : CAxis(count, unitKind), m_dStart(start), m_dStep(step)
{
}

// The span is not held against this axis's own points, since the formula works for any index. With
// start 10 and step 5, SubAxis(2, 4) gives 3 points from 20.
std::unique_ptr<CAxis> CAxisLinear::SubAxis(std::int32_t first, std::int32_t last) const
{
    if (!ValidSpan(first, last))
        return nullptr;
    return std::make_unique<CAxisLinear>(last - first + 1, GetValue(first), m_dStep, m_nUnitKind);
}

std::unique_ptr<CAxis> CAxisLinear::Clone() const
{
    return std::make_unique<CAxisLinear>(*this);
}

double CAxisLinear::GetLowerEdge(std::int32_t index) const
{
    return m_dStart + (index - 0.5) * m_dStep;
}

double CAxisLinear::GetValue(std::int32_t index) const
{
    return m_dStart + index * m_dStep;
}

double CAxisLinear::GetUpperEdge(std::int32_t index) const
{
    return m_dStart + (index + 0.5) * m_dStep;
}

std::int32_t CAxisLinear::GetIndex(double value) const
{
    // With start 10 and step 5, a value of 18 gives 1.6 and so index 2. A step of 0 divides to an
    // infinity or NaN, which RoundedIndex turns into -1.
    return RoundedIndex((value - m_dStart) / m_dStep);
}

// Start and step are compared exactly, with no tolerance.
bool CAxisLinear::IsEqualLinear(const CAxisLinear& other) const
{
    return m_nCount == other.m_nCount && m_dStart == other.m_dStart && m_dStep == other.m_dStep &&
           m_nUnitKind == other.m_nUnitKind;
}

void CAxisLinear::Serialize(platform::Archive& ar)
{
    CAxis::Serialize(ar);
    if (ar.IsStoring())
        ar << m_dStart << m_dStep;
    else
        ar >> m_dStart >> m_dStep;
}

// ---- CAxisLogarithmic ----

CAxisLogarithmic::CAxisLogarithmic(std::int32_t count, double start, double ratio, std::int32_t unitKind)
    : CAxis(count, unitKind), m_dStart(start), m_dRatio(ratio)
{
}

std::unique_ptr<CAxis> CAxisLogarithmic::SubAxis(std::int32_t first, std::int32_t last) const
{
    if (!ValidSpan(first, last))
        return nullptr;
    return std::make_unique<CAxisLogarithmic>(last - first + 1, GetValue(first), m_dRatio, m_nUnitKind);
}

std::unique_ptr<CAxis> CAxisLogarithmic::Clone() const
{
    return std::make_unique<CAxisLogarithmic>(*this);
}

double CAxisLogarithmic::GetLowerEdge(std::int32_t index) const
{
    // Half a step in the exponent puts the edge at the geometric middle between neighbours: with
    // start 100 and ratio 4, point 1 is 400 and its cell runs from 200 to 800.
    return m_dStart * std::pow(m_dRatio, index - 0.5);
}

double CAxisLogarithmic::GetValue(std::int32_t index) const
{
    return m_dStart * std::pow(m_dRatio, index);
}

double CAxisLogarithmic::GetUpperEdge(std::int32_t index) const
{
    return m_dStart * std::pow(m_dRatio, index + 0.5);
}

std::int32_t CAxisLogarithmic::GetIndex(double value) const
{
    // Rounds on the log scale, so with start 100 and ratio 10 a value of 400 gives 0.6 and index
    // 1, although 100 is nearer in plain distance. A value of 0 or less has no finite log and
    // gives -1.
    return RoundedIndex((std::log(value) - std::log(m_dStart)) / std::log(m_dRatio));
}

bool CAxisLogarithmic::IsEqualLogarithmic(const CAxisLogarithmic& other) const
{
    return m_nCount == other.m_nCount && m_dStart == other.m_dStart && m_dRatio == other.m_dRatio &&
           m_nUnitKind == other.m_nUnitKind;
}

void CAxisLogarithmic::Serialize(platform::Archive& ar)
{
    CAxis::Serialize(ar);
    if (ar.IsStoring())
        ar << m_dStart << m_dRatio;
    else
        ar >> m_dStart >> m_dRatio;
}

// ---- CAxisOctave ----

CAxisOctave::CAxisOctave(std::int32_t count, std::int32_t firstBand, std::int32_t bandsPerOctave)
    : CAxis(count, unitHz), m_nFirstBand(firstBand), m_nBandsPerOctave(bandsPerOctave)
{
}

double CAxisOctave::NominalOctave(std::int64_t k)
{
    static const double kM1[10] = {1, 2, 4, 8, 16, 31.5, 63, 125, 250, 500};
    // Division rounded down, so that the table index stays within 0..9 for negative k. For k = -1
    // the decade is -1 and the entry 9, giving 500 × 0.001 = 0.5; plain division would give entry
    // -1.
    std::int64_t decade = k >= 0 ? k / 10 : -((-k + 9) / 10);
    return kM1[k - decade * 10] * std::pow(1000.0, double(decade));
}

double CAxisOctave::NominalThirdOctave(std::int64_t k)
{
    static const double kM3[10] = {1, 1.25, 1.6, 2, 2.5, 3.15, 4, 5, 6.3, 8};
    // Same rounding down as in NominalOctave, but ten bands span a factor of 10 here: k = -1 gives
    // 8 × 0.1 = 0.8.
    std::int64_t decade = k >= 0 ? k / 10 : -((-k + 9) / 10);
    return kM3[k - decade * 10] * std::pow(10.0, double(decade));
}

std::unique_ptr<CAxis> CAxisOctave::SubAxis(std::int32_t first, std::int32_t last) const
{
    if (!ValidSpan(first, last))
        return nullptr;
    return std::make_unique<CAxisOctave>(
        last - first + 1, static_cast<std::int32_t>(std::int64_t(m_nFirstBand) + first), m_nBandsPerOctave);
}

std::unique_ptr<CAxis> CAxisOctave::Clone() const
{
    return std::make_unique<CAxisOctave>(*this);
}

double CAxisOctave::GetValue(std::int32_t index) const
{
    // Added in 64 bits, as index plus first band can leave the int32 range.
    const std::int64_t k = std::int64_t(index) + m_nFirstBand;
    const std::int32_t b = m_nBandsPerOctave;
    if (b == 1 && k >= -10 && k <= 16)
        return NominalOctave(k);
    if (b == 3 && k >= -21 && k <= 49)
        return NominalThirdOctave(k);
    // With an even number of bands per octave the centre lies half a band above k, so that band
    // edges, not centres, fall on 10^(0.3 k / b). For b = 2, band 0 runs from 1 to about 1.41 with
    // its centre near 1.19. A b of 0 divides as double and does not trap.
    const double m = (b % 2 != 0) ? double(k) : double(k) + 0.5;
    return std::pow(10.0, 0.3 * m / b);
}

double CAxisOctave::GetLowerEdge(std::int32_t index) const
{
    const double k = double(std::int64_t(index) + m_nFirstBand);
    const std::int32_t b = m_nBandsPerOctave;
    // Edges come from the exact formula even where GetValue answers with a rounded nominal value.
    return (b % 2 != 0) ? std::pow(10.0, 0.3 * (k - 0.5) / b) : std::pow(10.0, 0.3 * k / b);
}

double CAxisOctave::GetUpperEdge(std::int32_t index) const
{
    const double k = double(std::int64_t(index) + m_nFirstBand);
    const std::int32_t b = m_nBandsPerOctave;
    return (b % 2 != 0) ? std::pow(10.0, 0.3 * (k + 0.5) / b) : std::pow(10.0, 0.3 * (k + 1) / b);
}

void CAxisOctave::Shift()
{
    // Unsigned addition lets the largest band number wrap, where signed addition would be
    // undefined.
    m_nFirstBand = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_nFirstBand) + 1u);
}

std::int32_t CAxisOctave::GetIndex(double value) const
{
    if (m_nCount <= 0)
        return -1;
    const std::int32_t b = m_nBandsPerOctave;
    const double h = (b % 2 == 0) ? 0.5 : 0.0;
    // Inverts the band formula, with h taking back the half band of even b. For b = 3 and first
    // band 0, a value of 1000 gives about 30.5, and floor makes it 30, the band whose nominal
    // value is 1000. The first band is subtracted as a double, so ToIndex sees any overflow.
    return ToIndex(std::floor(b * std::log(value) * 1.4476482730108682 + 0.5 - h) - double(m_nFirstBand));
}

bool CAxisOctave::IsEqualOctave(const CAxisOctave& other) const
{
    return m_nCount == other.m_nCount && m_nFirstBand == other.m_nFirstBand &&
           m_nBandsPerOctave == other.m_nBandsPerOctave;
}

void CAxisOctave::Serialize(platform::Archive& ar)
{
    CAxis::Serialize(ar);
    if (ar.IsStoring())
        ar << m_nFirstBand << m_nBandsPerOctave;
    else
        ar >> m_nFirstBand >> m_nBandsPerOctave;
}

// ---- CAxisText ----

CAxisText::CAxisText(const std::vector<std::string>& labels, std::int32_t unitKind)
    : CAxis(static_cast<std::int32_t>(labels.size()), unitKind), m_labels(labels)
{
}

std::unique_ptr<CAxis> CAxisText::Clone() const
{
    return std::make_unique<CAxisText>(*this);
}

std::string CAxisText::GetLabel(std::int32_t index) const
{
    if (index < 0 || index >= std::int32_t(m_labels.size()))
        return CAxis::GetLabel(index);
    return m_labels[static_cast<std::size_t>(index)];
}

bool CAxisText::IsEqualText(const CAxisText& other) const
{
    // The unit kind takes no part: equal labels are enough.
    return m_nCount == other.m_nCount && m_labels == other.m_labels;
}

void CAxisText::Serialize(platform::Archive& ar)
{
    CAxis::Serialize(ar);
    SerializeLabels(ar, m_nCount, m_labels);
}

// ---- CAxisTable ----

CAxisTable::CAxisTable(std::int32_t count, const double* values, std::int32_t unitKind)
    : CAxis(count, unitKind)
{
    // A non-null `values` must hold at least `count` doubles. m_nCount is used because the base
    // has already turned a negative count into 0.
    if (values)
        m_values.assign(values, values + m_nCount);
    else
        m_values.assign(static_cast<std::size_t>(m_nCount), 0.0);
}

std::unique_ptr<CAxis> CAxisTable::SubAxis(std::int32_t first, std::int32_t last) const
{
    // Unlike the formula kinds, this one copies from memory, so the span must lie inside the
    // table. Testing first < 0 before the rest also keeps first - 1 from overflowing. A last of
    // first - 1 gives an empty axis.
    if (first < 0 || last < first - 1 || last >= std::int32_t(m_values.size()))
        return nullptr;
    return std::make_unique<CAxisTable>(last - first + 1, m_values.data() + first, m_nUnitKind);
}

std::unique_ptr<CAxis> CAxisTable::Clone() const
{
    return std::make_unique<CAxisTable>(*this);
}

double CAxisTable::GetValue(std::int32_t index) const
{
    return InTable(index) ? m_values[static_cast<std::size_t>(index)] : kNaN;
}

double CAxisTable::GetLowerEdge(std::int32_t index) const
{
    if (!InTable(index))
        return kNaN;
    const double* v = m_values.data();
    if (m_values.size() == 1)
        return v[index] - 0.5;
    // The first point has no left neighbour and borrows the gap to its right. For the table 10,
    // 20, 40 the lower edges are 5, 15 and 30, and GetUpperEdge ends the last cell at 50 in the
    // same way.
    if (index == 0)
        return v[0] - (v[1] - v[0]) / 2;
    return v[index] - (v[index] - v[index - 1]) / 2;
}

double CAxisTable::GetUpperEdge(std::int32_t index) const
{
    if (!InTable(index))
        return kNaN;
    const double* v = m_values.data();
    const std::int32_t n = std::int32_t(m_values.size());
    if (n == 1)
        return v[index] + 0.5;
    if (index == n - 1)
        return v[n - 1] + (v[n - 1] - v[n - 2]) / 2;
    return v[index] + (v[index + 1] - v[index]) / 2;
}

// Finds the nearest point, relying on ascending values; anything beyond the ends, infinities
// included, goes to the end point. In the table 10, 20, 40 a value of 30 is a tie and takes the
// lower index 1, while 31 gives 2.
std::int32_t CAxisTable::GetIndex(double x) const
{
    const std::int32_t n = std::int32_t(m_values.size());
    if (n <= 0 || std::isnan(x))
        return -1;
    const double* v = m_values.data();
    if (x >= v[n - 1])
        return n - 1;
    if (x <= v[0])
        return 0;
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        if (v[i + 1] >= x)
            return std::fabs(v[i] - x) > std::fabs(v[i + 1] - x) ? i + 1 : i;
    }
    return -1; // only for a table holding NaN
}

bool CAxisTable::IsEqualTable(const CAxisTable& other) const
{
    return m_nCount == other.m_nCount && m_nUnitKind == other.m_nUnitKind && m_values == other.m_values;
}

void CAxisTable::Serialize(platform::Archive& ar)
{
    CAxis::Serialize(ar);
    if (ar.IsStoring()) {
        // Written as raw doubles without a count; loading takes the size from m_nCount.
        ar.Write(m_values.data(), m_values.size() * sizeof(double));
        return;
    }
    ar.CheckCount(static_cast<std::uint64_t>(m_nCount), sizeof(double));
    m_values.assign(static_cast<std::size_t>(m_nCount), 0.0);
    ar.Read(m_values.data(), m_values.size() * sizeof(double));
}

// ---- CAxisBarText ----

CAxisBarText::CAxisBarText(const std::vector<std::string>& labels, std::int32_t unitKind)
    : CAxis(static_cast<std::int32_t>(labels.size()), unitKind), m_labels(labels),
      m_showFlags(labels.size(), 1)
{
}

std::unique_ptr<CAxis> CAxisBarText::Clone() const
{
    return std::make_unique<CAxisBarText>(*this);
}

bool CAxisBarText::IsEqual(const CAxis& other) const
{
    return other.GetUnitKind() == m_nUnitKind && other.GetCount() == m_nCount;
}

std::int32_t CAxisBarText::GetIndex(double value) const
{
    if (m_nCount <= 0)
        return -1;
    // Adds 0.5 for negative values too, unlike RoundedIndex: -1.2 becomes index 0 here and -1
    // there.
    return ToIndex(std::trunc(value + 0.5));
}

std::string CAxisBarText::GetShownLabel(std::int32_t index, bool shownOnly) const
{
    if (index < 0 || index >= std::int32_t(m_labels.size()))
        return {};
    // The index was tested against m_labels only, which is enough as long as both vectors keep the
    // same length; the constructor and Serialize see to that.
    if (!shownOnly || m_showFlags[static_cast<std::size_t>(index)] != 0)
        return m_labels[static_cast<std::size_t>(index)];
    return {};
}

std::int32_t CAxisBarText::SetLabelFlags(std::span<const std::uint8_t> flags)
{
    // Surplus flags are ignored, and labels beyond a short span keep the flags they had.
    const std::size_t n = std::min(flags.size(), m_showFlags.size());
    std::copy_n(flags.begin(), n, m_showFlags.begin());
    return m_nCount;
}

void CAxisBarText::Serialize(platform::Archive& ar)
{
    CAxis::Serialize(ar);
    SerializeLabels(ar, m_nCount, m_labels);
    // Must follow the labels, whose number sets the size of the flags.
    if (ar.IsLoading())
        m_showFlags.assign(m_labels.size(), 1);
}
