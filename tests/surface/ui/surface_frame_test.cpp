// A measured wall opened from the project tree: the three panes and their first split, clicks,
// drags and keys on the map, the spectrum's bars choosing the band, the "Axis" page left every way,
// the mapping worksheet read back by an independent reader and the mapping program's launch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMouseEvent>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QRadioButton>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QToolBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QPrinter>
#include <deque>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "app/main_app.h"
#include "app/version_info.h"
#include "app/report_document.h"
#include "app/ui/boxed_list.h"
#include "app/ui/main_frame.h"
#include "app/ui/print_pipeline.h"
#include "app/ui/print_selection.h"
#include "graph/data_set.h"
#include "graph/display_doc.h"
#include "graph/graph_spectrum.h"
#include "platform/archive.h"
#include "platform/byte_stream.h"
#include "platform/messages.h"
#include "platform/qt/app_printer.h"
#include "platform/qt/doc_template.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/measurement_info.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "project/view_settings.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/resources.h"
#include "project/ui/tree_ctrl_bar.h"
#include "project/ui/tree_ctrl_wnd.h"
#include "surface/intensity_spectrum.h"
#include "surface/surface_doc.h"
#include "surface/ui/surface_frame.h"
#include "views/ui/history_sheet.h"
#include "views/param_select_groups.h"
#include "views/ui/param_select.h"
#include "views/ui/spec_properties.h"
#include "views/ui/spectrum_view.h"
#include "views/profile_model.h"
#include "grid/engine/gx_style.h"
#include <fstream>
#include <sstream>
#include <utility>
#include "tests/support/private_mounts.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_for.h"
#include "tests/surface/surface_job_fixture.h"

using namespace surfacetest;
namespace fs = std::filesystem;

namespace {

// The graph archive makes an object of the class named (which must be a Base) and reads back the
// graph written to it.
template <class Base> std::unique_ptr<CGraph> MadeByNameAndReadBack(const char* name, const CGraph* graph)
{
    const platform::ArchiveClass* byName = platform::ArchiveClass::FromName(name);
    EXPECT_NE(byName, nullptr) << name;
    if (!byName)
        return nullptr;
    std::unique_ptr<platform::ArchiveObject> made(byName->CreateObject());
    EXPECT_NE(dynamic_cast<Base*>(made.get()), nullptr) << name;
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        ar.WriteObject(graph);
        ar.Flush();
    }
    platform::MemoryStream in(stream.ToString());
    platform::Archive ar(in, platform::Archive::load);
    return ar.ReadOwnedObject<CGraph>();
}

void Shot(QWidget& w, const QString& name)
{
    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        w.grab().save(QString("%1/%2.png").arg(shots, name));
}

// Sends a mouse event as the window system would.
void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QPoint Centre(const platform::Rect& r)
{
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

std::string Trimmed(const std::string& text)
{
    const std::size_t begin = text.find_first_not_of(' ');
    return begin == std::string::npos ? std::string()
                                      : text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// The grid cell of the table pane in the row (1 "Value", 2 "Time", 3 "Date") of the column showing
// the parameter; "<none>" without such a column.
std::string ValueCell(CSurfaceTextView& view, std::int32_t id, ROWCOL row = 1)
{
    CZRGXGridWnd& grid = view.GetGridWnd();
    for (ROWCOL c = 1; c <= grid.GetColCount() && c <= view.GetVisibleColumns().size(); ++c)
        if (const CParamDef* def = view.GetCells().ColumnDef(view.GetVisibleColumns()[c - 1]);
            def && def->ParamID == id)
            return Trimmed(grid.LookupStyleRowCol(row, c).GetValue());
    return "<none>";
}

// The parameter set the table pane lists for the job (the standard code 0 reads the ISO entry).
const std::vector<CParamDef> kTextColumns = {CParamDef(44), CParamDef(42), CParamDef(43),
                                             CParamDef(27), CParamDef(46), CParamDef(47, 2, 0, 2, -327),
                                             CParamDef(61), CParamDef(2)};

// Runs the steps in order while modal dialogs are up: each step looks at what is shown and answers
// true once it has done its part.
struct Script {
    std::deque<std::function<bool()>> steps;
    QTimer timer;
    void Start()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (!steps.empty() && steps.front()())
                steps.pop_front();
            if (steps.empty())
                timer.stop();
        });
        timer.start(20);
    }
};

// The print selection dialog's items with their checks; its OK is then clicked.
bool ReadAndConfirmPrintSelection(std::vector<std::string>& items)
{
    auto* dlg = dynamic_cast<CPrintSelection*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible())
        return false;
    if (auto* list = dynamic_cast<CBoxedList*>(dlg->GetDlgItem(1646)))
        for (int i = 0; i < list->count(); ++i) {
            int state = 0;
            list->GetCheck(i, state);
            items.push_back(list->item(i)->text().toStdString() + (state ? " [x]" : " [ ]"));
        }
    if (auto* ok = dynamic_cast<QPushButton*>(dlg->GetDlgItem(1)))
        ok->click();
    return true;
}

// The text of a PDF file as pdftotext reads it ("" when it cannot).
std::string PdfText(const fs::path& file)
{
    std::string out;
    if (FILE* pipe = ::popen(("pdftotext -layout '" + file.string() + "' - 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The context menu of a pane at a point, as the window system sends it.
void RightClick(QWidget* w, QPoint at)
{
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &e);
}

struct SurfaceFrame : ::testing::Test {
    testenv::KeepValue<decltype(CSurfaceView::s_runMenu)> keepMenu{CSurfaceView::s_runMenu};
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    fs::path startFolder = fs::current_path();
    CSurfaceDoc* doc = nullptr;
    CSubSurfaceDoc* wallNode = nullptr;
    WallJob* job = nullptr;
    CTopSurface* top = nullptr;

    void SetUp() override
    {
        app.WriteProfileString("General", nullptr, nullptr, false, true);
        app.WriteProfileString("Doc22", nullptr, nullptr, false, true);
        const std::vector<std::uint8_t> columns = WriteParamDefList(kTextColumns);
        app.WriteProfileBinary("Doc22", "ISO Text PDefs", columns.data(),
                               static_cast<std::uint32_t>(columns.size()), false, true);
        ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
        Main().resize(1200, 860);
        QApplication::processEvents();
        auto* site = new CZRViewCollection(app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket(),
                                           "Building", 307, 307);
        doc = new CSurfaceDoc(22, site, "Job", 783, 783);
        // The job built through the model: the top surface becomes the measurement's data.
        auto owned = std::make_unique<WallJob>();
        job = owned.get();
        top = job->top.get();
        // The quantities the measurement lists.
        for (std::int32_t id : {47, 48, 61})
            doc->GetInstrumentData()->AddParam(CParamDef(id), CParamDesc::pkTotal, CParamDesc::pskNumber);
        doc->GetInstrumentData()->AddData(CParamDef(41, 0, 0, 2, -327), CParamDesc::pkTotal,
                                          CParamDesc::pskDirectionNumber, std::move(job->top));
        m_job = std::move(owned);
        wallNode = new CSubSurfaceDoc(doc, job->wall, doc, "Wall");
    }
    void TearDown() override
    {
        CSurfaceView::s_runMenu = nullptr;
        CSurfaceView::s_makeBackend = nullptr;
        CHistorySheet::s_whileOpen = nullptr;
        Main().close();
        app.ExitInstance();
        fs::current_path(startFolder);
    }
    CMainFrame& Main() { return *app.GetMainFrame(); }
    CSurfaceSplitFrame* Open()
    {
        wallNode->Open();
        QApplication::processEvents();
        for (platform::DocumentView* v : doc->GetViews())
            if (auto* view = dynamic_cast<platform::View*>(v))
                if (auto* frame = dynamic_cast<CSurfaceSplitFrame*>(view->GetParentFrame())) {
                    frame->showMaximized();
                    QApplication::processEvents();
                    return frame;
                }
        return nullptr;
    }
    QPoint CellCentre(CSurfaceView* map, std::int32_t row, std::int32_t column)
    {
        return Centre(map->Graph().CellRect(map->Map().FindCell(column, row)));
    }
    std::unique_ptr<WallJob> m_job;
};

TEST_F(SurfaceFrame, OpensWithThreePanesAndFollowsTheSelectedSegment)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->m_pMap, nullptr);
    ASSERT_NE(frame->m_pSpectrum, nullptr);
    ASSERT_NE(frame->m_pText, nullptr);
    CSurfaceView* map = frame->m_pMap;
    EXPECT_EQ(map->Map().m_cells.size(), 8u);
    EXPECT_EQ(map->Map().DisplayedSurface(), job->wall);
    EXPECT_GT(map->width(), 100);
    EXPECT_GT(frame->m_pSpectrum->height(), 100);
    EXPECT_GT(frame->m_pText->width(), 100);
    // The proportions of the first split (4/10 of the height, half the width less 9) survive resizing.
    EXPECT_NEAR(double(frame->m_pMap->width()) / frame->m_pTop->width(), 0.5, 0.05);

    // A click on row 1, column 3 selects it; the spectrum and the table show that segment.
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 0, 2));
    QApplication::processEvents();
    EXPECT_EQ(top->GetCurrentSurface(), job->Segment(0, 2));
    EXPECT_EQ(frame->m_pSpectrum->Data().title, "Row: 1, Column: 3");
    EXPECT_EQ(ValueCell(*frame->m_pText, 42), "1");
    EXPECT_EQ(ValueCell(*frame->m_pText, 43), "3");

    // Keys walk the cursor: Up from row 1 reaches row 2 over the empty middle's column.
    map->setFocus();
    QTest::keyClick(map, Qt::Key_Left);
    QTest::keyClick(map, Qt::Key_Up);
    EXPECT_EQ(top->GetCurrentSurface(), job->Segment(2, 1)) << "the walk goes over the empty middle to row 3";

    // Ctrl+Down zooms out to the whole surface (it shows it already), Ctrl+Up in around the cursor.
    QTest::keyClick(map, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(map->Graph().m_nColCount, 3);
    EXPECT_EQ(map->Graph().m_nRowCount, 3);

    Main().resize(1400, 900);
    frame->showMaximized();
    QApplication::processEvents();
    Shot(*frame, "surface-frame");
    Shot(*map, "surface-map");
    Shot(*frame->m_pSpectrum, "surface-spectrum");
    Shot(*frame->m_pText, "surface-table");
}

TEST_F(SurfaceFrame, DraggingARectangleExcludesItsSegments)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    std::vector<SurfaceMenuItem> offered;
    CSurfaceView::s_runMenu = [&](const std::vector<SurfaceMenuItem>& items, QPoint) {
        offered = items;
        return 1; // "Exclude Segments"
    };
    const QPoint from = CellCentre(map, 0, 0), to = CellCentre(map, 2, 1);
    Mouse(map, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(map, QEvent::MouseMove, from + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(map->Graph().IsSelecting()) << "one pixel does not start a selection";
    Mouse(map, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(map->Graph().IsSelecting());
    EXPECT_EQ(top->GetCurrentSurface(), job->Segment(0, 0))
        << "the move that starts the selection keeps the cursor";
    // Further moves take the cursor (and the other panes with it) to the selection's end.
    Mouse(map, QEvent::MouseMove, to + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(top->GetCurrentSurface(), job->Segment(2, 1));
    Mouse(map, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[1].text, "Exclude Segments");
    int crossed = 0;
    for (const CSurfaceMap::Cell& c : map->Map().m_cells)
        crossed += c.excluded;
    EXPECT_EQ(crossed, 5) << "the empty middle is skipped";
    EXPECT_EQ(job->Segment(0, 2)->m_nStatus & 0x80, 0u);
    Shot(*map, "surface-map-excluded");

    // Insert includes the selected segment again.
    map->setFocus();
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 0, 0));
    QTest::keyClick(map, Qt::Key_Insert);
    EXPECT_EQ(job->Segment(0, 0)->m_nStatus & 0x80, 0u);
    // A key pressed while the button is held in the map waits: Delete then does nothing.
    QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 0, 0));
    QTest::keyClick(map, Qt::Key_Delete);
    EXPECT_EQ(job->Segment(0, 0)->m_nStatus & 0x80, 0u);
    QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 0, 0));
    QTest::keyClick(map, Qt::Key_Delete);
    EXPECT_NE(job->Segment(0, 0)->m_nStatus & 0x80, 0u);
}

// Unzoom is kept with the surface like every other window: a later rebuild of the map (here by
// excluding a segment) does not bring the earlier zoom back.
TEST_F(SurfaceFrame, AnUnzoomedMapStaysWholeWhenItIsRebuilt)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    CSurfaceView::s_runMenu = [](const std::vector<SurfaceMenuItem>&, QPoint) { return 0; }; // "&Zoom range"
    const QPoint from = CellCentre(map, 0, 0), to = CellCentre(map, 0, 1);
    Mouse(map, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(map, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(map, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(map->Graph().m_nColCount, 2);
    ASSERT_EQ(map->Graph().m_nRowCount, 1);
    map->OnCmdMsg(CSurfaceView::ID_UNZOOM, platform::CN_COMMAND, nullptr);
    EXPECT_EQ(map->Graph().m_nColCount, 3);
    EXPECT_EQ(map->Graph().m_nRowCount, 3);
    QTest::keyClick(map, Qt::Key_Delete);
    EXPECT_NE(job->Segment(0, 0)->m_nStatus & 0x80, 0u);
    EXPECT_EQ(map->Graph().m_nColCount, 3);
    EXPECT_EQ(map->Graph().m_nRowCount, 3);
}

TEST_F(SurfaceFrame, ShiftArrowsSelectScrollBarsMoveTheWindowAndTabChangesPane)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    EXPECT_FALSE(map->HorizontalBar()->isVisible()) << "the whole surface needs no bars";
    EXPECT_FALSE(map->VerticalBar()->isVisible());
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 0, 0));

    // Shift held over two moves selects the rectangle of both ends; letting Shift go offers it.
    std::vector<SurfaceMenuItem> offered;
    CSurfaceView::s_runMenu = [&](const std::vector<SurfaceMenuItem>& items, QPoint) {
        offered = items;
        return 0; // "&Zoom range"
    };
    // The keys as a keyboard sends them while Shift is held down.
    auto key = [&](QEvent::Type type, int code, Qt::KeyboardModifiers modifiers) {
        QKeyEvent e(type, code, modifiers);
        QApplication::sendEvent(map, &e);
    };
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    for (int arrow : {Qt::Key_Right, Qt::Key_Up}) { // Up goes over the empty middle to row 3
        key(QEvent::KeyPress, arrow, Qt::ShiftModifier);
        key(QEvent::KeyRelease, arrow, Qt::ShiftModifier);
    }
    EXPECT_TRUE(offered.empty()) << "nothing is offered while Shift is held";
    key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[1].text, "Exclude Segments");
    EXPECT_EQ(map->Map().m_nSelFirstCol, 0);
    EXPECT_EQ(map->Map().m_nSelLastCol, 1);
    EXPECT_EQ(map->Map().m_nSelFirstRow, 0);
    EXPECT_EQ(map->Map().m_nSelLastRow, 2);
    EXPECT_EQ(map->Graph().m_nColCount, 2) << "zoomed to the range";
    EXPECT_EQ(map->Graph().m_nRowCount, 3);
    // Shift pressed and let go without a move offers nothing.
    offered.clear();
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_TRUE(offered.empty());

    // The zoomed window gets a horizontal bar only; its arrow moves the window one column.
    QApplication::processEvents();
    QScrollBar* bar = map->HorizontalBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_FALSE(map->VerticalBar()->isVisible());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 1);
    EXPECT_EQ(bar->value(), 0);
    Shot(*map, "surface-map-scrollbar");
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 4, bar->height() / 2));
    EXPECT_EQ(map->Graph().m_nFirstCol, 1);
    EXPECT_EQ(job->wall->m_zoom[2], 1) << "the scrolled window is kept with the surface";
    EXPECT_EQ(job->wall->m_zoom[3], 2);
    // The cursor walking out of the window brings it back, and the bar follows.
    QTest::keyClick(map, Qt::Key_Left);
    EXPECT_EQ(top->GetCurrentSurface(), job->Segment(2, 0));
    EXPECT_EQ(map->Graph().m_nFirstCol, 0);
    EXPECT_EQ(bar->value(), 0);

    // Tab hands the focus round the shown panes back to the map.
    std::vector<platform::View*> visited;
    QWidget* at = map;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(at, Qt::Key_Tab);
        platform::View* active = frame->GetActiveView();
        ASSERT_NE(active, nullptr);
        visited.push_back(active);
        at = active;
    }
    EXPECT_EQ(visited.back(), map);
    EXPECT_NE(std::find(visited.begin(), visited.end(), frame->m_pText), visited.end());
    EXPECT_NE(std::find(visited.begin(), visited.end(), frame->m_pSpectrum), visited.end());
    // A hidden pane is passed over.
    frame->OnToggleText();
    QApplication::processEvents();
    QTest::keyClick(map, Qt::Key_Tab);
    EXPECT_EQ(frame->GetActiveView(), frame->m_pSpectrum);

    // Ctrl+Down (the zoom-out command) widens the map's window to the whole surface again.
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 2, 0));
    ASSERT_EQ(frame->GetActiveView(), map);
    QTest::keyClick(map, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(map->Graph().m_nColCount, 3);
    EXPECT_FALSE(map->HorizontalBar()->isVisible());
}

// A click in the bar beside the thumb moves the window by its width less a line (a tenth of it): of
// thirty columns ten are shown, and a page moves nine while the thumb still shows ten.
TEST_F(SurfaceFrame, APageClickMovesTheWindowByItsWidthLessALine)
{
    for (std::int32_t column = 3; column < 30; ++column)
        AddMeasuredSegment(*job->wall, 0, column, 60.0);
    job->wall->m_zoom = {0, 2, 0, 9};
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    QApplication::processEvents();
    ASSERT_EQ(map->Graph().m_nColCount, 10);
    QScrollBar* bar = map->HorizontalBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->pageStep(), 10) << "the thumb shows the window";
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    EXPECT_EQ(map->Graph().m_nFirstCol, 9);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 4, bar->height() / 2));
    EXPECT_EQ(map->Graph().m_nFirstCol, 10) << "a line is one column";
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 8, bar->height() / 2));
    EXPECT_EQ(map->Graph().m_nFirstCol, 1);
}

TEST_F(SurfaceFrame, PanesAreToggledButNeverAllHidden)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    auto state = [&](unsigned id) {
        platform::CmdUI ui(id);
        EXPECT_TRUE(frame->OnCmdMsg(id, platform::CN_UPDATE_COMMAND_UI, &ui));
        return std::make_pair(ui.m_bEnabled, ui.m_nCheck);
    };
    auto run = [&](unsigned id) { frame->OnCmdMsg(id, platform::CN_COMMAND, nullptr); };
    EXPECT_FALSE(state(CSurfaceSplitFrame::ID_TOGGLE_PROFILE).first);
    EXPECT_EQ(state(CSurfaceSplitFrame::ID_TOGGLE_SURFACE), std::make_pair(true, 1));
    const int mapWidth = frame->m_pMap->width();
    run(CSurfaceSplitFrame::ID_TOGGLE_TEXT);
    run(CSurfaceSplitFrame::ID_TOGGLE_SPECTRUM);
    QApplication::processEvents();
    EXPECT_FALSE(frame->m_pText->isVisible());
    EXPECT_FALSE(frame->m_pSpectrum->isVisible());
    EXPECT_FALSE(state(CSurfaceSplitFrame::ID_TOGGLE_SURFACE).first) << "the map is the only pane shown";
    run(CSurfaceSplitFrame::ID_TOGGLE_SURFACE);
    EXPECT_TRUE(frame->m_pMap->isVisible());
    // Showing the text again gives the map its former width.
    run(CSurfaceSplitFrame::ID_TOGGLE_TEXT);
    run(CSurfaceSplitFrame::ID_TOGGLE_SPECTRUM);
    QApplication::processEvents();
    EXPECT_TRUE(frame->m_pText->isVisible());
    EXPECT_NEAR(frame->m_pMap->width(), mapWidth, 2);

    // The document keeps the layout: a frame opened again shows the panes as they were left.
    run(CSurfaceSplitFrame::ID_TOGGLE_TEXT);
    frame->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(doc->GetSplitPosition().m_bUnset);
    EXPECT_EQ(doc->GetSplitPosition().m_paneFlags[1], 0);
    EXPECT_TRUE(doc->GetViews().empty()) << "the closed frame let go of the document";
    frame = Open();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->m_pText->isVisible());
    EXPECT_TRUE(frame->m_pMap->isVisible());
    EXPECT_TRUE(frame->m_pSpectrum->isVisible());
}

