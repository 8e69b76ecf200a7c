/*
 * Provides the steps that tonal methods share and neutral defaults for the operations they
 * override. Begin takes over a spectrum, ClassifyEdges splits its lines into noise and candidates,
 * MarkNarrowPeaks promotes further lines, and FindCandidateRun then picks run maxima from the
 * current line upward. The steps hand their results on through m_status and m_nCurrent, so their
 * order matters. With the default ClassifyLines and FindNextCandidate, RunCandidates ends before
 * examining anything.
 */
#include "values/pure_tone.h"

#include <climits>
#include <cmath>

#include "values/level_code.h"

int PureToneTrunc(double value)
{
    // NaN would fail both range tests below, and casting it or a value beyond the int range is
    // undefined behaviour, so it is caught first.
    if (std::isnan(value))
        return INT_MIN;
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(value);
}

std::int16_t PureToneCode(double level)
{
    // The negated range test refuses NaN as well. The cast then drops the fraction: 4512.9 becomes
    // 4512 and -0.7 becomes 0.
    if (!(level >= -32768.0 && level < 32768.0))
        return PURE_TONE_NO_LEVEL;
    return static_cast<std::int16_t>(level);
}

std::int16_t PureToneSumToCode(double sum)
{
    // Negated so that a NaN sum is refused along with zero and negative ones.
    if (!(sum > 0.0))
        return PURE_TONE_NO_LEVEL;
    return RatioToLevelCode(sum);
}

CPureTone::CPureTone()
{
    // -1 is none of the status codes, so no line passes for noise, candidate or tone before a
    // classification has run.
    m_status.fill(-1);
    m_rising.fill(-1);
    m_falling.fill(-1);
    for (int line = 0; line < PURE_TONE_LINES; ++line)
        CPureTone::ResetLine(line);
}

int CPureTone::LineOf(double frequency) const
{
    // With m_f0 = 0 and m_df = 2, 5 Hz gives 2.5 + 0.5 = 3: halfway between two lines the upper
    // one is taken. The result may lie outside the spectrum.
    return PureToneTrunc((frequency - m_f0) / m_df + 0.5);
}

// ---- the operations ----

int CPureTone::Analyse(const std::int16_t*, double, double, const CPureToneSettings&)
{
    return 0;
}

void CPureTone::ResetLine(int line)
{
    if (!InSpectrum(line))
        return;
    CPureToneRecord& record = m_records[static_cast<std::size_t>(line)];
    record = CPureToneRecord();
    record.line = static_cast<std::int16_t>(line);
}

int CPureTone::GetToneRecord(int line, CPureToneRecord& copy) const
{
    if (GetLineStatus(line) != ptTone)
        return 0;
    // The index is valid here because a line outside the spectrum has status -1 and has already
    // returned. On a 0 result the caller's copy is untouched.
    copy = m_records[static_cast<std::size_t>(line)];
    return 1;
}

int CPureTone::HasToneBelow(int line) const
{
    // GetPrevTone hands back the line it was given when it finds no tone, so a different number
    // means there is one.
    return GetPrevTone(line) != line ? 1 : 0;
}

int CPureTone::HasToneAbove(int line) const
{
    return GetNextTone(line) != line ? 1 : 0;
}

int CPureTone::GetPrevTone(int line) const
{
    // A line beyond the spectrum is cut back so that the search starts at 428. Lines marked
    // ptToneLine are passed over; only the ptTone line stands for a tone.
    for (int i = (line > PURE_TONE_LINES ? PURE_TONE_LINES : line) - 1; i >= 0; --i)
        if (m_status[static_cast<std::size_t>(i)] == ptTone)
            return i;
    return line;
}

int CPureTone::GetNextTone(int line) const
{
    for (int i = (line < -1 ? -1 : line) + 1; i < PURE_TONE_LINES; ++i)
        if (m_status[static_cast<std::size_t>(i)] == ptTone)
            return i;
    return line;
}

int CPureTone::GetLineStatus(int line) const
{
    return InSpectrum(line) ? m_status[static_cast<std::size_t>(line)] : -1;
}

double CPureTone::GetLineFrequency(int line) const
{
    return m_f0 + line * m_df;
}

int CPureTone::FindDecidingTone()
{
    return -1;
}

int CPureTone::IsDecidingTone(int line)
{
    return line == FindDecidingTone() ? 1 : 0;
}

