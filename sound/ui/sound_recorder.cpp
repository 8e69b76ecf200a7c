/*
 * Carries a recording from the options sheet to the end of the window, passing clicks, slider
 * moves and queued recorder messages to a RecorderSession that calls back to show its state.
 * DoModal builds the controls and queues StartSequence, which starts the recorder and a timeout;
 * the first WM_NEWDATA stops the timeout and leads through Running to monitoring. Shared flags
 * keep nested event loops apart: m_bWaitingForFirst covers the wait for that first level,
 * m_nPumping counts the loops inside Pump, and m_bInHandler drops levels while a longer step is at
 * work. End sets m_bEnded, which the later steps test before they go on.
 */
#include "sound/ui/sound_recorder.h"

#include <QApplication>
#include <QStringList>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <climits>

#include "app/main_app.h"
#include "app/utilities.h"
#include "comm/serial_link.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/qt/window.h"
#include "sound/mixer_device.h"
#include "sound/recorder_protocol.h"
#include "sound/ui/recorder_options.h"
#include "sound/ui/recorder_stop.h"

namespace {
constexpr int kStart = 1716, kEnd = 1717, kHelp = 9, kState = 1718, kMeter = 1719, kLeftInput = 1720,
              kRightInput = 1721, kQuality = 1722, kRemaining = 1758, kClock = 1759, kFile = 1706,
              kPath = 1203, kIndicator = 1472;
// The number handed to StartRecorder as the window. The callback given along with it ignores its
// first argument and posts to the captured dialog, so delivery does not depend on this value.
constexpr std::int32_t kWindow = 1;
QString Str(unsigned id)
{
    return QString::fromStdString(LoadResourceString(id));
}

// The controls the stop's wait disables, by the name its log gives them: a queued message of one of
// these numbers is dropped while the window waits.
const char* DisabledControlName(unsigned msg)
{
    switch (msg) {
    case kHelp:
        return "IDHELP";
    case kIndicator:
        return "IDC_BMP_SRON";
    case kStart:
        return "IDC_START_RECORDING";
    case kEnd:
        return "IDEND";
    case 1723:
        return "IDC_SLIDER1";
    case 1724:
        return "IDC_SLIDER2";
    // Null tells event() that the number belongs to no disabled control, so the message is
    // dispatched.
    default:
        return nullptr;
    }
}
} // namespace

QString FitPathToControl(const QString& path, const QFont& font, int width, int height)
{
    const QFontMetrics metrics(font);
    // As many lines as the control is high (at least one, at most three).
    const int lines = std::clamp(height / std::max(1, metrics.lineSpacing()), 1, 3);
    // The loop below fills the lines before the last. With a height of 40 and a line spacing of 15
    // there are two lines: at most one full cut, then the rest.
    QStringList shown;
    QString rest = path;
    while (!rest.isEmpty() && static_cast<int>(shown.size()) < lines - 1 &&
           metrics.horizontalAdvance(rest) > width) {
        // Cut where the text stops fitting (one character at least).
        int fits = 1;
        // Counting from one character makes each cut shorten the rest, even in a control narrower
        // than a single character.
        while (fits < rest.size() && metrics.horizontalAdvance(rest.left(fits + 1)) <= width)
            ++fits;
        shown << rest.left(fits);
        rest = rest.mid(fits);
    }
    // The rest on the last line, shortened with "..." when it does not fit.
    if (metrics.horizontalAdvance(rest) > width) {
        const int dots = metrics.horizontalAdvance(QStringLiteral("..."));
        // The whole rest is known not to fit, so the search starts one character short of it. A
        // rest of one character starts at 0 and is raised to 1 below, so something of the path is
        // shown before the dots.
        int keep = static_cast<int>(rest.size()) - 1;
        while (keep > 1 && metrics.horizontalAdvance(rest.left(keep)) + dots > width)
            --keep;
        rest = rest.left(std::max(keep, 1)) + QStringLiteral("...");
    }
    // An empty path still yields one empty line, while a path used up by the cuts above gets no
    // blank line after them.
    if (!rest.isEmpty() || shown.isEmpty())
        shown << rest;
    return shown.join('\n');
}

