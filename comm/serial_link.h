// The command link to a meter over one open serial port: echo-checked writes and block mode, in which
// the meter answers in frames of a fixed length (length word, data, padding, byte-sum checksum) that
// the PC acknowledges (0xCC), refuses (0x55) or aborts (0x33).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/serial_port.h"

// Answer bytes to a frame.
inline constexpr std::uint8_t LINK_ACK = 0xCC;
inline constexpr std::uint8_t LINK_NAK = 0x55;
inline constexpr std::uint8_t LINK_ABORT = 0x33;

// ---- echo-checked writes ----
// Each byte is sent and its echo awaited (single reads of 500 ms; other bytes are dropped) before the
// next goes. The result holds the echoed bytes: shorter than asked when a byte found no echo, which
// also happens when 5 s pass without it while other bytes keep coming.
std::string EchoWriteBytes(RS232* port, int count, const std::uint8_t* bytes);
std::string EchoWriteString(RS232* port, const std::string& text);
std::string EchoWriteText(RS232* port, const char* text);
std::string EchoWriteChar(RS232* port, std::uint8_t byte);

// Reports a failed exchange in the communication error box: the title addition goes behind its
// caption, and a non-empty text replaces its standard text. Without a box installed, the prompt
// service shows the same text and caption.
void ShowCommError(const std::string& text, const std::string& titleAddition);
// The running instrument work was cancelled by the user: while this is set, ShowCommError shows
// nothing (the user knows; a box would only report the cancel as a failure). Set by the Cancel of a
// transfer's progress box; cleared when new work begins.
void SetCommWorkCancelled(bool cancelled);
bool CommWorkCancelled();
// The window side installs its box (null: the prompt service again); returns the previous one.
using CommErrorBox = std::function<void(const std::string& text, const std::string& titleAddition)>;
CommErrorBox SetCommErrorBox(CommErrorBox box);
// The caption and text the box shows for ShowCommError's arguments.
std::string CommErrorCaption(const std::string& titleAddition);
std::string CommErrorText(const std::string& text);

// Message 693 for a port (index from 0) that could not be opened: "COM n" with the device that was
// tried, followed by the likely cause (no such device, no permission with the group that would give
// it).
std::string PortOpenFailureText(int port);
// The same for a status line: message 693 cut before its first full stop ("Could not open COM n
// (device)"), then the likely cause on a line of its own.
std::string PortOpenFailureLine(int port);
// The likely cause alone; empty when none is known.
std::string PortOpenFailureCause(int port);

// Holds one port made by CreateWindows32Port and deletes it.
class CRS232Ptr {
public:
    CRS232Ptr() = default;
    explicit CRS232Ptr(RS232* port) : m_pPort(port) {}
    ~CRS232Ptr() { delete m_pPort; }
    CRS232Ptr(const CRS232Ptr&) = delete;
    CRS232Ptr& operator=(const CRS232Ptr&) = delete;
    // Takes the port (deleting the one held before).
    CRS232Ptr& operator=(RS232* port)
    {
        if (port != m_pPort) {
            delete m_pPort;
            m_pPort = port;
        }
        return *this;
    }
    RS232* operator->() const { return m_pPort; }
    operator RS232*() const { return m_pPort; }
    RS232* Get() const { return m_pPort; }
    // Deletes the port held.
    void Reset() { *this = nullptr; }
    // Gives the port up without deleting it.
    RS232* Release()
    {
        RS232* port = m_pPort;
        m_pPort = nullptr;
        return port;
    }

private:
    RS232* m_pPort = nullptr;
};

class CSerialLink {
public:
    static constexpr int kFrameBufferSize = 1000;
    static constexpr int kMinBlockSize = 4;

    // Reads "RS-232"/"ReTransTimeOut" (1500) and "TimeOut" (10000) from the machine-wide shared
    // settings and writes them straight back.
    CSerialLink();

    // Attaches a port (not owned) and clears the error count.
    void SetPort(RS232* port);
    RS232* GetPort() const { return m_pPort; }
    void SetBlockMode(int on) { m_bBlockMode = on ? 1 : 0; }
    int IsBlockMode() const { return m_bBlockMode; }
    // The frame length L; a length outside 4 to 1000 is refused (false) and the length stays.
    bool SetBlockSize(int length);
    int GetBlockSize() const { return m_nBlockSize; }
    // Each returns the previous value.
    int SetTimeOut(int milliseconds);
    int SetReTransTimeOut(int milliseconds);
    // Frames refused, in block mode; else 0.
    int GetErrorCount() const { return m_bBlockMode ? m_nErrorCount : 0; }
    void ResetErrorCount() { m_nErrorCount = 0; }
    // Bytes the last Read or ReadUntil delivered.
    int GetLastCount() const { return m_nLastCount; }

    // n bytes into buffer (n + 1 bytes large); time-out in ms or -1. 0 or -98.
    int Read(char* buffer, int n, int timeoutMs);
    // Up to the terminator (cut off; the last count includes it) or size bytes; buffer size + 1 bytes.
    int ReadUntil(char* buffer, int size, int timeoutMs, const char* terminator);
    // One data byte (in block mode from the frames; else one byte from the port within the overall
    // time-out). 0 or -98.
    int ReadChar(std::uint8_t& byte);
    // Drops the rest of the current frame, then flushes the port's receive buffer.
    void FlushInput();
    void FlushOutput();
    int GetDSR();
    int GetCTS();
    int CheckOverrun(int reserved);
    int SetPortMode(int mode);

private:
    // Makes sure a frame with data is at hand: 0, or -98 after an abort or a missing echo.
    int ReadBlock();
    // Sends an answer byte; false when its echo did not come back.
    bool Answer(std::uint8_t byte);

    int m_nLastCount = 0;
    std::uint8_t m_frame[kFrameBufferSize + 1] = {};
    int m_nRemaining = 0;
    const std::uint8_t* m_pReadPos = m_frame;
    RS232* m_pPort = nullptr;
    int m_bBlockMode = 0;
    int m_nBlockSize = 500;
    int m_nErrorCount = 0;
    int m_nReTransTimeOut = 1500;
    int m_nTimeOut = 10000;
    // The port itself failed (not a time-out): the last frame read gave up at once.
    bool m_bPortFailed = false;
};
