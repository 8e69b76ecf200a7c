// The record download pages of the dose meters in the transfer wizard, driven by clicks and keys,
// with the simulated meter on a pseudo-terminal and a pinned clock.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "app/main_app.h"
#include "comm/com_test.h"
#include "comm/ui/dose_meter_pages.h"
#include "comm/ui/get6150data.h"
#include "comm/ui/meter_pages.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/prompts.h"
#include "tests/comm/sim/dose_meter_sim.h"
#include "tests/comm/sim/pty.h"
#include "tests/comm/sim/quiet_when_idle.h"
#include "tests/comm/ui/cancel_on_exit.h"
#include "tests/comm/ui/painted.h"

namespace {
// Runs differ in number, year and profile mark; the rest of the date, the time and the duration
// are the defaults of DoseRun, which is why the rows expected below share them.
DoseRun StoredRun(int number, int year, bool profile)
{
    DoseRun run;
    run.number = number;
    run.year = year;
    run.profile = profile;
    std::array<std::uint8_t, 256> data;
    // The block is filled with the run's number, so the contents of two runs are never alike.
    data.fill(static_cast<std::uint8_t>(number));
    // The header is record 0 and the data follows. A test that wants to spoil the header changes a
    // byte of records[0].
    run.records = {DoseHeaderRecord(), data};
    return run;
}

class DoseMeterWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings left by an earlier test would otherwise decide which instrument the wizard
        // opens on and how its pages are set.
        for (const char* section : {"ASK8322", "ASK8323", "ASK832x", "DataCapture"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, true, false);
        InstallDoseMeterPages();
    }
    void TearDown() override
    {
        // The pages, hooks and check are registered for the whole process, so they are taken out
        // again one by one, for both models, before another test builds a wizard.
        SetInstrumentPage("8322", nullptr);
        SetInstrumentPage("8323", nullptr);
        for (int model : {8322, 8323}) {
            SetInstrumentChosen(model, nullptr);
            SetInstrumentRoad(model, nullptr);
        }
        SetDoseMeterCheck(nullptr);
    }
    // The simulator knows the meters as 420 and 460, the wizard as 8322 and 8323. Calling this
    // again within a test replaces the meter, so a loop gets a fresh one each round.
    void Meter(int model, std::vector<DoseRun> runs)
    {
        sim = std::make_unique<DoseMeterSim>(model);
        {
            // The simulator reads the runs under this mutex as it answers. The inner block
            // releases it before the port is attached.
            std::lock_guard lock(sim->mutex);
            sim->runs = std::move(runs);
        }
        factory.Attach(1, sim->SlavePath(), sim->Lines());
        // Makes the wizard open with this meter already chosen, so a single Next leads from the
        // instrument page to the records.
        GetMainApp().WriteProfileInt("DataCapture", "LastSLM", model == 460 ? 8323 : 8322, true, false);
    }
    CDoseMeterRecordsPage* Page(CGet6150data& sheet, int index)
    {
        // Page 11 belongs to the 8322 and page 12 to the 8323. A page of another type gives null,
        // which the tests check before they use it.
        return dynamic_cast<CDoseMeterRecordsPage*>(sheet.GetPage(index));
    }
    static std::vector<std::string> Rows(QTreeWidget* list)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.push_back(list->topLevelItem(i)->text(0).toStdString());
        return rows;
    }
    static void ClickRow(QTreeWidget* list, int row)
    {
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        // Control adds the row to the selection, where a plain click would drop the rows chosen
        // before. The click goes to the viewport because visualItemRect counts in its coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    }

    // The clock and the prompts come before the scopes that install them, and sim before quiet,
    // which watches it. Being destroyed in reverse, no scope outlives what it refers to.
    platform::ManualClock clock{1000, 1'000'000'000'000};
    platform::ScopedClock pinned{clock};
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted{prompts};
    PtyPortFactory factory;
    std::unique_ptr<DoseMeterSim> sim;
    QuietWhenIdle quiet{clock, sim};
};
} // namespace

