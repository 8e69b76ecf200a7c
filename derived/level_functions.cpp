/*
 * Computes averages, exposures, block maxima and sums from level histories or totals. An Evaluate
 * call first resolves its typed inputs and index spans, then accumulates energy, duration or
 * values, and finally stores the outcome in an object the function owns and returns by raw
 * pointer. CDoseAddFunction and CGetLE can take their sums from the work object attached to the
 * measurement, which serves both from one pass; their own loops must therefore give the same sums.
 * Results over ranges are recomputed at each call, while the per-sample histories and CLeTotal are
 * kept after the first.
 */
#include "derived/level_functions.h"

#include <cfloat>
#include <cmath>
#include <type_traits>
#include <vector>

#include "project/instrument_data.h"
#include "project/param_desc.h"
#include "values/db_value.h"
#include "derived/function_support.h"
#include "derived/level_history_work.h"

using derived::Energy;
using derived::Level;
using derived::SetResult;
using derived::Spans;

// The schema numbers are registered together with the versionable flag, which
// CDoseAddFunction::Serialize masks off again before it compares the stored schema.
IMPLEMENT_ARCHIVE_SERIAL(CDoseAddFunction, CFunction,
                         platform::kVersionableSchema | CDoseAddFunction::kSchema)
IMPLEMENT_ARCHIVE_SERIAL(CTm5History, CFunction, platform::kVersionableSchema | CTm5History::kSchema)
IMPLEMENT_ARCHIVE_SERIAL(CTm5DoseAddition, CFunction,
                         platform::kVersionableSchema | CTm5DoseAddition::kSchema)
IMPLEMENT_ARCHIVE_SERIAL(CGetLE, CFunction, platform::kVersionableSchema | CGetLE::kSchema)
IMPLEMENT_ARCHIVE_SERIAL(CLeHistory, CFunction, platform::kVersionableSchema | CLeHistory::kSchema)
IMPLEMENT_ARCHIVE_SERIAL(CLeTotal, CFunction, platform::kVersionableSchema | CLeTotal::kSchema)
IMPLEMENT_ARCHIVE_SERIAL(COverloadAdd, CFunction, platform::kVersionableSchema | COverloadAdd::kSchema)
IMPLEMENT_ARCHIVE_SERIAL(CAddNumbers, CFunction, platform::kVersionableSchema | CAddNumbers::kSchema)

namespace {

// The smallest positive double: the running maximum of a block before any positive level.
constexpr double kNoBlockLevel = DBL_MIN;
using derived::kFactorQ4;
using derived::kFactorQ5;
// Exposure levels count only levels more than 105 dB below the top of the measuring range.
constexpr double kExposureFloor = 105.0;

// The int32 written as 1 and ignored on reading.
void SerializeOne(platform::Archive& ar)
{
    // The number read back is dropped but has to be consumed, or whatever follows in the archive
    // would be read from the wrong position.
    std::int32_t one = 1;
    if (ar.IsStoring())
        ar << one;
    else
        ar >> one;
}

// The exposure of one level with its weight, as a level referred to 1 second.
double ExposureLevel(double level, double weight, double threshold)
{
    // Undefined is tested first so that it stays distinguishable in the result; the other excluded
    // levels become DB_NO_VALUE.
    if (level == DB_UNDEFINED)
        return DB_UNDEFINED;
    // Written as a negated comparison so that a not-a-number level is excluded as well.
    if (level == DB_NO_VALUE || !(level > threshold))
        return DB_NO_VALUE;
    // A level of 80 dB lasting 0.125 s gives 0.125 × 10^8 = 1.25 × 10^7, which is then expressed
    // as a level over 1 s.
    const double energy = Energy(level, weight, false);
    // A weight of zero leaves no energy, and the logarithm of zero must not be reached.
    return energy > 0 ? Level(energy, 1.0, false) : DB_NO_VALUE;
}

// CGetLE's threshold and fixed weight for a source: for the equivalent level (id 15) 105 dB below the
// top of the measuring range and, without weights, the logging interval. False when a needed total is
// missing.
bool ExposureSetupFor(CParamDesc* source, bool weighted, CInstrumentData* data, derived::ExposureSetup& setup)
{
    setup.fixedWeight = 1.0;
    // For other sources than id 15 any positive level passes this threshold, while 0 dB and
    // negative levels do not.
    setup.threshold = kNoBlockLevel;
    if (source->GetDef().ParamID != 15)
        return true;
    double top = 0.0;
    if (!derived::TotalNumber(data, 10, top))
        return false;
    // With a top of 140 dB the threshold is 35 dB, and a level of exactly 35 dB is not counted.
    setup.threshold = top - kExposureFloor;
    // With weights the fixed weight stays at 1.0 and is not used by the sums, so a missing logging
    // interval is no failure then.
    return weighted || derived::TotalNumber(data, 4, setup.fixedWeight);
}

} // namespace

