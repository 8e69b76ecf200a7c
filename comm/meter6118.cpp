/*
 * Connects to a sound level meter over a cable or a modem, lists its measurement files, copies
 * them into the download folder and ends the transfer. The open link lives in the session, and the
 * later steps reach it through the channel pointer, so a connection must stand before ListFiles,
 * FetchFiles or EndTransfer runs. Connect talks unframed until the meter is identified and turns
 * block framing on last, on a cable only; EndTransfer turns it off again. The file commands share
 * the time-outs and sum rule of Profile.
 */
#include "comm/meter6118.h"

#include <array>
#include <cctype>
#include <optional>
#include <system_error>

#include "app/main_app.h"
#include "comm/busy_wait.h"
#include "comm/local_files.h"
#include "comm/serial_link.h"
#include "platform/clock.h"
#include "platform/prompts.h"

namespace meter6118 {

using comm6150::Text;

namespace {
std::int32_t SharedInt(const char* section, const char* entry, std::int32_t def)
{
    return GetMainApp().GetProfileInt(section, entry, def, true, false);
}

// The search starts at from, so with from 1 a match at the very first character does not count.
bool Contains(std::string_view s, std::string_view part, std::size_t from = 0)
{
    return s.size() > from && s.find(part, from) != std::string_view::npos;
}

// A non-empty answer from Send counts as the echo; its text is not compared with what was sent.
bool Echoed(C6150Session& s, std::string_view text) { return !s.channel->Send(text).empty(); }

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// One line up to its line feed, or nothing.
bool ReadLine(C6150Session& s, std::string& line, int timeout)
{
    std::array<char, 201> buffer{};
    if (s.channel->ReadUntil(buffer.data(), 200, timeout, "\n") != 0)
        return false;
    line.assign(buffer.data());
    return true;
}

std::string PromptFailure()
{
    ShowCommError("", Text(1040));
    return "FAIL";
}

// A Yes/No question; the restart question shows the question icon, the warning none.
bool Ask(unsigned id, unsigned icon = platform::MB_ICONQUESTION)
{
    return platform::CurrentPrompts().MessageBox(Text(id), "", platform::MB_YESNO | icon) == platform::IDYES;
}

// Restarts the measurement; whether "Reset;Continue" came back.
bool Restart(C6150Session& s)
{
    // Input is cleared only after the pause, so that late bytes arriving during it cannot pass for
    // the echo.
    s.channel->FlushOutput();
    BusyWait(200);
    s.channel->FlushInput();
    return Echoed(s, "Reset;Continue\n");
}
} // namespace

const comm6150::FileCommandProfile& Profile()
{
    static const comm6150::FileCommandProfile profile = [] {
        comm6150::FileCommandProfile p;
        p.answerTimeout = 20000;
        p.blockAnswerTimeout = 20000;
        p.lengthTimeout = 5000;
        p.pieceTimeout = 10000;
        p.trailerTimeout = 10000;
        p.errorText = 735;
        p.signedSum = true;
        p.rateSection = "ASK6118";
        return p;
    }();
    return profile;
}

std::string Connect6118(C6150Session& s)
{
    int port = 0;
    std::int32_t rate = 0;
    if (s.dialUp) {
        s.modem = comm6150::LoadModemSettings(s.modem);
        port = s.modem.port;
        rate = s.modem.rate;
    } else {
        rate = SharedInt("ASK6118", "Baud Rate", 38400);
        // The stored number counts from 1 and the port from 0, so the default 2 opens port 1. The
        // modem's port is used as it stands.
        port = SharedInt("ASK6118", "COM Port", 2) - 1;
    }
    comm6150::ClosePort(s);
    s.owned = comm6150::OpenChannel(port, rate);
    if (!s.owned) {
        ShowCommError(PortOpenFailureText(port), "");
        return "FAIL";
    }
    s.channel = s.owned.get();
    return Connect(s);
}

std::string Connect(C6150Session& s)
{
    s.ConnectedByModem = false;
    s.StatusUnknown = false;
    if (s.dialUp && !comm6150::DialRemoteSite(s))
        return "FAIL";
    CAnalyserChannel& link = *s.channel;
    if (!s.dialUp && !link.GetCTS()) {
        // The meter sleeps: line feeds, unframed and unchecked, wake it.
        link.SetMode(0);
        link.RawWrite("\n");
        BusyWait(2000);
        for (int i = 0; i < 3; ++i) {
            link.RawWrite("\n");
            BusyWait(10);
        }
        link.RawWrite("\n");
        // With the waits above, waking takes 2000 + 3 × 10 + 7000 ms, about nine seconds.
        BusyWait(7000);
        link.SetMode(1);
    }
    link.Reattach();
    link.FlushInput();
    link.FlushOutput();
    if (!Echoed(s, "\n:R:R OFF\n"))
        return PromptFailure();
    // A missing echo is not fatal: the answer is still read, and if it names the model only the
    // status check is left out.
    const bool idEchoed = Echoed(s, "\nID?\n");
    bool identified = false;
    std::string line;
    // Three tries let an echo or leftover line come before the answer. A time-out uses up a try,
    // so a silent meter fails after about 6 s.
    for (int i = 0; i < 3 && !identified; ++i)
        identified = ReadLine(s, line, 2000) && Contains(line, "6118", 1);
    if (!identified)
        return PromptFailure();
    if (idEchoed) {
        const bool statusEchoed = Echoed(s, "Status?\n");
        if (!ReadLine(s, line, 10000))
            return PromptFailure();
        if (Contains(line, "MEASURING", 1)) {
            if (!Ask(285, 0))
                return "FAIL";
            // The save is requested only once the pause was echoed, but an answer is awaited
            // either way; with a silent meter that read times out and the connection fails.
            if (statusEchoed && Echoed(s, "Pause\n"))
                Echoed(s, "File:Save?\n");
            if (!ReadLine(s, line, 10000))
                return PromptFailure();
        }
    }
    if (!s.dialUp && !s.ConnectedByModem && Echoed(s, ":R:R_L?\n") && ReadLine(s, line, 2000)) {
        // The frame length follows the line's first blank; a length the link cannot use keeps the
        // meter unframed.
        const std::size_t blank = line.find(' ');
        const std::optional<int> length =
            blank == std::string::npos ? std::nullopt : comm6150::FrameLengthOfAnswer(line.substr(blank));
        if (length) {
            // The order matters: the size is set first, the command goes out while both sides are
            // still unframed, and only then does the link change its mode.
            link.SetBlockSize(*length);
            Echoed(s, ":R:R ON\n");
            link.SetBlockMode(1);
        }
    }
    return "OK";
}

std::vector<FileRow> ParseFileList(std::string_view answer, std::vector<std::string>* refused)
{
    std::vector<FileRow> rows;
    const std::size_t comma = answer.find(',');
    if (comma == std::string_view::npos)
        return rows;
    std::string rest(answer.substr(comma + 1));
    // The added comma closes the last field like the others; reading past it leaves at equal to
    // the size, which ends the loop.
    rest += ',';
    std::size_t at = 0;
    auto field = [&] {
        const std::size_t end = rest.find(',', at);
        if (end == std::string::npos) {
            at = rest.size();
            return std::string();
        }
        std::string text = rest.substr(at, end - at);
        at = end + 1;
        return text;
    };
    // Cuts the first and last character, whatever they are. With again, a quote left at the end
    // goes too: "200" with a carriage return behind it becomes 200" and then 200.
    auto strip = [](std::string& text, bool again) {
        text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
        if (again && !text.empty() && text.back() == '"')
            text.pop_back();
    };
    while (at < rest.size()) {
        FileRow row;
        row.name = field();
        row.date = field();
        row.size = field();
        // Tested before the quotes are cut, so an empty field, as after a trailing comma in the
        // answer, ends the list.
        if (row.name.empty())
            break;
        strip(row.name, false);
        strip(row.date, true);
        strip(row.size, true);
        // Has to come before the filter below, which looks for capitals only.
        for (char& c : row.name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (row.name.find(".M3") == std::string::npos || row.name.find('E') != std::string::npos)
            continue;
        if (!comm6150::IsPlainName(row.name)) {
            if (refused)
                refused->push_back(row.name);
            continue;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool ListFiles(C6150Session& s, std::vector<FileRow>& rows, std::vector<std::string>* refused)
{
    const std::string answer = comm6150::QueryInstrument(s, "File:Dir? \"*.*\"", Profile());
    // Stored before the test, so the text of a failed listing is kept as well.
    s.lastAnswer = answer;
    rows.clear();
    if (answer.empty() || Contains(answer, "FAIL"))
        return false;
    rows = ParseFileList(answer, refused);
    return true;
}

FetchReport FetchFiles(C6150Session& s, const std::vector<std::string>& names, bool removeAfter,
                       const std::function<void(const std::string&)>& status, const std::function<void()>& done)
{
    FetchReport report;
    for (const std::string& name : names) {
        // Tested at the top of the turn, so the failing name still gets its done call while the
        // names after it get neither callback.
        if (report.failed)
            break;
        if (status)
            status(Text(683) + name);
        if (!comm6150::IsPlainName(name)) {
            report.failed = true;
        } else {
            const std::filesystem::path local = s.downloadDir / name;
            const comm6150::FileAnswer answer =
                comm6150::SendFileCommand(s, "File:Copy? " + Quoted(name), local, Profile());
            if (answer != comm6150::FileAnswer::Block) {
                // A text line or a broken block: nothing usable arrived, and nothing is deleted.
                comm6150::RemoveLocalFile(local);
                report.failed = true;
            } else {
                report.fileList += name + " ";
                // The result is not looked at: the file is already stored, so a failed deletion
                // leaves the report as it is.
                if (removeAfter)
                    comm6150::SendFileCommand(s, "File:Delete? " + Quoted(name), {}, Profile());
            }
        }
        if (done)
            done();
    }
    return report;
}

void EndTransfer(C6150Session& s, bool cancelled)
{
    CAnalyserChannel& link = *s.channel;
    const std::int32_t autostart = SharedInt("ASK6118", "Autostart", 0);
    // Cancelled in the middle of the work: the meter still gets its stop, with short waits.
    const bool stopping = link.IsCancelled();
    if (cancelled || stopping) {
        const std::uint32_t beforeQuestion = platform::CurrentClock().TickCount();
        // On a cancel each setting but 0 asks. After a normal finish 1 asks and 2 restarts without
        // a question.
        const bool restart = autostart != 0 && Ask(286);
        // The time the question kept the user is not taken from the stop's waits.
        if (stopping) {
            // A question open from tick 10000 to tick 14000 adds 4000 ms, and this must happen
            // before the stop begins.
            link.ExtendStop(platform::CurrentClock().TickCount() - beforeQuestion);
            link.BeginStop();
        }
        link.Reattach();
        if (restart)
            Restart(s);
        if (link.IsBlockMode())
            Echoed(s, ":R:R OFF\n");
        comm6150::ShowCancelledCopy(s);
        return;
    }
    const bool restart = autostart == 2 || (autostart == 1 && Ask(286));
    // Starts as true so that a finish without a restart also turns framing off. A failed restart
    // skips that command, but DTR is still dropped and the port closed.
    bool restarted = true;
    if (restart) {
        restarted = Restart(s);
        if (!restarted)
            ShowCommError(Text(735), Text(1048));
    }
    if (link.IsBlockMode() && restarted)
        Echoed(s, ":R:R OFF\n");
    link.SetDTR(0);
    comm6150::ClosePort(s);
    comm6150::ShowCancelledCopy(s);
}

} // namespace meter6118