TEST_F(DoseMeterWizard, SelectedRunsBecomeOneFileEach)
{
    Meter(420, {StoredRun(1, 98, false), StoredRun(2, 4, true), StoredRun(3, 4, false)});
    CGet6150data sheet;
    std::vector<std::string> rows;
    std::vector<std::string> files;
    int pageIndex = -1, shownWidth = 0;
    // DoModal blocks until the wizard ends, so the whole session is queued beforehand and runs
    // inside its event loop. The values checked later are collected in variables outside the
    // lambda.
    QTimer::singleShot(0, [&] {
        const CancelOnExit cancel{sheet};
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        pageIndex = sheet.GetActiveIndex();
        CDoseMeterRecordsPage* page = Page(sheet, 11);
        ASSERT_TRUE(page && page->m_list);
        shownWidth = page->m_list->header()->sectionSize(0);
        rows = Rows(page->m_list);
        // Rows count from 0, so these are runs 2 and 3. Run 1 is left out to show that the
        // selection decides, not the directory.
        ClickRow(page->m_list, 1);
        ClickRow(page->m_list, 2);
        QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
        // Finish has fetched the runs by the time its click returns. The directory is read here,
        // while the sheet that names it is still in use.
        for (const auto& entry : std::filesystem::directory_iterator(sheet.m_downloadDir))
            files.push_back(entry.path().filename().string());
        // A directory iterator promises no order, so the names are sorted before they are
        // compared.
        std::sort(files.begin(), files.end());
    });
    EXPECT_EQ(sheet.DoModal(), platform::ID_WIZFINISH);
    EXPECT_EQ(pageIndex, 11);
    EXPECT_EQ(shownWidth, 220) << "the run column as wide as set, not stretched over the list";
    // The meter stores years with two digits: 98 becomes 1998 and 4 becomes 2004. The last word is
    // the profile mark.
    EXPECT_EQ(rows, (std::vector<std::string>{"1998-05-06  07:08:00 / 01:02:03 / No",
                                              "2004-05-06  07:08:00 / 01:02:03 / Yes",
                                              "2004-05-06  07:08:00 / 01:02:03 / No"}));
    // Each name is followed by a space, the last one too. The entry "res" lies in the directory
    // but is not in this list.
    EXPECT_EQ(sheet.m_strFileList, "02.D22 03.D22 ");
    EXPECT_EQ(files, (std::vector<std::string>{"02.D22", "03.D22", "res"}));
    const std::vector<PortRequest> opened = factory.Requests();
    ASSERT_FALSE(opened.empty());
    // The last request is the one the transfer used. Port 1 is where Meter attached the simulator.
    EXPECT_EQ(opened.back().baud, 9600);
    EXPECT_EQ(opened.back().stopBits, 2);
    EXPECT_EQ(opened.back().port, 1);
}

TEST_F(DoseMeterWizard, EachRecordPageShowsItsMeter)
{
    const struct {
        int model;
        int page;
        unsigned picture;
    } cases[] = {{420, 11, 732}, {460, 12, 733}};
    for (const auto& c : cases) {
        // A new meter for each model, which also sets the entry the wizard opens on, so the same
        // Next leads to a different page.
        Meter(c.model, {StoredRun(1, 4, false)});
        CGet6150data sheet;
        QTimer::singleShot(0, [&] {
            const CancelOnExit cancel{sheet};
            QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
            EXPECT_EQ(sheet.GetActiveIndex(), c.page);
            EXPECT_TRUE(ShowsPicture(sheet.GetActivePage(), c.picture)) << c.model;
            // Nothing is fetched in this test, so the wizard is left by Cancel and DoModal returns
            // that.
            sheet.PressCancel();
        });
        EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
    }
}

