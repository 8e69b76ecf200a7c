/*
 * Drives a 6150 sound analyser over a serial line or a modem. Connect6150 opens the port and hands
 * over to Connect, which dials if needed, stops a running measurement, switches framing on and
 * returns the analyser's path answer. FetchItems then copies files through QueryInstrument for
 * text answers and SendFileCommand for checksummed blocks, and EndTransfer restarts the
 * measurement if wanted and puts the line back. C6150Session carries the channel and the flags
 * from step to step. Open channels and ports also stand in global lists, so that
 * CancelOpenChannels can interrupt them from elsewhere.
 */
#include "comm/analyser6150.h"
#include "comm/analyser_port.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <utility>

#include "app/main_app.h"
#include "comm/busy_wait.h"
#include "comm/local_files.h"
#include "comm/modem_commands.h"
#include "comm/serial_link.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/string_table.h"

namespace {
// Guards both lists below. They hold plain pointers and own nothing, so an object has to leave its
// list before it is gone.
std::mutex g_channelsMutex;
std::vector<CAnalyserChannel*> g_channels;
std::vector<RS232*> g_ports; // listed by CListedPort
} // namespace

CAnalyserChannel::CAnalyserChannel()
{
    std::lock_guard lock(g_channelsMutex);
    g_channels.push_back(this);
}

CAnalyserChannel::~CAnalyserChannel() { Unlist(); }

// A second call finds nothing to erase, so a channel may leave the list early and its destructor
// can still call this. The call waits while CancelOpenChannels is walking the lists.
void CAnalyserChannel::Unlist()
{
    std::lock_guard lock(g_channelsMutex);
    g_channels.erase(std::remove(g_channels.begin(), g_channels.end(), this), g_channels.end());
}

// A null port may be listed: CancelOpenChannels passes over it.
CListedPort::CListedPort(RS232* port) : m_port(port)
{
    std::lock_guard lock(g_channelsMutex);
    g_ports.push_back(port);
}

CListedPort::~CListedPort()
{
    std::lock_guard lock(g_channelsMutex);
    // Takes out one entry, not every equal one: a port listed by two CListedPort objects stays
    // listed until the second is destroyed.
    if (auto it = std::find(g_ports.begin(), g_ports.end(), m_port); it != g_ports.end())
        g_ports.erase(it);
}

// The flag is set before the lists are walked, so work that looks at it between two port calls
// sees the cancel too. Cancel and Interrupt run with the mutex held, which keeps each object alive
// for the call; they must not list or unlist anything on this thread, as std::mutex cannot be
// locked twice.
void CancelOpenChannels()
{
    SetCommWorkCancelled(true);
    std::lock_guard lock(g_channelsMutex);
    for (CAnalyserChannel* channel : g_channels)
        channel->Cancel();
    for (RS232* port : g_ports)
        if (port)
            port->Interrupt();
}

namespace comm6150 {

namespace {
constexpr bool kShared = true, kAppKey = false;

std::int32_t SharedInt(const char* section, const char* entry, std::int32_t def)
{
    return GetMainApp().GetProfileInt(section, entry, def, kShared, kAppKey);
}
std::string SharedString(const char* section, std::string_view entry, const char* def)
{
    return GetMainApp().GetProfileString(section, entry, def, kShared, kAppKey);
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::mutex g_openerMutex;
ChannelOpener g_opener;

std::mutex g_listerMutex;
SegmentLister g_lister;

// The lister runs with its mutex held, so it must not call SetSegmentLister. With no lister set
// the answer is empty, and a job is then fetched without segment files.
std::string ListSegments(const std::filesystem::path& tree)
{
    std::lock_guard lock(g_listerMutex);
    return g_lister ? g_lister(tree.string()) : std::string();
}

// Replaces a file's content by "FAIL".
void MarkFailed(const std::filesystem::path& path) { WriteLocalFile(path, "FAIL"); }

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::string WithBackslash(std::string folder)
{
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder;
}

// Replaces the first marker only and returns a text without the marker unchanged, so calls can be
// nested to fill %1 and then %2.
std::string Fill(std::string text, std::string_view marker, std::string_view value)
{
    const std::size_t at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), value);
    return text;
}

void Message(const std::string& text, unsigned style)
{
    platform::CurrentPrompts().MessageBox(text, "", style);
}

// An empty result from Send counts as a command that did not come back.
bool Echoed(C6150Session& s, std::string_view text) { return !s.channel->Send(text).empty(); }

// Reads the measurement state after ":M:S " arrived: false when the user keeps the measurement. The
// stop command, when sent, is the connection's last command so far: lastEchoed says whether it came back.
enum class State { Go, Refused, NoAnswer };
// Must follow StateAnswered directly, since the one character read here is the state itself. Only
// M, a running measurement, raises the question; another character or a timeout gives Go and
// leaves lastEchoed as it was.
State AskToStop(C6150Session& s, bool& lastEchoed)
{
    char state[4] = {};
    if (s.channel->Read(state, 1, 2000) == 0 && state[0] == 'M') {
        if (platform::CurrentPrompts().MessageBox(Text(699), "", platform::MB_YESNO) != platform::IDYES)
            return State::Refused;
        lastEchoed = Echoed(s, ":Sy:A:A?\n");
        BusyWait(1000);
    }
    return State::Go;
}

// Reads up to and including the ":M:S " prefix, which leaves the state character as the next one
// for AskToStop.
bool StateAnswered(C6150Session& s)
{
    std::array<char, 201> buffer{};
    return s.channel->ReadUntil(buffer.data(), 200, 2000, ":M:S ") == 0;
}
} // namespace

