/*
 * Checks what a parameter identity does with its fields: building the display name and unit,
 * matching against a pattern with wildcards, sorting for the legend, and being stored in and read
 * from archives. The naming and matching tests run through tables of cases, so a new case is one
 * more row. The value -327 stands for an unset band, percentile or FFT start. The state shared
 * beyond a single test is the application's name preference, which its test puts back to 0 at the
 * end.
 */
#include <gtest/gtest.h>

#include <utility>

#include "project/param_def.h"
#include "app/main_app.h"
#include "project_test_helpers.h"

using projecttest::F64;
using projecttest::U16;
using projecttest::U32;

namespace {

struct NameCase {
    CParamDef def;
    const char* name;
};

TEST(ParamDef, DisplayNames)
{
    // The arguments are the id, two selectors, the band type and the band; the overload with a
    // double in second place takes a percentile there. The band number follows from the frequency:
    // with type 4 it is 10 * log10(f), so 1000 Hz is band 30 and 31.5 Hz rounds to 15, while with
    // type 3 it is a third of that, so 1 kHz is band 10.
    const NameCase cases[] = {
        {CParamDef(0), "L"},
        {CParamDef(0, 2), "LA"},
        {CParamDef(15, 2, 4), "LAIm"},
        {CParamDef(15, 2, 3), "LAeq"},
        {CParamDef(14, 90.0, 2, 3, 2, -327), "LAF90.0"},
        {CParamDef(14, -1.0, 2, 3, 2, -327), "Ln"},
        {CParamDef(0, 2, 0, 4, 30), "LA 1.0kHz"},
        {CParamDef(0, 2, 0, 4, 31), "LA 1.25kHz"},
        {CParamDef(0, 2, 0, 4, 15), "LA 31.5Hz"},
        {CParamDef(0, 6, 0, 3, -200), "LL (cursor)"},
        {CParamDef(0, 2, 0, 5, 0, -327.0, 100.0), "LA 100.0Hz"},
        {CParamDef(16, 2, 4), "LAE(AIEL)"},
        {CParamDef(16, 3, 3), "LBE(BSEL)"},
        {CParamDef(17, 4, 2), "LCSMax"},
        {CParamDef(35, 2, 5), "LAPav"},
        {CParamDef(111, 2), "LAref"},
        {CParamDef(11, 3), "No. of Bpeaks"},
        {CParamDef(29, 4), "TCpk"},
        {CParamDef(30, 2, 3), "TAFMax"},
        {CParamDef(112, 0, 2), "Dose2S"},
        {CParamDef(47, 2, 0, 4, 30), "Intensity A-w 1.0kHz"},
        {CParamDef(48, 6), "Pressure Lin"},
        {CParamDef(50, 0, 0, 3, 10), "p-I index 1.0kHz"},
        {CParamDef(69, 2, 0, 4, 30), "RI,cw"},
        {CParamDef(70, 0, 0, 4, 30), "RI45\u00b0,c 1.0kHz"},
        {CParamDef(2), "Start time"},
        {CParamDef(39), "Duration"},
        {CParamDef(62), "Area"},
        {CParamDef(120), "awz"},
        {CParamDef(200), "ParamID(200)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.def.GetName(), c.name) << "id " << c.def.ParamID;
}

TEST(ParamDef, ExposureNameFollowsThePreference)
{
    // The stored preference picks the name; 7, which has no name of its own, gives the same as 0.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "Lepd"}, {1, "LEX,d"}, {2, "LEX,T"}, {7, "Lepd"}};
    for (const auto& [pref, name] : cases) {
        GetMainApp().WriteProfileInt("Preferences", "Name", pref, false, true);
        EXPECT_EQ(CParamDef(21, 2, 3).GetName(), name);
    }
    GetMainApp().WriteProfileInt("Preferences", "Name", 0, false, true);
}

TEST(ParamDef, Units)
{
    EXPECT_EQ(CParamDef(15).GetUnitText(false), "dB");
    EXPECT_EQ(CParamDef(15).GetUnitText(true), "[dB]");
    // No unit means no brackets either: the result is an empty string, not "[]".
    EXPECT_EQ(CParamDef(0).GetUnitText(true), "");
    EXPECT_EQ(CParamDef(200).GetUnitText(true), "");
    EXPECT_EQ(CParamDef(32).GetUnitText(false), "Pa\u00b2h");
    EXPECT_EQ(CParamDef(62).GetUnitText(false), "ft\u00b2");
    EXPECT_EQ(CParamDef(98).GetUnitText(false), "Hz");
    EXPECT_EQ(CParamDef(114).GetUnitText(false), "TPNdB");
    EXPECT_EQ(CParamDef(124).GetUnitText(true), "[m/s\u00b2]");
}

TEST(ParamDef, MatchingWithWildcards)
{
    // A zero id, selector or band type in the pattern accepts whatever the identity holds. Band
    // -100 matches band 5 from either side, whereas 1327 accepts band 5 but not -100. For
    // percentiles, -1.0 likewise matches 50.0 both ways, and 327.0 accepts 50.0 but not -1.0.
    const struct {
        CParamDef identity;
        CParamDef pattern;
        bool matches;
    } cases[] = {
        {CParamDef(15, 2, 3), CParamDef(0, 0, 0, 0), true},
        {CParamDef(15, 2, 3), CParamDef(15, 3, 0, 0), false},
        {CParamDef(0, 2, 0, 4, -100), CParamDef(0, 0, 0, 4, 5), true},
        {CParamDef(0, 2, 0, 4, 5), CParamDef(0, 0, 0, 4, -100), true},
        {CParamDef(0, 2, 0, 4, 5), CParamDef(0, 0, 0, 4, 1327), true},
        {CParamDef(0, 2, 0, 4, -100), CParamDef(0, 0, 0, 4, 1327), false},
        {CParamDef(0, 2, 0, 4, 5), CParamDef(0, 0, 0, 4, 6), false},
        // FFT lines reach 429 only under an FFT pattern.
        {CParamDef(0, 0, 0, 5, -100), CParamDef(0, 0, 0, 5, 300), true},
        {CParamDef(0, 0, 0, 4, -100), CParamDef(0, 0, 0, 0, 300), false},
        {CParamDef(14, 50.0, 2, 3, 2, -327), CParamDef(14, 327.0, 0, 0, 0, -327), true},
        {CParamDef(14, -1.0, 2, 3, 2, -327), CParamDef(14, 327.0, 0, 0, 0, -327), false},
        {CParamDef(14, -1.0, 2, 3, 2, -327), CParamDef(14, 50.0, 0, 0, 0, -327), true},
        {CParamDef(14, 50.0, 2, 3, 2, -327), CParamDef(14, -1.0, 0, 0, 0, -327), true},
        {CParamDef(0, 0, 0, 5, 1, -327.0, 100.0), CParamDef(0, 0, 0, 5, 1, -327.0, 200.0), false},
        {CParamDef(0, 0, 0, 5, 1, -327.0, 100.0), CParamDef(0, 0, 0, 5, 1, -327.0, -327.0), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.identity.Matches(c.pattern), c.matches)
            << c.identity.GetName() << " against band " << c.pattern.Band << " percentile "
            << c.pattern.Percentile;
    EXPECT_TRUE(CParamDef(15, 2, 3) == CParamDef(15, 2, 3));
    EXPECT_FALSE(CParamDef(15, 2, 3) == CParamDef(15, 2, 3, 2, -327, -327.0, 1.0));
}

TEST(ParamDef, LegendOrder)
{
    EXPECT_TRUE(CParamDef(2).SortsBefore(CParamDef(3)));
    // The order comes from a rank, not from the number: 22, then 111, then 17.
    EXPECT_TRUE(CParamDef(22).SortsBefore(CParamDef(111)));
    EXPECT_TRUE(CParamDef(111).SortsBefore(CParamDef(17)));
    EXPECT_TRUE(CParamDef(15, 2).SortsBefore(CParamDef(15, 3)));
    EXPECT_TRUE(CParamDef(15, 2, 0, 4, 10).SortsBefore(CParamDef(15, 2, 0, 4, 11)));
    EXPECT_FALSE(CParamDef(15).SortsBefore(CParamDef(15)));
    // Unranked ids (and ids above 75 but 111) are never ordered before each other.
    EXPECT_FALSE(CParamDef(200).SortsBefore(CParamDef(201)));
    EXPECT_FALSE(CParamDef(201).SortsBefore(CParamDef(200)));
    EXPECT_TRUE(CParamDef(60).SortsBefore(CParamDef(78)));
    EXPECT_FALSE(CParamDef(78).SortsBefore(CParamDef(60)));
}

TEST(ParamDef, ArchiveForms)
{
    CParamDef fft(0, 2, 3, 5, 17, -327.0, 125.0);
    const std::string fftBytes = projecttest::Store(fft);
    EXPECT_EQ(fftBytes, U32(2) + U16(0) + U16(2) + U16(3) + U16(5) + U32(17) + F64(-327.0) + F64(125.0));
    // Filled with nines so that a field the load leaves untouched shows up in the comparison.
    CParamDef loaded(9, 9, 9, 9, 9, 9.0, 9.0);
    projecttest::Load(loaded, fftBytes);
    EXPECT_EQ(loaded, fft);

    CParamDef octave(14, 90.0, 2, 3, 3, 7);
    octave.FFTStart = 50.0; // not stored for non-FFT band types
    const std::string octaveBytes = projecttest::Store(octave);
    // Form number, four 16-bit fields, the 32-bit band and the percentile make 24 bytes; form 2
    // adds eight for the FFT start.
    EXPECT_EQ(octaveBytes.size(), 4u + 8 + 4 + 8);
    EXPECT_EQ(octaveBytes.substr(0, 4), U32(1));
    projecttest::Load(loaded, octaveBytes);
    // The object still held 125.0 from the load above, so reading form 1 has to reset the field to
    // -327.0.
    EXPECT_EQ(loaded.FFTStart, -327.0);
    EXPECT_EQ(loaded.Percentile, 90.0);
    EXPECT_EQ(loaded.Band, 7);
}

TEST(ParamDef, OldFormTurnsTheFrequencyIntoABand)
{
    // The old form has no leading form number and holds a frequency in place of the band: 10 *
    // log10(1000) is 30.
    const std::string bytes = U16(0) + U16(2) + U16(3) + U16(4) + F64(1000.0) + F64(-327.0);
    CParamDef def;
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    def.SerializeOldForm(ar);
    EXPECT_EQ(def.Band, 30);
    EXPECT_EQ(def.BandType, 4);
    EXPECT_EQ(def.FFTStart, -327.0);

    const std::string noBand = U16(15) + U16(2) + U16(3) + U16(2) + F64(-327.0) + F64(-327.0);
    platform::MemoryStream stream2(noBand);
    platform::Archive ar2(stream2, platform::Archive::load);
    def.SerializeOldForm(ar2);
    // def still had band 30 from the first read, so a frequency of -327.0 has to put the band back
    // to -327.
    EXPECT_EQ(def.Band, -327);

    // Every positive finite frequency has its band, however high.
    for (const auto& [frequency, band] : {std::pair{2e9, 93}, std::pair{1e12, 120}}) {
        platform::MemoryStream high(U16(0) + U16(2) + U16(3) + U16(4) + F64(frequency) + F64(-327.0));
        platform::Archive ar3(high, platform::Archive::load);
        def.SerializeOldForm(ar3);
        EXPECT_EQ(def.Band, band) << frequency;
    }
}

TEST(ParamDef, TruncatedArchiveRaises)
{
    CParamDef def;
    // Form 2 ends in two doubles; with one of them present, the read runs past the end.
    EXPECT_THROW(projecttest::Load(def, U32(2) + U16(0) + U16(2) + U16(3) + U16(5) + U32(17) + F64(1.0)),
                 platform::ArchiveException);
}

} // namespace
