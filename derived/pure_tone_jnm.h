// The tonal methods JNM and ISO: candidate tones found by level steps (JNM also by narrow peaks), the
// critical band placed around the strongest set of tone groups, the masking level from a straight line
// fitted to the noise lines, the frequency-dependent masking index and the 4 to 10 dB adjustment.
#pragma once

#include <array>

#include "values/pure_tone.h"

class CPureToneJNM : public CPureTone {
public:
    // The critical bandwidth: 0.2 f above 500 Hz, otherwise 100 Hz.
    static double CriticalBandwidth(double frequency);

    int Analyse(const std::int16_t* spectrum, double f0, double df,
                const CPureToneSettings& settings) override;
    int FindDecidingTone() override;
    int GetMethod() const override { return 0; }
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

protected:
    // The tone groups of a line range.
    struct Groups {
        int count = 0;
        std::array<double, PURE_TONE_LINES> levels{};
        std::array<int, PURE_TONE_LINES> lines{};
        int currentGroup = -1; // the group holding the current line
        int state = 0;
    };

    // Places a band centred at fc for the current tone; the band result.
    int SetBandAt(double fc);
    // Moves band edges off runs of non-noise lines; 0 when an edge at the current line cuts a run.
    int AdjustBandEdges(int& lower, int& upper) const;
    void SearchRange(double toneFrequency, int& lower, int& upper) const;
    void FindToneGroups(int lower, int upper, Groups& groups);
    // Groups first to last; 1 when a band centred on them holds them, with the centre in fc.
    int PlaceBandOnGroups(const Groups& groups, int first, int last, double& fc);
    void Examine();
};

// The ISO method: JNM without the narrow-peak test.
class CPureToneISO : public CPureToneJNM {
public:
    int GetMethod() const override { return 2; }
    void ClassifyLines() override;
};
