/*
 * Turns a dBASE catalogue of sound level measurements into instrument documents in a view
 * collection. The logged path takes one catalogue record, opens the values table that it names in
 * the VALUES folder beside the catalogue, and fills a profile with one history row per values
 * record plus markers for pauses, overloads and exclusions. The overall path walks the entire
 * catalogue and makes one total document per record. Both check the record's category first and
 * pass its range, detector and filter through ReadSettings, whose codes then go into the parameter
 * definitions. The registrations at the end connect both paths to the converter registry.
 */
#include "import/convert_tabulator.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/utilities.h"
#include "convert/converter_registry.h"
#include "convert/file_names.h"
#include "convert/text_lines.h"
#include "import/convert_witness.h"
#include "import/dbase.h"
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
#include "project/view_collection.h"
#include "values/date_time.h"
#include "values/number.h"
#include "values/text.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned IDS_FAST = 188;
constexpr unsigned IDS_SLOW = 189;
constexpr unsigned IDS_IMPULSE = 190;
constexpr unsigned IDS_BROAD_BAND = 192;
constexpr unsigned IDS_OCTAVE = 193;
constexpr unsigned IDS_LOGGED_NAME = 304;
constexpr unsigned IDS_LOGGED = 339;
constexpr unsigned IDS_OVERALL = 340;
constexpr unsigned IDS_EXCLUDE = 371;
constexpr unsigned IDS_CONVERTING = 405;
constexpr unsigned IDS_SLM_6105 = 656;
constexpr unsigned IDS_NOT_TABULATOR_FILE = 1030;
constexpr auto pkHistory = CParamDesc::pkHistory;
constexpr auto pskNumber = CParamDesc::pskNumber;
constexpr auto pskDateTime = CParamDesc::pskDateTime;

// The coded settings of a catalogue record.
struct Settings {
    // The defaults describe a broad-band measurement. bt and band belong together: ReadSettings
    // changes both for an octave filter and otherwise leaves both alone.
    int det = 1, w = 1, bt = 2, band = -327, peak = 4;
    double low = 0, high = 0; // high 0 when the range text has no upper limit
    bool hasHigh = false;
};

int Detector(const std::string& text, CMeasurementInfo* info)
{
    if (EqualsNoCase(text, "S")) {
        info->SetText(fnDetector1Time, LoadResourceString(IDS_SLOW));
        return 2;
    }
    if (EqualsNoCase(text, "F")) {
        info->SetText(fnDetector1Time, LoadResourceString(IDS_FAST));
        return 3;
    }
    if (EqualsNoCase(text, "I")) {
        info->SetText(fnDetector1Time, LoadResourceString(IDS_IMPULSE));
        return 4;
    }
    return 1;
}

// Range, detector, filter and peak weighting into the header and the settings.
Settings ReadSettings(const CdBase& table, CMeasurementInfo* info, const std::string& range)
{
    // The header gets the texts as read while the settings get the codes, so later definitions
    // depend on s and not on the header.
    Settings s;
    info->SetText(fnRange, range);
    ParseWitnessRange(range, s.low, s.high, s.hasHigh);
    s.det = Detector(TrimBlanks(table.GetFieldText("INS_DETECT")), info);
    const std::string filter = TrimBlanks(table.GetFieldText("INS_FILTER"));
    info->SetText(fnBandwidth, LoadResourceString(IDS_BROAD_BAND));
    // w ends as 1 just when the filter is none of A, C and L, and the next test uses that to
    // recognise a band filter.
    s.w = EqualsNoCase(filter, "A") ? 2 : EqualsNoCase(filter, "C") ? 4 : EqualsNoCase(filter, "L") ? 6 : 1;
    // The filter text is then a centre frequency in Hz or kHz: "2 kHz" parses as 2, becomes 2000
    // and is turned into a band index with the same band type 3 that goes into bt. The broad-band
    // text set above is replaced.
    if (s.w == 1) {
        double frequency = ParseDecimal(filter);
        if (ContainsText(filter, "kHz"))
            frequency *= 1000.0;
        s.bt = 3;
        s.band = BandIndexFromFrequency(frequency, 3);
        info->SetText(fnBandwidth, LoadResourceString(IDS_OCTAVE));
    }
    info->SetText(fnDetector1Frequency, filter);
    const std::string peak = TrimBlanks(table.GetFieldText("INS_PEAK_F"));
    // Uses the same codes as the filter: 6 for L, and 4, the code of C, for whatever else the
    // field holds.
    s.peak = EqualsNoCase(peak, "L") ? 6 : 4;
    info->SetText(fnDetector2Frequency, peak);
    return s;
}