// ---- CDoseAddFunction ----

void CDoseAddFunction::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << m_nExchangeRate;
        return;
    }
    // Archives with a schema below 2 hold no exchange rate. Reading one there would consume the
    // data that follows, so the rate falls back to 3.
    if ((ar.GetObjectSchema() & ~platform::kVersionableSchema) >= 2)
        ar >> m_nExchangeRate;
    else
        m_nExchangeRate = 3;
}

std::unique_ptr<CFunction> CDoseAddFunction::Clone(CParamDesc*)
{
    // The clone takes over the exchange rate but starts without a result.
    return std::make_unique<CDoseAddFunction>(m_nExchangeRate);
}

platform::ArchiveObject* CDoseAddFunction::Evaluate(CParamDesc* source, CParamDesc* second,
                                                    CInstrumentData* data, const CMarkerList* ranges,
                                                    const CParamDef*)
{
    CHistory<CNumber>* levels = derived::NumberHistory(source);
    if (!levels)
        return nullptr;
    const CHistory<CNumber>* weights = derived::WeightHistory(second);
    // The level-code table is used for data kind 1 alone; without data the exact path applies.
    const bool table = data && data->GetDataKind() == 1;
    Spans spans;
    if (!derived::ResolveRanges(data, ranges, spans))
        return nullptr;
    const std::int32_t q = m_nExchangeRate;
    double energy = 0.0, duration = 0.0;
    // On the exact path the three rates are summed in one pass that the other rates' functions share;
    // the sums are those of the loop below.
    derived::LevelHistoryWork* work = table ? nullptr : derived::SharedWork(data, source);
    // The shared work recognises weights by address, buffer and size, not by content. Weights
    // calculated by a function could change behind the same address, so they are summed here
    // instead.
    if (work && weights && second->GetFunction())
        work = nullptr;
    if (work) {
        // The exposure level of the same source and weights is summed in the same pass.
        derived::ExposureSetup exposure;
        // A missing total only drops the exposure from the pass; the average itself does not need
        // it. Handing over the same setup that CGetLE builds lets its later call with the same
        // spans find the sums ready.
        const bool exposed = ExposureSetupFor(source, weights != nullptr, data, exposure);
        const derived::DoseSums& sums = work->Sums(*levels, weights, spans, exposed ? &exposure : nullptr);
        duration = sums.duration;
        // The sums are stored in the order of the rates 3, 4 and 5, so rate 4 reads index 1. Any
        // other rate gives no energy and ends as DB_NO_VALUE.
        energy = q >= 3 && q <= 5 ? sums.energy[q - 3] : 0.0;
    } else {
        const double* l = levels->GetData();
        const double* w = weights ? weights->GetData() : nullptr;
        // Samples beyond the end of the weights have no duration and are left out.
        const std::int32_t size =
            weights ? std::min(levels->GetSize(), weights->GetSize()) : levels->GetSize();
        if (q == 3) {
            // The common rate with the sums in locals, the loop chosen once per span.
            auto sum = [&](auto weighted, auto tabled, std::int32_t from, std::int32_t to) {
                // Starts from the totals so far, so that the sums continue from one span to the
                // next; an index covered by two spans counts twice.
                double e = energy, t = duration;
                for (std::int32_t i = from; i <= to; ++i) {
                    const double level = l[i];
                    if (level == DB_UNDEFINED)
                        continue;
                    const double weight = weighted ? w[i] : 1.0;
                    // The duration is added before the test for DB_NO_VALUE: such a sample is
                    // measured time without energy and lowers the average, while an undefined one
                    // counts for nothing. With unit weights, 80, 80, -327 and -326 give 2 × 10^8
                    // over a duration of 3, about 78.2 dB at rate 3.
                    t += weight;
                    if (level == DB_NO_VALUE)
                        continue;
                    e += Energy(level, weight, tabled);
                }
                energy = e;
                duration = t;
            };
            derived::ForEachSpan(spans, size, [&](std::int32_t from, std::int32_t to) {
                // The tag types turn both choices into compile-time constants inside the loop. The
                // weighted variants are picked only when w is not null, since they read it
                // unconditionally.
                if (w && table)
                    sum(std::true_type(), std::true_type(), from, to);
                else if (w)
                    sum(std::true_type(), std::false_type(), from, to);
                else if (table)
                    sum(std::false_type(), std::true_type(), from, to);
                else
                    sum(std::false_type(), std::false_type(), from, to);
            });
        } else {
            derived::ForEachIndex(spans, size, [&](std::int32_t i) {
                const double level = l[i];
                if (level == DB_UNDEFINED)
                    return;
                const double weight = w ? w[i] : 1.0;
                duration += weight;
                if (level == DB_NO_VALUE)
                    return;
                // There is no table for these two rates, so the exact power is used even when the
                // table flag is set. An unsupported rate still adds up durations but no energy.
                if (q == 4 || q == 5)
                    energy += weight * derived::RateEnergy(q, level);
            });
        }
    }
    double result = DB_NO_VALUE;
    // Guards both the division and the logarithm; empty spans or samples without energy leave
    // DB_NO_VALUE.
    if (energy > 0 && duration > 0) {
        // Each branch inverts the power used for summing. At rate 4, 90 dB for half of the
        // duration and no energy in the other half gives 90 + 13.28771238 × log10(0.5), about 86
        // dB; at rate 5 it is about 85 dB.
        if (q == 3)
            result = Level(energy, duration, table);
        else if (q == 4)
            result = kFactorQ4 * std::log10(energy / duration);
        else if (q == 5)
            result = kFactorQ5 * std::log10(energy / duration);
    }
    return SetResult(m_pResult, result);
}

