/*
 * Fetches printouts from three meter models over serial lines by typing commands at their prompts,
 * and turns the received text into lists for display. For the 6104, Connect6104 returns the
 * directory text, DirectoryEntries splits it, and Fetch6104Files uses the same open channel to
 * store the chosen entries, with LineProgress estimating their length. FetchRecords does the whole
 * job for the 6117 and 6119 in one call; PrintoutRecords and TaggedRecords then work on the text
 * alone. In both fetches a pause without a further line marks the end of a listing.
 */
#include "comm/meter_printout.h"

#include <cstdlib>

#include "app/main_app.h"
#include "comm/busy_wait.h"
#include "comm/local_files.h"
#include "comm/serial_link.h"
#include "platform/prompts.h"

namespace meters {

using comm6150::Text;

namespace {
bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::int32_t SharedInt(const char* section, const char* entry, std::int32_t def)
{
    return GetMainApp().GetProfileInt(section, entry, def, true, false);
}

// A start past the end gives an empty text, where substr would throw; short lines rely on this.
std::string Sub(std::string_view s, std::size_t pos, std::size_t n)
{
    return pos >= s.size() ? std::string() : std::string(s.substr(pos, n));
}

// Opens the port of a section's "COM Port"; false after message 693.
bool Open(C6150Session& s, const char* section, std::int32_t rate, const std::array<int, 5>& settings)
{
    const int port = SharedInt(section, "COM Port", 2) - 1;
    comm6150::ClosePort(s);
    s.owned = comm6150::OpenChannel(port, rate, settings);
    if (!s.owned) {
        ShowCommError(PortOpenFailureText(port), "");
        return false;
    }
    s.channel = s.owned.get();
    return true;
}

void Write(C6150Session& s, std::string_view bytes, std::uint32_t wait = 0)
{
    s.channel->RawWrite(bytes);
    if (wait)
        BusyWait(wait);
}

int ReadUntil(C6150Session& s, std::string& text, int size, int timeout, const char* terminator)
{
    return s.channel->RawReadUntil(text, size, timeout, terminator);
}

// A meter that never stops sending lines is cut off after this many.
constexpr long kMaxLines = 1000000;
// A meter that keeps asking for "Stop" is given up after this many tries.
constexpr int kMaxStops = 5;
} // namespace

// ---- 6104

std::string Connect6104(C6150Session& s)
{
    if (!Open(s, "ASK6104", SharedInt("ASK6104", "Baud Rate", 9600), {1, 1, 0, 0, 1}))
        return "FAIL";
    Write(s, "\x19", 500);
    Write(s, "R", 500);
    Write(s, "\r", 1000);
    s.channel->SendBreak(1000);
    std::string text;
    // The result of the read is not used: the text decides, so a time-out shows up as a missing
    // monitor name.
    ReadUntil(s, text, 200, 5000, ":");
    if (!Contains(text, "6104 MONITOR")) {
        ShowCommError(Text(703), "");
        return "FAIL";
    }
    BusyWait(2000);
    // Clears what the first monitor still sent, so that the next read sees the answer to "P".
    s.channel->RawFlushInput();
    Write(s, "\r", 500);
    Write(s, "P", 500);
    Write(s, "\r");
    ReadUntil(s, text, 200, 8000, "> ");
    if (!Contains(text, "QM4821 MODULE MONITOR")) {
        ShowCommError(Text(704), "");
        return "FAIL";
    }
    Write(s, "D", 500);
    Write(s, "\r");
    ReadUntil(s, text, 9999, 10000, "> ");
    // One second try, after a fresh prompt and a cleared input. If it fails too, the caller gets
    // "FAIL" without a message from here.
    if (!Contains(text, "DIRECTORY")) {
        BusyWait(1000);
        Write(s, "\r", 2000);
        s.channel->RawFlushInput();
        Write(s, "D", 500);
        Write(s, "\r");
        ReadUntil(s, text, 9999, 10000, "> ");
    }
    return Contains(text, "DIRECTORY") ? text : "FAIL";
}

std::vector<std::string> DirectoryEntries(std::string_view text)
{
    std::vector<std::string> entries;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        // Drops the character before the line feed, the carriage return of a "\r\n" ending. A last
        // line without a line feed is kept whole.
        if (lf != std::string_view::npos && !line.empty())
            line.remove_suffix(1);
        entries.push_back(Sub(line, 6, std::string_view::npos));
        if (lf == std::string_view::npos)
            break;
        text.remove_prefix(lf + 1);
    }
    // The first two lines are not entries; blank lines count towards the two. The min keeps the
    // erase within a shorter list.
    entries.erase(entries.begin(), entries.begin() + std::min<std::size_t>(2, entries.size()));
    return entries;
}

// "  RUN1, 12" gives "RUN1". With nothing but blanks, find_first_not_of returns npos and erase
// empties the name.
std::string EntryName(std::string_view entry)
{
    std::string name(entry.substr(0, entry.find(',')));
    name.erase(0, name.find_first_not_of(' '));
    return name;
}

