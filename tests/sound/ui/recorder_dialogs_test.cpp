// The recorder's windows driven as a user does: the set-up dialogs, the options sheet and the
// recorder itself, with the recorder process capturing from a private sound server.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/main_app.h"
#include "platform/component_registry.h"
#include "platform/fake_mixer.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/qt/dialog.h"
#include "platform/qt/resources.h"
#include "platform/qt/window.h"
#include "sound/recorder_protocol.h"
#include "sound/recorder_session.h"
#include "sound/ui/recorder_options.h"
#include "sound/ui/recorder_setup.h"
#include "sound/ui/sound_recorder.h"
#include "tests/comm/sim/meter6118_sim.h"
#include "tests/comm/sim/scripted_port.h"
#include "tests/support/private_sound_server.h"
#include "sound/ui/recorder_stop.h"
#include <QRadioButton>
#include "tests/support/control_overlaps.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_for.h"

namespace {

// The component module that SetUp registers and TearDown unregisters again. The level bars inside
// the dialogs are made by class id, so they stay unbound unless this module is registered when a
// dialog is created.
const std::filesystem::path kRecorderModule = PHONARA_LED_MODULE;

// Runs act on the first modal window of type T that shows up (polled, at most 20 s, or until the
// returned flag is set).
template <class T> std::shared_ptr<bool> WhenShown(std::function<void(T*)> act)
{
    // Deadline and flag live on the heap because the polling goes on after this function has
    // returned. The 20 s count from this call, not from DoModal, so whatever a test does between
    // the two uses up part of them, and so does a dialog that is shown before the awaited one.
    auto deadline = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now() +
                                                                            std::chrono::seconds(20));
    // A caller sets this flag once DoModal has returned if the window may not have appeared. A
    // poll left running could otherwise act on a later window of the same type, with references to
    // locals of a finished test or loop round.
    auto stop = std::make_shared<bool>(false);
    auto poll = std::make_shared<std::function<void()>>();
    // The function refers to itself weakly, since a strong reference held inside its own closure
    // would keep it alive for ever. The pending timer holds the strong one, so the function goes
    // away as soon as a round sets no new timer.
    std::weak_ptr<std::function<void()>> weak = poll;
    *poll = [act, deadline, stop, weak] {
        if (*stop)
            return;
        // Just the topmost modal window is looked at, and the cast also accepts classes derived
        // from T. Another modal window in front, such as the options sheet before the recorder,
        // simply means another round. Once act has run no timer is set, so it runs at most once
        // per call.
        if (auto* w = dynamic_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            act(w);
            return;
        }
        if (auto next = weak.lock(); next && std::chrono::steady_clock::now() < *deadline)
            QTimer::singleShot(20, [next] { (*next)(); });
    };
    // Even the first look goes through the event loop, so nothing happens before the caller enters
    // DoModal. That is why a test can arm several of these calls first and then open the dialog
    // that they drive.
    QTimer::singleShot(0, [poll] { (*poll)(); });
    return stop;
}

// Lets real time pass with the windows answering.
void Wait(int ms)
{
    QTest::qWait(ms);
}
// Checks about every 20 ms while events are handled, then once more after the time is up. A
// condition that comes true during the last pause therefore still counts, and with 0 ms the
// predicate is still asked once. Keep predicates free of effects that must happen a fixed number
// of times.
template <class Pred> bool WaitFor(Pred pred, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (pred())
            return true;
        QTest::qWait(20);
    }
    return pred();
}

// The entries from top to bottom, so that a comparison with a list covers their order as well as
// their texts.
QStringList Items(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Controls are found by the object name "ctrl" followed by the resource id, so id 1 is OK and 2 is
// Cancel. A click that opens a modal window does not return until that window has closed, so its
// handler must be armed beforehand. The assertion leaves just this helper, not the calling test.
void Click(QWidget* dialog, int id)
{
    auto* button = dialog->findChild<QAbstractButton*>(QString("ctrl%1").arg(id));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

using testenv::ExpectNoControlOverlaps;

// Each test starts with the bar module registered, the real recorder program selected, the
// recorder's settings cleared and one sound card present. Members are built in the order they are
// declared and destroyed in reverse, so the mixer state exists before the fake that uses it, and
// the prompts outlive the scope that installs them.
class RecorderDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assertion, not an expectation: if registration fails, gtest does not run the test
        // body, which could not get its level bars.
        ASSERT_EQ(platform::ComponentHost::CallRegistration(kRecorderModule, false), platform::S_OK);
        // Names the program started as the recorder process. Some tests point it at a file that
        // cannot be run. They put it back themselves, and setting it here as well keeps a test
        // that stopped early from spoiling the next one.
        setenv("PHONARA_RECORDER", PHONARA_RECORDER_PROGRAM, 1);
        // A null entry name clears the whole section, so a test sees the defaults except for what
        // it writes itself. The "Debug" section is not in this list, which is why tests that read
        // the log switch it on themselves.
        for (const char* s :
             {"SoundRecorder", "SoundRecorder\\SLMNone", "SoundRecorder\\SLM6118", "SoundRecorder\\SLM6150"})
            GetMainApp().WriteProfileString(s, nullptr, nullptr, true, false);
        // One card is the least the dialogs need: with none, the options sheet ends with its own
        // fatal error, as the test of the message boxes shows by emptying this list.
        mixerState->cards.push_back(platform::FakeMixerCard::Typical(false));
    }
    void TearDown() override { platform::ComponentHost::CallRegistration(kRecorderModule, true); }

    // Shared with the installed fake, so a test can take cards away or add them while the fake
    // stays in place.
    std::shared_ptr<platform::FakeMixerState> mixerState = std::make_shared<platform::FakeMixerState>();
    platform::ScopedFakeMixer fakeMixer{mixerState};
    // Answers message boxes in place of a user and keeps what was asked. The list grows through
    // the whole test, so tests compare its length before and after a step or look at its last
    // entry.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted{prompts};
};

