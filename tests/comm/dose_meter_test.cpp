// The dose meters' blocks, directory, record decoder and protocol; the protocol runs against the
// simulated meter on a pseudo-terminal on a pinned clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/main_app.h"
#include "comm/analyser6150.h"
#include "comm/com_test.h"
#include "comm/dose_meter.h"
#include "comm/dose_meter_runs.h"
#include "comm/serial_link.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "tests/comm/sim/dose_meter_sim.h"
#include "tests/comm/sim/pty.h"
#include "tests/support/file_faults.h"

namespace {
// Opens in binary mode so that the stored blocks compare byte for byte. A file that is missing
// gives an empty string, so a comparison with expected blocks then fails without a separate check
// for existence.
std::string ReadDoseFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::array<std::uint8_t, 256> Filled(std::uint8_t value)
{
    std::array<std::uint8_t, 256> r;
    r.fill(value);
    return r;
}

// A valid header record followed by two data records. The second record's fill depends on the run
// number, 0x24 for run 4, so a file holding the wrong run's data shows up in a comparison. The
// third record is the same for every run.
DoseRun ThreeBlockRun(int number)
{
    DoseRun run;
    run.number = number;
    run.records = {DoseHeaderRecord(), Filled(static_cast<std::uint8_t>(0x20 + number)), Filled(0x31)};
    return run;
}

// The bytes expected in a run file for one block of the run, 268 in all: 10 of header, 256 of
// record and 2 of checksum. Numbers start at 1, so block 1 carries records[0]; a number outside
// the run's records is not caught here.
std::string BlockBytes(const DoseRun& run, int number)
{
    std::array<std::uint8_t, 10> header{};
    // Byte 1 marks the last block of the run and byte 6 holds the block number. For a three-record
    // run, blocks 1 and 2 get 0 in byte 1 and block 3 gets 1.
    header[1] = number == static_cast<int>(run.records.size()) ? 1 : 0;
    header[6] = static_cast<std::uint8_t>(number);
    const DoseBlock b = MakeDoseBlock(header, run.records[static_cast<std::size_t>(number - 1)].data());
    return std::string(b.begin(), b.end());
}

// ---- blocks

TEST(DoseMeterBlocks, TheChecksumIsTheTwosComplementLowByteFirst)
{
    C832XCommandBlock block;
    block.SetCommand(C832XCommandBlock::ReadStatus); // words 0x0188 and 0x0002
    std::uint8_t* b = block.Bytes();
    // The data word at bytes 10-11 brings the sum to 0x1234.
    const std::uint32_t have = 0x0188 + 0x0002;
    // 0x1234 less 0x018A leaves 0x10AA, so bytes 10 and 11 become 0xAA and 0x10: words in a block
    // are stored low byte first.
    const std::uint32_t need = 0x1234 - have;
    b[10] = static_cast<std::uint8_t>(need);
    b[11] = static_cast<std::uint8_t>(need >> 8);
    ASSERT_EQ(Sum832XWords(b), 0x1234);
    // The checksum is 0x10000 - 0x1234 = 0xEDCC, which gives 0xCC at byte 266 and 0xED at byte
    // 267. Added to the other words it brings the 16-bit sum to zero.
    block.UpdateChecksum();
    EXPECT_EQ(b[266], 0xCC);
    EXPECT_EQ(b[267], 0xED);
    C832XAnswerBlock answer;
    answer.Parse(b);
    EXPECT_TRUE(answer.IsChecksumValid());
    // Byte 100 is the low half of a word, so flipping its lowest bit moves the sum by one while
    // the stored checksum stays as it was.
    b[100] ^= 1;
    answer.Parse(b);
    EXPECT_FALSE(answer.IsChecksumValid());
}

TEST(DoseMeterBlocks, CommandsAndParameters)
{
    C832XCommandBlock block;
    EXPECT_FALSE(block.SetParameter1(5)) << "a new block is not valid";
    block.SetCommand(C832XCommandBlock::DownloadRun);
    // Parameter 1 lands in bytes 3-4 and parameter 2 in bytes 6-7, both low byte first, and each
    // takes 0 to 65535. The refused 65536 comes after 0x1234 on purpose: the bytes checked below
    // show that a refused value leaves the earlier one in place.
    EXPECT_TRUE(block.SetParameter1(0x1234));
    EXPECT_FALSE(block.SetParameter1(65536));
    EXPECT_FALSE(block.SetParameter2(-1));
    EXPECT_TRUE(block.SetParameter2(65535));
    const auto& b = block.Raw();
    EXPECT_EQ((std::array<int, 8>{b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]}),
              (std::array<int, 8>{0x88, 1, 1, 0x34, 0x12, 0, 0xFF, 0xFF}));
    // Asking for a repeat is a single byte, 0xA2, and not a full command block, so the block does
    // not count as valid after it. The same byte appears in the meter's record of replies in the
    // download tests.
    block.SetCommand(C832XCommandBlock::RepeatBlock);
    EXPECT_FALSE(block.IsValid());
    EXPECT_EQ(block.Raw()[0], 0xA2);
    std::uint8_t out[268];
    block.SetCommand(C832XCommandBlock::ClearMemory);
    // Taking the bytes uses the block up: it is invalid afterwards and needs a new SetCommand
    // before it can be filled and sent again.
    block.TakeBytes(out);
    EXPECT_EQ((std::array<int, 3>{out[0], out[1], out[2]}), (std::array<int, 3>{0x88, 0x99, 1}));
    EXPECT_FALSE(block.IsValid());
}

TEST(DoseMeterBlocks, AnErrorAnswerCarriesOnlyItsDetails)
{
    // Byte 9 holds the error code, 4, and bytes 3-5 its details. Byte 6 is set to 5 and byte 1 to
    // 0 so that the test can tell that an error overrides them: the block number reads as 0 and
    // the answer counts as the last block.
    std::array<std::uint8_t, 10> header = {1, 0, 0, 7, 8, 9, 5, 0, 0, 4};
    const DoseBlock block = MakeDoseBlock(header, Filled(0x11).data());
    C832XAnswerBlock answer;
    answer.Parse(block.data());
    EXPECT_TRUE(answer.IsLastBlock());
    EXPECT_EQ(answer.GetBlockNumber(), 0);
    EXPECT_EQ(answer.GetErrorCode(), 4);
    EXPECT_EQ(answer.GetErrorDetails(), (std::array<std::uint8_t, 3>{7, 8, 9}));
    std::uint8_t data[256] = {};
    // The record is filled with 0x11, so data[0] still being 0 proves that the refused call wrote
    // nothing to the caller's buffer.
    EXPECT_FALSE(answer.GetData(data));
    EXPECT_EQ(data[0], 0);
}

