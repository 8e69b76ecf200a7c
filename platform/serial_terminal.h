// The serial port on a POSIX terminal device: raw bytes, 8 data bits, 1 or 2 stop bits, any rate
// above 0 (rates without a standard speed constant go through termios2), no flow control; DTR and RTS
// on after opening. Reads and writes wait with poll(), timed on the current clock.
#pragma once

#include <string>

#include "platform/serial_port.h"

class TerminalPort : public RS232 {
public:
    // Opens and sets up the device; ErrorStatus() is nonzero when that failed.
    TerminalPort(const std::string& device, const PortRequest& request);
    ~TerminalPort() override;

    int InputCount() override;
    int GetDCD() override;
    int GetCTS() override;
    int GetDSR() override;
    int SendBreak(int milliseconds) override;
    int CheckOverrun(int reserved) override;
    int SetDTR(int on) override;
    int SetRTS(int on) override;
    int FlushInput() override;
    int FlushOutput() override;

    // The open descriptor, -1 when the opening failed.
    int Descriptor() const { return m_fd; }
    // Why the opening failed (empty when it did not).
    const std::string& OpenError() const { return m_openError; }

protected:
    int RawRead(std::uint8_t* buffer, int max, std::uint32_t waitMs) override;
    int RawWrite(const std::uint8_t* bytes, int count, std::uint32_t waitMs) override;
    void WakeWaits() override;
    void ClearWake() override;
    // A modem line (TIOCM_CAR, TIOCM_CTS, TIOCM_DSR): 1 on, 0 off, negative on failure.
    int ModemLine(int bit);
    int SetModemLine(int bit, int on);

private:
    bool Configure(const PortRequest& request);
    int m_fd = -1;
    int m_wake = -1; // an event descriptor every wait also watches; Interrupt signals it
    long m_overrunBase = 0;
    std::string m_openError;
};

// Sets a rate on an open terminal through termios2 (any rate); false when the device refuses it.
bool SetTerminalRate(int fd, long baud);
