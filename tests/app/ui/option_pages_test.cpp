// The settings records of the Options and Instrument Setup sheets: what they show, what OK stores,
// that Cancel stores nothing, and that another process reads the stored settings back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/main_app.h"
#include "app/ui/main_app_commands.h"
#include "app/ui/option_pages.h"
#include "app/utilities.h"
#include "platform/qt/property_sheet.h"
#include "tests/support/test_env.h"

namespace {

// Builds option records, changes their page fields and checks the stored entries, either by
// calling Save or by running the modal sheets. A record takes its values from the settings when it
// is constructed, so the tests construct a new one to see what an earlier Save left. The fixture
// points both settings folders at its own directory before a test body creates CMainApp. Sheet
// tests go through WithSheet, which runs their clicks inside the command's modal loop. The last
// test starts this executable again, and the child's fixture then uses the parent's folders.
constexpr bool kShared = true;

// Reads the side that writes with kShared, false go to. No test stores -12345, so getting it back
// means the entry is absent.
std::int32_t Shared(CMainApp& app, const char* section, const char* entry)
{
    return app.GetProfileInt(section, entry, -12345, true, false);
}
std::int32_t User(CMainApp& app, const char* section, const char* entry)
{
    return app.GetProfileInt(section, entry, -12345, false, true);
}

// Runs a command whose sheet comes up modally; act sees the sheet once it shows and ends it.
void WithSheet(CMainAppCommands& commands, void (CMainAppCommands::*command)(),
               const std::function<void(platform::PropertySheet&)>& act)
{
    bool seen = false;
    QTimer timer;
    // With interval 0 the timer fires again and again while events are processed, also in the
    // modal loop inside the command. A single shot could come before the sheet is active; polling
    // does not depend on that.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* sheet = dynamic_cast<platform::PropertySheet*>(QApplication::activeModalWidget());
        if (!sheet || seen)
            return;
        // Set before act runs: act may process events itself, and a further timeout must not start
        // it a second time on the same sheet.
        seen = true;
        act(*sheet);
    });
    timer.start();
    (commands.*command)();
    EXPECT_TRUE(seen);
}

platform::PropertyPage* PageTitled(platform::PropertySheet& sheet, const QString& title)
{
    for (int i = 0; i < sheet.GetPageCount(); ++i)
        if (sheet.GetPage(i)->windowTitle() == title)
            return sheet.GetPage(i);
    return nullptr;
}

// Each test gets empty settings folders of its own (root: the folder holding "user" and "machine").
class OptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* var : {"PHONARA_USER_SETTINGS_DIR", "PHONARA_MACHINE_SETTINGS_DIR"})
            m_old.emplace_back(var, std::getenv(var));
        const char* readback = std::getenv("PHONARA_OPTION_READBACK");
        // In the child process of the last test the variable names the parent's folder, so the
        // child reads the parent's settings and leaves its own dir unused.
        const std::filesystem::path root = readback ? std::filesystem::path(readback) : dir.path();
        setenv("PHONARA_USER_SETTINGS_DIR", (root / "user").c_str(), 1);
        setenv("PHONARA_MACHINE_SETTINGS_DIR", (root / "machine").c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [var, value] : m_old)
            setenv(var, value.c_str(), 1);
    }
    testenv::TempDir dir;
    // The value is held as a string of its own, because the pointer from getenv may stop being
    // valid once setenv changes that variable.
    std::vector<std::pair<const char*, std::string>> m_old;
};

} // namespace

