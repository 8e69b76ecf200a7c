/*
 * Turns the recordings of a noise dose meter into two project documents, a minute-by-minute
 * profile and a total. Two sources are read, the meter's own dump and the export file of the PC
 * software, each by a converter that fills a byte image, writes header texts from it and then
 * calls the shared BuildDoseDocuments. That function calls back into the converter for what
 * differs between the formats: clock, start date, distribution and weightings. It calls
 * AddOverallResults at the very end, because the results depend on the total document, the
 * weightings and the times set before. Two static objects register the converters.
 */
#include "convert/convert_8310.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>

#include "app/utilities.h"
#include "convert/converter_registry.h"
#include "derived/statistic_functions.h"
#include "platform/encoding.h"
#include "platform/exceptions.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/marker_list.h"
#include "project/marker_map.h"
#include "project/measurement_info.h"
#include "project/param_def.h"
#include "project/param_desc.h"
#include "project/range.h"
#include "project/view_collection.h"
#include "values/date_time.h"
#include "values/db_value.h"
#include "values/number.h"
#include "values/statistic.h"
#include "values/text.h"

namespace {

constexpr unsigned IDS_FAST = 188;
constexpr unsigned IDS_SLOW = 189;
constexpr unsigned IDS_BROAD_BAND = 192;
constexpr unsigned IDS_TOTAL = 336;
constexpr unsigned IDS_HISTORY = 341;
constexpr unsigned IDS_DOSE_MEASUREMENT = 343;
constexpr unsigned IDS_8310 = 658;
constexpr unsigned IDS_EXTERNAL = 722;
constexpr unsigned IDS_INTERNAL = 723;
constexpr unsigned IDS_QM4810_CORRUPT = 724;
constexpr unsigned IDS_NOT_AVAILABLE = 733;
constexpr auto pkTotal = CParamDesc::pkTotal;
constexpr auto pkHistory = CParamDesc::pkHistory;
constexpr auto pskNumber = CParamDesc::pskNumber;
constexpr auto pskDateTime = CParamDesc::pskDateTime;

void AddNumber(CInstrumentData& data, const CParamDef& def, double value)
{
    data.AddTotalNumber(def, std::make_unique<CNumber>(value));
}

// "Zero becomes no value".
double ZeroIsNone(double value)
{
    return value == 0.0 ? -327.0 : value;
}

// The arguments run from days down to milliseconds: days, hours, minutes, seconds, milliseconds.
const CZRTimeSpan kMinute(0, 0, 1, 0, 0);
const CZRTimeSpan kDay(1, 0, 0, 0, 0);

} // namespace

// ---------------------------------------------------------------------------------------------------
// The family's base

bool CBaseConvert8310::CriterionLevel(int code, double& level)
{
    // Indexed by code - 1 and not in rising order: code 4 gives 90 dB and code 5 gives 87 dB.
    // Sorting the table would change the meaning of the codes.
    static const double kLevels[] = {80.0, 84.0, 85.0, 90.0, 87.0};
    if (code < 1 || code > 5)
        return false;
    level = kLevels[code - 1];
    return true;
}

std::string CBaseConvert8310::LevelText(double level)
{
    return CdBValue(level).FormatWith(std::string(), true);
}

std::string CBaseConvert8310::FormatNumber(double value, int width, int decimals)
{
    // The width and decimals come from the converters, never from a file: the text takes what they ask.
    char format[32];
    // The first pass builds the format itself: width 3 and 0 decimals give "%3.0f", which turns 12
    // into " 12".
    std::snprintf(format, sizeof format, "%%%i.%if", width, decimals);
    // A call without a buffer only measures the text. The second call may then write size + 1
    // characters, the last being the terminator that the string already keeps room for.
    const int size = std::snprintf(nullptr, 0, format, value);
    if (size <= 0)
        return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, format, value);
    return text;
}

