// The program itself, started as a user starts it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QStatusBar>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/main_app.h"
#include "app/ui/about_dlg.h"
#include "app/ui/main_frame.h"
#include "app/version_info.h"
#include "install/setup/version_resource.h"
#include "app/ui/splash_wnd.h"
#include "platform/messages.h"
#include "platform/prompts.h"
#include "tests/support/test_env.h"
#include "tests/support/virtual_display.h"

// Checks the program from outside by starting real processes: its exit status and message without
// a display, its window's place across starts, its lock indicators, and the version held in its
// file. The tests that need a screen come in pairs. The outer test opens a virtual display, forks,
// sets an environment variable and runs this same test binary again with a filter naming the inner
// test, which skips itself when the variable is not set. The child writes to a log in a temporary
// directory, which the outer test shows if the child fails.
TEST(ProgramStart, WithoutADisplaySaysHowToStartAndFails)
{
    testenv::TempDir dir;
    const std::string err = (dir / "stderr").string();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Removed after the fork, so the test process keeps its own display settings for the tests
        // that follow.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            unsetenv(name);
        int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Both streams share one descriptor and so one file offset; their output follows on
        // instead of overwriting each other.
        dup2(fd, 2);
        dup2(fd, 1);
        execl(PHONARA_PROGRAM, PHONARA_PROGRAM, static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and buffered output copied
        // from the test process, and 127 cannot be mistaken for the expected status 1.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, not with a status";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string text = testenv::ReadFileBytes(err);
    EXPECT_NE(text.find("there is no display"), std::string::npos) << text;
    EXPECT_NE(text.find("xvfb-run -a phonara"), std::string::npos) << text;
}

// ---- the main window's placement under a window manager that draws frames ----

namespace {

// Runs the event loop until the condition holds or the time is up. A timeout is not reported, so
// callers check the result themselves. A condition that is always false turns this into a fixed
// wait during which events are still handled.
void WaitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Keeps the loop from spinning when no events are pending.
        QThread::msleep(10);
    }
}

QRect StartAndWaitForTheFrame(CMainApp& app)
{
    EXPECT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
    CMainFrame* frame = app.GetMainFrame();
    // frameGeometry includes the window manager's border and title bar, geometry does not; they
    // differ once the frame has been drawn.
    WaitFor([&] { return frame->isVisible() && frame->frameGeometry() != frame->geometry(); }, 5000);
    // The window manager may still move the window once after framing it.
    WaitFor([] { return false; }, 500);
    return frame->geometry();
}

void Quit(CMainApp& app)
{
    app.GetMainFrame()->close();
    app.ExitInstance();
}

} // namespace

// Runs inside the child that the test below starts on a virtual display with a window manager.
TEST(MainWindowPlacement, ChildUnderAWindowManager)
{
    if (!std::getenv("PHONARA_PLACEMENT_CHILD"))
        GTEST_SKIP() << "run by MainWindowPlacement.KeepsItsPlaceAcrossStartsUnderAWindowManager";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    platform::ScriptedPrompts prompts;
    // Prompts are set up before any CMainApp, so they outlive every start in this test.
    platform::ScopedPrompts usePrompts(prompts);
    CSplashWnd::EnableSplashScreen(false);
    // Kept outside the blocks: each block destroys its CMainApp before the next start, and only
    // this rectangle is carried over.
    QRect placed;
    {
        CMainApp app;
        StartAndWaitForTheFrame(app);
        CMainFrame* frame = app.GetMainFrame();
        ASSERT_NE(frame->frameGeometry(), frame->geometry()) << "the window manager drew no frame";
        frame->setGeometry(120, 140, 700, 500);
        WaitFor([&] { return frame->geometry() == QRect(120, 140, 700, 500); }, 3000);
        WaitFor([] { return false; }, 300);
        // The place is read back after settling, so later starts are compared with what the window
        // manager really granted.
        placed = frame->geometry();
        Quit(app);
    }
    // Two further starts show an error that adds up: if a title bar of 20 were added each time, y
    // would go from 140 to 160 and then 180.
    for (int start = 2; start <= 3; ++start) {
        CMainApp app;
        QRect again = StartAndWaitForTheFrame(app);
        EXPECT_EQ(again, placed) << "start " << start << ": the window moved or grew by its frame";
        Quit(app);
    }
    // Maximised at exit: the next start is maximised, and restoring it gives the same place.
    {
        CMainApp app;
        StartAndWaitForTheFrame(app);
        app.GetMainFrame()->showMaximized();
        WaitFor([&] { return app.GetMainFrame()->isMaximized(); }, 3000);
        WaitFor([] { return false; }, 300);
        Quit(app);
    }
    {
        CMainApp app;
        StartAndWaitForTheFrame(app);
        CMainFrame* frame = app.GetMainFrame();
        EXPECT_TRUE(frame->isMaximized());
        frame->showNormal();
        // Waits for the state and the geometry together, as the window can stop being maximised
        // before it has its old size back.
        WaitFor([&] { return !frame->isMaximized() && frame->geometry() == placed; }, 3000);
        EXPECT_EQ(frame->geometry(), placed);
        Quit(app);
    }
}

