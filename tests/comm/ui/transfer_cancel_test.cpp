// Cancel in the progress box of a transfer whose instrument keeps the program waiting: each meter
// simulated on a pseudo-terminal, the transfer on its worker thread, the box clicked as a user clicks
// it. The wait ends at once, the meter still gets its own stop, and on a line gone silent the cancel
// still ends within about a second.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_app.h"
#include "comm/analyser6150.h"
#include "comm/dose_meter.h"
#include "comm/meter6105.h"
#include "comm/meter8310.h"
#include "comm/ui/dose_meter_pages.h"
#include "comm/ui/get6150data.h"
#include "comm/ui/meter_pages.h"
#include "comm/ui/transfer_worker.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/qt/qt_prompts.h"
#include "tests/comm/analyser_sim/analyser_sim.h"
#include "tests/comm/sim/dose_meter_sim.h"
#include "tests/support/wait_for.h"
#include "tests/comm/sim/printing_pty_sims.h"
#include "tests/comm/sim/pty.h"

namespace {

std::string ReadCancelFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program's own progress box; the messages are noted in place of being shown, and questions are
// answered Yes.
struct CancelNotingPrompts : platform::QtPrompts {
    std::vector<std::pair<std::string, std::string>> messages; // caption, text
    std::function<void(const std::string& text)> onMessage;    // called as each message comes
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override
    {
        messages.emplace_back(caption, text);
        if (onMessage)
            onMessage(text);
        return (style & 0xF) == platform::MB_YESNO ? platform::IDYES : platform::IDOK;
    }
    bool Shown(const std::string& part) const
    {
        return std::any_of(messages.begin(), messages.end(), [&](const auto& m) {
            return m.first.find(part) != std::string::npos || m.second.find(part) != std::string::npos;
        });
    }
};

QProgressDialog* ShownProgress()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QProgressDialog*>(top); box && box->isVisible())
            return box;
        for (QProgressDialog* box : top->findChildren<QProgressDialog*>())
            if (box->isVisible())
                return box;
    }
    return nullptr;
}

// How the progress boxes of a transfer were shown: the box seen last, and how often a box was
// shown, hidden and painted.
struct ProgressWatch : QObject {
    QPointer<QProgressDialog> box;
    int shows = 0, hides = 0, paints = 0;
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(target);
        auto* shown = widget ? qobject_cast<QProgressDialog*>(widget->window()) : nullptr;
        if (!shown)
            return false;
        box = shown;
        if (event->type() == QEvent::Paint)
            ++paints;
        else if (widget == shown && event->type() == QEvent::Show)
            ++shows;
        else if (widget == shown && event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
};

void ClearSettings()
{
    for (const char* section : {"ASK6150", "ASK6105", "ASK8310", "Modem", "SiteList", "RS-232"})
        GetMainApp().WriteProfileString(section, nullptr, nullptr, true, false);
}

// Runs work as the wizard does; once a progress box shows and ready() says the meter is busy, the
// line goes silent when asked and the box's Cancel is clicked. What the click saw.
struct CancelRun {
    bool clicked = false;
    std::uint32_t clickedAt = 0; // on the pinned clock
    qint64 realAfterClick = -1;  // ms of real time from the click to the end of the work
};
CancelRun RunAndCancel(platform::ManualClock& clock, const std::function<bool()>& ready, Simulator* silence,
                       const std::function<void()>& work)
{
    CancelRun run;
    QElapsedTimer sinceClick;
    std::function<void()> watch = [&] {
        QProgressDialog* box = ShownProgress();
        if (box && ready()) {
            if (auto* cancel = box->findChild<QPushButton*>()) {
                if (silence)
                    silence->mute = true;
                run.clickedAt = clock.TickCount();
                sinceClick.start();
                run.clicked = true;
                QTest::mouseClick(cancel, Qt::LeftButton);
                return;
            }
        }
        QTimer::singleShot(10, watch);
    };
    QTimer::singleShot(10, watch);
    RunTransferWork(work);
    run.realAfterClick = sinceClick.isValid() ? sinceClick.elapsed() : -1;
    return run;
}

// The analyser on a pseudo-terminal, connected, with one long file to fetch.
struct AnalyserCancel : ::testing::Test {
    void SetUp() override
    {
        ClearSettings();
        factory.Attach(1, sim.SlavePath(), sim.Lines());
        {
            std::lock_guard lock(sim.mutex);
            for (const char* folder : {"C:\\", "C:\\DATA", "C:\\DATA\\MEAS1"})
                sim.engine.folders[folder];
            sim.engine.frameLength = 400;
            sim.engine.AddFile("C:\\DATA\\MEAS1", "A.S1", std::string(20000, 'q'));
        }
        session.downloadDir = platform::MakeTempFolder("cancel-download");
    }
    void TearDown() override
    {
        comm6150::ClosePort(session);
        std::error_code ec;
        std::filesystem::remove_all(session.downloadDir, ec);
    }
    platform::ManualClock clock{5000};
    platform::ScopedClock pinned{clock};
    CancelNotingPrompts prompts;
    platform::ScopedPrompts installed{prompts};
    PtyPortFactory factory;
    AnalyserPtySim sim;
    C6150Session session;
};

} // namespace