// An id without a string gives an empty text, not an error.
std::string Text(unsigned id)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : std::string();
}

void SetSegmentLister(SegmentLister lister)
{
    std::lock_guard lock(g_listerMutex);
    g_lister = std::move(lister);
}

// ---- connection

ChannelOpener SetChannelOpener(ChannelOpener opener)
{
    std::lock_guard lock(g_openerMutex);
    // The swap hands the former opener back to the caller, who can put it in place again later.
    std::swap(g_opener, opener);
    return opener;
}

std::unique_ptr<CAnalyserChannel> OpenChannel(int port, std::int32_t rate, const std::array<int, 5>& settings)
{
    ChannelOpener opener;
    {
        std::lock_guard lock(g_openerMutex);
        // The opener is copied under the lock and called after it is released, so a slow open
        // holds nobody up and an opener may itself call SetChannelOpener.
        opener = g_opener;
    }
    return opener ? opener(port, rate) : OpenSerialChannel(port, rate, settings);
}

ModemSetup LoadModemSettings(ModemSetup setup)
{
    // The user-defined modem has no name of its own: the one the caller had stays.
    setup.rate = modem::DialRate(SharedInt("Modem", "Baud Rate", 0));
    // The setting counts ports from 1 and the code from 0: COM Port 2 gives port 1. Texts shown to
    // the user add the 1 back.
    setup.port = SharedInt("Modem", "COM Port", 2) - 1;
    setup.init = SharedString("Modem", "InitStr", "ATZ");
    setup.dial = SharedString("Modem", "DialStr", "ATDT");
    return setup;
}

void ClosePort(C6150Session& session)
{
    // Cleared before the owner lets go, so the session's plain pointer does not outlast the
    // channel it points to.
    session.channel = nullptr;
    session.owned.reset();
}

// Returns what Connect returns, or "FAIL" when the port does not open. The settings are read again
// at each connection, so a changed port or rate takes effect at the next one.
std::string Connect6150(C6150Session& s)
{
    int port = 0;
    std::int32_t rate = 0;
    if (s.dialUp) {
        s.modem = LoadModemSettings(s.modem);
        port = s.modem.port;
        rate = s.modem.rate;
    } else {
        rate = SharedInt("ASK6150", "Baud Rate", 38400);
        port = SharedInt("ASK6150", "COM Port", 2) - 1;
    }
    // The old channel has to go first: it may hold the very port that is about to be opened.
    ClosePort(s);
    s.owned = OpenChannel(port, rate);
    if (!s.owned) {
        ShowCommError(PortOpenFailureText(port), "");
        return "FAIL";
    }
    s.channel = s.owned.get();
    return Connect(s);
}