TEST(DoseMeterBlocks, DirectoryRules)
{
    // Entry n starts at block byte 10 + 16 * n. Within entry 0, byte 11 is the run number, 14 the
    // year, 15 the month, 16 the day, 17 and 18 the start hour and minute, and 20 to 22 the run's
    // length. The year and the hours of the length take any byte, such as 0xFF. An entry beyond
    // the run count is not checked, and a count of 17 is refused because a block has room for 16
    // entries.
    struct Case {
        int at; // block byte of entry 0 (entry 1 when above 25)
        std::uint8_t value;
        int runs;
        bool ok;
    } cases[] = {
        {11, 16, 1, true},   {11, 17, 1, false},  {11, 0, 1, false},   {15, 0x12, 1, true},
        {15, 0x13, 1, false}, {15, 0x1A, 1, false}, {16, 0x31, 1, true},  {16, 0x32, 1, false},
        {17, 0x24, 1, false}, {18, 0x60, 1, false}, {20, 0xFF, 1, true},  {21, 0x60, 1, false},
        {22, 0x59, 1, true},  {14, 0xFF, 1, true},  {27, 0, 2, false},   {27, 0, 1, true},
        {11, 1, 17, false},
    };
    for (const Case& c : cases) {
        DoseBlock block{};
        // Sixteen acceptable entries, numbered 1 to 16 and dated on the first day of month 1, so
        // that the single byte changed below decides the result. No checksum is stored, as
        // decoding the directory does not depend on one.
        for (int i = 0; i < 16; ++i) {
            std::uint8_t* e = block.data() + 16 * i;
            e[11] = static_cast<std::uint8_t>(i + 1);
            e[15] = 1;
            e[16] = 1;
        }
        block[static_cast<std::size_t>(c.at)] = c.value;
        C832XAnswerBlock answer;
        answer.Parse(block.data());
        EXPECT_EQ(answer.DecodeDirectory(c.runs), c.ok) << "byte " << c.at << " = " << int(c.value);
    }
    DoseBlock block{};
    const std::uint8_t entry[] = {0, 3, 0, 1, 0x98, 0x12, 0x31, 0x23, 0x59, 0, 0x99, 0x59, 0x58};
    // This fills entry 1, at block byte 26. Entry 0 gets its run number, month and day on the next
    // line, because a count of 2 makes the decoder check both entries. The date and time bytes are
    // binary-coded decimal: 0x98 reads as 98 and not as 152.
    std::memcpy(block.data() + 10 + 16, entry, sizeof entry);
    block[11] = 1, block[15] = 1, block[16] = 1;
    C832XAnswerBlock answer;
    answer.Parse(block.data());
    ASSERT_TRUE(answer.DecodeDirectory(2));
    const C832XDirectoryEntry& e = answer.GetDirectoryEntry(1);
    EXPECT_EQ((std::array<int, 11>{e.year, e.month, e.day, e.hour, e.minute, e.second, e.hours, e.minutes, e.seconds,
                                   e.run, e.profile}),
              (std::array<int, 11>{98, 12, 31, 23, 59, 0, 99, 59, 58, 3, 1}));
}

TEST(DoseMeterBlocks, ClockIsOneSecondLaterAndSerialNumberIsCapped)
{
    std::tm t{};
    // The last second of 2003 in local time; tm_isdst = -1 lets mktime work out daylight saving.
    // One second more carries through every field, so bytes 10 to 15 must read 04 01 01 00 00 00.
    // The builder also fills in the checksum, unlike SetCommand on a plain command block.
    t.tm_year = 103, t.tm_mon = 11, t.tm_mday = 31, t.tm_hour = 23, t.tm_min = 59, t.tm_sec = 59, t.tm_isdst = -1;
    const C832XBlockBytes clock = BuildClockBlock(std::mktime(&t));
    EXPECT_EQ((std::array<int, 7>{clock[5], clock[10], clock[11], clock[12], clock[13], clock[14], clock[15]}),
              (std::array<int, 7>{6, 0x04, 0x01, 0x01, 0x00, 0x00, 0x00}));
    C832XAnswerBlock check;
    check.Parse(clock.data());
    EXPECT_TRUE(check.IsChecksumValid());

    // The number is written as six ASCII digits from byte 10, padded with zeros. Values outside 0
    // to 999999 are pulled to the nearer end, so 1234567 becomes 999999 and -5 becomes 000000.
    struct Case {
        std::int64_t serial;
        const char* digits;
    } cases[] = {{123, "000123"}, {1234567, "999999"}, {999999, "999999"}, {-5, "000000"}};
    for (const Case& c : cases) {
        const C832XBlockBytes b = BuildSerialNumberBlock(c.serial);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 10, 6), c.digits);
        EXPECT_EQ(b[5], 3);
        EXPECT_EQ((std::array<int, 3>{b[0], b[1], b[2]}), (std::array<int, 3>{0x88, 2, 7}));
    }
}