CSoundRecorder::CSoundRecorder(QWidget* parent) : platform::Dialog(IDD, parent)
{
    // The session works on this window as its host and on m_recorder, which is declared before it
    // and so is destroyed after it.
    m_session = std::make_unique<RecorderSession>(*this, m_recorder);
    HandleCommand(kStart, [this] { OnStartRecording(); });
    HandleCommand(kEnd, [this] { OnEnd(); });
    m_startTimer.setObjectName("startTimeout");
    m_startTimer.setSingleShot(true);
    QObject::connect(&m_startTimer, &QTimer::timeout, this, [this] { StartTimedOut(); });
}

// Reached from the timer, or directly from StartSequence when no waiting time is stored. The
// waiting flag is cleared before StopAll, so a level that arrives during the stop is not taken for
// the first one and cannot call Running.
void CSoundRecorder::StartTimedOut()
{
    if (!m_bWaitingForFirst || m_bEnded)
        return;
    m_bWaitingForFirst = false;
    WriteSoundRecorderLog("Error: StartRecording failed - terminating\n");
    m_session->StopAll();
    Message(LoadResourceString(1828), LoadResourceString(1912) + " (SR_FE_SR)");
    End();
}

// The body runs before the members are destroyed, so the dispatch is released while the session
// still exists.
CSoundRecorder::~CSoundRecorder()
{
    m_recorder.ReleaseDispatch();
}

int CSoundRecorder::DoModal()
{
    m_bWriteLog = GetMainApp().GetProfileInt("Debug", "SndRec", 0, true, false);
    if (!m_bSkipOptions) {
        CSoundRecorderSheet sheet(parentWidget());
        if (sheet.DoModal() == platform::IDCANCEL) {
            WriteSoundRecorderLog("Recorder canceled\n");
            return RecorderSession::kEndCode;
        }
    }
    // Comes before the override cursor is set, so a failed build has no cursor to restore.
    if (!BuildControls())
        return -1;
    setResult(0);
    // The wait cursor shows until monitoring begins or the start fails.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Must be set before OnInitDialog, which can already call End; StartOver would otherwise leave
    // the wait cursor in place.
    m_bStarting = true;
    OnInitDialog();
    // With no channel to record, OnInitDialog has ended the window already, and the event loop
    // must not be entered.
    if (!m_bEnded) {
        // The start goes on inside the window's loop, so the window answers while it waits.
        QTimer::singleShot(0, this, [this] { StartSequence(); });
        exec();
    }
    // Covers a window that closed before monitoring began. After a normal start the flag is clear
    // and this does nothing.
    StartOver();
    return RecorderSession::kEndCode;
}

// Qt keeps override cursors on a stack, so each one set needs exactly one restore. Running, End
// and DoModal all call this, and the flag lets just the first call after the start restore it.
void CSoundRecorder::StartOver()
{
    if (!m_bStarting)
        return;
    m_bStarting = false;
    QApplication::restoreOverrideCursor();
}