// Sets up the modem, dials the site and waits for the carrier; each failure shows its own message
// before false is returned. The status window closes on return unless the caller passes keep,
// which receives it on success only.
bool DialRemoteSite(C6150Session& s, std::unique_ptr<DialStatus>* keep)
{
    CAnalyserChannel& port = *s.channel;
    // The status window of the dial-up: its text follows the steps, its close button cancels the wait.
    std::unique_ptr<DialStatus> status = OpenDialStatus();
    status->SetText(Fill(Fill(Text(705), "%1", s.modem.name), "%2", "COM " + std::to_string(s.modem.port + 1)));
    port.RawFlushInput();
    for (const std::string& piece : modem::InitPieces(s.modem.init)) {
        port.RawFlushInput();
        port.RawWrite(piece);
        port.RawWrite("\r");
        std::string text;
        int rc = port.RawReadUntil(text, 100, 10000, "\r");
        // A modem with echo on sends the command back first, then often an empty line, then its
        // verdict. For ATZ the reads give "ATZ", then an empty text, then a text with OK. With
        // echo off the first read is already the verdict or the empty line.
        if (rc == 0 && text == piece) {
            rc = port.RawReadUntil(text, 100, 10000, "\r");
            if (rc == 0 && text.empty())
                rc = port.RawReadUntil(text, 100, 10000, "\r");
        }
        BusyWait(2000);
        // A line that arrived empty is let through; a timeout, or a text without OK, ends the
        // dialling.
        if (rc != 0 || (!text.empty() && !Contains(text, "OK"))) {
            ShowCommError(Text(706), "");
            return false;
        }
    }
    BusyWait(1000);
    port.RawFlushInput();
    if (s.siteName.empty()) {
        Message(Text(707), platform::MB_OK);
        return false;
    }
    const std::string entry = SharedString("SiteList", s.siteName, "");
    const std::string command = modem::DialCommand(s.modem.dial, entry);
    // Register S7 holds how long the modem itself waits for a carrier. It is asked for before
    // dialling because the wait loop below takes its limit from the answer.
    port.RawWrite("ATS7?\r");
    std::string s7Answer;
    port.RawRead(s7Answer, 100, 2000);
    const std::uint32_t carrierWait = modem::CarrierWait(modem::RegisterS7(s7Answer));
    status->SetText(Fill(Text(708), "%1", s.siteName) + "\n");
    port.RawWrite(command + "\r");
    platform::Clock& clock = platform::CurrentClock();
    const std::uint32_t start = clock.TickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // it gives 512.
    while (clock.TickCount() - start < carrierWait) {
        // Closing the window only ends the wait. Whether the call failed is decided by the carrier
        // check after the loop.
        if (status->PumpMessages())
            break;
        if (port.GetDCD())
            break;
        status->Animate();
        // Half a second, or until the carrier comes (the line is looked at every few ms).
        clock.WaitFor(500, [&port](std::uint32_t realMs) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
            while (std::chrono::steady_clock::now() < end) {
                if (port.GetDCD())
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return port.GetDCD();
        });
    }
    BusyWait(1000);
    // Drops what the modem wrote about the connection, which would otherwise be read as the
    // analyser's first answer.
    port.RawFlushInput();
    BusyWait(200);
    if (!port.GetDCD()) {
        ShowCommError(Text(709), "");
        return false;
    }
    // Set here and nowhere else; Connect leaves block mode off when it sees this flag.
    s.ConnectedByModem = true;
    if (keep)
        *keep = std::move(status);
    return true;
}

// Needs s.channel set. Returns the analyser's answer to the path query, or "FAIL" after a failed
// step or when the user keeps the measurement running. It first asks for the state politely; if
// nothing usable comes back it sends break characters and asks again, and as a last resort sends
// the stop command and looks for the instrument's name in the answer.
std::string Connect(C6150Session& s)
{
    s.ConnectedByModem = false;
    if (s.dialUp && !DialRemoteSite(s))
        return "FAIL";
    CAnalyserChannel& link = *s.channel;
    link.Reattach();
    link.FlushInput();
    link.FlushOutput();
    s.StatusUnknown = false;

    // Framing is switched off first so that the length query travels unframed. The length is set
    // before ON is sent, and our side starts framing after ON, since ON itself must still go out
    // plain. Without a usable length the link stays unframed, which is no error.
    auto blockMode = [&](bool& lastEchoed) {
        if (s.ConnectedByModem)
            return;
        Echoed(s, ":SY:R:R OFF\n");
        lastEchoed = Echoed(s, ":SY:R:R:L?\n");
        std::array<char, 201> answer{};
        if (!lastEchoed || link.ReadUntil(answer.data(), 200, 2000, "\n") != 0)
            return;
        const std::optional<int> length = FrameLengthOfAnswer(answer.data());
        if (!length)
            return;
        link.SetBlockSize(*length);
        lastEchoed = Echoed(s, ":SY:R:R ON\n");
        link.SetBlockMode(1);
    };

    bool lastEchoed = Echoed(s, ":M:S?\n");
    if (lastEchoed && StateAnswered(s)) {
        if (AskToStop(s, lastEchoed) == State::Refused)
            return "FAIL";
        blockMode(lastEchoed);
    } else {
        bool breaks = true;
        // Up to six Ctrl-C characters, ending at the first one that does not come back; in that
        // case nobody is listening and the check further down reports the failure.
        for (int i = 0; i < 6 && breaks; ++i)
            breaks = Echoed(s, "\x03");
        lastEchoed = breaks;
        if (breaks) {
            BusyWait(2000);
            blockMode(lastEchoed);
            lastEchoed = Echoed(s, ":M:S?\n");
            if (lastEchoed && StateAnswered(s)) {
                if (AskToStop(s, lastEchoed) == State::Refused)
                    return "FAIL";
            } else {
                // The state is still unknown, so the stop command is sent without asking the user.
                lastEchoed = Echoed(s, ":Sy:A:A?\n");
                BusyWait(1000);
                std::array<char, 201> answer{};
                if (link.ReadUntil(answer.data(), 200, 2000, "QM494") != 0) {
                    ShowCommError(Text(679), Text(1040));
                    return "FAIL";
                }
                // Whether a measurement was running cannot be told here, so EndTransfer neither
                // restarts one nor asks about it.
                s.StatusUnknown = true;
            }
            BusyWait(200);
        }
    }
    // Leftovers of the steps above would otherwise be read as the start of the path answer.
    link.FlushInput();
    if (!lastEchoed || !Echoed(s, ":SE:m_path?\n")) {
        ShowCommError(Text(679), Text(1042));
        return "FAIL";
    }
    std::string answer;
    for (;;) {
        char byte[2] = {};
        if (link.Read(byte, 1, 2000) != 0) {
            ShowCommError(Text(679), Text(1042));
            return "FAIL";
        }
        answer += byte[0];
        if (byte[0] == '\n')
            break;
        // An answer that never ends is given up as one that stops coming.
        if (answer.size() >= FileCommandProfile{}.maxAnswer) {
            ShowCommError(Text(679), Text(1042));
            return "FAIL";
        }
    }
    // A complete line that is not a path answer does not break the connection: the default path
    // answer stands in for it. Only a line that stops coming or grows too long gives "FAIL".
    if (!Contains(answer, ":SE:M_PAT "))
        answer = std::string(kDefaultPathAnswer);
    return answer;
}