// The analyser was measuring: the user let the connection stop it, and "Autostart" restarts it.
// Cancel ends the stalled fetch at once; the analyser still gets the restart and the end of framing,
// and only then is the port closed.
TEST_F(AnalyserCancel, CancelStopsAStalledTransferAtOnceAndTheAnalyserGetsItsStop)
{
    GetMainApp().WriteProfileInt("ASK6150", "Autostart", 2, true, false);
    {
        std::lock_guard lock(sim.mutex);
        sim.engine.measuring = true;
    }
    ASSERT_EQ(comm6150::Connect6150(session), ":SE:M_PAT \"C:\\DATA\\MEAS1\"\n");
    ASSERT_TRUE(prompts.Shown(comm6150::Text(699)));
    int base = 0;
    std::size_t receivedBefore = 0;
    {
        std::lock_guard lock(sim.mutex);
        sim.framesBeforeSilence = 10;
        base = sim.acknowledged;
        receivedBefore = sim.engine.received.size();
        ASSERT_FALSE(sim.engine.measuring);
    }
    // A silent instrument is waited for in real time, as long as each wait lasts: only Cancel ends
    // the wait early.
    clock.SetRealGrace(1500);
    const std::filesystem::path local = session.downloadDir / "A.S1";
    comm6150::FileAnswer answer = comm6150::FileAnswer::Block;
    // Once the instrument has gone silent (a moment after its last frame).
    const CancelRun run = RunAndCancel(
        clock,
        [&] {
            std::lock_guard lock(sim.mutex);
            return sim.acknowledged >= base + 10;
        },
        nullptr,
        [&] {
            answer = comm6150::SendFileCommand(session, ":SY:F_M:CO? \"A.S1\"", local);
            comm6150::EndTransfer(session, false);
        });

    ASSERT_TRUE(run.clicked) << "the progress box never showed the stall";
    EXPECT_EQ(answer, comm6150::FileAnswer::Failed);
    // At once: not one more wait for the silent instrument, on the clock or in real time.
    EXPECT_LT(clock.TickCount() - run.clickedAt, 1500u);
    EXPECT_LT(run.realAfterClick, 1000);
    // Nothing half-written is kept, and the user is told it was cancelled, not that it failed.
    ASSERT_NE(session.channel, nullptr);
    EXPECT_TRUE(session.channel->IsCancelled());
    EXPECT_EQ(ReadCancelFile(local), "FAIL");
    EXPECT_TRUE(prompts.Shown("The transfer was cancelled: \"A.S1\" was not kept."));
    EXPECT_FALSE(prompts.Shown("Communication Error"));
    // The restart goes as at the end of any transfer ("Autostart" 2: without a question), and is sent
    // with the end of framing.
    EXPECT_FALSE(prompts.Shown(comm6150::Text(700)));
    // The end of framing is the last line written: the analyser reads and answers it in its own time.
    ASSERT_TRUE(testenv::WaitFor([&] { return sim.Quiet(); }));
    std::lock_guard lock(sim.mutex);
    const std::vector<std::string> after(sim.engine.received.begin() + static_cast<long>(receivedBefore),
                                         sim.engine.received.end());
    EXPECT_NE(std::find(after.begin(), after.end(), ":M:R_S\n"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), ":SY:R:R OFF\n"), after.end());
    EXPECT_TRUE(sim.engine.restarted);
    EXPECT_FALSE(sim.engine.framed);
}

