/*
 * Computes bandwidths, record times, weightings and scale factors for FFT spectra, and turns level
 * codes into physical values with unit texts. A level code counts 1000 per decade of power, or
 * 2000 per decade of amplitude, so one step is 0.01 dB. The correction and scale classes build
 * factors from the free functions and store them as codes. CFFTUnits must be given a scaling
 * first: SetScaling picks a table row and column, from which the texts and the later level
 * conversions follow.
 */
#include "graph/fft_units.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "values/level_code.h"

namespace {

// Equals 1 / (1024 * 2.0833e-5 s), the inverse of the record time at zoom 1, so the two constants
// have to change together.
constexpr double BASE_LINE_SPACING = 46.875;         // Hz at zoom 1
constexpr double HANNING_RECORD_SHARE = 0.333984375; // 342 / 1024 of a record per average
constexpr double TWO_PI = 6.283185308;

// A double rounded or truncated into 16 bits, saturating instead of undefined out of range.
std::int16_t SaturateToInt16(double value)
{
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for it. Infinities are caught by the limits.
    if (std::isnan(value))
        return 0;
    if (value <= -32768.0)
        return -32768;
    if (value >= 32767.0)
        return 32767;
    return static_cast<std::int16_t>(value);
}

// Zoom 1 gives 1024 samples, about 21.33 ms; the time grows in proportion to the zoom.
double RecordTime(int zoom)
{
    return static_cast<double>(zoom << 10) * 2.0833333333333333e-5;
}

} // namespace

double FFTEffectiveBandwidth(int windowKind, int zoom)
{
    const auto zoom16 = static_cast<std::int16_t>(zoom);
    if (windowKind == FFT_WINDOW_RECTANGULAR)
        return BASE_LINE_SPACING / zoom16;
    // 70.3125 is 1.5 times the line spacing of 46.875, the same 1.5 that FFTNoiseBandwidth returns
    // for this window.
    if (windowKind == FFT_WINDOW_HANNING)
        return 70.3125 / zoom16;
    return 0.0;
}

double FFTNoiseBandwidth(int windowKind)
{
    return windowKind == FFT_WINDOW_HANNING ? 1.5 : 1.0;
}

// The rectangular window ignores the averages. With the Hanning window each average adds about a
// third of a record, so 10 averages at zoom 1 give 0.07125 s. An unknown window gives 0.
double FFTRecordLength(int windowKind, int zoom, int averages)
{
    if (windowKind == FFT_WINDOW_RECTANGULAR)
        return RecordTime(zoom);
    if (windowKind == FFT_WINDOW_HANNING)
        return RecordTime(zoom) * averages * HANNING_RECORD_SHARE;
    return 0.0;
}

double FFTOverlappedLength(int windowKind, int zoom, int averages)
{
    if (windowKind == FFT_WINDOW_RECTANGULAR)
        return RecordTime(zoom);
    // The first average needs a full record and each later one adds only its share: 10 averages at
    // zoom 1 span 0.0855 s, against the 0.07125 s of FFTRecordLength.
    if (windowKind == FFT_WINDOW_HANNING)
        return RecordTime(zoom) * ((averages - 1) * HANNING_RECORD_SHARE + 1.0);
    return 0.0;
}

void ApplyAWeighting(double& value, double frequency, int enabled, bool squared)
{
    if (enabled != 1)
        return;
    // The poles are 20.6 Hz, 107.7 Hz, 737.9 Hz and 12200 Hz.
    const double b = frequency * frequency;
    // Each added constant is the square of a pole frequency, for example 20.6 * 20.6 = 424.36,
    // because b is the squared frequency. The leading constant brings the gain to 1 at 1 kHz. At 0
    // Hz the gain is 0, which CFFTLineCorrection::Build has to handle before it takes a logarithm.
    const double gain =
        187374174.0 * b * b / (std::sqrt((b + 544496.41) * (b + 11599.29)) * (b + 424.36) * (b + 1.4884e8));
    value *= squared ? gain * gain : gain;
}

