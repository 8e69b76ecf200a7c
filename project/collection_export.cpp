/*
 * Turns the children of a collection into a table and runs the export command around it. The
 * children are gathered with their data and headers, then searched for the optional columns the
 * table needs, and that one Columns value steers both the header row and the measurement rows.
 * WriteHeaderRow and WriteMeasurementRow must therefore emit cells in the same order under the
 * same conditions, or values land under the wrong heading. The command asks for a path, opens a
 * writer, fills and closes it, and turns a file exception into a message. It does not ask
 * CanExportCollection itself.
 */
#include "project/collection_export.h"

#include <cerrno>
#include <filesystem>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "app/export_to.h"
#include "app/utilities.h"
#include "platform/path_walk.h"
#include "platform/prompts.h"
#include "platform/replace_file.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/measurement_info.h"
#include "project/message_text.h"
#include "project/param_def.h"
#include "project/param_desc.h"
#include "project/view_collection.h"
#include "values/number.h"
#include "values/zr_time_span.h"

namespace {

constexpr unsigned IDS_START_DATE = 574;
constexpr unsigned IDS_START_TIME = 568;
constexpr unsigned IDS_ELAPSED_TIME = 520;
constexpr unsigned IDS_BANDWIDTH = 522;
constexpr unsigned IDS_RANGE = 521;
constexpr unsigned IDS_TIME = 526;
constexpr unsigned IDS_RMS = 179;
constexpr unsigned IDS_PEAK = 191;
constexpr unsigned IDS_YES = 195;
constexpr unsigned IDS_NO = 196;

constexpr std::int32_t kAnyBandType = 0;
constexpr std::int32_t kBroadbandType = 2;
constexpr std::int32_t kAnyBand = 1327;
constexpr std::int32_t kBroadband = -327;
constexpr double kNoPercentile = -327.0;
constexpr double kAnyPercentage = -1.0;

// The measurement header fields the table shows as texts, in column order.
constexpr std::int32_t kStartTimeField = 17;
// These six cells follow the start date and time, so their order must match the headings from
// elapsed time to peak in WriteHeaderRow.
constexpr std::int32_t kTextFields[] = {16, 19, 21, 10, 12, 13};
constexpr std::int32_t kShortMeterCode = 2;

const std::string kBlank = " ";

CParamDef AnyBand(std::int32_t id)
{
    return CParamDef(id, 0, 0, kAnyBandType, kAnyBand, kNoPercentile);
}

CParamDef Broadband(std::int32_t id)
{
    return CParamDef(id, 0, 0, kBroadbandType, kBroadband, kNoPercentile);
}

CParamDef Percentile(double percentage)
{
    return CParamDef(22, 0, 0, kAnyBandType, kAnyBand, percentage);
}

// Headings take their text from the broadband definition even for ids whose values the rows look
// up with AnyBand, such as 17 and 18.
std::string NameOf(std::int32_t id)
{
    return Broadband(id).GetName();
}

// Texts stay in one cell: a tab would start another one in both formats.
std::string OneCell(std::string text)
{
    for (char& c : text)
        if (c == '\t')
            c = ' ';
    return text;
}

// Borrowed pointers into the collection's tree, which must outlive the list. node is always set by
// MeasurementsOf; data and header may stay null.
struct Measurement {
    const CTreeItem* node = nullptr;
    const CInstrumentData* data = nullptr;
    const CMeasurementInfo* header = nullptr;

