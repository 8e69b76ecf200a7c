// The hand-held meters' roads through the transfer wizard, driven by clicks, with each meter
// simulated behind a scripted port on the pinned clock.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/main_app.h"
#include "comm/analyser_port.h"
#include "comm/ui/get6150data.h"
#include "comm/ui/meter_pages.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "tests/comm/sim/meter6105_sim.h"
#include "tests/comm/sim/meter6118_sim.h"
#include "tests/comm/sim/printout_sims.h"
#include "tests/comm/ui/painted.h"

namespace {
// Returns the file's bytes unchanged, since binary mode turns off line-end translation and the
// dumps compared here hold arbitrary bytes. A file that cannot be opened gives an empty string,
// the same as an empty file, so a check that a file is absent has to ask the file system.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each port the wizard opens is a scripted port whose far end attach sets up.
struct SimulatedMeter {
    // Builds the whole fixture before a sheet exists: profile sections first, then the model, then
    // the hook that replaces real ports. Construct it ahead of the CGet6150data under test, so the
    // sheet finds this model and this opener.
    explicit SimulatedMeter(int model)
    {
        // DataCapture is in this list too, so LastSLM has to be written after the loop.
        for (const char* section : {"ASK6118", "ASK6105", "ASK6117", "ASK8310", "DataCapture", "SiteList"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, true, false);
        // The wizard starts on the instrument stored here, which is why most tests can press Next
        // at once without touching the instrument box.
        GetMainApp().WriteProfileInt("DataCapture", "LastSLM", model, true, false);
        RegisterMeterRoads();
        // The hook keeps a pointer to this object, so the fixture must stay where it is and
        // outlive each port opening. attach is looked up at every opening: a test may set it after
        // construction, or swap it between two downloads, and the next port gets the new far end.
        previous = comm6150::SetChannelOpener([this](int, std::int32_t) {
            auto* port = new ScriptedPort(clock);
            // The far end is set up before the channel is handed over, so it is ready for the
            // first byte the wizard sends.
            attach(*port);
            return std::unique_ptr<CAnalyserChannel>(new CLinkChannel(port));
        });
    }
    // Puts back the opener found at construction, so that no later test calls into a destroyed
    // fixture. This runs before the members are destroyed, while the clock is still there.
    ~SimulatedMeter() { comm6150::SetChannelOpener(previous); }
    // Declared before pinned, which refers to it. Members are destroyed in reverse order, so the
    // pin is released before the clock goes.
    platform::ManualClock clock{1000};
    platform::ScopedClock pinned{clock};
    // Left empty by tests that open no port; calling an empty std::function throws.
    std::function<void(ScriptedPort&)> attach;
    comm6150::ChannelOpener previous;
};

// Clicks 6 pixels in from the left edge at half height, on the mark itself. The default click
// position is the middle of the widget, which can lie beyond the text of a wide control and miss
// it. Each call toggles, so a second call takes the tick away again.
void ClickCheck(QWidget* check) { QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2)); }

// Ctrl-clicks each row, which adds it to the selection without dropping the others. A row that is
// already selected is deselected instead, so callers clear a list that may open with tagged rows.
// The clicks go to the viewport because visualItemRect gives viewport coordinates.
void SelectRows(QListWidget* list, std::initializer_list<int> rows)
{
    for (int row : rows)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(list->item(row)).center());
}
} // namespace