TEST(DoseMeterBlocks, RunFileNamesAndMessages)
{
    // The two-digit run number goes in front of the last extension. A base that is only an
    // extension gives a name such as 05.D22, which is what the fixture below relies on, and the
    // dot in the folder name a.b is not mistaken for the extension.
    EXPECT_EQ(RunFileName("/tmp/x/.D22", 5), "/tmp/x/05.D22");
    EXPECT_EQ(RunFileName("/tmp/a.b/run.D23", 16), "/tmp/a.b/run16.D23");
    C832XProtocol protocol;
    char buffer[100] = "unchanged";
    // Negative codes are the protocol's own results and positive ones are errors reported by the
    // meter. A text that does not fit leaves the buffer alone, while an unknown code empties it,
    // so a caller can't treat the two cases alike.
    protocol.GetErrorMessage(-7, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Checksum of the received data is invalid.");
    protocol.GetErrorMessage(7, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Error in mode (dose meter is not in test mode).");
    std::strcpy(buffer, "unchanged");
    protocol.GetErrorMessage(-1, buffer, 10);
    EXPECT_STREQ(buffer, "unchanged") << "a message longer than the buffer is not copied";
    protocol.GetErrorMessage(99, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
}

// ---- records

TEST(DoseMeterRecords, HeaderChecks)
{
    // Each case overwrites some bytes of a good header record, and an empty list checks the record
    // unchanged. Several cases sit at a limit: byte 0 passes with 0x83 and fails with 0x84. Others
    // show that position matters: 21 and 0 in bytes 166 and 167 pass, and the same values swapped
    // fail.
    struct Case {
        std::vector<std::pair<int, std::uint8_t>> bytes;
        bool ok;
    } cases[] = {
        {{}, true},
        {{{163, 255}, {165, 0}}, true},
        {{{163, 80}, {164, 80}, {165, 79}}, false},
        {{{166, 0}, {167, 21}}, false},
        {{{166, 21}, {167, 0}}, true},
        {{{166, 6}, {167, 0}}, false},
        {{{166, 25}, {167, 25}}, false},
        {{{0, 0x84}}, false},
        {{{0, 0x83}}, true},
        {{{1, 17}}, false},
        {{{5, 0x13}}, false},
        {{{19, 0x60}}, false},
        {{{41, 0x60}}, false},
        {{{158, 7}}, false},
        {{{159, 3}}, false},
        {{{161, 0}}, false},
        {{{162, 3}}, false},
        {{{164, 69}}, false},
        {{{169, 6}}, false},
    };
    for (const Case& c : cases) {
        // A new record and a new decoder for every case, so that neither a changed byte nor a
        // decoded field carries over into the next one.
        auto record = DoseHeaderRecord();
        for (const auto& [at, value] : c.bytes)
            record[static_cast<std::size_t>(at)] = value;
        C832XRecordDecoder decoder;
        EXPECT_EQ(decoder.DecodeRecord(1, 256, record.data()), c.ok) << "first byte " << (c.bytes.empty() ? -1 : c.bytes[0].first);
    }
}

TEST(DoseMeterRecords, FieldsAcrossRecords)
{
    auto header = DoseHeaderRecord(98, 12, 31, 23, 59, 0x0102);
    std::memcpy(&header[22], "012345", 6);
    // Three words, 1, 2 and 3, each standing for five decimal digits with the lowest group first:
    // 1 + 2 * 100000 + 3 * 10000000000 = 30000200001. That is more than 32 bits can hold.
    const std::uint8_t words[] = {1, 0, 2, 0, 3, 0};
    std::memcpy(&header[28], words, 6);
    header[159] = 1;
    // The low word of the 13th series value fills the last two bytes of record 1, and its high
    // word opens record 2. The value is complete once both are decoded: 0x10000 + 0x1234 =
    // 0x11234.
    header[254] = 0x34, header[255] = 0x12;
    std::array<std::uint8_t, 256> r2{}, r3{}, r4{}, r5{}, samples{};
    r2[0] = 0x01;            // 13th value: + 1 * 65536
    // Classes 22 and 86 also straddle two records. Class 22 is 2 * 65536 + 1 = 131073, and class
    // 86 is 0x10000 + 0xFFFF = 0x1FFFF. A decoder that read each record alone would lose the high
    // words.
    r2[254] = 0x01;          // class 22 low word
    r3[0] = 0x02;            // class 22 high word
    r3[2] = 7;               // class 23
    r3[254] = 0xFF, r3[255] = 0xFF;
    r4[0] = 0x01;            // class 86 high word
    r4[226] = 0x21, r4[227] = 0x10;
    // Six bytes an item: a code word, then four bytes of value. Codes 3 and 7 both give 1.0 from
    // different bytes, so the code selects the number format; code 7 uses the IEEE float. Code 8
    // carries the same value bytes as code 3 but is not accepted, so its item comes out as kind 0
    // with value 0.
    const std::uint8_t items[] = {3, 0, 0, 0, 0x40, 0x01, 8, 0, 0, 0, 0x40, 0x01, 7, 0, 0, 0, 0x80, 0x3F};
    std::memcpy(r5.data(), items, sizeof items);
    // The sample word is 0xA234. Its low 12 bits, 0x234, are the value 564, and the top four bits
    // are left for the flags. At two bytes a sample, one record of 256 bytes makes the 128 entries
    // counted at the end.
    samples[0] = 0x34, samples[1] = 0xA2;
    C832XRecordDecoder d;
    ASSERT_TRUE(d.DecodeRecord(1, 256, header.data()));
    for (auto* r : {&r2, &r3, &r4, &r5})
        ASSERT_TRUE(d.DecodeRecord(static_cast<int>(r == &r2 ? 2 : r == &r3 ? 3 : r == &r4 ? 4 : 5), 256, r->data()));
    ASSERT_TRUE(d.DecodeRecord(6, 256, samples.data()));
    EXPECT_EQ(d.GetHeaderWord(), 0x0102);
    EXPECT_EQ(d.GetStartTime(), (C832XRecordDecoder::DateTime{98, 12, 31, 23, 59, 0}));
    EXPECT_EQ(d.GetSerialNumber(), 12345);
    EXPECT_EQ(d.GetSerialNumber2(), 30000200001LL);
    EXPECT_EQ(d.GetRangeLow(), 50);
    EXPECT_EQ(d.GetRangeHigh(), 120);
    EXPECT_EQ(d.GetSeries1()[12], 0x11234u);
    std::int32_t classes[143];
    d.GetLevelDistribution(classes);
    EXPECT_EQ(classes[22], 131073);
    EXPECT_EQ(classes[23], 7);
    EXPECT_EQ(classes[86], 0x1FFFF);
    EXPECT_EQ((std::array<int, 4>{d.GetFunctionFlag0(), d.GetFunctionFlag5(), d.GetFunctionFlag10(), d.GetFunctionFlag6()}),
              (std::array<int, 4>{1, 1, 1, 0}));
    C832XRecordDecoder::ResultItem result[32];
    d.CopyResultItems(result);
    EXPECT_EQ(result[0].kind, 1);
    EXPECT_FLOAT_EQ(result[0].value, 1.0f);
    EXPECT_EQ(result[1].kind, 0);
    EXPECT_EQ(result[1].value, 0.0f);
    EXPECT_EQ(result[2].kind, 2);
    EXPECT_FLOAT_EQ(result[2].value, 1.0f);
    ASSERT_TRUE(d.RewindEntries());
    // flag1 gets a marker value before the read, which is how the test can tell a field that
    // GetNextEntry leaves alone from one it sets to 0 or 1.
    C832XRecordDecoder::Entry e;
    e.flag1 = 9;
    ASSERT_TRUE(d.GetNextEntry(e));
    EXPECT_EQ((std::array<int, 4>{e.flag1, e.flag2, e.flag3, e.flag4}), (std::array<int, 4>{9, 0, 1, 0}))
        << "flag 1 is left as it was";
    EXPECT_EQ(e.value, 564.0f);
    EXPECT_EQ(d.EntryCount(), 128u);
}

// The file converters read the same fields under their own names: the record a block carries, the
// percentile numbers, the result table and the sample cursor.
TEST(DoseMeterRecords, TheConvertersNamesReadTheSameFields)
{
    // Bytes 6 and 7 are one word, low byte first: 0x0107 is 263.
    const std::array<std::uint8_t, 10> head = {0, 0, 0, 0, 0, 0, 0x07, 0x01, 0, 0};
    C832XAnswerBlock answer;
    answer.Parse(MakeDoseBlock(head, Filled(0x11).data()).data());
    EXPECT_EQ(answer.GetRecordType(), 263);

    auto header = DoseHeaderRecord();
    // Five words from byte 170, low byte first: 0x01F4 is 500, 0x0384 is 900, 0x03B6 is 950 and
    // 0x03DE is 990.
    const std::uint8_t words[] = {100, 0, 0xF4, 0x01, 0x84, 0x03, 0xB6, 0x03, 0xDE, 0x03};
    std::memcpy(&header[170], words, sizeof words);
    std::array<std::uint8_t, 256> r5{}, samples{};
    const std::uint8_t item[] = {3, 0, 0, 0, 0x40, 0x01};
    std::memcpy(r5.data(), item, sizeof item);
    C832XRecordDecoder d;
    ASSERT_TRUE(d.DecodeRecord(1, 256, header.data()));
    // Record 5 is accepted straight after record 1: the result items do not depend on records 2 to
    // 4 having been decoded.
    ASSERT_TRUE(d.DecodeRecord(5, 256, r5.data()));
    std::int32_t numbers[5] = {};
    d.GetPercentileNumbers(numbers);
    EXPECT_EQ((std::array<std::int32_t, 5>{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]}),
              (std::array<std::int32_t, 5>{100, 500, 900, 950, 990}));
    C832XRecordDecoder::ResultItem result[32];
    d.CopyRecordWords(result);
    // Here the item shows the code as stored, 3, where CopyResultItems in the test above turns the
    // same item into kind 1.
    EXPECT_EQ(result[0].code, 3);
    EXPECT_FLOAT_EQ(result[0].value, 1.0f);
    EXPECT_FALSE(d.ResetEntryCursor()) << "no samples yet";
    ASSERT_TRUE(d.DecodeRecord(6, 256, samples.data()));
    EXPECT_TRUE(d.ResetEntryCursor());
}

TEST(DoseMeterRecords, ALongRecordDecodesNothing)
{
    auto bad = DoseHeaderRecord(3, 1, 1);
    C832XRecordDecoder d;
    // Length 257 is refused for a known record number and for 9 alike. The header holds year 3, so
    // a start year still at 0 shows that the length is checked before a field is stored, and the
    // failed rewind shows that no samples were taken in.
    EXPECT_FALSE(d.DecodeRecord(1, 257, bad.data()));
    EXPECT_FALSE(d.DecodeRecord(9, 257, bad.data()));
    EXPECT_EQ(d.GetStartTime()[0], 0);
    EXPECT_FALSE(d.RewindEntries());
}

// ---- the protocol against the simulated meter

class DoseMeterOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A protocol object writes its settings back when it is destroyed, so a retry delay or
        // limit changed by one test would reach the next. Resetting the section here makes each
        // test start from the defaults.
        GetMainApp().WriteProfileString("ASK832x", nullptr, nullptr, true, false);
        folder = platform::MakeTempFolder("dose-download");
        // The base name is only an extension, so run 4 is saved as 04.D22 in a folder of this
        // test's own. Tests can then check for leftovers by asking whether the folder is empty.
        base = (folder / ".D22").string();
        // The meter is silent once it has taken and answered all it was sent, however slowly it runs.
        clock.SetQuietWitness([this] { return sim->Quiet(); });
        clock.SetRealGrace(60'000);
    }
    void TearDown() override
    {
        // The port closes before the simulated meter at the other end of its line goes away.
        // Passing an error code to remove_all keeps a failed clean-up from throwing out of
        // TearDown.
        port.reset();
        sim.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // Opens a new port to the current meter and gives a new protocol to it. The fixture owns both,
    // and the protocol works with the port by plain pointer, so the returned reference is good
    // only until the next Attach or reset. A test that replaces the meter must do so before
    // calling this.
    C832XProtocol& Attach()
    {
        PortRequest request;
        request.baud = 9600;
        request.stopBits = 2;
        port = std::make_unique<PtyPort>(sim->SlavePath(), request, sim->Lines());
        protocol = std::make_unique<C832XProtocol>();
        protocol->Attach(port.get());
        return *protocol;
    }
    std::string Replies()
    {
        // The meter's state is shared, so it is read under its mutex and returned as a copy. The
        // bytes are what the protocol answered to each block: 0xA1 acknowledges it and 0xA2 asks
        // for it again.
        std::lock_guard lock(sim->mutex);
        return sim->replies;
    }

    // The order of these members matters. The clock and the prompts must exist before the scoped
    // objects that install them and must outlive them. The protocol comes after the port for the
    // same reason: members are destroyed in reverse order, so it goes first.
    platform::ManualClock clock{5000, 1'000'000'000'000};
    platform::ScopedClock pinned{clock};
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted{prompts};
    std::unique_ptr<DoseMeterSim> sim = std::make_unique<DoseMeterSim>();
    std::unique_ptr<RS232> port;
    std::unique_ptr<C832XProtocol> protocol;
    std::filesystem::path folder;
    std::string base;
};

TEST_F(DoseMeterOnPty, StatusAndModel)
{
    {
        std::lock_guard lock(sim->mutex);
        sim->modelCode = 460;
        sim->runs = {ThreeBlockRun(1), ThreeBlockRun(2)};
    }
    C832XProtocol& p = Attach();
    // The result of a good status is the number of runs in the meter. The fields read after it
    // come from that same answer, so they have to be asked for after a ReadStatus that succeeded.
    EXPECT_EQ(p.ReadStatus(), 2);
    int code = 0;
    ASSERT_TRUE(p.GetModelCode(code));
    EXPECT_EQ(code, 460);
    EXPECT_EQ(p.GetMeterSerialNumber(), 123456);
    EXPECT_EQ(p.GetMemoryValueA(), 0x10);
    EXPECT_EQ(p.GetMemoryValueB(), 0x20);
    // CheckModel has three results: 1 when the meter reports the given model, 0 when it reports
    // another, and -1 when its status can't be read, as the silence test below shows.
    EXPECT_EQ(p.CheckModel(420), 0);
    EXPECT_EQ(p.CheckModel(460), 1);
}

TEST_F(DoseMeterOnPty, NoRunsAsksTheStatusFiveTimes)
{
    C832XProtocol& p = Attach();
    // A status that reports no runs is read again, five times in all. The model is still
    // recognised at the end, so an empty meter is slow to check but not a failure.
    EXPECT_EQ(p.CheckModel(420), 1);
    std::lock_guard lock(sim->mutex);
    EXPECT_EQ(sim->statusReads, 5);
}

TEST_F(DoseMeterOnPty, SilenceAndErrorAnswersFailTheStatus)
{
    {
        std::lock_guard lock(sim->mutex);
        sim->errorOnCommand = true;
    }
    C832XProtocol& p = Attach();
    EXPECT_EQ(p.ReadStatus(), -6);
    EXPECT_EQ(p.CheckModel(420), -1);
    {
        std::lock_guard lock(sim->mutex);
        sim->silent = true;
    }
    // With the default read time-out of 7 seconds, two time-outs take about 14 seconds of the
    // pinned clock, just inside the 15 allowed.
    const std::uint32_t before = clock.TickCount();
    EXPECT_EQ(p.ReadStatus(), -6);
    EXPECT_LE(clock.TickCount() - before, 15000u) << "two read time-outs at most";
}

// A port whose writes fail once it has sent a given number of bytes.
class PortThatStopsSending : public PtyPort {
public:
    PortThatStopsSending(const std::string& path, const PortRequest& request,
                         std::shared_ptr<SideChannel> lines, std::size_t budget, int failure = RS232_IOERROR)
        : PtyPort(path, request, std::move(lines)), m_budget(budget), m_failure(failure)
    {
    }

protected:
    // The failure: a negative code, or 0 (no room came: a time-out).
    int RawWrite(const std::uint8_t* bytes, int count, std::uint32_t waitMs) override
    {
        if (m_budget == 0)
            return m_failure;
        // A write larger than the remaining budget is cut short instead of refused, so the failure
        // can fall in the middle of a block. With 2 bytes left and 3 to send, 2 go out and the
        // next call fails.
        const int n = PtyPort::RawWrite(
            bytes, static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(count), m_budget)),
            waitMs);
        // The budget shrinks by what the line took, which may be less than was offered. A negative
        // result must not be subtracted, as it would turn into a huge unsigned number.
        if (n > 0)
            m_budget -= static_cast<std::size_t>(n);
        return n;
    }

private:
    std::size_t m_budget;
    int m_failure;
};

