// The transfer wizard and the communication pages, driven by clicks, with the analyser simulated
// behind the transfer's channel.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QHeaderView>
#include <QFontMetrics>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

#include "app/main_app.h"
#include "comm/ui/com_prop_pages.h"
#include "comm/ui/get6150data.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/qt/zr_property_page.h"
#include "tests/comm/analyser_sim/analyser_sim.h"
#include "tests/comm/ui/cancel_on_exit.h"
#include "tests/comm/ui/painted.h"

namespace {
// Reads in binary mode, so the copied bytes are compared as they lie on disk, with no line-end
// translation. A file that cannot be opened gives an empty string rather than an error, so
// comparing with a non-empty expectation also catches a missing copy.
std::string ReadWizardFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The settings belong to the application object, which outlives a single test, so a test calls
// this first and writes its own values afterwards. The sections written by the tests here are all
// in the list; a test that writes to another section needs that section added, or its values can
// reach the tests that follow.
void ClearWizardSettings()
{
    for (const char* section : {"ASK6150", "ASK6118", "ASK6104", "DataCapture", "Modem", "SiteList", "6150Backup"})
        GetMainApp().WriteProfileString(section, nullptr, nullptr, true, false);
}

QString WizardPageText(platform::Dialog& page, int id) { return page.GetDlgItemText(id); }

// The channel the wizard opens: the scripted analyser, on the pinned clock.
struct SimulatedAnalyser {
    // Indexing the simulator's folder map is enough to create each folder, empty. The opener
    // captures this object by address, so the object must stay where it is and outlive the
    // wizard's use of the opener; the tests therefore declare it before the sheet.
    SimulatedAnalyser()
    {
        for (const char* folder : {"C:\\", "C:\\DATA", "C:\\DATA\\MEAS1"})
            sim.folders[folder];
        // Setting an opener returns the one it replaces, which is kept for the destructor. Each
        // opening is recorded before its channel is made, so a test can count the connections and
        // check their port and rate.
        previous = comm6150::SetChannelOpener([this](int port, std::int32_t rate) {
            opened.emplace_back(port, rate);
            return std::make_unique<FakeAnalyserChannel>(sim, clock);
        });
    }
    // The destructor's body runs before the members are destroyed, so the opener that points into
    // this object is gone before the simulator and the clock are.
    ~SimulatedAnalyser() { comm6150::SetChannelOpener(previous); }
    // The clock comes before the object that pins it: members are destroyed in reverse order, so
    // the pin is released while the clock still exists.
    platform::ManualClock clock{1000};
    platform::ScopedClock pinned{clock};
    AnalyserSim sim;
    // One port and rate per opening, in order. Ports count from zero here: the 6150 on COM2 at
    // 38400 bps is recorded as {1, 38400}.
    std::vector<std::pair<int, std::int32_t>> opened;
    comm6150::ChannelOpener previous;
};
} // namespace

// Goes from the stored instrument number to the chosen entry, then to the instruction text, the
// Setup call and the dial-up box. The page is used without DoModal: activating page 0 is enough to
// fill its controls.
TEST(TransferWizard, InstrumentPageChoosesTheLastInstrumentAndShowsItsInstructions)
{
    // The stored 9999 matches no instrument, and the page then chooses the 6117-ÖST entry. That
    // entry is also the one picked by index 0 further down.
    struct Case {
        int last;
        const char* entry;
    } cases[] = {{6118, "SLM Type 6118"}, {9999, "SLM Type 6117-ÖST"}, {6150, "Quester Type 6150"}};
    for (const Case& c : cases) {
        ClearWizardSettings();
        // The number is stored before the sheet is built, so that the sheet finds it whenever it
        // reads its settings.
        GetMainApp().WriteProfileInt("DataCapture", "LastSLM", c.last, true, false);
        CGet6150data sheet;
        sheet.SetActivePage(0);
        auto* box = qobject_cast<QComboBox*>(sheet.m_page1.GetDlgItem(1258));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->currentText().toStdString(), c.entry) << c.last;
        EXPECT_EQ(box->count(), 10);
    }
    ClearWizardSettings();
    GetMainApp().WriteProfileInt("DataCapture", "LastSLM", 6150, true, false);
    CGet6150data sheet;
    sheet.SetActivePage(0);
    // Control 1207 holds the connection instructions. No port or rate has been stored for the
    // 6150, so COM2 and 38400 bps are what the page uses without settings.
    EXPECT_TRUE(WizardPageText(sheet.m_page1, 1207).startsWith("Connect the 6150 to your PC on COM2 using cable"));
    EXPECT_TRUE(WizardPageText(sheet.m_page1, 1207).endsWith("expected to be 38400 bps."));
    // The -ÖST entry names the 6117 twice, with the port and rate of the 6118.
    auto* box = qobject_cast<QComboBox*>(sheet.m_page1.GetDlgItem(1258));
    box->setCurrentIndex(0);
    // Changing the index from code is not a user's choice to Qt, which emits activated for the
    // latter alone. The handler is called directly so that the page follows the new entry.
    sheet.m_page1.OnInstrumentChanged();
    const QString ost = WizardPageText(sheet.m_page1, 1207);
    // The text speaks of the 6117 while the model behind the entry is 6118, so the two must not be
    // derived from each other. The separate flag handed to the setup runner tells this entry from
    // the plain 6118.
    EXPECT_EQ(ost.count("6117"), 2) << ost.toStdString();
    EXPECT_EQ(ost.count("6118"), 0);
    EXPECT_TRUE(ost.contains("COM2") && ost.contains("38400 bps"));
    EXPECT_EQ(sheet.m_page1.m_nModel, 6118);
    // Setup shows the pages of the entry's instrument, or the modem's with dial-up.
    std::vector<std::tuple<int, bool, bool>> setups;
    // The runner stands in for the setup sheet and records model, dial-up and the -ÖST flag. It
    // holds a reference to a local vector, so it is taken out again before the results are
    // checked.
    SetInstrumentSetupRunner([&](int model, bool dialUp, bool ost) { setups.emplace_back(model, dialUp, ost); });
    QTest::mouseClick(qobject_cast<QPushButton*>(sheet.m_page1.GetDlgItem(1394)), Qt::LeftButton);
    box->setCurrentIndex(box->findText("Quester Type 6150"));
    sheet.m_page1.OnInstrumentChanged();
    QTest::mouseClick(qobject_cast<QCheckBox*>(sheet.m_page1.GetDlgItem(1361)), Qt::LeftButton);
    // The sheet has not been put on screen, so isVisible would be false for every control.
    // isHidden tells whether the control itself was hidden, which is what the page decides.
    EXPECT_FALSE(sheet.m_page1.GetDlgItem(1364)->isHidden());
    QTest::mouseClick(qobject_cast<QPushButton*>(sheet.m_page1.GetDlgItem(1394)), Qt::LeftButton);
    SetInstrumentSetupRunner({});
    EXPECT_EQ(setups, (std::vector<std::tuple<int, bool, bool>>{{6118, false, true}, {6150, true, false}}));
    // A second click on the box turns dial-up off again, so the checks on the 6104 start without
    // it.
    QTest::mouseClick(qobject_cast<QCheckBox*>(sheet.m_page1.GetDlgItem(1361)), Qt::LeftButton);
    // The dial-up box: shown for the 6150, hidden for the 6104.
    box->setCurrentIndex(1);
    sheet.m_page1.OnInstrumentChanged();
    EXPECT_TRUE(sheet.m_page1.GetDlgItem(1361)->isHidden());
    EXPECT_EQ(WizardPageText(sheet.m_page1, 1207).count("9600 bps"), 1);
}

