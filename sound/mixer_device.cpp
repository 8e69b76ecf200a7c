/*
 * Keeps a picture of the sound card's mixer and changes inputs and volumes through it. Open walks
 * the destinations and their sources, stores their lines and controls in m_destinations and saves
 * the volumes. The later calls search this stored tree for a control by its type and pass it to
 * the backend in m_pMixer. Lines and controls are not looked up again, so the tree belongs to one
 * opening, and Close drops both together. Without an open mixer the calls that set or transfer
 * something return failure and change nothing.
 */
#include "sound/mixer_device.h"

#include "app/main_app.h"
#include "platform/paths.h"
#include "platform/user_folders.h"

#include <algorithm>

using namespace platform;

namespace {
bool IsLineOrAux(std::uint32_t type)
{
    return type == MIXERLINE_COMPONENTTYPE_SRC_LINE || type == MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY;
}
} // namespace

std::string MixerCapsLogPath()
{
    // Without the check for an empty folder the result would be the bare file name, relative to
    // the working directory.
    const std::filesystem::path folder = StateFolder();
    return folder.empty() ? std::string() : (folder / "mixer-capabilities.log").string();
}

void WriteMixerCapsLog(const std::string& text, bool restart)
{
    // Only the lowest bit counts: 1 and 3 write the log, 0 and 2 do not.
    if ((GetMainApp().GetProfileInt("Debug", "SndRec", 0, true, false) & 1) == 0)
        return;
    // A file of the user's in their state folder; left out where they have none.
    if (const std::filesystem::path folder = StateFolder(); !folder.empty())
        AppendUserFile(folder, "mixer-capabilities.log", text, restart);
}

CMixerDevice::CMixerDevice() = default;

CMixerDevice::~CMixerDevice() { Close(); }

// The backend stays in a local until a device has opened and only then moves to m_pMixer, so after
// a failure IsOpen is false. SaveVolumes comes last because it works on the finished
// m_destinations; it runs before a caller can change a volume, so the saved members hold the
// values found on the card.
bool CMixerDevice::Open()
{
    Close();
    WriteMixerCapsLog("Mixer Capabilities\n", true);
    auto mixer = MakeMixerBackend();
    const int count = mixer->DeviceCount();
    if (count <= 0) {
        WriteMixerCapsLog("ERROR: mixerGetNumDevs() = 0\n", false);
        return false;
    }
    // error keeps the code of the last device tried, which is the one logged when none opens.
    int error = 0, device = -1;
    for (int i = 0; i < count; ++i) {
        error = mixer->Open(i);
        if (error == 0) {
            device = i;
            break;
        }
    }
    if (device < 0) {
        WriteMixerCapsLog("ERROR: mixerOpen() = " + std::to_string(error) + "\n", false);
        return false;
    }
    m_pMixer = std::move(mixer);
    m_nDeviceId = device;
    m_strDeviceName = m_pMixer->DeviceName();
    WriteMixerCapsLog("mixerOpen(), DeviceId = " + std::to_string(device) + "\n", false);
    const int destinations = m_pMixer->DestinationCount();
    m_bHasSelector = false;
    for (int d = 0; d < destinations; ++d) {
        Destination dest;
        // A destination that cannot be read is left out, so an index into m_destinations need not
        // be the mixer's own destination number.
        if (!m_pMixer->Destination(d, dest.line.info))
            continue;
        WriteMixerCapsLog("Destination: " + std::to_string(d) + "\n", false);
        m_pMixer->Controls(dest.line.info.lineId, dest.line.controls);
        for (std::uint32_t s = 0; s < dest.line.info.sources; ++s) {
            Line source;
            if (!m_pMixer->Source(d, static_cast<int>(s), source.info))
                continue;
            const std::uint32_t type = source.info.componentType;
            WriteMixerCapsLog("ComponentType: " + std::to_string(type) + "\n", false);
            const int channels = static_cast<int>(source.info.channels);
            if (type == MIXERLINE_COMPONENTTYPE_SRC_LINE && channels > m_nLineChannels)
                m_nLineChannels = channels;
            if (type == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE && channels > m_nMikeChannels)
                m_nMikeChannels = channels;
            m_pMixer->Controls(source.info.lineId, source.controls);
            for (const auto& c : source.controls)
                WriteMixerCapsLog("ControlType: " + std::to_string(c.type) + "\n", false);
            dest.sources.push_back(std::move(source));
        }
        // Only a list control on the recording input counts as a selector. The flag decides in
        // SetSourceStates whether the recorded source is chosen from that list or by mutes.
        if (dest.line.info.componentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN)
            for (const auto& c : dest.line.controls)
                if (IsListControl(c.type))
                    m_bHasSelector = true;
        m_destinations.push_back(std::move(dest));
    }
    WriteMixerCapsLog("Line Channels: " + std::to_string(m_nLineChannels) + "\n", false);
    WriteMixerCapsLog("Mike Channels: " + std::to_string(m_nMikeChannels) + "\n", false);
    WriteMixerCapsLog("Has Selector: " + std::to_string(m_bHasSelector ? 1 : 0) + "\n", false);
    return SaveVolumes(false);
}

