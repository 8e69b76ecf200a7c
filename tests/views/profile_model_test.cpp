/*
 * Tests CProfileModel, the model behind a time-history graph, on instrument data built in memory.
 * The usual path is: build a Data object, perhaps store a parameter list or switch in the
 * application profile, let LoadDataSets fill the four slots, let Setup copy the series and build
 * the time axis, then read ranges, cursor, window and copies. RestoreViewSettings belongs between
 * LoadDataSets and Setup, while ApplyFFTConversion comes after Setup because it changes the
 * copies. The profile is shared by the whole process, so the fixture empties the sections used
 * here around each test. One separate test checks the byte layout of stored parameter lists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/main_app.h"
#include "platform/byte_stream.h"
#include "project/instrument_doc.h"
#include "graph/data_set.h"
#include "views/profile_model.h"
#include "project/view_settings.h"
#include "tests/support/test_env.h"
#include "views_test_helpers.h"

namespace {

using namespace viewstest;

// Profile settings are reached through the one GetMainApp() object and outlive a model, so they
// are cleared before a test, against leftovers, and after it, for whatever test runs next.
class ProfileModel : public ::testing::Test {
protected:
    void SetUp() override { ClearSettings(); }
    void TearDown() override { ClearSettings(); }
    static void ClearSettings()
    {
        // StoreList and SetInt write into these four sections. A test that writes to another
        // section has to add it here, or its values reach later tests.
        for (const char* section : {"Doc1", "Doc16", "General", "Graphs"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, false, true);
    }
    static void StoreList(const char* section, const char* entry, const std::vector<std::uint8_t>& bytes)
    {
        // A failed ASSERT returns from this helper only; the calling test records the failure but
        // runs on. The macro also requires the helper to return void.
        ASSERT_TRUE(GetMainApp().WriteProfileBinary(section, entry, bytes.data(),
                                                    static_cast<std::uint32_t>(bytes.size()), false, true));
    }
    static void SetInt(const char* section, const char* entry, std::int32_t value)
    {
        ASSERT_TRUE(GetMainApp().WriteProfileInt(section, entry, value, false, true));
    }
};

// Ten samples at 1 s from the 2024 start, with the given level series.
Data TenSamples(const std::vector<std::int32_t>& ids)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 10);
    // Each series is constant at 50 + id, so id 15 gives ten samples of 65.0 and id 35 ten samples
    // of 85.0.
    for (std::int32_t id : ids)
        AddSeries(*data, Level(id), std::vector<double>(10, 50.0 + id));
    return data;
}

TEST_F(ProfileModel, DefaultListTakesTheFirstFourHeldInCandidateOrder)
{
    // The ids are added in an order unlike the expected one, so the slots can only match if the
    // model's candidate order decides. Ids 22 and 35 are held as well but find no free slot.
    Data data = TenSamples({35, 22, 18, 14, 17, 15});
    CProfileModel model;
    EXPECT_FALSE(model.LoadDataSets(*data, 1));
    const std::int32_t expected[] = {15, 17, 14, 18};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(model.m_slots[i].def, Level(expected[i])) << i;
        EXPECT_EQ(model.m_slots[i].bShown, 1);
    }
    EXPECT_EQ(model.m_slots[0].color, 0xFF0000u);
    EXPECT_EQ(model.m_slots[1].color, 0x8000u);
    EXPECT_EQ(model.m_slots[2].color, 0xFFu);
    EXPECT_EQ(model.m_slots[3].color, 0u);
    // The export list: start time, then the four slots.
    ASSERT_EQ(model.m_exportList.size(), 5u);
    EXPECT_EQ(model.m_exportList[0], CParamDef(2));
    EXPECT_EQ(model.m_exportList[4], Level(18));
}

TEST_F(ProfileModel, OnlyMaximumAndMinimumFillTwoSlots)
{
    // Slots fill from the front without gaps: the candidates missing from the data leave no hole,
    // so 18 lands in slot 0 and 35 in slot 1. Unfilled slots hold NoneParamDef(), stay inactive
    // after Setup and give no data set.
    Data data = TenSamples({18, 35});
    CProfileModel model;
    model.LoadDataSets(*data, 1);
    EXPECT_EQ(model.m_slots[0].def, Level(18));
    EXPECT_EQ(model.m_slots[1].def, Level(35));
    EXPECT_EQ(model.m_slots[2].def, NoneParamDef());
    EXPECT_EQ(model.m_slots[3].def, NoneParamDef());
    // The pair -1, -1 asks for the whole measurement instead of a sub-range of samples.
    ASSERT_TRUE(model.Setup(*data, -1, -1));
    EXPECT_TRUE(model.IsSlotActive(0));
    EXPECT_TRUE(model.IsSlotActive(1));
    EXPECT_FALSE(model.IsSlotActive(2));
    EXPECT_FALSE(model.IsSlotActive(3));
    auto set = model.MakeDataSet(1);
    ASSERT_NE(set, nullptr);
    std::string title;
    EXPECT_TRUE(set->GetStringAttribute("KEY_Title", title));
    EXPECT_EQ(title, Level(35).GetName());
    EXPECT_EQ(model.MakeDataSet(2), nullptr);
}

TEST_F(ProfileModel, StoredListKeepsHeldIdentitiesAndBadListsAreIgnored)
{
    Data data = TenSamples({15, 17, 22});
    // Id 99 is not in the data, so it is dropped and 17 moves up to slot 1. Id 15 is in the data
    // but not in the list, and is not added: a readable stored list replaces the default one
    // entirely.
    StoreList("Doc1", "History PDefs", WriteParamDefList({Level(22), Level(99), Level(17)}));
    CProfileModel model;
    model.LoadDataSets(*data, 1);
    EXPECT_EQ(model.m_slots[0].def, Level(22));
    EXPECT_EQ(model.m_slots[1].def, Level(17));
    EXPECT_EQ(model.m_slots[2].def, NoneParamDef());

    std::vector<std::uint8_t> good = WriteParamDefList({Level(22)});
    std::vector<std::uint8_t> countPastBytes = good;
    // The list starts with a 32-bit count, low byte first. Changing bytes 0 and 3 turns 1 into
    // 0x7F0000FF, about 2.1 billion entries, far more than the bytes that follow can hold.
    countPastBytes[0] = 0xFF;
    countPastBytes[3] = 0x7F;
    // Cutting three bytes ends the data inside the last identity, while the count still promises a
    // full one.
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 3);
    // The same bytes with another registered class named in the class record.
    platform::MemoryStream stream;
    {
        // The inner scope ends the archive, after its Flush, before stream.Data() is read below;
        // bytes still buffered in the archive would be missing from the list.
        platform::Archive ar(stream, platform::Archive::store);
        ar << std::uint32_t(1);
        CViewSettings foreign("x");
        ar << &foreign;
        ar.Flush();
    }
    // The last entry, two bytes long, ends before the count itself is complete.
    const std::vector<std::vector<std::uint8_t>> bad = {countPastBytes, truncated, stream.Data(), {1, 0}};
    for (const auto& bytes : bad) {
        EXPECT_FALSE(ReadParamDefList(bytes.data(), bytes.size()).has_value());
        StoreList("Doc1", "History PDefs", bytes);
        CProfileModel fallback;
        fallback.LoadDataSets(*data, 1);
        // The undamaged list would put 22 in slot 0, so finding 15 there proves that the default
        // list was used and nothing of the bad one.
        EXPECT_EQ(fallback.m_slots[0].def, Level(15)) << "the default list is used";
    }
    // The control: the unmodified bytes do read, so the rejections above come from the damage and
    // not from the way the lists were built.
    ASSERT_TRUE(ReadParamDefList(good.data(), good.size()).has_value());
}

TEST_F(ProfileModel, CursorBandSlotsFollowTheSpectrumInKinds14And16)
{
    Data data = TenSamples({15});
    // Band -200 marks an identity whose band follows the spectrum cursor. The second argument is
    // the weighting, the fourth the band type.
    CParamDef cursorBand(15, 2, 3, 4, -200, -327.0, -327.0);
    AddSeries(*data, cursorBand, std::vector<double>(10, 40.0));
    StoreList("Doc16", "History PDefs", WriteParamDefList({Level(15), cursorBand}));
    CProfileModel model;
    // The result is true when a slot follows the cursor, as here; the same list loaded as kind 17
    // below gives false.
    EXPECT_TRUE(model.LoadDataSets(*data, 16));
    EXPECT_EQ(model.m_slots[1].bFollowCursor, 1);
    // Weighting 2 and band type 4 are set aside because the slot's own identity is replaced by a
    // placeholder with weighting 0, band type 2 and band -327. TakeSpectrumBand needs the saved
    // pair to build the real identity once a band is known.
    EXPECT_EQ(model.m_slots[1].nSavedWeighting, 2);
    EXPECT_EQ(model.m_slots[1].nSavedBandType, 4);
    EXPECT_EQ(model.m_slots[1].def, CParamDef(15, 0, 3, 2, -327, -327.0, -327.0));
    // Index 2 is slot 1, since the export list begins with the start time.
    EXPECT_EQ(model.m_exportList[2], cursorBand) << "the export list keeps the stored identity";
    EXPECT_EQ(model.m_slots[0].bFollowCursor, 0);
    // Kind 17 reads the list of kind 16 but does not follow the spectrum cursor.
    CProfileModel other;
    EXPECT_FALSE(other.LoadDataSets(*data, 17));
    EXPECT_EQ(other.m_slots[1].def, cursorBand);
}

TEST_F(ProfileModel, RangesAndCursorAfterSetup)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 0.5, 5);
    // -327 and -326 are special levels and must not enter the autoscale range. The real levels run
    // from 41.3 to 87.9, which is widened outwards to 38 and 88.
    AddSeries(*data, Level(15), {41.3, 60.0, -327.0, 87.9, -326.0});
    AddTotal(*data, CParamDef(9), 9.0);
    AddTotal(*data, CParamDef(10), 10.0);
    CProfileModel model;
    model.LoadDataSets(*data, 1);
    ASSERT_TRUE(model.Setup(*data, -1, -1));
    EXPECT_EQ(model.m_instrumentRange.min, 9.0);
    EXPECT_EQ(model.m_instrumentRange.max, 10.0);
    EXPECT_EQ(model.m_autoscaleRange.min, 38.0);
    EXPECT_EQ(model.m_autoscaleRange.max, 88.0);
    // Without a restored cursor it starts in the middle: (0 + 4) / 2 = 2 for five samples, and 49
    // for the 100 samples used further down.
    EXPECT_EQ(model.GetCursor(), 2);
    double min = 0, max = 0;
    ASSERT_TRUE(model.GetXRange(min, max));
    EXPECT_DOUBLE_EQ(min, kStart2024);
    // Five samples of 0.5 s end at 2.5 s. Drawn as lines, the axis stops at the start of sample 4,
    // which is 4 * 0.5 = 2.0 s.
    EXPECT_DOUBLE_EQ(max, kStart2024 + 2.5) << "steps: the last sample's end";
    model.m_bStep = 0;
    model.GetXRange(min, max);
    EXPECT_DOUBLE_EQ(max, kStart2024 + 2.0) << "lines: the last sample's start";

    // y by mode; the offset applies to instrument and user ranges only.
    model.m_dDBOffset = 1.5;
    model.m_nYMode = CProfileModel::yInstrument;
    // 9.0 + 1.5 = 10.5 for the instrument range, and 130.0 + 1.5 = 131.5 for the user range below,
    // while the autoscale maximum stays at 88.0.
    EXPECT_EQ(model.GetYRange().min, 10.5);
    model.m_nYMode = CProfileModel::yAutoscale;
    EXPECT_EQ(model.GetYRange().max, 88.0);
    model.m_nYMode = CProfileModel::yUser;
    EXPECT_EQ(model.GetYRange().max, 131.5);

    Data empty = NewData();
    AddRegularTime(*empty, kStart2024, 1.0, 3);
    // Only special levels, so there is nothing to scale to and the range falls back to 0 to 10.
    AddSeries(*empty, Level(15), {-327.0, -326.0, -327.0});
    CProfileModel none;
    none.LoadDataSets(*empty, 1);
    ASSERT_TRUE(none.Setup(*empty, -1, -1));
    EXPECT_EQ(none.m_autoscaleRange.min, 0.0);
    EXPECT_EQ(none.m_autoscaleRange.max, 10.0);
    // Without parameters 9 and 10 the user range stands in.
    EXPECT_EQ(none.m_instrumentRange.min, 20.0);
    EXPECT_EQ(none.m_instrumentRange.max, 130.0);
}

// The set-up finds the autoscale range in the same pass that copies the series; it must match a plain
// walk over the copies for any length, sub-range and special level, in any lane position.
TEST_F(ProfileModel, AutoscaleOfTheCopyingPassMatchesAPlainWalk)
{
    const std::int32_t n = 9001; // blocks of the pass and lanes of the scan end unevenly
    std::vector<double> a(n), b(n / 2);
    for (std::int32_t i = 0; i < n; ++i)
        a[std::size_t(i)] = 40.0 + std::fmod(i * 7.31, 45.0);
    for (std::int32_t i = 0; i < n / 2; ++i)
        b[std::size_t(i)] = 35.0 + std::fmod(i * 3.7, 30.0);
    // Special levels at the very start and on both sides of index 4096 would show up as a minimum
    // of -327 if the scan missed one.
    for (std::int32_t i : {0, 5, 4095, 4096, 8000})
        a[std::size_t(i)] = -327.0;
    a[6] = -326.0;
    a[7] = std::nan("");
    a[4097] = 99.6; // above every other level, inside only some sub-ranges
    b[2] = 20.1;    // below every other level
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, n);
    AddSeries(*data, Level(15), a);
    AddSeries(*data, Level(17), b); // shorter: filled with -327
    auto plain = [&](std::int32_t first, std::int32_t last) {
        // The bounds start crossed, so lo > hi still holds after the loops exactly when no real
        // level was met.
        double lo = INFINITY, hi = -INFINITY;
        for (const std::vector<double>* v : {&a, &b})
            for (std::int32_t i = first; i <= last && i < std::int32_t(v->size()); ++i) {
                const double x = (*v)[std::size_t(i)];
                // The plain walk stops at the end of the shorter b, whereas the model fills its
                // copy with -327. Both give the same range only because -327 is skipped.
                if (x == -327.0 || x == -326.0 || std::isnan(x))
                    continue;
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        return CProfileModel::Autoscale(lo > hi ? CProfileModel::Range{2.0, 8.0}
                                                : CProfileModel::Range{lo, hi});
    };
    // {0, 2} contains the lowest level 20.1 and {3, 4098} leaves it out but contains 99.6. {4097,
    // 4097} is a single sample, {4098, 9000} runs past the end of b, and in {5, 7} all samples of
    // a are special, so only b counts.
    for (auto [first, last] : {std::pair{-1, -1}, {0, 2}, {3, 4098}, {4097, 4097}, {4098, 9000}, {5, 7}}) {
        CProfileModel model;
        model.LoadDataSets(*data, 1);
        ASSERT_TRUE(model.Setup(*data, first, last));
        // The expected range uses the limits the model settled on, because the -1, -1 case has
        // none of its own to walk over.
        const auto expected = plain(model.m_nFullFirst, model.m_nFullLast);
        EXPECT_EQ(model.m_autoscaleRange.min, expected.min) << first << ".." << last;
        EXPECT_EQ(model.m_autoscaleRange.max, expected.max) << first << ".." << last;
        // UpdateAutoscale finds the range again after Setup and must agree with the result of the
        // copying pass.
        model.UpdateAutoscale();
        EXPECT_EQ(model.m_autoscaleRange.min, expected.min) << first << ".." << last;
        EXPECT_EQ(model.m_autoscaleRange.max, expected.max) << first << ".." << last;
    }
}

TEST_F(ProfileModel, TimeSourceCases)
{
    // One sample turns steps on.
    {
        // A line graph ends at the start of its last sample, so a single sample would give an x
        // range of zero width. Setup therefore overrides the stored switch, while LoadDataSets
        // still reports it as stored.
        SetInt("Graphs", "Step", 0);
        Data data = NewData();
        AddRegularTime(*data, kStart2024, 1.0, 1);
        AddSeries(*data, Level(15), {60.0});
        CProfileModel model;
        model.LoadDataSets(*data, 1);
        EXPECT_EQ(model.m_bStep, 0);
        ASSERT_TRUE(model.Setup(*data, -1, -1));
        EXPECT_EQ(model.m_bStep, 1);
        EXPECT_TRUE(model.GetTimeAxis()->IsStepGraph());
        // The fixture clears settings only between tests, so the switch is put back for the cases
        // that follow in this one.
        SetInt("Graphs", "Step", 1);
    }
    // Stamped with log rate 0: the step is the last elapsed time, also from a shorter series.
    for (std::vector<double> elapsed : {std::vector<double>{1, 2, 3, 4.5}, std::vector<double>{1, 2.5}}) {
        // The step is the last value actually held: 4.5 for the full series and 2.5 for the short
        // one, although there are four stamps. The upper edge of sample 3 is then 107.5 or 105.5.
        Data data = NewData();
        AddStamps(*data, {100, 101, 102, 103}, 4, 0.0);
        AddSeries(*data, CParamDef(28), elapsed);
        AddSeries(*data, Level(15), {1, 2, 3, 4});
        CProfileModel model;
        model.LoadDataSets(*data, 1);
        ASSERT_TRUE(model.Setup(*data, -1, -1));
        EXPECT_EQ(model.GetTimeAxis()->GetStep(), elapsed.back());
        EXPECT_FALSE(model.GetTimeAxis()->IsRegular());
        EXPECT_DOUBLE_EQ(model.GetTimeAxis()->GetUpperEdge(3), 103 + elapsed.back());
    }
    // Regular logging with log rate 0 takes its step from the elapsed time too.
    {
        Data data = NewData();
        AddRegularTime(*data, kStart2024, 0.0, 4);
        AddSeries(*data, CParamDef(28), {1, 2, 3, 4.5});
        AddSeries(*data, Level(15), {1, 2, 3, 4});
        CProfileModel model;
        model.LoadDataSets(*data, 1);
        ASSERT_TRUE(model.Setup(*data, -1, -1));
        EXPECT_TRUE(model.GetTimeAxis()->IsRegular());
        EXPECT_EQ(model.GetTimeAxis()->GetStep(), 4.5);
    }
    // What leaves the graph empty.
    struct Empty {
        // The cases all hold a level series 15, so slot 0 has something to show and only the time
        // source can leave the graph empty. Each builder gets a fresh Data object; the lambdas
        // capture nothing, which lets them convert to a plain function pointer.
        const char* what;
        void (*build)(CInstrumentData&);
    };
    const Empty cases[] = {
        {"no count",
         [](CInstrumentData& d) {
             // The length of the level series is not taken as a substitute for the missing sample
             // count.
             AddSeries(d, Level(15), {1, 2});
         }},
        {"count 0",
         [](CInstrumentData& d) {
             AddRegularTime(d, kStart2024, 1.0, 0);
             AddSeries(d, Level(15), {1, 2});
         }},
        {"NaN count",
         [](CInstrumentData& d) {
             // Parameter 12 is the sample count. The start time, parameter 2, is supplied too, so
             // that the NaN count is what makes Setup fail.
             AddTotal(d, CParamDef(12), std::numeric_limits<double>::quiet_NaN());
             AddTotal(d, CParamDef(13), 1.0);
             d.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(kStart2024));
             AddSeries(d, Level(15), {1, 2});
         }},
        {"stamped without stamps",
         [](CInstrumentData& d) {
             AddTotal(d, CParamDef(12), 2);
             AddSeries(d, Level(15), {1, 2});
         }},
        {"stamped, rate 0, no elapsed time",
         [](CInstrumentData& d) {
             // With log rate 0 the step has to come from elapsed-time series 28, which is missing
             // here and in the next case.
             AddStamps(d, {1, 2}, 2, 0.0);
             AddSeries(d, Level(15), {1, 2});
         }},
        {"regular, rate 0, no elapsed time",
         [](CInstrumentData& d) {
             AddRegularTime(d, kStart2024, 0.0, 2);
             AddSeries(d, Level(15), {1, 2});
         }},
    };
    for (const Empty& c : cases) {
        Data data = NewData();
        c.build(*data);
        CProfileModel model;
        model.LoadDataSets(*data, 1);
        // A failed Setup must leave no time axis and no active slot, not a half-built state.
        EXPECT_FALSE(model.Setup(*data, -1, -1)) << c.what;
        EXPECT_EQ(model.GetTimeAxis(), nullptr) << c.what;
        EXPECT_FALSE(model.IsSlotActive(0)) << c.what;
    }
}

TEST_F(ProfileModel, ShortSeriesAreFilledAndHugeCountsAllocateNothingMore)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 6);
    AddSeries(*data, Level(15), {1, 2, 3, 4, 5, 6});
    // Two samples against a count of six: the copy gets the full length and its tail is filled
    // with -327, a special level that the autoscale range skips.
    AddSeries(*data, Level(17), {7, 8});
    CProfileModel model;
    model.LoadDataSets(*data, 1);
    ASSERT_TRUE(model.Setup(*data, -1, -1));
    const auto* shortCopy = model.GetValues(1);
    ASSERT_EQ(shortCopy->GetSize(), 6);
    EXPECT_EQ((*shortCopy)[1], 8.0);
    EXPECT_EQ((*shortCopy)[2], -327.0);
    EXPECT_EQ((*shortCopy)[5], -327.0);

    Data huge = NewData();
    // The count claims two billion samples but only three are held. Setup must limit the count to
    // the held samples before it sizes the copies, or it would try to allocate memory for the
    // claimed number.
    AddRegularTime(*huge, kStart2024, 1.0, 2000000000);
    AddSeries(*huge, Level(15), {1, 2, 3});
    CProfileModel big;
    big.LoadDataSets(*huge, 1);
    ASSERT_TRUE(big.Setup(*huge, -1, -1));
    EXPECT_EQ(big.GetSampleCount(), 3);
    EXPECT_EQ(big.GetValues(0)->GetSize(), 3);
    EXPECT_EQ(big.m_nFullLast, 2);
}

TEST_F(ProfileModel, ViewSettingsRoundTripAndSettingSwitches)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 100);
    AddSeries(*data, Level(15), std::vector<double>(100, 50.0));
    CInstrumentDoc doc;
    CProfileModel first;
    first.LoadDataSets(*data, 1);
    first.Setup(*data, -1, -1);
    // The state is set after Setup, since Setup itself chooses a cursor.
    first.m_nCursor = 70;
    first.m_nXMode = CProfileModel::xUser;
    first.m_nZoomFirst = 60;
    first.m_nZoomLast = 80;
    first.m_nYMode = CProfileModel::yUser;
    first.m_userRange = {30.0, 90.0};
    // Saving returns true when it changed a record. Comparing first keeps a document from being
    // marked as modified merely because its view was closed or saved again.
    EXPECT_TRUE(first.SaveViewSettings(doc, "CHistoryView"));
    ASSERT_EQ(doc.GetViewSettings().size(), 1u);
    EXPECT_EQ(doc.GetViewSettings()[0]->m_strName, "CHistoryView");
    // The same state again changes neither the records nor the document.
    doc.SetModifiedFlag(false);
    EXPECT_FALSE(first.SaveViewSettings(doc, "CHistoryView"));
    EXPECT_FALSE(doc.IsModified());

    // The order matters: the restored cursor and zoom are in place before Setup, which checks them
    // against the sample count and keeps them if they fit.
    auto reopen = [&] {
        CProfileModel model;
        model.LoadDataSets(*data, 1);
        model.RestoreViewSettings(doc, "CHistoryView");
        model.Setup(*data, -1, -1);
        return model;
    };
    CProfileModel again = reopen();
    EXPECT_EQ(again.GetCursor(), 70);
    EXPECT_EQ(again.GetXWindow(), std::make_pair(60, 80));
    EXPECT_EQ(again.m_nYMode, CProfileModel::yUser);
    EXPECT_EQ(again.GetYRange().min, 30.0);

    // The record still holds zoom 60 to 80. The switch makes the restore ignore it, so the whole
    // range 0 to 99 is shown while the cursor is still taken from the record.
    SetInt("General", "SaveZoomSettings", 0);
    CProfileModel noZoom = reopen();
    EXPECT_EQ(noZoom.GetCursor(), 70);
    EXPECT_EQ(noZoom.GetXWindow(), std::make_pair(0, 99));
    SetInt("General", "SaveZoomSettings", 1);
    SetInt("General", "SaveCursorSettings", 0);
    EXPECT_EQ(reopen().GetCursor(), 49);
}

TEST_F(ProfileModel, BadRecordsGiveDefaults)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 100);
    AddSeries(*data, Level(15), std::vector<double>(100, 50.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        // Index 0 is the cursor, index 2 the x mode, and indexes 3 and 4 the first and last zoomed
        // sample.
        std::array<std::int32_t, 5> values;
        std::int32_t mode;
        double min, max;
        std::int32_t cursor;
        std::pair<std::int32_t, std::int32_t> window;
        std::int32_t yMode;
    };
    // The parts of a record are judged separately. In the last case cursor -7 becomes 49 and y
    // mode 5 becomes 0, yet the valid zoom 20 to 30 survives; an inverted or NaN y range likewise
    // drops user mode 2 to mode 0 without touching the cursor.
    const Case cases[] = {
        {"cursor and zoom outside", {500, 0, 2, -5, 300}, 1, 0, 1, 49, {0, 99}, 1},
        {"inverted zoom", {10, 0, 2, 80, 20}, 0, 0, 1, 10, {0, 99}, 0},
        {"x mode out of range, NaN y", {10, 0, 7, 20, 30}, 2, nan, 90.0, 10, {0, 99}, 0},
        {"inverted y range", {10, 0, 1, 20, 30}, 2, 90.0, 30.0, 10, {20, 30}, 0},
        {"y mode out of range", {-7, 0, 1, 20, 30}, 5, 0, 1, 49, {20, 30}, 0},
    };
    for (const Case& c : cases) {
        CInstrumentDoc doc;
        auto record = std::make_unique<CViewSettings>("CHistoryView");
        record->m_values = c.values;
        doc.GetViewSettings().push_back(std::move(record));
        // One view's state is spread over two records with the same name: the first has cursor and
        // x axis, this one the y mode and y range.
        auto extra = std::make_unique<CExtraViewSettings>("CHistoryView");
        extra->m_nMode = c.mode;
        extra->m_dValue1 = c.min;
        extra->m_dValue2 = c.max;
        doc.GetExtraViewSettings().push_back(std::move(extra));
        CProfileModel model;
        model.LoadDataSets(*data, 1);
        model.RestoreViewSettings(doc, "CHistoryView");
        ASSERT_TRUE(model.Setup(*data, -1, -1));
        EXPECT_EQ(model.GetCursor(), c.cursor) << c.what;
        EXPECT_EQ(model.GetXWindow(), c.window) << c.what;
        EXPECT_EQ(model.m_nYMode, c.yMode) << c.what;
        EXPECT_TRUE(std::isfinite(model.GetYRange().min)) << c.what;
        // Whatever the record held, the y range must end up finite and not inverted.
        EXPECT_LT(model.GetYRange().min, model.GetYRange().max) << c.what;
    }
}

TEST_F(ProfileModel, DefaultYRangeSetsNewProfiles)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 10);
    AddSeries(*data, Level(15), std::vector<double>(10, 50.0));
    CExtraViewSettings none;
    // This has to run before SaveDefaultYRange below, as it and the following block check the
    // behaviour without a stored default.
    EXPECT_FALSE(LoadDefaultYRange(none));
    {
        CInstrumentDoc doc;
        CProfileModel model;
        // The y mode and range are already set by the restore, so these models need neither
        // LoadDataSets nor Setup.
        model.RestoreViewSettings(doc, "CHistoryView");
        EXPECT_EQ(model.m_nYMode, 0) << "no record, no default: built-in mode 0";
    }
    CExtraViewSettings record;
    record.m_nMode = 2;
    record.m_dValue1 = 35.0;
    record.m_dValue2 = 95.0;
    ASSERT_TRUE(SaveDefaultYRange(record));
    CInstrumentDoc doc;
    CProfileModel model;
    model.RestoreViewSettings(doc, "CHistoryView");
    EXPECT_EQ(model.m_nYMode, 2);
    EXPECT_EQ(model.GetYRange().min, 35.0);
    EXPECT_EQ(model.GetYRange().max, 95.0);
    // A record of the document wins over the default.
    CProfileModel saved;
    saved.m_nYMode = 1;
    // No Setup has run on this model, so the range that goes with mode 1 is assigned by hand
    // before saving.
    saved.m_autoscaleRange = {40.0, 80.0};
    saved.SaveViewSettings(doc, "CHistoryView");
    CProfileModel reopened;
    reopened.RestoreViewSettings(doc, "CHistoryView");
    EXPECT_EQ(reopened.m_nYMode, 1);
}

} // namespace

namespace {

// The fuzz target's seed holds a list written by hand from the archive layout: count 3, then a
// class record and two class tags.
TEST(ParamDefList, HandWrittenSeedReadsAndWritesTheSameBytes)
{
    const std::string seed =
        testenv::ReadFileBytes(testenv::SourcePath("tests/fuzz/corpus/view_settings/param_list"));
    ASSERT_GT(seed.size(), 1u);
    // The file's first byte is not part of the list and is skipped, which is why the size must be
    // greater than 1.
    const std::vector<std::uint8_t> bytes(seed.begin() + 1, seed.end());
    const auto list = ReadParamDefList(bytes.data(), bytes.size());
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[2], CParamDef(18, 2, 4, 2, -327, -327.0, -327.0));
    // Comparing the bytes is stricter than comparing the identities: the writer must also produce
    // the class record once and tags for the later entries, as in the seed.
    EXPECT_EQ(WriteParamDefList(*list), bytes);
}

} // namespace

#include "app/utilities.h"
#include "graph/fft_units.h"
#include "values/level_code.h"

namespace {

TEST_F(ProfileModel, FFTLevelsAreConvertedInTheCopiesOnly)
{
    Data data = NewData();
    AddRegularTime(*data, kStart2024, 1.0, 3);
    AddTotal(*data, CParamDef(84), 1.0);
    // The zoom is stored as a power of two: 2 stands for 2^2 = 4. The expected values below use
    // both forms, 4 as the factor and 2 as the exponent.
    AddTotal(*data, CParamDef(85), 2.0); // zoom 4
    const CParamDef overall(15, 0, 0, 2, -327, -327.0, -327.0);
    const CParamDef line(16, 0, 0, 5, 10, -327.0, 0.0);
    AddSeries(*data, overall, {60.0, -327.0, 326.9});
    AddSeries(*data, line, {50.0, 50.0, 50.0});
    // For this FFT data the model reads entries with their own names, so the list has to be stored
    // under the FFT name to be found.
    StoreList("Doc1", "FFT History PDefs", WriteParamDefList({overall, line}));
    CProfileModel model;
    model.LoadDataSets(*data, 1);
    EXPECT_EQ(model.m_strHistoryEntry, "FFT History PDefs");
    EXPECT_EQ(model.m_strExportEntry, "FFT ExpoToSpread PDefs");
    ASSERT_TRUE(model.Setup(*data, -1, -1));
    FFTDisplayChoices choices;
    choices.scaling = FFT_SCALING_PSD;
    CFFTUnits units;
    // The conversion works on the copies made by Setup, so it has to follow it; another Setup
    // would copy unconverted levels again.
    model.ApplyFFTConversion(*data, choices, units);

    // The expected values are put together from the conversion classes directly, without the
    // model, so the test checks which parts the model combines for which kind of level.
    CFFTUnits expectedUnits;
    expectedUnits.SetScaling(FFT_SCALING_PSD, 0, 0, 2, 0);
    CFFTScaleFactor factor;
    factor.Compute(expectedUnits.GetScaleRatio(), FFT_SCALING_PSD, true, 4, 0, 0.0);
    CFFTLineCorrection correction;
    correction.Build(0, 0.0, 4, FFT_CONVERSION_NONE, 0);
    const int density = RatioToLevelCode(FFTSpanFromZoom(2) * 0.002336448598130841);
    // Corrections are integer codes in hundredths of a dB, hence the factor 0.01. The overall
    // level gets the density code plus the scale factor, whereas the single line gets the
    // correction of its own line, 10, plus the same factor.
    EXPECT_DOUBLE_EQ((*model.GetValues(0))[0], 60.0 + (density + factor.GetCode()) * 0.01);
    EXPECT_EQ((*model.GetValues(0))[1], -327.0) << "special levels stay";
    EXPECT_DOUBLE_EQ((*model.GetValues(1))[0],
                     50.0 + (correction.GetCorrections()[10] + factor.GetCode()) * 0.01);
    // Only the scale factor, common to both series, becomes the offset that shifts the instrument
    // and user ranges.
    EXPECT_DOUBLE_EQ(model.m_dDBOffset, factor.GetCode() * 0.01);
    CHistory<CNumber>* stored = nullptr;
    ASSERT_TRUE(data->GetHistoryNumber(overall, stored));
    EXPECT_EQ((*stored)[0], 60.0) << "the stored series is unchanged";
}

} // namespace

namespace {

TEST_F(ProfileModel, SpectrumBandChangesOnlyCursorSets)
{
    Data data = TenSamples({15});
    const CParamDef cursorBand(15, 2, 3, 4, -200, -327.0, -327.0);
    StoreList("Doc16", "History PDefs", WriteParamDefList({Level(15), cursorBand}));
    // The series must be in the data before LoadDataSets, because identities from the stored list
    // that are not held are dropped.
    AddSeries(*data, cursorBand, std::vector<double>(10, 40.0));
    CProfileModel model;
    ASSERT_TRUE(model.LoadDataSets(*data, 16));
    EXPECT_TRUE(model.TakeSpectrumBand(214, 1000.0)) << "a pending refresh takes even the same band";
    // The saved weighting 2 and band type 4 return to the identity, together with the new band 214
    // and its frequency, in place of the placeholder set by LoadDataSets.
    EXPECT_EQ(model.m_slots[1].def, CParamDef(15, 2, 3, 4, 214, -327.0, 1000.0));
    EXPECT_EQ(model.m_slots[0].def, Level(15)) << "other sets keep their band";
    // The first call used up the pending refresh, so an unchanged band now reports false; band 20
    // below is a real change and is taken.
    EXPECT_FALSE(model.TakeSpectrumBand(214, 1000.0)) << "the same band again does nothing";
    EXPECT_TRUE(model.TakeSpectrumBand(20, 100.0));
    EXPECT_EQ(model.m_slots[1].def.Band, 20);
    EXPECT_EQ(model.m_nBandIndex, 20);
}

} // namespace
