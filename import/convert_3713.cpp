/*
 * Turns one record of a main dBase table, and the values table it names, into a pair of documents.
 * Convert opens the table, goes to the record, fills the header texts and hands over to
 * BuildDoseDocuments of the base class. The overrides here (ReadProfile for the histories,
 * AddOverallResults for the totals, and the weighting codes) read whatever record m_table stands
 * on, and ReadProfile needs m_folder as well, so Convert has to set both before that call.
 */
#include "import/convert_3713.h"

#include <filesystem>
#include <memory>

#include "app/utilities.h"
#include "convert/converter_registry.h"
#include "convert/file_names.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/marker_list.h"
#include "project/marker_map.h"
#include "project/marker_settings.h"
#include "project/measurement_info.h"
#include "project/param_def.h"
#include "project/param_desc.h"
#include "project/range.h"
#include "values/date_time.h"
#include "values/db_value.h"
#include "values/number.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned IDS_EXCLUDE = 371;
constexpr unsigned IDS_CONVERTING = 405;

void AddNumber(CInstrumentData& data, const CParamDef& def, double value)
{
    data.AddTotalNumber(def, std::make_unique<CNumber>(value));
}

// Negative table values stand for no result, which the documents hold as -327.
double NegativeIsNone(double value)
{
    return value < 0.0 ? -327.0 : value;
}

std::string TrailingBlanksRemoved(std::string text)
{
    // "AB" followed by two blanks gives end = 1 and keeps 2 characters; a text of blanks alone
    // becomes empty.
    const std::size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

const CZRTimeSpan kMinute(0, 0, 1, 0, 0);
const CZRTimeSpan kDay(1, 0, 0, 0, 0);

} // namespace

std::int32_t CConvert3713::GetTimeWeighting()
{
    // An 'S' anywhere in the field gives code 2; any other text, also an empty one, gives 3.
    return m_table.GetFieldText("INS_DETECT").find('S') != std::string::npos ? 2 : 3;
}

std::int32_t CConvert3713::GetPeakWeighting()
{
    return m_table.GetFieldText("INS_PEAK_F").find('L') != std::string::npos ? 6 : 2;
}

std::string CConvert3713::ValuesTablePath(const std::string& folder, const std::string& name)
{
    // Trimmed before the test, as the name comes from a table field and may be padded with blanks.
    // ReadProfile takes the empty result as a measurement without values.
    const std::string plain = TrimBlanks(name);
    if (!IsPlainDownloadName(plain))
        return {};
    return ResolveInFolder(ResolveInFolder(folder, "VALUES"), plain).string();
}

