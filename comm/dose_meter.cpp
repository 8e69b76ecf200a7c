#include "comm/dose_meter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/main_app.h"
#include "app/utilities.h"
#include "comm/analyser6150.h"
#include "comm/busy_wait.h"
#include "comm/com_test.h"
#include "comm/local_files.h"
#include "platform/clock.h"
#include "platform/prompts.h"

namespace {
constexpr const char* kSection = "ASK832x";
constexpr bool kShared = true, kAppKey = false;
constexpr std::uint8_t kNext = 0xA1, kRepeat = 0xA2;
// Error answers in a row that a download acknowledges before it gives the meter up.
constexpr int kMaxErrorAnswers = 16;

int Bcd(std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
std::uint8_t ToBcd(int v)
{
    v = (v % 100 + 100) % 100; // a year before 2000 keeps its last two digits
    return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10));
}

std::int64_t NowSeconds() { return platform::CurrentClock().UtcMilliseconds() / 1000; }

void RemoveFile(const std::string& name) { comm6150::RemoveLocalFile(name); }

struct CodeText {
    int code;
    unsigned id;
};
constexpr CodeText kMessages[] = {
    {-1, 2108}, {-2, 2109}, {-3, 2110}, {-4, 2111}, {-5, 2112}, {-6, 2113}, {-7, 2114}, {-8, 2123},
    {-9, 2115}, {-10, 2116}, {1, 2117},  {2, 2118},  {3, 2112},  {4, 2114},  {5, 2119},  {6, 2120},
    {7, 2121},  {10, 2122},
};
} // namespace

std::uint16_t Sum832XWords(const std::uint8_t* block)
{
    std::uint32_t sum = 0;
    for (int i = 0; i < 266; i += 2)
        sum += static_cast<std::uint32_t>(block[i] | block[i + 1] << 8);
    return static_cast<std::uint16_t>(sum);
}

// ---- command blocks

void C832XCommandBlock::SetCommand(Command command)
{
    static constexpr std::uint8_t kCodes[][2] = {{3, 1}, {3, 2}, {1, 1}, {1, 2}, {1, 3}, {0x99, 1},
                                                 {2, 4}, {2, 5}, {2, 6}, {2, 7}};
    m_bytes.fill(0);
    if (command == NextBlock || command == RepeatBlock) {
        m_bytes[0] = command == NextBlock ? kNext : kRepeat;
        m_valid = false;
        return;
    }
    m_bytes[0] = 0x88;
    m_bytes[1] = kCodes[command][0];
    m_bytes[2] = kCodes[command][1];
    m_valid = true;
}

bool C832XCommandBlock::SetParameter1(int value)
{
    if (!m_valid || value < 0 || value > 65535)
        return false;
    m_bytes[3] = static_cast<std::uint8_t>(value);
    m_bytes[4] = static_cast<std::uint8_t>(value >> 8);
    return true;
}

bool C832XCommandBlock::SetParameter2(int value)
{
    if (!m_valid || value < 0 || value > 65535)
        return false;
    m_bytes[6] = static_cast<std::uint8_t>(value);
    m_bytes[7] = static_cast<std::uint8_t>(value >> 8);
    return true;
}

void C832XCommandBlock::UpdateChecksum()
{
    if (!m_valid)
        return;
    const std::uint16_t check = static_cast<std::uint16_t>(0x10000 - Sum832XWords(m_bytes.data()));
    m_bytes[266] = static_cast<std::uint8_t>(check);
    m_bytes[267] = static_cast<std::uint8_t>(check >> 8);
}

bool C832XCommandBlock::TakeBytes(std::uint8_t* destination)
{
    std::memcpy(destination, m_bytes.data(), m_bytes.size());
    m_bytes.fill(0);
    m_valid = false;
    return true;
}

// ---- answer blocks

std::uint16_t C832XAnswerBlock::SumWithTrailer() const
{
    return static_cast<std::uint16_t>(Sum832XWords(m_raw.data()) + (m_raw[266] | m_raw[267] << 8));
}