// The layout goes to the document when the frame closes, not at each toggle: the row of the map and
// the text hidden is kept as a height share of nothing, and the frame opened again shows the spectrum
// alone.
TEST_F(SurfaceFrame, ALayoutOfTheSpectrumAloneIsKeptAtClosingAndReopensSo)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    frame->show();
    QApplication::processEvents();
    frame->OnCmdMsg(CSurfaceSplitFrame::ID_TOGGLE_SURFACE, platform::CN_COMMAND, nullptr);
    frame->OnCmdMsg(CSurfaceSplitFrame::ID_TOGGLE_TEXT, platform::CN_COMMAND, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(doc->GetSplitPosition().m_bUnset, 1);
    frame->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const CSplitPosition& saved = doc->GetSplitPosition();
    EXPECT_EQ(saved.m_bUnset, 0);
    EXPECT_EQ(saved.m_topFraction, 0.0);
    EXPECT_EQ(std::vector<int>(saved.m_paneFlags, saved.m_paneFlags + 3), (std::vector<int>{0, 0, 1}));
    frame = Open();
    ASSERT_NE(frame, nullptr);
    frame->show();
    QApplication::processEvents();
    EXPECT_FALSE(frame->m_pMap->isVisible());
    EXPECT_FALSE(frame->m_pText->isVisible());
    EXPECT_TRUE(frame->m_pSpectrum->isVisible());
    // The map shown again takes the first split's share, not a row of nothing.
    frame->OnCmdMsg(CSurfaceSplitFrame::ID_TOGGLE_SURFACE, platform::CN_COMMAND, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(frame->m_pMap->isVisible());
    EXPECT_GT(frame->m_pMap->height(), 20);
}

// A frame made as opening the node makes it, and shown before it is activated: with a layout kept
// with the document, a size change leaves the top row and the map column as they were made until the
// frame's placement is applied, then they are the kept shares of the frame; without one the panes
// follow size changes from the start.
TEST_F(SurfaceFrame, AKeptLayoutWaitsForTheFramesPlacement)
{
    platform::MultiDocTemplate* tmpl = platform::MultiDocTemplate::ForObject(*doc);
    ASSERT_NE(tmpl, nullptr);
    for (bool kept : {true, false}) {
        CSplitPosition& saved = doc->GetSplitPosition();
        saved.m_bUnset = kept ? 0 : 1;
        saved.m_topFraction = 0.25;
        saved.m_sideFraction = 0.75;
        saved.m_paneFlags[0] = saved.m_paneFlags[1] = saved.m_paneFlags[2] = 1;
        auto* frame = dynamic_cast<CSurfaceSplitFrame*>(tmpl->CreateNewFrame(doc));
        ASSERT_NE(frame, nullptr);
        auto* row = qobject_cast<QSplitter*>(frame->m_pMap->parentWidget());
        ASSERT_NE(row, nullptr);
        auto shares = [&] {
            return std::make_pair(double(frame->m_pOuter->sizes().value(0)) / frame->m_pOuter->height(),
                                  double(row->sizes().value(0)) / row->width());
        };
        frame->show();
        QApplication::processEvents();
        const int top = frame->m_pOuter->sizes().value(0), map = row->sizes().value(0);
        const auto made = shares();
        if (kept) {
            EXPECT_NEAR(made.first, 0.25, 0.02);
            EXPECT_NEAR(made.second, 0.75, 0.02);
        }
        frame->resize(frame->size() + QSize(300, 200));
        QApplication::processEvents();
        if (kept) {
            EXPECT_EQ(frame->m_pOuter->sizes().value(0), top) << "the top row waits for the placement";
            EXPECT_EQ(row->sizes().value(0), map) << "the map column waits for the placement";
        } else {
            EXPECT_NEAR(shares().first, made.first, 0.02) << "the top row follows the frame";
            EXPECT_NEAR(shares().second, made.second, 0.02) << "the map column follows the frame";
        }
        tmpl->InitialUpdateFrame(frame, doc, true);
        frame->resize(frame->size() - QSize(100, 100));
        QApplication::processEvents();
        EXPECT_NEAR(shares().first, made.first, 0.02) << kept;
        EXPECT_NEAR(shares().second, made.second, 0.02) << kept;
        frame->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The surface's frame is one of the split frames: whoever asks a split frame to record its layout, or
// for its split position, reaches the surface's own.
TEST_F(SurfaceFrame, ItsFrameIsASplitFrameRecordingTheSurfacesLayout)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    auto* split = dynamic_cast<CBaseSplitFrame*>(frame);
    ASSERT_NE(split, nullptr);
    // The table's column shut, then the layout recorded as after a bar drag.
    auto* row = qobject_cast<QSplitter*>(frame->m_pText->parentWidget());
    ASSERT_NE(row, nullptr);
    row->setSizes({row->width(), 0});
    QApplication::processEvents();
    split->RecalcLayout(false);
    EXPECT_FALSE(frame->m_pText->isVisible());
    EXPECT_EQ(doc->GetSplitPosition().m_bUnset, 1) << "the document gets the layout when the frame closes";

    CSplitPosition position;
    position.m_bUnset = 1;
    split->GetSplitPosition(position);
    EXPECT_EQ(position.m_bUnset, 0);
    EXPECT_EQ(position.m_paneFlags[0], 1);
    EXPECT_EQ(position.m_paneFlags[1], 0);
    EXPECT_EQ(position.m_paneFlags[2], 1);
    EXPECT_NEAR(position.m_topFraction, double(frame->m_pTop->height()) / frame->m_pOuter->height(), 0.02);
}

// A bar dragged with the mouse until a pane is shut: the pane counts as hidden (its command's check
// on the toolbar and in the View menu goes off, the layout keeps it so), the active view moves to a
// pane that shows, and the pane's command shows it again at its former size and makes it active.
TEST_F(SurfaceFrame, APaneDraggedShutIsHiddenAndItsCommandShowsItAgain)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    Main().show();
    QApplication::processEvents();
    auto checks = [&](unsigned id) {
        Main().UpdateToolBar();
        std::vector<bool> checked;
        for (QAction* action : Main().ActionsFor(id)) {
            for (QObject* owner : action->associatedObjects())
                if (auto* menu = qobject_cast<QMenu*>(owner))
                    Main().UpdateMenu(menu);
            checked.push_back(action->isChecked());
        }
        return checked;
    };
    // Drags the bar before the pane (index 1 of its splitter) to the given point of the splitter.
    auto drag = [&](QSplitter* splitter, QPoint to) {
        QSplitterHandle* bar = splitter->handle(1);
        ASSERT_NE(bar, nullptr);
        const QPoint from = bar->rect().center();
        Mouse(bar, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        const QPoint target = bar->mapFromGlobal(splitter->mapToGlobal(to));
        for (int step = 1; step <= 4; ++step)
            Mouse(bar, QEvent::MouseMove, from + (target - from) * step / 4, Qt::NoButton, Qt::LeftButton);
        Mouse(bar, QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    };
    using F = CSurfaceSplitFrame;
    const std::vector<bool> on(Main().ActionsFor(F::ID_TOGGLE_SURFACE).size(), true);
    const std::vector<bool> off(on.size(), false);
    ASSERT_FALSE(on.empty());
    EXPECT_EQ(checks(F::ID_TOGGLE_SURFACE), on);
    frame->SetActiveView(frame->m_pMap);
    auto* row = qobject_cast<QSplitter*>(frame->m_pMap->parentWidget());
    ASSERT_NE(row, nullptr);
    const int mapWidth = frame->m_pMap->width();

    // The map dragged shut to the left.
    drag(row, QPoint(0, row->height() / 2));
    EXPECT_FALSE(frame->m_bMapShown);
    EXPECT_FALSE(frame->m_pMap->isVisible());
    EXPECT_EQ(checks(F::ID_TOGGLE_SURFACE), off);
    EXPECT_EQ(frame->GetActiveView(), frame->m_pText) << "the text is the first pane that shows";
    Shot(*frame, "surface-map-dragged-shut");
    // Its command shows it again at the width it had, and makes it the active view.
    frame->OnCmdMsg(F::ID_TOGGLE_SURFACE, platform::CN_COMMAND, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(frame->m_pMap->isVisible());
    EXPECT_NEAR(frame->m_pMap->width(), mapWidth, 3);
    EXPECT_EQ(checks(F::ID_TOGGLE_SURFACE), on);
    EXPECT_EQ(frame->GetActiveView(), frame->m_pMap);

    // The spectrum dragged shut downwards: its flag and check go, the map stays active.
    frame->SetActiveView(frame->m_pSpectrum);
    drag(frame->m_pOuter, QPoint(frame->m_pOuter->width() / 2, frame->m_pOuter->height()));
    EXPECT_FALSE(frame->m_bSpectrumShown);
    EXPECT_FALSE(frame->m_pSpectrum->isVisible());
    EXPECT_EQ(checks(F::ID_TOGGLE_SPECTRUM),
              std::vector<bool>(Main().ActionsFor(F::ID_TOGGLE_SPECTRUM).size(), false));
    EXPECT_EQ(frame->GetActiveView(), frame->m_pMap);
    frame->OnCmdMsg(F::ID_TOGGLE_SPECTRUM, platform::CN_COMMAND, nullptr);
    QApplication::processEvents();
    EXPECT_GT(frame->m_pSpectrum->height(), 20);
    EXPECT_EQ(frame->GetActiveView(), frame->m_pSpectrum);

    // Text off and on again: the text shows and is the active view.
    frame->SetActiveView(frame->m_pMap);
    frame->OnCmdMsg(F::ID_TOGGLE_TEXT, platform::CN_COMMAND, nullptr);
    EXPECT_EQ(frame->GetActiveView(), frame->m_pMap);
    frame->OnCmdMsg(F::ID_TOGGLE_TEXT, platform::CN_COMMAND, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(frame->m_pText->isVisible());
    EXPECT_EQ(frame->GetActiveView(), frame->m_pText);

    // The top row dragged shut upwards hides the map and the text; the layout is kept so.
    drag(frame->m_pOuter, QPoint(frame->m_pOuter->width() / 2, 0));
    EXPECT_FALSE(frame->m_bMapShown);
    EXPECT_FALSE(frame->m_bTextShown);
    EXPECT_EQ(frame->GetActiveView(), frame->m_pSpectrum);
    EXPECT_EQ(checks(F::ID_TOGGLE_SURFACE), off);
    Shot(*frame, "surface-top-dragged-shut");
    frame->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(doc->GetSplitPosition().m_paneFlags[0], 0);
    EXPECT_EQ(doc->GetSplitPosition().m_paneFlags[1], 0);
    EXPECT_EQ(doc->GetSplitPosition().m_paneFlags[2], 1);
}

TEST_F(SurfaceFrame, SavedSpectrumCursorChoosesTheBandOnOpening)
{
    // The cursor saved on the linear total (band count + 2) shows the linear totals.
    auto record = std::make_unique<CViewSettings>("CSurfaceSpectrumView");
    record->m_values = {0, 5, 0, -1, -1};
    doc->GetViewSettings().push_back(std::move(record));
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->m_pMap->Map().m_nBandChoice, 101);
    EXPECT_EQ(frame->m_pText->BandChoice(), 101);
    EXPECT_EQ(frame->m_pSpectrum->Graph().GetCursorBar(), 5);
    // Moving the cursor is remembered with the document.
    frame->m_pSpectrum->SetCursorBar(1);
    EXPECT_EQ(doc->GetViewSettings().back()->m_values[1], 1);
    EXPECT_EQ(frame->m_pMap->Map().m_nBandChoice, 30);
}

// The spectrum pane's band below the graph: one legend box per data set, named and ticked, which
// hides and shows its set; the read-out of the cursor bar names the sets. The graph itself draws no
// names of the data sets on screen.
TEST_F(SurfaceFrame, SpectrumLegendBoxesShowAndHideTheirSets)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceSpectrumView* spectrum = frame->m_pSpectrum;
    const SurfaceSpectrumData& data = spectrum->Data();
    ASSERT_GE(data.sets.size(), 2u);
    for (int i = 0; i < 4; ++i) {
        QCheckBox* box = spectrum->GetLegendBox(i);
        if (static_cast<std::size_t>(i) < data.sets.size()) {
            EXPECT_EQ(box->text().toStdString(), data.sets[static_cast<std::size_t>(i)].title);
            EXPECT_TRUE(box->isEnabled() && box->isChecked()) << i;
            EXPECT_GE(box->geometry().top(), spectrum->GraphRect().bottom) << "below the graph";
        } else {
            EXPECT_FALSE(box->isEnabled()) << i;
            EXPECT_TRUE(box->text().isEmpty()) << i;
        }
    }
    // The line of the second set in its colour, before and after its box is clicked twice.
    const std::uint32_t c = data.sets[1].color;
    const QColor lineColour(platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c));
    auto lineDrawn = [&] {
        const QImage image = spectrum->grab().toImage();
        const platform::Rect plot = spectrum->Graph().m_plot;
        for (int y = plot.top + 1; y < plot.bottom; ++y)
            for (int x = plot.left + 1; x < plot.right; ++x)
                if (image.pixelColor(x, y) == lineColour)
                    return true;
        return false;
    };
    EXPECT_TRUE(lineDrawn());
    QCheckBox* second = spectrum->GetLegendBox(1);
    QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(8, second->height() / 2));
    EXPECT_FALSE(second->isChecked());
    EXPECT_FALSE(data.sets[1].shown);
    EXPECT_FALSE(lineDrawn());
    Shot(*spectrum, "surface-spectrum-line-hidden");
    // The shown flag is kept when the spectrum is built again (another segment chosen).
    spectrum->Rebuild();
    EXPECT_FALSE(spectrum->GetLegendBox(1)->isChecked());
    EXPECT_FALSE(spectrum->Data().sets[1].shown);
    QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(8, second->height() / 2));
    EXPECT_TRUE(spectrum->Data().sets[1].shown);
    EXPECT_TRUE(lineDrawn());
    // The read-out follows the cursor and names every set.
    spectrum->grab();
    const std::string readout = spectrum->GetReadoutLabel()->text().toStdString();
    EXPECT_EQ(readout, [&] {
        std::string text;
        spectrum->Graph().GetReadOutText(text);
        return text;
    }());
    EXPECT_EQ(readout.rfind("Cursor:", 0), 0u) << readout;
    // A click on the band moves no cursor.
    const std::int32_t cursor = spectrum->Graph().GetCursorBar();
    const QPoint onBand(spectrum->Graph().m_plot.left + 2, spectrum->height() - 2);
    QTest::mouseClick(spectrum, Qt::LeftButton, Qt::NoModifier, onBand);
    EXPECT_EQ(spectrum->Graph().GetCursorBar(), cursor);
    Shot(*spectrum, "surface-spectrum-band");
}

// The map pane's band: the cursor cell's read-out ("Row: r Column: c" and the quantities) and one
// legend box per quantity the measurement holds, which hides and shows that quantity's texts.
TEST_F(SurfaceFrame, MapLegendBoxesShowAndHideTheirQuantities)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* view = frame->m_pMap;
    CSurfaceMap& map = view->Map();
    ASSERT_TRUE(map.m_bPresent[0]);
    int present = 0;
    for (int i = 0; i < 4; ++i) {
        QCheckBox* box = view->GetLegendBox(i);
        const SurfaceLegendItem& item = map.m_items[static_cast<std::size_t>(i)];
        const bool held = map.m_bPresent[static_cast<std::size_t>(i)];
        EXPECT_EQ(box->isEnabled(), held) << i;
        EXPECT_EQ(box->text().toStdString(), held ? item.def.GetName() : std::string()) << i;
        present += held;
        if (held) {
            EXPECT_TRUE(box->isChecked()) << i;
            EXPECT_GE(box->geometry().top(), view->GraphRect().bottom) << "below the map";
        }
    }
    ASSERT_GE(present, 1);
    const std::uint32_t c = map.m_items[0].color;
    const QColor colour(platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c));
    auto drawnInColour = [&] {
        const QImage image = view->grab().toImage();
        const platform::Rect graph = view->GraphRect();
        for (int y = 0; y < graph.bottom; ++y)
            for (int x = 0; x < graph.right; ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(drawnInColour());
    QCheckBox* first = view->GetLegendBox(0);
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(8, first->height() / 2));
    EXPECT_FALSE(map.m_items[0].bShown);
    EXPECT_FALSE(drawnInColour()) << "the first quantity's texts are gone";
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(8, first->height() / 2));
    EXPECT_TRUE(map.m_items[0].bShown);
    EXPECT_TRUE(drawnInColour());
    // The read-out of the selected cell.
    view->grab();
    const std::string readout = view->GetReadoutLabel()->text().toStdString();
    std::string expected;
    view->Graph().GetReadOutText(expected);
    EXPECT_EQ(readout, expected);
    EXPECT_EQ(readout.rfind("Row: ", 0), 0u) << readout;
    EXPECT_NE(readout.find(map.m_items[0].def.GetName() + "="), std::string::npos) << readout;
    Shot(*view, "surface-map-band");
}

TEST_F(SurfaceFrame, CellsWithSegmentsOpenTheirTreeNode)
{
    // Row 2, column 1 is divided into two segments of its own.
    CSurface* divided = job->Segment(1, 0);
    AddMeasuredSegment(*divided, 0, 0, 50.0);
    AddMeasuredSegment(*divided, 0, 1, 51.0);
    auto* dividedNode = new CSubSurfaceDoc(doc, divided, wallNode, "s21");
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    ASSERT_TRUE(map->Map().m_cells[static_cast<std::size_t>(map->Map().FindCell(0, 1))].open);
    Shot(*map, "surface-map-divided");
    // A plain segment's double click is the base view's: the properties, on the "Legend" page.
    int legendPage = -1;
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
        legendPage = sheet.GetActiveIndex();
        sheet.Button(platform::IDCANCEL)->click();
    };
    QTest::mouseDClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 0, 0));
    CHistorySheet::s_whileOpen = nullptr;
    EXPECT_EQ(legendPage, 1);
    EXPECT_EQ(map->Map().DisplayedSurface(), job->wall);
    QTest::mouseDClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 1, 0));
    QApplication::processEvents();
    EXPECT_EQ(map->Map().DisplayedSurface(), divided);
    EXPECT_EQ(map->Map().m_cells.size(), 2u);
    (void)dividedNode;
    // Page Up goes back to the wall, Enter on the divided cell down again.
    map->setFocus();
    QTest::keyClick(map, Qt::Key_PageUp);
    QApplication::processEvents();
    EXPECT_EQ(map->Map().DisplayedSurface(), job->wall);
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 1, 0));
    QTest::keyClick(map, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(map->Map().DisplayedSurface(), divided);
}

TEST_F(SurfaceFrame, SurfaceDownAndUpOpenTheTreeNodesAtAnyDepth)
{
    // Wall > s21 > s211: the node of a segment of a segment hangs two levels below the wall's node.
    CSurface* divided = job->Segment(1, 0);
    AddMeasuredSegment(*divided, 0, 0, 50.0);
    CSurface* deeper = AddMeasuredSegment(*divided, 0, 1, 51.0);
    AddMeasuredSegment(*deeper, 0, 0, 52.0);
    AddMeasuredSegment(*deeper, 1, 0, 53.0);
    auto* dividedNode = new CSubSurfaceDoc(doc, divided, wallNode, "s21");
    auto* deeperNode = new CSubSurfaceDoc(doc, deeper, dividedNode, "s211");
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    map->setFocus();
    // Each step opens the surface's own node, which names the document after it.
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 1, 0));
    QTest::keyClick(map, Qt::Key_PageDown);
    QApplication::processEvents();
    EXPECT_EQ(map->Map().DisplayedSurface(), divided);
    EXPECT_EQ(doc->GetTitle(), dividedNode->GetTitle());
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 0, 1));
    QTest::keyClick(map, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(map->Map().DisplayedSurface(), deeper);
    EXPECT_EQ(doc->GetTitle(), deeperNode->GetTitle());
    // A plain segment has nothing below it.
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 1, 0));
    QTest::keyClick(map, Qt::Key_PageDown);
    QApplication::processEvents();
    EXPECT_EQ(map->Map().DisplayedSurface(), deeper);
    // Up through the nodes again, and from the wall to the document itself.
    QTest::keyClick(map, Qt::Key_PageUp);
    QApplication::processEvents();
    EXPECT_EQ(map->Map().DisplayedSurface(), divided);
    EXPECT_EQ(doc->GetTitle(), dividedNode->GetTitle());
    QTest::keyClick(map, Qt::Key_PageUp);
    QApplication::processEvents();
    EXPECT_EQ(map->Map().DisplayedSurface(), job->wall);
    EXPECT_EQ(doc->GetTitle(), wallNode->GetTitle());
    QTest::keyClick(map, Qt::Key_PageUp);
    QApplication::processEvents();
    EXPECT_EQ(map->Map().DisplayedSurface(), top);
    EXPECT_EQ(doc->GetTitle(), doc->GetName());
}

// The spectrum pane draws through its display document's graph, a spectrum graph of the surface kind
// that the graph archive creates by its class name and reads back: the display document holds the
// pane's data sets, the graph its status words and the measurement.
TEST_F(SurfaceFrame, TheSpectrumPaneDrawsThroughItsDisplayDocumentsGraph)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceSpectrumView* spectrum = frame->m_pSpectrum;
    const SurfaceSpectrumData& data = spectrum->Data();
    ASSERT_TRUE(data.HasBars());
    CDisplayDoc& display = spectrum->GetDisplayDoc();
    CGraph* graph = display.GetGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph, &spectrum->Graph());
    EXPECT_TRUE(graph->IsKindOf(ARCHIVE_CLASS(CGraphSurfaceSpectrum)));
    EXPECT_TRUE(graph->IsKindOf(ARCHIVE_CLASS(CGraphSpectrum)));
    EXPECT_EQ(spectrum->GetSpectrumGraph(), graph);
    std::string name;
    graph->GetName(name);
    EXPECT_EQ(name, "Spectrum");
    EXPECT_EQ(graph->GetMargins().top, CGraphHistory::kDialogFrame + 49);
    EXPECT_EQ(display.GetDataItems().size(), data.sets.size());
    ASSERT_FALSE(display.GetDataItems().empty());
    EXPECT_EQ(display.GetActiveData(), display.GetDataItems().front());
    EXPECT_EQ(spectrum->Graph().m_status.size(), data.status.size());
    EXPECT_EQ(spectrum->Graph().m_pMeasurement, doc->GetInstrumentData());

    // The bars are painted through it.
    spectrum->Graph().m_nBarsDrawn = 0;
    const QImage shown = spectrum->grab().toImage();
    EXPECT_GT(spectrum->Graph().m_nBarsDrawn, 0);
    const platform::Rect plot = spectrum->Graph().m_plot;
    const QColor first = QColor::fromRgb(static_cast<QRgb>(0xFF000000u | ((data.sets[0].color & 0xFF) << 16) |
                                                           (data.sets[0].color & 0xFF00) |
                                                           ((data.sets[0].color >> 16) & 0xFF)));
    bool barColour = false;
    for (int x = plot.left; x < plot.right && !barColour; ++x)
        barColour = shown.pixelColor(x, plot.bottom - 2) == first;
    EXPECT_TRUE(barColour) << "the first set's bars";

    // Created by its class name and read back from the graph archive.
    const std::unique_ptr<CGraph> back =
        MadeByNameAndReadBack<CGraphSpectrum>("CGraphSurfaceSpectrum", graph);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsKindOf(ARCHIVE_CLASS(CGraphSurfaceSpectrum)));
    EXPECT_EQ(back->GetMargins().top, CGraphHistory::kDialogFrame + 49);
    EXPECT_TRUE(dynamic_cast<CGraphSurfaceSpectrum&>(*back).m_status.empty())
        << "nothing of its own is stored";
}

