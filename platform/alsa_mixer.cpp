// The system's mixer on ALSA's simple mixer: each card is a device with two destinations, the
// speakers (the playback master element) and the recording input (the "Capture" element); every
// other element with playback controls is a source of the speakers, every element with capture
// controls a source of the recording input, and an enumerated capture element ("Capture Source",
// "Input Source") is the recording selector.
#include "platform/alsa_mixer.h"
#include "platform/mixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

namespace alsa_rules {

namespace {
// Compares lowercase copies, so "mic" is found in "Internal Mic". The lambda takes an unsigned
// char because tolower is undefined for negative values, which a plain char above 127 may have.
bool Contains(std::string_view name, std::string_view part)
{
    auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    std::string a(name), b(part);
    std::transform(a.begin(), a.end(), a.begin(), lower);
    std::transform(b.begin(), b.end(), b.begin(), lower);
    return a.find(b) != std::string::npos;
}
} // namespace

std::uint32_t SourceTypeOfName(std::string_view name)
{
    struct Rule { const char* part; std::uint32_t type; };
    // The first matching part wins, so the order is part of the rule: "Digital Mic" is a
    // microphone because "Mic" stands before "Digital". A name such as "Beep" matches nothing and
    // stays undefined.
    static const Rule rules[] = {
        {"Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},  {"Line", MIXERLINE_COMPONENTTYPE_SRC_LINE},
        {"CD", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC},  {"PCM", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT},
        {"Wave", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT},    {"Aux", MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY},
        {"Synth", MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER}, {"IEC958", MIXERLINE_COMPONENTTYPE_SRC_DIGITAL},
        {"S/PDIF", MIXERLINE_COMPONENTTYPE_SRC_DIGITAL},  {"Digital", MIXERLINE_COMPONENTTYPE_SRC_DIGITAL},
    };
    for (const Rule& r : rules)
        if (Contains(name, r.part))
            return r.type;
    return MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED;
}

// A lower rank makes a better master, and -1 means no candidate. The whole name must match,
// including case: "PCM" has rank 4, "Master Mono" has none.
int MasterRank(std::string_view name)
{
    static const char* const names[] = {"Master", "Speaker", "Headphone", "Front", "PCM"};
    for (int i = 0; i < 5; ++i)
        if (name == names[i])
            return i;
    return -1;
}

// Maps the card's own range onto 0 to 65535. In a range of 0 to 64, raw 32 gives 32767.5 and is
// rounded to 32768. An empty range gives 0, which also avoids the division by zero.
std::uint32_t ToMixerVolume(long raw, long minimum, long maximum)
{
    if (maximum <= minimum)
        return 0;
    raw = std::clamp(raw, minimum, maximum);
    const double scaled = static_cast<double>(raw - minimum) * 65535.0 / static_cast<double>(maximum - minimum);
    return static_cast<std::uint32_t>(std::lround(scaled));
}

// The way back, with volumes above 65535 taken as 65535. A card has fewer steps than the mixer
// scale, so a value may read back changed: in a range of 0 to 64, volume 1000 sets raw 1, which
// reads as 1024.
long FromMixerVolume(std::uint32_t volume, long minimum, long maximum)
{
    if (maximum <= minimum)
        return minimum;
    volume = std::min<std::uint32_t>(volume, 0xFFFF);
    return minimum + std::lround(static_cast<double>(volume) * static_cast<double>(maximum - minimum) / 65535.0);
}

} // namespace alsa_rules

namespace {

using namespace alsa_rules;

// Playback and capture are told apart because ALSA has separate calls for them, although both
// kinds of switch are presented as a mute control.
enum class Kind { PlaybackSwitch, PlaybackVolume, CaptureSwitch, CaptureVolume, CaptureEnum };

// A control as callers see it, together with the element that carries it out. The element belongs
// to the open mixer and is invalid once the mixer is closed.
struct Control {
    MixerControlInfo info;
    snd_mixer_elem_t* elem = nullptr;
    Kind kind = Kind::PlaybackSwitch;
    long minimum = 0, maximum = 0; // volumes: the element's raw range
};

// Controls are named by index and not by pointer, because controls_ moves its entries as it grows
// while the lines are being built.
struct Line {
    MixerLineInfo info;
    std::vector<std::size_t> controls; // indexes into controls_
    std::vector<MixerListItem> items;  // of its selector
};

struct DestinationLines {
    Line line;
    std::vector<Line> sources;
};

const snd_mixer_selem_channel_id_t kChannels[2] = {SND_MIXER_SCHN_FRONT_LEFT, SND_MIXER_SCHN_FRONT_RIGHT};

// Works on one open card at a time. Open builds the tables of lines and controls once, and the
// queries answer from them; current values are always fetched from ALSA. Ids are valid only until
// the next Open or Close.
class AlsaMixer : public MixerBackend {
public:
    ~AlsaMixer() override { Close(); }

