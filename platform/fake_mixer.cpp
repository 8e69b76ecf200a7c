/*
 * Acts as a sound card's mixer using plain vectors. The card builders fill a tree of destinations
 * and their sources, whose lines own the controls and current values; FakeMixer searches that tree
 * by id to answer the backend calls, and SetValues both changes it and logs the write. Backends
 * made on one state share its cards, counters and log, while the open device belongs to each
 * backend. Until Open succeeds Card() is null, and the calls about lines and controls report zero,
 * empty or false.
 */
#include "platform/fake_mixer.h"

#include <cstdio>

namespace platform {

namespace {
// How many values a control has: one per item if uniform, else one per channel and item. A stereo
// volume without items has 2 * 1 = 2, a uniform list of three items 1 * 3 = 3. Zero channels or
// items count as one, so the result is at least 1 and SetValues may index the last value.
std::size_t ValueCount(const MixerControlInfo& info, std::uint32_t channels)
{
    std::size_t perItem = info.uniform ? 1 : (channels ? channels : 1);
    return perItem * (info.items ? info.items : 1);
}
} // namespace

// Adds to the destinations vector, which may move its elements: pointers from the Find methods
// must be fetched again afterwards.
FakeMixerCard& FakeMixerCard::AddDestination(std::uint32_t type, std::uint32_t channels, const std::string& name)
{
    FakeMixerDestination d;
    d.line.info = {nextLineId++, type, channels, 0, name};
    FakeMixerControl mute{{nextControlId++, MIXERCONTROL_CONTROLTYPE_MUTE, true, 0, 0, 1, name + " Mute"}, {0}};
    FakeMixerControl volume{{nextControlId++, MIXERCONTROL_CONTROLTYPE_VOLUME, false, 0, 0, 0xFFFF, name + " Volume"},
                            std::vector<std::uint32_t>(channels, 0xC000)};
    d.line.controls = {mute, volume};
    destinations.push_back(std::move(d));
    return *this;
}

// Needs an earlier AddDestination, since back() on an empty vector is undefined. A source starts
// with mute at 1 and volume at 0x4000, a quarter of the range; a control left out uses up no id.
FakeMixerCard& FakeMixerCard::AddSource(std::uint32_t type, std::uint32_t channels, const std::string& name, bool mute,
                                        bool volume)
{
    FakeMixerDestination& d = destinations.back();
    FakeMixerLine line;
    line.info = {nextLineId++, type, channels, 0, name};
    if (mute)
        line.controls.push_back({{nextControlId++, MIXERCONTROL_CONTROLTYPE_MUTE, true, 0, 0, 1, name + " Mute"}, {1}});
    if (volume)
        line.controls.push_back({{nextControlId++, MIXERCONTROL_CONTROLTYPE_VOLUME, false, 0, 0, 0xFFFF, name + " Volume"},
                                 std::vector<std::uint32_t>(channels, 0x4000)});
    d.sources.push_back(std::move(line));
    // Keeps the count that Destination hands out equal to the sources that Source can reach.
    d.line.info.sources = static_cast<std::uint32_t>(d.sources.size());
    return *this;
}

// Call it after the sources are added: it looks them up now, and a kind without a source is left
// out. Items follow the order of sourceTypes, not that of the sources.
FakeMixerCard& FakeMixerCard::AddSelector(const std::vector<std::uint32_t>& sourceTypes)
{
    FakeMixerDestination& d = destinations.back();
    FakeMixerControl mux;
    std::vector<MixerListItem> items;
    for (std::uint32_t type : sourceTypes)
        for (const FakeMixerLine& s : d.sources)
            if (s.info.componentType == type) {
                items.push_back({s.info.lineId, type, s.info.name});
                // Only the first source of a kind is listed.
                break;
            }
    mux.info = {nextControlId++, MIXERCONTROL_CONTROLTYPE_MUX, true, static_cast<std::uint32_t>(items.size()), 0, 1,
                "Recording Source"};
    // One value per item, 1 marking the chosen one. The last item starts chosen: three items give
    // {0, 0, 1}.
    mux.values.assign(items.size(), 0);
    if (!items.empty())
        mux.values.back() = 1;
    d.line.controls.push_back(mux);
    // A line holds a single item list, so a second selector on this destination would replace the
    // items of the first.
    d.line.items = items;
    return *this;
}

FakeMixerLine* FakeMixerCard::FindDestination(std::uint32_t type)
{
    for (auto& d : destinations)
        if (d.line.info.componentType == type)
            return &d.line;
    return nullptr;
}

// nth counts from 0 and drops only when the kind matches. With nth = 1 the first match lowers it
// to 0 and the second is returned; the count runs on across destinations of the same type.
FakeMixerLine* FakeMixerCard::FindSource(std::uint32_t destinationType, std::uint32_t sourceType, int nth)
{
    for (auto& d : destinations)
        if (d.line.info.componentType == destinationType)
            for (auto& s : d.sources)
                if (s.info.componentType == sourceType && nth-- == 0)
                    return &s;
    return nullptr;
}

// Takes a null line, so the result of a Find call can be passed straight in.
FakeMixerControl* FakeMixerCard::FindControl(FakeMixerLine* line, std::uint32_t controlType)
{
    if (line)
        for (auto& c : line->controls)
            if (c.info.type == controlType)
                return &c;
    return nullptr;
}

std::uint32_t FakeMixerCard::Value(FakeMixerLine* line, std::uint32_t controlType, std::size_t index)
{
    FakeMixerControl* c = FindControl(line, controlType);
    // ~0u lies above 0xFFFF, the highest maximum the builders set, so it stands apart from a value
    // within their ranges.
    return c && index < c->values.size() ? c->values[index] : ~0u;
}

// With a selector the recording sources lose their mute controls but keep their volumes. The
// selector comes last because it needs those sources; its items are Mic, Line, CD, so CD starts
// chosen and Wave is not offered.
FakeMixerCard FakeMixerCard::Typical(bool selector)
{
    FakeMixerCard card;
    card.AddDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, "Speakers")
        .AddSource(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, "Wave")
        .AddSource(MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, "Line")
        .AddSource(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, "Mic")
        .AddSource(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 2, "CD");
    card.AddDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, "Recording")
        .AddSource(MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, "Line", !selector)
        .AddSource(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, "Mic", !selector)
        .AddSource(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 2, "CD", !selector)
        .AddSource(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, "Wave", !selector);
    if (selector)
        card.AddSelector({MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, MIXERLINE_COMPONENTTYPE_SRC_LINE,
                          MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC});
    return card;
}