// The dial-up note comes only with the click on the box: Setup and choosing another instrument put
// that instrument's own note back, with dial-up still set.
TEST(TransferWizard, DialUpNoteOnlyFromTheClickOnTheBox)
{
    ClearWizardSettings();
    GetMainApp().WriteProfileInt("DataCapture", "LastSLM", 6150, true, false);
    CGet6150data sheet;
    sheet.SetActivePage(0);
    CGet6150dataPage1& page = sheet.m_page1;
    const QString dialUp = "Click on NEXT to start the dial-up process.";
    QTest::mouseClick(qobject_cast<QCheckBox*>(page.GetDlgItem(1361)), Qt::LeftButton);
    EXPECT_EQ(WizardPageText(page, 1257), dialUp);
    EXPECT_TRUE(page.GetDlgItem(1207)->isHidden());
    // An empty runner lets Setup return at once, so what changes afterwards is the page's own
    // work: the note goes from the dial-up text back to text 685, the 6150's.
    SetInstrumentSetupRunner([](int, bool, bool) {});
    QTest::mouseClick(qobject_cast<QPushButton*>(page.GetDlgItem(1394)), Qt::LeftButton);
    SetInstrumentSetupRunner({});
    EXPECT_EQ(WizardPageText(page, 1257).toStdString(), comm6150::Text(685));
    auto* box = qobject_cast<QComboBox*>(page.GetDlgItem(1258));
    box->setCurrentIndex(box->findText("SLM Type 6105"));
    page.OnInstrumentChanged();
    // The change to the 6105 replaces the note with text 686 but keeps the dial-up flag and the
    // site box. The note alone therefore does not tell whether dial-up is set.
    EXPECT_EQ(page.m_bDialUp, 1);
    EXPECT_FALSE(page.GetDlgItem(1364)->isHidden());
    EXPECT_EQ(WizardPageText(page, 1257).toStdString(), comm6150::Text(686));
    // This click turns dial-up off. The note is already the 6105's and stays so, while the
    // instructions, hidden since the first click, come back.
    QTest::mouseClick(qobject_cast<QCheckBox*>(page.GetDlgItem(1361)), Qt::LeftButton);
    EXPECT_EQ(WizardPageText(page, 1257).toStdString(), comm6150::Text(686));
    EXPECT_FALSE(page.GetDlgItem(1207)->isHidden());
}

// Choosing the 6118 hides the site box; ticking its dial-up box shows the box and its label, and Next
// then dials the site the user sees.
TEST(TransferWizard, TheDialUpBoxOfThe6118ShowsTheSites)
{
    ClearWizardSettings();
    GetMainApp().WriteProfileInt("DataCapture", "LastSLM", 6118, true, false);
    // The site list is one string in which each name is closed by a backslash: "Field\Yard\" holds
    // Field and Yard. Field is then the box's current entry without any choice by the user.
    GetMainApp().WriteProfileString("Modem", "SiteList", "Field\\Yard\\", true, false);
    CGet6150data sheet;
    sheet.SetActivePage(0);
    CGet6150dataPage1& page = sheet.m_page1;
    // Everything below depends on the 6118 being the instrument, as the site box starts hidden for
    // it; with another model the later checks would prove nothing.
    ASSERT_EQ(page.m_nModel, 6118);
    EXPECT_TRUE(page.GetDlgItem(1364)->isHidden());
    QTest::mouseClick(qobject_cast<QCheckBox*>(page.GetDlgItem(1361)), Qt::LeftButton);
    ASSERT_EQ(page.m_bDialUp, 1);
    EXPECT_FALSE(page.GetDlgItem(1364)->isHidden());
    EXPECT_FALSE(page.GetDlgItem(1365)->isHidden());
    EXPECT_EQ(qobject_cast<QComboBox*>(page.GetDlgItem(1364))->currentText(), "Field");
    EXPECT_TRUE(page.GetDlgItem(1207)->isHidden());
}

