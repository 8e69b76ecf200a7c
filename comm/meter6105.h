// The 6105 sound level meter: its text dialogue over a cable or a modem, and the two result files
// made from its listings ("6105.L_R" of the logged results, "6105.ALL" of the overall results).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/analyser6150.h"

namespace meter6105 {

// ---- the result files (pure text work; out is the file's text so far)

// "05 Jan 2001" or "\"05 Jan 2001\"" → "20010105"; an unknown month name gives month 3.
std::string FormatDate6105(std::string_view text);
// Field n (from 1) of a listing line; a request past the last comma gives the last field.
std::string GetCsvField(std::string line, int n);
// The first line of text (which keeps what follows it); an empty text gives 26 ">".
std::string NextLine(std::string& text);
// key, ",", the value without its leading blanks, "\n".
void WriteKeyValue(std::string_view key, std::string_view value, std::string& out);
// Drops a leading double quote, then a last line feed, carriage return and double quote.
std::string StripQuotes(std::string text);
// One sample line of the logged listing; false when a data line has the wrong shape.
bool ConvertLoggedLine(std::string_view line, std::string& out, int& counter);
// The records of the overall listing.
void ConvertOverallResults(std::string& out, const std::string& text);

// The header steps and samples of a logged listing, line by line.
class LoggedListing {
public:
    // memoryBytes and freeSeconds from the meter's "VER" and "FREE" answers; cable: whether a rate
    // of 0 gives no samples to expect (a cable connection) or counts as 0.1 s.
    LoggedListing(long long memoryBytes, long long freeSeconds, bool cable)
        : m_memory(memoryBytes), m_free(freeSeconds), m_cable(cable)
    {
    }
    // Takes one line (its carriage return kept); false when a sample line has the wrong shape.
    bool Line(std::string_view line, std::string& out);
    // The progress: the end of its range (E + 10, set by the parameter line, else 10) and position.
    long long RangeEnd() const { return m_expected + 10; }
    long long Position() const;
    double Rate() const { return m_rate; }

private:
    long long m_memory, m_free;
    bool m_cable;
    int m_step = 0;
    double m_rate = 0;
    long long m_expected = 0;
    int m_counter = 0;
};

// The memory size in bytes from a "VER" answer (third line "LOGGING MEMORY: M"), and the free log
// time in seconds from a "FREE" answer ("FREE LOG (HHH:MM): H:N"); 0 when not found.
long long MemoryBytes(std::string_view verAnswer);
long long FreeSeconds(std::string_view freeAnswer);

// The record list of an overall-results file: one entry per record (number, date, time, elapsed
// time and levels).
std::vector<std::string> OverallEntries(std::string_view fileText);
// The overall-results file with the tagged records only (entries from 0), separated by ">" lines and
// ended by "[EOF]".
std::string KeepTaggedRecords(std::string text, std::size_t entries, const std::vector<bool>& tagged);

// ---- the dialogue

// Fetches the listing the command names ("PRINT L_R" logged results, "PRINT ALL" overall results)
// over a cable ("ASK6105") into path. 1 when the file holds the result; 0 after a failure or a
// cancel (any message has been shown).
int Download6105(C6150Session& session, std::string_view command, const std::filesystem::path& path);
// The same through the modem (logged results only), restarting the meter's autolog when asked.
int Download6105ByModem(C6150Session& session, std::string_view command, const std::filesystem::path& path,
                        bool restartAutolog);
// The dialogue on the session's open channel (tests).
int Run6105(C6150Session& session, std::string_view command, const std::filesystem::path& path, bool modem,
            bool restartAutolog);
// The wait cursor of the modem road: shown (true) only while the meter is quietened, hidden (false)
// after. The window layer installs it; without one nothing shows. Returns the one it replaces.
using WaitCursorShower = std::function<void(bool shown)>;
WaitCursorShower SetQuieteningCursor(WaitCursorShower shower);

// What a result file's first line (up to 100 characters) says.
enum class ResultCheck { Good, Fail, NoData, Unreadable };
ResultCheck CheckResultFile(const std::filesystem::path& path, bool emptyIsFail);

} // namespace meter6105