// The catalogue as the messages name it: its folder and its name in capitals.
std::string ShownPath(const std::string& path, bool capitals)
{
    if (!capitals)
        return path;
    const fs::path p(path);
    return (p.parent_path() / UpperCase(p.filename().string())).string();
}

// Shows the message with its %1 placeholder replaced by the path and sets the flag, so that the
// caller can tell a refusal already shown to the user from a silent null. reported may be null.
void Refuse(const std::string& path, bool* reported)
{
    std::string text = LoadResourceString(IDS_NOT_TABULATOR_FILE);
    if (const std::size_t at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, path);
    platform::CurrentPrompts().MessageBox(text, {}, platform::MB_OK);
    if (reported)
        *reported = true;
}

void AddNumber(CInstrumentData& data, const CParamDef& def, double value)
{
    data.AddTotalNumber(def, std::make_unique<CNumber>(value));
}

// Added to the running start date each time the logged time of day passes midnight.
const CZRTimeSpan kDay(1, 0, 0, 0, 0);

} // namespace

// Reads an exposure time as hours and minutes around a lower-case h, or as plain minutes when
// there is none: "7h30" gives 7 * 3600 + 30 * 60 = 27000 seconds, and "45" gives 2700.
double TabulatorExposureSeconds(const std::string& text)
{
    const std::size_t h = text.find('h');
    if (h == std::string::npos)
        return ParseDecimal(text) * 60;
    return ParseDecimal(text.substr(0, h)) * 3600 + ParseDecimal(text.substr(h + 1)) * 60;
}

