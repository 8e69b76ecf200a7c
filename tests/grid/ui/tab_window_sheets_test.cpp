// Grid sheets in a tab window: they scroll through the window's shared bars, each sheet showing its
// own place on them; sheets that are views become their frame's active view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid/controls/widgets/ui/gx_tab_wnd.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "platform/messages.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/view.h"
#include "platform/qt/window.h"
#include "platform/system_metrics.h"
#include "platform/window_classes.h"
#include "tests/support/wait_for.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

class GridSheets : public ::testing::Test {
protected:
    void SetUp() override
    {
        GXInit(1536, 0, 0);
        wnd = std::make_unique<CGXTabWnd>();
        wnd->resize(600, 300);
        for (int i = 0; i < 2; ++i) {
            grids[i] = new CDemoGrid;
            grids[i]->SetShowMessageBoxes(false);
            grids[i]->Setup(i == 0 ? 200 : 120, 40, 500, 200);
            wnd->AttachWorksheet(grids[i], "Sheet" + std::to_string(i + 1));
        }
        wnd->show();
        QApplication::processEvents();
    }
    void ClickTab(int index)
    {
        CGXTabBeam& beam = wnd->GetBeam();
        const QPoint at(beam.GetTabPos(index) + beam.GetSlant() + beam.GetTab(index).width / 2, 6);
        QTest::mouseClick(wnd->GetBeamWnd(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    // A click into a bar's groove just before its far end: a page forward.
    static void PageForward(QScrollBar* bar)
    {
        const QPoint at = bar->orientation() == Qt::Vertical
                              ? QPoint(bar->width() / 2, bar->height() * 3 / 4)
                              : QPoint(bar->width() * 3 / 4, bar->height() / 2);
        QTest::mouseClick(bar, Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    static void WheelDown(QScrollBar* bar)
    {
        const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
        QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &wheel);
        QApplication::processEvents();
    }
    std::unique_ptr<CGXTabWnd> wnd;
    CDemoGrid* grids[2] = {};
};

} // namespace

TEST_F(GridSheets, TheSharedBarsScrollTheActiveSheetAndEachSheetKeepsItsPlace)
{
    QScrollBar* v = wnd->VerticalBar();
    QScrollBar* h = wnd->HorizontalBar();
    for (CDemoGrid* grid : grids) {
        EXPECT_TRUE(grid->VScrollBar()->isHidden()) << "a sheet shows no bars of its own";
        EXPECT_TRUE(grid->HScrollBar()->isHidden());
    }
    ASSERT_TRUE(v->isEnabled());
    EXPECT_EQ(v->minimum(), 1) << "the active sheet wrote its rows to the shared bar";
    ASSERT_GT(v->maximum(), v->minimum());
    ASSERT_EQ(grids[0]->GetTopRow(), 1u);
    const int rows0 = v->maximum();

    PageForward(v);
    const ROWCOL paged = grids[0]->GetTopRow();
    EXPECT_GT(paged, 1u) << "a click on the shared bar scrolls the active sheet";
    EXPECT_EQ(v->value(), static_cast<int>(paged));
    WheelDown(v);
    EXPECT_GT(grids[0]->GetTopRow(), paged);
    EXPECT_EQ(v->value(), static_cast<int>(grids[0]->GetTopRow()));
    PageForward(h);
    EXPECT_GT(grids[0]->GetLeftCol(), 1u);
    EXPECT_EQ(h->value(), static_cast<int>(grids[0]->GetLeftCol()));
    EXPECT_EQ(grids[1]->GetTopRow(), 1u) << "the hidden sheet does not scroll";
    const ROWCOL top0 = grids[0]->GetTopRow(), left0 = grids[0]->GetLeftCol();

    ClickTab(1);
    ASSERT_EQ(wnd->GetActiveSheet(), grids[1]);
    EXPECT_EQ(v->value(), 1) << "the second sheet's own place";
    EXPECT_EQ(v->maximum(), rows0 - 80) << "and its own rows";
    EXPECT_EQ(h->value(), 1);
    PageForward(v);
    const ROWCOL top1 = grids[1]->GetTopRow();
    EXPECT_GT(top1, 1u);
    EXPECT_EQ(grids[0]->GetTopRow(), top0);

    ClickTab(0);
    EXPECT_EQ(v->maximum(), rows0);
    EXPECT_EQ(v->value(), static_cast<int>(top0));
    EXPECT_EQ(h->value(), static_cast<int>(left0));
    ClickTab(1);
    EXPECT_EQ(v->value(), static_cast<int>(top1));
    EXPECT_EQ(h->value(), 1);

    // Rows that a hidden sheet gains show on the bar when it is shown, not while another one is.
    ClickTab(0);
    grids[1]->SetRowCount(100, 0);
    QApplication::processEvents();
    EXPECT_EQ(v->maximum(), rows0);
    EXPECT_EQ(v->value(), static_cast<int>(top0));
    ClickTab(1);
    EXPECT_EQ(v->maximum(), rows0 - 100);
    // A sheet attached behind the shown one leaves the bars to it.
    auto* third = new CDemoGrid;
    third->SetShowMessageBoxes(false);
    third->Setup(30, 5, 500, 200);
    wnd->AttachWorksheet(third, "Sheet3");
    QApplication::processEvents();
    EXPECT_EQ(v->maximum(), rows0 - 100);
    EXPECT_EQ(v->value(), static_cast<int>(grids[1]->GetTopRow()));
}

TEST_F(GridSheets, ASheetMadeByTheWindowScrollsThroughTheSharedBarsToo)
{
    CDemoGrid* made = nullptr;
    QWidget* sheet = wnd->CreateWorksheet(
        [&made](QWidget*) {
            made = new CDemoGrid;
            made->SetShowMessageBoxes(false);
            return made;
        },
        "Made");
    ASSERT_EQ(sheet, made);
    made->Setup(200, 40, 500, 200);
    wnd->ActivateSheet(made);
    QApplication::processEvents();
    EXPECT_TRUE(made->VScrollBar()->isHidden());
    EXPECT_TRUE(made->HScrollBar()->isHidden());
    PageForward(wnd->VerticalBar());
    EXPECT_GT(made->GetTopRow(), 1u);
    EXPECT_EQ(wnd->VerticalBar()->value(), static_cast<int>(made->GetTopRow()));
}

// Start-up registers the tab window's class like the grid window's: a tab window is made by its
// class name, filling the parent it is made in.
TEST(TabWindowClass, StartUpRegistersTheClassThatMakesTabWindowsByName)
{
    GXInit(1536, 0, 0);
    const platform::WindowClassInfo* info = platform::FindWindowClass("CGXTabWnd");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->style, 0x4008u);
    QWidget holder;
    holder.resize(300, 200);
    auto* made = static_cast<QWidget*>(platform::CreateWindowOfClass("CGXTabWnd", &holder, 4));
    ASSERT_NE(dynamic_cast<CGXTabWnd*>(made), nullptr);
    EXPECT_EQ(made->parentWidget(), &holder);
    EXPECT_EQ(made->geometry(), holder.rect());
    // It has both shared scroll bars, as a window set up without a style of its own.
    auto* tabs = dynamic_cast<CGXTabWnd*>(made);
    EXPECT_FALSE(tabs->HorizontalBar()->isHidden());
    EXPECT_FALSE(tabs->VerticalBar()->isHidden());
    EXPECT_LT(tabs->GetSheetRect().width(), 300);

    CGXTabWnd::UnregisterWndClass();
    EXPECT_EQ(platform::CreateWindowOfClass("CGXTabWnd", &holder, 5), nullptr);
    EXPECT_STREQ(CGXTabWnd::RegisterWndClass(), "CGXTabWnd");
    EXPECT_TRUE(platform::IsWindowClassRegistered("CGXTabWnd"));
}

namespace {

// A window that notes the messages it gets.
class StripMessageLog : public platform::Window {
public:
    platform::LRESULT OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM lp) override
    {
        messages.push_back({msg, static_cast<unsigned>(wp)});
        if (msg == platform::WM_SIZE)
            lastSize = QSize(static_cast<int>(lp & 0xFFFF), static_cast<int>((lp >> 16) & 0xFFFF));
        return 0;
    }
    std::vector<std::pair<unsigned, unsigned>> messages;
    QSize lastSize;
};

} // namespace

// Start-up registers the tab strip's class "CGXTabBeam" (double clicks, global): a window made by
// that name, as a dialog's control, has a strip of its own whose messages its parent hears, and
// goes with its parent.
TEST(TabStripClass, StartUpRegistersTheClassThatMakesTabStripsByName)
{
    GXInit(1536, 0, 0);
    const platform::WindowClassInfo* info = platform::FindWindowClass("CGXTabBeam");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->style, 0x4008u);
    auto holder = std::make_unique<StripMessageLog>();
    holder->resize(300, 60);
    QPointer<QWidget> made = static_cast<QWidget*>(platform::CreateWindowOfClass("CGXTabBeam", holder.get(), 7));
    auto* strip = dynamic_cast<CGXTabBeamWnd*>(made.data());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->parentWidget(), holder.get());
    strip->setGeometry(0, 0, 300, strip->Beam().GetStripHeight());
    CGXTabBeam& beam = strip->Beam();
    EXPECT_TRUE(beam.IsKindOf(platform::ArchiveClass::FromName("CGXTabBeam"))) << "made by its class record";
    EXPECT_STREQ(CGXTabBeam::kClass.m_pBaseClass->m_lpszClassName, "CWnd");
    EXPECT_EQ(beam.GetStripHeight(), platform::GetSystemMetrics(platform::SM_CYHSCROLL));
    beam.AddTab(false, "One", nullptr, false, -1, 0);
    beam.AddTab(false, "Two", nullptr, false, -1, 0);
    holder->show();
    QApplication::processEvents();
    const QPoint second(beam.GetTabPos(1) + 10, beam.GetStripHeight() / 2);
    QTest::mouseClick(strip, Qt::LeftButton, {}, second);
    ASSERT_TRUE(testenv::WaitFor([&] { return holder->messages.size() >= 2; }));
    EXPECT_EQ(holder->messages[0], (std::pair<unsigned, unsigned>{GX_TAB_CANSWITCH, 1})) << "sent first";
    EXPECT_EQ(holder->messages[1], (std::pair<unsigned, unsigned>{GX_TAB_ACTIVATED, 1}));
    EXPECT_EQ(beam.GetCurrentTab(), 1);
    holder.reset();
    EXPECT_TRUE(made.isNull());

    CGXTabBeamWnd::UnregisterWndClass();
    QWidget other;
    EXPECT_EQ(platform::CreateWindowOfClass("CGXTabBeam", &other, 8), nullptr);
    EXPECT_STREQ(CGXTabBeamWnd::RegisterWndClass(), "CGXTabBeam");
    EXPECT_EQ(platform::FindWindowClass("CGXTabBeam")->style, 0x4008u);
}