// Cancel in the middle of a fetch on Finish, on an analyser that has stopped sending: the first byte
// it gets after the click is the 13 that ends the copy, before any box shows; then the transfer ends
// as any transfer does (the restart as "Autostart" says, asked first where it asks, however long the
// user takes to answer, and the end of framing); the note that the file was not kept comes last.
TEST_F(AnalyserCancel, ACancelledFetchSends13FirstAndEndsTheTransferBeforeTheNote)
{
    clock.SetRealGrace(1500);
    for (const int autostart : {2, 1}) {
        SCOPED_TRACE("Autostart " + std::to_string(autostart));
        GetMainApp().WriteProfileInt("ASK6150", "Autostart", autostart, true, false);
        prompts.messages.clear();
        {
            std::lock_guard lock(sim.mutex);
            sim.framesBeforeSilence = -1;
        }
        ASSERT_EQ(comm6150::Connect6150(session), ":SE:M_PAT \"C:\\DATA\\MEAS1\"\n");
        int base = 0;
        {
            std::lock_guard lock(sim.mutex);
            sim.framesBeforeSilence = 10;
            base = sim.acknowledged;
        }
        // What the analyser had received when the click came, and when each box showed.
        std::size_t atClick = 0;
        std::vector<std::pair<std::string, std::string>> boxes; // text, bytes received since the click
        // The user takes half a minute over the restart question: the stop's waits still have their time.
        prompts.onMessage = [&](const std::string& text) {
            boxes.emplace_back(text, sim.Received().substr(atClick));
            if (text == comm6150::Text(700))
                clock.Advance(30000);
        };
        const std::filesystem::path local = session.downloadDir / "A.S1";
        const CancelRun run = RunAndCancel(
            clock,
            [&] {
                std::lock_guard lock(sim.mutex);
                if (sim.acknowledged < base + 10)
                    return false;
                atClick = sim.Received().size();
                return true;
            },
            nullptr,
            [&] {
                const comm6150::TransferReport report = comm6150::FetchItems(
                    session, {comm6150::ListItem{"A.S1", "", "", 0, 1}}, "C:\\DATA\\MEAS1", false, false, {});
                EXPECT_TRUE(report.failed);
                EXPECT_EQ(report.fileList, "");
                comm6150::EndTransfer(session, false);
            });
        prompts.onMessage = nullptr;
        ASSERT_TRUE(run.clicked);
        EXPECT_FALSE(std::filesystem::exists(local)) << "a file of a cancelled copy is kept";
        const std::string sent = sim.ReceivedAtLeast(atClick + 1).substr(atClick);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0], '\r');
        const std::size_t restart = sent.find(":M:R_S\n"), off = sent.find(":SY:R:R OFF\n");
        EXPECT_NE(restart, std::string::npos);
        EXPECT_NE(off, std::string::npos);
        EXPECT_LT(restart, off);
        // Boxes: the restart question (where "Autostart" asks) after the 13 and before the restart,
        // the note last, after the end of framing.
        std::vector<std::pair<std::string, std::string>> expected;
        if (autostart == 1)
            expected.emplace_back(comm6150::Text(700), "\r");
        expected.emplace_back("The transfer was cancelled: \"A.S1\" was not kept.", sent.substr(0, off + 12));
        ASSERT_EQ(boxes.size(), expected.size());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].first, expected[i].first);
            EXPECT_EQ(boxes[i].second.substr(0, expected[i].second.size()), expected[i].second);
        }
        if (autostart == 1) {
            EXPECT_EQ(boxes[0].second.find(":M:R_S"), std::string::npos);
        }
        comm6150::ClosePort(session);
    }
}

