// Keys typed ahead on a real keyboard (xdotool on a virtual X display): when the edited cell is
// refused, the keys typed before are dropped wherever they wait, and a click typed with them still
// arrives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>

#include "grid/controls/gx_edit_control.h"
#include "tests/support/test_env.h"
#include "tests/support/virtual_display.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// Generous bounds: the program waits for its window and its input, never for a time.
constexpr int kLongWait = 120000;

// Runs the events until `done` holds or the bound has passed.
template <class Condition>
bool WaitUntil(Condition done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < kLongWait) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

bool Xdotool(const QStringList& args)
{
    return QProcess::execute("xdotool", args) == 0;
}

QStringList ClickAt(QPoint global)
{
    return {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y()), "click", "1"};
}

} // namespace

TEST(GridKeysOnScreen, Program)
{
    if (!std::getenv("PHONARA_GRID_KEYS_SCREEN"))
        GTEST_SKIP() << "run by GridKeysOnScreen.KeysTypedBeforeARefusedCellNeverArrive";
    GXInit(1536, 0, 0);
    QWidget frame;
    frame.resize(760, 460);
    auto* grid = new CDemoGrid(&frame);
    grid->SetShowMessageBoxes(false);
    grid->Setup(200, 12, 640, 400);
    auto* pad = new QWidget(&frame);
    pad->setGeometry(660, 10, 80, 80);
    int presses = 0;
    struct PressSpy : QObject {
        int* presses;
        explicit PressSpy(int* p) : presses(p) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            *presses += e->type() == QEvent::MouseButtonPress;
            return false;
        }
    } spy(&presses);
    pad->installEventFilter(&spy);
    CGXStyle column;
    column.SetUserAttribute(51011, "0").SetUserAttribute(51012, "10").SetUserAttribute(51013, "Out of range");
    grid->SetStyleRange(CGXRange().SetCols(4, 4), column, gxOverride, -1, 0);
    frame.show();
    ASSERT_TRUE(WaitUntil([&] { return frame.isActiveWindow(); }));

    auto centre = [&](ROWCOL row, ROWCOL col) {
        const GXRect r = grid->CalcRectFromRowCol(row, col);
        return grid->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    };
    auto text = [&] {
        std::string t;
        auto* edit = dynamic_cast<CGXEditControl*>(grid->GetCurrentCellControl());
        return edit && edit->IsActive() && edit->GetCurrentText(t) ? t : std::string("(no editor)");
    };
    ASSERT_TRUE(Xdotool(ClickAt(centre(4, 4))));
    ASSERT_TRUE(Xdotool({"type", "42"}));
    ASSERT_TRUE(WaitUntil([&] { return text() == "42"; })) << text();

    // Typed while the program is busy: the keys and the click wait in the window system's queues.
    ASSERT_TRUE(Xdotool({"type", "xy"}));
    ASSERT_TRUE(Xdotool(ClickAt(pad->mapToGlobal(QPoint(40, 40)))));
    EXPECT_FALSE(grid->SetCurrentCell(5, 4));
    ASSERT_EQ(grid->Warnings().size(), 1u);
    EXPECT_EQ(presses, 0) << "the click is not run while the cell is refused";
    // The click was typed after the keys: once it has arrived, so would have they.
    EXPECT_TRUE(WaitUntil([&] { return presses == 1; }));
    ROWCOL row = 0, col = 0;
    EXPECT_TRUE(grid->GetCurrentCell(row, col) && row == 4 && col == 4);
    EXPECT_EQ(text(), "42") << "no key typed ahead reached the editor";

    // Keys typed after the refusal reach the editor again.
    ASSERT_TRUE(Xdotool({"type", "7"}));
    EXPECT_TRUE(WaitUntil([&] { return text().find('7') != std::string::npos; }));
    EXPECT_EQ(text(), "427");
}

TEST(GridKeysOnScreen, KeysTypedBeforeARefusedCellNeverArrive)
{
    testenv::TempDir home;
    testenv::VirtualDisplay screen(home.path());
    if (!screen.ok())
        GTEST_SKIP() << screen.why();
    if (!testenv::FindProgram({"/usr/bin/xdotool"}))
        GTEST_SKIP() << "needs xdotool";
    const std::string display = screen.display();
    const std::string log = (home.path() / "program.log").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("PHONARA_GRID_KEYS_SCREEN", "1", 1);
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        execl("/proc/self/exe", "test_grid_ui", "-platform", "xcb", "--gtest_filter=GridKeysOnScreen.Program",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    testenv::Reaper reaper{child};
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    reaper.pid = 0;
    const std::string output = testenv::ReadFileBytes(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
}
