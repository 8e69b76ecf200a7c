// The block protocol of the 8322 and 8323 dose meters: every message is one block of 268 bytes
// (10-byte header, 256 data bytes, 16-bit checksum), each transaction opens the meter's protocol,
// sends one command and closes it. Runs are downloaded block by block into a file, each block
// acknowledged (A1) or asked for again (A2). Qt-free; waits are on the current clock.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "comm/dose_meter_records.h"
#include "platform/serial_port.h"

class CListedPort;

inline constexpr int k832XBlockSize = 268;
using C832XBlockBytes = std::array<std::uint8_t, k832XBlockSize>;

// Sum of the 133 little-endian words of bytes 0 to 265, modulo 65,536.
std::uint16_t Sum832XWords(const std::uint8_t* block);

class C832XCommandBlock {
public:
    enum Command {
        OpenProtocol, CloseProtocol, DownloadRun, ReadStatus, ReadDirectory, ClearMemory,
        Setups, Timers, Clock, SerialNumber, NextBlock, RepeatBlock
    };
    // Clears the block and writes the command's code; valid except for the one-byte A1 and A2.
    void SetCommand(Command command);
    bool SetParameter1(int value);
    bool SetParameter2(int value);
    // Writes bytes 266-267 (valid blocks only).
    void UpdateChecksum();
    bool IsValid() const { return m_valid; }
    std::uint8_t* Bytes() { return m_bytes.data(); }
    const C832XBlockBytes& Raw() const { return m_bytes; }
    // Copies the 268 bytes out and clears the block.
    bool TakeBytes(std::uint8_t* destination);

private:
    C832XBlockBytes m_bytes{};
    bool m_valid = false;
};

// One entry of the directory of stored runs.
struct C832XDirectoryEntry {
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int32_t hours = 0, minutes = 0, seconds = 0; // duration
    std::int32_t run = 0;
    std::int32_t profile = 0; // low byte: 1 when the run holds a level profile
};

class C832XAnswerBlock {
public:
    // Clears every field, keeps a copy of the block and splits it; an error answer fills only the
    // error flag, the last-block flag and the error details.
    void Parse(const std::uint8_t* block);
    bool IsChecksumValid() const { return SumWithTrailer() == 0; }
    int GetErrorFlag() const { return m_errorFlag; }
    bool IsLastBlock() const { return m_lastBlock; }
    int GetBlockNumber() const { return m_blockNumber; }
    // The record a block carries is its sequence number (the name the file converters use).
    int GetRecordType() const { return m_blockNumber; }
    std::uint16_t GetChecksumWord() const { return m_checksum; }
    // The meter's error code (byte 9) and details (bytes 3 to 5) of an error answer.
    int GetErrorCode() const { return m_errorCode; }
    const std::array<std::uint8_t, 3>& GetErrorDetails() const { return m_errorDetails; }
    // Copies the 256 data bytes; false (nothing copied) on an error answer.
    bool GetData(std::uint8_t* destination) const;
    const C832XBlockBytes& Raw() const { return m_raw; }
    // Decodes the first n directory entries; false when n is above 16 or a field breaks its rule.
    bool DecodeDirectory(int n);
    const C832XDirectoryEntry& GetDirectoryEntry(int index) const { return m_directory[static_cast<std::size_t>(index & 15)]; }

private:
    std::uint16_t SumWithTrailer() const;
    C832XBlockBytes m_raw{};
    int m_errorFlag = 0;
    bool m_lastBlock = false;
    int m_blockNumber = 0;
    std::uint16_t m_checksum = 0;
    std::array<std::uint8_t, 5> m_headerBytes{}; // bytes 2, 3, 4, 5 and 8
    std::array<std::uint8_t, 3> m_errorDetails{};
    int m_errorCode = 0;
    std::array<std::uint8_t, 256> m_data{};
    std::array<C832XDirectoryEntry, 16> m_directory{};
};

// Result codes of DownloadRun and the other transactions.
enum : int {
    k832XTimedOut = -1, k832XSendFailed = -2, k832XReceiveFailed = -3, k832XNoFile = -4, k832XBadCommand = -5,
    k832XNoAnswer = -6, k832XBadChecksum = -7, k832XBadBuffer = -8, k832XBadRun = -9, k832XBadData = -10
};

class C832XProtocol : public C832XRecordDecoder {
public:
    // Reads the four settings of section "ASK832x".
    C832XProtocol();
    // Writes the four settings back.
    ~C832XProtocol();
    C832XProtocol(const C832XProtocol&) = delete;
    C832XProtocol& operator=(const C832XProtocol&) = delete;

