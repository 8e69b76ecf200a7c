/*
 * Converts one record of a main measurement table, together with the common-result and
 * distribution tables it names, into a document. ConvertWitnessTables copies the header into the
 * measurement info and a Measurement, puts the common-result table on the measurement's first
 * record, and passes both on: to ConvertSingle when NO_OF_MEAS is 1, otherwise to ConvertLogged.
 * ConvertSingle reads that one record as totals; ConvertLogged walks the following records into
 * histories and then derives a companion document of totals from them. Both rely on the table's
 * current position, so no other record may be visited between FindFirstRecord and the conversion.
 * The registration at the end makes the conversion available under its key.
 */
#include "import/convert_witness.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "app/utilities.h"
#include "convert/converter_registry.h"
#include "convert/file_names.h"
#include "derived/level_functions.h"
#include "derived/pseudo_spec_func.h"
#include "derived/statistic_functions.h"
#include "derived/total_spec_func.h"
#include "import/convert_qm4942.h"
#include "import/dbase.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/marker_calculate.h"
#include "project/marker_list.h"
#include "project/marker_map.h"
#include "project/marker_settings.h"
#include "project/measurement_info.h"
#include "project/param_def.h"
#include "project/param_desc.h"
#include "project/range.h"
#include "project/view_collection.h"
#include "values/date_time.h"
#include "values/db_value.h"
#include "values/number.h"
#include "values/text.h"

namespace fs = std::filesystem;

