/*
 * Finds tones in a narrow-band spectrum and rates how far each stands out from the noise around
 * it. Analyse passes the input to Begin and lets RunCandidates call Examine, which places a
 * critical band, sums the tone groups in it, estimates the noise beneath them and derives
 * audibility and adjustment. The steps hand their results on through the current record and the
 * line statuses, so their order matters: both levels need the band, and the audibility needs both
 * levels. Levels are codes of 0.01 dB and are summed as ratios.
 */
#include "derived/pure_tone_jnm.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "graph/fft_units.h"
#include "values/level_code.h"

namespace {
constexpr double kReciprocal502 = 0.00199203187250996;

std::int16_t Saturate16(int value)
{
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}
} // namespace

double CPureToneJNM::CriticalBandwidth(double frequency)
{
    return frequency > 500.0 ? 0.2 * frequency : 100.0;
}

int CPureToneJNM::Analyse(const std::int16_t* spectrum, double f0, double df,
                          const CPureToneSettings& settings)
{
    if (!spectrum)
        return 0;
    Begin(spectrum, f0, df, settings);
    RunCandidates([this] { Examine(); });
    return 1;
}

void CPureToneJNM::Examine()
{
    CPureToneRecord& record = Current();
    record.bandResult = SetCriticalBand(record.toneFrequency);
    if (record.bandResult < 1) {
        RejectCandidate();
    } else {
        record.toneLevelResult = GetToneLevel(record.toneLevel);
        record.maskingResult = GetMaskingLevel(record.maskingLevel, &record.maskingLine);
        if (record.toneLevelResult > 0 && record.maskingResult != 0) {
            GetWeightedMaskingLevel(record.weightedMaskingLevel);
            record.audibility = GetAudibility();
            if (IsTone())
                record.adjustment = GetAdjustment();
            else
                RejectCandidate();
        } else {
            RejectCandidate();
        }
    }
    GetToneStatusBits(record.statusBits);
    // The merged bits are taken before the test below, so they carry the resolution judged for the
    // lowest band of the spectrum. The record then gets a verdict for its own bandwidth: a 100 Hz
    // band needs a line spacing below 3.33 Hz.
    m_statusBits |= record.statusBits;
    if (0.05 * record.bandwidth > 1.5 * m_df)
        record.statusBits &= static_cast<std::uint16_t>(~ptbCoarseResolution);
    else
        record.statusBits |= ptbCoarseResolution;
}

void CPureToneJNM::ClassifyLines()
{
    ClassifyEdges();
    MarkNarrowPeaks(&CriticalBandwidth);
}

void CPureToneISO::ClassifyLines()
{
    ClassifyEdges();
}

int CPureToneJNM::FindNextCandidate()
{
    return FindCandidateRun();
}

int CPureToneJNM::SetBandAt(double fc)
{
    CPureToneRecord& record = Current();
    record.bandCentre = fc;
    record.bandwidth = CriticalBandwidth(fc);
    const double n = record.bandwidth / m_df;
    const int g = PureToneTrunc((fc - m_f0) / m_df + 0.5 - n / 2);
    int result = 1;
    int lower = g;
    if (g < 0) {
        lower = 0;
        result = 2;
    }
    // Counting from the corrected lower edge keeps the full width at the low end: the band is
    // shifted up there, not shortened.
    int upper = PureToneTrunc(n + lower + 0.5);
    if (upper >= PURE_TONE_LINES) {
        upper = PURE_TONE_LINES - 1;
        result = 2;
    }
    if (m_nCurrent < lower || m_nCurrent > upper)
        result = 0;
    // Lines outside the spectrum are kept only at its ends; such a band holds no current line anyway.
    record.lowerLine = static_cast<std::int16_t>(std::clamp(lower, 0, PURE_TONE_LINES - 1));
    record.upperLine = static_cast<std::int16_t>(std::clamp(upper, 0, PURE_TONE_LINES - 1));
    return result;
}

int CPureToneJNM::AdjustBandEdges(int& lower, int& upper) const
{
    const int current = m_nCurrent;
    const auto busy = [this](int line) {
        return InSpectrum(line) && m_status[static_cast<std::size_t>(line)] != 0;
    };
    if (busy(lower) && busy(lower - 1))
        while (lower < current && busy(lower))
            ++lower;
    if (busy(upper) && busy(upper + 1))
        while (upper > current && busy(upper))
            --upper;
    if ((lower == current && busy(lower - 1)) || (upper == current && busy(upper + 1)))
        return 0;
    return 1;
}