// Adds a series with the length of each record in seconds, but only when the profile has pauses;
// otherwise the fixed 60 seconds of the header parameter hold for all records. It therefore has to
// run after the pause markers have been inserted.
void CBaseConvert8310::AddDurations(const std::vector<double>& stamps)
{
    CInstrumentData& data = *m_pProfileDoc->GetInstrumentData();
    CMarkerList* pauses = nullptr;
    if (!data.LookupMarkerList(midPause, pauses) || !pauses || pauses->GetCount() == 0 || stamps.empty())
        return;
    CParamDesc* durations = data.AddParam(CParamDef(28), pkHistory, pskNumber);
    for (std::size_t i = 0; i + 1 < stamps.size(); ++i) {
        // A record lasts until the next one begins, so a pause record at 10:05 followed by one at
        // 10:20 gets 900 seconds.
        const CZRTimeSpan step = CZRTime(stamps[i + 1]) - CZRTime(stamps[i]);
        data.SetHistoryNumber(durations, static_cast<double>(step.GetTotalMilliseconds()) * 0.001, -1);
    }
    // The last record has no successor to measure against and counts as one full minute.
    data.SetHistoryNumber(durations, 60.0, -1);
}

// Walks the 13-byte records until one with state 0 and appends one entry per record to the time,
// maximum, peak and level series. The four must grow together, since one index addresses the same
// minute in all of them. Returns the index of the last record, or -1 when there is none, and adds
// the number of pause records to pauses.
std::int32_t CBaseConvert8310::ReadProfile(std::int32_t& pauses)
{
    CInstrumentData& data = *m_pProfileDoc->GetInstrumentData();
    CMarkerList* pauseList = nullptr;
    data.LookupMarkerList(midPause, pauseList);
    CZRTime date;
    ReadStartDate(date);
    CZRTimeSpan previous;
    std::int32_t last = -1;
    std::vector<double> stamps;
    for (std::size_t k = 0; RecordState(k) != 0; ++k) {
        const std::size_t at = RecordStart() + 13 * k;
        CZRTimeSpan clock;
        ReadClock(clock, at);
        // The records hold a time of day without a date. A clock that runs backwards, such as
        // 23:59 followed by 00:00, means that midnight has passed, so the date moves on by one day
        // for this record and those after it.
        if (clock < previous)
            date += kDay;
        previous = clock;
        const CZRTime stamp = date + clock;
        stamps.push_back(stamp.GetTimeDouble());
        data.SetHistoryDateTime(m_pTimes, CDateTime(stamp), -1);
        // State 2 marks a pause only while another record follows; on the last record it is
        // ignored and the levels are read as usual. A pause puts -326.0 in all three series, which
        // keeps them as long as the time series, and its index goes into the marker list.
        if (RecordState(k) == 2 && RecordState(k + 1) != 0) {
            data.SetHistoryNumber(m_pMaxima, -326.0, -1);
            data.SetHistoryNumber(m_pPeaks, -326.0, -1);
            last = data.SetHistoryNumber(m_pLevels, -326.0, -1);
            if (pauseList)
                pauseList->Insert(CRange(last, last));
            ++pauses;
        } else {
            CParamDesc* series[3] = {m_pMaxima, m_pPeaks, m_pLevels};
            for (int s = 0; s < 3; ++s) {
                // The three words lie at offsets 5, 7 and 9 of the record, in the order of the
                // series array: maximum, peak, level.
                double level = GetLevel(at + 5 + 2 * static_cast<std::size_t>(s));
                // 20 dB is the lower end of the range set in the header parameters; anything below
                // it is stored as no value.
                if (level < 20.0)
                    level = -327.0;
                last = data.SetHistoryNumber(series[s], level, -1);
            }
        }
    }
    AddDurations(stamps);
    return last;
}