TEST_F(DoseMeterOnPty, ByteTransferResults)
{
    PortRequest request;
    request.baud = 9600;
    request.stopBits = 2;
    C832XProtocol p;
    std::uint8_t buffer[k832XBlockSize] = {};
    // A missing port is reported by a result and not by a crash, with a different code for each
    // direction: -2 for writing and -3 for reading.
    EXPECT_EQ(p.WriteBytes(nullptr, 1, buffer), -2);
    EXPECT_EQ(p.ReadBytes(nullptr, 1, buffer, 1), -3);

    // Writes: the count, or at the first failure -1 for a time-out and -2 for any other.
    struct Write {
        int failure;
        int result;
    } writes[] = {{RS232_IOERROR, -2}, {0, -1}};
    for (const Write& w : writes) {
        port = std::make_unique<PortThatStopsSending>(sim->SlavePath(), request, sim->Lines(), 2, w.failure);
        // This write uses up the whole budget of 2 bytes, so the next one meets the failure with
        // its first byte.
        EXPECT_EQ(p.WriteBytes(port.get(), 2, buffer), 2);
        EXPECT_EQ(p.WriteBytes(port.get(), 3, buffer), w.result) << w.failure;
    }

    // Reads: the count when all came; a silent meter gives -1 only once more than the time-out has
    // passed since the start.
    port = std::make_unique<PtyPort>(sim->SlavePath(), request, sim->Lines());
    C832XCommandBlock open;
    // An open block is the simplest way to get one full block in answer. After that answer has
    // been read the meter has nothing more to say, and this gives the last read its silence.
    open.SetCommand(C832XCommandBlock::OpenProtocol);
    open.UpdateChecksum();
    open.TakeBytes(buffer);
    ASSERT_EQ(p.WriteBytes(port.get(), k832XBlockSize, buffer), k832XBlockSize);
    EXPECT_EQ(p.ReadBytes(port.get(), k832XBlockSize, buffer, 7), k832XBlockSize);
    const std::uint32_t before = clock.TickCount();
    EXPECT_EQ(p.ReadBytes(port.get(), 1, buffer, 2), -1);
    EXPECT_GT(clock.TickCount() - before, 2000u);
}