// ---- CTm5History ----

std::unique_ptr<CFunction> CTm5History::Clone(CParamDesc*)
{
    return std::make_unique<CTm5History>();
}

platform::ArchiveObject* CTm5History::Evaluate(CParamDesc* source, CParamDesc*, CInstrumentData*,
                                               const CMarkerList*, const CParamDef*)
{
    // The history is computed once and kept until FreeResult, so a changed source shows up only
    // after that call.
    if (m_pResult)
        return m_pResult.get();
    CHistory<CNumber>* levels = derived::NumberHistory(source);
    if (!levels)
        return nullptr;
    const std::int32_t n = levels->GetSize();
    auto result = std::make_unique<CHistory<CNumber>>();
    result->SetSize(n);
    // Starting just above zero means that levels of 0 dB or less never become the maximum; this
    // includes the negative markers.
    double maximum = kNoBlockLevel;
    for (std::int32_t j = 0; j < n; ++j) {
        if ((*levels)[j] > maximum)
            maximum = (*levels)[j];
        // Blocks are counted from index 0 in samples, whatever the logging interval. The levels
        // 60, 62, 71, 65, 61 become five times 71.
        if (j % 5 == 4) {
            for (std::int32_t k = j - 4; k <= j; ++k)
                (*result)[k] = maximum;
            maximum = kNoBlockLevel;
        }
    }
    // The incomplete last block gets the maximum of the samples it has: with 12 samples these are
    // indexes 10 and 11. When n is a multiple of 5 the loop does not run.
    for (std::int32_t k = n - n % 5; k < n; ++k)
        (*result)[k] = maximum;
    m_pResult = std::move(result);
    return m_pResult.get();
}

// ---- CTm5DoseAddition ----

std::unique_ptr<CFunction> CTm5DoseAddition::Clone(CParamDesc*)
{
    return std::make_unique<CTm5DoseAddition>();
}

platform::ArchiveObject* CTm5DoseAddition::Evaluate(CParamDesc* source, CParamDesc*, CInstrumentData* data,
                                                    const CMarkerList* ranges, const CParamDef*)
{
    CHistory<CNumber>* levels = derived::NumberHistory(source);
    double interval = 0.0;
    if (!levels || !derived::TotalNumber(data, 4, interval))
        return nullptr;
    // 5 s must hold a whole number of logging intervals; 5 / 0.1 is whole although fmod(5, 0.1) is not 0.
    const double blocks = 5.0 / interval;
    // An interval of 0.125 s gives 40 samples per block, while 2 s gives 2.5 and is refused. A
    // zero interval yields an infinite quotient and is refused too. The last test catches a
    // quotient so close to zero that it would pass the tolerance and lead to a remainder by zero
    // below.
    if (!(interval > 0) || !std::isfinite(blocks) || blocks > 2147483647.0 ||
        std::fabs(blocks - std::round(blocks)) > 1e-9 || std::round(blocks) < 1.0)
        return nullptr;
    const auto perBlock = static_cast<std::int64_t>(std::round(blocks));
    std::int32_t first = 0, last = 0;
    // The first index is needed even when ranges are given, because the block boundaries depend on
    // the measurement and not on the marked range. The data pointer is known to be non-null here,
    // since TotalNumber has succeeded.
    if (!data->GetIndexRange(first, last))
        return nullptr;
    Spans spans;
    if (!derived::ResolveRanges(data, ranges, spans) || spans.empty())
        return nullptr;
    double energy = 0.0, maximum = kNoBlockLevel;
    std::int32_t count = 0;
    // A block enters the average when its last index is visited, so samples after the last visited
    // block end do not contribute.
    derived::ForEachIndex(spans, levels->GetSize(), [&](std::int32_t i) {
        if ((*levels)[i] > maximum)
            maximum = (*levels)[i];
        // With a first index of 0 and 5 samples per block, blocks close at the indexes 4, 9, 14
        // and so on. The 64-bit arithmetic keeps the difference from overflowing.
        if ((std::int64_t(i) - first + 1) % perBlock != 0)
            return;
        // A block without a positive level is skipped before the count, so it does not lower the
        // average.
        if (maximum == kNoBlockLevel)
            return;
        ++count;
        energy += Energy(maximum, 1.0, false);
        maximum = kNoBlockLevel;
    });
    // Each block weighs 1, so the number of counted blocks serves as the duration of the average.
    return SetResult(m_pResult, energy > 0 && count >= 1 ? Level(energy, count, false) : DB_NO_VALUE);
}

