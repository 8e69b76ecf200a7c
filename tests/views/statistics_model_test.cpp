/*
 * Checks how a statistics model turns stored level distributions into titles, level ranges, data
 * sets, export rows and saved view settings. The tests build instrument data in memory, let
 * ChooseSource pick between totals and histories, and then call Setup, which binds a distribution
 * and derives the class count, limits and texts that are compared. A new band, time slot or marker
 * restriction is handed to the model first and shows in its results after another Setup. Profile
 * settings and the number and time notation are global state, so the fixture resets them around
 * each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "app/main_app.h"
#include "app/tab_file.h"
#include "app/utilities.h"
#include "platform/locale_record.h"
#include "platform/prompts.h"
#include "project/instrument_doc.h"
#include "project/marker_list.h"
#include "project/param_desc.h"
#include "tests/app/export_helpers.h"
#include "tests/support/test_env.h"
#include "values/history.h"
#include "values/statistic.h"
#include "values/time_locale.h"
#include "values/zr_time.h"
#include "graph/data_set.h"
#include "views/statistics_model.h"
#include "project/view_settings.h"
#include "views_test_helpers.h"

namespace {

using namespace viewstest;

// A stored distribution of the fast A-weighted level, broadband or in a third-octave band, as the
// converters store it.
CParamDef Distribution(std::int32_t band = -327)
{
    // The fourth argument changes along with the band: 2 goes with -327, the value for no band,
    // and 4 with a third-octave band. Distribution(30) therefore differs from Distribution() in
    // two fields, and a lookup that changed the band alone would not match it.
    return CParamDef(22, 2, 3, band == -327 ? 2 : 4, band);
}

// counts per class from `lower` in classes of `width` tenths of a dB.
std::unique_ptr<CStatistic> Stat(double lower, std::uint8_t width, const std::vector<std::uint32_t>& counts,
                                 double period = 1.0, std::int32_t above = 0)
{
    // The total starts at `above`, so samples louder than the top class count in it although no
    // class holds them. Counts {1, 2, 3} with above = 1 give a total of 7. The sum runs in 64 bits
    // and is narrowed when passed on.
    std::int64_t total = above;
    for (std::uint32_t c : counts)
        total += c;
    return std::make_unique<CStatistic>(0, above, static_cast<std::int32_t>(total), lower, period, counts,
                                        width);
}

// Expected strings such as "0.5 dB" and "20.0" depend on the decimal separator, and the time spans
// on the time notation, so both are fixed here instead of being taken from the machine that runs
// the tests.
class StatisticsModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearSettings();
        platform::LocaleRecord record;
        record.decimalSeparator = ".";
        platform::PinLocaleRecord(record);
        OverrideTimeLocale(&m_notation);
    }
    // Undoes SetUp in reverse. The time notation override points at a member of this fixture, so
    // it has to be withdrawn before the fixture is destroyed, or later formatting would read a
    // dangling pointer.
    void TearDown() override
    {
        OverrideTimeLocale(nullptr);
        platform::UnpinLocaleRecord();
        ClearSettings();
    }
    // Called before and after each test: before, so that the defaults a test expects are not
    // replaced by stored values, and after, so that nothing a test stored reaches the next one. A
    // settings section that the model newly reads needs its name in this list.
    static void ClearSettings()
    {
        for (const char* section : {"General", "Graphs", "Stat", "LnValues"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, false, true);
    }
    TimeLocale m_notation;
};

// Ten samples at 1 s with a total distribution.
Data WithTotal(std::unique_ptr<CStatistic> stat)
{
    // Samples 0 to 9 start one second apart at kStart2024, so the data ends at kStart2024 + 10.
    // The distribution is moved into the data, and a caller that wants it back must ask the model
    // or the data.
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 10);
    data->AddTotalStatistic(Distribution(), std::move(stat));
    return data;
}

TEST_F(StatisticsModel, TitleNamesTheSampleSpanAndClassWidth)
{
    struct Case {
        double period;
        const char* source;
    };
    // Fractions of a second are written in milliseconds, 0.125 as 125ms. One hour still reads
    // 3600s, while two hours switch to 2:00:00. A zero, negative or NaN period leaves the name
    // alone, without a comma.
    for (const Case& c : {Case{0.5, "LAF, 500ms"}, Case{0.125, "LAF, 125ms"}, Case{10.0, "LAF, 10s"},
                          Case{3600.0, "LAF, 3600s"}, Case{7200.0, "LAF, 2:00:00"}, Case{0.0, "LAF"},
                          Case{-1.0, "LAF"}, Case{std::nan(""), "LAF"}}) {
        SCOPED_TRACE(c.period);
        EXPECT_EQ(StatisticsSourceText("LAF", c.period), c.source);
    }
    EXPECT_EQ(StatisticsTitle("LAF, 10s", 0.5), "Based on LAF, 10s   Class width: 0.5 dB");

    // A width of 5 tenths must come out as 0.5 dB, and the period of 0.5 s as 500ms.
    Data data = WithTotal(Stat(20.0, 5, {1, 2, 3}, 0.5));
    CStatisticsModel model;
    model.ChooseSource(*data);
    ASSERT_TRUE(model.Setup(*data, 1));
    ASSERT_TRUE(model.HasData());
    EXPECT_EQ(model.m_strTitle, "Based on " + Distribution().GetName() + ", 500ms   Class width: 0.5 dB");
    // The date stands in front of the start time alone; the end carries just the time. Ten samples
    // of one second put the end at +10, not at the start of the last sample, +9.
    const std::string span =
        CZRTime(kStart2024).Format("%x %X", 0) + " - " + CZRTime(kStart2024 + 10).Format("%X", 0);
    EXPECT_EQ(model.m_strTimeText, model.m_strTitle) << "no end time: parameters 3 and 28 are missing";
    // The texts are built in Setup, so a parameter added afterwards needs a second call before the
    // span appears behind the title, two spaces apart.
    AddTotal(*data, CParamDef(28), 10.0);
    model.Setup(*data, 1);
    EXPECT_EQ(model.m_strTimeText, model.m_strTitle + "  " + span);
}

// The show-all range covers the whole class table, 20 + 6 x 0.5 = 23 dB, whatever the counts are.
// The autoscale range runs from the lower edge of the first filled class to the upper edge of the
// last: with classes 2 and 4 filled, 20 + 2 x 0.5 = 21.0 to 20 + 5 x 0.5 = 22.5. With no class
// filled, or the last one alone, it is the user range.
TEST_F(StatisticsModel, RangesFromTheClasses)
{
    struct Case {
        const char* what;
        std::vector<std::uint32_t> counts;
        double autoMin, autoMax;
    };
    // 0.5 dB classes from 20 dB; the user range is 19 .. 129.
    for (const Case& c : {Case{"inner classes", {0, 0, 3, 0, 5, 0}, 21.0, 22.5},
                          Case{"first and last", {1, 0, 0, 0, 0, 1}, 20.0, 23.0},
                          Case{"all empty", {0, 0, 0, 0, 0, 0}, 19.0, 129.0},
                          Case{"only the last", {0, 0, 0, 0, 0, 4}, 19.0, 129.0}}) {
        SCOPED_TRACE(c.what);
        // The condition holds for "all empty" and no other case. It puts one sample above the
        // classes, so the total is 1 instead of 0 and the statistic counts a sample although its
        // table is blank.
        Data data = WithTotal(Stat(20.0, 5, c.counts, 1.0, c.counts.back() == 0 && c.counts[2] == 0 ? 1 : 0));
        CStatisticsModel model;
        model.ChooseSource(*data);
        ASSERT_TRUE(model.Setup(*data, 1));
        EXPECT_EQ(model.m_nClassCount, 6);
        EXPECT_DOUBLE_EQ(model.m_showAllRange.min, 20.0);
        EXPECT_DOUBLE_EQ(model.m_showAllRange.max, 23.0);
        EXPECT_DOUBLE_EQ(model.m_autoscaleRange.min, c.autoMin);
        EXPECT_DOUBLE_EQ(model.m_autoscaleRange.max, c.autoMax);
        // GetXRange follows the level mode at once; no new Setup is needed after changing it.
        model.m_nLevelMode = CStatisticsModel::levelAutoscale;
        EXPECT_DOUBLE_EQ(model.GetXRange().min, c.autoMin);
        ASSERT_TRUE(model.GetClassAxis());
        // The value of a class is its middle, 20 + 0.25, while its lower edge is where the class
        // before it ends.
        EXPECT_DOUBLE_EQ(model.GetClassAxis()->GetValue(0), 20.25);
        EXPECT_DOUBLE_EQ(model.GetClassAxis()->GetLowerEdge(1), 20.5);
    }
}

// Whatever makes a distribution unusable, the outcome is the same: Setup succeeds, HasData is
// false and the level axis runs from parameter 9 to parameter 10. A view can thus still draw an
// empty graph with a sensible scale.
TEST_F(StatisticsModel, NoDistributionShowsTheInstrumentRange)
{
    struct Case {
        const char* what;
        std::function<void(CInstrumentData&)> add;
    };
    const std::vector<Case> cases = {
        {"nothing stored", [](CInstrumentData&) {}},
        {"no classes", [](CInstrumentData& d) { d.AddTotalStatistic(Distribution(), Stat(20.0, 5, {})); }},
        {"width 0",
         [](CInstrumentData& d) {
             d.AddTotalStatistic(Distribution(), Stat(20.0, 0, {1, 2}));
         }},
        {"NaN lower limit",
         [](CInstrumentData& d) {
             d.AddTotalStatistic(Distribution(), Stat(std::nan(""), 5, {1, 2}));
         }},
        {"limits beyond any class table",
         [](CInstrumentData& d) {
             // The limit is overwritten after construction, so it contradicts the single count.
             // Classes of 0.1 dB from 20 dB up to 1e12 dB would be about 1e13 classes, more than a
             // 32-bit class count can hold, so the table has to be rejected before a size is
             // computed from it.
             auto s = Stat(20.0, 1, {1});
             s->m_upperLimit = 1e12;
             d.AddTotalStatistic(Distribution(), std::move(s));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Data data = NewData();
        AddRegularTime(*data, kStart2024, 1.0, 10);
        AddTotal(*data, CParamDef(9), 30.0);
        AddTotal(*data, CParamDef(10), 120.0);
        c.add(*data);
        CStatisticsModel model;
        // Set to a mode other than show-all on purpose, so that the check below proves Setup puts
        // it back when there is nothing to show.
        model.m_nLevelMode = CStatisticsModel::levelUser;
        model.ChooseSource(*data);
        ASSERT_TRUE(model.Setup(*data, 1));
        EXPECT_FALSE(model.HasData());
        EXPECT_EQ(model.m_strTitle, "No statistic available");
        EXPECT_EQ(model.m_strTimeText, "");
        EXPECT_EQ(model.m_nLevelMode, CStatisticsModel::levelShowAll);
        EXPECT_DOUBLE_EQ(model.GetXRange().min, 30.0);
        EXPECT_DOUBLE_EQ(model.GetXRange().max, 120.0);
        // One class remains instead of zero, which keeps the axis from being empty, yet both data
        // sets are null. Callers have to test the pointer and not rely on the class count.
        EXPECT_EQ(model.m_nClassCount, 1);
        EXPECT_EQ(model.MakeDataSet(0), nullptr);
        EXPECT_EQ(model.MakeDataSet(1), nullptr);
    }
    // Without parameters 9 and 10: 0 .. 1.
    Data bare = NewData();
    CStatisticsModel model;
    model.ChooseSource(*bare);
    model.Setup(*bare, 1);
    EXPECT_DOUBLE_EQ(model.m_showAllRange.min, 0.0);
    EXPECT_DOUBLE_EQ(model.m_showAllRange.max, 1.0);
}

TEST_F(StatisticsModel, LnLevelsAndDataSets)
{
    // The counts add up to 100 and are symmetric: 30 samples lie below 22 dB and 30 above 23 dB,
    // so the 50 percent level falls in the middle class.
    Data data = WithTotal(Stat(20.0, 10, {10, 20, 40, 20, 10}));
    CStatisticsModel model;
    // The settings sections were cleared by the fixture, so this loads the defaults: 50 percent as
    // the fourth Ln value and standard colours 12 and 2 for the two curves.
    model.LoadSettings();
    model.ChooseSource(*data);
    ASSERT_TRUE(model.Setup(*data, 1));
    EXPECT_EQ(model.m_lnPercent[3], 50.0);
    EXPECT_DOUBLE_EQ(model.m_lnLevels[3], model.GetStatistic()->GetLevelAtPercent(50.0));
    EXPECT_EQ(model.m_colors[0], GetStandardColor(12));
    EXPECT_EQ(model.m_colors[1], GetStandardColor(2));
    // Index 0 gives the distribution, drawn as bars, and index 1 the cumulative curve, drawn
    // without bars. The colour set for index 0 is passed on to its data set.
    const auto level = model.MakeDataSet(0);
    const auto cumulative = model.MakeDataSet(1);
    ASSERT_TRUE(level && cumulative);
    std::string title;
    level->GetStringAttribute("KEY_Title", title);
    EXPECT_EQ(title, "Level");
    cumulative->GetStringAttribute("KEY_Title", title);
    EXPECT_EQ(title, "Cumulative");
    EXPECT_EQ(level->m_bBar, 1);
    EXPECT_EQ(cumulative->m_bBar, 0);
    EXPECT_EQ(level->m_color, GetStandardColor(12));
    EXPECT_EQ(model.m_nCursor, 2) << "the middle class";
}

// Spectra in the data: the view follows the spectrum band.
TEST_F(StatisticsModel, FollowsTheSpectrumBand)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 10);
    // The spectrum is registered as a parameter without any values. Its presence among the totals
    // is enough to make the model follow the band, starting at 100, which stands for broadband.
    data->AddParam(CParamDef(15, 2, 1, 4, -327), CParamDesc::pkTotal, CParamDesc::pskSpectrum);
    data->AddTotalStatistic(Distribution(), Stat(20.0, 10, {1, 1, 1}));
    // The two distributions differ in class count, 3 against 4, and in lower limit, 20 against 40
    // dB, so the checks below can tell which one is bound.
    data->AddTotalStatistic(Distribution(30), Stat(40.0, 10, {1, 1, 1, 1}));
    CStatisticsModel model;
    model.ChooseSource(*data);
    EXPECT_EQ(model.m_bFollow, 1);
    EXPECT_EQ(model.m_bHistory, 0);
    EXPECT_EQ(model.m_nBand, 100);
    model.Setup(*data, 1);
    EXPECT_EQ(model.m_nClassCount, 3) << "broadband";

    // A window chosen by hand. The value -1 expected after the band change means "not chosen yet",
    // and the next Setup picks the window anew.
    model.m_nFirstVisible = 1;
    model.m_nLastVisible = 2;
    EXPECT_TRUE(model.TakeSpectrumBand(30));
    EXPECT_EQ(model.m_nFirstVisible, -1) << "leaving band 100 chooses the window again";
    model.Setup(*data, 1);
    // The identity carries the band and zeros elsewhere; it is not the full definition of the
    // distribution that was bound.
    EXPECT_EQ(model.m_identity, CParamDef(0, 0, 0, 0, 30));
    EXPECT_EQ(model.m_nClassCount, 4);
    EXPECT_DOUBLE_EQ(model.m_dLowerLimit, 40.0);
    EXPECT_FALSE(model.TakeSpectrumBand(30)) << "the same band binds nothing";

    model.m_nFirstVisible = 1;
    EXPECT_TRUE(model.TakeSpectrumBand(31));
    EXPECT_EQ(model.m_nFirstVisible, 1) << "between two bands the window stays";
    model.Setup(*data, 1);
    EXPECT_EQ(model.m_nClassCount, 3) << "no distribution of band 31: broadband";

    // Back on "A": broadband, the window chosen again except in Autoscale.
    model.m_nFirstVisible = 1;
    model.m_nLevelMode = CStatisticsModel::levelAutoscale;
    EXPECT_TRUE(model.TakeSpectrumBand(100));
    EXPECT_EQ(model.m_nFirstVisible, 1);
    // The preceding step returned the band to 100, so this is again a change away from broadband.
    // Outside Autoscale that drops the window, which still held 1.
    model.m_nLevelMode = CStatisticsModel::levelUser;
    EXPECT_TRUE(model.TakeSpectrumBand(30));
    EXPECT_EQ(model.m_nFirstVisible, -1);
    // Taking a band just records it. The counter rises by one in the Setup that follows, so one
    // band change costs one bind.
    const std::int64_t binds = model.m_nBinds;
    model.Setup(*data, 1);
    EXPECT_EQ(model.m_nBinds, binds + 1);
}

// Distributions stored without a percentile or over all percentiles (-1.0), spectra with no band or
// over all bands (-100): each is found, as a total or a history, broadband or in a band.
TEST_F(StatisticsModel, FindsEitherFormOfDistributionAndSpectrum)
{
    struct Case {
        double percentile;
        std::int32_t spectrumBand;
        std::int32_t kind;
    };
    // The first two cases store totals and the last two histories, each in both notations. The two
    // notations are paired, so -1.0 and -100 are tested together, not crossed.
    for (const Case c : {Case{-327.0, -327, CParamDesc::pkTotal}, Case{-1.0, -100, CParamDesc::pkTotal},
                         Case{-327.0, -327, CParamDesc::pkHistory}, Case{-1.0, -100, CParamDesc::pkHistory}}) {
        SCOPED_TRACE(testing::Message() << c.percentile << " " << c.kind);
        Data data = NewData();
        AddRegularTime(*data, kStart2024, 1.0, 10);
        data->AddParam(CParamDef(15, 2, 1, 4, c.spectrumBand), c.kind, CParamDesc::pskSpectrum);
        // Stores the same three classes in the form the case asks for. The lower limit is the one
        // thing that differs between calls, and it serves below as the mark of the distribution
        // found.
        const auto add = [&](std::int32_t bandType, std::int32_t band, double lower) {
            const CParamDef def(22, 2, 3, bandType, band, c.percentile);
            if (c.kind == CParamDesc::pkTotal) {
                data->AddTotalStatistic(def, Stat(lower, 10, {1, 1, 1}));
            } else {
                auto history = std::make_unique<CHistory<CStatistic>>();
                // One distribution for each of the ten samples, so whichever slot the model starts
                // with has data.
                for (int i = 0; i < 10; ++i)
                    history->Add(*Stat(lower, 10, {1, 1, 1}));
                data->AddData(def, CParamDesc::pkHistory, CParamDesc::pskStatistic, std::move(history));
            }
        };
        add(2, -327, 20.0);
        add(4, 30, 40.0);
        CStatisticsModel model;
        model.ChooseSource(*data);
        EXPECT_EQ(model.m_bFollow, 1);
        EXPECT_EQ(model.m_bHistory, c.kind == CParamDesc::pkHistory ? 1 : 0);
        ASSERT_TRUE(model.Setup(*data, 1));
        ASSERT_TRUE(model.HasData());
        EXPECT_DOUBLE_EQ(model.m_dLowerLimit, 20.0) << "broadband";
        model.TakeSpectrumBand(30);
        ASSERT_TRUE(model.Setup(*data, 1));
        EXPECT_DOUBLE_EQ(model.m_dLowerLimit, 40.0) << "band 30";
    }
}

// A history of distributions: the middle slot first, then the profile's cursor.
TEST_F(StatisticsModel, HistorySlots)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 60.0, 5);
    auto history = std::make_unique<CHistory<CStatistic>>();
    // Each slot gets its own lower limit, 30 + i, so the limit read back names the slot: 32 is
    // slot 2, the middle of five, and 34 is slot 4.
    for (int i = 0; i < 5; ++i)
        history->Add(*Stat(30.0 + i, 10, {1, 2}, 60.0));
    data->AddData(Distribution(), CParamDesc::pkHistory, CParamDesc::pskStatistic, std::move(history));
    CStatisticsModel model;
    model.ChooseSource(*data);
    EXPECT_EQ(model.m_bHistory, 1);
    EXPECT_EQ(model.m_bFollow, 0);
    EXPECT_EQ(model.m_nTimeSlot, 2);
    ASSERT_TRUE(model.Setup(*data, 1));
    EXPECT_DOUBLE_EQ(model.m_dLowerLimit, 32.0);
    // Slot 2 covers the third minute, from 2 x 60 = 120 s to 180 s after the start. Here the span
    // appears without parameter 28, since it comes from the slot and not from the whole
    // measurement.
    const std::string slot =
        CZRTime(kStart2024 + 120).Format("%x %X", 0) + " - " + CZRTime(kStart2024 + 180).Format("%X", 0);
    EXPECT_EQ(model.m_strTimeText, model.m_strTitle + "  " + slot);
    EXPECT_NE(model.m_strTitle.find(", 60s"), std::string::npos);

    EXPECT_FALSE(model.TakeTimeSlot(2)) << "the same slot";
    EXPECT_TRUE(model.TakeTimeSlot(4));
    model.Setup(*data, 1);
    EXPECT_DOUBLE_EQ(model.m_dLowerLimit, 34.0);
    // The slot is accepted without a check against the history's length of five. The next Setup
    // finds no distribution there and leaves the model without data.
    EXPECT_TRUE(model.TakeTimeSlot(7));
    model.Setup(*data, 1);
    EXPECT_FALSE(model.HasData()) << "a slot beyond the history";
}

TEST_F(StatisticsModel, KindsThatNeedAMarkerRestriction)
{
    Data data = WithTotal(Stat(20.0, 10, {1, 2, 3}));
    CMarkerList list;
    // The settings are changed in a local object and handed back through SetSettings; the name
    // given here ends up in the time text.
    CMarkerSettings settings = list.GetSettings();
    settings.SetName("Night");
    list.SetSettings(settings);
    // Both ends belong to the range: samples 2 to 5 last from +2 s to +6 s, which is the span
    // expected in the text.
    list.AddTail(CRange(2, 5));
    for (std::int32_t kind : {16, 17, 20, 21}) {
        SCOPED_TRACE(kind);
        CStatisticsModel model;
        model.ChooseSource(*data);
        // Without a restriction these kinds are refused before anything is bound, hence the bind
        // count of 0. The same model works as soon as it is given the list.
        EXPECT_FALSE(model.Setup(*data, kind));
        EXPECT_EQ(model.m_nBinds, 0);
        model.SetRestriction(&list);
        EXPECT_TRUE(model.Setup(*data, kind));
        const std::string range =
            CZRTime(kStart2024 + 2).Format("%x %X", 0) + " - " + CZRTime(kStart2024 + 6).Format("%X", 0);
        EXPECT_EQ(model.m_strTimeText, model.m_strTitle + "  " + range + "  Night");
    }
    // Two ranges: the name alone.
    list.AddTail(CRange(7, 8));
    // With two ranges no single span describes the data, so the title and the times are both left
    // out and the text is the name behind its two spaces.
    CStatisticsModel model;
    model.ChooseSource(*data);
    model.SetRestriction(&list);
    model.Setup(*data, 16);
    EXPECT_EQ(model.m_strTimeText, "  Night");
    // Taking the restriction away puts the model back into the refusing state, even after a
    // successful Setup.
    model.SetRestriction(nullptr);
    EXPECT_FALSE(model.Setup(*data, 16));
}

TEST_F(StatisticsModel, ExportRowsStartWithTheLowerClassEdges)
{
    // Eight samples in all. The level column is each class's share, 1/8 = 12.5 percent and 3/8 =
    // 37.5. The cumulative column adds up from the top class down, so it starts at 100 and falls
    // to 87.5 and then 50; the empty class at 21.0 repeats the value of the class above it.
    Data data = WithTotal(Stat(20.0, 5, {1, 3, 0, 4}));
    CStatisticsModel model;
    model.ChooseSource(*data);
    ASSERT_TRUE(model.Setup(*data, 1));
    testenv::TempDir dir;
    platform::ScriptedPrompts prompts;
    // Has to be in force before the first export, since it catches the file error provoked further
    // down and keeps a real message box from stopping the run.
    platform::ScopedPrompts scope(prompts);
    const auto text = dir / "stat.txt";
    const auto sheet = dir / "stat.xls";
    ASSERT_TRUE(ExportStatisticsToFile(model, nullptr, text.string(), false));
    ASSERT_TRUE(ExportStatisticsToFile(model, nullptr, sheet.string(), true));
    EXPECT_EQ(testenv::ReadFileBytes(text), model.m_strTitle + "\r\n   \tLevel\tCumulative\r\n"
                                                               "20.0\t12.5\t100.0\r\n"
                                                               "20.5\t37.5\t87.5\r\n"
                                                               "21.0\t0.0\t50.0\r\n"
                                                               "21.5\t50.0\t50.0\r\n");
    // The worksheet keeps row 0 for column headers, which this export has none of.
    const exporttest::Cells cells = exporttest::XlrdCells(sheet);
    // The prefix tells the cell type: the title and headings are strings, while edges and
    // percentages must be stored as numbers.
    EXPECT_EQ(cells.at({1, 0}), "s:" + model.m_strTitle);
    EXPECT_EQ(cells.at({2, 0}), "s:   ");
    EXPECT_EQ(cells.at({2, 2}), "s:Cumulative");
    EXPECT_EQ(cells.at({3, 0}), "n:20.0");
    EXPECT_EQ(cells.at({4, 0}), "n:20.5");
    EXPECT_EQ(cells.at({5, 0}), "n:21.0");
    EXPECT_EQ(cells.at({5, 1}), "n:0.0");
    EXPECT_EQ(cells.at({6, 1}), "n:50.0");
    // Title, headings and four classes fill rows 1 to 6, so anything in row 7 would be a surplus
    // class.
    EXPECT_EQ(cells.count({7, 0}), 0u);

    // Only the visible classes.
    model.m_nFirstVisible = 1;
    model.m_nLastVisible = 2;
    ASSERT_TRUE(ExportStatisticsToFile(model, nullptr, text.string(), false));
    EXPECT_NE(testenv::ReadFileBytes(text).find("Cumulative\r\n20.5\t"), std::string::npos);

    // A file that cannot be made: the file error, nothing written.
    EXPECT_FALSE(ExportStatisticsToFile(model, nullptr, (dir / "missing" / "stat.txt").string(), false));
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_NE(prompts.AskedSoFar()[0].text.find("stat.txt"), std::string::npos);

    const auto read = exporttest::LibreOfficeRowsOf({{text, "Text - txt - csv (StarCalc):9,34,1"}, {sheet, ""}});
    const auto& fromText = read[0];
    const auto& fromSheet = read[1];
    // Placed last so that a machine without LibreOffice still runs the checks above; from here on
    // the rows are indexed, which needs them to be filled.
    if (fromText.empty() || fromSheet.empty())
        GTEST_SKIP() << "LibreOffice headless is not available";
    ASSERT_GE(fromSheet.size(), 7u);
    EXPECT_EQ(fromSheet[3][0], "20");
    EXPECT_EQ(fromSheet[4][0], "20.5");
    EXPECT_EQ(fromText[2][0], "20.5");
}

TEST_F(StatisticsModel, RecordsSurviveAndBadOnesAreIgnored)
{
    Data data = WithTotal(Stat(20.0, 10, {1, 2, 3, 4, 5, 6}));
    CInstrumentDoc doc;
    {
        // This model lives in its own block, so what the next one shows can come from nowhere but
        // the document.
        CStatisticsModel model;
        model.ChooseSource(*data);
        model.Setup(*data, 1);
        model.m_nCursor = 4;
        model.m_nFirstVisible = 1;
        model.m_nLastVisible = 3;
        model.m_nLevelMode = CStatisticsModel::levelUser;
        model.m_userRange = {25.0, 60.0};
        EXPECT_TRUE(model.SaveViewSettings(doc));
        EXPECT_TRUE(doc.IsModified());
        doc.SetModifiedFlag(false);
        // The flag was cleared just before, so an unchanged save has to return false and leave the
        // document unmodified. Otherwise merely closing a view would make the document look
        // edited.
        EXPECT_FALSE(model.SaveViewSettings(doc)) << "nothing changed";
        EXPECT_FALSE(doc.IsModified());
    }
    ASSERT_EQ(doc.GetViewSettings().size(), 1u);
    EXPECT_EQ(doc.GetViewSettings()[0]->m_strName, "CStatisticsView");
    CStatisticsModel model;
    model.ChooseSource(*data);
    // The settings are restored after the source is chosen and before Setup, which then checks
    // them against the classes that exist.
    model.RestoreViewSettings(doc);
    model.Setup(*data, 1);
    EXPECT_EQ(model.m_nCursor, 4);
    EXPECT_EQ(model.m_nFirstVisible, 1);
    EXPECT_EQ(model.m_nLastVisible, 3);
    EXPECT_EQ(model.m_nLevelMode, CStatisticsModel::levelUser);
    EXPECT_DOUBLE_EQ(model.GetXRange().min, 25.0);

    // Values beyond the data and broken ranges: defaults.
    doc.GetViewSettings()[0]->m_values = {99, 1000, 7, 50, 60};
    doc.GetExtraViewSettings()[0]->m_nMode = 2;
    // NaN fails every ordered comparison, so a test for min > max alone would let this range
    // through. The level mode must fall back to show-all.
    doc.GetExtraViewSettings()[0]->m_dValue1 = std::numeric_limits<double>::quiet_NaN();
    CStatisticsModel fresh;
    fresh.ChooseSource(*data);
    fresh.RestoreViewSettings(doc);
    fresh.Setup(*data, 1);
    // Of six classes the cursor takes the lower of the two in the middle, and the window opens on
    // all of them, 0 to 5.
    EXPECT_EQ(fresh.m_nCursor, 2);
    EXPECT_EQ(fresh.m_nLevelMode, CStatisticsModel::levelShowAll);
    EXPECT_EQ(fresh.m_nFirstVisible, 0);
    EXPECT_EQ(fresh.m_nLastVisible, 5);
    EXPECT_EQ(fresh.m_nTimeSlot, -1) << "totals take no slot";
}

} // namespace