TEST_F(OptionTest, SerialPortsShowAndStoreTheirTableEntries)
{
    CMainApp app;
    ASSERT_TRUE(app.WriteProfileInt("ASK6104", "Baud Rate", 19200, kShared, false));
    ASSERT_TRUE(app.WriteProfileInt("ASK6104", "COM Port", 0, kShared, false)); // names no port
    ASSERT_TRUE(app.WriteProfileInt("ASK6105", "Baud Rate", 2400, kShared, false));
    ASSERT_TRUE(app.WriteProfileInt("ASK6105", "COM Port", 4, kShared, false));
    CCOM6104Page p6104(app);
    CCOM6105Page p6105(app);
    CCOM6117Page p6117(app);
    EXPECT_EQ(p6104.Page().m_nRate, 0) << "19200 is not in the 6104's table: its first entry shows";
    // The page counts ports from 0 and the store from 1: stored 4 shows as index 3. A stored 0
    // would give index -1, so the default index 1 is used instead.
    EXPECT_EQ(p6104.Page().m_nPort, 1) << "port 0 gives COM2";
    EXPECT_EQ(p6105.Page().m_nRate, 3);
    EXPECT_EQ(p6105.Page().m_nPort, 3);
    EXPECT_EQ(p6117.Page().m_nPort, 1);
    p6117.Page().m_nPort = 6;
    // Changed only to show that Save ignores it: the last check of this test finds no rate entry.
    p6117.Page().m_nRate = 2;
    for (COptionPage* record : std::initializer_list<COptionPage*>{&p6104, &p6105, &p6117})
        EXPECT_TRUE(record->Save());
    // Save writes what the page shows, even if nobody edited it: index 0 turns the stored 19200
    // into 9600, and index 1 turns port 0 into 2.
    EXPECT_EQ(Shared(app, "ASK6104", "Baud Rate"), 9600);
    EXPECT_EQ(Shared(app, "ASK6104", "COM Port"), 2);
    EXPECT_EQ(Shared(app, "ASK6105", "Baud Rate"), 2400);
    EXPECT_EQ(Shared(app, "ASK6105", "COM Port"), 4);
    EXPECT_EQ(Shared(app, "ASK6117", "COM Port"), 7);
    EXPECT_EQ(Shared(app, "ASK6117", "Baud Rate"), -12345) << "the 6117 stores only its port";
}

TEST_F(OptionTest, The6193And6118ShareTheirSettings)
{
    CMainApp app;
    {
        CCOM6118Page p6118(app);
        EXPECT_EQ(options::RateAt(options::kRatesC, p6118.Page().m_nRate), 38400);
        p6118.Page().m_nRate = 3; // 9600
        p6118.Page().m_bAutostart = 1;
        EXPECT_TRUE(p6118.Save());
    }
    CCOM6193Page p6193(app);
    // Read by another class than the one that saved; the index 3 arrives because both use the same
    // stored entries.
    EXPECT_EQ(p6193.Page().m_nRate, 3);
    CCOM6118Page again(app);
    EXPECT_EQ(again.Page().m_bAutostart, 1) << "written as AutoStart, read as Autostart";
    p6193.Page().m_nPort = 0;
    EXPECT_TRUE(p6193.Save());
    EXPECT_EQ(CCOM6118Page(app).Page().m_nPort, 0);
}

TEST_F(OptionTest, ModemDefaultsAndWhatEachNameStores)
{
    CMainApp app;
    CModemPage modem(app);
    EXPECT_EQ(modem.m_page.m_nPort, 1);
    EXPECT_EQ(options::RateAt(options::kRatesM, modem.m_page.m_nRate), 115200);
    EXPECT_EQ(modem.m_page.m_strInit, "ATZ");
    EXPECT_EQ(modem.m_page.m_strDial, "ATDT");
    EXPECT_EQ(modem.m_page.m_strModem, "USER");
    modem.m_page.m_nRate = 5;
    modem.m_page.m_strInit = "AT&F";
    EXPECT_TRUE(modem.Save());
    EXPECT_EQ(Shared(app, "Modem", "Baud Rate"), 9600);
    EXPECT_EQ(Shared(app, "Modem", "COM Port"), 2);
    EXPECT_EQ(app.GetProfileString("Modem", "InitStr", "", true, false), "AT&F");

    // A modem chosen by another name (also "user") stores only the name.
    CModemPage chosen(app);
    // The comparison with USER minds the case. The rate and dial string set here are dropped, so
    // the entries keep 9600 and ATDT from the first Save.
    chosen.m_page.m_strModem = "user";
    chosen.m_page.m_nRate = 0;
    chosen.m_page.m_strDial = "ATDP";
    EXPECT_TRUE(chosen.Save());
    EXPECT_EQ(app.GetProfileString("Modem", "Name", "", true, false), "user");
    EXPECT_EQ(Shared(app, "Modem", "Baud Rate"), 9600);
    EXPECT_EQ(app.GetProfileString("Modem", "DialStr", "", true, false), "ATDT");
}

