// Spectra assembled from band parameters: totals over the ranges, band histories, percentile spectra
// per set of ranges, and the history of spectra.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/values/function_test_helpers.h"
#include "derived/level_functions.h"
#include "derived/pseudo_spec_func.h"
#include "values/number.h"
#include "values/pseudo_spectrum_history.h"
#include "values/spectrum.h"
#include "values/statistic.h"
#include "derived/statistic_functions.h"
#include "derived/total_spec_func.h"

using namespace functiontest;

namespace {

// Third-octave band b of quantity id.
CParamDef Band(std::int32_t id, std::int32_t band, double percentile = -327.0)
{
    // The fixed 4 is the band type that GetType later reports for an assembled spectrum. A
    // percentile of -327.0 means that none is asked for, and tests that want L50 pass 50.0
    // instead.
    return CParamDef(id, percentile, 0, 0, 4, band);
}

// Registers a spectrum parameter whose value is worked out from the band parameters in m. Callers
// pass band -100 in def, which no real band uses here, so the definition names the spectrum as a
// whole.
CParamDesc* Spectrum(Measurement& m, const CParamDef& def, std::int32_t kind)
{
    // The prototype ends with this function, so the returned parameter can rely only on the clone
    // made while it was added.
    CTotalSpecFunc prototype;
    CParamDesc* param = m.data->AddFunctionParam(def, kind, CParamDesc::pskSpectrum, prototype);
    return param;
}

} // namespace

TEST(SpectrumFunctions, TotalSpectrumOfBandTotalsLeavesMissingBandsEmpty)
{
    Measurement m;
    m.TimeAxis(1.0, 2);
    // Band 11 is left out on purpose. The spectrum runs from band 10 to band 13, which gives 13 -
    // 10 + 1 = 4 slots, and slot 1 has to show -327.0 and not 0 or the level of a neighbour.
    for (int band : {10, 12, 13})
        m.data->AddTotalNumber(Band(15, band), std::make_unique<CNumber>(40.0 + band));
    CParamDesc* param = Spectrum(m, Band(15, -100), CParamDesc::pkTotal);
    auto* spectrum = dynamic_cast<CSpectrum*>(param->GetData());
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(spectrum->GetFirstBand(), 10);
    EXPECT_EQ(spectrum->GetType(), 4);
    ASSERT_EQ(spectrum->GetSize(), 4);
    EXPECT_EQ(spectrum->GetAt(0), 50.0);
    EXPECT_EQ(spectrum->GetAt(1), -327.0);
    EXPECT_EQ(spectrum->GetAt(3), 53.0);
    // An empty list of ranges is not the same as a null pointer: null stands for the whole
    // measurement, while an empty list selects nothing and gives no spectrum.
    CMarkerList none;
    EXPECT_EQ(param->GetData(&none), nullptr);
}

TEST(SpectrumFunctions, BandHistoriesGiveAveragesAndExtremesOverTheRanges)
{
    Measurement m;
    m.TimeAxis(1.0, 4);
    // Quantity 15 is averaged and quantity 17 takes the maximum, so the same levels under both ids
    // show which rule was applied.
    m.History(Band(15, 20), {60, 70, 80, 90});
    m.History(Band(17, 20), {60, 70, 80, 90});
    m.History(Band(17, 21), {65, 55, 75, 50});
    // Ranges include both ends, so {1, 2} selects samples 1 and 2, the levels 70 and 80 in band
    // 20.
    auto ranges = Ranges({{1, 2}});
    CParamDesc* average = Spectrum(m, Band(15, -100), CParamDesc::pkTotal);
    auto* a = dynamic_cast<CSpectrum*>(average->GetData(ranges.get()));
    ASSERT_NE(a, nullptr);
    // The average is taken over energies, not over decibels: 70 dB is 1e7 and 80 dB is 1e8, their
    // mean is 5.5e7, and that is about 77.4 dB where a plain mean would give 75.
    EXPECT_DOUBLE_EQ(a->GetAt(0), 10.0 * std::log10((1e7 + 1e8) / 2));
    CParamDesc* maximum = Spectrum(m, Band(17, -100), CParamDesc::pkTotal);
    auto* b = dynamic_cast<CSpectrum*>(maximum->GetData(ranges.get()));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->GetSize(), 2);
    EXPECT_EQ(b->GetAt(0), 80.0);
    // Band 21 holds 55 and 75 within the range. Its 65 at sample 0 lies outside and plays no part.
    EXPECT_EQ(b->GetAt(1), 75.0);
    // Without ranges: the whole measurement, into the same spectrum.
    EXPECT_EQ(maximum->GetData(), b);
    // The earlier values had to be checked before the call without ranges, because that call
    // overwrites the object b points to. Sample 3 now counts, which raises band 20 from 80 to 90.
    EXPECT_EQ(b->GetAt(0), 90.0);
}