// Next takes the chosen site's name whether or not dial-up is set, on the instrument page and on
// the backup page alike.
TEST(TransferWizard, NextTakesTheChosenSiteWithDialUpOff)
{
    for (const int backup : {0, 1}) {
        ClearWizardSettings();
        GetMainApp().WriteProfileInt("DataCapture", "LastSLM", 6150, true, false);
        GetMainApp().WriteProfileString("Modem", "SiteList", "Field\\Yard\\", true, false);
        SimulatedAnalyser analyser;
        // With neither query answered, the connection fails and Next does not reach the file page.
        // The site name must be in the session even so, which shows that it is taken whatever
        // becomes of the connection.
        analyser.sim.answersState = analyser.sim.answersModule = false;
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scripted(prompts);
        CGet6150data sheet;
        sheet.m_bBackupMode = backup;
        // DoModal does not return until the sheet closes, so the clicks are queued beforehand and
        // run inside its event loop. The closing PressCancel is what lets DoModal return. The
        // other tests that run the sheet modally work in the same way.
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
            sheet.PressCancel();
        });
        sheet.DoModal();
        EXPECT_FALSE(sheet.m_session.dialUp) << backup;
        EXPECT_EQ(sheet.m_session.siteName, "Field") << backup;
    }
}

// Follows a whole transfer: connect, list, tag, fetch. What is seen while the sheet is open goes
// into locals outside the lambda and is checked after DoModal, together with the fetched files.
TEST(TransferWizard, NextConnectsListsAndFinishFetchesTheTaggedResultSet)
{
    ClearWizardSettings();
    GetMainApp().WriteProfileInt("DataCapture", "LastSLM", 6150, true, false);
    SimulatedAnalyser analyser;
    // The four files share the name X and form one result set. Of these the list is to show X.TOM
    // alone, and tagging it must bring the other three along.
    for (const char* name : {"X.TOM", "X.PRS", "X.PRP", "X.TOP"})
        analyser.sim.AddFile("C:\\DATA\\MEAS1", name, AnalyserFile(std::string(name) + " data"));
    analyser.sim.AddFile("C:\\DATA\\MEAS1", "X.FFT", AnalyserFile("fft"));
    // X.TXT is there to be left out of the listing, and the empty folder OLD.BA to be listed but
    // refused as a tag.
    analyser.sim.AddFile("C:\\DATA\\MEAS1", "X.TXT", "text");
    analyser.sim.folders["C:\\DATA\\MEAS1\\OLD.BA"];

    CGet6150data sheet;
    std::vector<std::string> boxEntries, listed;
    std::filesystem::path privateFolder;
    QTimer::singleShot(0, [&] {
        // The wizard's own download folder is noted before anything is fetched; after Finish it
        // must be the same one, as no other folder was chosen.
        privateFolder = sheet.m_downloadDir;
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        ASSERT_EQ(sheet.GetActiveIndex(), 1);
        auto* dirs = qobject_cast<QComboBox*>(sheet.m_page2.GetDlgItem(1258));
        for (int i = 0; i < dirs->count(); ++i)
            boxEntries.push_back(dirs->itemText(i).toStdString());
        QTreeWidget* list = sheet.m_page2.m_list;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            listed.push_back(list->topLevelItem(i)->text(0).toStdString());
        // Tag X.TOM with a click; a click on the plain folder does not tag it.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == "X.TOM" || list->topLevelItem(i)->text(0) == "OLD.BA") {
                // The item's rectangle is in the viewport's coordinates, so the click goes to the
                // viewport and not to the list. The Control key adds a row to the selection
                // instead of replacing what is selected.
                const QRect row = list->visualItemRect(list->topLevelItem(i));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, row.center());
            }
        QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
    });
    const int result = sheet.DoModal();
    EXPECT_EQ(result, platform::ID_WIZFINISH);
    // The box offers the other medium first, then each folder on the way from the root down to the
    // analyser's current one.
    EXPECT_EQ(boxEntries, (std::vector<std::string>{"[Memory Card]", "C:\\", "C:\\DATA", "C:\\DATA\\MEAS1"}));
    EXPECT_EQ(listed, (std::vector<std::string>{"OLD.BA", "X.FFT", "X.TOM"}));
    // Each name is followed by a space, the last one too, and the tagged X.TOM comes before the
    // files it brings. X.FFT was listed but not tagged, so it is missing here.
    EXPECT_EQ(sheet.m_strFileList, "X.TOM X.PRS X.PRP X.TOP ");
    EXPECT_EQ(sheet.m_downloadDir, privateFolder);
    for (const char* name : {"X.TOM", "X.PRS", "X.PRP", "X.TOP"})
        EXPECT_EQ(ReadWizardFile(sheet.m_downloadDir / name), AnalyserFile(std::string(name) + " data"));
    EXPECT_FALSE(std::filesystem::exists(sheet.m_downloadDir / "res"));
    ASSERT_EQ(analyser.opened.size(), 1u);
    EXPECT_EQ(analyser.opened[0], (std::pair<int, std::int32_t>{1, 38400}));
    // The last command of a finished transfer switches this setting off, and the session then
    // holds no channel. Any command added to the end of a transfer has to come before it.
    EXPECT_EQ(analyser.sim.received.back(), ":SY:R:R OFF\n");
    EXPECT_EQ(sheet.m_session.channel, nullptr);
}

