#include "project/view_panes.h"

#include <utility>

#include "project/instrument_data.h"
#include "project/param_def.h"
#include "project/param_desc.h"

bool HasSpectrumPane(const CInstrumentData& data)
{
    return data.FindParam(CParamDef(0, 0, 0, 0, -100, 327.0, -327.0), CParamDesc::pkAny, CParamDesc::pskSpectrum) !=
           nullptr;
}

bool HasStatisticsPane(const CInstrumentData& data)
{
    return data.FindParam(CParamDef(0, 0, 0, 0, 1327, -1.0, -327.0), CParamDesc::pkAny,
                          CParamDesc::pskStatistic) != nullptr;
}

namespace {
std::function<bool(CInstrumentDoc&)> g_toneTextTableTest;
} // namespace

bool HasToneTextTable(CInstrumentDoc& doc)
{
    return g_toneTextTableTest && g_toneTextTableTest(doc);
}

void SetToneTextTableTest(std::function<bool(CInstrumentDoc&)> test)
{
    g_toneTextTableTest = std::move(test);
}