void C832XAnswerBlock::Parse(const std::uint8_t* block)
{
    *this = C832XAnswerBlock{};
    std::memcpy(m_raw.data(), block, m_raw.size());
    m_errorFlag = m_raw[0];
    if (m_errorFlag) {
        m_lastBlock = true;
        m_errorDetails = {m_raw[3], m_raw[4], m_raw[5]};
        m_errorCode = m_raw[9];
        return;
    }
    m_lastBlock = m_raw[1] != 0;
    m_blockNumber = m_raw[6] | m_raw[7] << 8;
    m_checksum = static_cast<std::uint16_t>(m_raw[266] | m_raw[267] << 8);
    m_headerBytes = {m_raw[2], m_raw[3], m_raw[4], m_raw[5], m_raw[8]};
    std::memcpy(m_data.data(), m_raw.data() + 10, m_data.size());
}

bool C832XAnswerBlock::GetData(std::uint8_t* destination) const
{
    if (m_errorFlag)
        return false;
    std::memcpy(destination, m_data.data(), m_data.size());
    return true;
}

bool C832XAnswerBlock::DecodeDirectory(int n)
{
    m_directory.fill(C832XDirectoryEntry{});
    if (n > 16)
        return false;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* b = m_raw.data() + 16 * i; // block byte k of entry i is b[k]
        C832XDirectoryEntry& e = m_directory[static_cast<std::size_t>(i)];
        e.run = b[11];
        e.profile = (b[12] || b[13]) ? 1 : 0;
        e.year = Bcd(b[14]);
        e.month = Bcd(b[15]);
        e.day = Bcd(b[16]);
        e.hour = Bcd(b[17]);
        e.minute = Bcd(b[18]);
        e.second = 0;
        e.hours = Bcd(b[20]);
        e.minutes = Bcd(b[21]);
        e.seconds = Bcd(b[22]);
        if (e.run < 1 || e.run > 16 || e.month < 1 || e.month > 12 || e.day < 1 || e.day > 31 || e.hour > 23 ||
            e.minute > 59 || e.minutes > 59 || e.seconds > 59)
            return false;
    }
    return true;
}

// ---- the protocol

C832XProtocol::C832XProtocol()
{
    CMainApp& app = GetMainApp();
    m_nMaxChecksumErrors = app.GetProfileInt(kSection, "Max Checksum Errors", 2, kShared, kAppKey);
    m_nMaxTimeouts = app.GetProfileInt(kSection, "Max Timeouts", 2, kShared, kAppKey);
    m_nReadTimeout = app.GetProfileInt(kSection, "Read Timeout", 7, kShared, kAppKey);
    m_nRetryDelay = app.GetProfileInt(kSection, "Retry Delay", 7, kShared, kAppKey);
}

C832XProtocol::~C832XProtocol()
{
    CMainApp& app = GetMainApp();
    app.WriteProfileInt(kSection, "Max Checksum Errors", m_nMaxChecksumErrors, kShared, kAppKey);
    app.WriteProfileInt(kSection, "Max Timeouts", m_nMaxTimeouts, kShared, kAppKey);
    app.WriteProfileInt(kSection, "Read Timeout", m_nReadTimeout, kShared, kAppKey);
    app.WriteProfileInt(kSection, "Retry Delay", m_nRetryDelay, kShared, kAppKey);
}

namespace {
// Runs its function when the scope ends (a transaction's stop after a Cancel, on every way out).
template <class F> struct AtExit {
    F f;
    ~AtExit() { f(); }
};
template <class F> AtExit(F) -> AtExit<F>;
} // namespace

bool C832XProtocol::Attach(RS232* port)
{
    m_listed.reset();
    m_pPort = port;
    m_bCancelled = m_bStopSent = false;
    if (port)
        m_listed = std::make_unique<CListedPort>(port);
    Flush();
    return true;
}

void C832XProtocol::Wait(std::uint32_t milliseconds)
{
    // In short steps, so that a Cancel (which interrupts the port) ends the wait at once.
    const std::uint32_t start = ReadTime();
    for (;;) {
        if (IsCancelled())
            return;
        const std::uint32_t elapsed = ReadTime() - start;
        if (elapsed >= milliseconds)
            return;
        BusyWait(std::min<std::uint32_t>(milliseconds - elapsed, 20));
    }
}

bool C832XProtocol::IsCancelled() const
{
    return m_bCancelled || (m_pPort && m_pPort->IsInterrupted());
}