// The map pane draws through its display document's graph, a history graph of the surface kind that
// the graph archive creates by its class name and reads back without anything of its own; the view
// gives it the map's column and row range, and paints and takes clicks through it.
TEST_F(SurfaceFrame, TheMapPaneDrawsThroughItsDisplayDocumentsGraph)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    CGraph* graph = map->GetDisplayDoc().GetGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph, &map->Graph());
    EXPECT_EQ(map->GetGraph(), graph);
    EXPECT_TRUE(graph->IsKindOf(ARCHIVE_CLASS(CGraphSurface)));
    EXPECT_TRUE(graph->IsKindOf(ARCHIVE_CLASS(CGraphHistory)));
    std::string name;
    graph->GetName(name);
    EXPECT_EQ(name, "Surface");
    EXPECT_EQ(graph->GetMargins().top, CGraphHistory::kDialogFrame + 14);

    // The column range is the history's data range; the rows are the graph's own.
    const CSurfaceMap& cells = map->Map();
    CGraphSurface& surface = map->Graph();
    EXPECT_EQ(surface.GetCells(), &cells);
    EXPECT_EQ(surface.GetFirstDataIndex(), cells.m_nMinCol);
    EXPECT_EQ(surface.GetLastDataIndex(), cells.m_nMaxCol);
    EXPECT_EQ(surface.GetFirstRow(), cells.m_nMinRow);
    EXPECT_EQ(surface.GetLastRow(), cells.m_nMaxRow);
    CGraphSurface other(&map->GetDisplayDoc());
    other.SetGridRange(0, 5, 0, 3);
    EXPECT_EQ(other.GetFirstDataIndex(), 0);
    EXPECT_EQ(other.GetLastDataIndex(), 5);
    other.Unzoom();
    EXPECT_EQ(other.m_nColCount, 6);
    EXPECT_EQ(other.m_nRowCount, 4);

    // Painted through it: the cells take their size from the pane.
    surface.m_cell = SurfaceCellLayout{};
    map->grab();
    EXPECT_GT(surface.m_cell.width, 1);
    EXPECT_FALSE(surface.GetPlotRect().IsEmpty());
    // A press on a cell makes it the graph's anchor and the cursor.
    const std::int32_t cell = cells.FindCell(2, 0);
    ASSERT_GE(cell, 0);
    const QPoint at = CellCentre(map, 0, 2);
    EXPECT_EQ(surface.CellFromPoint(at.x(), at.y()), cell);
    Mouse(map, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(surface.GetAnchor(), cell);
    Mouse(map, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(cells.m_nSelectedCell, cell);
    EXPECT_EQ(top->GetCurrentSurface(), job->Segment(0, 2));
    std::string readOut;
    surface.GetReadOutText(readOut);
    EXPECT_EQ(readOut.rfind("Row: 1 Column: 3", 0), 0u) << readOut;
    // Keys walk, select and zoom through it; only the map's own bars ever show.
    int menus = 0;
    CSurfaceView::s_runMenu = [&](const std::vector<SurfaceMenuItem>&, QPoint) {
        ++menus;
        return -1;
    };
    map->setFocus();
    QTest::keyClick(map, Qt::Key_Left);
    QTest::keyClick(map, Qt::Key_Up);
    QTest::keyClick(map, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(map, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(menus, 1) << "Shift+Right selects two cells";
    map->grab();
    for (QScrollBar* bar : map->findChildren<QScrollBar*>())
        if (bar->isVisible()) {
            EXPECT_TRUE(bar == map->HorizontalBar() || bar == map->VerticalBar());
        }

    // Created by its class name and read back from the graph archive.
    const std::unique_ptr<CGraph> back = MadeByNameAndReadBack<CGraphHistory>("CGraphSurface", graph);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsKindOf(ARCHIVE_CLASS(CGraphSurface)));
    EXPECT_EQ(back->GetMargins().top, CGraphHistory::kDialogFrame + 14);
    const auto& read = dynamic_cast<CGraphSurface&>(*back);
    EXPECT_EQ(read.GetCells(), nullptr) << "nothing of its own is stored";
    EXPECT_EQ(read.m_nColCount, 1);
}

TEST_F(SurfaceFrame, SpectrumBarsChooseTheMapsBand)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceSpectrumView* spectrum = frame->m_pSpectrum;
    const SurfaceSpectrumData& data = spectrum->Data();
    ASSERT_EQ(data.BarCount(), 6);
    EXPECT_EQ(spectrum->Graph().GetCursorBar(), 4) << "the first cursor lands on the A-weighted total";
    const platform::Rect plot = spectrum->Graph().m_plot;
    auto barCentre = [&](int bar) {
        return QPoint(plot.left + plot.Width() * (2 * bar + 1) / (2 * data.BarCount()),
                      (plot.top + plot.bottom) / 2);
    };
    const struct {
        int bar;
        std::int32_t choice;
    } cases[] = {{5, 101}, {3, 100}, {1, 30}, {4, 100}};
    for (const auto& c : cases) {
        QTest::mouseClick(spectrum, Qt::LeftButton, Qt::NoModifier, barCentre(c.bar));
        EXPECT_EQ(frame->m_pMap->Map().m_nBandChoice, c.choice) << "bar " << c.bar;
    }
    // The table follows the band; the band it already shows does not refill it.
    const int refills = frame->m_pText->m_nRefills;
    QTest::mouseClick(spectrum, Qt::LeftButton, Qt::NoModifier, barCentre(4));
    EXPECT_EQ(frame->m_pText->m_nRefills, refills);
    QTest::mouseClick(spectrum, Qt::LeftButton, Qt::NoModifier, barCentre(5));
    EXPECT_EQ(frame->m_pText->m_nRefills, refills + 1);
    // Dragging over bars excludes those bands for the whole job.
    CSurfaceView::s_runMenu = [](const std::vector<SurfaceMenuItem>& items, QPoint) {
        return items.size() == 3 && items[1].text == "Exclude Bands" ? 1 : -1;
    };
    QTest::mousePress(spectrum, Qt::LeftButton, Qt::NoModifier, barCentre(0));
    QTest::mouseRelease(spectrum, Qt::LeftButton, Qt::NoModifier, barCentre(1));
    EXPECT_TRUE(top->IsBandExcluded(0));
    EXPECT_TRUE(top->IsBandExcluded(1));
    EXPECT_FALSE(top->IsBandExcluded(2));
    Shot(*spectrum, "surface-spectrum-excluded");
    // A key pressed while a drag holds the mouse is not taken.
    CSurfaceView::s_runMenu = [](const std::vector<SurfaceMenuItem>&, QPoint) { return -1; };
    QTest::mousePress(spectrum, Qt::LeftButton, Qt::NoModifier, barCentre(2));
    QTest::keyClick(spectrum, Qt::Key_Delete);
    QTest::mouseRelease(spectrum, Qt::LeftButton, Qt::NoModifier, barCentre(3));
    EXPECT_FALSE(top->IsBandExcluded(2));
}

TEST_F(SurfaceFrame, TablePaneShowsCopiesAndExportsTheSelectedSegment)
{
    job->Segment(2, 0)->SetSegmentArea(0.0);
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    CSurfaceTextView* text = frame->m_pText;
    EXPECT_EQ(text->ParamSetKey(), "ISO Text PDefs");
    EXPECT_EQ(text->GetReportTag(), "103");
    // One column per parameter of the set, the rows "Value", "Time" and "Date".
    EXPECT_EQ(text->GetGridWnd().GetColCount(), kTextColumns.size() + 1);
    EXPECT_EQ(Trimmed(text->GetGridWnd().LookupStyleRowCol(1, 1).GetValue()), "Value");
    // Names stand left, numbers right.
    auto alignment = [&](std::int32_t id) {
        CZRGXGridWnd& grid = text->GetGridWnd();
        for (ROWCOL c = 1; c <= grid.GetColCount(); ++c)
            if (const CParamDef* def = text->GetCells().ColumnDef(text->GetVisibleColumns()[c - 1]);
                def && def->ParamID == id)
                return static_cast<int>(grid.LookupStyleRowCol(1, c).GetHorizontalAlignment());
        return -1;
    };
    EXPECT_EQ(alignment(44), 0);
    EXPECT_EQ(alignment(46), 2);
    const struct {
        std::int32_t row, column;
        std::int32_t id;
        const char* shown;
    } cells[] = {
        {0, 0, 27, "<0.1"}, {2, 2, 27, "+++"},    {0, 2, 42, "1"},   {0, 2, 43, "3"},
        {2, 0, 46, "---"},  {0, 1, 46, "0.2000"}, {0, 1, 44, "s12"}, {2, 1, 47, "(-)"},
    };
    for (const auto& c : cells) {
        QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, c.row, c.column));
        const std::string shown = ValueCell(*text, c.id);
        EXPECT_EQ(shown.substr(0, std::string(c.shown).size()), c.shown)
            << "row " << c.row + 1 << ", column " << c.column + 1 << ", parameter " << c.id << ": " << shown;
    }

    // Copy is always offered; the copy holds the heading and the three rows of the segment shown.
    platform::CmdUI copyState(57634);
    text->OnCmdMsg(57634, platform::CN_UPDATE_COMMAND_UI, &copyState);
    EXPECT_TRUE(copyState.m_bEnabled);
    QApplication::clipboard()->clear();
    ASSERT_TRUE(text->OnCmdMsg(57634, platform::CN_COMMAND, nullptr));
    const std::string copied = QApplication::clipboard()->text().toStdString();
    EXPECT_NE(copied.find("\r\nValue\ts32\t"), std::string::npos) << copied;
    EXPECT_NE(copied.find("\t(-)"), std::string::npos) << copied;

    // The export writes the inward level as its own direction cell before the number.
    const fs::path file = fs::temp_directory_path() / ("surface-text-" + std::to_string(::getpid()) + ".txt");
    text->ExportTo(file.string(), false);
    std::ifstream in(file);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> cells;
        std::stringstream split(line);
        for (std::string cell; std::getline(split, cell, '\t');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    fs::remove(file);
    std::size_t heading = rows.size();
    for (std::size_t r = 1; r < rows.size(); ++r)
        if (!rows[r].empty() && rows[r][0] == "Value")
            heading = r - 1;
    ASSERT_LT(heading + 1, rows.size()) << "no heading row";
    const std::vector<std::string>& head = rows[heading];
    const std::vector<std::string>& value = rows[heading + 1];
    const auto intensity = std::find_if(head.begin(), head.end(), [](const std::string& h) {
        return h.find(CParamDef(47, 2, 0, 2, -327).GetName()) == 0;
    });
    ASSERT_NE(intensity, head.end());
    const std::size_t at = static_cast<std::size_t>(intensity - head.begin());
    ASSERT_GT(at, 0u);
    EXPECT_EQ(head[at - 1], "") << "the direction column has no heading of its own";
    ASSERT_GT(value.size(), at);
    EXPECT_EQ(value[0], "Value");
    EXPECT_EQ(value[at - 1], "(-)");
    EXPECT_NO_THROW(std::stod(value[at])) << value[at];
    Shot(*text, "surface-table-grid");

    // A report's text item of another segment prints that segment's table, then the table is back.
    CPrintSurfaceTextItem item("Job Text", doc, job->Segment(0, 0));
    item.BeginPrinting();
    std::string printed;
    ASSERT_TRUE(text->GetTableText(printed));
    item.EndPrinting();
    EXPECT_NE(printed.find("\ts11\t"), std::string::npos) << printed;
    std::string after;
    text->GetTableText(after);
    EXPECT_NE(after.find("\ts32\t"), std::string::npos) << after;
}

TEST_F(SurfaceFrame, TablePaneColumnsAreChosenOnItsLegendPage)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceTextView* text = frame->m_pText;
    CZRGXGridWnd& grid = text->GetGridWnd();
    const GXRect cell = grid.CalcRectFromRowCol(1, 2);
    const QPoint at((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    auto doubleClick = [&] {
        QMouseEvent click(QEvent::MouseButtonDblClick, at, grid.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&grid, &click);
    };
    // Removing the first column and leaving the sheet each way: only OK keeps the change.
    const struct {
        const char* how;
        std::function<void(CHistorySheet&)> leave;
        std::size_t columns;
    } ways[] = {
        {"Cancel", [](CHistorySheet& sheet) { sheet.Button(platform::IDCANCEL)->click(); },
         kTextColumns.size()},
        {"Escape", [](CHistorySheet& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); },
         kTextColumns.size()},
        {"close button", [](CHistorySheet& sheet) { sheet.close(); }, kTextColumns.size()},
        {"OK", [](CHistorySheet& sheet) { sheet.Button(platform::IDOK)->click(); }, kTextColumns.size() - 1},
    };
    for (const auto& way : ways) {
        int opened = 0;
        CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
            ++opened;
            auto* legend = dynamic_cast<CParamSelect*>(sheet.GetPage(0));
            ASSERT_NE(legend, nullptr);
            EXPECT_EQ(legend->m_nFlags, 0x280);
            auto* chosen = qobject_cast<QListWidget*>(legend->GetDlgItem(1284));
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(static_cast<std::size_t>(chosen->count()), kTextColumns.size());
            chosen->setCurrentRow(0);
            chosen->item(0)->setSelected(true);
            QApplication::processEvents();
            qobject_cast<QAbstractButton*>(legend->GetDlgItem(1286))->click();
            EXPECT_EQ(static_cast<std::size_t>(chosen->count()), kTextColumns.size() - 1) << way.how;
            if (std::string(way.how) == "OK")
                Shot(sheet, "surface-table-legend");
            way.leave(sheet);
        };
        doubleClick();
        CHistorySheet::s_whileOpen = nullptr;
        EXPECT_EQ(opened, 1) << way.how;
        EXPECT_EQ(text->GetCells().m_columns.size(), way.columns) << way.how;
        EXPECT_EQ(grid.GetColCount(), way.columns + 1) << way.how;
    }
    EXPECT_EQ(ValueCell(*text, 44), "<none>");
}

TEST_F(SurfaceFrame, SpectrumZoomsAndHasItsOwnProperties)
{
    app.WriteProfileInt("Spectrum", "Spectrum grid", 0, false, true);
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceSpectrumView* spectrum = frame->m_pSpectrum;
    EXPECT_FALSE((spectrum->Graph().GetDisplayDoc()->GetGridLines() != 0))
        << "the grid follows the spectrum setting";
    EXPECT_EQ(spectrum->m_strListEntry, "ISO Spec PDefs");
    const SurfaceSpectrumData& data = spectrum->Data();
    ASSERT_EQ(data.BarCount(), 6);
    auto barCentre = [&](int bar) {
        const platform::Rect plot = spectrum->Graph().m_plot;
        const int first = spectrum->Graph().VisibleFirst(data), count = spectrum->Graph().VisibleCount(data);
        return QPoint(plot.left + plot.Width() * (2 * (bar - first) + 1) / (2 * count),
                      (plot.top + plot.bottom) / 2);
    };
    auto visible = [&] {
        return std::make_pair(spectrum->Graph().VisibleFirst(data), spectrum->Graph().VisibleCount(data));
    };
    // Dragging over bars 2 to 3 and choosing "Zoom range" shows those two bars.
    int menuChoice = 0;
    CSurfaceView::s_runMenu = [&](const std::vector<SurfaceMenuItem>&, QPoint) { return menuChoice; };
    QTest::mousePress(spectrum, Qt::LeftButton, Qt::NoModifier, barCentre(2));
    QTest::mouseRelease(spectrum, Qt::LeftButton, Qt::NoModifier, barCentre(3));
    EXPECT_EQ(visible(), std::make_pair(2, 2));
    Shot(*spectrum, "surface-spectrum-zoomed");
    // The cursor walking out of the window takes it along.
    QTest::mouseClick(spectrum, Qt::LeftButton, Qt::NoModifier, barCentre(3));
    QTest::keyClick(spectrum, Qt::Key_Right);
    EXPECT_EQ(spectrum->Graph().GetCursorBar(), 4);
    EXPECT_EQ(visible(), std::make_pair(3, 2));
    // Ctrl+Down doubles the window, Ctrl+Up halves it around the cursor; Unzoom from the menu.
    QTest::keyClick(spectrum, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(visible(), std::make_pair(2, 4));
    QTest::keyClick(spectrum, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(visible().second, 2);
    menuChoice = 2; // "&Unzoom"
    QContextMenuEvent menu(QContextMenuEvent::Mouse, barCentre(visible().first),
                           spectrum->mapToGlobal(barCentre(visible().first)));
    QApplication::sendEvent(spectrum, &menu);
    EXPECT_EQ(visible(), std::make_pair(0, 6));

    // The properties sheet: "Axis" and "Legend"; only OK takes the grid and the user range.
    const double autoBottom = data.bottom, autoTop = data.top;
    const struct {
        const char* how;
        std::function<void(CHistorySheet&)> leave;
        bool accepted;
    } ways[] = {
        {"Cancel", [](CHistorySheet& sheet) { sheet.Button(platform::IDCANCEL)->click(); }, false},
        {"Escape", [](CHistorySheet& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }, false},
        {"close button", [](CHistorySheet& sheet) { sheet.close(); }, false},
        {"OK", [](CHistorySheet& sheet) { sheet.Button(platform::IDOK)->click(); }, true},
    };
    for (const auto& way : ways) {
        bool ran = false;
        CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
            ran = true;
            ASSERT_EQ(sheet.GetPageCount(), 2) << way.how;
            auto* axis = dynamic_cast<CSpecProperties*>(sheet.GetPage(0));
            ASSERT_NE(axis, nullptr);
            auto* legend = dynamic_cast<CParamSelect*>(sheet.GetPage(1));
            ASSERT_NE(legend, nullptr);
            EXPECT_EQ(legend->m_nFlags, 256);
            EXPECT_EQ(legend->m_chosen,
                      (std::vector<CParamDef>{CParamDef(47, 2, 0, 2, -327), CParamDef(48, 2, 0, 2, -327)}));
            qobject_cast<QAbstractButton*>(axis->GetDlgItem(1152))->click();
            qobject_cast<QAbstractButton*>(axis->GetDlgItem(1177))->click();
            qobject_cast<QLineEdit*>(axis->GetDlgItem(1076))->setText("30");
            qobject_cast<QLineEdit*>(axis->GetDlgItem(1078))->setText("90");
            if (way.accepted)
                Shot(sheet, "surface-spectrum-properties");
            way.leave(sheet);
        };
        EXPECT_EQ(spectrum->ShowProperties(), way.accepted) << way.how;
        EXPECT_TRUE(ran) << way.how;
        if (!way.accepted) {
            EXPECT_FALSE((spectrum->Graph().GetDisplayDoc()->GetGridLines() != 0)) << way.how;
            EXPECT_EQ(data.bottom, autoBottom) << way.how;
            EXPECT_EQ(data.top, autoTop) << way.how;
        }
    }
    CHistorySheet::s_whileOpen = nullptr;
    EXPECT_TRUE((spectrum->Graph().GetDisplayDoc()->GetGridLines() != 0));
    EXPECT_EQ(spectrum->m_nRangeMode, 2);
    EXPECT_EQ(data.bottom, 30.0);
    EXPECT_EQ(data.top, 90.0);
    // The range stays through a rebuild for another segment.
    QTest::mouseClick(frame->m_pMap, Qt::LeftButton, Qt::NoModifier, CellCentre(frame->m_pMap, 2, 2));
    EXPECT_EQ(data.bottom, 30.0);
    Shot(*spectrum, "surface-spectrum-user-range");
}

TEST_F(SurfaceFrame, ThePanesAreProfileViewsWhoseKeysAndCopyReachTheirOwnOperations)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    CSurfaceSpectrumView* spectrum = frame->m_pSpectrum;
    platform::View* mapPane = map;
    platform::View* spectrumPane = spectrum;
    CHistoryView* profile = dynamic_cast<CHistoryView*>(mapPane);
    ASSERT_NE(profile, nullptr) << "the map is a profile view";
    ASSERT_NE(dynamic_cast<CSpectrumView*>(spectrumPane), nullptr) << "the spectrum is a spectrum view";
    EXPECT_EQ(profile->GetViewId(), "105");
    EXPECT_EQ(profile->GetDocKind(), 22);

    // Alt+Enter opens each pane's own sheet, also with a cell selected (Enter alone opens a cell).
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 0, 2));
    QApplication::processEvents();
    ASSERT_GE(map->Map().m_nSelectedCell, 0);
    const struct {
        platform::View* pane;
        bool axisPage; // the map's "Axis" page, else the spectrum's
    } panes[] = {{map, true}, {spectrum, false}};
    for (const auto& pane : panes) {
        SCOPED_TRACE(pane.axisPage ? "map" : "spectrum");
        bool opened = false;
        CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
            opened = pane.axisPage ? dynamic_cast<CSurfaceProperties*>(sheet.GetPage(0)) != nullptr
                                   : dynamic_cast<CSpecProperties*>(sheet.GetPage(0)) != nullptr;
            sheet.Button(platform::IDCANCEL)->click();
        };
        pane.pane->setFocus();
        QTest::keyClick(pane.pane, Qt::Key_Return, Qt::AltModifier);
        EXPECT_TRUE(opened);
    }
    CHistorySheet::s_whileOpen = nullptr;
    EXPECT_EQ(map->Map().DisplayedSurface(), job->wall) << "Alt+Enter opened no cell";

    // Copy puts the pane on the clipboard as a picture of 160 x 110 mm, the map's cell texts and the
    // spectrum's first bars in the first quantity's colour, dark red.
    const int dpi = CHistoryView::CopyResolution();
    for (platform::View* pane : {mapPane, spectrumPane}) {
        SCOPED_TRACE(pane == mapPane ? "map" : "spectrum");
        QApplication::clipboard()->clear();
        ASSERT_TRUE(pane->OnCmdMsg(57634, platform::CN_COMMAND, nullptr));
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        ASSERT_NE(mime, nullptr);
        ASSERT_TRUE(mime->hasFormat("image/png"));
        QImage image;
        ASSERT_TRUE(image.loadFromData(mime->data("image/png"), "PNG"));
        EXPECT_EQ(image.size(), QSize(16000 * dpi / 2540, 11000 * dpi / 2540));
        int darkRed = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                darkRed += qRed(p) >= 96 && qRed(p) <= 160 && qGreen(p) < 48 && qBlue(p) < 48 ? 1 : 0;
            }
        EXPECT_GT(darkRed, 20);
    }

    // The profile views' range and cursor-kind commands are not offered by the panes.
    for (platform::View* pane : {mapPane, spectrumPane})
        for (const unsigned id : {33063u, 33134u}) {
            platform::CmdUI state(id);
            EXPECT_FALSE(pane->OnCmdMsg(id, platform::CN_UPDATE_COMMAND_UI, &state) && state.m_bEnabled)
                << (pane == mapPane ? "map " : "spectrum ") << id;
        }
}