TEST(SpectrumFunctions, PercentileSpectraAreKeptPerRanges)
{
    Measurement m;
    m.TimeAxis(1.0, 4);
    for (int band : {5, 6}) {
        CParamDesc* levels = m.History(Band(15, band), {40, 50, 60, 70});
        CGetStatistic prototype;
        // A percentile cannot be read from the level history directly, so each band also gets a
        // distribution parameter with that history as its source.
        m.data->AddFunctionParam(Band(15, band), CParamDesc::pkTotal, CParamDesc::pskStatistic, prototype,
                                 levels);
    }
    // Totals 9 and 10 bound the classes of the distributions. 20 and 120 enclose all levels used
    // here, so none falls below or above the classes.
    m.Total(9, 20.0);
    m.Total(10, 120.0);
    CParamDesc* param = Spectrum(m, Band(15, -100, 50.0), CParamDesc::pkTotal);
    const CParamDef target = Band(15, -100, 50.0);
    // The early range covers 40 and 50 and the late one 60 and 70, so their L50 values cannot
    // coincide.
    auto early = Ranges({{0, 1}});
    auto late = Ranges({{2, 3}});
    auto* a = dynamic_cast<CSpectrum*>(param->GetData(early.get(), &target));
    ASSERT_NE(a, nullptr);
    // The level is copied out before the late spectrum is requested. Comparing with the copy at
    // the end shows whether that request wrote into the early spectrum.
    const double earlyL50 = a->GetAt(0);
    auto* b = dynamic_cast<CSpectrum*>(param->GetData(late.get(), &target));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_GT(b->GetAt(0), earlyL50);
    // Asking again with the early ranges returns the same object with its level unchanged, so a
    // caller may hold spectra of several ranges side by side.
    EXPECT_EQ(param->GetData(early.get(), &target), a);
    EXPECT_EQ(a->GetAt(0), earlyL50);
}

// Band totals that are themselves derived enter the spectrum as they stand, whatever the ranges.
TEST(SpectrumFunctions, BandTotalsAreTakenAsTheyStand)
{
    Measurement m;
    m.TimeAxis(1.0, 2);
    for (int band : {10, 11}) {
        // The levels are stored under quantity 20, so quantity 15 exists for these bands only as a
        // derived total and there is no history of it to read over the ranges.
        CParamDesc* levels = m.History(Band(20, band), {60, 70});
        CDoseAddFunction prototype(3);
        m.data->AddFunctionParam(Band(15, band), CParamDesc::pkTotal, CParamDesc::pskNumber, prototype,
                                 levels);
    }
    CParamDesc* param = Spectrum(m, Band(15, -100), CParamDesc::pkTotal);
    CParamDesc* band10 = m.data->FindParam(Band(15, 10), CParamDesc::pkTotal, CParamDesc::pskNumber);
    ASSERT_NE(band10, nullptr);
    auto* own = dynamic_cast<CNumber*>(band10->GetData());
    ASSERT_NE(own, nullptr);
    const double whole = own->m_value; // over both samples, above the first sample's 60
    // Only the first sample is selected. A total recomputed over it would rest on the 60 alone,
    // and the 60.5 limit below tells that apart from the total over both samples.
    auto first = Ranges({{0, 0}});
    auto* spectrum = dynamic_cast<CSpectrum*>(param->GetData(first.get()));
    ASSERT_NE(spectrum, nullptr);
    EXPECT_GT(whole, 60.5);
    EXPECT_EQ(spectrum->GetAt(0), whole);
}

