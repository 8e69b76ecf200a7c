// The tonal methods on synthetic 429-line spectra: the adjustment and audibility rules, the critical
// bands, tones on one line and on three window lines, near the top line and two in one band, DIN's
// masking lines and merging; the published formulas checked with numpy where the methods follow them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "tests/values/numpy_helper.h"
#include "values/level_code.h"
#include "derived/pure_tone_din.h"
#include "derived/pure_tone_jnm.h"

namespace {

constexpr double kToneDf = 5.859375; // 46.875 / 8

// The method with its steps and state open to the test.
template <class Method> class Probe : public Method {
public:
    using Method::m_nCurrent;
    using Method::m_records;
    using Method::m_status;

    // The state Analyse starts its steps from.
    void Prepare(const std::vector<std::int16_t>& levels, double f0, double df,
                 const CPureToneSettings& settings)
    {
        // Begin gets a bare pointer, so the levels are copied into the probe first. Callers pass
        // temporaries such as Flat(), and the copy keeps the storage alive for the steps called
        // after Prepare.
        spectrum = levels;
        this->Begin(spectrum.data(), f0, df, settings);
    }
    // Selecting a line is a side effect the tests depend on: steps without a line argument, such
    // as GetAudibility, GetAdjustment and IsTone, work on m_nCurrent. Fill the record through the
    // returned reference, then call the step before At is called for another line.
    CPureToneRecord& At(int line)
    {
        m_nCurrent = static_cast<std::int16_t>(line);
        return m_records[static_cast<std::size_t>(line)];
    }

    std::vector<std::int16_t> spectrum;
};

// Adds the DIN-only state and step to those Probe opens, so that merging and the masking level can
// be tested on hand-made records without a full analysis.
class DinProbe : public Probe<CPureToneDIN> {
public:
    using CPureToneDIN::m_unweighted;
    using CPureToneDIN::MergeCloseTones;
};

// Settings under which a test sees only the effects it asks for: long averaging, many averages,
// flag and sound set. Window 0 is rectangular and 1 is Hanning; DIN tests mostly pass aWeighted =
// 0 so that the levels they give are used as they stand.
CPureToneSettings Settings(int window = 0, int aWeighted = 1)
{
    CPureToneSettings s;
    // In hundredths of a dB, like the level codes: 100 is 1 dB.
    s.levelCriterion = 100;
    // In milliseconds, so one minute.
    s.averagingTime = 60000;
    s.averages = 100;
    s.window = window;
    s.aWeighted = aWeighted;
    s.flag = 1;
    s.sound = 1;
    return s;
}

// Levels are codes in hundredths of a dB: the default 4000 is 40 dB on each line.
std::vector<std::int16_t> Flat(int level = 4000)
{
    return std::vector<std::int16_t>(PURE_TONE_LINES, static_cast<std::int16_t>(level));
}

// A deciding line of -1 means that no tone was found; the record is meaningful only for another
// value.
struct Outcome {
    int deciding = -1;
    CPureToneRecord record;
    std::uint16_t bits = 0;
};

// Runs the steps in the order they need: Analyse fills the state, FindDecidingTone picks the line,
// and that line selects the record. No length is passed along with the pointer, so the spectrum
// must hold PURE_TONE_LINES levels.
Outcome Analyse(CPureTone& method, const std::vector<std::int16_t>& spectrum,
                const CPureToneSettings& settings, double f0 = 0.0, double df = kToneDf)
{
    Outcome o;
    EXPECT_EQ(method.Analyse(spectrum.data(), f0, df, settings), 1);
    o.deciding = method.FindDecidingTone();
    method.GetToneRecord(o.deciding, o.record);
    method.GetStatusBits(o.bits);
    return o;
}

// Exit status 0 means the import worked. GTEST_SKIP leaves the test at once, so tests that also
// have checks of their own make those first and ask for numpy afterwards.
bool HaveNumpy()
{
    return std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0;
}

// The published masking index of the JNM/ISO methods, in dB.
std::vector<double> PublishedMaskingIndex(const std::vector<double>& fc)
{
    // At 1000 Hz this gives -2 - log10(1 + 5.60) = -2.82 dB; at low frequencies it approaches -2
    // dB.
    return values_test::Numpy("f = np.fromfile(sys.argv[1])\n"
                              "(-2.0 - np.log10(1.0 + (f / 502.0) ** 2.5)).tofile(sys.argv[2])",
                              fc);
}

} // namespace

