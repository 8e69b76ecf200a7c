/*
 * Checks how CMainApp keeps profile settings and window placement by writing through one call and
 * reading back through another, or straight from the settings stores. The fixture points both
 * settings folders into a temporary directory, so a test starts without stored values and reaches
 * no real settings. The placement tests build on the profile calls: raw bytes are put under
 * General/WindowPos, and LoadWindowPlacement must then accept, clamp or drop them. The last test
 * needs no folders and follows which application object GetMainApp returns as objects come and go.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/main_app.h"
#include "platform/prompts.h"
#include "tests/support/test_env.h"

using platform::SettingsScope;
using platform::SettingsStore;
using platform::SettingsValue;

namespace {

// These are passed as the last two arguments of the profile calls, the machine flag first. Both
// are plain bools, so swapped arguments would still compile.
constexpr bool kUser = false, kMachine = true; // the machine-wide flag
constexpr bool kApp = true, kShared = false;   // the application-specific flag

// Each test gets empty settings folders of its own.
class MainAppTest : public ::testing::Test {
protected:
    // The members, app among them, are constructed before SetUp runs. The tests therefore rely on
    // the folder variables being read after CMainApp's construction, not during it.
    void SetUp() override
    {
        for (const char* var : {"PHONARA_USER_SETTINGS_DIR", "PHONARA_MACHINE_SETTINGS_DIR"})
            m_old.emplace_back(var, std::getenv(var));
        setenv("PHONARA_USER_SETTINGS_DIR", (dir / "user").c_str(), 1);
        setenv("PHONARA_MACHINE_SETTINGS_DIR", (dir / "machine").c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [var, value] : m_old)
            setenv(var, value.c_str(), 1);
    }
    static SettingsStore& User() { return SettingsStore::ForScope(SettingsScope::User); }
    static SettingsStore& Machine() { return SettingsStore::ForScope(SettingsScope::Machine); }
    void PutWindowPos(const std::vector<std::uint8_t>& bytes)
    {
        // A failing ASSERT in a helper leaves only the helper; the calling test goes on with its
        // next line.
        ASSERT_TRUE(app.WriteProfileBinary("General", "WindowPos", bytes.data(),
                                           static_cast<std::uint32_t>(bytes.size()), kUser, kApp));
    }

    testenv::TempDir dir;
    std::vector<std::pair<const char*, std::string>> m_old;
    platform::ScriptedPrompts prompts;
    // Built from prompts, so it has to be declared after it. Destruction runs in reverse order,
    // which takes app down first, while the scripted prompts are still in place.
    platform::ScopedPrompts scoped{prompts};
    CMainApp app;
};

// Builds the 16 stored bytes of a rectangle: left, top, right and bottom, each as four bytes with
// the lowest first. 900 is 0x384 and gives 84 03 00 00.
std::vector<std::uint8_t> RectBytes(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
{
    std::vector<std::uint8_t> out;
    for (std::int32_t v : {l, t, r, b})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return out;
}

} // namespace

// The machine flag picks the store and the application flag picks the branch below it, Phonara or
// Environmental. The four combinations must be four separate places.
TEST_F(MainAppTest, TheFlagsChooseTheKey)
{
    struct Case {
        bool machine, appSpecific;
        SettingsStore& store;
        const char* key;
    } cases[] = {
        {kUser, kApp, User(), "software\\Zerant\\Phonara\\Sec"},
        {kMachine, kShared, Machine(), "software\\Zerant\\Environmental\\Sec"},
        {kUser, kShared, User(), "software\\Zerant\\Environmental\\Sec"},
        {kMachine, kApp, Machine(), "software\\Zerant\\Phonara\\Sec"},
    };
    std::int32_t n = 0;
    // Each combination gets its own number, 1 to 4, so a value that landed in the wrong place can
    // be told from the right one.
    for (const auto& c : cases) {
        ++n;
        ASSERT_TRUE(app.WriteProfileInt("Sec", "Int", n, c.machine, c.appSpecific));
        ASSERT_TRUE(
            app.WriteProfileString("Sec", "Str", std::to_string(n).c_str(), c.machine, c.appSpecific));
        EXPECT_EQ(c.store.Read(c.key, "Int"), SettingsValue::Int32(n)) << c.key;
        EXPECT_EQ(c.store.Read(c.key, "Str"), SettingsValue::String(std::to_string(n))) << c.key;
        auto key = app.GetSectionKey("Sec", c.machine, c.appSpecific);
        ASSERT_TRUE(key);
        // Compares addresses: the key must refer to the shared store object itself, not to a copy
        // of it.
        EXPECT_EQ(key->store, &c.store);
        EXPECT_EQ(key->path, c.key);
    }
    // Reading starts only after all four writes, so two combinations sharing a place would show as
    // an overwritten number. The changed case of section and entry shows that lookups ignore case.
    n = 0;
    for (const auto& c : cases) {
        ++n;
        EXPECT_EQ(app.GetProfileInt("SEC", "int", -1, c.machine, c.appSpecific), n);
        EXPECT_EQ(app.GetProfileString("sec", "STR", "", c.machine, c.appSpecific), std::to_string(n));
    }
    // The test creates neither folder itself, so the files can only come from the writes above.
    EXPECT_TRUE(std::filesystem::exists(dir / "user" / "user.settings"));
    EXPECT_TRUE(std::filesystem::exists(dir / "machine" / "machine.settings"));
}

// An integer is read from the raw bytes of a value of whatever type, lowest byte first, with
// missing high bytes as zero. The bytes 34 12 give 0x1234. Over four bytes the caller's default is
// returned, but a value of no bytes counts as present and gives 0.
TEST_F(MainAppTest, IntegersReadAnyValueOfUpToFourBytes)
{
    const std::string key = "software\\Zerant\\Phonara\\Calc";
    const std::uint8_t two[] = {0x34, 0x12}, five[] = {1, 2, 3, 4, 5};
    struct Case {
        const char* name;
        std::optional<SettingsValue> stored;
        std::int32_t expected;
    } cases[] = {
        {"missing", std::nullopt, 77},
        {"number", SettingsValue::Int32(0xFFFFFFFF), -1},
        {"short text", SettingsValue::String("ab"), 0x6261}, // "ab" and its zero byte
        {"four bytes of text", SettingsValue::String("abc"), 0x636261},
        {"longer text", SettingsValue::String("abcd"), 77}, // five bytes: the default
        {"two bytes", SettingsValue::Binary(two, 2), 0x1234},
        {"five bytes", SettingsValue::Binary(five, 5), 77},
        {"no bytes", SettingsValue::Binary(nullptr, 0), 0},
    };
    for (const auto& c : cases) {
        if (c.stored) {
            ASSERT_TRUE(User().Write(key, c.name, *c.stored));
        }
        EXPECT_EQ(app.GetProfileInt("Calc", c.name, 77, kUser, kApp), c.expected) << c.name;
    }
}

TEST_F(MainAppTest, StringsAndBinaryValues)
{
    EXPECT_EQ(app.GetProfileString("DataPath", "Path", "default", kUser, kApp), "default");
    // An empty string is a stored value: the read after it must give "" and not the default.
    ASSERT_TRUE(app.WriteProfileString("DataPath", "Path", "", kUser, kApp));
    EXPECT_EQ(app.GetProfileString("DataPath", "Path", "default", kUser, kApp), "");
    ASSERT_TRUE(app.WriteProfileString("DataPath", "Path", "/home/m\xC3\xBCller/Messungen", kUser, kApp));
    EXPECT_EQ(app.GetProfileString("DataPath", "Path", "", kUser, kApp), "/home/m\xC3\xBCller/Messungen");
    // 0x41 is stored as the bytes 41 00 00 00, so reading it as text gives "A" and stops at the
    // second byte.
    ASSERT_TRUE(app.WriteProfileInt("DataPath", "Number", 0x41, kUser, kApp));
    EXPECT_EQ(app.GetProfileString("DataPath", "Number", "", kUser, kApp), "A"); // its bytes up to a zero

    // Both outputs start with something in them, so the checks after the failed read prove that it
    // clears the buffer and the count.
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[1]);
    std::uint32_t bytes = 99;
    EXPECT_FALSE(app.GetProfileBinary("General", "ScreenWidth", data, bytes, kUser, kApp));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(bytes, 0u);

    const std::uint8_t width[] = {0x00, 0x05, 0x00, 0x00};
    ASSERT_TRUE(app.WriteProfileBinary("General", "ScreenWidth", width, 4, kUser, kApp));
    ASSERT_TRUE(app.GetProfileBinary("General", "ScreenWidth", data, bytes, kUser, kApp));
    ASSERT_EQ(bytes, 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(data.get(), data.get() + 4),
              std::vector<std::uint8_t>(width, width + 4));

    // A null pointer is accepted with a length of 0, and the empty value then reads back
    // successfully. With a length of 4 it is refused.
    ASSERT_TRUE(app.WriteProfileBinary("General", "Empty", nullptr, 0, kUser, kApp));
    EXPECT_TRUE(app.GetProfileBinary("General", "Empty", data, bytes, kUser, kApp));
    EXPECT_EQ(bytes, 0u);
    EXPECT_FALSE(app.WriteProfileBinary("General", "Bad", nullptr, 4, kUser, kApp));
}

TEST_F(MainAppTest, WriteProfileStringWithoutEntryOrValueDeletes)
{
    for (const char* section : {"Print Settings", "EXPORT"})
        for (const char* entry : {"A", "B"})
            ASSERT_TRUE(app.WriteProfileString(section, entry, "x", kUser, kApp));
    ASSERT_TRUE(app.WriteProfileInt("Modem", "Port", 2, kMachine, kShared));

    // A null value deletes just this entry, found although its case differs; its neighbour B
    // stays.
    EXPECT_TRUE(app.WriteProfileString("EXPORT", "a", nullptr, kUser, kApp));
    EXPECT_EQ(app.GetProfileString("EXPORT", "A", "gone", kUser, kApp), "gone");
    EXPECT_EQ(app.GetProfileString("EXPORT", "B", "gone", kUser, kApp), "x");

    // A null entry deletes the whole section with its key. Other sections and the machine-wide
    // values must survive.
    EXPECT_TRUE(app.WriteProfileString("print settings", nullptr, nullptr, kUser, kApp));
    EXPECT_FALSE(User().KeyExists("software\\Zerant\\Phonara\\Print Settings"));
    EXPECT_EQ(app.GetProfileString("Print Settings", "B", "gone", kUser, kApp), "gone");
    EXPECT_EQ(app.GetProfileString("EXPORT", "B", "gone", kUser, kApp), "x");
    EXPECT_EQ(app.GetProfileInt("Modem", "Port", 0, kMachine, kShared), 2);
}

TEST_F(MainAppTest, SettingsOutliveTheProcess)
{
    // The child writes and the parent reads, so the values have to pass through the files and not
    // through memory.
    pid_t pid = fork();
    if (pid == 0) {
        CMainApp other;
        bool ok = other.WriteProfileInt("Debug", "SndRec", 1, kMachine, kShared) &&
                  other.WriteProfileString("DataPath", "Path", "/data", kUser, kApp);
        // _exit runs no destructors and no exit handlers. The values must therefore be stored by
        // the time the write calls return, and the child cannot run on into the rest of the test
        // program.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(app.GetProfileInt("Debug", "SndRec", 0, kMachine, kShared), 1);
    EXPECT_EQ(app.GetProfileString("DataPath", "Path", "", kUser, kApp), "/data");
}

TEST_F(MainAppTest, WindowPlacementRoundTrip)
{
    // With nothing stored, loading gives an empty rectangle that is not maximized.
    app.LoadWindowPlacement(1920, 1080);
    EXPECT_EQ(app.m_bMaximized, 0);
    EXPECT_EQ(app.m_rectWindow, CMainApp::Rect{});

    app.m_rectWindow = {100, 50, 900, 650};
    app.m_bMaximized = 1;
    ASSERT_TRUE(app.SaveWindowPlacement());
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t bytes = 0;
    ASSERT_TRUE(app.GetProfileBinary("General", "WindowPos", data, bytes, kUser, kApp));
    EXPECT_EQ(std::vector<std::uint8_t>(data.get(), data.get() + bytes), RectBytes(100, 50, 900, 650));

    // A second object starts with no state from the first, so what it loads comes from the
    // settings.
    CMainApp next;
    next.LoadWindowPlacement(1920, 1080);
    EXPECT_EQ(next.m_bMaximized, 1);
    EXPECT_EQ(next.m_rectWindow, (CMainApp::Rect{100, 50, 900, 650}));
}

TEST_F(MainAppTest, PlacementIsNotSavedWhenSwitchedOff)
{
    app.m_rectWindow = {10, 10, 500, 500};
    ASSERT_TRUE(app.SaveWindowPlacement());
    ASSERT_TRUE(app.WriteProfileInt("General", "SaveWindowsPlacement", 0, kUser, kApp));
    app.m_rectWindow = {20, 20, 700, 700};
    app.m_bMaximized = 1;
    // Switched off, saving still reports success but writes nothing: the load below finds the
    // first rectangle and the old maximized state.
    EXPECT_TRUE(app.SaveWindowPlacement());
    app.LoadWindowPlacement(1024, 768);
    EXPECT_EQ(app.m_rectWindow, (CMainApp::Rect{10, 10, 500, 500}));
    EXPECT_EQ(app.m_bMaximized, 0);
}

TEST_F(MainAppTest, AWindowPosOfAnyOtherSizeIsIgnored)
{
    auto good = RectBytes(100, 100, 600, 400);
    // Exactly 16 bytes are valid. Sizes 17, 20 and 32 keep the good rectangle in front and add
    // zeros, so only their length can be the reason for refusal.
    for (std::size_t size : {0, 4, 15, 17, 20, 32}) {
        auto bytes = good;
        bytes.resize(size, 0);
        PutWindowPos(bytes);
        // A rectangle that is not empty shows that a refused value resets the member instead of
        // leaving it alone.
        app.m_rectWindow = {1, 2, 3, 4};
        app.LoadWindowPlacement(1920, 1080);
        EXPECT_EQ(app.m_rectWindow, CMainApp::Rect{}) << size << " bytes";
    }
}

TEST_F(MainAppTest, ARectangleMostlyOffTheScreenIsDropped)
{
    // At least 10 pixels must be visible in each direction on the 1024 by 768 screen. A left edge
    // at 1014 leaves 1024 - 1014 = 10 and is kept, while 1015 leaves 9 and is dropped. The same
    // limit holds for a right or bottom edge of 10 against 9.
    struct Case {
        CMainApp::Rect rect;
        bool kept;
        CMainApp::Rect loaded = {}; // when kept but clamped
    } cases[] = {
        {{100, 100, 900, 700}, true},
        {{1014, 100, 2000, 700}, true},  // exactly 10 pixels visible at the right
        {{1015, 100, 2000, 700}, false}, // 9 pixels
        {{-2000, 100, 10, 700}, true},
        {{-2000, 100, 9, 700}, false},
        {{100, 759, 900, 1500}, false}, // 9 pixels at the bottom of 768
        {{100, -500, 900, 10}, true},
        {{3000, 2000, 4000, 3000}, false}, // on a screen that no longer exists
        {{900, 700, 100, 100}, false},     // upside down
        // Clamped to a million pixels, so that widths and heights fit 32 bits.
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, true, {-1000000, -1000000, 1000000, 1000000}},
        {{INT32_MIN, 100, 500, 600}, true, {-1000000, 100, 500, 600}},
    };
    for (const auto& c : cases) {
        PutWindowPos(RectBytes(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom));
        app.LoadWindowPlacement(1024, 768);
        // A dropped rectangle loads as empty, a kept one as stored, unless the case names a
        // clamped result.
        const CMainApp::Rect expected = !c.kept                        ? CMainApp::Rect{}
                                        : c.loaded == CMainApp::Rect{} ? c.rect
                                                                       : c.loaded;
        EXPECT_EQ(app.m_rectWindow, expected)
            << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
    }
}

TEST(MainApp, TheApplicationObjectIsTheLatestAlive)
{
    // Taken while no CMainApp made by this test is alive, to show later that the same object comes
    // back once both are gone.
    CMainApp& fallback = GetMainApp();
    {
        CMainApp first;
        EXPECT_EQ(&GetMainApp(), &first);
        {
            CMainApp second;
            EXPECT_EQ(&GetMainApp(), &second);
        }
        // Destroying the newer object hands the role back to the one before it, not to the
        // fallback.
        EXPECT_EQ(&GetMainApp(), &first);
    }
    EXPECT_EQ(&GetMainApp(), &fallback);
    EXPECT_EQ(GetMainApp().GetTreeManager(), nullptr);
    EXPECT_EQ(GetMainApp().m_bPlaying, 0);
}