// Built from the band parameters themselves; a copy reads them after the original has gone.
TEST(SpectrumFunctions, AHistoryOfSpectraIsBuiltFromTheBandParameters)
{
    Measurement m;
    m.TimeAxis(1.0, 2);
    // The higher band is created and listed first, so the first band of 10 shows that the lowest
    // band sets the start and not the order of the list.
    CParamDesc* high = m.History(Band(15, 12), {50, 51});
    CParamDesc* low = m.History(Band(15, 10), {40, 41});
    auto made = std::make_unique<CPseudoSpectrumHistory>(std::vector<CParamDesc*>{high, low}, -327.0);
    // The copy is taken while the original exists. The levels belong to the measurement m, which
    // outlives both, so destroying the original leaves the copy readable.
    CPseudoSpectrumHistory copy = *made;
    made.reset();
    EXPECT_EQ(copy.GetCount(), 2);
    // Index 1 picks the second sample of each band: 41 goes to slot 0 and 51 to slot 12 - 10 = 2,
    // with slot 1 left for the absent band 11.
    const CSpectrum& spectrum = copy.GetSpectrumAt(1);
    EXPECT_EQ(spectrum.GetFirstBand(), 10);
    ASSERT_EQ(spectrum.GetSize(), 3);
    EXPECT_EQ(spectrum.GetAt(0), 41.0);
    EXPECT_EQ(spectrum.GetAt(1), -327.0);
    EXPECT_EQ(spectrum.GetAt(2), 51.0);
}

TEST(SpectrumFunctions, HistoryOfSpectraIsKeptAndNullWithoutBands)
{
    Measurement m;
    m.TimeAxis(1.0, 3);
    m.History(Band(15, 10), {40, 41, 42});
    m.History(Band(15, 11), {50, 51, 52});
    CPseudoSpecFunc prototype;
    CParamDesc* param =
        m.data->AddFunctionParam(Band(15, -100), CParamDesc::pkHistory, CParamDesc::pskSpectrum, prototype);
    const CParamDef target = Band(15, -100);
    auto* value = dynamic_cast<CPseudoSpectrumHistoryValue*>(param->GetData(nullptr, &target));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetHistory().GetCount(), 3);
    EXPECT_EQ(value->GetHistory().GetSpectrumAt(2).GetAt(1), 52.0);
    // The second request with the same target returns the same object, so the history is kept and
    // not built anew.
    EXPECT_EQ(param->GetData(nullptr, &target), value);
    // There are no band histories of quantity 16, and the target decides what is looked up, so the
    // answer is null although the parameter has just answered for quantity 15.
    const CParamDef other = Band(16, -100);
    EXPECT_EQ(param->GetData(nullptr, &other), nullptr);
}

// A prototype that a new parameter clones keeps that parameter as its owner, as the copy does: asked
// for the owner's quantity itself, it answers what the parameter answers.
TEST(SpectrumFunctions, ThePrototypeClonedKeepsTheNewOwner)
{
    Measurement m;
    m.TimeAxis(1.0, 3);
    m.History(Band(15, 10), {40, 41, 42});
    m.History(Band(15, 11), {50, 51, 52});

    CTotalSpecFunc total;
    // With no target and no owner the function has no quantity to look for and gives null. This
    // has to be checked before the parameter is added, since adding it gives the prototype an
    // owner.
    EXPECT_EQ(total.Evaluate(nullptr, nullptr, m.data.get(), nullptr, nullptr), nullptr);
    CParamDesc* totalParam =
        m.data->AddFunctionParam(Band(15, -100), CParamDesc::pkTotal, CParamDesc::pskSpectrum, total);
    auto* own = dynamic_cast<CSpectrum*>(total.Evaluate(nullptr, nullptr, m.data.get(), nullptr, nullptr));
    auto* held = dynamic_cast<CSpectrum*>(totalParam->GetData());
    ASSERT_NE(own, nullptr);
    ASSERT_NE(held, nullptr);
    // The prototype and the clone inside the parameter each hold a result of their own. The values
    // agree, but the objects are separate.
    EXPECT_NE(own, held);
    EXPECT_EQ(own->GetFirstBand(), held->GetFirstBand());
    ASSERT_EQ(own->GetSize(), 2);
    EXPECT_EQ(own->GetAt(1), held->GetAt(1));

    CPseudoSpecFunc pseudo;
    EXPECT_EQ(pseudo.Evaluate(nullptr, nullptr, m.data.get(), nullptr, nullptr), nullptr);
    m.data->AddFunctionParam(Band(15, -100), CParamDesc::pkHistory, CParamDesc::pskSpectrum, pseudo);
    // The prototype again takes quantity and bands from its new owner: slot 1 is band 11, and
    // index 2 is its last sample, 52.
    auto* history = dynamic_cast<CPseudoSpectrumHistoryValue*>(
        pseudo.Evaluate(nullptr, nullptr, m.data.get(), nullptr, nullptr));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->GetHistory().GetSpectrumAt(2).GetAt(1), 52.0);
}