// Covers the bands that can still reach the tone, from the one with the tone at its upper edge to
// the one with it at its lower edge. For 1000 Hz their centres are 909.1 and 1111.1 Hz, and half a
// bandwidth beyond them gives 818.2 to 1222.2 Hz.
void CPureToneJNM::SearchRange(double toneFrequency, int& lower, int& upper) const
{
    double x = toneFrequency - 50.0;
    if (x >= 500.0)
        x = toneFrequency * 0.9090909090909091;
    lower = std::max(PureToneTrunc(std::ceil((x - 0.5 * CriticalBandwidth(x) - m_f0) / m_df)), 0);
    double y = toneFrequency + 50.0;
    if (y >= 500.0)
        y = toneFrequency * 1.1111111111111112;
    upper = std::min(PureToneTrunc(std::floor((y + 0.5 * CriticalBandwidth(y) - m_f0) / m_df)),
                     PURE_TONE_LINES - 1);
}

// Keeps the runs of non-noise lines that stand out by more than 6 dB and are narrow enough. The
// state is -1 when an edge cuts the current line's run, 0 when no group holds the current line, 2
// when a group is split by a dip, otherwise 1. The record's toneFrequency and line statuses change
// as well.
void CPureToneJNM::FindToneGroups(int lower, int upper, Groups& groups)
{
    groups.count = 0;
    groups.currentGroup = -1;
    groups.state = 1;
    lower = std::max(lower, 0);
    upper = std::min(upper, PURE_TONE_LINES - 1);
    if (!AdjustBandEdges(lower, upper)) {
        groups.state = -1;
        return;
    }
    CPureToneRecord& record = Current();
    const int current = m_nCurrent;
    int tracker = 0;
    int best = -1;
    int i = lower;
    while (i <= upper) {
        if (m_status[static_cast<std::size_t>(i)] == ptNoise) {
            ++i;
            continue;
        }
        const int start = i;
        int maximum = -1;
        while (i <= upper && m_status[static_cast<std::size_t>(i)] != ptNoise) {
            if (IsValid(Level(i)) && (maximum < 0 || Level(i) > Level(maximum)))
                maximum = i;
            ++i;
        }
        const int end = i - 1;
        if (maximum < 0)
            continue;
        const int peak = Level(maximum);
        if (!(peak - Level(start - 1) > 600 && peak - Level(end + 1) > 600))
            continue;
        // IsTone reads the frequency from the record, so the maximum of the run has to be stored
        // there first.
        record.toneFrequency = GetLineFrequency(maximum);
        if (!IsTone())
            continue;
        // The group: the lines of the run within 6 dB of its maximum.
        if (tracker != 3)
            tracker = 0;
        const bool holdsCurrent = start <= current && current <= end;
        double sum = 0.0;
        int qualifying = 0;
        for (int k = start; k <= end; ++k) {
            const int level = Level(k);
            if (IsValid(level) && level >= peak - 600) {
                sum += LevelCodeToRatio(static_cast<std::int16_t>(level));
                ++qualifying;
                // The tracker is 1 inside the qualifying lines, 2 after a dip and 3 when a line
                // qualifies again. Codes 4500, 5000, 4200, 4600 have the limit 4400 and end at 3,
                // which is then kept for the later groups.
                if (tracker == 0)
                    tracker = 1;
                else if (tracker == 2)
                    tracker = 3;
                if (holdsCurrent && k != maximum)
                    m_status[static_cast<std::size_t>(k)] = ptToneLine;
            } else if (tracker == 1) {
                tracker = 2;
            }
        }
        double level = RatioToLevelCode(sum);
        // Two qualifying lines use the interpolated peak in place of the sum, or lose 1.595 dB if
        // the interpolation fails. Three or more lose 1.765 dB, and a single line keeps its level.
        if (m_settings.window == 1) {
            if (qualifying == 2) {
                double offset = 0.0;
                std::int16_t correction = 0;
                if (InterpolateFFTPeak(static_cast<std::int16_t>(Level(maximum - 1)),
                                       static_cast<std::int16_t>(peak),
                                       static_cast<std::int16_t>(Level(maximum + 1)), 1, offset, correction))
                    level = peak + correction + 0.5;
                else
                    level -= 159.5;
            } else if (qualifying > 2) {
                level -= 176.5;
            }
        }
        if (holdsCurrent)
            groups.currentGroup = groups.count;
        groups.levels[static_cast<std::size_t>(groups.count)] = level;
        groups.lines[static_cast<std::size_t>(groups.count)] = maximum;
        ++groups.count;
        if (best < 0 || peak > Level(best))
            best = maximum;
    }
    if (groups.count > 0)
        record.toneFrequency = GetLineFrequency(best);
    if (groups.count == 0 || groups.currentGroup < 0)
        groups.state = 0;
    else if (tracker == 3)
        groups.state = 2;
    else
        groups.state = 1;
}

