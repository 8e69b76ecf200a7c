// The results of a sound-intensity surface as measurement parameters: numbers, texts, times and
// intensity spectra of the current surface, chosen by the owning parameter's identity.
#pragma once

#include <cstdint>
#include <memory>

#include "values/function.h"

class CSurfaceFunc : public CFunction {
    DECLARE_ARCHIVE_SERIAL(CSurfaceFunc)

public:
    static constexpr std::uint32_t kSchema = 1;

    CSurfaceFunc() = default;
    explicit CSurfaceFunc(CParamDesc* owner) : m_pOwner(owner) {}
    ~CSurfaceFunc() override;

    void Serialize(platform::Archive& ar) override;
    std::unique_ptr<CFunction> Clone(CParamDesc* owner) override;
    platform::ArchiveObject* Evaluate(CParamDesc* source, CParamDesc* second, CInstrumentData* data,
                                      const CMarkerList* ranges, const CParamDef* target) override;

private:
    CParamDesc* m_pOwner = nullptr;
    std::unique_ptr<platform::ArchiveObject> m_pResult;
};
