// The mixer as recording and playback set it, on cards held in memory.
#include "app/main_app.h"
#include "platform/alsa_mixer.h"
#include "platform/fake_mixer.h"
#include "sound/mixer_device.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace platform;

namespace {

constexpr std::uint32_t kSpeakers = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, kWaveIn = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
// A source such as kLine can sit under both kSpeakers and kWaveIn with separate controls, so a
// lookup names the destination first and then the source kind. kWaveIn is the recording
// destination; kWave is the wave-out source that either destination may carry.
constexpr std::uint32_t kLine = MIXERLINE_COMPONENTTYPE_SRC_LINE, kMic = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
                        kCd = MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, kWave = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT,
                        kAux = MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY;
constexpr std::uint32_t kMute = MIXERCONTROL_CONTROLTYPE_MUTE, kVolume = MIXERCONTROL_CONTROLTYPE_VOLUME,
                        kMux = MIXERCONTROL_CONTROLTYPE_MUX;

// Holds one fake card and keeps it installed for as long as the object lives. Members are
// initialised in declaration order, so state has to stand before installed, which is built from
// it. A CMixerDevice declared after a Card is destroyed first, while the fake is still in place.
struct Card {
    std::shared_ptr<FakeMixerState> state = std::make_shared<FakeMixerState>();
    ScopedFakeMixer installed{state};
    explicit Card(FakeMixerCard card) { state->cards.push_back(std::move(card)); }
    // Refers to the card inside the shared state, so a value changed through it is what an open
    // mixer meets next, and what the mixer writes can be read here.
    FakeMixerCard& card() { return state->cards[0]; }
    // Reads the mute of source src under destination dst: 1 is muted, 0 sounds.
    std::uint32_t Mute(std::uint32_t dst, std::uint32_t src) { return card().Value(card().FindSource(dst, src), kMute); }
};

// Sets every mute of the card to the value (destinations and sources).
void MuteAll(FakeMixerCard& card, std::uint32_t value)
{
    for (auto& d : card.destinations) {
        // FindControl gives null for a line that has no mute, and such lines are skipped. assign
        // leaves exactly one value, since a mute is held once for the line and not per channel.
        if (auto* c = card.FindControl(&d.line, kMute)) c->values.assign(1, value);
        for (auto& s : d.sources)
            if (auto* c = card.FindControl(&s, kMute)) c->values.assign(1, value);
    }
}

} // namespace

TEST(MixerDevice, WithoutASelectorTheRecordingInputsMutesChooseWhatIsRecorded)
{
    Card fake(FakeMixerCard::Typical(false));
    MuteAll(fake.card(), 0);
    // The recording input alone starts at 1, so the 0 read from its mute after SetSourceStates
    // must have been written by that call; no argument names the destination.
    fake.card().FindDestination(kWaveIn)->controls[0].values = {1};
    CMixerDevice mixer;
    ASSERT_TRUE(mixer.Open());
    EXPECT_FALSE(mixer.m_bHasSelector);
    EXPECT_EQ(mixer.m_nLineChannels, 2);
    EXPECT_EQ(mixer.m_nMikeChannels, 1);
    // The six states go in pairs, first the speakers' source and then the recording input's:
    // line-in (a, b), microphone (c, d), wave-out (e, f). Here b = 0 lets the line-in be recorded
    // and d = 1 mutes the microphone.
    ASSERT_TRUE(mixer.SetSourceStates(-1, 0, -1, 1, -1, -1));
    EXPECT_EQ(fake.card().Value(fake.card().FindDestination(kWaveIn), kMute), 0u); // destinations sound
    EXPECT_EQ(fake.Mute(kWaveIn, kLine), 0u);
    EXPECT_EQ(fake.Mute(kWaveIn, kMic), 1u);
    EXPECT_EQ(fake.Mute(kWaveIn, kCd), 1u);   // every other source muted
    EXPECT_EQ(fake.Mute(kWaveIn, kWave), 0u); // -1 leaves the wave-out as it was
    for (std::uint32_t src : {kLine, kMic, kWave, kCd})
        EXPECT_EQ(fake.Mute(kSpeakers, src), 0u) << src; // the speakers' sources untouched

    // The speakers' states a, c, e; the recording's wave-out f.
    ASSERT_TRUE(mixer.SetSourceStates(1, -1, 1, -1, 1, 0));
    EXPECT_EQ(fake.Mute(kSpeakers, kLine), 1u);
    EXPECT_EQ(fake.Mute(kSpeakers, kMic), 1u);
    EXPECT_EQ(fake.Mute(kSpeakers, kWave), 1u);
    // The CD has no state of its own among the six. Under the speakers it is left alone, while the
    // first call muted it under the recording input, where a source nobody asked for must not be
    // recorded.
    EXPECT_EQ(fake.Mute(kSpeakers, kCd), 0u);
    EXPECT_EQ(fake.Mute(kWaveIn, kWave), 0u);
    EXPECT_EQ(fake.Mute(kWaveIn, kLine), 0u);  // b = -1 keeps it
}

