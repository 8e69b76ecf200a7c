/*
 * Checks the stored print margins and page layout, and which logo file results from them. Settings
 * are written through the app object into temporary folders and read back through the print
 * settings functions. LogoFileToDraw turns the layout and the program folder into a path, with an
 * empty string for no logo. MulDiv, the rounding helper, is tested by itself without the fixture.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "app/main_app.h"
#include "app/print_settings.h"
#include "platform/muldiv.h"
#include "platform/prompts.h"
#include "tests/support/test_env.h"

namespace {

// The folder variables are redirected in SetUp, after app has been constructed, so no test may
// depend on settings read during construction.
class PrintSettingsTest : public ::testing::Test {
protected:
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

    testenv::TempDir dir;
    std::vector<std::pair<const char*, std::string>> m_old;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped{prompts};
    CMainApp app;
};

TEST(MulDivTest, RoundsHalvesAwayFromZeroIn64Bits)
{
    // 5 * 1 / 2 is 2.5 and gives 3, and -5 gives -3. 100000 * 100000 exceeds 32 bits on the way
    // but the quotient fits, so it is returned. A quotient that does not fit, or a zero divisor,
    // gives -1.
    struct Case {
        int v, m, d, want;
    } cases[] = {{5, 1, 2, 3},           {-5, 1, 2, -3},       {4, 1, 3, 1},
                 {1000, 150, 1440, 104}, {200, 150, 1440, 21}, {11186, 150, 1440, 1165},
                 {2000000000, 3, 2, -1}, {7, 1, 0, -1},        {100000, 100000, 100000, 100000},
                 {5, 1, -2, -3}};
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.v, c.m, c.d), c.want) << c.v << "*" << c.m << "/" << c.d;
}

TEST_F(PrintSettingsTest, MarginsInEachMappingMode)
{
    // With nothing stored the defaults apply. Mode 3 multiplies them by 2.54 and mode 6 by 1.44,
    // so 1000 becomes 2540 or 1440.
    EXPECT_EQ(GetPrintMargins(app, 0), (PrintMargins{1000, 1000, 500, 500}));
    EXPECT_EQ(GetPrintMargins(app, 3), (PrintMargins{2540, 2540, 1270, 1270}));
    EXPECT_EQ(GetPrintMargins(app, 6), (PrintMargins{1440, 1440, 720, 720}));
    // In mode 6, -7 gives -10.08 and so -10, and 999 gives 1438.56 and so 1438. 2000000000 would
    // pass the int range and is held at INT_MAX.
    ASSERT_TRUE(SetPrintMargins(app, {-7, 2000000000, 1, 999}));
    EXPECT_EQ(GetPrintMargins(app, 1), (PrintMargins{-7, 2000000000, 1, 999}));
    // Truncated toward zero, and no overflow for large stored values.
    EXPECT_EQ(GetPrintMargins(app, 6), (PrintMargins{-10, INT_MAX, 1, 1438}));
}

TEST_F(PrintSettingsTest, MarginsOfAnotherLengthAreIgnored)
{
    // Twelve bytes hold three of the four margins. The value is dropped as a whole, not read as 1,
    // 2, 3 and a default.
    std::uint8_t bytes[12] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    ASSERT_TRUE(app.WriteProfileBinary("Print Settings", "Margins", bytes, 12, false, true));
    EXPECT_EQ(GetPrintMargins(app, 0), PrintMargins{});
}

TEST_F(PrintSettingsTest, PageLayoutIsMachineWideAndDefaults)
{
    PageLayoutSettings s = ReadPageLayout(app);
    EXPECT_EQ(s.useLogo, 2);
    EXPECT_FALSE(s.pageNumber || s.projectName || s.headerLine || s.footerLine);
    // With useLogo 2 and no file name, the logo comes from the program folder. Without a program
    // folder there is none.
    EXPECT_EQ(LogoFileToDraw(s, "/opt/phonara"), "/opt/phonara/ZRGlobe.wmf");
    EXPECT_EQ(LogoFileToDraw(s, ""), "");
    // A logo an earlier installation left in upper case is found as it lies.
    std::filesystem::create_directories(dir / "program");
    testenv::WriteFileBytes(dir / "program" / "ZRGLOBE.WMF", "logo");
    EXPECT_EQ(LogoFileToDraw(s, (dir / "program").string()), (dir / "program" / "ZRGLOBE.WMF").string());

    s = {"/srv/logo.wmf", 1, true, true, false, true};
    ASSERT_TRUE(WritePageLayout(app, s));
    EXPECT_TRUE(std::filesystem::exists(dir / "machine"));
    PageLayoutSettings back = ReadPageLayout(app);
    EXPECT_EQ(back.logoFile, "/srv/logo.wmf");
    EXPECT_EQ(back.useLogo, 1);
    EXPECT_TRUE(back.pageNumber && back.projectName && back.footerLine);
    EXPECT_FALSE(back.headerLine);
    EXPECT_EQ(LogoFileToDraw(back, "/opt"), "/srv/logo.wmf");
    // 0 switches the logo off even though a file name is still set.
    back.useLogo = 0;
    EXPECT_EQ(LogoFileToDraw(back, "/opt"), "");
}

TEST_F(PrintSettingsTest, AFailedLayoutWriteIsReported)
{
    // The machine folder is a file: nothing can be written below it.
    std::filesystem::create_directories(dir.path());
    {
        // A plain file in the path makes creating the folder fail for every user, root included,
        // which permission bits would not do.
        std::FILE* f = std::fopen((dir / "blocked").c_str(), "w");
        std::fclose(f);
    }
    setenv("PHONARA_MACHINE_SETTINGS_DIR", (dir / "blocked" / "machine").c_str(), 1);
    std::string error;
    EXPECT_FALSE(WritePageLayout(app, PageLayoutSettings{}, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace

TEST_F(PrintSettingsTest, ADosStyleLogoFileMapsThroughTheDriveFolders)
{
    std::filesystem::create_directories(dir / "drive_d" / "Logos");
    testenv::WriteFileBytes(dir / "drive_d" / "Logos" / "Site.wmf", "x");
    const char* old = std::getenv("PHONARA_DRIVE_D");
    // Copied before setenv, which may invalidate the pointer that getenv returned. Afterwards old
    // only tells whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("PHONARA_DRIVE_D", (dir / "drive_d").c_str(), 1);
    PageLayoutSettings s{"D:\\LOGOS\\SITE.WMF", 2, false, false, false, false};
    // D: is replaced by its folder, and the rest is matched without regard to case: LOGOS finds
    // Logos and SITE.WMF finds Site.wmf.
    EXPECT_EQ(LogoFileToDraw(s, "/opt"), (dir / "drive_d" / "Logos" / "Site.wmf").string());
    // A drive without a folder gives no logo.
    s.logoFile = "Q:\\LOGO.WMF";
    EXPECT_EQ(LogoFileToDraw(s, "/opt"), "");
    if (old)
        setenv("PHONARA_DRIVE_D", saved.c_str(), 1);
    else
        unsetenv("PHONARA_DRIVE_D");
}