// Fills the profile document first and the total document after it, since the total takes its
// start, end and duration from the profile. Both documents are created under parent and share
// info. The converter's image must be loaded before the call.
void CBaseConvert8310::BuildDoseDocuments(CZRViewCollection* parent, const std::string& name, CMeasurementInfo* info,
                                          double exchangeRate)
{
    m_pProfileDoc = new CProfileDoc(10, parent, name, 136, 136);
    m_pProfileDoc->SetMeasurementInfo(info);
    parent->SetModifiedFlag(true);
    info->InstrumentCode = 4;
    info->ApplicationCode = 7;
    CInstrumentData& profile = *m_pProfileDoc->GetInstrumentData();

    info->SetText(fnInstrument, LoadResourceString(IDS_8310));
    info->SetText(fnApplication, LoadResourceString(IDS_DOSE_MEASUREMENT));
    info->SetText(fnLogRate, "60 sec.");
    AddNumber(profile, CParamDef(13), 0.0);
    AddNumber(profile, CParamDef(4), 60.0);
    // The detector and the peak weighting are kept in members because they form part of the
    // parameter definitions below and again in AddOverallResults. They have to be known before any
    // of those definitions is built.
    m_nDetector = GetTimeWeighting();
    info->SetText(fnDetector1Time, LoadResourceString(m_nDetector == 3 ? IDS_FAST : IDS_SLOW));
    const std::string weighting = "A";
    info->SetText(fnDetector1Frequency, weighting);
    info->SetText(fnBandwidth, LoadResourceString(IDS_BROAD_BAND));
    profile.AddTotalText(CParamDef(6, 2, 0), std::make_unique<CText>(weighting));
    m_nPeakWeighting = GetPeakWeighting();
    const std::string peak = m_nPeakWeighting == 2 ? "A" : "L";
    info->SetText(fnDetector2Frequency, peak);
    profile.AddTotalText(CParamDef(7, m_nPeakWeighting, 0), std::make_unique<CText>(peak));
    AddNumber(profile, CParamDef(9), 20.0);
    AddNumber(profile, CParamDef(10), 150.0);
    info->SetText(fnRange, "20-150 dB");
    AddNumber(profile, CParamDef(28), 60.0);
    AddNumber(profile, CParamDef(34), exchangeRate);

    m_pTimes = profile.AddParam(CParamDef(2), pkHistory, pskDateTime);
    // With an exchange rate of 3 the level series is parameter 15, with any other rate parameter
    // 35. AddOverallResults makes the same choice for the overall level, so the two places must
    // stay in step.
    m_pLevels = profile.AddParam(exchangeRate == 3.0 ? CParamDef(15, 2, 1) : CParamDef(35, 2, m_nDetector), pkHistory,
                                 pskNumber);
    m_pMaxima = profile.AddParam(CParamDef(17, 2, m_nDetector), pkHistory, pskNumber);
    m_pPeaks = profile.AddParam(CParamDef(14, m_nPeakWeighting, 1), pkHistory, pskNumber);
    // The default marker lists are loaded before ReadProfile, which looks up the pause list among
    // them.
    profile.GetMarkerMap().LoadDefaults();

    std::int32_t pauses = 0;
    const std::int32_t last = ReadProfile(pauses);
    CZRTime first, end;
    // Without any record the profile document is dropped and the pointers to its series are
    // cleared with it. The total document is still built, but Convert returns null, as it hands
    // back m_pProfileDoc.
    if (last < 0) {
        delete m_pProfileDoc;
        m_pProfileDoc = nullptr;
        m_pTimes = m_pLevels = m_pMaxima = m_pPeaks = nullptr;
        parent->SetModifiedFlag(false);
    } else {
        AddNumber(profile, CParamDef(12), last + 1);
        // Pauses do not count as run time: ten records (last = 9) with two pauses give 8 * 60 =
        // 480 seconds.
        info->SetTimeSpan(fnRunTime, CZRTimeSpan(static_cast<double>(last - pauses + 1) * 60.0));
        CHistory<CDateTime>* stamps = nullptr;
        profile.GetHistoryDateTime(CParamDef(2), stamps);
        // The size check guards GetAt(last); if the time series is missing or too short, first
        // stays unset and the total gets no times either.
        if (stamps && stamps->GetSize() > last) {
            first = stamps->GetAt(0).GetTime();
            // A stamp marks the beginning of its minute, so the measurement ends one minute after
            // the last stamp.
            end = stamps->GetAt(last).GetTime() + kMinute;
            info->SetTime(fnStartTime, first);
            info->SetTime(fnEndTime, end);
            info->SetTimeSpan(fnElapsedTime, end - first);
        }
    }

    m_pTotalDoc = new CTotalDoc(9, parent, LoadResourceString(IDS_TOTAL));
    m_pTotalDoc->SetMeasurementInfo(info);
    parent->SetModifiedFlag(true);
    CInstrumentData& total = *m_pTotalDoc->GetInstrumentData();
    std::vector<std::uint32_t> counts;
    // An empty distribution adds neither the statistic nor the function parameter that is computed
    // from it.
    if (const std::uint32_t n = ReadDistribution(counts); n > 0) {
        auto statistic = std::make_unique<CStatistic>(0, 0, static_cast<std::int32_t>(n), 23.0, 0.0, counts, 10);
        if (CParamDesc* d = total.AddTotalStatistic(CParamDef(22, 2, m_nDetector), std::move(statistic))) {
            CGetLnValue ln;
            total.AddFunctionParam(CParamDef(22, -1.0, 2, m_nDetector, 2, -327), pkTotal, pskNumber, ln, d);
        }
    }
    total.AddTotalText(CParamDef(6, 2, 0), std::make_unique<CText>(weighting));
    total.AddTotalText(CParamDef(7, m_nPeakWeighting, 0), std::make_unique<CText>(peak));
    AddNumber(total, CParamDef(9), 20.0);
    AddNumber(total, CParamDef(10), 150.0);
    // The seconds stored here as parameter 28 are what the export converter's AddOverallResults
    // divides by, so this block has to come before that call.
    if (last >= 0 && first != CZRTime()) {
        total.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(first));
        total.AddTotalDateTime(CParamDef(3), std::make_unique<CDateTime>(end));
        AddNumber(total, CParamDef(28), (end - first).GetTotalSeconds());
    }
    AddOverallResults();
}