TEST(MeterWizard, PagesPaintThePictureOfTheInstrumentOrTheModem)
{
    // With 0 as the last model the box is expected to open on row 0, where the loop below starts
    // counting.
    SimulatedMeter meter(0);
    for (int model : {8322, 8323})
        SetInstrumentChosen(model, nullptr);
    CGet6150data sheet;
    // Queued before DoModal and run once its event loop turns, so this code plays the user on an
    // open sheet. It has to close the sheet itself, or DoModal would not return. The other modal
    // tests use the same pattern.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QComboBox*>(sheet.m_page1.GetDlgItem(1258));
        ASSERT_TRUE(box);
        box->setFocus();
        // -ÖST, 6104, 6105, 6117, 6118, 6119, 6150, 8310, 8322, 8323.
        const unsigned expected[] = {323, 769, 323, 323, 323, 323, 323, 345, 732, 733};
        // Row 0 is checked as it stands and each later row after one Down key, so the order of
        // expected must match the order of the box. At i = 8, for example, eight Downs have led to
        // the 8322 and picture 732.
        for (int i = 0; i < 10; ++i) {
            if (i)
                QTest::keyClick(box, Qt::Key_Down);
            ASSERT_EQ(box->currentIndex(), i);
            EXPECT_TRUE(ShowsPicture(&sheet.m_page1, expected[i])) << box->currentText().toStdString();
        }
        // The 6105: the modem while dial-up is set, on page 1 and on the dial-up page; else the meter.
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(sheet.m_page1.m_nModel, 6105);
        ClickCheck(sheet.m_page1.GetDlgItem(1361));
        EXPECT_TRUE(ShowsPicture(&sheet.m_page1, 771));
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        ASSERT_EQ(sheet.GetActivePage()->GetTemplateId(), 1559u);
        EXPECT_TRUE(ShowsPicture(sheet.GetActivePage(), 771));
        // The dial-up control is on page 1, so the wizard goes back before the second click clears
        // it. The same Next button then leads to page 350 instead of 1559, which shows that the
        // route is chosen afresh at each Next.
        QTest::mouseClick(sheet.Button(platform::ID_WIZBACK), Qt::LeftButton);
        ClickCheck(sheet.m_page1.GetDlgItem(1361));
        EXPECT_TRUE(ShowsPicture(&sheet.m_page1, 323));
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        ASSERT_EQ(sheet.GetActivePage()->GetTemplateId(), 350u);
        EXPECT_TRUE(ShowsPicture(sheet.GetActivePage(), 323));
        sheet.PressCancel();
    });
    sheet.DoModal();

    CGet6150data backup;
    // Set before DoModal, because in this mode the sheet opens on m_page10 and the clicks below go
    // there directly.
    backup.m_bBackupMode = 1;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(ShowsPicture(&backup.m_page10, 323));
        ClickCheck(backup.m_page10.GetDlgItem(1361));
        EXPECT_TRUE(ShowsPicture(&backup.m_page10, 771));
        backup.PressCancel();
    });
    backup.DoModal();
}

// Dial-up belongs to the instruments that offer it: an instrument without it drops the choice, so no
// modem is drawn or dialled for a meter on a cable.
TEST(MeterWizard, AnInstrumentWithoutDialUpDropsTheDialUpChoice)
{
    // No port is opened in this test, so the model is stored directly and no SimulatedMeter is
    // needed.
    GetMainApp().WriteProfileInt("DataCapture", "LastSLM", 6150, true, false);
    CGet6150data sheet;
    QTimer::singleShot(0, [&] {
        CGet6150dataPage1& page = sheet.m_page1;
        auto* box = qobject_cast<QComboBox*>(page.GetDlgItem(1258));
        auto* dialUp = qobject_cast<QAbstractButton*>(page.GetDlgItem(1361));
        ASSERT_TRUE(box && dialUp);
        box->setFocus();
        // Home first makes the row absolute, whatever was chosen before. The Down keys pass
        // through the rows between, so choose(7) also selects rows 0 to 6 on its way.
        auto choose = [&](int row) {
            QTest::keyClick(box, Qt::Key_Home);
            for (int i = 0; i < row; ++i)
                QTest::keyClick(box, Qt::Key_Down);
            ASSERT_EQ(box->currentIndex(), row);
        };
        choose(6); // 6150
        ClickCheck(dialUp);
        EXPECT_TRUE(ShowsPicture(&page, 771));
        choose(7); // 8310
        EXPECT_FALSE(dialUp->isVisible());
        EXPECT_TRUE(ShowsPicture(&page, 345));
        // Coming back to the 6150 separates a dropped choice from a hidden one: if the 8310 had
        // merely hidden the control, it would reappear ticked and the picture would be 771 again.
        choose(6);
        EXPECT_FALSE(dialUp->isChecked());
        EXPECT_TRUE(page.GetDlgItem(1207)->isVisible());
        EXPECT_TRUE(ShowsPicture(&page, 323));
        sheet.PressCancel();
    });
    sheet.DoModal();
}

