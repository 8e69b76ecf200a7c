/*
 * Turns a source parameter and a list of ranges into one result: an extreme, a distribution, a
 * percentile level, a duration or a test for undefined samples. The Evaluate methods that work on
 * ranges first resolve them to index spans, return null when that fails, and then walk the spans.
 * Results computed here belong to the function object, so a later Evaluate may overwrite or drop
 * what an earlier one returned. Extremes and distributions can be taken from level counts shared
 * within a measurement instead of from the samples, and both ways have to give the same result.
 */
#include "derived/statistic_functions.h"

#include <bit>
#include <cfloat>
#include <cmath>

#include "project/instrument_data.h"
#include "project/param_desc.h"
#include "values/date_time.h"
#include "values/db_value.h"
#include "derived/function_support.h"
#include "derived/level_history_work.h"
#include "values/statistic_accumulator.h"

using derived::SetResult;
using derived::Spans;

IMPLEMENT_ARCHIVE_SERIAL(CCopyFunction, CFunction, platform::kVersionableSchema | CCopyFunction::kSchema)
IMPLEMENT_ARCHIVE_SERIAL(CChkForNDEF, CFunction, platform::kVersionableSchema | CChkForNDEF::kSchema)
IMPLEMENT_ARCHIVE_SERIAL(CMinMaxFunction, CFunction, platform::kVersionableSchema | CMinMaxFunction::kSchema)
IMPLEMENT_ARCHIVE_SERIAL(CMaxFunction, CMinMaxFunction, platform::kVersionableSchema | 1)
IMPLEMENT_ARCHIVE_SERIAL(CMinFunction, CMinMaxFunction, platform::kVersionableSchema | 1)
IMPLEMENT_ARCHIVE_SERIAL(CGetStatistic, CFunction, platform::kVersionableSchema | CGetStatistic::kSchema)
IMPLEMENT_ARCHIVE_SERIAL(CGetLnValue, CFunction, platform::kVersionableSchema | CGetLnValue::kSchema)
IMPLEMENT_ARCHIVE_SERIAL(CGetLnHistory, CFunction, platform::kVersionableSchema | CGetLnHistory::kSchema)
IMPLEMENT_ARCHIVE_SERIAL(CGetElapsedTime, CFunction, platform::kVersionableSchema | CGetElapsedTime::kSchema)

