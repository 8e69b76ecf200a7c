// The 6150 analyser over one serial port: the connection, its queries and file commands, and the
// transfer of tagged files into a download folder. The routines block while they talk and ask the
// user only through the prompt service, so they run on a worker thread or headless in tests.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comm/analyser6150_answers.h"
#include "comm/dial_status.h"

// What the routines need of the open port and the framed link over it.
class CAnalyserChannel {
public:
    // Every channel is known while it lives, so that a Cancel can close the open ones.
    CAnalyserChannel();
    virtual ~CAnalyserChannel();
    CAnalyserChannel(const CAnalyserChannel&) = delete;
    CAnalyserChannel& operator=(const CAnalyserChannel&) = delete;
    // Cancels the work on the channel from any thread, also while a read waits on another: the wait
    // ends at once and every read and write fails until the routine begins its stop sequence (the
    // transfer's Cancel).
    virtual void Cancel() { m_cancelled = true; }
    bool IsCancelled() const { return m_cancelled; }
    // After a Cancel, on the routine's thread: the port works again for the routine's own stop
    // sequence, each wait bounded by what is left of kStopBudgetMs. The caller closes the port after.
    // A second call, without a Cancel in between, keeps the budget running.
    virtual void BeginStop() {}
    // During the stop sequence: ms spent waiting on the user (a question) are not taken from its budget.
    virtual void ExtendStop(std::uint32_t /*ms*/) {}
    // An echo-checked write: the bytes that came back, empty when not even the first did.
    virtual std::string Send(std::string_view text) = 0;
    // The link's reads (framed in block mode): 0 or -98; a zero byte follows what was stored.
    virtual int Read(char* buffer, int count, int timeout) = 0;
    virtual int ReadUntil(char* buffer, int size, int timeout, const char* terminator) = 0;
    virtual void FlushInput() = 0;
    virtual void FlushOutput() = 0;
    virtual int CheckOverrun() = 0;
    // Attaches the port to the link anew (the error count starts again).
    virtual void Reattach() = 0;
    virtual int GetErrorCount() = 0;
    virtual void SetBlockSize(int length) = 0;
    virtual void SetBlockMode(int on) = 0;
    virtual bool IsBlockMode() = 0;
    virtual void SetDTR(int on) = 0;
    // The port itself, unframed and without echo checks (the modem's dial step).
    virtual int RawWrite(std::string_view bytes) = 0;
    virtual int RawReadUntil(std::string& text, int size, int timeout, const char* terminator) = 0;
    virtual int RawRead(std::string& text, int count, int timeout) = 0;
    virtual void RawFlushInput() = 0;
    virtual bool GetDCD() = 0;
    // The meters that sleep, and the ones that are woken by a break.
    virtual bool GetCTS() { return true; }
    virtual void SetMode(int /*mode*/) {}
    virtual void SendBreak(int /*milliseconds*/) {}

protected:
    // Leaves the list of open channels; a derived destructor calls it before its members go.
    void Unlist();

private:
    std::atomic<bool> m_cancelled{false};
};

// The whole time a routine's stop sequence may take after a Cancel (on a silent line).
inline constexpr std::uint32_t kStopBudgetMs = 500;

// Lists a port that a routine drives directly (not through a channel) while it lives, so that a
// Cancel interrupts it as it cancels the open channels (RS232::Interrupt).
class RS232;
class CListedPort {
public:
    explicit CListedPort(RS232* port);
    ~CListedPort();
    CListedPort(const CListedPort&) = delete;
    CListedPort& operator=(const CListedPort&) = delete;

private:
    RS232* m_port;
};

// Cancels every open channel (CAnalyserChannel::Cancel) and every listed port, and marks the running work as cancelled
// (SetCommWorkCancelled): what the Cancel of a transfer's progress box does, from the window thread,
// while the transfer waits on its worker.
void CancelOpenChannels();

// The modem setup a dial-up uses.
struct ModemSetup {
    std::string name, init = "ATZ", dial = "ATDT";
    int port = 1; // from 0
    std::int32_t rate = 0;
};

// The connection state the wizard's pages share.
struct C6150Session {
    // The open port and its link; channel points at owned or at one given by the caller.
    std::unique_ptr<CAnalyserChannel> owned;
    CAnalyserChannel* channel = nullptr;
    bool dialUp = false;
    std::string siteName;
    ModemSetup modem;
    std::string lastAnswer;
    bool ConnectedByModem = false;
    bool StatusUnknown = false;
    std::filesystem::path downloadDir;
    // The file whose copy the user cancelled: the note that it was not kept comes when the transfer
    // has ended (EndTransfer).
    std::string cancelledFile;
};