// ---- commands

std::string QueryInstrument(C6150Session& s, std::string_view command)
{
    return QueryInstrument(s, command, FileCommandProfile{});
}

// Returns the answer with its closing character. A '#' ends it too, as it opens a data block,
// whose body stays unread until a later flush. On a timeout or an overlong answer the result is
// "FAIL"; it does not contain OK, so callers that look for OK take it as a refusal.
std::string QueryInstrument(C6150Session& s, std::string_view command, const FileCommandProfile& p)
{
    const std::string line = std::string(command) + "\n";
    BusyWait(200);
    // The answer is matched to the command by order alone, so late bytes of an earlier answer must
    // be gone before sending.
    s.channel->FlushInput();
    s.channel->Send(line);
    std::string answer;
    for (;;) {
        char byte[2] = {};
        if (s.channel->Read(byte, 1, p.answerTimeout) != 0) {
            ShowCommError(Text(p.errorText), Text(1044));
            return "FAIL";
        }
        answer += byte[0];
        if (byte[0] == '\n' || byte[0] == '#')
            return answer;
        if (answer.size() >= p.maxAnswer) {
            ShowCommError(Text(p.errorText), Text(1044));
            return "FAIL";
        }
    }
}

FileAnswer SendFileCommand(C6150Session& s, std::string_view command, const std::filesystem::path& localPath)
{
    return SendFileCommand(s, command, localPath, FileCommandProfile{});
}