    // Null covers both a measurement without data and one without a matching total, so callers can
    // ask without checking data first.
    const CNumber* Total(const CParamDef& pattern) const
    {
        CNumber* value = nullptr;
        if (!data || !data->GetTotalNumber(pattern, value))
            return nullptr;
        return value;
    }
};

// An optional column belongs to the whole table: one measurement that needs it adds it for all
// rows, and the rows without the value fill the cell some other way.
struct Columns {
    bool has15 = false, has16 = false, has19 = false, has20 = false, has35 = false;
    bool shortMeter = false;
    bool exposure = false;
    // A set, so a percentage found in several measurements gives one column, and the columns come
    // in ascending order.
    std::set<double> percentiles;
};

std::vector<Measurement> MeasurementsOf(const CZRViewCollection& collection)
{
    std::vector<Measurement> list;
    for (CTreeItem* child = collection.GetFirstChild(); child; child = child->GetNextSibling()) {
        Measurement m;
        m.node = child;
        // A child of another class stays in the list without data: its row still shows the name
        // and whatever the collection's header offers.
        if (auto* doc = dynamic_cast<CInstrumentDoc*>(child)) {
            m.data = doc->GetInstrumentData();
            if (m.data)
                m.header = m.data->GetMeasurementInfo();
        }
        // The collection's header stands in for a measurement that has none of its own. The rows
        // still test for null afterwards.
        if (!m.header)
            m.header = collection.GetMeasurementInfo();
        list.push_back(m);
    }
    return list;
}

Columns FindColumns(const std::vector<Measurement>& measurements)
{
    Columns c;
    for (const Measurement& m : measurements) {
        // Pairs an id with the flag it sets. Once a flag is set, the lookup is skipped for the
        // remaining measurements.
        for (auto [id, flag] : {std::pair{19, &c.has19}, std::pair{20, &c.has20}, std::pair{15, &c.has15},
                                std::pair{16, &c.has16}, std::pair{35, &c.has35}})
            if (!*flag && m.Total(AnyBand(id)))
                *flag = true;
        if (!c.shortMeter && m.header && m.header->InstrumentCode == kShortMeterCode)
            c.shortMeter = true;
        // Judged with what has been found so far and never taken back, so the order of the
        // children counts: a short meter ahead of the first measurement with 19 or 20 brings the
        // exposure columns, while one that comes after it does not.
        if (c.shortMeter && !c.has19 && !c.has20)
            c.exposure = true;
        if (m.data) {
            std::vector<CParamDesc*> found;
            m.data->FindParams(CParamDef(22, 0, 0, kBroadbandType, kBroadband, kAnyPercentage),
                               CParamDesc::pkTotal, CParamDesc::pskNumber, found);
            // The percentage is read from each definition found; the pattern's own kAnyPercentage
            // never becomes a column.
            for (CParamDesc* p : found)
                c.percentiles.insert(p->GetDef().Percentile);
        }
    }
    return c;
}

void WriteHeaderRow(const Columns& c, CExportTo& writer)
{
    writer.SetHeaderRows(0);
    writer.WriteHeader("  ");
    for (unsigned id : {IDS_START_DATE, IDS_START_TIME, IDS_ELAPSED_TIME, IDS_BANDWIDTH, IDS_RANGE, IDS_TIME,
                        IDS_RMS, IDS_PEAK})
        writer.WriteHeader(LoadResourceString(id));
    for (std::int32_t id : {17, 18, 14})
        writer.WriteHeader(NameOf(id));
    if (c.has15)
        writer.WriteHeader(NameOf(15));
    // One flag governs two columns: 34 follows 35 and is never searched for on its own.
    if (c.has35) {
        writer.WriteHeader(NameOf(35));
        writer.WriteHeader(NameOf(34));
    }
    if (c.has19)
        writer.WriteHeader(NameOf(19));
    if (c.has20)
        writer.WriteHeader(NameOf(20));
    if (c.has16)
        writer.WriteHeader(NameOf(16));
    if (c.exposure) {
        writer.WriteHeader(NameOf(21));
        writer.WriteHeader(NameOf(23));
    }
    // The choice is made once for the table, not per row: a single short meter replaces column 26
    // by 27 and 24 for every measurement.
    if (c.shortMeter) {
        writer.WriteHeader(NameOf(27));
        writer.WriteHeader(NameOf(24));
    } else {
        writer.WriteHeader(NameOf(26));
    }
    for (double p : c.percentiles)
        writer.WriteHeader(CParamDef(22, 0, 0, kBroadbandType, kBroadband, p).GetName());
    writer.EndRow();
}

// A missing value still writes a cell; leaving it out would shift the rest of the row one column
// to the left.
void WriteLevelOrBlank(const CNumber* value, CExportTo& writer)
{
    if (value)
        writer.WriteLevel(CdBValue(value->m_value), 1);
    else
        writer.WriteText(kBlank);
}

void WriteNumberOrBlank(const CNumber* value, CExportTo& writer)
{
    if (value)
        writer.WriteDouble(value->m_value, 1);
    else
        writer.WriteText(kBlank);
}

// A duration in seconds as hours, minutes and seconds; a blank where it is no span.
void WriteDuration(const CNumber* value, CExportTo& writer)
{
    // The limit keeps the cast to a 32-bit integer in range. NaN needs the finite test, since it
    // would pass the comparison.
    if (!value || !std::isfinite(value->m_value) ||
        std::fabs(value->m_value) >= double(std::numeric_limits<std::int32_t>::max())) {
        writer.WriteText(kBlank);
        return;
    }
    // Truncation goes towards zero, so seconds and milliseconds carry the same sign: -1.25 gives
    // -1 and -250.
    const double whole = std::trunc(value->m_value);
    auto seconds = static_cast<std::int32_t>(whole);
    auto milliseconds = static_cast<std::int32_t>(std::round((value->m_value - whole) * 1000.0));
    // Rounding can fill a whole second: 59.9996 gives 59 and 1000, which becomes 60 and 0. The
    // limit above leaves room for this carry, as seconds is at most 2147483646 before it.
    if (milliseconds >= 1000 || milliseconds <= -1000) {
        seconds += milliseconds / 1000;
        milliseconds %= 1000;
    }
    writer.WriteText(CZRTimeSpan(seconds, milliseconds).Format("", 0));
}

void WriteMeasurementRow(const Measurement& m, const Columns& c, CExportTo& writer)
{
    writer.WriteText(OneCell(m.node->GetName()));

    CZRTime start;
    // A header may be there without a readable start time. Both cells are then blanked together,
    // because the date and the time each have a column.
    if (m.header && m.header->GetTime(kStartTimeField, start)) {
        writer.WriteDate(start);
        writer.WriteTime(start);
    } else {
        writer.WriteText(kBlank);
        writer.WriteText(kBlank);
    }
    // Without a header the six cells are written as empty texts, which keeps the level columns in
    // place.
    for (std::int32_t field : kTextFields)
        writer.WriteText(m.header ? OneCell(m.header->GetText(field)) : std::string());

    WriteLevelOrBlank(m.Total(AnyBand(17)), writer);
    WriteLevelOrBlank(m.Total(AnyBand(18)), writer);
    WriteLevelOrBlank(m.Total(Broadband(14)), writer);
    if (c.has15)
        WriteLevelOrBlank(m.Total(AnyBand(15)), writer);
    if (c.has35) {
        WriteLevelOrBlank(m.Total(AnyBand(35)), writer);
        // A measurement without a total for 34 gets the integer 3 here instead of a blank, also
        // when it has no 35 and the column exists because of another measurement.
        if (const CNumber* rate = m.Total(Broadband(34)))
            writer.WriteDouble(rate->m_value, 1);
        else
            writer.WriteInt(3);
    }
    if (c.has19)
        WriteLevelOrBlank(m.Total(AnyBand(19)), writer);
    if (c.has20)
        WriteLevelOrBlank(m.Total(AnyBand(20)), writer);
    if (c.has16)
        WriteLevelOrBlank(m.Total(AnyBand(16)), writer);
    if (c.exposure) {
        WriteLevelOrBlank(m.Total(AnyBand(21)), writer);
        WriteDuration(m.Total(Broadband(23)), writer);
    }
    if (c.shortMeter) {
        WriteNumberOrBlank(m.Total(Broadband(27)), writer);
        WriteNumberOrBlank(m.Total(Broadband(24)), writer);
    } else {
        const CNumber* overloads = m.Total(Broadband(26));
        // The value is either a number to show, from 0 upwards, or a code: -1 shows the yes text
        // and -2 the no text. Another negative value, such as -3, and a missing total leave a
        // blank.
        if (overloads && overloads->m_value >= 0.0)
            writer.WriteDouble(overloads->m_value, 1);
        else if (overloads && overloads->m_value == -1.0)
            writer.WriteText(LoadResourceString(IDS_YES));
        else if (overloads && overloads->m_value == -2.0)
            writer.WriteText(LoadResourceString(IDS_NO));
        else
            writer.WriteText(kBlank);
    }
    // Walks the same sorted set as the header row, so each value meets its heading. A measurement
    // lacking one of the percentages gets a blank there.
    for (double p : c.percentiles)
        WriteLevelOrBlank(m.Total(Percentile(p)), writer);
    writer.EndRow();
}

constexpr const char* kBehindAnotherUsersLink = "a folder on its path lies behind a link of another user";

unsigned FileErrorStringId(platform::FileException::Cause cause)
{
    switch (cause) {
    case platform::FileException::accessDenied:
        return 1032;
    case platform::FileException::tooManyOpenFiles:
        return 1033;
    case platform::FileException::sharingViolation:
        return 1034;
    case platform::FileException::diskFull:
        return 1039;
    case platform::FileException::fileNotFound:
    case platform::FileException::badPath:
    case platform::FileException::invalidFile:
    case platform::FileException::directoryFull:
    case platform::FileException::hardIO:
    case platform::FileException::lockViolation:
        // The text id is computed from the cause's number, so renumbering the Cause enumeration
        // would select other messages.
        return 61728 + unsigned(cause);
    default:
        return 61729;
    }
}

} // namespace

