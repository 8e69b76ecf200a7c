// The tonal method DIN: works on the unweighted spectrum, takes the masking noise from five noise lines on
// each side of the tone, uses a fixed 6 dB masking index and 1 dB adjustment steps per started 2 dB of
// audibility, and merges tones closer than 10 Hz.
#pragma once

#include "values/pure_tone.h"

class CPureToneDIN : public CPureTone {
public:
    // CB_D(f) = 25 + 75 (1 + 1.4 (f / 1000)^2)^0.69 Hz.
    static double CriticalBandwidth(double frequency);

    int Analyse(const std::int16_t* spectrum, double f0, double df,
                const CPureToneSettings& settings) override;
    int FindDecidingTone() override;
    int GetMethod() const override { return 1; }
    void GetWeightedMaskingLevel(std::int16_t& out) override;
    void GetToneStatusBits(std::uint16_t& out) override;
    void ClassifyLines() override;
    int FindNextCandidate() override;
    int SetCriticalBand(double toneFrequency) override;
    int GetToneLevel(std::int16_t& out) override;
    int GetMaskingLevel(std::int16_t& out, CMaskingLine* line) override;
    std::int16_t GetAudibility() override;
    int IsTone() override;
    std::int16_t GetAdjustment() override;

    // The spectrum every step reads: the analysed one with its A-weighting removed.
    const std::array<std::int16_t, PURE_TONE_LINES>& GetUnweighted() const { return m_unweighted; }

protected:
    void Examine();
    // The run of non-noise lines around the current line.
    void ToneRun(int& low, int& high) const;
    void MergeCloseTones();

    std::array<std::int16_t, PURE_TONE_LINES> m_unweighted{};
};
