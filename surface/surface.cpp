#include "surface/surface.h"

IMPLEMENT_ARCHIVE_DYNAMIC(CTopSurface, platform::ArchiveObject)

std::uint32_t CSurface::GetBandIndicator(std::int32_t band, std::int32_t) const
{
    auto it = m_bandIndicators.find(band);
    return it == m_bandIndicators.end() ? 0u : it->second;
}

std::uint32_t CSurface::GetSpectrumFlags(std::int32_t type, std::int32_t) const
{
    if (type == 2)
        return m_nSpectrumFlagsA;
    if (type == 6)
        return m_nSpectrumFlagsLinear;
    return 0;
}

double CSurface::SumOverSegments(std::int32_t) const
{
    double sum = 0.0;
    for (const Segment& segment : m_segments)
        if (segment.included)
            sum += segment.area;
    return sum;
}

bool CSurface::ComputeSpectrum(std::int32_t type, CIntensitySpectrum& target, std::int32_t)
{
    auto it = m_spectra.find(type);
    if (it == m_spectra.end())
        return false;
    target = it->second;
    return true;
}
