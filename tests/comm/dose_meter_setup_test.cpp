// The dose meters' stored set-ups and the blocks built from them.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "app/main_app.h"
#include "comm/dose_meter_setup.h"
#include "platform/clock.h"

namespace {
// Stored dose meter set-ups are written to the application's profile, built into a binary block by
// C832XSetupRecord and compared byte by byte. The store is shared by all tests, so the fixture
// clears it before and after each one, and tests that loop over stored entries clear it between
// cases too. A block reflects the store at the moment of the Build call: entries and m_bModel have
// to be set first, and a change needs another Build. Model 0 is the 8322.
class DoseSetupStore : public ::testing::Test {
protected:
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    // The null entry drops the whole section rather than one value; a set-up read afterwards has
    // the name "EMPTY".
    static void Forget() { GetMainApp().WriteProfileString("Dosimeter Setup", nullptr, nullptr, true, false); }
    static void Defaults(int model)
    {
        for (int n = 1; n <= 8; ++n)
            WriteDefaultDoseSetup(model, n);
    }
    static void Set(int model, int setup, const char* entry, int value)
    {
        WriteDoseSetupInt(DoseSetupSection(model, setup), entry, value);
    }
    static void SetTimer(int model, int timer, const char* entry, int value)
    {
        WriteDoseSetupInt(DoseTimerSection(model, timer), entry, value);
    }
    // Here k counts from 0 while stored set-ups count from 1. After 18 leading bytes each set-up
    // takes 30, so set-up 3 is k = 2 and starts at byte 78.
    static const std::uint8_t* SetupBytes(const C832XSetupRecord& r, int k) { return r.m_block.data() + 18 + 30 * k; }
    static bool ChecksumHolds(const C832XBlockBytes& b)
    {
        // The checksum sits low byte first in bytes 266 and 267 and brings the 16-bit sum of the
        // words to zero. A sum of 0x1234 needs 0xEDCC, because together they make 0x10000, which
        // the cast cuts to 0.
        return static_cast<std::uint16_t>(Sum832XWords(b.data()) + (b[266] | b[267] << 8)) == 0;
    }
};
} // namespace

TEST_F(DoseSetupStore, DefaultSetupsGiveSevenSetupsAndAnSLMAnywhereCountsOut)
{
    Defaults(1);
    C832XSetupRecord record;
    record.m_bModel = 1;
    record.BuildSetupsBlock();
    // Eight set-ups are stored, but one named "SLM" is not counted. Renaming set-up 3 to "SLM"
    // below brings the count down to 6.
    EXPECT_EQ(record.m_block[10], 7);
    // The length of 6 is given explicitly so that the closing zero of the name field is compared
    // as well.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(SetupBytes(record, 2)), 6), std::string("ISO85\0", 6));
    EXPECT_EQ((std::array<int, 4>{record.m_block[0], record.m_block[1], record.m_block[2], record.m_block[5]}),
              (std::array<int, 4>{0x88, 0x02, 0x04, 0x68}));
    EXPECT_TRUE(ChecksumHolds(record.m_block));
    // OSHA: 3+5 exchange, 70-140 dB, slow, A, linear, threshold 80, criterion 90, percentiles 10 ... 99 %.
    const std::uint8_t* osha = SetupBytes(record, 0);
    // Percentiles are 16-bit values in tenths of a percent, low byte first: 10 % is 100, 0, and 99
    // % is 990 = 0x03DE, sent as 0xDE, 3.
    EXPECT_EQ((std::vector<int>(osha + 6, osha + 28)),
              (std::vector<int>{5, 0, 0, 2, 0, 80, 90, 90, 0, 0, 5, 5, 100, 0, 0xF4, 1, 0x84, 3, 0xB6, 3, 0xDE, 3}));
    EXPECT_EQ(SetupBytes(record, 1)[12], 80);
    EXPECT_EQ(SetupBytes(record, 5)[12], 255);

    WriteDoseSetupString(DoseSetupSection(1, 3), "Name", "SLM");
    WriteDoseSetupInt(DoseGlobalSection(1), "Load Setup", 4);
    record.BuildSetupsBlock();
    EXPECT_EQ(record.m_block[10], 6);
    EXPECT_EQ(record.m_block[11], 4);
    EXPECT_EQ(record.m_block[12], 4);
}

