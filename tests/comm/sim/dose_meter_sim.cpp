/*
 * OnByte takes in the byte stream and sorts it: acknowledgements drive a running download,
 * anything else is gathered into a full block for Command. Answers leave through SendBlock, with
 * their checksum set by MakeDoseBlock. A download lives in m_run, m_current, m_sent and m_orderAt,
 * which Command resets and SendRunBlock and OnByte advance. All of this runs under the mutex
 * OnByte takes, so Command and its helpers must not lock it again.
 */
#include "tests/comm/sim/dose_meter_sim.h"

#include <cstring>

namespace {
// Two decimal digits go into one byte, so 42 becomes 0x42. Hundreds are dropped: 123 gives 0x23.
std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>((v / 10 % 10) << 4 | (v % 10)); }
} // namespace

// Null data leaves the 256 data bytes zero, which is how Answer makes its short replies.
DoseBlock MakeDoseBlock(const std::array<std::uint8_t, 10>& header, const std::uint8_t* data256)
{
    DoseBlock b{};
    std::memcpy(b.data(), header.data(), 10);
    if (data256)
        std::memcpy(b.data() + 10, data256, 256);
    std::uint32_t sum = 0;
    // The 133 words are little-endian and stop short of the checksum itself.
    for (int i = 0; i < 266; i += 2)
        sum += static_cast<std::uint32_t>(b[static_cast<std::size_t>(i)] | b[static_cast<std::size_t>(i) + 1] << 8);
    // Adding the checksum word brings the sum to zero modulo 0x10000. Answer(1) has words 0x0001
    // and 0x0300, sum 0x0301, so the check is 0xFCFF, stored as FF FC.
    const std::uint16_t check = static_cast<std::uint16_t>(0x10000 - (sum & 0xFFFF));
    b[266] = static_cast<std::uint8_t>(check);
    b[267] = static_cast<std::uint8_t>(check >> 8);
    return b;
}

std::array<std::uint8_t, 256> DoseHeaderRecord(int year, int month, int day, int hour, int minute, int profileWords)
{
    std::array<std::uint8_t, 256> r{};
    r[2] = static_cast<std::uint8_t>(profileWords);
    r[3] = static_cast<std::uint8_t>(profileWords >> 8);
    const std::uint8_t start[6] = {Bcd(year), Bcd(month), Bcd(day), Bcd(hour), Bcd(minute), 0};
    // The same six BCD bytes, with seconds zero, fill three places in the record.
    std::memcpy(&r[4], start, 6);
    std::memcpy(&r[16], start, 6);
    std::memcpy(&r[36], start, 6);
    std::memcpy(&r[22], "000042", 6);
    r[158] = 3;
    r[161] = 1;
    r[165] = 85;
    return r;
}

DoseMeterSim::DoseMeterSim(int model) : Simulator(false), modelCode(model) { Start(); }

// Stop is called here because the members OnByte uses are still alive in this destructor's body.
DoseMeterSim::~DoseMeterSim() { Stop(); }

DoseBlock DoseMeterSim::Answer(std::uint8_t error) const
{
    std::array<std::uint8_t, 10> header{};
    header[0] = error;
    if (error)
        header[9] = 3;
    return MakeDoseBlock(header, nullptr);
}

void DoseMeterSim::SendBlock(const DoseBlock& block) { Send(std::string(block.begin(), block.end())); }

// Numbers start at 1. One outside the run sends nothing and leaves m_current as it was.
void DoseMeterSim::SendRunBlock(int number)
{
    if (!m_run || number < 1 || number > static_cast<int>(m_run->records.size()))
        return;
    // Repeats count towards the limit too, as m_sent grows with each block sent. A negative limit
    // switches this off.
    if (silentAfterBlocks >= 0 && m_sent >= silentAfterBlocks)
        return;
    ++m_sent;
    std::array<std::uint8_t, 10> header{};
    // Byte 1 marks the run's last block.
    header[1] = number == static_cast<int>(m_run->records.size()) ? 1 : 0;
    header[6] = static_cast<std::uint8_t>(number);
    header[7] = static_cast<std::uint8_t>(number >> 8);
    DoseBlock b = MakeDoseBlock(header, m_run->records[static_cast<std::size_t>(number - 1)].data());
    // Erasing the number makes the fault happen once, so a repeat after A2 goes out intact.
    // Flipping bits after the checksum is computed guarantees a mismatch.
    if (alwaysSpoil || spoilOnce.erase(number))
        b[266] ^= 0x55;
    m_current = number;
    SendBlock(b);
}