TEST(PureTone, AdjustmentSteps)
{
    Probe<CPureToneJNM> jnm;
    Probe<CPureToneISO> iso;
    struct Case {
        int audibility, expected;
    };
    // Both sides of each bend: up to 4 dB nothing is added, then the excess over 4 dB counts (401
    // gives 1), and from 10 dB on it stays at 6 dB.
    for (const Case c : {Case{399, 0}, {400, 0}, {401, 1}, {1000, 600}, {1001, 600}}) {
        jnm.At(10).audibility = static_cast<std::int16_t>(c.audibility);
        iso.At(10).audibility = static_cast<std::int16_t>(c.audibility);
        EXPECT_EQ(jnm.GetAdjustment(), c.expected) << c.audibility;
        EXPECT_EQ(iso.GetAdjustment(), c.expected) << c.audibility;
    }
    Probe<CPureToneDIN> din;
    // DIN goes in whole-dB steps rather than along a slope. The upper end of a step still belongs
    // to it: 200 gives 1 dB and 201 gives 2 dB, 1000 gives 5 dB and 1001 gives 6 dB.
    for (const Case c : {Case{0, 0}, {1, 100}, {200, 100}, {201, 200}, {1000, 500}, {1001, 600}}) {
        din.At(10).audibility = static_cast<std::int16_t>(c.audibility);
        EXPECT_EQ(din.GetAdjustment(), c.expected) << c.audibility;
    }
}

TEST(PureTone, MaskingIndexAndCriticalBandwidths)
{
    Probe<CPureToneJNM> jnm;
    jnm.Prepare(Flat(), 0.0, kToneDf, Settings());
    CPureToneRecord& r = jnm.At(100);
    r.bandToneLevel = 6000;
    r.maskingLevel = 5000;
    // The audibility is tone level less masking level less a_v: 6000 - 5000 + 281 = 1281. Rounding
    // a_v instead of truncating it would give 1282.
    r.bandCentre = 1000.0; // a_v = -281.96, truncated to -281
    EXPECT_EQ(jnm.GetAudibility(), 1281);
    // Here a_v is -200.76, truncated to -200, hence 1000 + 200.
    r.bandCentre = 100.0;
    EXPECT_EQ(jnm.GetAudibility(), 1200);

    // The bandwidth is constant up to 500 Hz and a fifth of the frequency above it; the two parts
    // meet at 100 Hz, so 501 Hz gives 100.2 Hz.
    EXPECT_EQ(CPureToneJNM::CriticalBandwidth(500.0), 100.0);
    EXPECT_DOUBLE_EQ(CPureToneJNM::CriticalBandwidth(501.0), 100.2);
    EXPECT_NEAR(CPureToneDIN::CriticalBandwidth(1000.0), 162.2, 0.05);
    EXPECT_NEAR(CPureToneDIN::CriticalBandwidth(100.0), 100.7, 0.05);

    Probe<CPureToneDIN> din;
    din.Prepare(Flat(), 0.0, kToneDf, Settings());
    din.At(100).bandToneLevel = 5000;
    din.At(100).maskingLevel = 5000;
    // With equal tone and masking levels only DIN's fixed 6 dB is left; unlike JNM's index it does
    // not depend on the frequency.
    EXPECT_EQ(din.GetAudibility(), 600);
}

