// Ports on pseudo-terminals for tests. A pseudo-terminal carries bytes but no modem lines, so the
// lines and breaks go through a side channel shared by the port (the program's end) and whoever
// plays the instrument on the master end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/serial_terminal.h"

// The modem lines of one cable: DTR and RTS driven by the port, DCD, CTS and DSR by the far end.
struct SideChannel {
    mutable std::mutex mutex;
    std::condition_variable changed;
    int dtr = 0, rts = 0;
    int dcd = 0, cts = 1, dsr = 1;
    int mode = 1;                 // the port's mode setter's last value
    std::vector<int> breaks;      // breaks sent by the port, in ms, in order
    std::atomic<std::size_t> written{0}; // bytes the port wrote
    int Get(int SideChannel::*line) const
    {
        std::lock_guard lock(mutex);
        return this->*line;
    }
    void Set(int SideChannel::*line, int value)
    {
        {
            std::lock_guard lock(mutex);
            this->*line = value;
        }
        changed.notify_all();
    }
    std::vector<int> Breaks() const
    {
        std::lock_guard lock(mutex);
        return breaks;
    }
};

// A pseudo-terminal: the master end for the instrument, the slave's path for the port. The pair
// keeps a slave descriptor of its own, so that closing and reopening the port never hangs it up.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    int Master() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }
    // Closes the master end: the port sees the far end hang up.
    void CloseMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// The port end: termios on the slave, lines and breaks through the side channel.
class PtyPort : public TerminalPort {
public:
    PtyPort(const std::string& slavePath, const PortRequest& request, std::shared_ptr<SideChannel> lines);
    int GetDCD() override;
    int GetCTS() override;
    int GetDSR() override;
    int SendBreak(int milliseconds) override;
    int SetMode(int mode) override;
    int SetDTR(int on) override;
    int SetRTS(int on) override;

protected:
    int RawWrite(const std::uint8_t* bytes, int count, std::uint32_t waitMs) override;

private:
    std::shared_ptr<SideChannel> m_lines;
};

// While alive, CreateWindows32Port opens the ports attached here; other port indices fail to open.
class PtyPortFactory {
public:
    PtyPortFactory();
    ~PtyPortFactory();
    void Attach(int port, const std::string& slavePath, std::shared_ptr<SideChannel> lines);
    // Every opening asked for, in order.
    std::vector<PortRequest> Requests() const;

private:
    struct Cable {
        std::string path;
        std::shared_ptr<SideChannel> lines;
    };
    mutable std::mutex m_mutex;
    std::map<int, Cable> m_cables;
    std::vector<PortRequest> m_requests;
    PortFactory m_previous;
};
