/*
 * Carries the byte traffic with a meter and reports when it fails. Writes go out one byte at a
 * time against their echo, and the block-mode answer bytes take the same path. In block mode Read,
 * ReadChar and ReadUntil all draw from one frame buffer that ReadBlock fills and acknowledges, so
 * data left by one call is delivered by the next; otherwise they read the port directly. Failures
 * go to a process-wide error box, which a cancel flag silences. The port-open texts add a cause
 * found by inspecting the device file.
 */
#include "comm/serial_link.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <utility>

#include "app/main_app.h"
#include "app/utilities.h"
#include "platform/prompts.h"

namespace {

constexpr int kEchoWaitMs = 500;
// An echo wait ends after this long even while other bytes keep coming.
constexpr std::uint32_t kEchoGiveUpMs = 5000;

// Guards g_box only; the cancel flag is atomic and needs no lock.
std::mutex g_boxMutex;
CommErrorBox g_box;
std::atomic<bool> g_workCancelled{false};

} // namespace

// ---- echo-checked writes ----

std::string EchoWriteBytes(RS232* port, int count, const std::uint8_t* bytes)
{
    std::string echoed;
    if (!port || !bytes)
        return echoed;
    for (int i = 0; i < count; ++i) {
        port->Write(bytes[i], 0);
        const std::uint32_t start = ReadTime();
        bool echo = false;
        for (;;) {
            int r = port->Read(kEchoWaitMs);
            // Silence ends the wait at once, while a wrong byte is dropped and the wait goes on.
            // The give-up check below is therefore reached only when other bytes keep arriving.
            if (r < 0)
                break;
            if (r == bytes[i]) {
                echo = true;
                break;
            }
            if (ReadTime() - start >= kEchoGiveUpMs)
                break;
        }
        // The bytes after a missing echo are never sent, so the length of the result tells the
        // caller how far the write got.
        if (!echo)
            break;
        echoed += static_cast<char>(bytes[i]);
    }
    return echoed;
}

std::string EchoWriteString(RS232* port, const std::string& text)
{
    // The length comes from the string, so zero bytes inside it are sent too; EchoWriteText stops
    // at the first zero.
    return EchoWriteBytes(port, static_cast<int>(text.size()), reinterpret_cast<const std::uint8_t*>(text.data()));
}

std::string EchoWriteText(RS232* port, const char* text)
{
    return text ? EchoWriteBytes(port, static_cast<int>(std::strlen(text)), reinterpret_cast<const std::uint8_t*>(text))
                : std::string();
}

std::string EchoWriteChar(RS232* port, std::uint8_t byte)
{
    return EchoWriteBytes(port, 1, &byte);
}

// ---- the error box ----

std::string CommErrorCaption(const std::string& titleAddition)
{
    std::string caption = "Communication Error";
    if (!titleAddition.empty())
        caption += " - " + titleAddition;
    return caption;
}

std::string CommErrorText(const std::string& text)
{
    return text.empty() ? LoadResourceString(718) : text;
}

namespace {

// Message 693, cut before the first full stop after its placeholder when shortened, with "COM n (device)"
// in place of the placeholder.
std::string PortOpenMessage(int port, bool shortened)
{
    std::string text = LoadResourceString(693);
    const std::size_t at = text.find("%1");
    // The cut comes before the device name is put in, so a full stop in the path cannot shorten
    // the message. As the search starts at the placeholder, its position stays valid after the
    // cut.
    if (shortened)
        text = text.substr(0, text.find('.', at == std::string::npos ? 0 : at));
    if (at != std::string::npos)
        text.replace(at, 2, "COM " + std::to_string(port + 1) + " (" + SerialDevicePath(port) + ")");
    return text;
}

} // namespace