TEST(MeterWizard, RecordDumpAndDirectoryPagesPaintTheirMeter)
{
    // Both simulators live outside the loop because the attach functions in the table hold
    // references to them.
    MeterPrinterSim printer;
    Meter6104Sim monitor;
    monitor.directory = {"001:  ABC,  1200, 12-03-01", "002:  DEF,  800, 12-03-02"};
    // One row per meter: the model to start with, its far end, the template number of the page
    // Next must open, and the picture that page must paint.
    struct Case {
        int model;
        std::function<void(ScriptedPort&)> attach;
        unsigned page;
        unsigned picture;
    } cases[] = {
        {8310, [](ScriptedPort&) {}, 352, 345},
        {6117, [&](ScriptedPort& p) { printer.model = 6117; printer.Attach(p); }, 1537, 323},
        {6119, [&](ScriptedPort& p) { printer.model = 6119; printer.Attach(p); }, 1728, 323},
        {6104, [&](ScriptedPort& p) { monitor.Attach(p); }, 1551, 769},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each model stores the new LastSLM and restores the opener at the end
        // of the turn. The sheet is declared after it and so is destroyed first.
        SimulatedMeter meter(c.model);
        // Read by the 6117 and 6119 rows, which attach the printer. The 8310 row attaches nothing,
        // so its page has to open with a silent meter, and the 6104 answers from monitor.
        printer.records = {MeterPrinterSim::RecordLine(c.model, 1, "81.5")};
        meter.attach = c.attach;
        CGet6150data sheet;
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
            EXPECT_EQ(sheet.GetActivePage()->GetTemplateId(), c.page) << c.model;
            EXPECT_TRUE(ShowsPicture(sheet.GetActivePage(), c.picture)) << c.model;
            // The page is shown whole: the sheet is as wide as its pages.
            QWidget* page = sheet.GetActivePage();
            EXPECT_LE(page->mapTo(&sheet, QPoint(page->width(), page->height())).x(), sheet.width()) << c.model;
            if (c.model == 8310) { // the keys to press on the meter
                EXPECT_TRUE(ShowsImage(sheet.GetActivePage(), 352));
                EXPECT_TRUE(ShowsImage(sheet.GetActivePage(), 353));
            }
            sheet.PressCancel();
        });
        EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
    }
}

TEST(MeterWizard, Meter6118FilesAreListedTaggedAndFetched)
{
    SimulatedMeter meter(6118);
    Meter6118Sim sim;
    // Two of the four may be listed. DATE.M33 is left out although it shares its extension with
    // DATA.M33, so the extension alone does not decide. The 3000 bytes of 0x81 have the top bit
    // set and must arrive unchanged.
    sim.files = {{"DATA.M33", std::string(3000, '\x81')}, {"DATE.M33", "x"}, {"MOST.M34", "most"}, {"DATA.S1", "s"}};
    meter.attach = [&](ScriptedPort& p) { sim.Attach(p); };
    CGet6150data sheet;
    // Filled while the sheet is open and compared after DoModal, when the dialog has finished with
    // its list.
    std::vector<std::string> listed;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        auto* page = dynamic_cast<CGet6150dataPage3*>(sheet.GetActivePage());
        ASSERT_TRUE(page);
        EXPECT_TRUE(ShowsPicture(page, 323));
        // The file page sets the window's title itself.
        EXPECT_EQ(sheet.windowTitle().toStdString(), "Transfer files from SLM");
        QTreeWidget* list = page->m_list;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            listed.push_back(list->topLevelItem(i)->text(0).toStdString());
        // Each file shows the file image of the lists' strip; tagged, its white lets the highlight through.
        const QImage file = FileListImageOf(0);
        for (int i = 1; i < list->topLevelItemCount(); ++i)
            EXPECT_TRUE(ImageInRow(list, list->topLevelItem(i), file)) << i;
        // The place of the image is taken while row 0 is still untagged. Once tagged, the
        // highlight shows through the image's white, so the plain image can no longer be searched
        // for and the remembered position is used.
        const std::optional<QPoint> at = ImageInRow(list, list->topLevelItem(0), file);
        EXPECT_TRUE(at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(list->topLevelItem(0)).center());
        EXPECT_TRUE(at && WhiteIsTransparent(list, list->topLevelItem(0), file, *at));
        QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
    });
    EXPECT_EQ(sheet.DoModal(), platform::ID_WIZFINISH);
    EXPECT_EQ(listed, (std::vector<std::string>{"DATA.M33", "MOST.M34"}));
    // Each name in the file list is followed by a blank, including the last one.
    EXPECT_EQ(sheet.m_strFileList, "DATA.M33 ");
    EXPECT_EQ(ReadFile(sheet.m_downloadDir / "DATA.M33"), std::string(3000, '\x81'));
    EXPECT_FALSE(std::filesystem::exists(sheet.m_downloadDir / "MOST.M34"));
    // The last line the meter gets must be this one, sent after the copy, and the channel must be
    // gone once the wizard has ended.
    EXPECT_EQ(sim.received.back(), ":R:R OFF");
    EXPECT_EQ(sheet.m_session.channel, nullptr);
}

