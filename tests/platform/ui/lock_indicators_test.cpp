// The status bar's lock indicators: without a window system that tells the locks they stay empty,
// keeping the room of their texts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QStatusBar>
#include <QThread>

#include <cstdlib>
#include <string>

#include "platform/messages.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "tests/support/test_env.h"
#include "tests/support/virtual_display.h"

namespace {

// Generous bound: the test waits for the panes to change, never for a time.
constexpr int kLongWait = 120000;

template <class Condition> bool WaitUntil(Condition done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < kLongWait) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

struct LockFrame {
    platform::MdiFrameWnd frame;
    QStatusBar* bar = frame.CreateStatusBar(
        {0, platform::ID_INDICATOR_CAPS, platform::ID_INDICATOR_NUM, platform::ID_INDICATOR_SCRL});
    QString Pane(unsigned id) const
    {
        auto* pane = bar->findChild<QLabel*>(QString("Indicator%1").arg(id, 0, 16));
        return pane ? pane->text() : QString("(no pane)");
    }
    QString Panes() const
    {
        return Pane(platform::ID_INDICATOR_CAPS) + "|" + Pane(platform::ID_INDICATOR_NUM) + "|" +
               Pane(platform::ID_INDICATOR_SCRL);
    }
};

} // namespace

TEST(LockIndicators, StayEmptyWhereTheWindowSystemDoesNotTellTheLocks)
{
    LockFrame f; // the tests' offscreen platform
    f.frame.show();
    QApplication::processEvents();
    EXPECT_EQ(f.Panes(), "||");
    for (unsigned id : {platform::ID_INDICATOR_CAPS, platform::ID_INDICATOR_SCRL}) {
        auto* pane = f.bar->findChild<QLabel*>(QString("Indicator%1").arg(id, 0, 16));
        ASSERT_NE(pane, nullptr);
        EXPECT_GE(pane->minimumWidth(),
                  pane->fontMetrics().horizontalAdvance(id == platform::ID_INDICATOR_CAPS ? "CAP" : "SCRL"))
            << "an empty pane keeps the room of its text";
    }
}
