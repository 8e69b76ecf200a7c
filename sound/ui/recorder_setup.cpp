/*
 * Lets the user set a sound recorder's inputs, attenuation, quality and pre-recording while the
 * recorder runs and shows its levels. The dialog neither loads nor stores its settings: its caller
 * calls Load before DoModal and Save afterwards. OnInitDialog fills the controls and starts the
 * recorder, whose messages are queued to the dialog and reach OnNewData or OnFatalError through
 * event and OnMessage. Two flags steer the handlers: m_bFilling silences them while the code
 * itself changes controls, and m_bKilling holds off closing and levels while KillRecorder waits.
 * OK and Cancel both release the recorder through KillRecorder before the dialog ends.
 */
#include "sound/ui/recorder_setup.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

#include "app/main_app.h"
#include "app/utilities.h"
#include "platform/prompts.h"
#include "platform/qt/window.h"
#include "sound/mixer_device.h"
#include "sound/recorder_protocol.h"
#include "sound/recorder_session.h"
#include "views/ui/spin_buttons.h"

// Handed to posix_spawnp, so that the mixer program runs with this program's own environment.
extern char** environ;

namespace {
constexpr int kLeft = 1258, kRight = 1259, kQuality = 1273, kPreRecord = 1614, kPreRecordSpin = 1347,
              kUseMixer = 1265, kShowMixer = 3, kHelp = 9;
constexpr unsigned kFatal = recorder::WM_NEWFILENAME; // the set-up dialogs take their fatal errors here
// The number given to the recorder for both its errors and its levels, and taken back with
// ReleaseWindow. The poster set in OnInitDialog ignores it, since whatever the recorder posts goes
// to this one dialog.
constexpr std::int32_t kWindow = 2;

unsigned Template(int type)
{
    return type == 2 ? 414 : type == 1 ? 1725 : 1726;
}
std::string LogPrefix(int type)
{
    return type == 2 ? "SRS6118: " : type == 1 ? "SRS6150: " : "SRSNone: ";
}
std::string CodePrefix(int type)
{
    return type == 2 ? " (SRS6118_FE" : type == 1 ? " (SRS6150_FE" : " (SRSNONE_FE";
}
QString Str(unsigned id)
{
    return QString::fromStdString(LoadResourceString(id));
}

// The controls the release's wait disables, by the name its log gives them: a queued message of one of
// these numbers is dropped while the window waits. The 6150's dialog has no pre-recording controls.
const char* DisabledControlName(int type, unsigned msg)
{
    // The cases are the same twelve numbers that KillRecorder disables, so a control added to one
    // list belongs in the other too. A null result means that the message is dispatched as usual.
    switch (msg) {
    case 1:
        return "IDOK";
    case 2:
        return "IDCANCEL";
    case kShowMixer:
        return "IDRC";
    case kHelp:
        return "IDHELP";
    case kLeft:
        return "IDC_COMBO1";
    case kRight:
        return "IDC_COMBO2";
    case kUseMixer:
        return "IDC_CHECK1";
    case kQuality:
        return "IDC_COMBO3";
    case kPreRecordSpin:
        return type == 1 ? nullptr : "IDC_SPIN1";
    case kPreRecord:
        return type == 1 ? nullptr : "IDC_EDIT1";
    case 1723:
        return "IDC_SLIDER1";
    case 1724:
        return "IDC_SLIDER2";
    default:
        return nullptr;
    }
}

// "SoundRecorder"/"MainThreadPriority": read and written back; when set, the program runs at a raised
// priority while the recorder is held (refused without the right; the recorder runs anyway).
// The program's priority before it was raised, given back afterwards.
int g_priorityBefore = 0;

// The returned value is kept in m_nMainThreadPriority and handed to RestorePriority later, so that
// a change of the stored setting in the meantime can't leave the priority raised.
int RaisePriority()
{
    CMainApp& app = GetMainApp();
    const int priority = app.GetProfileInt("SoundRecorder", "MainThreadPriority", 0, true, false);
    if (priority != 0) {
        // -1 is a valid priority as well as getpriority's sign of failure, so only errno, cleared
        // beforehand, tells the two apart. On failure 0, the normal priority, is what gets
        // restored.
        errno = 0;
        const int before = ::getpriority(PRIO_PROCESS, 0);
        g_priorityBefore = errno == 0 ? before : 0;
        ::setpriority(PRIO_PROCESS, 0, -5);
    }
    app.WriteProfileInt("SoundRecorder", "MainThreadPriority", priority, true, false);
    return priority;
}

void RestorePriority(int priority)
{
    // 0 means that RaisePriority changed nothing, so there is nothing to give back. A second call
    // with another value just sets the same earlier priority again.
    if (priority == 0)
        return;
    ::setpriority(PRIO_PROCESS, 0, g_priorityBefore);
    GetMainApp().WriteProfileInt("SoundRecorder", "MainThreadPriority", priority, true, false);
}

// The up and down arrow keys in the pre-recording edit step it as its spin's arrows do.
class ArrowKeysStep : public QObject {
public:
    ArrowKeysStep(QObject* parent, std::function<void(int)> step) : QObject(parent), m_step(std::move(step))
    {
    }

protected:
    // Returning true keeps the arrow key from the edit itself; any other event goes on to it
    // unchanged. The filter is a child of the edit, so Qt deletes the two together.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(e);
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                m_step(key->key() == Qt::Key_Up ? 1 : -1);
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void(int)> m_step;
};
} // namespace

