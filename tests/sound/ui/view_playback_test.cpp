// Playing a measurement's attached recordings from its views, on a split frame with all four panes:
// a player that plays nothing (it records what it is asked and ends when told), a card held in
// memory and a pinned clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "app/main_app.h"
#include "app/utilities.h"
#include "graph/display_doc.h"
#include "graph/graph_history.h"
#include "platform/audio_player.h"
#include "platform/clock.h"
#include "platform/fake_mixer.h"
#include "platform/messages.h"
#include "platform/prompts.h"
#include "project/instrument_doc.h"
#include "project/param_desc.h"
#include "project/main_doc.h"
#include "project/marker_list.h"
#include "sound/playback_mixer.h"
#include "tests/support/test_env.h"
#include "tests/views/views_test_helpers.h"
#include "views/ui/history_view.h"
#include "views/ui/profile_text_view.h"
#include "views/ui/spectrum_view.h"
#include "views/ui/split_frames.h"
#include "views/ui/statistics_view.h"

using namespace viewstest;
using namespace platform;

namespace {

// A mono 16-bit wave file of 8,000 samples a second, seconds long.
void WriteWave(const std::filesystem::path& path, int seconds)
{
    const std::uint32_t rate = 8000, bytes = rate * 2 * static_cast<std::uint32_t>(seconds);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i))); };
    auto u16 = [&](std::uint16_t v) { out.put(static_cast<char>(v)); out.put(static_cast<char>(v >> 8)); };
    out.write("RIFF", 4); u32(36 + bytes); out.write("WAVEfmt ", 8); u32(16);
    u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    out.write("data", 4); u32(bytes);
    out.write(std::string(bytes, '\0').data(), bytes);
}

std::vector<std::string> Messages(const ScriptedPrompts& prompts)
{
    std::vector<std::string> texts;
    for (const auto& asked : prompts.AskedSoFar())
        if (asked.kind == ScriptedPrompts::Kind::Message)
            texts.push_back(asked.text);
    return texts;
}

bool Enabled(platform::CommandTarget& target, unsigned id)
{
    platform::CmdUI ui(id);
    target.OnCmdMsg(id, platform::CN_UPDATE_COMMAND_UI, &ui);
    return ui.m_bEnabled;
}

// A project with one measurement of 3,600 samples at 1 s and two recordings attached to sound
// markers: 100-400 (rec1.wav, 400 s long, starting 5 s into it) and 1000-1100 (rec2.wav, 60 s).
class ViewPlayback : public ::testing::Test {
    testenv::KeepValue<decltype(CHistoryView::s_runMenu)> m_keepMenu{CHistoryView::s_runMenu};
    testenv::KeepValue<decltype(CHistoryView::s_openAttachedFile)> m_keepOpen{CHistoryView::s_openAttachedFile};

protected:
    void SetUp() override
    {
        SetCurrentPrompts(&m_prompts);
        SetCurrentClock(&m_clock);
        m_project = std::make_unique<CMainDoc>();
        m_project->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = m_project.get();
        SetOpenAttachedFileList(m_project.get());
        ASSERT_TRUE(m_project->OnNewDocument());
        WriteWave(m_dir / "rec1.wav", 400);
        WriteWave(m_dir / "rec2.wav", 60);
        auto* data = new CInstrumentData(1);
        AddRegularTime(*data, kStart2024, 1.0, 3600);
        AddTotal(*data, CParamDef(9), 30.0);
        AddTotal(*data, CParamDef(10), 110.0);
        std::vector<double> levels(3600);
        for (std::size_t i = 0; i < levels.size(); ++i)
            levels[i] = 50.0 + static_cast<double>(i % 20);
        AddSeries(*data, Level(18), levels);
        // A statistics and a spectrum entry give the frame its spectrum and statistics panes.
        data->AddParam(CParamDef(15, -1.0, 1, 1, 2, -327), CParamDesc::pkTotal, CParamDesc::pskStatistic);
        data->AddParam(CParamDef(15, 1, 1, 3, -100), CParamDesc::pkTotal, CParamDesc::pskSpectrum);
        auto sound = std::make_unique<CMarkerList>();
        sound->AddTail(CRange(100, 400, "Sound", "rec1.wav", 5000, 1, (m_dir / "rec1.wav").string()));
        sound->AddTail(CRange(1000, 1100, "Sound", "rec2.wav", 0, 1, (m_dir / "rec2.wav").string()));
        data->SetMarkerList(13, std::move(sound));
        m_doc.reset(new CProfileDoc(nullptr, nullptr, data, "Night"));
        m_frame = std::make_unique<CProfileSplitFrame>();
        m_frame->resize(900, 600);
        platform::CreateContext context;
        context.m_pCurrentDoc = m_doc.get();
        context.m_pNewViewClass = [](QWidget* p) -> platform::View* { return new CHistoryView(p); };
        ASSERT_TRUE(m_frame->LoadFrame(context));
        for (QWidget* w : m_frame->findChildren<QWidget*>()) // as the template's first update does
            if (auto* view = dynamic_cast<platform::View*>(w))
                view->OnInitialUpdate();
        m_frame->show();
        QApplication::processEvents();
        m_frame->grab(); // the panes set themselves up at their first paint
        m_card.cards.push_back(FakeMixerCard::Typical(false));
        InstallPlaybackMixer();
    }
    void TearDown() override
    {
        m_frame.reset();
        m_doc.reset();
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
        m_project.reset();
        SetPlaybackMixer({});
        SetCurrentClock(nullptr);
        SetCurrentPrompts(nullptr);
        CHistoryView::s_runMenu = nullptr;
    }