// Drives the None/Direct set-up from a stored microphone on the left and line-in on the right to
// both inputs Off. On the way it checks the lists offered, the copied attenuator, the left slider
// and the refusal of OK, and finally leaves by Escape.
TEST_F(RecorderDialogs, SetUpOffersWhatTheCardHasAndKeepsTheChannelsApart)
{
    // The set-up starts a recorder process that captures sound, so the test brings a server of its
    // own. Where that server cannot start the test is skipped with the server's log and not
    // counted as failed. The other tests with a real recorder do the same.
    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    GetMainApp().WriteProfileInt("SoundRecorder\\SLMNone", "InputSelectorLeft", 2, true, false); // microphone
    GetMainApp().WriteProfileInt("SoundRecorder\\SLMNone", "InputSelectorRight", 1, true, false);
    // An unusual number, so that finding 1234 on the left later proves that it was copied from the
    // right.
    GetMainApp().WriteProfileInt("SoundRecorder\\SLMNone", "LineInputAttenuatorRight", 1234, true, false);
    CSoundRecorderSetup dialog(0);
    dialog.Load();
    // These are filled in by the callback while DoModal runs and are checked after it. They start
    // at values that the checks reject, for example an enabled slider and a position of -1, so a
    // callback that did not run makes the test fail.
    QStringList left, quality;
    bool leftSliderEnabled = true;
    int leftSlider = -1;
    std::size_t askedBefore = 0, askedAfterOk = 0;
    bool stayed = false;
    WhenShown<CSoundRecorderSetup>([&](CSoundRecorderSetup* d) {
        auto* leftCombo = d->findChild<QComboBox*>("ctrl1258");
        auto* rightCombo = d->findChild<QComboBox*>("ctrl1259");
        left = Items(leftCombo);
        EXPECT_EQ(leftCombo->currentText(), "Line-In") << "a saved microphone shows as line-in";
        // The left input to Off with the keys: the right line-in attenuator is copied, the slider off.
        leftCombo->setFocus();
        // One step up from "Line-In" lands on "Off", the entry above it. Using the key sends the
        // change through the same handling as a user's choice.
        QTest::keyClick(leftCombo, Qt::Key_Up);
        leftSliderEnabled = d->findChild<QSlider*>("ctrl1723")->isEnabled();
        leftSlider = d->findChild<QSlider*>("ctrl1723")->value();
        quality = Items(d->findChild<QComboBox*>("ctrl1273"));
        // The left channel was stored without a line-in value of its own, so 1234 can only have
        // come from the right one. The member keeps this value even though the slider of the
        // switched-off input reads 65535.
        EXPECT_EQ(d->m_nLineAttLeft, 1234);
        // Both Off: OK is refused with the message and the dialog stays.
        rightCombo->setFocus();
        // The right input was stored as 1, line-in, so one step up switches it off as well and
        // leaves no channel to record.
        QTest::keyClick(rightCombo, Qt::Key_Up);
        // The count is taken directly before OK, so the one message expected afterwards is known
        // to come from that click.
        askedBefore = prompts.AskedSoFar().size();
        Click(d, 1);
        askedAfterOk = prompts.AskedSoFar().size();
        stayed = d->isVisible();
        // The refused OK left the dialog open, so something else has to end it, or DoModal would
        // not return.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(left, (QStringList{"Off", "Line-In"}));
    EXPECT_FALSE(leftSliderEnabled);
    EXPECT_EQ(leftSlider, 0xFFFF);
    // The sizes are those for one channel, as the left input was off when the list was read.
    // Medium is 22050 samples of 2 bytes a second, 2,646,000 bytes a minute, which gives 2.58 when
    // divided by 1024 and then by 1000. Low is half of that and High is double.
    EXPECT_EQ(quality, (QStringList{"Low, 1.29 MB/min.", "Medium, 2.58 MB/min.", "High, 5.16 MB/min."}));
    ASSERT_EQ(askedAfterOk, askedBefore + 1);
    EXPECT_EQ(prompts.AskedSoFar().back().text, "No Input Channels selected");
    EXPECT_EQ(prompts.AskedSoFar().back().caption, "Error");
    EXPECT_EQ(prompts.AskedSoFar().back().style, platform::MB_OK);
    EXPECT_TRUE(stayed);
}

// Switches the 6118 set-up to the system's mixer and back again. While the box is ticked the
// inputs are just Off or On, both sliders are disabled and the mixer button is enabled. Clearing
// the box brings back line-in and the left slider and disables the button.
TEST_F(RecorderDialogs, TheSystemsMixerTakesOverTheLevelsAndAMissingMixerProgramIsReported)
{
    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    // A path that cannot exist, with an argument behind it. The dialog itself must still open
    // normally, since the program is started by the button and not on loading.
    GetMainApp().WriteProfileString("SoundRecorder", "MixerProgram", "/nonexistent/mixer --show", true,
                                    false);
    CSoundRecorderSetup dialog(2);
    dialog.Load();
    QStringList withMixer, without;
    bool slidersOff = false, showOn = false, slidersBack = false, showOff = false;
    WhenShown<CSoundRecorderSetup>([&](CSoundRecorderSetup* d) {
        auto* box = d->findChild<QAbstractButton*>("ctrl1265");
        QTest::mouseClick(box, Qt::LeftButton);
        withMixer = Items(d->findChild<QComboBox*>("ctrl1258"));
        slidersOff = !d->findChild<QSlider*>("ctrl1723")->isEnabled() &&
                     !d->findChild<QSlider*>("ctrl1724")->isEnabled();
        showOn = d->findChild<QAbstractButton*>("ctrl3")->isEnabled();
        // Pressed while the box is still ticked, because the button is disabled without it. The
        // start fails and the system's text for a missing file is asked as a message, which is
        // still the last one when the dialog has closed.
        Click(d, 3);
        QTest::mouseClick(box, Qt::LeftButton);
        without = Items(d->findChild<QComboBox*>("ctrl1258"));
        slidersBack = d->findChild<QSlider*>("ctrl1723")->isEnabled();
        showOff = !d->findChild<QAbstractButton*>("ctrl3")->isEnabled();
        Click(d, 2);
    });
    EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(withMixer, (QStringList{"Off", "On"}));
    EXPECT_TRUE(slidersOff);
    EXPECT_TRUE(showOn);
    EXPECT_EQ(without, (QStringList{"Off", "Line-In"}));
    EXPECT_TRUE(slidersBack);
    EXPECT_TRUE(showOff);
    ASSERT_FALSE(prompts.AskedSoFar().empty());
    EXPECT_EQ(prompts.AskedSoFar().back().text, "No such file or directory");
}

// Leaves the set-up in the four ways a user can and checks each time that the result is right,
// levels had arrived, the recorder process is gone, and the stored priority and the program's own
// priority are as they should be.
TEST_F(RecorderDialogs, EverySetUpDialogIsLeftByOkCancelEscapeAndTheCloseButton)
{
    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    struct Case {
        int type;
        const char* way;
        int result;
    } cases[] = {{0, "ok", platform::IDOK},
                 {1, "cancel", platform::IDCANCEL},
                 {2, "escape", platform::IDCANCEL},
                 {0, "close", platform::IDCANCEL}};
    // The priority setting: nothing stored before the first two set-ups, 1 (a raised priority) before the
    // third and 0 before the fourth. The program starts at a lowered priority, which it gets back.
    const int niceAtStart = ::getpriority(PRIO_PROCESS, 0);
    ::setpriority(PRIO_PROCESS, 0, niceAtStart + 3);
    // Read back instead of computed, because the system caps niceness at 19 on Linux: a program
    // started at 18 would stand at 19 and not at 21.
    const int niceBefore = ::getpriority(PRIO_PROCESS, 0);
    for (const Case& c : cases) {
        CSoundRecorderSetup dialog(c.type);
        dialog.Load();
        pid_t recorderPid = -1;
        bool levelsCame = false;
        WhenShown<CSoundRecorderSetup>([&](CSoundRecorderSetup* d) {
            // Taken while the dialog still holds its recorder. After DoModal nothing is held any
            // more, yet the process id is needed to check that the process has ended.
            recorderPid = d->m_recorder.Pid();
            // A level above 0 proves the whole way from the sound server through the recorder
            // process to the bar. The binding is asked first because an unbound bar answers 0
            // whatever arrives.
            levelsCame = WaitFor([&] { return d->m_ledLeft.IsBound() && d->m_ledLeft.GetValue() > 0; }, 5000);
            const std::string way = c.way;
            if (way == "ok")
                Click(d, 1);
            else if (way == "cancel")
                Click(d, 2);
            else if (way == "escape")
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
        });
        EXPECT_EQ(dialog.DoModal(), c.result) << c.way;
        EXPECT_TRUE(levelsCame) << c.way;
        EXPECT_FALSE(dialog.m_recorder.IsHeld()) << c.way;
        // Signal 0 delivers nothing and just tells whether the process exists. A process that has
        // ended but has not been waited for still counts as existing, so this also demands that
        // the dialog collected its child.
        EXPECT_NE(::kill(recorderPid, 0), 0) << c.way << ": the recorder process is gone";
        // The priority setting is read and written back as read, and the program's priority is as before.
        EXPECT_EQ(GetMainApp().GetProfileInt("SoundRecorder", "MainThreadPriority", -7, true, false),
                  c.way == std::string("escape") ? 1 : 0)
            << c.way;
        EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), niceBefore) << c.way;
        // Prepares the next round. After "ok" the 0 written here is deleted again just below, so
        // "cancel" also starts without an entry; after "cancel" it becomes 1 for "escape", and
        // after "escape" 0 for "close".
        GetMainApp().WriteProfileInt("SoundRecorder", "MainThreadPriority",
                                     c.way == std::string("cancel") ? 1 : 0, true, false);
        if (c.way == std::string("ok"))
            GetMainApp().WriteProfileString("SoundRecorder", "MainThreadPriority", nullptr, true, false);
    }
    ::setpriority(PRIO_PROCESS, 0, niceAtStart);
}

// The close button pressed while the set-up waits for the recorder's release is dropped and logged;
// the dialog then ends as OK asked.
TEST_F(RecorderDialogs, TheCloseButtonWhileTheRecorderIsReleasedIsDroppedAndLogged)
{
    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    // Help is the last control disabled as the release wait begins: the close comes then.
    struct CloseWhenDisabled : QObject {
        CSoundRecorderSetup* dialog = nullptr;
        bool releasing = false, stayed = false;
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            // The same event type comes when a control is enabled, so the state is asked too. It
            // is sent after the state has changed, so a disabled widget here means that it was
            // disabled just now.
            if (e->type() == QEvent::EnabledChange && !static_cast<QWidget*>(watched)->isEnabled()) {
                // Noted before closing, as proof that the close falls into the release: the dialog
                // is already killing its recorder but still holds it.
                releasing = dialog->m_bKilling && dialog->m_recorder.IsHeld();
                dialog->close();
                // Read straight after the close call, while the release is still going on. A close
                // that took effect would have hidden the dialog by now.
                stayed = dialog->isVisible();
            }
            // False lets the button handle the event itself; the filter just uses it as a signal.
            return false;
        }
    } closer;
    GetMainApp().WriteProfileInt("Debug", "SndRec", 1, true, false); // the debug log on
    // The log is appended to and may hold lines from earlier tests. Its length now marks where
    // this test's lines begin, and the later substr cuts off what came before.
    const std::size_t logBefore = testenv::ReadFileBytes(SoundRecorderLogPath()).size();
    CSoundRecorderSetup dialog(0);
    dialog.Load();
    WhenShown<CSoundRecorderSetup>([&](CSoundRecorderSetup* d) {
        closer.dialog = d;
        // Installed before OK is clicked, since the click runs the whole release and the disabling
        // happens inside it.
        d->findChild<QWidget*>("ctrl9")->installEventFilter(&closer);
        Click(d, 1);
    });
    EXPECT_EQ(dialog.DoModal(), platform::IDOK);
    EXPECT_TRUE(closer.releasing);
    EXPECT_TRUE(closer.stayed);
    EXPECT_FALSE(dialog.m_recorder.IsHeld());
    const std::string log = testenv::ReadFileBytes(SoundRecorderLogPath()).substr(logBefore);
    const auto dropped = log.find("While PeekMessage: 16\nWM_CLOSE..Ignoring\n");
    ASSERT_NE(dropped, std::string::npos) << log;
    // The stop command comes before the dropped close, and the next check puts the release after
    // it. The close was therefore handled in the middle of the wait and did not cut it short.
    EXPECT_LT(log.find("Command send to stop recorder\n"), dropped);
    EXPECT_GT(log.find("Recorder stopped & released\n"), dropped);
}

// While a set-up dialog releases its recorder it shows the wait cursor, and each message taken from the
// queue is logged: closing, levels and messages numbered as the controls just disabled are dropped
// (the 6150's dialog has no pre-recording edit and spin, so their numbers pass), the rest dispatched.
TEST_F(RecorderDialogs, ASetUpReleasingItsRecorderDropsWhatItsDisabledControlsWouldGet)
{
    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    GetMainApp().WriteProfileInt("Debug", "SndRec", 1, true, false); // the debug log on
    // Message numbers with the names that the log gives them. A number with a name is one that the
    // waiting dialog drops; one without a name must be dispatched.
    const std::vector<std::pair<unsigned, std::string>> named = {{1, "IDOK"},
                                                                 {2, "IDCANCEL"},
                                                                 {3, "IDRC"},
                                                                 {9, "IDHELP"},
                                                                 {1258, "IDC_COMBO1"},
                                                                 {1259, "IDC_COMBO2"},
                                                                 {1265, "IDC_CHECK1"},
                                                                 {1273, "IDC_COMBO3"},
                                                                 {1347, "IDC_SPIN1"},
                                                                 {1614, "IDC_EDIT1"},
                                                                 {1723, "IDC_SLIDER1"},
                                                                 {1724, "IDC_SLIDER2"},
                                                                 {platform::WM_CLOSE, "WM_CLOSE"},
                                                                 {recorder::WM_NEWDATA, "WM_NEWDATA"},
                                                                 {0x0401, ""}};
    // The two types differ in the pre-recording edit and spin, which None/Direct has and the 6150
    // lacks. The same list of messages is therefore judged differently in the two rounds.
    for (int type : {0, 1}) {
        struct WhenReleasing : QObject {
            CSoundRecorderSetup* dialog = nullptr;
            std::vector<std::pair<unsigned, std::string>> messages;
            bool waitCursor = false;
            bool eventFilter(QObject* watched, QEvent* e) override
            {
                // The killing flag limits this to the release. Help may be disabled or enabled at
                // other times, and messages sent then would not go through the waiting loop's
                // filter.
                if (e->type() == QEvent::EnabledChange && !static_cast<QWidget*>(watched)->isEnabled() &&
                    dialog->m_bKilling) {
                    waitCursor = QApplication::overrideCursor() &&
                                 QApplication::overrideCursor()->shape() == Qt::WaitCursor;
                    for (const auto& m : messages) {
                        // Sent directly and not posted, so each message is dealt with before the
                        // next one and the log lines come out in the order of the list. A sent
                        // event stays the caller's, so an object on the stack is enough, whereas a
                        // posted one must be allocated.
                        platform::PostedMessageEvent taken(m.first, 7, 7);
                        QCoreApplication::sendEvent(dialog, &taken);
                    }
                }
                return false;
            }
        } releasing;
        releasing.messages = named;
        const std::size_t logBefore = testenv::ReadFileBytes(SoundRecorderLogPath()).size();
        CSoundRecorderSetup dialog(type);
        dialog.Load();
        WhenShown<CSoundRecorderSetup>([&](CSoundRecorderSetup* d) {
            releasing.dialog = d;
            d->findChild<QWidget*>("ctrl9")->installEventFilter(&releasing);
            Click(d, 1);
        });
        EXPECT_EQ(dialog.DoModal(), platform::IDOK) << type;
        EXPECT_TRUE(releasing.waitCursor) << type;
        // The wait cursor set for the release must have been taken off again, or it would stay
        // over the whole application.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << type;
        std::string expected;
        for (const auto& [msg, name] : named) {
            // For 1347, type 0 expects "While PeekMessage: 1347" followed by
            // "IDC_SPIN1..Ignoring". Type 1 has no such control and expects "..Dispatching"
            // without a name.
            const bool passes = name.empty() || (type == 1 && (msg == 1347 || msg == 1614));
            expected += "While PeekMessage: " + std::to_string(msg) + "\n" +
                        (passes ? "..Dispatching\n" : name + "..Ignoring\n");
        }
        const std::string log = testenv::ReadFileBytes(SoundRecorderLogPath()).substr(logBefore);
        // The whole block is looked up as one string, so a missing, extra or reordered message
        // fails the test, not just a wrong single line.
        EXPECT_NE(log.find(expected), std::string::npos) << type << "\n" << log;
    }
}

