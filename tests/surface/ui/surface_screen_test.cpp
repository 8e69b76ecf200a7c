// The segment map on a virtual display: a rectangle dragged with the real mouse (xdotool) over the
// map of a measured wall excludes its segments; the frame is photographed there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/main_app.h"
#include "app/ui/main_frame.h"
#include "app/ui/splash_wnd.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "surface/surface_doc.h"
#include "surface/ui/surface_frame.h"
#include "tests/support/test_env.h"
#include "tests/surface/surface_job_fixture.h"

using namespace surfacetest;
namespace fs = std::filesystem;

namespace {

// Starts the program on an X server of its own and drags the mouse over the segment map to show
// that the rectangle excludes segments. The outer test starts Xvfb, learns the display number
// through a pipe and runs this same binary again, filtered to the inner test. A folder named in
// the environment tells that inner run to work instead of skipping. The inner run's exit status
// and its output, kept in a log, decide the outer test.
const char* FindProgram(std::initializer_list<const char*> paths)
{
    for (const char* p : paths)
        if (::access(p, X_OK) == 0)
            return p;
    return nullptr;
}

// Qt events are handled between the checks, so a condition that depends on input or painting can
// come true. It is asked once more at the end, so a change in the last round still counts.
bool WaitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return done();
}

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

} // namespace

// Run by the test below on the virtual display.
TEST(SurfaceOnScreen, Program)
{
    const char* folder = std::getenv("PHONARA_SURFACE_SCREEN_DIR");
    if (!folder)
        GTEST_SKIP() << "run by SurfaceOnScreen.DraggedRectangleExcludesItsSegments";
    // xdotool sends its input to an X server, so a window on another Qt platform would not receive
    // the drag.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts(prompts);
    CMainApp app;
    ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
    if (CSplashWnd* splash = CSplashWnd::Current())
        delete splash;
    CMainFrame* main = app.GetMainFrame();
    // The window's area ends at x 1220 and y 920, inside the 1280 by 1024 screen that the outer
    // test starts, so the pointer can reach it.
    main->setGeometry(20, 20, 1200, 900);
    auto* site = new CZRViewCollection(app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket(),
                                       "Building", 307, 307);
    auto* doc = new CSurfaceDoc(22, site, "Job", 783, 783);
    WallJob job;
    // Taken before job.top is moved from below; the check after the drag still needs the pointer.
    CTopSurface* top = job.top.get();
    doc->GetInstrumentData()->AddData(CParamDef(41, 0, 0, 2, -327), CParamDesc::pkTotal,
                                      CParamDesc::pskDirectionNumber, std::move(job.top));
    auto* wall = new CSubSurfaceDoc(doc, job.wall, doc, "Wall");
    wall->Open();
    // The first split frame found is kept. A view under another kind of frame gives null, and the
    // search goes on.
    CSurfaceSplitFrame* frame = nullptr;
    for (platform::DocumentView* v : doc->GetViews())
        if (auto* view = dynamic_cast<platform::View*>(v))
            frame = frame ? frame : dynamic_cast<CSurfaceSplitFrame*>(view->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    frame->showMaximized();
    WaitFor([&] { return main->isVisible() && frame->m_pMap->isVisible(); }, 5000);
    // A condition that is never true runs the event loop for the full 700 ms, which gives the
    // layout time to settle before cell positions are read.
    WaitFor([] { return false; }, 700);

    CSurfaceView* map = frame->m_pMap;
    bool chosen = false;
    // Answers in place of a popup menu. The size is tested first so that items[1] exists, and 1 is
    // the index of the expected entry.
    CSurfaceView::s_runMenu = [&](const std::vector<SurfaceMenuItem>& items, QPoint) {
        chosen = items.size() == 3 && items[1].text == "Exclude Segments";
        return chosen ? 1 : -1;
    };
    // The row comes first here, but FindCell takes the column first. The point is in screen
    // coordinates, as xdotool needs.
    auto centre = [&](std::int32_t row, std::int32_t column) {
        const platform::Rect r = map->Graph().CellRect(map->Map().FindCell(column, row));
        return map->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    };
    const QPoint from = centre(0, 0), to = centre(2, 1);
    auto at = [](QPoint p) {
        return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())};
    };
    QStringList args = at(from) + QStringList{"sleep", "0.3", "mousedown", "1", "sleep", "0.3"};
    // Multiplying before dividing puts the last move exactly on the target: a distance of 100
    // pixels gives 38 at i = 3 and 100 at i = 8.
    for (int i = 1; i <= 8; ++i)
        args += at(from + (to - from) * i / 8) + QStringList{"sleep", "0.1"};
    args += QStringList{"sleep", "0.3", "mouseup", "1"};
    QProcess xdotool;
    xdotool.start("xdotool", args);
    ASSERT_TRUE(xdotool.waitForStarted(5000));
    // The pauses in the drag add up to 1.7 s. The events must be handled here while xdotool runs,
    // or the map would not react to it.
    EXPECT_TRUE(WaitFor([&] { return xdotool.state() == QProcess::NotRunning && chosen; }, 20000))
        << "the drag offered no selection menu";
    xdotool.waitForFinished(3000);
    int crossed = 0;
    for (const CSurfaceMap::Cell& c : map->Map().m_cells)
        crossed += c.excluded;
    EXPECT_EQ(crossed, 5);
    EXPECT_EQ(job.Segment(0, 2)->m_nStatus & 0x80, 0u) << "outside the rectangle";
    EXPECT_EQ(top->GetCurrentSurface() != nullptr, true);
    WaitFor([] { return false; }, 300);
    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        main->grab().save(QString("%1/surface-frame-xvfb.png").arg(shots));
    // The handler refers to locals of this test, which the static hook would outlive.
    CSurfaceView::s_runMenu = nullptr;
    for (int i = 0; i < 3; ++i)
        prompts.AnswerMessage(platform::IDNO);
    main->close();
    app.ExitInstance();
}