    int DeviceCount() override
    {
        int count = 0;
        // Starting from -1 asks for the first card, and the library sets -1 again after the last
        // one.
        for (int card = -1; snd_card_next(&card) == 0 && card >= 0;)
            ++count;
        return count;
    }

    int Open(int device) override
    {
        Close();
        int card = -1, index = 0;
        // The device is a position among the cards present, not a card number: with cards 0 and 2,
        // device 1 opens "hw:2". Going past the last card leaves card at -1, which the next test
        // turns into an error.
        while (snd_card_next(&card) == 0 && card >= 0 && index < device)
            ++index;
        if (card < 0 || device < 0)
            return -ENODEV;
        const std::string name = "hw:" + std::to_string(card);
        int err = snd_mixer_open(&mixer_, 0);
        if (err < 0) {
            mixer_ = nullptr;
            return err;
        }
        // The order is fixed: attach the card, register the simple element class, then load the
        // elements. A failure at any step closes the handle, so the object is left as if nothing
        // had been opened.
        if ((err = snd_mixer_attach(mixer_, name.c_str())) < 0 || (err = snd_mixer_selem_register(mixer_, nullptr, nullptr)) < 0 ||
            (err = snd_mixer_load(mixer_)) < 0) {
            snd_mixer_close(mixer_);
            mixer_ = nullptr;
            return err;
        }
        // The library allocates the name and the caller has to free it. A card without a readable
        // name still opens, with an empty one.
        char* cardName = nullptr;
        if (snd_card_get_name(card, &cardName) == 0 && cardName) {
            name_ = cardName;
            free(cardName);
        }
        Build();
        return 0;
    }

    // May be called repeatedly or with nothing open. The controls have to go together with the
    // mixer, since they point to its elements.
    void Close() override
    {
        if (mixer_)
            snd_mixer_close(mixer_);
        mixer_ = nullptr;
        destinations_.clear();
        controls_.clear();
        name_.clear();
    }

    std::string DeviceName() override { return name_; }
    int DestinationCount() override { return static_cast<int>(destinations_.size()); }

    bool Destination(int index, MixerLineInfo& line) override
    {
        if (index < 0 || index >= DestinationCount())
            return false;
        line = destinations_[index].line.info;
        return true;
    }

    bool Source(int destination, int index, MixerLineInfo& line) override
    {
        if (destination < 0 || destination >= DestinationCount())
            return false;
        const auto& sources = destinations_[destination].sources;
        if (index < 0 || index >= static_cast<int>(sources.size()))
            return false;
        line = sources[index].info;
        return true;
    }

    // The list is emptied even when the line is unknown.
    bool Controls(std::uint32_t lineId, std::vector<MixerControlInfo>& out) override
    {
        out.clear();
        const Line* line = LineOf(lineId);
        if (!line)
            return false;
        for (std::size_t i : line->controls)
            out.push_back(controls_[i].info);
        return true;
    }