// Compares what is painted in the rows with the list's images, in both directions: each row must
// show its own image and must not show the other one.
TEST(TransferWizard, FileListShowsFilesAndFoldersWithTheirImages)
{
    ClearWizardSettings();
    GetMainApp().WriteProfileInt("DataCapture", "LastSLM", 6150, true, false);
    SimulatedAnalyser analyser;
    analyser.sim.AddFile("C:\\DATA\\MEAS1", "X.FFT", AnalyserFile("fft"));
    analyser.sim.folders["C:\\DATA\\MEAS1\\OLD.BA"];
    CGet6150data sheet;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        EXPECT_TRUE(ShowsPicture(&sheet.m_page2, 323));
        QTreeWidget* list = sheet.m_page2.m_list;
        // A plain condition is used instead of an assertion, so a wrong listing is reported and
        // control still reaches PressCancel, without which the modal sheet would stay open.
        if (list && list->topLevelItemCount() == 2) {
            QTreeWidgetItem* folder = list->topLevelItem(0);
            QTreeWidgetItem* file = list->topLevelItem(1);
            EXPECT_EQ(folder->text(0), "OLD.BA");
            // Image 0 belongs to files and image 1 to folders.
            const QImage fileImage = FileListImageOf(0), folderImage = FileListImageOf(1);
            EXPECT_TRUE(ImageInRow(list, folder, folderImage));
            EXPECT_FALSE(ImageInRow(list, folder, fileImage));
            // The place of the image is found while the row is not tagged and kept for the check
            // after the click, when the highlight shows through the white parts and the row's
            // pixels are no longer the same.
            const std::optional<QPoint> at = ImageInRow(list, file, fileImage);
            EXPECT_TRUE(at);
            EXPECT_FALSE(ImageInRow(list, file, folderImage));
            // Tagged, the file's image lets the highlight through where it is white.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualItemRect(file).center());
            EXPECT_TRUE(file->isSelected());
            EXPECT_TRUE(at && WhiteIsTransparent(list, file, fileImage, *at));
            // A plain folder clicked takes neither the tag nor the focus.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualItemRect(folder).center());
            EXPECT_FALSE(folder->isSelected());
            // The file was clicked just before, yet after the click on the folder no item at all
            // is current: the focus does not stay on the earlier row either.
            EXPECT_EQ(list->currentItem(), nullptr);
            // Each column is as wide as its title with a margin, the last one too.
            const QFontMetrics metrics(list->font());
            // A tree's header by default stretches its last column to fill the view, so the third
            // column has this width only with that stretching off. The margin is 15 pixels on top
            // of the title's width in the list's font.
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(list->header()->sectionSize(c), metrics.horizontalAdvance(list->headerItem()->text(c)) + 15) << c;
        } else {
            ADD_FAILURE() << "the listing has a folder and a file";
        }
        sheet.PressCancel();
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
}

TEST(TransferWizard, MemoryCardThatCannotBeListedReturnsToTheInternalDisk)
{
    ClearWizardSettings();
    GetMainApp().WriteProfileInt("DataCapture", "LastSLM", 6150, true, false);
    SimulatedAnalyser analyser;
    // The analyser names a path on drive A, but the simulator has no folder there. The wizard must
    // cope twice: first when it opens the listing, then when the user asks for the card.
    analyser.sim.pathAnswer = ":SE:M_PAT \"A:\\CARD\"\n";
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted(prompts);
    CGet6150data sheet;
    std::string first, after;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        first = sheet.m_page2.m_strCurrentDir;
        auto* dirs = qobject_cast<QComboBox*>(sheet.m_page2.GetDlgItem(1258));
        dirs->setCurrentIndex(dirs->findText("[Memory Card]"));
        // Setting the index from code does not emit activated, so the signal is sent by hand, as
        // if the user had chosen the entry.
        emit dirs->activated(dirs->currentIndex());
        after = sheet.m_page2.m_strCurrentDir;
        sheet.PressCancel();
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(first, "C:\\"); // a path on drive A opens the internal disk's root
    // The failed switch leaves the current folder as it was before, so the page still works on the
    // disk it can list.
    EXPECT_EQ(after, "C:\\");
    ASSERT_FALSE(prompts.AskedSoFar().empty());
    EXPECT_EQ(prompts.AskedSoFar().back().text, "Insert memory card in 6150 and try again");
}

// Checks the exact commands sent on each switch. The simulator's log grows throughout, so the size
// before a key press marks where that key's commands begin.
TEST(TransferWizard, ChoosingTheOtherMediumInTheBoxListsItsFolderAfterTheSwitch)
{
    ClearWizardSettings();
    GetMainApp().WriteProfileInt("DataCapture", "LastSLM", 6150, true, false);
    SimulatedAnalyser analyser;
    analyser.sim.folders["A:\\"];
    analyser.sim.AddFile("A:\\", "CARD.S1", AnalyserFile("card"));
    CGet6150data sheet;
    std::vector<std::string> toCard, toDisk;
    std::vector<std::string> listed;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        auto* dirs = qobject_cast<QComboBox*>(sheet.m_page2.GetDlgItem(1258));
        ASSERT_TRUE(dirs);
        std::vector<std::string>& sent = analyser.sim.received;
        // "[Memory Card]" sorts first in the box: Home chooses it, as a user's key does.
        std::size_t before = sent.size();
        dirs->setFocus();
        // A key press goes through the combo box's own handling, so the choice reaches the page as
        // a user's does, with no signal emitted by hand.
        QTest::keyClick(dirs, Qt::Key_Home);
        toCard.assign(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end());
        QTreeWidget* list = sheet.m_page2.m_list;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            listed.push_back(list->topLevelItem(i)->text(0).toStdString());
        before = sent.size();
        // With the card current, the entry for the other medium is the disk and is again first in
        // the box, so the same key leads back.
        QTest::keyClick(dirs, Qt::Key_Home); // now "[Internal Disk]"
        toDisk.assign(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end());
        sheet.PressCancel();
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
    // The switch lists the other medium, then the box's choice lists the folder now current again.
    const std::vector<std::string> card = {":Sy:F_M:Ch_Dir? \"A:\\\"\n", ":Sy:F_M:Dir?\n"};
    EXPECT_EQ(toCard, (std::vector<std::string>{card[0], card[1], card[0], card[1]}));
    EXPECT_EQ(listed, std::vector<std::string>{"CARD.S1"});
    // The way back leads to C:\DATA\MEAS1, the folder that was open before the switch, and not to
    // the root of the disk.
    const std::vector<std::string> disk = {":Sy:F_M:Ch_Dir? \"C:\\DATA\\MEAS1\"\n", ":Sy:F_M:Dir?\n"};
    EXPECT_EQ(toDisk, (std::vector<std::string>{disk[0], disk[1], disk[0], disk[1]}));
}