// Appends one element per record to the times and the three level histories and returns the index
// of the last, or -1 when there is no values table. pauses is counted up from the caller's value.
// m_pProfileDoc has to exist already.
std::int32_t CConvert3713::ReadProfile(std::int32_t& pauses)
{
    CInstrumentData& data = *m_pProfileDoc->GetInstrumentData();
    CZRTime date;
    ReadStartDate(date);
    CZRTimeSpan previous;
    std::int32_t last = -1;
    CMarkerList *pauseList = nullptr, *overloads = nullptr, *excluded = nullptr;
    data.LookupMarkerList(midPause, pauseList);
    data.LookupMarkerList(midOverload, overloads);
    data.LookupMarkerList(midExclude, excluded);
    if (excluded) {
        CMarkerSettings settings = excluded->GetSettings();
        settings.Set(LoadResourceString(IDS_EXCLUDE), 0, 0.0);
        excluded->SetSettings(settings);
    }
    std::vector<double> stamps;
    CdBase values;
    const std::string path = ValuesTablePath(m_folder, m_table.GetFieldText("P_DATAFILE"));
    if (!path.empty() && values.Open(path)) {
        std::unique_ptr<platform::Progress> progress = platform::CurrentPrompts().BeginProgress(
            LoadResourceString(IDS_CONVERTING) + " 3713 #" + std::to_string(m_table.GetCurrentRecord()) + ":", false);
        if (progress)
            progress->SetRange(0, static_cast<std::int32_t>(values.GetRecordCount()) - 1);
        auto append = [&](const CZRTimeSpan& clock) {
            // The records hold a clock time without a date, so a clock that runs backwards means
            // midnight was passed: 23:59 followed by 00:00 moves date on by one day.
            if (clock < previous)
                date += kDay;
            previous = clock;
            const CZRTime stamp = date + clock;
            stamps.push_back(stamp.GetTimeDouble());
            data.SetHistoryDateTime(m_pTimes, CDateTime(stamp), -1);
        };
        for (;;) {
            if (progress)
                progress->SetPosition(last + 1);
            // The time and all three levels are stored for each record, so that one index means
            // the same minute in each of these histories.
            append(CZRTimeSpan(values.GetFieldTime("TIME"), 0));
            CParamDesc* series[3] = {m_pLevels, m_pMaxima, m_pPeaks};
            static const char* const kFields[3] = {"PARAM1", "PARAM2", "PARAM3"};
            for (int i = 0; i < 3; ++i) {
                double level = values.GetFieldDouble(kFields[i]);
                if (level < 20.0)
                    level = -327.0;
                last = data.SetHistoryNumber(series[i], level, -1);
            }
            if (values.IsFieldTrue("OVERLOAD") && overloads)
                overloads->Insert(CRange(last, last));
            if (values.IsFieldTrue("EXCLUDED") && excluded)
                excluded->Insert(CRange(last, last));
            const bool pause = values.IsFieldTrue("PAUSE");
            // PAUSE has to be read before NextRecord moves the table on.
            const bool next = values.NextRecord();
            if (pause && next) {
                // A pause puts an element without levels one minute after the record: with a pause
                // at 10:05 and the next record at 10:30 the times are 10:05, 10:06 and 10:30.
                // After 23:59 it is stored as 24:00, and the next clock, 00:10 say, is smaller and
                // moves date on as usual. A pause in the last record adds nothing.
                append(previous + kMinute);
                data.SetHistoryNumber(m_pLevels, -327.0, -1);
                data.SetHistoryNumber(m_pMaxima, -327.0, -1);
                last = data.SetHistoryNumber(m_pPeaks, -327.0, -1);
                if (pauseList)
                    pauseList->Insert(CRange(last, last));
                ++pauses;
            }
            if (!next)
                break;
        }
        values.Close();
    }
    AddDurations(stamps);
    return last;
}

