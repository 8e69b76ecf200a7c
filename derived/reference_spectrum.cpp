// The reference spectrum of a measurement: a spectrum taken from a measurement (often another one) and
// kept in the target's data as parameter 111, band by band, with the function that presents the bands as
// a spectrum and an overall level.
#include <algorithm>
#include <cmath>
#include <vector>

#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "values/level_code.h"
#include "values/number.h"
#include "derived/pseudo_spec_func.h"
#include "values/spectrum.h"
#include "derived/total_spec_func.h"

namespace {

constexpr std::int32_t kReferenceId = 111;
constexpr std::int32_t kAveragedBands = 429;

double TotalOr(const CInstrumentData& data, std::int32_t id, double otherwise)
{
    CNumber* number = nullptr;
    return data.GetTotalNumber(CParamDef(id), number) ? number->m_value : otherwise;
}

// Truncates toward zero to codes of 0.01 dB: 63.457 becomes 6345. The special level -327.0 gives
// -32700, which still fits into 16 bits.
std::int16_t LevelCode(double level)
{
    return static_cast<std::int16_t>(static_cast<std::int32_t>(level * 100.0));
}

// The number of spectra of a history of spectra (stored, or computed from band histories).
std::int32_t SpectrumCount(platform::ArchiveObject* history)
{
    if (auto* pseudo = dynamic_cast<CPseudoSpectrumHistoryValue*>(history))
        return pseudo->GetHistory().GetCount();
    if (auto* stored = dynamic_cast<CHistory<CSpectrum>*>(history))
        return stored->GetSize();
    return 0;
}

// The spectrum at an index of such a history, or null outside it.
const CSpectrum* SpectrumAt(platform::ArchiveObject* history, std::int32_t index)
{
    if (index < 0 || index >= SpectrumCount(history))
        return nullptr;
    if (auto* pseudo = dynamic_cast<CPseudoSpectrumHistoryValue*>(history))
        return &pseudo->GetHistory().GetSpectrumAt(index);
    // The index test has passed, so SpectrumCount recognised the type, and with the first cast
    // failed only the stored history remains.
    return &(*static_cast<CHistory<CSpectrum>*>(history))[index];
}

void RemoveFound(CInstrumentData& data, const CParamDef& def, std::int32_t kind, std::int32_t subKind)
{
    if (CParamDesc* param = data.FindParam(def, kind, subKind))
        data.RemoveParam(param);
}

// Removes the target's old reference, then takes a spectrum from doc: from the history at the
// start of range, averaged over ranges, or from the total value when there is no history. A total
// document receives single values, a profile document histories. Returns ahead of the removal
// leave the target as it was; later ones, up to the insertion, leave it without a reference.
void InsertReference(CInstrumentDoc& doc, CInstrumentDoc* target, const CRange* range,
                     const CMarkerList* ranges, std::int32_t freqWeighting, bool removeOnly)
{
    if (freqWeighting == 0 && !removeOnly)
        return;
    if (!doc.GetInstrumentData())
        return;
    CInstrumentData& source = *doc.GetInstrumentData();
    CNumber* number = nullptr;
    const std::int32_t bandType =
        source.GetTotalNumber(CParamDef(85), number) ? static_cast<std::int32_t>(number->m_value + 5.0) : -1;
    const double fftStart = TotalOr(source, 86, -1.0);
    const std::int32_t window = static_cast<std::int32_t>(TotalOr(source, 93, 0.0));
    // Without parameter 87 the level is defined, as for every other missing flag.
    const std::int32_t undefined = static_cast<std::int32_t>(TotalOr(source, 87, 0.0));

    // A null target fails both casts and returns just as an unsupported kind of document does.
    const bool total = dynamic_cast<CTotalDoc*>(target) != nullptr;
    const bool profile = dynamic_cast<CProfileDoc*>(target) != nullptr;
    if (!total && !profile)
        return;
    CInstrumentData* targetData = target->GetInstrumentData();
    if (!targetData)
        return;
    CInstrumentData& data = *targetData;
    // Tells the views what happened: 0 for a new reference, 1 for a replaced one. A pure removal
    // sends 2 instead.
    double had = 0.0;

    // The spectrum is searched for with pattern, which has -327.0 in the last place, but stored
    // with computed, which has the source's fftStart there. The overall level carries band type 2
    // in place of the source's.
    const CParamDef pattern(kReferenceId, 1, 1, bandType, -327, -327.0, -327.0);
    const CParamDef computed(kReferenceId, 1, 1, bandType, -327, -327.0, fftStart);
    auto bandDef = [&](std::int32_t band) {
        return CParamDef(kReferenceId, 1, 1, bandType, band, -327.0, fftStart);
    };
    const CParamDef overall(kReferenceId, 1, 1, 2, -327, -327.0, -327.0);
    const CParamDef cursor(kReferenceId, 1, 1, bandType, -200, -327.0, fftStart);

    // Remove the reference the target holds.
    if (total) {
        if (CParamDesc* spectrum = data.FindParam(pattern, CParamDesc::pkTotal, CParamDesc::pskSpectrum)) {
            had = 1.0;
            auto* value = dynamic_cast<CSpectrum*>(spectrum->GetData());
            // The band count has to be read while the spectrum is still there, since the band
            // parameters are removed by index before it.
            const std::int32_t n = value ? value->GetSize() : 0;
            for (std::int32_t i = 0; i < n; ++i)
                RemoveFound(data, bandDef(i), CParamDesc::pkTotal, CParamDesc::pskNumber);
            RemoveFound(data, overall, CParamDesc::pkTotal, CParamDesc::pskNumber);
            data.RemoveParam(data.FindParam(pattern, CParamDesc::pkTotal, CParamDesc::pskSpectrum));
        }
    } else if (CParamDesc* spectra =
                   data.FindParam(pattern, CParamDesc::pkHistory, CParamDesc::pskSpectrum)) {
        had = 1.0;
        std::int32_t first = 0, last = 0;
        data.GetIndexRange(first, last);
        const CSpectrum* at = SpectrumAt(spectra->GetData(), first);
        const std::int32_t n = at ? at->GetSize() : 0;
        for (std::int32_t i = 0; i < n; ++i)
            RemoveFound(data, bandDef(i), CParamDesc::pkHistory, CParamDesc::pskNumber);
        RemoveFound(data, overall, CParamDesc::pkHistory, CParamDesc::pskNumber);
        RemoveFound(data, cursor, CParamDesc::pkHistory, CParamDesc::pskNumber);
        data.RemoveParam(data.FindParam(pattern, CParamDesc::pkHistory, CParamDesc::pskSpectrum));
    }

    if (removeOnly) {
        CNumber hint(2.0);
        target->UpdateAllViews(nullptr, CInstrumentDoc::kHintScaling, &hint);
        return;
    }

    // The source spectrum.
    const CParamDef leq(15, freqWeighting, 1, bandType, -327, -327.0, -327.0);
    CSpectrum chosen;
    platform::ArchiveObject* history = nullptr;
    // A history takes precedence over a total value. The spectrum is copied into chosen, so it
    // does not depend on what is later added to the target's data.
    if (!source.GetHistorySpectrum(leq, history)) {
        CSpectrum* totalSpectrum = nullptr;
        if (!source.GetTotalSpectrum(leq, totalSpectrum))
            return;
        chosen = *totalSpectrum;
    } else if (range) {
        // Only the start of the range is used: it selects one spectrum, not a span to average.
        const CSpectrum* at = SpectrumAt(history, range->start);
        if (!at)
            return;
        chosen = *at;
    } else {
        if (!ranges)
            return;
        // The mean is formed over energy, not decibels: 60 dB with weight 1 and 70 dB with weight
        // 3 give (1e6 + 3e7) / 4, about 68.9 dB. The weights come from the history of parameter
        // 28; without it the spectra count equally, and indexes beyond its end weigh 0.
        std::vector<double> sums(kAveragedBands, 0.0);
        double weights = 0.0;
        CHistory<CNumber>* elapsed = nullptr;
        source.GetHistoryNumber(CParamDef(28), elapsed);
        const std::int32_t count = SpectrumCount(history);
        for (const auto& r : *ranges) {
            // The end is inclusive, and an index covered by two ranges is counted twice.
            for (std::int32_t k = r.start < 0 ? 0 : r.start; k <= r.end && k < count; ++k) {
                double weight = 1.0;
                if (elapsed)
                    weight = k < elapsed->GetSize() ? (*elapsed)[k] : 0.0;
                const CSpectrum* at = SpectrumAt(history, k);
                // Bands beyond the averaged ones have no place in the sums.
                const std::int32_t bands = at ? std::min(at->GetSize(), kAveragedBands) : 0;
                for (std::int32_t i = 0; i < bands; ++i) {
                    const double level = at->GetAt(i);
                    // A band at -327.0 adds no energy, but the weight of its spectrum still
                    // counts. One such value beside an equally weighted 60 dB therefore gives
                    // about 57 dB.
                    if (level != -327.0)
                        sums[i] += LevelCodeToRatio(LevelCode(level)) * weight;
                }
                weights += weight;
            }
        }
        // This also catches ranges that hold no index of the history, and it prevents a division
        // by zero.
        if (!(weights > 0.0))
            return;
        for (std::int32_t i = 0; i < kAveragedBands; ++i)
            doc.GetRangeSpectrum().SetAt(i, RatioToLevelCode(sums[i] / weights) * 0.01);
        chosen = doc.GetRangeSpectrum();
    }

    const std::int32_t n = chosen.GetSize();
    // Collects the energy of the bands for the overall level. Two bands of 60 dB make 63.01 dB, or
    // 61.25 dB with window 1. The value 1 in undefined takes precedence and stores -326.0.
    double power = 0.0;
    for (std::int32_t i = 0; i < n; ++i)
        power += LevelCodeToRatio(LevelCode(chosen.GetAt(i)));
    // A spectrum without bands has no overall level: it cannot be formed (-327.0).
    const double overallLevel = undefined == 1 ? -326.0
                                : !(power > 0.0)
                                    ? -327.0
                                    : (1000.0 * std::log10(power) - 176.0 * (window == 1 ? 1 : 0)) * 0.01;

    if (total) {
        CTotalSpecFunc function;
        data.AddFunctionParam(computed, CParamDesc::pkTotal, CParamDesc::pskSpectrum, function);
        for (std::int32_t i = 0; i < n; ++i)
            data.AddTotalNumber(bandDef(i), std::make_unique<CNumber>(chosen.GetAt(i)));
        data.AddTotalNumber(overall, std::make_unique<CNumber>(overallLevel));
    } else {
        CParamDesc* overallHistory = data.AddParam(overall, CParamDesc::pkHistory, CParamDesc::pskNumber);
        CPseudoSpecFunc function;
        data.AddFunctionParam(computed, CParamDesc::pkHistory, CParamDesc::pskSpectrum, function);
        // The descriptors are kept in band order so that the loop over the indexes can write
        // without finding each parameter again.
        std::vector<CParamDesc*> bandHistories;
        for (std::int32_t i = 0; i < n; ++i)
            bandHistories.push_back(data.AddParam(bandDef(i), CParamDesc::pkHistory, CParamDesc::pskNumber));
        // The cursor's history is only created here; no value is written to it.
        data.AddParam(cursor, CParamDesc::pkHistory, CParamDesc::pskNumber);
        std::int32_t first = 0, last = -1;
        // The band histories were made as long as the measurement: indexes beyond them are not set.
        auto* series = overallHistory ? dynamic_cast<CHistory<CNumber>*>(overallHistory->GetData()) : nullptr;
        const std::int32_t size = series ? series->GetSize() : 0;
        // The same levels are written at each index, so the reference is constant along the
        // measurement. If no index range is available, the histories stay as they were created.
        if (data.GetIndexRange(first, last))
            for (std::int32_t k = first < 0 ? 0 : first; k <= last && k < size; ++k) {
                for (std::int32_t i = 0; i < n; ++i)
                    data.SetHistoryNumber(bandHistories[static_cast<std::size_t>(i)], chosen.GetAt(i), k);
                data.SetHistoryNumber(overallHistory, overallLevel, k);
            }
    }
    CNumber hint(had);
    target->UpdateAllViews(nullptr, CInstrumentDoc::kHintScaling, &hint);
}

// Installed before main runs, as the function classes register themselves.
[[maybe_unused]] const bool kInstalled = (CInstrumentDoc::s_insertReference = &InsertReference, true);

} // namespace
