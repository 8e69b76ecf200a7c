/*
 * Checks the model behind the spectrum view, from the measured data to bars, cursor, value range,
 * stored settings and exported files. The usual path is LoadDataSets, which chooses what to show,
 * then Setup, which builds the axis and the bar values for the current time slot; GetValues,
 * GetYRange, ExportRows and WriteExport then work on that result. Setup returns false when there
 * is no spectrum to show, and it has to run again after the time slot changes. Free functions that
 * build axes, place bands on bars or pick the first cursor bar are tested without a model. The
 * fixture clears the stored settings and pins the locale before and after each test, as both are
 * shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/main_app.h"
#include "app/locale_settings.h"
#include "platform/locale_record.h"
#include "values/time_locale.h"
#include "app/tab_file.h"
#include "graph/display_doc.h"
#include "project/instrument_doc.h"
#include "project/marker_list.h"
#include "project/param_desc.h"
#include "values/axis.h"
#include "values/spectrum.h"
#include "values/text.h"
#include "values/zr_data_vector.h"
#include "graph/data_set.h"
#include "views/spectrum_model.h"
#include "project/view_settings.h"
#include "app/excel.h"
#include "tests/app/export_helpers.h"
#include "tests/support/test_env.h"
#include "views_test_helpers.h"

namespace {

using namespace viewstest;

// The equivalent level's spectrum identity (third octaves unless given).
CParamDef SpectrumDef(std::int32_t id, std::int32_t bandType = 4)
{
    // The -100 in last place marks a spectrum, where Broadband below uses -327 for a single value.
    // A spectrum and its broadband level thus share a parameter number and still have different
    // identities.
    return CParamDef(id, 1, 3, bandType, -100);
}

// Fills a ramp: band first + i gets base + i. Neighbouring bars therefore differ by 1, and a bar
// that is one band off shows up as a wrong value.
std::unique_ptr<CSpectrum> MakeSpectrum(std::int32_t type, std::int32_t first, std::int32_t count,
                                        double base)
{
    auto s = std::make_unique<CSpectrum>(type, first);
    for (std::int32_t i = 0; i < count; ++i)
        s->SetAt(i, base + i);
    return s;
}

void AddTotalSpectrum(CInstrumentData& data, const CParamDef& def, std::unique_ptr<CSpectrum> s)
{
    data.AddData(def, CParamDesc::pkTotal, CParamDesc::pskSpectrum, std::move(s));
}

// The weighting selects the extra bar: 2 gives "A" and 4 gives "C" in the tests below.
CParamDef Broadband(std::int32_t id, std::int32_t weighting)
{
    return CParamDef(id, weighting, 3, 2, -327);
}

class SpectrumModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings left behind by other tests would otherwise choose the data sets or the cursor,
        // so they are cleared before anything is loaded.
        ClearSettings();
        platform::LocaleRecord record;
        record.decimalSeparator = ".";
        platform::PinLocaleRecord(record);
        // Reads the settings from the record just pinned, so the order matters. TearDown repeats
        // the call after unpinning to return to the host's own settings.
        ReadLocaleSettings();
        OverrideTimeLocale(&m_notation);
    }
    void TearDown() override
    {
        ClearSettings();
        OverrideTimeLocale(nullptr);
        platform::UnpinLocaleRecord();
        ReadLocaleSettings();
    }
    TimeLocale m_notation;
    static void ClearSettings()
    {
        // A null key addresses the whole section. "CURSORS" is included because one of the tests
        // writes cursor settings there.
        for (const char* section : {"Doc1", "Doc16", "General", "Spectrum", "CURSORS"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, false, true);
    }
};

// Third-octave totals of bands 13..43 with A and C totals.
Data ThirdOctaveTotals(bool withC = true)
{
    // The bands run from 40.0 in band 13 to 70.0 in band 43. The elapsed time of 7200 s differs on
    // purpose from the ten samples of 1 s, so a title shows which of the two it uses.
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 10);
    AddTotal(*data, CParamDef(28), 7200.0);
    AddTotalSpectrum(*data, SpectrumDef(15), MakeSpectrum(4, 13, 31, 40.0));
    AddTotal(*data, Broadband(15, 2), 71.0);
    if (withC) {
        AddTotal(*data, Broadband(15, 4), 75.0);
        // Names the second weighting in the data, next to its value. Without both, the axis ends
        // with the "A" bar.
        data->AddTotalText(CParamDef(6, 4), std::make_unique<CText>("C"));
    }
    return data;
}

// Traces one complete setup: 31 bands, a gap, "A" and "C" make 34 bars, and a bar's index plus 13
// is its band number.
TEST_F(SpectrumModel, ThirdOctaveTotalsGiveBandsGapAAndC)
{
    Data data = ThirdOctaveTotals();
    CSpectrumModel model;
    model.LoadDataSets(*data, 1);
    ASSERT_TRUE(model.Setup(*data, nullptr));
    const SpectrumBarAxis& axis = model.GetAxis();
    ASSERT_EQ(axis.BarCount(), 34);
    EXPECT_EQ(axis.labels[2], "31.50"); // band 15
    // Labels are shown for bands divisible by 3, so 15 is labelled and 16 is not. Labelling all 31
    // bars would crowd the axis.
    EXPECT_EQ(axis.shown[2], 1);
    EXPECT_EQ(axis.shown[3], 0);        // band 16
    EXPECT_EQ(axis.labels[17], "1000"); // band 30
    EXPECT_EQ(axis.labels[31], "");     // the gap
    EXPECT_EQ(axis.labels[32], "A");
    EXPECT_EQ(axis.labels[33], "C");
    const std::vector<double>& v = model.GetValues(0);
    EXPECT_EQ(v[0], 40.0);
    EXPECT_EQ(v[30], 70.0);
    // The gap holds -327.0, the mark for no value, and therefore has no level of its own.
    EXPECT_EQ(v[31], -327.0);
    EXPECT_EQ(v[32], 71.0);
    EXPECT_EQ(v[33], 75.0);
    // The cursor starts on the "A" bar when there is one. BandOfBar gives 100 for it and also for
    // -1, and otherwise adds the first band: bar 17 is 13 + 17 = 30, bar -2 is 11.
    const std::int32_t cursor = InitialCursorBar(axis, 0, 33);
    EXPECT_EQ(cursor, 32);
    EXPECT_EQ(BandOfBar(axis, cursor), 100);
    EXPECT_EQ(BandOfBar(axis, 17), 30);
    EXPECT_EQ(BandOfBar(axis, -1), 100);
    EXPECT_EQ(BandOfBar(axis, -2), 11) << "other bars below the band count count from the first band";
    // The 8 goes with totals; the history test below finds a 4 in its place.
    EXPECT_EQ(model.m_nDisplayFlags, 16 | 8);
    // The text of the totals: start and end (start plus the elapsed time).
    EXPECT_EQ(model.m_strTitle.find(" - "), model.m_strTitle.size() - 11) << model.m_strTitle;
}

TEST_F(SpectrumModel, ExtraBarsFollowTheBroadbandValues)
{
    Data onlyA = ThirdOctaveTotals(false);
    CSpectrumModel model;
    model.LoadDataSets(*onlyA, 1);
    ASSERT_TRUE(model.Setup(*onlyA, nullptr));
    // 31 bands, the gap and "A". The gap belongs to the extra bars and appears as soon as one of
    // them does.
    EXPECT_EQ(model.GetAxis().BarCount(), 33);
    EXPECT_EQ(InitialCursorBar(model.GetAxis(), 0, 32), 32);

    // Octave spectra: every label, no extra bars without broadband values.
    const SpectrumBarAxis octave = MakeBandBarAxis(3, 0, 10, false, false, 1);
    EXPECT_EQ(octave.BarCount(), 10);
    for (std::uint8_t shown : octave.shown)
        EXPECT_EQ(shown, 1);
    // Without an "A" bar the cursor starts in the middle of the range, (0 + 9) / 2 = 4.
    EXPECT_EQ(InitialCursorBar(octave, 0, 9), 4);
    // "L" for any other second weighting; bands outside the tables get empty labels.
    const SpectrumBarAxis other = MakeBandBarAxis(4, -21, 3, true, true, 6);
    EXPECT_EQ(other.labels.back(), "L");
    EXPECT_EQ(other.shown[0], 1); // -21 is divisible by 3
    EXPECT_EQ(other.shown[1], 0);
    // Band 500 has no entry in the frequency tables. It still gets a bar, with an empty label, so
    // the lookup must check its bounds.
    EXPECT_EQ(MakeBandBarAxis(4, 500, 2, false, false, 1).labels[0], "");
}

TEST_F(SpectrumModel, BandsGoToTheirOwnBarsAndTheRestIsDropped)
{
    // Five bands (13 to 17), the gap and "A" make seven bars. There is no second extra bar, so the
    // 61.0 passed below has no place and is dropped.
    const SpectrumBarAxis axis = MakeBandBarAxis(4, 13, 5, true, false, 1);
    // A longer spectrum from an earlier band, a shifted one, another type.
    const auto longer = MakeSpectrum(4, 11, 12, 10.0); // bands 11..22
    std::vector<double> v = PlaceSpectrumBars(axis, *longer, 60.0, 61.0);
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v[0], 12.0); // band 13
    EXPECT_EQ(v[4], 16.0); // band 17
    EXPECT_EQ(v[5], -327.0);
    EXPECT_EQ(v[6], 60.0);
    // Holds bands 16 to 18: 16 and 17 go to bars 3 and 4, 18 lies beyond the axis. Bar 2, band 15,
    // has no counterpart and keeps the mark for no value.
    const auto shifted = MakeSpectrum(4, 16, 3, 30.0);
    v = PlaceSpectrumBars(axis, *shifted, -327.0, -327.0);
    EXPECT_EQ(v[2], -327.0);
    EXPECT_EQ(v[3], 30.0);
    EXPECT_EQ(v[4], 31.0);
    // The band numbers would fit, but the type differs. Octave band 13 is another frequency than
    // third-octave band 13, so nothing is placed.
    const auto octave = MakeSpectrum(3, 13, 5, 30.0);
    v = PlaceSpectrumBars(axis, *octave, -327.0, -327.0);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(v[i], -327.0);
    // FFT lines past 428 are dropped.
    const SpectrumBarAxis fft = MakeFFTBarAxis(5);
    const auto lines = MakeSpectrum(5, 0, 600, 0.0);
    v = PlaceSpectrumBars(fft, *lines, 0, 0);
    ASSERT_EQ(v.size(), 429u);
    EXPECT_EQ(v[428], 428.0);
}

TEST_F(SpectrumModel, ShowAllMinimumAndAutoscale)
{
    // Band spectra stop at 0 even for a minimum of -35, while FFT spectra follow it down to -40.
    // Above zero the lower end keeps some distance from the smallest value: 45 and 40 both give
    // 30.
    struct Case {
        double min;
        bool fft;
        double expected;
    } cases[] = {{15.0, false, 0.0},
                 {-35.0, false, 0.0},
                 {-35.0, true, -40.0},
                 {45.0, false, 30.0},
                 {40.0, true, 30.0}};
    for (const Case& c : cases)
        EXPECT_EQ(SpectrumShowAllMinimum(c.min, c.fft), c.expected) << c.min << " " << c.fft;

    Data data = ThirdOctaveTotals();
    AddTotal(*data, CParamDef(9), 15.0);
    AddTotal(*data, CParamDef(10), 120.0);
    CSpectrumModel model;
    model.LoadDataSets(*data, 1);
    ASSERT_TRUE(model.Setup(*data, nullptr));
    // These limits come from parameters 9 and 10, the stored minimum and maximum, and not from the
    // bars: 15.0 leads to 0 and 120.0 is used as it is.
    EXPECT_EQ(model.GetYRange().min, 0.0);
    EXPECT_EQ(model.GetYRange().max, 120.0);
    // GetYRange evaluates the mode when it is called, so switching it needs no new Setup. Even
    // limits move on by 2 (40 to 38), odd ones to the next even number (75 to 76).
    model.m_nYMode = CSpectrumModel::yAutoscale;
    // Values 40 .. 75: 38 .. 76 (even dB).
    EXPECT_EQ(model.GetYRange().min, 38.0);
    EXPECT_EQ(model.GetYRange().max, 76.0);
}

TEST_F(SpectrumModel, NoSpectrumGivesTheEmptyDisplay)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 10);
    CSpectrumModel model;
    model.LoadDataSets(*data, 1);
    // A failed Setup is an ordinary state and not an error: the model then has a message, a
    // default range of 20 to 130, no data set and no rows to export.
    EXPECT_FALSE(model.Setup(*data, nullptr));
    EXPECT_EQ(model.m_strNoSpectrum, "No spectrum available");
    EXPECT_EQ(model.GetYRange().min, 20.0);
    EXPECT_EQ(model.GetYRange().max, 130.0);
    EXPECT_FALSE(model.MakeDataSet(0));
    EXPECT_TRUE(model.ExportRows(0, 10).empty());
}

// Slot t holds eight octave bands starting at 20 + t and an "A" level of 60 + t, so the first bar
// and the "A" bar both reveal the slot they were taken from.
Data SpectrumHistory(std::int32_t slots)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, slots);
    auto history = std::make_unique<CHistory<CSpectrum>>();
    for (std::int32_t t = 0; t < slots; ++t)
        history->Add(*MakeSpectrum(3, 1, 8, 20.0 + t));
    data->AddData(SpectrumDef(15, 3), CParamDesc::pkHistory, CParamDesc::pskSpectrum, std::move(history));
    std::vector<double> a(static_cast<std::size_t>(slots));
    for (std::int32_t t = 0; t < slots; ++t)
        a[static_cast<std::size_t>(t)] = 60.0 + t;
    AddSeries(*data, Broadband(15, 2), a);
    return data;
}

TEST_F(SpectrumModel, HistoriesStartAtTheMiddleSlotAndFollowNewSlotsOnly)
{
    Data data = SpectrumHistory(9);
    CSpectrumModel model;
    model.LoadDataSets(*data, 1);
    ASSERT_TRUE(model.Setup(*data, nullptr));
    // Nine slots give (0 + 8) / 2 = 4, so the first bar is 20 + 4 = 24. Bars 0 to 7 are the bands,
    // 8 is the gap and 9 is "A".
    EXPECT_EQ(model.m_nTimeSlot, 4);
    EXPECT_EQ(model.m_nDisplayFlags, 16 | 4);
    EXPECT_EQ(model.GetValues(0)[0], 24.0);
    EXPECT_EQ(model.GetValues(0)[9], 64.0); // "A" of slot 4
    // TakeTimeSlot returns false when the slot is already current, which tells the caller that a
    // new Setup isn't needed. It returns true for 7, and the values follow with the next Setup.
    EXPECT_FALSE(model.TakeTimeSlot(4));
    EXPECT_TRUE(model.TakeTimeSlot(7));
    ASSERT_TRUE(model.Setup(*data, nullptr));
    EXPECT_EQ(model.GetValues(0)[0], 27.0);
    // A slot the history lacks is kept: no spectrum for it.
    EXPECT_TRUE(model.TakeTimeSlot(9));
    EXPECT_FALSE(model.Setup(*data, nullptr));
    EXPECT_EQ(model.m_nTimeSlot, 9);
    // A stored slot beyond the data starts again at the middle.
    CProfileDoc doc(1, nullptr, "m", 0, 0);
    CSpectrumModel saved;
    // A stored slot may come from a longer measurement. RestoreViewSettings takes it over
    // unchanged, as it doesn't check it against the data; Setup does and falls back to the middle.
    // A slot chosen while the view is running, like 9 above, is kept instead.
    saved.m_nTimeSlot = 1000;
    ASSERT_TRUE(saved.SaveViewSettings(doc, "CSpectrumView"));
    CSpectrumModel stored;
    stored.LoadDataSets(*data, 1);
    stored.RestoreViewSettings(doc, "CSpectrumView");
    ASSERT_EQ(stored.m_nTimeSlot, 1000);
    ASSERT_TRUE(stored.Setup(*data, nullptr));
    EXPECT_EQ(stored.m_nTimeSlot, 4);
}

// Row and bar indices part after the gap: bar 32, "A", is row 31. Code that maps rows back to bars
// has to allow for that.
TEST_F(SpectrumModel, ExportRowsForEveryBarButTheGap)
{
    Data data = ThirdOctaveTotals();
    CSpectrumModel model;
    model.LoadDataSets(*data, 1);
    ASSERT_TRUE(model.Setup(*data, nullptr));
    const auto rows = model.ExportRows(0, 33);
    ASSERT_EQ(rows.size(), 33u);
    EXPECT_EQ(rows[0].label, "20");
    EXPECT_EQ(rows[1].label, "25"); // an unlabelled bar of the axis still has its row
    EXPECT_EQ(rows[31].label, "A");
    EXPECT_EQ(rows[32].label, "C");
    ASSERT_EQ(rows[31].values.size(), 1u);
    EXPECT_EQ(rows[31].values[0], 71.0);

    // FFT lines with their frequencies.
    Data fft = NewData();
    AddRegularTime(*fft, kStart2024, 1.0, 10);
    AddTotal(*fft, CParamDef(84), 1.0);
    AddTotal(*fft, CParamDef(85), 0.0);
    // Band type 5 marks FFT lines, and the spectrum itself must be made with the same type. Line i
    // has the level 10 + i.
    AddTotalSpectrum(*fft, CParamDef(15, 1, 3, 5, -100), MakeSpectrum(5, 0, 429, 10.0));
    CSpectrumModel lines;
    lines.LoadDataSets(*fft, 1);
    ASSERT_TRUE(lines.Setup(*fft, nullptr));
    const auto fftRows = lines.ExportRows(0, 428);
    ASSERT_EQ(fftRows.size(), 429u);
    EXPECT_EQ(fftRows[0].label, "0.000");
    EXPECT_NE(fftRows[1].label, fftRows[0].label);
    // The fourth character from the end is the decimal point, so frequencies are written with
    // three decimals.
    EXPECT_EQ(fftRows[1].label.substr(fftRows[1].label.size() - 4, 1), ".");
}

// An out-of-range setting is replaced by its default and not moved to the nearest limit: both 0
// and 101 harmonics become 10.
TEST_F(SpectrumModel, CursorSettingsOutsideTheirRangesReadAsDefaults)
{
    struct Case {
        // The upper limit of at is the number of harmonics: 21 of 20 reads as 1, while 100 of 100
        // is accepted. The harmonics therefore have to be settled before at is checked.
        std::int32_t harmonics, at, expectHarmonics, expectAt;
    } cases[] = {{0, 1, 10, 1}, {101, 5, 10, 5}, {20, 21, 20, 1}, {20, 0, 20, 1}, {100, 100, 100, 100}};
    for (const Case& c : cases) {
        GetMainApp().WriteProfileInt("CURSORS", "Harmonics", c.harmonics, false, true);
        GetMainApp().WriteProfileInt("CURSORS", "HarmonicAt", c.at, false, true);
        const SpectrumCursorSettings s = SpectrumCursorSettings::Load();
        EXPECT_EQ(s.harmonics, c.expectHarmonics) << c.harmonics;
        EXPECT_EQ(s.harmonicAt, c.expectAt) << c.at;
    }
}

TEST_F(SpectrumModel, CursorKindsKeepTheirRanges)
{
    CDisplayDoc doc;
    // One curve of 429 points, matching the lines of an FFT axis, so the index ranges used below
    // all lie inside the data.
    auto* set = new CDataSet(CAxisLinear(1, 0.0, 1.0, 0));
    const std::vector<double> values(429, 50.0);
    set->SetAt(0, std::make_unique<CZRDataVector>(CAxisLinear(429, 0.0, 1.0, 0), values.data()));
    ASSERT_TRUE(doc.AddDataItem(set));
    doc.SetActiveData(set);
    CSpectrumCursors cursors;
    // Place puts the current cursor on a bar, which the document holds as the range 21 to 21.
    cursors.Place(doc, 21);
    std::int32_t a = 0, b = 0;
    doc.GetIndexRange(0, 2, a, b);
    EXPECT_EQ(a, 21);
    EXPECT_EQ(b, 21);
    // Band spectra: only the main cursor.
    EXPECT_FALSE(cursors.Select(2, doc, false, false));
    EXPECT_EQ(cursors.m_nKind, 0);
    EXPECT_TRUE(CSpectrumCursors::Available(0, false, false));
    EXPECT_FALSE(CSpectrumCursors::Available(4, true, false));
    // Delta band moved, harmonic, back to delta: the delta band returns.
    ASSERT_TRUE(cursors.Select(2, doc, true, false));
    cursors.Place(doc, 21);
    doc.SetIndexRange(0, 2, 30, 40);
    ASSERT_TRUE(cursors.Select(3, doc, true, false));
    cursors.Place(doc, 21);
    doc.SetIndexRange(0, 3, 50, 50);
    // Overwriting the range in the document shows that 30 to 40 comes back from the cursors' own
    // memory and not from what the document still holds.
    doc.SetIndexRange(0, 2, 0, 0); // whatever happens to the level meanwhile
    ASSERT_TRUE(cursors.Select(2, doc, true, false));
    cursors.Place(doc, 21);
    doc.GetIndexRange(0, 2, a, b);
    EXPECT_EQ(a, 30);
    EXPECT_EQ(b, 40);
    EXPECT_EQ(doc.GetCursorMode(0), 2);
}

// Slots are the displayed entries in order. The hint on an entry shows or removes the reference
// spectrum right behind it, and the entries after it have to stay without holes.
TEST_F(SpectrumModel, ReferenceHints)
{
    CSpectrumModel model;
    model.m_dZoomExponent = 2.0;
    model.m_slots[0].def = SpectrumDef(15, 7);
    EXPECT_TRUE(model.OnReferenceHint(0));
    // The reference takes over band type 7 from slot 0, as its bars must fit the same axis.
    EXPECT_EQ(model.m_slots[1].def, CParamDef(111, 0, 0, 7, 1327));
    EXPECT_EQ(model.m_slots[2].def, NoneParamDef());
    EXPECT_EQ(model.m_bReferenceShown, 1);

    model.m_slots[2].def = SpectrumDef(17, 7);
    model.m_slots[3].def = SpectrumDef(18, 7);
    EXPECT_FALSE(model.OnReferenceHint(0)); // no filler: entries unchanged
    // Removing the reference moves 17 and 18 up by one and leaves the last slot empty.
    // m_bReferenceShown has to change together with the slots.
    EXPECT_TRUE(model.OnReferenceHint(2));
    EXPECT_EQ(model.m_slots[1].def, SpectrumDef(17, 7));
    EXPECT_EQ(model.m_slots[2].def, SpectrumDef(18, 7));
    EXPECT_EQ(model.m_slots[3].def, NoneParamDef());
    EXPECT_EQ(model.m_bReferenceShown, 0);
}

// Saves in one model and restores in another, with the document's records as the sole link between
// them.
TEST_F(SpectrumModel, RecordsKeepCursorAndTimeSlot)
{
    Data data = SpectrumHistory(9);
    CProfileDoc doc(1, nullptr, "m", 0, 0);
    CSpectrumModel model;
    model.m_nCursor = 3;
    model.m_nTimeSlot = 7;
    model.m_nYMode = CSpectrumModel::yUser;
    model.m_userRange = {10.0, 90.0};
    EXPECT_TRUE(model.SaveViewSettings(doc, "CSpectrumView"));
    ASSERT_EQ(doc.GetViewSettings().size(), 1u);
    EXPECT_EQ(doc.GetViewSettings()[0]->m_strName, "CSpectrumView");
    // The time slot is the second value of the record. Its position is part of the stored form, so
    // moving it would make existing records read wrongly.
    EXPECT_EQ(doc.GetViewSettings()[0]->m_values[1], 7);

    CSpectrumModel reopened;
    // Restoring works before any data are loaded. The slot is checked against the data in Setup,
    // where 7 fits into nine slots and is kept, and the user range takes effect from then on.
    reopened.RestoreViewSettings(doc, "CSpectrumView");
    EXPECT_EQ(reopened.m_nCursor, 3);
    EXPECT_EQ(reopened.m_nTimeSlot, 7);
    EXPECT_EQ(reopened.m_nYMode, CSpectrumModel::yUser);
    EXPECT_EQ(reopened.GetYRange().min, 20.0); // no data yet: the empty display's range
    reopened.LoadDataSets(*data, 1);
    ASSERT_TRUE(reopened.Setup(*data, nullptr));
    EXPECT_EQ(reopened.m_nTimeSlot, 7);
    EXPECT_EQ(reopened.GetValues(0)[0], 27.0);
    EXPECT_EQ(reopened.GetYRange().max, 90.0);
}

// Autoscale takes the graph's value range over the bars: no value, not defined and NaN are skipped,
// over range counts; without any level the range is that of 2 .. 8 dB.
TEST_F(SpectrumModel, AutoscaleSkipsNoValueAndCountsOverRange)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 10);
    // Four bars with NaN, no value, over range and 50.0. NaN has to be sorted out explicitly, as
    // comparisons with it are false and could upset a search for the minimum.
    auto s = std::make_unique<CSpectrum>(4, 28);
    s->SetAt(0, std::numeric_limits<double>::quiet_NaN());
    s->SetAt(1, -327.0);
    s->SetAt(2, 327.0);
    s->SetAt(3, 50.0);
    AddTotalSpectrum(*data, SpectrumDef(15), std::move(s));
    CSpectrumModel model;
    model.LoadDataSets(*data, 1);
    ASSERT_TRUE(model.Setup(*data, nullptr));
    model.m_nYMode = CSpectrumModel::yAutoscale;
    // 50.0 gives 48, the next lower even number, and over range counts as 327.0 and gives 328.
    EXPECT_EQ(model.GetYRange().min, 48.0);
    EXPECT_EQ(model.GetYRange().max, 328.0);
    ASSERT_TRUE(model.MakeDataSet(0));
    // The bars skipped by the range still have rows, so the exported table keeps its bands.
    EXPECT_EQ(model.ExportRows(0, 3).size(), 4u);

    Data empty = NewData();
    AddRegularTime(*empty, kStart2024, 1.0, 10);
    auto none = std::make_unique<CSpectrum>(4, 28);
    none->SetAt(0, -327.0);
    none->SetAt(1, -326.0);
    AddTotalSpectrum(*empty, SpectrumDef(15), std::move(none));
    // Limits for the full display are present but play no part in autoscale: the result is 0 to
    // 10, from 2 and 8 each moved on by 2.
    AddTotal(*empty, CParamDef(9), 30.0);
    AddTotal(*empty, CParamDef(10), 120.0);
    CSpectrumModel nothing;
    nothing.LoadDataSets(*empty, 1);
    ASSERT_TRUE(nothing.Setup(*empty, nullptr));
    nothing.m_nYMode = CSpectrumModel::yAutoscale;
    EXPECT_EQ(nothing.GetYRange().min, 0.0);
    EXPECT_EQ(nothing.GetYRange().max, 10.0);
}

TEST_F(SpectrumModel, MarkerRestrictionTitlesTheTotalsAndFFTExportsNameTheScaling)
{
    Data data = ThirdOctaveTotals();
    CMarkerList restriction;
    // GetSettings fills a separate object here, so the new name takes effect through SetSettings.
    CMarkerSettings settings = restriction.GetSettings();
    settings.SetName("Event");
    restriction.SetSettings(settings);
    restriction.AddTail(CRange(2, 5));
    CSpectrumModel model;
    model.LoadDataSets(*data, 1);
    ASSERT_TRUE(model.Setup(*data, &restriction));
    // A restricted total starts with two spaces and ends with the marker's name, seven characters
    // with its own two spaces, so the reader sees that the totals cover part of the measurement.
    EXPECT_EQ(model.m_strTitle.substr(0, 2), "  ");
    EXPECT_EQ(model.m_strTitle.substr(model.m_strTitle.size() - 7), "  Event");
    EXPECT_NE(model.m_strTitle.find(" - "), std::string::npos);

    Data fft = NewData();
    AddRegularTime(*fft, kStart2024, 1.0, 10);
    AddTotal(*fft, CParamDef(84), 1.0);
    AddTotalSpectrum(*fft, CParamDef(15, 1, 3, 5, -100), MakeSpectrum(5, 0, 429, 10.0));
    CSpectrumModel lines;
    lines.LoadDataSets(*fft, 1);
    ASSERT_TRUE(lines.Setup(*fft, nullptr));
    testenv::TempDir dir;
    CTabFile tab;
    platform::FileException error(platform::FileException::none);
    ASSERT_TRUE(tab.Open((dir / "fft.txt").string(), error));
    // The range 0 to 2 limits the export to three lines. The scaling name and the reference text
    // are passed in by the caller, as they end up in the lines around the data.
    lines.WriteExport(tab, nullptr, 0, 2, "RMS", "re 20uPa", false, nullptr);
    tab.Close();
    const std::string text = testenv::ReadFileBytes((dir / "fft.txt").string());
    // The scaling line comes before everything else in the file; its 14 characters include the tab
    // and the line end.
    EXPECT_EQ(text.substr(0, 14), "Scaling:\tRMS\r\n");
    EXPECT_NE(text.find("Spectrum Time Slot:"), std::string::npos);
    EXPECT_NE(text.find("[dB re 20uPa]"), std::string::npos);
    EXPECT_NE(text.find("0.000\t10"), std::string::npos);
}

TEST_F(SpectrumModel, ExportIsReadByXlrdAndLibreOffice)
{
    Data data = ThirdOctaveTotals();
    CSpectrumModel model;
    model.LoadDataSets(*data, 1);
    ASSERT_TRUE(model.Setup(*data, nullptr));
    testenv::TempDir dir;
    // ASSERT returns from the lambda alone, so the test goes on after a failed write. Such a macro
    // also needs a function returning void.
    const auto write = [&](CExportTo& writer, const std::string& path) {
        platform::FileException error(platform::FileException::none);
        ASSERT_TRUE(writer.Open(path, error));
        model.WriteExport(writer, nullptr, 0, 33, "", "", false, nullptr);
        writer.Close();
    };
    const std::string sheet = (dir / "spectrum.xls").string();
    const std::string text = (dir / "spectrum.txt").string();
    CExcel excel;
    write(excel, sheet);
    CTabFile tab;
    write(tab, text);

    // Title and header take rows 1 and 2, the 31 bands rows 3 to 33, then "A" and "C" follow. The
    // gap has no row, so nothing may stand in row 36.
    const exporttest::Cells cells = exporttest::XlrdCells(sheet);
    // The worksheet's first row stays empty.
    EXPECT_EQ(cells.at({1, 0}), "s:Spectrum Time Slot:");
    EXPECT_EQ(cells.at({1, 1}), "s:" + model.m_strTitle);
    EXPECT_EQ(cells.at({2, 0}), "s:Frequency [Hz]");
    EXPECT_EQ(cells.at({2, 1}), "s:" + SpectrumDef(15).GetName() + " [dB ]");
    EXPECT_EQ(cells.at({3, 0}), "s:20");
    EXPECT_EQ(cells.at({3, 1}), "n:40.0");
    EXPECT_EQ(cells.at({4, 0}), "s:25");
    EXPECT_EQ(cells.at({34, 0}), "s:A");
    EXPECT_EQ(cells.at({34, 1}), "n:71.0");
    EXPECT_EQ(cells.at({35, 0}), "s:C");
    EXPECT_EQ(cells.count({36, 0}), 0u);

    // The filter options name the separator and the quote by their character codes: 9 is the tab,
    // 34 the double quote.
    const auto read =
        exporttest::LibreOfficeRowsOf({{text, "Text - txt - csv (StarCalc):9,34,1"}, {sheet, ""}});
    const auto& fromText = read[0];
    const auto& fromSheet = read[1];
    if (fromText.empty() || fromSheet.empty())
        GTEST_SKIP() << "LibreOffice headless is not available";
    // One empty row, two header rows and 33 data rows.
    ASSERT_EQ(fromSheet.size(), 36u);
    EXPECT_EQ(fromSheet[34][0], "A");
    EXPECT_EQ(fromSheet[34][1], "71");
    std::size_t header = 0;
    // Searches for the header by its text, since the number of rows before it may differ from the
    // sheet's. The test for an empty row must come before its first field is read.
    while (header < fromText.size() && (fromText[header].empty() || fromText[header][0] != "Frequency [Hz]"))
        ++header;
    ASSERT_EQ(fromText.size(), header + 1 + 33);
    EXPECT_EQ(fromText[header + 1][0], "20");
    EXPECT_EQ(fromText.back()[0], "C");
}

} // namespace
