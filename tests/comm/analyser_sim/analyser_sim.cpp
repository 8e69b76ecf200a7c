/*
 * Plays the instrument's end of the conversation for the transfer tests, in memory or over a
 * pseudo-terminal. Bytes go into AnalyserSim::Feed, which cuts them into lines; Command changes
 * the simulated state and appends any answer to out, the queue from which both front ends take
 * what the analyser says. FakeAnalyserChannel drains out directly and moves the manual clock
 * instead of waiting, while AnalyserPtySim can move it into m_pending and send it frame by frame
 * as acknowledgements arrive. A command runs only once its line feed is there, and an unknown one
 * is recorded but gets no answer.
 */
#include "tests/comm/analyser_sim/analyser_sim.h"

#include <algorithm>
#include <cstring>

std::string AnalyserFile(const std::string& body) { return "ZR6150 QM4943 1 0 \n\n" + body; }

void AnalyserSim::AddFile(const std::string& folder, const std::string& name, const std::string& content)
{
    folders[folder][name] = content;
}

// The data block is #, the number of length digits, the length, the bytes, a comma and the byte
// sum modulo 65536. For "abc" that is #13abc,294 and a line feed, as 97 + 98 + 99 = 294.
std::string AnalyserSim::Block(const std::string& content)
{
    const std::string n = std::to_string(content.size());
    unsigned sum = 0;
    for (unsigned char c : content)
        sum += c;
    return "#" + std::to_string(n.size()) + n + content + "," + std::to_string(sum & 0xFFFF) + "\n";
}

std::string AnalyserSim::Resolve(const std::string& path) const
{
    if (path.size() >= 2 && path[1] == ':')
        return path;
    return cwd + (cwd.back() == '\\' ? "" : "\\") + path;
}

void AnalyserSim::Feed(std::string_view bytes)
{
    for (char c : bytes) {
        if (c == '\x03') {
            received.emplace_back("\x03");
            continue;
        }
        // The byte 13 ends the data block being sent (a cancelled copy).
        if (c == '\r') {
            received.emplace_back("\r");
            out.clear();
            continue;
        }
        if (c == '\x1b')
            continue;
        m_line += c;
        if (c == '\n') {
            received.push_back(m_line);
            std::string line = m_line;
            m_line.clear();
            line.pop_back();
            Command(line);
        }
    }
}

namespace {
// Takes the text between the first and the last quote, so a path ending in a backslash comes
// through whole. No quotes, or a single one, give an empty string.
std::string Argument(const std::string& line)
{
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (open == std::string::npos || close <= open)
        return {};
    return line.substr(open + 1, close - open - 1);
}
// The parent of a folder in the root must keep its backslash to match the key in folders:
// C:\TOP.SI gives the root with its backslash, while C:\DATA\JOB.SI gives C:\DATA without one. A
// path without a backslash has an empty parent.
std::string Parent(const std::string& path)
{
    const std::size_t slash = path.rfind('\\');
    std::string parent = path.substr(0, slash == std::string::npos ? 0 : slash);
    if (!parent.empty() && parent.back() == ':')
        parent += '\\';
    return parent;
}
std::string Trim(std::string path)
{
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return path;
}
} // namespace

