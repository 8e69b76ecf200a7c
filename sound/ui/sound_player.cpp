/*
 * Plays one sound file in a small frameless dialog, through a control that is driven by numbered
 * properties. Cmci converts each value to its property's type and stores it; storing the command
 * property runs the command, which reads the file name and start position from the stored values.
 * These must therefore be set before "Open" and "Play". CSoundPlayer sets up the control in
 * OnInitDialog, and the control's onDone ends the dialog.
 */
#include "sound/ui/sound_player.h"

#include "app/utilities.h"
#include "platform/prompts.h"
#include "views/sound_playback.h"

#include <QTimer>

using namespace platform;

Cmci::Cmci(QWidget* parent) : QWidget(parent) {}

// Clears the shared flag before closing the player, so that a finish callback arriving during or
// after Close no longer touches this object.
Cmci::~Cmci()
{
    *m_alive = false;
    if (m_player)
        m_player->Close();
}

// Decides how PutProperty converts a value and what GetProperty returns for a property not yet
// set. Numbers 2 to 20 are Bool by range; Empty marks an unknown property.
VarType Cmci::TypeOf(DISPID id)
{
    switch (id) {
    case 21: case 22: case 23: case 28: case 51:
        return VarType::Str;
    case 24: case 25: case 26: case 31: case 32: case 33: case 34: case 40: case 46: case 52:
        return VarType::Bool;
    case 1: case 27: case 29: case 30: case 35: case 36: case 37: case 38: case 39: case 41: case 42: case 43:
    case 44: case 47: case 48: case 49: case -504: case -515: case 1551:
        return VarType::I4;
    case 45: case 50: case 53: case 54:
        return VarType::I2;
    case 55:
        return VarType::Dispatch;
    default:
        return id >= 2 && id <= 20 ? VarType::Bool : VarType::Empty;
    }
}

