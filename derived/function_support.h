// What the derived-quantity functions share: the index spans to evaluate, typed access to the data of
// the parameters they read, and the energy conversions of the level averages.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/utilities.h"
#include "values/history.h"
#include "values/number.h"

class CParamDesc;
class CInstrumentData;
class CMarkerList;

namespace derived {

// Index spans (start, end, both included) in the order of the marked ranges.
using Spans = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The spans of the ranges, or without ranges the measurement's first to last index. False when neither
// ranges nor data are given, or when the data have no index range.
bool ResolveRanges(CInstrumentData* data, const CMarkerList* ranges, Spans& spans);

// The parameter's value as a history of numbers, or null when it is none.
CHistory<CNumber>* NumberHistory(CParamDesc* param);
// The weights: the second source's history when it is a history of numbers (kind 1, sub-kind 5).
CHistory<CNumber>* WeightHistory(CParamDesc* second);
// The parameter's value as a number, or null.
CNumber* Number(CParamDesc* param);
// A total number of the measurement by its identity.
bool TotalNumber(CInstrumentData* data, std::int32_t id, double& value);

// Visits every index of the spans that lies inside [0, size).
template <class F> void ForEachIndex(const Spans& spans, std::int32_t size, F&& visit)
{
    for (const auto& [start, end] : spans) {
        const std::int32_t from = start < 0 ? 0 : start;
        const std::int32_t to = end >= size ? size - 1 : end;
        for (std::int32_t i = from; i <= to; ++i)
            visit(i);
    }
}

// Visits the part of every span that lies inside [0, size) as (from, to), both included; hot loops run
// inside with their sums in locals, where a sum captured by a per-index visitor would go through memory.
template <class F> void ForEachSpan(const Spans& spans, std::int32_t size, F&& visit)
{
    for (const auto& [start, end] : spans) {
        const std::int32_t from = start < 0 ? 0 : start;
        const std::int32_t to = end >= size ? size - 1 : end;
        if (from <= to)
            visit(from, to);
    }
}

// w × 10^(L/10): exactly, or through the level-code table.
inline double Energy(double level, double weight, bool table)
{
    if (table)
        return LevelToEnergy(level, weight, true);
    return weight * std::pow(10.0, 0.1 * level);
}
// q / log10(2) to eight decimals for the exchange rates 4 and 5 (the rate 3 uses exactly 10).
inline constexpr double kFactorQ4 = 13.28771238;
inline constexpr double kFactorQ5 = 16.60964047;

// The energy of a level at the exchange rate 3, 4 or 5 on the exact path: 10^(0.1 L), 10^(L / 13.28771238)
// or 10^(L / 16.60964047); 0 for any other rate.
inline double RateEnergy(int rate, double level)
{
    if (rate == 3)
        return std::pow(10.0, 0.1 * level);
    if (rate == 4)
        return std::pow(10.0, level / kFactorQ4);
    if (rate == 5)
        return std::pow(10.0, level / kFactorQ5);
    return 0.0;
}

inline double Level(double energy, double duration, bool table)
{
    return EnergyToLevel(energy, duration, table);
}

// A result number created on first use and overwritten afterwards.
inline CNumber* SetResult(std::unique_ptr<CNumber>& result, double value)
{
    if (!result)
        result = std::make_unique<CNumber>();
    result->m_value = value;
    return result.get();
}

} // namespace derived