// Multiplying by omega differentiates a sinusoid and dividing integrates it. For omega 2000, kind
// 0 gives a factor of 4, kinds 1 and 2 give 2, kinds 4 and 5 give 0.5 and kind 6 gives 0.25. With
// squared set, the factor is squared to suit a power value.
void ApplyConversion(double& value, double omega, int kind, bool squared)
{
    double factor;
    switch (kind) {
    case 0:
        factor = omega * omega * 1e-6;
        break;
    case 1:
    case 2:
        factor = omega * 0.001;
        break;
    case 3:
        factor = 1.0;
        break;
    case 4:
    case 5:
    case 6:
        // Division by a zero omega is replaced by the largest double, and the incoming value is
        // discarded, not scaled.
        if (omega == 0.0) {
            value = DBL_MAX;
            return;
        }
        factor = kind == 6 ? 1e6 / (omega * omega) : 1000.0 / omega;
        break;
    default:
        factor = omega;
        break;
    }
    value *= squared ? factor * factor : factor;
}

// The Hanning factor is about 0.816; its square divides a power by the window's noise bandwidth of
// 1.5.
void ApplyWindowCorrection(double& value, int windowKind)
{
    value *= windowKind == FFT_WINDOW_HANNING ? 1.0 / std::sqrt(1.5) : 1.0;
}

void ApplyAmplitudeScaling(double& value, int scaling, double bandwidth, double recordLength)
{
    switch (scaling) {
    case FFT_SCALING_RMS:
    case FFT_SCALING_POWER:
        break;
    case FFT_SCALING_PEAK:
        value *= std::sqrt(2.0);
        break;
    case FFT_SCALING_PEAK_PEAK:
        value *= 2.0 * std::sqrt(2.0);
        break;
    // The value is an amplitude, so the density factors are roots that become right once squared.
    // With bandwidth 4 and record length 9 the factor here is 1.5, whose square 2.25 is 9 / 4; the
    // PSD factor is 0.5, whose square is 1 / 4.
    case FFT_SCALING_ESD:
        value *= 1.0 / std::sqrt(bandwidth / recordLength);
        break;
    case FFT_SCALING_PSD:
        value *= 1.0 / std::sqrt(bandwidth);
        break;
    default:
        value *= bandwidth;
        break;
    }
}

double SumLinePower(std::span<const std::int16_t> codes, int firstLine, int lastLine)
{
    // Limits the range to what the span really holds. An empty span gives -1, so the loop does not
    // run and the sum is 0, as it is for a first line above the last.
    const int lastAvailable = std::min<int>(FFT_LINE_COUNT, static_cast<int>(codes.size())) - 1;
    if (firstLine < 0)
        firstLine = 0;
    if (lastLine > lastAvailable)
        lastLine = lastAvailable;
    double sum = 0.0;
    for (int line = firstLine; line <= lastLine; ++line) {
        const std::int16_t code = codes[line];
        // The marker codes at both ends are not levels; converting them would add a false power to
        // the sum.
        if (code >= FFT_CODE_OVER_RANGE || code <= FFT_CODE_UNDEFINED)
            continue;
        sum += LevelCodeToRatio(code);
    }
    return sum;
}

// Adds the lines as power and converts the sum back to a code. Results at the edges of the 16-bit
// range are folded into the two marker codes, so they cannot be mistaken for ordinary levels.
std::int16_t GetBandLevel(std::span<const std::int16_t> codes, int firstLine, int lastLine)
{
    const std::int16_t code = RatioToLevelCode(SumLinePower(codes, firstLine, lastLine));
    if (code > 32507)
        return FFT_CODE_OVER_RANGE;
    if (code <= -32508)
        return FFT_CODE_UNDEFINED;
    return code;
}