namespace {

// Limits of the measuring range beyond this many dB are not taken: they would make classes without end.
constexpr double kLimitBound = 10000.0;

// NaN and the infinities fail the first test. A limit refused here leaves the one a fresh
// CStatistic starts with.
bool UsableLimit(double limit)
{
    return std::isfinite(limit) && std::fabs(limit) <= kLimitBound;
}

// How many distributions ahead of the one being added their counts are fetched.
constexpr std::int32_t kPrefetchAhead = 4;

// Steps through the block 64 bytes, that is 16 counts, at a time: a block of 100 counts takes 400
// bytes and is fetched with 7 requests, at offsets 0 to 384. An empty block asks for nothing.
void PrefetchCounts(const CStatistic& statistic)
{
    const std::vector<std::uint32_t>& block = statistic.GetCounts().GetBlock();
    const char* at = reinterpret_cast<const char*>(block.data());
    const std::size_t bytes = block.size() * sizeof(std::uint32_t);
    for (std::size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(at + offset);
}

// Takes every sample from..to that beats the running extreme, in index order. Blocks of samples of
// which none beats it are passed over after one test each, so the extreme stays in a register.
template <class Beats>
double ScanExtreme(const double* l, std::int32_t from, std::int32_t to, double extreme, Beats beats)
{
    // With from 0 and to 18 the blocks are 0..7 and 8..15, and the last loop takes 16..18. A span
    // shorter than 8 samples goes through the last loop alone.
    constexpr std::int32_t kBlock = 8;
    std::int32_t i = from;
    for (; to - i + 1 >= kBlock; i += kBlock) {
        bool any = false;
        // Every sample of the block is tested against the same extreme, without an early exit, so
        // no iteration waits for the result of the one before.
        for (std::int32_t k = 0; k < kBlock; ++k)
            any |= beats(l[i + k], extreme);
        if (!any)
            continue;
        // The block is read again because the extreme moves inside it: with 60 so far and samples
        // 62, 61, 65, the first test passes all three, but only 62 and then 65 are taken here. An
        // equal sample does not beat the extreme, so the earliest one stays, which matters for the
        // sign of a zero.
        for (std::int32_t k = 0; k < kBlock; ++k)
            if (beats(l[i + k], extreme))
                extreme = l[i + k];
    }
    for (; i <= to; ++i)
        if (beats(l[i], extreme))
            extreme = l[i];
    return extreme;
}

// The extreme of the samples counted by level code: the highest (lowest, -326 aside) code present
// against the samples without a code taken in index order, as the scan over the samples takes them.
// False where only the order of the samples decides (a 0.0 with a code against a -0.0 without one).
bool CountedExtreme(const derived::CodeCounts& counts, bool maximum, double start, double& extreme)
{
    // Both candidates begin at the caller's start value. If no sample takes part they are still
    // equal bit for bit, start is handed back with true, and the caller reads it as "no extreme".
    double coded = start;
    if (maximum) {
        // The counts are in ascending order of code, so the highest level is at the back and the
        // search for the minimum can stop at the first defined level. Undefined samples are not
        // left out of the maximum, just as the scan does not leave them out.
        if (!counts.counts.empty())
            coded = derived::CodeLevel(counts.counts.back().first);
    } else {
        for (const auto& [code, n] : counts.counts)
            if (const double level = derived::CodeLevel(code); level != DB_UNDEFINED) {
                coded = level;
                break;
            }
    }
    double odd = start;
    // The comparisons are the ones the scan uses, so a NaN never wins and an undefined sample
    // can't become the minimum.
    for (const double v : counts.odd)
        if (maximum ? v > odd : v < odd && v != DB_UNDEFINED)
            odd = v;
    if (maximum ? odd > coded : odd < coded)
        extreme = odd;
    else if (maximum ? coded > odd : coded < odd)
        extreme = coded;
    else if (std::bit_cast<std::uint64_t>(coded) == std::bit_cast<std::uint64_t>(odd))
        extreme = coded;
    else
        return false;
    return true;
}

// Adds count samples of one level, as count calls of CStatistic::AddSample would.
void AddSamples(CStatistic& statistic, double level, std::uint32_t count)
{
    // The total takes in samples outside the limits too; below, each sample also goes to exactly
    // one of above, below or a class.
    statistic.m_total = WrapAddCount(statistic.m_total, count);
    if (level >= statistic.m_upperLimit) {
        statistic.m_above = WrapAddCount(statistic.m_above, count);
    } else if (level >= statistic.m_lowerLimit) {
        const double width = statistic.m_classWidth * 0.1;
        // Span is the width of the range in classes. With limits 20 and 100 and a width of 1 dB it
        // is 80, and a level of 63.4 gives index 43.4, which the cast cuts to class 43.
        const double span = (statistic.m_upperLimit - statistic.m_lowerLimit) / width;
        double index = (level - statistic.m_lowerLimit) / width;
        // A level just under the upper limit can be rounded up to the span by the division. It
        // then belongs to the last class: 79 for a span of 80, or 2 for a span of 2.5.
        if (index >= span)
            index = std::ceil(span) - 1.0;
        // The test is made on the double because casting one that is out of range to an integer is
        // undefined. A class width of 0 gives an infinite or NaN index, which fails here and is
        // counted as above.
        if (index >= 0.0 && index < CStatistic::kMaxClassIndex) {
            const auto at = static_cast<std::int32_t>(index);
            statistic.SetClassCount(at, statistic.GetClassCountAt(at) + count);
        } else {
            statistic.m_above = WrapAddCount(statistic.m_above, count);
        }
    } else {
        statistic.m_below = WrapAddCount(statistic.m_below, count);
    }
}

// The samples of the spans by level code: every level once with its count, then the levels without a
// code one by one. The counts come out as adding each sample in index order gives them: a class store
// holds the block from the lowest to the highest class given a count, whatever the order.
void AddCountedSamples(CStatistic& statistic, const derived::CodeCounts& counts)
{
    // No code is passed over, not even that of undefined samples, because adding sample by sample
    // takes them as well.
    for (const auto& [code, n] : counts.counts)
        AddSamples(statistic, derived::CodeLevel(code), n);
    for (const double level : counts.odd)
        statistic.AddSample(level);
}

} // namespace

// ---- CCopyFunction ----

std::unique_ptr<CFunction> CCopyFunction::Clone(CParamDesc*)
{
    return std::make_unique<CCopyFunction>();
}

// Hands out the source's own object, so nothing is computed or owned here. The busy flag is set
// around GetData because that call may lead back to this function; the inner call then returns
// null instead of recursing without end.
platform::ArchiveObject* CCopyFunction::Evaluate(CParamDesc* source, CParamDesc*, CInstrumentData*,
                                                 const CMarkerList* ranges, const CParamDef* target)
{
    if (!source || m_bBusy)
        return nullptr;
    m_bBusy = true;
    platform::ArchiveObject* value = source->GetData(ranges, target);
    m_bBusy = false;
    return value;
}

// ---- CChkForNDEF ----

std::unique_ptr<CFunction> CChkForNDEF::Clone(CParamDesc*)
{
    return std::make_unique<CChkForNDEF>();
}

// The search ends at the first undefined sample. Spans are clipped to the history first, so a span
// wholly outside it adds nothing and an empty history gives 0.
platform::ArchiveObject* CChkForNDEF::Evaluate(CParamDesc* source, CParamDesc*, CInstrumentData* data,
                                               const CMarkerList* ranges, const CParamDef*)
{
    CHistory<CNumber>* levels = derived::NumberHistory(source);
    Spans spans;
    if (!levels || !derived::ResolveRanges(data, ranges, spans))
        return nullptr;
    double result = 0.0;
    for (const auto& [start, end] : spans) {
        const std::int32_t from = std::max(start, 0), to = std::min(end, levels->GetSize() - 1);
        // A result other than 0 doubles as the stop signal, for this loop and for the one over the
        // spans.
        for (std::int32_t i = from; i <= to && result == 0.0; ++i)
            if ((*levels)[i] == DB_UNDEFINED)
                result = DB_UNDEFINED;
        if (result != 0.0)
            break;
    }
    return SetResult(m_pResult, result);
}

// ---- CMinMaxFunction ----

void CMinMaxFunction::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring())
        ar << m_nSelector;
    else
        ar >> m_nSelector;
}