bool CanExportCollection(const CZRViewCollection& collection)
{
    const CTreeItem* child = collection.GetFirstChild();
    if (!child)
        return false;
    for (; child; child = child->GetNextSibling()) {
        auto* doc = dynamic_cast<const CInstrumentDoc*>(child);
        // The cast gives null for a child of another class, and testing that first keeps
        // GetDocKind from being called on it. One unsuitable child refuses the whole collection.
        if (!doc || (doc->GetDocKind() != 3 && doc->GetDocKind() != 8))
            return false;
    }
    return true;
}

void WriteCollectionTable(const CZRViewCollection& collection, CExportTo& writer)
{
    const std::vector<Measurement> measurements = MeasurementsOf(collection);
    // The columns have to be settled over all measurements before the header row goes out, since
    // rows already written are not revisited.
    const Columns columns = FindColumns(measurements);
    WriteHeaderRow(columns, writer);
    for (const Measurement& m : measurements)
        WriteMeasurementRow(m, columns, writer);
}

// Tests run from particular system errors to general causes and the first match returns. A new
// special case must stand before the final lookup, which goes by the cause alone.
std::string ExportFileErrorMessage(const platform::FileException& error)
{
    // Causes the error's kind names wrongly are said in words, as a project's save says them: a file
    // marked immutable or append-only (EPERM, platform::ReplacingFile), a folder on the path that lies
    // behind a link another user could have put there (ELOOP).
    if (error.m_cause == platform::FileException::accessDenied &&
        (error.m_lOsError == EPERM || error.m_lOsError == ELOOP))
        return FormatMessageText("%1 cannot be written: ", error.m_strFileName) +
               (error.m_lOsError == EPERM ? platform::kMarkedUnchangeable : kBehindAnotherUsersLink) + ".";
    // A name the file's rename is refused as busy: something is mounted on it (the export never opens
    // the file it replaces, so no other program holding it answers so). And a name whose file another
    // took between the look and its use (EINVAL from the walk).
    if (error.m_lOsError == platform::kReplaceableInItsFolder)
        return FormatMessageText("%1 was not opened: ", error.m_strFileName) + platform::kNotOpenedSafely +
               ".";
    if (error.m_lOsError == EBUSY)
        return FormatMessageText("%1 cannot be replaced: ", error.m_strFileName) + platform::kMountedOnIt +
               ".";
    if (error.m_cause == platform::FileException::genericException && error.m_lOsError == EINVAL)
        return FormatMessageText("%1 cannot be written: ", error.m_strFileName) +
               platform::kTakenWhileWritten + ".";
    // An export always makes its file: a name the system does not find is a file that could not be
    // created, and why is told by its folder (a folder that is there may still take no new file, as
    // the system's own information folders do).
    if (error.m_cause == platform::FileException::fileNotFound && !error.m_strFileName.empty()) {
        const std::filesystem::path folder = std::filesystem::path(error.m_strFileName).parent_path();
        // With an error code the look at the folder does not throw while a failure is being
        // reported; a look that fails counts as a folder not found.
        std::error_code ec;
        // A bare name such as "table.txt" has an empty parent path, which means the current
        // directory.
        const bool folderThere = std::filesystem::is_directory(folder.empty() ? "." : folder, ec);
        return FormatMessageText(folderThere ? "%1 could not be created: its folder takes no new files."
                                             : "%1 could not be created: its folder was not found.",
                                 error.m_strFileName);
    }
    return FormatMessageText(LoadResourceString(FileErrorStringId(error.m_cause)), error.m_strFileName);
}