namespace {

class CountingView : public platform::View {
public:
    std::vector<bool> activations;
    void OnActivateView(bool activate) override { activations.push_back(activate); }
};

} // namespace

// A sheet that is a view becomes its frame's active view when its tab is chosen, also while the
// frame does not hold the focus, and again when its own tab is clicked.
TEST(TabWindowViews, TheChosenSheetBecomesTheFramesActiveView)
{
    GXInit(1536, 0, 0);
    platform::MdiChildWnd frame;
    frame.resize(600, 300);
    auto* wnd = new CGXTabWnd(CGXTabWnd::StripClass(), &frame);
    wnd->resize(600, 300);
    CountingView* views[2] = {new CountingView, new CountingView};
    wnd->AttachWorksheet(views[0], "One");
    wnd->AttachWorksheet(views[1], "Two");
    wnd->ActivateTab(1);
    EXPECT_EQ(frame.GetActiveView(), views[1]);
    EXPECT_EQ(views[1]->activations, std::vector<bool>{true});
    frame.SetActiveView(views[0]);
    wnd->SendMessage(GX_TAB_ACTIVATED, 1); // the current tab clicked again
    EXPECT_EQ(frame.GetActiveView(), views[1]);
    EXPECT_EQ(views[1]->activations, (std::vector<bool>{true, false, true}));
}

