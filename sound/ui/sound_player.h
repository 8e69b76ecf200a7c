// The small player: a caption-less dialog that plays one wave file from a given second through its
// multimedia control and closes itself when the sound ends.
#pragma once

#include "platform/audio_player.h"
#include "platform/component.h"
#include "platform/qt/dialog.h"

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The multimedia control: properties by dispatch id, each of the type its table gives, and the
// commands "Open", "Play", "Stop" and "Close" (property 23) on the file (22) of the device type (21).
// The end of a play raises event 38 (its one argument: the notification code, 1 when it played to
// the end).
class Cmci : public QWidget {
public:
    static constexpr platform::DISPID kNotify = 14, kWait = 18, kDeviceType = 21, kFileName = 22, kCommand = 23,
                                      kFrom = 29, kLength = 36, kTimeFormat = 39;
    static constexpr platform::DISPID kDoneEvent = 38;

    explicit Cmci(QWidget* parent = nullptr);
    ~Cmci() override;

    // The type a property has, Empty for an id the control does not have.
    static platform::VarType TypeOf(platform::DISPID id);
    // A put of a value that does not convert to the property's type changes nothing. The object
    // property is put by reference: the control holds a reference to the object (or none) given.
    platform::HRESULT PutProperty(platform::DISPID id, const platform::Variant& value);
    platform::Variant GetProperty(platform::DISPID id) const;
    // Methods -550 (refresh) and 1552: nothing to do here.
    void Refresh() {}
    void Method1552() {}

    // Typed forms of what the player dialog uses.
    void SetFileName(const std::string& name) { PutProperty(kFileName, platform::Variant::String(name)); }
    void SetDeviceType(const std::string& type) { PutProperty(kDeviceType, platform::Variant::String(type)); }
    void SetCommand(const std::string& command) { PutProperty(kCommand, platform::Variant::String(command)); }
    void SetFrom(std::int32_t ms) { PutProperty(kFrom, platform::Variant::Long(ms)); }
    std::int32_t GetLength() const { return GetProperty(kLength).i; }
    // The last command's result: 0, or the reason a file could not be opened or played.
    platform::WaveError GetOpenError() const { return m_openError; }
    bool CommandFailed() const { return m_failed; }

    // Event 38.
    std::function<void(std::int16_t& code)> onDone;

private:
    void RunCommand(const std::string& command);

    std::map<platform::DISPID, platform::Variant> m_values;
    platform::TComRef<platform::IDispatch> m_object;
    std::unique_ptr<platform::AudioPlayer> m_player;
    platform::WaveError m_openError = platform::WaveError::none;
    bool m_failed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class CSoundPlayer : public platform::Dialog {
public:
    static constexpr unsigned IDD = 411;
    static constexpr int kControlId = 1704;

    explicit CSoundPlayer(QWidget* parent = nullptr);
    void SetFileName(const std::string& name) { m_strFileName = name; }
    void SetStartSecond(std::int32_t second) { m_nStartSecond = second; }

    bool OnInitDialog() override;
    Cmci& GetControl() { return *m_pMci; }

private:
    // The file cannot be played: says why and ends the dialog.
    void Fail(const std::string& text);

    Cmci* m_pMci = nullptr;
    std::string m_strFileName;
    std::int32_t m_nStartSecond = 0;
};
