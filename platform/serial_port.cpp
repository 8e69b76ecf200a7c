/*
 * Turns a backend's raw byte moves into timed reads and writes that another thread can interrupt,
 * and picks the backend for a port number. Each read and write checks the open error and the
 * interrupt flag, cuts its wait to what the stop budget leaves, then calls RawRead or RawWrite and
 * tests the flag again before using the result. Interrupt touches just the atomic flag and the
 * backend's wake signal; the budget fields are plain and belong to the thread using the port.
 */
#include "platform/serial_port.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/settings_store.h"
#include "platform/serial_terminal.h"

namespace {

// A write with time-out 0 still gives the device this long to take the byte.
constexpr std::uint32_t kDefaultWriteWaitMs = 1000;

// Held just to swap or copy g_factory, so a factory runs outside the lock and may itself call
// SetPortFactory or CreateWindows32Port.
std::mutex g_factoryMutex;
PortFactory g_factory;

// Milliseconds left of a time-out begun at start (negative time-out: without limit).
bool TimeLeft(std::uint32_t start, int timeoutMs, std::uint32_t& left)
{
    left = 0;
    if (timeoutMs < 0) {
        // About 24.8 days for one raw wait; ReadBytes asks again when it ends empty, so the read
        // as a whole has no limit.
        left = 0x7FFFFFFF;
        return true;
    }
    // Unsigned subtraction survives the wrap of the counter: start 0xFFFFFFF0 and now 0x10 give 32
    // ms.
    std::uint32_t elapsed = ReadTime() - start;
    if (elapsed >= static_cast<std::uint32_t>(timeoutMs))
        return false;
    left = static_cast<std::uint32_t>(timeoutMs) - elapsed;
    return true;
}

} // namespace

std::uint32_t ReadTime()
{
    return platform::CurrentClock().TickCount();
}

void RS232::Interrupt()
{
    // Set before the wake, so that a wait ended by it finds the flag and gives up instead of
    // waiting again.
    m_interrupted = true;
    WakeWaits();
}

// Nothing here resets m_stopping, so the budget bounds every read and write from now on; another
// call starts a fresh one.
void RS232::AllowStop(std::uint32_t budgetMs)
{
    m_stopping = true;
    m_stopStart = ReadTime();
    m_stopBudget = budgetMs;
    ClearWake();
    m_interrupted = false;
}

void RS232::ExtendStop(std::uint32_t ms)
{
    // Saturates: a budget of 0xFFFFFFF0 grown by 0x20 would wrap to 0x10 and end the stop early.
    if (m_stopping)
        m_stopBudget = ms > 0xFFFFFFFFu - m_stopBudget ? 0xFFFFFFFFu : m_stopBudget + ms;
}

bool RS232::WithinStop(int& timeoutMs) const
{
    if (!m_stopping)
        return true;
    const std::uint32_t elapsed = ReadTime() - m_stopStart;
    if (elapsed >= m_stopBudget)
        return false;
    const int left = static_cast<int>(m_stopBudget - elapsed);
    // With a budget of 3000 ms and 1000 gone, 2000 are left: a time-out of 5000 or -1 becomes
    // 2000, one of 500 stays.
    if (timeoutMs < 0 || timeoutMs > left)
        timeoutMs = left;
    return true;
}

int RS232::Write(std::uint8_t byte, int timeoutMs)
{
    if (m_nError)
        return RS232_NOTOPEN;
    if (m_interrupted)
        return RS232_CANCELLED;
    int bounded = timeoutMs > 0 ? timeoutMs : static_cast<int>(kDefaultWriteWaitMs);
    if (!WithinStop(bounded))
        return RS232_CANCELLED;
    int r = RawWrite(&byte, 1, static_cast<std::uint32_t>(bounded));
    if (m_interrupted)
        return RS232_CANCELLED;
    if (r < 0)
        return r;
    return r == 1 ? RS232_OK : RS232_TIMEOUT;
}

int RS232::Write(const char* text, int count, int timeoutMs, const char* terminator)
{
    if (m_nError)
        return RS232_NOTOPEN;
    if (m_interrupted)
        return RS232_CANCELLED;
    if (!text)
        text = "";
    // Text and terminator go out as one block under one time-out. A positive count may include
    // zero bytes; otherwise the first zero ends the text.
    std::string bytes(text, count > 0 ? static_cast<std::size_t>(count) : std::strlen(text));
    if (terminator)
        bytes += terminator;
    int bounded = timeoutMs > 0 ? timeoutMs : static_cast<int>(kDefaultWriteWaitMs);
    if (!WithinStop(bounded))
        return RS232_CANCELLED;
    const std::uint32_t wait = static_cast<std::uint32_t>(bounded);
    std::uint32_t start = ReadTime();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // RawWrite may take part of the bytes, and each pass gets what remains of the whole wait:
        // 300 of 1000 ms gone leaves 700. After a time-out the bytes already sent stay sent.
        std::uint32_t elapsed = ReadTime() - start;
        if (elapsed >= wait)
            return RS232_TIMEOUT;
        int r = RawWrite(reinterpret_cast<const std::uint8_t*>(bytes.data()) + sent,
                         static_cast<int>(bytes.size() - sent), wait - elapsed);
        if (m_interrupted)
            return RS232_CANCELLED;
        if (r < 0)
            return r;
        sent += static_cast<std::size_t>(r);
    }
    return RS232_OK;
}

