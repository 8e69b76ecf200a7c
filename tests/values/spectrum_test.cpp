/*
 * Checks how a spectrum stores, compares and archives its levels, and how a history of spectra is
 * put together from separate band sources. Slot i of a spectrum holds the band first band + i, so
 * a band without a source shows up as a slot without a level. A fake source hands over a band
 * number, a band type and a borrowed pointer to its data, which may be numbers, distributions,
 * text or null. The history reads those sources by index, either as a whole spectrum or along one
 * line at a time, and the last test holds the two ways against each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "values/db_value.h"
#include "values/pseudo_spectrum_history.h"
#include "values/spectrum.h"
#include "values/text.h"
#include "values/statistic.h"
#include "values_test_util.h"

using values_test::Bytes;
using values_test::Load;
using values_test::RoundTripObject;
using values_test::Store;

TEST(Spectrum, SetAtGrowsAndFillSetsOrResizes)
{
    CSpectrum s(4, 10);
    // Writing beyond the end makes the spectrum longer. The slots passed over become 0.0 and not
    // DB_NO_VALUE, so a caller that wants gaps marked has to fill them itself.
    s.SetAt(3, 55.0);
    ASSERT_EQ(s.GetSize(), 4);
    EXPECT_EQ(s.GetAt(0), 0.0);
    EXPECT_EQ(s.GetAt(3), 55.0);

    CSpectrum five(4, 0);
    five.SetAt(4, 1.0);
    // A size of 0 means that the present size is kept, here 5, and the return value is the size
    // after the call.
    EXPECT_EQ(five.Fill(DB_NO_VALUE, 0), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(five.GetAt(i), DB_NO_VALUE);
    // A size other than 0 resizes and also writes the slots that were there before, so slot 2
    // loses its DB_NO_VALUE.
    EXPECT_EQ(five.Fill(0.0, 8), 8);
    EXPECT_EQ(five.GetSize(), 8);
    EXPECT_EQ(five.GetAt(7), 0.0);
    EXPECT_EQ(five.GetAt(2), 0.0);

    // Index -1 empties the spectrum (its band type and first band stay); no other index below 0
    // reaches the values.
    five.SetAt(-1, 70.0);
    EXPECT_EQ(five.GetSize(), 0);
    EXPECT_EQ(five.GetType(), 4);
    EXPECT_EQ(five.GetFirstBand(), 0);
    s.SetAt(-2, 70.0);
    EXPECT_EQ(s.GetSize(), 4);
    EXPECT_EQ(s.GetAt(3), 55.0);
}

TEST(Spectrum, EqualityAndBands)
{
    // Both get three equal levels, but the bands are shifted by one. That alone makes them
    // unequal, since the same slot stands for another band.
    CSpectrum a(4, 10), b(4, 11);
    a.Fill(50.0, 3);
    b.Fill(50.0, 3);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a.HasSameBands(b));
    CSpectrum c(a);
    EXPECT_TRUE(a == c);
    // One changed level breaks equality but not HasSameBands, which looks at the layout and not at
    // the levels.
    c.SetAt(1, 51.0);
    EXPECT_TRUE(a != c);
    EXPECT_TRUE(a.HasSameBands(c));
    // An empty spectrum starts with type 1 and first band -1. Assignment has to replace both along
    // with the levels, or the comparison after it would fail.
    CSpectrum d;
    EXPECT_EQ(d.GetType(), 1);
    EXPECT_EQ(d.GetFirstBand(), -1);
    d = a;
    EXPECT_TRUE(d == a);
}

TEST(Spectrum, ArchiveRecord)
{
    CSpectrum s(4, 15);
    s.Fill(60.5, 2);
    // The record is a 32-bit 1, the band type in 16 bits, the first band in 32 bits, the number of
    // levels in 16 bits, then each level as a double. Changing order or width would make stored
    // records unreadable.
    EXPECT_EQ(Store(s), Bytes().i32(1).u16(4).i32(15).u16(2).f64(60.5).f64(60.5).str());
    std::string bytes;
    std::unique_ptr<CSpectrum> back(RoundTripObject(s, &bytes));
    EXPECT_TRUE(*back == s);
    EXPECT_NE(bytes.find("CSpectrum"), std::string::npos);

    // The -1 is written as 0xFFFF and comes back as 65535, so a negative type does not survive
    // storing.
    CSpectrum minus(-1, 3);
    CSpectrum read;
    Load(read, Store(minus));
    EXPECT_EQ(read.GetType(), 65535); // the type is stored in 16 bits, read unsigned

    CHistory<CSpectrum> h;
    h.Add(s);
    h.Add(minus);
    std::unique_ptr<CHistory<CSpectrum>> hb(RoundTripObject(h, &bytes));
    // The class name of the history is part of the stored bytes, so giving the class another name
    // would change the archive.
    EXPECT_NE(bytes.find("classCHistoryCSpectrum"), std::string::npos);
    ASSERT_EQ(hb->GetSize(), 2);
    EXPECT_TRUE((*hb)[0] == s);

    // A 16-bit count of 0xFFFF announces a 32-bit count after it. The records claim 1000000
    // elements and then end, and loading has to throw instead of returning a partly filled object.
    CSpectrum bad;
    EXPECT_THROW(Load(bad, Bytes().i32(1).u16(4).i32(15).u16(0xFFFF).u32(1000000).str()),
                 platform::ArchiveException);
    EXPECT_THROW(Load(h, Bytes().u16(0xFFFF).u32(1000000).str()), platform::ArchiveException);
}

namespace {

// Stands in for a band parameter. The data pointer is borrowed, so the data have to outlive both
// the band and any history still reading through it.
class FakeBand : public CSpectrumBandSource {
public:
    FakeBand(int band, int type, platform::ArchiveObject* data) : m_band(band), m_type(type), m_data(data) {}
    std::int32_t GetBand() const override { return m_band; }
    std::int32_t GetBandType() const override { return m_type; }
    platform::ArchiveObject* GetBandData() const override { return m_data; }

private:
    int m_band, m_type;
    platform::ArchiveObject* m_data;
};

} // namespace

TEST(PseudoSpectrumHistory, PlacesEachBandInItsSlot)
{
    CHistory<CNumber> h20, h21, h23;
    for (int i = 0; i < 3; ++i) {
        // Each level is its band number plus the index, so a value shows where it came from: 24.0
        // in slot 3 at index 1 is band 23.
        h20.Add(20 + i);
        h21.Add(21 + i);
        h23.Add(23 + i);
    }
    CText other;
    // Band 21 is listed before band 20, so the first band has to be found as the smallest. The
    // types differ to show which source decides the type.
    FakeBand b21(21, 3, &h21), b20(20, 3, &h20), b23(23, 4, &h23), b24(24, 4, &other);
    CPseudoSpectrumHistory p({&b21, &b20, &b23}, DB_NO_VALUE);
    EXPECT_EQ(p.GetCount(), 3);
    const CSpectrum& s = p.GetSpectrumAt(1);
    EXPECT_EQ(s.GetFirstBand(), 20);
    EXPECT_EQ(s.GetType(), 4); // the band type of the last parameter
    ASSERT_EQ(s.GetSize(), 4); // band 23 grew the spectrum
    EXPECT_EQ(s.GetAt(0), 21.0);
    EXPECT_EQ(s.GetAt(1), 22.0);
    EXPECT_EQ(s.GetAt(2), DB_NO_VALUE);
    EXPECT_EQ(s.GetAt(3), 24.0);
    // The gap at band 22 has to stay without a level on a further read, not only on the first.
    const CSpectrum& again = p.GetSpectrumAt(2);
    EXPECT_EQ(again.GetAt(2), DB_NO_VALUE);
    EXPECT_EQ(again.GetAt(3), 25.0);

    // Text holds no levels, so the count is 0. The band still gets its slot, and reading index 0
    // gives DB_NO_VALUE there.
    CPseudoSpectrumHistory withText({&b24}, DB_NO_VALUE);
    EXPECT_EQ(withText.GetCount(), 0);
    EXPECT_EQ(withText.GetSpectrumAt(0).GetAt(0), DB_NO_VALUE);
    CPseudoSpectrumHistory empty(std::vector<const CSpectrumBandSource*>(), DB_NO_VALUE);
    EXPECT_EQ(empty.GetCount(), 0);
}

TEST(PseudoSpectrumHistory, ReadsDistributionsAtThePercentage)
{
    CHistory<CStatistic> h;
    // 10 classes from 30 dB; 100 samples: L90 lies in class 1.
    h.Add(CStatistic(0, 0, 100, 30.0, 0.1, {5, 10, 20, 30, 20, 10, 5, 0, 0, 0}, 10));
    FakeBand band(30, 4, &h);
    CPseudoSpectrumHistory p({&band}, 90.0);
    EXPECT_EQ(p.GetCount(), 1);
    EXPECT_DOUBLE_EQ(p.GetSpectrumAt(0).GetAt(0), h[0].GetLevelAtPercent(90.0));
    // The share of samples at or above class 1 is 95 percent and at or above class 2 it is 85. 90
    // lies halfway between, so half a class is added to the class edge: 31 + 0.5 = 31.5.
    EXPECT_DOUBLE_EQ(p.GetSpectrumAt(0).GetAt(0), 31.5);
    CPseudoSpectrumHistory same({&band}, 90.0);
    same.GetSpectrumAt(0);
    EXPECT_TRUE(same == p);
}

// A band placed beyond the others leaves the lines between without a level from the first spectrum
// on, and each line read over the indexes gives what the spectra read one by one give.
TEST(PseudoSpectrumHistory, LinesReadAlongTheIndexesAgreeWithTheSpectra)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CHistory<CNumber> h10, h11, h11again, h18;
    // The first source carries a NaN and both special levels, which have to pass through either
    // way of reading unchanged.
    for (double v : {40.0, nan, DB_OVER_RANGE, DB_NO_VALUE, 45.5})
        h10.Add(v);
    for (double v : {50.0, 51.0, 52.0, 53.0, 54.0})
        h11.Add(v);
    for (double v : {60.0, 61.0}) // shorter than the others
        h11again.Add(v);
    for (double v : {70.0, 71.0, 72.0, 73.0, 74.0})
        h18.Add(v);
    CHistory<CStatistic> distributions;
    // The lower limit rises by 1 dB per entry, so L90 is 31.5, 32.5 and 33.5 and a wrong index
    // would be seen.
    for (int i = 0; i < 3; ++i)
        distributions.Add(CStatistic(0, 0, 100, 30.0 + i, 0.1, {5, 10, 20, 30, 20, 10, 5, 0, 0, 0}, 10));
    CText text;
    FakeBand b10(10, 8, &h10), b11(11, 8, &h11), b11again(11, 8, &h11again), b18(18, 8, &h18),
        b13(13, 8, &distributions), b14(14, 8, &text), b15(15, 8, nullptr);
    // Band 11 twice: the later one holds the place.
    CPseudoSpectrumHistory p({&b10, &b18, &b11, &b13, &b11again, &b14, &b15}, 90.0);
    // The count is 5, as in the longest sources. The band with two samples and the one with three
    // distributions do not shorten it.
    ASSERT_EQ(p.GetCount(), 5);
    const CSpectrum& first = p.GetSpectrumAt(0);
    ASSERT_EQ(first.GetSize(), 9);
    EXPECT_EQ(first.GetAt(7), DB_NO_VALUE) << "a line without a band has no level, in the first spectrum too";
    // 60.0 comes from the later source of band 11; the earlier one would have given 50.0.
    EXPECT_EQ(first.GetAt(1), 60.0);
    EXPECT_EQ(first.GetAt(2), DB_NO_VALUE);
    EXPECT_EQ(first.GetAt(8), 70.0);

    const std::vector<CPseudoSpectrumHistory::Line> lines = p.GetLines();
    ASSERT_EQ(lines.size(), 9u);
    // -1, 5 and 100 lie outside the five samples. Both ways of reading have to treat them alike.
    for (std::int32_t m : {-1, 0, 1, 2, 3, 4, 5, 100}) {
        const CSpectrum& spectrum = p.GetSpectrumAt(m);
        ASSERT_EQ(spectrum.GetSize(), 9);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double line = p.GetLevel(lines[i], m);
            const double whole = spectrum.GetAt(static_cast<std::int32_t>(i));
            // The bytes are compared because a NaN never equals itself, so a plain comparison
            // would fail at band 10, index 1, even when both results agree.
            EXPECT_EQ(std::memcmp(&line, &whole, sizeof line), 0)
                << m << " " << i << ": " << line << " " << whole;
        }
    }
    // The later source of band 11 ends after index 1. The line then has no level and does not fall
    // back to the 53.0 of the earlier source.
    EXPECT_EQ(p.GetLevel(lines[1], 3), DB_NO_VALUE);
    EXPECT_DOUBLE_EQ(p.GetLevel(lines[3], 1), distributions[1].GetLevelAtPercent(90.0));
}