TEST_F(DoseSetupStore, StoredEntriesBecomeTheMetersCodes)
{
    // Some codes depend on more than one entry. Function 8 becomes 4 with Exchange Rate 3 but 0
    // with Exchange Rate 0, and function 2 becomes 3 or 2 with TimeWeight 2 or 1. A function slot
    // beyond the Profile Functions count is sent as 0. Ranges run backwards from the model's
    // highest: a stored 0 becomes 1 on model 0 and 2 on model 1.
    struct Case {
        int model;
        std::vector<std::pair<const char*, int>> entries;
        int offset; // within setup 5's 30 bytes
        int expected;
    } cases[] = {
        {1, {{"Exchange Rate", 3}}, 6, 6},
        {1, {{"Exchange Rate", 3}, {"Profile Functions", 1}, {"Functions 1", 8}}, 14, 4},
        {1, {{"Exchange Rate", 0}, {"Profile Functions", 1}, {"Functions 1", 8}}, 14, 0},
        {1, {{"TimeWeight", 2}, {"Profile Functions", 1}, {"Functions 1", 2}}, 14, 3},
        {1, {{"TimeWeight", 1}, {"Profile Functions", 1}, {"Functions 1", 2}}, 14, 2},
        {1, {{"Profile Functions", 1}, {"Functions 1", 4}, {"Functions 2", 1}}, 15, 0},
        {1, {{"Profile Functions", 2}, {"Functions 1", 8}, {"Functions 2", 1}}, 14, 1},
        {1, {{"Profile Functions", 2}, {"Functions 1", 8}, {"Functions 2", 1}}, 15, 0},
        {1, {{"Profile Functions", 2}, {"Functions 1", 0}, {"Functions 2", 7}}, 15, 24},
        {0, {{"Range", 1}}, 7, 0},
        {0, {{"Range", 0}}, 7, 1},
        {1, {{"Range", 2}}, 7, 0},
        {1, {{"Range", 0}}, 7, 2},
        {1, {{"RmsWeight", 1}}, 9, 1},
        {1, {{"Threshold", 255}}, 11, 255},
        {1, {{"Sampling Interval", 10}}, 16, 10},
    };
    for (const Case& c : cases) {
        Forget();
        // Defaults come before the case's own entries, since they would overwrite them.
        Defaults(c.model);
        for (const auto& [entry, value] : c.entries)
            Set(c.model, 5, entry, value);
        C832XSetupRecord record;
        record.m_bModel = static_cast<std::uint8_t>(c.model);
        record.BuildSetupsBlock();
        EXPECT_EQ(SetupBytes(record, 4)[c.offset], c.expected) << c.entries.front().first << " at " << c.offset;
    }
    // A missing range is code 0 on both models.
    Forget();
    C832XSetupRecord record;
    record.m_bModel = 0;
    record.BuildSetupsBlock();
    // A missing range is not the same as a stored 0, which would give 1 on this model.
    EXPECT_EQ(SetupBytes(record, 0)[7], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(SetupBytes(record, 0)), 6), std::string("EMPTY\0", 6));
}

