// The dial-up's status window on the modem's dial path, with the modem on the pinned clock: its text
// follows the steps, its picture steps while the call waits for the carrier, and its close button
// cancels the call.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QWindow>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "comm/analyser6150.h"
#include "comm/dial_status.h"
#include "comm/ui/dial_status_window.h"
#include "comm/ui/transfer_worker.h"
#include "platform/clock.h"
#include "platform/qt/qt_prompts.h"
#include "platform/qt/resources.h"
#include "tests/comm/analyser_sim/analyser_sim.h"

namespace {

// The modem answers the initialisation and the S7 query; the carrier comes a set time after the
// dial command on the clock (never when not set).
class DialingChannel : public FakeAnalyserChannel {
public:
    DialingChannel(AnalyserSim& sim, platform::ManualClock& clock, std::uint32_t answerAfter)
        : FakeAnalyserChannel(sim, clock), m_clock(clock), m_answerAfter(answerAfter)
    {
        rawAnswers = {"ATZ\r\r\nOK\r", "ATS7?\r\n050\r\nOK\r\n", "\r"};
    }
    bool GetDCD() override { return m_clock.TickCount() >= m_carrierAt.load(); }
    int RawWrite(std::string_view bytes) override
    {
        if (bytes.substr(0, 4) == "ATDT" && m_answerAfter != UINT_MAX)
            m_carrierAt = m_clock.TickCount() + m_answerAfter;
        return FakeAnalyserChannel::RawWrite(bytes);
    }

private:
    platform::ManualClock& m_clock;
    std::uint32_t m_answerAfter;
    std::atomic<std::uint32_t> m_carrierAt{UINT_MAX};
};

// Prompts that note each message box.
struct NotingPrompts : platform::QtPrompts {
    std::vector<std::string> messages;
    int MessageBox(const std::string& text, const std::string&, unsigned) override
    {
        messages.push_back(text);
        return platform::IDOK;
    }
};

// What the dial status windows showed: each text of static 1373 and each icon of control 1382 as
// painted (consecutive repeats once), by the icon's number.
struct DialWatch : QObject {
    DialWatch() { qApp->installEventFilter(this); }
    ~DialWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto* label = qobject_cast<QLabel*>(target);
        auto* dialog = label ? dynamic_cast<CDialStatus*>(label->window()) : nullptr;
        if (!dialog)
            return false;
        window = dialog;
        if (label == dialog->GetDlgItem(CDialStatus::IDC_ANIMATION)) {
            const unsigned icon = IconOf(label->pixmap().toImage());
            if (icons.empty() || icons.back() != icon) {
                icons.push_back(icon);
                if (onIcon)
                    onIcon(dialog, icon);
            }
        } else if (label == dialog->GetDlgItem(CDialStatus::IDC_STATUS)) {
            const std::string text = label->text().toStdString();
            if (texts.empty() || texts.back() != text)
                texts.push_back(text);
        }
        return false;
    }
    static unsigned IconOf(const QImage& image)
    {
        for (unsigned id : {378u, 776u, 777u, 778u, 779u})
            if (image.convertToFormat(QImage::Format_RGB32) ==
                platform::LoadIconResource(id).convertToFormat(QImage::Format_RGB32))
                return id;
        return 0;
    }
    std::vector<unsigned> icons;
    std::vector<std::string> texts;
    std::function<void(CDialStatus*, unsigned icon)> onIcon; // called as each new icon is painted
    QPointer<CDialStatus> window;
};

struct DialStatusWindow : ::testing::Test {
    void SetUp() override
    {
        for (const char* section : {"Modem", "SiteList"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, true, false);
        GetMainApp().WriteProfileString("SiteList", "Home", "9\\5551234", true, false);
        previousMaker = comm6150::SetDialStatusMaker(nullptr);
        InstallDialStatusWindow();
        clock.SetRealGrace(20);
        session.dialUp = true;
        session.siteName = "Home";
        session.modem = comm6150::LoadModemSettings();
    }
    void TearDown() override { comm6150::SetDialStatusMaker(previousMaker); }
    bool Dial(std::uint32_t answerAfter)
    {
        DialingChannel channel(sim, clock, answerAfter);
        session.channel = &channel;
        bool made = false;
        RunTransferWork([&] { made = comm6150::DialRemoteSite(session); });
        session.channel = nullptr;
        return made;
    }
    comm6150::DialStatusMaker previousMaker;
    platform::ManualClock clock{5000};
    platform::ScopedClock pinned{clock};
    NotingPrompts prompts;
    platform::ScopedPrompts installed{prompts};
    AnalyserSim sim;
    C6150Session session;
};

} // namespace

// The other modem answers 4 s after the dial command: the window showed the modem, then stepped
// every half second through the call's pictures until the carrier came, and closed.
TEST_F(DialStatusWindow, StepsItsPictureByTheClockUntilTheCarrierComes)
{
    DialWatch watch;
    ASSERT_TRUE(Dial(4000)) << (prompts.messages.empty() ? "" : prompts.messages.back());
    EXPECT_TRUE(session.ConnectedByModem);
    EXPECT_EQ(watch.icons, (std::vector<unsigned>{378, 776, 777, 778, 779, 778, 777, 776, 777}));
    ASSERT_FALSE(watch.texts.empty());
    EXPECT_EQ(watch.texts.back(), "Dialing Home...\n");
    EXPECT_TRUE(watch.window.isNull()) << "the window is gone once the connection is made";
    EXPECT_TRUE(prompts.messages.empty());
}

// Nobody answers; the user closes the window as it shows its third step: the call ends at the next
// look at the window, as the user asked, with no error box.
TEST_F(DialStatusWindow, ItsCloseButtonCancelsTheCall)
{
    DialWatch watch;
    std::uint32_t closedAt = 0;
    watch.onIcon = [&](CDialStatus* window, unsigned icon) {
        if (icon != 778 || closedAt)
            return;
        if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
            window->grab().save(QString("%1/dial-status.png").arg(shots));
        closedAt = clock.TickCount();
        // Once the paint is over, as the window system's close button does.
        QMetaObject::invokeMethod(
            window, [window] { window->windowHandle()->close(); }, Qt::QueuedConnection);
    };
    const std::uint32_t start = clock.TickCount();
    EXPECT_FALSE(Dial(UINT_MAX));
    ASSERT_NE(closedAt, 0u) << "the window never showed its third step";
    EXPECT_EQ(watch.icons, (std::vector<unsigned>{378, 776, 777, 778})) << "no step after the close";
    EXPECT_FALSE(session.ConnectedByModem);
    // Not the 52 s the carrier wait would take.
    EXPECT_LT(clock.TickCount() - closedAt, 3000u);
    EXPECT_LT(clock.TickCount() - start, 52000u);
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
    EXPECT_TRUE(watch.window.isNull());
}