// The panes keep their legend, cursor, ranges, zoom and level settings in the profile and spectrum
// views' own state: what the user does shows there, and what is put there the pane draws.
TEST_F(SurfaceFrame, ThePanesKeepTheirStateInTheirViewsOwnMembers)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    CProfileModel& mapState = static_cast<CHistoryView*>(map)->GetModel();
    EXPECT_EQ(mapState.m_nLegendFilter, 128);
    EXPECT_EQ(mapState.m_strHistoryEntry, "ISO Surf PDefs");
    EXPECT_EQ(mapState.m_slots[0].def.ParamID, 47);
    EXPECT_EQ(mapState.m_nFullFirst, 0);
    EXPECT_EQ(mapState.m_nFullLast, 2) << "the column range";
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 1, 2));
    EXPECT_EQ(mapState.m_nCursor, map->Map().FindCell(2, 1));
    QCheckBox* mapBox = map->GetLegendBox(0);
    QTest::mouseClick(mapBox, Qt::LeftButton, Qt::NoModifier, QPoint(8, mapBox->height() / 2));
    EXPECT_EQ(mapState.m_slots[0].bShown, 0);
    CSurfaceView::s_runMenu = [](const std::vector<SurfaceMenuItem>&, QPoint) { return 0; }; // "&Zoom range"
    const QPoint from = CellCentre(map, 0, 1), to = CellCentre(map, 1, 2);
    Mouse(map, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(map, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(map, QEvent::MouseMove, to + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
    Mouse(map, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(mapState.m_nXMode, 2);
    EXPECT_EQ(mapState.m_nZoomFirst, 1);
    EXPECT_EQ(mapState.m_nZoomLast, 2) << "the zoomed columns";
    EXPECT_EQ(mapState.m_nYMode, 2) << "rows 0 and 1 of 0..2";

    CSurfaceSpectrumView* spectrum = frame->m_pSpectrum;
    CSpectrumModel& specState = spectrum->GetSpectrumModel();
    EXPECT_EQ(specState.m_nDisplayFlags, 256);
    EXPECT_EQ(specState.m_showAllRange.min, -20.0);
    EXPECT_EQ(specState.m_nYMode, 1);
    ASSERT_TRUE(spectrum->Data().HasBars());
    EXPECT_EQ(specState.GetAxis().firstBand, spectrum->Data().firstBand);
    EXPECT_EQ(specState.GetAxis().bandCount, spectrum->Data().bandCount);
    EXPECT_EQ(specState.m_nFullLast, spectrum->Data().BarCount() - 1);
    spectrum->setFocus();
    QTest::keyClick(spectrum, Qt::Key_Left);
    EXPECT_EQ(specState.m_nCursor, spectrum->Data().BarCount() - 3);
    QTest::keyClick(spectrum, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(specState.m_nXMode, 2);
    ASSERT_NE(specState.m_nVisFirst, -1);
    EXPECT_EQ(specState.m_nVisFirst, spectrum->Graph().VisibleFirst(spectrum->Data()));
    EXPECT_EQ(specState.m_nVisLast - specState.m_nVisFirst + 1,
              spectrum->Graph().VisibleCount(spectrum->Data()));
    QCheckBox* specBox = spectrum->GetLegendBox(0);
    QTest::mouseClick(specBox, Qt::LeftButton, Qt::NoModifier, QPoint(8, specBox->height() / 2));
    EXPECT_EQ(specState.m_slots[0].bShown, 0);
    // The view's cursor put by a caller is the one drawn.
    specState.m_nCursor = specState.m_nVisFirst;
    spectrum->grab();
    EXPECT_EQ(spectrum->Graph().GetCursorBar(), specState.m_nVisFirst);
}

// The map's display document carries a data set per quantity the measurement holds (its name, shown
// flag and colour) and its cursor on the selected cell; the spectrum's its spectra and cursor bar.
TEST_F(SurfaceFrame, ThePanesQuantitiesAndCursorsAreOnTheirDisplayDocuments)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    const CDisplayDoc& display = map->GetDisplayDoc();
    std::vector<std::string> titles, names;
    for (CZRDataSet* set : display.GetDataItems()) {
        std::string title;
        set->GetStringAttribute("KEY_Title", title);
        titles.push_back(title);
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (map->Map().m_bPresent[i])
            names.push_back(map->Map().m_items[i].def.GetName());
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(titles, names);
    EXPECT_EQ(display.GetTitle(), doc->GetTitle());
    EXPECT_EQ(frame->m_pSpectrum->GetDisplayDoc().GetTitle(), doc->GetTitle());
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 2, 0));
    std::int32_t first = -1, last = -1;
    display.GetIndexRange(0, 0, first, last);
    EXPECT_EQ(first, map->Map().FindCell(0, 2));
    QCheckBox* box = map->GetLegendBox(0);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    ASSERT_FALSE(display.GetDataItems().empty());
    auto* set = dynamic_cast<CDataSet*>(display.GetDataItems().front());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_bShown, 0);

    // The spectrum's: a data set per spectrum over its bars, drawn as steps and bars, and its cursor bar.
    CSurfaceSpectrumView* spectrum = frame->m_pSpectrum;
    const CDisplayDoc& bars = spectrum->GetDisplayDoc();
    ASSERT_EQ(bars.GetDataItems().size(), spectrum->Data().sets.size());
    ASSERT_FALSE(bars.GetDataItems().empty());
    auto* firstSet = dynamic_cast<CDataSet*>(bars.GetDataItems().front());
    ASSERT_NE(firstSet, nullptr);
    std::string title;
    firstSet->GetStringAttribute("KEY_Title", title);
    EXPECT_EQ(title, spectrum->Data().sets[0].title);
    EXPECT_EQ(firstSet->m_bStep, 1);
    EXPECT_EQ(firstSet->m_bBar, 1);
    spectrum->setFocus();
    QTest::keyClick(spectrum, Qt::Key_Left);
    std::int32_t from = -1, to = -1;
    bars.GetIndexRange(0, 0, from, to);
    EXPECT_EQ(from, spectrum->Graph().GetCursorBar());
}

// Hint 32 as a document or display document hands it on: who sent it and the range's first index.
struct CursorSpy : platform::DocumentView {
    struct Told {
        platform::DocumentView* sender;
        std::int32_t first;
    };
    std::vector<Told> told;
    void OnDocumentUpdate(platform::DocumentView* sender, std::intptr_t hint,
                          platform::ArchiveObject* object) override
    {
        if (hint == 32) {
            auto* range = dynamic_cast<CRange*>(object);
            told.push_back({sender, range ? range->start : -9999});
        }
    }
};

// A cursor moved in a pane is its display document's cursor move, which tells each of the document's
// views once: the map's cell goes to the others, and the spectrum builds that segment's bars at its
// next paint; the spectrum's bar sends its band choice.
TEST_F(SurfaceFrame, ACursorMoveIsTheDisplayDocumentsAndTellsEachViewOnce)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    CSurfaceSpectrumView* spectrum = frame->m_pSpectrum;
    CursorSpy mapDisplay, spectrumDisplay, views;
    map->GetDisplayDoc().AddView(&mapDisplay);
    spectrum->GetDisplayDoc().AddView(&spectrumDisplay);
    doc->AddView(&views);

    const struct {
        std::function<void()> move;
        std::int32_t row, column;
        const char* title;
    } moves[] = {
        {[&] { QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 0, 2)); }, 0, 2,
         "Row: 1, Column: 3"},
        {[&] {
             map->setFocus();
             QTest::keyClick(map, Qt::Key_Left);
         },
         0, 1, "Row: 1, Column: 2"},
    };
    for (const auto& m : moves) {
        mapDisplay.told.clear();
        views.told.clear();
        const int refills = frame->m_pText->m_nRefills;
        m.move();
        const std::int32_t cell = map->Map().FindCell(m.column, m.row);
        ASSERT_EQ(mapDisplay.told.size(), 1u) << m.title;
        EXPECT_EQ(mapDisplay.told[0].first, cell) << m.title;
        ASSERT_EQ(views.told.size(), 1u) << m.title;
        EXPECT_EQ(views.told[0].sender, map) << m.title;
        EXPECT_EQ(views.told[0].first, cell) << m.title;
        EXPECT_EQ(frame->m_pText->m_nRefills, refills + 1) << m.title;
        EXPECT_TRUE(testenv::WaitFor([&] { return spectrum->Data().title == m.title; })) << m.title;
    }
    // A hidden spectrum is not painted: it builds the selected segment's bars when it shows again.
    frame->OnToggleSpectrum();
    ASSERT_FALSE(spectrum->isVisible());
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 2, 0));
    QApplication::processEvents();
    EXPECT_EQ(spectrum->Data().title, "Row: 1, Column: 2");
    frame->OnToggleSpectrum();
    EXPECT_TRUE(testenv::WaitFor([&] { return spectrum->Data().title == "Row: 3, Column: 1"; }));

    // The spectrum's bar: its display document's cursor, and the bar's band choice to the others.
    const SurfaceSpectrumData& data = spectrum->Data();
    ASSERT_EQ(data.BarCount(), 6);
    const platform::Rect plot = spectrum->Graph().m_plot;
    views.told.clear();
    QTest::mouseClick(
        spectrum, Qt::LeftButton, Qt::NoModifier,
        QPoint(plot.left + plot.Width() * 3 / (2 * data.BarCount()), (plot.top + plot.bottom) / 2));
    ASSERT_EQ(spectrumDisplay.told.size(), 1u);
    EXPECT_EQ(spectrumDisplay.told[0].first, 1);
    ASSERT_EQ(views.told.size(), 1u);
    EXPECT_EQ(views.told[0].sender, spectrum);
    EXPECT_EQ(views.told[0].first, 30);
    EXPECT_EQ(map->Map().m_nBandChoice, 30);
    EXPECT_EQ(frame->m_pText->BandChoice(), 30);

    doc->RemoveView(&views);
    spectrum->GetDisplayDoc().RemoveView(&spectrumDisplay);
    map->GetDisplayDoc().RemoveView(&mapDisplay);
}

// The map's properties, left with OK, tell the document's views: the window (4) when the map did
// not change.
TEST_F(SurfaceFrame, TheMapsPropertiesTellTheDocumentsViews)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    struct HintSpy : platform::DocumentView {
        std::vector<std::intptr_t> hints;
        void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint, platform::ArchiveObject*) override
        {
            hints.push_back(hint);
        }
    } views;
    doc->AddView(&views);
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) { sheet.Button(platform::IDOK)->click(); };
    frame->m_pMap->setFocus();
    QTest::keyClick(frame->m_pMap, Qt::Key_Return, Qt::AltModifier);
    CHistorySheet::s_whileOpen = nullptr;
    doc->RemoveView(&views);
    EXPECT_EQ(views.hints, std::vector<std::intptr_t>{4});
}

// OK in the map's properties after its legend changed rebuilds the map and tells the other views 128;
// the spectrum pane builds its bars again on it (here the selected segment's changed status).
TEST_F(SurfaceFrame, AChangedMapLegendRebuildsTheSpectrumPane)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    CSurfaceSpectrumView* spectrum = frame->m_pSpectrum;
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 0, 0));
    QApplication::processEvents();
    ASSERT_FALSE(spectrum->Data().status.empty());
    ASSERT_EQ(spectrum->Data().status[0] & 0x80u, 0u);
    // Changed behind the panes' backs: only a rebuild shows it.
    job->Segment(0, 0)->m_nStatus |= 0x80;
    struct HintSpy : platform::DocumentView {
        std::vector<std::intptr_t> hints;
        void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint, platform::ArchiveObject*) override
        {
            hints.push_back(hint);
        }
    } views;
    doc->AddView(&views);
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
        auto* legend = dynamic_cast<CParamSelect*>(sheet.GetPage(1));
        ASSERT_NE(legend, nullptr);
        auto* chosen = qobject_cast<QListWidget*>(legend->GetDlgItem(1284));
        ASSERT_NE(chosen, nullptr);
        sheet.SetActivePage(1);
        chosen->setCurrentRow(0);
        chosen->item(0)->setSelected(true);
        qobject_cast<QAbstractButton*>(legend->GetDlgItem(1286))->click();
        sheet.Button(platform::IDOK)->click();
    };
    map->setFocus();
    QTest::keyClick(map, Qt::Key_Return, Qt::AltModifier);
    CHistorySheet::s_whileOpen = nullptr;
    doc->RemoveView(&views);
    EXPECT_EQ(views.hints, std::vector<std::intptr_t>{128});
    QApplication::processEvents();
    ASSERT_FALSE(spectrum->Data().status.empty());
    EXPECT_NE(spectrum->Data().status[0] & 0x80u, 0u) << "the spectrum pane was built again";
}

// A legend item chosen on the map's Legend page shows in its box below the map once OK is pressed,
// and the boxes of the items gone are emptied.
TEST_F(SurfaceFrame, TheLegendPageRefillsTheBoxesBelowTheMap)
{
    const CParamDef column(42, 0, 0, 2, -327);
    doc->GetInstrumentData()->AddParam(column, CParamDesc::pkTotal, CParamDesc::pskNumber);
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 0, 0));
    // Each box: its item's name while the measurement holds the item, else empty and disabled.
    auto boxesFollowTheItems = [&](int held) {
        int present = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            QCheckBox* box = map->GetLegendBox(static_cast<int>(i));
            const bool item = map->Map().m_bPresent[i];
            present += item;
            EXPECT_EQ(box->isEnabled(), item) << i;
            EXPECT_EQ(box->text().toStdString(), item ? map->Map().m_items[i].def.GetName() : std::string())
                << i;
        }
        EXPECT_EQ(present, held);
    };
    boxesFollowTheItems(3);
    // First the column number is added after the three items; then the first item is removed.
    const QString added = QString::fromStdString(paramselect::ParamText(column, paramselect::kSurface));
    for (const bool add : {true, false}) {
        bool done = false;
        CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
            auto* legend = dynamic_cast<CParamSelect*>(sheet.GetPage(1));
            ASSERT_NE(legend, nullptr);
            sheet.SetActivePage(1);
            QListWidget* chosen = legend->ChosenList();
            QListWidget* groups = legend->GroupList();
            QListWidget* members = legend->MemberList();
            for (int g = 0; add && g < groups->count() && !done; ++g) {
                QTest::mouseClick(groups->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  groups->visualItemRect(groups->item(g)).center());
                for (int m = 0; m < members->count() && !done; ++m)
                    if (members->item(m)->text() == added) {
                        members->clearSelection();
                        QTest::mouseClick(members->viewport(), Qt::LeftButton, Qt::NoModifier,
                                          members->visualItemRect(members->item(m)).center());
                        QTest::mouseClick(qobject_cast<QAbstractButton*>(legend->GetDlgItem(1298)),
                                          Qt::LeftButton);
                        done = chosen->count() == 4;
                    }
            }
            if (!add) {
                chosen->clearSelection();
                QTest::mouseClick(chosen->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  chosen->visualItemRect(chosen->item(0)).center());
                QTest::mouseClick(qobject_cast<QAbstractButton*>(legend->GetDlgItem(1286)), Qt::LeftButton);
                done = chosen->count() == 3;
            }
            sheet.Button(platform::IDOK)->click();
        };
        map->setFocus();
        QTest::keyClick(map, Qt::Key_Return, Qt::AltModifier);
        CHistorySheet::s_whileOpen = nullptr;
        QApplication::processEvents();
        ASSERT_TRUE(done) << (add ? "the column number is not offered" : "nothing was removed");
        SCOPED_TRACE(add ? "added" : "removed");
        boxesFollowTheItems(add ? 4 : 3);
    }
    EXPECT_EQ(map->Map().m_items[2].def.ParamID, 42) << "the column number moved up";
}

// Excluding a segment tells the other panes, which show it excluded.
TEST_F(SurfaceFrame, TheOtherPanesFollowAnExcludedSegment)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    CSurfaceSpectrumView* spectrum = frame->m_pSpectrum;
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 0, 0));
    QApplication::processEvents();
    ASSERT_FALSE(spectrum->Data().status.empty());
    ASSERT_EQ(spectrum->Data().status[0] & 0x80u, 0u);
    map->setFocus();
    QTest::keyClick(map, Qt::Key_Delete);
    ASSERT_NE(job->Segment(0, 0)->m_nStatus & 0x80u, 0u);
    EXPECT_TRUE(testenv::WaitFor([&] {
        return !spectrum->Data().status.empty() && (spectrum->Data().status[0] & 0x80u) != 0;
    })) << "the spectrum shows the segment excluded";
    QTest::keyClick(map, Qt::Key_Insert);
    EXPECT_TRUE(testenv::WaitFor([&] {
        return !spectrum->Data().status.empty() && (spectrum->Data().status[0] & 0x80u) == 0;
    })) << "and included again";
}

// The profile view's zoom commands and double click reach the map's own operations.
TEST_F(SurfaceFrame, TheProfileViewsZoomAndDoubleClickRunTheMapsOperations)
{
    job->wall->m_zoom = {0, 1, 0, 1};
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    ASSERT_EQ(map->Graph().m_nColCount, 2);
    // The profile view's handler of Unzoom (32882), as the command reaches it.
    map->platform::View::OnCmdMsg(CSurfaceView::ID_UNZOOM, platform::CN_COMMAND, nullptr);
    EXPECT_EQ(map->Graph().m_nColCount, 3);
    EXPECT_EQ(map->Graph().m_nRowCount, 3);
    EXPECT_EQ(job->wall->m_zoom, (std::array<std::int32_t, 4>{0, 2, 0, 2}));
    // Zoom in from the map's menu goes the same way.
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 0, 0));
    map->Graph().m_cell.width = std::min(map->Graph().m_cell.width, 99);
    CSurfaceView::s_runMenu = [](const std::vector<SurfaceMenuItem>& items, QPoint) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].text == "Zoom &in\tCtrl+Up Arrow")
                return static_cast<int>(i);
        return -1;
    };
    RightClick(map, CellCentre(map, 0, 0));
    CSurfaceView::s_runMenu = nullptr;
    EXPECT_LT(map->Graph().m_nColCount, 3);

    // The profile view's double click takes the map's regions: below the plot the "Axis" page.
    int page = -1;
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
        page = sheet.GetActiveIndex();
        sheet.Button(platform::IDCANCEL)->click();
    };
    const platform::Rect plot = map->Graph().m_plot;
    map->CHistoryView::OnLButtonDblClk(0, QPoint((plot.left + plot.right) / 2, plot.bottom + 5));
    EXPECT_EQ(page, 0);
    page = -1;
    QTest::mouseDClick(map, Qt::LeftButton, Qt::NoModifier,
                       QPoint(plot.left - 5, (plot.top + plot.bottom) / 2));
    EXPECT_EQ(page, 0) << "left of the plot";
    page = -1;
    QTest::mouseDClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 0, 0));
    EXPECT_EQ(page, 1) << "a plain cell: the Legend page";
    CHistorySheet::s_whileOpen = nullptr;
}

// A double click in the spectrum pane is the spectrum view's: its properties, on the page of the
// region hit.
TEST_F(SurfaceFrame, ADoubleClickInTheSpectrumOpensItsProperties)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceSpectrumView* spectrum = frame->m_pSpectrum;
    std::vector<int> pages;
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
        pages.push_back(sheet.GetActiveIndex());
        EXPECT_NE(dynamic_cast<CSpecProperties*>(sheet.GetPage(0)), nullptr);
        sheet.Button(platform::IDCANCEL)->click();
    };
    const platform::Rect plot = spectrum->Graph().m_plot;
    QTest::mouseDClick(spectrum, Qt::LeftButton, Qt::NoModifier,
                       QPoint((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2));
    QTest::mouseDClick(spectrum, Qt::LeftButton, Qt::NoModifier,
                       QPoint((plot.left + plot.right) / 2, plot.bottom + 5));
    CHistorySheet::s_whileOpen = nullptr;
    EXPECT_EQ(pages, (std::vector<int>{1, 0})) << "the plot: Legend; below it: Axis";
    // No drag is left behind: a move with no button held selects no bars.
    const std::int32_t first = spectrum->m_nSelFirstBar, last = spectrum->m_nSelLastBar;
    QTest::mouseMove(spectrum, QPoint(plot.left + 2, (plot.top + plot.bottom) / 2));
    QTest::mouseRelease(spectrum, Qt::LeftButton, Qt::NoModifier,
                        QPoint(plot.left + 2, (plot.top + plot.bottom) / 2));
    EXPECT_EQ(spectrum->m_nSelFirstBar, first);
    EXPECT_EQ(spectrum->m_nSelLastBar, last);
}