void CPureTone::GetWeightedMaskingLevel(std::int16_t&) {}

void CPureTone::SetDone()
{
    // RunCandidates tests this flag before each candidate, so setting it during an examination
    // means that no further one is examined.
    m_bDone = 1;
}

int CPureTone::IsDone() const
{
    return m_bDone;
}

void CPureTone::ClearDone()
{
    m_bDone = 0;
}

void CPureTone::GetToneStatusBits(std::uint16_t& out)
{
    out = 0;
}

void CPureTone::GetStatusBits(std::uint16_t& out) const
{
    out = m_statusBits;
}

void CPureTone::ClassifyLines() {}

void CPureTone::FillCandidateRun(std::int16_t value)
{
    const int current = m_nCurrent;
    // Also stops a current line outside the spectrum, whose status reads -1. FindCandidateRun
    // leaves its maximum at ptExamined, so right after it this call changes nothing.
    if (GetLineStatus(current) != ptCandidate)
        return;
    int low = current, high = current;
    while (low > 0 && m_status[static_cast<std::size_t>(low - 1)] == ptCandidate)
        --low;
    while (high < PURE_TONE_LINES - 1 && m_status[static_cast<std::size_t>(high + 1)] == ptCandidate)
        ++high;
    for (int i = low; i <= high; ++i)
        m_status[static_cast<std::size_t>(i)] = value;
}

int CPureTone::FindNextCandidate()
{
    return 0;
}

int CPureTone::SetCriticalBand(double)
{
    return 0;
}

int CPureTone::GetReserved1()
{
    return 0;
}

int CPureTone::GetToneLevel(std::int16_t&)
{
    return 0;
}

int CPureTone::GetMaskingLevel(std::int16_t&, CMaskingLine*)
{
    return 0;
}

std::int16_t CPureTone::GetAudibility()
{
    return 0;
}

int CPureTone::IsTone()
{
    return 0;
}

std::int16_t CPureTone::GetAdjustment()
{
    return 0;
}

int CPureTone::GetReserved2()
{
    return 0;
}

// ---- shared steps ----

void CPureTone::Begin(const std::int16_t* spectrum, double f0, double df, const CPureToneSettings& settings)
{
    // Only the pointer is kept, so the caller's codes must outlive the analysis. m_pLevels is
    // separate because Level reads through it, and a method can point it at its own copy.
    m_pSpectrum = spectrum;
    m_pLevels = spectrum;
    m_f0 = f0;
    m_df = df;
    m_settings = settings;
    m_statusBits = 0;
    for (int line = 0; line < PURE_TONE_LINES; ++line)
        ResetLine(line);
}

void CPureTone::RejectCandidate()
{
    const int line = m_nCurrent;
    m_status[static_cast<std::size_t>(line)] = ptExamined;
    for (int i = line - 1; i >= 0 && m_status[static_cast<std::size_t>(i)] != ptNoise; --i)
        m_status[static_cast<std::size_t>(i)] = ptCandidate;
    for (int i = line + 1; i < PURE_TONE_LINES && m_status[static_cast<std::size_t>(i)] != ptNoise; ++i)
        m_status[static_cast<std::size_t>(i)] = ptCandidate;
}

void CPureTone::ClassifyEdges()
{
    const int a = m_settings.levelCriterion;
    const auto s = [this](int i) { return Level(i); };
    bool inPeak = false;
    for (int i = 0; i < PURE_TONE_LINES; ++i) {
        if (i < 2 || i > PURE_TONE_LINES - 3) {
            m_rising[static_cast<std::size_t>(i)] = inPeak ? 1 : 0;
            continue;
        }
        if (!inPeak && s(i) - s(i - 1) >= a && s(i - 1) - s(i - 2) < a)
            inPeak = true;
        m_rising[static_cast<std::size_t>(i)] = inPeak ? 1 : 0;
        // The peak closes on the last line before the foot of its falling edge, after that line
        // has been marked.
        if (inPeak && s(i) - s(i + 1) >= a && s(i + 1) - s(i + 2) < a)
            inPeak = false;
    }
    inPeak = false;
    for (int i = PURE_TONE_LINES - 1; i >= 0; --i) {
        if (i < 2 || i > PURE_TONE_LINES - 3) {
            m_falling[static_cast<std::size_t>(i)] = inPeak ? 1 : 0;
            continue;
        }
        if (!inPeak) {
            if (s(i) - s(i + 1) >= a && s(i + 1) - s(i + 2) < a) {
                m_falling[static_cast<std::size_t>(i)] = 1;
                // A peak one line wide has its rising edge directly below, so it must close here
                // or the marks would run on into the noise.
                inPeak = s(i) - s(i - 1) < a || s(i - 1) - s(i - 2) >= a;
            } else {
                m_falling[static_cast<std::size_t>(i)] = 0;
            }
        } else {
            m_falling[static_cast<std::size_t>(i)] = 1;
            if (s(i) - s(i - 1) >= a)
                inPeak = s(i - 1) - s(i - 2) >= a;
        }
    }
    for (std::size_t i = 0; i < PURE_TONE_LINES; ++i)
        m_status[i] = m_rising[i] == 1 && m_falling[i] == 1 ? ptCandidate : ptNoise;
}