// The line dies altogether (no echo, no answer): the stop is tried with short waits, and the cancel
// still ends within about a second.
TEST_F(AnalyserCancel, OnASilentLineTheStopWaitsOnlyBriefly)
{
    GetMainApp().WriteProfileInt("ASK6150", "Autostart", 1, true, false);
    ASSERT_EQ(comm6150::Connect6150(session), ":SE:M_PAT \"C:\\DATA\\MEAS1\"\n");
    int base = 0;
    {
        std::lock_guard lock(sim.mutex);
        sim.framesBeforeSilence = 10;
        base = sim.acknowledged;
    }
    clock.SetRealGrace(3000);
    const std::filesystem::path local = session.downloadDir / "A.S1";
    const CancelRun run = RunAndCancel(
        clock,
        [&] {
            std::lock_guard lock(sim.mutex);
            return sim.acknowledged >= base + 10;
        },
        &sim,
        [&] {
            comm6150::SendFileCommand(session, ":SY:F_M:CO? \"A.S1\"", local);
            comm6150::EndTransfer(session, false);
        });
    ASSERT_TRUE(run.clicked);
    EXPECT_LT(run.realAfterClick, 1000);
    EXPECT_LT(clock.TickCount() - run.clickedAt, 1000u);
    EXPECT_EQ(ReadCancelFile(local), "FAIL");
    EXPECT_FALSE(prompts.Shown("Communication Error"));
}

// The 6105 prints its logged listing until it gets a byte 3. Cancel in the listing's progress box
// ends the wait at once and still sends that byte, on a listening line and on one gone silent; no
// error box reports the cancel.
TEST(MeterCancel, The6105GetsItsByte3AfterCancel)
{
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent line" : "listening line");
        ClearSettings();
        platform::ManualClock clock{5000};
        platform::ScopedClock pinned{clock};
        clock.SetRealGrace(3000);
        CancelNotingPrompts prompts;
        platform::ScopedPrompts installed{prompts};
        PtyPortFactory factory;
        Meter6105PtySim sim;
        factory.Attach(1, sim.SlavePath(), sim.Lines());
        C6150Session session;
        session.downloadDir = platform::MakeTempFolder("cancel-6105");
        int result = -1;
        const CancelRun run = RunAndCancel(
            clock, [&] { return sim.printed() >= 20; }, silent ? &sim : nullptr,
            [&] {
                result = meter6105::Download6105(session, "PRINT L_R", session.downloadDir / "6105.L_R");
            });
        ASSERT_TRUE(run.clicked) << "the listing's progress box never showed";
        EXPECT_EQ(result, 0);
        EXPECT_LT(run.realAfterClick, 1000);
        EXPECT_LT(clock.TickCount() - run.clickedAt, 1000u);
        // The byte reaches the meter (the muted one takes it without answering to it).
        auto byte3AfterListing = [&] {
            const std::string bytes = sim.Received();
            const std::size_t listing = bytes.find("Print L_R");
            return listing != std::string::npos && bytes.find('\x03', listing) != std::string::npos;
        };
        for (int i = 0; i < 2000 && !byte3AfterListing(); ++i)
            QTest::qWait(1);
        EXPECT_TRUE(byte3AfterListing());
        if (!silent) {
            const std::vector<std::string> received = sim.Received6105();
            const auto listing = std::find(received.begin(), received.end(), "Print L_R");
            ASSERT_NE(listing, received.end());
            for (int i = 0; i < 2000 && sim.Received6105().back() != "^C"; ++i)
                QTest::qWait(1);
            EXPECT_EQ(sim.Received6105().back(), "^C");
        }
        EXPECT_FALSE(prompts.Shown("Communication Error"));
        comm6150::ClosePort(session);
        std::error_code ec;
        std::filesystem::remove_all(session.downloadDir, ec);
    }
}