bool C832XProtocol::CancelledBetween()
{
    // No transaction is open: the meter needs no close, and none is tried.
    if (!IsCancelled())
        return false;
    m_bCancelled = m_bStopSent = true;
    return true;
}

bool C832XProtocol::StopIfCancelled()
{
    if (!IsCancelled())
        return false;
    m_bCancelled = true;
    if (m_bStopSent || !m_pPort)
        return true;
    m_bStopSent = true;
    // The meter is left in its protocol by the transaction the Cancel broke off: the close block ends
    // it. Whatever of a block had not left yet is dropped first, and the close's answer not awaited.
    m_pPort->AllowStop(kStopBudgetMs);
    m_pPort->FlushOutput();
    m_pPort->FlushInput();
    m_bUnsentLeft = false;
    SendCommand(C832XCommandBlock::CloseProtocol);
    m_bCloseUnread = true;
    return true;
}

void C832XProtocol::Flush()
{
    if (m_pPort) {
        m_pPort->FlushInput();
        // The send buffer holds what was written and has not left yet: a close block just sent (its
        // answer is not awaited) must go out whole, and only a write that failed leaves bytes that
        // are better discarded than sent ahead of the next block.
        if (m_bUnsentLeft)
            m_pPort->FlushOutput();
        m_bUnsentLeft = false;
    }
}

void C832XProtocol::RetryWait()
{
    Wait(static_cast<std::uint32_t>(std::min<std::int64_t>(std::max(0, m_nRetryDelay) * std::int64_t{1000}, UINT32_MAX)));
}

void C832XProtocol::WakeUp()
{
    if (!m_pPort)
        return;
    m_pPort->SetDTR(0);
    m_pPort->SetRTS(0);
    m_pPort->GetDCD();
    m_pPort->GetCTS();
    m_pPort->GetDSR();
    Wait(50);
    m_pPort->SetDTR(1);
    m_pPort->SetRTS(1);
    m_pPort->GetDCD();
    m_pPort->GetCTS();
    m_pPort->GetDSR();
    Wait(500);
}

int C832XProtocol::WriteBytes(RS232* port, int count, const std::uint8_t* bytes)
{
    if (!port)
        return -2;
    for (int i = 0; i < count; ++i) {
        const int r = port->Write(bytes[i], 500);
        if (r != RS232_OK)
            m_bUnsentLeft = true;
        if (r == RS232_CANCELLED)
            m_bCancelled = true;
        if (r == RS232_TIMEOUT)
            return -1;
        if (r != RS232_OK)
            return -2;
    }
    return count;
}

int C832XProtocol::ReadBytes(RS232* port, int count, std::uint8_t* buffer, int timeoutSeconds)
{
    if (!port)
        return -3;
    const std::int64_t start = NowSeconds();
    // Settings are outside input: a wait of at least one second and at most what an int holds.
    const int waitMs = static_cast<int>(std::min<std::int64_t>(std::max(1, timeoutSeconds) * std::int64_t{1000}, INT32_MAX));
    for (int i = 0; i < count;) {
        const int r = port->Read(waitMs);
        if (r >= 0) {
            buffer[i++] = static_cast<std::uint8_t>(r);
        } else if (r == RS232_TIMEOUT) {
            if (NowSeconds() - start > timeoutSeconds)
                return -1;
        } else {
            if (r == RS232_CANCELLED)
                m_bCancelled = true;
            return -3;
        }
    }
    return count;
}

int C832XProtocol::SendCommand(C832XCommandBlock::Command command, int parameter1)
{
    C832XCommandBlock block;
    block.SetCommand(command);
    if (parameter1 >= 0 && !block.SetParameter1(parameter1))
        return -5;
    block.UpdateChecksum();
    C832XBlockBytes bytes;
    block.TakeBytes(bytes.data());
    return WriteBytes(m_pPort, k832XBlockSize, bytes.data()) == k832XBlockSize ? 0 : -2;
}

bool C832XProtocol::OpenTransaction()
{
    m_bOpenAfterUnreadClose = m_bCloseUnread;
    m_bCloseUnread = false;
    if (SendCommand(C832XCommandBlock::OpenProtocol) != 0)
        return false;
    return ReadBytes(m_pPort, k832XBlockSize, m_openAnswer.data(), m_nReadTimeout) == k832XBlockSize;
}