TEST(MixerDevice, AllStatesLeftStillUnmuteEveryDestination)
{
    // Unmuting the destinations must not depend on how the card picks its recording source, so the
    // card is tried both without and with a selector.
    for (bool selector : {false, true}) {
        Card fake(FakeMixerCard::Typical(selector));
        // Everything starts muted, so a 0 found afterwards can come only from the mixer's own
        // writes.
        MuteAll(fake.card(), 1);
        CMixerDevice mixer;
        ASSERT_TRUE(mixer.Open());
        // Drops whatever was noted up to here, so the list checked below holds the writes of
        // SetSourceStates alone. Each entry starts with the name of the line written and a colon.
        fake.state->writes.clear();
        EXPECT_TRUE(mixer.SetSourceStates(-1, -1, -1, -1, -1, -1));
        EXPECT_EQ(fake.card().Value(fake.card().FindDestination(kSpeakers), kMute), 0u);
        EXPECT_EQ(fake.card().Value(fake.card().FindDestination(kWaveIn), kMute), 0u);
        // Only the destinations were written: with no selector the sources named -1 keep their state,
        // the others (CD) are muted, which they already were.
        for (const auto& w : fake.state->writes)
            EXPECT_TRUE(w.rfind("Speakers:", 0) == 0 || w.rfind("Recording:", 0) == 0 || w.rfind("CD:", 0) == 0) << w;
    }
}

TEST(MixerDevice, ASelectorTakesLineInOrElseAuxiliaryWhateverTheMicrophoneSays)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> sources; // of the recording input, in order; the selector lists them
        // The recording states of line-in and microphone. Any b other than -1, here 0 or 3, makes
        // the selector choose; d changes nothing, as the row with d = 1 and a microphone on offer
        // still expects the line-in.
        int b, d;
        std::uint32_t chosen; // the kind selected; 0 none
    } cases[] = {
        {"line-in offered", {kMic, kLine, kCd}, 0, 0, kLine},
        {"line-in offered, microphone asked", {kMic, kLine}, 3, 1, kLine},
        {"no line-in: auxiliary", {kMic, kAux}, 0, 1, kAux},
        {"b left: nothing selected", {kMic, kLine}, -1, 1, 0},
        {"neither offered", {kMic, kCd}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        FakeMixerCard card;
        card.AddDestination(kSpeakers, 2, "Speakers").AddSource(kWave, 2, "Wave");
        // AddSource puts a source under the destination added last, so the recording sources have
        // to follow this line and the wave-out above belongs to the speakers.
        card.AddDestination(kWaveIn, 2, "Recording");
        for (std::uint32_t s : c.sources)
            card.AddSource(s, 2, "src" + std::to_string(s), false);
        // The sources were added without a mute, so on this card the choice can show only in the
        // selector's values.
        card.AddSelector(c.sources);
        Card fake(std::move(card));
        CMixerDevice mixer;
        ASSERT_TRUE(mixer.Open()) << c.name;
        ASSERT_TRUE(mixer.m_bHasSelector);
        mixer.SetSourceStates(-1, c.b, -1, c.d, -1, -1);
        FakeMixerLine* wavein = fake.card().FindDestination(kWaveIn);
        // One value for each of the line's items, in the same order: 1 for the selected item and 0
        // for the rest. With {kMic, kLine, kCd} and b = 0 the values become 0, 1, 0.
        const auto& values = fake.card().FindControl(wavein, kMux)->values;
        for (std::size_t i = 0; i < wavein->items.size(); ++i) {
            // A chosen of 0 means no item may be picked, whatever component types the items have.
            const bool picked = c.chosen && wavein->items[i].componentType == c.chosen;
            // With b = -1 the selector is not asked to change, so its values are whatever the card
            // started with and are not compared.
            if (c.b != -1) {
                EXPECT_EQ(values[i], picked ? 1u : 0u) << c.name << " item " << i;
            }
            if (picked) {
                // The mixer remembers the line id of the picked item, not its position in the
                // selector.
                EXPECT_EQ(mixer.m_nRecordingLineId, static_cast<int>(wavein->items[i].lineId)) << c.name;
            }
        }
        if (c.b != -1 && !c.chosen) {
            // When neither line-in nor auxiliary is offered, as with {kMic, kCd}, no item is
            // selected and the remembered id is -1.
            EXPECT_EQ(mixer.m_nRecordingLineId, -1) << c.name;
        }
    }
}