TEST(PureTone, PublishedFormulasAgreeWithNumpy)
{
    if (!HaveNumpy())
        GTEST_SKIP() << "numpy under /usr/bin/python3 is not available";
    // 499, 500 and 501 Hz surround the point where the JNM bandwidth changes its formula.
    const std::vector<double> fc = {50, 100, 250, 499, 500, 501, 630, 800, 1000, 1600, 2000, 4000, 8000};
    const std::vector<double> index = PublishedMaskingIndex(fc);
    // One call returns both bandwidths end to end: the first fc.size() values are JNM's, the rest
    // DIN's, which is why DIN's are read at fc.size() + i.
    const std::vector<double> cb = values_test::Numpy(
        "f = np.fromfile(sys.argv[1])\n"
        "np.concatenate([np.where(f > 500, 0.2 * f, 100.0),\n"
        "                25 + 75 * (1 + 1.4 * (f / 1000) ** 2) ** 0.69]).tofile(sys.argv[2])",
        fc);
    ASSERT_EQ(index.size(), fc.size());
    ASSERT_EQ(cb.size(), 2 * fc.size());
    Probe<CPureToneJNM> jnm;
    jnm.Prepare(Flat(), 0.0, kToneDf, Settings());
    for (std::size_t i = 0; i < fc.size(); ++i) {
        CPureToneRecord& r = jnm.At(100);
        // Equal levels cancel, so the audibility is -a_v alone and its negative can be compared
        // with the published index.
        r.bandToneLevel = 5000;
        r.maskingLevel = 5000;
        r.bandCentre = fc[i];
        // ΔL = L_T - a_v - L_G with a_v truncated toward zero to 0.01 dB.
        EXPECT_NEAR(-jnm.GetAudibility() * 0.01, index[i], 0.01) << fc[i];
        EXPECT_DOUBLE_EQ(CPureToneJNM::CriticalBandwidth(fc[i]), cb[i]) << fc[i];
        EXPECT_NEAR(CPureToneDIN::CriticalBandwidth(fc[i]), cb[fc.size() + i], 1e-9) << fc[i];
    }
    // K_T: 0 below 4 dB, ΔL - 4 up to 10 dB, 6 above.
    const std::vector<double> audibility = {0, 3.99, 4, 4.01, 5.5, 9.99, 10, 10.01, 20};
    const std::vector<double> adjustment =
        values_test::Numpy("d = np.fromfile(sys.argv[1])\n"
                           "np.where(d > 10, 6.0, np.where(d >= 4, d - 4, 0.0)).tofile(sys.argv[2])",
                           audibility);
    for (std::size_t i = 0; i < audibility.size(); ++i) {
        // Rounded, not cast: a product like 4.01 * 100 may fall just short of 401 in binary, and
        // truncation would then test 400, on the other side of the bend.
        jnm.At(100).audibility = static_cast<std::int16_t>(std::lround(audibility[i] * 100));
        EXPECT_NEAR(jnm.GetAdjustment() * 0.01, adjustment[i], 1e-9) << audibility[i];
    }
}