void C832XProtocol::SkipLateOpenAnswer()
{
    // An answer that only acknowledges cannot be told from the open block's own answer. After a
    // close whose answer was not read, the block taken for the open's answer may have been that
    // close's answer: the open's own answer then follows at once. It is given a second to come.
    if (!m_bOpenAfterUnreadClose)
        return;
    C832XBlockBytes late;
    ReadBytes(m_pPort, k832XBlockSize, late.data(), 1);
}

bool C832XProtocol::ReadDataAnswer(C832XBlockBytes& bytes)
{
    if (ReadBytes(m_pPort, k832XBlockSize, bytes.data(), m_nReadTimeout) != k832XBlockSize)
        return false;
    // The answer to a close that was not read may come in after the flush before this transaction.
    // Then it was taken for the open block's answer, and the open block's own answer, arriving after
    // the flush that follows the open, comes ahead of the command's: an exact copy of the block taken
    // for the open's answer where a data answer belongs. It is passed over and the next block read.
    if (m_bOpenAfterUnreadClose && bytes == m_openAnswer)
        return ReadBytes(m_pPort, k832XBlockSize, bytes.data(), m_nReadTimeout) == k832XBlockSize;
    return true;
}

bool C832XProtocol::SendClose(bool answerNeeded)
{
    if (SendCommand(C832XCommandBlock::CloseProtocol) != 0)
        return false;
    if (!answerNeeded) {
        // Not waited for: a meter that leaves the close unanswered would hold every transaction for
        // the whole read time-out. The flush before the next transaction discards the answer.
        m_bCloseUnread = true;
        return true;
    }
    C832XBlockBytes answer;
    return ReadBytes(m_pPort, k832XBlockSize, answer.data(), m_nReadTimeout) == k832XBlockSize;
}

int C832XProtocol::ReadStatus()
{
    if (CancelledBetween())
        return -6;
    const AtExit stop{[this] { StopIfCancelled(); }};
    Flush();
    if (!OpenTransaction())
        return -6;
    Flush();
    if (SendCommand(C832XCommandBlock::ReadStatus) != 0)
        return -6;
    C832XBlockBytes bytes;
    if (!ReadDataAnswer(bytes))
        return -6;
    C832XAnswerBlock answer;
    answer.Parse(bytes.data());
    if (answer.GetErrorFlag())
        return -6;
    if (!SendClose(false))
        return -6;
    const std::uint8_t* b = bytes.data();
    m_nModelCode = (b[10] & 0x0F) * 100 + (b[11] >> 4) * 10 + (b[11] & 0x0F);
    m_nSerialNumber = 0;
    for (int i = 16; i < 22; ++i)
        m_nSerialNumber = m_nSerialNumber * 10 + (b[i] - '0');
    m_nMemoryA = static_cast<int>(b[38] | b[39] << 8 | b[40] << 16 | static_cast<std::uint32_t>(b[41]) << 24);
    m_nMemoryB = static_cast<int>(b[42] | b[43] << 8 | b[44] << 16 | static_cast<std::uint32_t>(b[45]) << 24);
    return b[36];
}

bool C832XProtocol::GetModelCode(int& code) const
{
    if (m_nModelCode == 0)
        return false;
    code = m_nModelCode;
    return true;
}

int C832XProtocol::CheckModel(int expected)
{
    int runs = 0;
    for (int i = 0; i < 5; ++i) {
        runs = ReadStatus();
        if (runs != 0)
            break;
    }
    int result;
    if (runs < 0 || m_nModelCode == 0)
        result = -1;
    else
        result = m_nModelCode == expected ? 1 : 0;
    Shutdown();
    Wait(5000);
    return result;
}

