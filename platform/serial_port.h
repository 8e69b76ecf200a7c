// The serial port every exchange with instruments and modems goes through: the port class RS232, the
// factory CreateWindows32Port and the millisecond clock ReadTime.
//
// RS232 keeps the reading and writing rules (time-outs on the current clock, terminated reads, the
// count of stored bytes); a backend supplies the raw byte moves and the control lines. The program's
// backend is a POSIX terminal (serial_port_posix.cpp); tests install their own through SetPortFactory.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Result codes of the port operations.
inline constexpr int RS232_OK = 0;
inline constexpr int RS232_TIMEOUT = -98;   // nothing (or not enough) within the time-out
inline constexpr int RS232_HANGUP = -97;    // the far end is gone (end of file, I/O error, hang-up)
inline constexpr int RS232_IOERROR = -96;   // any other failure of the device
inline constexpr int RS232_NOTOPEN = -95;   // the port could not be opened
inline constexpr int RS232_CANCELLED = -94; // the port was interrupted (a transfer's Cancel)

class RS232 {
public:
    RS232() = default;
    RS232(const RS232&) = delete;
    RS232& operator=(const RS232&) = delete;

    // ---- the virtual operations, in their order ----
    // Bytes waiting in the receive buffer.
    virtual int InputCount() = 0;
    // Line states, above 0 when on.
    virtual int GetDCD() = 0;
    virtual int GetCTS() = 0;
    virtual int GetDSR() = 0;
    // Closes the port.
    virtual ~RS232() = default;
    // Holds the line in break for the given milliseconds (on the current clock).
    virtual int SendBreak(int milliseconds) = 0;
    // Nonzero after a hardware overrun since the last query.
    virtual int CheckOverrun(int reserved) = 0;
    // The one-integer mode setter; no mode is selected by it here.
    virtual int SetMode(int mode) { return RS232_OK; }
    virtual int SetDTR(int on) = 0;
    virtual int SetRTS(int on) = 0;
    virtual int FlushInput() = 0;
    virtual int FlushOutput() = 0;

    // ---- writing ----
    // One byte; 0 when sent, RS232_TIMEOUT when it could not go within the time-out (0: a short
    // default wait), another negative value on a failure.
    int Write(std::uint8_t byte, int timeoutMs);
    // Text: count bytes (0: up to the terminating zero), then the terminator when given; 0 when sent.
    int Write(const char* text, int count = 0, int timeoutMs = 0, const char* terminator = nullptr);

    // ---- reading (a time-out below 0 waits without limit) ----
    // One byte: 0 to 255, or a negative code (RS232_TIMEOUT when none came in time).
    int Read(int timeoutMs);
    // count bytes into buffer (count + 1 bytes large): 0 when all came in time, RS232_TIMEOUT
    // otherwise; a zero byte follows what was stored, ReadCount() tells how many were.
    int Read(char* buffer, int count, int timeoutMs);
    // Bytes up to the terminator, at most maxCount (buffer maxCount + 1 bytes large). The terminator
    // is cut off (a zero byte in its place) and 0 returned; ReadCount() includes its bytes. maxCount
    // bytes without it: a zero byte behind them and 0. Nothing beyond the terminator is taken from
    // the port. Time-out: RS232_TIMEOUT, with the bytes so far stored and counted.
    int Read(char* buffer, int maxCount, int timeoutMs, const char* terminator);

    // Nonzero when the port could not be opened.
    int ErrorStatus() const { return m_nError; }

    // Interrupts the port from any thread, also while a read or write waits on another: that wait
    // ends at once, and every read and write answers RS232_CANCELLED until AllowStop (a transfer's
    // Cancel). The port stays open, so that the routine can still send its own stop sequence.
    void Interrupt();
    bool IsInterrupted() const { return m_interrupted.load(); }
    // After an Interrupt, on the thread that uses the port: reads and writes work again, each wait
    // bounded by what is left of budgetMs from now; once that is used up they answer RS232_CANCELLED
    // at once (so that no caller retries without end). A later Interrupt interrupts again.
    void AllowStop(std::uint32_t budgetMs);
    // During a stop (after AllowStop): its budget grows by ms, time the stop spent on something other
    // than the line (waiting for the user's answer to a question).
    void ExtendStop(std::uint32_t ms);
    // The bytes the last read stored.
    int ReadCount() const { return m_nCount; }

protected:
    // ---- the backend's raw moves ----
    // Waits at most waitMs (on the current clock) for bytes and takes up to max of them: their number,
    // 0 when none came, or a negative code (RS232_HANGUP when the far end is gone).
    virtual int RawRead(std::uint8_t* buffer, int max, std::uint32_t waitMs) = 0;
    // Sends up to count bytes, waiting at most waitMs for room: the number sent (0 when no room came)
    // or a negative code.
    virtual int RawWrite(const std::uint8_t* bytes, int count, std::uint32_t waitMs) = 0;
    // Ends the backend's waits at once after Interrupt (called on the interrupting thread; the default
    // has no waits to end beyond the time-outs the reads and writes are given).
    virtual void WakeWaits() {}
    // Lets the backend wait again after AllowStop (on the thread that uses the port).
    virtual void ClearWake() {}

    int m_nError = 0;
    int m_nCount = 0;

private:
    std::atomic<bool> m_interrupted{false};
    // The stop sequence's budget (AllowStop): its start on the clock and its length.
    bool m_stopping = false;
    std::uint32_t m_stopStart = 0, m_stopBudget = 0;
    // Bounds a wait by what is left of the stop's budget; false when it is used up.
    bool WithinStop(int& timeoutMs) const;
    int ReadBytes(std::uint8_t* buffer, int count, int timeoutMs, const char* terminator);
};

// What an opening asks for.
struct PortRequest {
    int port = 0;    // from 0 (COM1 is 0)
    long baud = 9600;
    char parity = 'N';
    int dataBits = 8;
    int stopBits = 1;
    int settings[5] = {1, 1, 0, 0, 0}; // s6 to s10; none of them selects flow control here
};

// Opens a port: a new RS232 the caller owns (deleted through its virtual destructor). The caller
// tests ErrorStatus() at once; a rate not above 0 opens nothing and sets it. After a good opening
// DTR and RTS are on.
RS232* CreateWindows32Port(int port, long baud, char parity, int dataBits, int stopBits, int s6, int s7,
                           int s8, int s9, int s10);

// The running millisecond clock of the port operations (the current platform clock).
std::uint32_t ReadTime();

// The device of a port index: $PHONARA_COM<n+1>, else the machine setting "Serial Ports"/"COM<n+1>",
// else /dev/ttyS<n>.
std::string SerialDevicePath(int port);

// Opens a port on a POSIX terminal device (what CreateWindows32Port does without a factory).
std::unique_ptr<RS232> OpenTerminalPort(const std::string& device, const PortRequest& request);

// Replaces how CreateWindows32Port opens ports (tests: pseudo-terminals and scripted ports). An empty
// factory restores the terminal devices. Returns the previous factory.
using PortFactory = std::function<std::unique_ptr<RS232>(const PortRequest&)>;
PortFactory SetPortFactory(PortFactory factory);