// ---------------------------------------------------------------------------------------------------
// The meter's dump

std::size_t CConvert8310::ReadDump(std::FILE* file)
{
    if (!file)
        return 0;
    std::rewind(file);
    const std::size_t read = std::fread(m_image.data(), 1, m_image.size(), file);
    // One byte more tells a longer file from a full one.
    return read == m_image.size() && std::fgetc(file) != EOF ? read + 1 : read;
}

// The dump stores the high byte first: 0x01 0x90 is 400. The result is signed, so a word with its
// top bit set comes out negative.
std::int16_t CConvert8310::GetWord(std::size_t position) const
{
    return static_cast<std::int16_t>(GetByte(position) << 8 | GetByte(position + 1));
}

// The dump's records are dated with the day of the conversion, taken at midnight so that the clock
// of a record can be added to it.
void CConvert8310::ReadStartDate(CZRTime& date)
{
    const CZRTime now = CZRTime::GetCurrentTime();
    date = CZRTime(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0, 0);
}

void CConvert8310::ReadClock(CZRTimeSpan& clock, std::size_t position)
{
    // Hours and minutes are stored as two decimal digits per byte: 0x59 is 89, and 89 / 16 = 5 and
    // 89 & 15 = 9 give 59.
    auto bcd = [&](std::size_t at) {
        const std::uint8_t b = GetByte(at);
        return static_cast<std::uint8_t>((b / 16) * 10 + (b & 15));
    };
    clock = CZRTimeSpan(0, bcd(position), bcd(position + 1), 0, 0);
}

// Reads 128 words from position 296 and returns their sum, which the caller uses both as the
// sample count and as the test for an empty distribution. The sum cannot overflow: 128 * 65535 is
// about 8.4 million.
std::uint32_t CConvert8310::ReadDistribution(std::vector<std::uint32_t>& counts)
{
    // The counts are read as unsigned words: a count is never negative.
    counts.assign(128, 0);
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < 128; ++k) {
        counts[k] = static_cast<std::uint16_t>(GetWord(296 + 2 * k));
        sum += counts[k];
    }
    return sum;
}