// Converts the catalogue record with the given number, counted from 1, into a profile. It returns
// null for a missing collection or info, a catalogue that does not open, an absent record, a
// record of another category or an unusable values table; only the category case shows a message.
// The catalogue settings must be read before the columns are defined, because each definition
// carries their codes.
CInstrumentDoc* ConvertTabulatorLogged(CZRViewCollection* collection, const std::string& path,
                                       std::uint32_t record, CMeasurementInfo* info, bool* reported,
                                       bool namesInCapitals)
{
    if (!collection || !info)
        return nullptr;
    CdBase catalogue;
    if (!catalogue.Open(path))
        return nullptr;
    catalogue.GoToRecord(record);
    // The position is read back because a number beyond the table leaves the catalogue on some
    // other record, which must not be converted in its place.
    if (record == 0 || catalogue.GetCurrentRecord() != record)
        return nullptr;
    const std::string valuesName = TrimBlanks(catalogue.GetFieldText("P_DATAFILE"));
    // Field texts keep their padding, so the comparison includes the blanks that fill the eight
    // characters.
    if (catalogue.GetFieldText("CATEGORY") != "LOGGED  ") {
        Refuse(ShownPath(path, namesInCapitals), reported);
        return nullptr;
    }
    // Not constant: the row loop moves it on by a day at each midnight.
    CZRTime start = catalogue.GetFieldDate("START_DATE");
    auto* doc = new CProfileDoc(4, collection, LoadResourceString(IDS_LOGGED_NAME), 136, 136);
    doc->SetMeasurementInfo(info);
    collection->SetModifiedFlag(true);
    info->SetText(fnLocation, catalogue.GetFieldText("LOCATN_ID"));
    info->SetText(fnOperator, catalogue.GetFieldText("OPERATOR"));
    info->SetText(fnSiteName, catalogue.GetFieldText("ID_TEXT"));
    info->SetText(fnKeywords, catalogue.GetFieldText("KEY_WORD"));
    info->InstrumentCode = 2;
    info->ApplicationCode = 1;
    info->SetText(fnInstrument, LoadResourceString(IDS_SLM_6105));
    info->SetText(fnApplication, LoadResourceString(IDS_LOGGED));
    CInstrumentData& data = *doc->GetInstrumentData();

    const std::string rate = catalogue.GetFieldText("INS_RATE");
    info->SetText(fnLogRate, rate + " sec.");
    const double interval = ParseDecimal(rate);
    // Flags a rate below one second. The same limit decides further down whether the rows get time
    // stamps.
    AddNumber(data, CParamDef(13), interval < 1.0 ? 1.0 : 0.0);
    AddNumber(data, CParamDef(4), interval);
    const std::string detector = TrimBlanks(catalogue.GetFieldText("INS_DETECT"));
    data.AddTotalText(CParamDef(5), std::make_unique<CText>(detector));
    const Settings s = ReadSettings(catalogue, info, catalogue.GetFieldText("INS_RANGE"));
    data.AddTotalText(CParamDef(6, s.w), std::make_unique<CText>(TrimBlanks(catalogue.GetFieldText("INS_FILTER"))));
    data.AddTotalText(CParamDef(7, s.peak), std::make_unique<CText>(TrimBlanks(catalogue.GetFieldText("INS_PEAK_F"))));
    AddNumber(data, CParamDef(9), s.low);
    AddNumber(data, CParamDef(10), s.high);

    // The second and third columns, by the first word their name holds.
    struct Word {
        const char* text;
        CParamDef def;
    };
    // The order matters, since the search stops at the first entry found inside the name. The
    // result points into these arrays, so they have to outlive the creation of the columns.
    const Word second[] = {
        {"LT5", CParamDef(20, s.w, s.det, s.bt, s.band)},
        {"LT3", CParamDef(19, s.w, s.det, s.bt, s.band)},
        {"MaxL", CParamDef(17, s.w, s.det, s.bt, s.band)},
        {"MinL", CParamDef(18, s.w, s.det, s.bt, s.band)},
        {"MaxP", CParamDef(14, s.peak, 1, s.bt, s.band)},
        {"L5", CParamDef(22, 5.0, s.w, s.det, s.bt, s.band)},
        {"L10", CParamDef(22, 10.0, s.w, s.det, s.bt, s.band)},
    };
    const Word third[] = {
        {"MaxL", CParamDef(17, s.w, s.det, s.bt, s.band)},
        {"MaxP", CParamDef(14, s.peak, 1)},
        {"L90", CParamDef(22, 90.0, s.w, s.det, s.bt, s.band)},
        {"L95", CParamDef(22, 95.0, s.w, s.det, s.bt, s.band)},
    };
    // Returns the definition of the first listed word contained in the name, matching case, or
    // null for an empty or unknown name, in which case that column is left out.
    auto find = [](const std::string& name, const auto& words) -> const CParamDef* {
        if (name.empty())
            return nullptr;
        for (const Word& word : words)
            if (name.find(word.text) != std::string::npos)
                return &word.def;
        return nullptr;
    };
    const CParamDef* secondDef = find(catalogue.GetFieldText("PARAM2"), second);
    const CParamDef* thirdDef = find(catalogue.GetFieldText("PARAM3"), third);

    // The defaults have to be loaded before the lookups can find the lists. A list that is not
    // found stays null, and each later use tests for that.
    data.GetMarkerMap().LoadDefaults();
    CMarkerList *pauses = nullptr, *overloads = nullptr, *excluded = nullptr;
    data.LookupMarkerList(midPause, pauses);
    data.LookupMarkerList(midOverload, overloads);
    data.LookupMarkerList(midExclude, excluded);
    if (excluded) {
        // The settings are changed in a local copy, so they take effect only once they are handed
        // back to the list.
        CMarkerSettings settings = excluded->GetSettings();
        settings.Set(LoadResourceString(IDS_EXCLUDE), 0, 0.0);
        excluded->SetSettings(settings);
    }

    CdBase values;
    // The name comes from the catalogue, so it is joined to the VALUES folder only if it is a
    // plain file name. Otherwise the path stays empty and the conversion ends without trying to
    // open anything.
    const bool plain = IsPlainDownloadName(valuesName);
    const fs::path valuesPath =
        plain ? ResolveInFolder(ResolveInFolder(fs::path(path).parent_path(), "VALUES"), valuesName) : fs::path();
    if (!plain || !values.Open(valuesPath.string()) || values.GetRecordCount() == 0) {
        // The document exists by now, so giving up has to delete it.
        delete doc;
        return nullptr;
    }
    std::int32_t count = static_cast<std::int32_t>(values.GetRecordCount());
    // A pause on the first record makes no row, so it is taken off here to agree with the loop
    // that skips it: 10 records beginning with one pause give a count of 9.
    if (values.IsFieldTrue("PAUSE"))
        --count;
    std::unique_ptr<platform::Progress> progress = platform::CurrentPrompts().BeginProgress(
        LoadResourceString(IDS_CONVERTING) + " 3711 #" + std::to_string(record) + ":", false);
    if (progress)
        progress->SetRange(0, count - 1);
    AddNumber(data, CParamDef(12), count);
    // From one second upwards the rows carry their own times. Faster rows get no stamp series, and
    // their times follow from the row number and the interval.
    const bool stamped = interval >= 1.0;
    CParamDesc* stamps = stamped ? data.AddParam(CParamDef(2), pkHistory, pskDateTime) : nullptr;
    struct Column {
        const char* field;
        CParamDesc* series;
    };
    // The first column is added whatever its name and uses detector code 1 instead of the one read
    // from the catalogue. The other two depend on the names recognised above. PARAM2 and PARAM3
    // hold names in the catalogue but levels in the values table.
    std::vector<Column> columns{{"PARAM1", data.AddParam(CParamDef(15, s.w, 1, s.bt, s.band), pkHistory, pskNumber)}};
    if (secondDef)
        columns.push_back({"PARAM2", data.AddParam(*secondDef, pkHistory, pskNumber)});
    if (thirdDef)
        columns.push_back({"PARAM3", data.AddParam(*thirdDef, pkHistory, pskNumber)});

    // Sized once for the expected rows. The loop leaves before i reaches count, which keeps the
    // indexing inside the vector.
    std::vector<CZRTime> times(static_cast<std::size_t>(std::max(count, 0)));
    std::int32_t i = 0;
    std::int32_t previous = 0;
    do {
        if (i >= count)
            break;
        if (progress)
            progress->SetPosition(i + 1);
        const bool pause = values.IsFieldTrue("PAUSE");
        // In a do-while loop, continue goes to the NextRecord test, so the table still advances
        // while i stays at 0.
        if (pause && i == 0)
            continue;
        if (stamps) {
            const std::int32_t t = values.GetFieldTime("TIME");
            // The field holds only a time of day, so a value smaller than the one before means a
            // new day: 23:59:50 followed by 00:00:00 moves start on by one day, and this row and
            // those after it get the later date.
            if (t < previous)
                start += kDay;
            times[static_cast<std::size_t>(i)] = start + CZRTimeSpan(t, 0);
            data.SetHistoryDateTime(stamps, CDateTime(times[static_cast<std::size_t>(i)]), i);
            previous = t;
        }
        for (const Column& c : columns) {
            const double level = values.GetFieldDouble(c.field);
            // Levels below 20 and all levels of a pause row are stored as -327. The row is still
            // written, so the series, the stamps and the marker ranges keep sharing one index.
            data.SetHistoryNumber(c.series, level >= 20.0 && !pause ? level : -327.0, i);
        }
        if (pause && pauses)
            pauses->Insert(CRange(i, i));
        if (values.IsFieldTrue("OVERLOAD") && overloads)
            overloads->Insert(CRange(i, i));
        if (values.IsFieldTrue("EXCLUDED") && excluded)
            excluded->Insert(CRange(i, i));
        ++i;
    } while (values.NextRecord());
    values.Close();
    const std::int32_t rows = i;
    if (rows < count - 1) {
        delete doc;
        return nullptr;
    }
    progress.reset();
    if (stamps && rows >= 1) {
        if (pauses && pauses->GetCount() > 0) {
            // With pauses, rows no longer last equally long, so each gets its length from the gap
            // to the next stamp, and the last one gets the interval. Stamps at 12:00:00, 12:00:10
            // and 12:05:10 with a 10 second interval give 10, 300 and 10.
            CParamDesc* lengths = data.AddParam(CParamDef(28), pkHistory, pskNumber);
            for (std::int32_t j = 0; j + 1 < count; ++j)
                data.SetHistoryNumber(
                    lengths, (times[j + 1] - times[j]).GetTotalMilliseconds() * 0.001, j);
            data.SetHistoryNumber(lengths, interval, count - 1);
        }
        const CZRTime t0 = times.front(), tN = times[static_cast<std::size_t>(count - 1)];
        data.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(t0));
        info->SetTime(fnStartTime, t0);
        info->SetTime(fnEndTime, tN + CZRTimeSpan(interval));
        if (tN > t0)
            info->SetTimeSpan(fnElapsedTime, tN - t0);
    } else {
        // Reached for rates below one second, or when no row was kept, so there are no stamps to
        // take the times from. At an interval of 0.125, 200 rows last 25 seconds. A negative rate
        // counts as zero.
        data.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(start));
        info->SetTime(fnStartTime, start);
        // Rows shorter than a second last one interval each; otherwise one row's 100 ms.
        const CZRTimeSpan duration(stamped ? rows * 0.1 : rows * std::max(interval, 0.0));
        info->SetTimeSpan(fnElapsedTime, duration);
        info->SetTime(fnEndTime, start + duration);
    }
    return doc;
}