std::unique_ptr<CFunction> CMinMaxFunction::Clone(CParamDesc*)
{
    return std::make_unique<CMinMaxFunction>(m_nSelector);
}

// The inherited Clone would make a plain CMinMaxFunction, and the copy would be archived under
// that class. The selector is copied because reading an archive may have replaced the one set by
// the constructor.
std::unique_ptr<CFunction> CMaxFunction::Clone(CParamDesc*)
{
    auto clone = std::make_unique<CMaxFunction>();
    clone->m_nSelector = m_nSelector;
    return clone;
}

std::unique_ptr<CFunction> CMinFunction::Clone(CParamDesc*)
{
    auto clone = std::make_unique<CMinFunction>();
    clone->m_nSelector = m_nSelector;
    return clone;
}

// Tries the shared counts first and falls back to the scan when there are none or they can't
// decide. For samples -326, 61.2 and 58.4 the maximum is 61.2 and the minimum 58.4; if all are
// -326, the maximum is -326 and the minimum DB_NO_VALUE. A selector other than 0 or 1 also gives
// DB_NO_VALUE.
platform::ArchiveObject* CMinMaxFunction::Evaluate(CParamDesc* source, CParamDesc*, CInstrumentData* data,
                                                   const CMarkerList* ranges, const CParamDef*)
{
    CHistory<CNumber>* levels = derived::NumberHistory(source);
    Spans spans;
    if (!levels || !derived::ResolveRanges(data, ranges, spans))
        return nullptr;
    const double* l = levels->GetData();
    double extreme = DB_NO_VALUE;
    if (m_nSelector == 0 || m_nSelector == 1) {
        // From the levels counted for the ranges when a measurement shares them and has coded this
        // history already (coding it for one extreme costs more than the scan below).
        double counted = 0.0;
        const double start = m_nSelector == 0 ? -DBL_MAX : DBL_MAX;
        // HasCodes is asked before Counts, so that a history not coded yet goes to the scan. When
        // CountedExtreme returns false, its output is not used.
        if (derived::LevelHistoryWork* work = derived::SharedWork(data, source);
            work && work->HasCodes(*levels) &&
            CountedExtreme(work->Counts(*levels, spans), m_nSelector == 0, start, counted))
            return SetResult(m_pResult, counted != start ? counted : DB_NO_VALUE);
    }
    if (m_nSelector == 0) {
        double maximum = -DBL_MAX;
        // The extreme is carried from span to span, so the result is one value over all ranges,
        // not one for each.
        derived::ForEachSpan(spans, levels->GetSize(), [&](std::int32_t from, std::int32_t to) {
            maximum = ScanExtreme(l, from, to, maximum, [](double v, double m) { return v > m; });
        });
        if (maximum != -DBL_MAX)
            extreme = maximum;
    } else if (m_nSelector == 1) {
        double minimum = DBL_MAX;
        derived::ForEachSpan(spans, levels->GetSize(), [&](std::int32_t from, std::int32_t to) {
            minimum = ScanExtreme(l, from, to, minimum,
                                  [](double v, double m) { return v < m && v != DB_UNDEFINED; });
        });
        if (minimum != DBL_MAX)
            extreme = minimum;
    }
    return SetResult(m_pResult, extreme);
}