TEST(MainWindowPlacement, KeepsItsPlaceAcrossStartsUnderAWindowManager)
{
    testenv::TempDir home;
    // Declared after the directory it is given, so it is destroyed first.
    testenv::VirtualDisplay screen(home.path());
    if (!screen.ok())
        GTEST_SKIP() << screen.why();
    const std::string display = screen.display();

    const std::string log = (home / "child.log").string();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("PHONARA_PLACEMENT_CHILD", "1", 1);
        // Files opened by a relative path then land in the temporary directory.
        if (::chdir(home.path().c_str()) != 0)
            _exit(126);
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        // /proc/self/exe is the running test binary; the second argument is only the name it sees
        // as argv[0]. The platform option makes Qt use X11, which the child asserts.
        execl("/proc/self/exe", "test_app_ui", "-platform", "xcb",
              "--gtest_filter=MainWindowPlacement.ChildUnderAWindowManager", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testenv::ReadFileBytes(log);
}

// The program carries its version once, from the project's version: About and the splash read the
// "FileVersion" text, the setup's version check the fixed numbers of the same note.
TEST(ProgramStart, TheProgramCarriesItsVersion)
{
    std::string description, version;
    ASSERT_TRUE(ReadVersionResource(PHONARA_PROGRAM, description, version));
    EXPECT_EQ(version, "0.1");
    EXPECT_EQ(description, "Phonara sound measurement data program");
    EXPECT_EQ(AboutText(version), "Phonara Type 3790\nVersion 0.1");
    // The same 0.1 as four fields of five digits: 0 and 1 fill the first two, the rest are zero.
    EXPECT_EQ(install::FileVersionText(PHONARA_PROGRAM), "00000,00001,00000,00000");
    EXPECT_EQ(install::FileLanguage(PHONARA_PROGRAM), 0x409);
}

// ---- the status bar's lock indicators, lit by real keys on a display that tells the keyboard's lights ----

namespace {

QString IndicatorText(CMainFrame& frame, unsigned id)
{
    // Panes are found by object name, with the id in lower-case hex without a prefix: 255 would
    // give "Indicatorff". A missing pane returns its own text, so it cannot pass for an unlit,
    // empty one.
    auto* pane = frame.statusBar()->findChild<QLabel*>(QString("Indicator%1").arg(id, 0, 16));
    return pane ? pane->text() : QString("(no pane)");
}

// The three indicators as "CAPS|NUM|SCROLL".
QString Indicators(CMainFrame& frame)
{
    return IndicatorText(frame, platform::ID_INDICATOR_CAPS) + "|" + IndicatorText(frame, platform::ID_INDICATOR_NUM) +
           "|" + IndicatorText(frame, platform::ID_INDICATOR_SCRL);
}

} // namespace

// Runs inside the child that the test below starts on a virtual display with a window manager.
TEST(LockIndicatorsOnScreen, Child)
{
    if (!std::getenv("PHONARA_LOCKS_CHILD"))
        GTEST_SKIP() << "run by LockIndicatorsOnScreen.CapsLockAndNumLockLightTheirOwnPanes";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts(prompts);
    CSplashWnd::EnableSplashScreen(false);
    CMainApp app;
    ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
    CMainFrame& frame = *app.GetMainFrame();
    // xdotool sends keys to the window that has the focus, so none may be sent before the frame is
    // active.
    WaitFor([&] { return frame.isActiveWindow(); }, 120000);
    ASSERT_TRUE(frame.isActiveWindow());
    ASSERT_EQ(Indicators(frame), "||") << "a new display starts with every lock off";

    // Each key press changes the panes once; the test waits for that change, then reads all three.
    auto press = [&](const char* key) {
        // Taken before the key is sent, as the wait below looks for a difference from it. If
        // nothing changes, the old text is returned and the caller's expectation fails.
        const QString before = Indicators(frame);
        EXPECT_EQ(QProcess::execute("xdotool", {"key", key}), 0) << key;
        WaitFor([&] { return Indicators(frame) != before; }, 120000);
        return Indicators(frame);
    };
    EXPECT_EQ(press("Caps_Lock"), "CAP||");
    EXPECT_EQ(press("Num_Lock"), "CAP|NUM|");
    // Caps Lock goes off while Num Lock stays lit, which shows that each key drives its own pane.
    EXPECT_EQ(press("Caps_Lock"), "|NUM|");
    EXPECT_EQ(press("Num_Lock"), "||");
    frame.close();
    app.ExitInstance();
}

TEST(LockIndicatorsOnScreen, CapsLockAndNumLockLightTheirOwnPanes)
{
    testenv::TempDir home;
    testenv::VirtualDisplay screen(home.path());
    if (!screen.ok())
        GTEST_SKIP() << screen.why();
    // Checked before the fork, so a machine without the tool skips the test instead of failing in
    // the child.
    if (!testenv::FindProgram({"/usr/bin/xdotool"}))
        GTEST_SKIP() << "needs xdotool";
    const std::string display = screen.display();
    const std::string log = (home / "child.log").string();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("PHONARA_LOCKS_CHILD", "1", 1);
        if (::chdir(home.path().c_str()) != 0)
            _exit(126);
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        execl("/proc/self/exe", "test_app_ui", "-platform", "xcb", "--gtest_filter=LockIndicatorsOnScreen.Child",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    testenv::Reaper reaper{child};
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // waitpid has collected the child and the system may reuse its number, so the guard must not
    // keep it.
    reaper.pid = 0;
    const std::string output = testenv::ReadFileBytes(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // A skipped test also exits with 0, so the log is searched to prove that the child really ran.
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
}
