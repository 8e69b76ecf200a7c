// A spectrum history put together from the per-band parameters of one quantity: level histories, or
// histories of level distributions read at a percentile. Not archived.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/archive.h"
#include "values/history.h"
#include "values/spectrum.h"
#include "values/statistic.h"

// What the pseudo-spectrum needs of one band parameter of a measurement: its band, its band type and
// its stored data (the whole measurement, no target). The parameter belongs to the measurement data.
class CSpectrumBandSource {
public:
    virtual ~CSpectrumBandSource() = default;
    virtual std::int32_t GetBand() const = 0;
    virtual std::int32_t GetBandType() const = 0;
    virtual platform::ArchiveObject* GetBandData() const = 0;
};

class CParamDesc;

class CPseudoSpectrumHistory {
public:
    // percentage is -327.0 when the bands hold level histories.
    CPseudoSpectrumHistory(const std::vector<const CSpectrumBandSource*>& bands, double percentage);
    // From the stored band parameters of a measurement, in list order; they stay the measurement
    // data's. Defined with the parameters (derived/pseudo_spec_func.cpp), which lie above this folder.
    CPseudoSpectrumHistory(const std::vector<CParamDesc*>& bands, double percentage);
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

    // Where one line of the spectra takes its levels from: the last band in the line's place, read
    // as GetSpectrumAt reads it. Valid while the bands' data stay as they are.
    struct Line {
        const CHistory<CNumber>* numbers = nullptr;       // a level history
        const CHistory<CStatistic>* statistics = nullptr; // a history of level distributions
    };
    // One entry per line of the spectra GetSpectrumAt gives, for reading a line over many indexes
    // without putting every spectrum together.
    std::vector<Line> GetLines() const;
    // The level of a line at an index: the line's entry in GetSpectrumAt(index).
    double GetLevel(const Line& line, std::int32_t index) const;

private:
    CSpectrum m_current;
    std::vector<const CSpectrumBandSource*> m_bands;
    std::shared_ptr<const void> m_ownSources; // the band parameters' sources, when it made them itself
    double m_percentage;
    std::int32_t m_lines = 0; // lines of a spectrum: the bands' places from the lowest band on
};