    CHistoryView& Profile() { return *dynamic_cast<CHistoryView*>(m_frame->m_pSplitter->GetPane(0, 0)); }
    CSpectrumView& Spectrum() { return *dynamic_cast<CSpectrumView*>(m_frame->m_pInner->GetPane(0, 0)); }
    CStatisticsView& Statistics() { return *dynamic_cast<CStatisticsView*>(m_frame->m_pInner->GetPane(0, 1)); }
    CProfileTextView& Text() { return *dynamic_cast<CProfileTextView*>(m_frame->m_pSplitter->GetPane(1, 0)); }
    std::int32_t Cursor() { return Profile().GetGraph()->GetCursorIndex(); }
    void MoveCursor(std::int32_t index) { Profile().GetGraph()->SetCursorIndex(index); }
    bool Playing() { return GetMainApp().m_bPlaying != 0; }
    // One tick of the cursor timer after ms of pinned time.
    void Tick(std::uint32_t ms)
    {
        m_clock.Advance(ms);
        Profile().SendMessage(WM_TIMER, CHistoryView::kPlayTimer, 0);
    }
    void Command(platform::CommandTarget& target, unsigned id) { target.OnCmdMsg(id, platform::CN_COMMAND, nullptr); }
    // A point in the marker band on the range that starts at start.
    std::optional<QPoint> BandPoint(std::int32_t start)
    {
        CGraphHistory* graph = Profile().GetGraph();
        const platform::Rect r = Profile().GraphRect();
        for (int x = r.left; x < r.right; ++x)
            for (int y = 0; y < 60; ++y)
                if (graph->HitTest(x, y, r) == CGraphHistory::regionMarkerBand) {
                    CRange hit;
                    platform::Rect box{};
                    bool found = false;
                    graph->HitTestMarker({x, y}, hit, box, &found);
                    if (found && hit.start == start)
                        return QPoint(x, y);
                }
        return std::nullopt;
    }
    // The context menu on that marker; chooses the command and tells whether it was enabled.
    bool ContextCommand(std::int32_t start, unsigned id, QString* text = nullptr)
    {
        const std::optional<QPoint> point = BandPoint(start);
        EXPECT_TRUE(point) << start;
        if (!point)
            return false;
        bool enabled = false;
        CHistoryView::s_runMenu = [&](QMenu& menu, QPoint) -> unsigned {
            for (QAction* a : menu.actions())
                if (a->data().toUInt() == id) {
                    enabled = a->isEnabled();
                    if (text)
                        *text = a->text();
                }
            return enabled ? id : 0u;
        };
        Profile().ShowContextMenu(*point);
        CHistoryView::s_runMenu = nullptr;
        return enabled;
    }

