#include <gtest/gtest.h>

#include <cmath>

#include "project/marker_map.h"
#include "values/time_locale.h"
#include "views/marker_details_model.h"
#include "views/time_axis.h"
#include "views_test_helpers.h"

namespace {

using viewstest::kStart2024;
using Model = CMarkerDetailsModel;

class MarkerDetailsTest : public ::testing::Test {
protected:
    void SetUp() override { OverrideTimeLocale(&m_notation); }
    void TearDown() override { OverrideTimeLocale(nullptr); }

    // A model over samples 0..99 of the axis, editing start..end of type 3.
    Model Open(const CAxis& axis, std::int32_t start, std::int32_t end, int readOnly = 0)
    {
        Model m;
        m.m_pAxis = &axis;
        m.m_bReadOnly = readOnly;
        m.m_nDataFirst = 0;
        m.m_nDataLast = 99;
        m.m_nStart = start;
        m.m_nEnd = end;
        m.m_nMarkerType = 3;
        m.Init(&m_map);
        return m;
    }

    TimeLocale m_notation;
    CMarkerMap m_map;
};

TEST_F(MarkerDetailsTest, OpensWithTheTimesOfTheRangeAndAllWhenItCoversTheData)
{
    CTimeAxis axis(100, kStart2024, 1.0, true);
    Model m = Open(axis, 10, 19);
    EXPECT_EQ(m.m_strStart, "01.03.2024 01:00:10");
    EXPECT_EQ(m.m_strEnd, "01.03.2024 01:00:20");
    EXPECT_EQ(m.m_strDuration, "0:00:10");
    EXPECT_EQ(m.m_bAll, 0);
    EXPECT_EQ(Open(axis, 0, 99).m_bAll, 1);
    // "All" shows the data range; clearing it shows the stored range again.
    m.m_bAll = 1;
    m.OnAll();
    EXPECT_EQ(m.m_strStart, "01.03.2024 01:00:00");
    EXPECT_EQ(m.m_strEnd, "01.03.2024 01:01:40");
    m.m_bAll = 0;
    m.OnAll();
    EXPECT_EQ(m.m_strStart, "01.03.2024 01:00:10");
}

TEST_F(MarkerDetailsTest, LeavingTheTimeFieldsChecksAndKeepsTheRangeInTheData)
{
    CTimeAxis axis(100, kStart2024, 1.0, true);
    Model m = Open(axis, 10, 19);
    // Invalid texts: the field's own message; the other field's failure only takes the focus.
    struct Case {
        Model::Outcome (Model::*check)();
        std::string Model::*field;
        unsigned message;
        Model::Field focus;
        const char* text;
    };
    const Case invalid[] = {
        {&Model::CheckStart, &Model::m_strStart, 306, Model::fieldStart, "no time"},
        {&Model::CheckEnd, &Model::m_strEnd, 307, Model::fieldEnd, "no time"},
        {&Model::CheckDuration, &Model::m_strDuration, 309, Model::fieldDuration, ""},
    };
    for (const Case& c : invalid) {
        Model bad = m;
        bad.*(c.field) = c.text;
        const auto outcome = (bad.*(c.check))();
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.focus, c.focus);
    }
    Model otherBad = m;
    otherBad.m_strEnd = "";
    const auto outcome = otherBad.CheckStart();
    EXPECT_EQ(outcome.message, 0u);
    EXPECT_EQ(outcome.focus, Model::fieldEnd);

    // A start before the data is the data start; an end after it the data end.
    m.m_strStart = "29.02.2024 12:00:00";
    EXPECT_TRUE(m.CheckStart().ok);
    EXPECT_EQ(m.m_nStart, 0);
    EXPECT_EQ(m.m_strStart, "01.03.2024 01:00:00");
    m.m_strEnd = "02.03.2024 00:00:00";
    EXPECT_TRUE(m.CheckEnd().ok);
    EXPECT_EQ(m.m_nEnd, 99);
    // A duration past the data end ends at the data end.
    m.m_strStart = "01.03.2024 01:00:30";
    EXPECT_TRUE(m.CheckStart().ok);
    m.m_strDuration = "1:00:00";
    EXPECT_TRUE(m.CheckDuration().ok);
    EXPECT_EQ(m.m_nStart, 30);
    EXPECT_EQ(m.m_nEnd, 99);
    m.m_strDuration = "5";
    EXPECT_TRUE(m.CheckDuration().ok);
    EXPECT_EQ(m.m_nEnd, 34);
    EXPECT_EQ(m.m_strEnd, "01.03.2024 01:00:35");

    // An end typed equal to the start stays there, and OK refuses it.
    m.m_strEnd = m.m_strStart;
    EXPECT_TRUE(m.CheckEnd().ok);
    EXPECT_EQ(m.m_strEnd, m.m_strStart);
    const auto ok = m.Ok();
    EXPECT_FALSE(ok.ok);
    EXPECT_EQ(ok.message, 305u);
}