void CConvert3713::AddOverallResults()
{
    CInstrumentData& total = *m_pTotalDoc->GetInstrumentData();
    CZRTime date;
    ReadStartDate(date);
    const std::int32_t start = m_table.GetFieldTime("START_TIME"), end = m_table.GetFieldTime("END_TIME");
    total.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(date + CZRTimeSpan(start, 0)));
    // The minute that begins at END_TIME counts in full, hence one minute more here and 60 seconds
    // more in the duration: 36000 to 39540 gives 3540 + 60 = 3600.
    total.AddTotalDateTime(CParamDef(3), std::make_unique<CDateTime>(date + CZRTimeSpan(end, 0) + kMinute));
    AddNumber(total, CParamDef(28), static_cast<double>(end - start) + 60);
    CNumber* elapsed = nullptr;
    // Read back for the percentage; a duration of 0 must not become the divisor. 360 seconds of
    // pause in 3600 give 10.
    if (total.GetTotalNumber(CParamDef(28), elapsed) && elapsed && elapsed->m_value != 0.0)
        AddNumber(total, CParamDef(25), m_table.GetFieldTime("PAUSE") / elapsed->m_value * 100);
    AddNumber(total, CParamDef(14, m_nPeakWeighting, 1), NegativeIsNone(m_table.GetFieldDouble("OVR_MAXP")));
    AddNumber(total, CParamDef(17, 2, m_nDetector), NegativeIsNone(m_table.GetFieldDouble("OVR_MAX")));
    const int rate = m_table.GetFieldInt("EXCHNGRATE");
    AddNumber(total, CParamDef(34), rate);
    AddNumber(total, CParamDef(38), m_table.GetFieldDouble("PCT100LEVL"));
    AddNumber(total, CParamDef(36), m_table.GetFieldInt("DOSE_PTC"));
    AddNumber(total, CParamDef(37), m_table.GetFieldInt("DOSE_8H"));
    // With a rate of 3 OVR_LEQ goes to id 15 and the exposure values are added; with any other
    // rate it goes to id 35 and they are left out.
    if (rate == 3) {
        AddNumber(total, CParamDef(15, 2, 1), NegativeIsNone(m_table.GetFieldDouble("OVR_LEQ")));
        AddNumber(total, CParamDef(32), m_table.GetFieldDouble("SE_PA2H"));
        AddNumber(total, CParamDef(33), m_table.GetFieldDouble("SE_8H_PA2H"));
        AddNumber(total, CParamDef(21, 2, 1), NegativeIsNone(m_table.GetFieldDouble("LEPD")));
        AddNumber(total, CParamDef(23), m_table.GetFieldTime("DAILY_EXP"));
        AddNumber(total, CParamDef(16, 2, 1), NegativeIsNone(m_table.GetFieldDouble("SEL")));
    } else {
        AddNumber(total, CParamDef(35, 2, m_nDetector), NegativeIsNone(m_table.GetFieldDouble("OVR_LEQ")));
    }
}

CInstrumentDoc* CConvert3713::Convert(CZRViewCollection* collection, const std::string& path, std::uint32_t record,
                                      CMeasurementInfo* info)
{
    if (!collection || !info)
        return nullptr;
    m_folder = fs::path(path).parent_path().string();
    if (!m_table.Open(path))
        return nullptr;
    m_table.GoToRecord(record);
    // The current record is compared to find out whether the table has the one asked for.
    if (record == 0 || m_table.GetCurrentRecord() != record)
        return nullptr;
    auto level = [&](const char* field) { return CdBValue(m_table.GetFieldDouble(field)).FormatWith(std::string(), true); };
    const std::string location = TrailingBlanksRemoved(m_table.GetFieldText("LOCATN_ID"));
    info->SetText(fnLocation, location);
    info->SetText(fnOperator, m_table.GetFieldText("OPERATOR"));
    info->SetText(fnSiteName, m_table.GetFieldText("ID_TEXT"));
    info->SetText(fnKeywords, m_table.GetFieldText("KEY_WORD"));
    info->SetText(fnThreshold, level("THRESHOLD"));
    info->SetText(fnExchangeRate, m_table.GetFieldText("EXCHNGRATE"));
    info->SetText(fnIdNumber, m_table.GetFieldText("ID_NUMBER"));
    info->SetText(fnSetupNumber, m_table.GetFieldText("SETUP_NUMB"));
    info->SetText(fnInput, m_table.GetFieldText("MICROPHONE"));
    info->SetText(fnSensitivity, level("CAL_ADJUST"));
    info->SetText(fnCriterionLevel, level("PCT100LEVL"));
    BuildDoseDocuments(collection, location + "/History", info, m_table.GetFieldInt("EXCHNGRATE"));
    if (m_pProfileDoc)
        return m_pProfileDoc;
    return m_pTotalDoc;
}

namespace {

CInstrumentDoc* ConvertDoseTabulatorRecord(ConvertRequest& request)
{
    return CConvert3713().Convert(request.collection, request.path, request.record, request.info);
}

// Registered while the program's static objects are built, so no other code has to name the
// converter.
const RegisterConverter kRegistered("3713", &ConvertDoseTabulatorRecord);

} // namespace