    testenv::TempDir m_dir;
    ScriptedPrompts m_prompts;
    ManualClock m_clock{5000};
    std::shared_ptr<FakeAudioState> m_audio = std::make_shared<FakeAudioState>();
    ScopedFakeAudio m_audioInstalled{m_audio};
    std::shared_ptr<FakeMixerState> m_cardState = std::make_shared<FakeMixerState>();
    FakeMixerState& m_card = *m_cardState;
    ScopedFakeMixer m_mixerInstalled{m_cardState};
    std::unique_ptr<CMainDoc> m_project;
    std::unique_ptr<CInstrumentDoc> m_doc;
    std::unique_ptr<CProfileSplitFrame> m_frame;
};

} // namespace

TEST_F(ViewPlayback, PlayStartsAtTheCursorsPlaceInTheMarkerOrJumpsToTheNextMarker)
{
    struct Case {
        std::int32_t cursor;
        std::int32_t cursorAfter;
        const char* file;
        std::int64_t from;
    } cases[] = {
        {150, 150, "rec1.wav", 5000 + 50 * 1000}, // inside: offset + (t(b) - t(start))
        {100, 100, "rec1.wav", 5000},
        {400, 400, "rec1.wav", 5000 + 300 * 1000},
        {50, 100, "rec1.wav", 5000},              // before every marker: to the first one's start
        {700, 1000, "rec2.wav", 0},               // between: to the next one
    };
    for (const Case& c : cases) {
        MoveCursor(c.cursor);
        QTest::keyClick(&Profile(), Qt::Key_Space);
        ASSERT_EQ(m_audio->plays.size(), 1u) << c.cursor;
        EXPECT_EQ(m_audio->plays[0].path, (m_dir / c.file).string()) << c.cursor;
        EXPECT_EQ(m_audio->plays[0].from, c.from) << c.cursor;
        EXPECT_EQ(m_audio->plays[0].to, std::string(c.file) == "rec1.wav" ? 400000 : 60000) << "to its end";
        EXPECT_EQ(Cursor(), c.cursorAfter) << c.cursor;
        EXPECT_TRUE(Playing());
        EXPECT_TRUE(Profile().HasTimer(CHistoryView::kPlayTimer));
        QTest::keyClick(&Profile(), Qt::Key_Space); // the space bar stops it again
        EXPECT_FALSE(Playing());
        EXPECT_FALSE(Profile().HasTimer(CHistoryView::kPlayTimer));
        m_audio->plays.clear();
    }
    // Past the last marker: the space bar does nothing.
    MoveCursor(2000);
    QTest::keyClick(&Profile(), Qt::Key_Space);
    EXPECT_TRUE(m_audio->plays.empty());
    EXPECT_FALSE(Playing());
    // Every start un-muted the wave output on the speakers of the card.
    FakeMixerCard& card = m_card.cards[0];
    EXPECT_EQ(card.Value(card.FindSource(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT),
                         MIXERCONTROL_CONTROLTYPE_MUTE), 0u);
    EXPECT_EQ(m_card.openCount, 5 * 1); // one short-lived mixer per start
}

TEST_F(ViewPlayback, OneSoundAtATimeAndAnyViewStopsIt)
{
    MoveCursor(150);
    EXPECT_TRUE(Enabled(*m_frame, 33492));
    Command(*m_frame, 33492); // as the toolbar sends it through the active frame
    ASSERT_EQ(m_audio->plays.size(), 1u);
    // A second Play, from any view, is refused while it plays.
    EXPECT_FALSE(Enabled(Profile(), 33492));
    Command(Profile(), 33492);
    QTest::keyClick(&Spectrum(), Qt::Key_Space); // the derived views' space bar only stops...
    EXPECT_EQ(m_audio->plays.size(), 1u);
    EXPECT_FALSE(Playing());
    Command(Profile(), 33492);
    ASSERT_EQ(m_audio->plays.size(), 2u);

    // The derived views never offer Play; Stop and the volume only while a sound plays.
    for (CHistoryView* view : {static_cast<CHistoryView*>(&Spectrum()), static_cast<CHistoryView*>(&Statistics())}) {
        EXPECT_FALSE(Enabled(*view, 33492));
        EXPECT_FALSE(Enabled(*view, 33495));
        for (unsigned id : {33493u, 33128u, 33129u})
            EXPECT_TRUE(Enabled(*view, id)) << id;
    }
    EXPECT_TRUE(Enabled(Text(), 33493));
    EXPECT_FALSE(Enabled(Text(), 33492));

    // Stop in the statistics view closes the profile's sound; the profile keeps its timer until its
    // cursor reaches the end (or the end of its sound arrives).
    Command(Statistics(), 33493);
    EXPECT_FALSE(Playing());
    EXPECT_EQ(m_audio->closes, 2);
    EXPECT_TRUE(Profile().HasTimer(CHistoryView::kPlayTimer));
    for (CHistoryView* view : {static_cast<CHistoryView*>(&Spectrum()), static_cast<CHistoryView*>(&Statistics())})
        EXPECT_FALSE(Enabled(*view, 33493));
    // The text view's space bar stops too.
    Command(Profile(), 33493);
    MoveCursor(150);
    Command(Profile(), 33492);
    ASSERT_TRUE(Playing());
    QTest::keyClick(&Text(), Qt::Key_Space);
    EXPECT_FALSE(Playing());
}