// Returns an empty string on success, which is how OnShowMixer tells whether it has an error to
// show.
std::string StartMixerProgram()
{
    const std::string command =
        GetMainApp().GetProfileString("SoundRecorder", "MixerProgram", "pavucontrol --tab=4", true, false);
    // The command is split at white space only; quotation marks have no special meaning.
    // "pavucontrol --tab=4" gives the two arguments "pavucontrol" and "--tab=4".
    std::istringstream words(command);
    std::vector<std::string> args;
    for (std::string w; words >> w;)
        args.push_back(w);
    // A command that is empty or all blanks leaves no program name for argv[0], so it is reported
    // as a file that doesn't exist.
    if (args.empty())
        return std::strerror(ENOENT);
    // The pointers lead into the strings of args, which must therefore neither change nor go away
    // before the spawn call. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp looks the program up in PATH and returns the error number itself instead of
    // setting errno, hence strerror(rc) below.
    const int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        return std::strerror(rc);
    // Reaped when it ends, without holding the dialog.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return {};
}

std::string CSoundRecorderSetup::Section(int type)
{
    return type == 2   ? "SoundRecorder\\SLM6118"
           : type == 1 ? "SoundRecorder\\SLM6150"
                       : "SoundRecorder\\SLMNone";
}

// m_recorder refers to the object m_pRecorder owns. Members are initialised in the order the class
// declares them, so m_pRecorder has to stay declared before m_recorder.
CSoundRecorderSetup::CSoundRecorderSetup(int type, QWidget* parent,
                                         std::unique_ptr<CRecorderDispatch> recorder)
    : platform::Dialog(Template(type), parent), m_nType(type),
      m_pRecorder(recorder ? std::move(recorder) : std::make_unique<CRecorderDispatch>()),
      m_recorder(*m_pRecorder)
{
    HandleCommand(kUseMixer, [this] { OnUseWindowsMixer(); });
    HandleCommand(kShowMixer, [this] { OnShowMixer(); });
}

// Covers a dialog that is destroyed without having gone through KillRecorder. After KillRecorder
// or OnFatalError it is a repeated call, so ReleaseDispatch must go on bearing one.
CSoundRecorderSetup::~CSoundRecorderSetup()
{
    m_recorder.ReleaseDispatch();
}