TEST(MixerDevice, LineAndMicrophoneVolumesGoToTheRecordingSourcesChannelByChannel)
{
    FakeMixerCard card;
    card.AddDestination(kSpeakers, 2, "Speakers");
    // One mono and one stereo source, because a channel number acts differently on them: the mono
    // line has a single value that both channels write to.
    card.AddDestination(kWaveIn, 2, "Recording").AddSource(kLine, 1, "Line").AddSource(kMic, 2, "Mic");
    Card fake(std::move(card));
    CMixerDevice mixer;
    ASSERT_TRUE(mixer.Open());
    FakeMixerLine* line = fake.card().FindSource(kWaveIn, kLine);
    FakeMixerLine* mic = fake.card().FindSource(kWaveIn, kMic);
    mixer.m_dwLineVolume[0] = 0x1111;
    mixer.m_dwLineVolume[1] = 0x2222;
    // Channel 0 is left, 1 is right and 2 is both. Each row writes the same single value again, so
    // the last row shows 0x2222, the right volume.
    struct { int channel; std::uint32_t mono; } monoCases[] = {{0, 0x1111}, {1, 0x2222}, {2, 0x2222}};
    for (auto c : monoCases) {
        ASSERT_TRUE(mixer.SetLineVolume(c.channel));
        EXPECT_EQ(fake.card().Value(line, kVolume), c.mono) << c.channel; // a mono source: the right wins channel 2
    }
    mixer.m_dwMikeVolume[0] = 0x3333;
    mixer.m_dwMikeVolume[1] = 0x4444;
    // Small values that differ from the members, so a channel that was not asked for can be told
    // from one that was written.
    fake.card().FindControl(mic, kVolume)->values = {1, 2};
    // The rows build on each other: the first sets the left and leaves the right at 2, and the
    // second sets the right and still finds the left at 0x3333 from the first. Swapping them would
    // break the expected values.
    struct { int channel; std::uint32_t left, right; } stereoCases[] = {{0, 0x3333, 2}, {1, 0x3333, 0x4444}};
    for (auto c : stereoCases) {
        ASSERT_TRUE(mixer.SetMikeVolume(c.channel));
        EXPECT_EQ(fake.card().Value(mic, kVolume, 0), c.left) << c.channel;
        EXPECT_EQ(fake.card().Value(mic, kVolume, 1), c.right) << c.channel;
    }
    // Reading back clears the asked members first; a mono source fills both for channel 2.
    fake.card().FindControl(line, kVolume)->values = {0x0777};
    // Both members get a value the card does not hold, so finding 0x0777 in each shows that both
    // were read back.
    mixer.m_dwLineVolume[0] = mixer.m_dwLineVolume[1] = 9;
    // With false the volume goes from the card into the members, the opposite way to
    // SetLineVolume.
    ASSERT_TRUE(mixer.TransferLineVolume(2, false));
    EXPECT_EQ(mixer.m_dwLineVolume[0], 0x0777u);
    EXPECT_EQ(mixer.m_dwLineVolume[1], 0x0777u);
    fake.card().FindControl(mic, kVolume)->values = {5, 6};
    // Only the right channel is asked for. The left member keeps the 0x3333 set earlier although
    // the card now holds 5 there, and the right takes the card's 6.
    ASSERT_TRUE(mixer.TransferMikeVolume(1, false));
    EXPECT_EQ(mixer.m_dwMikeVolume[0], 0x3333u);
    EXPECT_EQ(mixer.m_dwMikeVolume[1], 6u);
}

