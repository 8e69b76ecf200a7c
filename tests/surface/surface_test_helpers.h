// Small surface trees for the surface tests: a top surface with a band layout and segments with
// stored spectra, and archives written field by field in the stored layouts.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/archive.h"
#include "platform/byte_stream.h"
#include "surface/surface.h"

namespace surfacetest {

// A spectrum of the band type starting at first with the values.
inline CSpectrum Bands(std::int32_t type, std::int32_t first, std::initializer_list<double> values)
{
    CSpectrum spectrum(type, first);
    std::int32_t i = 0;
    for (double v : values)
        spectrum.SetAt(i++, v);
    return spectrum;
}

// A top surface with count bands of the type from first, none excluded.
inline std::unique_ptr<CTopSurface> MakeTop(std::int32_t type, std::int32_t first, std::int32_t count,
                                            std::int32_t standard = 0, std::int32_t grade = 0)
{
    auto top = std::make_unique<CTopSurface>();
    top->m_strName = "Job";
    top->m_bandMask = CSpectrum(type, first);
    top->m_bandMask.Fill(0.0, count);
    top->m_residualIndex = CSpectrum(type, first);
    top->m_residualIndex.Fill(-326.0, count);
    top->m_bandStatus = CSpectrum(type, first);
    top->m_bandStatus.Fill(0.0, count);
    top->m_nStandard = standard;
    top->m_nGrade = grade;
    return top;
}

// A segment of the area under parent, with band codes all 0 for the top's layout.
inline CSurface* AddSegment(CSurface& parent, const std::string& name, double area, std::uint32_t status = 0)
{
    auto* segment = new CSurface(1, parent.GetChildCount() + 1, name);
    segment->SetSegmentArea(area);
    segment->m_nStatus = status;
    parent.AddChild(segment);
    if (CTopSurface* top = segment->GetTopSurface()) {
        segment->m_bandCodes = CSpectrum(top->GetBandType(), top->GetFirstBand());
        segment->m_bandCodes.Fill(0.0, top->GetBandCount());
    }
    return segment;
}

// Bytes written by `write` into a storing archive.
inline std::string Written(const std::function<void(platform::Archive&)>& write)
{
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        write(ar);
        ar.Flush();
    }
    return stream.ToString();
}

} // namespace surfacetest
