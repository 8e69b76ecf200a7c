// Measurements built in memory for the view tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "project/instrument_data.h"
#include "project/param_def.h"

namespace viewstest {

using Data = std::unique_ptr<CInstrumentData, void (*)(CInstrumentData*)>;
Data NewData(std::int32_t kind = 1);

// 2024-03-01 00:00:00 UTC in seconds.
inline constexpr double kStart2024 = 1709251200.0;

// Regular logging: start, log rate, sample count (parameters 2, 4, 12, 13).
void AddRegularTime(CInstrumentData& data, double start, double rate, std::int32_t samples);
// Per-sample stamps (parameter 2 as a series), the count (12) and the log rate (4) when given.
void AddStamps(CInstrumentData& data, const std::vector<double>& stamps, std::int32_t samples,
               double rate = -1.0);
void AddTotal(CInstrumentData& data, const CParamDef& def, double value);
void AddSeries(CInstrumentData& data, const CParamDef& def, const std::vector<double>& values);
// A broadband A-weighted level identity of the id (fast time weighting).
CParamDef Level(std::int32_t id);

} // namespace viewstest