// The axis page's mode click shows the axis' range as stored: the limits for "Show All", the window
// for "User defined".
TEST_F(SurfaceFrame, TheAxisPagesModeClickShowsTheRangeAsStored)
{
    job->wall->m_zoom = {1, 2, 0, 2}; // rows 2 to 3, every column
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    auto text = [](platform::Dialog* page, int id) {
        return qobject_cast<QLineEdit*>(page->GetDlgItem(id))->text().toStdString();
    };
    bool ran = false;
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
        auto* axis = dynamic_cast<CSurfaceProperties*>(sheet.GetPage(0));
        ASSERT_NE(axis, nullptr);
        ran = true;
        auto click = [&](int id) { qobject_cast<QAbstractButton*>(axis->GetDlgItem(id))->click(); };
        EXPECT_EQ(text(axis, CSurfaceProperties::kRowMinEdit), "2");
        EXPECT_EQ(text(axis, CSurfaceProperties::kRowMaxEdit), "3");
        click(CSurfaceProperties::kRowAll);
        EXPECT_FALSE(axis->GetDlgItem(CSurfaceProperties::kRowMinEdit)->isEnabled());
        EXPECT_EQ(text(axis, CSurfaceProperties::kRowMinEdit), "1");
        EXPECT_EQ(text(axis, CSurfaceProperties::kRowMaxEdit), "3");
        // "User defined" takes what the edits showed.
        click(CSurfaceProperties::kRowUser);
        EXPECT_TRUE(axis->GetDlgItem(CSurfaceProperties::kRowMinEdit)->isEnabled());
        EXPECT_EQ(text(axis, CSurfaceProperties::kRowMinEdit), "1");
        EXPECT_EQ(text(axis, CSurfaceProperties::kRowMaxEdit), "3");
        EXPECT_EQ(axis->m_nRowMin, 1);
        // Data that do not validate (a column beyond its range) keep the row mode as stored.
        click(CSurfaceProperties::kColUser);
        qobject_cast<QLineEdit*>(axis->GetDlgItem(CSurfaceProperties::kColMinEdit))->setText("9");
        click(CSurfaceProperties::kRowAll);
        EXPECT_TRUE(
            qobject_cast<QAbstractButton*>(axis->GetDlgItem(CSurfaceProperties::kRowUser))->isChecked());
        EXPECT_TRUE(axis->GetDlgItem(CSurfaceProperties::kRowMinEdit)->isEnabled());
        EXPECT_EQ(prompts.AskedSoFar().size(), 1u) << "the range message";
        sheet.Button(platform::IDCANCEL)->click();
    };
    frame->m_pMap->ShowProperties();
    CHistorySheet::s_whileOpen = nullptr;
    EXPECT_TRUE(ran);
}

// The records' second ID line names the running program's description and version (its version note).
TEST_F(SurfaceFrame, TheRecordsSecondIdLineNamesTheProgramsDescriptionAndVersion)
{
    std::string description, version;
    ASSERT_TRUE(ReadVersionResource({}, description, version)) << "the test program carries a version note";
    ASSERT_FALSE(version.empty());
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    QTest::mouseClick(frame->m_pMap, Qt::LeftButton, Qt::NoModifier, CellCentre(frame->m_pMap, 0, 0));
    testenv::TempDir dir;
    const fs::path file = dir / "wall.uff";
    prompts.AnswerSaveFile(platform::SaveChoice{file.string(), 2, false});
    frame->m_pMap->OnCmdMsg(CSurfaceView::ID_EXPORT_MAPPING, platform::CN_COMMAND, nullptr);
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    // The record's lines: "-1", "58", the first ID line, then the second.
    std::string line;
    for (int i = 0; i < 4 && std::getline(in, line); ++i) {
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    EXPECT_EQ(Trimmed(line), "Zerant " + description + " Version " + version);
}

// The document's window hints (2 and 4) keep the window the map draws with the surface.
TEST_F(SurfaceFrame, TheWindowHintsKeepTheDrawnWindowWithTheSurface)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    for (const std::intptr_t hint : {2, 4}) {
        map->Graph().m_nFirstCol = 1;
        map->Graph().m_nColCount = 2;
        map->Graph().m_nFirstRow = hint == 2 ? 0 : 1;
        map->Graph().m_nRowCount = 2;
        job->wall->m_zoom = {-1, -1, -1, -1};
        doc->UpdateAllViews(nullptr, hint);
        const std::array<std::int32_t, 4> kept{hint == 2 ? 0 : 1, hint == 2 ? 1 : 2, 1, 2};
        EXPECT_EQ(job->wall->m_zoom, kept) << hint;
        EXPECT_EQ(map->Map().m_nZoomMode, 2) << hint;
    }
}

TEST_F(SurfaceFrame, PropertiesAreLeftByOkCancelEscapeAndClose)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    auto axisOf = [](CHistorySheet& sheet) { return dynamic_cast<CSurfaceProperties*>(sheet.GetPage(0)); };
    auto click = [](platform::Dialog* page, int id) {
        qobject_cast<QAbstractButton*>(page->GetDlgItem(id))->click();
    };
    auto edit = [](platform::Dialog* page, int id, const char* text) {
        qobject_cast<QLineEdit*>(page->GetDlgItem(id))->setText(text);
    };
    const struct {
        const char* how;
        std::function<void(CHistorySheet&)> leave;
        bool accepted;
    } ways[] = {
        {"OK",
         [&](CHistorySheet& sheet) {
             CSurfaceProperties* axis = axisOf(sheet);
             ASSERT_NE(axis, nullptr);
             EXPECT_FALSE(axis->GetDlgItem(CSurfaceProperties::kColMinEdit)->isEnabled()) << "Show All";
             EXPECT_EQ(qobject_cast<QLineEdit*>(axis->GetDlgItem(CSurfaceProperties::kColMaxEdit))->text(),
                       "3");
             click(axis, CSurfaceProperties::kColUser);
             EXPECT_TRUE(axis->GetDlgItem(CSurfaceProperties::kColMinEdit)->isEnabled());
             edit(axis, CSurfaceProperties::kColMinEdit, "2");
             edit(axis, CSurfaceProperties::kColMaxEdit, "3");
             Shot(sheet, "surface-properties-axis");
             sheet.SetActivePage(1);
             QApplication::processEvents();
             Shot(sheet, "surface-properties-legend");
             sheet.Button(platform::IDOK)->click();
         },
         true},
        {"Cancel", [](CHistorySheet& sheet) { sheet.Button(platform::IDCANCEL)->click(); }, false},
        {"Escape", [](CHistorySheet& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }, false},
        {"close button", [](CHistorySheet& sheet) { sheet.close(); }, false},
    };
    for (const auto& way : ways) {
        bool ran = false;
        CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
            ran = true;
            EXPECT_EQ(sheet.GetPageCount(), 2) << "Axis and Legend";
            way.leave(sheet);
        };
        EXPECT_EQ(map->ShowProperties(), way.accepted) << way.how;
        EXPECT_TRUE(ran) << way.how;
    }
    CHistorySheet::s_whileOpen = nullptr;
    EXPECT_EQ(map->Graph().m_nFirstCol, 1);
    EXPECT_EQ(map->Graph().m_nColCount, 2);
    EXPECT_EQ(job->wall->m_zoom[2], 1) << "the window is stored with the surface";

    // A value outside the range keeps the sheet open with a message; a spin stops at the limit.
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
        CSurfaceProperties* axis = axisOf(sheet);
        ASSERT_NE(axis, nullptr);
        click(axis, CSurfaceProperties::kRowUser);
        edit(axis, CSurfaceProperties::kRowMinEdit, "7");
        sheet.Button(platform::IDOK)->click();
        EXPECT_TRUE(sheet.isVisible());
        edit(axis, CSurfaceProperties::kRowMinEdit, "1");
        axis->OnSpin(CSurfaceProperties::kRowMinSpin, 10);
        EXPECT_EQ(axis->m_nRowMin, 3);
        sheet.Button(platform::IDCANCEL)->click();
    };
    EXPECT_FALSE(map->ShowProperties());
    CHistorySheet::s_whileOpen = nullptr;
    EXPECT_EQ(prompts.AskedSoFar().size(), 1u);
}

std::string Xlrd(const fs::path& file)
{
    const std::string command =
        "/usr/bin/python3 -c \"import sys, xlrd; import os; s = xlrd.open_workbook(sys.argv[1], "
        "logfile=open(os.devnull, 'w')).sheet_by_index(0); "
        "print('\\n'.join('|'.join(str(c.value) for c in s.row(r)) for r in range(s.nrows)))\" '" +
        file.string() + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

TEST_F(SurfaceFrame, MappingWorksheetReadsBackWithAnIndependentReader)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    testenv::TempDir dir;
    const fs::path file = dir / "wall.xls";
    prompts.AnswerSaveFile(platform::SaveChoice{file.string(), 1, false});
    frame->m_pMap->OnCmdMsg(CSurfaceView::ID_EXPORT_MAPPING, platform::CN_COMMAND, nullptr);
    ASSERT_TRUE(fs::exists(file));
    const std::string cells = Xlrd(file);
    if (cells.empty())
        GTEST_SKIP() << "python3-xlrd is missing";
    // Header (below the writer's first row), then one row per position, columns outer: the empty
    // middle keeps its row.
    const std::string expected = "||||\n"
                                 "Column|Row|Intensity A-w(+)|Intensity A-w(-)|Pressure A-w\n"
                                 "1.0|1.0|65.92||70.92\n"
                                 "1.0|2.0|68.92||73.92\n"
                                 "1.0|3.0|71.92||76.92\n"
                                 "2.0|1.0|66.92||71.92\n"
                                 "2.0|2.0|||\n"
                                 "2.0|3.0||72.92|77.92\n"
                                 "3.0|1.0|63.44||72.92\n"
                                 "3.0|2.0|70.92||75.92\n"
                                 "3.0|3.0|73.92||78.92\n";
    EXPECT_EQ(cells, expected);

    // The map's own worksheet: a block per quantity, rows upward, with the "(-)" value only there.
    const fs::path mapFile = dir / "map.xls";
    prompts.AnswerSaveFile(platform::SaveChoice{mapFile.string(), 1, false});
    frame->m_pMap->OnCmdMsg(CSurfaceView::ID_EXPORT_SPREADSHEET, platform::CN_COMMAND, nullptr);
    const std::string map = Xlrd(mapFile);
    EXPECT_NE(map.find("Intensity A-w(+)||\n65.92|66.92|63.44\n68.92||70.92\n71.92||73.92\n"),
              std::string::npos)
        << map;
    EXPECT_NE(map.find("Intensity A-w(-)||\n||\n||\n|72.92|\n"), std::string::npos) << map;
}

TEST_F(SurfaceFrame, LaunchDrivesTheMappingProgramOrSaysWhy)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    struct Fake : MappingBackend {
        std::vector<std::string>* log;
        bool fail;
        bool Connect() override { return log->push_back("connect"), true; }
        bool IsAlive() override { return true; }
        bool SetText(int i, const std::string& t) override
        {
            return log->push_back(std::to_string(i) + t), true;
        }
        bool SetAWeighting(bool on) override { return log->push_back(on ? "A" : "L"), true; }
        bool Map(const std::string&, std::int32_t r, std::int32_t c, double, double,
                 const std::string&) override
        {
            log->push_back("map " + std::to_string(r) + "x" + std::to_string(c));
            return !fail;
        }
    };
    std::vector<std::string> log;
    bool fail = true;
    CSurfaceView::s_makeBackend = [&] {
        auto fake = std::make_unique<Fake>();
        fake->log = &log;
        fake->fail = fail;
        return fake;
    };
    frame->m_pMap->OnCmdMsg(CSurfaceView::ID_LAUNCH_MAPPING, platform::CN_COMMAND, nullptr);
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text.substr(0, 37), "Could not Start the Mapping Software.");
    EXPECT_EQ(log.back(), "map 3x3");
    // While the records are written the status bar names each one; the last is the top right corner.
    ASSERT_NE(Main().GetMessagePane(), nullptr);
    const std::string status = Main().GetMessagePane()->text().toStdString();
    EXPECT_EQ(status.rfind("Printing Surface: ", 0), 0u) << status;
    EXPECT_NE(status.find("R3,C3"), std::string::npos) << status;
}

// With the chooser's "open" box ticked, each pane's "Export to Spreadsheet..." hands the written file
// to the desktop's application; unticked, nothing is opened.
TEST_F(SurfaceFrame, TheExportsOpenTheirFileWhenTheChooserSaysSo)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    testenv::TempDir stubs, dir;
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const fs::path opened = dir / "opened";
    testenv::WriteFileBytes(stubs / "xdg-mime", "#!/bin/sh\necho 'sheets.desktop'\n");
    testenv::WriteFileBytes(stubs / "xdg-open",
                            "#!/bin/sh\nprintf '%s|' \"$1\" >> '" + opened.string() + "'\n");
    for (const char* name : {"xdg-mime", "xdg-open"})
        fs::permissions(stubs / name, fs::perms::owner_all);
    setenv("PATH", (stubs.path().string() + ":" + oldPath).c_str(), 1);
    struct Pane {
        platform::View* view;
        unsigned command;
        const char* file;
    } const panes[] = {{frame->m_pMap, CSurfaceView::ID_EXPORT_SPREADSHEET, "map.xls"},
                       {frame->m_pSpectrum, CSurfaceSpectrumView::ID_EXPORT_SPREADSHEET, "spectrum.txt"}};
    std::string expected;
    for (const Pane& pane : panes) {
        const fs::path file = dir / pane.file;
        prompts.AnswerSaveFile(platform::SaveChoice{(dir / "kept.txt").string(), 2, false});
        pane.view->OnCmdMsg(pane.command, platform::CN_COMMAND, nullptr);
        EXPECT_TRUE(fs::exists(dir / "kept.txt")) << pane.file;
        prompts.AnswerSaveFile(platform::SaveChoice{file.string(), 1, true});
        pane.view->OnCmdMsg(pane.command, platform::CN_COMMAND, nullptr);
        EXPECT_TRUE(fs::exists(file)) << pane.file;
        expected += file.string() + "|";
        EXPECT_TRUE(testenv::WaitFor([&] { return testenv::ReadFileBytes(opened) == expected; }))
            << testenv::ReadFileBytes(opened);
        fs::remove(dir / "kept.txt");
    }
    setenv("PATH", oldPath.c_str(), 1);
}

// Every export of the panes, chosen from their context menus, onto a full disk: each ends with one
// message naming the file, leaves neither the file nor a temporary beside it, and gives the cursor
// back; the program goes on.
TEST_F(SurfaceFrame, AnExportOntoAFullDiskIsSaidAndLeavesNoFile)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 0, 0));
    testenv::TempDir temp;
    const fs::path disk = temp / "disk";
    fs::create_directory(disk);
    const auto run = testenv::RunWithPrivateMounts({temp.path()}, [&] {
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0)
            ::_exit(77);
        const int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string block(16 * 1024, 'x');
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
        }
        const struct Command {
            QWidget* pane;
            int entry; // in the pane's context menu
            const char* file;
        } commands[] = {
            {map, 7, "map.xls"},                     // Export to Spreadsheet...
            {map, 8, "wall.xls"},                    // Export for Mapping software..., a worksheet
            {map, 8, "wall.uff"},                    // the same, universal file format records
            {map, 9, "job.uff"},                     // Export Total Job...
            {frame->m_pSpectrum, 4, "spectrum.txt"}, // the spectrum's Export to Spreadsheet...
        };
        int step = 0;
        try {
            for (const Command& c : commands) {
                step += 10;
                const fs::path file = disk / c.file;
                prompts.AnswerSaveFile(platform::SaveChoice{file.string(), 1, false});
                const std::size_t before = prompts.AskedSoFar().size();
                int choose = c.entry;
                CSurfaceView::s_runMenu = [&](const std::vector<SurfaceMenuItem>&, QPoint) {
                    return std::exchange(choose, -1);
                };
                RightClick(c.pane, c.pane == map ? CellCentre(map, 0, 0) : QPoint(c.pane->width() / 2, 20));
                CSurfaceView::s_runMenu = nullptr;
                std::vector<std::string> said;
                const auto asked = prompts.AskedSoFar();
                for (std::size_t i = before; i < asked.size(); ++i)
                    if (asked[i].kind == platform::ScriptedPrompts::Kind::Message)
                        said.push_back(asked[i].text);
                if (said.size() != 1 || said[0].find(file.string()) == std::string::npos) {
                    for (const std::string& text : said)
                        std::fprintf(stderr, "%s said: %s\n", c.file, text.c_str());
                    ::_exit(step + 1);
                }
                for (const auto& entry : fs::directory_iterator(disk))
                    if (entry.path().filename() != "filler") {
                        std::fprintf(stderr, "%s left %s\n", c.file, entry.path().c_str());
                        ::_exit(step + 2);
                    }
                if (QApplication::overrideCursor())
                    ::_exit(step + 3);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the command threw: %s\n", e.what());
            ::_exit(step + 4);
        }
        return 0;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << "a small file system of its own is needed, and here " << run.skipped;
    if (run.status == 77)
        GTEST_SKIP() << "note: no small file system can be mounted here; a full disk is not tried";
    EXPECT_EQ(run.status, 0)
        << "the command's tenth (10 the map's spreadsheet, 20 and 30 the mapping export, 40 "
           "the total job, 50 the spectrum's spreadsheet) plus 1: not one message naming the "
           "file, 2: a file left on the disk, 3: the wait cursor stayed, 4: the command threw";
}

// The spectrum's "Export to Spreadsheet..." of a third-octave job writes a row for every band bar
// (the screen labels only every third band), named by its band, then the totals.
TEST_F(SurfaceFrame, TheSpectrumExportHasARowForEveryBand)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    QTest::mouseClick(frame->m_pMap, Qt::LeftButton, Qt::NoModifier, CellCentre(frame->m_pMap, 0, 0));
    QApplication::processEvents();
    CSurfaceSpectrumView* spectrum = frame->m_pSpectrum;
    ASSERT_EQ(spectrum->Data().bandCount, 3);
    testenv::TempDir dir;
    const fs::path file = dir / "spectrum.txt";
    prompts.AnswerSaveFile(platform::SaveChoice{file.string(), 1, false});
    int choose = 4; // "Export to Spreadsheet..."
    CSurfaceView::s_runMenu = [&](const std::vector<SurfaceMenuItem>&, QPoint) {
        return std::exchange(choose, -1);
    };
    RightClick(spectrum, QPoint(spectrum->width() / 2, 20));
    std::vector<std::string> firstCells;
    std::istringstream lines(testenv::ReadFileBytes(file));
    for (std::string line; std::getline(lines, line);)
        firstCells.push_back(line.substr(0, line.find_first_of("\t\r")));
    const std::vector<std::string> tail(
        firstCells.end() - std::min<std::ptrdiff_t>(5, static_cast<std::ptrdiff_t>(firstCells.size())),
        firstCells.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"800", "1000", "1250", "A", "L"}));
}

// Opening the map writes its missing settings with their defaults into the document kind's section.
TEST_F(SurfaceFrame, TheMapWritesItsMissingSettingsWithTheirDefaults)
{
    app.WriteProfileInt("Doc22", "Surface Color2", 255, false, true);
    ASSERT_NE(Open(), nullptr);
    const struct {
        const char* entry;
        std::int32_t value;
    } expected[] = {{"Surface Color0", 128}, {"Surface Color1", 32768}, {"Surface Color2", 255},
                    {"Surface Color3", 0},   {"Map Spectrum Type", 47}, {"Surface grid", 1}};
    for (const auto& e : expected) {
        std::unique_ptr<std::uint8_t[]> stored;
        std::uint32_t bytes = 0;
        EXPECT_TRUE(app.GetProfileBinary("Doc22", e.entry, stored, bytes, false, true)) << e.entry;
        EXPECT_EQ(app.GetProfileInt("Doc22", e.entry, -1, false, true), e.value) << e.entry;
    }
}

// "Export Total Job...": while the chooser is up the export is the total job's; once a name is
// chosen the map the chooser covered is painted before the file is written, and the status bar ends
// on its idle prompt. Whatever the way out, the next export is a plain one.
TEST_F(SurfaceFrame, TheTotalJobRepaintsBeforeItWritesAndEndsOnTheIdlePrompt)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    struct Chooser : platform::ScriptedPrompts {
        std::function<void()> whileOpen;
        std::optional<platform::SaveChoice> ChooseSaveFile(const platform::FileRequest& request) override
        {
            if (whileOpen)
                whileOpen();
            return ScriptedPrompts::ChooseSaveFile(request);
        }
    } chooser;
    platform::ScopedPrompts useChooser{chooser};
    testenv::TempDir dir;
    const fs::path file = dir / "job.uff";
    struct PaintWatch : QObject {
        fs::path file;
        std::vector<bool> fileThere; // at each paint of the map
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                fileThere.push_back(fs::exists(file));
            return false;
        }
    } watch;
    watch.file = file;
    int flagWhileOpen = -1;
    chooser.whileOpen = [&] {
        flagWhileOpen = map->m_bTotalJob;
        map->update(); // the chooser covered it
    };
    QApplication::processEvents();
    map->installEventFilter(&watch);
    chooser.AnswerSaveFile(platform::SaveChoice{file.string(), 1, false});
    map->OnCmdMsg(CSurfaceView::ID_EXPORT_TOTAL_JOB, platform::CN_COMMAND, nullptr);
    map->removeEventFilter(&watch);
    EXPECT_EQ(flagWhileOpen, 1);
    EXPECT_EQ(map->m_bTotalJob, 0);
    ASSERT_TRUE(fs::exists(file));
    ASSERT_FALSE(watch.fileThere.empty()) << "the map was not painted before the command ended";
    EXPECT_FALSE(watch.fileThere.front());
    ASSERT_NE(Main().GetMessagePane(), nullptr);
    EXPECT_EQ(Main().GetMessagePane()->text().toStdString(), "Ready");

    // Cancelled in the chooser.
    chooser.AnswerSaveFile(std::nullopt);
    map->OnCmdMsg(CSurfaceView::ID_EXPORT_TOTAL_JOB, platform::CN_COMMAND, nullptr);
    EXPECT_EQ(flagWhileOpen, 1);
    EXPECT_EQ(map->m_bTotalJob, 0);
}

