#include <gtest/gtest.h>

#include "graph/selection_model.h"
#include "values/axis.h"

namespace {

// 2023-06-01 10:00:00 UTC.
constexpr double kStart2023 = 1685613600.0;

CSelectionModel Model(const CAxis& axis, int rangeFirst, int rangeLast, int selFirst, int selLast)
{
    CSelectionModel m;
    m.m_pAxis = &axis;
    m.m_nRangeFirst = rangeFirst;
    m.m_nRangeLast = rangeLast;
    m.m_nSelFirst = selFirst;
    m.m_nSelLast = selLast;
    m.Init();
    return m;
}

} // namespace

TEST(SelectionModel, OkWithoutEditsReturnsTheSelection)
{
    for (double step : {1.0, 0.1, 0.125}) {
        for (double start : {0.0, kStart2023}) {
            SCOPED_TRACE(testing::Message() << "step " << step << " start " << start);
            const CAxisLinear axis(1000, start, step, CAxis::unitSecond);
            CSelectionModel part = Model(axis, 10, 900, 37, 512);
            EXPECT_EQ(part.m_bAll, 0);
            ASSERT_EQ(part.Ok(), 0);
            EXPECT_EQ(part.m_nSelFirst, 37);
            EXPECT_EQ(part.m_nSelLast, 512);
            CSelectionModel all = Model(axis, 0, 999, 0, 999);
            EXPECT_EQ(all.m_bAll, 1);
            ASSERT_EQ(all.Ok(), 0);
            EXPECT_EQ(all.m_nSelFirst, 0);
            EXPECT_EQ(all.m_nSelLast, 999);
        }
    }
}

TEST(SelectionModel, EditsKeepTheFieldsConsistent)
{
    const CAxisLinear axis(100, kStart2023, 1.0, CAxis::unitSecond);
    CSelectionModel m = Model(axis, 0, 99, 20, 29); // 19.5 .. 29.5 s after the start
    const CZRTime lower = m.m_lower, upper = m.m_upper;
    EXPECT_EQ(m.m_duration, CZRTimeSpan(10, 0));

    // An end before the start moves the start 10 ms before it.
    m.SetEnd(m.m_start - CZRTimeSpan(5, 0));
    m.EndEdited();
    EXPECT_EQ(m.m_end - m.m_start, CZRTimeSpan(0, 10));
    EXPECT_EQ(m.m_duration, CZRTimeSpan(0, 10));

    // A duration longer than the range ends on the upper limit.
    ASSERT_TRUE(m.ReadDuration("500"));
    m.DurationEdited();
    EXPECT_EQ(m.m_end, upper);
    EXPECT_EQ(m.m_duration, upper - m.m_start);
    EXPECT_FALSE(m.ReadDuration(""));

    // A start after the end moves the end 10 ms after it; reads are clamped to the limits.
    m.SetStart(upper + CZRTimeSpan(100, 0));
    EXPECT_EQ(m.m_start, upper);
    m.StartEdited();
    EXPECT_EQ(m.m_end - m.m_start, CZRTimeSpan(0, 10));
    m.SetStart(lower - CZRTimeSpan(100, 0));
    EXPECT_EQ(m.m_start, lower);

    // A start not before the end is refused by OK.
    m.m_start = m.m_end;
    EXPECT_EQ(m.Ok(), CSelectionModel::kStartNotBeforeEnd);
    EXPECT_EQ(m.m_nSelFirst, 20);

    // "All" selects the whole range whatever was typed before.
    m.AllClicked(true);
    ASSERT_EQ(m.Ok(), 0);
    EXPECT_EQ(m.m_nSelFirst, 0);
    EXPECT_EQ(m.m_nSelLast, 99);
    m.AllClicked(false);
    EXPECT_EQ(m.m_start, CZRTime(axis.GetLowerEdge(0)));
}
