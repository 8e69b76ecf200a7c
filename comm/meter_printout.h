// The older meters without file commands: the 6104's module monitor (directory and files line by
// line) and the printouts of all records of the 6117 and the 6119. They talk to the port directly,
// without echo checks or framing.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/analyser6150.h"

namespace meters {

// ---- 6104

// Reaches the module monitor and asks for its directory: the directory text, or "FAIL" (after its
// message, except when no directory came).
std::string Connect6104(C6150Session& session);
// The directory's entries: each line without its carriage return and first 6 characters, the first
// two lines dropped. A last piece without a line feed counts as a line.
std::vector<std::string> DirectoryEntries(std::string_view text);
// The file name of a directory entry: the text before its first comma, leading blanks removed.
std::string EntryName(std::string_view entry);

// The progress of one file: the expected line count from its "VALUES" and "FORMAT" lines.
class LineProgress {
public:
    // Takes a line after it was written; true when the range changed.
    bool Line(std::string_view line);
    long long Expected() const { return m_expected; }
    long long Count() const { return m_count; }

private:
    long long m_expected = 0, m_count = 0;
};

struct Fetch6104Report {
    std::string fileList;             // "NAME.821 " for each file written
    std::vector<std::string> skipped; // names that cannot be local file names, or files not created
};
// Fetches the named directory entries into D + name + ".821" and leaves the monitor. status gets
// each status text; done gets the index of each entry when its file is finished (written or not).
Fetch6104Report Fetch6104Files(C6150Session& session, const std::vector<std::string>& entries,
                               const std::function<void(const std::string&)>& status = {},
                               const std::function<void(std::size_t)>& done = {});

// ---- 6117 and 6119

// Stores the printout of all records of a 6117 or 6119 (model) in path: 1, or 0 after a failure
// (any message has been shown).
int FetchRecords(C6150Session& session, int model, const std::filesystem::path& path);
inline int Fetch6117Records(C6150Session& session, const std::filesystem::path& path)
{
    return FetchRecords(session, 6117, path);
}
inline int Fetch6119Records(C6150Session& session, const std::filesystem::path& path)
{
    return FetchRecords(session, 6119, path);
}

struct Record {
    std::string line;    // the whole line, with its line feed when it had one
    std::string summary; // what the record list shows
};
// The records of a printout: the lines holding the model number.
std::vector<Record> PrintoutRecords(std::string_view text, int model);
// The summary of the k-th record (from 1).
std::string RecordSummary(int k, std::string_view line);
// The tagged records (indices from 0), each as its number from 1, a tab and its line.
std::string TaggedRecords(const std::vector<Record>& records, const std::vector<int>& tagged);

} // namespace meters