TEST(MeterWizard, Meter6118ConnectionAndCommandsAreThePagesOwn)
{
    SimulatedMeter meter(6118);
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted(prompts);
    Meter6118Sim sim;
    // 0x80 and 0x01 sum to 65,409 taken as signed bytes (the 6150's sum would be 129).
    sim.files = {{"DATA.M33", std::string("\x80\x01", 2)}, {"MOST.M34", "most"}};
    // The bytes of "most" add up to 109 + 111 + 115 + 116 = 451, so a trailer of 1 cannot match
    // and the copy has to fail.
    sim.trailers["MOST.M34"] = ",1\n";
    // This name is not among the files: the meter answers with a plain line instead of file data.
    // The command still counts as carried out and returns 1.
    sim.lineAnswers["LINE.M33"] = "BUSY\n";
    meter.attach = [&](ScriptedPort& p) { sim.Attach(p); };
    CGet6150data sheet;
    // The connection is made by page 1 and used by page 3 below, so this call has to come first.
    // No dialog is run: the routines are called directly on their pages.
    EXPECT_EQ(sheet.m_page1.Connect6118(false), "OK");
    EXPECT_TRUE(sim.framed);
    // GetPage counts from 0, so index 2 is the third page.
    auto* page = dynamic_cast<CGet6150dataPage3*>(sheet.GetPage(2));
    ASSERT_TRUE(page);
    const std::string listing = page->QueryInstrument("File:Dir? \"*.*\"");
    EXPECT_NE(listing.find("DATA.M33"), std::string::npos) << listing;
    const std::filesystem::path folder = platform::MakeTempFolder("copies6118");
    // MOST.M34 stands last on purpose of the check further down, which takes the latest prompt as
    // the one its failed sum raised.
    struct Case {
        const char* name;
        int result;
    } cases[] = {{"DATA.M33", 1}, {"LINE.M33", 1}, {"MOST.M34", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(page->SendFileCommand(std::string("File:Copy? \"") + c.name + "\"", folder / c.name),
                  c.result)
            << c.name;
    EXPECT_EQ(ReadFile(folder / "DATA.M33"), std::string("\x80\x01", 2));
    // The meter's own error text names the failed sum.
    ASSERT_FALSE(prompts.AskedSoFar().empty());
    EXPECT_NE(prompts.AskedSoFar().back().text.find("6118"), std::string::npos);
}

TEST(MeterWizard, Meter6118FileColumnsAreTheirPaddedTitlesAnd15Pixels)
{
    SimulatedMeter meter(6118);
    Meter6118Sim sim;
    sim.files = {{"LOG1.M33", "log"}, {"DATA.M33", "data"}, {"MOST.M34", "most"}};
    meter.attach = [&](ScriptedPort& p) { sim.Attach(p); };
    CGet6150data sheet;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        auto* page = dynamic_cast<CGet6150dataPage3*>(sheet.GetActivePage());
        ASSERT_TRUE(page);
        QTreeWidget* list = page->m_list;
        ASSERT_EQ(list->topLevelItemCount(), 3);
        // Each column 15 pixels wider than its padded title, the last not stretched to the list's end.
        const QFontMetrics metrics(list->font());
        // The blanks belong to the titles and count in the width, so changing the padding here or
        // in the page changes the column.
        const char* const titles[] = {"Name        ", "Size     ", "Modified                    "};
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(list->headerItem()->text(c).toStdString(), titles[c]);
            EXPECT_EQ(list->header()->sectionSize(c), metrics.horizontalAdvance(titles[c]) + 15) << c;
        }
        // Saves a picture of the sheet when this environment variable names a folder; otherwise
        // nothing is written and the test is unaffected.
        if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
            sheet.grab().save(QString("%1/meter-6118-files.png").arg(shots));
        sheet.EndDialog(platform::IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
}

TEST(MeterWizard, Meter6118NamesThatCannotTravelAreNamedAndNeverDeleted)
{
    SimulatedMeter meter(6118);
    // Written after the fixture is built, because its constructor goes over the ASK6118 section.
    GetMainApp().WriteProfileInt("ASK6118", "Autostart", 0, true, false);
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted{prompts};
    Meter6118Sim sim;
    // Three names that must be held back, two with a blank and one with a double dot, next to one
    // ordinary name that must still come through.
    sim.files = {{"PARK 1.M32", "park"}, {"SP C.M33", "spc"}, {"A..B.M34", "ab"}, {"DATA.M33", "data"}};
    meter.attach = [&](ScriptedPort& p) { sim.Attach(p); };
    CGet6150data sheet;
    std::vector<std::string> listed;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        auto* page = dynamic_cast<CGet6150dataPage3*>(sheet.GetActivePage());
        ASSERT_TRUE(page);
        auto* remove = qobject_cast<QAbstractButton*>(page->GetDlgItem(1268));
        ASSERT_TRUE(remove);
        // Ticks the option to delete files on the meter after the transfer. It has to be on before
        // Finish, or finding the skipped files still there would prove nothing.
        QTest::mouseClick(remove, Qt::LeftButton, {}, QPoint(6, remove->height() / 2));
        QTreeWidget* list = page->m_list;
        // Tags whatever the list offers, so a skipped name that slipped into the list would be
        // fetched and deleted, and the checks below would show it.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            listed.push_back(list->topLevelItem(i)->text(0).toStdString());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              list->visualItemRect(list->topLevelItem(i)).center());
        }
        QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
    });
    EXPECT_EQ(sheet.DoModal(), platform::ID_WIZFINISH);
    EXPECT_EQ(listed, (std::vector<std::string>{"DATA.M33"}));
    EXPECT_EQ(sheet.m_strFileList, "DATA.M33 ");
    // The fetched file was deleted on the meter; the skipped ones were neither asked for nor deleted.
    EXPECT_EQ(sim.files.count("DATA.M33"), 0u);
    for (const char* name : {"PARK 1.M32", "SP C.M33", "A..B.M34"}) {
        EXPECT_EQ(sim.files.count(name), 1u) << name;
        for (const std::string& line : sim.received)
            EXPECT_EQ(line.find(name), std::string::npos) << line;
    }
    // One single message must hold all three names; three messages with one name each would not
    // do. The whole history is searched because the message need not be the latest.
    bool named = false;
    for (const auto& asked : prompts.AskedSoFar())
        named = named || (asked.text.find("PARK 1.M32") != std::string::npos &&
                          asked.text.find("SP C.M33") != std::string::npos &&
                          asked.text.find("A..B.M34") != std::string::npos);
    EXPECT_TRUE(named) << "the skipped names are told to the user";
}

