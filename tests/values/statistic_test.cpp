#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "values/db_value.h"
#include "values/sparse_array.h"
#include "values/statistic.h"
#include "values/statistic_accumulator.h"
#include "values_test_util.h"

using values_test::Bytes;
using values_test::Load;
using values_test::RoundTripObject;
using values_test::Store;

namespace {

std::vector<std::uint32_t> Dense(const CStatistic& s)
{
    std::vector<std::uint32_t> out;
    for (std::int32_t i = 0; i < s.GetClassCount(); ++i)
        out.push_back(s.GetClassCountAt(i));
    return out;
}

// Lower 30 dB, 1 dB classes.
CStatistic Make(std::vector<std::uint32_t> counts, std::int32_t below = 0, std::int32_t above = 0,
                double lower = 30.0, std::uint8_t width = 10, double interval = 0.1)
{
    std::int64_t total = below + above;
    for (auto c : counts)
        total += c;
    return CStatistic(below, above, static_cast<std::int32_t>(total), lower, interval, counts, width);
}

} // namespace

TEST(SparseArray, KeepsTheBlockFromFirstToLastValue)
{
    CSparseArray a({0, 0, 5, 0, 7, 0});
    EXPECT_EQ(a.GetFirst(), 2);
    EXPECT_EQ(a.GetLast(), 4);
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_EQ(a.GetBlock(), (std::vector<std::uint32_t>{5, 0, 7}));
    EXPECT_EQ(a.GetAt(0), 0u);
    EXPECT_EQ(a.GetAt(4), 7u);

    CSparseArray zeros({0, 0, 0});
    EXPECT_EQ(zeros.GetFirst(), 2);
    EXPECT_EQ(zeros.GetLast(), 2);
    CSparseArray none((std::vector<std::uint32_t>()));
    EXPECT_EQ(none.GetFirst(), -1);
    EXPECT_EQ(none.GetSize(), 0);
}

TEST(SparseArray, SetAddAndRemove)
{
    CSparseArray a;
    a.SetAt(5, 0); // a zero only widens the size
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetSize(), 6);
    a.SetAt(3, 2);
    a.AddAt(3, 1);
    a.SetAt(1, 4); // in front: zeros fill the gap
    a.SetAt(0, 0); // a zero in front changes nothing
    a.AddAt(8, 9); // behind: zeros fill the gap, the size grows
    EXPECT_EQ(a.GetFirst(), 1);
    EXPECT_EQ(a.GetLast(), 8);
    EXPECT_EQ(a.GetSize(), 9);
    EXPECT_EQ(a.GetBlock(), (std::vector<std::uint32_t>{4, 0, 3, 0, 0, 0, 0, 9}));

    a.RemoveAt(0, 2); // index 0 lies in front (the block moves down), then the 4 leaves it
    EXPECT_EQ(a.GetFirst(), 0);
    EXPECT_EQ(a.GetLast(), 6);
    EXPECT_EQ(a.GetAt(1), 3u);
    EXPECT_EQ(a.GetAt(6), 9u);
    EXPECT_EQ(a.GetSize(), 7);
    a.RemoveAt(5, 10);
    EXPECT_EQ(a.GetLast(), 4);
    EXPECT_EQ(a.GetSize(), 5);
}

TEST(Statistic, AddSampleCountsClassesBelowAndAbove)
{
    CStatistic s = Make(std::vector<std::uint32_t>(10, 0));
    ASSERT_EQ(s.GetClassCount(), 10);
    EXPECT_DOUBLE_EQ(s.m_upperLimit, 40.0);
    for (double level : {39.99, 40.0, 29.99, DB_NO_VALUE, 30.0, DB_OVER_RANGE})
        s.AddSample(level);
    EXPECT_EQ(s.GetClassCountAt(9), 1u);
    EXPECT_EQ(s.GetClassCountAt(0), 1u);
    EXPECT_EQ(s.m_above, 2);
    EXPECT_EQ(s.m_below, 2);
    EXPECT_EQ(s.m_total, 6);
}