TEST_F(OptionTest, LnPercentagesAreStoredInTenths)
{
    CMainApp app;
    CLnPage ln(app);
    EXPECT_EQ(ln.m_dValues, options::kLnDefaults);
    // Stored as the percentage times LnFactor: 95.5 * 10 = 955 and 0.3 * 10 = 3.
    ln.m_page.m_dPercent[5] = 95.5;
    ln.m_page.m_dPercent[0] = 0.3;
    EXPECT_TRUE(ln.Save());
    EXPECT_EQ(User(app, "LnValues", "LnFactor"), 10);
    EXPECT_EQ(User(app, "LnValues", "Ln5"), 955);
    EXPECT_EQ(User(app, "LnValues", "Ln0"), 3);
    EXPECT_EQ(User(app, "LnValues", "Ln6"), 990);
    EXPECT_EQ(CLnPage(app).m_page.m_dPercent[5], 95.5);
    double values[LN_VALUE_COUNT];
    GetLnSettings(values);
    EXPECT_EQ(values[5], 95.5) << "the calculations read what the page stored";

    // Stored values are read as they are, also outside the page's limits, and the page and the
    // calculations read alike; a record saved unchanged stores them back unchanged.
    struct Stored {
        const char* what;
        std::int32_t factor, ln2;
        double expected2;
    };
    // Each expected value is Ln2 divided by the factor: 1500 / 10 = 150, 100 / -10 = -10. A factor
    // of 0 counts as 1, which gives 100 and avoids a division by zero.
    for (const Stored& c : {Stored{"above 99.9", 10, 1500, 150}, Stored{"below 0.1", 10, 0, 0},
                            Stored{"factor 1 in whole percent", 1, 20, 20}, Stored{"zero factor as 1", 0, 100, 100},
                            Stored{"negative factor", -10, 100, -10}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(app.WriteProfileInt("LnValues", "LnFactor", c.factor, false, true));
        ASSERT_TRUE(app.WriteProfileInt("LnValues", "Ln2", c.ln2, false, true));
        ASSERT_TRUE(app.WriteProfileInt("LnValues", "Ln3", 50 * c.factor, false, true));
        CLnPage read(app);
        EXPECT_EQ(read.m_page.m_dPercent[2], c.expected2);
        GetLnSettings(values);
        EXPECT_EQ(values[2], c.expected2);
        // Factor 0 stored Ln3 as 50 * 0 = 0, so 50 cannot be expected there; saving and reading
        // back is checked for the positive factors alone.
        if (c.factor > 0) {
            EXPECT_EQ(read.m_page.m_dPercent[3], 50);
            EXPECT_TRUE(read.Save());
            EXPECT_EQ(CLnPage(app).m_page.m_dPercent[2], c.expected2);
        }
    }
}

TEST_F(OptionTest, OptionsShowTheDefaultsAndStoreOnlyOnOK)
{
    CMainApp app;
    CMainAppCommands commands(app);
    const char* shots = std::getenv("PHONARA_SHOTS");
    // Nothing stored: the three View settings show checked, Highlight chosen, Free Field chosen.
    WithSheet(commands, &CMainAppCommands::OnOptions, [&](platform::PropertySheet& sheet) {
        ASSERT_EQ(sheet.GetPageCount(), 3);
        EXPECT_EQ(sheet.GetPage(0)->windowTitle(), "Ln");
        platform::PropertyPage* view = PageTitled(sheet, "View");
        platform::PropertyPage* iso = PageTitled(sheet, "Loudness Level Contours");
        ASSERT_NE(view, nullptr);
        ASSERT_NE(iso, nullptr);
        for (int i : {1, 2}) {
            sheet.SetActivePage(i);
            if (shots)
                sheet.grab().save(QString("%1/options-%2.png").arg(shots).arg(i));
        }
        for (int id : {1643, 1642, 1644})
            EXPECT_TRUE(qobject_cast<QAbstractButton*>(view->GetDlgItem(id))->isChecked()) << id;
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(view->GetDlgItem(1664))->isChecked());
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(iso->GetDlgItem(1256))->isChecked());
        // The user chooses the diffuse field and clears a box, then cancels.
        qobject_cast<QAbstractButton*>(iso->GetDlgItem(1257))->click();
        // Both clicks change a control from its default, so a Cancel that stored anything would
        // leave an entry for the checks below to find.
        qobject_cast<QAbstractButton*>(view->GetDlgItem(1643))->click();
        sheet.Button(platform::IDCANCEL)->click();
    });
    for (const char* entry : {"SaveCursorSettings", "SaveZoomSettings", "SaveWindowsPlacement"})
        EXPECT_EQ(User(app, "General", entry), -12345) << "Cancel stores nothing";
    EXPECT_EQ(User(app, "Settings", "ISO_DIFFUSE"), -12345);
    EXPECT_EQ(User(app, "LnValues", "LnFactor"), -12345);

    // The sheet starts from the defaults once more. Clicking 1643 toggles it, so
    // SaveCursorSettings ends as 0 only if the cancelled click did not carry over.
    WithSheet(commands, &CMainAppCommands::OnOptions, [&](platform::PropertySheet& sheet) {
        sheet.SetActivePage(2);
        qobject_cast<QAbstractButton*>(PageTitled(sheet, "Loudness Level Contours")->GetDlgItem(1257))
            ->click();
        sheet.SetActivePage(1);
        qobject_cast<QAbstractButton*>(PageTitled(sheet, "View")->GetDlgItem(1643))->click();
        sheet.Button(platform::IDOK)->click();
    });
    EXPECT_EQ(User(app, "Settings", "ISO_DIFFUSE"), 1);
    EXPECT_EQ(User(app, "General", "SaveCursorSettings"), 0);
    EXPECT_EQ(User(app, "General", "SaveZoomSettings"), 1);
    EXPECT_EQ(User(app, "General", "SaveWindowsPlacement"), 1);
    // Neither this setting nor the Ln values were touched in the sheet; OK saves the records of
    // unedited pages too.
    EXPECT_EQ(User(app, "Calculations", "Zoom"), 1);
    EXPECT_EQ(User(app, "LnValues", "LnFactor"), 10);
    EXPECT_EQ(User(app, "LnValues", "Ln4"), 900);
}