int RS232::Read(int timeoutMs)
{
    m_nCount = 0;
    if (m_nError)
        return RS232_NOTOPEN;
    std::uint8_t byte[2] = {}; // the byte and the zero behind it
    int r = ReadBytes(byte, 1, timeoutMs, nullptr);
    return r == RS232_OK ? byte[0] : r;
}

int RS232::Read(char* buffer, int count, int timeoutMs)
{
    m_nCount = 0;
    if (!buffer)
        return RS232_IOERROR;
    buffer[0] = 0;
    if (m_nError)
        return RS232_NOTOPEN;
    return ReadBytes(reinterpret_cast<std::uint8_t*>(buffer), count, timeoutMs, nullptr);
}

int RS232::Read(char* buffer, int maxCount, int timeoutMs, const char* terminator)
{
    m_nCount = 0;
    if (!buffer)
        return RS232_IOERROR;
    buffer[0] = 0;
    if (m_nError)
        return RS232_NOTOPEN;
    // An empty terminator would match after the first byte, so it counts as none.
    return ReadBytes(reinterpret_cast<std::uint8_t*>(buffer), maxCount, timeoutMs,
                     terminator && *terminator ? terminator : nullptr);
}

int RS232::ReadBytes(std::uint8_t* buffer, int count, int timeoutMs, const char* terminator)
{
    const std::size_t termLength = terminator ? std::strlen(terminator) : 0;
    if (m_interrupted) {
        buffer[0] = 0;
        return RS232_CANCELLED;
    }
    if (!WithinStop(timeoutMs)) {
        buffer[0] = 0;
        return RS232_CANCELLED;
    }
    const std::uint32_t start = ReadTime();
    int stored = 0;
    int result = RS232_OK;
    bool first = true;
    while (stored < count) {
        if (m_interrupted) {
            result = RS232_CANCELLED;
            break;
        }
        std::uint32_t left = 0;
        // The first pass goes ahead with nothing left, so a time-out of 0 still takes bytes
        // already waiting.
        if (!TimeLeft(start, timeoutMs, left) && !first) {
            result = RS232_TIMEOUT;
            break;
        }
        first = false;
        // A terminated read takes one byte at a time, so that nothing behind the terminator leaves
        // the port.
        int r = RawRead(buffer + stored, terminator ? 1 : count - stored, left);
        if (m_interrupted) {
            result = RS232_CANCELLED;
            break;
        }
        if (r < 0) {
            result = r;
            break;
        }
        stored += r;
        // Compares the tail after each byte. With terminator "\r\n" and input "OK\r\n" the fourth
        // byte matches: the count becomes 4 and the zero goes to index 2, leaving "OK".
        if (terminator && r > 0 && static_cast<std::size_t>(stored) >= termLength &&
            std::memcmp(buffer + stored - termLength, terminator, termLength) == 0) {
            m_nCount = stored;
            buffer[stored - termLength] = 0;
            return RS232_OK;
        }
    }
    m_nCount = stored;
    buffer[stored > 0 ? stored : 0] = 0;
    return result;
}

std::string SerialDevicePath(int port)
{
    std::string name = "COM" + std::to_string(port + 1);
    if (const char* env = std::getenv(("PHONARA_" + name).c_str()); env && *env)
        return env;
    auto& machine = platform::SettingsStore::ForScope(platform::SettingsScope::Machine);
    if (auto value = machine.Read("software\\Zerant\\Environmental\\Serial Ports", name);
        value && value->type == platform::kSettingsString) {
        std::string path(value->data.begin(), value->data.end());
        // The stored data may carry a closing zero; without one, find gives npos and substr keeps
        // everything.
        path = path.substr(0, path.find('\0'));
        if (!path.empty())
            return path;
    }
    return "/dev/ttyS" + std::to_string(port);
}

std::unique_ptr<RS232> OpenTerminalPort(const std::string& device, const PortRequest& request)
{
    return std::make_unique<TerminalPort>(device, request);
}

PortFactory SetPortFactory(PortFactory factory)
{
    std::lock_guard lock(g_factoryMutex);
    std::swap(g_factory, factory);
    return factory;
}

RS232* CreateWindows32Port(int port, long baud, char parity, int dataBits, int stopBits, int s6, int s7,
                           int s8, int s9, int s10)
{
    PortRequest request;
    request.port = port;
    request.baud = baud;
    request.parity = parity;
    request.dataBits = dataBits;
    request.stopBits = stopBits;
    int settings[5] = {s6, s7, s8, s9, s10};
    std::memcpy(request.settings, settings, sizeof settings);
    PortFactory factory;
    {
        std::lock_guard lock(g_factoryMutex);
        factory = g_factory;
    }
    if (factory)
        return factory(request).release();
    return OpenTerminalPort(SerialDevicePath(port), request).release();
}