// Selections are clamped to 0 to 2 because they serve directly as combo indexes, and attenuations
// to the sliders' range of 0 to 65535. A stored InputSelectorLeft of 7, for example, becomes 2.
// With nothing stored, the left input is 1 and the right one 0 (Off).
void CSoundRecorderSetup::Load()
{
    CMainApp& app = GetMainApp();
    const std::string s = Section(m_nType);
    m_bUseWindowsMixer = app.GetProfileInt(s, "UseRecordingControl", 0, true, false) != 0;
    m_nInputLeft = std::clamp(app.GetProfileInt(s, "InputSelectorLeft", 1, true, false), 0, 2);
    m_nInputRight = std::clamp(app.GetProfileInt(s, "InputSelectorRight", 0, true, false), 0, 2);
    m_nQuality = std::clamp(app.GetProfileInt(s, "RecordingQuality", 1, true, false), 0, 2);
    m_nPreRecord = app.GetProfileInt(s, "SecondsToPreRecord", 0, true, false);
    m_nLineAttLeft = std::clamp(app.GetProfileInt(s, "LineInputAttenuatorLeft", 0, true, false), 0, 0xFFFF);
    m_nLineAttRight = std::clamp(app.GetProfileInt(s, "LineInputAttenuatorRight", 0, true, false), 0, 0xFFFF);
    m_nMikeAttLeft = std::clamp(app.GetProfileInt(s, "MikeInputAttenuatorLeft", 0, true, false), 0, 0xFFFF);
    m_nMikeAttRight = std::clamp(app.GetProfileInt(s, "MikeInputAttenuatorRight", 0, true, false), 0, 0xFFFF);
}

void CSoundRecorderSetup::Save() const
{
    CMainApp& app = GetMainApp();
    const std::string s = Section(m_nType);
    app.WriteProfileInt(s, "UseRecordingControl", m_bUseWindowsMixer, true, false);
    app.WriteProfileInt(s, "InputSelectorLeft", m_nInputLeft, true, false);
    app.WriteProfileInt(s, "InputSelectorRight", m_nInputRight, true, false);
    app.WriteProfileInt(s, "RecordingQuality", m_nQuality, true, false);
    app.WriteProfileInt(s, "SecondsToPreRecord", m_nPreRecord, true, false);
    app.WriteProfileInt(s, "LineInputAttenuatorLeft", m_nLineAttLeft, true, false);
    app.WriteProfileInt(s, "LineInputAttenuatorRight", m_nLineAttRight, true, false);
    app.WriteProfileInt(s, "MikeInputAttenuatorLeft", m_nMikeAttLeft, true, false);
    app.WriteProfileInt(s, "MikeInputAttenuatorRight", m_nMikeAttRight, true, false);
}

// Returns -1 when the controls can't be built, 1717 when the recorder could not be started or
// reported a fatal error, and otherwise the code given to EndDialog.
int CSoundRecorderSetup::DoModal()
{
    if (!BuildControls())
        return -1;
    setResult(0);
    OnInitDialog();
    // OnInitDialog runs before the event loop, so its EndDialog(1717) has no loop to end. Without
    // this test exec() would show a dialog that has no recorder.
    if (m_bEnded)
        return m_nEndCode;
    return exec();
}

// Runs in both directions: UpdateData(true) reads the controls into the members, UpdateData(false)
// shows the members. The seconds are exchanged only where the dialog has their edit, and must lie
// within 0 to 10.
void CSoundRecorderSetup::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_CBIndex(dx, kLeft, m_nInputLeft);
    platform::DDX_CBIndex(dx, kRight, m_nInputRight);
    platform::DDX_CBIndex(dx, kQuality, m_nQuality);
    platform::DDX_Check(dx, kUseMixer, m_bUseWindowsMixer);
    if (m_nType != 1 && GetDlgItem(kPreRecord)) {
        platform::DDX_Text(dx, kPreRecord, m_nPreRecord);
        platform::DDV_MinMaxInt(dx, m_nPreRecord, 0, 10);
    }
    // The sliders are made in OnInitDialog after the base class has run, so an exchange before
    // that finds them null and leaves their members alone.
    if (m_sliders[0] && m_sliders[1]) {
        if (dx.m_bSaveAndValidate) {
            m_nSliderLeft = m_sliders[0]->value();
            m_nSliderRight = m_sliders[1]->value();
        } else {
            m_sliders[0]->setValue(m_nSliderLeft);
            m_sliders[1]->setValue(m_nSliderRight);
        }
    }
}

