// A measured wall for the surface frame tests: a third-octave job (800 Hz to 1.25 kHz) whose surface
// "Wall" has 3 rows and 3 columns of 0.5 m x 0.4 m segments with the middle position empty; the
// segment in row 1, column 3 has an inward middle band, the one in row 3, column 2 points inward.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "project/instrument_data.h"
#include "project/param_desc.h"
#include "surface/surface.h"
#include "tests/surface/surface_test_helpers.h"

namespace surfacetest {

inline void SetSegmentSize(CSurface& segment, double width, double height)
{
    std::memcpy(segment.m_shape.data() + 16, &width, sizeof width);
    std::memcpy(segment.m_shape.data() + 24, &height, sizeof height);
}

// A segment at the position with intensity and pressure levels; negativeBand (0-2) marks one band
// of the intensity negative, 3 all of them.
inline CSurface* AddMeasuredSegment(CSurface& parent, std::int32_t row, std::int32_t column, double intensity,
                                    int negativeBand = -1)
{
    auto* segment = new CSurface(row, column, "s" + std::to_string(row + 1) + std::to_string(column + 1));
    segment->SetSegmentArea(0.2);
    SetSegmentSize(*segment, 0.5, 0.4);
    parent.AddChild(segment);
    segment->m_bandCodes = CSpectrum(4, 29);
    segment->m_bandCodes.Fill(0.0, 3);
    for (int band = 0; band < 3; ++band)
        if (negativeBand == band || negativeBand == 3)
            segment->m_bandCodes.SetAt(band, 0x1000);
    segment->SetSpectrum(1, Bands(4, 29, {intensity, intensity + 1.0, intensity + 2.0}));
    segment->SetSpectrum(2, Bands(4, 29, {intensity + 5.0, intensity + 6.0, intensity + 7.0}));
    segment->m_dOverload = 0.0;
    segment->m_nScans = 2;
    segment->m_dScanTime = 12.0;
    return segment;
}

struct WallJob {
    std::unique_ptr<CTopSurface> top = MakeTop(4, 29, 3);
    CSurface* wall = nullptr;
    WallJob()
    {
        top->m_strName = "Job";
        wall = new CSurface(0, 0, "Wall");
        top->AddChild(wall);
        for (std::int32_t row = 0; row < 3; ++row)
            for (std::int32_t column = 0; column < 3; ++column)
                if (row != 1 || column != 1)
                    AddMeasuredSegment(*wall, row, column, 60.0 + row * 3 + column, row == 0 && column == 2 ? 1 : row == 2 && column == 1 ? 3 : -1);
        Segment(0, 0)->m_dOverload = -1.0;
        Segment(2, 2)->m_dOverload = 327.0;
        top->SetCurrentSurface(wall);
    }
    CSurface* Segment(std::int32_t row, std::int32_t column) const
    {
        for (CSurface* s = wall->GetFirstChild(); s; s = s->GetNextChild())
            if (s->m_nRow == row && s->m_nColumn == column)
                return s;
        return nullptr;
    }
};

} // namespace surfacetest
