// Cancel in the progress box of a transfer whose instrument went silent: the simulated analyser on a
// pseudo-terminal, the transfer on its worker thread, the box clicked as a user clicks it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "comm/analyser6150.h"
#include "comm/ui/transfer_worker.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/qt/qt_prompts.h"
#include "tests/comm/analyser_sim/analyser_sim.h"
#include "tests/comm/sim/pty.h"

namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program's own progress box; the messages are noted in place of being shown.
struct NotingPrompts : platform::QtPrompts {
    std::vector<std::pair<std::string, std::string>> messages; // caption, text
    int MessageBox(const std::string& text, const std::string& caption, unsigned) override
    {
        messages.emplace_back(caption, text);
        return platform::IDOK;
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

} // namespace

TEST(TransferCancel, CancelStopsAStalledTransferAtOnce)
{
    for (const char* section : {"ASK6150", "Modem", "SiteList", "RS-232"})
        GetMainApp().WriteProfileString(section, nullptr, nullptr, true, false);
    platform::ManualClock clock{5000};
    platform::ScopedClock pinned{clock};
    NotingPrompts prompts;
    platform::ScopedPrompts installed{prompts};
    PtyPortFactory factory;
    AnalyserPtySim sim;
    {
        std::lock_guard lock(sim.mutex);
        for (const char* folder : {"C:\\", "C:\\DATA", "C:\\DATA\\MEAS1"})
            sim.engine.folders[folder];
        sim.engine.frameLength = 400;
        sim.engine.AddFile("C:\\DATA\\MEAS1", "A.S1", std::string(20000, 'q'));
    }
    factory.Attach(1, sim.SlavePath(), sim.Lines());
    C6150Session session;
    session.downloadDir = platform::MakeTempFolder("cancel-download");
    ASSERT_EQ(comm6150::Connect6150(session), ":SE:M_PAT \"C:\\DATA\\MEAS1\"\n");
    int base = 0;
    {
        std::lock_guard lock(sim.mutex);
        sim.framesBeforeSilence = 10;
        base = sim.acknowledged;
    }
    // A silent instrument is waited for in real time, as long as each wait lasts: only Cancel ends
    // the wait early.
    clock.SetRealGrace(1500);

    std::uint32_t clickedAt = 0;
    QElapsedTimer sinceClick;
    std::function<void()> watch = [&] {
        QProgressDialog* box = ShownProgress();
        int acknowledged = 0;
        {
            std::lock_guard lock(sim.mutex);
            acknowledged = sim.acknowledged;
        }
        // Once the box shows and the instrument has gone silent (a moment after its last frame).
        if (box && acknowledged >= base + 10) {
            QTest::qWait(200);
            if (auto* cancel = box->findChild<QPushButton*>()) {
                clickedAt = clock.TickCount();
                sinceClick.start();
                QTest::mouseClick(cancel, Qt::LeftButton);
                return;
            }
        }
        QTimer::singleShot(20, watch);
    };
    QTimer::singleShot(20, watch);
    const std::filesystem::path local = session.downloadDir / "A.S1";
    comm6150::FileAnswer answer = comm6150::FileAnswer::Block;
    RunTransferWork([&] {
        answer = comm6150::SendFileCommand(session, ":SY:F_M:CO? \"A.S1\"", local);
        comm6150::EndTransfer(session, false);
    });
    const qint64 realAfterClick = sinceClick.isValid() ? sinceClick.elapsed() : -1;

    ASSERT_NE(clickedAt, 0u) << "the progress box never showed the stall";
    EXPECT_EQ(answer, comm6150::FileAnswer::Failed);
    // At once: not one more wait for the silent instrument, on the clock or in real time.
    EXPECT_LT(clock.TickCount() - clickedAt, 1500u);
    EXPECT_LT(realAfterClick, 1000);
    // The port is closed, nothing half-written is kept, and the user is told it was cancelled.
    ASSERT_NE(session.channel, nullptr);
    EXPECT_TRUE(session.channel->IsClosed());
    EXPECT_EQ(ReadFile(local), "FAIL");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].second, "The transfer was cancelled: \"A.S1\" was not kept.");
    EXPECT_EQ(prompts.messages[0].first.find("Communication Error"), std::string::npos);
    comm6150::ClosePort(session);
    std::error_code ec;
    std::filesystem::remove_all(session.downloadDir, ec);
}
