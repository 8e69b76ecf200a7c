/*
 * Opens real history views on an in-memory measurement and checks what they display, store and
 * tell each other. Tests send commands, keys and update hints straight to a view, then read back
 * its model, graph, child widgets, registry-style settings and clipboard output. Views attached to
 * the same document influence each other through its hints, so several tests open two of them or
 * add a recording view. Popup menus go through a static hook that a test replaces with a lambda,
 * whose return value acts as the chosen command. Settings, that hook and the open-project pointers
 * are shared by the process, so they have to be put back between tests.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/main_app.h"
#include "graph/display_doc.h"
#include "graph/graph_history.h"
#include "platform/qt/painter_context.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/marker_list.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "platform/prompts.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_for.h"
#include "tests/views/views_test_helpers.h"
#include "tests/views/ui/plot_cursor.h"
#include "values/time_locale.h"
#include "views/profile_model.h"
#include "views/ui/history_view.h"
#include "views/ui/spectrum_view.h"

namespace {

using namespace viewstest;

// A measurement node around data: 3,600 samples at 1 s, levels 18 and 35 (or the given ids), a marker
// list with a long name.
struct ProfileNode {
    CInstrumentData* data = nullptr;
    // Only doc is deleted by this struct; data is handed to the document's constructor. Tests
    // declare the node before the views on it, so that the views are destroyed first and never
    // outlive their document.
    CProfileDoc* doc = nullptr;
    explicit ProfileNode(std::vector<std::int32_t> ids = {18, 35}, std::int32_t samples = 3600)
    {
        data = new CInstrumentData(1);
        AddRegularTime(*data, kStart2024, 1.0, samples);
        AddTotal(*data, CParamDef(9), 30.0);
        AddTotal(*data, CParamDef(10), 110.0);
        // Each id gets its own base level, so the curves lie apart: id 18 starts at 50.0, and id
        // 35 at 50.0 + (18 - 35) * 1.5 = 24.5. At i = 0 both sine terms are 0, so these are the
        // exact first values. Two sines of different speed give a slow swing with a ripple on it,
        // and the result is rounded to one decimal.
        for (std::int32_t id : ids) {
            std::vector<double> v(static_cast<std::size_t>(samples));
            for (std::int32_t i = 0; i < samples; ++i)
                v[static_cast<std::size_t>(i)] =
                    std::round((50.0 + (18 - id) * 1.5 + 8.0 * std::sin(i / 900.0) +
                                6.0 * std::sin(i * 0.37 + id) * std::sin(i * 0.011)) *
                               10.0) /
                    10.0;
            AddSeries(*data, Level(id), v);
        }
        auto list = std::make_unique<CMarkerList>();
        CMarkerSettings settings = list->GetSettings();
        settings.SetName("Event");
        list->SetSettings(settings);
        // The 100-character name is longer than the marker band's tooltip, whose length the
        // screenshot test expects to be 79.
        list->AddTail(CRange(600, 1200, std::string(100, 'n')));
        data->SetMarkerList(3, std::move(list));
        doc = new CProfileDoc(nullptr, nullptr, data, "Night");
    }
    ~ProfileNode() { delete doc; }
};

class ProfileViewTest : public ::testing::Test {
    // The menu hook is a static member, so a lambda left in it would be called by a later test
    // after the locals it captured are gone.
    testenv::KeepValue<decltype(CHistoryView::s_runMenu)> m_keepMenu{CHistoryView::s_runMenu};

protected:
    // Null key and value drop each whole section, so that a zoom, a set choice or a save option
    // written by an earlier test does not change how the next view opens.
    void SetUp() override
    {
        for (const char* section : {"Doc1", "General", "Graphs"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, false, true);
    }
    // Follows the order in which a frame brings up a view: size, document, initial update, then
    // show. The events are processed before returning, so the first layout and paint requests have
    // been handled when a test starts to look. The document is only borrowed and must outlive the
    // returned view.
    static std::unique_ptr<CHistoryView> Open(CProfileDoc& doc, int w = 900, int h = 500)
    {
        auto view = std::make_unique<CHistoryView>();
        view->resize(w, h);
        view->AttachDocument(&doc);
        view->OnInitialUpdate();
        view->show();
        QApplication::processEvents();
        return view;
    }
};

// Counts the hints a document sends to one view.
struct ProfileHintCounter : platform::DocumentView {
    std::vector<std::pair<std::intptr_t, std::int32_t>> hints;
    // A hint whose object is missing or is not a CRange is recorded with -1, which no real sample
    // index can equal. For a range only the start is kept, which is enough for a cursor because
    // its start and end are the same.
    void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint,
                          platform::ArchiveObject* object) override
    {
        auto* range = dynamic_cast<CRange*>(object);
        hints.emplace_back(hint, range ? range->start : -1);
    }
};

// Two series fill the first two of four legend boxes; the other two must be present but disabled,
// unchecked and without text.
TEST_F(ProfileViewTest, OpensIntoTwoSlotsWithBoxesInTheBand)
{
    ProfileNode node;
    auto view = Open(*node.doc);
    for (int i = 0; i < 4; ++i) {
        QCheckBox* box = view->GetLegendBox(i);
        // The boxes stand side by side along the bottom edge: with a 500 pixel high view, box 3 is
        // at x = 2 + 120 * 3 = 362 and y = 484.
        EXPECT_EQ(box->geometry(), QRect(2 + 120 * i, view->height() - 16, 120, 16)) << i;
        EXPECT_EQ(box->isEnabled(), i < 2) << i;
        EXPECT_EQ(box->isChecked(), i < 2) << i;
        EXPECT_EQ(box->text().isEmpty(), i >= 2) << i;
    }
    EXPECT_EQ(view->GetLegendBox(0)->text().toStdString(), Level(18).GetName());
    EXPECT_EQ(view->GetLegendBox(0)->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(view->GetLegendBox(1)->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    EXPECT_EQ(view->GraphRect().bottom, view->height() - CHistoryView::kBandHeight);
    EXPECT_EQ(view->GetDisplayDoc().GetDataItems().size(), 2u);
    // The cursor starts in the middle of the samples: the indices run from 0 to 3599, and 3599 / 2
    // in integers is 1799.
    EXPECT_EQ(view->GetGraph()->GetCursorIndex(), 1799);
    EXPECT_EQ(view->GetDisplayDoc().GetSettings().reservedFlag, 1) << "the data bound, the cursor is shown";
    EXPECT_FALSE(view->GetReadoutLabel()->text().isEmpty());
    // A narrow window keeps the graph at its margins + 10.
    view->resize(20, 20);
    std::int32_t mw = 0, mh = 0;
    view->GetGraph()->GetMarginTotals(mw, mh);
    EXPECT_EQ(view->GraphRect().right, mw + 10);
    EXPECT_EQ(view->GraphRect().bottom, mh + 10);
}

// Follows one key press through the document: the view moves its own cursor, the document passes
// hint 32 to the other views, and the curves stay cached because only the cursor has to be painted
// anew.
TEST_F(ProfileViewTest, CursorMoveTellsEachOtherViewOnceAndDrawsNoData)
{
    ProfileNode node;
    auto a = Open(*node.doc);
    auto b = Open(*node.doc);
    ProfileHintCounter counter;
    node.doc->AddView(&counter);
    a->grab(); // paints, so that the cached curves exist
    // These counts are taken after a paint, so that a later difference could only come from the
    // cursor move.
    const std::int64_t renders = a->GetCacheRenders();
    const std::int64_t points = a->GetGraph()->m_nLastPointsDrawn;
    // Cleared so that the flag checked below can only have been set by the cursor move.
    node.doc->SetModifiedFlag(false);

    a->setFocus();
    // The down and the up together must produce a single hint. The cursor goes from its starting
    // index 1799 to 1800.
    a->OnKeyDown(CDisplayDoc::VK_RIGHT, 1, 0);
    a->OnKeyUp(CDisplayDoc::VK_RIGHT, 1, 0);
    QApplication::processEvents();
    a->grab();
    const std::int32_t cursor = a->GetGraph()->GetCursorIndex();
    EXPECT_EQ(cursor, 1800);
    ASSERT_EQ(counter.hints.size(), 1u);
    EXPECT_EQ(counter.hints[0], std::make_pair(std::intptr_t(32), cursor));
    EXPECT_EQ(b->GetGraph()->GetCursorIndex(), cursor) << "the other profile view follows";
    // The qualified call reads the base class's own state and bypasses an override in the derived
    // document.
    EXPECT_TRUE(node.doc->platform::Document::IsModified());
    EXPECT_EQ(a->GetCacheRenders(), renders) << "the cursor paints over the cached curves";
    EXPECT_EQ(a->GetGraph()->m_nLastPointsDrawn, points);

    // Under "SaveCursorSettings" 0 the document stays unmodified.
    GetMainApp().WriteProfileInt("General", "SaveCursorSettings", 0, false, true);
    node.doc->SetModifiedFlag(false);
    // Moving back from the second view checks the opposite direction: the first view follows to
    // 1799 and the counter gets its second hint, although this time the document must stay
    // unmodified.
    b->OnKeyDown(CDisplayDoc::VK_LEFT, 1, 0);
    b->OnKeyUp(CDisplayDoc::VK_LEFT, 1, 0);
    EXPECT_EQ(a->GetGraph()->GetCursorIndex(), cursor - 1);
    EXPECT_EQ(counter.hints.size(), 2u);
    EXPECT_FALSE(node.doc->platform::Document::IsModified());
    // The counter is destroyed before the views and the node, being declared after them, so it has
    // to leave the document's list of views while it still exists.
    node.doc->RemoveView(&counter);
}

// What other views and the document tell a profile view: a selection opens its menu at the mouse; a
// cursor moved in another view marks the measurement modified as the view's own move does; and Enter
// with the Alt bit in its key flags asks for the properties.
TEST_F(ProfileViewTest, HintsFromOtherViewsAndTheAltBitOfAKey)
{
    // Replaces the properties window by a counter, so that the test does not block in a dialog.
    struct Props : CHistoryView {
        int asked = 0;
        bool ShowProperties(int, int) override
        {
            ++asked;
            return false;
        }
    };
    ProfileNode node;
    auto a = Open(*node.doc);
    auto b = Open(*node.doc);
    int menus = 0;
    // Returning 0 stands for a menu closed without a choice, so no command follows and only the
    // call itself is counted.
    CHistoryView::s_runMenu = [&menus](QMenu&, QPoint) -> unsigned {
        ++menus;
        return 0u;
    };
    CRange selection(10, 20);
    // Hint 16 carries a selection as a range. The view must take over both ends and open the
    // selection menu once.
    a->OnUpdate(nullptr, 16, &selection);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(a->GetSelection().start, 10);
    EXPECT_EQ(a->GetSelection().end, 20);
    CHistoryView::s_runMenu = nullptr;

    // The two rounds use different indices, 78 with saving on and 77 with it off, so the cursor
    // really moves each time and the modified flag is the only thing that depends on the setting.
    for (int save : {1, 0}) {
        GetMainApp().WriteProfileInt("General", "SaveCursorSettings", save, false, true);
        node.doc->SetModifiedFlag(false);
        CRange moved(77 + save, 77 + save);
        a->OnUpdate(b.get(), 32, &moved);
        EXPECT_EQ(a->GetGraph()->GetCursorIndex(), 77 + save);
        EXPECT_EQ(node.doc->platform::Document::IsModified(), save == 1) << save;
    }

    // This view is built by hand because Open creates a plain CHistoryView, which would not count
    // the requests. It is never shown, as the key handler is called directly.
    auto view = std::make_unique<Props>();
    view->resize(900, 500);
    view->AttachDocument(node.doc);
    view->OnInitialUpdate();
    view->OnKeyDown(0x0D, 1, 0);
    EXPECT_EQ(view->asked, 0) << "Enter alone";
    // 0x2000 is bit 13 of the key flags, which in Windows key messages is the context code that is
    // set while Alt is held.
    view->OnKeyDown(0x0D, 1, 0x2000);
    EXPECT_EQ(view->asked, 1) << "Enter with the Alt bit";
}

// Works in three rounds on one document: zoom and close, reopen and find the zoom again, then
// switch off the saving of zooms and find the full range.
TEST_F(ProfileViewTest, ZoomCommandsAndReopening)
{
    ProfileNode node;
    {
        // The inner block matters: the view is destroyed at its end, and that is when it must
        // store its zoom for the next one.
        auto view = Open(*node.doc);
        ASSERT_TRUE(view->OnCmdMsg(32880, platform::CN_COMMAND, nullptr));
        EXPECT_EQ(view->GetModel().m_nXMode, 2);
        std::int32_t first = 0, last = 0;
        ASSERT_TRUE(view->GetGraph()->GetVisibleRange(first, last));
        EXPECT_LT(last - first, 3599);
        view->OnCmdMsg(32881, platform::CN_COMMAND, nullptr);
        // One step back does not leave the zoomed mode; only command 32882 returns the X mode to
        // 0.
        EXPECT_EQ(view->GetModel().m_nXMode, 2);
        view->OnCmdMsg(32882, platform::CN_COMMAND, nullptr);
        EXPECT_EQ(view->GetModel().m_nXMode, 0);
        // Two zoom steps narrow the range far enough for the reopened view's limit of 1000
        // samples, against 3599 for the whole measurement.
        view->OnCmdMsg(32880, platform::CN_COMMAND, nullptr);
        view->OnCmdMsg(32880, platform::CN_COMMAND, nullptr);
        view->GetModel().m_nYMode = 1;
        view->GetModel().m_autoscaleRange = {40.0, 90.0};
        // Without a sound output Play stays disabled.
        platform::CmdUI play(33492);
        view->OnCmdMsg(33492, platform::CN_UPDATE_COMMAND_UI, &play);
        EXPECT_FALSE(play.m_bEnabled);
        // Closed without a save hint: the view keeps its records as it goes.
    }
    std::int32_t zoomFirst = 0, zoomLast = 0;
    {
        auto view = Open(*node.doc);
        ASSERT_TRUE(view->GetGraph()->GetVisibleRange(zoomFirst, zoomLast));
        EXPECT_LT(zoomLast - zoomFirst, 1000) << "the zoom came back";
        EXPECT_EQ(view->GetModel().m_nYMode, 1);
        EXPECT_EQ(view->GetModel().m_nXMode, 2);
        // A set-up (hint 128) keeps the zoom.
        view->OnUpdate(nullptr, CHistoryView::kHintSetup, nullptr);
        // Grabbing forces a paint, so the range is compared after the set-up has gone through
        // drawing and not just after the hint.
        view->grab();
        std::int32_t f = 0, l = 0;
        view->GetGraph()->GetVisibleRange(f, l);
        EXPECT_EQ(std::make_pair(f, l), std::make_pair(zoomFirst, zoomLast));
        view->OnUpdate(nullptr, CHistoryView::kHintSaveSettings, nullptr);
    }
    // The document still has a stored zoom at this point, so the full range 0 to 3599 shows that
    // the setting decides whether it is used.
    GetMainApp().WriteProfileInt("General", "SaveZoomSettings", 0, false, true);
    auto view = Open(*node.doc);
    std::int32_t f = 0, l = 0;
    view->GetGraph()->GetVisibleRange(f, l);
    EXPECT_EQ(std::make_pair(f, l), std::make_pair(0, 3599));
}

// A window resized while hidden (as when a frame is maximised or restored) gets its pending size
// before it is visible: the paint lays out the scroll bar and the band again.
TEST_F(ProfileViewTest, APaintLaysOutTheScrollBarAndTheBand)
{
    ProfileNode node;
    auto view = Open(*node.doc);
    ASSERT_TRUE(view->OnCmdMsg(32880, platform::CN_COMMAND, nullptr)); // zoomed: the scroll bar shows
    auto* bar = view->findChild<QScrollBar*>();
    ASSERT_TRUE(bar && bar->isVisible());
    // One size is larger and one smaller than the 900 x 500 the view opened with, so both growing
    // and shrinking are covered.
    for (QSize size : {QSize(1400, 900), QSize(700, 400)}) {
        view->hide();
        view->resize(size);
        // Read while the view is still hidden, so that the wait below ends only with a render made
        // after show().
        const std::int64_t renders = view->GetCacheRenders();
        view->show();
        ASSERT_TRUE(testenv::WaitFor([&] { return view->GetCacheRenders() > renders; })) << "painted";
        const int graphBottom = view->GraphRect().bottom;
        EXPECT_EQ(bar->geometry(), QRect(0, graphBottom, size.width(), bar->sizeHint().height()))
            << size.width();
        // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below
        // the bar and + 3 is the gap above the readout. The same + 1 turns the legend box's bottom
        // into the window height.
        EXPECT_EQ(view->GetReadoutLabel()->y(), bar->geometry().bottom() + 1 + 3) << size.width();
        EXPECT_EQ(view->GetLegendBox(0)->geometry().bottom() + 1, size.height()) << size.width();
    }
}

TEST_F(ProfileViewTest, CopyGivesAPngOfTheCopySize)
{
    ProfileNode node;
    auto view = Open(*node.doc);
    ASSERT_TRUE(view->OnCmdMsg(57634, platform::CN_COMMAND, nullptr));
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    ASSERT_TRUE(mime->hasFormat("image/png"));
    const QByteArray png = mime->data("image/png");
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    // 160 x 110 mm at the printer's resolution; without a printer 254 pixels per inch.
    const int dpi = CHistoryView::CopyResolution();
    // Hundredths of a millimetre times dots per inch, divided by the 2540 hundredths in an inch.
    // At 254 dots per inch this gives 1600 x 1100 pixels.
    const QSize size(16000 * dpi / 2540, 11000 * dpi / 2540);
    EXPECT_EQ(image.size(), size);
    testenv::TempDir dir;
    const std::string path = (dir / "copy.png").string();
    testenv::WriteFileBytes(path, png.toStdString());
    const std::string command = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + path +
                                "'); print(im.size[0], im.size[1])\" > " + (dir / "size.txt").string();
    // A second decoder confirms the size. The command fails when Python or its imaging module is
    // not installed, and the comparison is then left out instead of failing the test.
    if (std::system(command.c_str()) == 0) {
        EXPECT_EQ(testenv::ReadFileBytes(dir / "size.txt"),
                  std::to_string(size.width()) + " " + std::to_string(size.height()) + "\n");
    }

    // The same drawing as SVG, which another renderer draws: white paper with the curves on it.
    ASSERT_TRUE(mime->hasFormat("image/svg+xml"));
    const QByteArray svg = mime->data("image/svg+xml");
    EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).toStdString();
    EXPECT_TRUE(svg.contains(QString("viewBox=\"0 0 %1 %2\"").arg(size.width()).arg(size.height()).toUtf8()))
        << svg.left(600).toStdString();
    if (!std::filesystem::exists("/usr/bin/rsvg-convert")) {
        std::cerr << "rsvg-convert is missing (librsvg2-bin): the SVG is not rendered\n";
        return;
    }
    testenv::WriteFileBytes((dir / "copy.svg").string(), svg.toStdString());
    const std::string render =
        "/usr/bin/rsvg-convert -w 800 -o " + (dir / "svg.png").string() + " " + (dir / "copy.svg").string();
    ASSERT_EQ(std::system(render.c_str()), 0);
    QImage drawn;
    ASSERT_TRUE(drawn.load(QString::fromStdString((dir / "svg.png").string())));
    EXPECT_EQ(drawn.width(), 800);
    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        drawn.save(QString("%1/profile-copy-svg-rendered.png").arg(shots));
    // RGB32 pixels always read as opaque, which the comparison with qRgb(255, 255, 255) needs
    // since that value has full alpha.
    const QImage rgb = drawn.convertToFormat(QImage::Format_RGB32);
    int white = 0, blue = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            white += p == qRgb(255, 255, 255);
            blue += qBlue(p) > 150 && qRed(p) < 100 && qGreen(p) < 100; // the first set's colour
        }
    // The limits are loose on purpose of drawing differences: a quarter of the picture must be
    // pure white, and more than 200 pixels clearly blue, which leaves room for smoothed edges and
    // text.
    EXPECT_GT(white, rgb.width() * rgb.height() / 4);
    EXPECT_GT(blue, 200);
}

TEST_F(ProfileViewTest, ContextMenuAndSelectionMenuFromTheResource)
{
    ProfileNode node;
    auto view = Open(*node.doc);
    std::vector<unsigned> ids;
    std::vector<bool> enabled;
    // Records the menu's commands in their order, without separators, and answers with 32880. The
    // X mode checked afterwards proves that the view carries out what the hook returns.
    CHistoryView::s_runMenu = [&](QMenu& menu, QPoint) -> unsigned {
        for (QAction* a : menu.actions())
            if (!a->isSeparator()) {
                ids.push_back(a->data().toUInt());
                enabled.push_back(a->isEnabled());
            }
        return 32880;
    };
    view->ShowContextMenu(QPoint(200, 200));
    EXPECT_EQ(ids, (std::vector<unsigned>{32880, 32881, 32882, 32883, 33060, 33495, 33061, 32780}));
    // Position 5 in the recorded list is command 33495.
    EXPECT_FALSE(enabled[5]) << "no marker with a file under the pointer";
    EXPECT_EQ(view->GetModel().m_nXMode, 2) << "the chosen command ran";

    // A selection over a sound marker offers its removal, which takes the whole range.
    auto sound = std::make_unique<CMarkerList>();
    CMarkerSettings settings = sound->GetSettings();
    settings.SetName("Sound");
    sound->SetSettings(settings);
    sound->AddTail(CRange(100, 200));
    sound->AddTail(CRange(400, 500));
    node.data->SetMarkerList(13, std::move(sound));
    // The vector is shared by both hooks, so the context menu's ids have to go before the
    // selection menu is recorded.
    ids.clear();
    CHistoryView::s_runMenu = [&](QMenu& menu, QPoint) -> unsigned {
        for (QAction* a : menu.actions()) {
            ids.push_back(a->data().toUInt());
            // The selection menu has submenus, so this goes one level down. Separators and submenu
            // headings without data yield 0, which does not disturb the search for 33104.
            if (a->menu())
                for (QAction* inner : a->menu()->actions())
                    ids.push_back(inner->data().toUInt());
        }
        return 33104;
    };
    // The selection 150 to 160 lies inside the marker 100 to 200. Choosing the removal must take
    // that whole marker, not cut a piece out of it, and leave 400 to 500 alone.
    view->ShowSelectionMenu(CRange(150, 160), QPoint());
    EXPECT_NE(std::find(ids.begin(), ids.end(), 33104u), ids.end());
    CMarkerList* list = nullptr;
    ASSERT_TRUE(node.data->LookupMarkerList(13, list));
    ASSERT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(list->GetRanges().front().start, 400);
    CHistoryView::s_runMenu = nullptr;
}

// A node that takes a measurement dropped on it, as the rating documents do.
struct AcceptingNode : CZRViewCollection {
    using CZRViewCollection::CZRViewCollection;
    std::uint32_t AcceptsNode(CTreeItem*, std::uint32_t, bool) override { return 1; }
    int MatchesNode(CTreeItem*, bool) override { return 1; }
};

// Needs a real project tree, because the targets offered in the menu are nodes that accept the
// measurement. The globals set here point to objects of this test, so they are cleared again at
// the end.
TEST_F(ProfileViewTest, SelectionMenuOffersTheNodesToInsertInto)
{
    platform::ScriptedPrompts prompts;
    platform::SetCurrentPrompts(&prompts);
    auto project = std::make_unique<CMainDoc>();
    // The unique_ptr owns the project, so the document must not delete itself as well.
    project->m_bAutoDelete = false;
    GetMainApp().m_pOpenProject = project.get();
    SetOpenAttachedFileList(project.get());
    ASSERT_TRUE(project->OnNewDocument());
    // The site hangs in the project's measurement bucket and the measurement below the site, which
    // makes the site the one target the menu can offer.
    auto* site = new AcceptingNode(project->GetProjectRoot()->GetMeasurementBucket(), "Site", 307, 307);
    auto* doc = new CProfileDoc(1, site, "Day", 136, 136);
    AddRegularTime(*doc->GetInstrumentData(), kStart2024, 1.0, 100);
    AddSeries(*doc->GetInstrumentData(), Level(18), std::vector<double>(100, 50.0));
    {
        auto view = Open(*doc);
        QStringList inserts;
        std::vector<unsigned> ids;
        const char* shots = std::getenv("PHONARA_SHOTS_DIR");
        CHistoryView::s_runMenu = [&](QMenu& menu, QPoint) -> unsigned {
            for (QAction* a : menu.actions())
                if (a->menu() && a->text() == "Insert into") {
                    for (QAction* inner : a->menu()->actions()) {
                        inserts << inner->text();
                        ids.push_back(inner->data().toUInt());
                    }
                    if (shots) { // the menu with its "Insert into" popup beside it
                        menu.adjustSize();
                        a->menu()->adjustSize();
                        const QPixmap outer = menu.grab(), inner = a->menu()->grab();
                        QPixmap both(outer.width() + inner.width(), std::max(outer.height(), inner.height()));
                        both.fill(Qt::white);
                        QPainter painter(&both);
                        painter.drawPixmap(0, 0, outer);
                        painter.drawPixmap(outer.width(), menu.actionGeometry(a).top(), inner);
                        painter.end();
                        both.save(QString("%1/profile-menu-selection-insert.png").arg(shots));
                    }
                }
            // Choosing the first target found makes the view hand its selection over to the
            // document, which is what the range, mode and target checks below read. With no target
            // found, 0 means no choice.
            return ids.empty() ? 0u : ids.front();
        };
        view->ShowSelectionMenu(CRange(10, 20), QPoint());
        CHistoryView::s_runMenu = nullptr;
        EXPECT_EQ(inserts, (QStringList{"Site"}));
        EXPECT_EQ(ids, (std::vector<unsigned>{32894}));
        EXPECT_EQ(doc->GetTargetMode(), 0) << "the profile view offers its selection in mode 0";
        EXPECT_EQ(doc->GetRange().start, 10);
        EXPECT_EQ(doc->GetRange().end, 20);
        EXPECT_EQ(doc->GetTargets(), (std::vector<CTreeItem*>{site}));
    }
    GetMainApp().m_pOpenProject = nullptr;
    SetOpenAttachedFileList(nullptr);
    // The project goes while the scripted prompts are still installed, so a question asked during
    // its destruction would not reach a real dialog.
    project.reset();
    platform::SetCurrentPrompts(nullptr);
}

TEST_F(ProfileViewTest, TitleHintGivesTheDisplayTheMeasurementsTitle)
{
    ProfileNode node;
    auto view = Open(*node.doc);
    EXPECT_EQ(view->GetDisplayDoc().GetTitle(), "Night");
    node.doc->SetTitle("Renamed");
    // A null sender means that no view is left out of the update, so the view under test receives
    // the title hint.
    node.doc->UpdateAllViews(nullptr, CHistoryView::kHintTitle);
    EXPECT_EQ(view->GetDisplayDoc().GetTitle(), "Renamed");
}

// Screenshots for the record, written only when PHONARA_SHOTS_DIR names a folder (run under Xvfb).
TEST_F(ProfileViewTest, Screenshots)
{
    const char* folder = std::getenv("PHONARA_SHOTS_DIR");
    if (!folder)
        GTEST_SKIP() << "PHONARA_SHOTS_DIR is not set";
    const std::filesystem::path out(folder);
    TimeLocale notation;
    OverrideTimeLocale(&notation);
    // 86400 / 4 = 21600 samples, six hours at one per second. The four ids fill the four legend
    // boxes, with base levels of 54.5, 51.5, 56.0 and 50.0.
    ProfileNode node({15, 17, 14, 18}, 86400 / 4);
    auto view = Open(*node.doc, 1200, 600);
    view->grab().save(QString::fromStdString((out / "profile-whole.png").string()));
    view->OnCmdMsg(32880, platform::CN_COMMAND, nullptr);
    view->OnCmdMsg(32880, platform::CN_COMMAND, nullptr);
    view->grab().save(QString::fromStdString((out / "profile-zoomed.png").string()));
    for (std::size_t k = 0; k < 2; ++k) {
        CHistoryView::s_runMenu = [&](QMenu& menu, QPoint) -> unsigned {
            menu.adjustSize();
            menu.grab().save(QString::fromStdString(
                (out / (k == 0 ? "profile-menu-context.png" : "profile-menu-selection.png")).string()));
            return 0;
        };
        if (k == 0)
            view->ShowContextMenu(QPoint(300, 200));
        else
            view->ShowSelectionMenu(CRange(10, 20), QPoint());
    }
    CHistoryView::s_runMenu = nullptr;
    // The tooltip over the marker band, drawn into the view's picture where it would appear.
    view->OnCmdMsg(32882, platform::CN_COMMAND, nullptr);
    QPixmap shot = view->grab();
    const auto rows = view->GetGraph()->GetBandRows();
    std::string tip;
    QPoint at;
    // Tries every fourth column at the middle of each band row. The break leaves only the row
    // loop; the outer condition then stops the search, so at still holds the point that was hit.
    for (int x = 0; x < view->width() && tip.empty(); x += 4)
        for (const auto& row : rows) {
            at = QPoint(x, (row.top + row.bottom) / 2);
            tip = view->OnToolHitTest(at);
            if (!tip.empty())
                break;
        }
    EXPECT_EQ(tip.size(), 79u);
    QLabel label(QString::fromStdString(tip));
    label.setStyleSheet("background: #ffffe1; border: 1px solid black; padding: 2px;");
    label.adjustSize();
    QPainter painter(&shot);
    painter.drawPixmap(at + QPoint(8, 16), label.grab());
    painter.end();
    shot.save(QString::fromStdString((out / "profile-tooltip.png").string()));
    // The override points to a local object, so it has to be withdrawn before the test returns.
    OverrideTimeLocale(nullptr);
}

} // namespace

namespace {

// Hint 32 means different things depending on its sender: from a spectrum view the range holds a
// band, from another history view a sample index. Only the set that follows the spectrum cursor
// may react to the band.
TEST_F(ProfileViewTest, ASpectrumPanesBandChangesOnlyTheCursorSets)
{
    // This section is not among those SetUp clears, so the test empties it itself before and
    // after.
    GetMainApp().WriteProfileString("Doc16", nullptr, nullptr, false, true);
    auto* data = new CInstrumentData(16);
    AddRegularTime(*data, kStart2024, 1.0, 10);
    const CParamDef cursorBand(15, 2, 3, 4, -200, -327.0, -327.0);
    AddSeries(*data, Level(15), std::vector<double>(10, 50.0));
    AddSeries(*data, cursorBand, std::vector<double>(10, 40.0));
    CParamDef band30 = cursorBand;
    band30.Band = 30;
    // The three series are constant at 50, 40 and 45, so a single value tells which one a slot
    // shows.
    AddSeries(*data, band30, std::vector<double>(10, 45.0));
    // Stored before the view opens, this list fixes the slots: Level(15) goes to slot 0 and the
    // cursor band to slot 1. The band 30 series is left out, so it can appear only through the
    // hint.
    const std::vector<std::uint8_t> list = WriteParamDefList({Level(15), cursorBand});
    ASSERT_TRUE(GetMainApp().WriteProfileBinary("Doc16", "History PDefs", list.data(),
                                                static_cast<std::uint32_t>(list.size()), false, true));
    // A band-data profile (kind 16), as a stored project gives it.
    struct BandDoc : CProfileDoc {
        using CProfileDoc::CProfileDoc;
        std::int32_t GetDocKind() const override { return 16; }
    } doc(nullptr, nullptr, data, "Bands");
    auto view = Open(doc);
    CProfileModel& model = view->GetModel();
    ASSERT_GE(model.m_slots.size(), 2u);
    CSpectrumView spectrum;
    CRange band(30, 30);
    view->OnUpdate(&spectrum, 32, &band);
    view->repaint();
    EXPECT_EQ(model.m_slots[1].def.Band, 30) << "the set that follows the spectrum cursor";
    ASSERT_TRUE(model.GetValues(1)) << "band 30's series is shown";
    EXPECT_EQ(model.GetValues(1)->GetData()[0], 45.0);
    EXPECT_EQ(model.m_slots[0].def, Level(15)) << "other sets keep their band";
    // A profile view's hint 32 is a cursor, never a band.
    CHistoryView other;
    // Index 3 is a valid sample of the ten, so the range is a plausible cursor; slot 1 must still
    // stay at band 30.
    CRange cursor(3, 3);
    view->OnUpdate(&other, 32, &cursor);
    EXPECT_EQ(model.m_slots[1].def.Band, 30);
    GetMainApp().WriteProfileString("Doc16", nullptr, nullptr, false, true);
}

} // namespace

// The unnamed namespace is closed here, but its names stay visible in the same translation unit,
// so the fixture and ProfileNode can be used as before.
TEST_F(ProfileViewTest, TheCursorIsTheCrossOverThePlotOnly)
{
    ProfileNode node;
    auto view = Open(*node.doc);
    ExpectTheCrossOnlyOverThePlot(*view);
}

TEST_F(ProfileViewTest, ADoubleClickForThePropertiesLeavesNoDragBehind)
{
    ProfileNode node;
    auto view = Open(*node.doc);
    ExpectNoDragAfterPropertiesByDoubleClick(*view);
}

TEST_F(ProfileViewTest, AModalWindowEndsADrag)
{
    ProfileNode node;
    auto view = Open(*node.doc);
    ExpectAModalWindowEndsADrag(*view);
}

TEST_F(ProfileViewTest, SettingUpTheGraphResetsTheLevelLabelStyle)
{
    ProfileNode node;
    auto view = Open(*node.doc);
    CDisplayDoc& doc = view->GetDisplayDoc();
    // Starts from a style other than 0, so that the 0 read afterwards can only come from the
    // set-up.
    doc.SetAxisStyle(2, 2);
    view->SetupGraph(-1, -1);
    EXPECT_EQ(doc.GetNumberStyle(2), 0);
}