    // Only the destinations' own controls are searched, because Build attaches the selector to the
    // recording input itself and never to a source.
    bool ListItems(const MixerControlInfo& control, std::vector<MixerListItem>& items) override
    {
        for (auto& d : destinations_)
            for (std::size_t i : d.line.controls)
                if (controls_[i].info.controlId == control.controlId && controls_[i].kind == Kind::CaptureEnum) {
                    items = d.line.items;
                    return true;
                }
        return false;
    }

    bool GetValues(const MixerControlInfo& control, std::uint32_t channels, std::vector<std::uint32_t>& values) override
    {
        const Control* c = ControlOf(control.controlId);
        if (!c)
            return false;
        snd_mixer_elem_t* e = c->elem;
        // One value for a uniform control, otherwise one or two: a request for 0 channels is
        // answered with 1 and a request for 5 with 2.
        const std::uint32_t n = c->info.uniform ? 1 : std::max<std::uint32_t>(1, std::min<std::uint32_t>(channels, 2));
        values.clear();
        if (c->kind == Kind::CaptureEnum) {
            unsigned int item = 0;
            if (snd_mixer_selem_get_enum_item(e, SND_MIXER_SCHN_FRONT_LEFT, &item) < 0)
                return false;
            // The selector is reported as one flag per entry: with three entries and the second
            // one chosen, the values are 0, 1, 0.
            for (std::uint32_t i = 0; i < c->info.items; ++i)
                values.push_back(i == item ? 1 : 0);
            return true;
        }
        for (std::uint32_t ch = 0; ch < n; ++ch) {
            const auto id = Channel(e, c->kind, ch);
            int sw = 0;
            long raw = 0;
            switch (c->kind) {
            case Kind::PlaybackSwitch:
                if (snd_mixer_selem_get_playback_switch(e, id, &sw) < 0) return false;
                // The meaning is reversed: ALSA's switch is 1 when sound passes, while a mute
                // control is 1 when it is silenced.
                values.push_back(sw ? 0 : 1);
                break;
            case Kind::CaptureSwitch:
                if (snd_mixer_selem_get_capture_switch(e, id, &sw) < 0) return false;
                values.push_back(sw ? 0 : 1);
                break;
            case Kind::PlaybackVolume:
                if (snd_mixer_selem_get_playback_volume(e, id, &raw) < 0) return false;
                values.push_back(ToMixerVolume(raw, c->minimum, c->maximum));
                break;
            case Kind::CaptureVolume:
                if (snd_mixer_selem_get_capture_volume(e, id, &raw) < 0) return false;
                values.push_back(ToMixerVolume(raw, c->minimum, c->maximum));
                break;
            case Kind::CaptureEnum:
                break;
            }
        }
        return true;
    }