bool CSoundRecorderSetup::OnInitDialog()
{
    platform::Dialog::OnInitDialog();
    // Each way out of this method takes the wait cursor back once; on failure that happens before
    // the message box opens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (CLED* led : {&m_ledLeft, &m_ledRight}) {
        if (!led->Attach(*this, led == &m_ledLeft ? 1740 : 1741))
            continue;
        // The scale starts at 2925. OnNewData sends 29.0 for a channel that is Off, which lies
        // well below it.
        led->SetMaximumValue(8932.0);
        led->SetBaseValue(2925.0);
        led->SetMinimumValue(2925.0);
        led->SetNumbersOfLeds(21);
        led->SetColor(2925.0, 8931.0, 2);
        led->SetColor(8931.0, 8932.0, 3);
    }
    // The attenuation sliders stand beside the bars, 0 (none) at the top.
    for (int ch = 0; ch < 2; ++ch) {
        auto* slider = new QSlider(Qt::Vertical, this);
        slider->setObjectName(QString("ctrl%1").arg(1723 + ch));
        slider->setRange(0, 0xFFFF);
        slider->setInvertedAppearance(true);
        QWidget* bar = GetDlgItem(1741);
        // Without the bar 1741 its right edge is taken as 40: the first slider then starts at 40 +
        // 8 = 48 and the second at 72, which leaves 4 pixels between sliders 20 wide.
        const int x = (bar ? bar->geometry().right() : 40) + 8 + ch * 24;
        slider->setGeometry(x, bar ? bar->y() : 10, 20, bar ? bar->height() : 150);
        // Registered under its number like the other controls, so that KillRecorder can find the
        // slider with GetDlgItem and disable it.
        AddControl(1723 + ch, slider);
        m_sliders[ch] = slider;
        QObject::connect(slider, &QSlider::valueChanged, this, [this, ch](int v) { OnSlider(ch, v); });
        slider->show();
    }
    // The pre-recording seconds' spin, beside its edit (the 6150's dialog has neither).
    if (QWidget* edit = GetDlgItem(kPreRecord)) {
        QWidget* spin =
            MakeSpinButtons(this, kPreRecordSpin, edit, [this](int delta) { StepPreRecord(delta); });
        AddControl(kPreRecordSpin, spin);
        spin->show();
        edit->installEventFilter(new ArrowKeysStep(edit, [this](int delta) { StepPreRecord(delta); }));
    }
    // The activated signal comes only from a choice by the user, so filling a combo or setting its
    // index in code doesn't call the handler.
    if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kLeft)))
        QObject::connect(combo, &QComboBox::activated, this, [this] { OnSelChangeLeft(); });
    if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kRight)))
        QObject::connect(combo, &QComboBox::activated, this, [this] { OnSelChangeRight(); });
    // The combos are filled before the slider positions are worked out, because FillInputCombos
    // may change an input from 2 to 1, and with it the attenuation to show. UpdateData(false) also
    // needs the entries in place to select one.
    FillInputCombos();
    FillQualityCombo();
    // An input that is Off shows the full 65535, input 1 its line attenuation and input 2 its mike
    // attenuation.
    m_nSliderLeft = m_nInputLeft == 0 ? 0xFFFF : m_nInputLeft == 1 ? m_nLineAttLeft : m_nMikeAttLeft;
    m_nSliderRight = m_nInputRight == 0 ? 0xFFFF : m_nInputRight == 1 ? m_nLineAttRight : m_nMikeAttRight;
    // Moving the sliders here raises valueChanged; with the flag set OnSlider ignores it and the
    // mixer isn't touched yet.
    m_bFilling = true;
    UpdateData(false);
    m_bFilling = false;
    // Brings the enabled states in line with the check box and, unless the system's mixer is used,
    // sends the loaded attenuations to the mixer before the recorder starts.
    OnUseWindowsMixer();

    m_nMainThreadPriority = RaisePriority();
    const std::string prefix = LogPrefix(m_nType);
    WriteSoundRecorderLog(prefix + "Starting recorder\n");
    // On failure the priority and the cursor go back first, then the message is shown. m_bEnded
    // and m_nEndCode carry the result to DoModal.
    if (!m_recorder.CreateDispatch()) {
        RestorePriority(m_nMainThreadPriority);
        WriteSoundRecorderLog(prefix + "Could not create dispatch interface - terminating\n");
        QApplication::restoreOverrideCursor();
        platform::CurrentPrompts().MessageBox(LoadResourceString(1828),
                                              LoadResourceString(1912) + CodePrefix(m_nType) + "_CD)",
                                              platform::MB_OK);
        m_bEnded = true;
        m_nEndCode = 1717;
        EndDialog(1717);
        return true;
    }
    QPointer<CSoundRecorderSetup> self(this);
    // The poster only queues an event, so the recorder's message is handled later from the
    // dialog's event loop and not inside the recorder's call. Qt takes ownership of the event. The
    // dialog owns the recorder and with it this lambda, which holds a plain pointer to the dialog.
    m_recorder.SetPoster([this](std::int32_t, unsigned msg, std::int32_t wp, std::int32_t lp) {
        QCoreApplication::postEvent(
            this, new platform::PostedMessageEvent(msg, static_cast<platform::WPARAM>(wp), lp));
    });
    // The targets for errors and levels are set before StartRecorder, so that a message sent right
    // at the start already has somewhere to go.
    m_recorder.SetErrorWindow(kWindow, kFatal);
    // The levels come as often a second as stored; a rate of 0 or less gives no update size (a
    // division by zero, a negative size), and the default rate stands in for it.
    const int stored = GetMainApp().GetProfileInt("SoundRecorder", "UpdatesPerSec", 5, true, false);
    // The setting is written back as read, even when it is 0 or less; only the division below uses
    // the substitute.
    GetMainApp().WriteProfileInt("SoundRecorder", "UpdatesPerSec", stored, true, false);
    const int updates = stored > 0 ? stored : 5;
    // With the default of 5 updates the size is 44100 / 5 = 8820; with 10 it would be 4410.
    m_recorder.SetUpdateSize(44100 / updates, 0);
    m_recorder.SetOptions(0, 1, 0, 0, 0, 0, 0);
    m_recorder.SetDataWindow(kWindow, static_cast<std::int32_t>(recorder::WM_NEWDATA));
    m_recorder.StartRecorder(11025, 16, 2);
    WriteSoundRecorderLog(prefix + "Recorder started\n");
    QApplication::restoreOverrideCursor();
    return true;
}

