// Narrow-band (FFT) spectrum support: bandwidth and record length of an analysis, amplitude scale factor,
// per-line corrections (A-weighting, conversion between acceleration, velocity and displacement), the unit
// and reference texts of the FFT display, band levels over a line range, peak interpolation and a
// least-squares line fit.
//
// An FFT spectrum has 429 lines (0 to 428) of level codes in 0.01 dB; line n lies at the start frequency
// plus n * 46.875 / zoom Hz, zoom being 1, 2, 4, ... The code -32700 marks an undefined line, +32700 over
// range.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

inline constexpr int FFT_LINE_COUNT = 429;
inline constexpr std::int16_t FFT_CODE_UNDEFINED = -32700;
inline constexpr std::int16_t FFT_CODE_OVER_RANGE = 32700;

// Window kinds.
inline constexpr int FFT_WINDOW_RECTANGULAR = 0;
inline constexpr int FFT_WINDOW_HANNING = 1;

// FFT scalings.
enum FFTScaling {
    FFT_SCALING_RMS = 0,
    FFT_SCALING_POWER = 1,
    FFT_SCALING_PEAK = 2,
    FFT_SCALING_PEAK_PEAK = 3,
    FFT_SCALING_ESD = 4, // energy spectral density
    FFT_SCALING_PSD = 5, // power spectral density
};

// Line conversions of ApplyConversion (acceleration to velocity 4, to displacement 6, none 3).
inline constexpr int FFT_CONVERSION_NONE = 3;
inline constexpr int FFT_CONVERSION_TO_VELOCITY = 4;
inline constexpr int FFT_CONVERSION_TO_DISPLACEMENT = 6;

// Line spacing times the window's noise bandwidth: 46.875 / zoom (rectangular), 70.3125 / zoom (Hanning);
// 0 for other windows. The zoom is taken as a 16-bit number.
double FFTEffectiveBandwidth(int windowKind, int zoom);
// 1.5 for the Hanning window, else 1.0.
double FFTNoiseBandwidth(int windowKind);
// T = zoom * 1024 / 48000 s. Rectangular: T; Hanning: T * averages * 0.333984375; others 0.
double FFTRecordLength(int windowKind, int zoom, int averages);
// Rectangular: T; Hanning: T * ((averages - 1) * 0.333984375 + 1); others 0.
double FFTOverlappedLength(int windowKind, int zoom, int averages);

// Multiplies value by the A-weighting gain at frequency f (1.0 at 1 kHz), or by its square when squared
// is set, when enabled is 1; otherwise leaves it unchanged.
void ApplyAWeighting(double& value, double frequency, int enabled, bool squared);
// Multiplies value by the factor of a conversion kind at angular frequency omega (or its square):
// 0 omega^2 * 1e-6, 1 and 2 omega * 0.001, 3 none, 4 and 5 1000 / omega, 6 1e6 / omega^2, others omega.
// Kinds 4 to 6 at omega 0 replace the value by the largest finite double.
void ApplyConversion(double& value, double omega, int kind, bool squared);
// Multiplies by 1 / sqrt(1.5) for the Hanning window.
void ApplyWindowCorrection(double& value, int windowKind);
// Multiplies by the amplitude factor of a scaling: 1 (RMS, power), sqrt 2 (peak), 2 sqrt 2 (peak-peak),
// 1 / sqrt(B / T) (ESD), 1 / sqrt(B) (PSD), B for any other scaling.
void ApplyAmplitudeScaling(double& value, int scaling, double bandwidth, double recordLength);

// The sum of the power ratios of the lines first to last (both included, limited to 0..428 and to the
// codes given); undefined and over-range codes (-32700 and below, 32700 and above) are skipped.
double SumLinePower(std::span<const std::int16_t> codes, int firstLine, int lastLine);
// The level code of that sum; above 32507 gives 32700, -32508 and below (an empty sum) -32700.
std::int16_t GetBandLevel(std::span<const std::int16_t> codes, int firstLine, int lastLine);

// Checks that three neighbouring lines (codes in 0.01 dB) have the shape of one spectral peak of the
// window and, when they do, gives the true peak's offset from the centre line in lines (negative toward
// the left) and the level correction to add to the centre line's code. Returns false, leaving both
// outputs unchanged, when they do not.
bool InterpolateFFTPeak(std::int16_t left, std::int16_t centre, std::int16_t right, std::int16_t windowKind,
                        double& offset, std::int16_t& correction);

// Least-squares straight line y = intercept + slope * x through count points (at least two distinct x).
void FitLine(const std::int16_t* x, const std::int16_t* y, int count, float& intercept, float& slope);

