// Playing a measurement's embedded recording in the started program: the toolbar's buttons, the
// accelerator keys, the space bar and the profile's context menu, on a player that plays nothing
// and a card held in memory.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <fstream>

#include "app/main_app.h"
#include "app/ui/main_app_commands.h"
#include "app/ui/main_frame.h"
#include "graph/graph_history.h"
#include "platform/audio_player.h"
#include "platform/fake_mixer.h"
#include "platform/prompts.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/marker_list.h"
#include "project/measurement_bucket.h"
#include "project/param_desc.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/support/test_env.h"
#include "tests/views/views_test_helpers.h"
#include "views/ui/history_view.h"
#include "views/ui/split_frames.h"

using namespace platform;
using namespace viewstest;

namespace {

// Starts the whole program with a project that holds one profile and a wave file attached to a
// sound marker, then plays, stops and sets the volume by buttons, keys and menu. The tests read
// two shared objects: audio lists the plays and card holds the mixer's values. SetUp installs the
// fakes after InitInstance, and TearDown removes them after ExitInstance. Button updates the
// toolbar before each lookup, so the state it returns is current. Pictures are saved only if
// PHONARA_SHOTS_DIR is set.
void Shot(QWidget& w, const char* name)
{
    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        w.grab().save(QString("%1/%2.png").arg(shots, name));
}

struct PlaybackShell : ::testing::Test {
    testenv::KeepValue<decltype(CHistoryView::s_runMenu)> keepMenu{CHistoryView::s_runMenu};
    ScriptedPrompts prompts;
    ScopedPrompts usePrompts{prompts};
    CMainApp app;
    std::filesystem::path startFolder = std::filesystem::current_path();
    testenv::TempDir dir;
    std::shared_ptr<FakeAudioState> audio = std::make_shared<FakeAudioState>();
    std::shared_ptr<FakeMixerState> card = std::make_shared<FakeMixerState>();
    // Held by pointers so that the fakes can come in after InitInstance and leave at a chosen
    // point of TearDown; plain members would be installed before the program started.
    std::unique_ptr<ScopedFakeAudio> audioInstalled;
    std::unique_ptr<ScopedFakeMixer> cardInstalled;
    CBaseSplitFrame* frame = nullptr;

