/*
 * Builds a spectrum over the ranges from the band parameters that belong to the owner's
 * definition, with one value for each band. Evaluate looks for band histories, then totals, then
 * distributions, and reduces each band it finds to a number with a helper function, the total
 * itself or a percentile level. Spectra read from distributions are kept by percentile and ranges,
 * while the others share one spectrum that the next call overwrites. An owner has to be set, by
 * Clone or from the archive, before Evaluate can give a result.
 */
#include "derived/total_spec_func.h"

#include <algorithm>

#include "project/instrument_data.h"
#include "project/marker_list.h"
#include "project/param_desc.h"
#include "project/range.h"
#include "derived/statistic_functions.h"
#include "values/number.h"
#include "values/statistic.h"

IMPLEMENT_ARCHIVE_SERIAL(CTotalSpecFunc, CFunction, platform::kVersionableSchema | CTotalSpecFunc::kSchema)

namespace {
// More bands than any band type has: identities read from outside cannot make a spectrum of billions.
constexpr std::int64_t kMaxBands = 65536;
} // namespace

// Defined here, where the helper functions' classes are complete, as destroying them through their
// smart pointers requires.
CTotalSpecFunc::~CTotalSpecFunc() = default;

// The owner is archived because the search for bands starts from its definition. Cached spectra
// are left out and are read again when asked for.
void CTotalSpecFunc::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << std::int32_t{1};
        ar.WriteObject(m_pOwner);
        return;
    }
    std::int32_t ignored = 0;
    ar >> ignored;
    m_pOwner = static_cast<CParamDesc*>(ar.ReadObject(ARCHIVE_CLASS(CParamDesc)));
}

// Destroys every spectrum handed out so far. The helper functions stay for the next Evaluate.
void CTotalSpecFunc::FreeResult()
{
    m_cache.clear();
    m_pCurrent.reset();
}

std::unique_ptr<CFunction> CTotalSpecFunc::Clone(CParamDesc* owner)
{
    // The function cloned (a creator's prototype) keeps the owner of its newest copy too.
    m_pOwner = owner;
    return std::make_unique<CTotalSpecFunc>(owner);
}

platform::ArchiveObject* CTotalSpecFunc::Evaluate(CParamDesc*, CParamDesc*, CInstrumentData* data,
                                                  const CMarkerList* ranges, const CParamDef* target)
{
    // A list without ranges gives no spectrum, whereas a null list is let through and passed on as
    // it is.
    if (ranges && ranges->IsEmpty())
        return nullptr;
    if (!data || !m_pOwner)
        return nullptr;
    const double percentile = target ? target->Percentile : m_pOwner->GetDef().Percentile;
    CParamDef bands = m_pOwner->GetDef();
    bands.Band = -100;
    CParamDef distributions = bands;
    distributions.Percentile = -327.0;

    // Band histories, else band totals, else band distributions.
    enum { histories, totals, statistics } kind = histories;
    std::vector<CParamDesc*> found;
    // The next kind is tried only when the search before it found nothing, so one spectrum never
    // mixes kinds. Past this block found holds at least one parameter, which front and back below
    // rely on.
    if (data->FindParams(bands, CParamDesc::pkHistory, CParamDesc::pskNumber, found) == 0) {
        kind = totals;
        if (data->FindParams(bands, CParamDesc::pkTotal, CParamDesc::pskNumber, found) == 0) {
            kind = statistics;
            if (data->FindParams(distributions, CParamDesc::pkTotal, CParamDesc::pskStatistic, found) == 0)
                return nullptr;
        }
    }
    std::int32_t first = found.front()->GetDef().Band;
    std::int32_t last = first;
    for (CParamDesc* p : found) {
        first = std::min(first, p->GetDef().Band);
        last = std::max(last, p->GetDef().Band);
    }
    // Counted in 64 bits, since the difference of two extreme 32-bit bands would overflow. Bands
    // -20 to 43 make 64.
    if (std::int64_t(last) - first + 1 > kMaxBands)
        return nullptr;
    const std::int32_t type = found.back()->GetDef().BandType;

    // A kept percentile spectrum serves only the ranges it was read over.
    std::vector<std::pair<std::int32_t, std::int32_t>> spans;
    // Null ranges leave the key empty. An empty list has already returned above, so the two can't
    // be confused.
    if (ranges)
        for (const auto& range : *ranges)
            spans.emplace_back(range.start, range.end);
    for (auto& entry : m_cache)
        if (entry.percentage == percentile && entry.spans == spans && entry.spectrum)
            return entry.spectrum.get();
    // The entry is added before its spectrum exists and filled at the end. The lookup above passes
    // over an entry that has none.
    if (kind == statistics)
        m_cache.push_back({percentile, spans, nullptr});

    if (!m_pCurrent)
        m_pCurrent = std::make_unique<CSpectrum>(type, first);
    m_pCurrent->SetType(type);
    m_pCurrent->SetFirstBand(first);
    // Bands that were not found keep -327: with bands 10, 11 and 13 there are four places, and the
    // third stays at -327.
    m_pCurrent->Fill(-327.0, last - first + 1);
    CParamDesc* durations = data->FindParam(CParamDef(28), CParamDesc::pkHistory, CParamDesc::pskNumber);
    // The three helpers are made together, so testing one is enough.
    if (!m_pAverage) {
        m_pAverage = std::make_unique<CDoseAddFunction>(3);
        m_pMinimum = std::make_unique<CMinFunction>();
        m_pMaximum = std::make_unique<CMaxFunction>();
    }
    for (CParamDesc* p : found) {
        double value = -327.0;
        if (kind == histories) {
            // Parameter 18 is reduced to its minimum and 17 to its maximum; the rest are averaged
            // with the durations. Each helper is used again for the next band, so its number is
            // copied out at once.
            const std::int32_t id = p->GetDef().ParamID;
            platform::ArchiveObject* result =
                id == 18   ? m_pMinimum->Evaluate(p, nullptr, data, ranges, target)
                : id == 17 ? m_pMaximum->Evaluate(p, nullptr, data, ranges, target)
                           : m_pAverage->Evaluate(p, durations, data, ranges, target);
            if (result && result->IsKindOf(ARCHIVE_CLASS(CNumber)))
                value = static_cast<CNumber*>(result)->m_value;
        } else {
            // A band total is its own number (for a derived one: over the whole measurement).
            platform::ArchiveObject* object = kind == statistics ? p->GetData(ranges) : p->GetData();
            if (kind == statistics) {
                if (object && object->IsKindOf(ARCHIVE_CLASS(CStatistic)))
                    value = static_cast<CStatistic*>(object)->GetLevelAtPercent(percentile);
            } else if (object && object->IsKindOf(ARCHIVE_CLASS(CNumber))) {
                value = static_cast<CNumber*>(object)->m_value;
            }
        }
        m_pCurrent->SetAt(p->GetDef().Band - first, value);
    }
    if (kind == statistics) {
        // Moving the spectrum into the cache leaves m_pCurrent null, so the next call makes a new
        // one instead of overwriting the kept one.
        m_cache.back().spectrum = std::move(m_pCurrent);
        return m_cache.back().spectrum.get();
    }
    return m_pCurrent.get();
}