void DoseMeterSim::OnByte(std::uint8_t byte)
{
    std::lock_guard lock(mutex);
    if (silent)
        return;
    // The empty-buffer test matters: inside a command block, A1 and A2 are ordinary data.
    if (m_downloading && m_collect.empty() && (byte == 0xA1 || byte == 0xA2)) {
        replies += static_cast<char>(byte);
        int next = byte == 0xA1 ? m_current + 1 : m_current;
        // With a script, A1 and A2 both just take the next entry. Once it is used up, nothing more
        // is sent.
        if (!blockOrder.empty()) {
            if (m_orderAt >= blockOrder.size())
                return;
            next = blockOrder[m_orderAt++];
        }
        SendRunBlock(next);
        return;
    }
    if (m_collect.empty() && byte != 0x88) {
        replies += static_cast<char>(byte); // a stray acknowledgement outside a download
        return;
    }
    m_collect.push_back(byte);
    if (m_collect.size() < 268)
        return;
    DoseBlock block;
    std::memcpy(block.data(), m_collect.data(), 268);
    m_collect.clear();
    // A complete command block ends any download. This must come before Command, which sets the
    // flag again when it starts a new one.
    m_downloading = false;
    Command(block);
}

void DoseMeterSim::Command(const DoseBlock& b)
{
    if (b[0] != 0x88)
        return;
    const int code = b[1] << 8 | b[2];
    // Open and close are handled ahead of the error switches, so those never affect them.
    if (code == 0x0301) {
        const DoseBlock answer = Answer();
        std::string bytes(answer.begin(), answer.end());
        if (m_closeHeld)
            bytes += bytes; // the late answer to the last close, then this one, in one piece
        m_closeHeld = false;
        Send(bytes);
        return;
    }
    if (code == 0x0302) {
        ++closes;
        if (lateClose)
            m_closeHeld = true;
        else if (!silentClose)
            SendBlock(Answer());
        return;
    }
    // Recorded before the error check, so refused set-up blocks are kept as well.
    if (code >= 0x0204 && code <= 0x0207) {
        setupCommands.push_back(code);
        setupBlocks[code] = b;
    }
    if (errorOnCommand || failCommands.count(code)) {
        SendBlock(Answer(1));
        return;
    }
    switch (code) {
    case 0x0102: {
        ++statusReads;
        std::array<std::uint8_t, 256> data{};
        // Model 423 goes out as 0x04, 0x23.
        data[0] = static_cast<std::uint8_t>(modelCode / 100 % 10);
        data[1] = Bcd(modelCode % 100);
        std::memcpy(&data[6], serial.data(), std::min<std::size_t>(6, serial.size()));
        int count = runCountOverride >= 0 ? runCountOverride : static_cast<int>(runs.size());
        // Takes precedence over runCountOverride while it lasts.
        if (statusZeroTimes > 0) {
            --statusZeroTimes;
            count = 0;
        }
        // Data starts after the 10 header bytes, so this is block byte 36.
        data[26] = static_cast<std::uint8_t>(count);
        data[28] = 0x10;
        data[32] = runs.empty() ? 0x10 : 0x20;
        SendBlock(MakeDoseBlock({}, data.data()));
        break;
    }
    case 0x0103: {
        ++directoryReads;
        // Filled at whole-block offsets so that directoryPokes can use block positions. Only bytes
        // 10 to 265 are passed on; the header and checksum are made afresh.
        DoseBlock block{};
        for (std::size_t i = 0; i < runs.size() && i < 16; ++i) {
            const DoseRun& r = runs[i];
            std::uint8_t* e = block.data() + 16 * i;
            e[11] = static_cast<std::uint8_t>(r.number);
            e[12] = r.profile ? 1 : 0;
            e[14] = Bcd(r.year);
            e[15] = Bcd(r.month);
            e[16] = Bcd(r.day);
            e[17] = Bcd(r.hour);
            e[18] = Bcd(r.minute);
            e[20] = Bcd(r.hours);
            e[21] = Bcd(r.minutes);
            e[22] = Bcd(r.seconds);
        }
        for (const auto& [at, value] : directoryPokes)
            block[static_cast<std::size_t>(at)] = value;
        std::array<std::uint8_t, 10> header{};
        SendBlock(MakeDoseBlock(header, block.data() + 10));
        break;
    }
    case 0x9901:
        ++clears;
        if (clearFails) {
            SendBlock(Answer(1));
        } else {
            runs.clear();
            SendBlock(Answer());
        }
        break;
    case 0x0101: {
        ++downloads;
        // Low byte first, unlike the command code: 2C 01 is run 300.
        const int number = b[3] | b[4] << 8;
        m_run = nullptr;
        for (const DoseRun& r : runs)
            if (r.number == number)
                m_run = &r;
        if (!m_run) {
            SendBlock(Answer(1));
            return;
        }
        m_downloading = true;
        m_sent = 0;
        m_orderAt = 0;
        int first = 1;
        // The script covers the opening block too: {1, 1, 2} sends 1 now, 1 at the first
        // acknowledgement and 2 at the next.
        if (!blockOrder.empty())
            first = blockOrder[m_orderAt++];
        SendRunBlock(first);
        break;
    }
    default: SendBlock(Answer()); break;
    }
}