CInstrumentDoc* CConvert8310::Convert(CZRViewCollection* collection, std::FILE* file, CMeasurementInfo* info)
{
    if (!collection || !info || ReadDump(file) != kDumpSize)
        return nullptr;
    info->SetText(fnThreshold, LevelText(GetLevel(261)));
    info->SetText(fnExchangeRate, FormatNumber(GetByte(263), 1, 0));
    info->SetText(fnIdNumber, FormatNumber(GetWord(19906), 3, 0));
    info->SetText(fnSetupNumber, FormatNumber(GetByte(19910), 1, 0));
    info->SetText(fnInput, LoadResourceString(IsByteSet(19914) ? IDS_EXTERNAL : IDS_INTERNAL));
    // An unknown criterion code leaves -327.0, the value for no level, to be formatted.
    double criterion = -327.0;
    CriterionLevel(GetByte(19916), criterion);
    info->SetText(fnCriterionLevel, LevelText(criterion));
    info->SetText(fnSensitivity, LevelText(GetLevel(19908)));
    BuildDoseDocuments(collection, LoadResourceString(IDS_HISTORY), info, GetByte(263));
    return m_pProfileDoc;
}

// Computes the overall values from the records, apart from the few the dump holds ready. The run
// time and elapsed time come from info, where BuildDoseDocuments has put them; a time that is
// missing counts as 0, and the percentage that would divide by it is left out.
void CConvert8310::AddOverallResults()
{
    CInstrumentData& total = *m_pTotalDoc->GetInstrumentData();
    CMeasurementInfo* info = m_pTotalDoc->GetMeasurementInfo();
    CZRTimeSpan span;
    const std::int32_t R = info && info->GetTimeSpan(fnRunTime, span) ? span.GetTotalSeconds() : 0;
    const std::int32_t T = info && info->GetTimeSpan(fnElapsedTime, span) ? span.GetTotalSeconds() : 0;
    // The share of the pauses: 600 seconds elapsed and 480 run give 20 percent.
    if (T != 0)
        AddNumber(total, CParamDef(25), static_cast<double>(T - R) / T * 100);
    // The word counts sixteenths of a second: 768 is 48 seconds, which is 10 percent of a run time
    // of 480.
    if (R != 0)
        AddNumber(total, CParamDef(27), GetWord(251) * 0.0625 / R * 100);
    AddNumber(total, CParamDef(14, m_nPeakWeighting, 1), ZeroIsNone(GetLevel(255)));
    AddNumber(total, CParamDef(17, 2, m_nDetector), ZeroIsNone(GetLevel(245)));
    const int q = GetByte(263);
    AddNumber(total, CParamDef(34), q);
    double C = 0.0;
    const bool criterion = CriterionLevel(GetByte(19916), C);
    if (criterion)
        AddNumber(total, CParamDef(38), C);
    // Nothing of the sums can be computed without an exchange rate.
    if (q == 0)
        return;

    // The divisor makes the dose double with each step of q decibels: for q = 5 it is 5 / 0.30103,
    // about 16.61. For q = 3 the rounded value 10 is used instead of 9.97, which matches the
    // equal-energy rule.
    const double k = q == 3 ? 10.0 : q / std::log10(2.0);
    double S1 = 0, S2 = 0, S3 = 0;
    std::int32_t n = 0;
    // A record is summed only when another one follows it, so the last record is left out and n is
    // one less than the number of records. A profile with a single record therefore gives n = 0.
    for (std::size_t r = 0; RecordState(r) != 0 && RecordState(r + 1) != 0; ++r) {
        const double L = GetLevel(RecordStart() + 13 * r + 9);
        S1 += std::pow(10.0, 3 * L / (10 * q));
        // One minute at the criterion level adds 100 / 480 percent, so eight hours at that level
        // make a dose of 100.
        S2 += std::pow(10.0, (L - C) / k) * 0.20833333333333334;
        S3 += std::pow(10.0, L / 10);
        ++n;
    }
    if (criterion) {
        AddNumber(total, CParamDef(36), S2);
        // Projects the dose to eight hours: 25 percent after n = 120 minutes becomes 100 percent.
        if (n > 0)
            AddNumber(total, CParamDef(37), S2 * 480 / n);
    }
    // The averages below divide by n and take logarithms of the sums, so they need at least one
    // record.
    if (n == 0)
        return;
    // Undoes the exponent used for S1, so a constant level comes back unchanged at any exchange
    // rate. For q = 3 the factor is 10 and this is the plain energy average.
    const double Lav = (10.0 * q / 3) * std::log10(S1 / n);
    // Each summed record stands for 60 seconds, so the energy is multiplied by 60 to refer it to
    // one second.
    const double SEL = 10 * std::log10(S3 * 60);
    // The factor is the square of 20 micropascals divided by 60, which turns minutes into hours:
    // 85 dB over 480 minutes gives about 1.01 pascal squared hours.
    const double E = std::pow(10.0, Lav / 10) * n * 6.666666666666668e-12;
    CZRTimeSpan D;
    ReadClock(D, 19893);
    const std::int32_t M = D.GetTotalMinutes();
    if (q == 3) {
        AddNumber(total, CParamDef(15, 2, 1), ZeroIsNone(Lav));
        AddNumber(total, CParamDef(32), E);
        AddNumber(total, CParamDef(33), E * 480 / n);
        // Refers the average to an eight-hour day with the exposure time read from the dump: 88 dB
        // over 240 minutes becomes 88 - 3.01 = 84.99 dB. A time of 0 is skipped because its
        // logarithm does not exist.
        if (M > 0)
            AddNumber(total, CParamDef(21, 2, 1), ZeroIsNone(Lav + (10.0 * q / 3) * std::log10(M / 480.0)));
        AddNumber(total, CParamDef(23), D.GetTotalSeconds());
        AddNumber(total, CParamDef(16, 2, 1), ZeroIsNone(SEL));
    } else {
        AddNumber(total, CParamDef(35, 2, m_nDetector), ZeroIsNone(Lav));
    }
}