// An entry's index is the input's number (0 Off, 1, 2), so the order of the entries must stay as
// it is. With the system's mixer there are just two entries, and otherwise the third is added only
// when the mixer offers more than the line input.
void CSoundRecorderSetup::FillInputCombos()
{
    bool onlyLineIn = true;
    if (!m_bUseWindowsMixer) {
        CMixerDevice mixer;
        onlyLineIn = MixerOffersOnlyLineIn(mixer);
    }
    m_bFilling = true;
    for (int ch = 0; ch < 2; ++ch) {
        auto* combo = qobject_cast<QComboBox*>(GetDlgItem(ch == 0 ? kLeft : kRight));
        // A reference, so that a correction below changes the member itself and not only the
        // combo.
        int& selection = ch == 0 ? m_nInputLeft : m_nInputRight;
        if (!combo)
            continue;
        combo->clear();
        combo->addItem(Str(1820), 0);
        if (m_bUseWindowsMixer) {
            combo->addItem(Str(1821), 1);
        } else {
            combo->addItem(Str(1818), 1);
            if (!onlyLineIn)
                combo->addItem(Str(1819), 2);
        }
        // An input that is no longer offered falls back to 1. With input 2 chosen, ticking the
        // system's mixer leaves two entries, and since 2 >= 2 the selection becomes 1.
        if (selection >= combo->count())
            selection = 1;
        combo->setCurrentIndex(selection);
    }
    m_bFilling = false;
}

