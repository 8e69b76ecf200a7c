/*
 * Turns the caller's ranges and parameters into plain index spans and typed pointers before any
 * summing starts. Failure is reported as false or null; the level functions mostly pass it on as a
 * null result, but read missing weights as an unweighted sum.
 */
#include "derived/function_support.h"

#include "project/instrument_data.h"
#include "project/marker_list.h"
#include "project/param_desc.h"
#include "project/range.h"

namespace derived {

bool ResolveRanges(CInstrumentData* data, const CMarkerList* ranges, Spans& spans)
{
    spans.clear();
    if (ranges) {
        spans.reserve(ranges->GetCount());
        for (const auto& range : *ranges)
            spans.emplace_back(range.start, range.end);
        // An empty list of ranges is a success without spans, so a caller that needs at least one
        // span tests for that itself.
        return true;
    }
    if (!data)
        return false;
    std::int32_t first = 0, last = -1;
    if (!data->GetIndexRange(first, last))
        return false;
    spans.emplace_back(first, last);
    return true;
}

CHistory<CNumber>* NumberHistory(CParamDesc* param)
{
    if (!param)
        return nullptr;
    // The runtime class is compared for equality, so an object of a derived class is refused and
    // the cast below matches the real type.
    platform::ArchiveObject* value = param->GetData();
    if (!value || value->GetRuntimeClass() != ARCHIVE_CLASS(CHistory<CNumber>))
        return nullptr;
    return static_cast<CHistory<CNumber>*>(value);
}

CHistory<CNumber>* WeightHistory(CParamDesc* second)
{
    if (!second || second->GetKind() != CParamDesc::pkHistory ||
        second->GetSubKind() != CParamDesc::pskNumber)
        return nullptr;
    return NumberHistory(second);
}

CNumber* Number(CParamDesc* param)
{
    if (!param)
        return nullptr;
    platform::ArchiveObject* value = param->GetData();
    if (!value || value->GetRuntimeClass() != ARCHIVE_CLASS(CNumber))
        return nullptr;
    return static_cast<CNumber*>(value);
}

bool TotalNumber(CInstrumentData* data, std::int32_t id, double& value)
{
    CNumber* number = nullptr;
    if (!data || !data->GetTotalNumber(CParamDef(id), number) || !number)
        return false;
    value = number->m_value;
    return true;
}

} // namespace derived
