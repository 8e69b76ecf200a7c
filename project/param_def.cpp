/*
 * Describes one measured quantity by its id, weightings, band, percentile and FFT start, and turns
 * that description into display text, a match test, a legend order and an archive record. Names
 * are put together from string table entries: level quantities get letters and a suffix appended,
 * while the others go through special cases and then three lookup tables. Reserved numbers in the
 * band, percentile and FFT start fields mean "not set", "all" or "any", and both the text and the
 * matching code depend on them. Reading an archive fills the same fields from either the current
 * record or an older one that held a frequency instead of a band index.
 */
#include "project/param_def.h"
#include "project/message_text.h"

#include <cmath>
#include <cstdio>

#include "app/utilities.h"
#include "app/locale_settings.h"
#include "app/main_app.h"

IMPLEMENT_ARCHIVE_SERIAL(CParamDef, platform::ArchiveObject, platform::kVersionableSchema | 1)

namespace {

// Means "not set" for Percentile and for FFTStart. It is compared with ==, which is reliable
// because -327.0 is exact in a double.
constexpr double kNone = -327.0;
constexpr double kAnyPercentile = 327.0;
// In Matches this pairs with a real band index on the other side, whichever side holds it.
constexpr std::int32_t kAllBands = -100;
// Meaningful only in the pattern passed to Matches, where it accepts each band except kAllBands.
constexpr std::int32_t kAnyBand = 1327;
constexpr std::int32_t kCursorBand = -200;

std::string Str(unsigned id)
{
    return LoadResourceString(id);
}

// The number with exactly that many decimals (rounded half away from zero) and the decimal separator.
std::string FixedDecimal(double value, int decimals)
{
    // The value is rounded before printing because printf may send an exact tie to the even digit:
    // 0.25 with one decimal could print as 0.2 instead of 0.3.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, RoundToDecimals(value, decimals));
    std::string text = buffer;
    if (auto dot = text.find('.'); dot != std::string::npos)
        text[dot] = GetLocaleSettings().decimalSeparator;
    return text;
}

bool IsLevelFamily(std::int32_t id)
{
    // Id 0 gets a level name through this test, but GetUnitText excludes it again and gives it no
    // unit.
    return id == 0 || (id >= 14 && id <= 22) || id == 35 || id == 111;
}

// The weighting suffix of the intensity quantities.
std::string IntensityWeighting(std::int32_t freqWeighting)
{
    if (freqWeighting == 2)
        return " " + Str(612);
    if (freqWeighting == 6)
        return " " + Str(611);
    return {};
}

// Name string of the ids that are a plain string, 0 when the id is not one of them.
unsigned PlainNameId(std::int32_t id)
{
    switch (id) {
    case 2:
        return 568;
    case 3:
        return 569;
    case 4:
        return 570;
    case 23:
        return 582;
    case 24:
        return 590;
    case 25:
        return 583;
    case 26:
        return 589;
    case 27:
        return 573;
    case 28:
        return 572;
    case 32:
        return 579;
    case 33:
        return 580;
    case 34:
        return 581;
    case 36:
        return 577;
    case 37:
        return 578;
    case 38:
        return 586;
    case 39:
        return 300;
    case 40:
        return 347;
    case 42:
        return 601;
    case 43:
        return 618;
    case 44:
        return 619;
    case 45:
        return 602;
    case 46:
        return 603;
    // Shares its name with id 46; the two differ in GetUnitText, square feet here and square
    // metres there.
    case 62:
        return 603;
    case 56:
        return 613;
    case 57:
        return 614;
    case 58:
        return 615;
    case 59:
        return 616;
    case 60:
        return 617;
    case 61:
        return 620;
    case 76:
        return 731;
    case 77:
        return 732;
    case 78:
        return 2134;
    case 96:
        return 3048;
    case 100:
        return 3049;
    case 103:
        return 3053;
    case 107:
        return 3050;
    case 97:
        return 3051;
    case 98:
        return 3052;
    case 99:
        return 3059;
    case 104:
        return 3054;
    case 105:
        return 3055;
    case 106:
        return 3056;
    case 101:
        return 3057;
    case 102:
        return 3077;
    case 113:
        return 3102;
    case 114:
        return 3103;
    case 115:
        return 3104;
    default:
        break;
    }
    // These ids and their strings both run without gaps: 116 gives 3107 and 124 gives 3115.
    // Inserting a string in between would shift the names after it.
    if (id >= 116 && id <= 124)
        return 3107 + static_cast<unsigned>(id - 116);
    return 0;
}

// Intensity ids with the weighting suffix and the band text.
unsigned WeightedIntensityNameId(std::int32_t id)
{
    switch (id) {
    case 47:
        return 604;
    case 48:
        return 605;
    case 49:
        return 606;
    case 52:
        return 608;
    case 63:
        return 625;
    case 64:
        return 626;
    case 65:
        return 627;
    case 66:
        return 628;
    case 67:
        return 629;
    case 68:
        return 630;
    case 71:
        return 633;
    case 75:
        return 634;
    default:
        return 0;
    }
}

// Intensity ids with the band text alone.
unsigned BandIntensityNameId(std::int32_t id)
{
    switch (id) {
    case 50:
        return 607;
    case 51:
        return 624;
    case 54:
        return 609;
    case 53:
        return 622;
    case 55:
        return 621;
    case 73:
        return 635;
    case 74:
        return 636;
    default:
        return 0;
    }
}

// Legend rank; 99 for ids without one.
double LegendRank(std::int32_t id)
{
    // Only the order of the ranks matters, so gaps and fractions are fine: 8.5 puts id 111 between
    // id 22 (8) and id 17 (9). An id added to the class needs a row here to be sorted among the
    // others.
    static const struct {
        std::int32_t id;
        double rank;
    } kRanks[] = {
        {2, 0},   {3, 1},   {28, 2},  {24, 3},  {25, 4},  {26, 5},  {27, 6},  {15, 7},  {22, 8},  {111, 8.5},
        {17, 9},  {18, 10}, {14, 11}, {16, 12}, {19, 13}, {20, 14}, {35, 15}, {34, 16}, {21, 17}, {23, 18},
        {11, 19}, {32, 20}, {33, 21}, {36, 22}, {37, 23}, {38, 24}, {29, 25}, {30, 26}, {31, 27}, {42, 40},
        {43, 41}, {44, 42}, {45, 43}, {46, 44}, {62, 45}, {61, 46}, {47, 47}, {49, 48}, {50, 49}, {52, 50},
        {54, 51}, {63, 52}, {64, 53}, {65, 54}, {66, 55}, {67, 56}, {48, 57}, {68, 58}, {69, 59}, {70, 60},
        {71, 61}, {75, 62}, {56, 65}, {57, 66}, {58, 67}, {59, 68}, {60, 69},
    };
    for (const auto& r : kRanks)
        if (r.id == id)
            return r.rank;
    return 99;
}

} // namespace