TEST_F(ViewPlayback, TheCursorFollowsTheSoundAndStopsAtTheRangesEnd)
{
    MoveCursor(390);
    Command(Profile(), 33492);
    ASSERT_TRUE(Playing());
    Tick(1000);
    EXPECT_EQ(Cursor(), 391);
    Tick(2500);
    EXPECT_EQ(Cursor(), 393);
    Tick(500);
    EXPECT_EQ(Cursor(), 394) << "the 500 ms left over count";
    Tick(6000);
    EXPECT_EQ(Cursor(), 400);
    EXPECT_TRUE(Playing());
    Tick(2000); // past the range's end: playback ends here
    EXPECT_EQ(Cursor(), 401);
    EXPECT_FALSE(Playing());
    EXPECT_FALSE(Profile().HasTimer(CHistoryView::kPlayTimer));
    EXPECT_EQ(m_audio->closes, 1);
}

TEST_F(ViewPlayback, TheEndOfASoundClosesOnlyThatSound)
{
    MoveCursor(150);
    Command(Profile(), 33492);
    m_audio->End(0); // the end: the cursor goes just past the range
    EXPECT_EQ(Cursor(), 401);
    EXPECT_FALSE(Playing());
    EXPECT_FALSE(Profile().HasTimer(CHistoryView::kPlayTimer));

    // A sound stopped and another started: the first one's late end leaves the second playing.
    MoveCursor(150);
    Command(Profile(), 33492);
    Command(Profile(), 33493);
    MoveCursor(1010);
    Command(Profile(), 33492);
    ASSERT_EQ(m_audio->plays.size(), 3u);
    m_audio->End(1);
    EXPECT_TRUE(Playing());
    EXPECT_TRUE(Profile().HasTimer(CHistoryView::kPlayTimer));
    EXPECT_EQ(Cursor(), 1010);
    m_audio->End(2);
    EXPECT_FALSE(Playing());
    EXPECT_EQ(Cursor(), 1101);
}

