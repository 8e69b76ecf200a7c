/*
 * Bytes written to the port pass through up to three stages in OnByte: the modem until it
 * connects, the sleeping meter until it is woken, then the meter itself. Complete lines go to
 * Command, whose answers all leave through Out. Out sends them at once, or queues them in
 * m_pending when framing is on, and NextFrame then hands over one frame for each acknowledgement.
 * The static builders make the binary blocks that tests compare or load as answers.
 */
#include "tests/comm/sim/meter6118_sim.h"

#include <chrono>
#include <thread>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "comm/serial_link.h"

namespace {
// Takes the text between the first and last quote, and returns an empty string when there are
// fewer than two.
std::string QuotedArgument(const std::string& line)
{
    const std::size_t a = line.find('"'), b = line.rfind('"');
    return a == std::string::npos || b <= a ? std::string() : line.substr(a + 1, b - a - 1);
}

} // namespace

// Content "AB" gives "#12AB,131\n": one length digit, length 2, the data, then 65 + 66.
std::string Meter6118Sim::Block(const std::string& content)
{
    const std::string length = std::to_string(content.size());
    std::int32_t sum = 0;
    // Bytes count as signed, so a lone 0xFF sums to -1 and is printed as 65535.
    for (char c : content)
        sum += static_cast<signed char>(c);
    return "#" + std::to_string(length.size()) + length + content + "," +
           std::to_string(static_cast<std::uint16_t>(sum)) + "\n";
}

std::string Meter6118Sim::SoundBlock(const std::string& data)
{
    const std::string length = std::to_string(data.size());
    return "#" + std::to_string(length.size()) + length + data + "\n";
}