// The first control of the type, or null. The pointer leads into the line's own controls, so it
// must not be kept beyond Close, which clears m_destinations.
const MixerControlInfo* CMixerDevice::ControlOf(const Line& line, std::uint32_t type)
{
    for (const auto& c : line.controls)
        if (c.type == type)
            return &c;
    return nullptr;
}

// A uniform control takes one value for all channels, another one value per channel: muting a
// stereo line sends {1, 1}, or {1} when the mute is uniform.
bool CMixerDevice::WriteUniform(const Line& line, const MixerControlInfo& control, std::uint32_t value)
{
    const std::size_t n = control.uniform ? 1 : (line.info.channels ? line.info.channels : 1);
    return m_pMixer->SetValues(control, line.info.channels, std::vector<std::uint32_t>(n, value));
}

// On the speakers each named kind of source gets its state through its mute. On the recording
// input a card with a selector chooses the source there, and d and f have no effect; a card
// without one uses the mutes. Sources without a mute control are passed over. The result is true
// whenever the mixer is open, whatever the card accepted.
bool CMixerDevice::SetSourceStates(int a, int b, int c, int d, int e, int f)
{
    if (!IsOpen())
        return false;
    for (const auto& dest : m_destinations)
        if (const MixerControlInfo* mute = ControlOf(dest.line, MIXERCONTROL_CONTROLTYPE_MUTE))
            WriteUniform(dest.line, *mute, 0);

    // The first source of a kind gets the state (when given); later ones of the kind are left alone.
    auto setFirst = [this](const Destination& dest, std::uint32_t type, int state) -> bool {
        // True means that a source of the kind exists, even when it has no mute or the state is
        // -1; the fallback from line-in to auxiliary below depends on this.
        for (const auto& s : dest.sources)
            if (s.info.componentType == type) {
                if (state != -1)
                    if (const MixerControlInfo* mute = ControlOf(s, MIXERCONTROL_CONTROLTYPE_MUTE))
                        WriteUniform(s, *mute, static_cast<std::uint32_t>(state));
                return true;
            }
        return false;
    };
    for (const auto& dest : m_destinations) {
        const std::uint32_t kind = dest.line.info.componentType;
        if (kind == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) {
            // With a selector the first source in order that is either line-in or auxiliary gets
            // a. Without one, an auxiliary source is used only when there is no line-in.
            if (m_bHasSelector) {
                // The first line-in or auxiliary source.
                for (const auto& s : dest.sources)
                    if (IsLineOrAux(s.info.componentType)) {
                        if (a != -1)
                            if (const MixerControlInfo* mute = ControlOf(s, MIXERCONTROL_CONTROLTYPE_MUTE))
                                WriteUniform(s, *mute, static_cast<std::uint32_t>(a));
                        break;
                    }
            } else if (!setFirst(dest, MIXERLINE_COMPONENTTYPE_SRC_LINE, a)) {
                setFirst(dest, MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY, a);
            }
            setFirst(dest, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, c);
            setFirst(dest, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, e);
        } else if (kind == MIXERLINE_COMPONENTTYPE_DST_WAVEIN) {
            if (m_bHasSelector) {
                // Only whether b is -1 matters here, not its value. With -1 the selection and
                // m_nRecordingLineId stay as they were; otherwise the id ends as -1 when neither
                // kind is on the list.
                if (b != -1) {
                    int id = SelectRecordingSource(MIXERLINE_COMPONENTTYPE_SRC_LINE);
                    if (id == -1)
                        id = SelectRecordingSource(MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY);
                    m_nRecordingLineId = id;
                }
                continue;
            }
            // The wave-in sources' mutes choose what is recorded: the named ones get their states,
            // every other source is muted.
            const Line* line = nullptr;
            const Line* mike = nullptr;
            const Line* wave = nullptr;
            const Line* aux = nullptr;
            // The first source of each kind is remembered by its address, so a second line-in
            // counts among the other sources and is muted below.
            for (const auto& s : dest.sources) {
                const std::uint32_t t = s.info.componentType;
                if (t == MIXERLINE_COMPONENTTYPE_SRC_LINE && !line) line = &s;
                else if (t == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE && !mike) mike = &s;
                else if (t == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT && !wave) wave = &s;
                else if (t == MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY && !aux) aux = &s;
            }
            // An auxiliary source stands in for a missing line-in; where the card has both, the
            // auxiliary one is muted.
            const Line* lineInput = line ? line : aux;
            for (const auto& s : dest.sources) {
                const MixerControlInfo* mute = ControlOf(s, MIXERCONTROL_CONTROLTYPE_MUTE);
                if (!mute)
                    continue;
                // With b = 0, d = 1 and f = -1 the line input is un-muted, the microphone muted,
                // the wave-out left as it is and the rest muted.
                int state = 1;
                if (&s == lineInput) state = b;
                else if (&s == mike) state = d;
                else if (&s == wave) state = f;
                if (state != -1)
                    WriteUniform(s, *mute, static_cast<std::uint32_t>(state));
            }
        }
    }
    return true;
}