TEST_F(ViewPlayback, OpenAttachedFilePlaysTheMarkersSpanOrHandsOtherFilesToTheDesktop)
{
    // The context menu on the first sound marker's band: its item plays the marker whole.
    std::vector<std::string> opened;
    CHistoryView::s_openAttachedFile = [&](const std::string& url) { opened.push_back(url); };
    MoveCursor(2000);
    QString itemText;
    ASSERT_TRUE(ContextCommand(100, 33495, &itemText));
    EXPECT_FALSE(itemText.isEmpty());
    ASSERT_EQ(m_audio->plays.size(), 1u);
    EXPECT_EQ(m_audio->plays[0].from, 5000);
    EXPECT_EQ(m_audio->plays[0].to, 5000 + 301 * 1000) << "offset + span to the end of the last sample";
    EXPECT_EQ(Cursor(), 100);
    Command(Profile(), 33493);

    // A recording shorter than offset + span plays to the file's end.
    struct Case { std::string name; std::int32_t offset; std::int64_t to; } cases[] = {
        {"short.wav", 0, 120000}, {"short.wav", 100000, 120000}};
    WriteWave(m_dir / "short.wav", 120);
    for (const Case& c : cases) {
        CViewPlayback p;
        p.TakeRange(CRange(100, 400, "Sound", c.name, c.offset, 1, (m_dir / c.name).string()));
        EXPECT_EQ(p.WholeRangeTo(*m_doc->GetInstrumentData()), c.to) << c.offset;
    }

    // Other files: only an existing regular file that nobody may execute, as a file URL.
    testenv::WriteFileBytes(m_dir / "notes #1.txt", "x");
    testenv::WriteFileBytes(m_dir / "tool.sh", "#!/bin/sh\n");
    std::filesystem::permissions(m_dir / "tool.sh", std::filesystem::perms::owner_all);
    CInstrumentData* data = m_doc->GetInstrumentData();
    const std::int32_t starts[] = {2000, 2400, 2800};
    const char* names[] = {"notes #1.txt", "tool.sh", "gone.txt"};
    auto list = std::make_unique<CMarkerList>();
    for (int i = 0; i < 3; ++i)
        list->AddTail(CRange(starts[i], starts[i] + 200, "Doc", names[i], 0, 0, (m_dir / names[i]).string()));
    data->SetMarkerList(13, std::move(list));
    Profile().OnUpdate(nullptr, 1, nullptr);
    Profile().grab();
    for (std::int32_t start : starts)
        EXPECT_TRUE(ContextCommand(start, 33495)) << start;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "file://" + (m_dir / "notes%20%231.txt").string());
    ASSERT_EQ(Messages(m_prompts).size(), 2u);
    EXPECT_NE(Messages(m_prompts)[0].find("tool.sh"), std::string::npos);
    EXPECT_NE(Messages(m_prompts)[1].find("gone.txt"), std::string::npos);
    CHistoryView::s_openAttachedFile = [](const std::string& url) { OpenWithShell(url); };
}

TEST_F(ViewPlayback, VolumeStepsStayWithinTheCardsRange)
{
    FakeMixerCard& card = m_card.cards[0];
    FakeMixerControl* wavein = card.FindControl(card.FindDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN),
                                                MIXERCONTROL_CONTROLTYPE_VOLUME);
    FakeMixerControl* speakers = card.FindControl(card.FindDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS),
                                                  MIXERCONTROL_CONTROLTYPE_VOLUME);
    struct Case {
        std::vector<std::uint32_t> before;
        unsigned command;
        std::uint32_t after;
    } cases[] = {
        {{0x8000, 0x1000}, 33128, 0x9000}, {{0x8000, 0x1000}, 33129, 0x7000}, {{0xFFFF, 0xFFFF}, 33128, 0xFFFF},
        {{0xF000, 0}, 33128, 0xFFFF},      {{0, 0}, 33129, 0},                {{0x0800, 0}, 33129, 0},
    };
    for (const Case& c : cases) {
        wavein->values = c.before;
        Command(Profile(), c.command);
        EXPECT_EQ(wavein->values, (std::vector<std::uint32_t>{c.after, c.after})) << std::hex << c.before[0];
        EXPECT_EQ(speakers->values, (std::vector<std::uint32_t>{c.after, c.after})) << std::hex << c.before[0];
    }
    // While a sound plays, the spectrum view's volume works too.
    wavein->values = {0x4000, 0x4000};
    MoveCursor(150);
    Command(Profile(), 33492);
    Command(Spectrum(), 33128);
    EXPECT_EQ(wavein->values[0], 0x5000u);
    Command(Text(), 33129);
    EXPECT_EQ(wavein->values[0], 0x4000u);
}