namespace {

constexpr auto pkTotal = CParamDesc::pkTotal;
constexpr auto pkHistory = CParamDesc::pkHistory;
constexpr auto pskNumber = CParamDesc::pskNumber;
constexpr auto pskStatistic = CParamDesc::pskStatistic;
constexpr auto pskSpectrum = CParamDesc::pskSpectrum;

// A common-result field and the identity of its value.
struct Result {
    const char* field;
    // Passed to CParamDef in this order. In the tables below freq 2 goes with the A fields, 4 with
    // the C and CL fields and 0 with values that have neither; time 2, 3 and 4 go with the endings
    // S, F and I, so LMAXCLF is 17, 4, 3.
    std::int32_t id, freq, time;
};

// Row by row, left column then right column.
constexpr Result kSingleResults[] = {
    {"OLOADPCT", 27, 0, 0},  {"ELAPS_TIME", 28, 0, 0}, {"NUMPEAKSA", 11, 2, 0}, {"NUMPAKCL", 11, 4, 0},
    {"LPEAKA", 14, 2, 1},    {"LPEAKCL", 14, 4, 1},    {"LEQA", 15, 2, 1},      {"LEQCL", 15, 4, 1},
    {"LIMPA", 15, 2, 4},     {"LIMPCL", 15, 4, 4},     {"LTM3AS", 19, 2, 2},    {"LTM3CLS", 19, 4, 2},
    {"LTM5AS", 20, 2, 2},    {"LTM5CLS", 20, 4, 2},    {"LMAXAS", 17, 2, 2},    {"LMAXCLS", 17, 4, 2},
    {"LMINAS", 18, 2, 2},    {"LMINCLS", 18, 4, 2},    {"LTM3AF", 19, 2, 3},    {"LTM3CLF", 19, 4, 3},
    {"LTM5AF", 20, 2, 3},    {"LTM5CLF", 20, 4, 3},    {"LMAXAF", 17, 2, 3},    {"LMAXCLF", 17, 4, 3},
    {"LMINAF", 18, 2, 3},    {"LMINCLF", 18, 4, 3},    {"LTM3AI", 19, 2, 4},    {"LTM3CLI", 19, 4, 4},
    {"LTM5AI", 20, 2, 4},    {"LTM5CLI", 20, 4, 4},    {"LMAXAI", 17, 2, 4},    {"LMAXCLI", 17, 4, 4},
    {"LMINAI", 18, 2, 4},    {"LMINCLI", 18, 4, 4},
};

// The histories of a logged measurement in their order (the Le history follows LEQA).
constexpr Result kLoggedResults[] = {
    {"OLOADPCT", 27, 0, 0},  {"ELAPS_TIME", 28, 0, 0}, {"NUMPEAKSA", 11, 2, 0}, {"NUMPAKCL", 11, 4, 0},
    {"LPEAKA", 14, 2, 1},    {"LPEAKCL", 14, 4, 1},    {"LEQA", 15, 2, 1},      {"LEQCL", 15, 4, 1},
    {"LIMPA", 15, 2, 4},     {"LIMPCL", 15, 4, 4},     {"LTM3AS", 19, 2, 2},    {"LTM3CLS", 19, 4, 2},
    {"LTM3AF", 19, 2, 3},    {"LTM3CLF", 19, 4, 3},    {"LTM3AI", 19, 2, 4},    {"LTM3CLI", 19, 4, 4},
    {"LTM5AS", 20, 2, 2},    {"LTM5CLS", 20, 4, 2},    {"LTM5AF", 20, 2, 3},    {"LTM5CLF", 20, 4, 3},
    {"LTM5AI", 20, 2, 4},    {"LTM5CLI", 20, 4, 4},    {"LMAXAS", 17, 2, 2},    {"LMAXCLS", 17, 4, 2},
    {"LMINAS", 18, 2, 2},    {"LMINCLS", 18, 4, 2},    {"LMAXAF", 17, 2, 3},    {"LMAXCLF", 17, 4, 3},
    {"LMINAF", 18, 2, 3},    {"LMINCLF", 18, 4, 3},    {"LMAXAI", 17, 2, 4},    {"LMAXCLI", 17, 4, 4},
    {"LMINAI", 18, 2, 4},    {"LMINCLI", 18, 4, 4},
};

// Endings appended to LEQ, LMIN and LMAX to form the field names. A band's index is its position
// here plus firstBand, so the order must stay ascending and the first entry must agree with the
// 31.5 Hz given to BandIndexFromFrequency.
constexpr const char* kOctaves[9] = {"_31HZ", "_63HZ", "_125HZ", "_250HZ", "_500HZ",
                                     "_1KHZ", "_2KHZ", "_4KHZ",  "_8KHZ"};
// The same for third octaves, starting at the 16 Hz band. The spellings are field names, as in
// "_1K2HZ", and must not be tidied.
constexpr const char* kThirds[30] = {"_16HZ",  "_20HZ",  "_25HZ",  "_31HZ",  "_40HZ",  "_50HZ",  "_63HZ",  "_80HZ",
                                     "_100HZ", "_125HZ", "_160HZ", "_200HZ", "_250HZ", "_315HZ", "_400HZ", "_500HZ",
                                     "_630HZ", "_800HZ", "_1KHZ",  "_1K2HZ", "_1K6HZ", "_2KHZ",  "_2K5HZ", "_3K1HZ",
                                     "_4KHZ",  "_5KHZ",  "_6K3HZ", "_8KHZ",  "_10KHZ", "_12KHZ"};

// Only the first letter counts: C gives 4, L gives 6, and everything else, an empty text included,
// falls back to 2.
std::int32_t WeightingWord(const std::string& text)
{
    return !text.empty() && text[0] == 'C' ? 4 : !text.empty() && text[0] == 'L' ? 6 : 2;
}

// Only a leading F gives 3; an empty text or another letter gives 2, the same value as the default
// in Measurement.
std::int32_t DetectorWord(const std::string& text)
{
    return !text.empty() && text[0] == 'F' ? 3 : 2;
}

std::string LevelText(double level)
{
    return CdBValue(level).Format(true);
}

// A date field plus a time field.
CZRTime DateAndTime(const CdBase& table, const char* date, const char* time)
{
    return table.GetFieldDate(date) + CZRTimeSpan(static_cast<double>(table.GetFieldTime(time)));
}

// The setting of the measurement shared by both conversions.
struct Measurement {
    // The number of result sets the main table announces, and the key that ties the records of the
    // other tables to this measurement.
    std::int32_t n = 0, measId = 0;
    bool thirds = false;
    // The pair w and d describes the band values, ws and ds the broadband distribution. The band
    // type is 3 for octaves and 4 for third octaves, and firstBand is the index of the lowest band
    // in that type.
    std::int32_t w = 2, d = 2, ws = 2, ds = 2, bandType = 3, firstBand = 0;
    // The upper limit means something only when hasUpper is set; otherwise it is 0 and no
    // parameter is made from it.
    double lower = 0, upper = 0;
    bool hasUpper = false;
    CZRTime start, end;
    // Seconds between start and end of the first common-result record; it decides which of the 3
    // and 5 second values a logged measurement gets.
    double T = 0;
    // The two file names are kept as the main table holds them; OpenInValues trims and tests them
    // when they are used.
    std::string valuesFolder, bbFile, obFile;
    std::vector<const char*> bandNames() const
    {
        return thirds ? std::vector<const char*>(std::begin(kThirds), std::end(kThirds))
                      : std::vector<const char*>(std::begin(kOctaves), std::end(kOctaves));
    }
};

// Lets the converters report a position without testing for a bar themselves. The bar lives as
// long as this object, which ConvertWitnessTables holds until the conversion returns.
struct Progress {
    std::unique_ptr<platform::Progress> bar;
    void Position(std::int32_t p)
    {
        if (bar)
            bar->SetPosition(p);
    }
};

// The first record of a measurement in a common-result table, as a scan from record 1 finds it. A
// table of many measurements is walked once: the first record of every measurement is kept for the
// table (known by its path, size and modification time) until another table is asked for.
bool FindFirstRecord(CdBase& table, std::int32_t measId)
{
    struct Index {
        std::string path;
        std::uintmax_t size = 0;
        fs::file_time_type time{};
        std::unordered_map<std::int32_t, std::uint32_t> first;
    };
    // Kept between calls, so converting many measurements from one table costs one scan. It holds
    // a single table: switching between two tables scans again at each switch.
    static Index index;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(table.GetPath(), ec);
    // The time is asked for only if the size could be read; a second call would overwrite the
    // first error in ec.
    const fs::file_time_type time = ec ? fs::file_time_type{} : fs::last_write_time(table.GetPath(), ec);
    // Without size and time the kept index can't be checked against the file, so the table itself
    // is searched.
    if (ec)
        return table.FindRecord("MEAS_ID", measId);
    if (index.path != table.GetPath() || index.size != size || index.time != time) {
        // Replacing the whole index also empties the map, so no record numbers of the previous
        // table survive. For a table without records the map stays empty and every lookup fails.
        index = Index{table.GetPath(), size, time, {}};
        if (table.GetRecordCount() > 0) {
            table.GoToRecord(1);
            // emplace leaves an existing key alone, which is what keeps the first record: if
            // measurement 7 has records 3, 4 and 5, the map holds 3.
            do
                index.first.emplace(table.GetFieldInt("MEAS_ID"), table.GetCurrentRecord());
            while (table.NextRecord());
        }
    }
    const auto found = index.first.find(measId);
    if (found == index.first.end())
        return false;
    // The scan or an earlier user may have left the table anywhere, so it is moved in any case.
    // Success is reported only if the table really stands on the record, since the callers go on
    // reading from there.
    table.GoToRecord(found->second);
    return table.GetCurrentRecord() == found->second;
}

// A table named in the main table: a plain name (no separator, "." or "..") inside the values folder.
bool OpenInValues(CdBase& table, const Measurement& m, const std::string& name)
{
    const std::string plain = TrimBlanks(name);
    // The name is tested before it is joined to the folder, so a refused name never becomes a
    // path. The caller sees the same false for a refused name and for a table that does not open.
    return IsPlainDownloadName(plain) && table.Open(ResolveInFolder(m.valuesFolder, plain).string());
}

// Gives the companion document the range limits and weighting texts that ConvertWitnessTables
// gives the main one. The upper limit is left out, not stored as 0, when the range has none.
void AddFirstTotals(CInstrumentData* data, const Measurement& m)
{
    data->AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(m.lower));
    if (m.hasUpper)
        data->AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(m.upper));
    data->AddTotalText(CParamDef(6, 2, 0), std::make_unique<CText>("A"));
    data->AddTotalText(CParamDef(6, 4, 0), std::make_unique<CText>("C"));
}