// ---- CGetLE ----

std::unique_ptr<CFunction> CGetLE::Clone(CParamDesc*)
{
    return std::make_unique<CGetLE>();
}

platform::ArchiveObject* CGetLE::Evaluate(CParamDesc* source, CParamDesc* second, CInstrumentData* data,
                                          const CMarkerList* ranges, const CParamDef*)
{
    CHistory<CNumber>* levels = derived::NumberHistory(source);
    if (!levels)
        return nullptr;
    const CHistory<CNumber>* weights = derived::WeightHistory(second);
    Spans spans;
    // Empty ranges give null here, unlike in CDoseAddFunction, which returns a number holding
    // DB_NO_VALUE.
    if (!derived::ResolveRanges(data, ranges, spans) || spans.empty())
        return nullptr;
    derived::ExposureSetup setup;
    // The threshold and the fixed weight are part of this result, so a missing total ends the
    // evaluation.
    if (!ExposureSetupFor(source, weights != nullptr, data, setup))
        return nullptr;
    const double fixedWeight = setup.fixedWeight, threshold = setup.threshold;
    const std::int32_t size = weights ? std::min(levels->GetSize(), weights->GetSize()) : levels->GetSize();
    const double* l = levels->GetData();
    const double* w = weights ? weights->GetData() : nullptr;
    double energy = 0.0;
    derived::LevelHistoryWork* work = derived::SharedWork(data, source);
    // As in CDoseAddFunction, calculated weights bypass the shared sums, which could not notice
    // new contents at the same address.
    if (work && weights && second->GetFunction())
        work = nullptr;
    if (work) {
        // Summed in the pass that the energy averages of the same source and weights share.
        energy = work->Sums(*levels, weights, spans, &setup).exposure;
    } else {
        derived::ForEachIndex(spans, size, [&](std::int32_t i) {
            const double level = l[i];
            if (level == DB_UNDEFINED || level == DB_NO_VALUE || !(level > threshold))
                return;
            // Without weights each sample lasts the fixed weight, which is the logging interval
            // for id 15 and 1.0 for other sources.
            energy += Energy(level, w ? w[i] : fixedWeight, false);
        });
    }
    // Dividing by 1 s instead of the summed duration makes this an exposure: ten samples of 80 dB
    // lasting 1 s each sum to 10^9, which is 90 dB.
    return SetResult(m_pResult, energy > 0 ? Level(energy, 1.0, false) : DB_NO_VALUE);
}

// ---- CLeHistory ----

void CLeHistory::Serialize(platform::Archive& ar)
{
    SerializeOne(ar);
}

std::unique_ptr<CFunction> CLeHistory::Clone(CParamDesc*)
{
    return std::make_unique<CLeHistory>();
}

