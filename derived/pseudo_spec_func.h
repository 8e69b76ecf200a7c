// The spectrum function over band histories: presents the per-band level histories (or distribution
// histories read at a percentile) of one quantity as one history of spectra.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "values/function.h"
#include "values/pseudo_spectrum_history.h"

// The value a history of spectra computed from band parameters reads as: the pseudo-spectrum history
// with the band parameters it was built from.
class CPseudoSpectrumHistoryValue : public platform::ArchiveObject {
    DECLARE_ARCHIVE_DYNAMIC(CPseudoSpectrumHistoryValue)

public:
    CPseudoSpectrumHistoryValue(const std::vector<CParamDesc*>& bands, double percentage);
    ~CPseudoSpectrumHistoryValue() override;
    CPseudoSpectrumHistory& GetHistory() { return *m_history; }

private:
    std::unique_ptr<CPseudoSpectrumHistory> m_history;
};

class CPseudoSpecFunc : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CPseudoSpecFunc)

public:
    static constexpr std::uint32_t kSchema = 1;

    CPseudoSpecFunc() = default;
    explicit CPseudoSpecFunc(CParamDesc* owner) : m_pOwner(owner) {}
    ~CPseudoSpecFunc() override;

    void Serialize(platform::Archive& ar) override;
    std::unique_ptr<CFunction> Clone(CParamDesc* owner) override;
    platform::ArchiveObject* Evaluate(CParamDesc* source, CParamDesc* second, CInstrumentData* data,
                                      const CMarkerList* ranges, const CParamDef* target) override;

private:
    struct Entry {
        double percentage;
        std::int32_t subKind;
        std::vector<CParamDesc*> bands;
        std::unique_ptr<CPseudoSpectrumHistoryValue> value;
    };

    CParamDesc* m_pOwner = nullptr;
    std::vector<Entry> m_cache;
    CPseudoSpectrumHistoryValue* m_pCurrent = nullptr;
};