// Expects the results table to stand on the measurement's only set and never moves it. All values
// become totals of the one document; a distribution table that can't be opened costs only its own
// parameters.
void ConvertSingle(CInstrumentData* data, CdBase& results, const Measurement& m, Progress& progress)
{
    progress.Position(10);
    // Filled from ELAPS_TIME, which stands before LEQA in the table, so it is set by the time the
    // Le function takes it as a source. Reordering the rows would hand over null.
    CParamDesc* elapsed = nullptr;
    for (const Result& r : kSingleResults) {
        CParamDesc* p = data->AddTotalNumber(CParamDef(r.id, r.freq, r.time),
                                             std::make_unique<CNumber>(results.GetFieldDouble(r.field)));
        if (r.id == 28)
            elapsed = p;
        // Only LEQA matches these three values; LEQCL differs in freq and LIMPA in time.
        if (r.id == 15 && r.freq == 2 && r.time == 1 && p) {
            CLeTotal le;
            data->AddFunctionParam(CParamDef(16, 2, 1), pkTotal, pskNumber, le, p, elapsed);
        }
    }
    progress.Position(20);
    const std::int32_t seq = results.GetFieldInt("SEQ_NUMBER");
    {
        CdBase broad;
        if (OpenInValues(broad, m, m.bbFile)) {
            // The field counts from 0 while records count from 1, so a stored 0 means record 1.
            std::uint32_t at = static_cast<std::uint32_t>(results.GetFieldInt("BBFIRSTREC") + 1);
            // The 0 after the sequence number selects the broadband distribution; the band
            // distributions further down are asked for with 1 for the first band.
            if (CParamDesc* d = CConvertQM4942::ReadTableStatistic(
                    data, broad, at, m.measId, seq, 0, results.GetFieldDouble("BBRANSTART"),
                    results.GetFieldDouble("BBRANWIDTH"), results.GetFieldInt("NUMLEVCNTS"), 0.01,
                    CParamDef(22, m.ws, m.ds), true, nullptr, 0)) {
                // The Ln function needs a distribution as its source, so it is added only when one
                // was read.
                CGetLnValue ln;
                data->AddFunctionParam(CParamDef(22, -1.0, m.ws, m.ds, 2, -327), pkTotal, pskNumber, ln, d);
            }
        }
    }
    progress.Position(40);
    // The three spectra carry -327 where the single band values carry their band index. They are
    // added without a source parameter, ahead of the band values.
    for (const CParamDef& def : {CParamDef(15, m.w, 1, m.bandType, -327), CParamDef(18, m.w, m.d, m.bandType, -327),
                                 CParamDef(17, m.w, m.d, m.bandType, -327)}) {
        CTotalSpecFunc spectrum;
        data->AddFunctionParam(def, pkTotal, pskSpectrum, spectrum);
    }
    CdBase bands;
    // Remembered because it decides twice: whether the Ln spectrum exists, and whether each band's
    // distribution is read in the loop.
    const bool bandsOpen = OpenInValues(bands, m, m.obFile);
    if (bandsOpen) {
        CTotalSpecFunc spectrum;
        data->AddFunctionParam(CParamDef(22, -1.0, m.w, m.d, m.bandType, -327), pkTotal, pskSpectrum, spectrum);
    }
    progress.Position(60);
    const auto names = m.bandNames();
    std::uint32_t at = static_cast<std::uint32_t>(results.GetFieldInt("OBFIRSTREC") + 1);
    for (std::size_t b = 0; b < names.size(); ++b) {
        // The bands share the last 40 steps in whole numbers: with 9 octaves, b = 4 gives 60 + 160
        // / 9 = 77.
        progress.Position(static_cast<std::int32_t>(60 + 40 * b / names.size()));
        // Turns the position in the name table into the band index used in the parameter
        // definitions.
        const std::int32_t i = m.firstBand + static_cast<std::int32_t>(b);
        const std::string name = names[b];
        data->AddTotalNumber(CParamDef(15, m.w, 1, m.bandType, i),
                             std::make_unique<CNumber>(results.GetFieldDouble("LEQ" + name)));
        data->AddTotalNumber(CParamDef(18, m.w, m.d, m.bandType, i),
                             std::make_unique<CNumber>(results.GetFieldDouble("LMIN" + name)));
        data->AddTotalNumber(CParamDef(17, m.w, m.d, m.bandType, i),
                             std::make_unique<CNumber>(results.GetFieldDouble("LMAX" + name)));
        if (bandsOpen) {
            if (CParamDesc* d = CConvertQM4942::ReadTableStatistic(
                    data, bands, at, m.measId, seq, static_cast<std::int32_t>(b + 1),
                    results.GetFieldDouble("OB_CSTART"), results.GetFieldDouble("OB_CWIDTH"),
                    results.GetFieldInt("OB_NUMCNT"), 0.05, CParamDef(22, m.w, m.d, m.bandType, i), true, nullptr,
                    0)) {
                CGetLnValue ln;
                data->AddFunctionParam(CParamDef(22, -1.0, m.w, m.d, m.bandType, i), pkTotal, pskNumber, ln, d);
            }
        }
    }
    progress.Position(100);
}