// Estimates the number of lines from two header lines and returns true when the estimate changed,
// so that the caller sets the range anew. Counting starts with the line after the one that made
// the estimate positive. "VALUES, 1200" followed by "FORMAT 2" gives 1200 / 3 + 9 = 409.
bool LineProgress::Line(std::string_view line)
{
    if (m_expected > 0)
        ++m_count;
    if (line.size() > 1 && line.find("VALUES", 1) != std::string_view::npos) {
        const std::size_t comma = line.rfind(',');
        std::string number = comma == std::string_view::npos ? std::string() : std::string(line.substr(comma + 1));
        number.erase(0, number.find_first_not_of(' '));
        const std::size_t blank = number.find(' ');
        // Without a blank behind it the number runs to the end of the line.
        number = number.substr(0, blank);
        // An empty or non-numeric text gives 0, which leaves the counting off.
        m_expected = std::strtoll(number.c_str(), nullptr, 10);
        if (m_expected < 0)
            m_expected = 0;
        return true;
    }
    if (Contains(line, "FORMAT")) {
        const std::size_t blank = line.find(' ');
        // Finds the first character behind the blanks that follow the line's first word; without
        // one, f is zero and no division takes place.
        const std::size_t at = blank == std::string_view::npos ? blank : line.find_first_not_of(' ', blank);
        const char f = at == std::string_view::npos ? '\0' : line[at];
        if (f == '1')
            m_expected /= 4;
        else if (f == '2' || f == '4')
            m_expected /= 3;
        else if (f == '3' || f == '5')
            m_expected /= 2;
        m_expected += 9;
        return true;
    }
    return false;
}