// Back from the memory card to an internal disk that no longer answers: each failed query has its
// communication error box, and the wizard's own message (OK alone, no icon) comes once as it ends.
TEST(TransferWizard, BackFromTheCardToADiskThatNoLongerAnswersSaysSoOnce)
{
    ClearWizardSettings();
    GetMainApp().WriteProfileInt("DataCapture", "LastSLM", 6150, true, false);
    SimulatedAnalyser analyser;
    analyser.sim.folders["A:\\"];
    analyser.sim.AddFile("A:\\", "CARD.S1", AnalyserFile("card"));
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted(prompts);
    CGet6150data sheet;
    QTimer::singleShot(0, [&] {
        // An assertion that fails inside the lambda leaves the lambda alone, not the test, and
        // DoModal would go on waiting. This guard ends the sheet however the lambda is left, which
        // is why no PressCancel follows.
        const CancelOnExit cancel{sheet};
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        auto* dirs = qobject_cast<QComboBox*>(sheet.m_page2.GetDlgItem(1258));
        ASSERT_TRUE(dirs);
        dirs->setFocus();
        QTest::keyClick(dirs, Qt::Key_Home); // "[Memory Card]"
        // One row, CARD.S1, shows that the card is really listed before the disk is taken away.
        ASSERT_EQ(sheet.m_page2.m_list->topLevelItemCount(), 1);
        // Removes the folders whose path begins with C:, so that queries for the disk fail while
        // the card stays. Erasing invalidates the iterator, so the loop goes on from the one that
        // erase returns.
        for (auto it = analyser.sim.folders.begin(); it != analyser.sim.folders.end();)
            it = it->first.rfind("C:", 0) == 0 ? analyser.sim.folders.erase(it) : std::next(it);
        QTest::keyClick(dirs, Qt::Key_Home); // "[Internal Disk]"
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
    const auto asked = prompts.AskedSoFar();
    // The style is compared for equality, not tested for a bit, so a box with the same text but an
    // icon or further buttons is not counted. The communication error boxes may come in any
    // number.
    auto ownMessage = [](const auto& a) {
        return a.text == comm6150::Text(679) && a.style == platform::MB_OK;
    };
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(), ownMessage), 1);
}