// ---- CGetStatistic ----

void CGetStatistic::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring())
        ar << m_nWord;
    else
        ar >> m_nWord;
}

std::unique_ptr<CFunction> CGetStatistic::Clone(CParamDesc*)
{
    return std::make_unique<CGetStatistic>(m_nWord);
}

// Null means that the ranges can't be resolved, a needed number or history is absent, or
// distributions don't fit together. A missing source, or one that is neither numbers nor
// distributions, gives an empty distribution instead.
platform::ArchiveObject* CGetStatistic::Evaluate(CParamDesc* source, CParamDesc*, CInstrumentData* data,
                                                 const CMarkerList* ranges, const CParamDef*)
{
    Spans spans;
    if (!derived::ResolveRanges(data, ranges, spans))
        return nullptr;
    // An existing result is cleared in place and keeps its address, so a pointer returned earlier
    // now sees the new contents. Without the clearing, samples would pile up from call to call.
    if (m_pResult)
        *m_pResult = CStatistic();
    else
        m_pResult = std::make_unique<CStatistic>();
    if (!source)
        return m_pResult.get();
    if (source->GetSubKind() == CParamDesc::pskNumber) {
        double interval = 0.0;
        CHistory<CNumber>* levels = derived::NumberHistory(source);
        // The interval is required, unlike the two limits below. On failure the half-prepared
        // result is dropped, so that no later caller finds it.
        if (!derived::TotalNumber(data, 4, interval) || !levels) {
            m_pResult.reset();
            return nullptr;
        }
        m_pResult->m_loggingInterval = interval;
        // The width is in tenths of a dB: 10 gives classes of 1 dB.
        m_pResult->m_classWidth = 10;
        double limit = 0.0;
        // The limits are rounded outwards to whole dB, so that rounding never cuts the range: 23.7
        // becomes 23 and 130.2 becomes 131. They have to be set before the first sample is added,
        // since they decide its class.
        if (derived::TotalNumber(data, 9, limit) && UsableLimit(limit))
            m_pResult->m_lowerLimit = std::floor(limit);
        if (derived::TotalNumber(data, 10, limit) && UsableLimit(limit))
            m_pResult->m_upperLimit = std::ceil(limit);
        // The distribution is refilled from the levels counted once per set of spans (every
        // percentile level of the same ranges asks for it again).
        if (derived::LevelHistoryWork* work = derived::SharedWork(data, source))
            AddCountedSamples(*m_pResult, work->Counts(*levels, spans));
        else
            derived::ForEachIndex(spans, levels->GetSize(),
                                  [&](std::int32_t i) { m_pResult->AddSample((*levels)[i]); });
    } else if (source->GetSubKind() == CParamDesc::pskStatistic) {
        platform::ArchiveObject* value = source->GetData();
        if (!value || !value->IsKindOf(ARCHIVE_CLASS(CHistory<CStatistic>)))
            return m_pResult.get();
        auto* statistics = static_cast<CHistory<CStatistic>*>(value);
        // Distributions that can't be summed raise CStatNotCompatible. The partial sum is then
        // thrown away, as it would cover only some of the samples.
        try {
            CStatisticAccumulator accumulator(*m_pResult);
            // Each distribution's counts lie in their own allocation, out of the hardware's stride
            // prefetching: the counts a few distributions ahead are asked for while this one is added.
            const std::int32_t size = statistics->GetSize();
            derived::ForEachSpan(spans, size, [&](std::int32_t from, std::int32_t to) {
                for (std::int32_t i = from; i <= to; ++i) {
                    // Near the end of a span nothing is fetched ahead, which keeps the index
                    // inside the history.
                    if (i + kPrefetchAhead <= to)
                        PrefetchCounts((*statistics)[i + kPrefetchAhead]);
                    accumulator.Add((*statistics)[i]);
                }
            });
            // Called once after the last span, so all ranges go into one sum.
            accumulator.Finish();
        } catch (const CStatistic::CStatNotCompatible&) {
            m_pResult.reset();
            return nullptr;
        }
    }
    return m_pResult.get();
}