bool CSoundRecorder::OnInitDialog()
{
    platform::Dialog::OnInitDialog();
    for (CLED* led : {&m_ledLeft, &m_ledRight}) {
        // A bar whose control cannot be attached stays unbound, and ShowLevels passes over it.
        if (!led->Attach(*this, led == &m_ledLeft ? 1740 : 1741))
            continue;
        led->SetMaximumValue(8932.0);
        led->SetBaseValue(2925.0);
        led->SetMinimumValue(2925.0);
        led->SetNumbersOfLeds(21);
        led->SetColor(2925.0, 8931.0, 2);
        led->SetColor(8931.0, 8932.0, 3);
    }
    RecorderSession& s = *m_session;
    s.ReadSettings();
    for (int ch = 0; ch < 2; ++ch) {
        auto* slider = new QSlider(Qt::Vertical, this);
        slider->setObjectName(QString("ctrl%1").arg(1723 + ch));
        slider->setRange(0, 0xFFFF);
        // Qt puts the minimum of a vertical slider at the bottom; inverted, 0 is at the top and
        // 65535 at the bottom.
        slider->setInvertedAppearance(true);
        QWidget* bar = GetDlgItem(1741);
        // The sliders stand to the right of the right level bar, 24 pixels apart: a bar ending at
        // 100 gives 108 and 132. Without the bar they start at 48 and 72.
        const int x = (bar ? bar->geometry().right() : 40) + 8 + ch * 24;
        slider->setGeometry(x, bar ? bar->y() : 10, 20, bar ? bar->height() : 150);
        AddControl(1723 + ch, slider);
        m_sliders[ch] = slider;
        slider->show();
    }
    const QString off = Str(1820);
    // Indexed by the input selector: 0 is off, 1 line, 2 microphone. Under the recording control,
    // entry 1 gets another text and entry 2 is blank.
    QString inputs[3] = {off, Str(1818), Str(1819)};
    if (s.m_bUseRecordingControl) {
        inputs[1] = Str(1821);
        inputs[2] = QString();
        for (QSlider* slider : m_sliders) {
            slider->setValue(0xFFFF);
            slider->setEnabled(false);
        }
    } else {
        int* line[2] = {&s.m_nLineAttLeft, &s.m_nLineAttRight};
        int* mike[2] = {&s.m_nMikeAttLeft, &s.m_nMikeAttRight};
        const int selector[2] = {s.m_nInputSelectorLeft, s.m_nInputSelectorRight};
        for (int ch = 0; ch < 2; ++ch) {
            const int other = 1 - ch;
            if (selector[ch] == 1) {
                m_sliders[ch]->setValue(*line[ch]);
            } else if (selector[ch] == 2) {
                m_sliders[ch]->setValue(*mike[ch]);
            } else {
                // An Off channel takes over the attenuation of the input the other channel uses:
                // left on line at 20000 with right Off stores 20000 for the right line too.
                // OnSlider keeps the pair equal in the same way. With both Off nothing is copied.
                if (selector[other] == 1)
                    *line[ch] = *line[other];
                else if (selector[other] == 2)
                    *mike[ch] = *mike[other];
                m_sliders[ch]->setValue(0xFFFF);
                m_sliders[ch]->setEnabled(false);
            }
        }
        CMixerDevice mixer;
        SetMixerForRecording(mixer, s.m_nInputSelectorLeft, s.m_nInputSelectorRight, s.m_nLineAttLeft,
                             s.m_nLineAttRight, s.m_nMikeAttLeft, s.m_nMikeAttRight);
        WriteSoundRecorderLog("Mixer controls set for recording\n");
    }
    // Connected after the initial values are set; otherwise each setValue above would run
    // OnSlider, which sets the mixer and writes the profile.
    QObject::connect(m_sliders[0], &QSlider::valueChanged, this, [this](int v) { OnLeftSlider(v); });
    QObject::connect(m_sliders[1], &QSlider::valueChanged, this, [this](int v) { OnRightSlider(v); });
    const unsigned meterNames[3] = {1817, 1816, 1815};
    if (s.m_nSLMType >= 0 && s.m_nSLMType <= 2)
        SetDlgItemText(kMeter, Str(meterNames[s.m_nSLMType]));
    // The clamp keeps a selector outside 0 to 2 from indexing past the three texts; it shows as
    // the nearest one.
    SetDlgItemText(kLeftInput, inputs[std::clamp(s.m_nInputSelectorLeft, 0, 2)]);
    SetDlgItemText(kRightInput, inputs[std::clamp(s.m_nInputSelectorRight, 0, 2)]);
    // The quality is added to a base string number, 1803 for two channels and 1800 otherwise, so
    // quality 2 in stereo shows string 1805.
    SetDlgItemText(kQuality,
                   Str((s.m_nChannels == 2 ? 1803u : 1800u) + static_cast<unsigned>(s.m_nRecordingQuality)));
    if (QWidget* path = GetDlgItem(kPath)) {
        // The lines are cut here; the label wraps nothing itself.
        if (auto* label = qobject_cast<QLabel*>(path))
            label->setWordWrap(false);
        SetDlgItemText(kPath, FitPathToControl(QString::fromStdString(s.m_strRecordingPath), path->font(),
                                               path->width(), path->height()));
    }
    if (auto* indicator = qobject_cast<QLabel*>(GetDlgItem(kIndicator))) {
        indicator->setStyleSheet("color: #d00000; font-weight: bold;");
        indicator->hide();
    }
    // The controls stay disabled until Running enables them. The start button is visible for meter
    // type 0 only, where recordings are started by hand.
    EnableControls(false);
    if (QWidget* start = GetDlgItem(kStart))
        start->setVisible(s.m_nSLMType == 0);
    // At least one channel: both selectors Off cannot record.
    if (s.m_nChannels == 0) {
        Message(LoadResourceString(1806), LoadResourceString(1807));
        End();
    }
    return true;
}