int CPureToneJNM::PlaceBandOnGroups(const Groups& groups, int first, int last, double& fc)
{
    double m = -1.0;
    for (int g = first; g <= last; ++g)
        m = std::max(m, groups.levels[static_cast<std::size_t>(g)]);
    // The centre is the plain mean of line numbers: maxima at 80 and 88 give 84. Groups more than
    // 10 dB below the strongest are left out, except one whose maximum is the current line.
    double sum = 0.0;
    int count = 0;
    for (int g = first; g <= last; ++g)
        if (groups.levels[static_cast<std::size_t>(g)] >= m - 1000.0 ||
            groups.lines[static_cast<std::size_t>(g)] == m_nCurrent) {
            sum += groups.lines[static_cast<std::size_t>(g)];
            ++count;
        }
    if (count == 0)
        return 0;
    fc = m_f0 + m_df * (sum / count);
    const int r = SetBandAt(fc);
    int lower = Current().lowerLine, upper = Current().upperLine;
    AdjustBandEdges(lower, upper);
    if (r < 1)
        return 0;
    for (int g = first; g <= last; ++g)
        if (groups.levels[static_cast<std::size_t>(g)] >= m - 1000.0 &&
            (groups.lines[static_cast<std::size_t>(g)] < lower ||
             groups.lines[static_cast<std::size_t>(g)] > upper))
            return 0;
    return 1;
}

int CPureToneJNM::SetCriticalBand(double toneFrequency)
{
    CPureToneRecord& record = Current();
    int lower = 0, upper = 0;
    SearchRange(toneFrequency, lower, upper);
    // The band must be set before the groups are searched, because IsTone measures against its
    // width. The argument keeps the candidate's own frequency while the search changes the one in
    // the record.
    const int e = SetBandAt(record.toneFrequency);
    Groups groups;
    if (e >= 1)
        FindToneGroups(lower, upper, groups);
    if (groups.state < 1 || e < 1)
        return groups.state == -1 ? -1 : e;
    const int n = groups.count;
    int r = 0;
    if (n <= 1) {
        r = SetBandAt(toneFrequency);
    } else {
        // The best set of consecutive groups around the current line.
        const int current = m_nCurrent;
        int best = PURE_TONE_NO_LEVEL;
        int bestFirst = -1, bestLast = -1;
        // Here s drops groups from the top and k from the bottom, so each upper end starts with
        // its widest set and stops at the first one accepted. Three groups give 0-2, 1-2, 2-2,
        // then 0-1, 1-1, then 0-0, as far as the current line allows.
        for (int s = 0; s < n; ++s) {
            const int last = n - s - 1;
            if (current > groups.lines[static_cast<std::size_t>(last)])
                break;
            bool accepted = false;
            for (int k = 0; k + s < n && !(current < groups.lines[static_cast<std::size_t>(k)]) && !accepted;
                 ++k) {
                double fc = 0.0;
                if (!PlaceBandOnGroups(groups, k, last, fc))
                    continue;
                // A group left out of the set must lie outside the band, or the band would hold
                // more groups than the set.
                if (k > 0 && !(record.lowerLine > groups.lines[static_cast<std::size_t>(k - 1)]))
                    continue;
                if (s > 0 && !(record.upperLine < groups.lines[static_cast<std::size_t>(n - s)]))
                    continue;
                SetBandAt(fc);
                std::int16_t toneLevel = PURE_TONE_NO_LEVEL;
                if (GetToneLevel(toneLevel) <= 0)
                    continue;
                if (!GetMaskingLevel(record.maskingLevel, nullptr))
                    continue;
                accepted = true;
                const int difference = record.bandToneLevel - record.maskingLevel;
                if (difference > best) {
                    best = difference;
                    bestFirst = k;
                    bestLast = last;
                }
            }
        }
        if (bestFirst < 0)
            return 0;
        double fc = 0.0;
        // The record still holds the band of the last trial, so the best set is placed again.
        PlaceBandOnGroups(groups, bestFirst, bestLast, fc);
        r = SetBandAt(fc);
    }
    if (n == 0)
        return 0;
    return r == 1 && e == 2 ? 2 : r;
}