TEST_F(MarkerDetailsTest, OkKeepsAnUnchangedRangeAtEveryStepAndKind)
{
    // The end is the upper edge of the last sample; OK takes the sample holding the last millisecond
    // before it, whatever the step, with steps or without, regular or stamped.
    for (double step : {0.1, 0.125, 0.5, 1.0, 60.0}) {
        auto stamps = std::make_shared<std::vector<double>>();
        for (int i = 0; i < 100; ++i)
            stamps->push_back(kStart2024 + i * step);
        for (bool stepGraph : {false, true}) {
            const CTimeAxis regular(100, kStart2024, step, stepGraph);
            const CTimeAxis stamped(100, stamps, step, stepGraph);
            for (const CTimeAxis* axis : {&regular, &stamped}) {
                Model m = Open(*axis, 20, 29);
                ASSERT_TRUE(m.Ok().ok);
                EXPECT_EQ(m.m_nStart, 20) << step << " " << stepGraph;
                EXPECT_EQ(m.m_nEnd, 29) << step << " " << stepGraph;
                EXPECT_TRUE(m.CheckEnd().ok);
                EXPECT_EQ(m.m_nEnd, 29) << step << " " << stepGraph;
            }
        }
    }
}

TEST_F(MarkerDetailsTest, SampleHoldingATimeStaysInTheAxis)
{
    CTimeAxis axis(10, 100.0, 1.0, false);
    EXPECT_EQ(SampleHoldingTime(axis, 104.999), 4);
    EXPECT_EQ(SampleHoldingTime(axis, 105.0), 5);
    EXPECT_EQ(SampleHoldingTime(axis, -1e9), 0);
    EXPECT_EQ(SampleHoldingTime(axis, 1e9), 9);
    EXPECT_EQ(SampleHoldingTime(axis, std::nan("")), 0);
    EXPECT_EQ(SampleHoldingTime(CTimeAxis(0, 0.0, 1.0, false), 5.0), -1);
    // Stamps out of order: the answer is still a sample of the axis.
    CTimeAxis unordered(4, std::make_shared<const std::vector<double>>(std::vector<double>{50, 10, 40, 20}),
                        1.0, false);
    const std::int32_t k = SampleHoldingTime(unordered, 30.0);
    EXPECT_GE(k, 0);
    EXPECT_LE(k, 3);
}

TEST_F(MarkerDetailsTest, TypesAreChosenByEntryEvenWhenNamesRepeat)
{
    for (MarkerID type : {MarkerID(4), MarkerID(6)}) {
        auto list = std::make_unique<CMarkerList>(0);
        list->GetSettings().SetName("Same");
        m_map.SetAt(type, std::move(list));
    }
    CTimeAxis axis(100, kStart2024, 1.0, true);
    Model m = Open(axis, 1, 2);
    ASSERT_EQ(m.m_typeNames.size(), 10u); // no sound entry for a type-3 range
    EXPECT_EQ(m.m_typeNames[0], "Marker 1");
    EXPECT_EQ(m.m_typeNames[1], "Same");
    EXPECT_EQ(m.m_typeNames[3], "Same");
    EXPECT_EQ(m.m_nSelectedEntry, 0);
    m.m_nSelectedEntry = 3;
    ASSERT_TRUE(m.Ok().ok);
    EXPECT_EQ(m.m_nMarkerType, 6);

    Model sound;
    sound.m_pAxis = &axis;
    sound.m_nMarkerType = 13;
    sound.m_nStart = 1;
    sound.m_nEnd = 2;
    sound.m_nDataLast = 99;
    sound.Init(&m_map);
    ASSERT_EQ(sound.m_typeNames.size(), 11u);
    EXPECT_EQ(sound.m_typeNames[10], "Sound");
    EXPECT_EQ(sound.m_nSelectedEntry, 10);
}

TEST_F(MarkerDetailsTest, ReadOnlyChecksNothingAndOkChangesNothing)
{
    CTimeAxis axis(100, kStart2024, 1.0, true);
    Model m = Open(axis, 10, 19, 1);
    m.m_strStart = "garbage";
    m.m_strEnd = "";
    m.m_nSelectedEntry = 5;
    EXPECT_TRUE(m.CheckStart().ok);
    EXPECT_TRUE(m.CheckEnd().ok);
    EXPECT_TRUE(m.CheckDuration().ok);
    EXPECT_TRUE(m.Ok().ok);
    EXPECT_EQ(m.m_nStart, 10);
    EXPECT_EQ(m.m_nEnd, 19);
    EXPECT_EQ(m.m_nMarkerType, 3);
}

} // namespace