TEST_F(DoseMeterOnPty, EveryStepOfTheStatusMustGoOut)
{
    {
        std::lock_guard lock(sim->mutex);
        sim->runs = {ThreeBlockRun(1), ThreeBlockRun(2)};
    }
    // Bytes the port sends before its writes fail: the open block, the status command, the close.
    struct Case {
        // One block is 268 bytes. With two blocks' worth the meter has already answered the
        // status, yet the result is still -6, because the close can't be sent; only a budget of
        // three blocks gives the run count.
        std::size_t budget;
        int result;
    } cases[] = {{0, -6}, {268, -6}, {2 * 268, -6}, {3 * 268, 2}};
    for (const Case& c : cases) {
        PortRequest request;
        request.baud = 9600;
        request.stopBits = 2;
        port = std::make_unique<PortThatStopsSending>(sim->SlavePath(), request, sim->Lines(), c.budget);
        C832XProtocol p;
        p.Attach(port.get());
        EXPECT_EQ(p.ReadStatus(), c.result) << c.budget << " bytes sent";
        int code = 0;
        EXPECT_EQ(p.GetModelCode(code), c.result >= 0)
            << c.budget << ": the fields of a failed status are not taken";
    }
}

TEST_F(DoseMeterOnPty, ARepeatedBlockIsAskedAgainAndStoredOnce)
{
    const DoseRun run = ThreeBlockRun(4);
    {
        std::lock_guard lock(sim->mutex);
        sim->runs = {run};
        // Block 2 arrives twice. The replies are 0xA1 for block 1, 0xA1 for the first block 2 and
        // 0xA2 for the second, which is not stored. Block 3 then ends the run without a reply.
        sim->blockOrder = {1, 2, 2, 3};
    }
    C832XProtocol& p = Attach();
    const std::uint32_t before = clock.TickCount();
    EXPECT_EQ(p.DownloadRun(4, base), 0);
    EXPECT_EQ(ReadDoseFile(folder / "04.D22"), BlockBytes(run, 1) + BlockBytes(run, 2) + BlockBytes(run, 3));
    EXPECT_EQ(Replies(), "\xA1\xA1\xA2") << "the last block is not acknowledged";
    EXPECT_GE(clock.TickCount() - before, 7000u) << "the repeat request waits the retry delay";
    std::lock_guard lock(sim->mutex);
    EXPECT_EQ(sim->closes, 1);
}