// Moves a left and right pair between members and a volume control. When writing, a uniform
// control gets members[0] alone, and channels after the second repeat members[0]: four channels
// get left, right, left, left. When reading, a single value fills members[0] and leaves members[1]
// as it was.
bool CMixerDevice::TransferChannels(const Line& line, const MixerControlInfo& control, std::uint32_t* members,
                                    bool write)
{
    std::vector<std::uint32_t> values;
    const std::uint32_t channels = line.info.channels ? line.info.channels : 1;
    if (write) {
        const std::size_t n = control.uniform ? 1 : channels;
        values.assign(n, members[0]);
        if (n > 1)
            values[1] = members[1];
        return m_pMixer->SetValues(control, channels, values);
    }
    if (!m_pMixer->GetValues(control, channels, values) || values.empty())
        return false;
    members[0] = values[0];
    if (values.size() > 1 && channels > 1)
        members[1] = values[1];
    return true;
}

// Both directions visit the same controls. Restoring writes the members as they are now, so a
// caller may change them first, as ChangePlaybackVolume does. True means only that the mixer is
// open; a failed transfer is not reported.
bool CMixerDevice::SaveVolumes(bool restore)
{
    if (!IsOpen())
        return false;
    if (!restore) {
        // A volume that the card lacks or does not give then reads as 0, not as a value from an
        // earlier opening.
        for (auto* m : {m_dwSavedWaveInVolume, m_dwSavedSpeakerVolume, m_dwSavedWaveOutVolume})
            m[0] = m[1] = 0;
    }
    for (const auto& dest : m_destinations) {
        const std::uint32_t kind = dest.line.info.componentType;
        std::uint32_t* members = kind == MIXERLINE_COMPONENTTYPE_DST_WAVEIN    ? m_dwSavedWaveInVolume
                                 : kind == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS ? m_dwSavedSpeakerVolume
                                                                                : nullptr;
        if (!members)
            continue;
        if (const MixerControlInfo* volume = ControlOf(dest.line, MIXERCONTROL_CONTROLTYPE_VOLUME))
            TransferChannels(dest.line, *volume, members, restore);
        // The wave-out is a source of the speakers with a volume of its own, apart from the
        // speakers' master volume.
        if (kind == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS)
            for (const auto& s : dest.sources)
                if (s.info.componentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT)
                    if (const MixerControlInfo* volume = ControlOf(s, MIXERCONTROL_CONTROLTYPE_VOLUME))
                        TransferChannels(s, *volume, m_dwSavedWaveOutVolume, restore);
    }
    return true;
}

bool CMixerDevice::TransferLineVolume(int channel, bool write)
{
    return TransferSourceVolume(channel, write, true, m_dwLineVolume);
}

bool CMixerDevice::TransferMikeVolume(int channel, bool write)
{
    return TransferSourceVolume(channel, write, false, m_dwMikeVolume);
}