TEST_F(DoseSetupStore, TimersBlockCarriesEnableBitsBcdTimesAndThePresetTime)
{
    struct Case {
        std::vector<int> enabled;
        // Each timer has two bits, four timers to a byte, lowest first: timer t uses byte 12 + (t
        // - 1) / 4 and the bits 3 << 2 * ((t - 1) % 4). Timer 16 lands in byte 15 as 3 << 6 =
        // 0xC0, and timers 1 and 2 together give 0x03 | 0x0C = 0x0F.
        std::array<int, 4> bits;
    } cases[] = {
        {{1}, {0x03, 0, 0, 0}},
        {{4}, {0xC0, 0, 0, 0}},
        {{5}, {0, 0x03, 0, 0}},
        {{8}, {0, 0xC0, 0, 0}},
        {{1, 2, 16}, {0x0F, 0, 0, 0xC0}},
        {{}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Forget();
        WriteDoseSetupInt(DoseTimerSwitchSection(1), "Global Timer Enable", 1);
        WriteDoseSetupInt(DoseGlobalSection(1), "Measurement Control", 2);
        for (int t : c.enabled)
            SetTimer(1, t, "Enabled", 1);
        C832XSetupRecord record;
        record.m_bModel = 1;
        record.BuildTimersBlock();
        EXPECT_EQ((std::array<int, 4>{record.m_block[12], record.m_block[13], record.m_block[14], record.m_block[15]}),
                  c.bits);
        // The global switch follows straight after the sixteen timers of six bytes each: 16 + 96 =
        // 112.
        EXPECT_EQ(record.m_block[112], 1);
        EXPECT_EQ(record.m_block[10] | record.m_block[11], 0);
        EXPECT_TRUE(ChecksumHolds(record.m_block));
    }

    Forget();
    SetTimer(1, 3, "Enabled", 1);
    SetTimer(1, 3, "StartDay", 31);
    SetTimer(1, 3, "StartHour", 8);
    SetTimer(1, 3, "StartMinute", 45);
    SetTimer(1, 3, "StopDay", 1);
    SetTimer(1, 3, "StopHour", 16);
    SetTimer(1, 3, "StopMinute", 30);
    SetTimer(1, 4, "EveryDay", 1);
    SetTimer(1, 4, "StartDay", 12);
    SetTimer(1, 4, "StartHour", 23);
    C832XSetupRecord record;
    record.m_bModel = 1;
    record.BuildTimersBlock();
    // Timer 3 lies two entries of six bytes after byte 16: day, hour and minute of the start, then
    // of the stop. The values are BCD, so day 31 is 0x31 and not 31.
    const std::uint8_t* t3 = record.m_block.data() + 16 + 12;
    EXPECT_EQ((std::vector<int>(t3, t3 + 6)), (std::vector<int>{0x31, 0x08, 0x45, 0x01, 0x16, 0x30}));
    const std::uint8_t* t4 = t3 + 6;
    // EveryDay sends the start day as 0 although day 12 is stored.
    EXPECT_EQ((std::vector<int>(t4, t4 + 6)), (std::vector<int>{0, 0x23, 0, 0, 0, 0}));
    EXPECT_EQ(record.m_block[112], 0);

    // Preset mode: minutes instead of the enable bits; a code that is no code counts as the first.
    for (auto [code, low, high] : {std::array<int, 3>{7, 0xE0, 0x01}, {6, 0xF0, 0}, {0, 5, 0}, {9, 5, 0}}) {
        // The minutes go low byte first: code 7 gives 0x01E0 = 480 and code 6 gives 240. Code 9 is
        // out of range and gives 5 minutes, as code 0 does.
        WriteDoseSetupInt(DoseGlobalSection(1), "Measurement Control", 1);
        WriteDoseSetupInt(DoseGlobalSection(1), "Preset Timer", code);
        record.BuildTimersBlock();
        EXPECT_EQ(record.m_block[10], low) << code;
        EXPECT_EQ(record.m_block[11], high) << code;
        // Timer 3 is still enabled in the store and would set 0x30 here; preset mode must leave
        // the bits out.
        EXPECT_EQ(record.m_block[12], 0);
    }
}

TEST_F(DoseSetupStore, SerialNumberAndClockBlocks)
{
    // The number is sent as six ASCII digits, padded with zeros on the left. 1234567 does not fit
    // and is held at 999999 instead of losing digits.
    struct Case {
        std::uint32_t number;
        const char* digits;
    } cases[] = {{42, "000042"}, {1234567, "999999"}, {0, "000000"}};
    for (const Case& c : cases) {
        C832XSetupRecord record;
        record.m_nInstrumentNumber = c.number;
        record.BuildSerialNumberBlock();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.m_block.data() + 10), 6), c.digits);
        EXPECT_EQ(record.m_block[2], 0x07);
        EXPECT_EQ(record.m_block[5], 3);
        EXPECT_TRUE(ChecksumHolds(record.m_block));
    }

    struct Time {
        int year, month, day, hour, minute, second;
        // The block carries the time one second ahead of the clock, in BCD with a two-digit year.
        // The second must carry all the way: 23:59:59 on 31 December 2009 becomes midnight on 1
        // January 2010.
        std::array<int, 6> bytes;
    } times[] = {
        {2009, 12, 31, 23, 59, 58, {0x09, 0x12, 0x31, 0x23, 0x59, 0x59}},
        {2009, 12, 31, 23, 59, 59, {0x10, 0x01, 0x01, 0x00, 0x00, 0x00}},
        {1999, 6, 1, 10, 0, 0, {0x99, 0x06, 0x01, 0x10, 0x00, 0x01}},
    };
    for (const Time& t : times) {
        std::tm tm{};
        tm.tm_year = t.year - 1900, tm.tm_mon = t.month - 1, tm.tm_mday = t.day;
        // With -1 mktime works out for itself whether daylight saving applies to the local date.
        tm.tm_hour = t.hour, tm.tm_min = t.minute, tm.tm_sec = t.second, tm.tm_isdst = -1;
        // mktime gives seconds and the clock takes milliseconds; widening to 64 bits before the
        // multiplication keeps it from overflowing.
        platform::ManualClock clock{1000, std::int64_t{std::mktime(&tm)} * 1000};
        platform::ScopedClock pinned{clock};
        C832XSetupRecord record;
        record.BuildClockBlock();
        const std::uint8_t* b = record.m_block.data();
        EXPECT_EQ((std::array<int, 6>{b[10], b[11], b[12], b[13], b[14], b[15]}), t.bytes) << t.year;
        EXPECT_EQ(b[2], 0x06);
    }
}