// Sends a command and stores the block it returns. Line means a text line came instead, Block a
// stored file with a matching trailer, Failed everything else. A block is '#', one digit giving
// the number of length digits, the length, the data and a trailer line: "#41234" announces 1234
// bytes. Delete commands pass an empty localPath, as they expect a line.
FileAnswer SendFileCommand(C6150Session& s, std::string_view command, const std::filesystem::path& localPath,
                           const FileCommandProfile& p)
{
    CAnalyserChannel& link = *s.channel;
    link.Reattach();
    BusyWait(200);
    link.FlushInput();
    link.Send(std::string(command) + "\n");
    link.CheckOverrun();
    // Bytes before the first line end or '#' are passed over; which of the two comes first decides
    // the kind of answer.
    for (;;) {
        char byte[2] = {};
        if (link.Read(byte, 1, p.blockAnswerTimeout) != 0) {
            if (!link.IsCancelled())
                ShowCommError(Text(p.errorText), Text(1044));
            return FileAnswer::Failed;
        }
        if (byte[0] == '\n')
            return FileAnswer::Line;
        if (byte[0] == '#')
            break;
    }
    platform::FileInFolder out;
    if (localPath.empty() || !BeginLocalFile(out, localPath)) {
        ShowCommError(out.Why().empty() ? Text(p.errorText) : out.Why(), Text(1041));
        return FileAnswer::Failed;
    }
    const std::string name = localPath.filename().string();
    std::unique_ptr<platform::Progress> progress;
    // The user cancelled the copy: the analyser gets the byte 13 that ends it before anything else
    // (the port, interrupted by the Cancel, works again for it), nothing of the file is kept, and the
    // note that says so waits for the end of the transfer.
    auto cancel = [&] {
        link.BeginStop();
        link.Send("\r");
        out.Discard();
        MarkFailed(localPath);
        progress.reset();
        s.cancelledFile = name;
        // Callers see an ordinary failure; the cancel shows in cancelledFile and in the channel's
        // own flag.
        return FileAnswer::Failed;
    };
    auto fail = [&](unsigned addition, const std::string& text = std::string()) {
        // A read ended by Cancel: the copy was cancelled, not broken.
        if (link.IsCancelled())
            return cancel();
        out.Discard();
        MarkFailed(localPath);
        if (addition)
            ShowCommError(text.empty() ? Text(p.errorText) : text, Text(addition));
        return FileAnswer::Failed;
    };
    char digits[12] = {};
    if (link.Read(digits, 1, p.lengthTimeout) != 0 || digits[0] < '0' || digits[0] > '9')
        return fail(1046);
    const int d = digits[0] - '0';
    char lengthText[12] = {};
    if (d > 0 && link.Read(lengthText, d, p.lengthTimeout) != 0)
        return fail(1046);
    // With nine length digits at most the number stays below 1,000,000,000 and fits with room to
    // spare. "#0" gives length 0: the copy loop is skipped and the trailer is checked against a
    // sum of 0.
    std::uint64_t length = 0;
    for (int i = 0; i < d; ++i) {
        if (lengthText[i] < '0' || lengthText[i] > '9')
            return fail(1046);
        length = length * 10 + static_cast<unsigned>(lengthText[i] - '0');
    }
    const std::int32_t rate = SharedInt(p.rateSection, "Baud Rate", 38400);
    // A tenth of the baud rate is roughly the bytes sent in a second, so the box appears for
    // copies longer than about a second: above 3840 bytes at 38400. The max keeps a negative
    // setting from turning into a huge unsigned limit.
    if (length > static_cast<std::uint64_t>(std::max(rate, 0) / 10)) {
        progress = platform::CurrentPrompts().BeginTransferProgress(Text(683) + name, true);
        progress->SetRange(0, 10000);
    }
    std::uint16_t sum = 0;
    std::uint64_t left = length;
    std::array<char, 513> piece{};
    while (left > 0) {
        if (progress && progress->IsCancelled())
            return cancel();
        const int n = static_cast<int>(std::min<std::uint64_t>(left, 512));
        if (link.Read(piece.data(), n, p.pieceTimeout) != 0)
            return fail(1046);
        // Checked after each piece, so that lost characters are reported as an overrun and not
        // later as a wrong checksum.
        if (link.CheckOverrun() != 0)
            return fail(1045);
        if (!out.Write(std::string_view(piece.data(), static_cast<std::size_t>(n)))) {
            // The file could not take the bytes: the copy ends, and the byte 13 ends the analyser's block.
            link.Send("\r");
            ShowCommError(out.Why(), Text(1041));
            return FileAnswer::Failed;
        }
        // The sum so far goes in and the new one comes out, so it runs over the whole block and
        // not over one piece.
        sum = (p.signedSum ? SignedSum16 : Sum16)(sum, reinterpret_cast<const unsigned char*>(piece.data()), static_cast<std::size_t>(n));
        left -= static_cast<std::uint64_t>(n);
        // The box counts the frames the link refused and had sent again.
        if (progress)
            progress->SetTransferPosition(
                static_cast<std::int32_t>(10000.0 * static_cast<double>(length - left) / static_cast<double>(length)),
                link.GetErrorCount());
    }
    std::array<char, 26> trailer{};
    if (link.ReadUntil(trailer.data(), 25, p.trailerTimeout, "\n") != 0 || !TrailerMatches(trailer.data(), sum))
        return fail(1047);
    // Reached only after the trailer has matched, so a short or damaged copy is not committed.
    if (!out.Commit()) {
        ShowCommError(out.Why(), Text(1041));
        return FileAnswer::Failed;
    }
    return FileAnswer::Block;
}

namespace {
// The next line of a file, at most limit characters of it (the rest of a longer line stays unread).
std::string ReadLine(std::ifstream& in, std::size_t limit)
{
    std::string line;
    char c = 0;
    while (line.size() < limit && in.get(c) && c != '\n')
        line += c;
    return line;
}
} // namespace

