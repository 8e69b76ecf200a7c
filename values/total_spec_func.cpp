/*
 * Builds a spectrum from the separate band values of an instrument's data. Evaluate looks for band
 * totals first and, if there are none, for band distributions, from which it takes the level at
 * the wanted percentile. Spectra made from distributions are cached by percentile, while those
 * made from totals reuse m_pCurrent. The function owns each spectrum it returns, and FreeResult
 * ends them all.
 */
#include "values/total_spec_func.h"

#include <algorithm>

#include "project/instrument_data.h"
#include "values/number.h"
#include "values/statistic.h"

IMPLEMENT_ARCHIVE_SERIAL(CTotalSpecFunc, CFunction, platform::kVersionableSchema | CTotalSpecFunc::kSchema)

namespace {
// More bands than any band type has: identities read from outside cannot make a spectrum of billions.
constexpr std::int64_t kMaxBands = 65536;
} // namespace

CTotalSpecFunc::~CTotalSpecFunc() = default;

void CTotalSpecFunc::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << std::int32_t{1};
        ar.WriteObject(m_pOwner);
        return;
    }
    // The number written ahead of the owner must be read to reach the reference, though its value
    // is not used.
    std::int32_t ignored = 0;
    ar >> ignored;
    m_pOwner = static_cast<CParamDesc*>(ar.ReadObject(ARCHIVE_CLASS(CParamDesc)));
}

void CTotalSpecFunc::FreeResult()
{
    m_cache.clear();
    m_pCurrent.reset();
}

std::unique_ptr<CFunction> CTotalSpecFunc::Clone(CParamDesc* owner)
{
    // Only the new owner is passed on; cached spectra stay with this object.
    return std::make_unique<CTotalSpecFunc>(owner);
}

platform::ArchiveObject* CTotalSpecFunc::Evaluate(CParamDesc*, CParamDesc*, CInstrumentData* data,
                                                  const CMarkerList* ranges, const CParamDef* target)
{
    // A null list and an empty list differ: only an empty one ends the evaluation here.
    if (ranges && ranges->IsEmpty())
        return nullptr;
    if (!data || !m_pOwner)
        return nullptr;
    // The target's percentile takes precedence over the owner's.
    const double percentile = target ? target->Percentile : m_pOwner->GetDef().Percentile;
    CParamDef bands = m_pOwner->GetDef();
    bands.Band = -100;
    CParamDef distributions = bands;
    distributions.Percentile = -327.0;

    // Band totals, then band distributions. (Band histories averaged over the ranges come with the
    // level-average functions.)
    std::vector<CParamDesc*> found;
    bool statistics = false;
    if (data->FindParams(bands, CParamDesc::pkTotal, CParamDesc::pskNumber, found) == 0) {
        statistics =
            data->FindParams(distributions, CParamDesc::pkTotal, CParamDesc::pskStatistic, found) > 0;
        if (!statistics)
            return nullptr;
    }
    // The search result need not be sorted by band, so the lowest and highest are found by a full
    // pass.
    std::int32_t first = found.front()->GetDef().Band;
    std::int32_t last = first;
    for (CParamDesc* p : found) {
        first = std::min(first, p->GetDef().Band);
        last = std::max(last, p->GetDef().Band);
    }
    // Computed in 64 bits because the difference of two 32-bit bands can overflow. Bands 100 to
    // 130 give 31 entries.
    if (std::int64_t(last) - first + 1 > kMaxBands)
        return nullptr;
    const std::int32_t type = found.back()->GetDef().BandType;

    // The key is the percentile alone, not the ranges or the data, so an entry is reused until
    // FreeResult clears it. Entries whose spectrum is still null are skipped.
    for (auto& entry : m_cache)
        if (entry.percentage == percentile && entry.spectrum)
            return entry.spectrum.get();
    // The entry stays null until the spectrum is complete and moved in below.
    if (statistics)
        m_cache.push_back({percentile, nullptr});

    // A distribution result was moved into the cache, so a new object is needed then; a totals
    // result is overwritten by the next evaluation that gets this far.
    if (!m_pCurrent)
        m_pCurrent = std::make_unique<CSpectrum>(type, first);
    m_pCurrent->SetType(type);
    m_pCurrent->SetFirstBand(first);
    // Fills the whole span first, so bands missing between first and last keep -327.0.
    m_pCurrent->Fill(-327.0, last - first + 1);
    for (CParamDesc* p : found) {
        double value = -327.0;
        platform::ArchiveObject* object = p->GetData(ranges, target);
        if (statistics) {
            if (auto* statistic = dynamic_cast<CStatistic*>(object))
                value = statistic->GetLevelAtPercent(percentile);
        } else if (auto* number = dynamic_cast<CNumber*>(object)) {
            value = number->m_value;
        }
        // The index counts from the lowest band: band 103 with first = 100 goes to entry 3.
        m_pCurrent->SetAt(p->GetDef().Band - first, value);
    }
    if (statistics) {
        m_cache.back().spectrum = std::move(m_pCurrent);
        return m_cache.back().spectrum.get();
    }
    return m_pCurrent.get();
}