void CSoundRecorder::StartSequence()
{
    if (m_bEnded)
        return;
    QPointer<CSoundRecorder> self(this);
    // The callback posts an event instead of calling OnMessage, so the message is handled from the
    // event loop, and Qt takes ownership of the event. The cast through 32 unsigned bits keeps a
    // negative wp from being sign-extended: -1 arrives as 4294967295.
    if (!m_session->StartRecorder(
            kWindow, [this](std::int32_t, unsigned msg, std::int32_t wp, std::int32_t lp) {
                QCoreApplication::postEvent(
                    this, new platform::PostedMessageEvent(
                              msg, static_cast<platform::WPARAM>(static_cast<std::uint32_t>(wp)), lp));
            }))
        return;
    // Has to be set before the timeout is looked at, because StartTimedOut returns at once when
    // nothing is being waited for.
    m_bWaitingForFirst = true;
    // The stored time as it is: none (0 or less) gives up at once; the longest is what the timer can
    // count (about 24 days).
    const std::int64_t ms = std::int64_t{m_session->m_nStartTimeout} * 1000;
    if (ms <= 0) {
        StartTimedOut();
        return;
    }
    // A stored 3000000 seconds is 3000000000 ms in 64 bits and is cut to 2147483647, the most an
    // int holds.
    m_startTimer.start(static_cast<int>(std::min<std::int64_t>(ms, INT_MAX)));
}

// Runs inside the handling of the first level with m_bInHandler set, so further levels are dropped
// until monitoring has begun.
void CSoundRecorder::Running()
{
    WriteSoundRecorderLog("Recorder is running\n");
    ShowRecording(false);
    EnableControls(true);
    RecorderSession& s = *m_session;
    if (s.m_nSLMType == 0) {
        // The pre-recording fills before the first recording may start.
        const std::uint32_t begun = platform::CurrentClock().TickCount();
        // Waits in slices of 100 ms so that the window keeps answering and an end is noticed
        // between slices; 250 ms takes about three of them.
        while (!m_bEnded && platform::CurrentClock().TickCount() - begun < s.PreRecordWaitMs())
            Pump(100);
        if (m_bEnded)
            return;
    } else if (s.m_nSLMType == 1 || s.m_nSLMType == 2) {
        // When the meter does not start, the wait cursor is left for End or DoModal to restore.
        if (!s.StartMeter())
            return;
    }
    // Needed a second time because each Pump call disables the controls.
    EnableControls(true);
    s.BeginMonitoring();
    StartOver();
}

void CSoundRecorder::EnableControls(bool on)
{
    for (int id : {kStart, kEnd, kHelp})
        if (QWidget* w = GetDlgItem(id))
            w->setEnabled(on);
    // A slider follows the switch only when the mixer is in use and its channel has an input; an
    // Off channel stays disabled.
    for (QSlider* slider : m_sliders)
        if (slider)
            slider->setEnabled(on && !m_session->m_bUseRecordingControl &&
                               (slider == m_sliders[0] ? m_session->m_nInputSelectorLeft
                                                       : m_session->m_nInputSelectorRight) != 0);
}