// The tagged records cannot be written back (a folder stands at the printout's name): finishing would
// hand the import the whole untagged printout, or nothing, as the user's choice. The page says why
// and stays, and no file is listed for the import.
TEST(MeterWizard, Meter6117RecordsThatCannotBeWrittenBackKeepThePage)
{
    SimulatedMeter meter(6117);
    MeterPrinterSim sim;
    for (int n = 1; n <= 3; ++n)
        sim.records.push_back(MeterPrinterSim::RecordLine(6117, n, "81.5"));
    meter.attach = [&](ScriptedPort& p) { sim.Attach(p); };
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted{prompts};
    CGet6150data sheet;
    // 0 is none of the page numbers expected here, so the check on 1537 fails if the clicks never
    // get as far as reading the page.
    unsigned stayedOn = 0;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        auto* list = qobject_cast<QListWidget*>(sheet.GetActivePage()->GetDlgItem(1204));
        ASSERT_TRUE(list && list->count() == 3);
        SelectRows(list, {1});
        // The printout already stands here once the page is open. It has to go first, since a
        // folder cannot be created where a file of that name exists.
        std::filesystem::remove(sheet.m_downloadDir / "6117.OVL");
        std::filesystem::create_directory(sheet.m_downloadDir / "6117.OVL");
        QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
        // Read before PressCancel, while the sheet is still open. Finish was refused, so the test
        // has to close the wizard itself.
        stayedOn = sheet.GetActivePage()->GetTemplateId();
        sheet.PressCancel();
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(stayedOn, 1537u);
    EXPECT_EQ(sheet.m_strFileList, "");
    ASSERT_FALSE(prompts.AskedSoFar().empty());
    EXPECT_EQ(prompts.AskedSoFar().back().caption, "Communication Error - " + comm6150::Text(1041));
}

TEST(MeterWizard, Meter6117RecordsAreTaggedAndWrittenBack)
{
    SimulatedMeter meter(6117);
    MeterPrinterSim sim;
    // Each record gets its own level, 81.5 for the first up to 85.5 for the fifth, so a mixed-up
    // row shows in the text: shown[1] is record 2 with 82.5 dB.
    for (int n = 1; n <= 5; ++n)
        sim.records.push_back(MeterPrinterSim::RecordLine(6117, n, "8" + std::to_string(n) + ".5"));
    meter.attach = [&](ScriptedPort& p) { sim.Attach(p); };
    CGet6150data sheet;
    std::vector<std::string> shown;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        ASSERT_EQ(sheet.GetActivePage()->GetTemplateId(), 1537u);
        auto* list = qobject_cast<QListWidget*>(sheet.GetActivePage()->GetDlgItem(1204));
        ASSERT_TRUE(list);
        for (int i = 0; i < list->count(); ++i)
            shown.push_back(list->item(i)->text().toStdString());
        // Rows count from 0 and records from 1, so these are records 2 and 5. The selection is not
        // cleared first: the file holding just these two also shows that this list opens with
        // nothing tagged.
        SelectRows(list, {1, 4});
        QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
    });
    EXPECT_EQ(sheet.DoModal(), platform::ID_WIZFINISH);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[1], "  2  2026-01-02  10:20:02  00:10:00    82.5 dB");
    EXPECT_EQ(sheet.m_strFileList, "6117.OVL ");
    // Each kept record is written as its number, a tab and the meter's own line. The numbers stay
    // those of the meter, 2 and 5, and are not counted anew.
    EXPECT_EQ(ReadFile(sheet.m_downloadDir / "6117.OVL"), "2\t" + sim.records[1] + "\n5\t" + sim.records[4]);
}