// A 6105 whose logged listing takes its time, fetched through the wizard: the listing's progress box
// stays shown and painted from its first line on, also once the lines outrun the range it expects,
// and its Cancel (a click or Escape) stops the listing. The meter gets its byte 3 and never "off",
// and the wizard stays on its page with nothing to import.
TEST(MeterCancel, The6105ListingShowsOneSteadyBoxWhoseCancelStopsIt)
{
    // A logging rate of 0: the range expects no samples (0 to 10), so the sample lines run past its end.
    const std::vector<std::string> head = {"6105 LOGGED RESULTS",
                                           "\"05 Jan 2001\", 10:20:30",
                                           "--",
                                           "\"0\",\"s\"",
                                           "\"FAST\"",
                                           "FILTER:A-WEIGH,PEAK:C",
                                           "\"30-100dB\"",
                                           "--",
                                           "\"TIME\",\"LAeq\",\"LAFmax\",\"LAFmin\"",
                                           "--"};
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "click on Cancel");
        ClearSettings();
        GetMainApp().WriteProfileInt("DataCapture", "LastSLM", 6105, true, false);
        RegisterMeterRoads();
        platform::ManualClock clock{5000};
        platform::ScopedClock pinned{clock};
        // Each line is waited for as long as it takes to come: only the meter or Cancel ends the listing.
        clock.SetRealGrace(60'000);
        CancelNotingPrompts prompts;
        platform::ScopedPrompts installed{prompts};
        PtyPortFactory factory;
        Meter6105PtySim sim(head, 1000);
        factory.Attach(1, sim.SlavePath(), sim.Lines());
        ProgressWatch watch;
        CGet6150data sheet;
        int hidesBeforeCancel = -1, paintsBeforeCancel = -1;
        bool shownAtCancel = false;
        // Once the listing has passed the end of the box's range.
        std::function<void()> cancelWhenPastTheEnd = [&] {
            QProgressDialog* box = watch.box;
            if (!box ||
                (watch.hides == 0 && !(box->maximum() == 10 && box->value() == 10 && sim.printed() > 20))) {
                QTimer::singleShot(5, cancelWhenPastTheEnd);
                return;
            }
            hidesBeforeCancel = watch.hides;
            paintsBeforeCancel = watch.paints;
            shownAtCancel = box->isVisible();
            if (escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
        };
        unsigned pageAfterFinish = 0;
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
            ASSERT_EQ(sheet.GetActivePage()->GetTemplateId(), 350u);
            QTimer::singleShot(5, cancelWhenPastTheEnd);
            QTest::mouseClick(sheet.Button(platform::ID_WIZFINISH), Qt::LeftButton);
            pageAfterFinish = sheet.isVisible() ? sheet.GetActivePage()->GetTemplateId() : 0;
            QTest::mouseClick(sheet.Button(platform::IDCANCEL), Qt::LeftButton);
        });
        EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
        EXPECT_TRUE(shownAtCancel);
        EXPECT_EQ(hidesBeforeCancel, 0) << "the box was hidden while the listing went on";
        EXPECT_EQ(watch.shows, 1);
        EXPECT_GT(paintsBeforeCancel, 0);
        // The page stays, with nothing to import.
        EXPECT_EQ(pageAfterFinish, 350u);
        EXPECT_EQ(sheet.m_strFileList, "");
        // What the meter got after its listing began, once the byte sent last has reached it.
        auto afterListing = [&] {
            const std::vector<std::string> received = sim.Received6105();
            const auto listing = std::find(received.begin(), received.end(), "Print L_R");
            return listing == received.end() ? std::vector<std::string>{"(no listing)"}
                                             : std::vector<std::string>(listing + 1, received.end());
        };
        // However loaded the machine, the byte comes: waited for without a time of its own.
        QElapsedTimer waited;
        waited.start();
        while (afterListing().empty() && waited.elapsed() < 120'000)
            QTest::qWait(5);
        EXPECT_EQ(afterListing(), std::vector<std::string>{"^C"});
        EXPECT_LT(sim.printed(), 1000 + static_cast<int>(head.size()));
        EXPECT_FALSE(prompts.Shown("Communication Error"));
    }
}