TEST(PureTone, SingleLineToneOnFlatBackground)
{
    auto spectrum = Flat(4000);
    spectrum[171] = 7000; // 1001.95 Hz
    CPureToneJNM jnm;
    CPureToneISO iso;
    const Outcome j = Analyse(jnm, spectrum, Settings());
    const Outcome i = Analyse(iso, spectrum, Settings());
    ASSERT_EQ(j.deciding, 171);
    const CPureToneRecord& r = j.record;
    EXPECT_DOUBLE_EQ(r.toneFrequency, 171 * kToneDf);
    EXPECT_EQ(r.bandResult, 1);
    // The 34.2 is the bandwidth in lines: 0.2 * 1001.95 Hz = 200.39 Hz, divided by 5.859375 Hz.
    // The upper line is counted from the already truncated lower one, which makes the band 35
    // lines wide.
    EXPECT_EQ(r.lowerLine, 154); // 171.5 - 34.2 / 2
    EXPECT_EQ(r.upperLine, 188); // 34.2 + 154 + 0.5
    // One line and no window correction: the band's tone level is the level of the line itself.
    EXPECT_EQ(r.bandToneLevel, 7000);
    EXPECT_EQ(r.adjustment, 600);
    // Only the three masked bits are compared; others, such as the one for coarse resolution, may
    // be set without failing this check.
    EXPECT_EQ(r.statusBits & (ptbNoWindow | ptbNotAWeighted | ptbBandClipped), ptbNoWindow);
    EXPECT_EQ(jnm.GetLineStatus(171), ptTone);
    EXPECT_EQ(jnm.GetLineStatus(170), ptNoise);
    // The narrow-peak test marks nothing here: ISO finds the same.
    EXPECT_EQ(i.deciding, j.deciding);
    EXPECT_EQ(i.record.bandToneLevel, r.bandToneLevel);
    EXPECT_EQ(i.record.maskingLevel, r.maskingLevel);
    EXPECT_EQ(i.record.audibility, r.audibility);
    EXPECT_EQ(i.bits, j.bits);
    EXPECT_EQ(iso.GetMethod(), 2);
    EXPECT_EQ(jnm.GetMethod(), 0);

    if (!HaveNumpy())
        GTEST_SKIP() << "numpy under /usr/bin/python3 is not available";
    // The published method: L_pn of the band's lines, ΔL = L_pt - L_pn - a_v.
    const std::vector<double> expected =
        values_test::Numpy("fc, lines = np.fromfile(sys.argv[1])\n"
                           "lpn = 10 * np.log10(lines * 10 ** 4.0)\n"
                           "av = -2 - np.log10(1 + (fc / 502) ** 2.5)\n"
                           "np.array([lpn, 70.0 - lpn - av]).tofile(sys.argv[2])",
                           {r.bandCentre, double(r.upperLine - r.lowerLine + 1)});
    // The 35 lines at 40 dB add up to 40 + 10 * log10(35) = 55.44 dB. The tone's own line is
    // included at the noise level, not at 70 dB. With a_v near -2.82 dB the audibility is about
    // 17.4 dB.
    EXPECT_NEAR(r.maskingLevel * 0.01, expected[0], 0.01);
    EXPECT_NEAR(r.audibility * 0.01, expected[1], 0.02);
}