// The pre-recording seconds of the 6118 and None/Direct set-ups: the spin's arrows and the arrow keys in
// its edit step them within 0 to 10, and the spin is disabled with the other controls while the
// recorder is released. The 6150's set-up has neither edit nor spin.
TEST_F(RecorderDialogs, ThePreRecordingSpinStepsWithinItsRangeAndIsDisabledWhileTheRecorderIsReleased)
{
    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    // Watches one control: what the others were when it was disabled.
    struct DisableWatch : QObject {
        // Called at the moment the watched control becomes disabled. Set inside the dialog's
        // callback, because it needs the dialog and must not be called before it has a target.
        std::function<void()> seen;
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            if (e->type() == QEvent::EnabledChange && !static_cast<QWidget*>(watched)->isEnabled())
                seen();
            return false;
        }
    };
    for (int type : {2, 0, 1}) {
        // One below the upper limit of 10, so a single step reaches the limit and a second one
        // tests it. Each type reads the value from a section of its own.
        GetMainApp().WriteProfileInt(CSoundRecorderSetup::Section(type), "SecondsToPreRecord", 9, true,
                                     false);
        CSoundRecorderSetup dialog(type);
        dialog.Load();
        QStringList shown;
        bool hasSpin = false, hasEdit = false;
        std::map<std::string, bool> whenReleased; // enabled states as the last control was disabled
        DisableWatch watch;
        WhenShown<CSoundRecorderSetup>([&](CSoundRecorderSetup* d) {
            auto* spin = d->findChild<QWidget*>("ctrl1347");
            auto* edit = d->findChild<QLineEdit*>("ctrl1614");
            hasSpin = spin != nullptr;
            hasEdit = edit != nullptr;
            // The 6150 has neither control. Cancel ends its dialog here and the checks after
            // DoModal expect just that result; for the other two types a missing control would
            // show as a wrong result.
            if (!spin || !edit) {
                Click(d, 2);
                return;
            }
            auto* up = spin->findChild<QAbstractButton*>("up");
            auto* down = spin->findChild<QAbstractButton*>("down");
            // With a key the target gets a key press, without one a click of the mouse. The text
            // is noted after every step, so the list shows the effect of each step and not just
            // the final value.
            auto step = [&](QWidget* target, std::optional<Qt::Key> key) {
                if (key)
                    QTest::keyClick(target, *key);
                else
                    QTest::mouseClick(target, Qt::LeftButton);
                shown << edit->text();
            };
            shown << edit->text();
            step(up, std::nullopt);   // 10
            step(up, std::nullopt);   // stays at 10
            step(edit, Qt::Key_Down); // 9
            edit->setFocus();
            // Selecting the text makes the typed digit replace the 9. Otherwise the field would
            // hold two digits and the next step would not start from 1.
            edit->selectAll();
            QTest::keyClicks(edit, "1");
            step(edit, Qt::Key_Down); // 0
            step(down, std::nullopt); // stays at 0
            step(edit, Qt::Key_Up);   // 1
            // Help is the last control to be disabled, so by the time it changes the others must
            // be disabled already. The recorder must still be held then, which shows that the
            // controls are locked before it is let go.
            watch.seen = [&] {
                for (const char* name : {"ctrl1347", "ctrl1614", "ctrl1723", "ctrl1258", "ctrl1273", "ctrl1"})
                    whenReleased[name] = d->findChild<QWidget*>(name)->isEnabled();
                whenReleased["recorder held"] = d->m_recorder.IsHeld();
            };
            d->findChild<QWidget*>("ctrl9")->installEventFilter(&watch);
            Click(d, 1);
        });
        if (type == 1) {
            EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
            EXPECT_FALSE(hasSpin);
            EXPECT_FALSE(hasEdit);
            // The 6150 offers no way to change the seconds, so the stored 9 must go through
            // loading and leaving as it is.
            EXPECT_EQ(dialog.m_nPreRecord, 9) << "the 6150's value passes through unchanged";
            continue;
        }
        EXPECT_EQ(dialog.DoModal(), platform::IDOK) << type;
        ASSERT_TRUE(hasSpin) << type;
        // From 9 the spin goes to 10 and stays there, and Down gives 9. Typing 1 is not noted
        // itself; Down then gives 0, the lower arrow stays at 0 and Up gives 1. That makes seven
        // entries with the first one.
        EXPECT_EQ(shown, (QStringList{"9", "10", "10", "9", "0", "0", "1"})) << type;
        EXPECT_EQ(dialog.m_nPreRecord, 1) << type;
        const std::map<std::string, bool> allOff = {
            {"ctrl1347", false}, {"ctrl1614", false}, {"ctrl1723", false},    {"ctrl1258", false},
            {"ctrl1273", false}, {"ctrl1", false},    {"recorder held", true}};
        EXPECT_EQ(whenReleased, allOff) << type;
    }
}

// Set-up, then a fatal error or a recorder that cannot start: the dialog ends with 1717 and the
// options page keeps its nine values, as after OK. Both inputs Off is no set-up: the stored inputs stay.
TEST_F(RecorderDialogs, ASetUpEndedByAFatalErrorOrARecorderThatCannotStartKeepsItsValues)
{
    const std::string section = "SoundRecorder\\SLMNone";
    // The default of -1 is none of the values expected below, so an entry that was not written
    // cannot pass for one that was.
    auto stored = [&](const char* entry) {
        return GetMainApp().GetProfileInt(section, entry, -1, true, false);
    };
    {
        SCOPED_TRACE("a recorder that cannot start");
        // A file that exists but cannot be executed, so the start of the recorder fails without
        // anything being run.
        setenv("PHONARA_RECORDER", "/etc/passwd", 1);
        GetMainApp().WriteProfileInt("SoundRecorder", "SLMType", 0, true, false);
        CSoundRecorderSheet sheet;
        WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
            // The click runs the set-up to its end, including the error message, and then returns.
            // Escape therefore goes to the sheet, which is cancelled although the set-up's values
            // must already be stored.
            Click(s, 1710);
            QTest::keyClick(s, Qt::Key_Escape);
        });
        EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
        setenv("PHONARA_RECORDER", PHONARA_RECORDER_PROGRAM, 1);
        EXPECT_EQ(prompts.AskedSoFar().back().caption, "Fatal Error (SRSNONE_FE_CD)");
        // What the dialog was given, written back.
        EXPECT_EQ(stored("RecordingQuality"), 1);
        EXPECT_EQ(stored("SecondsToPreRecord"), 0);
        EXPECT_EQ(stored("InputSelectorLeft"), 1);
        EXPECT_EQ(stored("InputSelectorRight"), 0);
        EXPECT_EQ(stored("MikeInputAttenuatorRight"), 0);
    }
    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    struct Case {
        const char* name;
        bool bothOff;
        // What the section must hold afterwards. Both rounds begin with 1 and 1 stored; switching
        // off the left input gives 0 and 1, switching off both gives 0 and 0.
        int left, right;
    } cases[] = {{"left input Off", false, 0, 1}, {"both inputs Off", true, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetMainApp().WriteProfileString(section, nullptr, nullptr, true, false);
        GetMainApp().WriteProfileInt(section, "InputSelectorLeft", 1, true, false);
        GetMainApp().WriteProfileInt(section, "InputSelectorRight", 1, true, false);
        CSoundRecorderSheet sheet;
        bool setupRan = false;
        WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
            // Armed from inside the sheet's handler and before the set-up button is clicked,
            // because that click blocks until the set-up has closed. This handler then runs in the
            // inner dialog's event loop.
            WhenShown<CSoundRecorderSetup>([&](CSoundRecorderSetup* d) {
                setupRan = true;
                // The user picks the highest quality, 7 s of pre-recording and switches inputs off.
                QTest::keyClick(d->findChild<QComboBox*>("ctrl1273"), Qt::Key_End);
                auto* seconds = d->findChild<QLineEdit*>("ctrl1614");
                // Selects the default so that the 7 replaces it; typed behind it, the digit would
                // make another number.
                seconds->selectAll();
                QTest::keyClicks(seconds, "7");
                QTest::keyClick(d->findChild<QComboBox*>("ctrl1258"), Qt::Key_Home);
                if (c.bothOff)
                    QTest::keyClick(d->findChild<QComboBox*>("ctrl1259"), Qt::Key_Home);
                // Stands for a message from the recorder that reports a failure: code 2 ends the
                // set-up with the "FE2" error. Posting it lets this handler finish before the
                // dialog starts to close, and the event queue takes ownership of the event.
                QCoreApplication::postEvent(d,
                                            new platform::PostedMessageEvent(recorder::WM_NEWFILENAME, 2, 0));
            });
            Click(s, 1710);
            QTest::keyClick(s, Qt::Key_Escape);
        });
        EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
        EXPECT_TRUE(setupRan);
        EXPECT_EQ(prompts.AskedSoFar().back().caption, "Fatal Error (SRSNONE_FE2)");
        EXPECT_EQ(prompts.AskedSoFar().back().style, platform::MB_OK);
        EXPECT_EQ(stored("RecordingQuality"), 2);
        EXPECT_EQ(stored("SecondsToPreRecord"), 7);
        EXPECT_EQ(stored("InputSelectorLeft"), c.left);
        EXPECT_EQ(stored("InputSelectorRight"), c.right);
        EXPECT_EQ(GetMainApp().GetProfileInt("SoundRecorder", "SLMType", -1, true, false), 0)
            << "the cancelled sheet keeps its own settings";
    }
}