platform::ArchiveObject* CLeHistory::Evaluate(CParamDesc* source, CParamDesc* second, CInstrumentData* data,
                                              const CMarkerList*, const CParamDef*)
{
    // Kept until FreeResult; a later call does not look at its arguments.
    if (m_pResult)
        return m_pResult.get();
    CHistory<CNumber>* levels = derived::NumberHistory(source);
    if (!levels)
        return nullptr;
    const CHistory<CNumber>* weights = derived::WeightHistory(second);
    double top = 0.0, fixedWeight = 1.0;
    if (!derived::TotalNumber(data, 10, top))
        return nullptr;
    // The logging interval is required only when no weights supply the durations.
    if (!weights && !derived::TotalNumber(data, 4, fixedWeight))
        return nullptr;
    // Unlike ExposureSetupFor, this applies the threshold whatever the id of the source.
    const double threshold = top - kExposureFloor;
    const std::int32_t n = levels->GetSize();
    auto result = std::make_unique<CHistory<CNumber>>();
    result->SetSize(n);
    for (std::int32_t i = 0; i < n; ++i) {
        // A sample without a weight has no duration: nothing to expose.
        if (weights && i >= weights->GetSize()) {
            (*result)[i] = (*levels)[i] == DB_UNDEFINED ? DB_UNDEFINED : DB_NO_VALUE;
            continue;
        }
        (*result)[i] = ExposureLevel((*levels)[i], weights ? (*weights)[i] : fixedWeight, threshold);
    }
    m_pResult = std::move(result);
    return m_pResult.get();
}

// ---- CLeTotal ----

void CLeTotal::Serialize(platform::Archive& ar)
{
    SerializeOne(ar);
}

std::unique_ptr<CFunction> CLeTotal::Clone(CParamDesc*)
{
    return std::make_unique<CLeTotal>();
}

platform::ArchiveObject* CLeTotal::Evaluate(CParamDesc* source, CParamDesc* second, CInstrumentData* data,
                                            const CMarkerList*, const CParamDef*)
{
    // The class has no FreeResult of its own, so the first value stays for the life of the object
    // and a new evaluation needs a clone.
    if (m_pResult)
        return m_pResult.get();
    const CNumber* level = derived::Number(source);
    const CNumber* duration = derived::Number(second);
    double top = 0.0;
    if (!level || !duration || !derived::TotalNumber(data, 10, top))
        return nullptr;
    // The total duration takes the place of the weight, so the same threshold and marker rules
    // apply as for a single sample of CLeHistory.
    return SetResult(m_pResult, ExposureLevel(level->m_value, duration->m_value, top - kExposureFloor));
}

// ---- COverloadAdd ----

std::unique_ptr<CFunction> COverloadAdd::Clone(CParamDesc*)
{
    return std::make_unique<COverloadAdd>();
}

platform::ArchiveObject* COverloadAdd::Evaluate(CParamDesc* source, CParamDesc* second, CInstrumentData* data,
                                                const CMarkerList* ranges, const CParamDef*)
{
    CHistory<CNumber>* values = derived::NumberHistory(source);
    if (!values)
        return nullptr;
    const CHistory<CNumber>* weights = derived::WeightHistory(second);
    Spans spans;
    if (!derived::ResolveRanges(data, ranges, spans))
        return nullptr;
    const std::int32_t size = weights ? std::min(values->GetSize(), weights->GetSize()) : values->GetSize();
    double sum = 0.0, total = 0.0;
    derived::ForEachIndex(spans, size, [&](std::int32_t i) {
        const double v = (*values)[i];
        if (v == DB_UNDEFINED)
            return;
        const double weight = weights ? (*weights)[i] : 1.0;
        // The weight counts before DB_NO_VALUE is tested: the values 10, -327 and -326 with
        // weights 2, 3 and 5 give a total of 5, a sum of 20 and a mean of 4.
        total += weight;
        if (v != DB_NO_VALUE)
            sum += v * weight;
    });
    // No weighted sample at all yields DB_NO_VALUE instead of a division by zero.
    return SetResult(m_pResult, total > 0 ? sum / total : DB_NO_VALUE);
}

// ---- CAddNumbers ----

std::unique_ptr<CFunction> CAddNumbers::Clone(CParamDesc*)
{
    return std::make_unique<CAddNumbers>();
}

platform::ArchiveObject* CAddNumbers::Evaluate(CParamDesc* source, CParamDesc*, CInstrumentData* data,
                                               const CMarkerList* ranges, const CParamDef*)
{
    Spans spans;
    if (!derived::ResolveRanges(data, ranges, spans))
        return nullptr;
    double sum = 0.0;
    // A source of another kind is no failure: the sum stays 0 and is returned as a number. Null is
    // returned only when the ranges cannot be resolved.
    if (source && source->GetKind() == CParamDesc::pkHistory &&
        source->GetSubKind() == CParamDesc::pskNumber) {
        if (CHistory<CNumber>* values = derived::NumberHistory(source))
            derived::ForEachIndex(spans, values->GetSize(), [&](std::int32_t i) { sum += (*values)[i]; });
    }
    return SetResult(m_pResult, sum);
}