// ---------------------------------------------------------------------------------------------------
// The PC software's export files

double CConvertQM4810::RealOf(const std::uint8_t* b)
{
    const int e = b[0];
    if (e == 0)
        return 0.0;
    const double f = b[1] + 256.0 * b[2] + 65536.0 * b[3] + 16777216.0 * b[4] + 4294967296.0 * (b[5] & 127);
    const double value = std::pow(2.0, e - 129) * (1 + f * 1.818989403549165e-12);
    return (b[5] & 0x80) ? -value : value;
}

double CConvertQM4810::ReadReal(std::size_t position) const
{
    std::uint8_t bytes[6];
    for (std::size_t i = 0; i < 6; ++i)
        bytes[i] = GetByte(position + i);
    return RealOf(bytes);
}

// The export stores the low byte first, the reverse of the dump: 0x90 0x01 is 400.
std::int16_t CConvertQM4810::GetWord(std::size_t position) const
{
    return static_cast<std::int16_t>(GetByte(position) | GetByte(position + 1) << 8);
}

// Tests the time stamp at the start of the file. Counted from 1978 as in SecondsToDate, the limits
// are 30 December 1987 and 9 September 2009. A file too short to hold a stamp leaves zeros there
// and fails as well.
bool CConvertQM4810::IsCorrupt() const
{
    const double stamp = ReadReal(0);
    // A stamp that is no number is as impossible as one out of range.
    return !(stamp >= 315360000.0 && stamp <= 1000000000.0);
}

namespace {
// The last second of 31 December 2156, counted from the start of 1978: 65379 days of 86400
// seconds, less one.
constexpr double kLastStamp = 5648745599.0;

bool LeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
} // namespace