// Estimates where a tone lies between lines from the levels of a peak line and its two neighbours.
// The offset is a fraction of a line, negative towards the left, and the correction is the level
// in codes to add to the centre. On false neither output is written.
bool InterpolateFFTPeak(std::int16_t left, std::int16_t centre, std::int16_t right, std::int16_t windowKind,
                        double& offset, std::int16_t& correction)
{
    const int d1 = centre - left;
    const int d2 = centre - right;
    const bool hanning = windowKind == FFT_WINDOW_HANNING;
    if (hanning) {
        if (d1 < 0 || d2 < 0)
            return false;
        // 602 codes are a factor of 2 in amplitude, the gap to both neighbours when a tone sits
        // exactly on a Hanning line. The nearer neighbour may not lie further down, or delta would
        // turn negative, and a top with both gaps below 300 is refused as too flat.
        if (!((d1 <= 602 && d2 >= 300) || (d2 <= 602 && d1 >= 300)))
            return false;
    } else {
        if (d1 > 4000 || d2 > 4000)
            return false;
        if (!((d1 >= 900 && d2 >= 0) || (d2 >= 900 && d1 >= 0)))
            return false;
    }
    // e: the amplitude ratio of the centre line to its higher neighbour.
    const double e = std::pow(10.0, std::min(d1, d2) * 0.0005);
    // Equal centre and neighbour give e = 1 and a delta of 0.5, halfway between the lines, for
    // both windows. As e rises the tone moves towards the centre; the Hanning formula reaches 0 at
    // e = 2.
    const double delta = hanning ? (2.0 - e) / (e + 1.0) : 1.0 / (e + 1.0);
    // The window's response delta lines off centre: sin(pi d) / (pi d), divided by 1 - d * d for
    // Hanning. At d = 0.5 this is 0.637 and 0.849, which give corrections of 392 and 142 codes.
    double loss = delta == 0.0 ? 1.0 : std::sin(3.141592654 * delta) * 0.31830988614222805 / delta;
    if (hanning)
        loss /= 1.0 - delta * delta;
    loss = std::fabs(loss);
    offset = d1 < d2 ? -delta : delta;
    correction = SaturateToInt16(-2000.0 * std::log10(loss));
    return true;
}

// Least squares line. The points (0,1), (1,3), (2,5) have mean x 1 and sums 4 and 2, so the slope
// is 2 and the intercept (9 - 2 * 3) / 3 = 1. The count must be positive and the x values not all
// equal, since both serve as divisors.
void FitLine(const std::int16_t* x, const std::int16_t* y, int count, float& intercept, float& slope)
{
    long double sumX = 0, sumY = 0;
    for (int i = 0; i < count; ++i) {
        sumX += x[i];
        sumY += y[i];
    }
    const auto meanX = static_cast<float>(sumX / count);
    long double sumXY = 0, sumXX = 0;
    for (int i = 0; i < count; ++i) {
        // Taking x relative to its mean keeps the sums small, and y needs no centring because the
        // dx values add up to zero.
        const long double dx = x[i] - meanX;
        sumXY += dx * y[i];
        sumXX += dx * dx;
    }
    slope = static_cast<float>(sumXY / sumXX);
    intercept = static_cast<float>((sumY - slope * sumX) / count);
}

// ---- CFFTLineCorrection

CFFTLineCorrection::CFFTLineCorrection() = default;