namespace {

constexpr unsigned kSheetCommand = 33001;

// A view that offers one command, enabled or not.
class CommandView : public platform::View {
public:
    explicit CommandView(bool enable)
    {
        HandleUpdate(kSheetCommand, [enable](platform::CmdUI& ui) { ui.Enable(enable); });
        HandleCommand(kSheetCommand, [] {});
    }
};

} // namespace

// The main frame's commands, which its menu items and toolbar buttons show, follow the sheet chosen
// in a tab window of its active child frame: the chosen sheet's view answers them.
TEST(TabWindowViews, TheMainFramesCommandsFollowTheChosenSheet)
{
    GXInit(1536, 0, 0);
    platform::MdiFrameWnd main;
    auto* child = new platform::MdiChildWnd;
    main.MdiArea()->addSubWindow(child);
    main.resize(800, 500);
    main.show();
    child->show();
    main.MdiArea()->setActiveSubWindow(child);
    QApplication::processEvents();
    auto* wnd = new CGXTabWnd(CGXTabWnd::StripClass(), child);
    wnd->resize(600, 300);
    CommandView* views[2] = {new CommandView(false), new CommandView(true)};
    wnd->AttachWorksheet(views[0], "One");
    wnd->AttachWorksheet(views[1], "Two");
    ASSERT_EQ(main.MDIGetActive(), child);
    wnd->ActivateTab(1);
    EXPECT_TRUE(main.QueryCommandState(kSheetCommand).enabled);
    wnd->ActivateTab(0);
    EXPECT_FALSE(main.QueryCommandState(kSheetCommand).enabled);
}