// Finish on the 6104's directory: the untagged entries leave the list, each tagged one is fetched and
// then loses its tag.
TEST(MeterWizard, Meter6104FinishKeepsOnlyTheTaggedEntriesAndUntagsEachWhenFetched)
{
    SimulatedMeter meter(6104);
    Meter6104Sim monitor;
    monitor.directory = {"001:  ABC,  1200, 12-03-01", "002:  DEF,  800, 12-03-02", "003:  GHI,  10, 12-03-03"};
    // DEF is the one entry with contents, matching the one row tagged below.
    monitor.files["DEF"] = {"DEF LINE 1", "DEF LINE 2"};
    meter.attach = [&](ScriptedPort& p) { monitor.Attach(p); };
    CGet6150data sheet;
    std::vector<std::string> left;
    // Starts at -1 so that 0 can come from nothing but the count taken after Finish.
    int stillTagged = -1;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        ASSERT_EQ(sheet.GetActivePage()->GetTemplateId(), 1551u);
        auto* list = qobject_cast<QListWidget*>(sheet.GetActivePage()->GetDlgItem(1204));
        ASSERT_TRUE(list);
        ASSERT_EQ(list->count(), 3);
        // Makes the start certain: Ctrl-click toggles, so a row that was already tagged would lose
        // its tag instead of gaining one.
        list->clearSelection();
        SelectRows(list, {1});
        QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
        // Read inside the callback, right after the Finish click returns, because this is about
        // the state Finish leaves in the list. The shown entry lacks the directory's "002:"
        // prefix.
        for (int i = 0; i < list->count(); ++i)
            left.push_back(list->item(i)->text().toStdString());
        stillTagged = static_cast<int>(list->selectedItems().size());
    });
    EXPECT_EQ(sheet.DoModal(), platform::ID_WIZFINISH);
    EXPECT_EQ(left, (std::vector<std::string>{"DEF,  800, 12-03-02"}));
    EXPECT_EQ(stillTagged, 0);
    EXPECT_EQ(sheet.m_strFileList, "DEF.821 ");
}

TEST(MeterWizard, Meter8310DumpOnFinish)
{
    SimulatedMeter meter(8310);
    // 19984 data bytes and one check byte, the low byte of their sum: 19984 * 7 = 139888, which
    // leaves 112 after division by 256. The saved file must hold all 19985 bytes, check byte
    // included.
    std::vector<std::uint8_t> dump(19984, 7);
    dump.push_back(static_cast<std::uint8_t>(19984 * 7));
    meter.attach = [&](ScriptedPort& p) { Attach8310Dump(p, DumpLines(dump)); };
    CGet6150data sheet;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        ASSERT_EQ(sheet.GetActivePage()->GetTemplateId(), 352u);
        QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
    });
    EXPECT_EQ(sheet.DoModal(), platform::ID_WIZFINISH);
    EXPECT_EQ(sheet.m_strFileList, "8310.DSE ");
    EXPECT_EQ(ReadFile(sheet.m_downloadDir / "8310.DSE"), std::string(dump.begin(), dump.end()));
}