// Expects the results table on the measurement's first set and moves it forward. The parameters
// are all created first, then filled set by set, and the totals come last because they are
// computed from the finished histories. Only the profile is returned; the companion is created
// with the same collection.
CInstrumentDoc* ConvertLogged(CZRViewCollection* collection, CMeasurementInfo* info, CInstrumentDoc* profile,
                              CdBase& results, const Measurement& m, Progress& progress)
{
    CInstrumentData* data = profile->GetInstrumentData();
    // Every history holds one element per result set, at most as many as the table has records (sets
    // the table does not hold stay unset).
    const std::int32_t n =
        static_cast<std::int32_t>(std::min<std::int64_t>(std::max(m.n, 0), results.GetRecordCount()));
    // With 600 sets announced and 450 records in the table this is 450. A negative count becomes
    // 0, and the loop over the sets is then skipped.
    data->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(n));
    // 1. The histories.
    std::vector<std::pair<const Result*, CParamDesc*>> series;
    CParamDesc* elapsed = nullptr;
    for (const Result& r : kLoggedResults) {
        // Three and five second values are left out when T is shorter than that: at 4 seconds the
        // id 19 histories are made and the id 20 ones are not. The totals later find no history
        // for these and skip them too.
        if ((r.id == 19 && m.T < 3.0) || (r.id == 20 && m.T < 5.0))
            continue;
        CParamDesc* p = data->AddParam(CParamDef(r.id, r.freq, r.time), pkHistory, pskNumber);
        series.emplace_back(&r, p);
        if (r.id == 28)
            elapsed = p;
        // As in the single conversion, ELAPS_TIME comes before LEQA in the table, so elapsed is
        // already set here.
        if (r.id == 15 && r.freq == 2 && r.time == 1) {
            CLeHistory le;
            data->AddFunctionParam(CParamDef(16, 2, 1), pkHistory, pskNumber, le, p, elapsed);
        }
    }
    // Tested as text because 0 is a valid first position and must count as present. The first set
    // decides for the whole measurement, since the histories are created before the other records
    // are read.
    const bool broadStats = !TrimBlanks(results.GetFieldText("BBFIRSTREC")).empty();
    CParamDesc* broad = nullptr;
    if (broadStats) {
        broad = data->AddParam(CParamDef(22, m.ws, m.ds), pkHistory, pskStatistic);
        CGetLnHistory ln;
        data->AddFunctionParam(CParamDef(22, -1.0, m.ws, m.ds, 2, -327), pkHistory, pskNumber, ln, broad);
    }
    for (const CParamDef& def : {CParamDef(15, m.w, 1, m.bandType, -327), CParamDef(18, m.w, m.d, m.bandType, -327),
                                 CParamDef(17, m.w, m.d, m.bandType, -327)}) {
        CPseudoSpecFunc spectrum;
        data->AddFunctionParam(def, pkHistory, pskSpectrum, spectrum);
    }
    const auto names = m.bandNames();
    const bool bandStats = !TrimBlanks(results.GetFieldText("OBFIRSTREC")).empty();
    struct Band {
        // stat stays null unless the measurement has band distributions, and then it is set for
        // every band; the code below tests one band for all of them.
        CParamDesc *leq, *min, *max, *stat = nullptr;
        std::string leqField, minField, maxField; // the band's fields, named once for every set
    };
    std::vector<Band> bands;
    for (std::size_t b = 0; b < names.size(); ++b) {
        const std::int32_t i = m.firstBand + static_cast<std::int32_t>(b);
        Band band{data->AddParam(CParamDef(15, m.w, 1, m.bandType, i), pkHistory, pskNumber),
                  data->AddParam(CParamDef(18, m.w, m.d, m.bandType, i), pkHistory, pskNumber),
                  data->AddParam(CParamDef(17, m.w, m.d, m.bandType, i), pkHistory, pskNumber),
                  nullptr,
                  std::string("LEQ") + names[b],
                  std::string("LMIN") + names[b],
                  std::string("LMAX") + names[b]};
        bands.push_back(std::move(band));
    }
    // The band distributions follow every band's levels.
    if (bandStats) {
        for (std::size_t b = 0; b < bands.size(); ++b) {
            const std::int32_t i = m.firstBand + static_cast<std::int32_t>(b);
            bands[b].stat = data->AddParam(CParamDef(22, m.w, m.d, m.bandType, i), pkHistory, pskStatistic);
        }
        CGetLnHistory ln;
        // Added once, after the loop, and without a source parameter, while the broadband
        // counterpart above names its distribution.
        data->AddFunctionParam(CParamDef(22, -1.0, m.w, m.d, m.bandType, -100), pkHistory, pskNumber, ln);
    }
    // 2. Markers.
    CMarkerMap& markerMap = data->GetMarkerMap();
    // Must come before the GetList calls, which look the lists up in this map. Each returned
    // pointer is tested before use, so a list that is not there only loses its markers.
    markerMap.LoadDefaults();
    CMarkerList* pauses = markerMap.GetList(midPause);
    CMarkerList* overloads = markerMap.GetList(midOverload);
    CMarkerList* excluded = markerMap.GetList(midExclude);
    if (excluded) {
        // This is a copy, so the new name takes effect only through SetSettings.
        CMarkerSettings settings = excluded->GetSettings();
        settings.Set(LoadResourceString(371), 0, 0.0);
        excluded->SetSettings(settings);
    }
    // 3. The distribution tables.
    CdBase broadTable, bandTable;
    // The table is opened only if the field was not blank. If opening fails the histories remain,
    // without values, and the conversion goes on.
    const bool broadOpen = broad && OpenInValues(broadTable, m, m.bbFile);
    const bool bandOpen = bandStats && OpenInValues(bandTable, m, m.obFile);
    // Both start positions are read here because the loop below moves the results table off the
    // first set. As in the single conversion, 1 is added to get from a count from 0 to a record
    // number.
    std::uint32_t broadAt = static_cast<std::uint32_t>(results.GetFieldInt("BBFIRSTREC") + 1);
    std::uint32_t bandAt = static_cast<std::uint32_t>(results.GetFieldInt("OBFIRSTREC") + 1);
    // 4. One element per result set.
    for (std::int32_t y = 0; y < n; ++y) {
        progress.Position(y + 1);
        for (const auto& [r, p] : series)
            data->SetHistoryNumber(p, results.GetFieldDouble(r->field), y);
        // A marker covers exactly the set it comes from: at y = 12 the range is 12 to 12. The
        // pauses and exclusions below follow the same rule.
        if (results.GetFieldDouble("OLOADPCT") > 0 && overloads)
            overloads->Insert(CRange(y, y));
        if (results.GetFieldDouble("NUM_PAUSES") > 0 && pauses)
            pauses->Insert(CRange(y, y));
        if (results.GetFieldDouble("EXCLUDED") > 0 && excluded)
            excluded->Insert(CRange(y, y));
        const std::int32_t seq = results.GetFieldInt("SEQ_NUMBER");
        // Unlike the single conversion, the call is given the existing history and the element to
        // fill.
        if (broadOpen)
            CConvertQM4942::ReadTableStatistic(data, broadTable, broadAt, m.measId, seq, 0,
                                               results.GetFieldDouble("BBRANSTART"), results.GetFieldDouble("BBRANWIDTH"),
                                               results.GetFieldInt("NUMLEVCNTS"), 0.01, CParamDef(22, m.ws, m.ds), false,
                                               broad, y);
        for (std::size_t b = 0; b < bands.size(); ++b) {
            data->SetHistoryNumber(bands[b].leq, results.GetFieldDouble(bands[b].leqField), y);
            data->SetHistoryNumber(bands[b].min, results.GetFieldDouble(bands[b].minField), y);
            data->SetHistoryNumber(bands[b].max, results.GetFieldDouble(bands[b].maxField), y);
            // bandOpen implies bandStats, so every stat was assigned from AddParam before its
            // definition is asked for here.
            if (bandOpen)
                CConvertQM4942::ReadTableStatistic(
                    data, bandTable, bandAt, m.measId, seq, static_cast<std::int32_t>(b + 1),
                    results.GetFieldDouble("OB_CSTART"), results.GetFieldDouble("OB_CWIDTH"),
                    results.GetFieldInt("OB_NUMCNT"), 0.05, bands[b].stat->GetDef(), false, bands[b].stat, y);
        }
        // The sets of a measurement must lie together in the table: the walk ends at the first
        // record with another MEAS_ID. If 10 sets are expected and the id changes after 6,
        // elements 0 to 5 are filled. NextRecord is tested first, so no field is read after the
        // last record.
        if (!results.NextRecord() || results.GetFieldInt("MEAS_ID") != m.measId)
            break;
    }
    broadTable.Close();
    bandTable.Close();
    // The totals are taken over the sets no marker list excludes: the whole measurement without the
    // ranges of the lists whose function is to exclude.
    CMarkerList counted(0);
    // Stays null when the data has no index range, and the totals then get no restriction.
    // Otherwise it points to counted, which must therefore live until the last total is made.
    const CMarkerList* over = nullptr;
    if (std::int32_t first = 0, last = -1; data->GetIndexRange(first, last) && first <= last) {
        // Collects the excluded ranges, which the next line turns into their opposite. With sets 0
        // to 9 and 3 to 4 excluded, counted first holds 3 to 4 and afterwards 0 to 2 and 5 to 9.
        data->GetMarkerMap().Combine(mfExclude, counted, first, last, 0.0);
        CMarkerCalculate(first, last, counted).Complement();
        over = &counted;
    }
    // 7. The companion.
    auto* companion = new CTotalDoc(15, collection, LoadResourceString(336));
    // Both documents are given the same info, so the header is filled in only once.
    companion->SetMeasurementInfo(info);
    CInstrumentData* target = companion->GetInstrumentData();
    AddFirstTotals(target, m);
    target->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(m.start));
    target->AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(m.T));
    target->AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(1.0));
    // 8. Derived totals.
    auto find = [&](const CParamDef& def) -> CParamDesc* { return data->FindExact(def, pkHistory, pskNumber); };
    // Condenses one history of the profile into a total of the companion, choosing the combining
    // function by the parameter's id. Returns null if there is no such history, which lets the
    // calls below list every combination without asking which ones exist.
    auto total = [&](const CParamDef& def) -> CParamDesc* {
        CParamDesc* h = find(def);
        if (!h)
            return nullptr;
        switch (def.ParamID) {
        case 28: {
            CGetElapsedTime f;
            return CConvertQM4942::AddTotalFromHistory(h, nullptr, f, data, target, over);
        }
        // The overload percentage and the levels in the default case are combined together with
        // the elapsed times of the sets. Sums, maxima and minima pass null, as durations have no
        // bearing on them.
        case 27: {
            COverloadAdd f;
            return CConvertQM4942::AddTotalFromHistory(h, elapsed, f, data, target, over);
        }
        case 11: {
            CAddNumbers f;
            return CConvertQM4942::AddTotalFromHistory(h, nullptr, f, data, target, over);
        }
        case 14:
        case 17: {
            CMaxFunction f;
            return CConvertQM4942::AddTotalFromHistory(h, nullptr, f, data, target, over);
        }
        case 18: {
            CMinFunction f;
            return CConvertQM4942::AddTotalFromHistory(h, nullptr, f, data, target, over);
        }
        // Reached by the ids 15, 19 and 20, whose levels can't simply be added or averaged as
        // numbers.
        default: {
            CDoseAddFunction f(3);
            return CConvertQM4942::AddTotalFromHistory(h, elapsed, f, data, target, over);
        }
        }
    };
    // Made first because the Le total below takes it as a source.
    CParamDesc* elapsedTotal = total(CParamDef(28));
    total(CParamDef(27));
    total(CParamDef(11, 2, 0));
    total(CParamDef(11, 4, 0));
    total(CParamDef(14, 2, 1));
    total(CParamDef(14, 4, 1));
    // The companion's Le is a function of the combined Leq and the total elapsed time; the Le
    // history of the profile is not condensed.
    if (CParamDesc* leq = total(CParamDef(15, 2, 1))) {
        CLeTotal le;
        target->AddFunctionParam(CParamDef(16, 2, 1), pkTotal, pskNumber, le, leq, elapsedTotal);
    }
    total(CParamDef(15, 4, 1));
    total(CParamDef(15, 2, 4));
    total(CParamDef(15, 4, 4));
    // Runs through 3 x 4 x 2 = 24 combinations. Those for ids 19 and 20 that were left out for a
    // short T return null here.
    for (std::int32_t det : {2, 3, 4})
        for (std::int32_t id : {19, 20, 17, 18})
            for (std::int32_t fw : {2, 4})
                total(CParamDef(id, fw, det));
    if (broad) {
        CGetStatistic statistic(1);
        if (CParamDesc* d = CConvertQM4942::AddTotalStatisticFromHistory(broad, statistic, data, target, over)) {
            CGetLnValue ln;
            target->AddFunctionParam(CParamDef(22, -1.0, m.ws, m.ds, 2, -327), pkTotal, pskNumber, ln, d);
        }
    }
    if (!bands.empty()) {
        for (const CParamDef& def :
             {CParamDef(15, m.w, 1, m.bandType, -327), CParamDef(18, m.w, m.d, m.bandType, -327),
              CParamDef(17, m.w, m.d, m.bandType, -327)}) {
            CTotalSpecFunc spectrum;
            target->AddFunctionParam(def, pkTotal, pskSpectrum, spectrum);
        }
        // The first band stands for all, as the distributions were created for every band or for
        // none.
        if (bands.front().stat) {
            CTotalSpecFunc spectrum;
            target->AddFunctionParam(CParamDef(22, -1.0, m.w, m.d, m.bandType, -327), pkTotal, pskSpectrum, spectrum);
        }
    }
    // The definitions must equal those the histories were created with, because the lookup is
    // exact; a changed weighting, detector or band index would silently drop the total.
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const std::int32_t i = m.firstBand + static_cast<std::int32_t>(b);
        total(CParamDef(15, m.w, 1, m.bandType, i));
        total(CParamDef(18, m.w, m.d, m.bandType, i));
        total(CParamDef(17, m.w, m.d, m.bandType, i));
        if (bands[b].stat) {
            CGetStatistic statistic(1);
            if (CParamDesc* d =
                    CConvertQM4942::AddTotalStatisticFromHistory(bands[b].stat, statistic, data, target, over)) {
                CGetLnValue ln;
                target->AddFunctionParam(CParamDef(22, -1.0, m.w, m.d, m.bandType, i), pkTotal, pskNumber, ln, d);
            }
        }
    }
    return profile;
}

} // namespace

