// The 6150 routines' channel over a serial port and the framed link on it.
#pragma once

#include <cstdint>
#include <memory>

#include "comm/analyser6150.h"
#include "comm/serial_link.h"

class CLinkChannel : public CAnalyserChannel {
public:
    // Takes the port (owned).
    explicit CLinkChannel(RS232* port);
    ~CLinkChannel() override;

    std::string Send(std::string_view text) override;
    int Read(char* buffer, int count, int timeout) override;
    int ReadUntil(char* buffer, int size, int timeout, const char* terminator) override;
    void FlushInput() override { m_link.FlushInput(); }
    void FlushOutput() override { m_link.FlushOutput(); }
    int CheckOverrun() override { return m_link.CheckOverrun(0); }
    void Reattach() override { m_link.SetPort(m_port); }
    int GetErrorCount() override { return m_link.GetErrorCount(); }
    void SetBlockSize(int length) override { m_link.SetBlockSize(length); }
    void SetBlockMode(int on) override { m_link.SetBlockMode(on); }
    bool IsBlockMode() override { return m_link.IsBlockMode() != 0; }
    void SetDTR(int on) override { m_port->SetDTR(on); }
    int RawWrite(std::string_view bytes) override;
    int RawReadUntil(std::string& text, int size, int timeout, const char* terminator) override;
    int RawRead(std::string& text, int count, int timeout) override;
    void RawFlushInput() override { m_port->FlushInput(); }
    bool GetDCD() override { return m_port->GetDCD() > 0; }
    bool GetCTS() override { return m_port->GetCTS() > 0; }
    void SetMode(int mode) override { m_port->SetMode(mode); }
    void SendBreak(int milliseconds) override { m_port->SendBreak(milliseconds); }
    // Interrupts the port: a waiting read ends at once; the port stays open for the stop sequence.
    void Cancel() override;
    void BeginStop() override;
    void ExtendStop(std::uint32_t ms) override;

private:
    CRS232Ptr m_port;
    CSerialLink m_link;
};

// Opens the transfer's port (1 stop bit, no parity, settings s6 to s10); none when it fails.
std::unique_ptr<CAnalyserChannel> OpenSerialChannel(int port, std::int32_t rate,
                                                    const std::array<int, 5>& settings = {1, 1, 0, 1, 0});
