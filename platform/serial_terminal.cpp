/*
 * Moves raw bytes through a Linux terminal device opened non-blocking: each transfer is tried at
 * once, waits in poll if the device is not ready, then is tried once more. A result of 0 sends the
 * base class back to its own loop, which decides whether time is left. An eventfd is polled beside
 * the device; WakeWaits makes it readable from the interrupting thread and ClearWake drains it on
 * the port's thread. A failed opening leaves descriptor -1 and m_nError set.
 */
#include "platform/serial_terminal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/clock.h"

namespace {

// B0 here means "no constant for this rate", as for 28800; Configure then leaves the rate to
// SetTerminalRate alone.
speed_t StandardSpeed(long baud)
{
    switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

// Waits for the descriptor on the current clock: true when it is ready (or in error, hung up), or
// when the wake descriptor was signalled.
bool WaitReady(int fd, short events, std::uint32_t waitMs, int wake)
{
    return platform::CurrentClock().WaitFor(waitMs, [fd, events, wake](std::uint32_t realMs) {
        // Without a wake descriptor just the first entry is polled. A wait too large for int
        // becomes -1, which poll takes as no limit.
        pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        int r;
        do
            r = ::poll(p, wake >= 0 ? 2 : 1, realMs > 0x7FFFFFFF ? -1 : static_cast<int>(realMs));
        while (r < 0 && errno == EINTR);
        // A poll error counts as ready too, so that the read or write that follows reports it.
        return r != 0;
    });
}

} // namespace

TerminalPort::TerminalPort(const std::string& device, const PortRequest& request)
{
    if (request.baud <= 0) {
        // Rate 0 would hang the line up instead of opening it.
        m_openError = "no rate";
        m_nError = RS232_NOTOPEN;
        return;
    }
    // O_NONBLOCK keeps the opening from waiting for a carrier and makes idle transfers fail with
    // EAGAIN, which leads them to poll. O_NOCTTY keeps the line from becoming the controlling
    // terminal.
    m_fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0 || !Configure(request)) {
        // errno is read before close can change it.
        m_openError = device + ": " + std::strerror(errno);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_nError = RS232_NOTOPEN;
        return;
    }
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    serial_icounter_struct counters{};
    // The driver's counts may predate this opening; taking them as the base makes CheckOverrun
    // report new overruns only. A device without these counters still opens.
    if (::ioctl(m_fd, TIOCGICOUNT, &counters) == 0)
        m_overrunBase = counters.overrun + counters.buf_overrun;
    SetModemLine(TIOCM_DTR, 1);
    SetModemLine(TIOCM_RTS, 1);
}

TerminalPort::~TerminalPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_wake >= 0)
        ::close(m_wake);
}

void TerminalPort::WakeWaits()
{
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }
}

void TerminalPort::ClearWake()
{
    if (m_wake >= 0) {
        // One read resets the counter, however many interrupts added to it; left readable, it
        // would end each later wait at once.
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof count);
    }
}

bool TerminalPort::Configure(const PortRequest& request)
{
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    // CLOCAL ignores the carrier line, so a cable without DCD works; CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    // Any size other than 7 means 8 bits, and below any parity letter other than E or O means
    // none.
    tio.c_cflag |= request.dataBits == 7 ? CS7 : CS8;
    if (request.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    if (request.parity == 'E' || request.parity == 'e')
        tio.c_cflag |= PARENB;
    else if (request.parity == 'O' || request.parity == 'o')
        tio.c_cflag |= PARENB | PARODD;
    // XON and XOFF bytes must pass as plain data.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With a minimum of 0 an empty read would look like the end of the line.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    speed_t speed = StandardSpeed(request.baud);
    if (speed != B0) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return false;
    // The exact rate goes through termios2 as well, so that both of its speed fields hold it.
    if (!SetTerminalRate(m_fd, request.baud))
        return false;
    // Stale input goes; what an earlier opening sent is left to reach the far end.
    ::tcflush(m_fd, TCIFLUSH);
    return true;
}

int TerminalPort::InputCount()
{
    int n = 0;
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &n) != 0)
        return 0;
    return n;
}

int TerminalPort::ModemLine(int bit)
{
    int bits = 0;
    if (m_fd < 0 || ::ioctl(m_fd, TIOCMGET, &bits) != 0)
        return RS232_IOERROR;
    // A failed query is negative, so a test for above 0 treats it as off.
    return (bits & bit) ? 1 : 0;
}

int TerminalPort::SetModemLine(int bit, int on)
{
    if (m_fd < 0)
        return RS232_NOTOPEN;
    // These requests change the given bit alone, so DTR and RTS don't disturb each other.
    return ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0 ? RS232_OK : RS232_IOERROR;
}