TEST_F(DoseMeterOnPty, ABadChecksumIsRepeatedAndTheBudgetReturns)
{
    const DoseRun run = ThreeBlockRun(1);
    {
        std::lock_guard lock(sim->mutex);
        sim->runs = {run};
        // Each block comes spoiled once and is then sent intact. That makes three checksum errors
        // against a default limit of 2, so the download can finish only because a good block sets
        // the count back to zero.
        sim->spoilOnce = {1, 2, 3};
    }
    C832XProtocol& p = Attach();
    EXPECT_EQ(p.DownloadRun(1, base), 0);
    EXPECT_EQ(ReadDoseFile(folder / "01.D22"), BlockBytes(run, 1) + BlockBytes(run, 2) + BlockBytes(run, 3));
    EXPECT_EQ(Replies(), "\xA2\xA1\xA2\xA1\xA2");
}

TEST_F(DoseMeterOnPty, FailedDownloadsLeaveNoFile)
{
    // Each fault has its own result. -9 is a run number outside 1 to 16, -6 a meter that does not
    // answer the opening, -1 a time-out later on, and -7 too many bad blocks. With a limit of 2,
    // the first bad block is asked again and the second ends the download, hence a single 0xA2;
    // with a limit of 0, the first one ends it.
    struct Case {
        const char* what;
        int run;
        int maxChecksumErrors;
        std::function<void(DoseMeterSim&)> fault;
        int result;
        const char* replies;
    } cases[] = {
        {"run 0", 0, 2, [](DoseMeterSim&) {}, -9, ""},
        {"run 17", 17, 2, [](DoseMeterSim&) {}, -9, ""},
        {"endless bad blocks", 1, 2, [](DoseMeterSim& s) { s.alwaysSpoil = true; }, -7, "\xA2"},
        {"no retries allowed", 1, 0, [](DoseMeterSim& s) { s.alwaysSpoil = true; }, -7, ""},
        {"silent meter", 1, 2, [](DoseMeterSim& s) { s.silent = true; }, -6, ""},
        {"silent after a block", 1, 2, [](DoseMeterSim& s) { s.silentAfterBlocks = 1; }, -1, "\xA1"},
        {"no closing answer", 1, 2, [](DoseMeterSim& s) { s.silentClose = true; }, -1, "\xA1\xA1"},
        {"a block number out of line", 1, 2, [](DoseMeterSim& s) { s.blockOrder = {2, 3, 3}; }, -7, "\xA2"},
    };
    for (const Case& c : cases) {
        sim = std::make_unique<DoseMeterSim>();
        {
            std::lock_guard lock(sim->mutex);
            sim->runs = {ThreeBlockRun(1)};
            c.fault(*sim);
        }
        C832XProtocol& p = Attach();
        // Set in every case, also where it equals the default: protocols save their settings when
        // destroyed, so the 0 of one case could otherwise be read by a later one.
        p.m_nMaxChecksumErrors = c.maxChecksumErrors;
        EXPECT_EQ(p.DownloadRun(c.run, base), c.result) << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << c.what;
        EXPECT_EQ(Replies(), c.replies) << c.what;
        if (c.run == 0 || c.run == 17) {
            EXPECT_EQ(sim->Received(), "") << c.what << ": nothing is sent";
        }
    }
}