TEST(Statistic, PercentagesAndPercentiles)
{
    // 100 samples, 10 above the range, none in the top class.
    CStatistic top = Make({90, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 10);
    EXPECT_EQ(top.GetLevelAtPercent(5), DB_OVER_RANGE);
    EXPECT_DOUBLE_EQ(top.GetLevelAtPercent(10), 39.0);

    // e(3) = 60 and e(4) = 40.
    CStatistic mid = Make({40, 0, 0, 20, 0, 40, 0, 0, 0, 0});
    const std::vector<double>* e = mid.GetExceedancePercentages();
    ASSERT_TRUE(e);
    EXPECT_DOUBLE_EQ((*e)[3], 60.0);
    EXPECT_DOUBLE_EQ((*e)[4], 40.0);
    EXPECT_DOUBLE_EQ((*e)[0], 100.0);
    EXPECT_DOUBLE_EQ(mid.GetLevelAtPercent(50), 33.5);
    EXPECT_DOUBLE_EQ((*mid.GetClassPercentages())[5], 40.0);

    CStatistic belowOnly = Make(std::vector<std::uint32_t>(10, 0), 5);
    for (double n : {0.1, 10.0, 50.0, 99.0})
        EXPECT_EQ(belowOnly.GetLevelAtPercent(n), DB_NO_VALUE) << n;
    EXPECT_EQ(CStatistic().GetLevelAtPercent(50), DB_NO_VALUE);
    EXPECT_EQ(CStatistic().GetClassPercentages(), nullptr);
}

// Percentages built before more samples arrive are built again, not read stale.
TEST(Statistic, PercentilesFollowSamplesAddedLater)
{
    CStatistic s = Make(std::vector<std::uint32_t>(10, 0));
    s.AddSample(31.5);
    EXPECT_DOUBLE_EQ(s.GetLevelAtPercent(50), 31.5);
    s.AddSample(38.5);
    s.AddSample(38.5);
    s.AddSample(38.5);
    EXPECT_DOUBLE_EQ(s.GetLevelAtPercent(50), 38.0 + 1.0 / 3.0);
}

TEST(Statistic, ScaleRoundsHalfAwayFromZero)
{
    CStatistic s = Make({3, 5, 0, 1}, 5, 1);
    s.Scale(0.5);
    EXPECT_EQ(s.GetClassCountAt(0), 2u);
    EXPECT_EQ(s.GetClassCountAt(1), 3u);
    EXPECT_EQ(s.GetClassCountAt(3), 1u);
    EXPECT_EQ(s.m_below, 3);
    EXPECT_EQ(s.m_above, 1);
    EXPECT_EQ(s.m_total, 3 + 1 + 6);
}

TEST(StatisticAccumulator, EqualLimitsAddClassByClass)
{
    CStatistic a = Make({1, 2, 3, 4}, 1, 2);
    CStatistic target;
    CStatisticAccumulator acc(target);
    acc.Add(a);
    acc.Add(a);
    acc.Finish();
    EXPECT_EQ(Dense(target), (std::vector<std::uint32_t>{2, 4, 6, 8}));
    EXPECT_EQ(target.m_below, 2);
    EXPECT_EQ(target.m_above, 4);
    EXPECT_EQ(target.m_total, 26);

    CStatistic merged = a;
    merged.Merge(a);
    EXPECT_EQ(Dense(merged), Dense(target));
    EXPECT_EQ(merged.m_total, 26);
}

// Stored classes before the first class or past the last (a record may hold any index) count above
// the range, whichever side they lie on; those inside are added at their place.
TEST(StatisticAccumulator, EqualLimitsCountStoredClassesOutsideTheRangeAbove)
{
    CStatistic outside = Make({1, 2, 3, 4});
    outside.SetClassCount(-2, 5);
    outside.SetClassCount(6, 7);
    CStatistic target;
    CStatisticAccumulator acc(target);
    acc.Add(Make({1, 1, 1, 1}));
    acc.Add(outside);
    acc.Finish();
    EXPECT_EQ(Dense(target), (std::vector<std::uint32_t>{2, 3, 4, 5}));
    EXPECT_EQ(target.m_above, 12);
    EXPECT_EQ(target.GetCounts().GetFirst(), 0);
    EXPECT_EQ(target.GetCounts().GetLast(), 3);
}

TEST(StatisticAccumulator, IncompatibleDistributionsRaiseAndLeaveTheTarget)
{
    CStatistic a = Make({1, 2, 3, 4});
    CStatistic half = Make({1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, 30.0, 5);
    CStatistic slower = Make({1, 2, 3, 4}, 0, 0, 30.0, 10, 1.0);
    CStatistic target;
    CStatisticAccumulator acc(target);
    acc.Add(a);
    EXPECT_THROW(acc.Add(half), CStatistic::CStatNotCompatible);
    EXPECT_THROW(acc.Add(slower), CStatistic::CStatNotCompatible);
    acc.Finish();
    EXPECT_EQ(Dense(target), Dense(a));
    EXPECT_EQ(target.m_total, a.m_total);

    CStatistic merged = a;
    EXPECT_THROW(merged.Merge(half), CStatistic::CStatNotCompatible);
    CStatistic empty;
    empty.Merge(a); // an empty distribution becomes a copy
    EXPECT_EQ(Dense(empty), Dense(a));
}

// S (40-60 dB) into T (30-70 dB), 1 dB classes: the result keeps 40-60.
TEST(StatisticAccumulator, DifferentLimitsKeepTheCommonRange)
{
    std::vector<std::uint32_t> t(40), s(20);
    for (int i = 0; i < 40; ++i)
        t[i] = 100 + i;
    for (int i = 0; i < 20; ++i)
        s[i] = 1000 + i;
    CStatistic tStat = Make(t, 7, 3, 30.0), sStat = Make(s, 2, 1, 40.0);

    std::uint32_t tBelow = 0, tAbove = 0;
    for (int i = 0; i < 10; ++i)
        tBelow += t[i];
    for (int i = 30; i < 40; ++i)
        tAbove += t[i];
    std::vector<std::uint32_t> want(20);
    for (int i = 0; i < 20; ++i)
        want[i] = t[i + 10] + s[i];

    CStatistic target;
    CStatisticAccumulator acc(target);
    acc.Add(tStat);
    acc.Add(sStat);
    acc.Finish();
    EXPECT_DOUBLE_EQ(target.m_lowerLimit, 40.0);
    EXPECT_DOUBLE_EQ(target.m_upperLimit, 60.0);
    EXPECT_EQ(target.GetClassCount(), 20);
    EXPECT_EQ(Dense(target), want);
    EXPECT_EQ(target.m_below, static_cast<std::int32_t>(7 + 2 + tBelow));
    EXPECT_EQ(target.m_above, static_cast<std::int32_t>(3 + 1 + tAbove));
    EXPECT_EQ(target.m_total, tStat.m_total + sStat.m_total);
    // The target's counts are the kept window alone: writing the window class by class over the
    // first distribution's counts would leave its classes 20 to 39 behind, beyond the 20 classes,
    // and the stored record would not read back.
    EXPECT_EQ(target.GetCounts().GetFirst(), 0);
    EXPECT_EQ(target.GetCounts().GetLast(), 19);
    CStatistic reread;
    EXPECT_NO_THROW(Load(reread, Store(target)));
    EXPECT_EQ(Dense(reread), want);

    CStatistic merged = tStat;
    merged.Merge(sStat);
    EXPECT_DOUBLE_EQ(merged.m_lowerLimit, 40.0);
    EXPECT_DOUBLE_EQ(merged.m_upperLimit, 60.0);
    EXPECT_EQ(Dense(merged), want);
    EXPECT_EQ(merged.m_below, target.m_below);
    EXPECT_EQ(merged.m_above, target.m_above);

    // The other way round: T narrow, S wide; S's classes outside go below and above.
    CStatistic narrow;
    CStatisticAccumulator acc2(narrow);
    acc2.Add(sStat);
    acc2.Add(tStat);
    acc2.Finish();
    EXPECT_EQ(Dense(narrow), want);
    EXPECT_EQ(narrow.m_below, target.m_below);
    EXPECT_EQ(narrow.m_above, target.m_above);
}

// Merging S (40-60 dB, one sample at 50.5) into T (30-70 dB, samples at 35.5, 45.5 and 65.5), 1 dB
// classes: T's classes under 40 dB leave the store from its front (the block moving down), those over
// 60 dB leave it from the top, and the store keeps the zeros it held; the record written says so.
TEST(Statistic, MergeWithDifferentLimitsWorksOnTheClassStore)
{
    auto sampled = [](double lower, double upper, std::initializer_list<double> levels) {
        CStatistic s;
        s.m_classWidth = 10;
        s.m_lowerLimit = lower;
        s.m_upperLimit = upper;
        s.m_loggingInterval = 0.125;
        for (double level : levels)
            s.AddSample(level);
        return s;
    };
    CStatistic t = sampled(30.0, 70.0, {35.5, 45.5, 65.5});
    const CStatistic s = sampled(40.0, 60.0, {50.5});
    t.Merge(s);
    Bytes want;
    want.i32(~1).i32(1).i32(4).f64(40.0).u8(10).i32(5).f64(0.125);
    want.i32(1).i32(0).i32(19).i32(20).u16(20);
    for (int i = 0; i < 20; ++i)
        want.u32(i == 5 || i == 10 ? 1 : 0);
    want.f64(60.0);
    EXPECT_EQ(Store(t), want.str());

    // The other way round: S's classes outside T's range count below and above, and T's store takes
    // S's classes aligned to its own lower limit.
    CStatistic narrow = sampled(40.0, 60.0, {50.5});
    narrow.Merge(sampled(30.0, 70.0, {35.5, 45.5, 65.5}));
    Bytes other;
    other.i32(~1).i32(1).i32(4).f64(40.0).u8(10).i32(5).f64(0.125);
    other.i32(1).i32(5).i32(10).i32(20).u16(6).u32(1).u32(0).u32(0).u32(0).u32(0).u32(1).f64(60.0);
    EXPECT_EQ(Store(narrow), other.str());
}

// A record before version 3 holds its classes as a dense array; the store is set count by count, so
// it stands for the classes up to the last count that is not 0, and is written again so.
TEST(Statistic, DenseRecordsLoadWithTheSizeOfTheirLastCount)
{
    const struct {
        const char* what;
        std::string head;
        std::int32_t below;
        double interval;
    } cases[] = {
        {"no version", Bytes().i32(3).i32(1).i32(9).f64(40.0).u8(10).str(), 3, 50.0},
        {"version 2", Bytes().i32(~3).i32(1).i32(9).f64(40.0).u8(10).i32(2).f64(0.5).str(), 3, 0.5},
    };
    for (const auto& c : cases) {
        CStatistic s;
        Load(s, c.head + Bytes().u16(4).u32(0).u32(5).u32(0).u32(0).str());
        EXPECT_EQ(s.GetCounts().GetSize(), 2) << c.what;
        EXPECT_EQ(s.GetClassCount(), 4) << c.what;
        Bytes want;
        want.i32(~c.below).i32(1).i32(9).f64(40.0).u8(10).i32(5).f64(c.interval);
        want.i32(1).i32(1).i32(1).i32(2).u16(1).u32(5).f64(44.0);
        EXPECT_EQ(Store(s), want.str()) << c.what;
    }
    CStatistic zeros;
    Load(zeros, Bytes().i32(0).i32(0).i32(0).f64(40.0).u8(10).u16(3).u32(0).u32(0).u32(0).str());
    EXPECT_TRUE(zeros.GetCounts().IsEmpty());
    EXPECT_EQ(zeros.GetCounts().GetSize(), 0);
}

TEST(Statistic, StoresVersion5AndReadsItBack)
{
    CStatistic s = Make({0, 0, 5, 0, 7, 0}, 3, 2, 30.0, 10, 0.125);
    Bytes want;
    want.i32(~3).i32(2).i32(17).f64(30.0).u8(10).i32(5).f64(0.125);
    want.i32(1).i32(2).i32(4).i32(6).u16(3).u32(5).u32(0).u32(7).f64(36.0);
    EXPECT_EQ(Store(s), want.str());

    std::string bytes;
    std::unique_ptr<CStatistic> back(RoundTripObject(s, &bytes));
    EXPECT_NE(bytes.find("CStatistic"), std::string::npos);
    EXPECT_EQ(back->m_below, 3);
    EXPECT_EQ(back->m_above, 2);
    EXPECT_EQ(back->m_total, 17);
    EXPECT_EQ(back->m_loggingInterval, 0.125);
    EXPECT_EQ(back->m_upperLimit, 36.0);
    EXPECT_EQ(Dense(*back), Dense(s));

    CHistory<CStatistic> h;
    h.Add(s);
    h.Add(CStatistic());
    std::unique_ptr<CHistory<CStatistic>> hb(RoundTripObject(h, &bytes));
    EXPECT_NE(bytes.find("classCHistoryCStatistic"), std::string::npos);
    ASSERT_EQ(hb->GetSize(), 2);
    EXPECT_EQ(Dense((*hb)[0]), Dense(s));
}

TEST(Statistic, ReadsOlderRecords)
{
    // No version: the first integer is the below count, logging interval 50, a dense array.
    {
        CStatistic s;
        Load(s, Bytes().i32(3).i32(1).i32(9).f64(40.0).u8(5).u16(4).u32(0).u32(2).u32(3).u32(0).str());
        EXPECT_EQ(s.m_below, 3);
        EXPECT_EQ(s.m_loggingInterval, 50.0);
        EXPECT_DOUBLE_EQ(s.m_upperLimit, 42.0);
        EXPECT_EQ(s.GetClassCount(), 4);
        EXPECT_EQ(Dense(s), (std::vector<std::uint32_t>{0, 2, 3, 0}));
    }
    // Version 1 behind a negative first integer keeps it as the below count.
    {
        CStatistic s;
        Load(s, Bytes().i32(-4).i32(0).i32(0).f64(40.0).u8(10).i32(1).u16(1).u32(6).str());
        EXPECT_EQ(s.m_below, -4);
        EXPECT_EQ(s.m_loggingInterval, 50.0);
        EXPECT_EQ(Dense(s), (std::vector<std::uint32_t>{6}));
        // Written again it must stay a record with version: the negative count is stored as 0.
        CStatistic again;
        EXPECT_EQ(Load(again, Store(s)), 0u);
        EXPECT_EQ(again.m_below, 0);
        EXPECT_EQ(Dense(again), (std::vector<std::uint32_t>{6}));
    }
    // Version 2: complemented below count and a logging interval.
    {
        CStatistic s;
        Load(s, Bytes().i32(~7).i32(0).i32(9).f64(40.0).u8(10).i32(2).f64(0.5).u16(2).u32(1).u32(1).str());
        EXPECT_EQ(s.m_below, 7);
        EXPECT_EQ(s.m_loggingInterval, 0.5);
        EXPECT_DOUBLE_EQ(s.m_upperLimit, 42.0);
    }
    // Version 4: pairs of class index and count; a later pair for the same index wins.
    {
        CStatistic s;
        std::uint64_t left = Load(s, Bytes()
                                         .i32(~0)
                                         .i32(1)
                                         .i32(8)
                                         .f64(30.0)
                                         .u8(10)
                                         .i32(4)
                                         .f64(1.0)
                                         .i32(3)
                                         .i32(2)
                                         .u32(4)
                                         .i32(5)
                                         .u32(1)
                                         .i32(2)
                                         .u32(6)
                                         .f64(40.0)
                                         .str());
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(s.GetClassCountAt(2), 6u);
        EXPECT_EQ(s.GetClassCountAt(5), 1u);
        EXPECT_EQ(s.GetCounts().GetSize(), 6);
        EXPECT_DOUBLE_EQ(s.m_upperLimit, 40.0);
    }
    // Version 3 ends behind the logging interval.
    {
        CStatistic s;
        EXPECT_EQ(Load(s, Bytes().i32(~0).i32(0).i32(0).f64(30.0).u8(10).i32(3).f64(1.0).str()), 0u);
        EXPECT_EQ(s.m_loggingInterval, 1.0);
    }
    // A version above 5 reads as version 5.
    {
        CStatistic s;
        Load(s, Bytes()
                    .i32(~0)
                    .i32(0)
                    .i32(1)
                    .f64(30.0)
                    .u8(10)
                    .i32(9)
                    .f64(1.0)
                    .i32(1)
                    .i32(0)
                    .i32(0)
                    .i32(1)
                    .u16(1)
                    .u32(1)
                    .f64(31.0)
                    .str());
        EXPECT_EQ(Dense(s), (std::vector<std::uint32_t>{1}));
    }
}

TEST(Statistic, DamagedRecordsRaiseTheArchiveException)
{
    const std::string head = Bytes().i32(~0).i32(0).i32(0).f64(30.0).u8(10).str();
    std::string cases[] = {
        head + Bytes().i32(4).f64(1.0).i32(1000000).i32(1).u32(1).str(), // more pairs than bytes
        head + Bytes().i32(4).f64(1.0).i32(2).i32(0).u32(1).i32(2000000000).u32(1).f64(1).str(), // far index
        head + Bytes().i32(4).f64(1.0).i32(1).i32(-3).u32(1).f64(1).str(), // negative index
        head + Bytes().i32(5).f64(1.0).i32(1).i32(0).i32(100).i32(105).u16(2).u32(1).u32(1).f64(1).str(),
        head + Bytes().i32(5).f64(1.0).i32(1).i32(0).i32(0).i32(1).u16(0xFFFF).u32(50000000).str(),
        head + Bytes().i32(2).f64(1.0).u16(0xFFFF).u32(50000000).str(),
        // limits that would make the percentages take any amount of memory
        head + Bytes().i32(5).f64(1.0).i32(1).i32(-1).i32(-1).i32(0).u16(0).f64(1E9).str(),
        head + Bytes().i32(5).f64(1.0).i32(1).i32(-1).i32(-1).i32(0).u16(0).f64(std::nan("")).str(),
    };
    for (const std::string& bytes : cases) {
        CStatistic s;
        EXPECT_THROW(Load(s, bytes), platform::ArchiveException);
    }
    CHistory<CStatistic> h;
    EXPECT_THROW(Load(h, Bytes().u16(0xFFFF).u32(100000000).str()), platform::ArchiveException);
}

namespace {

// A version 5 record, lower limit 30 dB, 1 dB classes, with the given class store and upper limit.
std::string Version5(std::int32_t first, std::int32_t last, std::vector<std::uint32_t> block, double upper)
{
    Bytes b;
    b.i32(~0).i32(0).i32(0).f64(30.0).u8(10).i32(5).f64(1.0);
    b.i32(1).i32(first).i32(last).i32(last + 1).u16(static_cast<std::uint16_t>(block.size()));
    for (std::uint32_t c : block)
        b.u32(c);
    return b.f64(upper).str();
}

} // namespace

// Stored class indexes must be ones a level in the range can fall into: the classes the limits and the
// width give, and one more where the limits are not a whole number of classes apart.
TEST(Statistic, StoredClassIndexesOutsideTheClassesAreRefused)
{
    const std::string refused[] = {
        Version5(2147483646, 2147483646, {1}, 40.0),
        Version5(10, 10, {1}, 40.0),
        Version5(8, 12, {1, 0, 0, 0, 1}, 40.0),
        Bytes().i32(~0).i32(0).i32(0).f64(30.0).u8(10).i32(4).f64(1.0).i32(1).i32(10).u32(1).f64(40.0).str(),
    };
    for (const std::string& bytes : refused) {
        CStatistic s;
        EXPECT_THROW(Load(s, bytes), platform::ArchiveException);
    }
    CStatistic top;
    Load(top, Version5(9, 9, {4}, 40.0));
    EXPECT_EQ(top.GetClassCountAt(9), 4u);
    CStatistic partial; // 10.4 classes: a level at 40.2 falls into class 10
    Load(partial, Version5(10, 10, {4}, 40.4));
    EXPECT_EQ(partial.GetClassCountAt(10), 4u);
    partial.Scale(2.0);
    EXPECT_EQ(partial.GetClassCountAt(10), 8u);
}

// Indexes outside the classes given in memory make no operation loop or grow the store.
TEST(Statistic, OperationsDoNotTrustIndexesOutsideTheClasses)
{
    CStatistic s = Make({1, 2, 3});
    s.SetClassCount(1000000, 5);
    s.Scale(2.0);
    EXPECT_EQ(s.GetClassCountAt(1000000), 10u);
    EXPECT_EQ(s.m_total, 2 + 4 + 6 + 10);

    CStatistic t = Make({1, 1, 1});
    t.Merge(s);
    EXPECT_EQ(Dense(t), (std::vector<std::uint32_t>{3, 5, 7}));
    EXPECT_EQ(t.m_above, 10);
    EXPECT_EQ(t.GetCounts().GetLast(), 2);

    CSparseArray far;
    far.SetAt(2147483647, 1);
    EXPECT_EQ(far.GetSize(), 2147483647);
    far.RemoveAt(0, 2147483647); // moves the block down in one step, not one class at a time
    EXPECT_EQ(far.GetFirst(), 0);
    EXPECT_EQ(far.GetAt(0), 1u);
}

// A store whose classes were all removed keeps first = k, last = k - 1 and no counts; it reads as
// empty, so a project holding one still opens.
TEST(Statistic, ClassStoreEmptiedByRemovalReadsAsEmpty)
{
    CStatistic s;
    Load(s, Version5(4, 3, {}, 40.0));
    EXPECT_TRUE(s.GetCounts().IsEmpty());
    EXPECT_EQ(s.GetCounts().GetFirst(), -1);
    EXPECT_EQ(s.GetClassCount(), 10);
    EXPECT_EQ(s.GetLevelAtPercent(50.0), DB_NO_VALUE);

    CStatistic trimmed = Make({0, 5, 0}, 1, 1);
    trimmed.RemoveClasses(0, 3);
    CStatistic back;
    Load(back, Store(trimmed));
    EXPECT_TRUE(back.GetCounts().IsEmpty());
    EXPECT_EQ(back.m_total, 7);
}

// Without a class width there are no classes: a level in the range counts above it, with no division
// by zero; the same for a stored record of width 0.
TEST(Statistic, LevelsInTheRangeWithoutClassesCountAbove)
{
    CStatistic s;
    s.m_lowerLimit = 30.0;
    s.m_upperLimit = 40.0;
    for (double level : {30.0, 35.0, 45.0, 20.0})
        s.AddSample(level);
    EXPECT_EQ(s.m_above, 3);
    EXPECT_EQ(s.m_below, 1);
    EXPECT_EQ(s.m_total, 4);
    EXPECT_TRUE(s.GetCounts().IsEmpty());

    CStatistic stored;
    Load(stored, Bytes()
                     .i32(~0)
                     .i32(0)
                     .i32(0)
                     .f64(30.0)
                     .u8(0)
                     .i32(5)
                     .f64(1.0)
                     .i32(1)
                     .i32(-1)
                     .i32(-1)
                     .i32(0)
                     .u16(0)
                     .f64(40.0)
                     .str());
    stored.AddSample(30.0);
    EXPECT_EQ(stored.m_above, 1);
    EXPECT_EQ(stored.GetLevelAtPercent(50.0), DB_NO_VALUE);
}

// What merging and adding samples produce must read back after a save: classes wider than 1 dB
// whose limits differ keep no counts beyond the merged classes (they count above), and a level just
// in a range narrower than one class gets that part class, or none where the range rounds to nothing.
TEST(Statistic, MergedAndSampledDistributionsReadBack)
{
    CStatistic wide = Make({1, 2, 3, 4}, 0, 0, 0.0, 80); // 8 dB classes, 0 to 32 dB
    CStatistic inner = Make({5, 6}, 0, 0, 8.0, 80);      // 8 to 24 dB
    wide.Merge(inner);
    EXPECT_EQ(wide.GetClassCount(), 2);
    EXPECT_LE(wide.GetCounts().GetLast(), 1);
    std::int64_t classes = 0;
    for (std::int32_t i = 0; i < wide.GetClassCount(); ++i)
        classes += wide.GetClassCountAt(i);
    EXPECT_EQ(wide.m_total, wide.m_below + wide.m_above + classes);
    EXPECT_EQ(wide.m_total, 21);
    CStatistic back;
    EXPECT_NO_THROW(Load(back, Store(wide)));

    CStatistic tiny;
    tiny.m_classWidth = 10;
    tiny.m_lowerLimit = 0.0;
    tiny.m_upperLimit = 1e-300;
    tiny.AddSample(0.0);
    EXPECT_EQ(tiny.GetClassCountAt(0), 1u);
    EXPECT_NO_THROW(Load(back, Store(tiny)));
    CStatistic nothing;
    nothing.m_classWidth = 250;
    nothing.m_upperLimit = 3.5e-323; // divided by 25 dB the range is 0
    nothing.AddSample(0.0);
    EXPECT_EQ(nothing.m_above, 1);
    EXPECT_NO_THROW(Load(back, Store(nothing)));

    CStatistic partial = Make({0, 0, 0}); // 30 to 33.5 dB: a part class on top
    partial.m_upperLimit = 33.5;
    partial.AddSample(33.4);
    EXPECT_EQ(partial.GetClassCountAt(3), 1u);
    EXPECT_NO_THROW(Load(back, Store(partial)));
}