// Calls the pages' members directly, without running the sheet. The pages share the sheet's
// session: page 1 connects, and page 2 then sends its commands without connecting itself.
TEST(TransferWizard, PagesConnectAndCommandTheAnalyserThroughTheirOwnMembers)
{
    ClearWizardSettings();
    SimulatedAnalyser analyser;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted(prompts);
    analyser.sim.AddFile("C:\\DATA\\MEAS1", "X.FFT", AnalyserFile("fft"));
    analyser.sim.AddFile("C:\\DATA\\MEAS1", "Z.FFT", AnalyserFile("z"));
    // The copy of Z.FFT ends in a different trailer, and the request for Y.FFT gets a plain line
    // instead of a file. Together with the regular X.FFT these give the three cases in the table
    // below.
    analyser.sim.trailers["Z.FFT"] = ",1\n";
    analyser.sim.lineAnswers["Y.FFT"] = "BUSY\n";
    analyser.sim.folders["C:\\DATA\\MEAS1\\JOB.SI"]["A.STP"] = AnalyserFile("stp");
    CGet6150data sheet;
    const std::string path = ":SE:M_PAT \"C:\\DATA\\MEAS1\"\n";
    // A connection returns the analyser's answer to the path query, line end included.
    EXPECT_EQ(sheet.m_page10.Connect6150(false), path);
    EXPECT_EQ(sheet.m_page1.Connect6150(false), path);
    EXPECT_EQ(analyser.opened.size(), 2u); // each connection opens the port anew
    ASSERT_TRUE(sheet.m_session.channel);

    CGet6150dataPage2& page = sheet.m_page2;
    EXPECT_EQ(page.QueryInstrument(":Sy:F_M:Ch_Dir? \"C:\\DATA\\MEAS1\""), "OK\n");
    const std::filesystem::path folder = platform::MakeTempFolder("copies");
    // The result alone does not say that a file was stored: the BUSY answer for Y.FFT gives 1 as
    // the good copy does, yet no copy is expected. The wrong trailer of Z.FFT gives 0, and its
    // data must not be kept as a good file.
    struct Case {
        const char* name;
        int result;
        bool stored;
    } cases[] = {{"X.FFT", 1, true}, {"Y.FFT", 1, false}, {"Z.FFT", 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(page.SendFileCommand(std::string(":SY:F_M:CO? \"") + c.name + "\"", folder / c.name),
                  c.result)
            << c.name;
        EXPECT_EQ(ReadWizardFile(folder / c.name) == AnalyserFile(c.name[0] == 'X' ? "fft" : "z"), c.stored)
            << c.name;
    }
    // The folder comes with its closing quote, as it follows the opening one in the command.
    page.DeleteInstrumentDir("C:\\DATA\\MEAS1\\JOB.SI\"");
    // The folder held a file, A.STP, so this shows that a folder with contents is removed as well.
    // The last command to arrive is the one that names the folder itself.
    EXPECT_EQ(analyser.sim.folders.count("C:\\DATA\\MEAS1\\JOB.SI"), 0u);
    EXPECT_EQ(analyser.sim.received.back(), ":SY:F_M:DE? \"C:\\DATA\\MEAS1\\JOB.SI\"\n");
}

TEST(TransferWizard, FailedConnectionKeepsTheInstrumentPage)
{
    ClearWizardSettings();
    GetMainApp().WriteProfileInt("DataCapture", "LastSLM", 6150, true, false);
    SimulatedAnalyser analyser;
    // With both queries unanswered, Next must end in an error box and leave the user on the page
    // where the settings can be corrected. The index is read before Cancel, while the sheet is
    // still open.
    analyser.sim.answersState = analyser.sim.answersModule = false;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted(prompts);
    CGet6150data sheet;
    int index = -1;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        index = sheet.GetActiveIndex();
        sheet.PressCancel();
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(prompts.AskedSoFar().back().caption, "Communication Error - Prompt not received");
}

// While Next connects, the wizard takes nothing from the user: a second click on Next, Enter, Escape
// or Cancel meanwhile neither starts a second connection on the same port nor ends the wizard under
// the routine. Each comes while the first connection is still at work.
TEST(TransferWizard, WhileConnectingTheWizardTakesNoSecondNextEnterOrEscape)
{
    enum class Act { ClickNext, Enter, Escape, ClickCancel };
    const std::pair<Act, const char*> acts[] = {{Act::ClickNext, "second click on Next"},
                                                {Act::Enter, "Enter"},
                                                {Act::Escape, "Escape"},
                                                {Act::ClickCancel, "click on Cancel"}};
    for (const auto& [act, name] : acts) {
        SCOPED_TRACE(name);
        ClearWizardSettings();
        GetMainApp().WriteProfileInt("DataCapture", "LastSLM", 6150, true, false);
        SimulatedAnalyser analyser;
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scripted(prompts);
        CGet6150data sheet;
        // The opener runs on the connection's thread and the user's act on the window thread, so
        // both values are atomic.
        std::atomic<int> openings{0};
        std::atomic<bool> acted{false};
        auto userActs = [&] {
            QWidget* focus = QApplication::focusWidget();
            // Keys go to the widget with the focus, as from a keyboard. If nothing in this sheet
            // has it, for example because the focused control was disabled, the sheet itself gets
            // the key.
            QWidget* keys = focus && focus->window() == &sheet ? focus : &sheet;
            switch (act) {
            case Act::ClickNext:
                QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
                break;
            case Act::Enter:
                QTest::keyClick(keys, Qt::Key_Return);
                break;
            case Act::Escape:
                QTest::keyClick(keys, Qt::Key_Escape);
                break;
            case Act::ClickCancel:
                QTest::mouseClick(sheet.Button(platform::IDCANCEL), Qt::LeftButton);
                break;
            }
            // Set after the act has been handled, so the waiting opener cannot go on with the
            // connection before the wizard has met the click or key.
            acted = true;
        };
        // Setting an empty opener hands back the simulated one, which the opener installed next
        // wraps: it adds the user's act and then lets the simulator open the channel.
        const comm6150::ChannelOpener simulated = comm6150::SetChannelOpener({});
        comm6150::SetChannelOpener([&](int port, std::int32_t rate) {
            // The act belongs to the first opening alone. A second opening would be counted and
            // pass through without waiting, to be caught by the checks on the number of openings.
            if (++openings == 1) {
                // The user acts while this connection works: the routine waits until the window
                // thread has handled it.
                QMetaObject::invokeMethod(qApp, userActs, Qt::QueuedConnection);
                // The queued act needs the window thread's event loop to keep turning while the
                // connection works. The wait is limited to 10000 steps of a millisecond, about ten
                // seconds, so a blocked window does not hold the connection for good.
                for (int i = 0; i < 10000 && !acted; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return simulated(port, rate);
        });
        int index = -1;
        bool open = false;
        QTimer::singleShot(0, [&] {
            // The click returns once Next has done its work, connection included, so the index and
            // the visibility read after it describe the finished step.
            QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
            index = sheet.GetActiveIndex();
            open = sheet.isVisible();
            // If the act did end the wizard, there is nothing left to close; the flag then makes
            // the check below fail.
            if (open)
                sheet.EndDialog(platform::IDCANCEL);
        });
        sheet.DoModal();
        // The wrapping opener refers to locals of this round, so the simulated one is put back
        // before they go. The analyser's destructor then restores the opener from before the
        // round.
        comm6150::SetChannelOpener(simulated);
        EXPECT_TRUE(acted);
        EXPECT_EQ(openings, 1);
        EXPECT_EQ(analyser.opened.size(), 1u);
        EXPECT_TRUE(open) << "the wizard ended under the connection";
        // Index 1 shows that the first connection was completed and led to the file page in spite
        // of the act.
        EXPECT_EQ(index, 1);
    }
}

TEST(TransferWizard, BackupPageOffersTheSitesSortedWithTheFirstChosen)
{
    ClearWizardSettings();
    // The order expected is Alpha, mid, Zeta, which ignores case: by character codes the
    // lower-case mid would come after Zeta.
    GetMainApp().WriteProfileString("Modem", "SiteList", "Zeta\\Alpha\\mid\\", true, false);
    SimulatedAnalyser analyser;
    CGet6150data sheet;
    sheet.m_bBackupMode = 1;
    std::vector<std::string> sites;
    std::string chosen;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        QWidget* check = sheet.m_page10.GetDlgItem(1361);
        // The click goes near the left edge, where the check mark is drawn, since the middle of a
        // wide check box can lie beyond its text and miss.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
        auto* box = qobject_cast<QComboBox*>(sheet.m_page10.GetDlgItem(1364));
        ASSERT_TRUE(box);
        // The sheet is on screen here, so isVisible is meaningful: it also requires the page that
        // holds the box to be the one shown.
        shown = box->isVisible();
        for (int i = 0; i < box->count(); ++i)
            sites.push_back(box->itemText(i).toStdString());
        chosen = box->currentText().toStdString();
        sheet.PressCancel();
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(shown);
    EXPECT_EQ(sites, (std::vector<std::string>{"Alpha", "mid", "Zeta"}));
    EXPECT_EQ(chosen, "Alpha");
}

TEST(TransferWizard, BackupCopiesTaggedFolderIntoTheChosenFolder)
{
    ClearWizardSettings();
    SimulatedAnalyser analyser;
    analyser.sim.AddFile("C:\\DATA\\MEAS1\\OLD.BA", "K.S1", AnalyserFile("k"));
    analyser.sim.AddFile("C:\\DATA\\MEAS1", "Y.S3", AnalyserFile("y"));
    // The last part of the path, copies, is not created here, so the backup has to make it.
    const std::filesystem::path target = platform::MakeTempFolder("backup-target") / "copies";
    platform::ScriptedPrompts prompts;
    // The answer is set before the sheet runs, ready for the folder question that button 1682
    // asks.
    prompts.AnswerFolder(target.string());
    platform::ScopedPrompts scripted(prompts);
    {
        CGet6150data sheet;
        sheet.m_bBackupMode = 1;
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(qobject_cast<QPushButton*>(sheet.m_page10.GetDlgItem(1682)), Qt::LeftButton);
            QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
            // Selects the folder and the file together. OLD.BA, which cannot be tagged in a plain
            // transfer, can be in backup mode, and it keeps its name and contents below the
            // target.
            sheet.m_page2.m_list->selectAll();
            QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
        });
        sheet.DoModal();
        EXPECT_EQ(ReadWizardFile(target / "OLD.BA" / "K.S1"), AnalyserFile("k"));
        EXPECT_EQ(ReadWizardFile(target / "Y.S3"), AnalyserFile("y"));
        // The chosen folder is remembered with a closing slash, which the answer to the question
        // did not have.
        EXPECT_EQ(GetMainApp().GetProfileString("6150Backup", "PCDir", "", true, false), target.string() + "/");
    }
    // Checked after the block above has destroyed the sheet: a folder the user chose must not be
    // cleaned up with the wizard.
    EXPECT_TRUE(std::filesystem::exists(target / "Y.S3")); // the backup folder stays with its copies
}

// The pages number their rate buttons in their own ways, while the connection test has one index
// for all. Each page converts on the way in and, as the 6104 shows, back again afterwards.
TEST(CommunicationPages, TestButtonMapsRatesBothWays)
{
    struct Seen {
        int port, index, kind;
    };
    std::vector<Seen> seen;
    // Port and index come by reference, so the runner can change them as the user could in the
    // test's window. The values are recorded first; the 3 written to the port must then turn up in
    // the page.
    SetConnectionTestRunner([&](int& port, int& index, int kind) {
        seen.push_back({port, index, kind});
        port = 3;
    });
    {
        CCOM6104PropPage page;
        // The members are set before Create, which carries them into the controls. The port starts
        // at 1, so the 3 found after the click can only come from the runner.
        page.m_nPort = 1;
        page.m_nRate = 3; // 1200
        page.Create();
        QTest::mouseClick(qobject_cast<QPushButton*>(page.GetDlgItem(1274)), Qt::LeftButton);
        EXPECT_EQ(page.m_nPort, 3);
        // Button 3 went out as index 3, which is another rate, and must come back as button 3.
        // Port and rate are checked separately because only the port was changed.
        EXPECT_EQ(page.m_nRate, 3);
        EXPECT_TRUE(qobject_cast<QRadioButton*>(page.GetDlgItem(1110))->isChecked());
    }
    {
        CCOM6193PropPage page;
        page.m_nPort = 0;
        page.m_nRate = 0;
        page.Create();
        QTest::mouseClick(qobject_cast<QPushButton*>(page.GetDlgItem(1274)), Qt::LeftButton);
    }
    ClearWizardSettings();
    GetMainApp().WriteProfileInt("Modem", "Baud Rate", 28800, true, false);
    {
        CModemPropPage page;
        page.m_strModem = "USER";
        page.Create();
        // The stored 28800 selects button 3 on the modem page.
        EXPECT_EQ(page.m_nRate, 3);
        QTest::mouseClick(qobject_cast<QPushButton*>(page.GetDlgItem(1274)), Qt::LeftButton);
    }
    // The runner refers to the local vector, so it is removed before the test ends. The size is
    // asserted next because the checks after it index the vector.
    SetConnectionTestRunner({});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].index, 3); // 6104 at 1200 tests at 19200
    EXPECT_EQ(seen[0].kind, 4);
    EXPECT_EQ(seen[1].index, 6);
    EXPECT_EQ(seen[1].kind, 0); // the 6193 has no identification test
    EXPECT_EQ(seen[2].index, 3); // modem at 28800 tests at 19200
    EXPECT_EQ(seen[2].kind, 3);
}