TEST(SurfaceOnScreen, DraggedRectangleExcludesItsSegments)
{
    const char* xvfb = FindProgram({"/usr/bin/Xvfb"});
    const char* xdotool = FindProgram({"/usr/bin/xdotool"});
    if (!xvfb || !xdotool)
        GTEST_SKIP() << "needs Xvfb and xdotool";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execl(xvfb, xvfb, "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    // The server writes its display number and a newline, so "99" gives ":99". With the parent's
    // write end closed, a server that dies ends the loop with an empty number.
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    // Set up before the next assertion, so that an early return also stops the server and collects
    // it.
    struct Reap {
        pid_t pid;
        ~Reap()
        {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reapServer{server};
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string display = ":" + number;
    testenv::TempDir home;
    const fs::path log = home / "program.log";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("PHONARA_SURFACE_SCREEN_DIR", home.path().c_str(), 1);
        if (::chdir(home.path().c_str()) != 0)
            _exit(126);
        // Both outputs share one open file and its position, so neither overwrites the other.
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        execl("/proc/self/exe", "test_surface_ui", "-platform", "xcb",
              "--gtest_filter=SurfaceOnScreen.Program", static_cast<char*>(nullptr));
        _exit(127);
    }
    Reap reapChild{child};
    int status = 0;
    // Up to 600 polls of 100 ms, about a minute. The call that finds the child ended also fills in
    // status.
    for (int i = 0; i < 600 && waitpid(child, &status, WNOHANG) == 0; ++i)
        ::usleep(100 * 1000);
    if (waitpid(child, &status, WNOHANG) == child || WIFEXITED(status)) {
        reapChild.pid = 0;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(log);
        // A skipped test also exits with 0, so the log must show that one test really passed.
        EXPECT_NE(ReadAll(log).find("[  PASSED  ] 1 test"), std::string::npos) << ReadAll(log);
    } else {
        ADD_FAILURE() << "the program on the virtual display did not finish\n" << ReadAll(log);
    }
}