// ---- CGetLnValue ----

std::unique_ptr<CFunction> CGetLnValue::Clone(CParamDesc*)
{
    return std::make_unique<CGetLnValue>();
}

// Asks the source for its distribution over the same ranges and reads the level from it. The
// target is not passed on: its percentile is applied here, to whatever distribution comes back.
// The busy flag stops a source that leads back here, which then yields null.
platform::ArchiveObject* CGetLnValue::Evaluate(CParamDesc* source, CParamDesc*, CInstrumentData*,
                                               const CMarkerList* ranges, const CParamDef* target)
{
    if (!target || target->Percentile == DB_NO_VALUE || !source || m_bBusy)
        return nullptr;
    m_bBusy = true;
    platform::ArchiveObject* value = source->GetData(ranges, nullptr);
    m_bBusy = false;
    if (!value || !value->IsKindOf(ARCHIVE_CLASS(CStatistic)))
        return nullptr;
    return SetResult(m_pResult, static_cast<CStatistic*>(value)->GetLevelAtPercent(target->Percentile));
}

// ---- CGetLnHistory ----

void CGetLnHistory::Serialize(platform::Archive& ar)
{
    std::int32_t one = 1;
    if (ar.IsStoring())
        ar << one;
    else
        ar >> one;
}

// m_pCurrent points into the cache, so both are cleared together. Histories returned before are
// destroyed by this.
void CGetLnHistory::FreeResult()
{
    m_cache.clear();
    m_pCurrent = nullptr;
}

std::unique_ptr<CFunction> CGetLnHistory::Clone(CParamDesc* owner)
{
    // The function cloned (a creator's prototype) keeps the owner of its newest copy too.
    m_pOwner = owner;
    return std::make_unique<CGetLnHistory>(owner);
}

// Takes the distributions from the source or, without one, from the measurement for the target's
// band. It works out the level for the whole history, since the ranges play no part, and keeps it
// for the next request.
platform::ArchiveObject* CGetLnHistory::Evaluate(CParamDesc* source, CParamDesc*, CInstrumentData* data,
                                                 const CMarkerList*, const CParamDef* target)
{
    if (!target)
        return nullptr;
    const double percentage = target->Percentile;
    // Written as negated comparisons so that a NaN is refused too; 0 and 100 themselves are also
    // refused.
    if (!(percentage > 0) || !(percentage < 100))
        return nullptr;
    const double band = target->Band;
    CHistory<CStatistic>* statistics = nullptr;
    if (source) {
        if (source->GetKind() != CParamDesc::pkHistory || source->GetSubKind() != CParamDesc::pskStatistic)
            return nullptr;
        platform::ArchiveObject* value = source->GetData();
        if (value && value->IsKindOf(ARCHIVE_CLASS(CHistory<CStatistic>)))
            statistics = static_cast<CHistory<CStatistic>*>(value);
    } else {
        if (target->Band < -21 || target->Band > 49 || !data)
            return nullptr;
        CParamDef distribution = *target;
        // The percentile is cleared in a copy of the target, so that the lookup is for the
        // distributions themselves and the caller's definition stays as it was.
        distribution.Percentile = DB_NO_VALUE;
        data->GetHistoryStatistic(distribution, statistics);
    }
    if (!statistics)
        return nullptr;
    // Only percentage and band are compared, not the distributions behind them. After these
    // change, FreeResult has to be called or the old levels are returned.
    for (Entry& entry : m_cache)
        if (entry.percentage == percentage && entry.band == band) {
            m_pCurrent = entry.history.get();
            return m_pCurrent;
        }
    auto history = std::make_unique<CHistory<CNumber>>();
    history->SetSize(statistics->GetSize());
    for (std::int32_t i = 0; i < statistics->GetSize(); ++i) {
        const CStatistic statistic((*statistics)[i]);
        (*history)[i] = statistic.GetLevelAtPercent(percentage);
    }
    // Entries hold their history through a pointer, so growth of the vector leaves histories
    // handed out earlier where they are.
    m_cache.push_back({percentage, band, std::move(history)});
    m_pCurrent = m_cache.back().history.get();
    return m_pCurrent;
}