// The three texts depend on the inputs: 1800 to 1802 when a channel is Off, 1803 to 1805 when both
// are on. The choice itself stays, so the list can be refilled after each change of input.
void CSoundRecorderSetup::FillQualityCombo()
{
    auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kQuality));
    if (!combo)
        return;
    m_bFilling = true;
    combo->clear();
    const unsigned first = (m_nInputLeft == 0 || m_nInputRight == 0) ? 1800 : 1803;
    for (int i = 0; i < 3; ++i)
        combo->addItem(Str(first + static_cast<unsigned>(i)), i);
    combo->setCurrentIndex(std::clamp(m_nQuality, 0, 2));
    m_bFilling = false;
}

void CSoundRecorderSetup::StepPreRecord(int delta)
{
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kPreRecord));
    if (!edit)
        return;
    // From the edit's number (the spin's own position when the edit holds none), within 0 to 10.
    bool ok = false;
    const int shown = edit->text().trimmed().toInt(&ok);
    // "10" stepped up stays 10, and "25" stepped down becomes 24 and is then cut to 10.
    // m_nPreRecord is only read here; it takes the new number at the next UpdateData(true).
    const int next = std::clamp((ok ? shown : m_nPreRecord) + delta, 0, 10);
    edit->setText(QString::number(next));
    edit->selectAll();
}

// Sends both channels at once, each with its line and mike attenuation, through a mixer object
// opened for this one call.
void CSoundRecorderSetup::ApplyMixer()
{
    CMixerDevice mixer;
    SetMixerForRecording(mixer, m_nInputLeft, m_nInputRight, m_nLineAttLeft, m_nLineAttRight, m_nMikeAttLeft,
                         m_nMikeAttRight);
}

// Called when the user picks an input, and by OnUseWindowsMixer for both channels in turn. It
// brings the channel's slider in line with its input and then sets the mixer.
void CSoundRecorderSetup::OnSelChange(int ch)
{
    if (m_bFilling)
        return;
    // Fetches the new input first, since the quality texts and everything below depend on it.
    UpdateData(true);
    FillQualityCombo();
    if (m_bUseWindowsMixer)
        return;
    const int mine = ch == 0 ? m_nInputLeft : m_nInputRight;
    const int other = ch == 0 ? m_nInputRight : m_nInputLeft;
    int& line = ch == 0 ? m_nLineAttLeft : m_nLineAttRight;
    int& mike = ch == 0 ? m_nMikeAttLeft : m_nMikeAttRight;
    QSlider* slider = m_sliders[ch];
    // setValue would otherwise call OnSlider, which would set the mixer in the middle of the
    // change. It is set once, by ApplyMixer at the end.
    m_bFilling = true;
    if (mine != 0) {
        if (slider) {
            slider->setEnabled(true);
            slider->setValue(mine == 1 ? line : mike);
        }
    } else {
        // A channel that is Off takes over the other channel's attenuation for the input in use
        // there. With left Off and right on input 1 at 12000, m_nLineAttLeft becomes 12000 as
        // well. The disabled slider shows 65535 all the same.
        if (other == 1)
            line = ch == 0 ? m_nLineAttRight : m_nLineAttLeft;
        else if (other == 2)
            mike = ch == 0 ? m_nMikeAttRight : m_nMikeAttLeft;
        if (slider) {
            slider->setValue(0xFFFF);
            slider->setEnabled(false);
        }
    }
    m_bFilling = false;
    ApplyMixer();
}

// Serves the check box, and is also run by OnInitDialog and OnOK to bring all dependent controls
// up to date.
void CSoundRecorderSetup::OnUseWindowsMixer()
{
    if (!m_bFilling)
        UpdateData(true);
    if (QWidget* show = GetDlgItem(kShowMixer))
        show->setEnabled(m_bUseWindowsMixer);
    // This has to come before the OnSelChange calls, which disable the slider of a channel that is
    // Off again. With the system's mixer they return before they reach the sliders, which then
    // stay disabled.
    for (QSlider* slider : m_sliders)
        if (slider)
            slider->setEnabled(!m_bUseWindowsMixer);
    FillInputCombos();
    FillQualityCombo();
    OnSelChange(0);
    OnSelChange(1);
}