std::string FreqWeightingLetter(std::int32_t weighting)
{
    // Weightings 2 to 6 map to strings 544 to 548; other values, 0 included, give an empty text
    // that callers can append without a check.
    return weighting >= 2 && weighting <= 6 ? Str(544 + static_cast<unsigned>(weighting - 2)) : std::string();
}

std::string TimeWeightingLetter(std::int32_t weighting)
{
    // Weightings 2 to 5 map to strings 549 to 552, anything else to an empty text.
    return weighting >= 2 && weighting <= 5 ? Str(549 + static_cast<unsigned>(weighting - 2)) : std::string();
}

CParamDef::CParamDef() : CParamDef(0) {}

CParamDef::CParamDef(std::int32_t paramID, std::int32_t freqWeighting, std::int32_t timeWeighting,
                     std::int32_t bandType, std::int32_t band, double percentile, double fftStart)
    : ParamID(paramID), FreqWeighting(freqWeighting), TimeWeighting(timeWeighting), BandType(bandType),
      Band(band), Percentile(percentile), FFTStart(fftStart)
{
}

// Takes the percentile as second argument and leaves FFTStart unset. An integer in that position
// can select the other constructor, so pass a double.
CParamDef::CParamDef(std::int32_t paramID, double percentile, std::int32_t freqWeighting,
                     std::int32_t timeWeighting, std::int32_t bandType, std::int32_t band)
    : CParamDef(paramID, freqWeighting, timeWeighting, bandType, band, percentile, kNone)
{
}

