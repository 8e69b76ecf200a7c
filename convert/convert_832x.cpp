/*
 * Turns the stored memory image of an 8322 or 8323 dose meter into the program's documents.
 * Read832XImage passes the file block by block to a record decoder, and Convert creates documents
 * only after the whole image has been accepted. Convert then copies the decoder's setup, results
 * and dose data into an overall document and the shared measurement info; an 8323 image can add
 * level distributions and a time profile. The profile comes last because it reuses the weightings,
 * range limits and log period worked out earlier, and its entries must be read in stored order.
 * Two registered wrappers choose the model by file extension.
 */
#include "convert/convert_832x.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/utilities.h"
#include "comm/dose_meter.h"
#include "comm/dose_meter_records.h"
#include "convert/converter_registry.h"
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
#include "values/history.h"
#include "values/number.h"
#include "values/statistic.h"
#include "values/zr_time.h"
#include "values/zr_time_span.h"

namespace {

// String table numbers handed to LoadResourceString; they have to agree with the program's
// resources, or header texts come out wrong.
constexpr unsigned IDS_FAST = 188;
constexpr unsigned IDS_SLOW = 189;
constexpr unsigned IDS_IMPULSE = 190;
constexpr unsigned IDS_OCTAVE = 193;
constexpr unsigned IDS_DOSE_MEASUREMENT = 343;
constexpr unsigned IDS_LEVEL_L = 553;
constexpr unsigned IDS_PEAK_MAXP = 555;
constexpr unsigned IDS_EQ = 556;
constexpr unsigned IDS_IM = 557;
constexpr unsigned IDS_MAX = 559;
constexpr unsigned IDS_AV = 576;
constexpr unsigned IDS_8322 = 2125;
constexpr unsigned IDS_8323 = 2126;
constexpr unsigned IDS_SECONDS = 2132;
constexpr unsigned IDS_MINUTES = 2133;
constexpr unsigned IDS_DISABLED = 2138;
// Read832XImage steps through the file by this many bytes, so a different value would misalign
// every block after the first.
constexpr std::size_t kBlockSize = 268;

// Element order is year, month, day, hour, minute, second. The stored year is short and goes
// through FullYear first; the final 0 is there because the stamp holds nothing finer than seconds.
CZRTime TimeOf(const C832XRecordDecoder::DateTime& t)
{
    return CZRTime(CConvert832X::FullYear(t[0]), t[1], t[2], t[3], t[4], t[5], 0);
}

// Hours, minutes, seconds and hundredths as one count: 1:02:03.04 gives 360,000 + 12,000 + 300 + 4
// = 372,304. Convert divides two such counts for the overload share, so the fractions of a second
// still matter there.
std::int64_t Hundredths(const C832XRecordDecoder::Duration& d)
{
    return static_cast<std::int64_t>(d[0]) * 360000 + d[1] * 6000 + d[2] * 100 + d[3];
}

// The span takes days first, hence the leading 0, and milliseconds last, hence the hundredths
// times 10.
CZRTimeSpan SpanOf(const C832XRecordDecoder::Duration& d)
{
    return CZRTimeSpan(0, d[0], d[1], d[2], d[3] * 10);
}

// Drops the hundredths without rounding: 0:01:30.99 gives 90.
std::int32_t WholeSeconds(const C832XRecordDecoder::Duration& d)
{
    return d[0] * 3600 + d[1] * 60 + d[2];
}

// Prints day-month-year, the reverse of the stored order, and keeps the year as stored instead of
// expanding it with FullYear as TimeOf does.
std::string StampText(const C832XRecordDecoder::DateTime& t)
{
    char text[40];
    std::snprintf(text, sizeof text, "%02u-%02u-%02u %02u:%02u:%02u", unsigned(t[2]), unsigned(t[1]), unsigned(t[0]),
                  unsigned(t[3]), unsigned(t[4]), unsigned(t[5]));
    return text;
}

// The format must contain exactly one %lld and no other conversion, because value is the only
// argument. Text beyond 47 characters is cut off.
std::string Printed(const char* format, long long value)
{
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Codes 0, 1 and 2 give L, C and A; a higher code gives an empty text rather than reading past the
// table.
const char* WeightingLetter(std::uint8_t code)
{
    static const char* const kLetters[] = {"L", "C", "A"};
    return code < 3 ? kLetters[code] : "";
}

// The display codes' texts: codes 0 to 5, then 20 to 24.
std::string DisplayCodeText(std::uint8_t code)
{
    const std::array<std::string, 11> texts = {
        LoadResourceString(IDS_DISABLED),
        LoadResourceString(IDS_LEVEL_L) + LoadResourceString(IDS_MAX),
        LoadResourceString(IDS_LEVEL_L) + LoadResourceString(IDS_EQ),
        LoadResourceString(IDS_LEVEL_L) + LoadResourceString(IDS_IM),
        LoadResourceString(IDS_LEVEL_L) + LoadResourceString(IDS_AV),
        LoadResourceString(IDS_LEVEL_L) + LoadResourceString(IDS_PEAK_MAXP),
        LoadResourceString(IDS_LEVEL_L) + " 1",
        LoadResourceString(IDS_LEVEL_L) + " 2",
        LoadResourceString(IDS_LEVEL_L) + " 3",
        LoadResourceString(IDS_LEVEL_L) + " 4",
        LoadResourceString(IDS_LEVEL_L) + " 5",
    };
    // The table has no gap between the two code groups, so 20 becomes index 6 and 24 becomes index
    // 10. An index past the end gives an empty text.
    const std::size_t at = code >= 6 ? static_cast<std::size_t>(code) - 14 : code;
    return at < texts.size() ? texts[at] : std::string();
}

} // namespace

// Gives a display code the parameter id under which Convert stores the matching overall result,
// for example 17 for code 1 and 14 for code 5. Codes 20 to 24 become 79 to 83; any code without an
// entry, including 0, comes back unchanged.
int MapDisplayCodeToParamId(std::uint8_t code)
{
    switch (code) {
    case 1: return 17;
    case 2: return 15;
    case 3: return 16;
    case 4: return 35;
    case 5: return 14;
    case 20: case 21: case 22: case 23: case 24: return 79 + (code - 20);
    default: return code;
    }
}

// Indexes 0 to 4 are periods in seconds and 5 to 10 periods in minutes, so index 2 gives 10 s and
// index 7 gives 10 minutes, or 600 s. For an index above 10 it returns false and leaves text and
// seconds untouched.
bool CConvert832X::LookupLogRate(std::uint8_t index, std::string& text, int& seconds)
{
    static const int kPeriods[] = {1, 5, 10, 15, 30, 1, 5, 10, 15, 30, 60};
    if (index > 10)
        return false;
    text = std::to_string(kPeriods[index]) + " " + LoadResourceString(index < 5 ? IDS_SECONDS : IDS_MINUTES);
    seconds = index < 5 ? kPeriods[index] : kPeriods[index] * 60;
    return true;
}

// Level of an accumulated sum as 20 times its base-10 logarithm: 1,000 prints as "60.00 dB". Zero
// and negative sums have no logarithm and print as "0.00 dB".
std::string CConvert832X::SumText(std::int64_t sum)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.02f dB", sum > 0 ? 20.0 * std::log10(static_cast<double>(sum)) : 0.0);
    return text;
}