// Fills one correction code per line: the offset plus the weighting and conversion at that line's
// frequency. Without either, the offset alone is used and the cache is left intact for a later
// call.
void CFFTLineCorrection::Build(std::int16_t offset, double startFrequency, std::int16_t zoom,
                               int conversionKind, int aWeighting)
{
    if (conversionKind == FFT_CONVERSION_NONE && aWeighting == 0) {
        m_result.fill(offset);
        return;
    }
    if (m_cacheValid && offset == m_cachedOffset && startFrequency == m_cachedStart && zoom == m_cachedZoom &&
        conversionKind == m_cachedConversion && aWeighting == m_cachedAWeighting) {
        // The cache is a separate copy because the plain offset case overwrites m_result. Each
        // input that affects the table has to be part of the comparison above.
        m_result = m_cache;
        return;
    }
    m_cacheValid = true;
    m_cachedOffset = offset;
    m_cachedStart = startFrequency;
    m_cachedZoom = zoom;
    m_cachedConversion = conversionKind;
    m_cachedAWeighting = aWeighting;

    const double spacing = BASE_LINE_SPACING / zoom;
    double frequency = startFrequency;
    for (int line = 0; line < FFT_LINE_COUNT; ++line, frequency += spacing) {
        double ratio = 1.0;
        // The ratio is a power ratio, hence the squared flag in both calls, and both factors
        // multiply into it before the single conversion to a code.
        ApplyAWeighting(ratio, frequency, aWeighting, true);
        ApplyConversion(ratio, TWO_PI * frequency, conversionKind, true);
        // A zero ratio, such as A-weighting at 0 Hz, has no logarithm and is marked as undefined.
        const std::int16_t entry =
            ratio == 0.0 ? FFT_CODE_UNDEFINED : static_cast<std::int16_t>(offset + RatioToLevelCode(ratio));
        m_result[line] = entry;
        m_cache[line] = entry;
    }
}

// ---- CFFTScaleFactor

void CFFTScaleFactor::Compute(double ratio, int scaling, bool skipWindowCorrection, int zoom, int windowKind,
                              double recordLength)
{
    double factor = 1.0;
    ApplyAmplitudeScaling(factor, scaling, FFTEffectiveBandwidth(windowKind, zoom), recordLength);
    if (!skipWindowCorrection)
        ApplyWindowCorrection(factor, windowKind);
    m_factor = ratio * factor;
    // Adding 0.5 before floor rounds to the nearest code, for negative values too. A ratio of 1
    // with peak scaling gives 1.4142 and code 301; with RMS and the Hanning correction it gives
    // 0.8165 and code -176. A zero factor saturates at -32768.
    m_code = SaturateToInt16(std::floor(2000.0 * std::log10(m_factor) + 0.5));
}

// ---- Formatting strategies

namespace {

constexpr std::string_view SUPERSCRIPT_TWO = "\u00B2";

// Appends a UTF-8 text character by character while the target holds fewer than limit characters.
void AppendLimited(std::string& target, std::size_t& characters, std::string_view text, std::size_t limit)
{
    // The limit counts characters, not bytes. The lead byte tells the length of a sequence, so a
    // two-byte sign such as the micro sign is added whole or left out.
    std::size_t i = 0;
    while (i < text.size() && characters < limit) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        target.append(text.substr(i, length));
        i += length;
        ++characters;
    }
}

// The digits 0, 1 and 2 in a template are slots for the prefix, the inserted text and a
// superscript two; other characters are copied. Inserted text is not scanned again, so the digits
// of the prefix 400p survive. The characters argument is what the target already holds.
void ExpandTemplate(std::string& target, std::size_t characters, std::string_view unitTemplate,
                    std::string_view zero, std::string_view one)
{
    const std::size_t limit = CFormattingStrategy::TEXT_LIMIT;
    for (char c : unitTemplate) {
        if (characters >= limit)
            break;
        if (c == '0')
            AppendLimited(target, characters, zero, limit);
        else if (c == '1')
            AppendLimited(target, characters, one, limit);
        else if (c == '2')
            AppendLimited(target, characters, SUPERSCRIPT_TWO, limit);
        else
            AppendLimited(target, characters, std::string_view(&c, 1), limit);
    }
}

} // namespace

const std::string& CFormattingStrategy::BuildReferenceText(std::string_view unitTemplate,
                                                           std::string_view prefix)
{
    return ExpandReference(unitTemplate, prefix, {});
}

const std::string& CFormattingStrategy::BuildUnitText(std::string_view unitTemplate)
{
    return ExpandUnit(unitTemplate, {});
}