Fetch6104Report Fetch6104Files(C6150Session& s, const std::vector<std::string>& entries,
                               const std::function<void(const std::string&)>& status,
                               const std::function<void(std::size_t)>& done)
{
    Fetch6104Report report;
    std::unique_ptr<platform::Progress> progress = platform::CurrentPrompts().BeginTransferProgress(Text(691), false);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // However the entry ends, the caller hears that it is finished.
        struct Finished {
            const std::function<void(std::size_t)>& done;
            std::size_t index;
            ~Finished()
            {
                if (done)
                    done(index);
            }
        } finished{done, index};
        const std::string name = EntryName(entries[index]);
        if (status)
            status(Text(683) + name);
        progress->SetText(Text(683) + name);
        if (!comm6150::IsPlainName(name)) {
            // Nothing has been sent for this entry yet, so the next one can start from the same
            // prompt.
            report.skipped.push_back(name);
            continue;
        }
        const std::filesystem::path local = s.downloadDir / (name + ".821");
        platform::FileInFolder out;
        if (!comm6150::BeginLocalFile(out, local)) {
            report.skipped.push_back(name + ".821");
            continue;
        }
        Write(s, "\r", 1000);
        s.channel->RawFlushInput();
        Write(s, "S", 500);
        Write(s, "F", 500);
        // The name is typed one character at a time with half a second after each, so eight
        // characters take four seconds.
        for (char c : name)
            Write(s, std::string(1, c), 500);
        // Drops what came back while typing; the return that starts the listing follows only then,
        // so the echo stays out of the file.
        s.channel->RawFlushInput();
        Write(s, "\r");
        LineProgress lines;
        std::string line;
        long count = 0;
        bool cut = false;
        // Two seconds without a complete line end the file.
        while (ReadUntil(s, line, 200, 2000, "\r\n") == 0) {
            if (++count > kMaxLines) {
                cut = true;
                break;
            }
            out.Write(line + '\n');
            // The range is set again after each header line that changes the estimate. The values
            // are capped because they are 64 bits wide and the progress takes 32.
            if (lines.Line(line))
                progress->SetRange(0, static_cast<std::int32_t>(std::min<long long>(lines.Expected(), INT32_MAX)));
            if (lines.Expected() > 0)
                progress->SetPosition(static_cast<std::int32_t>(std::min<long long>(lines.Count(), INT32_MAX)));
        }
        // A file cut off at the bound is not the meter's whole file: it is left out, as one that
        // cannot be stored.
        if (cut)
            out.Discard();
        if (!cut && out.Commit())
            report.fileList += name + ".821 ";
        else
            report.skipped.push_back(name + ".821");
    }
    // The same three writes that open Connect6104, sent once after the last entry, also when
    // entries were skipped.
    Write(s, "\x19", 500);
    Write(s, "R", 500);
    Write(s, "\r", 1000);
    if (!report.skipped.empty()) {
        std::string names;
        for (const std::string& name : report.skipped)
            names += "\n" + name;
        platform::CurrentPrompts().MessageBox("These files from the 6104 could not be stored on this computer:" + names,
                                              "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }
    return report;
}

// ---- 6117 and 6119

int FetchRecords(C6150Session& s, int model, const std::filesystem::path& path)
{
    // The file is begun before the port is opened, so a path that cannot be written ends the call
    // before anything is sent to the meter.
    const bool m6119 = model == 6119;
    platform::FileInFolder file;
    if (!comm6150::BeginLocalFile(file, path)) {
        ShowCommError(file.Why(), Text(1041));
        return 0;
    }
    if (!Open(s, m6119 ? "ASK6119" : "ASK6117", 9600, {1, 1, 1, 0, 0}))
        return 0;
    auto promptFailure = [] {
        ShowCommError("", Text(1040));
        return 0;
    };
    std::string text;
    Write(s, "testmode\r");
    // A meter that does not answer at once gets ten seconds and one more try with a longer
    // time-out.
    if (ReadUntil(s, text, 200, 2000, ">") != 0) {
        BusyWait(10000);
        Write(s, "testmode\r");
        if (ReadUntil(s, text, 200, 5000, ">") != 0)
            return promptFailure();
    }
    BusyWait(500);
    s.channel->RawFlushInput();
    Write(s, "Stop\r");
    if (ReadUntil(s, text, 200, 10000, ">") != 0)
        return promptFailure();
    // The command waits without its return until its echo has been flushed, so that the echo does
    // not become the first line of the file.
    auto printAll = [&] {
        Write(s, "Print all", 500);
        s.channel->RawFlushInput();
        Write(s, "\r");
    };
    BusyWait(500);
    printAll();
    std::string line;
    long count = 0;
    int stops = 0;
    while (ReadUntil(s, line, 200, 1000, "\r") == 0) {
        if (++count > kMaxLines) {
            // The unfinished file has to be given up first, since the failure text goes to the
            // same path.
            file.Discard();
            comm6150::WriteLocalFile(path, "FAIL\n");
            return 0;
        }
        // The refusal itself is not stored: the meter is stopped and the whole listing requested
        // again. With kMaxStops at 5, the sixth refusal gives up.
        if (Contains(line, "ERROR - STOP MEASURING FIRST")) {
            Write(s, "Stop\r");
            if (++stops > kMaxStops || ReadUntil(s, text, 200, 10000, ">") != 0) {
                platform::CurrentPrompts().MessageBox(Text(m6119 ? 659 : 672), "", platform::MB_OK);
                return 0;
            }
            printAll();
            continue;
        }
        // Written as received, with no line feed added, unlike the 6104 lines.
        file.Write(line);
    }
    // The answer is read but not judged; the listing is complete by now, so a meter that does not
    // confirm does not spoil it.
    Write(s, "off\r", 2);
    ReadUntil(s, text, 200, 5000, "OFF");
    if (!file.Commit()) {
        ShowCommError(file.Why(), Text(1041));
        return 0;
    }
    return 1;
}

// Cuts fixed columns out of the line and takes the level from behind the last tab. Blanks keep the
// columns even: 7 is padded by two, a level "5.1" by four and "85.1" by two; other lengths get
// none.
std::string RecordSummary(int k, std::string_view line)
{
    std::string summary = (k < 10 ? "  " : "") + std::to_string(k);
    summary += "  " + Sub(line, 8, 10);
    summary += "  " + Sub(line, 21, 8);
    summary += "  " + Sub(line, 49, 8);
    const std::size_t tab = line.rfind('\t');
    std::string level = tab == std::string_view::npos ? std::string() : std::string(line.substr(tab + 1));
    level = level.substr(0, level.find('\n'));
    summary += "  " + std::string(level.size() == 3 ? "    " : level.size() == 4 ? "  " : "") + level + " dB";
    return summary;
}

std::vector<Record> PrintoutRecords(std::string_view text, int model)
{
    std::vector<Record> records;
    const std::string number = std::to_string(model);
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        // The line keeps its line feed, so that TaggedRecords can join records without adding one.
        const std::string_view line = text.substr(0, lf == std::string_view::npos ? text.size() : lf + 1);
        text.remove_prefix(line.size());
        // Every line naming the model is a record; the columns a short line lacks stay empty.
        if (!Contains(line, number))
            continue;
        // The number counts records, not lines, so it agrees with the position in the list plus
        // one.
        records.push_back({std::string(line), RecordSummary(static_cast<int>(records.size()) + 1, line)});
    }
    return records;
}

// Indexes count from 0 and the printed numbers from 1: index 2 is written as "3", a tab and the
// line. The order of tagged is kept, a repeated index gives its record again, and one outside the
// list is passed over.
std::string TaggedRecords(const std::vector<Record>& records, const std::vector<int>& tagged)
{
    std::string out;
    for (int i : tagged)
        if (i >= 0 && static_cast<std::size_t>(i) < records.size())
            out += std::to_string(i + 1) + "\t" + records[static_cast<std::size_t>(i)].line;
    return out;
}

} // namespace meters