    bool SetValues(const MixerControlInfo& control, std::uint32_t channels, const std::vector<std::uint32_t>& values) override
    {
        const Control* c = ControlOf(control.controlId);
        if (!c || values.empty())
            return false;
        snd_mixer_elem_t* e = c->elem;
        if (c->kind == Kind::CaptureEnum) {
            // The first entry with a nonzero flag is chosen, so 0, 1, 1 selects entry 1. With no
            // flag set the selection stays as it is and the call still succeeds.
            for (std::uint32_t i = 0; i < values.size() && i < c->info.items; ++i)
                if (values[i])
                    return snd_mixer_selem_set_enum_item(e, SND_MIXER_SCHN_FRONT_LEFT, i) >= 0;
            return true;
        }
        bool ok = true;
        // A uniform control has one value for the whole line, so the first value is written to all
        // channels and further values are ignored.
        if (c->info.uniform) {
            const std::uint32_t v = values[0];
            switch (c->kind) {
            case Kind::PlaybackSwitch: ok = snd_mixer_selem_set_playback_switch_all(e, v ? 0 : 1) >= 0; break;
            case Kind::CaptureSwitch: ok = snd_mixer_selem_set_capture_switch_all(e, v ? 0 : 1) >= 0; break;
            case Kind::PlaybackVolume: ok = snd_mixer_selem_set_playback_volume_all(e, FromMixerVolume(v, c->minimum, c->maximum)) >= 0; break;
            case Kind::CaptureVolume: ok = snd_mixer_selem_set_capture_volume_all(e, FromMixerVolume(v, c->minimum, c->maximum)) >= 0; break;
            case Kind::CaptureEnum: break;
            }
            return ok;
        }
        const std::uint32_t n = std::max<std::uint32_t>(1, std::min<std::uint32_t>(channels, 2));
        // Channels for which no value was given keep their setting.
        for (std::uint32_t ch = 0; ch < n && ch < values.size(); ++ch) {
            const auto id = Channel(e, c->kind, ch);
            const std::uint32_t v = values[ch];
            switch (c->kind) {
            // Any nonzero value mutes. A channel that fails does not stop the next one from being
            // written; the failure stays in ok.
            case Kind::PlaybackSwitch: ok &= snd_mixer_selem_set_playback_switch(e, id, v ? 0 : 1) >= 0; break;
            case Kind::CaptureSwitch: ok &= snd_mixer_selem_set_capture_switch(e, id, v ? 0 : 1) >= 0; break;
            case Kind::PlaybackVolume: ok &= snd_mixer_selem_set_playback_volume(e, id, FromMixerVolume(v, c->minimum, c->maximum)) >= 0; break;
            case Kind::CaptureVolume: ok &= snd_mixer_selem_set_capture_volume(e, id, FromMixerVolume(v, c->minimum, c->maximum)) >= 0; break;
            case Kind::CaptureEnum: break;
            }
        }
        return ok;
    }

private:
    // Picks the channel id ALSA expects: a mono element has just one, on a stereo one channel 0 is
    // left and 1 is right. Whether it is mono is asked separately for each direction, as an
    // element can differ between playback and capture.
    static snd_mixer_selem_channel_id_t Channel(snd_mixer_elem_t* e, Kind kind, std::uint32_t ch)
    {
        const bool capture = kind == Kind::CaptureSwitch || kind == Kind::CaptureVolume;
        const bool mono = capture ? snd_mixer_selem_is_capture_mono(e) : snd_mixer_selem_is_playback_mono(e);
        return mono ? SND_MIXER_SCHN_MONO : kChannels[ch > 1 ? 1 : ch];
    }

    std::uint32_t AddControl(Line& line, snd_mixer_elem_t* e, Kind kind, std::uint32_t type, const std::string& name)
    {
        Control c;
        c.elem = e;
        c.kind = kind;
        // Ids start at 1, one above the index, so 0 is never valid. The first control has index 0
        // and id 1; ControlOf and Build subtract the 1 again.
        c.info.controlId = static_cast<std::uint32_t>(controls_.size() + 1);
        c.info.type = type;
        c.info.name = name;
        if (kind == Kind::PlaybackSwitch || kind == Kind::CaptureSwitch) {
            // A switch counts as uniform even on a stereo line: reading takes the left channel,
            // writing sets all of them.
            c.info.uniform = true;
            c.info.maximum = 1;
        } else if (kind == Kind::PlaybackVolume || kind == Kind::CaptureVolume) {
            if (kind == Kind::PlaybackVolume)
                snd_mixer_selem_get_playback_volume_range(e, &c.minimum, &c.maximum);
            else
                snd_mixer_selem_get_capture_volume_range(e, &c.minimum, &c.maximum);
            // Left and right can be set apart only on a line with two channels.
            c.info.uniform = line.info.channels == 1;
        }
        line.controls.push_back(controls_.size());
        controls_.push_back(c);
        return c.info.controlId;
    }