int TerminalPort::GetDCD() { return ModemLine(TIOCM_CAR); }
int TerminalPort::GetCTS() { return ModemLine(TIOCM_CTS); }
int TerminalPort::GetDSR() { return ModemLine(TIOCM_DSR); }
int TerminalPort::SetDTR(int on) { return SetModemLine(TIOCM_DTR, on); }
int TerminalPort::SetRTS(int on) { return SetModemLine(TIOCM_RTS, on); }

int TerminalPort::SendBreak(int milliseconds)
{
    if (m_fd < 0)
        return RS232_NOTOPEN;
    if (IsInterrupted())
        return RS232_CANCELLED;
    if (::ioctl(m_fd, TIOCSBRK) != 0)
        return RS232_IOERROR;
    // The break lasts until TIOCCBRK ends it, so this sleep sets its length.
    platform::CurrentClock().Sleep(milliseconds > 0 ? static_cast<std::uint32_t>(milliseconds) : 0);
    return ::ioctl(m_fd, TIOCCBRK) == 0 ? RS232_OK : RS232_IOERROR;
}

int TerminalPort::CheckOverrun(int)
{
    serial_icounter_struct counters{};
    if (m_fd < 0 || ::ioctl(m_fd, TIOCGICOUNT, &counters) != 0)
        return 0;
    long total = counters.overrun + counters.buf_overrun;
    // With base 5 and total 8 this reports 3 and moves the base to 8; the next query gives 0
    // unless more were lost. A total below the base also gives 0.
    long fresh = total - m_overrunBase;
    m_overrunBase = total;
    return fresh > 0 ? static_cast<int>(fresh) : 0;
}

int TerminalPort::FlushInput()
{
    return m_fd >= 0 && ::tcflush(m_fd, TCIFLUSH) == 0 ? RS232_OK : RS232_IOERROR;
}

int TerminalPort::FlushOutput()
{
    // Discards output not yet transmitted; it does not wait for it to go out.
    return m_fd >= 0 && ::tcflush(m_fd, TCOFLUSH) == 0 ? RS232_OK : RS232_IOERROR;
}

int TerminalPort::RawRead(std::uint8_t* buffer, int max, std::uint32_t waitMs)
{
    if (m_fd < 0)
        return RS232_NOTOPEN;
    // A read of zero bytes would return 0 and pass for a hang-up below.
    if (max <= 0)
        return 0;
    ssize_t n = ::read(m_fd, buffer, static_cast<std::size_t>(max));
    if (n > 0)
        return static_cast<int>(n);
    if (n == 0)
        return RS232_HANGUP;
    if (errno == EIO)
        return RS232_HANGUP;
    if (errno != EAGAIN && errno != EINTR)
        return RS232_IOERROR;
    if (!WaitReady(m_fd, POLLIN, waitMs, m_wake))
        return 0;
    // The wake descriptor may have ended the wait; bytes stay in the port and the base class
    // answers RS232_CANCELLED.
    if (IsInterrupted())
        return 0;
    n = ::read(m_fd, buffer, static_cast<std::size_t>(max));
    if (n > 0)
        return static_cast<int>(n);
    if (n == 0 || errno == EIO)
        return RS232_HANGUP;
    if (errno == EAGAIN || errno == EINTR) {
        // Ready without bytes: a hang-up shows as POLLHUP with nothing to read.
        pollfd p{m_fd, POLLIN, 0};
        // If POLLIN is set, bytes came after the failed read; 0 lets the caller loop and fetch
        // them before any hang-up is reported.
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN))
            return RS232_HANGUP;
        return 0;
    }
    return RS232_IOERROR;
}

int TerminalPort::RawWrite(const std::uint8_t* bytes, int count, std::uint32_t waitMs)
{
    if (m_fd < 0)
        return RS232_NOTOPEN;
    // May take fewer bytes than asked; the count returned lets Write continue behind them.
    ssize_t n = ::write(m_fd, bytes, static_cast<std::size_t>(count));
    if (n >= 0)
        return static_cast<int>(n);
    if (errno == EIO)
        return RS232_HANGUP;
    if (errno != EAGAIN && errno != EINTR)
        return RS232_IOERROR;
    if (!WaitReady(m_fd, POLLOUT, waitMs, m_wake))
        return 0;
    if (IsInterrupted())
        return 0;
    n = ::write(m_fd, bytes, static_cast<std::size_t>(count));
    if (n >= 0)
        return static_cast<int>(n);
    if (errno == EIO)
        return RS232_HANGUP;
    // The room may be gone again; 0 lets Write retry in the time left.
    return errno == EAGAIN || errno == EINTR ? 0 : RS232_IOERROR;
}