// The recorder is asked for levels as often a second as "UpdatesPerSec" says: 44100 bytes a second
// divided by the stored rate. Only a rate of 0 or less, which gives no size, takes the default of 5.
TEST_F(RecorderDialogs, TheSetUpAsksForLevelsAsOftenAsStored)
{
    // The recorder process as the dialog sees it.
    class Recorder : public CRecorderDispatch {
    public:
        // The dialog takes ownership of the recorder, so the test cannot look into it after the
        // dialog has gone. The sizes go into a list that belongs to the test and outlives both.
        std::vector<int>* sizes = nullptr;
        bool held = false;
        // Sets the flag and returns it in one step: creating succeeds and the recorder counts as
        // held from then on.
        bool CreateDispatch() override { return held = true; }
        bool IsHeld() const override { return held; }
        void ReleaseDispatch() override { held = false; }
        void SetPoster(Poster) override {}
        void SetUpdateSize(int bytes, int) override { sizes->push_back(bytes); }
        void SetOptions(int, int, int, int, int, int, int) override {}
        void SetDataWindow(std::int32_t, std::int32_t) override {}
        void SetErrorWindow(std::int32_t, std::int32_t) override {}
        void StartRecorder(int, int, int) override {}
        void StopRecorder() override {}
        // Answers at once that the release may go ahead, so the dialog does not have to wait for a
        // process that does not exist.
        void CanRelease(std::int32_t& flag) override { flag = 1; }
        void ReleaseWindow(std::int32_t) override {}
    };
    struct Case {
        // The stored rate and the bytes per level that it must give: 44100 / 25 is 1764 and 44100
        // / 10 is 4410. For 0 and -3 the default of 5 applies, so both give 44100 / 5, which is
        // 8820.
        int stored, size;
    } cases[] = {{1, 44100}, {2, 22050}, {5, 8820}, {10, 4410}, {25, 1764}, {0, 8820}, {-3, 8820}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        GetMainApp().WriteProfileInt("SoundRecorder", "UpdatesPerSec", c.stored, true, false);
        std::vector<int> sizes;
        auto recorder = std::make_unique<Recorder>();
        recorder->sizes = &sizes;
        CSoundRecorderSetup dialog(0, nullptr, std::move(recorder));
        dialog.Load();
        WhenShown<CSoundRecorderSetup>([&](CSoundRecorderSetup* d) { QTest::keyClick(d, Qt::Key_Escape); });
        EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
        // Comparing with a list of one element also demands that the size is set exactly once per
        // dialog.
        EXPECT_EQ(sizes, std::vector<int>{c.size});
        EXPECT_EQ(GetMainApp().GetProfileInt("SoundRecorder", "UpdatesPerSec", 99, true, false), c.stored)
            << "written back as stored";
    }
}

// A recorder that lets go of its server when it is stopped: the set-up has nothing more to release,
// and says only that it looked.
TEST_F(RecorderDialogs, ASetUpWhoseRecorderIsNoLongerHeldReleasesNothingMore)
{
    class Recorder : public CRecorderDispatch {
    public:
        // Counts in a variable of the test, because the recorder is destroyed with the dialog that
        // owns it.
        int* windowReleases = nullptr;
        bool held = false;
        bool CreateDispatch() override { return held = true; }
        bool IsHeld() const override { return held; }
        void ReleaseDispatch() override { held = false; }
        void SetPoster(Poster) override {}
        void SetUpdateSize(int, int) override {}
        void SetOptions(int, int, int, int, int, int, int) override {}
        void SetDataWindow(std::int32_t, std::int32_t) override {}
        void SetErrorWindow(std::int32_t, std::int32_t) override {}
        void StartRecorder(int, int, int) override {}
        // This is the special point of this fake: stopping alone gives up the hold. When the
        // dialog comes to the release it finds nothing held, whereas the fake of the test before
        // stays held until ReleaseDispatch.
        void StopRecorder() override { held = false; }
        void CanRelease(std::int32_t& flag) override { flag = 1; }
        void ReleaseWindow(std::int32_t) override { ++*windowReleases; }
    };
    GetMainApp().WriteProfileInt("Debug", "SndRec", 1, true, false); // the debug log on
    const std::size_t logBefore = testenv::ReadFileBytes(SoundRecorderLogPath()).size();
    int windowReleases = 0;
    auto recorder = std::make_unique<Recorder>();
    recorder->windowReleases = &windowReleases;
    CSoundRecorderSetup dialog(0, nullptr, std::move(recorder));
    dialog.Load();
    WhenShown<CSoundRecorderSetup>([&](CSoundRecorderSetup* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(windowReleases, 0);
    const std::string log = testenv::ReadFileBytes(SoundRecorderLogPath()).substr(logBefore);
    // The stop is sent and the waiting loop is entered once, but neither the line that allows the
    // release nor the one that reports it may appear. The flag and the cursor checked below must
    // still be reset on this shorter way out.
    EXPECT_NE(log.find("Command send to stop recorder\n"), std::string::npos) << log;
    EXPECT_NE(log.find("While notkilled\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Can kill now\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Recorder stopped & released\n"), std::string::npos) << log;
    EXPECT_FALSE(dialog.m_bKilling);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Runs the recorder up to its options sheet and ends there, once by cancelling and once by Start
// with no input switched on. Both give 1717, the recorder window does not appear and no port is
// held; just the second asks a message.
TEST_F(RecorderDialogs, NoRecorderStartsWhenTheOptionsAreCancelledOrNoChannelIsOn)
{
    struct Case {
        const char* name;
        int left, right;
        bool cancel;
        const char* message;
    } cases[] = {{"cancelled", 1, 0, true, ""}, {"no channel", 0, 0, false, "No Input Channels selected"}};
    for (const Case& c : cases) {
        GetMainApp().WriteProfileInt("SoundRecorder", "SLMType", 0, true, false);
        GetMainApp().WriteProfileInt("SoundRecorder\\SLMNone", "InputSelectorLeft", c.left, true, false);
        GetMainApp().WriteProfileInt("SoundRecorder\\SLMNone", "InputSelectorRight", c.right, true, false);
        const std::size_t asked = prompts.AskedSoFar().size();
        CSoundRecorder dialog;
        bool recorderShown = false;
        WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
            if (c.cancel)
                QTest::keyClick(s, Qt::Key_Escape);
            else
                QTest::mouseClick(s->Button(platform::ID_WIZFINISH), Qt::LeftButton);
        });
        // Armed for a window that is expected not to come. If it does, it is closed so that
        // DoModal returns and the test fails instead of hanging. The flag below ends the polling
        // before this round's locals go away.
        auto stop = WhenShown<CSoundRecorder>([&](CSoundRecorder* d) {
            recorderShown = true;
            d->close();
        });
        EXPECT_EQ(dialog.DoModal(), 1717) << c.name;
        *stop = true;
        EXPECT_FALSE(recorderShown) << c.name;
        EXPECT_FALSE(dialog.Session().HoldsPort()) << c.name;
        if (*c.message) {
            ASSERT_EQ(prompts.AskedSoFar().size(), asked + 1) << c.name;
            EXPECT_EQ(prompts.AskedSoFar().back().text, c.message);
            EXPECT_EQ(prompts.AskedSoFar().back().caption, "Error");
        } else {
            EXPECT_EQ(prompts.AskedSoFar().size(), asked) << c.name;
        }
        // Whatever is still polling finds nothing more.
        QTest::qWait(50);
    }
}

// The recorder's refusals and fatal errors are plain OK boxes: no icon.
TEST_F(RecorderDialogs, TheRecordersMessagesAreOkBoxesWithoutAnIcon)
{
    GetMainApp().WriteProfileInt("SoundRecorder", "SLMType", 0, true, false);
    struct Case {
        const char* caption;
        // Each case produces its own error and puts back what it changed in the mixer or the input
        // setting. The recorder program is put back by the loop after each case.
        std::function<void()> run;
    } cases[] = {
        {"Fatal Error (SR_FE_NOWAVEIN)",
         [&] {
             // Without a card the sheet ends with its message before a user could do anything, so
             // no handler is armed. The card is put back because the later cases need one.
             mixerState->cards.clear();
             CSoundRecorderSheet sheet;
             EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
             mixerState->cards.push_back(platform::FakeMixerCard::Typical(false));
         }},
        {"Error",
         [&] {
             GetMainApp().WriteProfileInt("SoundRecorder\\SLMNone", "InputSelectorLeft", 0, true, false);
             CSoundRecorder dialog;
             // Goes straight to the recorder without the options sheet, so no handler for that
             // sheet is needed.
             dialog.m_bSkipOptions = true;
             EXPECT_EQ(dialog.DoModal(), 1717);
             // Back to an active input. Otherwise the cases below would stop at the missing
             // channel and not reach the error they are for.
             GetMainApp().WriteProfileInt("SoundRecorder\\SLMNone", "InputSelectorLeft", 1, true, false);
         }},
        // A recorder program that cannot be started (a file that is no program).
        {"Fatal Error (SR_FE_CD)",
         [&] {
             setenv("PHONARA_RECORDER", "/etc/passwd", 1);
             CSoundRecorder dialog;
             dialog.m_bSkipOptions = true;
             EXPECT_EQ(dialog.DoModal(), 1717);
         }},
        // A start time-out stored as 0 gives up before the recorder's first message.
        {"Fatal Error (SR_FE_SR)",
         [&] {
             GetMainApp().WriteProfileInt("SoundRecorder", "StartTimeout", 0, true, false);
             CSoundRecorder dialog;
             dialog.m_bSkipOptions = true;
             EXPECT_EQ(dialog.DoModal(), 1717);
             EXPECT_EQ(dialog.Session().m_nStartTimeout, 0);
         }},
        {"Fatal Error (SRSNONE_FE_CD)",
         [&] {
             setenv("PHONARA_RECORDER", "/etc/passwd", 1);
             CSoundRecorderSetup dialog(0);
             dialog.Load();
             EXPECT_EQ(dialog.DoModal(), 1717);
         }},
    };
    for (const Case& c : cases) {
        const std::size_t asked = prompts.AskedSoFar().size();
        c.run();
        setenv("PHONARA_RECORDER", PHONARA_RECORDER_PROGRAM, 1);
        // Exactly one more message per case: an error that is reported twice fails as well as one
        // that is not reported. The assertion also protects the calls to back() below from an
        // empty list.
        ASSERT_EQ(prompts.AskedSoFar().size(), asked + 1) << c.caption;
        EXPECT_EQ(prompts.AskedSoFar().back().caption, c.caption);
        EXPECT_EQ(prompts.AskedSoFar().back().style, platform::MB_OK) << c.caption;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.caption;
    }
}

// The start waits for the recorder's first level as long as "StartTimeout" says, in seconds, as it is
// stored (the options offer up to 600); past what the timer can count (about 24.8 days) it waits
// that longest time. Escape then ends the waiting window.
TEST_F(RecorderDialogs, TheStartWaitsAsLongAsTheStoredTimeOutUpToTheTimersLimit)
{
    GetMainApp().WriteProfileInt("SoundRecorder", "SLMType", 0, true, false);
    const struct Case {
        // The seconds become milliseconds. The timer counts in an int, up to 2147483647: 2147483 s
        // are 2147483000 ms and fit, while 2147484 s would be 353 ms too many and are held at the
        // limit.
        int stored; // seconds
        int waits;  // milliseconds
    } cases[] = {
        {601, 601000},         {86400, 86400000},
        {2147483, 2147483000}, // the last whole second the timer counts
        {2147484, INT_MAX},    {INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        GetMainApp().WriteProfileInt("SoundRecorder", "StartTimeout", c.stored, true, false);
        CSoundRecorder dialog;
        dialog.m_bSkipOptions = true;
        int waits = -1;
        auto stop = WhenShown<CSoundRecorder>([&](CSoundRecorder* d) {
            // Found by its object name, which the dialog's code must therefore keep.
            auto* timer = d->findChild<QTimer*>("startTimeout");
            ASSERT_NE(timer, nullptr);
            // Once the recorder has been started and the wait begun (or the start has ended).
            ASSERT_TRUE(testenv::WaitFor([&] { return timer->interval() > 0 || !d->isVisible(); }));
            // Read before Escape, since ending the dialog may stop the wait. The second half of
            // the condition above ends the waiting early if the start has already failed, and the
            // window check below then leaves out the key press.
            waits = timer->interval();
            if (d->isVisible())
                QTest::keyClick(d, Qt::Key_Escape);
        });
        EXPECT_EQ(dialog.DoModal(), 1717) << c.stored;
        *stop = true;
        EXPECT_EQ(waits, c.waits) << c.stored;
    }
}

// "Set-up" opens the set-up of the meter chosen in the list.
TEST_F(RecorderDialogs, SetUpOpensTheDialogOfTheChosenMeter)
{
    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    struct Case {
        int item;
        const char* title;
        // A dynamic_cast that gives a non-null pointer counts as true. The title alone would not
        // prove that the right class was made, so both are checked.
        std::function<bool(QWidget*)> isItsClass;
    } cases[] = {
        {0, "Sound Recorder Set-up, None/Direct",
         [](QWidget* w) { return dynamic_cast<CSoundRecorderSetupNone*>(w); }},
        {1, "Sound Recorder Set-up, 6150",
         [](QWidget* w) { return dynamic_cast<CSoundRecorderSetup6150*>(w); }},
        {2, "Sound Recorder Set-up, 6118",
         [](QWidget* w) { return dynamic_cast<CSoundRecorderSetup6118*>(w); }},
    };
    for (const Case& c : cases) {
        CSoundRecorderSheet sheet;
        QString title;
        bool itsClass = false;
        WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
            // Waits for the common base, which matches whichever of the three set-ups opens. A
            // wrong dialog is therefore noted and closed, and does not leave the test waiting for
            // one that will not come.
            WhenShown<CSoundRecorderSetup>([&](CSoundRecorderSetup* d) {
                title = d->windowTitle();
                itsClass = c.isItsClass(d);
                QTest::keyClick(d, Qt::Key_Escape);
            });
            // The list is set before the button is clicked, because the set-up takes the meter
            // that is chosen at that moment.
            s->findChild<QComboBox*>("ctrl1709")->setCurrentIndex(c.item);
            Click(s, 1710);
            QTest::keyClick(s, Qt::Key_Escape);
        });
        EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
        EXPECT_EQ(title.toStdString(), c.title);
        EXPECT_TRUE(itsClass) << c.title;
    }
}