// The record's bandToneLevel adds up the groups of the band, while out is the level of the current
// line's group alone. The sum is stored even when 0 is returned.
int CPureToneJNM::GetToneLevel(std::int16_t& out)
{
    CPureToneRecord& record = Current();
    Groups groups;
    FindToneGroups(record.lowerLine, record.upperLine, groups);
    double sum = 0.0;
    for (int g = 0; g < groups.count; ++g) {
        const std::int16_t code = PureToneCode(groups.levels[static_cast<std::size_t>(g)] + 0.5);
        if (IsValid(code))
            sum += LevelCodeToRatio(code);
    }
    record.bandToneLevel = PureToneSumToCode(sum);
    if (groups.currentGroup < 0) {
        out = PURE_TONE_NO_LEVEL;
        return 0;
    }
    out = PureToneCode(groups.levels[static_cast<std::size_t>(groups.currentGroup)] + 0.5);
    return groups.state;
}

// Fits the noise lines within 0.75, then 1, then 2 bandwidths on either side of the centre, until
// at least four are found. For 200 Hz and a spacing of 12.5 Hz that is 12, 16 or 32 lines each
// way. If none suffices, out stays at PURE_TONE_NO_LEVEL.
int CPureToneJNM::GetMaskingLevel(std::int16_t& out, CMaskingLine* line)
{
    out = PURE_TONE_NO_LEVEL;
    CPureToneRecord& record = Current();
    const int centre = LineOf(record.bandCentre);
    for (double factor : {0.75, 1.0, 2.0}) {
        const int h = PureToneTrunc(record.bandwidth * factor / m_df + 0.5);
        if (h < 0)
            continue;
        const int first = std::max(0, centre < INT_MIN + h ? 0 : centre - h);
        const int last =
            std::min(PURE_TONE_LINES - 1, centre > INT_MAX - h ? PURE_TONE_LINES - 1 : centre + h);
        std::array<std::int16_t, PURE_TONE_LINES> x{}, y{};
        int count = 0;
        for (int k = first; k <= last; ++k)
            if (m_status[static_cast<std::size_t>(k)] == ptNoise && IsValid(Level(k))) {
                x[static_cast<std::size_t>(count)] = static_cast<std::int16_t>(k);
                y[static_cast<std::size_t>(count)] = static_cast<std::int16_t>(Level(k));
                ++count;
            }
        if (count < 4)
            continue;
        float intercept = 0.0f, slope = 0.0f;
        FitLine(x.data(), y.data(), count, intercept, slope);
        if (line) {
            line->startLine = static_cast<std::int16_t>(first);
            line->startLevel = intercept + static_cast<double>(slope) * first;
            line->endLine = static_cast<std::int16_t>(last);
            line->endLevel = intercept + static_cast<double>(slope) * last;
        }
        // The fitted line is summed over the whole band, tone lines included, so the noise hidden
        // beneath a tone is estimated from its surroundings.
        double sum = 0.0;
        for (int k = std::max<int>(record.lowerLine, 0); k <= record.upperLine && k < PURE_TONE_LINES; ++k) {
            const std::int16_t code = PureToneCode(k * static_cast<double>(slope) + intercept + 0.5);
            if (IsValid(code))
                sum += LevelCodeToRatio(code);
        }
        int level = PureToneSumToCode(sum);
        if (IsValid(level) && m_settings.window == 1)
            level -= 176;
        out = static_cast<std::int16_t>(level);
        return 1;
    }
    return 0;
}

void CPureToneJNM::GetWeightedMaskingLevel(std::int16_t& out)
{
    out = Current().maskingLevel;
}