namespace {
std::string BigEndian(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
} // namespace

// Seven plain binary bytes, not BCD; the year 2026 becomes 07 EA. The result depends on the time
// zone of the process.
std::string Meter6118Sim::PackedTime(std::time_t t)
{
    std::tm c{};
    localtime_r(&t, &c);
    const int year = c.tm_year + 1900;
    return {static_cast<char>(c.tm_mday), static_cast<char>(c.tm_mon + 1), static_cast<char>(year >> 8),
            static_cast<char>(year & 0xFF), static_cast<char>(c.tm_hour), static_cast<char>(c.tm_min),
            static_cast<char>(c.tm_sec)};
}

std::string Meter6118Sim::MarkedSound(bool valid, std::time_t t, std::uint32_t startOffset, std::uint32_t endOffset)
{
    // The flag is built with a count because a zero byte in a C string would end it. The sizes are
    // 1 + 7 + 4 + 4 bytes.
    return std::string(1, valid ? '\x01' : '\x00') + PackedTime(t) + BigEndian(startOffset) + BigEndian(endOffset);
}

std::string Meter6118Sim::StartRecord(std::time_t t, std::uint32_t offset)
{
    return std::string(1, '\x01') + PackedTime(t) + BigEndian(offset);
}

void Meter6118Sim::Attach(ScriptedPort& port)
{
    port.echo = false;
    // Reads as (asleep || ctsOff) ? 0 : 1. Set the flags before attaching, as they are read here.
    port.cts = asleep || ctsOff ? 0 : 1;
    m_dialled = !behindModem;
    port.onWrite = [this](ScriptedPort& p, std::uint8_t byte) { OnByte(p, byte); };
}

void Meter6118Sim::OnByte(ScriptedPort& port, std::uint8_t byte)
{
    if (!m_dialled) {
        if (byte != '\r') {
            m_line += static_cast<char>(byte);
            return;
        }
        const std::string line = m_line;
        m_line.clear();
        if (line == "ATS7?") {
            port.Arrive("\r\n050\r\nOK\r\n");
        } else if (line.rfind("ATD", 0) == 0) {
            port.Arrive("CONNECT 9600\r");
            port.dcd = 1;
            m_dialled = true;
        } else {
            port.Arrive(line + "\r\r\nOK\r");
        }
        return;
    }
    if (asleep) {
        // Only line feeds count, and other bytes do not reset the count. The fifth wakes the meter
        // but is itself neither echoed nor treated as a line end.
        if (byte == '\n' && ++wakeUps >= 5) {
            asleep = false;
            port.cts = 1;
        }
        return;
    }
    port.Arrive(std::string(1, static_cast<char>(byte)));
    // These bytes act as link control only while a frame awaits its answer; otherwise they join
    // the command line like any other character.
    if (framed && !m_frame.empty() && (byte == LINK_ACK || byte == LINK_NAK || byte == LINK_ABORT)) {
        if (byte == LINK_NAK) {
            // The frame is kept until acknowledged so that the same bytes can be sent again.
            port.Arrive(m_frame);
            return;
        }
        m_frame.clear();
        // An abort drops the unsent rest, so the NextFrame call below finds nothing to send.
        if (byte == LINK_ABORT) {
            m_pending.clear();
            m_sent = 0;
        }
        NextFrame(port);
        return;
    }
    if (byte == '\n') {
        // Empty lines are skipped, so extra line feeds do no harm.
        if (!m_line.empty())
            Command(port, m_line);
        m_line.clear();
    } else if (m_line.size() < 1000) {
        m_line += static_cast<char>(byte);
    }
}

void Meter6118Sim::Out(ScriptedPort& port, const std::string& text)
{
    if (!framed) {
        port.Arrive(text);
        return;
    }
    m_pending += text;
    // While a frame is outstanding the text only waits; the acknowledgement will bring it out.
    if (m_frame.empty())
        NextFrame(port);
}

void Meter6118Sim::NextFrame(ScriptedPort& port)
{
    if (m_sent >= m_pending.size()) {
        m_pending.clear();
        m_sent = 0;
        return;
    }
    // Three bytes of each frame are not payload, so frameLength must be above 3. At 100, an answer
    // of 200 bytes goes out as 97, 97 and 6.
    const std::size_t n = std::min<std::size_t>(m_pending.size() - m_sent, static_cast<std::size_t>(frameLength - 3));
    m_frame = MakeFrame(frameLength, m_pending.substr(m_sent, n));
    m_sent += n;
    port.Arrive(m_frame);
}

void Meter6118Sim::Command(ScriptedPort& port, const std::string& line)
{
    received.push_back(line);
    // Blocks the thread that delivers the write, so the whole answer is held back.
    if (slowMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
    if (line == ":R:R OFF") {
        framed = false;
    } else if (line == "ID?") {
        for (const std::string& id : idLines)
            Out(port, id);
    } else if (line == "Status?") {
        Out(port, measuring ? "STATUS MEASURING\n" : "STATUS STOPPED\n");
    } else if (line == "Pause") {
        paused = true;
    } else if (line == "File:Save?") {
        Out(port, "SAVED\n");
    } else if (line == ":R:R_L?") {
        Out(port, ":R:R_L " + std::to_string(frameLength) + "\n");
    } else if (line == ":R:R ON") {
        // Switching framing on is not answered; the next answer is the first one framed.
        framed = true;
    } else if (line.rfind("File:Dir?", 0) == 0) {
        if (!listing.empty()) {
            Out(port, listing);
            return;
        }
        std::string answer = "\"DIR\"";
        // The map keeps names sorted, so the listing order does not depend on insertion. Every
        // file gets the same fixed date.
        for (const auto& [name, content] : files)
            answer += ",\"" + name + "\",\"2026-12-01 10:00:00\",\"" + std::to_string(content.size()) + "\"";
        Out(port, answer + "\n");
    } else if (line.rfind("File:Copy?", 0) == 0) {
        const std::string name = QuotedArgument(line);
        auto file = files.find(name);
        // The overrides are tried in order: a line answer works even for a name not in the store,
        // and truncation beats a trailer.
        if (lineAnswers.count(name)) {
            Out(port, lineAnswers[name]);
        } else if (file == files.end()) {
            Out(port, "ERROR NO FILE\n");
        } else if (truncated.count(name)) {
            const std::string block = Block(file->second);
            Out(port, block.substr(0, block.size() / 2));
        } else if (trailers.count(name)) {
            std::string block = Block(file->second);
            // The last comma is the one before the sum, even if the content has commas, since only
            // digits and a line feed follow it. The trailer must supply its own comma and line
            // end.
            block.erase(block.rfind(','));
            Out(port, block + trailers[name]);
        } else {
            Out(port, Block(file->second));
        }
    } else if (line.rfind("File:Delete?", 0) == 0) {
        // Deleting an unknown name changes nothing and still answers OK.
        files.erase(QuotedArgument(line));
        Out(port, "OK\n");
    } else if (line == ":H S;:SO:R_M ON;R_M?") {
        soundRecording = true;
        Out(port, recordingModeAnswer.empty() ? ":SO:R_M ON\n" : recordingModeAnswer);
    } else if (line == ":SO:R_M?") {
        Out(port, std::string(":SO:R_M ") + (soundRecording ? "ON" : "OFF") + "\n");
    } else if (line == ":SO:R_M OFF") {
        soundRecording = false;
    } else if (line == ":SO:R_S_D?") {
        // The override goes out as it stands, without the length header SoundBlock would add.
        Out(port, soundBlockOverride.empty() ? SoundBlock(startRecord) : soundBlockOverride);
    } else if (line == ":SO:R_M_T?") {
        Out(port, soundBlockOverride.empty() ? SoundBlock(markerRecord) : soundBlockOverride);
    } else if (line == ":ST?") {
        // Called before the state is worked out, so a change the callback makes shows in this very
        // answer.
        if (onStateAsked)
            onStateAsked();
        // With statesBeforePause at 2, the questions after a pause get M, M, then P.
        const bool stillMeasuring = paused && statesBeforePause > 0;
        if (stillMeasuring)
            --statesBeforePause;
        Out(port, std::string(":ST ") + (stillMeasuring ? "M" : paused ? "P" : measuring ? "M" : "S") + "\n");
    } else if (line == ":PAU") {
        paused = true;
        measuring = false;
    } else if (line == "Reset;Continue") {
        restarted = true;
        paused = false;
    }
}