    // Describes one direction of an element and adds that direction's controls to controls_. An
    // element with both directions is passed in twice and yields two lines of the same name, each
    // with its own controls. The switch is added before the volume.
    Line MakeLine(snd_mixer_elem_t* e, std::uint32_t lineId, std::uint32_t type, bool capture)
    {
        Line line;
        line.info.lineId = lineId;
        line.info.componentType = type;
        line.info.name = snd_mixer_selem_get_name(e);
        const bool mono = capture ? snd_mixer_selem_is_capture_mono(e) : snd_mixer_selem_is_playback_mono(e);
        line.info.channels = mono ? 1 : 2;
        const std::string& n = line.info.name;
        if (capture) {
            if (snd_mixer_selem_has_capture_switch(e))
                AddControl(line, e, Kind::CaptureSwitch, MIXERCONTROL_CONTROLTYPE_MUTE, n + " Capture Switch");
            if (snd_mixer_selem_has_capture_volume(e))
                AddControl(line, e, Kind::CaptureVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, n + " Capture Volume");
        } else {
            if (snd_mixer_selem_has_playback_switch(e))
                AddControl(line, e, Kind::PlaybackSwitch, MIXERCONTROL_CONTROLTYPE_MUTE, n + " Playback Switch");
            if (snd_mixer_selem_has_playback_volume(e))
                AddControl(line, e, Kind::PlaybackVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, n + " Playback Volume");
        }
        return line;
    }

    void Build()
    {
        std::vector<snd_mixer_elem_t*> elems;
        // Inactive elements are left out, as are further elements that share a name and differ
        // only in their index.
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e; e = snd_mixer_elem_next(e))
            if (snd_mixer_selem_is_active(e) && snd_mixer_selem_get_index(e) == 0)
                elems.push_back(e);
        snd_mixer_elem_t* master = nullptr;
        // Starts above any rank, so the first candidate is taken and a later one replaces it only
        // with a better rank. A card with "PCM" and "Speaker" but no "Master" uses "Speaker", and
        // "PCM" becomes a source.
        int bestRank = 100;
        for (auto* e : elems) {
            const int rank = MasterRank(snd_mixer_selem_get_name(e));
            if (rank >= 0 && rank < bestRank && (snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_has_playback_switch(e))) {
                bestRank = rank;
                master = e;
            }
        }
        snd_mixer_elem_t* capture = nullptr;
        snd_mixer_elem_t* selector = nullptr;
        // The first fitting element is kept for each role. An element named "Capture" without a
        // volume or a switch does not qualify.
        for (auto* e : elems) {
            const std::string name = snd_mixer_selem_get_name(e);
            if (!capture && name == "Capture" && (snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e)))
                capture = e;
            if (!selector && snd_mixer_selem_is_enumerated(e) && snd_mixer_selem_is_enum_capture(e))
                selector = e;
        }