const std::string& CFormattingStrategy::ExpandReference(std::string_view unitTemplate,
                                                        std::string_view prefix, std::string_view text)
{
    // The three characters written here are passed on as the starting count, so they use up part
    // of the text limit. The returned reference points at a member that the next call overwrites.
    m_referenceText = "re ";
    ExpandTemplate(m_referenceText, 3, unitTemplate, prefix, text);
    return m_referenceText;
}

const std::string& CFormattingStrategy::ExpandUnit(std::string_view unitTemplate, std::string_view text)
{
    m_unitText.clear();
    ExpandTemplate(m_unitText, 0, unitTemplate, {}, text);
    return m_unitText;
}

// Differs from the base class in filling the 1 slot, here with Inch.
const std::string& CInchOrMilsStrategy::BuildReferenceText(std::string_view unitTemplate,
                                                           std::string_view prefix)
{
    return ExpandReference(unitTemplate, prefix, "Inch");
}

const std::string& CMilsOrInchStrategy::BuildReferenceText(std::string_view unitTemplate,
                                                           std::string_view prefix)
{
    return ExpandReference(unitTemplate, prefix, "Mils");
}

// ---- CFFTUnits

namespace {

// Columns of the unit table, chosen by the scaling: amplitude (RMS, peak, peak-peak), power, power
// spectral density, energy spectral density. The power columns hold the squared references and factors.
enum Column { COLUMN_A, COLUMN_P, COLUMN_D, COLUMN_E, COLUMN_COUNT };
// The order must match the rows of kUnitTable, which is indexed by these values.
enum Row { ROW_SOUND, ROW_ACCELERATION, ROW_VELOCITY, ROW_DISPLACEMENT, ROW_VOLTAGE, ROW_COUNT };

struct UnitRow {
    std::string_view templates[COLUMN_COUNT];
    std::string_view amplitudePrefix;
    std::string_view powerPrefix;
    double systemReference; // amplitude column, in SI units
    double unitReference;   // amplitude column, in the row's unit
    double unitFactor;      // the size of the row's unit in SI units
};

// The first block is used for SI and the second for system 1. In each row systemReference is
// unitReference times unitFactor, as in 1e-6 * 0.0254 = 2.54e-8 for Inch/s. The power prefix is
// the square of the amplitude prefix: 20 micro squared is 400 pico.
const UnitRow kUnitTable[2][ROW_COUNT] = {
    {
        {{"0Pa", "0Pa2", "0Pa2/Hz", "0Pa2s/Hz"}, "20\u00B5", "400p", 2e-5, 2e-5, 1.0},
        {{"0m/s2", "0(m/s2)2", "0(m/s2)2/Hz", "0(m/s2)2s/Hz"}, "1\u00B5", "1p", 1e-6, 1e-6, 1.0},
        {{"0m/s", "0(m/s)2", "0(m/s)2/Hz", "0(m/s)2s/Hz"}, "1n", "1a", 1e-9, 1e-9, 1.0},
        {{"0m", "0m2", "0m2/Hz", "0m2s/Hz"}, "1p", "1E-24", 1e-12, 1e-12, 1.0},
        {{"0V", "0V2", "0V2/Hz", "0V2s/Hz"}, "1\u00B5", "1p", 1e-6, 1e-6, 1.0},
    },
    {
        {{"0Pa", "0Pa2", "0Pa2/Hz", "0Pa2s/Hz"}, "20\u00B5", "400p", 2e-5, 2e-5, 1.0},
        {{"0g", "0g2", "0g2/Hz", "0g2s/Hz"}, "1\u00B5", "1p", 9.81e-6, 1e-6, 9.81},
        {{"0Inch/s", "0(Inch/s)2", "0(Inch/s)2/Hz", "0(Inch/s)2s/Hz"},
         "1\u00B5",
         "1p",
         2.54e-8,
         1e-6,
         0.0254},
        {{"0Mil", "0Mil2", "0Mil2/Hz", "0Mil2s/Hz"}, "1\u00B5", "1p", 2.54e-11, 1e-6, 2.54e-5},
        {{"0V", "0V2", "0V2/Hz", "0V2s/Hz"}, "1\u00B5", "1p", 1e-6, 1e-6, 1.0},
    },
};

} // namespace