void CSoundRecorderSetup::OnShowMixer()
{
    const std::string error = StartMixerProgram();
    if (!error.empty())
        platform::CurrentPrompts().MessageBox(error, windowTitle().toStdString(),
                                              platform::MB_OK | platform::MB_ICONWARNING);
}

// The position goes to the attenuation of the input the channel uses now, so line and mike keep
// separate values, and the mixer follows while the slider moves.
void CSoundRecorderSetup::OnSlider(int ch, int position)
{
    if (m_bFilling || m_bUseWindowsMixer)
        return;
    const int input = ch == 0 ? m_nInputLeft : m_nInputRight;
    if (input == 1)
        (ch == 0 ? m_nLineAttLeft : m_nLineAttRight) = position;
    else if (input == 2)
        (ch == 0 ? m_nMikeAttLeft : m_nMikeAttRight) = position;
    (ch == 0 ? m_nSliderLeft : m_nSliderRight) = position;
    ApplyMixer();
}

// A level message brings the left level in wp and the right one in lp; a fatal error brings its
// code in wp.
platform::LRESULT CSoundRecorderSetup::OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM lp)
{
    if (msg == recorder::WM_NEWDATA) {
        if (!m_bKilling)
            OnNewData(static_cast<std::int64_t>(wp), lp);
        return 0;
    }
    if (msg == kFatal) {
        OnFatalError(static_cast<int>(wp));
        return 0;
    }
    return platform::Dialog::OnMessage(msg, wp, lp);
}

bool CSoundRecorderSetup::event(QEvent* e)
{
    // While the recorder is released, every queued message is logged; closing, levels and messages
    // numbered as the disabled controls are dropped, the rest dispatched.
    if (e->type() == platform::PostedMessageEventType() && m_bKilling) {
        const unsigned msg = static_cast<platform::PostedMessageEvent*>(e)->m_msg;
        WriteSoundRecorderLog("While PeekMessage: " + std::to_string(msg) + "\n");
        const char* dropped = msg == platform::WM_CLOSE     ? "WM_CLOSE"
                              : msg == recorder::WM_NEWDATA ? "WM_NEWDATA"
                                                            : DisabledControlName(m_nType, msg);
        if (dropped) {
            WriteSoundRecorderLog(std::string(dropped) + "..Ignoring\n");
            // True tells Qt that the event is dealt with, so the dropped message gets no further.
            return true;
        }
        WriteSoundRecorderLog("..Dispatching\n");
    }
    return platform::Dialog::event(e);
}

bool CSoundRecorderSetup::OnControlNotify(unsigned id, unsigned code)
{
    // Nothing is left to do here: the combos and sliders report through the signals connected in
    // OnInitDialog.
    return false;
}

void CSoundRecorderSetup::OnNewData(std::int64_t wParam, std::int64_t lParam)
{
    // A channel that is Off shows a fixed 29.0, whatever level the recorder sends for it.
    if (m_ledLeft.IsBound())
        m_ledLeft.SetValue(m_nInputLeft != 0 ? RecorderLevel(wParam) : 29.0);
    if (m_ledRight.IsBound())
        m_ledRight.SetValue(m_nInputRight != 0 ? RecorderLevel(lParam) : 29.0);
}

void CSoundRecorderSetup::OnFatalError(int code)
{
    // Once the dialog has ended with 1717, an error still in the queue does nothing more.
    if (m_bEnded)
        return;
    WriteSoundRecorderLog("Enter OnFatalError\n");
    // The recorder and the priority are given back before the message box opens, so neither is
    // held while the user reads it.
    m_recorder.ReleaseDispatch();
    WriteSoundRecorderLog("Recorder released\n");
    RestorePriority(m_nMainThreadPriority);
    WriteSoundRecorderLog("Exit OnFatalError\n");
    platform::CurrentPrompts().MessageBox(
        RecorderSession::FatalErrorText(code),
        LoadResourceString(1912) + CodePrefix(m_nType) + std::to_string(code) + ")", platform::MB_OK);
    m_bEnded = true;
    m_nEndCode = 1717;
    EndDialog(1717);
}