        DestinationLines speakers, wavein;
        // Without a master element the destination still exists, named "Playback" and without
        // controls. Destination 0 is thus always the speakers and destination 1 the recording
        // input.
        if (master)
            speakers.line = MakeLine(master, 0xFFFF0000u, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, false);
        else {
            speakers.line.info = {0xFFFF0000u, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, 0, "Playback"};
        }
        if (capture)
            wavein.line = MakeLine(capture, 0xFFFF0001u, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, true);
        else
            wavein.line.info = {0xFFFF0001u, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, 0, "Capture"};
        for (auto* e : elems) {
            // The master and the capture element stay out of both source lists, whatever other
            // controls they carry.
            if (e == master || e == capture || snd_mixer_selem_is_enumerated(e))
                continue;
            const std::uint32_t type = SourceTypeOfName(snd_mixer_selem_get_name(e));
            // A source's id is its position in its own list, with 0x10000 added for recording: the
            // third recording source is 0x10002. This keeps the two lists apart. An element with
            // controls for both directions enters both.
            if (snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_has_playback_switch(e))
                speakers.sources.push_back(MakeLine(e, static_cast<std::uint32_t>(speakers.sources.size()), type, false));
            if (snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e))
                wavein.sources.push_back(
                    MakeLine(e, 0x10000u + static_cast<std::uint32_t>(wavein.sources.size()), type, true));
        }
        if (selector) {
            // A negative count is an error code and is treated as an empty list.
            const int count = std::max(0, snd_mixer_selem_get_enum_items(selector));
            for (int i = 0; i < count; ++i) {
                // Zeroed, and one byte longer than the size passed on, so the text always ends
                // with a zero.
                char text[64] = {};
                snd_mixer_selem_get_enum_item_name(selector, static_cast<unsigned>(i), sizeof text - 1, text);
                // An entry first gets an id of its own from 0x20000 upward, which belongs to no
                // line. If a recording source has exactly the entry's name, that source's id takes
                // its place and leads the caller from the entry to the source's controls.
                MixerListItem item{0x20000u + static_cast<std::uint32_t>(i), SourceTypeOfName(text), text};
                for (const Line& s : wavein.sources)
                    if (s.info.name == text)
                        item.lineId = s.info.lineId;
                wavein.line.items.push_back(item);
            }
            // Done after the sources are built, so the selector has the highest control id. The
            // values set below apply to this control alone, which is why AddControl leaves them
            // out.
            const std::uint32_t id =
                AddControl(wavein.line, selector, Kind::CaptureEnum, MIXERCONTROL_CONTROLTYPE_MUX, snd_mixer_selem_get_name(selector));
            controls_[id - 1].info.uniform = true;
            controls_[id - 1].info.items = static_cast<std::uint32_t>(count);
            controls_[id - 1].info.maximum = 1;
        }
        // The counts can be entered only now that both source lists are complete.
        speakers.line.info.sources = static_cast<std::uint32_t>(speakers.sources.size());
        wavein.line.info.sources = static_cast<std::uint32_t>(wavein.sources.size());
        destinations_ = {std::move(speakers), std::move(wavein)};
    }

    // The pointer leads into destinations_ and holds only until the card is closed or another one
    // opened.
    const Line* LineOf(std::uint32_t lineId) const
    {
        for (const auto& d : destinations_) {
            if (d.line.info.lineId == lineId)
                return &d.line;
            for (const auto& s : d.sources)
                if (s.info.lineId == lineId)
                    return &s;
        }
        return nullptr;
    }

    const Control* ControlOf(std::uint32_t id) const
    {
        return id >= 1 && id <= controls_.size() ? &controls_[id - 1] : nullptr;
    }

    snd_mixer_t* mixer_ = nullptr;
    std::string name_;
    std::vector<DestinationLines> destinations_;
    std::vector<Control> controls_;
};

// A local static is created on first use, so the lock and the factory also work when called during
// another file's static initialization.
std::mutex& FactoryLock()
{
    static std::mutex lock;
    return lock;
}

// To be read or changed only while FactoryLock is held.
MixerBackendFactory& Factory()
{
    static MixerBackendFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<MixerBackend> MakeSystemMixerBackend() { return std::make_unique<AlsaMixer>(); }

std::unique_ptr<MixerBackend> MakeMixerBackend()
{
    MixerBackendFactory factory;
    {
        // The factory is copied under the lock and called after it is released. A factory that
        // itself calls SetMixerBackendFactory would otherwise wait for a lock its own thread
        // holds.
        std::lock_guard<std::mutex> lock(FactoryLock());
        factory = Factory();
    }
    // With no factory set, the ALSA backend is used.
    return factory ? factory() : MakeSystemMixerBackend();
}

// Returns the factory that was in place so the caller can restore it later. Passing an empty one
// brings back the system's mixer.
MixerBackendFactory SetMixerBackendFactory(MixerBackendFactory factory)
{
    std::lock_guard<std::mutex> lock(FactoryLock());
    MixerBackendFactory previous = std::move(Factory());
    Factory() = std::move(factory);
    return previous;
}

} // namespace platform