TEST(MixerDevice, RestoreWritesTheSavedMasterAndWaveOutVolumesBack)
{
    Card fake(FakeMixerCard::Typical(false));
    FakeMixerCard& card = fake.card();
    // These have to be set before Open, which is when the mixer takes the volumes it saves.
    card.FindControl(card.FindDestination(kSpeakers), kVolume)->values = {0x1000, 0x2000};
    card.FindControl(card.FindSource(kSpeakers, kWave), kVolume)->values = {0x3000, 0x4000};
    card.FindControl(card.FindDestination(kWaveIn), kVolume)->values = {0x5000, 0x6000};
    CMixerDevice mixer;
    ASSERT_TRUE(mixer.Open());
    EXPECT_EQ(mixer.m_dwSavedSpeakerVolume[0], 0x1000u);
    EXPECT_EQ(mixer.m_dwSavedSpeakerVolume[1], 0x2000u);
    EXPECT_EQ(mixer.m_dwSavedWaveOutVolume[1], 0x4000u);
    EXPECT_EQ(mixer.m_dwSavedWaveInVolume[0], 0x5000u);
    // Someone changes the card meanwhile; the saved wave-in volume is set to half.
    card.FindControl(card.FindDestination(kSpeakers), kVolume)->values = {0xFFFF, 0xFFFF};
    card.FindControl(card.FindSource(kSpeakers, kWave), kVolume)->values = {0, 0};
    // RestoreVolumes writes what these members hold at the time of the call. The card still has
    // 0x5000 and 0x6000 here, so finding 0x8000 in both channels shows that the changed members
    // were used.
    mixer.m_dwSavedWaveInVolume[0] = mixer.m_dwSavedWaveInVolume[1] = 0x8000;
    ASSERT_TRUE(mixer.RestoreVolumes());
    EXPECT_EQ(card.FindControl(card.FindDestination(kWaveIn), kVolume)->values, (std::vector<std::uint32_t>{0x8000, 0x8000}));
    EXPECT_EQ(card.FindControl(card.FindDestination(kSpeakers), kVolume)->values, (std::vector<std::uint32_t>{0x1000, 0x2000}));
    EXPECT_EQ(card.FindControl(card.FindSource(kSpeakers, kWave), kVolume)->values, (std::vector<std::uint32_t>{0x3000, 0x4000}));
    mixer.Close();
    // The mixer is still in scope, so the one close counted is the explicit call above.
    EXPECT_EQ(fake.state->closeCount, 1);
}

TEST(MixerDevice, SingleControlsOfAnAbsentSourceAreRefusedNotPutOnAnother)
{
    FakeMixerCard card;
    card.AddDestination(kSpeakers, 2, "Speakers");
    card.AddDestination(kWaveIn, 2, "Recording").AddSource(kLine, 2, "Line").AddSource(kCd, 2, "CD");
    Card fake(std::move(card));
    CMixerDevice mixer;
    ASSERT_TRUE(mixer.Open());
    fake.state->writes.clear();
    EXPECT_FALSE(mixer.SetSourceMute(kMic, 1)); // no microphone: the CD (the last source) stays as it is
    // SetSourceVolume takes a line id where SetSourceMute takes a component type; 999 is an id
    // that no line of this card is expected to have.
    EXPECT_FALSE(mixer.SetSourceVolume(999, 0x1234));
    EXPECT_TRUE(fake.state->writes.empty());
    EXPECT_TRUE(mixer.SetSourceMute(kCd, 0));
    EXPECT_EQ(fake.Mute(kWaveIn, kCd), 0u);
    const std::uint32_t lineId = fake.card().FindSource(kWaveIn, kLine)->info.lineId;
    // Lowers the limit on the card after the mixer has opened. If the limits were read again for
    // each write, 0xFFFF could not arrive unchanged below.
    fake.card().FindControl(fake.card().FindSource(kWaveIn, kLine), kVolume)->info.maximum = 0x8000;
    EXPECT_TRUE(mixer.SetSourceVolume(lineId, 0xFFFF));
    EXPECT_EQ(fake.card().Value(fake.card().FindSource(kWaveIn, kLine), kVolume), 0xFFFFu)
        << "limits are the ones read at opening";
}