void CPureTone::MarkNarrowPeaks(double (*criticalBandwidth)(double))
{
    std::array<std::int16_t, PURE_TONE_LINES> c{};
    for (int i = 0; i < PURE_TONE_LINES; ++i)
        c[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(Level(i));
    // ClassifyEdges must have run, since the reference comes from its noise lines. At a criterion
    // of 100 a line must stand at least 200 codes, or 2 dB, above that reference.
    const int twice = 2 * m_settings.levelCriterion;
    int b = 1, e = 2;
    while (e < PURE_TONE_LINES) {
        // The window: b lines below e that span at least a tenth of the critical band.
        const double w = 0.1 * criticalBandwidth(GetLineFrequency(e));
        // The search wants b with (b - 1) * m_df < w < b * m_df. For a critical band of 90 Hz and
        // m_df = 2, w is 9 and b becomes 5, as 8 < 9 < 10.
        if ((b - 1) * m_df >= w) {
            ++e;
            b = 1;
            continue;
        }
        if (!(w < b * m_df)) {
            if (++b >= e) {
                ++e;
                b = 1;
            }
            continue;
        }
        // The reference: the highest noise line of the window. Without one, the window and the test
        // line move up together until one is found.
        int reference = PURE_TONE_NO_LEVEL;
        bool found = false;
        while (e < PURE_TONE_LINES) {
            for (int j = e - b; j < e; ++j)
                if (m_status[static_cast<std::size_t>(j)] == ptNoise &&
                    IsValid(c[static_cast<std::size_t>(j)]) &&
                    (!found || c[static_cast<std::size_t>(j)] > reference)) {
                    reference = c[static_cast<std::size_t>(j)];
                    found = true;
                }
            if (found)
                break;
            ++e;
        }
        if (e >= PURE_TONE_LINES)
            break;
        const int level = c[static_cast<std::size_t>(e)];
        if (IsValid(level) && level - reference >= twice) {
            // From here on the line is no longer noise, so it cannot serve as reference for the
            // lines above it.
            m_status[static_cast<std::size_t>(e)] = ptCandidate;
            c[static_cast<std::size_t>(e)] = static_cast<std::int16_t>(reference);
        }
        ++e;
    }
}

int CPureTone::FindCandidateRun()
{
    int i = m_nCurrent < 0 ? 0 : m_nCurrent;
    for (;;) {
        while (i < PURE_TONE_LINES && m_status[static_cast<std::size_t>(i)] != ptCandidate)
            ++i;
        if (i >= PURE_TONE_LINES)
            return 0;
        const int start = i;
        int maximum = i;
        while (i < PURE_TONE_LINES && m_status[static_cast<std::size_t>(i)] == ptCandidate) {
            // The strict comparison keeps the lowest line when several share the maximum.
            if (Level(i) > Level(maximum))
                maximum = i;
            ++i;
        }
        // A run that reaches the last line has no neighbour above to compare with, so the search
        // ends.
        if (i >= PURE_TONE_LINES)
            return 0;
        const int peak = Level(maximum);
        // A run at line 0 has no line below it to stand out from.
        if (start > 0 && IsValid(peak) && peak - Level(start - 1) > 600 && peak - Level(i) > 600) {
            m_nCurrent = static_cast<std::int16_t>(maximum);
            m_status[static_cast<std::size_t>(maximum)] = ptExamined;
            CPureToneRecord& record = m_records[static_cast<std::size_t>(maximum)];
            record.line = static_cast<std::int16_t>(maximum);
            record.toneFrequency = GetLineFrequency(maximum);
            return 1;
        }
    }
}
