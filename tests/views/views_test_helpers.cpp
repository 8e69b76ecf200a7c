/*
 * Builds measurements in memory: NewData makes one, and the Add functions fill it with totals,
 * time stamps and series. Each value or series is wrapped in its own heap object and handed over
 * by unique_ptr under the CParamDef it belongs to.
 */
#include "views_test_helpers.h"

#include "project/param_desc.h"
#include "values/date_time.h"
#include "values/history.h"
#include "values/number.h"

namespace viewstest {

// The deleter calls ExternalRelease instead of delete, so the measurement goes through its own
// release call when the Data is destroyed.
Data NewData(std::int32_t kind)
{
    return Data(new CInstrumentData(kind), [](CInstrumentData* d) { d->ExternalRelease(); });
}

void AddRegularTime(CInstrumentData& data, double start, double rate, std::int32_t samples)
{
    data.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(start));
    data.AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(rate));
    data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(samples));
    data.AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(1.0));
}

void AddStamps(CInstrumentData& data, const std::vector<double>& stamps, std::int32_t samples, double rate)
{
    auto series = std::make_unique<CHistory<CDateTime>>();
    for (double t : stamps)
        series->Add(CDateTime(t));
    data.AddData(CParamDef(2), CParamDesc::pkHistory, CParamDesc::pskDateTime, std::move(series));
    data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(samples));
    // A negative rate, such as the default -1.0, leaves parameter 4 out, while a rate of 0 is
    // still stored.
    if (rate >= 0.0)
        data.AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(rate));
}

void AddTotal(CInstrumentData& data, const CParamDef& def, double value)
{
    data.AddTotalNumber(def, std::make_unique<CNumber>(value));
}

void AddSeries(CInstrumentData& data, const CParamDef& def, const std::vector<double>& values)
{
    auto series = std::make_unique<CHistory<CNumber>>();
    for (double v : values)
        series->Add(v);
    data.AddData(def, CParamDesc::pkHistory, CParamDesc::pskNumber, std::move(series));
}

CParamDef Level(std::int32_t id)
{
    return CParamDef(id, 2, 3, 2, -327, -327.0, -327.0);
}

} // namespace viewstest