std::string PortOpenFailureCause(int port)
{
    const std::string com = "COM " + std::to_string(port + 1);
    const std::string device = SerialDevicePath(port);
    std::string cause;
    struct stat info {};
    // The checks go from existence to permission to file type, and the first that fails gives the
    // cause. Another stat error, such as a directory that may not be searched, leaves the cause
    // empty, and the callers then show message 693 alone.
    if (::stat(device.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            cause = "The device " + device + " does not exist: connect the serial adapter, or name the device of " +
                    com + " in the setting \"Serial Ports\"/\"COM" + std::to_string(port + 1) +
                    "\" or in PHONARA_COM" + std::to_string(port + 1) + ".";
    } else if (::access(device.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
        // Joining the device's group helps only when that group may read and write it; root's group
        // is never offered (joining it would give far more than the port).
        const group* owner = ::getgrgid(info.st_gid);
        const passwd* root = ::getpwuid(0);
        // Both bits are required: membership of a group that may only read would not make the port
        // usable.
        const bool groupMayUse = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        const bool rootsGroup = info.st_gid == 0 || (root && info.st_gid == root->pw_gid);
        if (groupMayUse && !rootsGroup && owner && owner->gr_name && *owner->gr_name) {
            const std::string name = owner->gr_name;
            cause = "You have no permission to use " + device + ": add your user to the group \"" + name +
                    "\" (sudo usermod -a -G " + name + " $USER), then log out and in again.";
        } else {
            cause = "You have no permission to use " + device +
                    ": the device's owner or an administrator must give your user access to it.";
        }
    } else if (!S_ISCHR(info.st_mode)) {
        cause = device + " is not a serial device.";
    }
    return cause;
}

std::string PortOpenFailureText(int port)
{
    std::string text = PortOpenMessage(port, false);
    if (const std::string cause = PortOpenFailureCause(port); !cause.empty())
        text += "\n\n" + cause;
    return text;
}

std::string PortOpenFailureLine(int port)
{
    std::string text = PortOpenMessage(port, true);
    if (const std::string cause = PortOpenFailureCause(port); !cause.empty())
        text += "\n" + cause;
    return text;
}

CommErrorBox SetCommErrorBox(CommErrorBox box)
{
    std::lock_guard lock(g_boxMutex);
    std::swap(g_box, box);
    return box;
}

void SetCommWorkCancelled(bool cancelled)
{
    g_workCancelled = cancelled;
}

bool CommWorkCancelled()
{
    return g_workCancelled.load();
}

void ShowCommError(const std::string& text, const std::string& titleAddition)
{
    // Tested before the box is looked up, so a cancel silences an installed box and the prompt
    // service alike.
    if (g_workCancelled)
        return;
    CommErrorBox box;
    {
        // The box is copied under the lock and called after it is released. A box can stay open
        // for long, and one that called SetCommErrorBox while the mutex was held would deadlock.
        std::lock_guard lock(g_boxMutex);
        box = g_box;
    }
    if (box) {
        box(text, titleAddition);
        return;
    }
    // The standard text is filled in only on this path; an installed box gets the arguments as
    // they are, an empty text included.
    platform::CurrentPrompts().MessageBox(CommErrorText(text), CommErrorCaption(titleAddition),
                                          platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// ---- the link ----

CSerialLink::CSerialLink()
{
    CMainApp& app = GetMainApp();
    m_nReTransTimeOut = app.GetProfileInt("RS-232", "ReTransTimeOut", 1500, true, false);
    m_nTimeOut = app.GetProfileInt("RS-232", "TimeOut", 10000, true, false);
    app.WriteProfileInt("RS-232", "ReTransTimeOut", m_nReTransTimeOut, true, false);
    app.WriteProfileInt("RS-232", "TimeOut", m_nTimeOut, true, false);
}

void CSerialLink::SetPort(RS232* port)
{
    m_pPort = port;
    m_nErrorCount = 0;
}

bool CSerialLink::SetBlockSize(int length)
{
    // The smallest frame, 4, holds the length word, one data byte and the checksum; the largest
    // just fits m_frame.
    if (length < kMinBlockSize || length > kFrameBufferSize)
        return false;
    m_nBlockSize = length;
    return true;
}

int CSerialLink::SetTimeOut(int milliseconds)
{
    return std::exchange(m_nTimeOut, milliseconds);
}

int CSerialLink::SetReTransTimeOut(int milliseconds)
{
    return std::exchange(m_nReTransTimeOut, milliseconds);
}

bool CSerialLink::Answer(std::uint8_t byte)
{
    return !EchoWriteChar(m_pPort, byte).empty();
}

int CSerialLink::ReadBlock()
{
    // Data still unread belongs to a frame already acknowledged; reading on now would overwrite
    // it.
    if (m_nRemaining > 0)
        return RS232_OK;
    m_nRemaining = 0;
    m_bPortFailed = false;
    if (!m_pPort)
        return RS232_TIMEOUT;
    const int length = m_nBlockSize;
    // A time-out not above 0 would read without limit, or never use the budget up.
    const int frameWait = std::max(m_nReTransTimeOut, 1);
    // Each attempt is charged the full frame wait, even when the read returns early, so the budget
    // limits attempts rather than time. With 10000 and 1500 there are seven: the sixth leaves
    // 1000, the seventh -500.
    long budget = m_nTimeOut;
    bool silent = true;
    while (budget > 0) {
        int r = m_pPort->Read(reinterpret_cast<char*>(m_frame), length, frameWait);
        budget -= frameWait;
        if (r != RS232_OK && r != RS232_TIMEOUT) {
            // The port itself failed (the far end hung up): nothing can be answered.
            m_bPortFailed = true;
            return RS232_TIMEOUT;
        }
        if (r == RS232_TIMEOUT) {
            // Until something arrives the meter may simply not have started, so no refusal is
            // sent. After a partial or bad frame, a silent wait counts as an error and is answered
            // with a refusal.
            if (m_pPort->ReadCount() == 0 && silent)
                continue; // a silent wait counts no error
            ++m_nErrorCount;
            silent = false;
        } else {
            silent = false;
            // The length word comes low byte first: 0xF1 0x01 is 497, the most a 500-byte frame
            // can carry.
            int n = m_frame[0] | m_frame[1] << 8;
            // The data must end before the checksum byte; a longer length is refused.
            if (n <= length - 3) {
                // The sum covers the data only, modulo 256, without length word or padding: 0x80
                // and 0x90 give 0x10.
                std::uint8_t sum = 0;
                for (int i = 0; i < n; ++i)
                    sum = static_cast<std::uint8_t>(sum + m_frame[2 + i]);
                if (sum == m_frame[length - 1]) {
                    // The frame is handed over only after the acknowledgement has echoed;
                    // otherwise m_nRemaining stays 0 and its data is not delivered.
                    if (!Answer(LINK_ACK))
                        return RS232_TIMEOUT;
                    m_nRemaining = n;
                    m_pReadPos = m_frame + 2;
                    return RS232_OK;
                }
            }
            ++m_nErrorCount;
        }
        // Once the budget is used up, the last bad frame is answered with the abort alone, not
        // with a refusal that would ask for a repeat.
        if (budget <= 0)
            break;
        if (!Answer(LINK_NAK))
            return RS232_TIMEOUT;
    }
    Answer(LINK_ABORT);
    return RS232_TIMEOUT;
}

int CSerialLink::Read(char* buffer, int n, int timeoutMs)
{
    m_nLastCount = 0;
    if (!buffer)
        return RS232_TIMEOUT;
    buffer[0] = 0;
    if (!m_pPort)
        return RS232_TIMEOUT;
    if (!m_bBlockMode) {
        int r = m_pPort->Read(buffer, n, timeoutMs);
        m_nLastCount = m_pPort->ReadCount();
        return r;
    }
    const std::uint32_t start = ReadTime();
    int delivered = 0;
    int result = RS232_OK;
    bool first = true;
    while (delivered < n) {
        // The time-out is checked only between frames, so even 0 allows one ReadBlock, and a call
        // can overrun by the time that one takes.
        if (!first && timeoutMs >= 0 && ReadTime() - start >= static_cast<std::uint32_t>(timeoutMs)) {
            result = RS232_TIMEOUT;
            break;
        }
        first = false;
        if (ReadBlock() != RS232_OK) {
            result = RS232_TIMEOUT;
            break;
        }
        // With 497-byte frames, a read of 600 takes 497 and then 103; the other 394 wait for the
        // next call. An accepted empty frame gives 0, and the loop goes on.
        int take = std::min(n - delivered, m_nRemaining);
        std::memcpy(buffer + delivered, m_pReadPos, static_cast<std::size_t>(take));
        m_pReadPos += take;
        m_nRemaining -= take;
        delivered += take;
    }
    // After a failure the bytes already copied stay in the buffer, terminated and counted, so a
    // caller can use a partial answer.
    buffer[delivered] = 0;
    m_nLastCount = delivered;
    return result;
}

int CSerialLink::ReadChar(std::uint8_t& byte)
{
    if (!m_pPort)
        return RS232_TIMEOUT;
    if (!m_bBlockMode) {
        int r = m_pPort->Read(m_nTimeOut);
        if (r < 0)
            return RS232_TIMEOUT;
        byte = static_cast<std::uint8_t>(r);
        return RS232_OK;
    }
    // An accepted frame without data gives no byte: the next frame is read.
    for (;;) {
        if (ReadBlock() != RS232_OK)
            return RS232_TIMEOUT;
        if (m_nRemaining > 0)
            break;
    }
    byte = *m_pReadPos++;
    --m_nRemaining;
    return RS232_OK;
}

int CSerialLink::ReadUntil(char* buffer, int size, int timeoutMs, const char* terminator)
{
    m_nLastCount = 0;
    if (!buffer)
        return RS232_TIMEOUT;
    buffer[0] = 0;
    if (!m_pPort)
        return RS232_TIMEOUT;
    if (!m_bBlockMode) {
        int r = m_pPort->Read(buffer, size, timeoutMs, terminator);
        m_nLastCount = m_pPort->ReadCount();
        return r;
    }
    const std::size_t termLength = terminator ? std::strlen(terminator) : 0;
    const std::uint32_t start = ReadTime();
    int stored = 0;
    int result = RS232_OK;
    while (stored < size) {
        std::uint8_t byte = 0;
        // Unlike Read, an aborted frame does not end the call while time remains. A failed port
        // must end it, as its reads can return at once and the loop would spin until the time-out.
        if (ReadChar(byte) != RS232_OK) {
            // Without a time-out an aborted frame ends the read too; so does a failed port.
            if (timeoutMs < 0 || m_bPortFailed ||
                ReadTime() - start >= static_cast<std::uint32_t>(timeoutMs)) {
                result = RS232_TIMEOUT;
                break;
            }
            continue;
        }
        buffer[stored++] = static_cast<char>(byte);
        // The comparison runs on the collected bytes, so a terminator split over two frames is
        // still found. For "OK\r\n" ended by "\r\n" the zero goes to index 2 and the count is 4.
        if (termLength > 0 && static_cast<std::size_t>(stored) >= termLength &&
            std::memcmp(buffer + stored - termLength, terminator, termLength) == 0) {
            buffer[stored - termLength] = 0;
            m_nLastCount = stored;
            return RS232_OK;
        }
    }
    // Reached with size bytes stored and no terminator too; the result is then still RS232_OK, so
    // the caller must look at the data to tell the cases apart.
    buffer[stored] = 0;
    m_nLastCount = stored;
    return result;
}

void CSerialLink::FlushInput()
{
    // Done even without a port, so the next block-mode read starts with a new frame.
    m_nRemaining = 0;
    if (m_pPort)
        m_pPort->FlushInput();
}

void CSerialLink::FlushOutput()
{
    if (m_pPort)
        m_pPort->FlushOutput();
}

// Without a port these four return 0, which cannot be told from a 0 that the port itself returns.
int CSerialLink::GetDSR() { return m_pPort ? m_pPort->GetDSR() : 0; }
int CSerialLink::GetCTS() { return m_pPort ? m_pPort->GetCTS() : 0; }
int CSerialLink::CheckOverrun(int reserved) { return m_pPort ? m_pPort->CheckOverrun(reserved) : 0; }
int CSerialLink::SetPortMode(int mode) { return m_pPort ? m_pPort->SetMode(mode) : 0; }
