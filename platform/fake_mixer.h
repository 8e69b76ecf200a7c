// A mixer held in memory, for tests and for programs without a sound card: cards are built line by
// line, and every value written is kept and logged.
#pragma once

#include "platform/mixer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct FakeMixerControl {
    MixerControlInfo info;
    std::vector<std::uint32_t> values; // as GetValues gives them for the line's channels
};

struct FakeMixerLine {
    MixerLineInfo info;
    std::vector<FakeMixerControl> controls;
    std::vector<MixerListItem> items; // of its list control, when it has one
};

struct FakeMixerDestination {
    FakeMixerLine line;
    std::vector<FakeMixerLine> sources;
};

struct FakeMixerCard {
    std::string name = "Fake card";
    bool opens = true;
    std::vector<FakeMixerDestination> destinations;

    // Builders: a destination, a source of the last destination; a line with mute and volume controls
    // (and more added by the list helper). Line and control ids are given in order from 1 and 1000.
    FakeMixerCard& AddDestination(std::uint32_t type, std::uint32_t channels, const std::string& name);
    FakeMixerCard& AddSource(std::uint32_t type, std::uint32_t channels, const std::string& name,
                             bool mute = true, bool volume = true);
    // A list control (MUX) on the last destination naming its sources of these kinds.
    FakeMixerCard& AddSelector(const std::vector<std::uint32_t>& sourceTypes);

    // Lines and controls found by kind (null when absent).
    FakeMixerLine* FindDestination(std::uint32_t type);
    FakeMixerLine* FindSource(std::uint32_t destinationType, std::uint32_t sourceType, int nth = 0);
    FakeMixerControl* FindControl(FakeMixerLine* line, std::uint32_t controlType);
    // The first value of a line's control of that kind, or ~0u.
    std::uint32_t Value(FakeMixerLine* line, std::uint32_t controlType, std::size_t index = 0);

    // A card with speakers (volume; sources wave-out, line-in, microphone, CD) and a wave-in
    // destination (volume; sources line-in, microphone, CD, wave-out), all stereo except the
    // microphones; with a selector, the wave-in destination has a MUX over its sources.
    static FakeMixerCard Typical(bool selector);

    std::uint32_t nextLineId = 1, nextControlId = 1000;
};

// Shared state so that a test keeps seeing the card after the code under test made its backend.
struct FakeMixerState {
    std::vector<FakeMixerCard> cards;
    int openCount = 0, closeCount = 0;
    std::vector<std::string> writes; // "line name:control type hex=values" per SetValues
};

class FakeMixer : public MixerBackend {
public:
    explicit FakeMixer(std::shared_ptr<FakeMixerState> state) : state_(std::move(state)) {}

    int DeviceCount() override;
    int Open(int device) override;
    void Close() override;
    std::string DeviceName() override;
    int DestinationCount() override;
    bool Destination(int index, MixerLineInfo& line) override;
    bool Source(int destination, int index, MixerLineInfo& line) override;
    bool Controls(std::uint32_t lineId, std::vector<MixerControlInfo>& controls) override;
    bool ListItems(const MixerControlInfo& control, std::vector<MixerListItem>& items) override;
    bool GetValues(const MixerControlInfo& control, std::uint32_t channels, std::vector<std::uint32_t>& values) override;
    bool SetValues(const MixerControlInfo& control, std::uint32_t channels,
                   const std::vector<std::uint32_t>& values) override;

private:
    FakeMixerCard* Card();
    FakeMixerLine* LineOf(std::uint32_t lineId);
    FakeMixerControl* ControlOf(std::uint32_t controlId, FakeMixerLine** line = nullptr);

    std::shared_ptr<FakeMixerState> state_;
    int device_ = -1;
};

// Installs a factory of FakeMixer backends on the state for its lifetime (then puts the old one back).
class ScopedFakeMixer {
public:
    explicit ScopedFakeMixer(std::shared_ptr<FakeMixerState> state);
    ~ScopedFakeMixer();
    ScopedFakeMixer(const ScopedFakeMixer&) = delete;
    ScopedFakeMixer& operator=(const ScopedFakeMixer&) = delete;

private:
    MixerBackendFactory previous_;
};

} // namespace platform