// Fills the decoder from the start of the file, wherever the file position was. It returns true
// only when no block was bad and a record of type 1 turned up, so an empty file fails. After a
// false result the decoder may be partly filled and must not be used.
bool Read832XImage(std::FILE* file, C832XRecordDecoder& decoder)
{
    if (!file)
        return false;
    std::rewind(file);
    bool bad = false, header = false;
    std::uint8_t block[kBlockSize];
    std::uint8_t data[C832XRecordDecoder::kRecordSize];
    C832XAnswerBlock answer;
    // Only full blocks are processed; a shorter remainder at the end of the file ends the loop and
    // is ignored.
    while (std::fread(block, 1, kBlockSize, file) == kBlockSize) {
        answer.Parse(block);
        if (!answer.GetData(data))
            std::fill(std::begin(data), std::end(data), std::uint8_t(0));
        // A damaged block does not stop the reading; it is remembered and makes the final result
        // false. A record the decoder refuses, in contrast, ends the reading at once.
        if (answer.GetErrorFlag() != 0 || !answer.IsChecksumValid())
            bad = true;
        const int type = answer.GetRecordType();
        if (!decoder.DecodeRecord(type, C832XRecordDecoder::kRecordSize, data))
            return false;
        header = header || type == 1;
    }
    return !bad && header;
}

