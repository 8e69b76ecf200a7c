// The spectrum function over band results: presents the band totals of one quantity (or its band
// histories averaged over the marked ranges, or its band distributions read at a percentile) as one
// total spectrum.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "values/function.h"
#include "values/spectrum.h"

class CTotalSpecFunc : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CTotalSpecFunc)

public:
    static constexpr std::uint32_t kSchema = 1;

    CTotalSpecFunc() = default;
    explicit CTotalSpecFunc(CParamDesc* owner) : m_pOwner(owner) {}
    ~CTotalSpecFunc() override;

    void Serialize(platform::Archive& ar) override;
    void FreeResult() override;
    std::unique_ptr<CFunction> Clone(CParamDesc* owner) override;
    platform::ArchiveObject* Evaluate(CParamDesc* source, CParamDesc* second, CInstrumentData* data,
                                      const CMarkerList* ranges, const CParamDef* target) override;

private:
    struct Entry {
        double percentage;
        // The index spans the spectrum was read over (empty list: the whole measurement).
        std::vector<std::pair<std::int32_t, std::int32_t>> spans;
        std::unique_ptr<CSpectrum> spectrum;
    };

    CParamDesc* m_pOwner = nullptr;
    std::unique_ptr<CFunction> m_pAverage, m_pMinimum, m_pMaximum;
    std::vector<Entry> m_cache;
    std::unique_ptr<CSpectrum> m_pCurrent;
};