namespace comm6150 {

inline constexpr int kTimeOut = -98;

// A string of the program's table with each "%d" (then "%1", "%2") filled in order.
std::string Text(unsigned id);

// Opens a port with the transfer's settings (index from 0, rate), or none when it cannot be opened.
using ChannelOpener = std::function<std::unique_ptr<CAnalyserChannel>(int port, std::int32_t rate)>;
// Installs an opener in place of the serial port's (tests); returns the previous one.
ChannelOpener SetChannelOpener(ChannelOpener opener);

// Opens a port through the installed opener, else the serial port with the given settings (s6 to s10).
std::unique_ptr<CAnalyserChannel> OpenChannel(int port, std::int32_t rate, const std::array<int, 5>& settings = {1, 1, 0, 1, 0});

// The modem setup from the settings ("Modem": "COM Port", "Baud Rate", "InitStr", "DialStr"); only
// the modem set up in the program exists on this system.
ModemSetup LoadModemSettings(ModemSetup setup = {});

// Closes the session's port (DTR off first when asked).
void ClosePort(C6150Session& session);

// The whole connection: opens the port ("ASK6150", or the modem's with dial-up; message 693 when it
// cannot be opened) and connects. The path answer, or "FAIL" after its message.
std::string Connect6150(C6150Session& session);

// The connection on an open channel: dial (with dial-up), the measurement state, block mode and
// the measurement path. The path answer, or "FAIL" after its message.
std::string Connect(C6150Session& session);
// The modem's dial step on the session's channel; false after its message. Its status window closes
// when it returns, unless keep is given: then the window of a made connection goes there.
bool DialRemoteSite(C6150Session& session, std::unique_ptr<DialStatus>* keep = nullptr);

// What differs between the instruments that share the file commands: time-outs (ms), the text of
// the error boxes, the trailer sum and the settings section whose baud rate sets the progress threshold.
struct FileCommandProfile {
    int answerTimeout = 10000;     // per answer byte of a query
    int blockAnswerTimeout = 2000; // per answer byte of a file command before its block
    int lengthTimeout = 2000;      // digit count and data length
    int pieceTimeout = 5000;       // each piece of up to 512 bytes
    int trailerTimeout = 2000;
    unsigned errorText = 679;
    bool signedSum = false;
    const char* rateSection = "ASK6150";
    std::size_t maxAnswer = 16u << 20; // a longer answer line is refused (an instrument gone wild)
};

// One command line and its answer up to and including the first line feed or "#", or "FAIL".
std::string QueryInstrument(C6150Session& session, std::string_view command);
std::string QueryInstrument(C6150Session& session, std::string_view command, const FileCommandProfile& profile);

// What a file command got back.
enum class FileAnswer {
    Failed, // time-out, bad block, cancel (the local file, if any, holds "FAIL")
    Line,   // a text line: nothing written
    Block   // a good data block, stored in the local file
};
// A file command; with a local path a data block is stored there.
FileAnswer SendFileCommand(C6150Session& session, std::string_view command,
                           const std::filesystem::path& localPath);
FileAnswer SendFileCommand(C6150Session& session, std::string_view command, const std::filesystem::path& localPath,
                           const FileCommandProfile& profile);

// A result file of a meter's printout: true (after the communication error box with its standard
// text) when its first line (up to 100 characters) holds "FAIL" or the file cannot be opened.
bool ResultFileHasFail(const std::filesystem::path& path);
// 1 when the first two lines (up to 100 characters each), joined and in upper case, hold "NO DATA"
// or the file cannot be opened; else 0.
int ResultFileHasNoData(const std::filesystem::path& path);

// Deletes a fetched file that does not begin with "ZR6150 QM"; true when the file is kept.
bool Check6150FileHeader(const std::filesystem::path& path);
// Creates a local folder with its parents (as given, no change of letter case); the current folder
// never changes. True when it exists afterwards.
bool MakeLocalDirectory(const std::filesystem::path& path);
// Deletes an analyser folder: its files, then the folder from its parent. folder is the analyser
// path without quotes.
void DeleteInstrumentDir(C6150Session& session, std::string_view folder);

// The segment files of a local job tree ("0001.sgm 0002.sgm "), given by the converter at start-up.
using SegmentLister = std::function<std::string(const std::string& treePath)>;
void SetSegmentLister(SegmentLister lister);

// What the transfer page hands on and shows.
struct TransferReport {
    std::string fileList;             // import mode: "X.TOM X.PRS X.PRP X.TOP "
    std::vector<std::string> skipped; // names from the analyser that were not plain
    bool failed = false;              // a fetch failed
};

// Fetches the tagged items (in the listed folder current) into the session's download folder, in
// import or backup mode, deleting on the analyser as asked. status receives each status text, done
// is called when an item's turn has ended.
TransferReport FetchItems(C6150Session& session, const std::vector<ListItem>& items, std::string_view current,
                          bool backup, bool removeAfter, const std::function<void(const std::string&)>& status,
                          const std::function<void()>& done = {});

// Ends the transfer: the restart of the measurement (as "ASK6150"/"Autostart" says, never with the
// state unknown; asking the user on the page's Cancel whenever it is not 0), framing off, DTR off
// (not on the page's Cancel); last the note of a cancelled copy (ShowCancelledCopy).
void EndTransfer(C6150Session& session, bool cancelled);
// The note that the copy the user cancelled was not kept, once (nothing when none was cancelled).
void ShowCancelledCopy(C6150Session& session);

} // namespace comm6150