TEST(MeterWizard, Meter6105OverallRecordsKeepTheTaggedOnes)
{
    SimulatedMeter meter(6105);
    Meter6105Sim sim;
    sim.overall = {"Print all", "OVERALL", "----------"};
    // Four records that differ in number and level, 71.4 to 74.4. Each brings its own dashed line,
    // and the header or the line added between records supplies another, so two dashed lines
    // precede each record and none follows the last.
    for (int record = 1; record <= 4; ++record) {
        sim.overall.insert(sim.overall.end(),
                           {"----------", "FAST     Range: \"30-100dB\"", "Filter: A-WEIGHT  Peak: C", "x",
                            "Record no:  0" + std::to_string(record), "x", "05 Gen 2001  Start: \"10:20:30\"",
                            "Elapsed:  \"01:00:00.0\"", "Pauses: \"   2\"", "Overload:  0.5 %  x", "x",
                            "Max Peak        120.1", "Max Level       101.2", "Min Level        30.3",
                            "Leq             7" + std::to_string(record) + ".4"});
        if (record < 4)
            sim.overall.push_back("----------");
    }
    meter.attach = [&](ScriptedPort& p) { sim.Attach(p); };
    CGet6150data sheet;
    std::vector<std::string> shown;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        ASSERT_EQ(sheet.GetActivePage()->GetTemplateId(), 350u);
        // On the radio's mark: a click far right of its text misses it.
        auto* overall = qobject_cast<QRadioButton*>(sheet.GetActivePage()->GetDlgItem(1257));
        QTest::mouseClick(overall, Qt::LeftButton, {}, QPoint(6, overall->height() / 2));
        // The second Next leaves the choice page with the overall records chosen, and the list
        // page 1545 must follow.
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        ASSERT_EQ(sheet.GetActivePage()->GetTemplateId(), 1545u);
        auto* list = qobject_cast<QListWidget*>(sheet.GetActivePage()->GetDlgItem(1204));
        for (int i = 0; i < list->count(); ++i)
            shown.push_back(list->item(i)->text().toStdString());
        list->clearSelection();
        // Rows 1 and 3 are records 2 and 4, so the file must skip one record at the start and one
        // in the middle.
        SelectRows(list, {1, 3});
        QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
    });
    EXPECT_EQ(sheet.DoModal(), platform::ID_WIZFINISH);
    ASSERT_EQ(shown.size(), 4u);
    // The printed date "05 Gen 2001" comes out as 20010105: the Italian month name has to be
    // understood as month 01.
    EXPECT_EQ(shown[0], "  1  20010105  10:20:30  01:00:00.0  71.4 dB");
    EXPECT_EQ(sheet.m_strFileList, "6105.ALL ");
    const std::string text = ReadFile(sheet.m_downloadDir / "6105.ALL");
    EXPECT_NE(text.find("RECORD,02\n"), std::string::npos);
    EXPECT_NE(text.find("LEQ,74.4\n[EOF]\n"), std::string::npos);
    EXPECT_EQ(text.find("RECORD,01"), std::string::npos);
    EXPECT_EQ(text.find("RECORD,03"), std::string::npos);
    // Record 2 ends with its level, then a ">" line, and the next record's INS_RANGE follows at
    // once, so nothing of the dropped record 3 remains between them.
    EXPECT_NE(text.find("LEQ,72.4\n>\nINS_RANGE"), std::string::npos);
}