// Turns seconds since 1 January 1978 into a date at midnight. Values outside the range, and
// anything that is no number, end at the first or last date, which also bounds the loop over the
// years.
CZRTime CConvertQM4810::SecondsToDate(double seconds)
{
    if (!(seconds > 0))
        return CZRTime(1978, 1, 1, 0, 0, 0, 0);
    if (seconds > kLastStamp)
        return CZRTime(2156, 12, 31, 0, 0, 0, 0);
    // The day number starts at 1, so 86400 seconds give day 2, which is 2 January 1978.
    auto d = static_cast<std::int64_t>(std::floor(seconds / 86400)) + 1;
    int year = 1978;
    while (d > (LeapYear(year) ? 366 : 365)) {
        d -= LeapYear(year) ? 366 : 365;
        ++year;
    }
    const int lengths[12] = {31, LeapYear(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    while (month < 11 && d > lengths[month]) {
        d -= lengths[month];
        ++month;
    }
    return CZRTime(year, month + 1, static_cast<int>(d), 0, 0, 0, 0);
}

// Gives the time within the day: 90061 seconds leave 3661 after the full day, which is 01:01:01.
// AddOverallResults also uses it for durations, where a full day or more wraps round to the
// remainder.
CZRTimeSpan CConvertQM4810::SecondsToTimeOfDay(double seconds)
{
    if (!(seconds > 0))
        return CZRTimeSpan(0, 0, 0, 0, 0);
    if (seconds > kLastStamp)
        return CZRTimeSpan(0, 23, 59, 59, 0);
    const double rest = seconds - std::floor(seconds / 86400) * 86400;
    const auto hours = static_cast<std::int32_t>(rest / 3600);
    const auto minutes = static_cast<std::int32_t>((rest - hours * 3600.0) / 60);
    const auto secs = static_cast<std::int32_t>(rest - hours * 3600.0 - minutes * 60.0);
    return CZRTimeSpan(0, hours, minutes, secs, 0);
}

// Both halves stop at the same limits, so a value out of range gives either 1978-01-01 00:00:00 or
// 2156-12-31 23:59:59 and no mixture of the two.
CZRTime CConvertQM4810::SecondsToDateTime(double seconds)
{
    return SecondsToDate(seconds) + SecondsToTimeOfDay(seconds);
}

// Hours and minutes are plain binary bytes here, not decimal digits as in the dump.
void CConvertQM4810::ReadClock(CZRTimeSpan& clock, std::size_t position)
{
    clock = CZRTimeSpan(0, GetByte(position), GetByte(position + 1), 0, 0);
}

std::uint32_t CConvertQM4810::ReadDistribution(std::vector<std::uint32_t>& counts)
{
    counts.assign(128, 0);
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < 128; ++k) {
        counts[k] = static_cast<std::uint16_t>(GetWord(18983 + 2 * k));
        sum += counts[k];
    }
    return sum;
}

CInstrumentDoc* CConvertQM4810::Convert(CZRViewCollection* collection, const std::string& path,
                                        CMeasurementInfo* info, bool* reported)
{
    // Cleared first so that an old error code is not taken for the reason of this failure. If the
    // open leaves it at 0, a general cause with code -1 is thrown.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The file exception leaves the converter: the import that called it ends with it.
        const int err = errno;
        throw platform::FileException(err ? platform::FileException::CauseFromErrno(err)
                                          : platform::FileException::genericException,
                                      err ? err : -1, path);
    }
    std::vector<std::uint8_t> bytes(kReadSize);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than kReadSize is allowed; only the bytes really read are passed on.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    in.close();
    return Convert(collection, bytes.data(), bytes.size(), info, reported);
}

CInstrumentDoc* CConvertQM4810::Convert(CZRViewCollection* collection, const std::uint8_t* bytes, std::size_t size,
                                        CMeasurementInfo* info, bool* reported)
{
    if (!collection || !info)
        return nullptr;
    // The bytes past the file's end stay zero.
    m_image.fill(0);
    std::copy_n(bytes, std::min(size, kReadSize), m_image.begin());
    // Tested before anything is written to info. The user sees the message here, and reported
    // tells the caller so.
    if (IsCorrupt()) {
        platform::CurrentPrompts().MessageBox(LoadResourceString(IDS_QM4810_CORRUPT), {}, platform::MB_OK);
        if (reported)
            *reported = true;
        return nullptr;
    }
    info->SetText(fnThreshold, LevelText(ReadReal(170)));
    info->SetText(fnExchangeRate, FormatNumber(GetByte(176), 1, 0));
    info->SetText(fnIdNumber, FormatNumber(GetWord(6), 3, 0));
    // A text is a length byte followed by up to 64 characters in code page 850. The limit keeps a
    // bad length out of the neighbouring field: the text at 8 ends at 72, and the next length byte
    // is at 73.
    auto text = [&](std::size_t lengthAt) {
        const std::size_t length = std::min<std::size_t>(GetByte(lengthAt), 64);
        return platform::ToUtf8(
            std::string_view(reinterpret_cast<const char*>(m_image.data()) + lengthAt + 1, length),
            platform::CodePage::Cp850);
    };
    info->SetText(fnLocation, text(8) + "\r\n" + text(73));
    info->SetText(fnSetupNumber, FormatNumber(GetByte(165), 1, 0));
    info->SetText(fnInput, LoadResourceString(GetByte(166) != 0 ? IDS_EXTERNAL : IDS_INTERNAL));
    const double adjustment = ReadReal(159);
    info->SetText(fnSensitivity, adjustment < 256.0 ? LevelText(adjustment) : LoadResourceString(IDS_NOT_AVAILABLE));
    double criterion = -327.0;
    CriterionLevel(GetByte(169), criterion);
    info->SetText(fnCriterionLevel, LevelText(criterion));
    BuildDoseDocuments(collection, LoadResourceString(IDS_HISTORY), info, GetByte(176));
    return m_pProfileDoc;
}

