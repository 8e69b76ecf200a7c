/*
 * Pins down the axis kinds and the tick calculation for graphs with worked values. The first tests
 * ask axes for values, edges, indexes, labels, copies and equality; the tick tests check major
 * values, positions as fractions of the range, and the refusal of unusable ranges. The archive
 * tests send axes through a write and a read, then build damaged records byte by byte and check
 * that loading either throws the expected cause or gives an axis whose methods still return. Axes
 * are built in each test, so the tests do not depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "values/axis.h"
#include "values_test_util.h"

using values_test::Bytes;

namespace {

// The call is stored and not its result, so it runs in the loop, where a failure can be tied to
// its text. Indexes come back as double, which holds every 32-bit integer exactly.
struct AxisCase {
    const char* what;
    std::function<double()> got;
    double expected;
};

// Forty bands with b bands to the octave, where point i is band first + i: Octave(10,
// 1).GetValue(5) asks for band 15.
CAxisOctave Octave(std::int32_t first, std::int32_t b)
{
    return CAxisOctave(40, first, b);
}

// The gaps are uneven, 1 and then 2, so an edge taken from the wrong neighbour shows up.
const double kTable[] = {1, 2, 4};

} // namespace

TEST(Axis, ValuesEdgesAndIndexes)
{
    // Inner edges lie halfway between neighbours, and the outer ones mirror the nearest half gap:
    // 1 - 0.5 = 0.5 below and 4 + 1 = 5 above. GetIndex() takes the nearest point, the lower one
    // on a tie (1.5 gives 0), and clamps to the ends, so -5 gives 0 and 9 gives 2.
    const CAxisTable table(3, kTable, CAxis::unitHz);
    const double one = 7.0;
    // A single point has no neighbour to measure a gap from, so half a unit is used on each side:
    // 6.5 to 7.5.
    const CAxisTable single(1, &one, 0);
    // Point i is 0 + i * 1. Halves round away from zero (2.5 gives 3, -2.5 gives -3), and the
    // index is not clamped to the axis.
    const CAxisLinear linear(10, 0.0, 1.0, 0);
    // Point i is 10 * 2^i, so point 3 is 80; edges lie half a step away in the exponent.
    const CAxisLogarithmic log(10, 10.0, 2.0, 1);
    // Band k is centred on 10^(0.3 * k / b) for b = 1 and 3, but inside the nominal range the
    // rounded figure is returned: third-octave band 49 computes to about 79433 and reads 80000,
    // while band 50 is past the range and stays computed. Edges always use the formula, with k -
    // 0.5 below. For b = 2 the centre shifts by half a band, so band 0 runs from 10^0 to 10^0.15
    // with its centre at 10^0.075.
    const AxisCase cases[] = {
        {"octave b=1 k=10 nominal", [] { return Octave(10, 1).GetValue(0); }, 1000.0},
        {"octave b=1 k=-10 nominal", [] { return Octave(-10, 1).GetValue(0); }, 0.001},
        {"octave b=1 k=15 nominal", [] { return Octave(10, 1).GetValue(5); }, 31500.0},
        {"octave b=1 k=-11 formula", [] { return Octave(-11, 1).GetValue(0); },
         std::pow(10.0, 0.3 * -11 / 1)},
        {"third b=3 k=49 nominal", [] { return Octave(49, 3).GetValue(0); }, 80000.0},
        {"third b=3 k=50 formula", [] { return Octave(49, 3).GetValue(1); }, std::pow(10.0, 0.3 * 50 / 3)},
        {"third b=3 k=-21 nominal", [] { return Octave(-21, 3).GetValue(0); }, 0.008},
        {"third b=3 k=30 nominal", [] { return Octave(0, 3).GetValue(30); }, 1000.0},
        {"b=2 k=0 value", [] { return Octave(0, 2).GetValue(0); }, std::pow(10.0, 0.075)},
        {"b=2 k=0 lower edge", [] { return Octave(0, 2).GetLowerEdge(0); }, 1.0},
        {"b=2 k=0 upper edge", [] { return Octave(0, 2).GetUpperEdge(0); }, std::pow(10.0, 0.15)},
        {"b=3 k=30 lower edge (formula)", [] { return Octave(30, 3).GetLowerEdge(0); },
         std::pow(10.0, 0.3 * 29.5 / 3)},
        {"third GetIndex(1000)", [] { return Octave(0, 3).GetIndex(1000.0); }, 30},
        {"octave GetIndex(1000)", [] { return Octave(0, 1).GetIndex(1000.0); }, 10},
        {"third first 20 GetIndex(1000)", [] { return Octave(20, 3).GetIndex(1000.0); }, 10},
        {"b=2 GetIndex inside cell 0", [] { return Octave(0, 2).GetIndex(1.3); }, 0},
        {"linear GetIndex(2.5)", [&] { return linear.GetIndex(2.5); }, 3},
        {"linear GetIndex(-2.5)", [&] { return linear.GetIndex(-2.5); }, -3},
        {"linear lower edge 2", [&] { return linear.GetLowerEdge(2); }, 1.5},
        {"log value 3", [&] { return log.GetValue(3); }, 80.0},
        {"log GetIndex(80)", [&] { return log.GetIndex(80.0); }, 3},
        {"log upper edge 0", [&] { return log.GetUpperEdge(0); }, 10.0 * std::pow(2.0, 0.5)},
        {"table GetIndex(1.5) tie", [&] { return table.GetIndex(1.5); }, 0},
        {"table GetIndex(1.6)", [&] { return table.GetIndex(1.6); }, 1},
        {"table GetIndex(-5)", [&] { return table.GetIndex(-5); }, 0},
        {"table GetIndex(9)", [&] { return table.GetIndex(9); }, 2},
        {"table lower edge 0", [&] { return table.GetLowerEdge(0); }, 0.5},
        {"table upper edge 0", [&] { return table.GetUpperEdge(0); }, 1.5},
        {"table lower edge 2", [&] { return table.GetLowerEdge(2); }, 3.0},
        {"table upper edge 2", [&] { return table.GetUpperEdge(2); }, 5.0},
        {"one-point table lower", [&] { return single.GetLowerEdge(0); }, 6.5},
        {"one-point table upper", [&] { return single.GetUpperEdge(0); }, 7.5},
        {"base value", [] { return CAxis(3, 0).GetValue(2); }, 2.0},
        {"base upper edge", [] { return CAxis(3, 0).GetUpperEdge(2); }, 2.5},
        {"base GetIndex", [] { return CAxis(3, 0).GetIndex(1.0); }, -1},
        {"bar text GetIndex(1.6)",
         [] {
             // Bar text finds indexes by rounding as a linear axis does, whereas plain text below
             // has no position to search and gives -1.
             return CAxisBarText({"a", "b", "c"}, 0).GetIndex(1.6);
         },
         2},
        {"text GetIndex",
         [] {
             return CAxisText({"a", "b"}, 0).GetIndex(1.0);
         },
         -1},
    };
    // EXPECT_DOUBLE_EQ allows four units in the last place, enough for the different ways pow()
    // results are reached.
    for (const AxisCase& c : cases)
        EXPECT_DOUBLE_EQ(c.got(), c.expected) << c.what;
}

TEST(Axis, LabelsUnitsCloneSubAxisAndShift)
{
    const CAxisLinear linear(10, 5.0, 0.5, CAxis::unitSecond);
    EXPECT_EQ(linear.GetLabel(7), "Index 7");
    EXPECT_EQ(linear.GetUnitText(), "Second");
    // A unit code without a known text gives an empty string.
    EXPECT_EQ(CAxis(1, 9).GetUnitText(), "");
    double first, last;
    // The range ends at the last point and not at its upper edge: 5 + 9 * 0.5 = 9.5.
    linear.GetRange(first, last);
    EXPECT_EQ(first, 5.0);
    EXPECT_EQ(last, 9.5);

    const CAxisText text({"Mon", "Tue"}, CAxis::unitOrder);
    auto clone = text.Clone();
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetCount(), 2);
    EXPECT_EQ(clone->GetUnitKind(), CAxis::unitOrder);
    EXPECT_EQ(clone->GetUnitText(), "Order");
    EXPECT_EQ(clone->GetLabel(1), "Tue");
    // A null result is how an axis kind says it does not support the operation: text axes have no
    // sub-axis, the base axis no clone.
    EXPECT_FALSE(text.SubAxis(0, 1));
    EXPECT_FALSE(CAxis(3, 0).Clone());

    // Both bounds are inclusive: points 2 to 5 make 4 points, starting at 5 + 2 * 0.5 = 6.
    auto sub = linear.SubAxis(2, 5);
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->IsEqual(CAxisLinear(4, 6.0, 0.5, CAxis::unitSecond)));
    // The first band moves with the start index: 14 + 3 = 17, and bands 3 to 4 make two.
    auto octSub = CAxisOctave(31, 14, 3).SubAxis(3, 4);
    EXPECT_TRUE(octSub->IsEqual(CAxisOctave(2, 17, 3)));
    auto tableSub = CAxisTable(3, kTable, 1).SubAxis(1, 2);
    ASSERT_TRUE(tableSub);
    EXPECT_EQ(tableSub->GetValue(0), 2.0);
    EXPECT_EQ(tableSub->GetCount(), 2);
    EXPECT_FALSE(CAxisTable(3, kTable, 1).SubAxis(0, 3)); // beyond the table
    // The count would be 2147483647 + 5 + 1 = 2147483653, which does not fit in 32 bits.
    EXPECT_FALSE(linear.SubAxis(-5, INT32_MAX));          // more points than a count holds
    // A last index before the first is refused as well.
    EXPECT_FALSE(linear.SubAxis(3, 1));

    // Shift() moves the start on by one point in the axis's own terms: one step added, one ratio
    // multiplied, or one band up.
    CAxisLinear moving(3, 0.0, 2.0, 0);
    moving.Shift();
    EXPECT_EQ(moving.GetValue(0), 2.0);
    CAxisLogarithmic log(3, 10.0, 2.0, 1);
    log.Shift();
    EXPECT_EQ(log.GetValue(0), 20.0);
    CAxisOctave oct(3, 14, 3);
    oct.Shift();
    EXPECT_EQ(oct.GetFirstBand(), 15);

    CAxisBarText bars({"a", "b", "c"}, 0);
    // A zero flag hides a label, but only when GetShownLabel() is called with true. GetLabel()
    // ignores both flags and texts and gives the default "Index 1".
    const std::uint8_t flags[] = {1, 0, 1};
    EXPECT_EQ(bars.SetLabelFlags(flags), 3);
    EXPECT_EQ(bars.GetShownLabel(1, true), "");
    EXPECT_EQ(bars.GetShownLabel(1, false), "b");
    EXPECT_EQ(bars.GetShownLabel(2, true), "c");
    EXPECT_EQ(bars.GetLabel(1), "Index 1");
    // The clone must carry the flags along with the texts, or the hidden label would reappear.
    auto barClone = bars.Clone();
    EXPECT_EQ(static_cast<CAxisBarText&>(*barClone).GetShownLabel(1, true), "");
}

TEST(Axis, EqualityByKind)
{
    const CAxisLinear linear(3, 0.0, 1.0, 1);
    const CAxisBarText bars({"a", "b", "c"}, 1);
    // Equality is decided by the object asked and is not symmetric: bar text accepts a matching
    // linear axis, while the linear axis rejects bar text.
    EXPECT_TRUE(bars.IsEqual(linear));
    EXPECT_FALSE(linear.IsEqual(bars));
    EXPECT_FALSE(bars.IsEqual(CAxisLinear(4, 0.0, 1.0, 1)));
    EXPECT_TRUE(linear.IsEqual(CAxisLinear(3, 0.0, 1.0, 1)));
    EXPECT_FALSE(linear.IsEqual(CAxisLinear(3, 0.0, 1.0, 2)));
    EXPECT_FALSE(linear.IsEqual(CAxisLogarithmic(3, 0.0, 1.0, 1)));
    // The base class reports even identical axes as unequal; the round-trip test below has to
    // allow for this.
    EXPECT_FALSE(CAxis(3, 1).IsEqual(CAxis(3, 1)));
    // Text axes compare their labels, with case, and ignore the unit (0 against 3), unlike the
    // linear and table axes here.
    EXPECT_TRUE(CAxisText({"a", "B"}, 0).IsEqual(CAxisText({"a", "B"}, 3)));
    EXPECT_FALSE(CAxisText({"a", "B"}, 0).IsEqual(CAxisText({"a", "b"}, 0)));
    EXPECT_TRUE(CAxisTable(3, kTable, 1).IsEqual(CAxisTable(3, kTable, 1)));
    EXPECT_FALSE(CAxisTable(3, kTable, 1).IsEqual(CAxisTable(3, kTable, 0)));
    EXPECT_TRUE(CAxisOctave(3, 1, 3).IsEqual(CAxisOctave(3, 1, 3)));
    EXPECT_FALSE(CAxisOctave(3, 1, 3).IsEqual(CAxisOctave(3, 1, 1)));
}

TEST(AxisTicks, LinearTicks)
{
    // A step of 10 over 0 to 100 gives 11 ticks, since both ends count.
    AxisTicks t = CalcLinearTicks(10, 0.0, 100.0, 0);
    ASSERT_EQ(t.majorValues.size(), 11u);
    for (int i = 0; i <= 10; ++i)
        EXPECT_NEAR(t.majorValues[i], 10.0 * i, 1e-9);
    EXPECT_EQ(t.minorPositions.size(), 11u);

    // The last argument sets a least distance between major ticks: steps of 10 are too close for
    // 25, so the majors fall 40 apart. The minor ticks stay at 11.
    t = CalcLinearTicks(10, 0.0, 100.0, 25);
    ASSERT_EQ(t.majorValues.size(), 3u);
    EXPECT_EQ(t.majorValues[1], 40.0);
    EXPECT_EQ(t.majorValues[2], 80.0);
    EXPECT_DOUBLE_EQ(t.majorPositions[2], 0.8);
    EXPECT_EQ(t.minorPositions.size(), 11u);

    // -1..1 in steps of 0.1: the tick at 0 accumulates to about 1e-16 and is stored as exactly 0.
    t = CalcLinearTicks(20, -1.0, 1.0, 0);
    ASSERT_GE(t.majorValues.size(), 11u);
    // Repeats the ten additions to show that the plain sum misses 0; without this the exact
    // comparison below would prove nothing.
    double accumulated = -1.0;
    for (int i = 0; i < 10; ++i)
        accumulated += 0.1;
    EXPECT_NE(accumulated, 0.0);
    EXPECT_EQ(t.majorValues[10], 0.0);
    EXPECT_NEAR(t.majorValues[5], -0.5, 1e-12);

    EXPECT_TRUE(CalcLinearTicks(0, 0.0, 1.0, 0).majorValues.empty());
}

TEST(AxisTicks, LogAndOctaveTicks)
{
    AxisTicks t = CalcLogTicks(10, 20.0, 20000.0);
    EXPECT_EQ(t.majorValues, (std::vector<double>{30, 100, 300, 1000, 3000, 10000}));
    ASSERT_EQ(t.majorPositions.size(), 6u);
    // Positions are fractions on the log scale. 20 to 20000 spans three decades, so 100 lies at (2
    // - 1.30103) / 3, about 0.233.
    EXPECT_NEAR(t.majorPositions[1], (2.0 - std::log10(20.0)) / 3.0, 1e-11);
    // 20..90, 100..900, 1000..9000, 10000 and 20000.
    EXPECT_EQ(t.minorPositions.size(), 8u + 9u + 9u + 2u);
    EXPECT_DOUBLE_EQ(t.minorPositions.front(), 0.0);
    EXPECT_DOUBLE_EQ(t.minorPositions.back(), 1.0);

    t = CalcLogTicks(1, 20.0, 20000.0);
    EXPECT_TRUE(t.majorValues.empty() && t.majorPositions.empty() && t.minorPositions.empty());
    // With room for 40 ticks over two decades the majors are refined to 1, 2 and 5 in each decade.
    EXPECT_EQ(CalcLogTicks(40, 1.0, 100.0).majorValues, (std::vector<double>{1, 2, 5, 10, 20, 50, 100}));

    t = CalcOctaveTicks(40, 10.0, 20000.0);
    EXPECT_EQ(t.majorValues,
              (std::vector<double>{16, 31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000}));
    EXPECT_EQ(t.minorPositions.size(), t.majorValues.size());
    // Fewer ticks thin the octaves out: 11 do not fit in 8, so every second one is kept. The kept
    // set always includes 1000 here, and at 4 it is all that is left.
    t = CalcOctaveTicks(8, 10.0, 20000.0);
    EXPECT_EQ(t.majorValues, (std::vector<double>{16, 63, 250, 1000, 4000, 16000}));
    t = CalcOctaveTicks(4, 10.0, 20000.0);
    EXPECT_EQ(t.majorValues, (std::vector<double>{1000}));
}

// The operations as the graphs' callers name them: the three arrays and the two counts are the
// caller's, and whatever they held is replaced.
TEST(AxisTicks, ResultsGoIntoTheCallersArraysWithTheirCounts)
{
    // Starts with contents none of the results contain, so a call that appended or left a count
    // alone would fail.
    std::vector<double> values{7}, positions{7}, minor{7};
    int majorCount = -1, minorCount = -1;
    CalcLinearTicks(10, 0.0, 100.0, values, positions, minor, majorCount, minorCount, 25);
    EXPECT_EQ(values, (std::vector<double>{0, 40, 80}));
    EXPECT_EQ(positions.size(), 3u);
    EXPECT_DOUBLE_EQ(positions[1], 0.4);
    EXPECT_EQ(majorCount, 3);
    EXPECT_EQ(minorCount, 11);
    EXPECT_EQ(minor.size(), 11u);

    // Reuses the arrays filled by the call before, so the larger result must replace the old one
    // entirely.
    CalcLogTicks(10, 20.0, 20000.0, values, positions, minor, majorCount, minorCount);
    EXPECT_EQ(values, (std::vector<double>{30, 100, 300, 1000, 3000, 10000}));
    EXPECT_EQ(majorCount, 6);
    EXPECT_EQ(minorCount, 28);

    CalcOctaveTicks(8, 10.0, 20000.0, values, positions, minor, majorCount, minorCount);
    EXPECT_EQ(values, (std::vector<double>{16, 63, 250, 1000, 4000, 16000}));
    EXPECT_EQ(majorCount, 6);
    EXPECT_EQ(minorCount, int(minor.size()));

    // Too few ticks asked for: no arrays and both counts 0.
    CalcLogTicks(1, 20.0, 20000.0, values, positions, minor, majorCount, minorCount);
    EXPECT_TRUE(values.empty() && positions.empty() && minor.empty());
    EXPECT_EQ(majorCount, 0);
    EXPECT_EQ(minorCount, 0);
    CalcLinearTicks(0, 0.0, 1.0, values, positions, minor, majorCount, minorCount, 0);
    EXPECT_EQ(majorCount + minorCount, 0);
}

TEST(AxisTicks, UnusableRangesGiveNoTicks)
{
    const double nan = std::nan(""), inf = INFINITY;
    // An empty range, a reversed one, a NaN end, an infinite end, and two finite ends whose
    // difference of 2e308 overflows a double.
    const double ranges[][2] = {{5, 5}, {10, 1}, {nan, 1}, {0, inf}, {-1e308, 1e308}};
    for (const auto& r : ranges) {
        EXPECT_TRUE(CalcLinearTicks(10, r[0], r[1], 0).majorValues.empty()) << r[0] << " " << r[1];
        EXPECT_TRUE(CalcLogTicks(10, r[0], r[1]).minorPositions.empty()) << r[0] << " " << r[1];
        EXPECT_TRUE(CalcOctaveTicks(10, r[0], r[1]).minorPositions.empty()) << r[0] << " " << r[1];
    }
    // Logarithms need a lower end above zero, so 0 and -1 are refused by the log and octave ticks.
    EXPECT_TRUE(CalcLogTicks(10, 0.0, 10.0).minorPositions.empty());
    EXPECT_TRUE(CalcOctaveTicks(10, -1.0, 10.0).minorPositions.empty());
    // The lower end here is the smallest positive double, so being above zero is not enough to get
    // ticks.
    EXPECT_TRUE(CalcLogTicks(10, 4.9e-324, 1e-300).minorPositions.empty());
}

TEST(AxisArchive, OctaveBytesAndRoundTripOfEveryKind)
{
    std::string bytes;
    std::unique_ptr<CAxisOctave> back(values_test::RoundTripObject(CAxisOctave(31, 14, 3), &bytes));
    // The stream opens with the new-class tag 0xFFFF, the schema 1 and the class name with its
    // length, 11. Then come the count 31, the unit code 1 and its text with a length byte, and
    // last the octave's own first band and bands per octave. A change in this order breaks stored
    // files.
    EXPECT_EQ(bytes, Bytes()
                         .u16(0xFFFF)
                         .u16(1)
                         .u16(11)
                         .text("CAxisOctave")
                         .i32(31)
                         .i32(1)
                         .u8(2)
                         .text("Hz")
                         .i32(14)
                         .i32(3)
                         .str());
    EXPECT_TRUE(back->IsEqual(CAxisOctave(31, 14, 3)));

    CAxisBarText bars({"63", "125"}, 1);
    const std::uint8_t off[] = {0, 0};
    bars.SetLabelFlags(off);
    std::vector<std::unique_ptr<CAxis>> axes;
    axes.push_back(std::make_unique<CAxisLinear>(5, -1.5, 0.25, 2));
    axes.push_back(std::make_unique<CAxisLogarithmic>(5, 20.0, 1.5, 3));
    // One label has a character outside ASCII and the other is empty, so both must survive the
    // length-prefixed text.
    axes.push_back(std::make_unique<CAxisText>(std::vector<std::string>{"Lärm", ""}, 4));
    axes.push_back(std::make_unique<CAxisTable>(3, kTable, 5));
    axes.push_back(std::make_unique<CAxis>(4, 1));
    for (const auto& axis : axes) {
        std::unique_ptr<CAxis> read(values_test::RoundTripObject(*axis, &bytes));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetRuntimeClass(), axis->GetRuntimeClass());
        EXPECT_EQ(read->GetCount(), axis->GetCount());
        EXPECT_EQ(read->GetUnitText(), axis->GetUnitText());
        // The base axis is never equal, even to a copy of itself, so it is checked only through
        // its class, count, unit, values and labels.
        if (axis->GetRuntimeClass() != ARCHIVE_CLASS(CAxis)) {
            EXPECT_TRUE(read->IsEqual(*axis)) << axis->GetRuntimeClass()->m_lpszClassName;
        }
        for (int i = 0; i < axis->GetCount(); ++i) {
            EXPECT_EQ(read->GetValue(i), axis->GetValue(i));
            EXPECT_EQ(read->GetLabel(i), axis->GetLabel(i));
        }
    }
    std::unique_ptr<CAxisBarText> readBars(values_test::RoundTripObject(bars, &bytes));
    EXPECT_EQ(readBars->GetLabels(), bars.GetLabels());
    // Both flags were cleared before writing and come back as 1: the show flags are not part of
    // the archive, and a loaded axis shows all its labels.
    EXPECT_EQ(readBars->GetShowFlags(), (std::vector<std::uint8_t>{1, 1}));
    EXPECT_EQ(readBars->GetShownLabel(0, true), "63");
}

TEST(AxisArchive, DamagedAxesAreRefusedOrHarmless)
{
    auto read = [](const std::string& bytes) -> std::unique_ptr<platform::ArchiveObject> {
        platform::MemoryStream stream(bytes);
        platform::Archive ar(stream, platform::Archive::load);
        return ar.ReadOwnedObject(ARCHIVE_CLASS(CAxis));
    };
    // Writes the header of a valid schema 1 object, so that only the fields appended by the caller
    // are at fault.
    auto record = [](const char* name) {
        return Bytes().u16(0xFFFF).u16(1).u16(std::uint16_t(std::strlen(name))).text(name);
    };
    // Turns a load into a number: the cause of the archive exception, or -1 if the load went
    // through.
    auto cause = [&](const std::string& bytes) {
        try {
            read(bytes);
        } catch (const platform::ArchiveException& e) {
            return int(e.m_cause);
        }
        return -1;
    };
    EXPECT_EQ(cause(record("CAxisTable").i32(-1).i32(0).u8(0).str()),
              platform::ArchiveException::genericException);
    EXPECT_EQ(cause(record("CAxisLinear").i32(-5).i32(0).u8(0).f64(0).f64(1).str()),
              platform::ArchiveException::genericException);
    // The count promises 2147483647 values but only one follows, so the load must end on missing
    // data.
    EXPECT_EQ(cause(record("CAxisTable").i32(0x7FFFFFFF).i32(0).u8(0).f64(1).str()),
              platform::ArchiveException::endOfFile);
    EXPECT_EQ(cause(record("CAxisText").i32(1000000).i32(0).u8(0).u8(0).str()),
              platform::ArchiveException::endOfFile);
    // Built without record(), because that always writes schema 1 and this case needs 2.
    EXPECT_EQ(cause(Bytes().u16(0xFFFF).u16(2).u16(11).text("CAxisLinear").str()),
              platform::ArchiveException::badSchema);

    // Loaded degenerate axes: no points, step 0, ratio 1 or 0, no bands per octave.
    std::vector<std::unique_ptr<platform::ArchiveObject>> loaded;
    // The order of these entries matters: the checks after the loop pick out entries 3 and 4 by
    // index.
    loaded.push_back(read(record("CAxisTable").i32(0).i32(0).u8(0).str()));
    loaded.push_back(read(record("CAxisText").i32(0).i32(0).u8(0).str()));
    loaded.push_back(read(record("CAxisBarText").i32(0).i32(0).u8(0).str()));
    loaded.push_back(read(record("CAxisLinear").i32(3).i32(0).u8(0).f64(1).f64(0).str()));
    loaded.push_back(read(record("CAxisLogarithmic").i32(3).i32(0).u8(0).f64(1).f64(1).str()));
    loaded.push_back(read(record("CAxisLogarithmic").i32(3).i32(0).u8(0).f64(1).f64(0).str()));
    // The first band is already the largest 32-bit value, so adding an index or shifting would
    // pass the limit, and b = 0 would be the divisor in the band formula.
    loaded.push_back(read(record("CAxisOctave").i32(3).i32(1).u8(0).i32(0x7FFFFFFF).i32(0).str()));
    loaded.push_back(read(record("CAxisLinear").i32(0).i32(0).u8(0).f64(1).f64(1).str()));
    for (const auto& obj : loaded) {
        const CAxis& axis = static_cast<const CAxis&>(*obj);
        for (double x : {-1.0, 0.0, 1.0, 1e300, std::nan(""), double(INFINITY)}) {
            const std::int32_t index = axis.GetIndex(x);
            // Only an empty axis or a NaN has a fixed answer, -1; for the other inputs it is
            // enough that the call returns.
            if (axis.GetCount() == 0 || std::isnan(x)) {
                EXPECT_EQ(index, -1);
            }
        }
        // Covers indexes before the first point and past the last; the results are discarded
        // because only a normal return is asked for.
        for (int i : {-1, 0, 1, 2}) {
            (void)axis.GetValue(i);
            (void)axis.GetLowerEdge(i);
            (void)axis.GetUpperEdge(i);
            (void)axis.GetLabel(i);
        }
        double first, last;
        axis.GetRange(first, last);
        auto clone = axis.Clone();
        // On an empty axis this asks for 0 to -1, a reversed range.
        auto sub = axis.SubAxis(0, axis.GetCount() - 1);
        if (clone) {
            clone->Shift();
            (void)clone->IsEqual(axis);
        }
    }
    // With step 0 every point has the same value, so no index can be worked out from 5; a ratio of
    // 1 has the same effect, as its logarithm is 0.
    EXPECT_EQ(static_cast<CAxis&>(*loaded[3]).GetIndex(5.0), -1); // step 0
    EXPECT_EQ(static_cast<CAxis&>(*loaded[4]).GetIndex(5.0), -1); // ratio 1
}