// True means failed. A file that cannot be opened counts as failed, as does one whose first 100
// characters up to the line end hold the word that MarkFailed writes.
bool ResultFileHasFail(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in || ReadLine(in, 100).find("FAIL") != std::string::npos) {
        ShowCommError("", "");
        return true;
    }
    return false;
}

// Returns 1 for a file that cannot be opened as well. The first two lines are joined without a
// separator and raised to capitals, so "no data" is found in either case.
int ResultFileHasNoData(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 1;
    std::string text = ReadLine(in, 100);
    text += ReadLine(in, 100);
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text.find("NO DATA") != std::string::npos ? 1 : 0;
}

// Deletes a file that opens but does not begin with the nine characters expected; one that cannot
// be opened is left alone.
bool Check6150FileHeader(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    char head[10] = {};
    in.read(head, 10);
    const std::streamsize got = in.gcount();
    // Closed before the removal, because Windows does not delete a file that is still open this
    // way.
    in.close();
    if (got >= 9 && std::string_view(head, 9) == "ZR6150 QM")
        return true;
    RemoveLocalFile(path);
    return false;
}

bool MakeLocalDirectory(const std::filesystem::path& path) { return MakeLocalFolder(path); }

// Deletes the files in the folder, then the folder itself from its parent. Entries that are
// folders are passed over, not emptied.
void DeleteInstrumentDir(C6150Session& s, std::string_view folder)
{
    if (Contains(QueryInstrument(s, ":Sy:F_M:Ch_Dir? " + Quoted(folder)), "OK")) {
        const std::string answer = QueryInstrument(s, ":Sy:F_M:Dir?");
        std::string list = ListingOf(answer);
        // The loop relies on ParseDirEntry taking the entry it reads off the list.
        while (!list.empty()) {
            std::string name;
            // An entry without a name deletes nothing; the walk goes on to the next one.
            const bool isFolder = ParseDirEntry(list, name);
            if (isFolder)
                continue;
            // Strips the quotes on both sides. For a name of nothing but quotes the search finds
            // no position, the whole text is erased, and the check below skips it.
            name.erase(0, name.find_first_not_of('"'));
            name.erase(name.find_last_not_of('"') + 1);
            if (!name.empty())
                SendFileCommand(s, ":SY:F_M:DE? " + Quoted(name), {});
        }
    }
    const std::size_t slash = folder.rfind('\\');
    std::string parent(folder.substr(0, slash == std::string_view::npos ? 0 : slash));
    // The parent of C:\JOB is cut to "C:", which needs its backslash back to mean the root;
    // C:\DATA\JOB gives C:\DATA unchanged.
    if (!parent.empty() && parent.back() == ':')
        parent += '\\';
    if (Contains(QueryInstrument(s, ":Sy:F_M:Ch_Dir? " + Quoted(parent)), "OK")) {
        QueryInstrument(s, ":Sy:F_M:Dir?");
        SendFileCommand(s, ":SY:F_M:DE? " + Quoted(folder), {});
    }
}

// ---- the transfer

namespace {
struct Fetcher {
    C6150Session& s;
    bool removeAfter;
    bool backup;
    // Fetches name into local and checks it: true when a good block was stored and kept.
    bool Fetch(const std::string& name, const std::filesystem::path& local)
    {
        // The name is taken relative to the analyser's current folder, so callers change folder
        // first where it matters.
        const FileAnswer answer = SendFileCommand(s, ":SY:F_M:CO? " + Quoted(name), local);
        // A text line in place of the file: nothing was written, and a file already there stays.
        if (answer == FileAnswer::Line)
            return false;
        // A backup leaves a failed copy in the folder as it ended (holding "FAIL"); only a stored
        // block is checked there.
        if (backup && answer == FileAnswer::Failed)
            return false;
        // Outside a backup this also runs after a failed copy, and so removes the file holding
        // "FAIL".
        const bool kept = Check6150FileHeader(local);
        return answer == FileAnswer::Block && kept;
    }
    void Delete(const std::string& name) { SendFileCommand(s, ":SY:F_M:DE? " + Quoted(name), {}); }
};

// The .STP name in a job folder's listing: the text before ".STP", after the last comma and quote.
std::string SetupName(const std::string& answer)
{
    const std::size_t stp = answer.find(".STP");
    if (stp == std::string::npos)
        return {};
    // In "A.SRF","JOB1.STP" the last quote before .STP stands in front of JOB1, so JOB1 is
    // returned. Without a comma or quote the name starts at the beginning of the text.
    const std::size_t from = answer.find_last_of(",\"", stp == 0 ? 0 : stp - 1);
    const std::size_t start = from == std::string::npos ? 0 : from + 1;
    return answer.substr(start, stp - start);
}
} // namespace