void AnalyserSim::Command(const std::string& line)
{
    if (line == ":M:S?") {
        // A withheld query uses up one count and stays silent even when answersState is set.
        // Paused takes precedence over measuring in the answer.
        if (stateWithheld > 0)
            --stateWithheld;
        else if (answersState)
            out += std::string(":M:S ") + (paused ? "P" : measuring ? "M" : "S") + "\n";
    } else if (line == ":SO:R_M?") {
        out += std::string(":SO:R_M ") + (soundRecording ? "ON" : "OFF") + "\n";
    } else if (line == ":SO:R_M OFF") {
        soundRecording = false;
    } else if (line == ":SO:R_S_D?") {
        out += startDelayAnswer;
    } else if (line == ":SO:R_M_T?") {
        out += markerAnswer;
    } else if (line == ":ERR?") {
        out += ":ERR 0\n";
        if (pausedByUser && measuring) {
            measuring = false;
            paused = true;
        }
    } else if (line == ":Sy:A:A?") {
        // The measurement stops even when answersModule is off and no answer follows.
        measuring = false;
        if (answersModule)
            out += "QM4945 2.1\n";
    } else if (line == ":SY:R:R OFF") {
        framed = false;
    } else if (line == ":SY:R:R:L?") {
        out += ":SY:R:R:L " + std::to_string(frameLength) + "\n";
    } else if (line == ":SY:R:R ON") {
        framed = true;
    } else if (line == ":SE:m_path?") {
        out += pathAnswer;
    } else if (line.rfind(":Sy:F_M:Ch_Dir? ", 0) == 0) {
        const std::string path = Trim(Argument(line));
        // A drive without folders is a medium that is not there: no answer at all.
        bool medium = false;
        for (const auto& entry : folders)
            medium = medium || entry.first.compare(0, 2, path, 0, 2) == 0;
        if (!medium)
            return;
        if (folders.count(path)) {
            cwd = path;
            out += "OK\n";
        } else {
            out += "ERROR\n";
        }
    } else if (line == ":Sy:F_M:Dir?" && listings.count(cwd)) {
        out += listings[cwd];
    } else if (line == ":Sy:F_M:Dir?") {
        std::string text = "\"" + cwd + "\"";
        const std::string prefix = cwd + (cwd.back() == '\\' ? "" : "\\");
        // Lists direct subfolders only: the name must go on past the prefix and hold no further
        // backslash. From C:\DATA, C:\DATA\MEAS1 is listed and C:\DATA\MEAS1\J.SI is not.
        for (const auto& [folder, files] : folders)
            if (folder.size() > prefix.size() && folder.rfind(prefix, 0) == 0 &&
                folder.find('\\', prefix.size()) == std::string::npos)
                text += ",\"" + folder.substr(prefix.size()) + "\",\"DIR\"";
        if (listingHeads.count(cwd))
            text += listingHeads[cwd];
        for (const auto& [name, content] : folders[cwd])
            text += ",\"" + name + "\",\"01/02/26 10:20:30 " + std::to_string(content.size()) + "\"";
        out += text + "\n";
    } else if (line.rfind(":SY:F_M:CO? ", 0) == 0) {
        const std::string name = Argument(line);
        auto& files = folders[cwd];
        if (lineAnswers.count(name)) {
            out += lineAnswers[name];
        } else if (!files.count(name)) {
            out += "ERROR\n";
        } else {
            std::string block = Block(files[name]);
            // The last comma is the one before the sum, even when the content holds commas, so
            // only the sum is replaced.
            if (trailers.count(name))
                block = block.substr(0, block.rfind(',')) + trailers[name];
            out += block;
        }
    } else if (line.rfind(":SY:F_M:DE? ", 0) == 0) {
        const std::string path = Resolve(Argument(line));
        // A path that is a folder key goes with all its files at once; otherwise the last part is
        // erased as a file of its parent. The answer is OK even if nothing was there.
        if (folders.erase(Trim(path)) == 0)
            folders[Parent(path)].erase(path.substr(path.rfind('\\') + 1));
        out += "OK\n";
    } else if (line == ":M:R_S") {
        restarted = true;
    }
}

// ---- the channel

std::string FakeAnalyserChannel::Send(std::string_view text)
{
    // Without echoes the command never reaches the simulator; an unechoed command does, and only
    // its echo is lost.
    if (!echoes) {
        m_clock.Advance(500);
        return {};
    }
    // The echo comes behind whatever is still waiting, which the echo check drops.
    m_sim.out.clear();
    m_sim.Feed(text);
    if (!unechoed.empty() && text == unechoed) {
        m_clock.Advance(500);
        return {};
    }
    return std::string(text);
}

int FakeAnalyserChannel::Read(char* buffer, int count, int timeout)
{
    m_errors += refusedPerRead;
    std::string& in = m_sim.out;
    const std::size_t n = std::min<std::size_t>(in.size(), static_cast<std::size_t>(count));
    std::memcpy(buffer, in.data(), n);
    // The terminating zero goes behind the data, so the buffer needs count + 1 bytes. A short read
    // still hands over and consumes what there was before it reports -98.
    buffer[n] = '\0';
    in.erase(0, n);
    if (static_cast<int>(n) < count) {
        m_clock.Advance(static_cast<std::uint32_t>(timeout));
        return -98;
    }
    return 0;
}

int FakeAnalyserChannel::ReadUntil(char* buffer, int size, int timeout, const char* terminator)
{
    std::string& in = m_sim.out;
    const std::string_view term(terminator);
    int stored = 0;
    // The terminator is cut off, and a full buffer without one also returns 0. The zero may land
    // at buffer[size], so the caller provides size + 1 bytes.
    while (stored < size) {
        if (in.empty()) {
            buffer[stored] = '\0';
            m_clock.Advance(static_cast<std::uint32_t>(timeout));
            return -98;
        }
        buffer[stored++] = in.front();
        in.erase(0, 1);
        if (stored >= static_cast<int>(term.size()) &&
            std::string_view(buffer + stored - term.size(), term.size()) == term) {
            buffer[stored - term.size()] = '\0';
            return 0;
        }
    }
    buffer[stored] = '\0';
    return 0;
}

int FakeAnalyserChannel::RawWrite(std::string_view bytes)
{
    raw += bytes;
    // Only a write ending in a carriage return releases the next modem answer; a command sent in
    // pieces gets one answer, at its end.
    if (bytes.size() && bytes.back() == '\r' && !rawAnswers.empty()) {
        m_rawIn += rawAnswers.front();
        rawAnswers.pop_front();
    }
    return 0;
}