// A block that cannot be written to the file is asked again; the block that comes next ends the
// download with the write's result, and nothing more is sent to the meter.
TEST_F(DoseMeterOnPty, AFailedWriteEndsTheDownloadAtTheNextBlock)
{
    {
        std::lock_guard lock(sim->mutex);
        sim->runs = {ThreeBlockRun(1)};
    }
    C832XProtocol& p = Attach();
    int result = 0;
    {
        // The limit is exactly one block, so block 1 is stored and acknowledged, and the write of
        // block 2 fails. The braces lift the limit again before the results are checked.
        testenv::FileSizeLimit full(268); // the second block cannot be written
        result = p.DownloadRun(1, base);
    }
    EXPECT_EQ(result, -10);
    EXPECT_EQ(Replies(), "\xA1\xA2");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(DoseMeterOnPty, SettingsAreReadAndWrittenBack)
{
    // Stored before the protocol is constructed, because the constructor is what reads the
    // settings. A setting that is not stored falls back to its default, such as 7 for the read
    // time-out.
    GetMainApp().WriteProfileInt("ASK832x", "Retry Delay", 3, true, false);
    {
        C832XProtocol p;
        EXPECT_EQ(p.m_nRetryDelay, 3);
        EXPECT_EQ(p.m_nReadTimeout, 7);
        // The change is saved when p goes out of scope at the closing brace. Settings that were
        // not touched are written too: Max Checksum Errors then reads back as 2 and not as the 0
        // passed as a fallback.
        p.m_nMaxTimeouts = 4;
    }
    EXPECT_EQ(GetMainApp().GetProfileInt("ASK832x", "Max Timeouts", 0, true, false), 4);
    EXPECT_EQ(GetMainApp().GetProfileInt("ASK832x", "Max Checksum Errors", 0, true, false), 2);
}

TEST_F(DoseMeterOnPty, DirectoryListingAndHostileEntries)
{
    DoseRun a = ThreeBlockRun(1), b = ThreeBlockRun(2);
    // Years have two digits in the directory. 98 must be shown as 1998 and 4 as 2004.
    a.year = 98, b.year = 4, b.profile = true, b.hours = 12;
    {
        std::lock_guard lock(sim->mutex);
        sim->runs = {a, b};
    }
    C832XProtocol& p = Attach();
    DoseMeterListing listing = ReadDoseMeterListing(p);
    ASSERT_EQ(listing.status, 2);
    ASSERT_TRUE(listing.directoryRead);
    EXPECT_EQ(DoseRunRow(listing.entries[0]), "1998-05-06  07:08:00 / 01:02:03 / No");
    EXPECT_EQ(DoseRunRow(listing.entries[1]), "2004-05-06  07:08:00 / 12:02:03 / Yes");

    // One bad byte at a time: run number 255, a month with a digit that is not decimal, and 99
    // minutes. The status still gives 2, since only the directory is refused, and the same
    // protocol object goes on to the next listing after each refusal.
    for (std::pair<int, std::uint8_t> poke : {std::pair<int, std::uint8_t>{11, 255}, {15, 0x1F}, {21, 0x99}}) {
        {
            std::lock_guard lock(sim->mutex);
            sim->directoryPokes = {poke};
        }
        listing = ReadDoseMeterListing(p);
        EXPECT_EQ(listing.status, 2);
        EXPECT_FALSE(listing.directoryRead) << "byte " << poke.first;
    }
    {
        std::lock_guard lock(sim->mutex);
        sim->directoryPokes.clear();
        // The count from the meter is passed on as it came, so a caller must look at directoryRead
        // before it uses status to walk the entries.
        sim->runCountOverride = 255;
    }
    listing = ReadDoseMeterListing(p);
    EXPECT_EQ(listing.status, 255);
    EXPECT_FALSE(listing.directoryRead) << "only 2 of 16 entries hold runs";
}

TEST_F(DoseMeterOnPty, TheCloseIsSentButItsAnswerNotAwaited)
{
    struct Case {
        const char* what;
        bool silentClose, lateClose;
    } cases[] = {{"answers every close", false, false}, {"answers no close", true, false}, {"answers late", false, true}};
    for (const Case& c : cases) {
        sim = std::make_unique<DoseMeterSim>();
        DoseRun a = ThreeBlockRun(1), b = ThreeBlockRun(2);
        b.hours = 12;
        {
            std::lock_guard lock(sim->mutex);
            sim->runs = {a, b};
            sim->silentClose = c.silentClose;
            sim->lateClose = c.lateClose;
        }
        C832XProtocol& p = Attach();
        const std::uint32_t before = clock.TickCount();
        // Several listings on one protocol, so that a close answer arriving late would get in the
        // way of a later block's answer if it were mistaken for it. The counts of status and
        // directory reads below would then differ from 3.
        for (int round = 0; round < 3; ++round) {
            const DoseMeterListing listing = ReadDoseMeterListing(p);
            EXPECT_EQ(listing.status, 2) << c.what;
            ASSERT_TRUE(listing.directoryRead) << c.what;
            EXPECT_EQ(DoseRunRow(listing.entries[1]), "2004-05-06  07:08:00 / 12:02:03 / No") << c.what;
        }
        EXPECT_TRUE(p.ClearMemory()) << c.what;
        EXPECT_LT(clock.TickCount() - before, 7000u) << c.what << ": no close waits the read time-out";
        // Every block reached the meter whole, each close among them: none was flushed away unsent.
        const std::string received = sim->ReceivedAtLeast(21 * 268);
        ASSERT_EQ(received.size(), 21u * 268u) << c.what;
        std::string codes;
        for (std::size_t at = 0; at < received.size(); at += 268)
            codes += std::to_string(static_cast<std::uint8_t>(received[at + 1])) +
                     std::to_string(static_cast<std::uint8_t>(received[at + 2])) + " ";
        // Bytes 1 and 2 of each block, written in decimal. 31 opens the protocol, 12 reads the
        // status, 13 reads the directory, 32 closes, and 1531 is the clear command with its bytes
        // 0x99 and 1. A listing is thus two complete transactions, each with its own open and
        // close.
        const std::string round = "31 12 32 31 13 32 ";
        EXPECT_EQ(codes, round + round + round + "31 1531 32 ") << c.what;
        std::lock_guard lock(sim->mutex);
        EXPECT_TRUE(sim->runs.empty()) << c.what;
        EXPECT_EQ(sim->statusReads, 3) << c.what << ": no answer was taken for another";
        EXPECT_EQ(sim->directoryReads, 3) << c.what;
    }
}

TEST_F(DoseMeterOnPty, RetrievingSelectedRunsAndClearing)
{
    {
        std::lock_guard lock(sim->mutex);
        sim->runs = {ThreeBlockRun(1), ThreeBlockRun(2), ThreeBlockRun(3)};
    }
    C832XProtocol& p = Attach();
    DoseRunSlots selected{}, downloaded{};
    // Run 2 is named twice but is fetched and listed once.
    SelectDoseRuns(selected, {2, 3, 2});
    std::string list;
    // Each run fetched is taken out of the selection and added to the downloaded slots and to the
    // list of names. Both outputs are kept from call to call, which is why the second call below
    // starts with them filled.
    EXPECT_EQ(RetrieveDoseRuns(p, selected, downloaded, base, ".D22", list), 0);
    EXPECT_EQ(list, "02.D22 03.D22 ");
    EXPECT_TRUE(std::filesystem::exists(folder / "02.D22"));
    EXPECT_TRUE(std::filesystem::exists(folder / "03.D22"));
    EXPECT_EQ(selected, DoseRunSlots{});
    EXPECT_EQ(downloaded[0], 2);
    EXPECT_EQ(downloaded[1], 3);

    SelectDoseRuns(selected, {3});
    EXPECT_EQ(RetrieveDoseRuns(p, selected, downloaded, base, ".D22", list), 0);
    EXPECT_EQ(list, "02.D22 03.D22 ") << "fetched again, listed once";

    EXPECT_TRUE(p.ClearMemory());
    {
        std::lock_guard lock(sim->mutex);
        EXPECT_TRUE(sim->runs.empty());
        sim->clearFails = true;
    }
    EXPECT_FALSE(p.ClearMemory());
}

TEST_F(DoseMeterOnPty, AFailedRunKeepsTheRunsBeforeIt)
{
    {
        std::lock_guard lock(sim->mutex);
        DoseRun broken = ThreeBlockRun(2);
        // The block's checksum is computed over the altered record and is therefore right. It is
        // the header check that refuses byte 158, and this counts against the same limit as a bad
        // checksum, hence the -7.
        broken.records[0][158] = 9; // a header that fails its check every time
        sim->runs = {ThreeBlockRun(1), broken};
    }
    C832XProtocol& p = Attach();
    DoseRunSlots selected{}, downloaded{};
    SelectDoseRuns(selected, {1, 2});
    std::string list;
    EXPECT_EQ(RetrieveDoseRuns(p, selected, downloaded, base, ".D22", list), -7);
    EXPECT_EQ(list, "01.D22 ");
    EXPECT_EQ(downloaded[0], 1);
    EXPECT_EQ(selected[1], 2) << "the next Finish fetches only run 2";
    EXPECT_EQ(selected[0], 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "01.D22"));
    EXPECT_FALSE(std::filesystem::exists(folder / "02.D22"));
}