TEST(PureTone, ToneOnSlopedBackgroundUsesTheFittedNoiseLine)
{
    std::vector<std::int16_t> spectrum(PURE_TONE_LINES);
    // The levels rise by 0.02 dB per line, from 30 dB to 38.56 dB, so a straight line fits the
    // noise exactly.
    for (int i = 0; i < PURE_TONE_LINES; ++i)
        spectrum[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(3000 + 2 * i);
    spectrum[200] = 7500;
    CPureToneJNM jnm;
    const Outcome o = Analyse(jnm, spectrum, Settings());
    ASSERT_EQ(o.deciding, 200);
    const CPureToneRecord& r = o.record;
    EXPECT_EQ(r.bandResult, 1);
    if (!HaveNumpy())
        GTEST_SKIP() << "numpy under /usr/bin/python3 is not available";
    const std::vector<double> expected =
        values_test::Numpy("fc, lo, hi = np.fromfile(sys.argv[1])\n"
                           "k = np.arange(int(lo), int(hi) + 1)\n"
                           "lpn = 10 * np.log10(np.sum(10 ** ((30.0 + 0.02 * k) / 10)))\n"
                           "av = -2 - np.log10(1 + (fc / 502) ** 2.5)\n"
                           "np.array([lpn, 75.0 - lpn - av]).tofile(sys.argv[2])",
                           {r.bandCentre, double(r.lowerLine), double(r.upperLine)});
    EXPECT_NEAR(r.maskingLevel * 0.01, expected[0], 0.03);
    EXPECT_NEAR(r.audibility * 0.01, expected[1], 0.04);
    // The second branch would hold only from 4 dB up. Here the audibility is near 28 dB (75 dB
    // less about 50 dB of noise, plus about 3 dB), so 600 is expected.
    EXPECT_EQ(r.adjustment, r.audibility > 1000 ? 600 : r.audibility - 400);
}

TEST(PureTone, HanningToneOnThreeLinesIsCorrectedForTheWindow)
{
    auto spectrum = Flat(4000);
    // Neighbours 6 dB below the peak are what a Hanning window makes of a tone centred on a line,
    // so all three lines belong to one tone.
    spectrum[170] = 6400;
    spectrum[171] = 7000;
    spectrum[172] = 6400;
    CPureToneJNM jnm;
    const Outcome o = Analyse(jnm, spectrum, Settings(1));
    ASSERT_EQ(o.deciding, 171);
    EXPECT_EQ(jnm.GetLineStatus(170), ptToneLine);
    EXPECT_EQ(jnm.GetLineStatus(172), ptToneLine);
    // The three energies add up to about 71.77 dB. Taking off 1.76 dB, which is 10 * log10(1.5)
    // for the Hanning window's noise bandwidth, brings the tone back to about 70 dB, the level of
    // its middle line.
    const std::int16_t energy = RatioToLevelCode(2 * LevelCodeToRatio(6400) + LevelCodeToRatio(7000));
    EXPECT_EQ(o.record.bandToneLevel, static_cast<std::int16_t>(energy - 176.5 + 0.5));
    EXPECT_EQ(o.record.toneLevel, o.record.bandToneLevel);
    const int lines = o.record.upperLine - o.record.lowerLine + 1;
    // The noise sum is lowered by the same 176, because the window spreads noise energy over
    // neighbouring lines as well.
    EXPECT_EQ(o.record.maskingLevel, RatioToLevelCode(lines * LevelCodeToRatio(4000)) - 176);
    EXPECT_EQ(o.record.statusBits & ptbNoWindow, 0);
    EXPECT_EQ(o.record.toneLevelResult, 1);
}

TEST(PureTone, ToneNearTheTopLineHasAClippedBand)
{
    auto spectrum = Flat(4000);
    // At 2490 Hz the critical band is 498 Hz or 85 lines wide. Half of it would reach some 42
    // lines above the tone, but only three lines are left, so the band ends at 428.
    spectrum[425] = 7000;
    CPureToneJNM jnm;
    const Outcome o = Analyse(jnm, spectrum, Settings());
    ASSERT_EQ(o.deciding, 425);
    EXPECT_EQ(o.record.bandResult, 2);
    EXPECT_EQ(o.record.upperLine, 428);
    EXPECT_NE(o.record.statusBits & ptbBandClipped, 0);
    EXPECT_NE(o.bits & ptbBandClipped, 0);
}

TEST(PureTone, TwoTonesInOneCriticalBandAddUp)
{
    auto spectrum = Flat(4000);
    spectrum[171] = 7000;
    spectrum[175] = 6700;
    CPureToneJNM jnm;
    const Outcome o = Analyse(jnm, spectrum, Settings());
    ASSERT_EQ(o.deciding, 171);
    EXPECT_EQ(jnm.GetLineStatus(175), ptTone);
    // Energies add, not levels: 70 dB and 67 dB give about 71.8 dB.
    EXPECT_EQ(o.record.bandToneLevel, RatioToLevelCode(LevelCodeToRatio(7000) + LevelCodeToRatio(6700)));
    EXPECT_LE(o.record.lowerLine, 171);
    EXPECT_GE(o.record.upperLine, 175);
}

TEST(PureTone, SpectraWithoutANarrowToneGiveNoTone)
{
    struct Case {
        const char* what;
        std::vector<std::int16_t> spectrum;
        bool dinTone; // DIN has no width test
    };
    // The hump separates the methods: JNM rejects it for its width, while DIN reports a tone.
    auto hump = Flat(4000);
    for (int i = 168; i <= 174; ++i) // 7 lines at the same level span 35 Hz: more than 10 % of 200 Hz
        hump[static_cast<std::size_t>(i)] = 6000;
    auto small = Flat(4000);
    // A step of 0.5 dB against a criterion of 1 dB.
    small[171] = 4050; // below the level criterion
    for (const Case& c : {Case{"flat", Flat(4000), false}, Case{"broad hump", hump, true},
                          Case{"small step", small, false}}) {
        CPureToneJNM jnm;
        CPureToneDIN din;
        EXPECT_EQ(Analyse(jnm, c.spectrum, Settings()).deciding, -1) << c.what;
        // DIN is told that the levels are unweighted; otherwise it would first remove an
        // A-weighting, and the flat spectrum would no longer be flat.
        EXPECT_EQ(Analyse(din, c.spectrum, Settings(0, 0)).deciding != -1, c.dinTone) << c.what;
    }
}

TEST(PureTone, WithoutSoundEveryCandidateCountsAsATone)
{
    auto spectrum = Flat(4000);
    spectrum[100] = 7000;
    spectrum[300] = 7000;
    CPureToneSettings settings = Settings();
    settings.sound = 0;
    CPureToneJNM jnm;
    Analyse(jnm, spectrum, settings);
    EXPECT_EQ(jnm.GetLineStatus(100), ptTone);
    EXPECT_EQ(jnm.GetLineStatus(300), ptTone);
    EXPECT_EQ(jnm.GetNextTone(100), 300);
    EXPECT_EQ(jnm.GetPrevTone(300), 100);
    EXPECT_EQ(jnm.HasToneBelow(100), 0);
    EXPECT_EQ(jnm.HasToneAbove(100), 1);
}

TEST(PureTone, DinToneUsesFiveNoiseLinesOnEachSide)
{
    auto spectrum = Flat(4000);
    spectrum[171] = 7000;
    CPureToneDIN din;
    const Outcome o = Analyse(din, spectrum, Settings(0, 0));
    ASSERT_EQ(o.deciding, 171);
    const CPureToneRecord& r = o.record;
    const double cb = CPureToneDIN::CriticalBandwidth(171 * kToneDf);
    EXPECT_DOUBLE_EQ(r.bandwidth, cb);
    EXPECT_EQ(r.lowerLine, 171 - static_cast<int>(cb * 0.5 / kToneDf + 0.5));
    // DIN scales a mean noise level of 40 dB by the bandwidth in fractional lines instead of
    // summing whole ones: 162.43 / 5.859375 = 27.7 lines add 14.43 dB, giving 54.43 dB. The
    // audibility is then 70 - 54.43 + 6 = 21.57 dB.
    EXPECT_EQ(r.maskingLevel, RatioToLevelCode(cb / kToneDf) + 4000);
    EXPECT_EQ(r.bandToneLevel, 7000);
    EXPECT_EQ(r.audibility, 7000 - r.maskingLevel + 600);
    EXPECT_EQ(r.adjustment, 600);
    EXPECT_EQ(din.GetMethod(), 1);
    EXPECT_EQ(o.bits & ptbNotAWeighted, 0);
    if (!HaveNumpy())
        GTEST_SKIP() << "numpy under /usr/bin/python3 is not available";
    const std::vector<double> expected =
        values_test::Numpy("f, df = np.fromfile(sys.argv[1])\n"
                           "cb = 25 + 75 * (1 + 1.4 * (f / 1000) ** 2) ** 0.69\n"
                           "lg = 40.0 + 10 * np.log10(cb / df)\n"
                           "np.array([lg, 70.0 - lg + 6.0]).tofile(sys.argv[2])",
                           {171 * kToneDf, kToneDf});
    EXPECT_NEAR(r.maskingLevel * 0.01, expected[0], 0.01);
    EXPECT_NEAR(r.audibility * 0.01, expected[1], 0.01);
}

TEST(PureTone, DinRejectsLowTonesAndTonesWithoutFiveNoiseLines)
{
    DinProbe din;
    din.Prepare(Flat(), 0.0, 1.0, Settings(0, 0));
    // Set by hand because the steps are called singly here: each line is 40 dB of noise until a
    // status is changed below.
    din.m_unweighted.fill(4000);
    din.m_status.fill(ptNoise);
    // A tone at 90 Hz with a positive ΔL is no tone; its further lines become candidates again.
    CPureToneRecord& low = din.At(90);
    low.toneFrequency = 90.0;
    low.audibility = 500;
    din.m_status[89] = ptToneLine;
    din.m_status[91] = ptToneLine;
    EXPECT_EQ(din.IsTone(), 0);
    EXPECT_EQ(din.GetLineStatus(89), ptCandidate);
    EXPECT_EQ(din.GetLineStatus(91), ptCandidate);
    // The counterpart: at 100 Hz the smallest positive audibility is enough, while at 90 Hz even 5
    // dB was not.
    din.At(100).toneFrequency = 100.0;
    din.At(100).audibility = 1;
    EXPECT_EQ(din.IsTone(), 1);

    // Only three noise lines between the tone and its lower band line.
    CPureToneRecord& tone = din.At(200);
    tone.lowerLine = 197;
    tone.upperLine = 220;
    tone.bandwidth = 24.0;
    // The tone's own line must not count as noise, or it would add to the lines being counted.
    din.m_status[200] = ptExamined;
    // Starts at a value other than the expected one, so the check shows that a refusal also writes
    // the output.
    std::int16_t level = 0;
    EXPECT_EQ(din.GetMaskingLevel(level, nullptr), 0);
    EXPECT_EQ(level, PURE_TONE_NO_LEVEL);
    tone.lowerLine = 195;
    EXPECT_EQ(din.GetMaskingLevel(level, nullptr), 1);
    EXPECT_EQ(level, RatioToLevelCode(24.0) + 4000);
}

TEST(PureTone, DinMergesTonesCloserThanTenHertz)
{
    DinProbe din;
    din.Prepare(Flat(), 0.0, 1.5, Settings(0, 0)); // 10 Hz are 7 lines: up to 6 lines apart merge
    din.m_status.fill(ptNoise);
    // Builds a finished tone record as the earlier steps would leave it; the differing lower lines
    // show afterwards whose band a merged tone took.
    const auto tone = [&](int line, std::int16_t level, int lower) {
        din.m_status[static_cast<std::size_t>(line)] = ptTone;
        CPureToneRecord& r = din.At(line);
        r.toneLevel = level;
        r.maskingLevel = 5000;
        r.lowerLine = static_cast<std::int16_t>(lower);
        r.upperLine = static_cast<std::int16_t>(lower + 50);
    };
    tone(100, 6000, 70);
    tone(106, 6300, 80);
    tone(200, 6000, 170);
    tone(207, 6000, 180);
    din.MergeCloseTones();
    // 60 dB and 63 dB add up to about 64.8 dB, and both records receive the sum.
    const std::int16_t merged = RatioToLevelCode(LevelCodeToRatio(6000) + LevelCodeToRatio(6300));
    EXPECT_EQ(din.m_records[100].bandToneLevel, merged);
    EXPECT_EQ(din.m_records[106].bandToneLevel, merged);
    EXPECT_EQ(din.m_records[100].lowerLine, 80); // the band of the stronger tone
    EXPECT_EQ(din.m_records[100].audibility, merged - 5000 + 600);
    EXPECT_EQ(din.m_records[200].bandToneLevel, 6000);
    EXPECT_EQ(din.m_records[207].bandToneLevel, 6000);
    EXPECT_EQ(din.m_records[200].lowerLine, 170);
    // Of the merged pair the stronger line, 106, is the one reported.
    EXPECT_EQ(din.FindDecidingTone(), 106);
}

TEST(PureTone, DinRemovesTheAWeightingAndLeavesNoLevelAtZeroHertz)
{
    auto spectrum = Flat(4000);
    spectrum[5] = PURE_TONE_NO_LEVEL;
    CPureToneDIN din;
    din.Analyse(spectrum.data(), 0.0, 20.0, Settings(0, 1));
    const auto& u = din.GetUnweighted();
    EXPECT_EQ(u[0], PURE_TONE_NO_LEVEL); // the weighting is 0 at 0 Hz
    EXPECT_EQ(u[5], PURE_TONE_NO_LEVEL);
    EXPECT_EQ(u[50], 4000);             // 1 kHz
    EXPECT_NEAR(u[1], 4000 + 5050, 50); // 20 Hz: about -50.5 dB of weighting removed
}

TEST(PureTone, HostileSpectraStayInsideTheLines)
{
    std::vector<std::vector<std::int16_t>> spectra;
    // Both ends of the 16-bit range, where sums and differences of levels leave the range soonest.
    spectra.push_back(std::vector<std::int16_t>(PURE_TONE_LINES, 32767));
    spectra.push_back(std::vector<std::int16_t>(PURE_TONE_LINES, -32768));
    std::vector<std::int16_t> alternating(PURE_TONE_LINES), comb(PURE_TONE_LINES), edges = Flat(4000);
    for (int i = 0; i < PURE_TONE_LINES; ++i) {
        alternating[static_cast<std::size_t>(i)] = i % 2 ? 32767 : -32768;
        // A peak on each third line with very low levels between, so that candidates lie as close
        // together as they can and little noise remains.
        comb[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i % 3 == 0   ? 9000
                                                                      : i % 3 == 1 ? 2000
                                                                                   : -32700);
    }
    // Peaks on the outermost lines, whose neighbours, window lines and bands would reach past
    // either end of the array.
    for (int line : {0, 1, 2, 426, 427, 428})
        edges[static_cast<std::size_t>(line)] = 9000;
    spectra.push_back(alternating);
    spectra.push_back(comb);
    spectra.push_back(edges);
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    struct Axis {
        // Apart from the first, the axes turn frequencies and widths into negative, huge, zero or
        // undefined numbers, which must still not lead to a line outside 0 to 428.
        double f0, df;
    };
    for (const auto& spectrum : spectra)
        for (const Axis axis :
             {Axis{0.0, kToneDf}, {-1e6, 1e-9}, {1e9, 1e9}, {0.0, 0.0}, {nan, nan}, {inf, -inf}})
            for (int method : {0, 1, 2})
                for (int window : {0, 1}) {
                    // A new object for each combination, so that no state from one run can hide or
                    // cause a failure in the next.
                    std::unique_ptr<CPureTone> analysis;
                    if (method == 1)
                        analysis = std::make_unique<CPureToneDIN>();
                    else if (method == 2)
                        analysis = std::make_unique<CPureToneISO>();
                    else
                        analysis = std::make_unique<CPureToneJNM>();
                    CPureToneSettings settings = Settings(window, 1);
                    // The lowest 16-bit value, so that the criterion holds back as few candidates
                    // as possible and the later steps get the most work.
                    settings.levelCriterion = -32768;
                    // The helper also expects Analyse to return 1, so these inputs must be
                    // processed and not refused.
                    Outcome o = Analyse(*analysis, spectrum, settings, axis.f0, axis.df);
                    // Either -1 for no tone or a valid line index.
                    EXPECT_GE(o.deciding, -1);
                    EXPECT_LT(o.deciding, PURE_TONE_LINES);
                }
}
