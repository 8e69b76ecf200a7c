/*
 * Finds tones in a spectrum of level codes, in hundredths of a dB, and rates how far each stands
 * out from the noise of its critical band. Analyse fills m_unweighted, then has Examine take each
 * candidate through band, masking level, tone level, audibility and adjustment; the order matters,
 * as each step reads record fields set by earlier ones. The steps share the line classes in
 * m_status and the results in m_records. Merging close tones needs the complete set of tones and
 * so comes last, and FindDecidingTone reads the finished records.
 */
#include "derived/pure_tone_din.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "graph/fft_units.h"
#include "values/level_code.h"

namespace {
std::int16_t Saturate16(int value)
{
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

// The level code of the A-weighting's power gain at a frequency; false where the gain is 0 or not finite
// (0 Hz), whose removal would give no level.
bool AWeightingCode(double frequency, int& code)
{
    // Weighting a power of 1.0 leaves the gain itself in x.
    double x = 1.0;
    ApplyAWeighting(x, frequency, 1, true);
    if (!(x > 0.0) || !std::isfinite(x))
        return false;
    code = RatioToLevelCode(x);
    return true;
}
} // namespace

// At 0 Hz the width is 25 + 75 = 100 Hz; at 1000 Hz it is 25 + 75 * 2.4^0.69, about 162.2 Hz.
double CPureToneDIN::CriticalBandwidth(double frequency)
{
    const double k = frequency * 0.001;
    return 25.0 + 75.0 * std::pow(1.0 + 1.4 * k * k, 0.69);
}

int CPureToneDIN::Analyse(const std::int16_t* spectrum, double f0, double df,
                          const CPureToneSettings& settings)
{
    if (!spectrum)
        return 0;
    Begin(spectrum, f0, df, settings);
    for (int i = 0; i < PURE_TONE_LINES; ++i) {
        int level = spectrum[i];
        if (m_settings.aWeighted == 1 && IsValid(level)) {
            int weighting = 0;
            // Removing a gain is a subtraction of codes: a level of 5000 with a weighting of -1910
            // becomes 6910. A result beyond 16 bits becomes no level, so the cast below cannot
            // wrap it into a false one.
            level = AWeightingCode(GetLineFrequency(i), weighting) ? level - weighting : PURE_TONE_NO_LEVEL;
            if (level < -32768 || level > 32767)
                level = PURE_TONE_NO_LEVEL;
        }
        m_unweighted[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(level);
    }
    // Set before the candidates run, so that the steps reading through m_pLevels see the
    // unweighted levels.
    m_pLevels = m_unweighted.data();
    RunCandidates([this] { Examine(); });
    if (!IsDone() && m_settings.sound)
        MergeCloseTones();
    return 1;
}

void CPureToneDIN::Examine()
{
    CPureToneRecord& record = Current();
    record.bandResult = SetCriticalBand(record.toneFrequency);
    if (record.bandResult < 1) {
        RejectCandidate();
    } else {
        // The masking level must come first, because GetToneLevel derives its noise floor from it.
        record.maskingResult = GetMaskingLevel(record.maskingLevel, &record.maskingLine);
        if (record.maskingResult != 0)
            record.toneLevelResult = GetToneLevel(record.toneLevel);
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
    // The total takes the bits before the coarse-resolution bit is judged anew for this tone's own
    // bandwidth. For a 100 Hz band, 0.12 * 100 = 12 must exceed 1.5 * m_df, so the line spacing
    // has to be below 8 Hz.
    m_statusBits |= record.statusBits;
    if (0.12 * record.bandwidth > 1.5 * m_df)
        record.statusBits &= static_cast<std::uint16_t>(~ptbCoarseResolution);
    else
        record.statusBits |= ptbCoarseResolution;
}

void CPureToneDIN::ClassifyLines()
{
    ClassifyEdges();
    MarkNarrowPeaks(&CriticalBandwidth);
}

int CPureToneDIN::FindNextCandidate()
{
    return FindCandidateRun();
}

// The current line belongs to the run whatever its own class; the run grows both ways until a
// noise line or the end of the spectrum.
void CPureToneDIN::ToneRun(int& low, int& high) const
{
    low = high = m_nCurrent;
    while (low > 0 && m_status[static_cast<std::size_t>(low - 1)] != ptNoise)
        --low;
    while (high < PURE_TONE_LINES - 1 && m_status[static_cast<std::size_t>(high + 1)] != ptNoise)
        ++high;
}

// Returns 1 for a whole band, 2 for one cut at an end of the spectrum, 0 when the current line
// lies outside the band and -1 when its run of non-noise lines reaches beyond it. The record gets
// the band limits in all four cases.
int CPureToneDIN::SetCriticalBand(double toneFrequency)
{
    CPureToneRecord& record = Current();
    record.bandCentre = toneFrequency;
    record.bandwidth = CriticalBandwidth(toneFrequency);
    const int t = PureToneTrunc((toneFrequency - m_f0) / m_df + 0.5);
    const int h = PureToneTrunc(record.bandwidth * 0.5 / m_df + 0.5);
    int result = 1;
    // The wide sums cannot overflow, and the limits below keep a band wholly outside the spectrum
    // at PURE_TONE_LINES or -1, where the test of the current line fails.
    const long long lowerWide = static_cast<long long>(t) - h, upperWide = static_cast<long long>(t) + h;
    int lower = 0, upper = PURE_TONE_LINES - 1;
    if (lowerWide < 0)
        result = 2;
    else
        lower = static_cast<int>(std::min<long long>(lowerWide, PURE_TONE_LINES));
    if (upperWide >= PURE_TONE_LINES)
        result = 2;
    else
        upper = static_cast<int>(std::max<long long>(upperWide, -1));
    record.lowerLine = static_cast<std::int16_t>(lower);
    record.upperLine = static_cast<std::int16_t>(upper);
    if (m_nCurrent < lower || m_nCurrent > upper)
        return 0;
    int low = 0, high = 0;
    ToneRun(low, high);
    if (low < lower || high > upper)
        return -1;
    return result;
}

int CPureToneDIN::GetMaskingLevel(std::int16_t& out, CMaskingLine* line)
{
    out = PURE_TONE_NO_LEVEL;
    CPureToneRecord& record = Current();
    const auto noise = [this](int k) {
        return m_status[static_cast<std::size_t>(k)] == ptNoise &&
               IsValid(m_unweighted[static_cast<std::size_t>(k)]);
    };
    // Takes the five nearest valid noise lines on each side, skipping tone lines and candidates
    // between them. The search itself ignores the band; if the fifth line falls outside it, or
    // there are fewer than five, there is no masking level.
    double sum = 0.0;
    int below = 0, j = m_nCurrent - 1;
    for (; j >= 0; --j)
        if (noise(j)) {
            sum += LevelCodeToRatio(m_unweighted[static_cast<std::size_t>(j)]);
            if (++below == 5)
                break;
        }
    if (!(j >= record.lowerLine))
        return 0;
    int above = 0;
    for (j = m_nCurrent + 1; j < PURE_TONE_LINES; ++j)
        if (noise(j)) {
            sum += LevelCodeToRatio(m_unweighted[static_cast<std::size_t>(j)]);
            if (++above == 5)
                break;
        }
    if (below != 5 || above != 5 || j > record.upperLine)
        return 0;
    // The mean is taken over powers, not over codes. Adding the code of the bandwidth in lines
    // scales it to the whole band: a mean of 3000 over 160 Hz at 5 Hz per line, 32 lines, gives
    // about 3000 + 1505 = 4505.
    const double mean = sum / 10;
    const int meanCode = RatioToLevelCode(mean);
    const std::int16_t width = PureToneSumToCode(record.bandwidth / m_df);
    if (!IsValid(width))
        return 0;
    const int level = width + meanCode;
    out = level < -32768 || level > 32767 ? PURE_TONE_NO_LEVEL : static_cast<std::int16_t>(level);
    if (line) {
        line->startLine = record.lowerLine;
        line->startLevel = meanCode;
        line->endLine = record.upperLine;
        line->endLevel = meanCode;
    }
    return 1;
}

int CPureToneDIN::GetToneLevel(std::int16_t& out)
{
    out = PURE_TONE_NO_LEVEL;
    CPureToneRecord& record = Current();
    const std::int16_t width = PureToneSumToCode(record.bandwidth / m_df);
    // Undoes the scaling of GetMaskingLevel, giving the mean noise of one line again.
    const int floorPerLine = record.maskingLevel - width;
    const int f = m_unweighted[static_cast<std::size_t>(m_nCurrent)];
    int low = 0, high = 0;
    ToneRun(low, high);
    if (low < record.lowerLine || high > record.upperLine)
        return -1;
    // Tracks gaps: 0 is no line counted yet, 1 the first group, 2 a gap after it, 3 a further
    // group after the gap. Only 3 makes the result 2, which GetToneStatusBits reports as not
    // contiguous.
    int tracker = 0;
    double sum = 0.0;
    for (int k = low; k <= high; ++k) {
        const int h = m_unweighted[static_cast<std::size_t>(k)];
        // A line counts when it is less than 10 dB below the current line and more than 6 dB above
        // the mean noise. With f = 5000 and a floor of 3000, it must exceed both 4000 and 3600.
        if (IsValid(h) && f - 1000 < h && floorPerLine + 600 < h) {
            sum += LevelCodeToRatio(static_cast<std::int16_t>(h));
            if (tracker == 0)
                tracker = 1;
            else if (tracker == 2)
                tracker = 3;
            if (k != m_nCurrent)
                m_status[static_cast<std::size_t>(k)] = ptToneLine;
        } else if (tracker == 1) {
            tracker = 2;
        }
    }
    out = PureToneSumToCode(sum);
    // Kept apart from toneLevel because MergeCloseTones later replaces it with the sum over
    // neighbouring tones; the audibility reads this field.
    record.bandToneLevel = out;
    if (tracker == 0)
        return 0;
    return tracker == 3 ? 2 : 1;
}

void CPureToneDIN::GetWeightedMaskingLevel(std::int16_t& out)
{
    const CPureToneRecord& record = Current();
    out = record.maskingLevel;
    if (m_settings.aWeighted != 1 || !IsValid(out))
        return;
    int weighting = 0;
    if (!AWeightingCode(GetLineFrequency(m_nCurrent), weighting)) {
        out = PURE_TONE_NO_LEVEL;
        return;
    }
    // Puts back the weighting at the tone's line, so 4505 with -1910 becomes 2595. The audibility
    // does not use this value but the unweighted masking level.
    const int level = out + weighting;
    out = level < -32768 || level > 32767 ? PURE_TONE_NO_LEVEL : static_cast<std::int16_t>(level);
}

std::int16_t CPureToneDIN::GetAudibility()
{
    const CPureToneRecord& record = Current();
    // A missing level gives 0, which IsTone does not accept.
    if (!IsValid(record.bandToneLevel) || !IsValid(record.maskingLevel))
        return 0;
    return Saturate16(record.bandToneLevel - record.maskingLevel + 600);
}

int CPureToneDIN::IsTone()
{
    const CPureToneRecord& record = Current();
    const int current = m_nCurrent;
    if (record.audibility > 0 && record.toneFrequency >= 100.0) {
        m_status[static_cast<std::size_t>(current)] = ptTone;
        return 1;
    }
    // The neighbours that GetToneLevel claimed for this line become candidates again; the current
    // line itself is left to RejectCandidate in Examine.
    for (int k = current + 1; k < PURE_TONE_LINES && m_status[static_cast<std::size_t>(k)] == ptToneLine; ++k)
        m_status[static_cast<std::size_t>(k)] = ptCandidate;
    for (int k = current - 1; k >= 1 && m_status[static_cast<std::size_t>(k)] == ptToneLine; --k)
        m_status[static_cast<std::size_t>(k)] = ptCandidate;
    return 0;
}

std::int16_t CPureToneDIN::GetAdjustment()
{
    const int audibility = Current().audibility;
    if (audibility < 1)
        return 0;
    if (audibility > 1000)
        return 600;
    // The integer division rounds up to started steps of 200: 1 to 200 gives 100, 201 gives 200
    // and 1000 gives 500.
    return static_cast<std::int16_t>((audibility + 199) / 200 * 100);
}

void CPureToneDIN::GetToneStatusBits(std::uint16_t& out)
{
    const CPureToneRecord& record = Current();
    std::uint16_t bits = 0;
    if (m_settings.averages < 30)
        bits |= ptbShortAveraging;
    // The bandwidth of a band that begins about at the first line, the narrowest that fits into
    // the spectrum. The negated comparison sets the bit for NaN as well.
    const double lowest = CriticalBandwidth(m_f0 + CriticalBandwidth(m_f0) * 0.5);
    if (!(0.12 * lowest > 1.5 * m_df))
        bits |= ptbCoarseResolution;
    if (record.toneLevelResult == 2)
        bits |= ptbNotContiguous;
    if (record.bandResult == 2)
        bits |= ptbBandClipped;
    if (m_settings.window == 0)
        bits |= ptbNoWindow;
    if (m_settings.flag == 0)
        bits |= ptbFlagOff;
    if (record.bandResult == -1)
        bits |= ptbNoBand;
    out = bits;
}

void CPureToneDIN::MergeCloseTones()
{
    // The number of lines in 10 Hz, rounded. The loops below stop before it: at 2.5 Hz per line c
    // is 4 and neighbours up to 3 lines away count; with c = 1 no neighbour is visited.
    const int c = PureToneTrunc(10.0 / m_df + 0.5);
    const auto tone = [this](int line) { return m_status[static_cast<std::size_t>(line)] == ptTone; };
    const auto record = [this](int line) -> CPureToneRecord& {
        return m_records[static_cast<std::size_t>(line)];
    };
    const auto ratio = [](std::int16_t level) {
        return CPureToneDIN::IsValid(level) ? LevelCodeToRatio(level) : 0.0;
    };
    std::vector<std::pair<int, int>> tones; // line, strongest line near it
    for (int j = 0; j < PURE_TONE_LINES; ++j) {
        if (!tone(j))
            continue;
        double sum = ratio(record(j).toneLevel);
        int strongest = j;
        const auto visit = [&](int line) {
            if (!tone(line))
                return;
            sum += ratio(record(line).toneLevel);
            // An equal level does not replace the strongest line, so on a tie the tone keeps its
            // own band.
            if (record(line).toneLevel > record(strongest).toneLevel)
                strongest = line;
        };
        for (int k = 1; k < c && j - k >= 0; ++k)
            visit(j - k);
        for (int l = 1; l < c && j + l < PURE_TONE_LINES - 1; ++l)
            visit(j + l);
        record(j).bandToneLevel = PureToneSumToCode(sum);
        tones.emplace_back(j, strongest);
    }
    const auto copyBand = [&](int to, int from) {
        CPureToneRecord& target = record(to);
        const CPureToneRecord& source = record(from);
        target.maskingLevel = source.maskingLevel;
        target.bandCentre = source.bandCentre;
        target.bandwidth = source.bandwidth;
        target.lowerLine = source.lowerLine;
        target.upperLine = source.upperLine;
        target.weightedMaskingLevel = source.weightedMaskingLevel;
    };
    for (const auto& [line, strongest] : tones)
        if (line < strongest)
            copyBand(line, strongest);
    for (auto it = tones.rbegin(); it != tones.rend(); ++it)
        if (it->second < it->first)
            copyBand(it->first, it->second);
    for (const auto& [line, strongest] : tones) {
        // GetAudibility and GetAdjustment work on the current record, so the current line has to
        // follow the loop.
        m_nCurrent = static_cast<std::int16_t>(line);
        record(line).audibility = GetAudibility();
        record(line).adjustment = GetAdjustment();
    }
}

int CPureToneDIN::FindDecidingTone()
{
    // The strict comparison leaves the lowest line in front when audibilities are equal.
    int best = -1;
    for (int line = 0; line < PURE_TONE_LINES; ++line)
        if (m_status[static_cast<std::size_t>(line)] == ptTone &&
            (best < 0 || m_records[static_cast<std::size_t>(line)].audibility >
                             m_records[static_cast<std::size_t>(best)].audibility))
            best = line;
    if (best < 0)
        return -1;
    const CPureToneRecord& first = m_records[static_cast<std::size_t>(best)];
    int result = best;
    int level = first.toneLevel;
    // No tone has a higher audibility than the first choice, so this pass only settles ties within
    // its band, in favour of the higher tone level.
    for (int k = std::max<int>(first.lowerLine, 0); k <= first.upperLine && k < PURE_TONE_LINES; ++k) {
        const CPureToneRecord& other = m_records[static_cast<std::size_t>(k)];
        if (m_status[static_cast<std::size_t>(k)] == ptTone && other.audibility >= first.audibility &&
            other.toneLevel > level) {
            level = other.toneLevel;
            result = k;
        }
    }
    return result;
}