TEST_F(DoseSetupStore, SpoiledStoredValuesAreMendedAndNeverReachTheMeter)
{
    Defaults(1);
    Set(1, 2, "Threshold", 300);
    Set(1, 2, "Percentile 3", -4);
    Set(1, 6, "Functions 1", 40);
    WriteDoseSetupString(DoseSetupSection(1, 7), "Criterion", "eighty");
    WriteDoseSetupInt(DoseGlobalSection(1), "Load Setup", 12);
    SetTimer(1, 2, "StartMinute", 75);

    // The record sends the defaults for what it cannot use.
    C832XSetupRecord record;
    record.m_bModel = 1;
    record.BuildSetupsBlock();
    // Building replaces each unusable value by its default in the block but leaves the store as it
    // is, so the repair below still finds them all.
    EXPECT_EQ(SetupBytes(record, 1)[11], 75);
    // Percentile 3 starts at 18 + 2 * 2 = 22; this is the low byte of its default, 90.0 %.
    EXPECT_EQ(SetupBytes(record, 1)[22], 900 & 0xFF);
    EXPECT_EQ(SetupBytes(record, 6)[13], 85);
    EXPECT_EQ(record.m_block[11], 0);
    record.BuildTimersBlock();
    EXPECT_EQ(record.m_block[16 + 6 + 2], 0);

    // Repairs are reported in a fixed order: set-ups by number, then the global entries, then the
    // timers.
    EXPECT_EQ(RepairDoseSetupStore(1),
              (std::vector<std::string>{"Setup 2: Threshold", "Setup 2: Percentile 3", "Setup 6: Functions 1",
                                        "Setup 7: Criterion", "Global: Load Setup", "Timer 02: StartMinute"}));
    // The fallback of -1 would show an entry that had been deleted rather than rewritten with its
    // default.
    EXPECT_EQ(DoseSetupInt(DoseSetupSection(1, 2), "Threshold", -1), 75);
    EXPECT_EQ(DoseSetupInt(DoseSetupSection(1, 7), "Criterion", -1), 85);
    EXPECT_EQ(DoseSetupInt(DoseTimerSection(1, 2), "StartMinute", -1), 0);
    EXPECT_TRUE(RepairDoseSetupStore(1).empty());
    // The 8322 knows two ranges only.
    Set(0, 1, "Range", 2);
    // Nothing else is stored for model 0, so this also shows that missing entries are not reported
    // as spoiled. The same value 2 is a valid range on model 1.
    EXPECT_EQ(RepairDoseSetupStore(0), (std::vector<std::string>{"Setup 1: Range"}));
}