// Removing a sheet other than the shown one leaves the shown one shown, wherever the removed one lay.
TEST(TabWindowRemoval, TheShownSheetStaysWhenAnotherGoes)
{
    CGXTabWnd wnd;
    wnd.resize(600, 300);
    QWidget* sheets[4] = {};
    for (int i = 0; i < 4; ++i)
        sheets[i] = wnd.AttachWorksheet(new QWidget, "Sheet" + std::to_string(i + 1));
    wnd.show();
    QApplication::processEvents();
    wnd.ActivateTab(1);
    wnd.RemoveWorksheet(sheets[0]); // left of the shown one
    EXPECT_EQ(wnd.GetActiveSheet(), sheets[1]);
    EXPECT_EQ(wnd.GetBeam().GetCurrentTab(), 0);
    wnd.RemoveWorksheet(sheets[3]); // right of it
    EXPECT_EQ(wnd.GetActiveSheet(), sheets[1]);
    EXPECT_TRUE(sheets[1]->isVisible());
}

// A grid whose window style leaves its bars out scrolls through its parent's bars 0xEA00/0xEA10
// only when the parent's class is one the library state lists as sharing its bars.
TEST(SharedBars, OnlyAParentOfAListedClassLendsTheGridItsBars)
{
    GXInit(1536, 0, 0);
    GXGetLibraryState()->AddFrameClass("ListedBarsOwner");
    for (const std::string ownerClass : {"ListedBarsOwner", "UnlistedBarsOwner"}) {
        SCOPED_TRACE(ownerClass);
        const bool listed = ownerClass == "ListedBarsOwner";
        QWidget owner;
        owner.setObjectName(QString::fromStdString(ownerClass));
        owner.resize(600, 300);
        auto* bar = new QScrollBar(Qt::Vertical, &owner);
        bar->setObjectName("0xEA10");
        bar->setGeometry(580, 0, 20, 300);
        bar->setRange(0, 0);
        auto* grid = new CDemoGrid;
        grid->setParent(&owner);
        grid->SetShowMessageBoxes(false);
        grid->SetStyle(grid->GetStyle() & ~(platform::WS_HSCROLL | platform::WS_VSCROLL));
        grid->Setup(200, 40, 560, 280);
        owner.show();
        QApplication::processEvents();
        EXPECT_EQ(grid->GetSplitterParent() == &owner, listed);
        EXPECT_EQ(grid->GetScrollBarCtrl(GX_SB_VERT) == bar, listed);
        EXPECT_EQ(bar->maximum() > 0, listed) << "the grid wrote its rows into the parent's bar";
    }
    std::erase(GXGetLibraryState()->m_frameClasses, "ListedBarsOwner");
}

// A shared bar that the tab window hides stays the sheets' bar: no sheet shows a bar of its own in
// that direction.
TEST_F(GridSheets, ASharedBarTheWindowHidesLeavesTheSheetsWithoutABarThere)
{
    wnd->ShowScrollBars(1, false);
    QApplication::processEvents();
    for (CDemoGrid* grid : grids) {
        wnd->ActivateSheet(grid);
        QApplication::processEvents();
        EXPECT_TRUE(grid->VScrollBar()->isHidden());
        EXPECT_TRUE(wnd->VerticalBar()->isHidden());
        EXPECT_EQ(grid->GetScrollBarCtrl(GX_SB_VERT), wnd->VerticalBar());
    }
}

