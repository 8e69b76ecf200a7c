/*
 * Gathers the band parameters that match one quantity and presents their histories as a single
 * history of spectra. Evaluate turns the target's or owner's definition into a search key,
 * collects the matching bands and returns a value object from m_cache, building it when no entry
 * fits. The value's history reads its bands through small adapters over the parameter descriptors;
 * the history shares ownership of the adapters, while the descriptors are only pointed to.
 */
#include "derived/pseudo_spec_func.h"

#include "project/instrument_data.h"

IMPLEMENT_ARCHIVE_DYNAMIC(CPseudoSpectrumHistoryValue, platform::ArchiveObject)
IMPLEMENT_ARCHIVE_SERIAL(CPseudoSpecFunc, CFunction, platform::kVersionableSchema | CPseudoSpecFunc::kSchema)

namespace {
// One band parameter of the measurement as the pseudo-spectrum history reads it.
class BandParamSource : public CSpectrumBandSource {
public:
    explicit BandParamSource(CParamDesc* param) : m_param(param) {}
    std::int32_t GetBand() const override { return m_param->GetDef().Band; }
    std::int32_t GetBandType() const override { return m_param->GetDef().BandType; }
    platform::ArchiveObject* GetBandData() const override { return m_param->GetData(); }

private:
    CParamDesc* m_param;
};

std::vector<const CSpectrumBandSource*> SourcesOf(const std::vector<std::unique_ptr<BandParamSource>>& owned)
{
    std::vector<const CSpectrumBandSource*> sources;
    for (const auto& source : owned)
        sources.push_back(source.get());
    return sources;
}

std::shared_ptr<std::vector<std::unique_ptr<BandParamSource>>>
MakeSources(const std::vector<CParamDesc*>& bands)
{
    auto owned = std::make_shared<std::vector<std::unique_ptr<BandParamSource>>>();
    for (CParamDesc* band : bands)
        owned->push_back(std::make_unique<BandParamSource>(band));
    return owned;
}
} // namespace

CPseudoSpectrumHistory::CPseudoSpectrumHistory(const std::vector<CParamDesc*>& bands, double percentage)
    : CPseudoSpectrumHistory(std::vector<const CSpectrumBandSource*>(), percentage)
{
    const auto owned = MakeSources(bands);
    *this = CPseudoSpectrumHistory(SourcesOf(*owned), percentage);
    // The adapters are handed over after the assignment, which replaces the whole object. Without
    // this owner the raw pointers inside the history would dangle once the constructor returns.
    m_ownSources = owned;
}

CPseudoSpectrumHistoryValue::CPseudoSpectrumHistoryValue(const std::vector<CParamDesc*>& bands,
                                                         double percentage)
    : m_history(std::make_unique<CPseudoSpectrumHistory>(bands, percentage))
{
}

CPseudoSpectrumHistoryValue::~CPseudoSpectrumHistoryValue() = default;

CPseudoSpecFunc::~CPseudoSpecFunc() = default;

void CPseudoSpecFunc::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << std::int32_t{1};
        ar.WriteObject(m_pOwner);
        return;
    }
    // The integer written ahead of the owner has no use here, but must be read to keep the archive
    // in step.
    std::int32_t ignored = 0;
    ar >> ignored;
    m_pOwner = static_cast<CParamDesc*>(ar.ReadObject(ARCHIVE_CLASS(CParamDesc)));
}

std::unique_ptr<CFunction> CPseudoSpecFunc::Clone(CParamDesc* owner)
{
    // The function cloned (a creator's prototype) keeps the owner of its newest copy too.
    m_pOwner = owner;
    return std::make_unique<CPseudoSpecFunc>(owner);
}

platform::ArchiveObject* CPseudoSpecFunc::Evaluate(CParamDesc*, CParamDesc*, CInstrumentData* data,
                                                   const CMarkerList*, const CParamDef* target)
{
    if (!data)
        return nullptr;
    CParamDef key = target ? *target : (m_pOwner ? m_pOwner->GetDef() : CParamDef());
    key.Band = -100;
    double percentage = -327.0;
    std::int32_t subKind = CParamDesc::pskNumber;
    // A percentile of 50 moves into percentage and is reset in the key, and the search turns to
    // statistic histories. Outside 0 to 100, or for NaN, the key stays as it is and number
    // histories are sought.
    if (key.Percentile >= 0.0 && key.Percentile <= 100.0) {
        percentage = key.Percentile;
        key.Percentile = -327.0;
        subKind = CParamDesc::pskStatistic;
    }
    std::vector<CParamDesc*> bands;
    // Without band parameters there is nothing to show: an earlier result may read removed ones.
    if (data->FindParams(key, CParamDesc::pkHistory, subKind, bands) == 0)
        return nullptr;
    // An entry fits only with the same bands in the same order. Other bands add an entry and leave
    // the old ones, so pointers returned earlier stay valid: a growing vector moves the owners,
    // not the values.
    for (auto& entry : m_cache)
        if (entry.percentage == percentage && entry.subKind == subKind && entry.bands == bands) {
            m_pCurrent = entry.value.get();
            return m_pCurrent;
        }
    m_cache.push_back(
        {percentage, subKind, bands, std::make_unique<CPseudoSpectrumHistoryValue>(bands, percentage)});
    m_pCurrent = m_cache.back().value.get();
    return m_pCurrent;
}