// The index av is negative and so raises the result. At 502 Hz it is about -230, and a tone level
// of 5000 over a masking level of 4500 gives 730, or 7.3 dB. An invalid level gives 0, which leads
// to no adjustment.
std::int16_t CPureToneJNM::GetAudibility()
{
    const CPureToneRecord& record = Current();
    const double fc = record.bandCentre;
    const int av = PureToneTrunc(-100.0 * (std::log10(1.0 + std::pow(fc * kReciprocal502, 2.5)) + 2.0));
    if (!IsValid(record.bandToneLevel) || !IsValid(record.maskingLevel) || av < -32768 || av > 32767)
        return 0;
    return Saturate16(record.bandToneLevel - av - record.maskingLevel);
}

// The width 3 dB below the maximum must be less than a tenth of the bandwidth: in a 100 Hz band
// 7.5 Hz passes and 10 Hz fails. The verdict goes to the current line's status, even when
// toneFrequency belongs to another line.
int CPureToneJNM::IsTone()
{
    CPureToneRecord& record = Current();
    m_status[static_cast<std::size_t>(m_nCurrent)] = ptExamined;
    const int n = LineOf(record.toneFrequency);
    if (!InSpectrum(n))
        return 0;
    const int p = Level(n);
    if (!IsValid(p))
        return 0;
    int low = n, high = n;
    while (low > 0 && Level(low - 1) >= p - 300)
        --low;
    while (high < PURE_TONE_LINES - 1 && Level(high + 1) >= p - 300)
        ++high;
    if (low == 0 || high == PURE_TONE_LINES - 1)
        return 0;
    if (0.1 * record.bandwidth > GetLineFrequency(high) - GetLineFrequency(low)) {
        m_status[static_cast<std::size_t>(m_nCurrent)] = ptTone;
        return 1;
    }
    return 0;
}

std::int16_t CPureToneJNM::GetAdjustment()
{
    const int audibility = Current().audibility;
    if (audibility < 400)
        return 0;
    if (audibility > 1000)
        return 600;
    return static_cast<std::int16_t>(audibility - 400);
}

void CPureToneJNM::GetToneStatusBits(std::uint16_t& out)
{
    const CPureToneRecord& record = Current();
    std::uint16_t bits = 0;
    if (m_settings.averagingTime < 60000)
        bits |= ptbShortAveraging;
    // This is the width of the lowest whole band: one that starts at f0 is centred at f0 / 0.9 and
    // is 0.2 of that wide, which comes to 100 Hz at 450 Hz.
    const double lowest = m_f0 >= 450.0 ? m_f0 * 0.2222222222222222 : 100.0;
    if (!(0.05 * lowest > 1.5 * m_df))
        bits |= ptbCoarseResolution;
    if (record.toneLevelResult == 2)
        bits |= ptbNotContiguous;
    if (record.bandResult == 2)
        bits |= ptbBandClipped;
    if (m_settings.window == 0)
        bits |= ptbNoWindow;
    if (m_settings.aWeighted == 0)
        bits |= ptbNotAWeighted;
    if (m_settings.flag == 0)
        bits |= ptbFlagOff;
    if (record.bandResult == -1)
        bits |= ptbNoBand;
    out = bits;
}

// From a tone more audible than the best so far, the search moves to the strongest tone in its
// band, and best takes that tone's audibility. On equal levels the higher line wins; -1 remains
// when no tone qualifies.
int CPureToneJNM::FindDecidingTone()
{
    int best = PURE_TONE_NO_LEVEL;
    int result = -1;
    for (int line = 0; line < PURE_TONE_LINES; ++line) {
        const CPureToneRecord& tone = m_records[static_cast<std::size_t>(line)];
        if (m_status[static_cast<std::size_t>(line)] != ptTone || !(tone.audibility > best))
            continue;
        int running = tone.toneLevel;
        for (int k = std::max<int>(tone.lowerLine, 0); k <= tone.upperLine && k < PURE_TONE_LINES; ++k) {
            const CPureToneRecord& other = m_records[static_cast<std::size_t>(k)];
            if (m_status[static_cast<std::size_t>(k)] == ptTone && other.toneLevel >= running) {
                running = other.toneLevel;
                best = other.audibility;
                result = k;
            }
        }
    }
    return result;
}