platform::LRESULT CSoundRecorder::OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM lp)
{
    const bool recorderMessage =
        msg == recorder::WM_NEWDATA || msg == recorder::WM_NEWFILENAME || msg == recorder::WM_FATALERROR;
    // The log follows the recorder's messages while the window waits for the first level.
    if (recorderMessage && m_bWaitingForFirst && !m_bEnded)
        WriteSoundRecorderLog("Dispatching msg.." + std::to_string(msg) + "\n");
    if (msg == recorder::WM_NEWDATA) {
        // Dropped while the window waits inside a stop or a meter exchange.
        if (m_nPumping > 0 || m_bInHandler || m_bEnded)
            return 0;
        // The session may run a nested event loop while it handles a level, and a second level
        // dispatched there would enter it again. The flag makes that one be dropped.
        m_bInHandler = true;
        m_session->OnNewData(static_cast<std::int64_t>(static_cast<std::uint32_t>(wp)), lp);
        m_bInHandler = false;
        // The first level proves that the recorder delivers. The session has already processed it
        // by the time Running is called.
        if (m_bWaitingForFirst && !m_bEnded) {
            m_bWaitingForFirst = false;
            m_startTimer.stop();
            m_bInHandler = true;
            Running();
            m_bInHandler = false;
        }
        return 0;
    }
    if (msg == recorder::WM_NEWFILENAME) {
        m_session->OnNewFileName(static_cast<std::int64_t>(static_cast<std::uint32_t>(wp)));
        return 0;
    }
    // Unlike levels, this is handled during a wait as well. The timer stops first, so the start
    // timeout cannot report a second failure.
    if (msg == recorder::WM_FATALERROR) {
        m_bWaitingForFirst = false;
        m_startTimer.stop();
        m_session->OnFatalError(static_cast<int>(wp));
        return 0;
    }
    return platform::Dialog::OnMessage(msg, wp, lp);
}

bool CSoundRecorder::event(QEvent* e)
{
    // While the stop waits, every queued message is logged; closing, levels and messages numbered as
    // the disabled controls are dropped, the rest dispatched.
    if (e->type() == platform::PostedMessageEventType() && m_nPumping > 0) {
        const unsigned msg = static_cast<platform::PostedMessageEvent*>(e)->m_msg;
        WriteSoundRecorderLog("While PeekMessage: " + std::to_string(msg) + "\n");
        const char* dropped = msg == platform::WM_CLOSE     ? "WM_CLOSE"
                              : msg == recorder::WM_NEWDATA ? "WM_NEWDATA"
                                                            : DisabledControlName(msg);
        // Returning true marks the event as handled, so it does not reach OnMessage. File names
        // and fatal errors are still dispatched during the wait.
        if (dropped) {
            WriteSoundRecorderLog(std::string(dropped) + "..Ignoring\n");
            return true;
        }
        WriteSoundRecorderLog("..Dispatching\n");
    }
    return platform::Dialog::event(e);
}

void CSoundRecorder::OnStartRecording()
{
    if (m_nPumping > 0)
        return;
    m_session->OnStartRecording();
}

void CSoundRecorder::OnEnd()
{
    if (m_nPumping > 0 || m_bEnded)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EnableControls(false);
    // Ending during the start also ends the wait for the first level, so the timeout cannot fire
    // in the middle of the stop.
    m_bWaitingForFirst = false;
    m_startTimer.stop();
    bool stopped;
    // With neither the recorder nor the port held there is nothing to stop, and the window ends
    // without calling StopDlg. Otherwise a false result keeps it open and gives the controls back.
    if (!m_recorder.IsHeld() && !m_session->HoldsPort()) {
        stopped = true;
    } else {
        m_bInHandler = true;
        stopped = m_session->StopDlg();
        m_bInHandler = false;
    }
    QApplication::restoreOverrideCursor();
    if (stopped)
        End();
    else
        EnableControls(true);
}

void CSoundRecorder::OnCancel()
{
    OnEnd();
}

// A close is accepted only once End has run. Before that it becomes a request to stop, which can
// be refused, or is logged and ignored while Pump waits.
void CSoundRecorder::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (m_bEnded) {
        event->accept();
        return;
    }
    if (m_nPumping > 0) {
        WriteSoundRecorderLog("While PeekMessage: 16\n");
        WriteSoundRecorderLog("WM_CLOSE..Ignoring\n");
        return;
    }
    OnEnd();
}

