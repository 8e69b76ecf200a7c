// The measurement header as labelled text rows: which groups and labels show depends on the instrument
// family, the application and on which fields are present.
#include "project/measurement_info.h"
#include "platform/encoding.h"
#include "project/message_text.h"

#include "app/utilities.h"

namespace {

// Two tabs leave the first value column empty, so a single value stands where the second value of
// a Columns row does.
const std::string kSep = "\t\t";
const std::string kSepSpace = "\t\t ";

std::string Str(unsigned id)
{
    return LoadResourceString(id);
}

// Keeps references, so the measurement and the row list must outlive it. Rows are appended in the
// order of the calls, which makes the call order in the group functions below the layout of the
// table.
class RowWriter {
public:
    RowWriter(const CMeasurementInfo& info, std::vector<std::string>& rows) : m_info(info), m_rows(rows) {}

    std::string Value(std::int32_t field) const { return m_info.GetText(field); }
    // Presence is what GetFieldText returns; the text it delivers is dropped.
    bool Has(std::int32_t field) const
    {
        std::string ignored;
        return m_info.GetFieldText(field, ignored);
    }
    // Conditions built on this go by the displayed text, not by a stored code. A resource passed
    // in must read exactly as GetText gives the value, or the branch is not taken.
    bool Is(std::int32_t field, const std::string& text) const { return Value(field) == text; }