// Each refusal of the launch through the map's command: the text and its box (OK alone, no icon; the
// area question OK and Cancel), and nothing is sent to the mapping program.
TEST_F(SurfaceFrame, TheLaunchsRefusalsArePlainBoxes)
{
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    int made = 0;
    CSurfaceView::s_makeBackend = [&]() -> std::unique_ptr<MappingBackend> {
        ++made;
        return nullptr;
    };
    CSurface* s11 = job->Segment(0, 0);
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string text;
        unsigned style;
        int backends; // mapping programs asked for
    };
    const std::vector<Case> cases = {
        {"one segment wider", [&] { SetSegmentSize(*s11, 0.6, 0.4); },
         "Areas for Segments modified.\nContinue mapping?", platform::MB_OKCANCEL, 0},
        {"no program", [&] { SetSegmentSize(*s11, 0.5, 0.4); },
         "Could not Start the Mapping Software.\nPlease make sure that the Mapping Software is properly "
         "installed\nor\nContact your nearest Zerant representative.  ",
         platform::MB_OK, 1},
        {"no area",
         [&] {
             for (CSurface* s = job->wall->GetFirstChild(); s; s = s->GetNextChild()) {
                 s->SetSegmentArea(0.0);
                 SetSegmentSize(*s, 0.0, 0.0);
             }
         },
         "Surface cannot be mapped.\nA least one Area must be defined.", platform::MB_OK, 0},
        {"two rows",
         [&] {
             for (CSurface* s = job->wall->GetFirstChild(); s; s = s->GetNextChild())
                 s->m_nRow = std::min(s->m_nRow, 1);
         },
         "The Mapping requires that the Surface has at least 3 rows and 3 columns", platform::MB_OK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        made = 0;
        const std::size_t before = prompts.AskedSoFar().size();
        // Unscripted, the question is answered Cancel.
        frame->m_pMap->OnCmdMsg(CSurfaceView::ID_LAUNCH_MAPPING, platform::CN_COMMAND, nullptr);
        const auto asked = prompts.AskedSoFar();
        ASSERT_EQ(asked.size(), before + 1);
        const auto& box = asked.back();
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.style, c.style);
        EXPECT_EQ(made, c.backends);
    }
}

// The launch asks its area question under the plain cursor, and leaves no wait cursor behind.
TEST_F(SurfaceFrame, TheLaunchsQuestionIsAskedWithoutTheWaitCursor)
{
    struct CursorAtQuestion : platform::ScriptedPrompts {
        int asked = 0, waiting = 0;
        int MessageBox(const std::string& text, const std::string& caption, unsigned style) override
        {
            ++asked;
            const QCursor* cursor = QApplication::overrideCursor();
            waiting += cursor && cursor->shape() == Qt::WaitCursor;
            return platform::ScriptedPrompts::MessageBox(text, caption, style);
        }
    } question;
    platform::ScopedPrompts use(question);
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView::s_makeBackend = []() -> std::unique_ptr<MappingBackend> { return nullptr; };
    SetSegmentSize(*job->Segment(0, 0), 0.6, 0.4);
    frame->m_pMap->OnCmdMsg(CSurfaceView::ID_LAUNCH_MAPPING, platform::CN_COMMAND, nullptr);
    ASSERT_EQ(question.asked, 1);
    EXPECT_EQ(question.waiting, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Print with the map focused on the wall and the segment in row 3, column 3 selected: the printed
// pages hold the wall's map and that segment's table and spectrum; afterwards the panes show the
// wall and the segment again.
TEST_F(SurfaceFrame, PrintingFromTheFocusedMapPrintsItsSurfaceAndSegment)
{
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext is missing";
    testenv::TempDir dir;
    const fs::path file = dir / "surface.pdf";
    QPrinter chosen;
    chosen.setOutputFormat(QPrinter::PdfFormat);
    chosen.setOutputFileName(QString::fromStdString(file.string()));
    platform::SetApplicationPrinter(chosen);
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    Main().activateWindow();
    QApplication::setActiveWindow(&Main());
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 2, 2));
    QApplication::processEvents();
    ASSERT_TRUE(map->hasFocus());

    std::vector<std::string> items;
    Script script;
    script.steps = {[&] { return ReadAndConfirmPrintSelection(items); }};
    script.Start();
    Main().ActionsFor(platform::ID_FILE_PRINT).front()->trigger();
    QApplication::processEvents();
    EXPECT_EQ(items, (std::vector<std::string>{"Job Wall Surface [x]", "Job Wall Text [x]",
                                               "Job Wall Spectrum [x]"}));
    const std::string text = PdfText(file);
    // The map: the wall's title and the intensity of its first segment, which only the map shows.
    EXPECT_NE(text.find("Wall"), std::string::npos) << text;
    EXPECT_NE(text.find(map->Map().m_cells[static_cast<std::size_t>(map->Map().FindCell(0, 0))].text[0]),
              std::string::npos)
        << text;
    // The table and the spectrum of the selected segment.
    EXPECT_NE(text.find("s33"), std::string::npos) << text;
    EXPECT_NE(text.find("Row: 3, Column: 3"), std::string::npos) << text;
    EXPECT_NE(text.find("1000"), std::string::npos) << "the spectrum's band labels\n" << text;

    QApplication::processEvents();
    EXPECT_EQ(map->Map().DisplayedSurface(), job->wall);
    EXPECT_EQ(top->GetCurrentSurface(), job->Segment(2, 2));
    EXPECT_EQ(frame->m_pSpectrum->Data().title, "Row: 3, Column: 3");
    script.steps.clear();
}

// With a measurement window open beside the maximised surface frame, printing from a click into the
// map (Print, and Print Preview left by its Close) leaves the surface frame the active window.
TEST_F(SurfaceFrame, PrintingFromTheMapLeavesItsFrameActive)
{
    testenv::TempDir dir;
    QPrinter chosen;
    chosen.setOutputFormat(QPrinter::PdfFormat);
    chosen.setOutputFileName(QString::fromStdString((dir / "surface.pdf").string()));
    platform::SetApplicationPrinter(chosen);
    auto* night = new CProfileDoc(1, doc->GetParent(), "Night", 136, 136);
    ASSERT_TRUE(night->Open());
    QApplication::processEvents();
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    Main().activateWindow();
    QApplication::setActiveWindow(&Main());
    CSurfaceView* map = frame->m_pMap;
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "Print Preview, Close" : "Print");
        QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 2, 2));
        QApplication::processEvents();
        ASSERT_TRUE(map->hasFocus());
        ASSERT_EQ(Main().MDIGetActive(), frame);
        std::vector<std::string> items;
        Script script;
        script.steps = {[&] { return ReadAndConfirmPrintSelection(items); }};
        if (preview)
            script.steps.push_back([&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal || !modal->isVisible())
                    return false;
                for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                    if (b->property("commandId").toUInt() == 0xE300) { // the preview's Close
                        b->click();
                        return true;
                    }
                return false;
            });
        script.Start();
        Main()
            .ActionsFor(preview ? platform::ID_FILE_PRINT_PREVIEW : platform::ID_FILE_PRINT)
            .front()
            ->trigger();
        QApplication::processEvents();
        EXPECT_FALSE(items.empty());
        EXPECT_EQ(Main().MDIGetActive(), frame);
        EXPECT_EQ(Main().MdiArea()->activeSubWindow(), frame);
        EXPECT_TRUE(frame->isMaximized());
        script.steps.clear();
    }
    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        Main().grab().save(QString("%1/surface-after-print.png").arg(shots));
}

// A surface item whose document shows no surface cannot be drawn: the report says so.
TEST_F(SurfaceFrame, ASurfaceItemThatCannotBeDrawnIsSaidInTheReport)
{
    auto* empty = new CSurfaceDoc(22, doc->GetParent(), "Empty", 783, 783);
    {
        CPrintSurfaceItem item("Empty Surface", empty, nullptr, nullptr);
        ReportDocument report;
        BuildReport({&item}, report, false);
        std::string said;
        for (const ReportBlock& block : report.Blocks())
            if (block.kind == ReportBlock::Kind::Text)
                said += block.text;
        EXPECT_NE(said.find("Empty Surface: the surface could not be drawn for the report."),
                  std::string::npos)
            << said;
    }
    QApplication::processEvents();
}

// Closed on the segment in row 3, column 3 and opened again: from the first paint the spectrum and
// its caption are that segment's, as the map's cursor and the table, and the table's columns fit
// their texts.
TEST_F(SurfaceFrame, AReopenedSurfaceShowsItsCursorCellsSpectrumFromTheFirstPaint)
{
    std::vector<CParamDef> columns = kTextColumns;
    columns.push_back(CParamDef(57));
    const std::vector<std::uint8_t> stored = WriteParamDefList(columns);
    app.WriteProfileBinary("Doc22", "ISO Text PDefs", stored.data(),
                           static_cast<std::uint32_t>(stored.size()), false, true);
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    QTest::mouseClick(frame->m_pMap, Qt::LeftButton, Qt::NoModifier, CellCentre(frame->m_pMap, 2, 2));
    frame->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(doc->GetViews().empty());

    frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceSpectrumView* spectrum = frame->m_pSpectrum;
    EXPECT_EQ(top->GetCurrentSurface(), job->Segment(2, 2));
    EXPECT_EQ(ValueCell(*frame->m_pText, 42), "3");
    EXPECT_EQ(spectrum->Data().title, "Row: 3, Column: 3");
    const SurfaceSpectrumData segment =
        BuildSurfaceSpectrum(*top, *job->Segment(2, 2), spectrum->Items(), {128, 32768, 255, 0}, nullptr);
    ASSERT_FALSE(spectrum->Data().sets.empty());
    ASSERT_FALSE(segment.sets.empty());
    EXPECT_EQ(spectrum->Data().sets[0].values, segment.sets[0].values);
    // The table's columns as wide as a new fit makes them.
    CZRGXGridWnd& grid = frame->m_pText->GetGridWnd();
    std::vector<int> widths;
    for (ROWCOL c = 1; c <= grid.GetColCount(); ++c)
        widths.push_back(grid.GetColWidth(c));
    frame->m_pText->Refill();
    for (ROWCOL c = 1; c <= grid.GetColCount(); ++c)
        EXPECT_EQ(widths[c - 1], grid.GetColWidth(c)) << "column " << c;
}

// With a divided cell selected, a band chosen on the spectrum, a band excluded or included and a
// changed legend rebuild the map on the wall, not on the divided cell; its saved cursor stays.
TEST_F(SurfaceFrame, TheMapStaysOnItsSurfaceWhenBandsOrTheLegendChange)
{
    CSurface* divided = job->Segment(1, 0);
    AddMeasuredSegment(*divided, 0, 0, 50.0);
    AddMeasuredSegment(*divided, 0, 1, 51.0);
    divided->m_nCursorRow = divided->m_nCursorColumn = 5;
    new CSubSurfaceDoc(doc, divided, wallNode, "s21");
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    CSurfaceSpectrumView* spectrum = frame->m_pSpectrum;
    const platform::Rect plot = spectrum->Graph().m_plot;
    auto barCentre = [&](int bar) {
        const int count = spectrum->Data().BarCount();
        return QPoint(plot.left + plot.Width() * (2 * bar + 1) / (2 * count), (plot.top + plot.bottom) / 2);
    };
    auto selectDivided = [&] {
        QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(map, 1, 0));
        QApplication::processEvents();
        ASSERT_EQ(top->GetCurrentSurface(), divided);
    };
    auto onTheWall = [&](const char* after) {
        QApplication::processEvents();
        EXPECT_EQ(map->Map().DisplayedSurface(), job->wall) << after;
        EXPECT_EQ(map->Map().m_cells.size(), 8u) << after;
        EXPECT_EQ(top->GetCurrentSurface(), divided) << after << ": the divided cell stays selected";
        EXPECT_EQ(divided->m_nCursorRow, 5) << after;
    };
    selectDivided();
    QTest::mouseClick(spectrum, Qt::LeftButton, Qt::NoModifier, barCentre(1));
    ASSERT_EQ(map->Map().m_nBandChoice, 30);
    onTheWall("a band chosen");
    selectDivided();
    QTest::mouseClick(spectrum, Qt::LeftButton, Qt::NoModifier, barCentre(0));
    QTest::keyClick(spectrum, Qt::Key_Delete);
    ASSERT_TRUE(top->IsBandExcluded(0));
    onTheWall("a band excluded");
    selectDivided();
    QTest::mouseClick(spectrum, Qt::LeftButton, Qt::NoModifier, barCentre(0));
    QTest::keyClick(spectrum, Qt::Key_Insert);
    ASSERT_FALSE(top->IsBandExcluded(0));
    onTheWall("a band included");

    // OK in Properties (from the map's menu) after the first quantity was taken off the legend.
    selectDivided();
    CSurfaceView::s_runMenu = [](const std::vector<SurfaceMenuItem>& items, QPoint) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].text == "&Properties")
                return static_cast<int>(i);
        return -1;
    };
    bool opened = false;
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
        opened = true;
        auto* legend = dynamic_cast<CParamSelect*>(sheet.GetPage(1));
        ASSERT_NE(legend, nullptr);
        auto* chosen = qobject_cast<QListWidget*>(legend->GetDlgItem(1284));
        ASSERT_NE(chosen, nullptr);
        sheet.SetActivePage(1);
        chosen->setCurrentRow(0);
        chosen->item(0)->setSelected(true);
        qobject_cast<QAbstractButton*>(legend->GetDlgItem(1286))->click();
        sheet.Button(platform::IDOK)->click();
    };
    RightClick(map, CellCentre(map, 1, 0));
    CHistorySheet::s_whileOpen = nullptr;
    EXPECT_TRUE(opened);
    onTheWall("the legend changed");
}