bool ExportCollectionToSpreadsheet(const CZRViewCollection& collection)
{
    const std::string answer = ExportFileDialog("");
    if (answer.size() < 2)
        return false;
    const bool openAfter = answer[0] == '*';
    const std::string path = answer.substr(1); // kept in its own case: file names are case-sensitive here

    // Owned here, so the writer is also freed when an exception other than FileException passes on
    // to the caller.
    std::unique_ptr<CExportTo> writer = CreateExportWriter(path);
    platform::FileException error(platform::FileException::none);
    try {
        // A refused open is reported through the argument. Throwing it sends it through the same
        // handler as a failed write.
        if (!writer->Open(path, error))
            throw error;
        WriteCollectionTable(collection, *writer);
        // Closed inside the try, so that a file exception raised while finishing the file is
        // reported as well and the command does not return true.
        writer->Close();
    } catch (const platform::FileException& e) {
        // Works on a copy because the caught exception is const; one that carries no name takes
        // the chosen path, so the message can name the file.
        platform::FileException named = e;
        if (named.m_strFileName.empty())
            named.m_strFileName = path;
        writer.reset(); // closes what is still open without further messages
        platform::CurrentPrompts().MessageBox(ExportFileErrorMessage(named), {},
                                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    // The writer is released before the desktop's application is asked to open the file.
    writer.reset();
    if (openAfter)
        OpenWithShell(path);
    return true;
}