    void Blank() { m_rows.emplace_back(); }
    void Row(const std::string& text) { m_rows.push_back(text); }
    // Label, separator, the field's value.
    void Field(unsigned label, std::int32_t field, const std::string& separator = kSep)
    {
        m_rows.push_back(Str(label) + separator + Value(field));
    }
    // Label, then two values in their columns.
    void Columns(const std::string& label, const std::string& first, const std::string& second)
    {
        m_rows.push_back(label + "\t" + first + "\t" + second);
    }
    // The empty label makes the row start with a tab, which puts both headings over the value
    // columns.
    void Headings(const std::string& first, const std::string& second) { Columns({}, first, second); }

private:
    const CMeasurementInfo& m_info;
    std::vector<std::string>& m_rows;
};

void FftLayout(RowWriter& w)
{
    w.Field(518, fnStartTime);
    w.Field(519, fnEndTime);
    w.Field(520, fnElapsedTime);
    w.Blank();
    w.Field(3019, fnRange);
    w.Field(3016, fnBandwidth);
    w.Field(3015, fnCentreFrequency);
    w.Field(3012, fnRecordLength);
    w.Field(3017, fnFrequencyResolution);
    w.Field(3018, fnNoiseBandwidth);
    w.Field(3020, fnWindow);
    w.Blank();
    w.Field(528, fnInstrumentSerial);
    w.Field(3045, fnTransducerSerial);
    w.Blank();
    w.Field(3046, fnInput);
    w.Field(3022, fnPreWeighting);
    w.Field(3021, fnHighPassFilter);
    if (!w.Is(fnInput, Str(3024)))
        w.Field(532, fnSICorrection);
    w.Blank();
    w.Field(533, fnCalibrationTime, kSepSpace);
    w.Field(534, fnCalibrationLevel);
    w.Field(535, fnSensitivity);
    w.Blank();

    // The measurement start picks one of two endings: averaging rows, with two log rows unless
    // their number reads "-", or trigger rows.
    if (w.Is(fnMeasurementStart, Str(3034))) {
        w.Field(3033, fnMeasurementStart);
        w.Field(3028, fnAveraging);
        w.Field(3029, fnAveragedSpectra);
        w.Field(3030, fnAveragingTime);
        if (!w.Is(fnNumberOfLogs, "-")) {
            w.Field(3032, fnNumberOfLogs);
            w.Field(3031, fnLogTime);
        }
    } else {
        const bool continuous = w.Is(fnSignalType, Str(3043));
        w.Field(3033, fnMeasurementStart);
        w.Field(3040, fnSignalType);
        w.Field(3038, fnNumberOfTriggers);
        if (continuous)
            w.Field(3041, fnSpectraPerTrigger);
        // The enhancement row shows for a signal that is not continuous, or for a continuous one
        // with exactly one spectrum per trigger. A continuous signal with "4" shows the spectra
        // row and no enhancement.
        if (!continuous || w.Is(fnSpectraPerTrigger, "1"))
            w.Field(3039, fnEnhancement);
        w.Field(3030, fnAveragingTime);
        w.Field(3042, fnTotalAveragingTime);
    }
    w.Blank();
}

void IntensityJob(RowWriter& w)
{
    // An absent first or last measurement leaves a space after the label; the row itself stays.
    w.Row(Str(505) + kSep + (w.Has(fnFirstMeasurement) ? w.Value(fnFirstMeasurement) : " "));
    w.Row(Str(506) + kSep + (w.Has(fnLastMeasurement) ? w.Value(fnLastMeasurement) : " "));
    w.Blank();
    w.Field(513, fnIntensityApplication);
    w.Field(507, fnStandard);
    // The standard decides on one further row at most: string 268 brings the grade, 267 or 278 the
    // bias error factor, and another standard neither.
    const bool iso = w.Is(fnStandard, Str(268));
    if (iso)
        w.Field(503, fnGrade);
    if (!iso && (w.Is(fnStandard, Str(267)) || w.Is(fnStandard, Str(278))))
        w.Field(504, fnBiasErrorFactor);
    const bool reduction = w.Is(fnIntensityApplication, Str(282));
    // The source room must also be present to show, while the three rows after it depend on the
    // application alone.
    if (reduction && w.Has(fnSourceRoom))
        w.Field(469, fnSourceRoom);
    if (reduction) {
        w.Field(464, fnSourceArea);
        w.Field(465, fnSb2);
        w.Field(466, fnV2);
    }
    if (w.Has(fnExtendedHighFrequency))
        w.Field(467, fnExtendedHighFrequency);
    w.Field(508, fnSpacer);
    w.Field(522, fnBandwidth);
    w.Blank();
}

void MeasurementGroup(const CMeasurementInfo& info, RowWriter& w)
{
    // The two codes split the layout four ways: meters (2, 3, 4 and 8), instrument 6 scanning with
    // application 10, instrument 6 otherwise, and the remaining instruments.
    const std::int32_t ic = info.InstrumentCode, ac = info.ApplicationCode;
    const bool meter = ic == 2 || ic == 3 || ic == 4 || ic == 8;
    const bool scanning = ic == 6 && ac == 10;

    w.Field(518, fnStartTime);
    w.Field(519, fnEndTime);
    if (ic == 4)
        w.Columns(Str(537), w.Value(fnElapsedTime), w.Value(fnRunTime));
    else
        w.Field(520, fnElapsedTime);
    w.Field(522, fnBandwidth);
    // Scanning gets none of these three rows: the second test excludes it and the third excludes
    // instrument 6 altogether.
    if (meter)
        w.Field(185, fnLogRate);
    else if (ic == 6 && !scanning)
        w.Columns(Str(448), w.Value(fnDetector1Kind), w.Value(fnDetector2Kind));
    else if (ic != 6)
        w.Field(523, fnPeaksOver);
    w.Field(521, fnRange);
    if (scanning) {
        w.Field(107, fnNumberOfScans);
        w.Field(106, fnDwellTime);
    }
    w.Blank();
    w.Headings(Str(526), Str(527));

    unsigned first, second;
    // The detector fields are the default for the two result rows; the scanning branch alone
    // replaces them, while every branch sets both labels.
    std::int32_t f1t = fnDetector1Time, f1f = fnDetector1Frequency, f2t = fnDetector2Time,
                 f2f = fnDetector2Frequency;
    if (meter) {
        first = 179;
        second = 191;
    } else if (scanning) {
        first = 108;
        second = 109;
        f1t = fnSpectrumTime;
        f1f = fnSpectrumFrequency;
        f2t = fnBroadbandTime;
        f2f = fnBroadbandFrequency;
    } else if (ic == 6) {
        first = 449;
        second = 450;
    } else {
        first = 524;
        second = 525;
    }
    w.Columns(Str(first), w.Value(f1t), w.Value(f1f));
    w.Columns(Str(second), w.Value(f2t), w.Value(f2f));
    // Instrument 6 shows this row for every application but 10; other instruments need application
    // 4, 5, 14 or 17. Instrument 6 with application 1 thus gets label 342, instrument 1 with
    // application 4 gets 511, and instrument 1 with application 1 gets no row.
    if ((ac == 4 || ac == 5 || ac == 14 || ac == 17 || ic == 6) && ac != 10)
        w.Columns(Str(ic == 6 ? 342 : 511), w.Value(fnStatisticTime), w.Value(fnStatisticFrequency));
    w.Blank();
}

void LoggingGroup(RowWriter& w)
{
    // Decides the second value column for the whole group. Without events its cells hold a space,
    // so the rows keep their shape, and the trigger rows are dropped.
    const bool events = w.Has(fnEvents);
    if (events)
        w.Headings(Str(265), Str(492));
    else
        w.Headings(Str(264), " ");
    w.Columns(Str(493), w.Value(fnLoggingRate), events ? w.Value(fnEventRate) : " ");
    w.Columns(Str(494), w.Value(fnLoggingBroadband), events ? w.Value(fnEventBroadband) : " ");
    w.Columns(Str(495), w.Value(fnLoggingSpectrum), events ? w.Value(fnEventSpectrum) : " ");
    w.Blank();
    if (!events)
        return;
    w.Field(496, fnTriggerType);
    // The trigger type sets how much follows: string 266 nothing more, string 263 the pre/post,
    // level and duration rows, another type the pre/post row alone.
    if (!w.Is(fnTriggerType, Str(266))) {
        w.Headings(Str(497), Str(498));
        w.Columns(Str(499), w.Value(fnStartPrePost), w.Value(fnStopPrePost));
        if (w.Is(fnTriggerType, Str(263))) {
            w.Columns(Str(501), w.Value(fnStartLevel), w.Value(fnStopLevel));
            w.Columns(Str(502), w.Value(fnStartDuration), w.Value(fnStopDuration));
        }
    }
    w.Blank();
}

void DoseGroup(RowWriter& w)
{
    w.Field(454, fnCriterionLevel);
    w.Field(541, fnThreshold);
    w.Field(581, fnExchangeRate);
    w.Field(453, fnExposureTime);
    w.Field(523, fnPeaksOver);
    w.Blank();
}

void IntensityInstrument(RowWriter& w)
{
    w.Field(528, fnInstrumentSerial, kSepSpace);
    if (w.Is(fnInput, Str(351))) {
        w.Field(529, fnMicrophoneSerial, kSepSpace);
        w.Field(509, fnProbeSerial, kSepSpace);
        w.Field(530, fnInput);
    } else {
        const std::string microphone = Str(311);
        // Builds a channel's label from the input's kind and the channel number. An input whose
        // text is not the microphone's is named by string 500.
        auto channel = [&](std::int32_t input, const char* number) {
            return FormatMessageText(Str(480), w.Is(input, microphone) ? microphone : Str(500), number);
        };
        // In this branch both serial fields serve as channel serials: the probe field for channel
        // 1, the microphone field for channel 2.
        w.Row(channel(fnInput, "1") + kSepSpace + w.Value(fnProbeSerial));
        w.Row(channel(fnInput2, "2") + kSepSpace + w.Value(fnMicrophoneSerial));
        w.Columns(Str(481), w.Value(fnInput), w.Value(fnInput2));
    }
    w.Field(531, fnPolarisationVoltage);
    w.Field(510, fnPIIndexVerified, kSepSpace);
}

void MicrophoneInstrument(const CMeasurementInfo& info, RowWriter& w)
{
    const std::int32_t ic = info.InstrumentCode;
    w.Field(528, fnInstrumentSerial, kSepSpace);
    w.Field(529, fnMicrophoneSerial, kSepSpace);
    w.Field(530, fnInput);
    // The voltage and the windscreen correction share one place. Instrument 1 shows the voltage
    // when its correction text is empty; instrument 6 shows the correction row even then.
    if (ic == 1 && w.Value(fnWindscreenCorrection).empty())
        w.Field(531, fnPolarisationVoltage);
    else
        w.Field(451, fnWindscreenCorrection);
    w.Field(532, fnSICorrection);
    w.Blank();
    w.Field(533, fnCalibrationTime, kSepSpace);
    w.Field(534, fnCalibrationLevel);
    w.Field(535, fnSensitivity);
    w.Field(ic == 1 ? 536 : 540, fnMicrophoneType);
}

void CicGroup(const CMeasurementInfo& info, RowWriter& w)
{
    if (info.CicReferencePresent) {
        w.Row(Str(487) + kSep + info.CicReferenceTime.Format("%x %X", 0));
        w.Row(Str(488) + kSep + info.CicReferenceRatio);
    } else {
        w.Row(Str(486) + "\t\t\t");
    }
    if (info.CicChecks.empty())
        return;
    w.Blank();
    // The heading over the checks also depends on whether a reference is present, though the
    // checks are listed either way.
    w.Row(Str(491) + kSep + Str(info.CicReferencePresent ? 490 : 489));
    for (const CicCheck& check : info.CicChecks) {
        // The mark is a Windows-1252 character; 0 marks nothing.
        const std::string mark = check.mark == 0
                                     ? std::string()
                                     : platform::AnsiToUtf8(std::string(1, static_cast<char>(check.mark)));
        // The mark takes the first value column and the value the second. An empty mark still
        // writes its tab, which keeps the value in place.
        w.Row(check.time.Format("%x %X", 0) + "\t" + mark + "\t" + check.value);
    }
}

// Label ids are not tied to fields: 540 heads the input here but can head the microphone type in
// MicrophoneInstrument, so a changed text has to suit both.
void DoseMeter(RowWriter& w)
{
    w.Field(538, fnIdNumber);
    w.Field(539, fnSetupNumber);
    w.Field(540, fnInput);
    w.Field(581, fnExchangeRate);
    w.Field(541, fnThreshold);
    w.Field(542, fnCriterionLevel);
    w.Field(543, fnSensitivity);
    w.Field(533, fnCalibrationTime, kSepSpace);
    w.Field(528, fnInstrumentSerial, kSepSpace);
    w.Field(529, fnMicrophoneSerial);
}

} // namespace