// The menus offer every entry, enabled as its command is.
TEST_F(SurfaceFrame, ContextMenusEnableTheirEntriesAsTheirCommands)
{
    auto* roof = new CSurface(0, 1, "Roof");
    top->AddChild(roof);
    auto* roofNode = new CSubSurfaceDoc(doc, roof, doc, "Roof");
    CSurfaceSplitFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CSurfaceView* map = frame->m_pMap;
    CSurfaceSpectrumView* spectrum = frame->m_pSpectrum;
    std::vector<SurfaceMenuItem> offered;
    int choose = -1;
    CSurfaceView::s_runMenu = [&](const std::vector<SurfaceMenuItem>& items, QPoint) {
        offered = items;
        return choose;
    };
    auto states = [&](std::initializer_list<const char*> texts) {
        std::vector<bool> enabled;
        for (const char* text : texts) {
            const auto it = std::find_if(offered.begin(), offered.end(),
                                         [&](const SurfaceMenuItem& i) { return i.text == text; });
            EXPECT_NE(it, offered.end()) << text;
            enabled.push_back(it != offered.end() && it->enabled);
        }
        return enabled;
    };
    const std::initializer_list<const char*> cellCommands = {
        "Su&rface Down\tPage Down", "Export to Spreadsheet...", "Export for Mapping software...",
        "Export Total Job...",      "&Surface Up\tPage Up",     "&Properties"};

    // A plain segment of the wall is selected, the legend shows the intensity.
    RightClick(map, CellCentre(map, 0, 0));
    ASSERT_EQ(offered.size(), 12u);
    EXPECT_EQ(states(cellCommands), (std::vector<bool>{false, true, true, true, true, true}));

    // Without a quantity of the mapping program in the legend its export is not offered.
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
        auto* legend = dynamic_cast<CParamSelect*>(sheet.GetPage(1));
        ASSERT_NE(legend, nullptr);
        auto* chosen = qobject_cast<QListWidget*>(legend->GetDlgItem(1284));
        sheet.SetActivePage(1);
        ASSERT_EQ(chosen->count(), 3) << "intensity, pressure and the status codes";
        for (int i = 0; i < 2; ++i) {
            chosen->clearSelection();
            chosen->setCurrentRow(0);
            chosen->item(0)->setSelected(true);
            qobject_cast<QAbstractButton*>(legend->GetDlgItem(1286))->click();
        }
        sheet.Button(platform::IDOK)->click();
    };
    choose = 11; // "&Properties"
    RightClick(map, CellCentre(map, 0, 0));
    CHistorySheet::s_whileOpen = nullptr;
    choose = -1;
    RightClick(map, CellCentre(map, 0, 0));
    EXPECT_EQ(states(cellCommands), (std::vector<bool>{false, true, false, true, true, true}));
    // An entry that is not offered does nothing when it is chosen.
    choose = 8; // "Export for Mapping software..."
    RightClick(map, CellCentre(map, 0, 0));
    EXPECT_TRUE(prompts.AskedSoFar().empty()) << "no file was asked for";
    choose = -1;

    // The empty roof has no cell to export or to open.
    roofNode->Open();
    QApplication::processEvents();
    ASSERT_EQ(map->Map().DisplayedSurface(), roof);
    RightClick(map, QPoint(map->width() / 2, map->height() / 2));
    EXPECT_EQ(states(cellCommands), (std::vector<bool>{false, false, false, false, true, true}));
    // Without a cell, Page Up and Enter are cursor keys: the map stays on the roof.
    map->setFocus();
    QTest::keyClick(map, Qt::Key_PageUp);
    QTest::keyClick(map, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(map->Map().DisplayedSurface(), roof);

    // The spectrum's dragged bars: only what changes something is offered.
    wallNode->Open();
    QApplication::processEvents();
    const platform::Rect plot = spectrum->Graph().m_plot;
    auto drag = [&](int from, int to) {
        const int count = spectrum->Data().BarCount();
        auto centre = [&](int bar) {
            return QPoint(plot.left + plot.Width() * (2 * bar + 1) / (2 * count),
                          (plot.top + plot.bottom) / 2);
        };
        offered.clear();
        QTest::mousePress(spectrum, Qt::LeftButton, Qt::NoModifier, centre(from));
        QTest::mouseRelease(spectrum, Qt::LeftButton, Qt::NoModifier, centre(to));
    };
    const std::initializer_list<const char*> bandCommands = {"&Zoom range", "Exclude Bands",
                                                             "&Include Bands"};
    drag(0, 1);
    EXPECT_EQ(states(bandCommands), (std::vector<bool>{true, true, false}));
    choose = 1;
    drag(0, 1);
    choose = -1;
    drag(1, 2);
    EXPECT_EQ(states(bandCommands), (std::vector<bool>{true, true, true}));
    drag(0, 1);
    EXPECT_EQ(states(bandCommands), (std::vector<bool>{true, false, true}));
    drag(3, 5); // the gap and the totals are no bands
    EXPECT_EQ(states(bandCommands), (std::vector<bool>{true, false, false}));

    // The map's dragged rectangle of included segments.
    const QPoint from = CellCentre(map, 0, 0), to = CellCentre(map, 0, 2);
    Mouse(map, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(map, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(map, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(states({"&Zoom range", "Exclude Segments", "&Include Segments"}),
              (std::vector<bool>{true, true, false}));
}

} // namespace

namespace {

// A right click on either surface node in the project tree shows the surface menu; Exclude and
// Include of a segment chosen from it take the segment out of the wall's totals and back.
TEST_F(SurfaceFrame, TheTreesSurfaceMenuExcludesAndIncludesASegment)
{
    CSurface* corner = job->Segment(0, 0);
    auto* cornerNode = new CSubSurfaceDoc(doc, corner, wallNode, "s11");
    auto& tree = *static_cast<CTreeCtrlWnd*>(Main().GetTreeBar()->GetTreeCtrl());
    for (CTreeItem* node :
         std::initializer_list<CTreeItem*>{doc->GetParent()->GetParent(), doc->GetParent(), doc, wallNode})
        node->Expand(platform::TVE_EXPAND);
    QApplication::processEvents();

    QStringList shown;
    QString choose;
    tree.m_trackPopup = [&](QMenu& menu, const QPoint&) -> QAction* {
        shown.clear();
        QAction* chosen = nullptr;
        for (QAction* a : menu.actions()) {
            shown << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : " (off)"));
            if (!a->isSeparator() && a->text() == choose)
                chosen = a;
        }
        if (const char* shots = std::getenv("PHONARA_SHOTS_DIR")) {
            menu.adjustSize();
            menu.grab().save(QString("%1/surface-tree-menu-%2.png").arg(shots).arg(shown.size()));
        }
        return chosen;
    };
    auto rightClick = [&](CTreeItem* node, const QString& item) {
        choose = item;
        QTreeWidgetItem* row = tree.ItemOf(node->GetItemHandle());
        ASSERT_NE(row, nullptr);
        const QPoint at = tree.LabelRect(row).center();
        Mouse(tree.viewport(), QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        Mouse(tree.viewport(), QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    };
    // The wall's summed intensity in its first band.
    auto wallIntensity = [&] {
        CIntensitySpectrum sum;
        EXPECT_TRUE(job->wall->SumSpectrumOverSegments(1, sum, false));
        return sum.GetAt(0);
    };

    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        tree.grab().save(QString("%1/surface-tree.png").arg(shots));
    // The measurement node: Open, Delete and (without measurement information) no Properties.
    rightClick(doc, {});
    EXPECT_EQ(shown,
              (QStringList{"&Open", "-", "Cu&t (off)", "&Copy (off)", "-", "&Rename (off)", "&Delete", "-",
                           "&Exclude Surface (off)", "&Include Surface (off)", "-", "&Properties (off)"}));
    // A segment: not to be cut, copied or deleted; it is included.
    rightClick(cornerNode, {});
    ASSERT_EQ(shown.size(), 12);
    EXPECT_EQ(shown.mid(0, 5), (QStringList{"&Open", "-", "Cu&t (off)", "&Copy (off)", "-"}));
    EXPECT_EQ(shown.mid(6), (QStringList{"&Delete (off)", "-", "&Exclude Surface", "&Include Surface (off)",
                                         "-", "&Properties (off)"}));

    const double before = wallIntensity();
    const double areaBefore = job->wall->SumOverSegments(false);
    rightClick(cornerNode, "&Exclude Surface");
    EXPECT_TRUE(corner->m_nStatus & 0x80);
    EXPECT_LT(wallIntensity(), before);
    EXPECT_NEAR(job->wall->SumOverSegments(false), areaBefore - 0.2, 1e-9);
    rightClick(cornerNode, {});
    EXPECT_EQ(shown.mid(8, 2), (QStringList{"&Exclude Surface (off)", "&Include Surface"}));
    rightClick(cornerNode, "&Include Surface");
    EXPECT_FALSE(corner->m_nStatus & 0x80);
    EXPECT_DOUBLE_EQ(wallIntensity(), before);
    // With measurement information, Properties is there on both nodes.
    doc->GetInstrumentData()->SetMeasurementInfo(new CMeasurementInfo);
    for (CTreeItem* node : std::initializer_list<CTreeItem*>{doc, cornerNode}) {
        rightClick(node, {});
        EXPECT_EQ(shown.value(11), "&Properties");
    }
    // The status bar's prompts of the two commands.
    EXPECT_EQ(platform::ResourceString(CSurfaceDoc::ID_EXCLUDE_SURFACE), "Exclude surface.");
    EXPECT_EQ(platform::ResourceString(CSurfaceDoc::ID_INCLUDE_SURFACE), "Include surface.");
    tree.m_trackPopup = nullptr;
}

// Paints as the screen does and keeps each text drawn with the box it covers.
class TextSpy : public platform::PainterContext {
public:
    using platform::PainterContext::PainterContext;
    struct Drawn {
        std::string text;
        QRect box;
    };
    std::vector<Drawn> texts;
    bool TextOut(int x, int y, std::string_view text) override
    {
        const platform::Size size = GetTextExtent(text);
        const unsigned align = GetTextAlign();
        const int left = (align & platform::TA_RIGHT) == platform::TA_RIGHT     ? x - size.cx
                         : (align & platform::TA_CENTER) == platform::TA_CENTER ? x - size.cx / 2
                                                                                : x;
        const int top = (align & platform::TA_BOTTOM) == platform::TA_BOTTOM ? y - size.cy : y;
        texts.push_back({std::string(text), QRect(left, top, size.cx, size.cy)});
        return platform::PainterContext::TextOut(x, y, text);
    }
};

// A graph of its own over the map's cells, showing the whole surface.
void ShowWholeMap(CGraphSurface& graph, const CSurfaceMap& map)
{
    graph.SetCells(&map);
    graph.SetGridRange(map.m_nMinCol, map.m_nMaxCol, map.m_nMinRow, map.m_nMaxRow);
    graph.Unzoom();
}

// The map drawn as the pane draws it: background and axes, cells, selection and cursor.
void DrawMap(CGraphSurface& graph, platform::DrawingContext& dc, const platform::Rect& target,
             const CSurfaceMap& map)
{
    graph.SetCells(&map);
    graph.FillBackground(dc, target);
    graph.Draw(dc, target);
    graph.DrawSelectionAndCursor(dc, target, false);
}

// The map's legend of the quantities is printed only (on screen the band's boxes name them): along
// the bottom, each name in its colour at its place in the list of those held, 20 character widths
// apart, a hidden one keeping its place; no corner arrows.
TEST(SurfaceGraphs, TheMapsLegendIsPrintedOnly)
{
    WallJob job;
    AddMeasuredSegment(*job.Segment(0, 0), 0, 0, 50.0);
    CSurfaceMap map;
    map.m_pTop = job.top.get();
    map.LoadLegend(nullptr, 0, CSurfaceMap::kDefaultColors, -2);
    for (std::size_t k = 0; k < 4; ++k) {
        map.m_bPresent[k] = true;
        map.m_items[k].bShown = k != 1;
    }
    map.BuildMap();
    for (const bool print : {false, true}) {
        SCOPED_TRACE(print ? "printed" : "screen");
        CGraphSurface graph;
        ShowWholeMap(graph, map);
        graph.m_bPrinting = print;
        QImage image(1000, 600, QImage::Format_RGB32);
        std::vector<TextSpy::Drawn> texts;
        int cw = 0, lineHeight = 0;
        {
            TextSpy dc(image);
            DrawMap(graph, dc, platform::Rect{0, 0, 1000, 600}, map);
            cw = dc.GetTextMetrics().aveCharWidth;
            lineHeight = dc.GetTextMetrics().height;
            texts = dc.texts;
        }
        for (const TextSpy::Drawn& t : texts)
            EXPECT_EQ(t.text.find("\xE2\x86"), std::string::npos) << "an arrow: " << t.text;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::string name = map.m_items[k].def.GetName();
            const auto named = std::find_if(texts.begin(), texts.end(),
                                            [&](const TextSpy::Drawn& t) { return t.text == name; });
            if (!print || k == 1) {
                EXPECT_EQ(named, texts.end()) << name;
                continue;
            }
            ASSERT_NE(named, texts.end()) << name;
            EXPECT_EQ(named->box.topLeft(),
                      QPoint(graph.m_plot.left + 20 * cw * static_cast<int>(k), 600 - 5 * lineHeight / 2))
                << name;
        }
    }
}

// On paper the map writes the cursor cell's read-out under its legend.
TEST(SurfaceGraphs, ThePrintedMapHasTheCursorCellsReadOut)
{
    WallJob job;
    AddMeasuredSegment(*job.Segment(0, 0), 0, 0, 50.0);
    CSurfaceMap map;
    map.m_pTop = job.top.get();
    map.LoadLegend(nullptr, 0, CSurfaceMap::kDefaultColors, -2);
    map.BuildMap();
    map.SelectCell(0);
    CGraphSurface graph;
    ShowWholeMap(graph, map);
    graph.m_bPrinting = true;
    std::string readout;
    graph.GetReadOutText(readout);
    ASSERT_EQ(readout.rfind("Row: 1", 0), 0u) << readout;
    QImage image(1000, 600, QImage::Format_RGB32);
    std::vector<TextSpy::Drawn> texts;
    int cw = 0, lineHeight = 0;
    {
        TextSpy dc(image);
        DrawMap(graph, dc, platform::Rect{0, 0, 1000, 600}, map);
        cw = dc.GetTextMetrics().aveCharWidth;
        lineHeight = dc.GetTextMetrics().height;
        texts = dc.texts;
    }
    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        image.save(QString("%1/surface-map-print.png").arg(shots));
    const auto written =
        std::find_if(texts.begin(), texts.end(), [&](const TextSpy::Drawn& t) { return t.text == readout; });
    ASSERT_NE(written, texts.end()) << readout;
    EXPECT_EQ(written->box.topLeft(), QPoint(cw, 600 - 5 * lineHeight / 4));
    // Its margins follow the font, inside a frame around the picture; the grid points are 5 x 5 black.
    EXPECT_EQ(graph.m_plot.left, 8 * cw);
    EXPECT_EQ(graph.m_plot.top, 3 * lineHeight);
    EXPECT_EQ(graph.m_plot.right, 1000 - 5 * cw);
    EXPECT_EQ(graph.m_plot.bottom, 600 - 4 * lineHeight);
    EXPECT_EQ(image.pixelColor(0, 300), QColor(Qt::black));
    ASSERT_GE(graph.m_nColCount, 3);
    ASSERT_GE(graph.m_nRowCount, 3);
    const int x = graph.m_plot.left + 2 * graph.m_cell.width,
              y = graph.m_plot.bottom - 2 * graph.m_cell.height;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            EXPECT_EQ(image.pixelColor(x + dx, y + dy), QColor(Qt::black)) << dx << "," << dy;
}

// On a printer the cells are clipped to the plot and the legend under it is written through the clip
// moved down by 3 lines, moved back after it: a name reaching past the plot's right edge is cut there.
// A picture keeps no clip.
TEST(SurfaceGraphs, ThePrintedMapsLegendIsWrittenThroughTheClipMovedDown)
{
    class ClipSpy : public platform::PainterContext {
    public:
        using platform::PainterContext::PainterContext;
        std::vector<int> offsets;
        std::vector<std::pair<std::string, platform::Rect>> texts;
        int OffsetClipRgn(int dx, int dy) override
        {
            offsets.push_back(dx == 0 ? dy : 100000);
            return platform::PainterContext::OffsetClipRgn(dx, dy);
        }
        bool TextOut(int x, int y, std::string_view text) override
        {
            platform::Rect clip;
            GetClipBox(clip);
            texts.emplace_back(std::string(text), clip);
            return platform::PainterContext::TextOut(x, y, text);
        }
    };
    WallJob job;
    AddMeasuredSegment(*job.Segment(0, 0), 0, 0, 50.0);
    CSurfaceMap map;
    map.m_pTop = job.top.get();
    map.LoadLegend(nullptr, 0, CSurfaceMap::kDefaultColors, -2);
    for (std::size_t k = 0; k < 4; ++k) {
        map.m_bPresent[k] = true;
        map.m_items[k].bShown = true;
    }
    map.BuildMap();
    const std::string first = map.m_items[0].def.GetName(), third = map.m_items[2].def.GetName();
    for (const auto kind : {platform::DeviceKind::Printer, platform::DeviceKind::Metafile}) {
        const bool printer = kind == platform::DeviceKind::Printer;
        SCOPED_TRACE(printer ? "printer" : "picture");
        CGraphSurface graph;
        ShowWholeMap(graph, map);
        graph.m_bPrinting = true;
        // Narrow enough that the third name (40 character widths in) starts past the plot.
        QImage image(250, 400, QImage::Format_RGB32);
        int lineHeight = 0;
        std::vector<int> offsets;
        std::vector<std::pair<std::string, platform::Rect>> texts;
        {
            ClipSpy dc(image, kind);
            DrawMap(graph, dc, platform::Rect{0, 0, 250, 400}, map);
            lineHeight = dc.GetTextMetrics().height;
            offsets = dc.offsets;
            texts = dc.texts;
        }
        const platform::Rect moved{graph.m_plot.left, graph.m_plot.top + 3 * lineHeight,
                                   graph.m_plot.right + 1, graph.m_plot.bottom + 3 * lineHeight};
        const std::vector<int> expected =
            printer ? std::vector<int>{3 * lineHeight, -3 * lineHeight} : std::vector<int>{};
        EXPECT_EQ(offsets, expected);
        for (const std::string& name : {first, third}) {
            const auto named =
                std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.first == name; });
            ASSERT_NE(named, texts.end()) << name;
            if (printer) {
                EXPECT_EQ(named->second, moved) << name;
            }
        }
        // The third name's place under the plot stays blank on a printer.
        const int cw = graph.GetCharWidth(), y = 400 - 5 * lineHeight / 2;
        const int x0 = graph.m_plot.left + 40 * cw;
        ASSERT_GT(x0, graph.m_plot.right + 1);
        bool inked = false;
        for (int x = x0; x < std::min(x0 + 6 * cw, 248); ++x)
            for (int yy = y; yy < y + lineHeight; ++yy)
                inked = inked || image.pixelColor(x, yy) != QColor(Qt::white);
        EXPECT_EQ(inked, !printer);
    }
}

// A third-octave surface spectrum with every status kind, two data sets named as the quantities are.
SurfaceSpectrumData StatusSpectrum(std::unique_ptr<CTopSurface>& top)
{
    top = MakeTop(4, 14, 27);
    auto* wall = new CSurface(0, 0, "Wall");
    top->AddChild(wall);
    auto* segment = new CSurface(0, 0, "s11");
    wall->AddChild(segment);
    segment->m_bandCodes = CSpectrum(4, 14);
    segment->m_bandCodes.Fill(0.0, 27);
    CSpectrum intensity(4, 14), pressure(4, 14);
    for (std::int32_t k = 0; k < 27; ++k) {
        intensity.SetAt(k, 50.0 + k % 7);
        pressure.SetAt(k, 55.0 + k % 5);
    }
    segment->SetSpectrum(1, intensity);
    segment->SetSpectrum(2, pressure);
    top->SetCurrentSurface(wall);
    SurfaceSpectrumData data = BuildSurfaceSpectrum(*top, *segment, SurfaceSpectrumItems(nullptr, 0, nullptr),
                                                    {128, 32768, 255, 0}, nullptr);
    const std::uint32_t kinds[] = {0x1 | 0x8, 0x2, 0x4, 0x800};
    for (std::size_t k = 0; k < 4 && k < data.status.size(); ++k)
        data.status[k] |= kinds[k];
    return data;
}

// A surface spectrum graph over a display document of its own, filled as the view fills its own;
// Paint draws as the view paints (background, data, then the cursor).
struct SpectrumPane {
    CDisplayDoc doc;
    CGraphSurfaceSpectrum* graph = nullptr;
    explicit SpectrumPane(const SurfaceSpectrumData& data)
    {
        auto owned = std::make_unique<CGraphSurfaceSpectrum>(&doc);
        graph = owned.get();
        doc.SetGraph(std::move(owned));
        SetupSurfaceSpectrumGraph(doc, *graph, data);
    }
    void SetCursor(std::int32_t bar) { doc.SetIndexRange(0, 0, bar, bar); }
    void Paint(platform::DrawingContext& dc, const platform::Rect& target)
    {
        graph->FillBackground(dc, target);
        graph->Draw(dc, target);
        graph->DrawSelectionAndCursor(dc, target, true);
    }
    std::string ReadOut()
    {
        std::string text;
        graph->GetReadOutText(text);
        return text;
    }
};

// On screen, in panes from the smallest a user can drag the pane to up to a wide one, nothing is drawn
// past the pane's right edge (the image is wider than the pane; the view clips to its pane) and no data
// set's name is written: the sets are named by the view's legend boxes. The status strip's legend
// writes every kind's whole name one character width after its box, 5/2 character widths apart.
TEST(SurfaceGraphs, TheSpectrumDrawsNothingPastItsPane)
{
    std::unique_ptr<CTopSurface> top;
    const SurfaceSpectrumData data = StatusSpectrum(top);
    ASSERT_GE(data.sets.size(), 2u);
    ASSERT_EQ(CGraphSurfaceSpectrum::PresentKinds(data).size(), 5u);
    const std::vector<std::string> kinds{"Excluded band", "Dynamic Capability", "Repeatability",
                                         "Extraneous noise", "A-Weighted contain high levels"};
    const QColor outside(1, 2, 3);
    for (const int width : {20, 306, 900}) {
        SCOPED_TRACE(width);
        SpectrumPane pane(data);
        const CGraphSurfaceSpectrum& graph = *pane.graph;
        pane.SetCursor(3);
        QImage image(width + 300, 220, QImage::Format_RGB32);
        image.fill(outside);
        std::vector<TextSpy::Drawn> texts;
        int cw = 0;
        {
            TextSpy dc(image);
            const platform::Rect paneRect{0, 0, width, 220};
            dc.SelectClipRect(&paneRect);
            pane.Paint(dc, paneRect);
            texts = dc.texts;
            cw = dc.GetTextMetrics().aveCharWidth;
        }
        if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
            image.save(QString("%1/surface-spectrum-pane-%2.png").arg(shots).arg(width));
        for (int y = 0; y < image.height(); ++y)
            for (int x = width; x < image.width(); ++x)
                ASSERT_EQ(image.pixelColor(x, y), outside) << "drawn past the pane at " << x << "," << y;
        EXPECT_EQ(image.pixelColor(width - 1, 219), QColor(Qt::white)) << "the pane itself is filled";
        std::vector<TextSpy::Drawn> strip;
        for (const TextSpy::Drawn& t : texts) {
            if (std::find(kinds.begin(), kinds.end(), t.text) != kinds.end())
                strip.push_back(t);
            for (const SurfaceSpectrumSet& set : data.sets)
                EXPECT_EQ(t.text.find(set.title), std::string::npos) << t.text;
        }
        if (graph.m_plot.IsEmpty())
            continue;
        ASSERT_EQ(strip.size(), kinds.size()) << "every name whole";
        int x = graph.m_plot.left;
        for (std::size_t k = 0; k < strip.size(); ++k) {
            EXPECT_EQ(strip[k].text, kinds[k]);
            EXPECT_EQ(strip[k].box.left(), x + 2 * cw + cw) << strip[k].text;
            x = strip[k].box.left() + strip[k].box.width() + 5 * cw / 2;
        }
        if (width == 900) {
            // The title stands on the plot's top edge, under the status strip.
            const auto title = std::find_if(texts.begin(), texts.end(),
                                            [&](const TextSpy::Drawn& t) { return t.text == data.title; });
            ASSERT_NE(title, texts.end());
            EXPECT_EQ(title->box.left(), graph.m_plot.left + cw);
            EXPECT_EQ(title->box.bottom() + 1, graph.m_plot.top - cw / 4);
            EXPECT_GE(title->box.top(), CGraphSurfaceSpectrum::kStripBottom - 3) << "clear of the strip";
            // "Hz" one character right of and below the plot's bottom-right corner.
            const auto hz = std::find_if(texts.begin(), texts.end(),
                                         [](const TextSpy::Drawn& t) { return t.text == "Hz"; });
            ASSERT_NE(hz, texts.end());
            EXPECT_EQ(hz->box.topLeft(), QPoint(graph.m_plot.right + cw, graph.m_plot.bottom + cw));
        }
    }
}

// The cursor is a line in the cursor colour down the middle of its bar, over the plot's height; the
// bar's edges stay as they are.
TEST(SurfaceGraphs, TheSpectrumsCursorIsALineDownItsBar)
{
    std::unique_ptr<CTopSurface> top;
    const SurfaceSpectrumData data = StatusSpectrum(top);
    SpectrumPane pane(data);
    const CGraphSurfaceSpectrum& graph = *pane.graph;
    pane.doc.SetColor(5, platform::RGB(0, 160, 0));
    QImage image(900, 400, QImage::Format_RGB32);
    pane.SetCursor(5);
    {
        TextSpy dc(image);
        pane.Paint(dc, platform::Rect{0, 0, 900, 400});
    }
    // The bar's edges and its middle as the band axis places them.
    const int left = graph.XToPixel(4.5, 0.0), right = graph.XToPixel(5.5, 0.0);
    const int middle = graph.XToPixel(5.0, 0.0);
    ASSERT_LE(std::abs(2 * middle - left - right), 1);
    const QColor cursor(0, 160, 0);
    for (const int y :
         {graph.m_plot.top + 3, (graph.m_plot.top + graph.m_plot.bottom) / 2, graph.m_plot.bottom - 3})
        EXPECT_EQ(image.pixelColor(middle, y), cursor) << y;
    for (const int x : {left, left + 1, right - 1, right})
        EXPECT_NE(image.pixelColor(x, graph.m_plot.top + 3), cursor) << x;
}