    // Keeps the port (not owned), lists it for a transfer's Cancel (CancelOpenChannels interrupts
    // it) and flushes its receive buffer (the send buffer too after a failed write).
    bool Attach(RS232* port);
    // The work was cancelled (the port was interrupted): a wait ended at once, and when a transaction
    // was open the meter was sent the close block (once, within kStopBudgetMs). Every later
    // transaction fails at once and no wait is made.
    bool IsCancelled() const;
    // A busy wait on the current clock that a Cancel ends at once (none after it).
    void Wait(std::uint32_t milliseconds);
    void WakeUp();
    // 1 the meter is of the model, 0 another model, -1 no status or model code 0.
    int CheckModel(int expected);
    // The number of stored runs, or -6.
    int ReadStatus();
    bool GetModelCode(int& code) const;
    int GetMeterSerialNumber() const { return m_nSerialNumber; }
    int GetMemoryValueA() const { return m_nMemoryA; }
    int GetMemoryValueB() const { return m_nMemoryB; }
    // Reads the directory: entries (count must be 16), the first runs of them valid.
    bool ReadDirectory(C832XDirectoryEntry* entries, int count, int runs);
    // Downloads run into the file named by fileName with the run's two digits before its extension:
    // 0 or a negative code. A failed run leaves no file.
    int DownloadRun(int run, const std::string& fileName);
    // 0, -3 no answer, -4 not sent, -6 the meter answered with its error flag.
    int SendBlock(const std::uint8_t* block);
    bool ClearMemory();
    bool Shutdown() { return true; }
    // Copies the code's message (terminated) into the buffer when it fits.
    void GetErrorMessage(int code, char* buffer, int size) const;

    // Sends count bytes one by one (500 ms each): count, or at the first failure -1 for a time-out
    // and -2 for any other.
    int WriteBytes(RS232* port, int count, const std::uint8_t* bytes);
    // Reads count bytes one by one, each within timeoutSeconds: count, -1 when a read timed out more
    // than timeoutSeconds after the start (earlier time-outs read on), -3 on any other failure.
    int ReadBytes(RS232* port, int count, std::uint8_t* buffer, int timeoutSeconds);

    int m_nMaxChecksumErrors = 2;
    int m_nMaxTimeouts = 2;
    int m_nReadTimeout = 7; // seconds
    int m_nRetryDelay = 7;  // seconds

private:
    int SendCommand(C832XCommandBlock::Command command, int parameter1 = -1);
    // Sends the open block and reads its answer (kept in m_openAnswer).
    bool OpenTransaction();
    // Before a command that is answered by an acknowledgement: see the definition.
    void SkipLateOpenAnswer();
    // Reads the answer to a command whose answer carries data; see the definition.
    bool ReadDataAnswer(C832XBlockBytes& bytes);
    // Sends the close block; reads its answer only when answerNeeded.
    bool SendClose(bool answerNeeded);
    void Flush();
    void RetryWait();
    // True when the port was interrupted; the first time, sends the close block within the stop's
    // budget (its answer not awaited), so that the meter leaves its protocol.
    bool StopIfCancelled();
    // At a transaction's start: true when cancelled (the meter is between transactions: no close).
    bool CancelledBetween();

    RS232* m_pPort = nullptr;
    std::unique_ptr<CListedPort> m_listed;
    bool m_bStopSent = false;
    bool m_bCancelled = false;
    // A close block was sent whose answer was not read; cleared when the next transaction opens.
    bool m_bCloseUnread = false;
    bool m_bOpenAfterUnreadClose = false;
    // A write failed part-way: the send buffer may hold the rest of a block.
    bool m_bUnsentLeft = false;
    C832XBlockBytes m_openAnswer{};
    int m_nModelCode = 0;
    int m_nSerialNumber = 0;
    int m_nMemoryA = 0, m_nMemoryB = 0;
};

// The name DownloadRun writes: the text before the last "." of fileName, the run in two digits, then
// the "." and the rest.
std::string RunFileName(const std::string& fileName, int run);
// The text of a result code or of a meter's error code; empty when it has none.
std::string DoseMeterMessage(int code);

// The clock block from a time (seconds since 1970): one second later, in local time.
C832XBlockBytes BuildClockBlock(std::time_t now);
// The serial-number block: six digits, capped at 999999.
C832XBlockBytes BuildSerialNumberBlock(std::int64_t serial);

// The communication test's dose-meter check over the protocol; called at start-up.
void InstallDoseMeterCheck();