CInstrumentDoc* CConvert832X::Convert8322File(CZRViewCollection* collection, std::FILE* file, CMeasurementInfo* info)
{
    return Convert(collection, file, info, false);
}

CInstrumentDoc* CConvert832X::Convert8323File(CZRViewCollection* collection, std::FILE* file, CMeasurementInfo* info)
{
    return Convert(collection, file, info, true);
}

// Builds the documents for both models. The result is the profile when its series were built and
// otherwise the overall document; a caller given the profile finds the overall document in the
// same collection.
CInstrumentDoc* CConvert832X::Convert(CZRViewCollection* collection, std::FILE* file, CMeasurementInfo* info,
                                      bool is8323)
{
    if (!collection || !info)
        return nullptr;
    C832XRecordDecoder decoder;
    // Checked before any document is created, so a rejected image leaves the collection and the
    // info as they were.
    if (!Read832XImage(file, decoder))
        return nullptr;

    const CZRTime start = TimeOf(decoder.GetStartTime());
    const std::string name = start.Format("%x %X", 0);
    // Number of stored profile entries. It stays 0 for an 8322, which is what keeps the later
    // profile steps from running for that model.
    const int count = is8323 ? decoder.GetHeaderWord() : 0;
    if (count > 0) {
        m_pProfile = new CProfileDoc(27, collection, name, 136, 136);
        m_pProfile->SetMeasurementInfo(info);
    }
    m_pTotal = new CTotalDoc(is8323 ? 26 : 24, collection, name);
    m_pTotal->SetMeasurementInfo(info);
    collection->SetModifiedFlag(true);
    info->InstrumentCode = 7;
    info->ApplicationCode = 16;

    info->SetText(fnInstrument, LoadResourceString(is8323 ? IDS_8323 : IDS_8322));
    info->SetText(fnApplication, LoadResourceString(IDS_DOSE_MEASUREMENT));
    info->SetText(fnBandwidth, LoadResourceString(IDS_OCTAVE));
    info->SetText(fnInstrumentSerial, Printed("%lld", decoder.GetSerialNumber()));
    info->SetText(fnMicrophoneSerial, Printed("%lld", decoder.GetSerialNumber2()));
    info->SetTime(fnCalibrationTime, TimeOf(decoder.GetCalibrationTime()));
    // Printed takes a whole number, so any fraction of the quotient is lost: 30,000 / 320 = 93.75
    // shows as 93.
    info->SetText(fnCalibrationLevel, Printed("%lld", decoder.GetCalibrationWord() / 320));

    CInstrumentData& total = *m_pTotal->GetInstrumentData();
    CInstrumentData* profile = m_pProfile ? m_pProfile->GetInstrumentData() : nullptr;
    std::array<C832XRecordDecoder::ResultItem, C832XRecordDecoder::kResultItems> items{};
    decoder.CopyRecordWords(items.data());
    auto entry = [&](int i) { return static_cast<double>(items[static_cast<std::size_t>(i)].value); };
    auto number = [](CInstrumentData& data, const CParamDef& def, double value) {
        data.AddTotalNumber(def, std::make_unique<CNumber>(value));
    };

    // The exchange rate. The value 3 selects different result entries below from those used for
    // higher rates.
    const int er = decoder.GetSetupByteA();
    const std::uint8_t g = decoder.GetSetupByteG(), h = decoder.GetSetupByteH();
    // Weighting arguments for the parameter definitions: d is 2 for weighting code 2 (A) and 4
    // otherwise, e is 6 for peak code 0 (L) and 4 otherwise.
    const std::int32_t d = decoder.GetSetupByteC() == 2 ? 2 : 4;
    const std::int32_t e = decoder.GetPeakWeighting() != 0 ? 4 : 6;
    const std::uint8_t tw = decoder.GetSetupByteB();
    // Time weighting argument: byte 1 (fast) gives 3, byte 2 (impulse) gives 4 and byte 0 (slow)
    // gives 2.
    const std::int32_t t = tw == 1 ? 3 : tw == 2 ? 4 : 2;
    // The limits lie a quarter outside the stored range, so a value exactly on its edge still
    // counts as inside: 40 to 110 becomes 39.75 to 110.25.
    const double low = decoder.GetRangeLow() - 0.25, high = decoder.GetRangeHigh() + 0.25;

    // Entries 16 and 18 belong to exchange rate 3, entries 17 and 19 to the others; only the
    // matching pair is stored.
    number(total, CParamDef(37), entry(er == 3 ? 18 : 19));
    number(total, CParamDef(36), entry(er == 3 ? 16 : 17));
    number(total, CParamDef(32), entry(6));
    // Display code 4 maps to this same parameter 35, so the entry is left out here when either
    // display already shows it.
    if (er > 3 && g != 4 && h != 4 && decoder.GetFunctionFlag3())
        number(total, is8323 ? CParamDef(35) : CParamDef(35, 2, t), entry(3));
    if (decoder.GetFunctionFlag4())
        number(total, CParamDef(14, e, 1), entry(4));
    if (decoder.GetFunctionFlag0())
        number(total, CParamDef(17, d, t), entry(0));
    if (decoder.GetFunctionFlag1())
        number(total, CParamDef(15, d, 1), entry(1));
    if (er == 3 && decoder.GetFunctionFlag5())
        number(total, CParamDef(21, d, 1), entry(5));
    if (is8323) {
        std::int32_t numbers[5] = {};
        decoder.GetPercentileNumbers(numbers);
        // Flags 6 to 10 guard entries 8 to 12, so the two offsets must move together. A percentile
        // whose flag is clear is left out.
        for (int k = 0; k < 5; ++k) {
            if (!decoder.GetFunctionFlag(6 + k))
                continue;
            double value = entry(8 + k);
            // Values outside the widened range are replaced by the markers -327 and 327. With
            // limits of 39.75 and 110.25, 39.5 becomes -327 and 110.5 becomes 327.
            if (value < low)
                value = -327.0;
            else if (value > high)
                value = 327.0;
            number(total, CParamDef(22, PercentileOf(static_cast<std::uint16_t>(numbers[k])), 1, t, 2, -327), value);
        }
    }
    number(total, CParamDef(34), er);
    number(total, CParamDef(9), low);
    number(total, CParamDef(10), high);
    if (is8323) {
        if (er > 3)
            number(total, CParamDef(35), entry(3));
        if (profile) {
            number(*profile, CParamDef(9), low);
            number(*profile, CParamDef(10), high);
        }
    }

    std::string rateText;
    int period = 0;
    if (!LookupLogRate(decoder.GetSetupByteI(), rateText, period))
        return nullptr;
    if (count > 0)
        info->SetText(fnLogRate, rateText);
    number(total, CParamDef(13), 0.0);
    // An 8323 gets its overall period further down instead, and only when it has profile entries.
    if (!is8323)
        number(total, CParamDef(4), period);
    if (profile) {
        number(*profile, CParamDef(13), 0.0);
        number(*profile, CParamDef(4), period);
    }

    info->SetText(fnDoseAccumulated1, SumText(decoder.GetSumA()));
    info->SetText(fnDoseAccumulated2, SumText(decoder.GetSumB()));
    info->SetText(fnDoseAccumulated3, SumText(decoder.GetSumC()));
    info->SetText(fnDoseAccumulated4, SumText(decoder.GetSumD()));
    info->SetText(fnDoseStamp1, StampText(decoder.GetDateTimeA()));
    info->SetText(fnDoseStamp2, StampText(decoder.GetDateTimeB()));
    info->SetTimeSpan(fnDoseDuration1, SpanOf(decoder.GetDurationA()));
    info->SetTimeSpan(fnDoseDuration2, SpanOf(decoder.GetDurationB()));
    info->SetTime(fnStartTime, start);

    total.GetMarkerMap().LoadDefaults();
    total.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(start));
    if (profile) {
        profile->GetMarkerMap().LoadDefaults();
        number(*profile, CParamDef(34), er);
    }
    const CZRTime end = TimeOf(decoder.GetEndTime());
    info->SetTime(fnEndTime, end);
    total.AddTotalDateTime(CParamDef(3), std::make_unique<CDateTime>(end));
    total.AddTotalDateTime(CParamDef(30), std::make_unique<CDateTime>(TimeOf(decoder.GetDateTimeA())));
    total.AddTotalDateTime(CParamDef(29), std::make_unique<CDateTime>(TimeOf(decoder.GetDateTimeB())));
    info->SetTimeSpan(fnElapsedTime, SpanOf(decoder.GetDurationC()));
    // Whole seconds are enough for the stored totals; the overload share goes back to the full
    // duration.
    const std::int32_t elapsed = WholeSeconds(decoder.GetDurationC());
    number(total, CParamDef(28), elapsed);
    number(total, CParamDef(39), elapsed);
    // The overload share in whole percent; an image without elapsed time has none.
    if (const std::int64_t run = Hundredths(decoder.GetDurationC()); run > 0)
        number(total, CParamDef(27), static_cast<float>(Hundredths(decoder.GetDurationA()) * 100 / run));

    const auto& id = decoder.GetIdBytes();
    std::string idText;
    // The name ends at the first zero byte, or takes in the whole array when there is none.
    for (std::uint8_t c : id) {
        if (c == 0)
            break;
        idText += static_cast<char>(c);
    }
    info->SetText(fnSetupName, idText);
    info->SetText(fnDoseExchangeRate, Printed("%lld", er));
    info->SetText(fnRange, Printed("%lld", decoder.GetRangeLow()) + "-" + Printed("%lld", decoder.GetRangeHigh()) + " dB");
    if (profile)
        number(*profile, CParamDef(39), elapsed);
    if (count > 0)
        info->SetText(fnDoseLogRate, rateText);
    info->SetText(fnPeakFrequencyWeighting, WeightingLetter(decoder.GetPeakWeighting()));
    info->SetText(fnRmsFrequencyWeighting, WeightingLetter(decoder.GetSetupByteC()));
    if (is8323) {
        // A threshold of 255 means switched off on the 8323 and shows as text. The 8322 branch
        // prints its number as it stands and takes the criterion level from another setup byte.
        info->SetText(fnThresholdLevel, decoder.GetThreshold() == 255 ? LoadResourceString(IDS_DISABLED)
                                                                      : Printed("%lld dB", decoder.GetThreshold()));
        info->SetText(fnDoseCriterionLevel, Printed("%lld dB", decoder.GetSetupByteF()));
        info->SetText(fnProfileFunction1, DisplayCodeText(g));
        info->SetText(fnProfileFunction2, DisplayCodeText(h));
    } else {
        info->SetText(fnThresholdLevel, Printed("%lld", decoder.GetThreshold()));
        info->SetText(fnDoseCriterionLevel, Printed("%lld", decoder.GetSetupByteE()));
    }
    info->SetText(fnRmsTimeWeighting, LoadResourceString(tw == 0 ? IDS_SLOW : tw == 1 ? IDS_FAST : IDS_IMPULSE));
    if (!is8323)
        return m_pTotal;

    // The level distributions.
    std::array<std::int32_t, C832XRecordDecoder::kClasses> classes{};
    decoder.GetLevelDistribution(classes.data());
    // Elements 1 to 141 are the regular classes; the first and the last, 0 and 142, are passed to
    // the statistic separately.
    const std::vector<std::uint32_t> counts(classes.begin() + 1, classes.begin() + 142);
    const auto totalCount = static_cast<std::int32_t>(decoder.GetDistributionCount());
    auto spl = std::make_unique<CStatistic>(classes[0], classes[142], totalCount, decoder.GetRangeLow(), 0.01, counts, 5);
    spl->m_lowerLimit = low;
    spl->m_upperLimit = high;
    total.AddTotalStatistic(CParamDef(78), std::move(spl));
    // Built anew from the same counts because the first statistic has been moved into the
    // document. This one is stored under the weighted percentile parameter and gets no explicit
    // limits.
    total.AddTotalStatistic(CParamDef(22, d, t), std::make_unique<CStatistic>(classes[0], classes[142], totalCount,
                                                                           decoder.GetRangeLow(), 0.01, counts, 5));
    if (count <= 0)
        return m_pTotal;

    // The profile.
    const int gId = MapDisplayCodeToParamId(g), hId = MapDisplayCodeToParamId(h);
    number(total, CParamDef(4), period);
    // List 0 takes samples with flag2 set, list 1 those with flag3 set or above the range, list 2
    // those below it. The pointers start as null and are tested before each insertion.
    CMarkerList* lists[3] = {};
    for (int m = 0; m < 3; ++m)
        profile->LookupMarkerList(static_cast<MarkerID>(m), lists[m]);
    // A first display code of 0 means disabled, so there is no leading series to build.
    if (g == 0)
        return m_pTotal;
    // With two displays the entries alternate between them, so each sample uses two: 7 entries
    // give 3 samples and the odd one is not read.
    int samples = h != 0 ? count / 2 : count;
    // Profile records without a sample: the overall results are what there is to show.
    if (!decoder.ResetEntryCursor())
        return m_pTotal;
    number(*profile, CParamDef(12), samples);
    // Repeats the weighting arguments used for the overall results, so for codes 1, 2 and 5 a
    // series carries the same definition as its total.
    auto defOf = [&](std::uint8_t code, int id) {
        switch (code) {
        case 2: return CParamDef(id, d, 1);
        case 3: return CParamDef(id, d, 4);
        case 5: return CParamDef(id, e, 1);
        default: return CParamDef(id, d, t);
        }
    };
    auto times = std::make_unique<CHistory<CDateTime>>();
    auto gSeries = std::make_unique<CHistory<CNumber>>();
    auto hSeries = h != 0 ? std::make_unique<CHistory<CNumber>>() : nullptr;
    const int rangeLow = decoder.GetRangeLow(), rangeHigh = decoder.GetRangeHigh();
    double when = CDateTime(start).GetValue();
    for (int i = 0; i < samples; ++i) {
        // Reset for each sample and shared by both series, so a sample enters a given list at most
        // once even if both levels qualify.
        bool marked[3] = {false, false, false};
        // One sample's level and marker by the rules, in order.
        auto take = [&](const C832XRecordDecoder::Entry& sample, CHistory<CNumber>& series) {
            // Stored values are tenths: 853 becomes 85.3.
            const int v = static_cast<int>(sample.value);
            int list = -1;
            double level = v * 0.1;
            // This flag goes before the range tests: the stored value is discarded for -326.
            // Levels outside the range, in contrast, are kept as read and only marked.
            if (sample.flag2) {
                level = -326.0;
                list = 0;
            } else if (sample.flag3 || AboveRange(v, rangeHigh)) {
                list = 1;
            } else if (BelowRange(v, rangeLow)) {
                list = 2;
            }
            series.Add(level);
            if (list >= 0 && !marked[list]) {
                marked[list] = true;
                if (lists[list])
                    lists[list]->Insert(CRange(i, i));
            }
        };
        C832XRecordDecoder::Entry sample;
        // A missing entry still uses up its period, so the samples after it keep their correct
        // time.
        if (!decoder.GetNextEntry(sample)) {
            when += period;
            continue;
        }
        times->Add(CDateTime(when));
        take(sample, *gSeries);
        when += period;
        // The second display's entry directly follows the first's and has to be read in the same
        // pass, or the next pass would take it for a first-display level. Without a second series
        // the cursor is not moved.
        if (hSeries && decoder.GetNextEntry(sample))
            take(sample, *hSeries);
    }
    // The document takes over the finished series, so they must not be used after these calls.
    profile->AddData(CParamDef(2), CParamDesc::pkHistory, CParamDesc::pskDateTime, std::move(times));
    profile->AddData(defOf(g, gId), CParamDesc::pkHistory, CParamDesc::pskNumber, std::move(gSeries));
    if (hSeries)
        profile->AddData(defOf(h, hId), CParamDesc::pkHistory, CParamDesc::pskNumber, std::move(hSeries));
    return m_pProfile;
}

namespace {

// A new converter for each request, so no document pointers are left from an earlier file.
CInstrumentDoc* Convert8322(ConvertRequest& request)
{
    return CConvert832X().Convert8322File(request.collection, request.file, request.info);
}

CInstrumentDoc* Convert8323(ConvertRequest& request)
{
    return CConvert832X().Convert8323File(request.collection, request.file, request.info);
}

// These objects register through their constructors during static initialization, with no explicit
// call. If this code sits in a static library that nothing else refers to, a linker may leave it
// out and both extensions go unregistered.
const RegisterConverter kRegistered8322(".D22", &Convert8322);
const RegisterConverter kRegistered8323(".D23", &Convert8323);

} // namespace