void CMeasurementInfo::GetInfoRows(std::vector<std::string>& rows, std::vector<std::int32_t>& columns) const
{
    // Both vectors are appended to and never cleared, so a caller that wants these rows alone
    // passes them in empty.
    columns.push_back(0);
    columns.push_back(2);
    columns.push_back(1);

    RowWriter w(*this, rows);
    w.Blank();
    w.Blank();
    w.Field(512, fnInstrument);
    w.Field(513, fnApplication);
    // This layout brings its own serial, input and calibration rows, so it returns before the
    // common groups could add theirs again.
    if (ApplicationCode == 15) {
        FftLayout(w);
        return;
    }
    // Asked once and used twice: it picks the group here and the instrument part at the end, which
    // must belong together.
    const bool intensity = w.Has(fnIntensityJob);
    if (intensity)
        IntensityJob(w);
    else
        MeasurementGroup(*this, w);
    if (w.Has(fnLogging))
        LoggingGroup(w);
    if (InstrumentCode == 6 && ApplicationCode != 10)
        DoseGroup(w);
    if (intensity) {
        IntensityInstrument(w);
    } else if (InstrumentCode == 1 || InstrumentCode == 6) {
        MicrophoneInstrument(*this, w);
        // Reached for instruments 1 and 6 without an intensity job; in other cases the CIC data
        // adds no rows.
        if (CicPresent)
            CicGroup(*this, w);
    } else if (InstrumentCode == 4) {
        DoseMeter(w);
    }
}

void CMeasurementInfo::GetNoteRows(std::vector<std::string>& rows) const
{
    static const struct {
        std::int32_t field;
        unsigned label;
    } kNotes[] = {{fnLocation, 514}, {fnOperator, 515}, {fnSiteName, 516}, {fnKeywords, 517}};
    for (const auto& note : kNotes) {
        std::string text;
        // An absent note adds nothing, not even its blank row. A note that is present but empty
        // still gets the blank row and its label.
        if (!GetFieldText(note.field, text))
            continue;
        rows.emplace_back();
        rows.push_back(Str(note.label));
        // One row per line; a line ends at CR LF, at a lone LF or at a lone CR.
        while (!text.empty())
            rows.push_back(SplitAtFirstOf(text, "\r\n"));
    }
}

// Joins the header rows and then the notes, ending each row with CR LF, the last one included. The
// column values are needed for the call and then dropped.
std::string CMeasurementInfo::GetAllText() const
{
    std::vector<std::string> rows;
    std::vector<std::int32_t> columns;
    GetInfoRows(rows, columns);
    GetNoteRows(rows);
    std::string text;
    for (const std::string& row : rows)
        text += row + "\r\n";
    return text;
}