// Starts with a stored meter type of 5, which the list does not have, and expects "None/Direct" in
// its place. Then a folder on a drive that is not there is typed, the next meter chosen and Start
// pressed, which stores both. A second sheet is changed and closed, and must store nothing.
TEST_F(RecorderDialogs, TheOptionsSheetNormalisesTheFolderAndStartsWithTheChosenMeter)
{
    GetMainApp().WriteProfileInt("SoundRecorder", "SLMType", 5, true, false);
    CSoundRecorderSheet sheet;
    QString listed, folder;
    bool pictured = false;
    WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
        // The page's picture shows whole within the page.
        const QImage picture = platform::LoadBitmapResource(422).convertToFormat(QImage::Format_RGB32);
        // The picture has no known control id, so it is looked for by its contents among the
        // labels. Both images are brought to the same format first, as images of different formats
        // would not compare by their visible pixels alone.
        for (QLabel* label : s->findChildren<QLabel*>())
            if (!label->pixmap().isNull() &&
                label->pixmap().toImage().convertToFormat(QImage::Format_RGB32) == picture)
                pictured = label->isVisible() && label->size() == picture.size() &&
                           label->parentWidget()->rect().contains(label->geometry());
        if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
            s->grab().save(QString("%1/recorder-options.png").arg(shots));
        listed = s->findChild<QComboBox*>("ctrl1709")->currentText();
        auto* edit = s->findChild<QLineEdit*>("ctrl1711");
        QApplication::setActiveWindow(s);
        edit->setFocus();
        // The folder is normalised when the edit loses the focus. The edit must really have the
        // focus first, or the Tab below would cause no such change.
        EXPECT_TRUE(testenv::WaitFor([&] { return edit->hasFocus(); }, 2000));
        edit->clear();
        QTest::keyClicks(edit, "q\\rec\\day1");
        QTest::keyClick(edit, Qt::Key_Tab);
        folder = edit->text();
        auto* list = s->findChild<QComboBox*>("ctrl1709");
        list->setFocus();
        // One step down from "None/Direct", entry 0, gives entry 1, and that is the number stored
        // as the meter type.
        QTest::keyClick(list, Qt::Key_Down);
        auto* start = s->Button(platform::ID_WIZFINISH);
        EXPECT_EQ(start->text(), "Start");
        QTest::mouseClick(start, Qt::LeftButton);
    });
    EXPECT_EQ(sheet.DoModal(), platform::ID_WIZFINISH);
    EXPECT_TRUE(pictured);
    EXPECT_EQ(listed, "None/Direct");
    EXPECT_EQ(folder.toStdString(), "C:\\rec\\day1\\")
        << "no drive Q here: drive C, with ':' and the closing backslash";
    // Translates the drive spelling into the folder of the host system, where the next check can
    // look for the directory.
    const auto made = platform::MapDosPath("C:\\rec\\day1\\");
    ASSERT_TRUE(made);
    EXPECT_TRUE(std::filesystem::is_directory(*made)) << "created on the way";
    EXPECT_EQ(GetMainApp().GetProfileInt("SoundRecorder", "SLMType", -1, true, false), 1);
    EXPECT_EQ(GetMainApp().GetProfileString("SoundRecorder", "RecordingPath", "", true, false),
              "C:\\rec\\day1\\");

    // Cancelled, nothing is written.
    CSoundRecorderSheet again;
    WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
        auto* list = s->findChild<QComboBox*>("ctrl1709");
        list->setFocus();
        // The sheet opens with the stored 1, so this step would make it 2. Closing must drop that,
        // and the stored value is still 1.
        QTest::keyClick(list, Qt::Key_Down);
        s->close();
    });
    EXPECT_EQ(again.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(GetMainApp().GetProfileInt("SoundRecorder", "SLMType", -1, true, false), 1);
}

// From the options' Start until monitoring begins (after the pre-recording has filled) the recorder
// shows the wait cursor.
TEST_F(RecorderDialogs, TheRecorderShowsTheWaitCursorUntilMonitoringBegins)
{
    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    testenv::TempDir folder;
    GetMainApp().WriteProfileInt("SoundRecorder", "SLMType", 0, true, false);
    // One second of pre-recording gives a stretch between the window's appearance and the start of
    // monitoring in which the cursor can be observed.
    GetMainApp().WriteProfileInt("SoundRecorder\\SLMNone", "SecondsToPreRecord", 1, true, false);
    GetMainApp().WriteProfileString("SoundRecorder", "RecordingPath", (folder.path().string() + "/").c_str(),
                                    true, false);
    CSoundRecorder dialog;
    bool waitingAtFirst = false, waitingUntilMonitoring = true, arrowThen = false;
    // Two handlers run side by side. The sheet comes first and is left by Start; the recorder's
    // handler keeps polling meanwhile, as the active window is not of its type.
    WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
        QTest::mouseClick(s->Button(platform::ID_WIZFINISH), Qt::LeftButton);
    });
    WhenShown<CSoundRecorder>([&](CSoundRecorder* d) {
        const auto waiting = [] {
            return QApplication::overrideCursor() &&
                   QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        };
        waitingAtFirst = waiting();
        ASSERT_TRUE(WaitFor(
            [&] {
                // Runs at each look of the waiting loop and remembers a single miss. As long as
                // m_bStopping is set the wait cursor must be there; the second half lets the look
                // pass in which monitoring has just begun and the cursor is gone.
                waitingUntilMonitoring = waitingUntilMonitoring && (waiting() || !d->Session().m_bStopping);
                return !d->Session().m_bStopping;
            },
            10000));
        arrowThen = QApplication::overrideCursor() == nullptr;
        Click(d, 1717);
    });
    EXPECT_EQ(dialog.DoModal(), 1717);
    EXPECT_TRUE(waitingAtFirst);
    EXPECT_TRUE(waitingUntilMonitoring);
    EXPECT_TRUE(arrowThen);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Records by hand from a played signal of known height, once for each way of leaving the window.