// Each serial-port page shows the picture of its instrument, whole, clear of the page's controls.
TEST(CommunicationPages, EachPageShowsItsInstrumentsPicture)
{
    ClearWizardSettings();
    auto check = [](platform::PropertyPage& page, unsigned icon, const char* name) {
        page.Create();
        // Enlarges the page to at least its size hint, keeping any greater width or height, so
        // that the layout has room for the whole picture.
        page.resize(page.sizeHint().expandedTo(page.size()));
        EXPECT_TRUE(ShowsIcon(&page, icon)) << name;
        // The picture is not covered by, and covers no, other control of the page.
        QLabel* picture = nullptr;
        // The picture is recognised as the label that has a pixmap; text labels have none.
        for (QLabel* label : page.findChildren<QLabel*>())
            if (!label->pixmap().isNull())
                picture = label;
        ASSERT_NE(picture, nullptr) << name;
        EXPECT_TRUE(page.rect().contains(picture->geometry())) << name;
        // Geometry is relative to the parent, so direct children alone can be compared with the
        // picture this way. Hidden controls do not count, and a group box is left out because its
        // frame may surround the picture.
        for (QWidget* other : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != picture && !other->isHidden() && !qobject_cast<QGroupBox*>(other)) {
                EXPECT_FALSE(other->geometry().intersects(picture->geometry()))
                    << name << " " << other->property("text").toString().toStdString();
            }
        }
    };
    {
        CCOM6150PropPage page;
        // The 6150 has its own icon, 364. The pages from 6104 to 6193 share 365, and the three
        // pages of the 8300 range have one each.
        check(page, 364, "6150");
    }
    {
        CCOM6104PropPage page;
        check(page, 365, "6104");
    }
    {
        CCOM6105PropPage page;
        check(page, 365, "6105");
    }
    {
        CCOM6117PropPage page;
        check(page, 365, "6117");
    }
    {
        CCOM6118PropPage page;
        check(page, 365, "6118");
    }
    {
        CCOM6119PropPage page;
        check(page, 365, "6119");
    }
    {
        CCOM6193PropPage page;
        check(page, 365, "6193");
    }
    {
        CCOM8310PropPage page;
        check(page, 366, "8310");
    }
    {
        CCOM8322PropPage page;
        check(page, 729, "8322");
    }
    {
        CCOM8323PropPage page;
        check(page, 730, "8323");
    }
}