TEST_F(DoseMeterOnPty, TheCommunicationTestAsksTheMeter)
{
    // The check is installed for the whole program and not for this test alone, so it is taken out
    // again at the end.
    InstallDoseMeterCheck();
    {
        std::lock_guard lock(sim->mutex);
        sim->modelCode = 460;
    }
    Attach();
    struct Case {
        int kind;
        bool silent;
        const char* second;
    } cases[] = {{7, false, "PASSED"}, {6, false, "Invalid Instrument"}, {7, true, "No communication with Dose Meter."}};
    // All three cases use one open port, with the meter reporting model 460. Kind 7 accepts that
    // model and kind 6 does not, and a silent meter gets a message of its own. The verdict is the
    // second line shown, so the number of lines is checked before it is read.
    for (const Case& c : cases) {
        {
            std::lock_guard lock(sim->mutex);
            sim->silent = c.silent;
        }
        std::vector<std::string> lines;
        ComTestHost host;
        host.show = [&](const std::string& line) { lines.push_back(line); };
        host.stopReceiveDisplay = [] {};
        RunComTest(c.kind, port.get(), host);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.second);
    }
    SetDoseMeterCheck(nullptr);
}
} // namespace

// A transfer's Cancel while the meter keeps the protocol waiting: the wait ends at once, the meter
// gets the close block that ends its protocol (on a line gone silent too, where nothing answers it),
// no partial run file is kept, and the whole cancel takes well under a second of the clock (and in
// real time less than the wait it ended).
TEST_F(DoseMeterOnPty, CancelEndsTheWaitAndTheMeterGetsItsClose)
{
    // The exact bytes of a close as they go over the line, checksum included, to compare with what
    // the meter received.
    C832XCommandBlock closeBlock;
    closeBlock.SetCommand(C832XCommandBlock::CloseProtocol);
    closeBlock.UpdateChecksum();
    const std::string close(closeBlock.Raw().begin(), closeBlock.Raw().end());
    // A single 0xA1 in the replies means that block 1 was acknowledged and the protocol now waits
    // for block 2, which will not come. The two silent cases have no such sign, so there the
    // arrival of the first command block alone tells when to cancel.
    struct Case {
        const char* what;
        std::function<void(DoseMeterSim&)> fault;
        std::function<bool(DoseMeterSim&)> waiting; // the protocol waits for the meter now
        bool muteAtCancel;
        std::function<bool(C832XProtocol&, const std::string&)> work; // true: failed as cancelled
    } cases[] = {
        {"download, the meter stops after a block", [](DoseMeterSim& s) { s.silentAfterBlocks = 1; },
         [](DoseMeterSim& s) { return s.replies == "\xA1"; }, false,
         [](C832XProtocol& p, const std::string& base) { return p.DownloadRun(1, base) < 0; }},
        {"download, the line goes silent", [](DoseMeterSim& s) { s.silentAfterBlocks = 1; },
         [](DoseMeterSim& s) { return s.replies == "\xA1"; }, true,
         [](C832XProtocol& p, const std::string& base) { return p.DownloadRun(1, base) < 0; }},
        {"listing, a silent meter", [](DoseMeterSim& s) { s.silent = true; }, [](DoseMeterSim&) { return true; }, true,
         [](C832XProtocol& p, const std::string&) { return ReadDoseMeterListing(p).status < 0; }},
        {"set-up block, a silent meter", [](DoseMeterSim& s) { s.silent = true; }, [](DoseMeterSim&) { return true; },
         true, [](C832XProtocol& p, const std::string&) { return p.SendBlock(BuildClockBlock(0).data()) < 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim = std::make_unique<DoseMeterSim>();
        {
            std::lock_guard lock(sim->mutex);
            sim->runs = {ThreeBlockRun(1)};
            c.fault(*sim);
        }
        // Each wait for the meter lasts its read time-out in real time: only the cancel ends it.
        clock.SetQuietWitness(nullptr);
        clock.SetRealGrace(60'000);
        C832XProtocol& p = Attach();
        std::atomic<bool> done{false};
        bool failed = false;
        // The work blocks until it is cancelled, so it runs on a thread of its own. The plain bool
        // failed is read only after join, which makes the worker's write visible here.
        std::thread worker([&] {
            failed = c.work(p, base);
            done = true;
        });
        // Cancel once the meter has the first command block and the protocol waits.
        for (;;) {
            const bool waiting = [&] {
                std::lock_guard lock(sim->mutex);
                return c.waiting(*sim);
            }();
            // A cancel before the first full block has arrived would test a different path: the
            // protocol has to be waiting for an answer.
            if (waiting && sim->Received().size() >= 268)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Noted before the cancel, so that whatever the meter receives beyond this count was sent
        // because of it.
        const std::size_t before = sim->Received().size();
        int closesBefore = 0;
        {
            std::lock_guard lock(sim->mutex);
            closesBefore = sim->closes;
        }
        if (c.muteAtCancel)
            sim->mute = true;
        // Two measures are needed. The pinned clock shows how much time the protocol believes has
        // passed, and the steady clock shows that the thread did not really sit through the
        // 7-second wait.
        const std::uint32_t cancelledAt = clock.TickCount();
        const auto realStart = std::chrono::steady_clock::now();
        CancelOpenChannels();
        worker.join();
        const auto realMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - realStart).count();
        // Cleared only after the worker has ended, so that it can't miss the cancel, and before
        // the next case, which must not start out cancelled. The protocol just used still reports
        // itself as cancelled.
        SetCommWorkCancelled(false);
        EXPECT_TRUE(done);
        EXPECT_TRUE(failed);
        EXPECT_TRUE(p.IsCancelled());
        // Ended at once, not when the wait ran out: that takes its read time-out here, in real time too.
        EXPECT_LT(realMs, 7000);
        EXPECT_LT(clock.TickCount() - cancelledAt, 1000u);
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << "no partial run file";
        // The close block goes out once, as the last thing sent, and a listening meter takes it.
        const std::string received = sim->ReceivedAtLeast(before + close.size());
        ASSERT_GE(received.size(), before + close.size());
        EXPECT_EQ(received.substr(received.size() - close.size()), close);
        EXPECT_EQ(received.size(), before + close.size()) << "nothing but the close after the cancel";
        if (!c.muteAtCancel && !sim->silent) {
            // The meter has the close's bytes: once it has taken all it was sent, it counted the close.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // The wait has an end, so a meter that does not settle fails the count below instead
            // of hanging the test.
            while (!sim->Quiet() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard lock(sim->mutex);
            EXPECT_EQ(sim->closes, closesBefore + 1);
        }
        // Nothing more is tried once cancelled: a later transaction fails at once, sending nothing.
        EXPECT_EQ(p.ReadStatus(), -6);
        EXPECT_EQ(sim->Received().size(), received.size());
        // Both are dropped before the next case replaces the meter they are attached to.
        port.reset();
        protocol.reset();
    }
}