    void SetUp() override
    {
        app.WriteProfileString("General", nullptr, nullptr, false, true);
        ASSERT_TRUE(app.InitInstance(SW_SHOWNORMAL, {}));
        // The program installed the system's player and mixer; these stand in for them.
        audioInstalled = std::make_unique<ScopedFakeAudio>(audio);
        card->cards.push_back(FakeMixerCard::Typical(false));
        cardInstalled = std::make_unique<ScopedFakeMixer>(card);
        Main().resize(1100, 760);
        // A recording embedded in the project: a wave file of 10 minutes beside it.
        const std::filesystem::path wav = dir / "ZR20240301000140.wav";
        {
            // 8000 samples a second * 2 bytes * 600 seconds = 9600000 bytes.
            const std::uint32_t bytes = 8000u * 2 * 600;
            std::ofstream out(wav, std::ios::binary);
            auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i))); };
            auto u16 = [&](std::uint16_t v) { out.put(static_cast<char>(v)); out.put(static_cast<char>(v >> 8)); };
            // The RIFF size leaves out its own first 8 bytes: a header of 44 bytes less 8 is 36,
            // plus the sound data.
            out.write("RIFF", 4); u32(36 + bytes); out.write("WAVEfmt ", 8); u32(16);
            u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
            out.write("data", 4); u32(bytes);
        }
        // Extends the file with zeros to the length its header states, without writing 9.6 million
        // bytes one by one. The block above has to end first, so that the stream has written out
        // the header and closed.
        std::filesystem::resize_file(wav, 44 + 8000u * 2 * 600);
        auto* site = new CZRViewCollection(app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket(), "Harbour", 307, 307);
        auto* node = new CProfileDoc(1, site, "Night", 136, 136);
        CInstrumentData& data = *node->GetInstrumentData();
        AddRegularTime(data, kStart2024, 1.0, 1800);
        std::vector<double> levels(1800);
        for (std::size_t i = 0; i < levels.size(); ++i)
            levels[i] = 55.0 + 10.0 * std::sin(static_cast<double>(i) / 60.0);
        AddSeries(data, Level(18), levels);
        data.AddParam(CParamDef(15, -1.0, 1, 1, 2, -327), CParamDesc::pkTotal, CParamDesc::pskStatistic);
        data.AddParam(CParamDef(15, 1, 1, 3, -100), CParamDesc::pkTotal, CParamDesc::pskSpectrum);
        auto sound = std::make_unique<CMarkerList>();
        CMarkerSettings settings = sound->GetSettings();
        settings.SetName("Sound");
        sound->SetSettings(settings);
        // The marker covers the points 100 to 699. These numbers and the one-second steps carry
        // the positions expected in the first test.
        sound->AddTail(CRange(100, 699, "Sound", wav.filename().string(), 0, 1, wav.string()));
        data.SetMarkerList(13, std::move(sound));
        ASSERT_TRUE(node->Open());
        QApplication::processEvents();
        for (DocumentView* v : node->GetViews())
            if (auto* view = dynamic_cast<View*>(v))
                frame = dynamic_cast<CBaseSplitFrame*>(view->GetParentFrame());
        ASSERT_NE(frame, nullptr);
        frame->showMaximized();
        QApplication::processEvents();
        // The picture is discarded; taking it makes the window lay out and paint itself before a
        // test asks for positions in the graph.
        Main().grab();
    }
    void TearDown() override
    {
        // The window closes and the program ends while the fakes are still in place, so a sound
        // stopped by this does not reach a real device. The fakes then go in the reverse order of
        // their installation.
        Main().close();
        app.ExitInstance();
        cardInstalled.reset();
        audioInstalled.reset();
        std::filesystem::current_path(startFolder);
    }
    CMainFrame& Main() { return *app.GetMainFrame(); }
    CHistoryView& Profile() { return *dynamic_cast<CHistoryView*>(frame->m_pSplitter->GetPane(0, 0)); }
    QToolButton* Button(unsigned id)
    {
        // Callers read isEnabled on the result, which has to reflect the present playing state and
        // not that of the last refresh.
        Main().UpdateToolBar();
        for (QAction* a : Main().GetToolBar()->actions())
            if (a->property("commandId").toUInt() == id || Main().ActionsFor(id).contains(a))
                return qobject_cast<QToolButton*>(Main().GetToolBar()->widgetForAction(a));
        return nullptr;
    }
    std::uint32_t WaveInVolume()
    {
        FakeMixerCard& c = card->cards[0];
        return c.Value(c.FindDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN), MIXERCONTROL_CONTROLTYPE_VOLUME);
    }
};

} // namespace