bool C832XProtocol::ReadDirectory(C832XDirectoryEntry* entries, int count, int runs)
{
    if (count != 16)
        return false;
    if (CancelledBetween())
        return false;
    const AtExit stop{[this] { StopIfCancelled(); }};
    Flush();
    if (!OpenTransaction()) {
        RetryWait();
        return false;
    }
    Flush();
    if (SendCommand(C832XCommandBlock::ReadDirectory) != 0) {
        RetryWait();
        return false;
    }
    C832XBlockBytes bytes;
    if (!ReadDataAnswer(bytes)) {
        RetryWait();
        return false;
    }
    C832XAnswerBlock answer;
    answer.Parse(bytes.data());
    if (answer.GetErrorFlag() || !answer.DecodeDirectory(runs)) {
        RetryWait();
        return false;
    }
    for (int i = 0; i < 16; ++i)
        entries[i] = answer.GetDirectoryEntry(i);
    if (!SendClose(false)) {
        RetryWait();
        return false;
    }
    return true;
}

bool C832XProtocol::ClearMemory()
{
    if (CancelledBetween())
        return false;
    const AtExit stop{[this] { StopIfCancelled(); }};
    if (!OpenTransaction())
        return false;
    SkipLateOpenAnswer();
    Flush();
    if (SendCommand(C832XCommandBlock::ClearMemory) != 0)
        return false;
    C832XBlockBytes bytes;
    if (ReadBytes(m_pPort, k832XBlockSize, bytes.data(), m_nReadTimeout) != k832XBlockSize)
        return false;
    C832XAnswerBlock answer;
    answer.Parse(bytes.data());
    if (answer.GetErrorFlag())
        return false;
    return SendClose(false);
}

int C832XProtocol::SendBlock(const std::uint8_t* block)
{
    if (CancelledBetween())
        return -3;
    const AtExit stop{[this] { StopIfCancelled(); }};
    if (!OpenTransaction())
        return -3;
    SkipLateOpenAnswer();
    Flush();
    if (WriteBytes(m_pPort, k832XBlockSize, block) != k832XBlockSize)
        return -4;
    C832XBlockBytes bytes;
    if (ReadBytes(m_pPort, k832XBlockSize, bytes.data(), m_nReadTimeout) != k832XBlockSize)
        return -3;
    C832XAnswerBlock answer;
    answer.Parse(bytes.data());
    if (answer.GetErrorFlag())
        return -6;
    if (!SendClose(true))
        return -3;
    return 0;
}

int C832XProtocol::DownloadRun(int run, const std::string& baseName)
{
    if (CancelledBetween())
        return -3;
    const AtExit stop{[this] { StopIfCancelled(); }};
    const std::string name = RunFileName(baseName, run);
    // The run's blocks go to a new file put in place under name once the whole run has arrived.
    platform::FileInFolder file;
    if (!comm6150::BeginLocalFile(file, name)) {
        RemoveFile(name);
        return -4;
    }
    auto fail = [&](int code) {
        file.Discard();
        RemoveFile(name);
        return code;
    };
    if (run < 1 || run > 16)
        return fail(-9);
    Flush();
    if (!OpenTransaction())
        return fail(-6);
    Flush();
    if (SendCommand(C832XCommandBlock::DownloadRun, run) != 0)
        return fail(-2);

    std::unique_ptr<platform::Progress> progress = platform::CurrentPrompts().BeginTransferProgress(LoadResourceString(2124), true);
    progress->SetRange(0, 1340);
    progress->SetPosition(0);

    int budget = m_nMaxChecksumErrors;
    int lastAccepted = 0;
    std::int32_t received = 0;
    bool aborted = false, last = false;
    int errorAnswers = 0;
    int result = 0;
    C832XRecordDecoder decoder;
    C832XBlockBytes buffer;
    while (!last && !aborted) {
        bool rejected = false;
        buffer.fill(0);
        int allowance = 2;
        int got = -1;
        while (allowance > 0) {
            got = ReadBytes(m_pPort, k832XBlockSize, buffer.data(), m_nReadTimeout);
            if (got == k832XBlockSize) {
                progress->SetText(LoadResourceString(2137));
                break;
            }
            if (got == -3)
                break;
            --allowance;
            buffer.fill(0);
        }
        if (got == -3) {
            aborted = true;
            result = -3;
        } else if (got != k832XBlockSize) {
            aborted = true;
            result = -1;
        }
        C832XAnswerBlock answer;
        if (!aborted) {
            answer.Parse(buffer.data());
            if (answer.GetErrorFlag()) {
                // Acknowledged and not counted, but a meter that answers nothing else is given up.
                if (++errorAnswers > kMaxErrorAnswers) {
                    aborted = true;
                    result = -6;
                }
            } else if (result < 0) {
                aborted = true; // the block before could not be stored: the download ends here
            } else if (answer.IsChecksumValid() && answer.GetBlockNumber() == lastAccepted + 1) {
                errorAnswers = 0;
                budget = 2;
                lastAccepted = answer.GetBlockNumber();
                std::uint8_t data[256];
                if (!answer.GetData(data) ||
                    !file.Write(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()))) {
                    rejected = true;
                    result = -10;
                }
                last = answer.IsLastBlock();
                if (!decoder.DecodeRecord(lastAccepted, 256, data)) {
                    rejected = true;
                    --budget;
                } else if (lastAccepted == 1 && decoder.GetHeaderWord() != 0) {
                    progress->SetRange(0, 1340 + 268 * ((2 * decoder.GetHeaderWord()) / 256));
                }
                received += 268;
                progress->SetPosition(received);
            } else {
                errorAnswers = 0;
                rejected = true;
                // A budget at or below 0 ends the download (a setting of 0 must not retry for ever).
                if (--budget <= 0) {
                    aborted = true;
                    result = -7;
                }
            }
        }
        if (aborted)
            break;
        if (last && !rejected)
            break;
        std::uint8_t reply = kNext;
        if (rejected) {
            RetryWait();
            if (last)
                break;
            reply = kRepeat;
        }
        if (WriteBytes(m_pPort, 1, &reply) != 1) {
            aborted = true;
            result = -2;
        }
    }
    if (!aborted && result == 0 && !file.Commit())
        result = -4; // the run arrived but could not be kept under its name
    file.Discard();
    if (aborted)
        RemoveFile(name);
    if (!SendClose(true)) {
        RemoveFile(name);
        if (result == 0)
            result = -1; // the file is gone: no success to report
    }
    if (result < 0)
        RemoveFile(name);
    return result;
}