// Stops the recorder, waits until it says it can be released, and then lets it go. It runs event
// loops while it waits, so other handlers of this dialog can run before it returns.
void CSoundRecorderSetup::KillRecorder()
{
    const std::string prefix = LogPrefix(m_nType);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_recorder.StopRecorder();
    WriteSoundRecorderLog(prefix + "Command send to stop recorder\n");
    RestorePriority(m_nMainThreadPriority);
    // Set before the first event loop below, because OnOK, OnCancel, closeEvent and event all rely
    // on it to hold off the user while the recorder is released.
    m_bKilling = true;
    for (int id : {kUseMixer, 1723, 1724, kLeft, kRight, kQuality, kPreRecord, kPreRecordSpin, kShowMixer, 1,
                   2, kHelp})
        if (QWidget* w = GetDlgItem(id))
            w->setEnabled(false);
    // Once the server is no longer held there is nothing to stop or release.
    auto done = [&] {
        // Only OK, Cancel and Help come back. The inputs and sliders stay disabled, since no
        // recorder runs any more, but the window can still be left if OnOK doesn't end it.
        m_bKilling = false;
        for (int id : {1, 2, kHelp})
            if (QWidget* w = GetDlgItem(id))
                w->setEnabled(true);
        QApplication::restoreOverrideCursor();
    };
    // Asks at most eleven times with a second between, for i = 0 to 9, which makes the 10 s of the
    // log line; at i = 10 it gives up waiting.
    for (int i = 0; i <= 10; ++i) {
        WriteSoundRecorderLog(prefix + "While notkilled\n");
        // Asked anew in each round, because OnFatalError may have released the recorder during the
        // last wait.
        if (!m_recorder.IsHeld()) {
            done();
            return;
        }
        // Starts at 0, so a call that leaves the flag untouched counts as "not yet".
        std::int32_t flag = 0;
        m_recorder.CanRelease(flag);
        if (flag)
            break;
        if (i == 10) {
            WriteSoundRecorderLog(prefix + "Recorder did not answer within 10 s - released anyway\n");
            break;
        }
        // A second passes with the window answering (level messages and closing are dropped).
        QEventLoop loop;
        // The loop keeps handling events, so the window is repainted and queued messages are taken
        // out while the second passes.
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    WriteSoundRecorderLog(prefix + "Can kill now\n");
    // The window number is taken back while the recorder is still held; after ReleaseDispatch
    // there would be nothing left to tell.
    m_recorder.ReleaseWindow(kWindow);
    WriteSoundRecorderLog(prefix + "Peak messages disabled\n");
    m_recorder.ReleaseDispatch();
    WriteSoundRecorderLog(prefix + "Recorder stopped & released\n");
    done();
}

void CSoundRecorderSetup::OnOK()
{
    if (m_bKilling || !UpdateData(true))
        return;
    // At least one channel must record. The test comes before KillRecorder, so after the message
    // the dialog goes on with the recorder still running.
    if (m_nInputLeft == 0 && m_nInputRight == 0) {
        platform::CurrentPrompts().MessageBox(LoadResourceString(1806), LoadResourceString(1807),
                                              platform::MB_OK);
        return;
    }
    // Refills the combos from the mixer as it is now and applies the attenuations a last time.
    // This may change an input, so it comes before the final UpdateData.
    OnUseWindowsMixer();
    KillRecorder();
    if (UpdateData(true))
        EndDialog(platform::IDOK);
}

void CSoundRecorderSetup::closeEvent(QCloseEvent* event)
{
    if (m_bKilling) {
        // Qt delivers the window's close as an event of its own, not as a posted message, so the
        // lines that event() logs for a dropped WM_CLOSE (16) are written here by hand.
        WriteSoundRecorderLog("While PeekMessage: 16\n");
        WriteSoundRecorderLog("WM_CLOSE..Ignoring\n");
        event->ignore();
        return;
    }
    platform::Dialog::closeEvent(event);
}

void CSoundRecorderSetup::OnCancel()
{
    if (m_bKilling)
        return;
    // Cancel has to stop the recorder as well, since it has been running since OnInitDialog. The
    // members keep the user's changes, so the caller should save only after IDOK.
    KillRecorder();
    EndDialog(platform::IDCANCEL);
}
