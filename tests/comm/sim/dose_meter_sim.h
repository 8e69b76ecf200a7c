// A simulated 8322 or 8323 dose meter on a pseudo-terminal: it collects 268-byte command blocks,
// answers the open and close blocks, status, directory and clear, and plays a run's blocks during a
// download, moving on at A1 and repeating at A2. Faults: a spoiled checksum, a scripted order of
// blocks (repeats), silence, error answers, a withheld or late closing answer.
#pragma once

#include <array>
#include <map>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/comm/sim/simulator.h"

using DoseBlock = std::array<std::uint8_t, 268>;

// A block with its checksum (the two's complement of the word sum) in bytes 266-267.
DoseBlock MakeDoseBlock(const std::array<std::uint8_t, 10>& header, const std::uint8_t* data256);
// A valid header record: start (year, month, day, hour, minute), profile length word H.
std::array<std::uint8_t, 256> DoseHeaderRecord(int year = 4, int month = 5, int day = 6, int hour = 7,
                                               int minute = 8, int profileWords = 0);

struct DoseRun {
    int number = 1;
    int year = 4, month = 5, day = 6, hour = 7, minute = 8; // decimal, sent as BCD
    int hours = 1, minutes = 2, seconds = 3;
    bool profile = false;
    std::vector<std::array<std::uint8_t, 256>> records; // records 1, 2, ...
};

class DoseMeterSim : public Simulator {
public:
    explicit DoseMeterSim(int modelCode = 420);
    ~DoseMeterSim() override;

    mutable std::mutex mutex;
    // Under the mutex.
    int modelCode;
    std::string serial = "123456";
    std::vector<DoseRun> runs;
    // Directory bytes forced after the runs are written: block byte -> value.
    std::vector<std::pair<int, std::uint8_t>> directoryPokes;
    int runCountOverride = -1;      // status byte 36, when set
    bool silent = false;            // answers nothing at all
    bool silentClose = false;       // does not answer the close block
    bool lateClose = false;         // answers the close block only with its answer to the next open block
    bool errorOnCommand = false;    // answers every command (not open/close) with the error flag
    bool clearFails = false;
    int silentAfterBlocks = -1;     // during a download, stops after sending so many blocks
    std::set<int> spoilOnce;        // block numbers sent once with a bad checksum
    bool alwaysSpoil = false;       // every download block goes with a bad checksum
    std::vector<int> blockOrder;    // when given, each A1 or A2 sends the next of these block numbers
    int statusZeroTimes = 0;        // the first status answers report no runs
    std::set<int> failCommands;     // command codes (0x0204 the setups, ...) answered with the error flag

    // Counters (under the mutex).
    int statusReads = 0, directoryReads = 0, clears = 0, downloads = 0, closes = 0;
    std::string replies; // A1/A2 bytes received, in order
    // The set-up blocks received (setups 0x0204, timers 0x0205, clock 0x0206, instrument number 0x0207):
    // the codes in order and the last block of each.
    std::vector<int> setupCommands;
    std::map<int, DoseBlock> setupBlocks;

protected:
    void OnByte(std::uint8_t byte) override;

private:
    void Command(const DoseBlock& block);
    void SendBlock(const DoseBlock& block);
    void SendRunBlock(int number);
    DoseBlock Answer(std::uint8_t error = 0) const;

    std::vector<std::uint8_t> m_collect;
    bool m_closeHeld = false;
    bool m_downloading = false;
    const DoseRun* m_run = nullptr;
    int m_current = 0;
    std::size_t m_orderAt = 0;
    int m_sent = 0;
};
