#include "project/view_panes.h"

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
