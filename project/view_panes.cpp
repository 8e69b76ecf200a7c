#include "project/view_panes.h"

#include <initializer_list>
#include <utility>

#include "project/instrument_data.h"
#include "project/param_def.h"
#include "project/param_desc.h"

namespace {
// Band -100 (all bands) finds whole spectra and single bands; band 1327 every band but -100, so also
// the quantities without a band (-327). Percentile 327.0 finds every percentile but -1.0, and -1.0 the
// quantities over all percentiles.
CParamDesc* FindAnyOf(const CInstrumentData& data, std::int32_t kind, std::int32_t subKind,
                      std::initializer_list<double> percentiles)
{
    for (const std::int32_t band : {-100, 1327})
        for (const double percentile : percentiles)
            if (CParamDesc* found = data.FindParam(CParamDef(0, 0, 0, 0, band, percentile, -327.0), kind, subKind))
                return found;
    return nullptr;
}
} // namespace

CParamDesc* FindAnySpectrum(const CInstrumentData& data, std::int32_t kind)
{
    return FindAnyOf(data, kind, CParamDesc::pskSpectrum, {327.0, -1.0});
}

CParamDesc* FindAnyDistribution(const CInstrumentData& data, std::int32_t kind)
{
    return FindAnyOf(data, kind, CParamDesc::pskStatistic, {-327.0, -1.0});
}

bool HasSpectrumPane(const CInstrumentData& data)
{
    return FindAnySpectrum(data, CParamDesc::pkAny) != nullptr;
}

bool HasStatisticsPane(const CInstrumentData& data)
{
    return FindAnyDistribution(data, CParamDesc::pkAny) != nullptr;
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