TEST_F(DoseMeterWizard, AFailedRunKeepsThoseBeforeItAndTheNextFinishFetchesTheRest)
{
    DoseRun broken = StoredRun(2, 4, false);
    broken.records[0][158] = 9; // a header the meter's download check refuses
    // The good run comes first, so that something has already been stored when the second one
    // fails.
    Meter(420, {StoredRun(1, 4, false), broken});
    CGet6150data sheet;
    std::vector<bool> selectedAfterFailure;
    std::string listAfterFailure, statusAfterFailure;
    // No real count is -1, so a lambda left early cannot be mistaken for a Finish that fetched
    // nothing.
    int downloadsOnSecondFinish = -1;
    int indexAfterFailure = -1;
    QTimer::singleShot(0, [&] {
        const CancelOnExit cancel{sheet};
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        CDoseMeterRecordsPage* page = Page(sheet, 11);
        ASSERT_TRUE(page);
        ClickRow(page->m_list, 0);
        ClickRow(page->m_list, 1);
        QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
        indexAfterFailure = sheet.GetActiveIndex();
        // The run that was stored has lost its selection and the failed one has kept it. This is
        // how the next Finish knows what is left to fetch.
        for (int i = 0; i < 2; ++i)
            selectedAfterFailure.push_back(page->m_list->topLevelItem(i)->isSelected());
        listAfterFailure = page->m_strFileList;
        {
            // The lock must be gone before Finish is clicked again: the simulator needs the mutex
            // to answer, and the click waits for its answers.
            std::lock_guard lock(sim->mutex);
            sim->runs[1].records[0][158] = 3;
            // Counted from 0 again, so that the figure read below belongs to the second Finish
            // alone.
            sim->downloads = 0;
        }
        QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
        std::lock_guard lock(sim->mutex);
        downloadsOnSecondFinish = sim->downloads;
    });
    EXPECT_EQ(sheet.DoModal(), platform::ID_WIZFINISH);
    EXPECT_EQ(indexAfterFailure, 11);
    EXPECT_EQ(selectedAfterFailure, (std::vector<bool>{false, true}));
    EXPECT_EQ(listAfterFailure, "01.D22 ");
    // One download, for run 2. Two would mean that run 1 was fetched again.
    EXPECT_EQ(downloadsOnSecondFinish, 1);
    // The second Finish adds to the list of the first and does not start a new one.
    EXPECT_EQ(sheet.m_strFileList, "01.D22 02.D22 ");
    std::vector<platform::ScriptedPrompts::Asked> messages;
    // The record may hold other kinds of prompts as well; just the message boxes count here, and
    // the repeated transfer must not have added one.
    for (const auto& asked : prompts.AskedSoFar())
        if (asked.kind == platform::ScriptedPrompts::Kind::Message)
            messages.push_back(asked);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Unable to transfer data:\nChecksum of the received data is invalid.");
    EXPECT_EQ(messages[0].caption, "Communication error");
}