// Looks the card up afresh on each call; the pointer holds only while the cards vector is not
// resized.
FakeMixerCard* FakeMixer::Card()
{
    return device_ >= 0 && device_ < static_cast<int>(state_->cards.size()) ? &state_->cards[device_] : nullptr;
}

int FakeMixer::DeviceCount() { return static_cast<int>(state_->cards.size()); }

int FakeMixer::Open(int device)
{
    // The old device is closed before the new one is checked, so a failed Open leaves none open.
    Close();
    if (device < 0 || device >= DeviceCount())
        return 2; // bad device id
    if (!state_->cards[device].opens)
        return 4; // allocation failed
    device_ = device;
    ++state_->openCount;
    return 0;
}

// Counts only when a device was open, so repeated calls do not push closeCount past openCount.
void FakeMixer::Close()
{
    if (device_ >= 0)
        ++state_->closeCount;
    device_ = -1;
}

std::string FakeMixer::DeviceName() { return Card() ? Card()->name : std::string(); }

int FakeMixer::DestinationCount() { return Card() ? static_cast<int>(Card()->destinations.size()) : 0; }

bool FakeMixer::Destination(int index, MixerLineInfo& line)
{
    // Without a card the count is 0 and every index is refused here, which keeps Card() below from
    // being null.
    if (index < 0 || index >= DestinationCount())
        return false;
    line = Card()->destinations[index].line.info;
    return true;
}

bool FakeMixer::Source(int destination, int index, MixerLineInfo& line)
{
    if (destination < 0 || destination >= DestinationCount())
        return false;
    auto& sources = Card()->destinations[destination].sources;
    if (index < 0 || index >= static_cast<int>(sources.size()))
        return false;
    line = sources[index].info;
    return true;
}