void CParamDef::Set(std::int32_t paramID, std::int32_t freqWeighting, std::int32_t timeWeighting,
                    std::int32_t bandType, std::int32_t band, double percentile, double fftStart)
{
    *this = CParamDef(paramID, freqWeighting, timeWeighting, bandType, band, percentile, fftStart);
}

void CParamDef::Set(std::int32_t paramID, std::int32_t freqWeighting, std::int32_t timeWeighting,
                    std::int32_t bandType, std::int32_t band, double percentile)
{
    // Hands the current FFTStart back in, so this form keeps it while the one with seven arguments
    // replaces it.
    Set(paramID, freqWeighting, timeWeighting, bandType, band, percentile, FFTStart);
}

std::string CParamDef::GetName() const
{
    std::string name;
    BuildName(name);
    return name;
}

void CParamDef::BuildName(std::string& name) const
{
    const std::int32_t id = ParamID;
    const std::string fw = FreqWeightingLetter(FreqWeighting);
    const std::string tw = TimeWeightingLetter(TimeWeighting);

    if (IsLevelFamily(id)) {
        name = Str(553);
        // A percentile takes the place of the suffix chosen by id below. -1.0 becomes a plain "n"
        // without weighting letters; 95 becomes both letters followed by "95.0", with the locale's
        // separator.
        if (Percentile != kNone && Percentile != kAnyPercentile) {
            if (Percentile == -1.0)
                name += "n";
            else
                name += fw + tw + FixedDecimal(Percentile, 1);
        } else {
            if (id != 21)
                name += fw;
            // Ids 15 and 16 get no letter here because TimeWeighting picks their suffix string in
            // the switch instead.
            if ((id >= 17 && id <= 20) || id == 22 || id == 35)
                name += tw;
            switch (id) {
            case 14:
                name += Str(555);
                break;
            case 15:
                name += Str(TimeWeighting == 4 ? 557 : 556);
                break;
            case 16:
                // The string is a pattern: the frequency letter fills "%1" and the text picked by
                // TimeWeighting fills "%2".
                name += FormatMessageText(Str(558), fw, Str(TimeWeighting == 4 ? 588 : 587));
                break;
            case 17:
                name += Str(559);
                break;
            case 18:
                name += Str(560);
                break;
            case 19:
                name += Str(561);
                break;
            case 20:
                name += Str(562);
                break;
            case 21: {
                // The name of id 21 follows a user preference, so the same definition can read
                // differently under other settings. Don't use the name as a key.
                const std::int32_t pref = GetMainApp().GetProfileInt("Preferences", "Name", 0, false, true);
                name += Str(pref == 1 ? 584 : pref == 2 ? 585 : 563);
                break;
            }
            case 22:
                name += Str(564);
                break;
            case 35:
                name += Str(576);
                break;
            case 111:
                name += Str(3082);
                break;
            default:
                break;
            }
        }
        if (BandType == 3 || BandType == 4 || IsFFTBandType(BandType))
            name += GetBandText(BandType, Band);
        return;
    }

    switch (id) {
    case 11:
        name = FormatMessageText(Str(571), fw);
        return;
    case 29:
        name = Str(554) + fw + Str(565);
        return;
    case 30:
        name = Str(554) + fw + tw + Str(566);
        return;
    case 31:
        name = Str(554) + fw + tw + Str(567);
        return;
    case 112:
        name = Str(3100) + tw;
        return;
    case 69:
    case 70:
        // Frequency weighting 2 shows a fixed text in place of the band, so Band has no effect on
        // the name then.
        name = Str(id == 69 ? 631 : 632) + (FreqWeighting == 2 ? Str(637) : GetBandText(BandType, Band));
        return;
    default:
        break;
    }
    // The three lookups return 0 for ids they don't know, which lets the next one try. An id that
    // gets past them all ends up as a readable fallback such as "ParamID(200)".
    if (unsigned s = WeightedIntensityNameId(id)) {
        name = Str(s) + IntensityWeighting(FreqWeighting) + GetBandText(BandType, Band);
        return;
    }
    if (unsigned s = BandIntensityNameId(id)) {
        name = Str(s) + GetBandText(BandType, Band);
        return;
    }
    if (unsigned s = PlainNameId(id)) {
        name = Str(s);
        return;
    }
    name = "ParamID(" + std::to_string(id) + ")";
}

