// Tonal analysis of an averaged narrow-band spectrum of 429 lines: the settings handed to a method, the
// record kept for each tone line and the analysis object whose steps the three methods (JNM, ISO, DIN)
// fill in. Levels are 16-bit level codes in hundredths of a dB; -32700 stands for no level and 32700 for
// over range: neither is a tone or noise level.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int PURE_TONE_LINES = 429;
inline constexpr std::int16_t PURE_TONE_NO_LEVEL = -32700;
inline constexpr std::int16_t PURE_TONE_OVER_RANGE = 32700; // a line with an over-range level

// Line status codes.
enum PureToneLineStatus : std::int16_t {
    ptNoise = 0,     // a noise line
    ptCandidate = 1, // a line of a candidate run
    ptExamined = 2,  // the examined maximum of a run, or a rejected candidate
    ptTone = 3,      // a confirmed tone
    ptToneLine = 4,  // a further line of a tone
};

// Status bits of a tone.
enum PureToneStatusBit : std::uint16_t {
    ptbNoBand = 0x02,
    ptbFlagOff = 0x04,
    ptbNotContiguous = 0x08,
    ptbShortAveraging = 0x10,
    ptbCoarseResolution = 0x40,
    ptbNotAWeighted = 0x80,
    ptbNoWindow = 0x100,
    ptbBandClipped = 0x200,
};

// What the function hands to a method.
struct CPureToneSettings {
    std::int16_t levelCriterion = 100; // hundredths of a dB
    std::int32_t averagingTime = 0;    // ms
    std::int32_t averages = 0;
    std::int32_t window = 0;    // 1: Hanning
    std::int32_t aWeighted = 0; // 1: the spectra are A-weighted
    std::int32_t flag = 0;      // passed through from the analyser (status bit 0x04 when 0)
    std::int32_t sound = 1;     // 1: the transducer measures sound
};

// The fitted masking line, for display.
struct CMaskingLine {
    std::int16_t startLine = 0;
    double startLevel = 0.0;
    std::int16_t endLine = 0;
    double endLevel = 0.0;
};

// What the analysis keeps for one line that was examined as a tone.
struct CPureToneRecord {
    std::int16_t line = 0;
    double toneFrequency = 0.0; // of the tone's maximum line
    double bandCentre = 0.0;
    double bandwidth = 0.0; // critical bandwidth in Hz
    std::int16_t lowerLine = -1;
    std::int16_t upperLine = -1;
    // 1 inside the spectrum, 2 clipped at an end, 0 tone outside its band, -1 no band found.
    std::int32_t bandResult = 0;
    std::int32_t toneLevelResult = 0;
    std::int32_t maskingResult = 0;
    std::int16_t toneLevel = PURE_TONE_NO_LEVEL;
    std::int16_t maskingLevel = PURE_TONE_NO_LEVEL; // L_G
    std::int16_t weightedMaskingLevel = PURE_TONE_NO_LEVEL;
    std::int16_t audibility = 0;                     // ΔL
    std::int16_t adjustment = 0;                     // K_T
    std::int16_t bandToneLevel = PURE_TONE_NO_LEVEL; // L_T: every tone line of the band
    std::uint16_t statusBits = 0;
    CMaskingLine maskingLine;
};

// The analysis object of one evaluation. The operations are declared in the order of the method
// interface; only Analyse, FindDecidingTone, GetToneRecord and GetStatusBits are called from outside,
// the others are the steps of Analyse.
class CPureTone {
public:
    CPureTone();
    virtual ~CPureTone() = default;
    CPureTone(const CPureTone&) = delete;
    CPureTone& operator=(const CPureTone&) = delete;