// The prompts above, telling whether the routine still holds its transfer box open (it closes the box by
// ending it).
struct BoxKeepingPrompts : CancelNotingPrompts {
    bool boxOpen = false;
    struct Kept : platform::Progress {
        std::unique_ptr<platform::Progress> box;
        bool* open;
        Kept(std::unique_ptr<platform::Progress> shown, bool* flag) : box(std::move(shown)), open(flag)
        {
            *open = true;
        }
        ~Kept() override
        {
            box.reset();
            *open = false;
        }
        void SetText(const std::string& text) override { box->SetText(text); }
        void SetRange(std::int32_t lower, std::int32_t upper) override { box->SetRange(lower, upper); }
        void SetPosition(std::int32_t position) override { box->SetPosition(position); }
        bool IsCancelled() override { return box->IsCancelled(); }
        void SetTransferPosition(std::int32_t position, std::int32_t retransmissions) override
        {
            box->SetTransferPosition(position, retransmissions);
        }
        bool CallOnCancel(std::function<void()> handler) override
        {
            return box->CallOnCancel(std::move(handler));
        }
    };
    std::unique_ptr<platform::Progress> BeginTransferProgress(const std::string& text,
                                                              bool cancellable) override
    {
        return std::make_unique<Kept>(CancelNotingPrompts::BeginTransferProgress(text, cancellable),
                                      &boxOpen);
    }
};

// The 8310 sends its dump until a break stops it. Cancel ends the wait at once, the break still goes
// out, and the cancel is said as the meter's transfer says it.
TEST(MeterCancel, The8310GetsItsBreakAfterCancel)
{
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent line" : "listening line");
        ClearSettings();
        platform::ManualClock clock{5000};
        platform::ScopedClock pinned{clock};
        clock.SetRealGrace(3000);
        BoxKeepingPrompts prompts;
        platform::ScopedPrompts installed{prompts};
        PtyPortFactory factory;
        Meter8310PtySim sim;
        factory.Attach(1, sim.SlavePath(), sim.Lines());
        C6150Session session;
        session.downloadDir = platform::MakeTempFolder("cancel-8310");
        bool ok = true;
        // The message comes after the break and before the routine closes its box and its log.
        std::size_t breaksAtMessage = 0;
        bool logAtMessage = true, boxAtMessage = false;
        prompts.onMessage = [&](const std::string& text) {
            if (text != comm6150::Text(712))
                return;
            breaksAtMessage = sim.Lines()->Breaks().size();
            logAtMessage = std::filesystem::exists(session.downloadDir / "8310.log");
            boxAtMessage = prompts.boxOpen;
        };
        const CancelRun run = RunAndCancel(
            clock, [&] { return sim.linesSent() >= 20; }, silent ? &sim : nullptr,
            [&] { ok = meter8310::Download8310(session, session.downloadDir / "8310.DSE"); });
        prompts.onMessage = nullptr;
        ASSERT_TRUE(run.clicked) << "the dump's progress box never showed";
        EXPECT_FALSE(ok);
        EXPECT_LT(run.realAfterClick, 1000);
        EXPECT_EQ(sim.Lines()->Breaks(), (std::vector<int>{300, 300, 300}));
        EXPECT_TRUE(prompts.Shown(comm6150::Text(712)));
        EXPECT_EQ(breaksAtMessage, 3u);
        EXPECT_FALSE(logAtMessage);
        // The routine closes its progress box only after the message, and before it returns.
        EXPECT_TRUE(boxAtMessage);
        EXPECT_FALSE(prompts.boxOpen);
        EXPECT_EQ(ShownProgress(), nullptr);
        EXPECT_TRUE(std::filesystem::exists(session.downloadDir / "8310.log"));
        EXPECT_FALSE(prompts.Shown("Communication Error"));
        comm6150::ClosePort(session);
        std::error_code ec;
        std::filesystem::remove_all(session.downloadDir, ec);
    }
}

