// The sound card's mixer as the program sees it: devices holding destination lines (the speakers,
// the recording input), each with source lines, and controls on every line (mute, volume, the
// recording selector). Values are unsigned; volumes lie in 0..0xFFFF whatever the card's own range.
//
// The backend of the process is made by MakeMixerBackend(): the system's mixer unless a test has put
// another factory in place (SetMixerBackendFactory), such as FakeMixer (fake_mixer.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Line kinds (component types).
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_UNDEFINED = 0;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED = 0x1000;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_DIGITAL = 0x1001;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER = 0x1004;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY = 0x1009;

// Control kinds.
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001; // one item at a time
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MIXER = 0x71010001; // several items at a time
inline constexpr std::uint32_t MIXERCONTROL_CT_CLASS_MASK = 0xF0000000;
inline constexpr std::uint32_t MIXERCONTROL_CT_CLASS_LIST = 0x70000000;

inline bool IsListControl(std::uint32_t type) { return (type & MIXERCONTROL_CT_CLASS_MASK) == MIXERCONTROL_CT_CLASS_LIST; }

struct MixerLineInfo {
    std::uint32_t lineId = 0;
    std::uint32_t componentType = 0;
    std::uint32_t channels = 1; // 1 or 2
    std::uint32_t sources = 0;  // destinations: the number of their source lines
    std::string name;
};

struct MixerControlInfo {
    std::uint32_t controlId = 0;
    std::uint32_t type = 0;
    bool uniform = false;        // one value stands for every channel
    std::uint32_t items = 0;     // list controls: the number of items; 0 otherwise
    std::uint32_t minimum = 0, maximum = 0xFFFF;
    std::string name;
};

// An item of a list control: the source line it stands for.
struct MixerListItem {
    std::uint32_t lineId = 0;        // the source's line id
    std::uint32_t componentType = 0; // the source's kind
    std::string name;
};

class MixerBackend {
public:
    virtual ~MixerBackend() = default;

    virtual int DeviceCount() = 0;
    // 0 when the device opened, else an error code (nonzero). Opening again closes the previous one.
    virtual int Open(int device) = 0;
    virtual void Close() = 0;
    virtual std::string DeviceName() = 0;

    virtual int DestinationCount() = 0;
    virtual bool Destination(int index, MixerLineInfo& line) = 0;
    virtual bool Source(int destination, int index, MixerLineInfo& line) = 0;
    virtual bool Controls(std::uint32_t lineId, std::vector<MixerControlInfo>& controls) = 0;
    virtual bool ListItems(const MixerControlInfo& control, std::vector<MixerListItem>& items) = 0;
    // Values of a control: channels values (1 when uniform), times the items of a list control, item
    // by item. Set writes as many as Get reads.
    virtual bool GetValues(const MixerControlInfo& control, std::uint32_t channels, std::vector<std::uint32_t>& values) = 0;
    virtual bool SetValues(const MixerControlInfo& control, std::uint32_t channels,
                           const std::vector<std::uint32_t>& values) = 0;
};

using MixerBackendFactory = std::function<std::unique_ptr<MixerBackend>()>;

// A new backend of the process's kind (the system's mixer by default).
std::unique_ptr<MixerBackend> MakeMixerBackend();
// Replaces the factory (an empty one restores the system's); the previous factory is returned.
MixerBackendFactory SetMixerBackendFactory(MixerBackendFactory factory);
// The system's mixer (ALSA's simple mixer of the sound cards).
std::unique_ptr<MixerBackend> MakeSystemMixerBackend();

} // namespace platform