    // 1 done, 0 without a spectrum (429 codes, kept by pointer until the object ends).
    virtual int Analyse(const std::int16_t* spectrum, double f0, double df,
                        const CPureToneSettings& settings);
    virtual void ResetLine(int line);
    // 1 and a copy of the record when the line holds a confirmed tone, else 0.
    virtual int GetToneRecord(int line, CPureToneRecord& copy) const;
    virtual int HasToneBelow(int line) const;
    virtual int HasToneAbove(int line) const;
    virtual int GetPrevTone(int line) const;
    virtual int GetNextTone(int line) const;
    // -1 outside 0..428.
    virtual int GetLineStatus(int line) const;
    virtual double GetLineFrequency(int line) const;
    // The line of the tone that decides the result, -1 if none.
    virtual int FindDecidingTone();
    virtual int IsDecidingTone(int line);
    // 0 JNM, 1 DIN, 2 ISO.
    virtual int GetMethod() const = 0;
    virtual void GetWeightedMaskingLevel(std::int16_t& out);
    virtual void SetDone();
    virtual int IsDone() const;
    virtual void ClearDone();
    virtual void GetToneStatusBits(std::uint16_t& out);
    virtual void GetStatusBits(std::uint16_t& out) const;
    virtual void ClassifyLines();
    virtual void FillCandidateRun(std::int16_t value);
    virtual int FindNextCandidate();
    virtual int SetCriticalBand(double toneFrequency);
    virtual int GetReserved1();
    virtual int GetToneLevel(std::int16_t& out);
    virtual int GetMaskingLevel(std::int16_t& out, CMaskingLine* line);
    virtual std::int16_t GetAudibility();
    virtual int IsTone();
    virtual std::int16_t GetAdjustment();
    virtual int GetReserved2();

protected:
    static bool IsValid(int code) { return code > -32700 && code < 32700; }
    bool InSpectrum(int line) const { return line >= 0 && line < PURE_TONE_LINES; }
    // The level a step reads (the analysed spectrum, or a method's own copy); -32700 outside the lines.
    int Level(int line) const { return InSpectrum(line) ? m_pLevels[line] : PURE_TONE_NO_LEVEL; }
    // The line of a frequency: (f - f0) / df + 0.5, truncated (saturated to the int range).
    int LineOf(double frequency) const;
    CPureToneRecord& Current() { return m_records[static_cast<std::size_t>(m_nCurrent)]; }

    // The shared steps.
    void Begin(const std::int16_t* spectrum, double f0, double df, const CPureToneSettings& settings);
    void RejectCandidate();
    // Rising and falling edges (every line gets 0 or 1), then, with a bandwidth rule, narrow peaks.
    void ClassifyEdges();
    void MarkNarrowPeaks(double (*criticalBandwidth)(double));
    // The next run of candidate lines whose maximum stands more than 6 dB above both neighbours.
    int FindCandidateRun();
    // The skeleton of Analyse; examine returns after the status bits of the record are set.
    template <class Examine> void RunCandidates(Examine&& examine);

    const std::int16_t* m_pSpectrum = nullptr;
    const std::int16_t* m_pLevels = nullptr;
    double m_f0 = 0.0;
    double m_df = 0.0;
    std::array<std::int16_t, PURE_TONE_LINES> m_status{};
    std::array<std::int16_t, PURE_TONE_LINES> m_rising{};
    std::array<std::int16_t, PURE_TONE_LINES> m_falling{};
    std::array<CPureToneRecord, PURE_TONE_LINES> m_records{};
    std::int16_t m_nCurrent = 0;
    std::int32_t m_bDone = 0;
    CPureToneSettings m_settings;
    std::uint16_t m_statusBits = 0;
};

// Integer helpers of the tonal analysis: a double truncated toward zero and saturated to the int range
// (NaN gives the lowest int), and a level computed in wider arithmetic as a level code, where a result
// outside the 16-bit range, or not finite, is no level.
int PureToneTrunc(double value);
std::int16_t PureToneCode(double level);
// The level code of a sum of power ratios; an empty or not positive sum is no level.
std::int16_t PureToneSumToCode(double sum);

template <class Examine> void CPureTone::RunCandidates(Examine&& examine)
{
    m_nCurrent = 0;
    ClassifyLines();
    if (!FindNextCandidate())
        return;
    while (!IsDone()) {
        if (m_settings.sound) {
            examine();
            if (m_nCurrent < PURE_TONE_LINES - 1)
                ++m_nCurrent;
            else
                break;
        } else {
            m_status[static_cast<std::size_t>(m_nCurrent)] = ptTone;
        }
        if (!FindNextCandidate())
            break;
    }
}
