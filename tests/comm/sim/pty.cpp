/*
 * Joins a serial port under test to a simulated instrument through a pseudo-terminal. PtyPair owns
 * both ends, PtyPort opens the slave by its path, and a SideChannel shared by port and instrument
 * carries the modem lines, breaks and count of written bytes that a pseudo-terminal cannot.
 * PtyPortFactory replaces the global port factory while it lives and picks the cable by port
 * index, so a cable must be attached before the program opens its port.
 */
#include "tests/comm/sim/pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "platform/clock.h"

PtyPair::PtyPair()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        throw std::runtime_error("no pseudo-terminal name");
    m_slavePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A full or empty master returns at once instead of blocking, so the instrument's thread can
    // wait in poll with a time limit and still notice a stop.
    int flags = ::fcntl(m_master, F_GETFL);
    ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    CloseMaster();
    if (m_slave >= 0)
        ::close(m_slave);
}

void PtyPair::CloseMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    // The -1 makes a second call harmless, as when the destructor runs after an explicit close,
    // and tells Simulator::Send that there is nothing left to write to.
    m_master = -1;
    // The pair's own slave end would keep the line up.
    if (m_slave >= 0)
        ::close(m_slave);
    m_slave = -1;
}

PtyPort::PtyPort(const std::string& slavePath, const PortRequest& request, std::shared_ptr<SideChannel> lines)
    : TerminalPort(slavePath, request), m_lines(std::move(lines))
{
    // An open port raises DTR and RTS; after a failed opening the far end sees the lines
    // unchanged.
    if (!ErrorStatus()) {
        m_lines->Set(&SideChannel::dtr, 1);
        m_lines->Set(&SideChannel::rts, 1);
    }
}

int PtyPort::RawWrite(const std::uint8_t* bytes, int count, std::uint32_t waitMs)
{
    const int n = TerminalPort::RawWrite(bytes, count, waitMs);
    // Simulator::Quiet compares this count with the bytes the instrument has received, so it takes
    // the bytes really written, not those asked for.
    if (n > 0)
        m_lines->written += static_cast<std::size_t>(n);
    return n;
}

int PtyPort::GetDCD() { return m_lines->Get(&SideChannel::dcd); }
int PtyPort::GetCTS() { return m_lines->Get(&SideChannel::cts); }
int PtyPort::GetDSR() { return m_lines->Get(&SideChannel::dsr); }
int PtyPort::SetDTR(int on)
{
    m_lines->Set(&SideChannel::dtr, on ? 1 : 0);
    return RS232_OK;
}
int PtyPort::SetRTS(int on)
{
    m_lines->Set(&SideChannel::rts, on ? 1 : 0);
    return RS232_OK;
}
int PtyPort::SetMode(int mode)
{
    m_lines->Set(&SideChannel::mode, mode);
    return RS232_OK;
}

int PtyPort::SendBreak(int milliseconds)
{
    // As on a real device: nothing goes out on a closed or interrupted port.
    if (Descriptor() < 0)
        return RS232_NOTOPEN;
    if (IsInterrupted())
        return RS232_CANCELLED;
    {
        // The lock ends before the notification and the sleep, so the instrument can read the
        // break while this call is still waiting out its length.
        std::lock_guard lock(m_lines->mutex);
        m_lines->breaks.push_back(milliseconds);
    }
    m_lines->changed.notify_all();
    platform::CurrentClock().Sleep(milliseconds > 0 ? static_cast<std::uint32_t>(milliseconds) : 0);
    return RS232_OK;
}

PtyPortFactory::PtyPortFactory()
{
    m_previous = SetPortFactory([this](const PortRequest& request) -> std::unique_ptr<RS232> {
        Cable cable;
        bool found = false;
        {
            // The cable is copied under the lock and the port opened after it, which keeps the
            // opening from holding up Attach or Requests.
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            auto it = m_cables.find(request.port);
            if (it != m_cables.end()) {
                cable = it->second;
                found = true;
            }
        }
        // A path that does not exist lets the real opening code produce the failure for an index
        // without a cable.
        if (!found)
            return OpenTerminalPort("/nonexistent/port" + std::to_string(request.port), request);
        return std::make_unique<PtyPort>(cable.path, request, cable.lines);
    });
}

PtyPortFactory::~PtyPortFactory()
{
    // Puts back the factory that was in force before, since the installed one points to this
    // object.
    SetPortFactory(std::move(m_previous));
}

void PtyPortFactory::Attach(int port, const std::string& slavePath, std::shared_ptr<SideChannel> lines)
{
    std::lock_guard lock(m_mutex);
    m_cables[port] = {slavePath, std::move(lines)};
}

std::vector<PortRequest> PtyPortFactory::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}