// On a recording input the first source of the kind that has a volume control is used; one without
// is passed over, so an auxiliary source can serve where the line-in has no volume. True means
// that such a control was found, not that the card gave or took the value.
bool CMixerDevice::TransferSourceVolume(int channel, bool write, bool lineInput, std::uint32_t* members)
{
    if (!IsOpen() || channel < 0 || channel > 2)
        return false;
    if (!write) {
        // Only the channels asked for are cleared: channel 0 leaves members[1] alone. Where the
        // read fails, the 0 remains.
        if (channel != 1) members[0] = 0;
        if (channel != 0) members[1] = 0;
    }
    bool found = false;
    for (const auto& dest : m_destinations) {
        if (dest.line.info.componentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN)
            continue;
        for (const auto& s : dest.sources) {
            const std::uint32_t t = s.info.componentType;
            const bool kind = lineInput ? IsLineOrAux(t) : t == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
            const MixerControlInfo* volume = kind ? ControlOf(s, MIXERCONTROL_CONTROLTYPE_VOLUME) : nullptr;
            if (!volume)
                continue;
            found = true;
            const std::uint32_t channels = s.info.channels ? s.info.channels : 1;
            if (channels == 1 || volume->uniform) {
                // One value: channel 0 is the left member, 1 the right one, 2 both (the right wins a write).
                std::vector<std::uint32_t> v;
                if (write) {
                    const std::uint32_t value = channel == 0 ? members[0] : members[1];
                    m_pMixer->SetValues(*volume, channels, std::vector<std::uint32_t>(volume->uniform ? 1 : channels, value));
                } else if (m_pMixer->GetValues(*volume, channels, v) && !v.empty()) {
                    if (channel != 1) members[0] = v[0];
                    if (channel != 0) members[1] = v[0];
                }
            } else {
                std::vector<std::uint32_t> v;
                // The values are read before a write too, because both channels are sent together
                // and the one not asked for must go back unchanged. With {100, 200} on the card,
                // channel 0 and members[0] = 50 send {50, 200}.
                if (!m_pMixer->GetValues(*volume, channels, v) || v.size() < 2)
                    break;
                if (write) {
                    if (channel != 1) v[0] = members[0];
                    if (channel != 0) v[1] = members[1];
                    m_pMixer->SetValues(*volume, channels, v);
                } else {
                    if (channel != 1) members[0] = v[0];
                    if (channel != 0) members[1] = v[1];
                }
            }
            break;
        }
    }
    return found;
}

// Uses the first list control of the first recording input and tries no other. When its items or
// values cannot be read, the result is -1 and nothing is written.
int CMixerDevice::SelectRecordingSource(std::uint32_t componentType)
{
    if (!IsOpen())
        return -1;
    for (const auto& dest : m_destinations) {
        if (dest.line.info.componentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN)
            continue;
        for (const auto& c : dest.line.controls) {
            if (!IsListControl(c.type))
                continue;
            std::vector<MixerListItem> items;
            std::vector<std::uint32_t> values;
            const std::uint32_t channels = dest.line.info.channels ? dest.line.info.channels : 1;
            if (!m_pMixer->ListItems(c, items) || !m_pMixer->GetValues(c, channels, values))
                return -1;
            // The values hold the channels of one item after another: 3 items in stereo are 6
            // values, 2 per item, and picking item 1 writes 0 0 1 1 0 0. With one value per item
            // both assignments below reach the same element.
            const std::size_t perItem = items.empty() ? 0 : values.size() / items.size();
            int chosen = -1;
            for (std::size_t i = 0; i < items.size(); ++i) {
                const bool pick = chosen == -1 && items[i].componentType == componentType;
                if (pick)
                    chosen = static_cast<int>(i);
                if (perItem) {
                    values[i * perItem] = pick ? 1 : 0;
                    values[i * perItem + perItem - 1] = pick ? 1 : 0;
                }
            }
            m_pMixer->SetValues(c, channels, values); // with no match every item is cleared
            return chosen == -1 ? -1 : static_cast<int>(items[chosen].lineId);
        }
        return -1;
    }
    return -1;
}

// The first source of the kind decides; when it has no mute, no later source is tried. Every value
// but 0 mutes.
bool CMixerDevice::SetSourceMute(std::uint32_t componentType, std::uint32_t value)
{
    if (!IsOpen())
        return false;
    for (const auto& dest : m_destinations) {
        if (dest.line.info.componentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN)
            continue;
        for (const auto& s : dest.sources)
            if (s.info.componentType == componentType) {
                const MixerControlInfo* mute = ControlOf(s, MIXERCONTROL_CONTROLTYPE_MUTE);
                return mute && WriteUniform(s, *mute, value ? 1 : 0);
            }
    }
    return false;
}

bool CMixerDevice::SetSourceVolume(std::uint32_t lineId, std::uint32_t value)
{
    if (!IsOpen())
        return false;
    for (const auto& dest : m_destinations) {
        if (dest.line.info.componentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN)
            continue;
        for (const auto& s : dest.sources)
            if (s.info.lineId == lineId) {
                const MixerControlInfo* volume = ControlOf(s, MIXERCONTROL_CONTROLTYPE_VOLUME);
                if (!volume)
                    return false;
                // Kept within the control's own range: for a control from 0 to 65535, 70000
                // becomes 65535.
                const std::uint32_t v = std::min(std::max(value, volume->minimum), volume->maximum);
                return WriteUniform(s, *volume, v);
            }
    }
    return false;
}

// The saved volumes are not written back here, so RestoreVolumes must come first. The volume
// members and m_nRecordingLineId outlast the closing. Without an open mixer there is nothing to
// close, so Open and the destructor call it unconditionally.
bool CMixerDevice::Close()
{
    if (m_pMixer)
        m_pMixer->Close();
    m_pMixer.reset();
    m_destinations.clear();
    return true;
}
