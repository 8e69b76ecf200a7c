// A small measurement for the derived-quantity tests: a time axis, level and duration histories and
// marked ranges.
#pragma once

#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "project/instrument_data.h"
#include "project/marker_list.h"
#include "project/param_desc.h"
#include "project/range.h"
#include "values/history.h"
#include "values/number.h"

namespace functiontest {

struct Measurement {
    explicit Measurement(std::int32_t dataKind = 0)
        : data(new CInstrumentData(dataKind), [](CInstrumentData* d) { d->ExternalRelease(); })
    {
    }

    // The logging interval (4) and the sample count (12).
    void TimeAxis(double rate, std::int32_t samples)
    {
        data->AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(rate));
        data->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(samples));
    }
    void Total(std::int32_t id, double value)
    {
        data->AddTotalNumber(CParamDef(id), std::make_unique<CNumber>(value));
    }

    // A stored history of numbers with the identity and the values.
    CParamDesc* History(const CParamDef& def, const std::vector<double>& values)
    {
        CParamDesc* param = data->AddParam(def, CParamDesc::pkHistory, CParamDesc::pskNumber);
        auto* history = static_cast<CHistory<CNumber>*>(param->GetData());
        history->SetSize(static_cast<std::int32_t>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            (*history)[static_cast<std::int32_t>(i)] = values[i];
        return param;
    }

    std::unique_ptr<CInstrumentData, void (*)(CInstrumentData*)> data;
};

// A list of ranges as given, without merging.
inline std::unique_ptr<CMarkerList> Ranges(std::initializer_list<std::pair<int, int>> spans)
{
    auto list = std::make_unique<CMarkerList>();
    for (const auto& [start, end] : spans)
        list->AddTail(CRange(start, end));
    return list;
}

// The value of a number result, or NaN for null.
inline double Value(platform::ArchiveObject* result)
{
    auto* number = dynamic_cast<CNumber*>(result);
    return number ? number->m_value : std::numeric_limits<double>::quiet_NaN();
}

} // namespace functiontest