TEST(MixerDevice, WithoutACardNothingOpensAndEveryOperationAnswersNo)
{
    struct Case {
        const char* name;
        bool hasCard;
        const char* logLine;
    } cases[] = {{"no device", false, "ERROR: mixerGetNumDevs() = 0\n"}, {"device refuses", true, "ERROR: mixerOpen() = 4\n"}};
    // The log is written only while this setting is on, and its text is how the two failures are
    // told apart.
    GetMainApp().WriteProfileInt("Debug", "SndRec", 1, true, false);
    for (const Case& c : cases) {
        auto state = std::make_shared<FakeMixerState>();
        if (c.hasCard) {
            state->cards.push_back(FakeMixerCard::Typical(false));
            // The card is counted but refuses to open, so Open gets past the device count and
            // fails one step later.
            state->cards[0].opens = false;
        }
        ScopedFakeMixer installed(state);
        CMixerDevice mixer;
        EXPECT_FALSE(mixer.Open()) << c.name;
        EXPECT_FALSE(mixer.IsOpen());
        EXPECT_FALSE(mixer.SetSourceStates(0, 0, 0, 0, 0, 0));
        EXPECT_FALSE(mixer.SetLineVolume(2));
        EXPECT_FALSE(mixer.RestoreVolumes());
        EXPECT_EQ(mixer.SelectRecordingSource(kLine), -1);
        EXPECT_FALSE(mixer.SetSourceMute(kLine, 1));
        // Closing a mixer that never opened counts as success, unlike the operations above, so
        // callers may close without asking IsOpen first.
        EXPECT_TRUE(mixer.Close());
        // The whole file is compared, so each opening must start the log afresh: in the second
        // round the line of the first would otherwise still be there.
        EXPECT_EQ(testenv::ReadFileBytes(MixerCapsLogPath()), std::string("Mixer Capabilities\n") + c.logLine) << c.name;
    }
    // The setting belongs to the application object and outlasts this test, so it is switched off
    // again for the tests that follow.
    GetMainApp().WriteProfileInt("Debug", "SndRec", 0, true, false);
}

TEST(MixerDevice, TheCapabilityLogListsTheCardInTheStateFolderWhileTheSwitchIsOn)
{
    FakeMixerCard card;
    card.AddDestination(kSpeakers, 2, "Speakers").AddSource(kWave, 2, "Wave");
    card.AddDestination(kWaveIn, 2, "Recording").AddSource(kLine, 2, "Line").AddSource(kMic, 1, "Mic", true, false);
    Card fake(std::move(card));
    const std::string path = MixerCapsLogPath();
    // Needs XDG_STATE_HOME to be set, since getenv gives null otherwise and a path cannot be built
    // from null.
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(std::getenv("XDG_STATE_HOME")) / "phonara");
    // An earlier test in the same process may have left a log here, which would spoil the check
    // that none is written.
    std::filesystem::remove(path);
    GetMainApp().WriteProfileInt("Debug", "SndRec", 0, true, false);
    {
        CMixerDevice mixer;
        ASSERT_TRUE(mixer.Open());
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "switch off: no log";
    // Any of the values used in these tests other than 0 turns the log on: 1 above, 3 here.
    GetMainApp().WriteProfileInt("Debug", "SndRec", 3, true, false);
    {
        CMixerDevice mixer;
        ASSERT_TRUE(mixer.Open());
    }
    GetMainApp().WriteProfileInt("Debug", "SndRec", 0, true, false);
    // Under each destination come its sources (4104 wave-out, 4098 line-in, 4099 microphone), each
    // followed by its control types, mute before volume. The microphone was added without a volume
    // and so has a single ControlType line. The channel counts at the end are those of the
    // recording sources.
    EXPECT_EQ(testenv::ReadFileBytes(path), "Mixer Capabilities\n"
                                            "mixerOpen(), DeviceId = 0\n"
                                            "Destination: 0\n"
                                            "ComponentType: 4104\n"
                                            "ControlType: 536936450\n"
                                            "ControlType: 1342373889\n"
                                            "Destination: 1\n"
                                            "ComponentType: 4098\n"
                                            "ControlType: 536936450\n"
                                            "ControlType: 1342373889\n"
                                            "ComponentType: 4099\n"
                                            "ControlType: 536936450\n"
                                            "Line Channels: 2\n"
                                            "Mike Channels: 1\n"
                                            "Has Selector: 0\n");
}