TEST_F(OptionTest, InstrumentSetupStoresEveryRecordOnOKAndNothingOnCancel)
{
    CMainApp app;
    ASSERT_TRUE(app.WriteProfileInt("ASK6104", "Baud Rate", 19200, kShared, false));
    CMainAppCommands commands(app);
    // Cancel has to come first: after an OK the entries exist and 19200 is gone, so the checks for
    // nothing stored could not hold.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        WithSheet(commands, &CMainAppCommands::OnInstrumentSetup, [&](platform::PropertySheet& sheet) {
            EXPECT_EQ(sheet.GetPageCount(), 12);
            EXPECT_EQ(sheet.windowTitle(), "Instrument Setup");
            if (const char* shots = std::getenv("PHONARA_SHOTS"))
                sheet.grab().save(QString("%1/instrument-setup.png").arg(shots));
            sheet.Button(ok ? platform::IDOK : platform::IDCANCEL)->click();
        });
        EXPECT_EQ(Shared(app, "ASK6104", "Baud Rate"), ok ? 9600 : 19200);
        EXPECT_EQ(Shared(app, "ASK8323", "COM Port"), ok ? 2 : -12345);
        EXPECT_EQ(app.GetProfileString("Modem", "Name", "", true, false), ok ? "USER" : "");
    }
}

// Another process started on the same settings reads what this one stored.
TEST_F(OptionTest, AnotherProcessReadsTheStoredSettings)
{
    // This half runs only in the child. It returns before the code that starts a process, which
    // would otherwise go on starting children.
    if (std::getenv("PHONARA_OPTION_READBACK")) {
        CMainApp app;
        EXPECT_EQ(CLnPage(app).m_dValues[5], 95.5);
        EXPECT_EQ(CCOM6104Page(app).Page().m_nRate, 0);
        EXPECT_EQ(CCOM6193Page(app).Page().m_nRate, 3);
        EXPECT_EQ(CIsoPage(app).m_page.m_nDiffuse, 1);
        return;
    }
    {
        CMainApp app;
        CLnPage ln(app);
        ln.m_page.m_dPercent[5] = 95.5;
        CCOM6118Page p6118(app);
        p6118.Page().m_nRate = 3;
        CCOM6104Page p6104(app);
        CIsoPage iso(app);
        iso.m_page.m_nDiffuse = 1;
        for (COptionPage* record : std::initializer_list<COptionPage*>{&ln, &p6118, &p6104, &iso})
            ASSERT_TRUE(record->Save());
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PHONARA_OPTION_READBACK", QString::fromStdString(dir.path().string()));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=OptionTest.AnotherProcessReadsTheStoredSettings"});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    // An exit code of 0 is not enough, as a filter that matches no test also gives 0. The output
    // is still unread here: the read in the line above is evaluated only when that check fails.
    EXPECT_NE(child.readAllStandardOutput().indexOf("[  PASSED  ] 1 test"), -1);
}