int FakeAnalyserChannel::RawReadUntil(std::string& text, int size, int timeout, const char* terminator)
{
    const std::size_t at = m_rawIn.find(terminator);
    if (at == std::string::npos) {
        text = m_rawIn.substr(0, static_cast<std::size_t>(size));
        m_rawIn.clear();
        m_clock.Advance(static_cast<std::uint32_t>(timeout));
        return -98;
    }
    text = m_rawIn.substr(0, at);
    m_rawIn.erase(0, at + std::strlen(terminator));
    return 0;
}

int FakeAnalyserChannel::RawRead(std::string& text, int count, int timeout)
{
    text = m_rawIn.substr(0, static_cast<std::size_t>(count));
    m_rawIn.erase(0, text.size());
    if (static_cast<int>(text.size()) < count) {
        m_clock.Advance(static_cast<std::uint32_t>(timeout));
        return -98;
    }
    return 0;
}

// ---- on a pseudo-terminal

AnalyserPtySim::AnalyserPtySim(bool behindModem, bool answerCall)
    : Simulator(true), m_commandMode(behindModem), m_answerCall(answerCall)
{
    Start();
}

// Stopped here and not left to the base class, whose destructor runs only after the mutex, engine
// and buffers that OnByte uses are gone.
AnalyserPtySim::~AnalyserPtySim() { Stop(); }

void AnalyserPtySim::DropPending()
{
    // Swapping with an empty string lets go of the memory as well; m_sent indexes into m_pending
    // and has to return to 0 with it.
    std::string().swap(m_pending);
    m_sent = 0;
}

// Builds the next frame from m_pending: two length bytes, low byte first, the data, zero padding,
// and the low byte of the data's sum at the end. With a frame length of 500, 1,000 waiting bytes
// leave as 497, 497 and 6, and the first frame starts 0xF1 0x01. The frame length must be over 3
// for data to fit.
void AnalyserPtySim::SendFrame()
{
    if (framesBeforeSilence == 0)
        return; // the line dropped: nothing more comes
    if (framesBeforeSilence > 0)
        --framesBeforeSilence;
    const int length = engine.frameLength;
    const std::size_t n =
        std::min<std::size_t>(m_pending.size() - m_sent, static_cast<std::size_t>(length - 3));
    std::string frame(static_cast<std::size_t>(length), '\0');
    frame[0] = static_cast<char>(n & 0xFF);
    frame[1] = static_cast<char>((n >> 8) & 0xFF);
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        frame[2 + i] = m_pending[m_sent + i];
        sum += static_cast<unsigned char>(m_pending[m_sent + i]);
    }
    frame[static_cast<std::size_t>(length - 1)] = static_cast<char>(sum & 0xFF);
    m_sent += n;
    if (m_sent == m_pending.size())
        DropPending();
    // Kept before the garbling, so the copy sent again after a refusal has the right check byte.
    m_frame = frame;
    if (garbledFrames > 0) {
        --garbledFrames;
        frame.back() = static_cast<char>(frame.back() ^ 0x5A);
    }
    Send(frame);
}

void AnalyserPtySim::OnByte(std::uint8_t byte)
{
    std::lock_guard lock(mutex);
    if (m_commandMode) {
        if (byte != '\r') {
            m_line += static_cast<char>(byte);
            return;
        }
        const std::string line = m_line;
        m_line.clear();
        modemLines.push_back(line);
        if (line == "ATS7?") {
            Send("\r\n050\r\nOK\r\n");
        } else if (line.rfind("ATD", 0) == 0) {
            if (m_answerCall) {
                Lines()->Set(&SideChannel::dcd, 1);
                Send("\r\nCONNECT 38400\r\n");
                m_commandMode = false;
            } else {
                Send("\r\nNO CARRIER\r\n");
            }
        } else {
            Send("\r\nOK\r\n");
        }
        return;
    }
    // These bytes count as replies only while a frame is waiting for one. 0x55 repeats the same
    // frame without touching framesBeforeSilence, 0xCC brings the next, and 0x33 accepts this one
    // but drops the rest.
    if (engine.framed && !m_frame.empty() && (byte == 0xCC || byte == 0x55 || byte == 0x33)) {
        if (byte == 0x55) {
            ++refused;
            Send(m_frame);
            return;
        }
        ++acknowledged;
        m_frame.clear();
        if (byte == 0x33)
            DropPending();
        else if (m_sent < m_pending.size())
            SendFrame();
        return;
    }
    // Read before Feed, which may itself switch framing; an answer is framed only if framing was
    // on both before and after the byte.
    const bool wasFramed = engine.framed;
    if (byte == '\r') {
        // A cancelled copy: nothing more of the block is sent.
        DropPending();
        m_frame.clear();
    }
    if (byte == '\n' && wasFramed) {
        // A new command drops what is left of an earlier answer.
        DropPending();
        m_frame.clear();
    }
    engine.Feed(std::string(1, static_cast<char>(byte)));
    if (engine.out.empty())
        return;
    std::string out;
    out.swap(engine.out);
    if (!engine.framed || !wasFramed) {
        Send(out);
        return;
    }
    m_pending += out;
    if (m_frame.empty())
        SendFrame();
    std::string().swap(out);
}