// Each round checks the two levels, the state and file name shown, and that the file holds whole
// seconds with a matching header. The debug log of the rounds is checked at the end.
TEST_F(RecorderDialogs, RecordingByHandWithTheBarsMovingEndedEveryWay)
{
    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    testenv::TempDir folder;
    // A loud left channel and a quieter right one.
    {
        std::string data;
        for (int k = 0; k < 22050 * 30; ++k) {
            // A sawtooth of 50 samples, from -15000 up to 14400, so its largest magnitude is
            // 15000. The right channel is an eighth of it, 1875 at most. Samples are appended left
            // then right, the order of a stereo wave file.
            const std::int16_t l = static_cast<std::int16_t>((k % 50) * 600 - 15000),
                               r = static_cast<std::int16_t>(l / 8);
            data.append(reinterpret_cast<const char*>(&l), 2);
            data.append(reinterpret_cast<const char*>(&r), 2);
        }
        testenv::WriteFileBytes(folder / "signal.wav",
                                recorder::WaveHeader(22050, 16, 2, static_cast<std::uint32_t>(data.size())) +
                                    data);
    }
    sound.Play(folder / "signal.wav");
    const char* ways[] = {"end", "escape", "close"};
    for (const char* way : ways) {
        GetMainApp().WriteProfileInt("Debug", "SndRec", 1, true, false);
        GetMainApp().WriteProfileInt("SoundRecorder", "SLMType", 0, true, false);
        GetMainApp().WriteProfileInt("SoundRecorder\\SLMNone", "InputSelectorRight", 1, true, false);
        GetMainApp().WriteProfileInt("SoundRecorder", "UpdatesPerSec", 5, true, false);
        // A folder for each round, so a file left by one way of leaving cannot be taken for the
        // result of another.
        const std::string rec = (folder / way).string() + "/";
        std::filesystem::create_directories(rec);
        GetMainApp().WriteProfileString("SoundRecorder", "RecordingPath", rec.c_str(), true, false);
        CSoundRecorder dialog;
        double left = 0, right = 0;
        QString state, fileName;
        WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
            QTest::mouseClick(s->Button(platform::ID_WIZFINISH), Qt::LeftButton);
        });
        WhenShown<CSoundRecorder>([&](CSoundRecorder* d) {
            auto* start = d->findChild<QAbstractButton*>("ctrl1716");
            // 7000 lies between the levels expected on the right, about 6546, and on the left,
            // about 8352. The wait thus ends when the played signal has really reached the left
            // bar, not at the first level of a silent start.
            ASSERT_TRUE(WaitFor([&] { return start->isEnabled() && d->m_ledLeft.GetValue() > 7000; }, 8000));
            left = d->m_ledLeft.GetValue();
            right = d->m_ledRight.GetValue();
            QTest::mouseClick(start, Qt::LeftButton);
            state = d->findChild<QLabel*>("ctrl1718")->text();
            fileName = d->findChild<QLabel*>("ctrl1706")->text();
            // Long enough for at least one whole second to get into the file, which the size check
            // below relies on.
            Wait(2300);
            if (std::string(way) == "end") {
                const std::filesystem::path shots = "/work/shots/snd2";
                // With an error code the call does not throw, so a machine where this folder
                // cannot be made just goes without the picture.
                std::error_code ec;
                std::filesystem::create_directories(shots, ec);
                d->grab().save(QString::fromStdString((shots / "recording_by_hand.png").string()));
            }
            QTest::mouseClick(start, Qt::LeftButton); // stop recording
            if (std::string(way) == "end")
                Click(d, 1717);
            else if (std::string(way) == "escape")
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
        });
        EXPECT_EQ(dialog.DoModal(), 1717) << way;
        // Levels are hundredths of a decibel over one sample step: 2000 times the logarithm of
        // 15000 is about 8352. An eighth of the height is about 1806 less. The tolerance of 60 is
        // 0.6 dB.
        EXPECT_NEAR(left, 2000.0 * std::log10(15000.0), 60.0) << way;
        EXPECT_NEAR(right, 2000.0 * std::log10(15000.0 / 8), 60.0) << way;
        EXPECT_EQ(state, "RECORDING") << way;
        EXPECT_TRUE(fileName.startsWith("ZR") && fileName.endsWith(".WAV")) << fileName.toStdString();
        const auto file = std::filesystem::path(rec) / fileName.toStdString();
        // Just for the failure message: if the file is missing, the list shows what was written
        // and where.
        std::string listing;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder.path()))
            listing += e.path().string() + "\n";
        ASSERT_TRUE(std::filesystem::exists(file))
            << file << "\n"
            << listing << testenv::ReadFileBytes(SoundRecorderLogPath());
        const std::string bytes = testenv::ReadFileBytes(file);
        ASSERT_GE(bytes.size(), 44u + 88200u) << "at least one whole second";
        // Both inputs are on, so a second takes 22050 samples of 2 bytes for 2 channels, 88200
        // bytes, after the 44 bytes of header. The recorder writes whole seconds, so nothing may
        // be left over.
        EXPECT_EQ((bytes.size() - 44) % 88200, 0u);
        std::uint32_t dataSize = 0;
        // In a wave header of 44 bytes the size of the sound data is the four bytes at offset 40.
        // It is copied out because the string's memory need not be aligned for a 32-bit read.
        std::memcpy(&dataSize, bytes.data() + 40, 4);
        EXPECT_EQ(dataSize, bytes.size() - 44) << "the header counts what was written";
        EXPECT_FALSE(dialog.Session().HoldsPort());
    }
    // The debug log went to the program's state folder.
    const std::string log = testenv::ReadFileBytes(SoundRecorderLogPath());
    // Searching backwards from position 0 can match at the very start only, so a result of 0 means
    // that the path begins with the state folder.
    EXPECT_EQ(SoundRecorderLogPath().rfind(std::getenv("XDG_STATE_HOME"), 0), 0u);
    EXPECT_NE(log.find("Opened3: "), std::string::npos);
    EXPECT_NE(log.find("Recorder stopped & released\n"), std::string::npos);
    // The first level came while the window waited for it: dispatched, and the recorder then running.
    const auto dispatched = log.find("Dispatching msg..33068\n");
    EXPECT_NE(dispatched, std::string::npos);
    EXPECT_LT(dispatched, log.find("Recorder is running\n"));
}

// Ends a running recording from outside, once by a fatal error message with code 4 and once by
// killing the recorder process. Both must give their own text and caption, leave no process behind
// and keep a file that can be used.
TEST_F(RecorderDialogs, AFatalErrorOrALostRecorderEndsTheRecorderWithItsMessageAndAValidFile)
{
    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    testenv::TempDir folder;
    struct Case {
        const char* name;
        const char* text;
        const char* caption;
    } cases[] = {{"code 4", "Exiting Sound Recorder, not enough memory available", "Fatal Error (SR_FE4)"},
                 {"killed", "Exiting Sound Recorder, the recorder process ended unexpectedly",
                  "Fatal Error (SR_FE6)"}};
    for (const Case& c : cases) {
        GetMainApp().WriteProfileInt("SoundRecorder", "SLMType", 0, true, false);
        const std::string rec = (folder / c.name).string() + "/";
        std::filesystem::create_directories(rec);
        GetMainApp().WriteProfileString("SoundRecorder", "RecordingPath", rec.c_str(), true, false);
        CSoundRecorder dialog;
        pid_t pid = -1;
        QString fileName;
        WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
            QTest::mouseClick(s->Button(platform::ID_WIZFINISH), Qt::LeftButton);
        });
        auto stop = WhenShown<CSoundRecorder>([&](CSoundRecorder* d) {
            auto* start = d->findChild<QAbstractButton*>("ctrl1716");
            ASSERT_TRUE(WaitFor([&] { return start->isEnabled(); }, 8000));
            // Noted while the process runs, as it is needed for the kill and again after the
            // dialog has ended.
            pid = d->RecorderPid();
            QTest::mouseClick(start, Qt::LeftButton);
            fileName = d->findChild<QLabel*>("ctrl1706")->text();
            // Once a whole second is in the file.
            const auto file = std::filesystem::path(rec) / fileName.toStdString();
            ASSERT_TRUE(WaitFor(
                [&] {
                    // The file may not exist at the first looks, and the error code turns that
                    // into "not yet" where an exception would end the test. More than 44 bytes
                    // means that sound data has followed the header.
                    std::error_code ec;
                    const auto size = std::filesystem::file_size(file, ec);
                    return !ec && size > 44;
                },
                20000))
                << c.name;
            if (std::string(c.name) == "code 4")
                QCoreApplication::postEvent(d,
                                            new platform::PostedMessageEvent(recorder::WM_FATALERROR, 4, 0));
            else
                ::kill(pid, SIGKILL);
        });
        EXPECT_EQ(dialog.DoModal(), 1717) << c.name;
        *stop = true;
        ASSERT_FALSE(prompts.AskedSoFar().empty());
        EXPECT_EQ(prompts.AskedSoFar().back().text, c.text);
        EXPECT_EQ(prompts.AskedSoFar().back().caption, c.caption);
        EXPECT_EQ(prompts.AskedSoFar().back().style, platform::MB_OK) << c.name;
        EXPECT_NE(::kill(pid, 0), 0) << c.name << ": no recorder process is left";
        // What was written before is a valid file of whole seconds.
        const std::string bytes = testenv::ReadFileBytes(std::filesystem::path(rec) / fileName.toStdString());
        ASSERT_GE(bytes.size(), 44u) << c.name;
        std::uint32_t dataSize = 0;
        std::memcpy(&dataSize, bytes.data() + 40, 4);
        // Holds for the killed recorder too, which had no chance to complete its file at the end.
        // The size in the header must therefore already have agreed with the data written.
        EXPECT_EQ(dataSize, bytes.size() - 44) << c.name;
        std::uint32_t bytesPerSecond = 0;
        // Offset 28 of the header holds the bytes per second. Just the left input is on by
        // default, so it is 22050 times 2, 44100, and the data size must be a multiple of that.
        std::memcpy(&bytesPerSecond, bytes.data() + 28, 4);
        EXPECT_EQ(bytesPerSecond, 22050u * 2) << c.name << ": one channel at the default quality";
        EXPECT_GT(dataSize, 0u) << c.name;
        EXPECT_EQ(dataSize % bytesPerSecond, 0u) << c.name;
    }
}