TEST_F(PlaybackShell, ToolbarKeysAndMenuPlayStopAndSetTheVolume)
{
    Profile().setFocus();
    Profile().GetGraph()->SetCursorIndex(250);
    QApplication::processEvents();
    QToolButton* play = Button(33492);
    QToolButton* stop = Button(33493);
    QToolButton* louder = Button(33128);
    QToolButton* softer = Button(33129);
    ASSERT_TRUE(play && stop && louder && softer);
    EXPECT_TRUE(play->isEnabled());
    Shot(Main(), "playback-before");

    // Play on the toolbar: from the cursor's place in the recording.
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_EQ(audio->plays.size(), 1u);
    // The cursor is at 250 and the marker starts at 100: 150 points of one second are 150000 ms
    // into the recording.
    EXPECT_EQ(audio->plays[0].from, 150000);
    EXPECT_FALSE(Button(33492)->isEnabled()) << "one sound at a time";
    // The volume from the toolbar, then from the keys F7 and F8.
    card->cards[0].FindControl(card->cards[0].FindDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN),
                               MIXERCONTROL_CONTROLTYPE_VOLUME)->values = {0x8000, 0x8000};
    // Each step is 0x1000: 0x8000 goes up to 0x9000 and by F7 to 0xA000, then F8 and the softer
    // button bring it back to 0x8000.
    QTest::mouseClick(louder, Qt::LeftButton);
    EXPECT_EQ(WaveInVolume(), 0x9000u);
    QTest::keyClick(&Profile(), Qt::Key_F7);
    EXPECT_EQ(WaveInVolume(), 0xA000u);
    QTest::keyClick(&Profile(), Qt::Key_F8);
    QTest::mouseClick(softer, Qt::LeftButton);
    EXPECT_EQ(WaveInVolume(), 0x8000u);
    Shot(Main(), "playback-playing");
    // Stop on the toolbar.
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(app.m_bPlaying, 0);
    EXPECT_TRUE(Button(33492)->isEnabled());

    // The space bar plays and stops.
    QTest::keyClick(&Profile(), Qt::Key_Space);
    EXPECT_EQ(audio->plays.size(), 2u);
    EXPECT_EQ(app.m_bPlaying, 1);
    QTest::keyClick(&Profile(), Qt::Key_Space);
    EXPECT_EQ(app.m_bPlaying, 0);

    // The context menu's Open Attached File on the marker band plays the marker's span.
    CGraphHistory* graph = Profile().GetGraph();
    const Rect r = Profile().GraphRect();
    QPoint onMarker(-1, -1);
    // Tries the points column by column in the top 60 rows. Being in the band is not enough,
    // HitTestMarker has to find a marker there too; until then onMarker.x() stays below 0, which
    // keeps both loops going.
    for (int x = r.left; x < r.right && onMarker.x() < 0; ++x)
        for (int y = 0; y < 60 && onMarker.x() < 0; ++y)
            if (graph->HitTest(x, y, r) == CGraphHistory::regionMarkerBand) {
                CRange hit;
                Rect box{};
                bool found = false;
                graph->HitTestMarker({x, y}, hit, box, &found);
                if (found)
                    onMarker = QPoint(x, y);
            }
    ASSERT_GE(onMarker.x(), 0);
    QString itemText;
    // Stands in for showing the menu, which would wait for a user: the returned number is the
    // command chosen. It refers to locals of this test and is therefore removed right after
    // ShowContextMenu.
    CHistoryView::s_runMenu = [&](QMenu& menu, QPoint) -> unsigned {
        for (QAction* a : menu.actions())
            if (a->data().toUInt() == 33495)
                itemText = a->text();
        if (const char* shots = std::getenv("PHONARA_SHOTS_DIR")) {
            menu.adjustSize();
            menu.grab().save(QString("%1/playback-context-menu.png").arg(shots));
        }
        return 33495;
    };
    Profile().ShowContextMenu(onMarker);
    CHistoryView::s_runMenu = nullptr;
    ASSERT_EQ(audio->plays.size(), 3u);
    // From the menu the sound starts at the marker's beginning, wherever the cursor was, and the
    // cursor moves to the marker's first point, 100.
    EXPECT_EQ(audio->plays[2].from, 0);
    EXPECT_EQ(audio->plays[2].to, 600000) << "the file's length, shorter than the marker";
    EXPECT_EQ(graph->GetCursorIndex(), 100);
    // The sound's end puts the cursor past the marker.
    audio->End(2);
    // One past the marker's last point: 699 + 1.
    EXPECT_EQ(graph->GetCursorIndex(), 700);
    EXPECT_EQ(app.m_bPlaying, 0);
}

TEST_F(PlaybackShell, WithoutASoundOutputTheButtonsAreOffAndTheStatusBarSaysWhy)
{
    audio->outputAvailable = false;
    Profile().setFocus();
    QApplication::processEvents();
    for (unsigned id : {33492u, 33493u, 33128u, 33129u})
        EXPECT_FALSE(Button(id)->isEnabled()) << id;
    EXPECT_EQ(Main().GetMessagePane()->text(), "No sound output");
    Shot(Main(), "playback-no-output");
    // The key does not go through the disabled button, so it needs a check of its own.
    QTest::keyClick(&Profile(), Qt::Key_Space);
    EXPECT_TRUE(audio->plays.empty());
}

// The status bar's "No sound output" is the active measurement's: Window > Close All leaves no
// measurement, and the pane says the idle text again.
TEST_F(PlaybackShell, CloseAllFromTheWindowMenuTakesBackNoSoundOutput)
{
    audio->outputAvailable = false;
    Profile().setFocus();
    QApplication::processEvents();
    // Called for its toolbar update, which also sets the message pane; the returned button is not
    // needed.
    Button(33492);
    ASSERT_EQ(Main().GetMessagePane()->text(), "No sound output");

    QAction* closeAll = nullptr;
    // A command can have several actions, so the one in the Window menu is picked by the menu's
    // title. Removing the & marks makes the comparison independent of the access keys.
    for (QAction* action : Main().ActionsFor(ID_WINDOW_CLOSE_ALL))
        for (QObject* owner : action->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(owner); menu && menu->title().remove('&') == "Window")
                closeAll = action;
    ASSERT_NE(closeAll, nullptr) << "Window > Close All";
    ASSERT_EQ(closeAll->text().remove('&'), "Close All");
    closeAll->trigger();
    QApplication::processEvents();
    ASSERT_EQ(Main().MDIGetActive(), nullptr);
    Main().UpdateToolBar();
    QApplication::processEvents();
    EXPECT_EQ(Main().GetMessagePane()->text(), "Ready");
}