CFFTUnits::CFFTUnits() = default;
CFFTUnits::~CFFTUnits() = default;

void CFFTUnits::SetScaling(int scaling, int system, int transducer, int vibrationQuantity, int displayMode)
{
    m_displayMode = displayMode;
    m_power =
        (scaling == FFT_SCALING_POWER || scaling == FFT_SCALING_ESD || scaling == FFT_SCALING_PSD) ? 1 : 0;

    Column column = COLUMN_A;
    if (scaling == FFT_SCALING_POWER)
        column = COLUMN_P;
    else if (scaling == FFT_SCALING_PSD)
        column = COLUMN_D;
    else if (scaling == FFT_SCALING_ESD)
        column = COLUMN_E;

    // Sound is also the fallback for an unknown transducer or vibration quantity.
    Row row = ROW_SOUND;
    if (transducer == 1) {
        if (vibrationQuantity == 0)
            row = ROW_DISPLACEMENT;
        else if (vibrationQuantity == 1)
            row = ROW_VELOCITY;
        else if (vibrationQuantity == 2)
            row = ROW_ACCELERATION;
    } else if (transducer == 2) {
        row = ROW_VOLTAGE;
    }

    const UnitRow& entry = kUnitTable[system == 1 ? 1 : 0][row];
    const UnitRow& siEntry = kUnitTable[0][row];
    // The table stores amplitude values only; squaring them here gives the power columns, so 2e-5
    // becomes 4e-10.
    auto inColumn = [&](double amplitudeValue) {
        return m_power ? amplitudeValue * amplitudeValue : amplitudeValue;
    };
    m_template = entry.templates[column];
    m_prefix = column == COLUMN_A ? entry.amplitudePrefix : entry.powerPrefix;
    m_siReference = inColumn(siEntry.systemReference);
    m_systemReference = inColumn(entry.systemReference);
    m_unitFactor = inColumn(entry.unitFactor);
    m_unitReference = inColumn(entry.unitReference);
    // The ratio is always one of amplitudes: for power scalings the references are already
    // squared, so the root below undoes that. Acceleration in g gives 1e-6 / 9.81e-6, about 0.102,
    // for either kind.
    m_scaleRatio = m_siReference / m_systemReference;
    if (m_power)
        m_scaleRatio = std::sqrt(m_scaleRatio);

    // Every entry of the table formats with the plain strategy.
    m_strategy = std::make_unique<CFormattingStrategy>();
    m_strategy->Initialise();
    m_referenceText = m_strategy->BuildReferenceText(m_template, m_prefix);
    m_unitText = m_strategy->BuildUnitText(m_template);

    // Any other display mode keeps the text choice of the previous call.
    if (displayMode == 0)
        m_shown = Shown::reference;
    else if (displayMode == 1)
        m_shown = Shown::unit;
}

const std::string& CFFTUnits::GetUnitText() const
{
    // A static string, so that the returned reference stays valid after the call.
    static const std::string none;
    switch (m_shown) {
    case Shown::reference:
        return m_referenceText;
    case Shown::unit:
        return m_unitText;
    default:
        return none;
    }
}

double CFFTUnits::LevelToValue(std::int16_t code) const
{
    return LongLevelToValue(code);
}

double CFFTUnits::LongLevelToValue(std::int32_t code) const
{
    // The power ratio of the code; an amplitude needs its root. For sound, code 9400 gives 2e-5 *
    // 10^4.7, about 1.002 Pa, and with a power scaling 4e-10 * 10^9.4, about 1.005, the square of
    // that.
    const double x = std::pow(10.0, code * 0.001);
    return m_power ? m_unitReference * x : m_unitReference * std::sqrt(x);
}