// The sunken frame around a tab window set up with the style bit 0x200 (or with its 3D frame flag):
// the window rectangle grown by 2 at the left and top and by 3 at the right and bottom, drawn on the
// parent, by WM_NCPAINT on a context of the parent and by the parent's painting on the screen.
TEST(TabWindowFrame, TheStyleBit0x200OrTheFlagDrawsTheSunkenFrameOnTheParent)
{
    GXInit(1536, 0, 0);
    auto white = [](QRgb pixel) { return (pixel & 0xFFFFFF) == 0xFFFFFF; };
    struct Case {
        std::uint32_t style;
        bool flag, framed;
    } cases[] = {{platform::WS_CHILD, false, false},
                 {platform::WS_CHILD | CGXTabWnd::GX_WS_FRAME, false, true},
                 {platform::WS_CHILD, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style + c.flag);
        QWidget holder;
        holder.resize(300, 200);
        QPalette palette = holder.palette();
        palette.setColor(QPalette::Window, Qt::white);
        holder.setPalette(palette);
        holder.setAutoFillBackground(true);
        auto* tabs = new CGXTabWnd;
        tabs->SetUp(&holder, c.style, 5);
        tabs->m_b3dFrame = c.flag;
        tabs->setGeometry(40, 30, 200, 120);
        tabs->AttachWorksheet(new QWidget, "Sheet1");

        QImage parent(300, 200, QImage::Format_RGB32);
        parent.fill(Qt::white);
        {
            QPainter painter(&parent);
            platform::PainterContext dc(painter, platform::DeviceKind::Display);
            tabs->SendMessage(platform::WM_NCPAINT, reinterpret_cast<platform::WPARAM>(&dc));
        }
        const QImage shown = holder.grab().toImage();
        for (const QImage& image : {parent, shown}) {
            EXPECT_EQ(!white(image.pixel(38, 90)), c.framed);
            EXPECT_EQ(!white(image.pixel(100, 28)), c.framed);
            EXPECT_EQ(!white(image.pixel(242, 90)), c.framed);
            EXPECT_EQ(!white(image.pixel(100, 152)), c.framed);
            EXPECT_TRUE(white(image.pixel(37, 90)));
            EXPECT_TRUE(white(image.pixel(243, 90)));
        }
    }
}

namespace {

// The process-wide drawing object, noting each frame it is asked for.
struct FrameNotingDrawing : CGXDrawingAndFormatting {
    struct Frame {
        platform::Rect rect;
        bool outer, inner;
    };
    std::vector<Frame>* frames;
    explicit FrameNotingDrawing(std::vector<Frame>* to) : frames(to) {}
    void DrawEdgeFrame(platform::DrawingContext& dc, platform::Rect& rect, bool outer, bool inner) override
    {
        frames->push_back({rect, outer, inner});
        CGXDrawingAndFormatting::DrawEdgeFrame(dc, rect, outer, inner);
    }
};

} // namespace

// The tab window and the grid window draw their sunken frame through the process-wide drawing
// object, so a replaced object draws both: a flat outer and a sunken inner edge around the window
// rectangle grown by 2 at the left and top and by 3 at the right and bottom.
TEST(TabWindowFrame, TabAndGridWindowsDrawTheirFrameThroughTheDrawingObject)
{
    GXInit(1536, 0, 0);
    std::vector<FrameNotingDrawing::Frame> frames;
    GXSetDrawingAndFormatting(new FrameNotingDrawing(&frames));
    QWidget holder;
    holder.resize(300, 200);
    auto* tabs = new CGXTabWnd;
    tabs->SetUp(&holder, platform::WS_CHILD | CGXTabWnd::GX_WS_FRAME, 5);
    tabs->setGeometry(40, 30, 200, 120);
    auto* grid = new CGXGridWnd(&holder);
    grid->Create(platform::WS_VSCROLL | CGXGridWnd::GX_WS_FRAME, QRect(10, 160, 100, 30), &holder, 6);
    QImage parent(300, 200, QImage::Format_RGB32);
    parent.fill(Qt::white);
    {
        platform::PainterContext dc(parent);
        tabs->SendMessage(platform::WM_NCPAINT, reinterpret_cast<platform::WPARAM>(&dc));
        grid->SendMessage(platform::WM_NCPAINT, reinterpret_cast<platform::WPARAM>(&dc));
    }
    GXSetDrawingAndFormatting(nullptr);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].rect, (platform::Rect{38, 28, 243, 153}));
    EXPECT_EQ(frames[1].rect, (platform::Rect{8, 158, 113, 193}));
    for (const auto& frame : frames)
        EXPECT_TRUE(frame.outer && frame.inner);
    EXPECT_NE(parent.pixel(38, 90) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NE(parent.pixel(8, 175) & 0xFFFFFF, 0xFFFFFFu);
}