void CSoundRecorder::OnSlider(int ch, int position)
{
    RecorderSession& s = *m_session;
    if (s.m_bUseRecordingControl)
        return;
    const int selector = ch == 0 ? s.m_nInputSelectorLeft : s.m_nInputSelectorRight;
    const int otherSelector = ch == 0 ? s.m_nInputSelectorRight : s.m_nInputSelectorLeft;
    int& line = ch == 0 ? s.m_nLineAttLeft : s.m_nLineAttRight;
    int& otherLine = ch == 0 ? s.m_nLineAttRight : s.m_nLineAttLeft;
    int& mike = ch == 0 ? s.m_nMikeAttLeft : s.m_nMikeAttRight;
    int& otherMike = ch == 0 ? s.m_nMikeAttRight : s.m_nMikeAttLeft;
    if (selector == 1) {
        line = position;
        // The Off channel follows the moved slider, so moving the left line slider to 30000 with
        // right Off sets both line values to 30000.
        if (otherSelector == 0)
            otherLine = position;
    } else if (selector == 2) {
        mike = position;
        if (otherSelector == 0)
            otherMike = position;
    } else {
        return;
    }
    CMixerDevice mixer;
    SetMixerForRecording(mixer, s.m_nInputSelectorLeft, s.m_nInputSelectorRight, s.m_nLineAttLeft,
                         s.m_nLineAttRight, s.m_nMikeAttLeft, s.m_nMikeAttRight);
    const std::string section = s.MeterSection();
    // Without a section for the meter the values go to the mixer but are not stored. All four are
    // written because one move can change two of them.
    if (!section.empty()) {
        CMainApp& app = GetMainApp();
        app.WriteProfileInt(section, "LineInputAttenuatorLeft", s.m_nLineAttLeft, true, false);
        app.WriteProfileInt(section, "LineInputAttenuatorRight", s.m_nLineAttRight, true, false);
        app.WriteProfileInt(section, "MikeInputAttenuatorLeft", s.m_nMikeAttLeft, true, false);
        app.WriteProfileInt(section, "MikeInputAttenuatorRight", s.m_nMikeAttRight, true, false);
    }
}

// ---- what the session shows and asks ----

void CSoundRecorder::ShowRecording(bool recording)
{
    SetDlgItemText(kState, Str(recording ? 1812 : 1811));
    SetDlgItemText(kStart, Str(recording ? 1814 : 1813));
    if (QWidget* indicator = GetDlgItem(kIndicator))
        indicator->setVisible(recording);
}

void CSoundRecorder::ShowFileName(const std::string& name)
{
    SetDlgItemText(kFile, QString::fromStdString(name));
}
void CSoundRecorder::ShowRemaining(const std::string& text)
{
    SetDlgItemText(kRemaining, QString::fromStdString(text));
}
void CSoundRecorder::ShowClock(const std::string& text)
{
    SetDlgItemText(kClock, QString::fromStdString(text).trimmed());
}

// A null pointer means no new value for that bar, which keeps what it shows.
void CSoundRecorder::ShowLevels(const double* left, const double* right)
{
    if (left && m_ledLeft.IsBound())
        m_ledLeft.SetValue(*left);
    if (right && m_ledRight.IsBound())
        m_ledRight.SetValue(*right);
}

void CSoundRecorder::Message(const std::string& text, const std::string& caption)
{
    platform::CurrentPrompts().MessageBox(text, caption, platform::MB_OK);
}

void CSoundRecorder::CommError(const std::string& text, const std::string& titleAddition)
{
    ShowCommError(text, titleAddition);
}

// The method goes in as the preselected choice and is changed only on OK; any other result counts
// as cancel.
int CSoundRecorder::AskStop(int& method)
{
    CRecorderStop dialog(this);
    dialog.m_nChoice = method;
    const int result = dialog.DoModal();
    if (result == platform::IDOK)
        method = dialog.m_nChoice;
    return result == platform::IDOK ? platform::IDOK : platform::IDCANCEL;
}

void CSoundRecorder::Pump(std::uint32_t ms)
{
    // The stop sequence's wait: the window answers and shows the monitoring state; the controls that
    // start work stay disabled.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowRecording(false);
    EnableControls(false);
    if (QWidget* indicator = GetDlgItem(kIndicator))
        indicator->setEnabled(false);
    // A counter and not a flag, since a message dispatched in this loop may lead to another Pump,
    // and the outer wait must still count when the inner one returns.
    ++m_nPumping;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    loop.exec();
    // The controls stay disabled after the wait; the caller enables them when it is done.
    --m_nPumping;
    QApplication::restoreOverrideCursor();
}

void CSoundRecorder::End()
{
    if (m_bEnded)
        return;
    // Set before EndDialog, so a close event that follows is accepted and a second call returns at
    // once.
    m_bEnded = true;
    m_bWaitingForFirst = false;
    m_startTimer.stop();
    StartOver();
    EndDialog(RecorderSession::kEndCode);
}