// The pages of the Instrument Setup sheet are the program's own pages (an Escape inside one ends the
// sheet at once).
TEST(CommunicationPages, AreTheProgramsPropertyPages)
{
    CCOM6104PropPage p6104;
    CCOM6105PropPage p6105;
    CCOM6117PropPage p6117;
    CCOM6118PropPage p6118;
    CCOM6119PropPage p6119;
    CCOM6193PropPage p6193;
    CCOM6150PropPage p6150;
    CCOM8310PropPage p8310;
    CCOM8322PropPage p8322;
    CCOM8323PropPage p8323;
    CModemPropPage modem;
    CSitePropPage sites;
    for (platform::PropertyPage* page : std::initializer_list<platform::PropertyPage*>{
             &p6104, &p6105, &p6117, &p6118, &p6119, &p6193, &p6150, &p8310, &p8322, &p8323, &modem, &sites})
        EXPECT_NE(dynamic_cast<CZRPropertyPage*>(page), nullptr) << page->GetTemplateId();
}

// Before a dial-up the wizard takes the modem page's settings.
TEST(TransferWizard, LoadModemSettingsTakesTheModemPagesSettings)
{
    ClearWizardSettings();
    CMainApp& app = GetMainApp();
    // The stored port counts from one and the session's from zero, so 3 becomes 2.
    app.WriteProfileInt("Modem", "COM Port", 3, true, false);
    app.WriteProfileInt("Modem", "Baud Rate", 9600, true, false);
    app.WriteProfileString("Modem", "InitStr", "AT&F<cr>ATZ", true, false);
    app.WriteProfileString("Modem", "DialStr", "ATDP", true, false);
    CGet6150data sheet;
    // A name set beforehand makes it visible whether loading overwrites it; an empty one would not
    // tell that from being cleared.
    sheet.m_session.modem.name = "Before";
    sheet.LoadModemSettings();
    const ModemSetup& modem = sheet.m_session.modem;
    EXPECT_EQ(modem.name, "Before") << "the user-defined modem leaves the name as it was";
    EXPECT_EQ(modem.port, 2);
    EXPECT_EQ(modem.rate, 9600);
    // The <cr> mark stays in the string as written and is not turned into a carriage return at
    // this stage.
    EXPECT_EQ(modem.init, "AT&F<cr>ATZ");
    EXPECT_EQ(modem.dial, "ATDP");
    ClearWizardSettings();
}

TEST(CommunicationPages, ModemRateAndSites)
{
    // A stored 0 stands for no setting at all, since the loop then writes nothing. The page
    // chooses button 0 in that case, the same as for 115200.
    struct Rate {
        int stored, button;
    } rates[] = {{57600, 2}, {0, 0}, {115200, 0}, {2400, 7}};
    for (const Rate& r : rates) {
        ClearWizardSettings();
        if (r.stored)
            GetMainApp().WriteProfileInt("Modem", "Baud Rate", r.stored, true, false);
        CModemPropPage page;
        page.Create();
        EXPECT_EQ(page.m_nRate, r.button) << r.stored;
    }
    // A name counts only with its closing backslash: "A\B" gives the single site A, and the
    // unclosed B is dropped.
    struct Sites {
        const char* list;
        int count;
    } sites[] = {{"A\\B\\", 2}, {"A\\B", 1}, {"", 0}};
    for (const Sites& c : sites) {
        ClearWizardSettings();
        GetMainApp().WriteProfileString("Modem", "SiteList", c.list, true, false);
        // A site's own entry joins two fields with a backslash: of "9\555" control 1615 shows the
        // 9 and 1614 the 555. Both are filled for the first site without a selection by the user.
        GetMainApp().WriteProfileString("SiteList", "A", "9\\555", true, false);
        CSitePropPage page;
        page.Create();
        EXPECT_EQ(static_cast<int>(page.Sites().size()), c.count) << c.list;
        if (c.count) {
            EXPECT_EQ(page.GetDlgItemText(1614), "555");
            EXPECT_EQ(page.GetDlgItemText(1615), "9");
        }
    }
    // Delete takes the site from the list; OK writes the list.
    ClearWizardSettings();
    GetMainApp().WriteProfileString("Modem", "SiteList", "A\\B\\", true, false);
    CSitePropPage page;
    page.Create();
    // On this page 1364 is the Delete button, not the site box that has the same number in the
    // wizard. It acts on the first site, A, which is current after Create.
    QTest::mouseClick(qobject_cast<QPushButton*>(page.GetDlgItem(1364)), Qt::LeftButton);
    // The stored list is read after OnOK and must hold B with its closing backslash, so that it
    // can be read back as one site.
    page.OnOK();
    EXPECT_EQ(GetMainApp().GetProfileString("Modem", "SiteList", "", true, false), "B\\");
}

// A temporary folder that cannot be made (here: the program's own temporary folder is gone): the
// wizard does not open, and its message names the folder it could not write in.
TEST(TransferWizard, AWizardWithoutItsTemporaryFileNamesTheFolder)
{
    ClearWizardSettings();
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted(prompts);
    const std::filesystem::path folder = platform::ProcessTempFolder();
    const std::filesystem::path away = folder.string() + "-away";
    // Renaming instead of deleting keeps the folder's contents for the tests that follow. The new
    // name lies beside the old one, so this is a plain rename within one directory.
    std::filesystem::rename(folder, away);
    int result = 0;
    {
        // The sheet is destroyed at the end of this block, while the folder is still away, so its
        // cleanup must also manage without it.
        CGet6150data sheet;
        result = sheet.DoModal();
    }
    // The folder is put back before any check, because a failed assertion would leave the function
    // early and the later tests would have no temporary folder.
    std::filesystem::rename(away, folder);
    EXPECT_EQ(result, platform::IDCANCEL);
    // Exactly one message is expected, so the wizard must not go on to report further errors. The
    // count is asserted first because the next checks index the list.
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text, "Could not create temporary file: " + folder.string());
    EXPECT_NE(prompts.AskedSoFar()[0].style & platform::MB_TASKMODAL, 0u);
}