// A file already at a recording's name survives the recording: nothing is written into it, and the
// message that ends the recorder names it.
TEST_F(RecorderDialogs, AFileAtTheRecordingsNameIsLeftAsItIsAndNamed)
{
    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    testenv::TempDir folder;
    GetMainApp().WriteProfileInt("SoundRecorder", "SLMType", 0, true, false);
    const std::string rec = (folder / "rec").string() + "/";
    std::filesystem::create_directories(rec);
    GetMainApp().WriteProfileString("SoundRecorder", "RecordingPath", rec.c_str(), true, false);
    CSoundRecorder dialog;
    QString fileName;
    std::vector<std::filesystem::path> planted;
    WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
        QTest::mouseClick(s->Button(platform::ID_WIZFINISH), Qt::LeftButton);
    });
    auto stop = WhenShown<CSoundRecorder>([&](CSoundRecorder* d) {
        auto* start = d->findChild<QAbstractButton*>("ctrl1716");
        ASSERT_TRUE(WaitFor([&] { return start->isEnabled(); }, 60000));
        // Every name the recording may take in the next minutes is someone's file already.
        const std::time_t now = std::time(nullptr);
        // The file name depends on the second in which recording starts, which cannot be known
        // beforehand. Names from 2 s before now to 299 s after it are taken, so the click that
        // follows should meet one of them.
        for (std::time_t t = now - 2; t < now + 300; ++t) {
            planted.push_back(std::filesystem::path(rec) / recorder::RecordingFileName(t, "WAV"));
            // Each file holds its own name, so the check afterwards notices an overwritten file as
            // well as contents that ended up in another one.
            testenv::WriteFileBytes(planted.back(), "kept " + planted.back().filename().string());
        }
        QTest::mouseClick(start, Qt::LeftButton);
        // Read directly after the click. The dialog may end soon, and the expected message must
        // name exactly this file.
        fileName = d->findChild<QLabel*>("ctrl1706")->text();
        // The recorder's answer ends the dialog; a recorder that records instead is stopped by hand.
        if (!WaitFor([&] { return !d->isVisible(); }, 60000))
            Click(d, 1717);
    });
    EXPECT_EQ(dialog.DoModal(), 1717);
    *stop = true;
    ASSERT_FALSE(planted.empty());
    for (const auto& file : planted)
        EXPECT_EQ(testenv::ReadFileBytes(file), "kept " + file.filename().string()) << file;
    ASSERT_FALSE(prompts.AskedSoFar().empty());
    EXPECT_EQ(prompts.AskedSoFar().back().text,
              "Exiting Sound Recorder, the recording file " + rec + fileName.toStdString() +
                  " exists already: nothing was recorded and the file was left as it is");
    EXPECT_EQ(prompts.AskedSoFar().back().caption, "Fatal Error (SR_FE7)");
}

// Saves a picture of the window for looking at. Neither a folder that cannot be made nor a failed
// save makes a test fail.
void Shoot(QWidget* w, const std::string& name)
{
    const std::filesystem::path shots = "/work/shots/snd2";
    std::error_code ec;
    std::filesystem::create_directories(shots, ec);
    w->grab().save(QString::fromStdString((shots / name).string()));
}

// The simulated meter decides here when to record: monitoring goes over to recording once it marks
// a sound. The user then asks to stop four times while the meter measures. Three answers keep the
// recording going, the fourth stops the recorder but not the meter.
TEST_F(RecorderDialogs, RecordingWhatTheSimulated6118MarksWithTheStopQuestionAnsweredEveryWay)
{
    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    testenv::TempDir folder;
    {
        std::string data;
        // The height swells between 0.1 and 1.0 of 20000, so the left peak lies between 2000 and
        // 20000, or levels of about 6602 to 8602. The wait for more than 6000 below is thus met
        // even in the quiet parts. The right channel is a third of the left.
        for (int k = 0; k < 22050 * 40; ++k) {
            // A swelling tone, so the bars move.
            const double envelope = 0.55 + 0.45 * std::sin(k * 2 * M_PI / 22050.0 * 0.7);
            const std::int16_t l =
                static_cast<std::int16_t>(envelope * 20000 * std::sin(k * 2 * M_PI * 440 / 22050.0));
            const std::int16_t r = static_cast<std::int16_t>(l / 3);
            data.append(reinterpret_cast<const char*>(&l), 2);
            data.append(reinterpret_cast<const char*>(&r), 2);
        }
        testenv::WriteFileBytes(folder / "tone.wav",
                                recorder::WaveHeader(22050, 16, 2, static_cast<std::uint32_t>(data.size())) +
                                    data);
    }
    sound.Play(folder / "tone.wav");
    platform::ManualClock portClock{1000};
    Meter6118Sim meter;
    ScriptedPort* port = nullptr;
    // Replaces the real serial port by one that the simulated meter answers. The plain pointer
    // kept in port is for changing its lines later and is good only as long as the recorder holds
    // the port.
    auto previous = SetPortFactory([&](const PortRequest&) {
        auto p = std::make_unique<ScriptedPort>(portClock);
        port = p.get();
        meter.Attach(*p);
        return std::unique_ptr<RS232>(std::move(p));
    });
    GetMainApp().WriteProfileInt("SoundRecorder", "SLMType", 2, true, false);
    GetMainApp().WriteProfileInt("SoundRecorder\\SLM6118", "InputSelectorRight", 1, true, false);
    GetMainApp().WriteProfileInt("SoundRecorder", "UpdatesPerSec", 5, true, false);
    const std::string rec = (folder / "meter").string() + "/";
    std::filesystem::create_directories(rec);
    GetMainApp().WriteProfileString("SoundRecorder", "RecordingPath", rec.c_str(), true, false);

    CSoundRecorder dialog;
    QString monitoring, recording, fileName;
    std::vector<bool> stoppedByWay;
    WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
        Shoot(s, "options_sheet.png");
        QTest::mouseClick(s->Button(platform::ID_WIZFINISH), Qt::LeftButton);
    });
    WhenShown<CSoundRecorder>([&](CSoundRecorder* d) {
        auto* state = d->findChild<QLabel*>("ctrl1718");
        auto* end = d->findChild<QAbstractButton*>("ctrl1717");
        ASSERT_TRUE(WaitFor(
            [&] { return end->isEnabled() && meter.soundRecording && d->m_ledLeft.GetValue() > 6000; },
            10000));
        // With a meter that marks sounds there is no recording by hand, so the start button is
        // hidden. With None/Direct the same button starts and stops the recording.
        EXPECT_FALSE(d->findChild<QAbstractButton*>("ctrl1716")->isVisible()) << "the meter decides";
        monitoring = state->text();
        Shoot(d, "meter_monitoring.png");
        // The meter marks a sound that began a second ago and lasts 30 s.
        const std::time_t now = std::time(nullptr);
        // Both records are filled in before the DSR line changes below, so whatever the change
        // makes the recorder ask the meter for is already there. The sound began a second ago and
        // lasts 30 s, which is longer than the rest of the test needs.
        meter.startRecord = Meter6118Sim::StartRecord(now - 1, 0);
        meter.markerRecord = Meter6118Sim::MarkedSound(true, now - 1, 0, 30);
        port->dsr = 0;
        ASSERT_TRUE(WaitFor([&] { return state->text() == "RECORDING"; }, 5000));
        // Lets more than two seconds of sound arrive, as the file is expected to hold at least two
        // whole ones.
        Wait(2200);
        recording = state->text();
        fileName = d->findChild<QLabel*>("ctrl1706")->text();
        Shoot(d, "meter_recording_bars_moving.png");
        Wait(400);
        Shoot(d, "meter_recording_bars_moving_2.png");
        // Stopping while the meter measures: asked; Cancel, Escape and the close button keep recording.
        meter.measuring = true;
        // "ok" must come last, because it ends the recorder and closes the window that the other
        // three need.
        for (const char* way : {"cancel", "escape", "close", "ok"}) {
            // Armed anew for each round before the button is clicked: the click blocks until the
            // question is answered, and a handler serves one window.
            WhenShown<CRecorderStop>([&, way](CRecorderStop* stop) {
                if (std::string(way) == "cancel") {
                    Shoot(stop, "stop_question.png");
                    Click(stop, 2);
                } else if (std::string(way) == "escape") {
                    QTest::keyClick(stop, Qt::Key_Escape);
                } else if (std::string(way) == "close") {
                    stop->close();
                } else {
                    // Chooses to stop the recorder only. The choice is stored as stop method 1,
                    // which is checked at the end.
                    QTest::mouseClick(stop->findChild<QRadioButton*>("ctrl1257"), Qt::LeftButton);
                    Click(stop, 1);
                }
            });
            Click(d, 1717);
            // The click has returned, so the question is answered and the window's state is final:
            // still visible means that the recorder went on.
            stoppedByWay.push_back(!d->isVisible());
            if (d->isVisible())
                Wait(300);
        }
    });
    EXPECT_EQ(dialog.DoModal(), 1717);
    // The factory refers to the clock, the meter and the pointer of this test, so it must be taken
    // out before they go away. It is also put back before the first assertion that could leave the
    // test.
    SetPortFactory(previous);
    EXPECT_EQ(monitoring, "MONITORING");
    EXPECT_EQ(recording, "RECORDING");
    EXPECT_EQ(stoppedByWay, (std::vector<bool>{false, false, false, true}));
    EXPECT_FALSE(meter.paused) << "\"Stop Sound Recorder only\" leaves the meter measuring";
    EXPECT_FALSE(meter.soundRecording);
    EXPECT_EQ(GetMainApp().GetProfileInt("SoundRecorder\\SLM6118", "StopMethod", -1, true, false), 1);
    const auto file = std::filesystem::path(rec) / fileName.toStdString();
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    const std::string bytes = testenv::ReadFileBytes(file);
    EXPECT_GE(bytes.size(), 44u + 2 * 88200u);
    std::uint32_t dataSize = 0;
    std::memcpy(&dataSize, bytes.data() + 40, 4);
    EXPECT_EQ(dataSize, bytes.size() - 44);
}