// Splits a range text at its first '-'. Without one the whole text is the lower limit. The result
// is always true, so callers must look at hasUpper to learn whether there is an upper limit.
bool ParseWitnessRange(const std::string& text, double& lower, double& upper, bool& hasUpper)
{
    const std::size_t dash = text.find('-');
    lower = ParseDecimal(text.substr(0, dash == std::string::npos ? text.size() : dash));
    hasUpper = false;
    upper = 0;
    if (dash == std::string::npos)
        return true;
    const std::size_t dpos = text.find('d');
    // The upper limit ends two characters before the first 'd'; none unless that lies after the '-'.
    if (dpos == std::string::npos || dpos < dash + 2)
        return true;
    // The test above keeps this length from going below 0, which would wrap to a huge unsigned
    // number. In "30-110 dB" the dash is at 2 and the d at 7, so 7 - 1 - 3 = 3 characters are
    // taken: "110".
    upper = ParseDecimal(text.substr(dash + 1, dpos - 1 - (dash + 1)));
    hasUpper = true;
    return true;
}

// Returns null if an argument is missing, the main table does not open, the record does not exist,
// the module is unknown or the common results are not found. Only the last case shows a message,
// and by then info has already been filled.
CInstrumentDoc* ConvertWitnessTables(CZRViewCollection* collection, const std::string& path, std::uint32_t record,
                                     CMeasurementInfo* info)
{
    if (!collection || !info)
        return nullptr;
    Measurement m;
    // 1. and 2. The main table's record and its module.
    m.valuesFolder = ResolveInFolder(fs::path(path).parent_path(), "values").string();
    CdBase main;
    if (!main.Open(path))
        return nullptr;
    main.GoToRecord(record);
    // Records count from 1, so 0 is refused outright; a number past the end shows in the table not
    // standing where it was sent.
    if (record == 0 || main.GetCurrentRecord() != record)
        return nullptr;
    const std::string version = main.GetFieldText("QM_VER");
    // The module name may stand anywhere in the version text, and the first match in this order
    // wins: a text containing QM4941 but not QM4942 gives 4. 0 means none was found and ends the
    // conversion before a document exists.
    const std::int32_t application = version.find("QM4942") != std::string::npos   ? 5
                                     : version.find("QM4941") != std::string::npos ? 4
                                     : version.find("QM4950") != std::string::npos ? 8
                                                                                    : 0;
    if (application == 0)
        return nullptr;
    // 3. and 4. Progress and the document.
    m.n = main.GetFieldInt("NO_OF_MEAS");
    Progress progress;
    progress.bar = platform::CurrentPrompts().BeginProgress(
        LoadResourceString(405) + " #" + std::to_string(record) + ":", false);
    CInstrumentDoc* doc = nullptr;
    // Exactly one set makes a document of totals; every other count, 0 included, makes a profile.
    // The same test at the end picks the converter and must stay in step with this one.
    if (m.n == 1) {
        if (progress.bar)
            progress.bar->SetRange(0, 100);
        doc = new CTotalDoc(15, collection, LoadResourceString(336));
    } else {
        if (progress.bar)
            progress.bar->SetRange(0, std::max(m.n - 1, 0));
        doc = new CProfileDoc(14, collection, LoadResourceString(337), 136, 136);
    }
    doc->SetMeasurementInfo(info);
    CInstrumentData* data = doc->GetInstrumentData();
    // 5. to 7. The header.
    info->InstrumentCode = 1;
    info->ApplicationCode = application;
    info->SetText(fnInstrument, "6150");
    info->SetText(fnApplication, version);
    info->SetText(fnLocation, main.GetFieldText("LOCATN_ID"));
    info->SetText(fnOperator, main.GetFieldText("OPERATOR"));
    info->SetText(fnSiteName, main.GetFieldText("ID_TEXT"));
    info->SetText(fnKeywords, main.GetFieldText("KEY_WORD"));
    info->SetText(fnInstrumentSerial, main.GetFieldText("SNUMB_6150"));
    info->SetText(fnMicrophoneSerial, main.GetFieldText("SNUMB_MIC"));
    const std::string input = main.GetFieldText("INPUTSOURC");
    // A blank stands in for an empty field, matches none of the letters and so gives an empty
    // text.
    const char in = input.empty() ? ' ' : input[0];
    info->SetText(fnInput, in == 'A' ? LoadResourceString(312)
                           : in == 'D' || in == 'N' ? LoadResourceString(313)
                           : in == 'M'              ? LoadResourceString(311)
                                                    : std::string());
    const std::int32_t volts = main.GetFieldInt("MICPOLVOLT");
    info->SetText(fnPolarisationVoltage, volts == 0 ? LoadResourceString(316)
                                         : volts == 200 ? LoadResourceString(317)
                                                        : std::string());
    const std::int32_t incidence = main.GetFieldInt("SNDINCCORR");
    info->SetText(fnSICorrection, incidence == 0 ? LoadResourceString(314)
                                  : incidence == 1 ? LoadResourceString(315)
                                                   : std::string());
    info->SetText(fnPeaksOver, LevelText(main.GetFieldDouble("PEAK_LEVEL")));
    const CZRTime calibrated = main.GetFieldDate("CALIB_DATE");
    // A year up to 1980 counts as no calibration date, and the calibration time is then not set.
    if (calibrated.GetYear() > 1980)
        info->SetTime(fnCalibrationTime, DateAndTime(main, "CALIB_DATE", "CALIB_TIME"));
    info->SetText(fnCalibrationLevel, LevelText(main.GetFieldDouble("CALIBLEVEL")));
    info->SetText(fnSensitivity, LevelText(main.GetFieldDouble("OVERALLCOR")));
    const std::string windscreen = main.GetFieldText("WQ7731");
    info->SetText(fnMicrophoneType, LoadResourceString(!windscreen.empty() && windscreen[0] == 'Z' ? 318 : 319));
    std::string range = main.GetFieldText("RANGE");
    // Drops leading blanks. For a text of blanks only the search returns npos, which min cuts to
    // the size, leaving an empty range.
    range.erase(0, std::min(range.size(), range.find_first_not_of(' ')));
    info->SetText(fnRange, range);
    // The limits also stay in m, from where AddFirstTotals copies them into a logged measurement's
    // companion.
    ParseWitnessRange(range, m.lower, m.upper, m.hasUpper);
    data->AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(m.lower));
    if (m.hasUpper)
        data->AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(m.upper));
    m.thirds = main.IsFieldTrue("OCTAVE3");
    info->SetText(fnBandwidth, LoadResourceString(m.thirds ? 194 : 193));
    info->SetText(12, main.GetFieldText("FW_BBMEAS"));
    data->AddTotalText(CParamDef(6, 2, 0), std::make_unique<CText>("A"));
    data->AddTotalText(CParamDef(6, 4, 0), std::make_unique<CText>("C"));
    info->SetText(fnStatisticFrequency, main.GetFieldText("FW_OBMEAS"));
    info->SetText(13, main.GetFieldText("FW_BBSTAT"));
    info->SetText(11, main.GetFieldText("TW_BBSTAT"));
    info->SetText(fnStatisticTime, main.GetFieldText("TW_OBMEAS"));
    info->SetText(10, "S F I");
    // The band values take weighting and detector from the OBMEAS fields and the broadband
    // distribution from the BBSTAT fields; mixing them up would file values under the wrong
    // definition.
    m.w = WeightingWord(main.GetFieldText("FW_OBMEAS"));
    m.ws = WeightingWord(main.GetFieldText("FW_BBSTAT"));
    m.ds = DetectorWord(main.GetFieldText("TW_BBSTAT"));
    m.d = DetectorWord(main.GetFieldText("TW_OBMEAS"));
    // These header times go into info only. The document's start and duration are taken from the
    // common-result record further down.
    const CZRTime headerStart = DateAndTime(main, "START_DATE", "START_TIME");
    const CZRTime headerEnd = DateAndTime(main, "END_DATE", "END_TIME");
    info->SetTime(fnStartTime, headerStart);
    info->SetTime(fnEndTime, headerEnd);
    info->SetTimeSpan(fnElapsedTime, headerEnd - headerStart);
    // 8. The other tables' names.
    m.measId = main.GetFieldInt("MEAS_ID");
    const std::string crFile = main.GetFieldText("CRFILENAME");
    m.bbFile = main.GetFieldText("BBFILENAME");
    m.obFile = main.GetFieldText("OBFILENAME");
    // Everything needed from the main record has been copied by now, so the table can be closed
    // before the others are opened.
    main.Close();
    // 9. The common-result record.
    CdBase results;
    // When both calls succeed the table stands on the measurement's first set, which the code
    // below and both converters rely on.
    if (!OpenInValues(results, m, crFile) || !FindFirstRecord(results, m.measId)) {
        std::string text = LoadResourceString(1031);
        if (const std::size_t at = text.find("%1"); at != std::string::npos)
            text.replace(at, 2, TrimBlanks(crFile));
        platform::CurrentPrompts().MessageBox(text, {}, platform::MB_OK);
        // The document was created before this table was tried, and the caller gets only null, so
        // it has to be deleted here.
        delete doc;
        return nullptr;
    }
    // 10. and 11. Times and bands.
    m.start = DateAndTime(results, "START_DATE", "START_TIME");
    m.end = DateAndTime(results, "END_DATE", "END_TIME");
    // Milliseconds become seconds: 90500 gives 90.5.
    m.T = static_cast<double>((m.end - m.start).GetTotalMilliseconds()) * 0.001;
    data->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(m.start));
    data->AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(m.T));
    data->AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(1.0));
    m.bandType = m.thirds ? 4 : 3;
    // The frequency must be that of the first entry in the name table for this band type, or every
    // band would be stored under a shifted index.
    m.firstBand = BandIndexFromFrequency(m.thirds ? 16.0 : 31.5, m.bandType);
    // 12.
    if (m.n == 1) {
        ConvertSingle(data, results, m, progress);
        return doc;
    }
    return ConvertLogged(collection, info, doc, results, m, progress);
}

// Uses no state of the object; it only makes the conversion reachable as a member.
CInstrumentDoc* CConvertQM4942::ConvertTables(CZRViewCollection* collection, const std::string& path,
                                              std::uint32_t record, CMeasurementInfo* info)
{
    return ConvertWitnessTables(collection, path, record, info);
}

namespace {

// Adapts the conversion to the signature the registry calls, unpacking the request into separate
// arguments.
CInstrumentDoc* ConvertWitnessRecord(ConvertRequest& request)
{
    CConvertQM4942 converter;
    return converter.ConvertTables(request.collection, request.path, request.record, request.info);
}

// Constructed during static initialisation with the key and the function. Nothing here calls
// ConvertWitnessRecord by name, so removing this unused-looking constant would cut the conversion
// off.
const RegisterConverter kRegistered("3712", &ConvertWitnessRecord);

} // namespace