// Makes one total document for each catalogue record and returns the last one. A record of another
// category ends the run with a message and a null result, even after earlier records were
// converted.
CInstrumentDoc* ConvertTabulatorOverall(CZRViewCollection* collection, const std::string& path,
                                        bool* reported, bool namesInCapitals)
{
    if (!collection)
        return nullptr;
    CdBase catalogue;
    if (!catalogue.Open(path) || catalogue.GetRecordCount() == 0)
        return nullptr;
    struct Result {
        const char* field;
        int kind; // 0 peak, 1 with det, 2 with detector 1, 3 A-weighted exposure, 4 percentile
        // Used for kinds 1 and 2 only; the other kinds have their number written into the
        // definition built below.
        int id;
        double percentile;
    };
    static const Result kResults[] = {
        {"MAX_P", 0, 14, 0}, {"MIN_L", 1, 18, 0}, {"MAX_L", 1, 17, 0}, {"LEQ", 2, 15, 0},  {"SEL", 2, 16, 0},
        {"LEPD", 2, 21, 0},  {"LEXD", 2, 21, 0},  {"LTM3", 1, 19, 0},  {"LTM5", 1, 20, 0}, {"LAE", 3, 16, 0},
        {"L1", 4, 22, 1.0},  {"L5", 4, 22, 5.0},  {"L10", 4, 22, 10.0}, {"L50", 4, 22, 50.0}, {"L90", 4, 22, 90.0},
        {"L95", 4, 22, 95.0}, {"L99", 4, 22, 99.0},
    };
    CInstrumentDoc* last = nullptr;
    catalogue.GoToRecord(1);
    do {
        if (catalogue.GetFieldText("CATEGORY") != "OVERALL ") {
            Refuse(ShownPath(path, namesInCapitals), reported);
            return nullptr;
        }
        const std::uint32_t number = catalogue.GetCurrentRecord();
        auto* doc = new CTotalDoc(3, collection, "Record " + std::to_string(number));
        // Each record gets its own header, which is why this path takes none from the caller.
        auto* info = new CMeasurementInfo();
        doc->SetMeasurementInfo(info);
        collection->SetModifiedFlag(true);
        info->InstrumentCode = 2;
        info->ApplicationCode = 2;
        info->SetText(fnInstrument, LoadResourceString(IDS_SLM_6105));
        info->SetText(fnApplication, LoadResourceString(IDS_OVERALL));
        CInstrumentData& data = *doc->GetInstrumentData();
        last = doc;
        const Settings s = ReadSettings(catalogue, info, TrimBlanks(catalogue.GetFieldText("INS_RANGE")));
        AddNumber(data, CParamDef(9), s.low);
        AddNumber(data, CParamDef(10), s.high);
        data.AddTotalText(CParamDef(6), std::make_unique<CText>(TrimBlanks(catalogue.GetFieldText("INS_FILTER"))));

        const std::string time = catalogue.GetFieldText("START_TIME");
        // The time is cut out at fixed positions, two digits each at 0, 3 and 6: "09:15:30" adds 9
        // hours, 15 minutes and 30 seconds to the date.
        const CZRTime start = catalogue.GetFieldDate("START_DATE") +
                              CZRTimeSpan(0, LeadingInt(TextAt(time, 0, 2)), LeadingInt(TextAt(time, 3, 2)),
                                          LeadingInt(TextAt(time, 6, 2)), 0);
        data.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(start));
        info->SetTime(fnStartTime, start);
        const std::string elapsedText = catalogue.GetFieldText("ELAP_TIME");
        // Here the hours take four digits, which moves minutes and seconds to positions 5 and 8:
        // "0012:34:56" is 45296 seconds.
        const CZRTimeSpan elapsed(0, LeadingInt(TextAt(elapsedText, 0, 4)), LeadingInt(TextAt(elapsedText, 5, 2)),
                                  LeadingInt(TextAt(elapsedText, 8, 2)), 0);
        AddNumber(data, CParamDef(28), elapsed.GetTotalSeconds());
        info->SetTimeSpan(fnElapsedTime, elapsed);
        info->SetTime(fnEndTime, start + elapsed);
        AddNumber(data, CParamDef(24), ParseDecimal(catalogue.GetFieldText("PAUSES")));
        AddNumber(data, CParamDef(27), ParseDecimal(catalogue.GetFieldText("OVERLD_PCT")));

        for (const Result& r : kResults) {
            double value = 0;
            // A blank field and the value -99.9 both count as no result and add no total, whereas
            // a reading of exactly zero is kept and stored as -327.
            if (!catalogue.GetFieldDoubleIfSet(r.field, value) || value == -99.9)
                continue;
            if (value == 0.0)
                value = -327.0;
            // Kind 3 fixes the weighting at 2, the code ReadSettings gives for A, whatever filter
            // the record names. Kinds 0, 2 and 3 use detector code 1, while kinds 1 and 4 take the
            // detector that was read.
            const CParamDef def = r.kind == 0   ? CParamDef(14, s.peak, 1)
                                  : r.kind == 1 ? CParamDef(r.id, s.w, s.det, s.bt, s.band)
                                  : r.kind == 2 ? CParamDef(r.id, s.w, 1, s.bt, s.band)
                                  : r.kind == 3 ? CParamDef(16, 2, 1, s.bt, s.band)
                                                : CParamDef(22, r.percentile, s.w, s.det, s.bt, s.band);
            AddNumber(data, def, value);
        }
        const std::string te = catalogue.GetFieldText("TE");
        // An unset exposure time is eight blanks, tested before trimming so that no total is made
        // from an empty text.
        if (te != "        ")
            AddNumber(data, CParamDef(23), TabulatorExposureSeconds(TrimBlanks(te)));
    } while (catalogue.NextRecord());
    catalogue.Close();
    return last;
}

namespace {

CInstrumentDoc* ConvertLoggedRecord(ConvertRequest& request)
{
    return ConvertTabulatorLogged(request.collection, request.path, request.record, request.info,
                                  &request.reported, request.namesInCapitals);
}

// Passes on neither the record number nor the header of the request, because the whole catalogue
// is converted.
CInstrumentDoc* ConvertOverallCatalogue(ConvertRequest& request)
{
    return ConvertTabulatorOverall(request.collection, request.path, &request.reported,
                                   request.namesInCapitals);
}

// Constructing these objects during static initialisation does the registering, so nothing here
// has to call the two functions above. The strings are the names the converters are registered
// under.
const RegisterConverter kRegisteredLogged("3711 LOGGED", &ConvertLoggedRecord);
const RegisterConverter kRegisteredOverall("3711 OVERALL", &ConvertOverallCatalogue);

} // namespace