std::string CParamDef::GetUnitText(bool brackets) const
{
    const std::int32_t id = ParamID;
    std::string unit;
    if (IsLevelFamily(id) && id != 0)
        unit = "dB";
    else if (id == 25 || id == 27 || id == 36 || id == 37 || id == 112)
        unit = "%";
    else if (id == 32 || id == 33)
        unit = "Pa\u00b2h";
    else if (id == 46)
        unit = "m\u00b2";
    else if (id == 62)
        unit = "ft\u00b2";
    else if ((id >= 47 && id <= 52) || id == 54 || id == 59 || id == 60 || id == 78 || id == 96 ||
             id == 100 || id == 103 || id == 107)
        unit = "dB";
    else if (id == 76 || id == 77)
        unit = "mV";
    else if ((id >= 97 && id <= 99) || (id >= 104 && id <= 106))
        unit = "Hz";
    else if (id == 113)
        unit = "PNdB";
    else if (id == 114)
        unit = "TPNdB";
    else if (id == 115)
        unit = "EPNdB";
    else if (id >= 116 && id <= 124)
        unit = "m/s\u00b2";
    // An empty unit stays empty, so a caller never shows a bare "[]".
    if (brackets && !unit.empty())
        return "[" + unit + "]";
    return unit;
}

std::string CParamDef::GetBandText(std::int32_t bandType, std::int32_t band) const
{
    if (bandType == 3 || bandType == 4) {
        if (band >= -21 && band <= 49) {
            double f = GetBandFrequency(band, bandType);
            if (f >= 1000.0) {
                // From 1000 Hz up the text is in kHz with one decimal, so 2000 becomes "2.0kHz".
                // 1.25 and 3.15 need two decimals to stay exact. The == test holds for frequencies
                // of exactly 1250 and 3150.
                f /= 1000.0;
                return " " + FixedDecimal(f, (f == 1.25 || f == 3.15) ? 2 : 1) + "kHz";
            }
            return " " + FixedDecimal(f, 1) + "Hz";
        }
    } else if (IsFFTBandType(bandType)) {
        if (band >= 0 && band <= 429) {
            // FFT band types carry their zoom as the type minus 5, and Band is a line number whose
            // frequency depends on that span and on FFTStart.
            const double f = FFTLineToFrequency(band, FFTSpanFromZoom(bandType - 5), FFTStart);
            return " " + FixedDecimal(f, 1) + "Hz";
        }
    } else {
        return {};
    }
    // The cursor band, -200, lies outside both index ranges and so reaches this point for
    // third-octave, octave and FFT types alike. Other values out of range, such as -100 for all
    // bands, give no text.
    if (band == kCursorBand)
        return " " + Str(623);
    return {};
}

// Tests this definition against the pattern p. The test is one-sided: a 0 in p's id, weightings or
// band type accepts anything, but a 0 in this object matches only a 0 in p.
bool CParamDef::Matches(const CParamDef& p) const
{
    if ((p.ParamID != 0 && p.ParamID != ParamID) ||
        (p.FreqWeighting != 0 && p.FreqWeighting != FreqWeighting) ||
        (p.TimeWeighting != 0 && p.TimeWeighting != TimeWeighting) ||
        (p.BandType != 0 && p.BandType != BandType))
        return false;
    if (p.FFTStart != kNone && p.FFTStart != FFTStart)
        return false;

    const std::int32_t limit = IsFFTBandType(p.BandType) ? 429 : 49;
    // Four ways to match: "any" in p against a band other than -100, equal values, or -100 on one
    // side with a real index on the other. So 10 matches -100, but the cursor band -200 doesn't,
    // and neither does "any" against -100.
    const bool bandMatches = (p.Band == kAnyBand && Band != kAllBands) || p.Band == Band ||
                             (p.Band >= -21 && p.Band <= limit && Band == kAllBands) ||
                             (Band >= -21 && Band <= limit && p.Band == kAllBands);
    if (!bandMatches)
        return false;

    // Follows the band rule, with -1.0 in the role of "all" and 0 to 100 as the real values. A
    // pattern of 327 also accepts an unset percentile, since only -1.0 is ruled out.
    return (p.Percentile == kAnyPercentile && Percentile != -1.0) || p.Percentile == Percentile ||
           (p.Percentile >= 0.0 && p.Percentile <= 100.0 && Percentile == -1.0) ||
           (Percentile >= 0.0 && Percentile <= 100.0 && p.Percentile == -1.0);
}