// A wizard that opens on the 8322 opens and wakes its port, then again as it applies the entry.
TEST_F(DoseMeterWizard, OpeningOnADoseMeterOpensItsPortAndAgainForTheEntry)
{
    Meter(420, {StoredRun(1, 4, false)});
    CGet6150data sheet;
    std::size_t openings = 0;
    QTimer::singleShot(0, [&] {
        const CancelOnExit cancel{sheet};
        // Both openings belong to the start of the wizard: they have been made by the time its
        // event loop runs this lambda, before any key or click.
        openings = factory.Requests().size();
        QTest::keyClick(&sheet, Qt::Key_Escape);
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(openings, 2u);
    // A meter that answers is opened twice without the user being told or asked anything.
    EXPECT_TRUE(prompts.AskedSoFar().empty());
}

TEST_F(DoseMeterWizard, AnotherModelIsRefusedAfterOneTry)
{
    Meter(460, {StoredRun(1, 4, false)});
    // Has to come after Meter, which has just chosen the 8323 to suit its 460. Now the wizard
    // expects an 8322 and finds the other model on the line.
    GetMainApp().WriteProfileInt("DataCapture", "LastSLM", 8322, true, false);
    CGet6150data sheet;
    int index = -1;
    int statusReads = 0;
    QTimer::singleShot(0, [&] {
        const CancelOnExit cancel{sheet};
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        index = sheet.GetActiveIndex();
        {
            // Read under the lock and kept in a local variable, so that the count is the one
            // reached by Next, before the wizard is closed.
            std::lock_guard lock(sim->mutex);
            statusReads = sim->statusReads;
        }
        QTest::keyClick(&sheet, Qt::Key_Escape);
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(index, 0);
    // The meter did answer, so there is no point in asking again: a wrong model is refused after
    // one status read.
    EXPECT_EQ(statusReads, 1);
    const auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Invalid Instrument");
}

TEST_F(DoseMeterWizard, ClearingAfterTheTransferIsAskedFirst)
{
    for (int answer : {platform::IDCANCEL, platform::IDOK}) {
        Meter(460, {StoredRun(1, 4, false)});
        // The answer is laid ready before the wizard runs, since the question comes up in the
        // middle of Finish.
        prompts.AnswerMessage(answer);
        CGet6150data sheet;
        QTimer::singleShot(0, [&] {
            const CancelOnExit cancel{sheet};
            QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
            CDoseMeterRecordsPage* page = Page(sheet, 12);
            ASSERT_TRUE(page);
            auto* check = qobject_cast<QCheckBox*>(page->GetDlgItem(1474));
            ASSERT_TRUE(check);
            // The text is compared too, so that the box ticked next is surely the one that asks
            // for deleting.
            EXPECT_EQ(check->text().toStdString(), "Delete profile data after retrieval.");
            QTest::mouseClick(check, Qt::LeftButton);
            ClickRow(page->m_list, 0);
            QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
        });
        // Refusing to clear does not undo the transfer: the wizard ends by Finish and lists the
        // file with either answer.
        EXPECT_EQ(sheet.DoModal(), platform::ID_WIZFINISH) << answer;
        EXPECT_EQ(sheet.m_strFileList, "01.D23 ");
        std::lock_guard lock(sim->mutex);
        // The simulator is new in each round, so its count belongs to this answer: 1 after OK, 0
        // after Cancel.
        EXPECT_EQ(sim->clears, answer == platform::IDOK ? 1 : 0);
        // The prompts are kept over both rounds, so the last one is the question of this round.
        EXPECT_EQ(prompts.AskedSoFar().back().caption, "WARNING!");
    }
}

TEST_F(DoseMeterWizard, EachPageIsLeftByCancelEscapeAndTheCloseButton)
{
    enum class Leave { Cancel, Escape, Close };
    for (Leave leave : {Leave::Cancel, Leave::Escape, Leave::Close}) {
        // Three ways out from two pages make six wizards, each with its own meter. Leaving by the
        // window's close button or by Escape has to give the same result as Cancel.
        for (bool onRecords : {false, true}) {
            Meter(420, {StoredRun(1, 4, false)});
            CGet6150data sheet;
            QTimer::singleShot(0, [&] {
                const CancelOnExit cancel{sheet};
                if (onRecords)
                    QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
                if (leave == Leave::Cancel)
                    QTest::mouseClick(sheet.Button(platform::IDCANCEL), Qt::LeftButton);
                else if (leave == Leave::Escape)
                    QTest::keyClick(&sheet, Qt::Key_Escape);
                else
                    sheet.close();
            });
            EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL) << static_cast<int>(leave) << onRecords;
        }
    }
}

TEST_F(DoseMeterWizard, ASilentMeterKeepsTheInstrumentPage)
{
    Meter(420, {StoredRun(1, 4, false)});
    {
        std::lock_guard lock(sim->mutex);
        // Set before the sheet is built, because the wizard already talks to the meter while it
        // opens.
        sim->silent = true;
    }
    CGet6150data sheet;
    int index = -1;
    QTimer::singleShot(0, [&] {
        const CancelOnExit cancel{sheet};
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        index = sheet.GetActiveIndex();
        sheet.PressCancel();
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(index, 0);
    const auto asked = prompts.AskedSoFar();
    // There may be more than one message, as the port is tried at the start and again on Next. The
    // last one is compared.
    ASSERT_FALSE(asked.empty());
    // The sentence is 33 characters long; what follows it in the message is not checked here.
    EXPECT_EQ(asked.back().text.substr(0, 33), "No communication with Dose Meter.");
}

TEST_F(DoseMeterWizard, AMeterWithoutADirectoryKeepsTheInstrumentPage)
{
    std::vector<DoseRun> sixteen;
    // Sixteen runs fill a directory, so a status that counts 17 contradicts it whatever the
    // directory itself says.
    for (int run = 1; run <= 16; ++run)
        sixteen.push_back(StoredRun(run, 4, false));
    struct Case {
        int model;
        bool runs;
        const char* message; // 8323: the box; 8322: none, the page's status text
        // -1 leaves the simulator's own count alone. With 17, the sixteen runs are stored and the
        // status is made to report one more.
        int counted = -1;    // the runs the status counts, when not those stored
    } cases[] = {{420, true, ""},
                 {460, false, "No data available."},
                 {460, true, "No data available."},
                 // A whole directory of 16 runs, counted 17 by the status: more than a directory holds.
                 {460, true, "No data available.", 17},
                 {420, true, "", 17}};
    for (const Case& c : cases) {
        // Three kinds of store: empty, the full sixteen where the count is changed, or a single
        // run whose directory entry is spoiled below.
        Meter(c.model, !c.runs         ? std::vector<DoseRun>{}
                       : c.counted > 0 ? sixteen
                                       : std::vector<DoseRun>{StoredRun(1, 4, false)});
        if (c.counted > 0) {
            std::lock_guard lock(sim->mutex);
            sim->runCountOverride = c.counted;
        } else if (c.runs) {
            std::lock_guard lock(sim->mutex);
            sim->directoryPokes = {{11, 0}}; // run number 0: the directory is refused
        }
        // The prompts add up over the cases, so this marks where the messages of the present case
        // begin.
        const std::size_t askedBefore = prompts.AskedSoFar().size();
        CGet6150data sheet;
        int index = -1;
        std::string status;
        QTimer::singleShot(0, [&] {
            const CancelOnExit cancel{sheet};
            QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
            index = sheet.GetActiveIndex();
            // The records page was never turned to, yet its status text has been set and can be
            // read from the hidden page.
            status = sheet.GetPage(c.model == 420 ? 11 : 12)->GetDlgItemText(1206).toStdString();
            QTest::mouseClick(sheet.Button(platform::IDCANCEL), Qt::LeftButton);
        });
        EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
        EXPECT_EQ(index, 0) << c.model << c.runs << c.counted;
        std::vector<std::string> messages;
        const auto asked = prompts.AskedSoFar();
        for (std::size_t i = askedBefore; i < asked.size(); ++i)
            if (asked[i].kind == platform::ScriptedPrompts::Kind::Message)
                messages.push_back(asked[i].text);
        if (c.model == 420) {
            // The two models report the same trouble differently: the 8322 writes it on its page
            // with no box, the 8323 shows exactly one box.
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(status, "Unable to load dir from dose meter.\nPlease check connection and try again.");
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.runs;
        }
    }
}

TEST_F(DoseMeterWizard, Screenshots)
{
    const char* folder = std::getenv("PHONARA_SHOTS_DIR");
    // Without a folder there is nowhere to write the pictures, so the test counts as skipped, not
    // as passed.
    if (!folder)
        GTEST_SKIP() << "PHONARA_SHOTS_DIR is not set";
    Meter(460, {StoredRun(1, 98, false), StoredRun(2, 4, true)});
    CGet6150data sheet;
    QTimer::singleShot(0, [&] {
        const CancelOnExit cancel{sheet};
        // Taken before Next, while the instrument page is still the one shown.
        sheet.grab().save(QString(folder) + "/dose_meter_instrument_page.png");
        QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
        // A selected row, so that the second picture also shows what a selection looks like.
        ClickRow(Page(sheet, 12)->m_list, 1);
        sheet.grab().save(QString(folder) + "/dose_meter_8323_runs.png");
        sheet.PressCancel();
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
}

// The window's title: the first page's own ("Insert New Measurement (via RS 232C)") whenever it is
// shown, the 6105 and 8310 pages' own titles, and on the 8322 page the first page's again, however
// the user went back and forth.
TEST_F(DoseMeterWizard, TheTitleIsTheFirstPagesOwnButWhereAPageSetsItsOwn)
{
    // The 6105 and 8310 pages visited below are reached by roads that SetUp does not install.
    RegisterMeterRoads();
    Meter(420, {StoredRun(1, 4, false)});
    CGet6150data sheet;
    std::vector<std::string> titles;
    QTimer::singleShot(0, [&] {
        const CancelOnExit cancel{sheet};
        auto* box = qobject_cast<QComboBox*>(sheet.m_page1.GetDlgItem(1258));
        ASSERT_TRUE(box);
        // Adds the title of the moment to the list, so the order of these calls is the order of
        // the titles expected at the end.
        auto title = [&] { titles.push_back(sheet.windowTitle().toStdString()); };
        // -ÖST, 6104, 6105, 6117, 6118, 6119, 6150, 8310, 8322, 8323.
        auto choose = [&](int entry) {
            box->setFocus();
            // Home goes to the first entry, so the number of Down presses does not depend on what
            // was chosen before: 2 presses reach 6105, 7 reach 8310 and 8 reach 8322.
            QTest::keyClick(box, Qt::Key_Home);
            for (int i = 0; i < entry; ++i)
                QTest::keyClick(box, Qt::Key_Down);
            ASSERT_EQ(box->currentIndex(), entry);
        };
        auto next = [&] { QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton); };
        auto back = [&] { QTest::mouseClick(sheet.Button(platform::ID_WIZBACK), Qt::LeftButton); };
        title();
        choose(2);
        next();
        // Makes sure the right page is open before its title is noted; otherwise a wrong title
        // could just mean a wrong page.
        ASSERT_EQ(sheet.GetActivePage()->GetTemplateId(), 350u);
        title();
        back();
        title();
        choose(7);
        next();
        ASSERT_EQ(sheet.GetActivePage()->GetTemplateId(), 352u);
        title();
        back();
        title();
        choose(8);
        next();
        ASSERT_EQ(sheet.GetActiveIndex(), 11);
        title();
        back();
        title();
        sheet.PressCancel();
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
    const std::string first = "Insert New Measurement (via RS 232C)";
    // Seven titles: the start, then going to a page and back for 6105, 8310 and 8322. The last
    // three are alike because the 8322 page sets no title of its own.
    EXPECT_EQ(titles, (std::vector<std::string>{first, "Transfer data from 6105", first,
                                                "Transfer data from 8310", first, first, first}));
}