// Stopping the meter too while it measures: the recorder asks the meter's state until it has paused,
// and while it waits the window shows the monitoring state; the remaining marked sound is recorded.
// While the stop waits it also logs each message taken from the queue: closing, levels and messages
// numbered as the controls it disabled are dropped, the rest dispatched.
TEST_F(RecorderDialogs,
       WhileTheStopWaitsForTheMeterToPauseTheWindowShowsMonitoringAndDropsWhatItsControlsWouldGet)
{
    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    testenv::TempDir folder;
    platform::ManualClock portClock{1000};
    Meter6118Sim meter;
    ScriptedPort* port = nullptr;
    auto previous = SetPortFactory([&](const PortRequest&) {
        auto p = std::make_unique<ScriptedPort>(portClock);
        port = p.get();
        meter.Attach(*p);
        return std::unique_ptr<RS232>(std::move(p));
    });
    GetMainApp().WriteProfileInt("SoundRecorder", "SLMType", 2, true, false);
    const std::string rec = (folder / "meter").string() + "/";
    std::filesystem::create_directories(rec);
    GetMainApp().WriteProfileString("SoundRecorder", "RecordingPath", rec.c_str(), true, false);

    GetMainApp().WriteProfileInt("Debug", "SndRec", 1, true, false); // the debug log on
    const std::size_t logBefore = testenv::ReadFileBytes(SoundRecorderLogPath()).size();
    // Numbers and log names of what the stopping recorder should drop, and one number without a
    // name that it should dispatch. Posted together later, at a moment when the stop is about to
    // wait.
    const std::vector<std::pair<unsigned, std::string>> queued = {
        {9, "IDHELP"},         {1472, "IDC_BMP_SRON"}, {1716, "IDC_START_RECORDING"},    {1717, "IDEND"},
        {1723, "IDC_SLIDER1"}, {1724, "IDC_SLIDER2"},  {platform::WM_CLOSE, "WM_CLOSE"}, {0x0401, ""}};
    CSoundRecorder dialog;
    QString recording;
    std::vector<QString> whileWaiting;
    std::vector<bool> indicatorEnabled;
    WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
        QTest::mouseClick(s->Button(platform::ID_WIZFINISH), Qt::LeftButton);
    });
    WhenShown<CSoundRecorder>([&](CSoundRecorder* d) {
        auto* state = d->findChild<QLabel*>("ctrl1718");
        auto* end = d->findChild<QAbstractButton*>("ctrl1717");
        ASSERT_TRUE(WaitFor([&] { return end->isEnabled() && meter.soundRecording; }, 10000));
        const std::time_t now = std::time(nullptr);
        meter.startRecord = Meter6118Sim::StartRecord(now - 1, 0);
        meter.markerRecord = Meter6118Sim::MarkedSound(true, now - 1, 0, 30);
        port->dsr = 0;
        ASSERT_TRUE(WaitFor([&] { return state->text() == "RECORDING"; }, 5000));
        recording = state->text();
        // The meter measures and takes two more state questions to pause.
        meter.measuring = true;
        // Keeps the meter from reporting the pause for two more state questions, so the recorder
        // has to wait and ask again. Without this the stop would be over before anything could be
        // observed.
        meter.statesBeforePause = 2;
        // Called whenever the recorder asks the meter's state. Questions before the pause was
        // ordered are left out, so the lists hold just those that belong to the stop.
        meter.onStateAsked = [&] {
            if (!meter.paused)
                return;
            whileWaiting.push_back(state->text());
            indicatorEnabled.push_back(d->findChild<QWidget*>("ctrl1472")->isEnabled());
            // At the first question only, so each message is queued once. The wait starts
            // afterwards and finds them in the queue.
            if (whileWaiting.size() == 1)
                for (const auto& m : queued)
                    d->PostMessage(m.first, 7, 7);
        };
        WhenShown<CRecorderStop>([&](CRecorderStop* stop) {
            QTest::mouseClick(stop->findChild<QRadioButton*>("ctrl1256"), Qt::LeftButton);
            Click(stop, 1);
        });
        // Blocks until the question is answered, the meter has paused and the recorder has been
        // stopped, so what onStateAsked collects is complete when it returns.
        Click(d, 1717);
    });
    EXPECT_EQ(dialog.DoModal(), 1717);
    SetPortFactory(previous);
    EXPECT_EQ(recording, "RECORDING");
    EXPECT_TRUE(meter.paused);
    // The first question after the pause came before any wait; those after it came while waiting.
    ASSERT_EQ(whileWaiting.size(), 3u);
    // The first entry is not checked, as it was taken before the waiting began. The two after it
    // must show that the window has gone back from "RECORDING" to "MONITORING".
    EXPECT_EQ(whileWaiting[1], "MONITORING");
    EXPECT_EQ(whileWaiting[2], "MONITORING");
    EXPECT_FALSE(indicatorEnabled[2]) << "the indicator is disabled with the other controls";
    // The other choice, stopping the meter too, is stored as 0.
    EXPECT_EQ(GetMainApp().GetProfileInt("SoundRecorder\\SLM6118", "StopMethod", -1, true, false), 0);
    const std::string log = testenv::ReadFileBytes(SoundRecorderLogPath()).substr(logBefore);
    // Looked up one by one and not as a block, because the meter and the recorder go on sending
    // and their messages may lie between these in the log.
    for (const auto& [msg, name] : queued)
        EXPECT_NE(log.find("While PeekMessage: " + std::to_string(msg) + "\n" +
                           (name.empty() ? "..Dispatching\n" : name + "..Ignoring\n")),
                  std::string::npos)
            << msg << "\n"
            << log;
}

} // namespace

// The three set-up dialogs and the options sheet, as they show: no control drawn over another, the
// combo boxes as high as one line.
// A drive letter typed in lower case stays so when the folder field is normalised.
TEST_F(RecorderDialogs, TheOptionsFolderKeepsATypedDriveLetter)
{
    // The first case lacks the colon and the closing backslash and gets both; the second is
    // complete and stays as it is. In both the small c remains, unlike the missing drive Q of the
    // earlier test, which was replaced by a capital C.
    const std::pair<const char*, const char*> cases[] = {{"c\\rec", "c:\\rec\\"}, {"c:\\rec\\", "c:\\rec\\"}};
    for (const auto& [typed, shown] : cases) {
        SCOPED_TRACE(typed);
        CSoundRecorderSheet sheet;
        QString folder;
        WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
            auto* edit = s->findChild<QLineEdit*>("ctrl1711");
            QApplication::setActiveWindow(s);
            edit->setFocus();
            // Leaving the edit by Tab triggers the normalising, and it can be left only if it
            // really had the focus.
            EXPECT_TRUE(testenv::WaitFor([&] { return edit->hasFocus(); }, 2000));
            edit->clear();
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, Qt::Key_Tab);
            folder = edit->text();
            s->close();
        });
        sheet.DoModal();
        EXPECT_EQ(folder.toStdString(), shown);
    }
}

// Browse on a folder of drive D: cancelled, the field keeps the folder as typed; a folder picked on
// the drive is shown and stored in the drive's spelling.
TEST_F(RecorderDialogs, BrowsingKeepsTheFolderOnCancelAndSpellsAPickedOneWithItsDrive)
{
    testenv::TempDir dir;
    std::filesystem::create_directories(dir / "d" / "rec");
    std::filesystem::create_directories(dir / "d" / "day2");
    // Makes a temporary folder drive D for the length of this test, so that host paths inside it
    // can be spelled with the drive letter.
    testenv::ScopedEnv driveD("PHONARA_DRIVE_D", (dir / "d").string());
    // The first of each pair is what the folder prompt returns: nothing for a cancelled one, or a
    // path of the host system. The second is what the field shows and what is stored afterwards.
    // The picked "d/day2" must turn into "D:\day2\".
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {std::nullopt, "D:\\rec\\"}, {(dir / "d" / "day2").string(), "D:\\day2\\"}};
    for (const auto& [answer, shown] : cases) {
        SCOPED_TRACE(shown);
        GetMainApp().WriteProfileString("SoundRecorder", "RecordingPath", "D:\\rec\\", true, false);
        // Queued before the sheet opens, because the browse button gets its answer immediately and
        // the field is read directly after the click.
        prompts.AnswerFolder(answer);
        CSoundRecorderSheet sheet;
        QString folder;
        WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
            Click(s, 1712);
            folder = s->findChild<QLineEdit*>("ctrl1711")->text();
            QTest::mouseClick(s->Button(platform::ID_WIZFINISH), Qt::LeftButton);
        });
        EXPECT_EQ(sheet.DoModal(), platform::ID_WIZFINISH);
        EXPECT_EQ(folder.toStdString(), shown);
        // Start stores the field even if browsing was cancelled, so the first round must find the
        // old folder unchanged and not an empty entry.
        EXPECT_EQ(GetMainApp().GetProfileString("SoundRecorder", "RecordingPath", "", true, false), shown);
    }
}

// Looks at the options sheet and the three set-ups while they are shown, as positions are settled
// only then.
TEST_F(RecorderDialogs, NoControlOfTheSetUpDialogsOrTheOptionsCoversAnother)
{
    // The sheet starts no recorder and needs no sound server, so it is checked before the point
    // where the test may be skipped.
    CSoundRecorderSheet sheet;
    WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
        ExpectNoControlOverlaps(s, "recorder-options-controls");
        s->close();
    });
    sheet.DoModal();

    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    for (int type : {0, 1, 2}) {
        CSoundRecorderSetup dialog(type);
        dialog.Load();
        const std::string shot = "recorder-setup-" + std::to_string(type);
        // The name in shot is captured by reference and is made anew for each type, so it must
        // live until DoModal returns, which it does.
        WhenShown<CSoundRecorderSetup>([&](CSoundRecorderSetup* d) {
            ExpectNoControlOverlaps(d, shot.c_str());
            QTest::keyClick(d, Qt::Key_Escape);
        });
        EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
    }
}

// The recorder's window: its recording folder is shown in lines that fit the control, the last one
// shortened with "..." when the folder is longer; no control covers another and every text is whole.
TEST_F(RecorderDialogs, TheRecordersWindowShowsItsFolderInLinesThatFitAndEveryTextWhole)
{
    testenv::PrivateSoundServer sound;
    if (!sound.Ready())
        GTEST_SKIP() << "pulseaudio could not start here: " << sound.Log();
    testenv::TempDir folder;
    // Two long names below the temporary folder make the path longer than the control can show, so
    // that both the line breaks and the shortening are needed.
    const std::string rec =
        (folder / "measurements of the northern site" / "recordings of the second week in spring").string() +
        "/";
    std::filesystem::create_directories(rec);
    GetMainApp().WriteProfileInt("SoundRecorder", "SLMType", 0, true, false);
    GetMainApp().WriteProfileString("SoundRecorder", "RecordingPath", rec.c_str(), true, false);
    CSoundRecorder dialog;
    QStringList lines;
    int width = 0;
    WhenShown<CSoundRecorderSheet>([&](CSoundRecorderSheet* s) {
        QTest::mouseClick(s->Button(platform::ID_WIZFINISH), Qt::LeftButton);
    });
    WhenShown<CSoundRecorder>([&](CSoundRecorder* d) {
        auto* start = d->findChild<QAbstractButton*>("ctrl1716");
        // Once the start button is enabled the recorder is monitoring and the window has its final
        // contents, so the layout is checked in that state.
        ASSERT_TRUE(WaitFor([&] { return start->isEnabled(); }, 8000));
        auto* path = d->findChild<QLabel*>("ctrl1203");
        ASSERT_NE(path, nullptr);
        // The label holds its lines with line breaks put in by the program, so the text itself can
        // be split and no drawing has to be measured.
        lines = path->text().split('\n');
        width = path->width();
        ExpectNoControlOverlaps(d, "recorder-window");
        testenv::ExpectTextsShownWhole(d, "recorder-window");
        Click(d, 1717);
    });
    EXPECT_EQ(dialog.DoModal(), 1717);
    ASSERT_GE(lines.size(), 2) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.back().endsWith("...")) << lines.join('|').toStdString();
    QString shown = lines.join(QString());
    // Takes off the three dots. What remains of the joined lines must be the beginning of the real
    // folder, which shows that no character was lost or added where the lines were broken.
    shown.chop(3);
    EXPECT_TRUE(QString::fromStdString(rec).startsWith(shown)) << shown.toStdString();
    EXPECT_GT(width, 0);
}