void C832XProtocol::GetErrorMessage(int code, char* buffer, int size) const
{
    if (!buffer || size <= 0)
        return;
    const std::string text = DoseMeterMessage(code);
    if (static_cast<int>(text.size()) < size)
        std::memcpy(buffer, text.c_str(), text.size() + 1);
}

std::string RunFileName(const std::string& fileName, int run)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", run);
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return fileName + digits;
    return fileName.substr(0, dot) + digits + fileName.substr(dot);
}

std::string DoseMeterMessage(int code)
{
    for (const CodeText& m : kMessages)
        if (m.code == code)
            return LoadResourceString(m.id);
    return std::string();
}

C832XBlockBytes BuildClockBlock(std::time_t now)
{
    const std::time_t later = now + 1;
    std::tm t{};
    localtime_r(&later, &t);
    C832XCommandBlock block;
    block.SetCommand(C832XCommandBlock::Clock);
    std::uint8_t* b = block.Bytes();
    b[5] = 6;
    b[10] = ToBcd(t.tm_year + 1900 - 2000);
    b[11] = ToBcd(t.tm_mon + 1);
    b[12] = ToBcd(t.tm_mday);
    b[13] = ToBcd(t.tm_hour);
    b[14] = ToBcd(t.tm_min);
    b[15] = ToBcd(t.tm_sec);
    block.UpdateChecksum();
    C832XBlockBytes bytes;
    block.TakeBytes(bytes.data());
    return bytes;
}

C832XBlockBytes BuildSerialNumberBlock(std::int64_t serial)
{
    serial = std::clamp<std::int64_t>(serial, 0, 999999);
    C832XCommandBlock block;
    block.SetCommand(C832XCommandBlock::SerialNumber);
    std::uint8_t* b = block.Bytes();
    b[5] = 3;
    for (int i = 5; i >= 0; --i) {
        b[10 + i] = static_cast<std::uint8_t>('0' + serial % 10);
        serial /= 10;
    }
    block.UpdateChecksum();
    C832XBlockBytes bytes;
    block.TakeBytes(bytes.data());
    return bytes;
}

void InstallDoseMeterCheck()
{
    SetDoseMeterCheck([](RS232* port, int model) {
        C832XProtocol protocol;
        protocol.Attach(port);
        return protocol.CheckModel(model);
    });
}