// On paper the second set's level line is 3 x (pixels per inch / 150) wide, the division a whole one.
TEST(SurfaceGraphs, ThePrintedLevelLineFollowsTheResolutionInWholeSteps)
{
    class PenSpy : public platform::PainterContext {
    public:
        using platform::PainterContext::PainterContext;
        std::vector<platform::Pen> pens;
        bool LineTo(int x, int y) override
        {
            pens.push_back(GetPen());
            return platform::PainterContext::LineTo(x, y);
        }
    };
    std::unique_ptr<CTopSurface> top;
    const SurfaceSpectrumData data = StatusSpectrum(top);
    ASSERT_GE(data.sets.size(), 2u);
    for (const auto& [dpi, width] : {std::pair{96, 1}, {200, 3}, {300, 6}, {720, 12}}) {
        SpectrumPane pane(data);
        QImage image(1200, 700, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        PenSpy dc(image, platform::DeviceKind::Printer);
        ASSERT_EQ(dc.GetDeviceCaps(platform::LOGPIXELSX), dpi);
        pane.Paint(dc, platform::Rect{0, 0, 1200, 700});
        std::vector<int> widths;
        for (const platform::Pen& pen : dc.pens)
            if (pen.color == data.sets[1].color &&
                std::find(widths.begin(), widths.end(), pen.width) == widths.end())
                widths.push_back(pen.width);
        EXPECT_EQ(widths, std::vector<int>{width}) << dpi;
    }
}

// The level axis steps as the history graphs' level axes do: as many steps as the plot's height has
// room for, at least 10 dB above a span of 30 and 5 above 10; each label sits one and a half character
// widths left of the plot, kept within the axis; "dB" stands over the axis at the plot's top-left corner.
TEST(SurfaceGraphs, TheLevelAxisStepsByThePlotsRoom)
{
    std::unique_ptr<CTopSurface> top;
    SurfaceSpectrumData data = StatusSpectrum(top);
    const struct {
        double bottom, top;
        int height;
        std::vector<std::string> labels;
    } cases[] = {
        {20, 130, 700, {"20", "30", "40", "50", "60", "70", "80", "90", "100", "110", "120"}},
        {20, 130, 160, {"40", "80", "120"}},
        {40, 60, 400, {"40", "45", "50", "55", "60"}},
        {50, 58, 400, {"50", "51", "52", "53", "54", "55", "56", "57", "58"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        data.bottom = c.bottom;
        data.top = c.top;
        SpectrumPane pane(data);
        const CGraphSurfaceSpectrum& graph = *pane.graph;
        QImage image(600, c.height, QImage::Format_RGB32);
        TextSpy dc(image);
        pane.Paint(dc, platform::Rect{0, 0, 600, c.height});
        const int cw = dc.GetTextMetrics().aveCharWidth;
        std::vector<std::string> labels;
        for (const TextSpy::Drawn& t : dc.texts)
            if (t.box.right() + 1 == graph.m_plot.left - 3 * cw / 2 && t.text != "dB") {
                labels.push_back(t.text);
                EXPECT_GE(t.box.top(), graph.m_plot.top) << t.text;
                EXPECT_LE(t.box.bottom(), graph.m_plot.bottom) << t.text;
            }
        EXPECT_EQ(labels, c.labels);
        const auto dB = std::find_if(dc.texts.begin(), dc.texts.end(),
                                     [](const TextSpy::Drawn& t) { return t.text == "dB"; });
        ASSERT_NE(dB, dc.texts.end());
        EXPECT_EQ(dB->box.bottomRight() + QPoint(1, 1),
                  QPoint(graph.m_plot.left - 3 * cw / 2, graph.m_plot.top));
    }
}

// On paper the legend of the data sets runs along the bottom (a box and the set's name 24 character
// widths apart); without colours the strip's rows are the greys 205 to 145 and the legend's status
// boxes are 4 character widths wide.
TEST(SurfaceGraphs, ThePrintedSpectrumHasItsLegendAndGreys)
{
    std::unique_ptr<CTopSurface> top;
    const SurfaceSpectrumData data = StatusSpectrum(top);
    for (const bool colours : {true, false}) {
        SCOPED_TRACE(colours);
        SpectrumPane pane(data);
        const CGraphSurfaceSpectrum& graph = *pane.graph;
        pane.doc.SetColorOutput(colours ? 1 : 0);
        pane.doc.SetTitle("Job");
        QImage image(1200, 700, QImage::Format_RGB32);
        std::vector<TextSpy::Drawn> texts;
        int cw = 0, lineHeight = 0;
        {
            TextSpy dc(image, platform::DeviceKind::Printer);
            dc.SelectFont(platform::Font::Stock(platform::ANSI_VAR_FONT));
            pane.Paint(dc, platform::Rect{0, 0, 1200, 700});
            texts = dc.texts;
            dc.SelectFont(platform::Font::Stock(platform::ANSI_VAR_FONT));
            cw = dc.GetTextMetrics().aveCharWidth;
            lineHeight = dc.GetTextMetrics().height;
        }
        if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
            image.save(
                QString("%1/surface-spectrum-print-%2.png").arg(shots).arg(colours ? "colour" : "grey"));
        // The heading: the display document's title, a space and the graph's title.
        const auto heading = std::find_if(texts.begin(), texts.end(), [&](const TextSpy::Drawn& t) {
            return t.text == "Job " + data.title;
        });
        ASSERT_NE(heading, texts.end());
        EXPECT_EQ(heading->box.top(), cw / 4);
        for (std::size_t k = 0; k < data.sets.size(); ++k) {
            const auto named = std::find_if(texts.begin(), texts.end(), [&](const TextSpy::Drawn& t) {
                return t.text == data.sets[k].title;
            });
            ASSERT_NE(named, texts.end()) << data.sets[k].title;
            EXPECT_EQ(named->box.left(), graph.m_plot.left + static_cast<int>(k) * 24 * cw + 7 * cw);
            EXPECT_EQ(named->box.top(), 700 - 3 * lineHeight / 2 - lineHeight);
        }
        // The printer clips to the plot; the legend's boxes below it are painted through the clip
        // moved down for them.
        const QColor firstBox =
            image.pixelColor(graph.m_plot.left + 3 * cw, 700 - 3 * lineHeight / 2 - lineHeight / 2);
        if (colours)
            EXPECT_EQ(firstBox, QColor(128, 0, 0));
        else
            EXPECT_NE(image.pixelColor(graph.m_plot.left + 24 * cw + 3 * cw, 700 - 2 * lineHeight),
                      QColor(Qt::white));
        // The read-out of the cursor bar (the A-weighted total) under the legend.
        pane.SetCursor(data.BarCount() - 2);
        const std::string readout = pane.ReadOut();
        ASSERT_FALSE(readout.empty());
        {
            TextSpy dc(image, platform::DeviceKind::Printer);
            dc.SelectFont(platform::Font::Stock(platform::ANSI_VAR_FONT));
            pane.Paint(dc, platform::Rect{0, 0, 1200, 700});
            const auto written = std::find_if(dc.texts.begin(), dc.texts.end(),
                                              [&](const TextSpy::Drawn& t) { return t.text == readout; });
            ASSERT_NE(written, dc.texts.end()) << readout;
            EXPECT_EQ(written->box.topLeft(), QPoint(cw, 700 - 5 * lineHeight / 4));
        }
        // The strip's rows: the excluded band's row in red or grey 205.
        const int y = 11 * lineHeight / 4 + 2;
        const QColor excluded =
            image.pixelColor((graph.m_plot.left + graph.m_plot.left + graph.m_plot.Width() / 30) / 2, y);
        EXPECT_EQ(excluded, colours ? QColor(255, 0, 0) : QColor(205, 205, 205));
        bool grey145 = false;
        for (int x = graph.m_plot.left; x < graph.m_plot.right && !grey145; ++x)
            for (int yy = 11 * lineHeight / 4 + 1; yy < 19 * lineHeight / 4 - 1 && !grey145; ++yy)
                grey145 = image.pixelColor(x, yy) == QColor(145, 145, 145);
        EXPECT_EQ(grey145, !colours) << "the A-weighted kind's grey";
        // The legend's status boxes: 2 or 4 character widths.
        const int baseline = 5 * lineHeight / 2 - 1;
        int boxWidth = 0;
        for (int x = graph.m_plot.left; image.pixelColor(x, baseline) == excluded; ++x)
            ++boxWidth;
        EXPECT_EQ(boxWidth, colours ? 2 * cw : 4 * cw);
    }
}

// A third-octave spectrum (25 Hz to 10 kHz, labels at every third band) in a pane 306 pixels wide:
// the band labels are 24 pixels apart, narrower than "1000" and its gap. A label that would touch the
// one written before it is left out; the labels and "Hz" stay within the pane.
TEST(SurfaceGraphs, SpectrumLabelsThatWouldTouchAreLeftOutAndStayInThePane)
{
    auto top = MakeTop(4, 14, 27);
    auto* wall = new CSurface(0, 0, "Wall");
    top->AddChild(wall);
    auto* segment = new CSurface(0, 0, "s11");
    wall->AddChild(segment);
    segment->m_bandCodes = CSpectrum(4, 14);
    segment->m_bandCodes.Fill(0.0, 27);
    CSpectrum intensity(4, 14), pressure(4, 14);
    for (std::int32_t k = 0; k < 27; ++k) {
        intensity.SetAt(k, 50.0 + k % 7);
        pressure.SetAt(k, 55.0 + k % 5);
    }
    segment->SetSpectrum(1, intensity);
    segment->SetSpectrum(2, pressure);
    top->SetCurrentSurface(wall);
    const SurfaceSpectrumData data = BuildSurfaceSpectrum(
        *top, *segment, SurfaceSpectrumItems(nullptr, 0, nullptr), {128, 32768, 255, 0}, nullptr);
    ASSERT_EQ(data.BarCount(), 30);
    std::vector<std::string> labelled;
    for (const std::string& label : data.labels)
        if (!label.empty())
            labelled.push_back(label);
    ASSERT_EQ(labelled.size(), 11u) << "31.5 Hz to 8 kHz, A and L";

    for (const int width : {306, 900}) {
        SCOPED_TRACE(width);
        SpectrumPane pane(data);
        const CGraphSurfaceSpectrum& graph = *pane.graph;
        QImage image(width, 220, QImage::Format_RGB32);
        TextSpy dc(image);
        pane.Paint(dc, platform::Rect{0, 0, width, 220});
        const int cw = dc.GetTextMetrics().aveCharWidth;
        std::vector<TextSpy::Drawn> labels;
        const TextSpy::Drawn* hz = nullptr;
        for (const TextSpy::Drawn& t : dc.texts) {
            if (t.box.top() <= graph.m_plot.bottom)
                continue; // the texts above the axis
            EXPECT_GE(t.box.left(), 0) << t.text;
            EXPECT_LE(t.box.right(), width - 1) << t.text;
            if (t.text == "Hz")
                hz = &t;
            else if (t.box.top() > graph.m_plot.bottom && t.box.right() >= graph.m_plot.left)
                labels.push_back(t); // the level labels stand left of the plot
        }
        ASSERT_NE(hz, nullptr);
        ASSERT_FALSE(labels.empty());
        for (std::size_t i = 1; i < labels.size(); ++i)
            EXPECT_GE(labels[i].box.left() - cw / 2, labels[i - 1].box.left() + labels[i - 1].box.width())
                << labels[i - 1].text << " and " << labels[i].text << " touch";
        for (const TextSpy::Drawn& label : labels)
            EXPECT_FALSE(label.box.intersects(hz->box)) << label.text << " runs into Hz";
        if (width == 306) {
            EXPECT_LT(labels.size(), labelled.size()) << "labels are left out";
            EXPECT_EQ(labels.front().text, labelled.front());
        } else {
            EXPECT_EQ(labels.size(), labelled.size()) << "with room every label is written";
        }
    }
}

// The wall's position 1,1 holds its segment and, after it in the ring, a divided surface standing
// there (as a job's tree places its sub-surfaces): the position shows the one cell its lookup gives
// (the one a click selects), each data set's text in its own corner, where the texts fit and where
// some become marks.
TEST(SurfaceGraphs, APositionShowsOneCellWithEachTextInItsOwnCorner)
{
    WallJob job;
    auto* panel = new CSurface(0, 0, "Panel");
    job.wall->AddChild(panel);
    AddMeasuredSegment(*panel, 0, 0, 40.0);
    AddMeasuredSegment(*panel, 0, 1, 41.0);
    CSurfaceMap map;
    map.m_pTop = job.top.get();
    map.LoadLegend(nullptr, 0, CSurfaceMap::kDefaultColors, -2);
    for (std::size_t k = 0; k < 4; ++k) {
        map.m_bPresent[k] = true;
        map.m_items[k].bShown = 1;
    }
    map.BuildMap();
    const std::int32_t first = map.FindCell(0, 0);
    ASSERT_GE(first, 0);
    const CSurfaceMap::Cell& cell = map.m_cells[static_cast<std::size_t>(first)];
    ASSERT_EQ(cell.segment, job.Segment(0, 0));
    ASSERT_EQ(std::count_if(map.m_cells.begin(), map.m_cells.end(),
                            [](const CSurfaceMap::Cell& c) { return c.row == 0 && c.column == 0; }),
              2);
    for (const QSize size : {QSize(900, 640), QSize(330, 260)}) {
        SCOPED_TRACE(size.width());
        CGraphSurface graph;
        ShowWholeMap(graph, map);
        QImage image(size, QImage::Format_RGB32);
        TextSpy dc(image);
        DrawMap(graph, dc, platform::Rect{0, 0, size.width(), size.height()}, map);
        const platform::Rect r = graph.CellRect(first);
        const QRect box(r.left, r.top, r.right - r.left, r.bottom - r.top);
        std::vector<TextSpy::Drawn> inCell;
        for (const TextSpy::Drawn& t : dc.texts)
            if (!t.text.empty() && box.contains(t.box.center()))
                inCell.push_back(t);
        ASSERT_FALSE(inCell.empty());
        for (std::size_t i = 0; i < inCell.size(); ++i) {
            EXPECT_NE(std::find(cell.text.begin(), cell.text.end(), inCell[i].text), cell.text.end())
                << "\"" << inCell[i].text << "\" is not the segment's";
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(inCell[i].box.intersects(inCell[j].box))
                    << "\"" << inCell[j].text << "\" and \"" << inCell[i].text << "\" share a spot";
        }
        if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
            image.save(QString("%1/surface-shared-position-%2.png").arg(shots).arg(size.width()));
    }
}

// A cell whose surface holds more is marked by a light grey triangle, its outline grey as its fill.
TEST(SurfaceGraphs, TheMarkOfACellWithChildrenIsLightGreyThroughout)
{
    CSurfaceMap map;
    map.m_nMinCol = map.m_nMaxCol = map.m_nMinRow = map.m_nMaxRow = 0;
    CSurfaceMap::Cell open;
    open.open = true;
    map.m_cells.push_back(open);
    CGraphSurface graph;
    graph.m_nFirstCol = graph.m_nFirstRow = 0;
    graph.m_nColCount = graph.m_nRowCount = 1;
    graph.m_bGrid = false;
    QImage image(QSize(400, 300), QImage::Format_RGB32);
    TextSpy dc(image);
    DrawMap(graph, dc, platform::Rect{0, 0, 400, 300}, map);
    const platform::Rect r = graph.CellRect(0);
    const int w = graph.m_cell.width, h = graph.m_cell.height;
    ASSERT_GT(w, 7);
    const int cx = r.left + w / 2, cy = r.top + h / 2, d = w / 8;
    int black = 0, grey = 0;
    for (int x = cx - d + 2; x <= cx + d - 2; ++x) {
        const QColor c = image.pixelColor(x, cy - d);
        black += c == QColor(0, 0, 0);
        grey += c == QColor(192, 192, 192);
    }
    EXPECT_EQ(black, 0) << "the outline";
    EXPECT_GT(grey, 0);
    EXPECT_EQ(image.pixelColor(cx, cy - d / 2), QColor(192, 192, 192)) << "the fill";
}

// Labels of a fixed size: a character is 6 pixels on average, a digit 10.
class SizedLabels : public TextSpy {
public:
    using TextSpy::TextSpy;
    platform::TextMetrics GetTextMetrics() const override
    {
        platform::TextMetrics tm = TextSpy::GetTextMetrics();
        tm.aveCharWidth = 6;
        return tm;
    }
    platform::Size GetTextExtent(std::string_view text) const override
    {
        return {static_cast<std::int32_t>(10 * text.size()), 12};
    }
};

// Column numbers wider than their cells stay near the plot: the first reaches at most six
// characters left of it, the last at most four right of it.
TEST(SurfaceGraphs, AWideColumnNumberReachesOutOfThePlotByAFewCharactersAtMost)
{
    CSurfaceMap map;
    map.m_nMinCol = map.m_nMinRow = map.m_nMaxRow = 0;
    map.m_nMaxCol = 19;
    CGraphSurface graph;
    graph.m_nFirstCol = 1999999980; // ten digits: 100 pixels
    graph.m_nColCount = 20;
    graph.m_nFirstRow = 0;
    graph.m_nRowCount = 1;
    graph.m_bGrid = false;
    QImage image(QSize(400, 300), QImage::Format_RGB32);
    SizedLabels dc(image);
    DrawMap(graph, dc, platform::Rect{0, 0, 400, 300}, map);
    const platform::Rect plot = graph.m_plot;
    const int w = graph.m_cell.width, cw = 6;
    ASSERT_LT(w, 28) << "the first number's own centre would put it beyond the limit";
    std::vector<TextSpy::Drawn> numbers;
    for (const TextSpy::Drawn& t : dc.texts)
        if (t.box.top() > plot.bottom && t.text.size() == 10)
            numbers.push_back(t);
    ASSERT_GE(numbers.size(), 2u);
    EXPECT_EQ(numbers.front().text, "1999999981");
    EXPECT_EQ(numbers.front().box.left(), plot.left - 6 * cw);
    for (const TextSpy::Drawn& t : numbers) {
        EXPECT_GE(t.box.left(), plot.left - 6 * cw) << t.text;
        EXPECT_LE(t.box.left() + t.box.width(), plot.right + 4 * cw) << t.text;
    }
    // A number whose cell's centre needs no limit keeps it.
    const int i = std::stoi(numbers[1].text) - 1999999981;
    const int centre = plot.left + w * (i + 1) - w / 2;
    if (centre - 50 > plot.left - 6 * cw && centre + 50 < plot.right + 4 * cw) {
        EXPECT_EQ(numbers[1].box.left(), centre - 50);
    }
}

TEST(SurfaceGraphs, HostileSurfacesDrawWithinTheImage)
{
    const struct {
        const char* what;
        std::int32_t rows, columns, rowKey, columnKey;
        double level;
    } cases[] = {
        {"150 x 150, no values", 150, 150, 0, 0, -326.0},
        {"150 x 150, NaN", 150, 150, 0, 0, std::nan("")},
        {"keys at the 32-bit ends", 1, 2, INT32_MAX - 1, INT32_MIN, 60.0},
    };
    for (const auto& c : cases) {
        auto top = MakeTop(4, 29, 3);
        auto* wall = new CSurface(0, 0, "Wall");
        top->AddChild(wall);
        for (std::int32_t r = 0; r < c.rows; ++r)
            for (std::int32_t k = 0; k < c.columns; ++k) {
                CSurface* s =
                    AddMeasuredSegment(*wall, c.rowKey + r, k == 0 ? c.columnKey : INT32_MAX - k, 60.0);
                s->SetSpectrum(1, Bands(4, 29, {c.level, c.level, c.level}));
                s->m_nStatus |= (r + k) % 2 ? 0x80 : 0;
            }
        top->SetCurrentSurface(wall);
        CSurfaceMap map;
        map.m_pTop = top.get();
        map.LoadLegend(nullptr, 0, CSurfaceMap::kDefaultColors, -2);
        map.BuildMap();
        CGraphSurface graph;
        ShowWholeMap(graph, map);
        QImage image(800, 600, QImage::Format_RGB32);
        {
            platform::PainterContext dc(image);
            DrawMap(graph, dc, platform::Rect{0, 0, 800, 600}, map);
        }
        EXPECT_GE(graph.m_cell.width, 1) << c.what;
        EXPECT_EQ(graph.CellFromPoint(-40000, 40000), -1) << c.what;
        const SurfaceSpectrumData data =
            BuildSurfaceSpectrum(*top, *wall->GetFirstChild(), SurfaceSpectrumItems(nullptr, 0, nullptr),
                                 {128, 32768, 255, 0}, nullptr);
        SpectrumPane spectrum(data);
        spectrum.SetCursor(1);
        platform::PainterContext dc(image);
        spectrum.Paint(dc, platform::Rect{0, 0, 800, 600});
        EXPECT_FALSE(spectrum.ReadOut().empty()) << c.what;
    }
}

} // namespace

// On screen the grid points of the map, the level lines of the spectrum and the hatching of its
// excluded bands are drawn in the grey that stands out against the first display colour.
TEST(SurfaceGraphs, OnScreenTheGridAndTheExcludedHatchingAreTheContrastGrey)
{
    const QColor grey(0xA0, 0xA0, 0xA0);
    auto count = [](const QImage& image, const platform::Rect& r, const QColor& colour) {
        int n = 0;
        for (int x = r.left; x < r.right; ++x)
            for (int y = r.top; y < r.bottom; ++y)
                n += image.pixelColor(x, y) == colour;
        return n;
    };
    {
        WallJob job;
        CSurfaceMap map;
        map.m_pTop = job.top.get();
        map.LoadLegend(nullptr, 0, CSurfaceMap::kDefaultColors, -2);
        map.BuildMap();
        CGraphSurface graph;
        ShowWholeMap(graph, map);
        QImage image(600, 400, QImage::Format_RGB32);
        {
            platform::PainterContext dc(image);
            DrawMap(graph, dc, platform::Rect{0, 0, 600, 400}, map);
        }
        // The grid point at the corner of the first column and row (the cell borders cross it).
        const int x = graph.m_plot.left + graph.m_cell.width, y = graph.m_plot.bottom - graph.m_cell.height;
        EXPECT_GT(count(image, platform::Rect{x - 1, y - 1, x + 2, y + 2}, grey), 0);
        EXPECT_EQ(count(image, graph.m_plot, QColor(0x80, 0x80, 0x80)), 0);
    }
    std::unique_ptr<CTopSurface> top;
    const SurfaceSpectrumData data = StatusSpectrum(top);
    ASSERT_TRUE(data.status[0] & 0x1);
    SpectrumPane pane(data);
    const CGraphSurfaceSpectrum& graph = *pane.graph;
    QImage image(600, 300, QImage::Format_RGB32);
    {
        platform::PainterContext dc(image);
        pane.Paint(dc, platform::Rect{0, 0, 600, 300});
    }
    // The excluded first band is hatched over the whole plot height, above its bar too.
    const platform::Rect band{graph.m_plot.left + 2, graph.m_plot.top + 1, graph.m_plot.left + 6,
                              graph.m_plot.top + 20};
    EXPECT_GT(count(image, band, grey), 0);
    EXPECT_EQ(count(image, graph.m_plot, QColor(0x80, 0x80, 0x80)), 0);
    EXPECT_EQ(count(image, graph.m_plot, QColor(200, 200, 200)), 0);
}

// The map's column numbers stand one character width below the plot; its row numbers end two
// character widths left of it.
TEST(SurfaceGraphs, TheMapsNumbersKeepTheirDistanceFromThePlot)
{
    WallJob job;
    CSurfaceMap map;
    map.m_pTop = job.top.get();
    map.LoadLegend(nullptr, 0, CSurfaceMap::kDefaultColors, -2);
    map.BuildMap();
    CGraphSurface graph;
    ShowWholeMap(graph, map);
    QImage image(600, 400, QImage::Format_RGB32);
    TextSpy dc(image);
    DrawMap(graph, dc, platform::Rect{0, 0, 600, 400}, map);
    const int cw = graph.GetCharWidth();
    int columns = 0, rows = 0;
    for (const auto& t : dc.texts) {
        if (t.text != "1" && t.text != "2" && t.text != "3")
            continue;
        if (t.box.top() >= graph.m_plot.bottom) {
            ++columns;
            EXPECT_EQ(t.box.top(), graph.m_plot.bottom + cw) << t.text;
        } else if (t.box.right() < graph.m_plot.left) {
            ++rows;
            EXPECT_EQ(t.box.left() + t.box.width(), graph.m_plot.left - 2 * cw) << t.text;
        }
    }
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rows, 3);
}

// A selection whose anchor has scrolled out of the window still shows the part of it in the window.
TEST(SurfaceGraphs, ASelectionReachingOutOfTheWindowShowsItsVisiblePart)
{
    WallJob job;
    CSurfaceMap map;
    map.m_pTop = job.top.get();
    map.LoadLegend(nullptr, 0, CSurfaceMap::kDefaultColors, -2);
    map.BuildMap();
    CGraphSurface graph;
    ShowWholeMap(graph, map);
    graph.m_nFirstCol = 1;
    graph.m_nColCount = 2;
    const std::int32_t anchor = map.FindCell(0, 0); // outside the window
    const std::int32_t end = map.FindCell(2, 2);
    ASSERT_GE(anchor, 0);
    ASSERT_GE(end, 0);
    auto draw = [&](bool selecting) {
        // A keyboard selection from the anchor to the end (the cursor ends on the end either way).
        graph.ClearSelection();
        if (selecting) {
            map.m_nSelectedCell = anchor;
            graph.OnShiftKey(true);
        }
        map.m_nSelectedCell = end;
        if (selecting)
            graph.OnShiftKey(true);
        QImage image(600, 400, QImage::Format_RGB32);
        platform::PainterContext dc(image);
        DrawMap(graph, dc, platform::Rect{0, 0, 600, 400}, map);
        return image;
    };
    const QImage plain = draw(false), selected = draw(true);
    // The middle of the visible column 1, row 1 lies in the selection; the plot's corner above the
    // window's last row does not.
    const platform::Rect inner = graph.CellRect(map.FindCell(1, 2));
    ASSERT_FALSE(inner.IsEmpty());
    const QPoint middle((inner.left + inner.right) / 2, (inner.top + inner.bottom) / 2 + graph.m_cell.height);
    EXPECT_NE(selected.pixel(middle), plain.pixel(middle));
    EXPECT_EQ(selected.pixel(graph.m_plot.right - 1, graph.m_plot.top + 1),
              plain.pixel(graph.m_plot.right - 1, graph.m_plot.top + 1));
}