TEST(SystemMixerRules, ElementNamesAndVolumeRangesMapToTheProgramsLinesAndValues)
{
    struct { const char* name; std::uint32_t type; } names[] = {
        {"Line", kLine}, {"Line Boost", kLine}, {"Mic", kMic}, {"Front Mic", kMic}, {"Internal Mic Boost", kMic},
        {"CD", kCd}, {"PCM", kWave}, {"Aux", kAux}, {"IEC958", MIXERLINE_COMPONENTTYPE_SRC_DIGITAL},
        {"Beep", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED},
    };
    // A longer name is recognised by the word in it, as "Line Boost" and "Front Mic" show; a name
    // with no known word, such as "Beep", is undefined.
    for (auto n : names)
        EXPECT_EQ(alsa_rules::SourceTypeOfName(n.name), n.type) << n.name;
    EXPECT_EQ(alsa_rules::MasterRank("Master"), 0);
    // PCM is both a wave-out source by its name and a possible master, with a rank behind Master's
    // 0; -1 marks a name that cannot be the master.
    EXPECT_EQ(alsa_rules::MasterRank("PCM"), 4);
    EXPECT_EQ(alsa_rules::MasterRank("Mic"), -1);
    struct { long raw, min, max; std::uint32_t volume; } volumes[] = {
        {0, 0, 31, 0}, {31, 0, 31, 0xFFFF}, {-5, 0, 31, 0}, {40, 0, 31, 0xFFFF}, {0, -64, 63, 33026}, {7, 7, 7, 0},
    };
    // The raw range is stretched over 0 to 0xFFFF and rounded to the nearest: 0 in -64..63 is 64 ×
    // 65535 / 127 = 33025.51, so 33026. Values outside the range are held to its ends, and an
    // empty range (7..7) gives 0 instead of dividing by zero.
    for (auto v : volumes)
        EXPECT_EQ(alsa_rules::ToMixerVolume(v.raw, v.min, v.max), v.volume) << v.raw << " in " << v.min << ".." << v.max;
    // Every raw step survives the round trip; the ends map to the ends.
    for (long raw = -64; raw <= 63; ++raw)
        EXPECT_EQ(alsa_rules::FromMixerVolume(alsa_rules::ToMixerVolume(raw, -64, 63), -64, 63), raw);
    EXPECT_EQ(alsa_rules::FromMixerVolume(0x8000, 0, 0xFFFF), 0x8000);
    // A volume above 0xFFFF is held to the top of the raw range.
    EXPECT_EQ(alsa_rules::FromMixerVolume(0x20000, 0, 31), 31);
}

TEST(SystemMixer, AMachineWithoutASoundCardOpensNothing)
{
    auto backend = MakeSystemMixerBackend();
    // What follows is true only where no card exists, so a machine with one skips the test instead
    // of failing it.
    if (backend->DeviceCount() > 0)
        GTEST_SKIP() << "this machine has a sound card";
    // Open answers with an error code, where 0 means success.
    EXPECT_NE(backend->Open(0), 0);
    EXPECT_EQ(backend->DestinationCount(), 0);
    CMixerDevice mixer; // the process's factory is the system's here
    EXPECT_FALSE(mixer.Open());
}

TEST(MixerDevice, ClosingFreesTheTablesButKeepsWhatTheOpeningFound)
{
    auto state = std::make_shared<FakeMixerState>();
    state->cards.push_back(FakeMixerCard::Typical(true));
    ScopedFakeMixer installed(state);
    CMixerDevice mixer;
    ASSERT_TRUE(mixer.Open());
    ASSERT_TRUE(mixer.m_bHasSelector);
    const int line = mixer.m_nLineChannels, mike = mixer.m_nMikeChannels;
    // A count above 0 is needed here, or a Close that reset it to 0 would look the same as one
    // that kept it.
    ASSERT_GT(line, 0);
    EXPECT_TRUE(mixer.Close());
    EXPECT_FALSE(mixer.IsOpen());
    EXPECT_TRUE(mixer.m_bHasSelector);
    EXPECT_EQ(mixer.m_nLineChannels, line);
    EXPECT_EQ(mixer.m_nMikeChannels, mike);
    EXPECT_FALSE(mixer.SetSourceStates(0, 0, 0, 0, 0, 0)); // the tables are gone with the mixer

    // Opening again describes the card as it is then: a card without a selector has none.
    state->cards[0] = FakeMixerCard::Typical(false);
    ASSERT_TRUE(mixer.Open());
    // The flag was still true from the first opening, so false here shows that Open sets it anew
    // and does not merely add to what it found before.
    EXPECT_FALSE(mixer.m_bHasSelector);
}