bool CParamDef::operator==(const CParamDef& o) const
{
    return ParamID == o.ParamID && FreqWeighting == o.FreqWeighting && TimeWeighting == o.TimeWeighting &&
           BandType == o.BandType && Band == o.Band && Percentile == o.Percentile && FFTStart == o.FFTStart;
}

bool CParamDef::SortsBefore(const CParamDef& o) const
{
    const double r1 = LegendRank(ParamID), r2 = LegendRank(o.ParamID);
    // Two ids without a rank count as equal, so neither sorts before the other even if their
    // remaining fields differ. A single unranked id falls through and sorts last, as 99 exceeds
    // the ranks in the table.
    if (r1 == 99 && r2 == 99)
        return false;
    if (r1 != r2)
        return r1 < r2;
    if (FreqWeighting != o.FreqWeighting)
        return FreqWeighting < o.FreqWeighting;
    if (Band != o.Band)
        return Band < o.Band;
    if (Percentile != o.Percentile)
        return Percentile < o.Percentile;
    if (BandType != o.BandType)
        return BandType < o.BandType;
    // FFTStart takes no part in the order: definitions that differ only there tie here, although
    // operator== tells them apart.
    return TimeWeighting < o.TimeWeighting;
}

bool CParamDef::IsSurfaceMapParam() const
{
    return ParamID == 47 || ParamID == 48 || (ParamID >= 63 && ParamID <= 67);
}

void CParamDef::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        const bool fft = IsFFTBandType(BandType);
        // The id, weightings and band type are narrowed to 16 bits, so only 0 to 65535 survive a
        // round trip. Band is written at full width because it can be negative.
        ar << std::uint32_t(fft ? 2 : 1) << static_cast<std::uint16_t>(ParamID)
           << static_cast<std::uint16_t>(FreqWeighting) << static_cast<std::uint16_t>(TimeWeighting)
           << static_cast<std::uint16_t>(BandType) << Band << Percentile;
        if (fft)
            ar << FFTStart;
    } else {
        std::uint32_t version;
        std::uint16_t id, fw, tw, bt;
        ar >> version >> id >> fw >> tw >> bt >> Band >> Percentile;
        ParamID = id;
        FreqWeighting = fw;
        TimeWeighting = tw;
        BandType = bt;
        // BandType, already read at this point, decides whether an FFT start follows, just as it
        // does when storing. The version word is read only to move past it. Without an FFT start
        // the field is reset, so no earlier value lingers.
        if (IsFFTBandType(BandType))
            ar >> FFTStart;
        else
            FFTStart = kNone;
    }
}

void CParamDef::SerializeOldForm(platform::Archive& ar)
{
    if (ar.IsStoring())
        return;
    std::uint16_t id, fw, tw, bt;
    double frequency;
    // This layout has no version word and holds a frequency where the current one holds a band
    // index. FFTStart isn't part of it and keeps the value the object had.
    ar >> id >> fw >> tw >> bt >> frequency >> Percentile;
    ParamID = id;
    FreqWeighting = fw;
    TimeWeighting = tw;
    BandType = bt;
    // A frequency that names no band (not a positive finite number) is read as no band.
    const bool hasBand = frequency != kNone && std::isfinite(frequency) && frequency > 0.0;
    // BandType must be set first because the index depends on it. A frequency of 0, a negative one
    // or NaN gives -327, which GetBandText shows as no text.
    Band = hasBand ? BandIndexFromFrequency(frequency, BandType) : -327;
}