// ---- CGetElapsedTime ----

std::unique_ptr<CFunction> CGetElapsedTime::Clone(CParamDesc*)
{
    return std::make_unique<CGetElapsedTime>();
}

// The meaning of the second parameter depends on the source. Without a source it is the duration
// of one sample and is required; with time stamps it is the duration of the last sample and may be
// missing. A source of another kind, or one without usable data, gives 0 seconds.
platform::ArchiveObject* CGetElapsedTime::Evaluate(CParamDesc* source, CParamDesc* second,
                                                   CInstrumentData* data, const CMarkerList* ranges,
                                                   const CParamDef*)
{
    Spans spans;
    if (!derived::ResolveRanges(data, ranges, spans))
        return nullptr;
    const CNumber* secondNumber = derived::Number(second);
    double seconds = 0.0;
    if (!source) {
        if (!secondNumber)
            return nullptr;
        // Both ends count: samples 0 to 9 at 0.125 s make 1.25 s. The ends become doubles before
        // the subtraction, so extreme indices can't overflow.
        for (const auto& [start, end] : spans)
            seconds += (double(end) - double(start) + 1.0) * secondNumber->m_value;
    } else if (source->GetKind() == CParamDesc::pkHistory && source->GetSubKind() == CParamDesc::pskNumber) {
        if (CHistory<CNumber>* durations = derived::NumberHistory(source))
            derived::ForEachIndex(spans, durations->GetSize(),
                                  [&](std::int32_t i) { seconds += (*durations)[i]; });
    } else if (source->GetKind() == CParamDesc::pkHistory &&
               source->GetSubKind() == CParamDesc::pskDateTime) {
        platform::ArchiveObject* value = source->GetData();
        if (value && value->IsKindOf(ARCHIVE_CLASS(CHistory<CDateTime>))) {
            auto* stamps = static_cast<CHistory<CDateTime>*>(value);
            const std::int32_t last = stamps->GetSize() - 1;
            // The pair is taken by value, so clipping leaves the spans as they were. With no time
            // stamps last is -1 and every span is passed over.
            for (auto [start, end] : spans) {
                // Ranges outside the time stamps (a damaged project) are cut to them.
                start = std::max(start, 0);
                end = std::min(end, last);
                if (start > end)
                    continue;
                // A stamp marks where a sample begins, so a span lasts until the stamp after its
                // end. With ten stamps 1 s apart, samples 2 to 5 give stamp 6 minus stamp 2, or 4
                // s. Samples 2 to 9 have no following stamp: stamp 9 minus stamp 2 gives 7 s, and
                // the second parameter adds the last sample's duration.
                const std::int32_t stop = end == last ? end : end + 1;
                const CZRTimeSpan span = (*stamps)[stop].GetTime() - (*stamps)[start].GetTime();
                seconds += static_cast<double>(span.GetTotalMilliseconds()) * 0.001;
                if (end == last && secondNumber)
                    seconds += secondNumber->m_value;
            }
        }
    }
    return SetResult(m_pResult, seconds);
}
