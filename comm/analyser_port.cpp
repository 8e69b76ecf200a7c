/*
 * Carries analyser exchanges over one serial port along two paths: framed reads go through m_link,
 * raw reads and writes go straight to m_port. Both paths share the same port, so raw calls bypass
 * the link's framing. A stop runs as Cancel, then BeginStop, then ExtendStop where more time is
 * needed, and each touches the port only if there still is one.
 */
#include "comm/analyser_port.h"

#include <algorithm>
#include <vector>

CLinkChannel::CLinkChannel(RS232* port) : m_port(port) { m_link.SetPort(port); }

// Unlisting happens in the destructor body, while m_port and m_link still exist.
CLinkChannel::~CLinkChannel() { Unlist(); }

void CLinkChannel::Cancel()
{
    CAnalyserChannel::Cancel();
    if (RS232* port = m_port.Get())
        port->Interrupt();
}

void CLinkChannel::BeginStop()
{
    // Only after a Cancel that has not been answered yet: a stop already begun keeps its budget.
    if (RS232* port = m_port.Get(); port && IsCancelled() && port->IsInterrupted())
        port->AllowStop(kStopBudgetMs);
}

void CLinkChannel::ExtendStop(std::uint32_t ms)
{
    if (RS232* port = m_port.Get())
        port->ExtendStop(ms);
}

std::string CLinkChannel::Send(std::string_view text) { return EchoWriteString(m_port, std::string(text)); }

int CLinkChannel::Read(char* buffer, int count, int timeout) { return m_link.Read(buffer, count, timeout); }

int CLinkChannel::ReadUntil(char* buffer, int size, int timeout, const char* terminator)
{
    return m_link.ReadUntil(buffer, size, timeout, terminator);
}

int CLinkChannel::RawWrite(std::string_view bytes)
{
    const std::string text(bytes);
    return m_port->Write(text.c_str(), static_cast<int>(text.size()), 0, nullptr);
}

int CLinkChannel::RawReadUntil(std::string& text, int size, int timeout, const char* terminator)
{
    // The extra zero byte ends the text. The assign below stops at the first zero byte, so data
    // that may hold zeros belongs in RawRead, which goes by the port's count.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
    const int rc = m_port->Read(buffer.data(), size, timeout, terminator);
    text.assign(buffer.data());
    return rc;
}

int CLinkChannel::RawRead(std::string& text, int count, int timeout)
{
    std::vector<char> buffer(static_cast<std::size_t>(count) + 1, '\0');
    const int rc = m_port->Read(buffer.data(), count, timeout);
    // The floor of 0 keeps a negative count from turning into a huge size.
    text.assign(buffer.data(), static_cast<std::size_t>(std::max(0, m_port->ReadCount())));
    return rc;
}

std::unique_ptr<CAnalyserChannel> OpenSerialChannel(int port, std::int32_t rate, const std::array<int, 5>& s)
{
    RS232* opened = CreateWindows32Port(port, rate, 'N', 8, 1, s[0], s[1], s[2], s[3], s[4]);
    if (!opened)
        return nullptr;
    // No channel owns the port yet, so a port that opened with an error is deleted here.
    if (opened->ErrorStatus() != 0) {
        delete opened;
        return nullptr;
    }
    return std::make_unique<CLinkChannel>(opened);
}
