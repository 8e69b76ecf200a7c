/*
 * Maps sample indices to times and back, either by arithmetic on start and step or through a
 * shared vector of stamps. The constructor chosen fixes the mode; a regular axis holds no stamps,
 * so callers test m_bRegular before they reach Stamp. GetIndex inverts the mapping by division and
 * Clamp, or by bisection over Stamp.
 */
#include "views/time_axis.h"

#include <cmath>

CAxisEnum<CDateTime>::CAxisEnum(std::int32_t count, double start, double step, bool stepGraph)
    : CAxis(count, unitSecond), m_dStart(start), m_dStep(step), m_bRegular(true), m_bStepGraph(stepGraph)
{
}

CAxisEnum<CDateTime>::CAxisEnum(std::int32_t count, std::shared_ptr<const std::vector<double>> stamps,
                                double step, bool stepGraph)
    : CAxis(count, unitSecond), m_stamps(std::move(stamps)), m_dStep(step), m_bRegular(false),
      m_bStepGraph(stepGraph)
{
    // Stamp dereferences the vector and calls back(), so it must never be null or empty.
    if (!m_stamps || m_stamps->empty())
        m_stamps = std::make_shared<const std::vector<double>>(1, 0.0);
}

std::unique_ptr<CAxis> CAxisEnum<CDateTime>::Clone() const
{
    return std::make_unique<CAxisEnum>(*this);
}

bool CAxisEnum<CDateTime>::IsEqual(const CAxis& other) const
{
    return other.GetCount() == m_nCount && other.GetUnitKind() == m_nUnitKind;
}

double CAxisEnum<CDateTime>::Stamp(std::int32_t index) const
{
    const auto& stamps = *m_stamps;
    const std::int32_t stored = static_cast<std::int32_t>(stamps.size());
    if (index < stored)
        return stamps[static_cast<std::size_t>(index < 0 ? 0 : index)];
    // With stamps 10 and 12 and a step of 2, index 3 gives 12 + (3 - 1) x 2 = 16.
    return stamps.back() + double(index - (stored - 1)) * m_dStep;
}

double CAxisEnum<CDateTime>::GetStart(std::int32_t index) const
{
    if (m_bRegular)
        return m_dStart + double(index) * m_dStep;
    return Stamp(index);
}

double CAxisEnum<CDateTime>::GetCentre(std::int32_t index) const
{
    if (m_bRegular)
        return m_dStart + (double(index) + 0.5) * m_dStep;
    if (index < m_nCount - 1)
        return (Stamp(index) + Stamp(index + 1)) / 2;
    return Stamp(index) + m_dStep / 2;
}

double CAxisEnum<CDateTime>::GetEnd(std::int32_t index) const
{
    if (m_bRegular)
        return m_dStart + (double(index) + 1.0) * m_dStep;
    if (index < m_nCount - 1)
        return Stamp(index + 1);
    return Stamp(index) + m_dStep;
}

std::int32_t CAxisEnum<CDateTime>::Clamp(double index) const
{
    // NaN (a step of 0 at the start, a NaN time) counts as the first sample.
    if (!(index > 0.0))
        return 0;
    // Compared as double, so a huge or infinite quotient never reaches the integer cast.
    if (index >= double(m_nCount - 1))
        return m_nCount - 1;
    return static_cast<std::int32_t>(index);
}

std::int32_t CAxisEnum<CDateTime>::GetIndex(double t) const
{
    if (m_nCount <= 0)
        return -1;
    if (m_bRegular) {
        // Half a step makes truncation pick the nearest start: with start 0 and step 10, 14 gives
        // sample 1 and 16 gives 2.
        if (!m_bStepGraph)
            t += m_dStep / 2;
        else if (m_dStep < 1.0)
            t += 0.01;
        return Clamp(std::trunc((t - m_dStart) / m_dStep));
    }
    std::int32_t lo = 0;
    std::int32_t hi = m_nCount - 1;
    // Ends with neighbouring candidates; a single sample skips the loop with both at 0.
    while (hi - lo > 1) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (t <= Stamp(mid))
            hi = mid;
        else
            lo = mid;
    }
    if (m_bStepGraph)
        return t >= Stamp(hi) ? hi : lo;
    // A tie goes to the earlier sample.
    return std::fabs(Stamp(hi) - t) < std::fabs(t - Stamp(lo)) ? hi : lo;
}