// Searches the open card alone, because each card numbers its lines from 1 and ids repeat between
// cards.
FakeMixerLine* FakeMixer::LineOf(std::uint32_t lineId)
{
    if (!Card())
        return nullptr;
    for (auto& d : Card()->destinations) {
        if (d.line.info.lineId == lineId)
            return &d.line;
        for (auto& s : d.sources)
            if (s.info.lineId == lineId)
                return &s;
    }
    return nullptr;
}

// Returns the control itself, not a copy, so SetValues can change the card through it. The owner
// is set only when the control is found.
FakeMixerControl* FakeMixer::ControlOf(std::uint32_t controlId, FakeMixerLine** owner)
{
    if (!Card())
        return nullptr;
    auto inLine = [&](FakeMixerLine& line) -> FakeMixerControl* {
        for (auto& c : line.controls)
            if (c.info.controlId == controlId) {
                if (owner)
                    *owner = &line;
                return &c;
            }
        return nullptr;
    };
    for (auto& d : Card()->destinations) {
        if (auto* c = inLine(d.line))
            return c;
        for (auto& s : d.sources)
            if (auto* c = inLine(s))
                return c;
    }
    return nullptr;
}

bool FakeMixer::Controls(std::uint32_t lineId, std::vector<MixerControlInfo>& controls)
{
    // Cleared first, so an unknown line leaves an empty list rather than the caller's old one.
    controls.clear();
    FakeMixerLine* line = LineOf(lineId);
    if (!line)
        return false;
    for (auto& c : line->controls)
        controls.push_back(c.info);
    return true;
}

bool FakeMixer::ListItems(const MixerControlInfo& control, std::vector<MixerListItem>& items)
{
    FakeMixerLine* line = nullptr;
    // The items are kept on the line, not on the control, hence the need for the owner. On failure
    // the caller's items stay as they were.
    if (!ControlOf(control.controlId, &line) || !IsListControl(control.type))
        return false;
    items = line->items;
    return true;
}

bool FakeMixer::GetValues(const MixerControlInfo& control, std::uint32_t channels, std::vector<std::uint32_t>& values)
{
    FakeMixerControl* c = ControlOf(control.controlId);
    if (!c)
        return false;
    values.assign(ValueCount(c->info, channels), 0);
    // The caller's channel count sets the size; where fewer values are stored, the last one
    // repeats. A stored {0x4000} read for two channels gives {0x4000, 0x4000}.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = c->values.empty() ? 0 : c->values[i < c->values.size() ? i : c->values.size() - 1];
    return true;
}

bool FakeMixer::SetValues(const MixerControlInfo& control, std::uint32_t channels,
                          const std::vector<std::uint32_t>& values)
{
    FakeMixerLine* line = nullptr;
    FakeMixerControl* c = ControlOf(control.controlId, &line);
    // A wrong number of values is refused before anything is logged or changed.
    if (!c || values.size() != ValueCount(c->info, channels))
        return false;
    std::string log = line->info.name + ":";
    char type[16];
    std::snprintf(type, sizeof type, "%08X=", static_cast<unsigned>(c->info.type));
    log += type;
    for (std::size_t i = 0; i < values.size(); ++i) {
        char v[16];
        // Values are in hexadecimal with a comma before all but the first: 0x8000 and 0x4000 are
        // logged as "8000,4000".
        std::snprintf(v, sizeof v, "%s%X", i ? "," : "", static_cast<unsigned>(values[i]));
        log += v;
    }
    state_->writes.push_back(log);
    if (c->values.size() < values.size())
        c->values.resize(values.size());
    // Stored values may grow but never shrink; the last value given fills the rest. Writing
    // {0x8000} for one channel over {0xC000, 0xC000} leaves {0x8000, 0x8000}.
    for (std::size_t i = 0; i < c->values.size(); ++i)
        c->values[i] = values[i < values.size() ? i : values.size() - 1];
    return true;
}

ScopedFakeMixer::ScopedFakeMixer(std::shared_ptr<FakeMixerState> state)
{
    // The factory holds its own share of the state, so the state lives as long as the factory
    // does. Nested scopes must end in reverse order, as each puts back the factory it found.
    previous_ = SetMixerBackendFactory([state] { return std::make_unique<FakeMixer>(state); });
}

ScopedFakeMixer::~ScopedFakeMixer() { SetMixerBackendFactory(previous_); }

} // namespace platform