// A dose meter's run download waits for a block that does not come. Cancel in its progress box ends
// the wait at once, the meter still gets the close block that ends its protocol (a muted line takes
// it without answering), no part of the run is kept, and nothing reports the cancel as a failure.
TEST(MeterCancel, TheDoseMeterGetsItsCloseAfterCancel)
{
    C832XCommandBlock closeBlock;
    closeBlock.SetCommand(C832XCommandBlock::CloseProtocol);
    closeBlock.UpdateChecksum();
    const std::string close(closeBlock.Raw().begin(), closeBlock.Raw().end());
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent line" : "listening line");
        ClearSettings();
        GetMainApp().WriteProfileString("ASK832x", nullptr, nullptr, true, false);
        platform::ManualClock clock{5000};
        platform::ScopedClock pinned{clock};
        clock.SetRealGrace(60'000);
        CancelNotingPrompts prompts;
        platform::ScopedPrompts installed{prompts};
        PtyPortFactory factory;
        DoseMeterSim sim;
        {
            std::lock_guard lock(sim.mutex);
            DoseRun run;
            run.records = {DoseHeaderRecord(), DoseHeaderRecord(), DoseHeaderRecord()};
            sim.runs = {run};
            sim.silentAfterBlocks = 1;
        }
        factory.Attach(1, sim.SlavePath(), sim.Lines());
        const std::filesystem::path folder = platform::MakeTempFolder("cancel-832x");
        std::unique_ptr<RS232> port(CreateWindows32Port(1, 9600, 'N', 8, 2, 1, 1, 0, 0, 1));
        ASSERT_TRUE(port && port->ErrorStatus() == 0);
        int result = 0;
        std::size_t before = 0;
        const CancelRun run = RunAndCancel(
            clock,
            [&] {
                std::lock_guard lock(sim.mutex);
                if (sim.replies != "\xA1")
                    return false;
                before = sim.Received().size();
                return true;
            },
            silent ? &sim : nullptr,
            [&] {
                C832XProtocol protocol;
                protocol.Attach(port.get());
                result = protocol.DownloadRun(1, (folder / ".D22").string());
            });
        ASSERT_TRUE(run.clicked) << "the download's progress box never showed";
        EXPECT_LT(result, 0);
        EXPECT_LT(run.realAfterClick, 1000);
        EXPECT_LT(clock.TickCount() - run.clickedAt, 1000u);
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        const std::string received = sim.ReceivedAtLeast(before + close.size());
        EXPECT_EQ(received.substr(before), close);
        if (!silent) {
            for (int i = 0; i < 2000 &&
                            [&] {
                                std::lock_guard lock(sim.mutex);
                                return sim.closes < 1;
                            }();
                 ++i)
                QTest::qWait(1);
            std::lock_guard lock(sim.mutex);
            EXPECT_EQ(sim.closes, 1) << "the meter never took the close";
        }
        EXPECT_TRUE(prompts.messages.empty());
        port.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
}

// Cancel in the dial-up's status box while the modem waits for the carrier: the connection ends as
// the user asked, and no error box reports the cancel as a failure.
TEST(DialUpCancel, NoErrorBoxForADialThatWasCancelled)
{
    ClearSettings();
    GetMainApp().WriteProfileString("SiteList", "Home", "9\\5551234", true, false);
    platform::ManualClock clock{5000};
    platform::ScopedClock pinned{clock};
    clock.SetRealGrace(100);
    CancelNotingPrompts prompts;
    platform::ScopedPrompts installed{prompts};
    AnalyserSim sim;
    const comm6150::ChannelOpener previous = comm6150::SetChannelOpener([&](int, std::int32_t) {
        auto channel = std::make_unique<FakeAnalyserChannel>(sim, clock);
        channel->rawAnswers = {"ATZ\r\r\nOK\r", "ATS7?\r\n050\r\nOK\r\n", "\r"};
        channel->dcd = false; // the carrier never comes
        return channel;
    });
    C6150Session session;
    session.dialUp = true;
    session.siteName = "Home";
    std::string answer;
    const CancelRun run = RunAndCancel(
        clock, [] { return true; }, nullptr, [&] { answer = comm6150::Connect6150(session); });
    comm6150::SetChannelOpener(previous);
    ASSERT_TRUE(run.clicked);
    EXPECT_EQ(answer, "FAIL");
    EXPECT_FALSE(prompts.Shown("Communication Error"))
        << (prompts.messages.empty() ? "" : prompts.messages.back().second);
    comm6150::ClosePort(session);
}

namespace {
// A pinned clock that can be held: while held, every wait (for bytes, or a sleep) lasts until it is
// let go, so that work waiting on a silent line stays in its wait as long as a test needs (at most
// 20 s of real time: work that holds the window thread itself cannot hang the test).
struct HeldClock : platform::ManualClock {
    using ManualClock::ManualClock;
    std::atomic<bool> held{false};
    std::atomic<int> waits{0}; // waits begun while held
    bool WaitFor(std::uint32_t milliseconds, const std::function<bool(std::uint32_t)>& poll) override
    {
        for (QElapsedTimer since = Hold(); Holding(since);)
            if (poll(5))
                return true;
        return ManualClock::WaitFor(milliseconds, poll);
    }
    void Sleep(std::uint32_t milliseconds) override
    {
        for (QElapsedTimer since = Hold(); Holding(since);)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Advance(milliseconds);
    }

private:
    QElapsedTimer Hold()
    {
        if (held)
            ++waits;
        QElapsedTimer since;
        since.start();
        return since;
    }
    bool Holding(const QElapsedTimer& since)
    {
        if (held && since.elapsed() >= 20000)
            held = false;
        return held;
    }
};

// Paint events of the widgets of one window.
struct PaintCount : QObject {
    explicit PaintCount(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(target);
        if (event->type() == QEvent::Paint && widget && widget->window() == m_window)
            ++paints;
        return false;
    }
    int paints = 0;

private:
    QWidget* m_window;
};
} // namespace

// The instrument page's Next waits a long time on a silent line (the 6118's wake-up and echoes, the
// 8322's model checks). Meanwhile the wizard keeps painting under the wait cursor, and takes neither
// its Cancel button nor Escape.
TEST(WaitingPages, TheWizardPaintsUnderTheWaitCursorAndTakesNoInput)
{
    for (const int model : {6118, 8322}) {
        SCOPED_TRACE(model);
        ClearSettings();
        for (const char* section : {"ASK6118", "ASK8322", "ASK832x"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, true, false);
        GetMainApp().WriteProfileInt("DataCapture", "LastSLM", model, true, false);
        RegisterMeterRoads();
        InstallDoseMeterPages();
        HeldClock clock{5000};
        platform::ScopedClock pinned{clock};
        CancelNotingPrompts prompts;
        platform::ScopedPrompts installed{prompts};
        PtyPair line; // nobody at the far end
        PtyPortFactory factory;
        factory.Attach(1, line.SlavePath(), std::make_shared<SideChannel>());
        CGet6150data sheet;
        PaintCount painted(&sheet);
        bool waitCursor = false, repainted = false, openAfterInput = false;
        std::function<void()> whileWaiting = [&] {
            if (clock.waits == 0) {
                QTimer::singleShot(5, whileWaiting);
                return;
            }
            const QCursor* cursor = QApplication::overrideCursor();
            waitCursor = cursor && cursor->shape() == Qt::WaitCursor;
            const int before = painted.paints;
            sheet.update();
            for (int i = 0; i < 2000 && painted.paints == before; ++i)
                QTest::qWait(1);
            repainted = painted.paints > before;
            QTest::mouseClick(sheet.Button(platform::IDCANCEL), Qt::LeftButton);
            QTest::keyClick(&sheet, Qt::Key_Escape);
            openAfterInput = sheet.isVisible();
            clock.held = false;
        };
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(5, whileWaiting);
            clock.held = true;
            QTest::mouseClick(sheet.Button(platform::ID_WIZNEXT), Qt::LeftButton);
            clock.held = false;
            sheet.PressCancel();
        });
        EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
        EXPECT_GT(clock.waits, 0);
        EXPECT_TRUE(waitCursor);
        EXPECT_TRUE(repainted);
        EXPECT_TRUE(openAfterInput) << "the wizard took input while its work ran";
        SetInstrumentPage("8322", nullptr);
        SetInstrumentPage("8323", nullptr);
        for (const int dose : {8322, 8323}) {
            SetInstrumentChosen(dose, nullptr);
            SetInstrumentRoad(dose, nullptr);
        }
    }
}
