// A measured surface of a sound-intensity measurement as the value model reads it: its scalar fields,
// texts, status codes, segments and the spectra it computes. The surface computations complete it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "surface/intensity_spectrum.h"
#include "values/zr_time.h"

class CSurface {
public:
    virtual ~CSurface() = default;

    std::string GetName() const { return m_strName; }
    std::string GetShapeText() const { return m_strShape; }
    // The status letters of the surface's status word.
    std::string GetStatusText() const { return StatusCodesToText(m_nStatus, 0); }
    // The surface's own intensity value at a third-octave band as an integer, bit 0 set when the top
    // surface marks the band.
    std::uint32_t GetBandIndicator(std::int32_t band, std::int32_t) const;
    // The first (type 2) or second (type 6) flag word of the surface's own intensity spectrum; 0 otherwise.
    std::uint32_t GetSpectrumFlags(std::int32_t type, std::int32_t) const;
    CZRTime GetMeasurementTime() const { return m_measurementTime; }
    // The sum of the segments' values below the surface (argument 0: the areas in square metres).
    double SumOverSegments(std::int32_t) const;
    // Builds the intensity spectrum of the type into the target; false when there is none.
    virtual bool ComputeSpectrum(std::int32_t type, CIntensitySpectrum& target, std::int32_t);

    struct Segment {
        double area = 0.0;
        bool included = true;
    };

    std::string m_strName;
    std::string m_strShape;
    std::uint32_t m_nStatus = 0;
    std::int32_t m_nRow = 0;
    std::int32_t m_nColumn = 0;
    double m_dCalibration1 = 0.0;
    double m_dCalibration2 = 0.0;
    double m_dOverload = 0.0;
    CZRTime m_calibrationTime;
    CZRTime m_measurementTime;
    double m_dScanTime = 0.0;
    std::int32_t m_nScans = 0;
    std::vector<Segment> m_segments;
    std::map<std::int32_t, std::uint32_t> m_bandIndicators;
    std::uint32_t m_nSpectrumFlagsA = 0;
    std::uint32_t m_nSpectrumFlagsLinear = 0;
    // The spectra the surface holds, by spectrum type.
    std::map<std::int32_t, CIntensitySpectrum> m_spectra;
};

// The data object of a surface measurement's surface parameter; points to its current surface.
class CTopSurface : public platform::ArchiveObject {
    DECLARE_ARCHIVE_DYNAMIC(CTopSurface)

public:
    CSurface* GetCurrentSurface() const { return m_pCurrent; }
    void SetCurrentSurface(CSurface* surface) { m_pCurrent = surface; }

    CSurface m_surface;

private:
    CSurface* m_pCurrent = &m_surface;
};