// The view's own members: the two update handlers, the volume steps, and what it takes before the
// window's handling (the space bar, its timer, the end of its sound); other messages pass.
TEST_F(ViewPlayback, TheViewsPlaybackMembersAndWhatItTakesFirst)
{
    auto enabled = [](auto handler) {
        platform::CmdUI ui(0);
        handler(ui);
        return ui.m_bEnabled;
    };
    CHistoryView& view = Profile();
    auto play = [&](platform::CmdUI& ui) { view.OnUpdatePlaySound(ui); };
    auto open = [&](platform::CmdUI& ui) { view.OnUpdateOpenAttachedFile(ui); };
    MoveCursor(150);
    EXPECT_TRUE(enabled(play));
    EXPECT_FALSE(enabled(open)) << "no context marker yet";
    EXPECT_TRUE(view.PreTranslateMessage(WM_KEYDOWN, CHistoryView::kSpaceKey, 0));
    ASSERT_TRUE(Playing());
    EXPECT_FALSE(enabled(play));
    EXPECT_FALSE(enabled(open));
    EXPECT_FALSE(view.PreTranslateMessage(WM_KEYDOWN, 0x41, 0));
    EXPECT_FALSE(view.PreTranslateMessage(WM_TIMER, CHistoryView::kPlayTimer + 1, 0));
    m_clock.Advance(3000);
    EXPECT_TRUE(view.PreTranslateMessage(WM_TIMER, CHistoryView::kPlayTimer, 0));
    EXPECT_EQ(Cursor(), 153);
    EXPECT_TRUE(view.PreTranslateMessage(CHistoryView::MM_MCINOTIFY, CHistoryView::kNotifySuccessful,
                                         static_cast<platform::LPARAM>(view.GetPlayback().m_nDevice)));
    EXPECT_FALSE(Playing());
    EXPECT_EQ(Cursor(), 401);
    EXPECT_FALSE(view.HasTimer(CHistoryView::kPlayTimer));
    EXPECT_TRUE(enabled(open)) << "Play took the marker's members";

    FakeMixerCard& card = m_card.cards[0];
    FakeMixerControl* wavein = card.FindControl(card.FindDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN),
                                                MIXERCONTROL_CONTROLTYPE_VOLUME);
    wavein->values = {0x8000, 0x8000};
    view.OnVolumeUp();
    EXPECT_EQ(wavein->values, (std::vector<std::uint32_t>{0x9000, 0x9000}));
    view.OnVolumeDown();
    view.OnVolumeDown();
    EXPECT_EQ(wavein->values, (std::vector<std::uint32_t>{0x7000, 0x7000}));
}

TEST_F(ViewPlayback, FilesThatCannotBePlayedSaySoAndPlayNothing)
{
    const std::filesystem::path good = m_dir / "rec2.wav";
    const std::string bytes = testenv::ReadFileBytes(good);
    struct Case {
        const char* name;
        std::string content;
        const char* reason; // empty: plays
        std::int64_t to;
    } cases[] = {
        {"text.wav", "just some text, no sound", "not a wave file", 0},
        {"cut.wav", bytes.substr(0, 44 + 8000 * 2 * 10 + 1), "", 10000}, // the header promises 60 s
        {"header.wav", bytes.substr(0, 44), "no sound data", 0},
        {"fmt.wav", bytes.substr(0, 20), "sound format", 0},
    };
    CInstrumentData* data = m_doc->GetInstrumentData();
    for (const Case& c : cases) {
        testenv::WriteFileBytes(m_dir / c.name, c.content);
        auto list = std::make_unique<CMarkerList>();
        list->AddTail(CRange(100, 400, "Sound", c.name, 0, 1, (m_dir / c.name).string()));
        data->SetMarkerList(13, std::move(list));
        Profile().OnUpdate(nullptr, 1, nullptr);
        MoveCursor(100);
        m_audio->plays.clear();
        const std::size_t messages = Messages(m_prompts).size();
        Command(Profile(), 33492);
        if (*c.reason) {
            EXPECT_TRUE(m_audio->plays.empty()) << c.name;
            EXPECT_FALSE(Playing()) << c.name;
            ASSERT_EQ(Messages(m_prompts).size(), messages + 1) << c.name;
            EXPECT_NE(Messages(m_prompts).back().find(c.name), std::string::npos);
            EXPECT_NE(Messages(m_prompts).back().find(c.reason), std::string::npos) << Messages(m_prompts).back();
        } else {
            ASSERT_EQ(m_audio->plays.size(), 1u) << c.name;
            EXPECT_EQ(m_audio->plays[0].to, c.to) << "nothing past the data the file holds";
            Command(Profile(), 33493);
        }
    }
}

TEST_F(ViewPlayback, WithoutASoundOutputThePlayCommandsAreDisabled)
{
    m_audio->outputAvailable = false;
    MoveCursor(150);
    for (unsigned id : {33492u, 33493u, 33128u, 33129u})
        EXPECT_FALSE(Enabled(Profile(), id)) << id;
    QTest::keyClick(&Profile(), Qt::Key_Space);
    EXPECT_TRUE(m_audio->plays.empty());
    EXPECT_FALSE(Playing());
}