// A value that can't be converted returns its error and leaves the old one in place. A command's
// own failure isn't in the result: S_OK only means that the value was stored, and CommandFailed
// tells the rest.
HRESULT Cmci::PutProperty(DISPID id, const Variant& value)
{
    Variant stored;
    switch (TypeOf(id)) {
    case VarType::Str: {
        std::string text;
        if (HRESULT hr = value.ToText(text); !Succeeded(hr))
            return hr;
        stored = Variant::String(text);
        break;
    }
    case VarType::Bool: {
        bool b = false;
        if (HRESULT hr = value.ToBool(b); !Succeeded(hr))
            return hr;
        stored = Variant::Boolean(b);
        break;
    }
    case VarType::I4: {
        std::int32_t l = 0;
        if (HRESULT hr = value.ToLong(l); !Succeeded(hr))
            return hr;
        stored = Variant::Long(l);
        break;
    }
    case VarType::I2: {
        std::int16_t s = 0;
        if (HRESULT hr = value.ToShort(s); !Succeeded(hr))
            return hr;
        stored = Variant::Short(s);
        break;
    }
    case VarType::Dispatch: {
        // Objects are not converted: anything but a Dispatch value is refused.
        if (value.type != VarType::Dispatch)
            return DISP_E_TYPEMISMATCH;
        // m_object takes the raw pointer through Receive without counting it, so its reference is
        // added here.
        if (value.p)
            value.p->AddRef();
        *m_object.Receive() = value.p;
        stored = value;
        break;
    }
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
    m_values[id] = stored;
    if (id == kCommand)
        RunCommand(stored.s);
    return S_OK;
}

Variant Cmci::GetProperty(DISPID id) const
{
    // The length comes from the player and not from the stored values: 0 without a player, and at
    // most INT32_MAX so that it fits a Long.
    if (id == kLength)
        return Variant::Long(static_cast<std::int32_t>(
            std::min<std::int64_t>(m_player ? m_player->LengthMs() : 0, INT32_MAX)));
    auto it = m_values.find(id);
    if (it != m_values.end())
        return it->second;
    // A known property that was never set gives the empty value of its own type.
    switch (TypeOf(id)) {
    case VarType::Str: return Variant::String("");
    case VarType::Bool: return Variant::Boolean(false);
    case VarType::I4: return Variant::Long(0);
    case VarType::I2: return Variant::Short(0);
    case VarType::Dispatch: return Variant::Object(nullptr);
    default: return Variant{};
    }
}

// Command names are compared exactly, case included. An unknown one does nothing and leaves
// m_failed false.
void Cmci::RunCommand(const std::string& command)
{
    m_failed = false;
    if (command == "Open") {
        m_openError = WaveError::none;
        if (m_player)
            m_player->Close();
        m_player = MakeAudioPlayer();
        // No player at all fails with the open error still none; OnInitDialog uses that to choose
        // the general message.
        if (!m_player) {
            m_failed = true;
            return;
        }
        m_openError = m_player->Open(GetProperty(kFileName).s);
        if (m_openError != WaveError::none) {
            m_player.reset();
            m_failed = true;
        }
    } else if (command == "Play") {
        // The callback holds only a weak pointer to the flag, so it can tell that the control is
        // gone before it touches a member.
        std::weak_ptr<bool> alive = m_alive;
        m_failed = !m_player || !m_player->Play(GetProperty(kFrom).i, -1, [this, alive] {
            if (alive.expired() || !*alive.lock())
                return;
            std::int16_t code = 1;
            if (onDone)
                onDone(code);
        });
    } else if (command == "Stop" || command == "Close") {
        // Both commands close the player, but only "Close" drops the object.
        if (m_player)
            m_player->Close();
        if (command == "Close")
            m_player.reset();
    }
}

CSoundPlayer::CSoundPlayer(QWidget* parent) : platform::Dialog(IDD, parent)
{
    // Registered before the dialog's controls are made, so that a description naming this control
    // gets a Cmci.
    RegisterComponentWidget("MultimediaControl", [](QWidget* p) -> QWidget* { return new Cmci(p); });
    setWindowFlag(Qt::FramelessWindowHint, true);
}

void CSoundPlayer::Fail(const std::string& text)
{
    CurrentPrompts().MessageBox(text, std::string(), MB_OK | MB_ICONEXCLAMATION);
    // Ends the dialog from the event loop, after OnInitDialog has returned.
    QTimer::singleShot(0, this, [this] { EndDialog(IDCANCEL); });
}

bool CSoundPlayer::OnInitDialog()
{
    platform::Dialog::OnInitDialog();
    // The control is looked up and its handler connected only the first time.
    if (!m_pMci) {
        m_pMci = dynamic_cast<Cmci*>(GetDlgItem(kControlId));
        if (!m_pMci) { // a description without the control: made here
            m_pMci = new Cmci(this);
            AddControl(kControlId, m_pMci);
        }
        m_pMci->onDone = [this](std::int16_t&) { EndDialog(0); };
    }
    Cmci& mci = *m_pMci;
    mci.SetFileName(m_strFileName);
    mci.PutProperty(Cmci::kNotify, Variant::Boolean(true));
    mci.PutProperty(Cmci::kWait, Variant::Boolean(true));
    mci.PutProperty(Cmci::kTimeFormat, Variant::Long(0));
    mci.SetDeviceType("WaveAudio");
    mci.SetCommand("Open");
    if (mci.CommandFailed()) {
        // A file that can't be opened gets its own text; 62006 covers a failure without an open
        // error.
        Fail(mci.GetOpenError() != WaveError::none ? playback::ErrorText(m_strFileName, mci.GetOpenError())
                                                    : LoadResourceString(62006));
        return true;
    }
    // Worked out in 64 bits, since 3000000 seconds are already 3000000000 ms, more than an int
    // holds.
    std::int64_t start = static_cast<std::int64_t>(m_nStartSecond) * 1000;
    const std::int32_t length = mci.GetLength();
    // A start beyond the end is moved to the end: in a file of 12000 ms, second 20 gives 20000 and
    // becomes 12000.
    if (start >= length)
        start = length;
    mci.SetFrom(static_cast<std::int32_t>(start));
    mci.SetCommand("Play");
    if (mci.CommandFailed())
        Fail(LoadResourceString(62006));
    return true;
}
