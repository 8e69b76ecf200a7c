// The sound card's mixer as recording and playback set it: which inputs feed the recording, their
// volumes, and the master volumes saved at opening and written back afterwards. Volumes are values
// 0..0xFFFF; mute values are 0 (sound on) or 1 (muted). Works on the process's mixer backend
// (platform/mixer.h).
#pragma once

#include "platform/mixer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMixerDevice {
public:
    CMixerDevice();
    virtual ~CMixerDevice();
    CMixerDevice(const CMixerDevice&) = delete;
    CMixerDevice& operator=(const CMixerDevice&) = delete;

    // Opens the first device that opens, reads its lines and controls and saves the volumes.
    bool Open();
    bool IsOpen() const { return m_pMixer != nullptr; }
    // One mute state per input (-1 leaves it): a speakers' line-in, b recorded line-in, c speakers'
    // microphone, d recorded microphone, e speakers' wave-out, f recorded wave-out. Every destination
    // line is un-muted first.
    bool SetSourceStates(int a, int b, int c, int d, int e, int f);
    // channel 0 left, 1 right, 2 both: the stored line-in (microphone) volume to the recording input.
    bool SetLineVolume(int channel) { return TransferLineVolume(channel, true); }
    bool SetMikeVolume(int channel) { return TransferMikeVolume(channel, true); }
    // write false reads the card's values into the stored members instead.
    bool TransferLineVolume(int channel, bool write);
    bool TransferMikeVolume(int channel, bool write);
    // restore false reads the master and wave-out volumes into the saved members; true writes them back.
    bool SaveVolumes(bool restore);
    bool RestoreVolumes() { return SaveVolumes(true); }
    // Selects the source of that kind on the recording input's selector; its line id, or -1.
    int SelectRecordingSource(std::uint32_t componentType);
    // The mute (volume) control of the recording input's source of that kind (line id); false, and
    // nothing written, when the card has no such source or it has no such control.
    bool SetSourceMute(std::uint32_t componentType, std::uint32_t value);
    bool SetSourceVolume(std::uint32_t lineId, std::uint32_t value);
    bool Close();

    // What the card was at opening.
    struct Line {
        platform::MixerLineInfo info;
        std::vector<platform::MixerControlInfo> controls;
    };
    struct Destination {
        Line line;
        std::vector<Line> sources;
    };
    const std::vector<Destination>& Destinations() const { return m_destinations; }

    int m_nDeviceId = 0;
    int m_nRecordingLineId = 0; // the source chosen on a selector, -1 when none was found
    std::uint32_t m_dwSavedWaveInVolume[2] = {0, 0};
    std::uint32_t m_dwSavedSpeakerVolume[2] = {0, 0};
    std::uint32_t m_dwLineVolume[2] = {0, 0};
    std::uint32_t m_dwMikeVolume[2] = {0, 0};
    std::uint32_t m_dwSavedWaveOutVolume[2] = {0, 0};
    int m_nLineChannels = 0;
    int m_nMikeChannels = 0;
    bool m_bHasSelector = false;
    std::string m_strDeviceName;

private:
    bool TransferSourceVolume(int channel, bool write, bool line, std::uint32_t* members);
    bool WriteUniform(const Line& line, const platform::MixerControlInfo& control, std::uint32_t value);
    bool TransferChannels(const Line& line, const platform::MixerControlInfo& control, std::uint32_t* members,
                          bool write);
    static const platform::MixerControlInfo* ControlOf(const Line& line, std::uint32_t type);

    std::unique_ptr<platform::MixerBackend> m_pMixer;
    std::vector<Destination> m_destinations;
};

// Appends text to the mixer's capability log in the program's state folder (restart: begins the log
// anew with it), only while the machine-wide "Debug"/"SndRec" has its lowest bit set.
void WriteMixerCapsLog(const std::string& text, bool restart);
// The log's path, in the program's state folder; written as a file of the user's
// (platform/user_folders.h) and left out where the user has no such folder (the path is empty then).
std::string MixerCapsLogPath();