// In a frame window with both bars the corner between them holds the size box: a working size grip
// where it is the frame's own corner (resizable, not maximised), a plain box otherwise; none outside
// a frame, and hidden while a bar is.
TEST(TabWindowSizeBox, TheCornerOfAFrameHoldsAGripWhereTheFrameCanBeResized)
{
    GXInit(1536, 0, 0);
    constexpr std::uint32_t kBars = platform::WS_CHILD | platform::WS_HSCROLL | platform::WS_VSCROLL;
    {
        QWidget plain;
        plain.resize(300, 200);
        auto* tabs = new CGXTabWnd;
        tabs->SetUp(&plain, kBars, 1);
        tabs->RecalcLayout(false);
        EXPECT_EQ(tabs->SizeBox(), nullptr) << "no frame, no size box";
    }
    QMainWindow frame;
    frame.resize(300, 200);
    auto* tabs = new CGXTabWnd;
    tabs->SetUp(&frame, kBars, 1);
    tabs->AttachWorksheet(new QWidget, "Sheet1");
    frame.show();
    tabs->RecalcLayout(false);
    QWidget* box = tabs->SizeBox();
    ASSERT_NE(qobject_cast<QSizeGrip*>(box), nullptr);
    EXPECT_EQ(box->objectName(), "0xEA20");
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isEnabled());
    // The square right of the horizontal bar and below the vertical one, reaching the window's
    // edges (placed one pixel in from the bars' borders).
    EXPECT_GE(box->geometry().right(), tabs->width() - 1);
    EXPECT_GE(box->geometry().bottom(), tabs->height() - 1);
    EXPECT_EQ(box->geometry().left(), tabs->VerticalBar()->geometry().left() + 1);
    EXPECT_EQ(box->geometry().top(), tabs->HorizontalBar()->geometry().top() + 1);
    EXPECT_GT(box->geometry().left(), tabs->HorizontalBar()->geometry().right());

    // Not the frame's corner: a plain box.
    tabs->setGeometry(0, 0, 250, 150);
    tabs->RecalcLayout(false);
    EXPECT_FALSE(box->isEnabled());
    tabs->setGeometry(frame.rect());
    tabs->RecalcLayout(false);
    EXPECT_TRUE(box->isEnabled());
    // A frame of a fixed size cannot be resized.
    frame.setFixedSize(300, 200);
    tabs->RecalcLayout(false);
    EXPECT_FALSE(box->isEnabled());
    frame.setMinimumSize(0, 0);
    frame.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    tabs->RecalcLayout(false);
    EXPECT_TRUE(box->isEnabled());

    tabs->ShowScrollBars(0, false);
    EXPECT_FALSE(box->isVisible());
    tabs->ShowScrollBars(0, true);
    EXPECT_TRUE(box->isVisible());
}

// A resize of the tab window is announced to the active sheet (1), which is laid out for the sheet
// rectangle less its frame, then closed (0) with a size message carrying the sheet's own client size.
TEST(TabWindowResize, TheActiveSheetHearsTheResizeBeginAndEndWithItsOwnSizeLast)
{
    CGXTabWnd wnd;
    wnd.resize(600, 300);
    auto* sheet = new StripMessageLog;
    wnd.AttachWorksheet(sheet, "Sheet1");
    wnd.show();
    QApplication::processEvents();
    sheet->messages.clear();
    wnd.resize(500, 260);
    QApplication::processEvents();
    const auto& got = sheet->messages;
    const auto at = [&](unsigned msg, unsigned wp) {
        return std::find(got.begin(), got.end(), std::make_pair(msg, wp)) - got.begin();
    };
    ASSERT_LT(at(GX_TABWND_SIZING, 1), static_cast<long>(got.size()));
    ASSERT_LT(at(GX_TABWND_SIZING, 0), static_cast<long>(got.size()));
    EXPECT_LT(at(GX_TABWND_SIZING, 1), at(platform::WM_SIZE, 2)) << "the layout's size message comes between";
    EXPECT_LT(at(platform::WM_SIZE, 2), at(GX_TABWND_SIZING, 0));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), std::make_pair(platform::WM_SIZE, 0u)) << "the closing size message is the last";
    EXPECT_EQ(sheet->lastSize, QSize(sheet->width(), sheet->height()));
}
