// A spectrum history put together from the per-band parameters of one quantity: level histories, or
// histories of level distributions read at a percentile. Not archived.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/archive.h"
#include "values/spectrum.h"

// What the pseudo-spectrum needs of one band parameter of a measurement: its band, its band type and
// its stored data (the whole measurement, no target). The parameter belongs to the measurement data.
class CSpectrumBandSource {
public:
    virtual ~CSpectrumBandSource() = default;
    virtual std::int32_t GetBand() const = 0;
    virtual std::int32_t GetBandType() const = 0;
    virtual platform::ArchiveObject* GetBandData() const = 0;
};

class CPseudoSpectrumHistory {
public:
    // percentage is -327.0 when the bands hold level histories.
    CPseudoSpectrumHistory(const std::vector<const CSpectrumBandSource*>& bands, double percentage);
    CPseudoSpectrumHistory(const CPseudoSpectrumHistory& other) = default;
    CPseudoSpectrumHistory& operator=(const CPseudoSpectrumHistory& other) = default;

    bool operator==(const CPseudoSpectrumHistory& other) const
    {
        return m_percentage == other.m_percentage && m_current == other.m_current;
    }

    // The length of the first band's series (0 when it is no series of numbers or distributions).
    std::int32_t GetCount() const;
    // The spectrum of one time index; stays valid until the next request.
    const CSpectrum& GetSpectrumAt(std::int32_t index);

private:
    CSpectrum m_current;
    std::vector<const CSpectrumBandSource*> m_bands;
    double m_percentage;
};
