// The 6118 sound level meter: its connection (wake-up, identification, pausing a measurement, block
// mode), its file listing, the fetch of its files into the download folder and the end of a transfer.
// It shares the 6150's framing and data blocks; its commands, time-outs and block sum are its own.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/analyser6150.h"

namespace meter6118 {

// The 6118's time-outs, error text and signed block sum for the shared file commands.
const comm6150::FileCommandProfile& Profile();

// Opens the port ("ASK6118", or the modem's with dial-up; message 693 when it cannot be opened) and
// connects. "OK" or "FAIL" after its message.
std::string Connect6118(C6150Session& session);
// The connection on the session's open channel.
std::string Connect(C6150Session& session);

// One row of the meter's file list.
struct FileRow {
    std::string name, size, date;
};
// The measurement files of a file list answer: upper-cased names holding ".M3" and no "E". Names that
// cannot be local file names are left out and appended to *refused when given.
std::vector<FileRow> ParseFileList(std::string_view answer, std::vector<std::string>* refused = nullptr);
// Asks the meter for its files (the answer is kept as the session's last answer); false when it failed.
bool ListFiles(C6150Session& session, std::vector<FileRow>& rows, std::vector<std::string>* refused = nullptr);

struct FetchReport {
    std::string fileList; // the fetched files, each followed by a blank
    bool failed = false;  // a fetch failed; the names after it were not tried
};
// Fetches the named files into the download folder in turn, stopping at the first that fails (its
// partial file is removed). A file is deleted on the meter only after its block was stored. status
// gets each status text; done is called when a name's turn has ended.
FetchReport FetchFiles(C6150Session& session, const std::vector<std::string>& names, bool removeAfter,
                       const std::function<void(const std::string&)>& status = {},
                       const std::function<void()>& done = {});

// Ends the transfer: the restart of the measurement as "ASK6118"/"Autostart" says (asking on Cancel
// whenever it is not 0), framing off; after Finish DTR off and the port closed.
void EndTransfer(C6150Session& session, bool cancelled);

} // namespace meter6118