// A 6105 dial-up whose modem never answers: after the routine's message the wizard ends, with no
// file to convert (it does not stay on the dial-up page).
TEST(MeterWizard, Meter6105DialUpThatFailsEndsTheWizardWithNothingToConvert)
{
    SimulatedMeter meter(6105);
    CGet6150data sheet;
    // The page's status text while the dial-up runs (read by the window thread when the port opens).
    std::string statusWhileDialling = "not read";
    meter.attach = [&](ScriptedPort&) { // a modem that answers nothing
        // The port is opened on a worker thread, while widgets may be read on the window thread
        // alone. The blocking call holds the dial-up until the text is read; made from the window
        // thread itself it would deadlock.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                if (platform::PropertyPage* page = sheet.GetActivePage())
                    statusWhileDialling = page->GetDlgItemText(1206).toStdString();
            },
            Qt::BlockingQueuedConnection);
    };
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted(prompts);
    bool endedByFinish = false;
    QTimer::singleShot(0, [&] {
        ClickCheck(sheet.m_page1.GetDlgItem(1361));
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        ASSERT_EQ(sheet.GetActivePage()->GetTemplateId(), 1559u);
        // Text left from before, so that an empty status during dialling shows that Finish cleared
        // it and not that it was empty all along.
        sheet.GetActivePage()->SetDlgItemText(1206, "earlier text");
        QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
        // The result code cannot tell the two endings apart, since the fallback below also gives
        // IDCANCEL. Whether the sheet is still visible after Finish can.
        endedByFinish = !sheet.isVisible();
        if (!endedByFinish)
            sheet.EndDialog(platform::IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(endedByFinish) << "the wizard stayed on the dial-up page";
    EXPECT_EQ(sheet.m_strFileList, "");
    ASSERT_FALSE(prompts.AskedSoFar().empty());
    EXPECT_EQ(prompts.AskedSoFar().back().text, "Unable to initialize Modem");
    EXPECT_EQ(sheet.m_session.channel, nullptr);
    EXPECT_EQ(statusWhileDialling, "") << "Finish empties the status text before it dials";
}

// Finish on the 6105's dial-up page: the wait cursor shows only while the meter is quietened (its ^C),
// not while the modem dials nor while the meter is asked for its listing.
TEST(MeterWizard, Meter6105DialUpShowsTheWaitCursorOnlyWhileQuietening)
{
    SimulatedMeter meter(6105);
    // The site is named in the Modem section and its number is stored under the same name in
    // SiteList; both are needed for the page to dial.
    GetMainApp().WriteProfileString("Modem", "SiteList", "Field\\", true, false);
    GetMainApp().WriteProfileString("SiteList", "Field", "5551234", true, false);
    Meter6105Sim sim;
    sim.behindModem = true;
    sim.chatterOnConnect = 450;
    sim.logged = {"6105", "\"06 Feb 2002\""};
    std::vector<std::pair<std::string, bool>> seen; // line, wait cursor up as it came
    // Called for each line the far end receives, on whichever thread sent it. The override cursor
    // belongs to the window thread, so another thread asks it and waits, which samples the cursor
    // before the line is dealt with. On the window thread the look is direct, as a blocking call
    // to itself would deadlock.
    sim.onLine = [&](const std::string& line) {
        bool wait = false;
        auto look = [&] {
            const QCursor* cursor = QApplication::overrideCursor();
            wait = cursor && cursor->shape() == Qt::WaitCursor;
        };
        if (QThread::currentThread() == qApp->thread())
            look();
        else
            QMetaObject::invokeMethod(qApp, look, Qt::BlockingQueuedConnection);
        seen.emplace_back(line, wait);
    };
    meter.attach = [&](ScriptedPort& p) { sim.Attach(p); };
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted(prompts);
    CGet6150data sheet;
    QTimer::singleShot(0, [&] {
        ClickCheck(sheet.m_page1.GetDlgItem(1361));
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        ASSERT_EQ(sheet.GetActivePage()->GetTemplateId(), 1559u);
        QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
    });
    EXPECT_EQ(sheet.DoModal(), platform::ID_WIZFINISH);
    EXPECT_EQ(sheet.m_strFileList, "6105.L_R ");
    int quietened = 0, dialled = 0, listed = 0;
    // The cursor must match on each line seen, including those not counted here. The counts, each
    // exactly 1, make sure the three steps really took place, as the loop would also pass on an
    // empty record.
    for (const auto& [line, wait] : seen) {
        quietened += line == "^C";
        dialled += line.rfind("ATD", 0) == 0;
        listed += line == "Print L_R";
        EXPECT_EQ(wait, line == "^C") << line;
    }
    EXPECT_EQ(quietened, 1);
    EXPECT_EQ(dialled, 1);
    EXPECT_EQ(listed, 1);
    // The wait cursor must also be taken down again, not just hidden from the lines that followed.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The 6105 and 8310 routines are members of their pages, working on the wizard's port and folder.
TEST(MeterWizard, TheMetersRoutinesAreMembersOfTheirPages)
{
    SimulatedMeter meter(6105);
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted(prompts);
    Meter6105Sim sim;
    sim.logged = {"6105", "\"05 Jan 2001\", 10:20:30"};
    meter.attach = [&](ScriptedPort& p) { sim.Attach(p); };
    CGet6150data sheet;
    // No page has run to choose a folder, so the session gets one directly; the page routines
    // below work on this session.
    sheet.m_session.downloadDir = platform::MakeTempFolder("meter-pages");
    const std::filesystem::path logged = sheet.m_session.downloadDir / "6105.L_R";
    CGet6150dataPage4 cable(&sheet);
    EXPECT_EQ(cable.Download6105("PRINT L_R", logged), 1);
    EXPECT_EQ(ReadFile(logged), "START_DATE,20010105\nSTART_TIME,10:20:30\n");

    GetMainApp().WriteProfileString("SiteList", "Field", "5551234", true, false);
    sheet.m_session.siteName = "Field";
    // The simulator is replaced in place. attach holds a reference to it, so the next port meets
    // the new meter behind its modem without attach being set again.
    sim = Meter6105Sim();
    sim.behindModem = true;
    sim.logged = {"6105", "\"06 Feb 2002\""};
    CGet6150dataPage9 modem(&sheet);
    EXPECT_EQ(modem.Download6105ByModem("PRINT L_R", logged, false), 1);
    // This printout has a date and no time, so no START_TIME line may appear. One left from the
    // first download would mean that the file was added to instead of replaced.
    EXPECT_EQ(ReadFile(logged), "START_DATE,20020206\n");
    EXPECT_TRUE(sheet.m_session.ConnectedByModem);

    std::vector<std::uint8_t> dump(19984, 3);
    // The check byte again: 19984 * 3 = 59952, whose low byte is 48.
    dump.push_back(static_cast<std::uint8_t>(19984 * 3));
    meter.attach = [&](ScriptedPort& p) { Attach8310Dump(p, DumpLines(dump)); };
    CGet6150dataPage5 dose(&sheet);
    EXPECT_TRUE(dose.Download8310(sheet.m_session.downloadDir / "8310.DSE"));
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 19985 bytes.
    EXPECT_TRUE(ReadFile(sheet.m_session.downloadDir / "8310.DSE") == std::string(dump.begin(), dump.end()));
    std::filesystem::remove_all(sheet.m_session.downloadDir);
}
