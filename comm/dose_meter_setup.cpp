/*
 * Keeps the setups, timers and global choices of the two meter models in the settings store and
 * turns them into the binary blocks a meter is programmed with. Numeric setup entries are read
 * through rules that tell a missing entry from a spoiled one, and the repair pass uses the same
 * rules to rewrite spoiled entries. The setup and timer builds clear the record's one block, load
 * fresh settings, fill fixed offsets and close with the checksum; the clock and serial number
 * blocks come complete from free functions. Each build replaces the block before it, so CopyBlock
 * must be called in between.
 */
#include "comm/dose_meter_setup.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/main_app.h"
#include "app/utilities.h"
#include "platform/clock.h"

namespace {
// The raw lookup and the profile calls must get the same two flags; otherwise the comparison
// before a write would look at a different key from the one written.
constexpr bool kShared = true, kAppKey = false;

std::string Format(const char* format, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Returns the value with its type and bytes, which lets callers tell a missing entry from one of
// the wrong type. A section without a key counts as missing.
std::optional<platform::SettingsValue> RawValue(const std::string& section, const char* entry)
{
    auto key = GetMainApp().GetSectionKey(section, kShared, kAppKey);
    if (!key)
        return std::nullopt;
    return key->store->Read(key->path, entry);
}

// A numeric entry's rule: its range, and whether 0 and 255 (none and off) are allowed besides.
struct IntRule {
    const char* entry;
    std::int32_t min, max;
    bool noneOff = false;
};

bool Allowed(const IntRule& rule, std::int32_t v)
{
    // For Threshold this lets 0 and 255 pass beside 70 to 90, while 60 is refused.
    if (rule.noneOff && (v == 0 || v == 255))
        return true;
    return v >= rule.min && v <= rule.max;
}

// The stored value when it is a sound number of the rule; none when it is missing; def (and bad set)
// when it holds something else.
std::optional<std::int32_t> ReadRuled(const std::string& section, const IntRule& rule, std::int32_t def, bool& bad)
{
    // A missing entry leaves bad untouched, so it is never reported as spoiled. Nothing here
    // clears bad either: callers must start it at false for each entry.
    auto value = RawValue(section, rule.entry);
    if (!value)
        return std::nullopt;
    if (value->type == platform::kSettingsInt32 && value->data.size() == 4) {
        // The four bytes are stored low byte first, so 5A 00 00 00 reads as 90. The top byte is
        // shifted as unsigned because a value of 128 or more would not fit a signed int after the
        // shift.
        const std::int32_t v = static_cast<std::int32_t>(value->data[0] | value->data[1] << 8 | value->data[2] << 16 |
                                                         static_cast<std::uint32_t>(value->data[3]) << 24);
        if (Allowed(rule, v))
            return v;
    }
    bad = true;
    return def;
}

// The entries of one setup with their rules; Range depends on the model.
IntRule SetupRule(int model, const char* entry)
{
    static const IntRule kRules[] = {
        {"Range", 0, 2},           {"Threshold", 70, 90, true}, {"Criterion", 80, 90},        {"TimeWeight", 0, 2},
        {"RmsWeight", 0, 1},       {"PeakWeight", 0, 1},        {"Exchange Rate", 0, 3},      {"Active Percentiles", 0, 5},
        {"Percentile 1", 0, 999},  {"Percentile 2", 0, 999},    {"Percentile 3", 0, 999},     {"Percentile 4", 0, 999},
        {"Percentile 5", 0, 999},  {"Profile Functions", 0, 2}, {"Functions 1", 0, 8},        {"Functions 2", 0, 8},
        {"Sampling Interval", 0, 10},
    };
    for (IntRule rule : kRules)
        if (std::strcmp(rule.entry, entry) == 0) {
            // Model 0 accepts 0 and 1, the other model 0 to 2, so a Range of 2 is sound in the
            // 8323's section but spoiled in the 8322's.
            if (std::strcmp(entry, "Range") == 0)
                rule.max = model ? 2 : 1;
            return rule;
        }
    // An entry outside the table is checked for its type only, since every 32-bit number lies in
    // this range.
    return {entry, INT_MIN, INT_MAX};
}

std::int32_t DefaultOf(const DoseSetupValues& d, const char* entry)
{
    const std::string e = entry;
    if (e == "Range") return d.range;
    if (e == "Threshold") return d.threshold;
    if (e == "Criterion") return d.criterion;
    if (e == "TimeWeight") return d.timeWeight;
    if (e == "RmsWeight") return d.rmsWeight;
    if (e == "PeakWeight") return d.peakWeight;
    if (e == "Exchange Rate") return d.exchangeRate;
    if (e == "Active Percentiles") return d.activePercentiles;
    // The last character gives the index: "Percentile 3" yields '3' - '1' = 2. "Active
    // Percentiles" does not match, as it begins differently.
    if (e.starts_with("Percentile ")) return d.percentiles[static_cast<std::size_t>(e.back() - '1')];
    if (e == "Profile Functions") return d.profileFunctions;
    if (e == "Functions 1") return d.functions1;
    if (e == "Functions 2") return d.functions2;
    if (e == "Sampling Interval") return d.samplingInterval;
    return 0;
}

// Both the writing of defaults and the repair walk this list. A new entry also needs a rule in
// SetupRule, or its range goes unchecked, and a line in DefaultOf, or its default becomes 0.
constexpr const char* kSetupEntries[] = {"Range",        "Threshold",    "Criterion",    "TimeWeight",
                                         "RmsWeight",    "PeakWeight",   "Exchange Rate", "Active Percentiles",
                                         "Percentile 1", "Percentile 2", "Percentile 3", "Percentile 4",
                                         "Percentile 5", "Profile Functions", "Functions 1", "Functions 2",
                                         "Sampling Interval"};

// A setup entry as the record reads it: the fallback when missing, the default setup's value when spoiled.
std::int32_t SetupInt(int model, int setup, const char* entry, std::int32_t fallback)
{
    bool bad = false;
    // Missing and spoiled entries part here: for setup 1 a missing Threshold gives the caller's
    // fallback, while a stored 60 gives the default of 80.
    const auto v = ReadRuled(DoseSetupSection(model, setup), SetupRule(model, entry),
                             DefaultOf(DefaultDoseSetup(model, setup), entry), bad);
    return v ? *v : fallback;
}

// Spoiled global entries are read and repaired as 0, which lies within each of these ranges; a
// rule with a higher minimum would need a default of its own, as the timers have.
constexpr IntRule kGlobalRules[] = {
    {"Measurement Control", 0, 2}, {"Preset Timer", 0, 7},        {"Load Setup", 0, 7},
    {"Set Clock", 0, 1},           {"Set Serial number", 0, 1},   {"Serial number", 0, 999999},
    {"Clear NDM", 0, 1},           {"Active Page", 0, 10},        {"Auto increment", 0, 1},
};

std::int32_t GlobalInt(int model, const char* entry, std::int32_t fallback)
{
    for (const IntRule& rule : kGlobalRules)
        if (std::strcmp(rule.entry, entry) == 0) {
            bool bad = false;
            const auto v = ReadRuled(DoseGlobalSection(model), rule, 0, bad);
            return v ? *v : fallback;
        }
    // Entries without a rule are read unchecked.
    return DoseSetupInt(DoseGlobalSection(model), entry, fallback);
}

struct TimerRule {
    IntRule rule;
    std::int32_t def;
};
// Enabled and EveryDay accept any 32-bit number because readers only ask whether it is 0. The days
// start at 1, so their defaults can't be 0 like those of the hours and minutes.
constexpr TimerRule kTimerRules[] = {
    {{"Enabled", INT_MIN, INT_MAX}, 0},  {{"EveryDay", INT_MIN, INT_MAX}, 0}, {{"StartDay", 1, 31}, 1},
    {{"StartHour", 0, 23}, 0},           {{"StartMinute", 0, 59}, 0},         {{"StopDay", 1, 31}, 2},
    {{"StopHour", 0, 23}, 0},            {{"StopMinute", 0, 59}, 0},
};

std::int32_t TimerInt(int model, int timer, const char* entry, std::int32_t fallback)
{
    for (const TimerRule& t : kTimerRules)
        if (std::strcmp(t.rule.entry, entry) == 0) {
            bool bad = false;
            // A spoiled StopDay such as 40 gives 2, the table's default, whereas a missing one
            // gives the caller's fallback.
            const auto v = ReadRuled(DoseTimerSection(model, timer), t.rule, t.def, bad);
            return v ? *v : fallback;
        }
    return fallback;
}
} // namespace

// Any model other than 0 counts as the 8323. The digit becomes part of the section paths, so
// changing it would separate the program from settings already stored.
int DoseSetupModelDigit(int model) { return model ? 3 : 2; }

std::string DoseSetupSection(int model, int setup)
{
    return "Dosimeter Setup\\832" + std::to_string(DoseSetupModelDigit(model)) + "\\Setup " + std::to_string(setup);
}

static std::string ModelKey(int model) { return "Dosimeter Setup\\832" + std::to_string(DoseSetupModelDigit(model)) + "\\"; }

std::string DoseGlobalSection(int model) { return ModelKey(model) + "Global"; }
std::string DoseTimerSwitchSection(int model) { return ModelKey(model) + "Timers"; }
std::string DoseTimerSection(int model, int timer) { return ModelKey(model) + "Timers\\" + Format("Timer %02d", timer); }
std::string DoseStatusSection(int model) { return ModelKey(model) + "Status"; }

int StoredDoseModel() { return DoseSetupInt("Dosimeter Setup", "Instrument", 0) != 0 ? 1 : 0; }

std::int32_t DoseSetupInt(const std::string& section, const char* entry, std::int32_t fallback)
{
    return GetMainApp().GetProfileInt(section, entry, fallback, kShared, kAppKey);
}

std::string DoseSetupString(const std::string& section, const char* entry, const std::string& fallback)
{
    return GetMainApp().GetProfileString(section, entry, fallback, kShared, kAppKey);
}

bool WriteDoseSetupInt(const std::string& section, const char* entry, std::int32_t value)
{
    // The store is left alone when it already holds this very value; a missing entry or an
    // unreachable section goes on to the write, whose result is returned.
    const auto stored = RawValue(section, entry);
    if (stored && *stored == platform::SettingsValue::Int32(static_cast<std::uint32_t>(value)))
        return true;
    return GetMainApp().WriteProfileInt(section, entry, value, kShared, kAppKey);
}

bool WriteDoseSetupString(const std::string& section, const char* entry, const std::string& value)
{
    const auto stored = RawValue(section, entry);
    if (stored && *stored == platform::SettingsValue::String(value))
        return true;
    return GetMainApp().WriteProfileString(section, entry, value.c_str(), kShared, kAppKey);
}

bool WriteDoseSetupInts(const std::string& section, const std::vector<std::pair<std::string, std::int32_t>>& values)
{
    auto key = GetMainApp().GetSectionKey(section, kShared, kAppKey);
    if (!key)
        return false;
    // The differing entries are collected first and handed over in a single WriteValues call. With
    // nothing to change the result is true without a write; only a section without a key fails
    // earlier.
    std::vector<std::pair<std::string, platform::SettingsValue>> changed;
    for (const auto& [entry, value] : values) {
        const auto next = platform::SettingsValue::Int32(static_cast<std::uint32_t>(value));
        const auto stored = key->store->Read(key->path, entry);
        if (!stored || !(*stored == next))
            changed.emplace_back(entry, next);
    }
    return changed.empty() || key->store->WriteValues(key->path, changed);
}

DoseSetupValues DefaultDoseSetup(int model, int setup)
{
    static constexpr const char* kNames[] = {"OSHA", "DOD", "ISO85", "ISO90", "USER1", "USER2", "USER3", "SLM"};
    static constexpr std::int32_t kThreshold[] = {80, 75, 75, 75, 75, 75, 75, 75};
    static constexpr std::int32_t kCriterion[] = {90, 84, 85, 90, 85, 85, 85, 90};
    static constexpr std::int32_t kTimeWeight[] = {0, 0, 1, 1, 1, 1, 1, 0};
    static constexpr std::int32_t kExchange[] = {2, 1, 0, 0, 0, 0, 0, 0};
    // Setup numbers run from 1 to 8 and are clamped, so 0 gives the OSHA values and 9 the SLM
    // values. The five tables share this index and must keep the same order.
    const std::size_t i = static_cast<std::size_t>(std::clamp(setup, 1, 8) - 1);
    DoseSetupValues d;
    d.name = kNames[i];
    // The default is the highest Range the model's rule allows, which LoadSetups turns into range
    // code 0.
    d.range = model ? 2 : 1;
    d.threshold = kThreshold[i];
    d.criterion = kCriterion[i];
    d.timeWeight = kTimeWeight[i];
    d.exchangeRate = kExchange[i];
    return d;
}

void WriteDefaultDoseSetup(int model, int setup)
{
    const DoseSetupValues d = DefaultDoseSetup(model, setup);
    const std::string section = DoseSetupSection(model, setup);
    WriteDoseSetupString(section, "Name", d.name);
    std::vector<std::pair<std::string, std::int32_t>> values;
    for (const char* entry : kSetupEntries)
        values.emplace_back(entry, DefaultOf(d, entry));
    WriteDoseSetupInts(section, values);
}

// Rewrites spoiled entries with the value the checked reads already return for them, so a repair
// does not change what those reads give. Missing entries stay missing and keep their callers'
// fallbacks. The result names the entries found spoiled, for example "Setup 3: Threshold".
std::vector<std::string> RepairDoseSetupStore(int model)
{
    std::vector<std::string> mended;
    for (int n = 1; n <= 8; ++n) {
        const std::string section = DoseSetupSection(model, n);
        const DoseSetupValues d = DefaultDoseSetup(model, n);
        // A name has no rule but its type: any stored string is accepted, even an empty one.
        if (auto name = RawValue(section, "Name"); name && name->type != platform::kSettingsString) {
            WriteDoseSetupString(section, "Name", d.name);
            mended.push_back("Setup " + std::to_string(n) + ": Name");
        }
        for (const char* entry : kSetupEntries) {
            bool bad = false;
            // Only bad matters here. The returned number is dropped, which is why 0 can stand in
            // for the real default.
            ReadRuled(section, SetupRule(model, entry), 0, bad);
            if (bad) {
                WriteDoseSetupInt(section, entry, DefaultOf(d, entry));
                mended.push_back("Setup " + std::to_string(n) + ": " + entry);
            }
        }
    }
    for (const IntRule& rule : kGlobalRules) {
        bool bad = false;
        ReadRuled(DoseGlobalSection(model), rule, 0, bad);
        if (bad) {
            WriteDoseSetupInt(DoseGlobalSection(model), rule.entry, 0);
            mended.push_back(std::string("Global: ") + rule.entry);
        }
    }
    {
        bool bad = false;
        ReadRuled(DoseTimerSwitchSection(model), {"Global Timer Enable", INT_MIN, INT_MAX}, 0, bad);
        if (bad) {
            WriteDoseSetupInt(DoseTimerSwitchSection(model), "Global Timer Enable", 0);
            mended.push_back("Timers: Global Timer Enable");
        }
    }
    for (int t = 1; t <= 16; ++t)
        for (const TimerRule& rule : kTimerRules) {
            bool bad = false;
            ReadRuled(DoseTimerSection(model, t), rule.rule, rule.def, bad);
            if (bad) {
                WriteDoseSetupInt(DoseTimerSection(model, t), rule.rule.entry, rule.def);
                mended.push_back(Format("Timer %02d: ", t) + rule.rule.entry);
            }
        }
    return mended;
}

// Turns a stored function position into the code for the block. Positions 3 to 7 become 20 to 24,
// position 2 depends on the time weighting, and 0 means no function. The exchange rate expected
// here is the block's code, 3 to 6, not the stored 0 to 3, so position 8 gives 4 from a stored
// rate of 1 upwards.
int DoseFunctionCode(int position, int timeWeight, int exchangeRate)
{
    if (position == 0)
        return 5;
    if (position == 1)
        return 1;
    if (position == 2)
        return timeWeight == 2 ? 3 : 2;
    if (position >= 3 && position <= 7)
        return 17 + position;
    if (position == 8)
        return exchangeRate > 3 ? 4 : 0;
    return 0;
}

std::uint8_t DoseBcd(int v)
{
    // Reducing to 0 to 99 first keeps both digits decimal, also for negative input: -1 becomes 99.
    // Adding 6 for each ten then moves the tens into the high nibble: 45 + 24 = 69, which is 0x45.
    v = (v % 100 + 100) % 100;
    return static_cast<std::uint8_t>(v + 6 * (v / 10));
}

// ---- the record

C832XSetupRecord::C832XSetupRecord()
{
    for (int t = 0; t < 16; ++t)
        m_timers[static_cast<std::size_t>(t)].number = t + 1;
}

void C832XSetupRecord::LoadSetups()
{
    const int model = m_bModel ? 1 : 0;
    // This upper-cased text stands in for the name of a setup that has none stored.
    std::string empty = LoadResourceString(764);
    std::transform(empty.begin(), empty.end(), empty.begin(), [](unsigned char c) { return std::toupper(c); });
    m_nSetupCount = 0;
    // Counts the setups not named exactly "SLM"; the comparison is case-sensitive, and the setups
    // counted need not be adjacent.
    for (int n = 1; n <= 8; ++n)
        if (DoseSetupString(DoseSetupSection(model, n), "Name", empty) != "SLM")
            ++m_nSetupCount;
    m_nStartupSetup = GlobalInt(model, "Load Setup", 0);
    for (int n = 1; n <= 8; ++n) {
        Setup& s = m_setups[static_cast<std::size_t>(n - 1)];
        const std::string section = DoseSetupSection(model, n);
        // Clearing first leaves zeros behind a name shorter than the seven bytes copied at most.
        s = Setup{};
        const std::string name = DoseSetupString(section, "Name", empty);
        std::memcpy(s.name, name.data(), std::min<std::size_t>(7, name.size()));
        // Stored 0 to 3 become codes 3 to 6. This and the time weighting must be set before the
        // function codes below, which depend on both.
        s.exchangeRate = SetupInt(model, n, "Exchange Rate", 0) + 3;
        // The code counts down from the model's highest Range: on the 8323 a stored 2 gives 0 and
        // a stored 0 gives 2. A missing entry must be caught separately, since a fallback of 0
        // would come out as the highest code instead of 0.
        if (RawValue(section, "Range"))
            s.rangeCode = (model ? 2 : 1) - SetupInt(model, n, "Range", 0);
        else
            s.rangeCode = 0;
        s.timeWeight = SetupInt(model, n, "TimeWeight", 0);
        // Reverses the order: a stored 0 becomes 2 and a stored 1 becomes 1.
        s.rmsCode = 2 - SetupInt(model, n, "RmsWeight", 0);
        s.peakWeight = SetupInt(model, n, "PeakWeight", 0);
        s.threshold = SetupInt(model, n, "Threshold", 0);
        s.criterion = SetupInt(model, n, "Criterion", 0);
        s.function1 = s.function2 = 0;
        // The number of profile functions decides how many positions are read: 0 leaves both codes
        // at 0, 1 fills the first and 2 fills both.
        const int profiles = SetupInt(model, n, "Profile Functions", 0);
        if (profiles != 0)
            s.function1 = DoseFunctionCode(SetupInt(model, n, "Functions 1", 0), s.timeWeight, s.exchangeRate);
        if (profiles > 1)
            s.function2 = DoseFunctionCode(SetupInt(model, n, "Functions 2", 0), s.timeWeight, s.exchangeRate);
        // Keeps a lone function in the first place. This happens when the first position is 8 and
        // the exchange code is 3, which yields 0, while the second has a code.
        if (s.function1 == 0 && s.function2 != 0) {
            s.function1 = s.function2;
            s.function2 = 0;
        }
        s.samplingInterval = SetupInt(model, n, "Sampling Interval", 5);
        s.percentileCount = SetupInt(model, n, "Active Percentiles", 0);
        // These apply to missing percentiles only; a spoiled one takes the default setup's value.
        static constexpr std::int32_t kFallbacks[] = {100, 500, 900, 950, 990};
        for (int p = 0; p < 5; ++p)
            s.percentiles[static_cast<std::size_t>(p)] =
                SetupInt(model, n, ("Percentile " + std::to_string(p + 1)).c_str(), kFallbacks[p]);
    }
}

void C832XSetupRecord::LoadTimers()
{
    const int model = m_bModel ? 1 : 0;
    // Only a stored 1 selects the preset mode; 0 and 2 both leave it off.
    m_bPresetMode = GlobalInt(model, "Measurement Control", 0) == 1 ? 1 : 0;
    m_nPresetTimer = GlobalInt(model, "Preset Timer", 0);
    m_bTimersEnabled = DoseSetupInt(DoseTimerSwitchSection(model), "Global Timer Enable", 0) != 0 ? 1 : 0;
    for (int n = 1; n <= 16; ++n) {
        Timer& t = m_timers[static_cast<std::size_t>(n - 1)];
        t.number = n;
        t.enabled = TimerInt(model, n, "Enabled", 0) != 0 ? 1 : 0;
        t.startDay = DoseBcd(TimerInt(model, n, "StartDay", 0));
        t.startHour = DoseBcd(TimerInt(model, n, "StartHour", 0));
        t.startMinute = DoseBcd(TimerInt(model, n, "StartMinute", 0));
        t.stopDay = DoseBcd(TimerInt(model, n, "StopDay", 0));
        t.stopHour = DoseBcd(TimerInt(model, n, "StopHour", 0));
        t.stopMinute = DoseBcd(TimerInt(model, n, "StopMinute", 0));
        // Must follow the reading of the days, because it overrides them: day 0 on both ends marks
        // a timer that runs every day. The hours and minutes stay.
        if (TimerInt(model, n, "EveryDay", 0) != 0)
            t.startDay = t.stopDay = 0;
    }
}

void C832XSetupRecord::StartBlock(std::uint8_t command, std::uint8_t length)
{
    // Zeroing the whole block keeps bytes of the previous build out of the places the next one
    // leaves unwritten, so this has to come before any field is filled.
    m_block.fill(0);
    m_block[0] = 0x88;
    m_block[1] = 0x02;
    m_block[2] = command;
    m_block[5] = length;
}

void C832XSetupRecord::FinishBlock()
{
    // The check is what brings the word sum to 0 modulo 65536: a sum of 0x1234 gives 0xEDCC,
    // stored as CC ED. It must be taken last, since a byte changed afterwards would no longer
    // match.
    const std::uint16_t check = static_cast<std::uint16_t>(0x10000 - Sum832XWords(m_block.data()));
    m_block[266] = static_cast<std::uint8_t>(check);
    m_block[267] = static_cast<std::uint8_t>(check >> 8);
}

void C832XSetupRecord::BuildSetupsBlock()
{
    StartBlock(0x04, 0x68);
    LoadSetups();
    auto byte = [](std::int32_t v) { return static_cast<std::uint8_t>(v); };
    m_block[10] = byte(m_nSetupCount);
    // Zero-based, unlike the setup numbers in the section names: a stored 0 means the first setup.
    m_block[11] = m_block[12] = byte(m_nStartupSetup);
    for (std::size_t k = 0; k < 8; ++k) {
        const Setup& s = m_setups[k];
        // The setups lie 30 bytes apart from byte 18, so the last one takes bytes 228 to 257 and
        // stays clear of the checksum at 266. The final two bytes of each remain 0.
        std::uint8_t* b = m_block.data() + 18 + 30 * k;
        // Six bytes are sent, one fewer than LoadSetups may keep, and no terminator is added for a
        // full-length name.
        std::memcpy(b, s.name, 6);
        b[6] = byte(s.exchangeRate);
        b[7] = byte(s.rangeCode);
        b[8] = byte(s.timeWeight);
        b[9] = byte(s.rmsCode);
        b[10] = byte(s.peakWeight);
        b[11] = byte(s.threshold);
        b[12] = k == 0 ? 90 : k == 1 ? 80 : 255;
        b[13] = byte(s.criterion);
        b[14] = byte(s.function1);
        b[15] = byte(s.function2);
        b[16] = byte(s.samplingInterval);
        b[17] = byte(s.percentileCount);
        for (std::size_t p = 0; p < 5; ++p) {
            // Percentiles go up to 999 and need two bytes, low byte first: 950 is 0x03B6 and is
            // written as B6 03.
            b[18 + 2 * p] = byte(s.percentiles[p]);
            b[19 + 2 * p] = byte(s.percentiles[p] >> 8);
        }
    }
    FinishBlock();
}

void C832XSetupRecord::BuildTimersBlock()
{
    StartBlock(0x05, 0x68);
    LoadTimers();
    if (m_bPresetMode) {
        static constexpr std::int32_t kMinutes[] = {5, 10, 15, 30, 60, 120, 240, 480};
        // Replaces the loaded index by its minutes, so index 7 becomes 480 and is written as E0
        // 01. The field no longer holds an index afterwards; LoadTimers has to restore it before
        // another build, as it does above.
        m_nPresetTimer = m_nPresetTimer >= 0 && m_nPresetTimer <= 7 ? kMinutes[m_nPresetTimer] : 0;
        m_block[10] = static_cast<std::uint8_t>(m_nPresetTimer);
        m_block[11] = static_cast<std::uint8_t>(m_nPresetTimer >> 8);
    } else {
        // Each enabled timer sets two bits, four timers to a byte: the sixth, t = 5, sets 0x0C in
        // byte 13. In preset mode these bytes stay 0, although the times below are still written.
        for (int t = 0; t < 16; ++t)
            if (m_timers[static_cast<std::size_t>(t)].enabled)
                m_block[static_cast<std::size_t>(12 + t / 4)] |= static_cast<std::uint8_t>(3 << (2 * (t % 4)));
    }
    for (std::size_t t = 0; t < 16; ++t) {
        const Timer& timer = m_timers[t];
        // Six BCD bytes a timer put the sixteenth at 106 to 111, directly before the overall
        // switch at 112.
        std::uint8_t* b = m_block.data() + 16 + 6 * t;
        b[0] = static_cast<std::uint8_t>(timer.startDay);
        b[1] = static_cast<std::uint8_t>(timer.startHour);
        b[2] = static_cast<std::uint8_t>(timer.startMinute);
        b[3] = static_cast<std::uint8_t>(timer.stopDay);
        b[4] = static_cast<std::uint8_t>(timer.stopHour);
        b[5] = static_cast<std::uint8_t>(timer.stopMinute);
    }
    m_block[112] = m_bTimersEnabled ? 1 : 0;
    FinishBlock();
}

void C832XSetupRecord::BuildClockBlock()
{
    const std::time_t now = static_cast<std::time_t>(platform::CurrentClock().UtcMilliseconds() / 1000);
    // The leading colons are needed because the method's own name hides the free function that
    // makes the block.
    m_block = ::BuildClockBlock(now);
}

void C832XSetupRecord::BuildSerialNumberBlock()
{
    // The limit keeps the number to six digits and is stored back, so the field shows the number
    // actually put into the block.
    if (m_nInstrumentNumber > 999999)
        m_nInstrumentNumber = 999999;
    m_block = ::BuildSerialNumberBlock(m_nInstrumentNumber);
}

// The destination needs room for the whole block, checksum included, whichever build filled it.
void C832XSetupRecord::CopyBlock(std::uint8_t* destination) const
{
    std::memcpy(destination, m_block.data(), m_block.size());
}