// Outside a backup the first failed item ends the run; a backup notes the failure and goes on. A
// cancelled channel ends both. Names that cannot be local files are collected and shown once at
// the end.
TransferReport FetchItems(C6150Session& s, const std::vector<ListItem>& items, std::string_view current,
                          bool backup, bool removeAfter, const std::function<void(const std::string&)>& status,
                          const std::function<void()>& done)
{
    TransferReport report;
    Fetcher f{s, removeAfter, backup};
    const std::filesystem::path& D = s.downloadDir;
    const std::string folder = WithBackslash(std::string(current));
    auto show = [&](const std::string& name) {
        if (!backup && status)
            status(Text(683) + name);
    };
    // Each name that comes from the analyser passes here before it becomes part of a local path.
    auto plain = [&](const std::string& name) {
        if (IsPlainName(name))
            return true;
        report.skipped.push_back(name);
        return false;
    };
    for (const ListItem& item : items) {
        // Leaves before turnEnd exists, so done is not called for items that were not begun.
        if ((!backup && report.failed) || s.channel->IsCancelled())
            break;
        // The item's turn ends however the body below leaves it.
        struct TurnEnd {
            const std::function<void()>& done;
            ~TurnEnd()
            {
                if (done)
                    done();
            }
        } turnEnd{done};
        // The item is skipped, yet its turn still ends with a call to done.
        if (item.data == 0)
            continue;
        const std::string& N = item.name;
        if (!plain(N))
            continue;
        // The search starts at the second character, so there is at least one character before the
        // extension.
        const std::size_t tom = N.find(".TOM", 1);
        const bool job = N.find(".SI", 1) != std::string::npos;
        if (!backup && tom != std::string::npos) {
            const std::string B = N.substr(0, tom);
            std::vector<std::string> fetched;
            bool ok = true;
            // The four files belong together: RUN1.TOM brings RUN1.PRS, RUN1.PRP and RUN1.TOP.
            // None is deleted from the analyser until all four have arrived.
            for (const char* ext : {".TOM", ".PRS", ".PRP", ".TOP"}) {
                const std::string name = B + ext;
                show(name);
                ok = f.Fetch(name, D / name);
                if (!ok)
                    break;
                fetched.push_back(name);
                report.fileList += name + " ";
            }
            if (!ok)
                report.failed = true;
            else if (removeAfter)
                for (const char* ext : {".TOM", ".PRS", ".TOP", ".PRP"})
                    f.Delete(B + ext);
        } else if (!backup && job) {
            show(N);
            if (!Contains(QueryInstrument(s, ":Sy:F_M:Ch_Dir? " + Quoted(folder + N)), "OK"))
                continue;
            const std::filesystem::path J = D / N;
            MakeLocalDirectory(J);
            const std::string S = SetupName(QueryInstrument(s, ":Sy:F_M:Dir?"));
            std::vector<std::string> names;
            bool ok = plain(S + ".STP") && f.Fetch(S + ".STP", J / (S + ".STP"));
            if (ok)
                names.push_back(S + ".STP");
            for (const char* name : {"TREE.SRF", "RESULT.DAT"}) {
                if (!ok)
                    break;
                show(name);
                ok = f.Fetch(name, J / name);
                names.push_back(name);
            }
            if (ok) {
                // The segment names are read from the tree file fetched just above, so that fetch
                // must come first. ResolvePathCase is there because the file was stored as
                // TREE.SRF, which is another name where the file system tells case apart.
                for (const std::string& segment : SplitNames(ListSegments(platform::ResolvePathCase(J / "tree.srf")))) {
                    if (!plain(segment)) {
                        ok = false;
                        break;
                    }
                    show(segment);
                    ok = f.Fetch(segment, J / segment);
                    if (!ok)
                        break;
                    names.push_back(segment);
                }
            }
            if (!ok) {
                report.failed = true;
                continue;
            }
            report.fileList += N + " ";
            // The job folder is still the analyser's current one, so bare names are enough. The
            // files go; the folder itself is not deleted here.
            if (removeAfter)
                for (const std::string& name : names)
                    f.Delete(name);
        } else if (!backup) {
            show(N);
            if (!f.Fetch(N, D / N)) {
                report.failed = true;
                continue;
            }
            report.fileList += N + " ";
            if (removeAfter)
                f.Delete(N);
        } else if (!job && N.find(".BA") == std::string::npos) {
            // An earlier item may have left the analyser in another folder, so the listed one is
            // entered again for each file.
            QueryInstrument(s, ":Sy:F_M:Ch_Dir? " + Quoted(current));
            if (f.Fetch(N, D / N)) {
                if (removeAfter)
                    f.Delete(N);
            } else {
                report.failed = true;
            }
            if (tom != std::string::npos) {
                // What follows .TOM is kept for the companion files: RUN1.TOM5 leads to RUN1.PRP5,
                // RUN1.PRS5 and RUN1.TOP5. Here each is tried even if another failed.
                const std::string B = N.substr(0, tom), R = N.substr(tom + 4);
                for (const char* ext : {".PRP", ".PRS", ".TOP"}) {
                    const std::string name = B + ext + R;
                    if (f.Fetch(name, D / name)) {
                        if (removeAfter)
                            f.Delete(name);
                    } else {
                        report.failed = true;
                    }
                }
            }
        } else {
            MakeLocalDirectory(D / N);
            if (!Contains(QueryInstrument(s, ":Sy:F_M:Ch_Dir? " + Quoted(folder + N)), "OK")) {
                report.failed = true;
                continue;
            }
            std::string list = ListingOf(QueryInstrument(s, ":Sy:F_M:Dir?"));
            bool all = true;
            while (!list.empty()) {
                std::string name;
                const bool isFolder = ParseDirEntry(list, name);
                if (isFolder)
                    continue;
                // An entry without a name cannot be fetched: the walk goes on with the next entry,
                // and the folder, not wholly copied, stays on the analyser.
                if (name.empty()) {
                    all = false;
                    continue;
                }
                // Cuts off the first and last character, the quotes of the listing; a name shorter
                // than two characters becomes empty.
                const std::string F = name.size() >= 2 ? name.substr(1, name.size() - 2) : std::string();
                if (!plain(F)) {
                    all = false;
                    continue;
                }
                if (f.Fetch(F, D / N / F)) {
                    // Files are deleted one by one as they arrive, while the folder goes only when
                    // everything in it was copied.
                    if (removeAfter)
                        f.Delete(F);
                } else {
                    all = false;
                }
            }
            if (!all)
                report.failed = true;
            else if (removeAfter)
                DeleteInstrumentDir(s, folder + N);
        }
    }
    if (!report.skipped.empty()) {
        std::string names;
        for (const std::string& name : report.skipped)
            names += "\n" + name;
        Message("These names from the 6150 cannot be used for files on this computer and were left out:" + names,
                platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }
    return report;
}

void ShowCancelledCopy(C6150Session& s)
{
    if (s.cancelledFile.empty())
        return;
    // The name is cleared before the box opens, so the note is shown once.
    const std::string name = std::exchange(s.cancelledFile, std::string());
    platform::CurrentPrompts().MessageBox("The transfer was cancelled: \"" + name + "\" was not kept.", "",
                                          platform::MB_OK | platform::MB_ICONINFORMATION);
}

// Ends a session on the analyser's side; closing the port is left to ClosePort. With cancelled set
// the data terminal line is not dropped.
void EndTransfer(C6150Session& s, bool cancelled)
{
    CAnalyserChannel& link = *s.channel;
    // Work cancelled on the way (the page's Cancel, or the Cancel of a progress box): the analyser
    // still gets its stop, with short waits, before the port closes.
    const bool stopping = link.IsCancelled();
    const std::uint32_t beforeQuestion = platform::CurrentClock().TickCount();
    bool restart = false;
    if (!s.StatusUnknown) {
        // After Finish: 2 restarts, 1 asks, anything else leaves the measurement stopped. The
        // page's Cancel asks whenever the setting is not 0.
        const std::int32_t autostart = SharedInt("ASK6150", "Autostart", 0);
        if (autostart == 2 && !cancelled)
            restart = true;
        else if (cancelled ? autostart != 0 : autostart == 1)
            restart = platform::CurrentPrompts().MessageBox(Text(700), "",
                                                            platform::MB_YESNO | platform::MB_ICONQUESTION) ==
                      platform::IDYES;
    }
    // The time the question kept the user is not taken from the stop's waits.
    if (stopping) {
        link.ExtendStop(platform::CurrentClock().TickCount() - beforeQuestion);
        link.BeginStop();
    }
    link.Reattach();
    if (restart) {
        link.FlushOutput();
        BusyWait(200);
        link.FlushInput();
        link.Send(":M:R_S\n");
    }
    // Sent after the restart command, which still travels in the framing agreed in Connect.
    if (link.IsBlockMode())
        link.Send(":SY:R:R OFF\n");
    if (!cancelled)
        link.SetDTR(0);
    ShowCancelledCopy(s);
}

} // namespace comm6150
