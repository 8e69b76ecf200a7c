// The "Transfer Data" box of a long copy from the analyser, as the program installs it: the analyser
// simulated on a pseudo-terminal, the copy on its worker thread, the box read and clicked as a user
// sees and clicks it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/main_app.h"
#include "app/ui/progress_dialog.h"
#include "comm/analyser6150.h"
#include "comm/ui/transfer_worker.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/qt/qt_prompts.h"
#include "tests/comm/analyser_sim/analyser_sim.h"
#include "tests/comm/sim/pty.h"

namespace {

std::string ReadBoxFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct BoxNotingPrompts : platform::QtPrompts {
    std::vector<std::string> messages;
    int MessageBox(const std::string& text, const std::string&, unsigned style) override
    {
        messages.push_back(text);
        return (style & 0xF) == platform::MB_YESNO ? platform::IDYES : platform::IDOK;
    }
};

CProgressDialog* ShownTransferBox()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<CProgressDialog*>(top); box && box->isVisible())
            return box;
    return nullptr;
}

QString LabelText(QWidget* box, int id)
{
    auto* label = qobject_cast<QLabel*>(static_cast<CProgressDialog*>(box)->GetDlgItem(id));
    return label ? label->text() : QString("(no label %1)").arg(id);
}

// The analyser on a pseudo-terminal, connected, with one long file to fetch; the program's own box.
struct TransferBoxOnPty : ::testing::Test {
    void SetUp() override
    {
        for (const char* section : {"ASK6150", "Modem", "SiteList", "RS-232"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, true, false);
        InstallTransferBox();
        // Each look at the clock finds a second gone: every position updates the estimate.
        CProgressDialog::SetTickSource([this] { return ticks += 1000; });
        factory.Attach(1, sim.SlavePath(), sim.Lines());
        {
            std::lock_guard lock(sim.mutex);
            for (const char* folder : {"C:\\", "C:\\DATA", "C:\\DATA\\MEAS1"})
                sim.engine.folders[folder];
            sim.engine.frameLength = 400;
            sim.engine.AddFile("C:\\DATA\\MEAS1", "A.S1", std::string(20000, 'q'));
        }
        session.downloadDir = platform::MakeTempFolder("transfer-box");
    }
    void TearDown() override
    {
        comm6150::ClosePort(session);
        CProgressDialog::SetTickSource({});
        platform::QtPrompts::InstallTransferBox({});
        std::error_code ec;
        std::filesystem::remove_all(session.downloadDir, ec);
    }
    std::uint32_t ticks = 0;
    platform::ManualClock clock{5000};
    platform::ScopedClock pinned{clock};
    BoxNotingPrompts prompts;
    platform::ScopedPrompts installed{prompts};
    PtyPortFactory factory;
    AnalyserPtySim sim;
    C6150Session session;
};

} // namespace

// Three frames come garbled and are sent again; then the analyser stops sending. The box shows the
// file, the count of re-transmissions and how far the copy got; its Cancel ends the copy at once, the
// analyser gets the 13 that ends it, and nothing of the file is kept.
TEST_F(TransferBoxOnPty, ShowsTheReTransmissionsAndItsCancelStopsTheCopy)
{
    ASSERT_FALSE(comm6150::Connect6150(session).empty());
    int base = 0;
    {
        std::lock_guard lock(sim.mutex);
        base = sim.acknowledged;
        sim.garbledFrames = 3;
        sim.framesBeforeSilence = 20;
    }
    // A silent instrument is waited for in real time: only Cancel ends the wait early.
    clock.SetRealGrace(1500);
    const std::filesystem::path local = session.downloadDir / "A.S1";
    comm6150::FileAnswer answer = comm6150::FileAnswer::Block;
    QString caption, text, retransmissions, estimate;
    int bar = -1;
    bool clicked = false;
    std::function<void()> watch = [&] {
        CProgressDialog* box = ShownTransferBox();
        bool silent = false;
        {
            std::lock_guard lock(sim.mutex);
            silent = sim.acknowledged >= base + 17;
        }
        if (box && silent) {
            caption = box->windowTitle();
            text = LabelText(box, 1267);
            retransmissions = LabelText(box, 1764);
            estimate = LabelText(box, 1386);
            bar = box->Bar() ? box->Bar()->value() : -1;
            if (auto* cancel = qobject_cast<QAbstractButton*>(box->GetDlgItem(2))) {
                clicked = true;
                QTest::mouseClick(cancel, Qt::LeftButton);
                return;
            }
        }
        QTimer::singleShot(10, watch);
    };
    QTimer::singleShot(10, watch);
    RunTransferWork([&] {
        answer = comm6150::SendFileCommand(session, ":SY:F_M:CO? \"A.S1\"", local);
        comm6150::EndTransfer(session, false);
    });

    ASSERT_TRUE(clicked) << "no \"Transfer Data\" box showed the copy";
    EXPECT_EQ(caption, "Transfer Data");
    EXPECT_EQ(text, "Now transferring: A.S1");
    EXPECT_EQ(retransmissions, "No. of re-transmissions: 3");
    EXPECT_TRUE(estimate.startsWith("Estimated time left: ")) << estimate.toStdString();
    EXPECT_GT(bar, 0);
    EXPECT_LT(bar, 10000);
    {
        std::lock_guard lock(sim.mutex);
        EXPECT_EQ(sim.refused, 3);
    }
    EXPECT_EQ(answer, comm6150::FileAnswer::Failed);
    EXPECT_EQ(ReadBoxFile(local), "FAIL");
    EXPECT_EQ(ShownTransferBox(), nullptr) << "the box outlived its copy";
}