// Takes the overall values as the export file stores them instead of summing the records as the
// dump's converter does. It relies on parameter 28 and m_nDetector, which BuildDoseDocuments sets
// before the call.
void CConvertQM4810::AddOverallResults()
{
    CInstrumentData& total = *m_pTotalDoc->GetInstrumentData();
    CNumber* elapsed = nullptr;
    // Parameter 28 is absent when the profile had no records, and the percentage is then left out.
    if (total.GetTotalNumber(CParamDef(28), elapsed) && elapsed && elapsed->m_value != 0.0)
        AddNumber(total, CParamDef(25),
                  SecondsToTimeOfDay(ReadReal(191)).GetTotalSeconds() / elapsed->m_value * 100);
    const std::int32_t R = SecondsToTimeOfDay(ReadReal(189)).GetTotalSeconds() - 60;
    if (R > 0)
        AddNumber(total, CParamDef(27), ReadReal(197) * 0.0625 / R * 100);
    AddNumber(total, CParamDef(14, 2, 1), ReadReal(233));
    AddNumber(total, CParamDef(17, 2, m_nDetector), ReadReal(227));
    AddNumber(total, CParamDef(34), GetByte(176));
    if (double C = 0.0; CriterionLevel(GetByte(169), C))
        AddNumber(total, CParamDef(38), C);
    AddNumber(total, CParamDef(36), GetWord(203));
    AddNumber(total, CParamDef(37), GetWord(205));
    // As for the dump, the energy-based results belong to an exchange rate of 3; other rates get
    // only the average level, as parameter 35.
    if (GetByte(176) == 3) {
        AddNumber(total, CParamDef(15, 2, 1), ReadReal(239));
        AddNumber(total, CParamDef(32), ReadReal(207));
        AddNumber(total, CParamDef(33), ReadReal(213));
        AddNumber(total, CParamDef(21), ReadReal(251));
        AddNumber(total, CParamDef(23), SecondsToTimeOfDay(ReadReal(245)).GetTotalSeconds());
        AddNumber(total, CParamDef(16, 2, 1), ReadReal(257));
    } else {
        AddNumber(total, CParamDef(35, 2, m_nDetector), ReadReal(239));
    }
}

// ---------------------------------------------------------------------------------------------------
// Registration

namespace {

// The converter lives only for this call. The documents it creates are attached to the collection
// and outlast it.
CInstrumentDoc* ConvertDump(ConvertRequest& request)
{
    return CConvert8310().Convert(request.collection, request.file, request.info);
}

// Works from the path and opens the file itself, while the dump is read from the stream already
// open in the request.
CInstrumentDoc* ConvertExport(ConvertRequest& request)
{
    return CConvertQM4810().Convert(request.collection, request.path, request.info, &request.reported);
}

// Constructing these two objects at program start enters the converters under their file names;
// nothing else here refers to the two functions.
const RegisterConverter kRegisteredDump("8310.DSE", &ConvertDump);
const RegisterConverter kRegisteredExport(".NDM", &ConvertExport);

} // namespace