// The per-line level corrections of an FFT display (A-weighting and conversion), cached by their
// parameters.
class CFFTLineCorrection {
public:
    CFFTLineCorrection();

    // Fills the result table: offset + the code of the lines' power correction (-32700 where it is 0).
    void Build(std::int16_t offset, double startFrequency, std::int16_t zoom, int conversionKind,
               int aWeighting);
    const std::array<std::int16_t, FFT_LINE_COUNT>& GetCorrections() const { return m_result; }

private:
    std::array<std::int16_t, FFT_LINE_COUNT> m_result{};
    std::array<std::int16_t, FFT_LINE_COUNT> m_cache{};
    std::int16_t m_cachedOffset = 0;
    double m_cachedStart = 0.0;
    std::int16_t m_cachedZoom = 0;
    int m_cachedConversion = 0;
    int m_cachedAWeighting = 0;
    bool m_cacheValid = false; // the first build always computes
};

// The amplitude scale factor of an FFT display, as a factor and as a code in 0.01 dB (20 log10).
class CFFTScaleFactor {
public:
    void Compute(double ratio, int scaling, bool skipWindowCorrection, int zoom, int windowKind,
                 double recordLength);
    std::int16_t GetCode() const { return m_code; }
    double GetFactor() const { return m_factor; }

private:
    std::int16_t m_code = 0;
    double m_factor = 1.0;
};

// Builds the dB reference text ("re 20µPa") and the unit text ("Pa") of an FFT unit from a template in
// which '0' stands for the reference prefix, '1' for the strategy's own text and '2' for a superscript two.
// Each text holds at most 20 characters.
class CFormattingStrategy {
public:
    static constexpr std::size_t TEXT_LIMIT = 20;

    virtual ~CFormattingStrategy() = default;
    virtual void Initialise() {}
    virtual const std::string& BuildReferenceText(std::string_view unitTemplate, std::string_view prefix);
    virtual const std::string& BuildUnitText(std::string_view unitTemplate);
    virtual const std::string& ExpandReference(std::string_view unitTemplate, std::string_view prefix,
                                               std::string_view text);
    virtual const std::string& ExpandUnit(std::string_view unitTemplate, std::string_view text);

protected:
    std::string m_referenceText;
    std::string m_unitText;
};

// Strategies whose text for '1' is "Inch" and "Mils".
class CInchOrMilsStrategy : public CFormattingStrategy {
public:
    const std::string& BuildReferenceText(std::string_view unitTemplate, std::string_view prefix) override;
};

class CMilsOrInchStrategy : public CFormattingStrategy {
public:
    const std::string& BuildReferenceText(std::string_view unitTemplate, std::string_view prefix) override;
};

// The unit, reference and scale of the FFT data one view shows.
class CFFTUnits {
public:
    CFFTUnits();
    ~CFFTUnits();
    CFFTUnits(const CFFTUnits&) = delete;
    CFFTUnits& operator=(const CFFTUnits&) = delete;

    // scaling 0 to 5, system 0 (SI) or 1 (imperial), transducer 0 sound, 1 vibration, 2 voltage, vibration
    // quantity 0 displacement, 1 velocity, 2 acceleration, display mode 0 dB or 1 engineering units.
    void SetScaling(int scaling, int system, int transducer, int vibrationQuantity, int displayMode);

    // The dB reference text in display mode 0, the unit text in mode 1.
    const std::string& GetUnitText() const;
    const std::string& GetReferenceText() const { return m_referenceText; }
    const std::string& GetUnitOnlyText() const { return m_unitText; }

    // The value of a level code in the chosen unit.
    double LevelToValue(std::int16_t code) const;
    double LongLevelToValue(std::int32_t code) const;

    double GetScaleRatio() const { return m_scaleRatio; }
    int GetDisplayMode() const { return m_displayMode; }
    double GetSIReference() const { return m_systemReference; }
    double GetUnitReference() const { return m_unitReference; }
    double GetUnitFactor() const { return m_unitFactor; }
    bool IsPowerQuantity() const { return m_power != 0; }
    // 10 for power quantities, 20 for amplitude quantities.
    double GetdBFactor() const { return m_power ? 10.0 : 20.0; }

private:
    enum class Shown { none, reference, unit };

    std::string_view m_template;
    std::string_view m_prefix;
    std::string m_referenceText;
    std::string m_unitText;
    Shown m_shown = Shown::none;
    int m_displayMode = 0;
    std::unique_ptr<CFormattingStrategy> m_strategy;
    int m_power = 0;
    double m_siReference = 1.0;
    double m_systemReference = 1.0;
    double m_unitFactor = 1.0;
    double m_scaleRatio = 1.0;
    double m_unitReference = 1.0;
};
