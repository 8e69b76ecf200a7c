// The grid window's messages offscreen: presses and the focus, the middle and right buttons through
// Qt's events, the private messages, the frame of style bit 0x200, the window class that makes grids
// by name, losing the focus while editing, control colours, plug-ins and repainting on resize.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include <memory>
#include <utility>
#include <vector>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/ui/gx_window_lookup.h"
#include "platform/messages.h"
#include "platform/document.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/splitter_wnd.h"
#include "platform/qt/view.h"
#include "platform/qt/painter_context.h"
#include "platform/window_classes.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

using Cell = std::pair<ROWCOL, ROWCOL>;

// Records the clicks that reach the grid's notifications.
class ClickGrid : public CDemoGrid {
public:
    using CDemoGrid::CDemoGrid;
    // Pairs of a letter and a cell in order of arrival: capitals for clicks, small letters for
    // double clicks.
    std::vector<std::pair<char, Cell>> heard;
    // Counts calls that activate the grid; a deactivation adds nothing.
    int activations = 0;
    bool OnActivateGrid(bool activate) override
    {
        activations += activate ? 1 : 0;
        return CDemoGrid::OnActivateGrid(activate);
    }
    bool OnMButtonClickedRowCol(ROWCOL r, ROWCOL c, unsigned, int, int) override { return Note('M', r, c); }
    bool OnRButtonClickedRowCol(ROWCOL r, ROWCOL c, unsigned, int, int) override { return Note('R', r, c); }
    bool OnRButtonDblClkRowCol(ROWCOL r, ROWCOL c, unsigned, int, int) override { return Note('r', r, c); }
    bool OnMButtonDblClkRowCol(ROWCOL r, ROWCOL c, unsigned, int, int) override { return Note('m', r, c); }
    // Answers true for each click, and the overrides above do not call the base class, so its own
    // handling is skipped.
    bool Note(char what, ROWCOL r, ROWCOL c)
    {
        heard.push_back({what, {r, c}});
        return true;
    }
};

// Notes the key and character messages on their way through the grid: pre-translation, a plug-in
// and the key handling; pre-translation may swallow one character.
class KeyPathGrid : public CDemoGrid {
public:
    using CDemoGrid::CDemoGrid;
    // One list for all three stages, so that it shows the order between them and not just that
    // each was reached.
    std::vector<std::string> path;
    // Compared with WM_CHAR codes; the zero it starts with matches none of the characters the test
    // types.
    std::uintptr_t swallow = 0;
    // Key-down messages are noted as well, but just a character can be swallowed: returning true
    // ends its way before plug-ins, key handling or editor see it.
    bool OnGridPreTranslateMessage(unsigned m, std::uintptr_t wp, std::intptr_t lp) override
    {
        if (m == platform::WM_CHAR || m == platform::WM_KEYDOWN)
            path.push_back("pre " + std::to_string(m) + " " + std::to_string(wp));
        if (m == platform::WM_CHAR && wp == swallow)
            return true;
        return CDemoGrid::OnGridPreTranslateMessage(m, wp, lp);
    }
    // Characters are noted and then handed on, so that they still start an edit in the cell.
    bool ProcessKeys(GXWindowHandle sender, unsigned m, unsigned key, unsigned repeat,
                     unsigned flags) override
    {
        if (m == platform::WM_CHAR)
            path.push_back("keys " + std::to_string(key));
        return CDemoGrid::ProcessKeys(sender, m, key, repeat, flags);
    }
};

class CharPlugin : public CGXPluginComponent {
public:
    explicit CharPlugin(std::vector<std::string>& path) : path(path) {}
    // Returns true for a character without setting m_bExitMessage. The message still goes on to
    // the key handling, which the test expects right after the plug-in's entry.
    bool OnWndMsg(unsigned m, std::uintptr_t wp, std::intptr_t, std::intptr_t*) override
    {
        if (m == platform::WM_CHAR)
            path.push_back("plug-in " + std::to_string(wp));
        return m == platform::WM_CHAR;
    }
    // Refers to the list of the grid the plug-in is added to, so the plug-in may use it only while
    // that grid lives.
    std::vector<std::string>& path;
};

// Collects the regions a widget paints.
class PaintSpy : public QObject {
public:
    QRegion region;
    // Returning false lets the widget go on and paint as usual; the spy only adds up the regions.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

// A window with a grid of 200 rows and 12 columns at the top and a line edit below it. The line
// edit is the place outside the grid that focus tests move to and from. Mouse and key events are
// sent straight to their widgets, so a handler has run when the call returns; what is posted or
// repainted needs processEvents().
class GridWindowMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        GXInit(1536, 0, 0);
        frame = std::make_unique<QWidget>();
        frame->resize(760, 460);
        other = new QLineEdit(frame.get());
        other->setGeometry(0, 420, 200, 30);
        grid = new ClickGrid(frame.get());
        // Warnings then stay out of message boxes, which would wait for an answer; the tests read
        // them from Warnings().
        grid->SetShowMessageBoxes(false);
        grid->move(0, 0);
        grid->Setup(200, 12, 640, 400);
        frame->show();
        frame->activateWindow();
        // Tests start with the focus outside the grid, and TheFocusACurrentCellTakesIsNoActivation
        // asserts it.
        other->setFocus();
        QApplication::processEvents();
    }
    // The window deletes its children, the grid and the line edit included, so both raw pointers
    // are dangling after this.
    void TearDown() override { frame.reset(); }

    // In the grid's own coordinates, as Mouse() needs them. The cell has to be in view for a click
    // there to reach it.
    QPoint Centre(ROWCOL row, ROWCOL col)
    {
        const GXRect r = grid->CalcRectFromRowCol(row, col);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // The held buttons are those down after the event: a press includes its own button, a release
    // no longer does.
    void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint at, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(at), grid->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(grid, &e);
    }
    void Click(Qt::MouseButton button, QPoint at)
    {
        Mouse(QEvent::MouseButtonPress, button, at, button);
        Mouse(QEvent::MouseButtonRelease, button, at, Qt::NoButton);
    }
    void Type(const QString& text)
    {
        for (QChar c : text) {
            // Looked up anew for each character: the first one typed into a cell opens its editor
            // and moves the focus there, so the rest must go to the editor.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : grid;
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
        }
        QApplication::processEvents();
    }
    // Without a current cell the result is a pair of GX_INVALID, which equals no real cell.
    Cell Current()
    {
        ROWCOL r = 0, c = 0;
        return grid->GetCurrentCell(r, c) ? Cell{r, c} : Cell{GX_INVALID, GX_INVALID};
    }
    // Null when there is no current cell control or it is of another class, so tests check it
    // before use.
    CGXEditControl* Edit() { return dynamic_cast<CGXEditControl*>(grid->GetCurrentCellControl()); }

    // Owns the whole window; the two pointers below only refer into it.
    std::unique_ptr<QWidget> frame;
    QLineEdit* other = nullptr;
    ClickGrid* grid = nullptr;
};

} // namespace

// Tries each button with the focus outside the grid first, then presses on a cell that is being
// edited, where the focus has to stay with the editor.
TEST_F(GridWindowMessages, APressTakesTheFocusUnlessItLiesInTheGrid)
{
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton}) {
        SCOPED_TRACE(button);
        // The previous button's press gave the focus to the grid, so it is moved out again before
        // the next one.
        other->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(other->hasFocus());
        Click(button, Centre(3, 2));
        QApplication::processEvents();
        EXPECT_TRUE(grid->hasFocus());
        EXPECT_EQ(Current(), (Cell{3, 2}));
    }
    // Editing the current cell: a press on it leaves the focus in the cell's editor.
    Type("7");
    ASSERT_TRUE(Edit() && Edit()->IsActive());
    // The editor is a child widget of the grid and holds the focus itself, so the focus can be
    // inside the grid while grid->hasFocus() is false.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, grid);
    ASSERT_TRUE(grid->isAncestorOf(editor));
    Click(Qt::LeftButton, Centre(3, 2));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), editor);
}

TEST_F(GridWindowMessages, MiddleAndRightButtonsReachTheirNotifications)
{
    Click(Qt::MiddleButton, Centre(4, 3));
    Click(Qt::RightButton, Centre(5, 1));
    // The double click comes without the press before it that a user's would have, so a single 'r'
    // entry is expected and no 'R'.
    Mouse(QEvent::MouseButtonDblClick, Qt::RightButton, Centre(6, 2), Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Centre(6, 2), Qt::NoButton);
    Mouse(QEvent::MouseButtonDblClick, Qt::MiddleButton, Centre(7, 2), Qt::MiddleButton);
    Mouse(QEvent::MouseButtonRelease, Qt::MiddleButton, Centre(7, 2), Qt::NoButton);
    const std::vector<std::pair<char, Cell>> expected = {
        {'M', {4, 3}}, {'R', {5, 1}}, {'r', {6, 2}}, {'m', {7, 2}}};
    EXPECT_EQ(grid->heard, expected);
    // The last double click made its cell current although it was the middle button's.
    EXPECT_EQ(Current(), (Cell{7, 2}));
    // The releases have to end what the presses began, or the mouse would stay with the grid.
    EXPECT_FALSE(grid->IsTracking());
    EXPECT_EQ(platform::Window::GetCapture(), nullptr);
}

// Sends each message directly and checks its answer together with the state it leaves. The parts
// build on each other: the edit begun for the validation is still open when the data exchange is
// tried.
TEST_F(GridWindowMessages, PrivateMessagesAnswerThroughTheWindow)
{
    using namespace platform;
    EXPECT_EQ(grid->SendMessage(CGXGridWnd::GX_WM_QUERYPARAMFLAG), 1);
    EXPECT_EQ(grid->SendMessage(WM_ERASEBKGND), 1);
    EXPECT_EQ(grid->SendMessage(WM_GETDLGCODE), 0x83);
    // Navigation takes the focus and moves by rows or to a record.
    grid->SetCurrentCell(5, 3, 0);
    // With 2 in wParam the current cell goes one row down, from 5 to 6, and keeps its column.
    EXPECT_EQ(grid->SendMessage(CGXGridWnd::GX_WM_NAVIGATE, 2, 0), 0);
    EXPECT_EQ(Current(), (Cell{6, 3}));
    QApplication::processEvents();
    EXPECT_TRUE(grid->hasFocus());
    // With 4 in wParam, lParam is the record: row 40, starting at column 1.
    grid->SendMessage(CGXGridWnd::GX_WM_NAVIGATE, 4, 40);
    EXPECT_EQ(Current(), (Cell{40, 1}));

    // Validation before the grid is left: 1 when the edited cell is refused, with the warning.
    CGXStyle column;
    // With these attributes on column 2 the 150 typed below is refused, and the text given here
    // comes back as the warning.
    column.SetUserAttribute(51011, "0")
        .SetUserAttribute(51012, "100")
        .SetUserAttribute(51013, "Out of range");
    grid->SetStyleRange(CGXRange().SetCols(2, 2), column, gxOverride, -1, 0);
    grid->SetCurrentCell(5, 2, 0);
    EXPECT_EQ(grid->SendMessage(CGXGridWnd::GX_WM_VALIDATEGRID, 0), 0) << "nothing edited";
    Type("150");
    // Without a modified edit the answer would be 0 in any case, as the check before has shown.
    ASSERT_TRUE(Edit()->GetModify());
    // A wParam of 1 leaves the check out: the same refused text gives 0 and no warning.
    EXPECT_EQ(grid->SendMessage(CGXGridWnd::GX_WM_VALIDATEGRID, 1), 0) << "skipped";
    EXPECT_TRUE(grid->Warnings().empty());
    // Now the 150 is checked, which gives the answer 1 and exactly one warning.
    EXPECT_EQ(grid->SendMessage(CGXGridWnd::GX_WM_VALIDATEGRID, 0), 1);
    ASSERT_EQ(grid->Warnings().size(), 1u);
    EXPECT_EQ(grid->Warnings()[0], "Out of range");
    // Saving runs into the refused cell and fails, while the other direction does not ask for its
    // value.
    EXPECT_FALSE(grid->DoDataExchange(true)) << "the exchange fails as well";
    EXPECT_TRUE(grid->DoDataExchange(false));

    // The paint rectangle is copied from the caller.
    auto rect = std::make_unique<GXRect>(GXRect{3, 4, 50, 60});
    grid->SendMessage(CGXGridWnd::GX_WM_PAINTRECT, reinterpret_cast<WPARAM>(rect.get()));
    // Freed before the grid is asked, so the values below can only come from the grid's own copy.
    rect.reset();
    ASSERT_TRUE(grid->GetPaintRect().has_value());
    EXPECT_EQ(*grid->GetPaintRect(), (GXRect{3, 4, 50, 60}));
    // A wParam of 0 takes the rectangle away again.
    grid->SendMessage(CGXGridWnd::GX_WM_PAINTRECT, 0);
    EXPECT_FALSE(grid->GetPaintRect().has_value());
    // A tab window resizing the grid as its sheet sends 1, a mark with no rectangle behind it.
    grid->SendMessage(CGXGridWnd::GX_WM_PAINTRECT, 1);
    EXPECT_TRUE(grid->GetPaintRect().has_value());
    grid->SendMessage(CGXGridWnd::GX_WM_PAINTRECT, 0);
    EXPECT_FALSE(grid->GetPaintRect().has_value());
}

// Paints the frame of a child window into a white image of its parent and looks at single pixels.
// The child covers x 40 to 239 and y 30 to 149.
TEST_F(GridWindowMessages, TheFrameIsDrawnOnlyForStyleBit0x200)
{
    QImage parent(300, 200, QImage::Format_RGB32);
    auto draw = [&](std::uint32_t style) {
        // Each drawing starts on white, so nothing of an earlier one can be mistaken for a frame.
        parent.fill(Qt::white);
        QWidget holder;
        CGXGridWnd child(&holder);
        child.Create(style, QRect(40, 30, 200, 120), &holder, 5);
        platform::PainterContext dc(parent);
        // The drawing context travels as a pointer in wParam, so it has to live until SendMessage
        // returns, as it does here.
        child.SendMessage(platform::WM_NCPAINT, reinterpret_cast<platform::WPARAM>(&dc));
    };
    // The mask drops the top byte, which holds no colour, before the comparison with white.
    auto whiteEverywhere = [&] {
        for (int y = 0; y < parent.height(); ++y)
            for (int x = 0; x < parent.width(); ++x)
                if ((parent.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                    return false;
        return true;
    };
    draw(platform::WS_VSCROLL);
    EXPECT_TRUE(whiteEverywhere());
    draw(platform::WS_VSCROLL | CGXGridWnd::GX_WS_FRAME);
    // The window rectangle grown by 2 on the left and top and by 3 on the right and bottom.
    EXPECT_NE(parent.pixel(38, 90) & 0xFFFFFF, 0xFFFFFFu);
    // The top edge lies at 30 - 2 = 28.
    EXPECT_NE(parent.pixel(100, 28) & 0xFFFFFF, 0xFFFFFFu);
    // The child's last column is 40 + 200 - 1 = 239, and 3 more give 242.
    EXPECT_NE(parent.pixel(242, 90) & 0xFFFFFF, 0xFFFFFFu);
    // The last row is 30 + 120 - 1 = 149, and 3 more give 152.
    EXPECT_NE(parent.pixel(100, 152) & 0xFFFFFF, 0xFFFFFFu);
    // One pixel beyond the left edge at 38 is still white, as is 243 on the right, so the frame is
    // no wider than expected.
    EXPECT_EQ(parent.pixel(37, 90) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(parent.pixel(243, 90) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(parent.pixel(120, 90) & 0xFFFFFF, 0xFFFFFFu) << "inside is the grid's own";
}

// Compares the two kinds of ownership: a grid made by class name is deleted after its window is
// destroyed, while one made with new stays until its owner deletes it.
TEST_F(GridWindowMessages, GridsMadeByClassNameGoWithTheirWindow)
{
    const platform::WindowClassInfo* info = platform::FindWindowClass("CGXGridWnd");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->style, 0x4008u);
    QWidget holder;
    // A QPointer turns null when its object is deleted, so the test can ask about the grid without
    // touching freed memory.
    QPointer<QWidget> made =
        static_cast<QWidget*>(platform::CreateWindowOfClass("CGXGridWnd", &holder, 0xE901));
    auto* madeGrid = dynamic_cast<CGXGridWnd*>(made.data());
    ASSERT_NE(madeGrid, nullptr);
    EXPECT_TRUE(madeGrid->IsAutoCreated());
    EXPECT_EQ(madeGrid->GetPaneIndex(), 1);
    madeGrid->DestroyWindow();
    // No event loop runs here to carry out a deferred delete, so the posted ones are delivered by
    // hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(made.isNull());

    auto owned = std::make_unique<CGXGridWnd>(nullptr);
    EXPECT_TRUE(owned->Create(0, QRect(0, 0, 100, 80), &holder, 9));
    // Created with style 0, the window still reports WS_CHILD, which Create adds.
    EXPECT_EQ(owned->GetStyle(), platform::WS_CHILD);
    QPointer<QWidget> kept = owned.get();
    owned->DestroyWindow();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept.isNull()) << "its owner deletes it";
    // Deleted while its parent holder still lives, which takes it off the parent's list of
    // children.
    owned.reset();

    CGXGridWnd::UnregisterWndClass();
    EXPECT_FALSE(platform::IsWindowClassRegistered("CGXGridWnd"));
    EXPECT_EQ(platform::CreateWindowOfClass("CGXGridWnd", &holder, 1), nullptr);
    // Registering the class again leaves it as the test found it, for tests that run later in the
    // same process.
    EXPECT_STREQ(CGXGridWnd::RegisterWndClass(), "CGXGridWnd");
    EXPECT_TRUE(platform::IsWindowClassRegistered("CGXGridWnd"));
}

// Creates one grid in a plain window and one in a splitter with the same style, so that differing
// answers come from the parent alone.
TEST_F(GridWindowMessages, InitializeTakesTheScrollBarsFromTheStyle)
{
    QWidget holder;
    CDemoGrid plain(&holder);
    // The style asks for the vertical bar only, so the horizontal one has to report 0.
    plain.Create(platform::WS_VSCROLL, QRect(0, 0, 300, 200), &holder, 1);
    plain.Initialize();
    EXPECT_EQ(plain.IsScrollBarActive(GX_SB_VERT), 10);
    EXPECT_EQ(plain.IsScrollBarActive(GX_SB_HORZ), 0);

    // In a splitter window both bars are the splitter's, whatever the style says; a minimised
    // splitter is still the grid's.
    platform::SplitterWnd splitter;
    CDemoGrid pane(&splitter);
    pane.Create(platform::WS_VSCROLL, QRect(0, 0, 300, 200), &splitter, 0xE900);
    // Minimised before Initialize(), so that the grid has to find its splitter in that state.
    splitter.showMinimized();
    pane.Initialize();
    EXPECT_EQ(pane.IsScrollBarActive(GX_SB_VERT), 12);
    EXPECT_EQ(pane.IsScrollBarActive(GX_SB_HORZ), 12);
    // The last argument decides whether a minimised parent counts: with true the splitter is
    // found, with false it is passed over.
    EXPECT_EQ(GXGetParentWnd<platform::SplitterWnd>(&pane, true), &splitter);
    EXPECT_EQ(GXGetParentWnd<platform::SplitterWnd>(&pane, false), nullptr) << "minimised";
    EXPECT_EQ(GXGetParentWnd<platform::SplitterWnd>(&plain, true), nullptr);
}

// A window's parent of a class: with direct only its own parent, else the nearest one above it;
// a derived class counts.
TEST_F(GridWindowMessages, TheParentOfAClassIsTheOwnOneOrTheNearestAbove)
{
    // The chain is outer, mid, label, inLabel, deep, and QLabel derives from QFrame. Parents are
    // declared first, so children are destroyed before them and no parent deletes an object on the
    // stack.
    QFrame outer;
    QWidget mid(&outer);
    QLabel label(&mid);
    QWidget inLabel(&label);
    QWidget deep(&inLabel);
    // The label's own parent is a plain QWidget, so the direct search from it fails, while the
    // other one goes on to outer.
    struct Case {
        const char* name;
        const QWidget* window;
        bool direct;
        const QWidget* parent;
    } cases[] = {
        {"own parent", &mid, true, &outer},
        {"own parent of a derived class", &inLabel, true, &label},
        {"direct: the grandparent is not looked at", &label, true, nullptr},
        {"not direct: the nearest above", &label, false, &outer},
        {"not direct: the nearest, not the outermost", &deep, false, &label},
        {"direct: the parent is of another class", &deep, true, nullptr},
        {"no parent", &outer, false, nullptr},
        {"no window", nullptr, false, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GXFindParentOfClass(c.window, QFrame::staticMetaObject, c.direct), c.parent) << c.name;
    // A class that no window above has gives null once the chain ends.
    EXPECT_EQ(GXFindParentOfClass(&inLabel, QScrollBar::staticMetaObject, false), nullptr);
}

// First the search for a frame by registered name, then the active view and document of an MDI
// frame. The local frame and other hide the fixture's members of those names.
TEST_F(GridWindowMessages, FrameParentsActiveViewAndDocument)
{
    QWidget tabs, other;
    // The object name is what the registered frame name is matched with, so the same parent is
    // found only after AddFrameClass().
    tabs.setObjectName("GridTestFrame");
    QWidget inTabs(&tabs), inOther(&other);
    EXPECT_EQ(FindFrameParent(&inTabs), nullptr);
    GXGetLibraryState()->AddFrameClass("GridTestFrame");
    EXPECT_EQ(FindFrameParent(&inTabs), &tabs);
    EXPECT_EQ(FindFrameParent(&inOther), nullptr);
    // The search starts above the window it is given: a frame is not its own frame parent.
    EXPECT_EQ(FindFrameParent(&tabs), nullptr);

    // Declared before the frame window, so the document outlives the view that refers to it.
    platform::Document doc;
    platform::MdiFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(128));
    // Without an MDI child there is neither a view nor a document, and both calls answer null.
    EXPECT_EQ(GXGetActiveView(), nullptr);
    EXPECT_EQ(GXGetActiveDocument(), nullptr);
    auto* child = new platform::MdiChildWnd;
    // Names the document for the new child window and the function that makes its view.
    platform::CreateContext context{&doc, nullptr, [](QWidget* p) { return new platform::View(p); }};
    ASSERT_TRUE(child->LoadFrame(context));
    platform::View* view = child->GetActiveView();
    ASSERT_NE(view, nullptr);
    // The MDI area takes ownership of the child window, so the test does not delete it.
    frame.MdiArea()->addSubWindow(child);
    frame.show();
    child->show();
    // Activation may need a few rounds of events, so this runs them until the child is active or
    // the wait times out.
    QTRY_COMPARE(frame.MDIGetActive(), child);
    EXPECT_EQ(GXGetActiveView(), view);
    EXPECT_EQ(GXGetActiveDocument(), &doc);
}

// Sends characters by two ways, first to the grid window and then to the open editor, and compares
// the noted stages with the text that arrives.
TEST_F(GridWindowMessages, CharactersGoThroughPreTranslationPluginsAndKeyHandling)
{
    QWidget holder;
    holder.resize(400, 300);
    auto* keys = new KeyPathGrid(&holder);
    keys->SetShowMessageBoxes(false);
    keys->Setup(10, 5, 400, 300);
    keys->AddPlugin(new CharPlugin(keys->path)); // the grid owns its plug-ins
    holder.show();
    keys->SetCurrentCell(2, 2, 0);
    keys->setFocus();
    QApplication::processEvents();

    // One key whose text holds two characters, the second beyond ASCII: a message for each.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("x\u00e9"));
    QApplication::sendEvent(keys, &press);
    // 258 is WM_CHAR, 120 is x and 233 is é. Key code 0 gives no key-down entry, and the plug-in's
    // true answer does not keep the character from the key handling.
    EXPECT_EQ(keys->path, (std::vector<std::string>{"pre 258 120", "plug-in 120", "keys 120", "pre 258 233",
                                                    "plug-in 233", "keys 233"}));
    auto* edit = dynamic_cast<CGXEditControl*>(keys->GetCurrentCellControl());
    ASSERT_TRUE(edit && edit->IsActive());
    std::string text;
    edit->GetCurrentText(text);
    // The control returns its text in UTF-8, where é takes two bytes.
    EXPECT_EQ(text, "x\u00e9");

    // Keys to the cell's editor window are pre-translated too; a character taken there never
    // reaches the editor.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != keys && keys->isAncestorOf(editor));
    keys->path.clear();
    keys->swallow = 'q';
    QTest::keyClicks(editor, "qz");
    // 256 is WM_KEYDOWN and carries the key, 81 for Q, while 258 carries the character, 113 for q.
    // No plug-in or key entries follow, as these messages belong to the editor's window.
    EXPECT_EQ(keys->path,
              (std::vector<std::string>{"pre 256 81", "pre 258 113", "pre 256 90", "pre 258 122"}));
    edit->GetCurrentText(text);
    EXPECT_EQ(text, "x\u00e9z");
    // Leaving the cell stores the edit, without the swallowed q.
    keys->SetCurrentCell(3, 3, 0);
    EXPECT_EQ(keys->GetValueRowCol(2, 2), "x\u00e9z");
}

// Loses the focus in two ways: once really with no edit open, once through a WM_KILLFOCUS sent by
// hand while a cell is edited.
TEST_F(GridWindowMessages, LosingTheFocusDeactivatesAndStoresTheEdit)
{
    Click(Qt::LeftButton, Centre(4, 4));
    EXPECT_TRUE(grid->IsGridActive());
    other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(grid->IsGridActive());
    // Told that the focus went outside while a cell is edited, the grid stores the edit.
    Click(Qt::LeftButton, Centre(4, 4));
    Type("42");
    ASSERT_TRUE(Edit() && Edit()->IsActive());
    // wParam names the window that gets the focus. The cast goes through QWidget first, because a
    // window handle here is the address of the QWidget part.
    grid->SendMessage(platform::WM_KILLFOCUS, reinterpret_cast<platform::WPARAM>(
                                                  static_cast<const void*>(static_cast<QWidget*>(other))));
    EXPECT_EQ(grid->GetValueRowCol(4, 4), "42");
    EXPECT_FALSE(Edit()->IsActive());
    EXPECT_FALSE(grid->IsGridActive());
}

// Calls the control's notification by hand with different targets while the real focus stays where
// it is, so each outcome comes from the call alone.
TEST_F(GridWindowMessages, AControlTellsTheGridThatTheFocusLeftItsWindow)
{
    Click(Qt::LeftButton, Centre(4, 4));
    Type("42");
    ASSERT_TRUE(Edit() && Edit()->IsActive());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && grid->isAncestorOf(editor));
    const auto* window = static_cast<const QWidget*>(Edit()->GetWndPtr());
    // The control's window may be the focused widget itself or one that contains it.
    ASSERT_TRUE(window && (window == editor || window->isAncestorOf(editor)));
    // Nothing is sent for the grid window itself, nor while the grid ignores focus changes.
    Edit()->NotifyGridKillFocus(static_cast<const QWidget*>(grid));
    grid->SetIgnoreFocusChange(true);
    Edit()->NotifyGridKillFocus(static_cast<const QWidget*>(other));
    grid->SetIgnoreFocusChange(false);
    // Checked once after both calls: neither of them may have ended the edit.
    EXPECT_TRUE(Edit()->IsActive());
    EXPECT_TRUE(grid->IsGridActive());
    // The focus went to another window: the grid stores the edit and is no longer active.
    Edit()->NotifyGridKillFocus(static_cast<const QWidget*>(other));
    EXPECT_EQ(grid->GetValueRowCol(4, 4), "42");
    EXPECT_FALSE(Edit()->IsActive());
    EXPECT_FALSE(grid->IsGridActive());
}

TEST_F(GridWindowMessages, WhatTheGridLeavesGoesToTheDefaultHandling)
{
    using namespace platform;
    // Notes the grid's handlers and the window's default handling, in order; each handler that
    // answers gives the answer it is told.
    struct Noting : CDemoGrid {
        using CDemoGrid::CDemoGrid;
        // Handlers and default handling write into the same list, so it shows which came first.
        std::vector<std::string> heard;
        // What each handler that returns a value reports: true for handled, false to leave the
        // message to the default.
        bool answer = false;
        bool Note(const char* what)
        {
            heard.push_back(what);
            return answer;
        }
        // Stands for the window's default handling and does not call the base class, so it has no
        // effect beyond the entry.
        LRESULT OnMessage(unsigned msg, WPARAM, LPARAM) override
        {
            heard.push_back("default " + std::to_string(msg));
            return 0;
        }
        bool OnGridSize(unsigned, int, int) override { return Note("size"); }
        // The scroll-bar handle last passed to a scroll handler.
        GXWindowHandle bar = nullptr;
        bool OnGridVScroll(unsigned, int, GXWindowHandle from) override
        {
            bar = from;
            return Note("vscroll");
        }
        bool OnGridHScroll(unsigned, int, GXWindowHandle from) override
        {
            bar = from;
            return Note("hscroll");
        }
        bool OnGridDestroy() override { return Note("destroy"); }
        bool OnGridSetCursorMessage(GXWindowHandle, unsigned, unsigned) override { return Note("cursor"); }
        // This handler and the one for settings return nothing, so they cannot keep the message
        // from the default handling, whatever answer says.
        void OnGridSysColorChange() override { Note("colours"); }
        void OnGridWinIniChange(const std::string&) override { Note("settings"); }
        bool OnGridShowWindow(bool, int) override { return Note("show"); }
        void OnGridSetFocus(GXWindowHandle) override { Note("set focus"); }
        void OnGridKillFocus(GXWindowHandle) override { Note("kill focus"); }
    } g;
    const auto Default = [](unsigned msg) { return "default " + std::to_string(msg); };
    struct Case {
        unsigned msg;
        bool answer;
        std::vector<std::string> heard;
    };
    // Three patterns: for size, scroll, destroy and cursor the handler goes first and the default
    // follows only on false; for colours and settings the default always follows; for show and
    // focus the default goes first.
    const std::vector<Case> cases = {
        {WM_SIZE, true, {"size"}},
        {WM_SIZE, false, {"size", Default(WM_SIZE)}},
        {WM_VSCROLL, true, {"vscroll"}},
        {WM_VSCROLL, false, {"vscroll", Default(WM_VSCROLL)}},
        {WM_HSCROLL, false, {"hscroll", Default(WM_HSCROLL)}},
        {WM_DESTROY, true, {"destroy"}},
        {WM_DESTROY, false, {"destroy", Default(WM_DESTROY)}},
        {WM_SETCURSOR, true, {"cursor"}},
        {WM_SETCURSOR, false, {"cursor", Default(WM_SETCURSOR)}},
        {WM_SYSCOLORCHANGE, true, {"colours", Default(WM_SYSCOLORCHANGE)}},
        {WM_WININICHANGE, true, {"settings", Default(WM_WININICHANGE)}},
        {WM_SHOWWINDOW, true, {Default(WM_SHOWWINDOW), "show"}},
        {WM_SETFOCUS, false, {Default(WM_SETFOCUS), "set focus"}},
        {WM_KILLFOCUS, false, {Default(WM_KILLFOCUS), "kill focus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.msg) + (c.answer ? " handled" : " left"));
        // One grid serves all cases, so the entries of the previous message have to go.
        g.heard.clear();
        g.answer = c.answer;
        g.SendMessage(c.msg, 0, 0);
        EXPECT_EQ(g.heard, c.heard);
    }
    // A scroll message hands its handler the scroll-bar control it comes from.
    int shared = 0;
    for (unsigned msg : {WM_VSCROLL, WM_HSCROLL}) {
        // Cleared so that the second message cannot pass with the handle from the first.
        g.bar = nullptr;
        // The address of a plain int serves as the handle, since it is only passed on and compared
        // here.
        g.SendMessage(msg, 0, reinterpret_cast<LPARAM>(&shared));
        EXPECT_EQ(g.bar, &shared) << msg;
    }
}

// Moves the real focus away from an open editor: first out of the grid, then to the grid window,
// then out again while focus changes are ignored. Only the first may end the edit.
TEST_F(GridWindowMessages, TheGridHearsTheFocusLeaveTheCellsEditor)
{
    // The focus goes from the cell's editor straight to a window outside the grid: the grid stores
    // the edit and is no longer active.
    Click(Qt::LeftButton, Centre(4, 4));
    Type("42");
    ASSERT_TRUE(Edit() && Edit()->IsActive());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != grid && grid->isAncestorOf(editor));
    EXPECT_EQ(Edit()->GetWndPtr(), static_cast<const void*>(editor));
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(grid->GetValueRowCol(4, 4), "42");
    EXPECT_FALSE(Edit()->IsActive());
    EXPECT_FALSE(grid->IsGridActive());

    // From the editor to the grid window itself the focus stays in the grid; while the grid ignores
    // focus changes it hears nothing.
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "ignoring" : "to the grid");
        // The value in the grid before typing; if it is unchanged later, the edit has not been
        // stored.
        const std::string before = grid->GetValueRowCol(5, 4);
        Click(Qt::LeftButton, Centre(5, 4));
        Type("7");
        ASSERT_TRUE(Edit() && Edit()->IsActive());
        grid->SetIgnoreFocusChange(ignore);
        if (ignore)
            other->setFocus();
        else
            grid->setFocus();
        QApplication::processEvents();
        // Switched off again before the clean-up, so that the next round and the move to another
        // cell run under normal rules.
        grid->SetIgnoreFocusChange(false);
        EXPECT_TRUE(grid->IsGridActive());
        EXPECT_TRUE(Edit()->IsActive());
        EXPECT_EQ(grid->GetValueRowCol(5, 4), before);
        // Marks the edit as unchanged, so that leaving the cell has no new value to store.
        Edit()->SetModify(false);
        grid->SetCurrentCell(1, 1, 0);
    }
}

// Asks for the colours three times: without a current cell, on a cell with its own style, and on a
// cell whose control does the colouring itself.
TEST_F(GridWindowMessages, ControlColoursComeFromTheCurrentCell)
{
    QImage image(10, 10, QImage::Format_RGB32);
    platform::PainterContext dc(image);
    EXPECT_EQ(grid->SendMessage(platform::WM_CTLCOLOR, reinterpret_cast<platform::WPARAM>(&dc)), 0)
        << "no current cell";
    CGXStyle style;
    style.SetInterior(CGXBrush(0, 0x00336699, 0)).SetTextColor(0x00112233);
    grid->SetStyleRange(CGXRange(3, 3, 3, 3), style, gxOverride, 0, 0);
    grid->SetCurrentCell(3, 3, 0);
    // The message answers with a pointer to a brush. The cell's interior colour is expected both
    // in it and as the background colour of the context.
    const auto brush = reinterpret_cast<const CGXBrush*>(
        grid->SendMessage(platform::WM_CTLCOLOR, reinterpret_cast<platform::WPARAM>(&dc)));
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->GetColor(), 0x00336699u);
    EXPECT_EQ(dc.GetTextColor(), 0x00112233u);
    EXPECT_EQ(dc.GetBkColor(), 0x00336699u);

    // A control that colours its own windows answers first: the grid then gives no brush.
    // It is told which of its windows asks.
    struct Colouring : CGXControl {
        using CGXControl::CGXControl;
        GXWindowHandle asking = nullptr;
        bool OnGridCtlColor(platform::DrawingContext& c, GXWindowHandle window, unsigned) override
        {
            asking = window;
            c.SetTextColor(0x00445566);
            // Returning true says that the control has set the colours, so the grid leaves them
            // alone and answers 0.
            return true;
        }
    };
    auto* colouring = new Colouring(grid);
    grid->RegisterControl(40001, colouring);
    // The same style as before, so that the different text colour can only come from the control.
    grid->SetStyleRange(CGXRange(4, 3, 4, 3), CGXStyle(style).SetControl(40001), gxOverride, 0, 0);
    grid->SetCurrentCell(4, 3, 0);
    // Any distinct address will do as a window handle here; it is only compared.
    int window = 0;
    EXPECT_EQ(grid->SendMessage(platform::WM_CTLCOLOR, reinterpret_cast<platform::WPARAM>(&dc),
                                reinterpret_cast<platform::LPARAM>(&window)),
              0);
    EXPECT_EQ(dc.GetTextColor(), 0x00445566u) << "the control's colours stand";
    EXPECT_EQ(colouring->asking, reinterpret_cast<GXWindowHandle>(&window));
}

namespace {
// Eats left presses.
class EatPresses : public CGXPluginComponent {
public:
    // Counts each message that comes by, eaten or not.
    int seen = 0;
    bool OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t* result) override
    {
        ++seen;
        // Set anew for every message, so that one eaten press does not make the plug-in eat the
        // next message as well. The result written below is the answer to the eaten message.
        m_bExitMessage = message == platform::WM_LBUTTONDOWN;
        *result = 0;
        return m_bExitMessage;
    }
};
} // namespace

// Clicks the same cell with the left and then the right button; only the left press is eaten, so
// the current cell moves with the second click.
TEST_F(GridWindowMessages, PluginsSeeTheWindowsEventsFirst)
{
    auto* plugin = new EatPresses;
    ASSERT_TRUE(grid->AddPlugin(plugin));
    grid->SetCurrentCell(1, 1, 0);
    Click(Qt::LeftButton, Centre(6, 3));
    EXPECT_EQ(Current(), (Cell{1, 1})) << "the press was eaten";
    // The press and its release both pass the plug-in, although the press is eaten.
    EXPECT_GE(plugin->seen, 2);
    Click(Qt::RightButton, Centre(6, 3));
    EXPECT_EQ(Current(), (Cell{6, 3}));
}

namespace {
// Keeps left presses from the grid in its own routing of the window's messages.
class RoutingGrid : public CDemoGrid {
public:
    using CDemoGrid::CDemoGrid;
    // Counts the presses kept back, which shows that the window did ask this method.
    int routed = 0;
    // While true, left presses stop here; once false, the base class routes everything.
    bool keep = true;
    bool RouteToPlugins(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                        std::intptr_t* result) override
    {
        if (!keep || message != platform::WM_LBUTTONDOWN)
            return CDemoGrid::RouteToPlugins(message, wParam, lParam, result);
        // Returning true with a result counts as handled, so the grid itself does not see the
        // press.
        ++routed;
        *result = 0;
        return true;
    }
};
} // namespace

// Clicks the same cell twice, with the press kept back and then let through, so the difference
// comes from the override alone.
TEST_F(GridWindowMessages, ADerivedGridDecidesHowTheWindowsMessagesReachThePlugins)
{
    QWidget holder;
    holder.resize(400, 300);
    auto* routing = new RoutingGrid(&holder);
    routing->SetShowMessageBoxes(false);
    routing->Setup(10, 5, 400, 300);
    holder.show();
    routing->SetCurrentCell(1, 1, 0);
    const GXRect cell = routing->CalcRectFromRowCol(6, 3);
    const QPoint at((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    QTest::mouseClick(routing, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(routing->routed, 1);
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(routing->GetCurrentCell(row, col));
    EXPECT_EQ((Cell{row, col}), (Cell{1, 1})) << "the press was kept from the grid";
    routing->keep = false;
    QTest::mouseClick(routing, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(routing->GetCurrentCell(row, col));
    EXPECT_EQ((Cell{row, col}), (Cell{6, 3}));
}

namespace {
// Stands in for the auto-scroll plug-in: counts the timer's ticks and stops at the stop request.
class CountTicks : public CGXPluginComponent {
public:
    // Has to be set before the timer runs, as each tick asks this window about the stop request.
    CGXGridWnd* wnd = nullptr;
    // Ticks seen in all, and those among them that came with a stop already requested.
    int ticks = 0, ticksAfterStop = 0;
    bool OnWndMsg(unsigned message, std::uintptr_t wp, std::intptr_t, std::intptr_t* result) override
    {
        // For WM_TIMER wParam is the timer's id, so other timers of the grid go on to their own
        // handling.
        if (message != platform::WM_TIMER || wp != CGXGridCore::GX_AUTOSCROLL_TIMER)
            return false;
        ++ticks;
        // A stop request is only a flag: the timer runs on until the plug-in sees the flag at the
        // next tick and ends it.
        if (wnd->IsAutoScrollStopRequested()) {
            ++ticksAfterStop;
            wnd->KillTimer(CGXGridCore::GX_AUTOSCROLL_TIMER);
        }
        *result = 0;
        return true;
    }
};
} // namespace

// Follows one auto-scroll from its start through several ticks to the stop, then checks that a new
// start clears the request and that the end of a scroll sets it again.
TEST_F(GridWindowMessages, AutoScrollTicksUntilTheButtonIsReleased)
{
    auto* plugin = new CountTicks;
    plugin->wnd = grid;
    ASSERT_TRUE(grid->AddPlugin(plugin));
    grid->StartAutoScroll(true, 3, 2);
    EXPECT_TRUE(grid->IsAutoScrolling());
    EXPECT_EQ(grid->GetAutoScrollDirection(), 3);
    EXPECT_EQ(grid->GetAutoScrollSpeed(), 2);
    EXPECT_EQ(platform::WindowOf<QWidget>::GetCapture(), grid) << "the mouse is captured";
    EXPECT_TRUE(grid->HasTimer(CGXGridCore::GX_AUTOSCROLL_TIMER));
    // One round of events is enough for the first tick, which does not wait for the timer's
    // interval.
    QApplication::processEvents();
    EXPECT_GE(plugin->ticks, 1) << "the first tick is posted at once";
    QElapsedTimer clock;
    clock.start();
    // Waits for real ticks, but for five seconds at most, so that a timer that stands still fails
    // the check below instead of hanging the test.
    while (plugin->ticks < 4 && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(plugin->ticks, 4) << "the timer goes on";
    // Calls the release handler directly. It only asks for the stop, so the test has to wait for
    // one more tick.
    grid->OnGridLButtonUp(0, 10, 10);
    EXPECT_TRUE(grid->IsAutoScrollStopRequested());
    clock.restart();
    while (plugin->ticksAfterStop == 0 && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Exactly one, because the plug-in ends the timer at the first tick that finds the request.
    EXPECT_EQ(plugin->ticksAfterStop, 1);
    EXPECT_FALSE(grid->HasTimer(CGXGridCore::GX_AUTOSCROLL_TIMER));
    grid->StartAutoScroll(false, 1, 1);
    EXPECT_FALSE(grid->IsAutoScrollStopRequested()) << "a new start clears the request";
    grid->OnGridVScroll(GX_SB_ENDSCROLL, 0);
    EXPECT_TRUE(grid->IsAutoScrollStopRequested()) << "the end of a scroll stops it too";
    // No tick follows in which the plug-in could end the timer, so the test ends it and gives the
    // mouse back.
    grid->KillTimer(CGXGridCore::GX_AUTOSCROLL_TIMER);
    grid->ReleaseCapture();
}

// Lets the grid settle at 650 pixels, then widens it to 760 and records only what that last step
// paints.
TEST_F(GridWindowMessages, GrowingRepaintsTheUncoveredStripOnly)
{
    grid->SetCurrentCell(1, 1, 0);
    // The window is 760 wide at first; it is widened so that it does not clip the grown grid.
    frame->resize(900, 460);
    grid->resize(650, 400); // the size and place the grid remembers, now that it is shown
    QApplication::processEvents();
    PaintSpy spy;
    grid->installEventFilter(&spy);
    grid->resize(760, 400);
    QApplication::processEvents();
    grid->removeEventFilter(&spy);
    // x 700 lies in the strip between the old edge at 650 and the new one at 760.
    EXPECT_TRUE(spy.region.contains(QPoint(700, 100)));
    EXPECT_FALSE(spy.region.contains(Centre(2, 1))) << "the cells left of the old edge stay";
}

// A re-layout that makes the window smaller (as Tile or Cascade does) moves the square where the two
// scroll bars meet over pixels the cells painted: it shows the button face again, as the screen
// holds it, not the red cells that were there.
TEST_F(GridWindowMessages, TheSquareWhereTheScrollBarsMeetIsRepaintedAfterARelayout)
{
    ASSERT_TRUE(
        grid->SetStyleRange(CGXRange(1, 1, 200, 12), CGXStyle().SetInterior(CGXBrush().SetColor(0x0000FF))));
    // Puts the red cells on the screen first; the places the square moves to must really have held
    // them.
    grid->repaint();
    QApplication::processEvents();
    ASSERT_TRUE(grid->VScrollBar()->isVisible() && grid->HScrollBar()->isVisible());
    const std::uint32_t face = GXGetSysColor(15);
    // The system colour has red in its lowest byte, while qRgb() takes red, green and blue:
    // 0x00336699 would give 0x99, 0x66, 0x33.
    const QRgb facePixel = qRgb(face & 0xFF, (face >> 8) & 0xFF, (face >> 16) & 0xFF);
    // Each size after the first is smaller, so the square lands where cells were painted before.
    for (const QSize size : {QSize(640, 400), QSize(520, 310), QSize(430, 250)}) {
        SCOPED_TRACE(size.width());
        grid->resize(size);
        QApplication::processEvents();
        // Taken from the screen, because rendering the widget would paint it afresh and hide old
        // pixels that were left over.
        const QImage shown = frame->screen()->grabWindow(frame->winId()).toImage();
        const QRect corner(grid->HScrollBar()->geometry().right() + 1,
                           grid->VScrollBar()->geometry().bottom() + 1, grid->VScrollBar()->width(),
                           grid->HScrollBar()->height());
        // The square has to end at the grid's last pixel, for 520 x 310 at (519, 309), or the
        // wrong area would be compared.
        ASSERT_EQ(corner.bottomRight(), QPoint(size.width() - 1, size.height() - 1));
        // Counts the pixels that differ from the button face; it hides the fixture's line edit of
        // the same name.
        int other = 0;
        for (int y = corner.top(); y <= corner.bottom(); ++y)
            for (int x = corner.left(); x <= corner.right(); ++x)
                other += shown.pixel(grid->mapTo(frame.get(), QPoint(x, y))) != facePixel;
        EXPECT_EQ(other, 0);
    }
}

// With the grid kept to the active view, a press into the grid whose focus came last from a window
// outside it only activates it: the grid takes the focus and the press is eaten. The next press
// makes its cell current.
TEST(GridMouseActivation, APressThatActivatesAViewsGridTakesTheFocusAndIsEaten)
{
    // This test does not use the fixture, because its grid has to lie in a view, so it sets up the
    // library and the window itself.
    GXInit(1536, 0, 0);
    QWidget holder;
    holder.resize(700, 460);
    auto* view = new platform::View(&holder);
    view->setGeometry(0, 0, 660, 420);
    auto* grid = new CDemoGrid(view);
    grid->SetShowMessageBoxes(false);
    grid->Setup(50, 8, 640, 400);
    auto* other = new QLineEdit(&holder);
    other->setGeometry(0, 425, 200, 30);
    holder.show();
    holder.activateWindow();
    // Focus changes take effect only in the active window, and activation may take a few rounds of
    // events.
    QTRY_VERIFY(holder.isActiveWindow());
    grid->SetCurrentCell(1, 1, 0);
    // The grid last got the focus from the line edit, which has it again now.
    other->setFocus();
    // This detour leaves the line edit as the window that the grid last got the focus from.
    grid->setFocus();
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // Sends press and release to the middle of the cell and returns the current cell afterwards,
    // which is {0, 0} if there is none.
    auto press = [&](ROWCOL row, ROWCOL col) {
        const GXRect r = grid->CalcRectFromRowCol(row, col);
        const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(at), grid->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(grid, &e);
        }
        QApplication::processEvents();
        ROWCOL r0 = 0, c0 = 0;
        grid->GetCurrentCell(r0, c0);
        return Cell{r0, c0};
    };
    // Kept to the active view: the first press activates only.
    grid->GetParam()->m_bActiveViewOnly = true;
    // Cell (1, 1) is still current, since the grid ate the press.
    EXPECT_EQ(press(5, 3), (Cell{1, 1}));
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(press(5, 3), (Cell{5, 3})) << "the grid is active now";
    // Without the switch a press from outside goes to the cell at once.
    grid->GetParam()->m_bActiveViewOnly = false;
    // Repeats the detour from above, so that the press comes from outside again and only the
    // switch differs.
    other->setFocus();
    grid->setFocus();
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    EXPECT_EQ(press(7, 2), (Cell{7, 2}));
}

// Keys typed ahead into an edited cell, still waiting in the queue when the cell is left, are
// dropped: neither the box nor the next cell gets them.
TEST_F(GridWindowMessages, KeysTypedAheadWhileACellIsLeftNeverArrive)
{
    struct KeySpy : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The comparison adds 1 for a key press and 0 for any other event.
            keys += e->type() == QEvent::KeyPress;
            return false;
        }
    };
    Click(Qt::LeftButton, Centre(4, 4));
    Type("42");
    ASSERT_TRUE(Edit() && Edit()->IsActive());
    QWidget* box = QApplication::focusWidget();
    ASSERT_TRUE(box && box != grid && grid->isAncestorOf(box));
    const std::string next = grid->GetValueRowCol(5, 4);
    KeySpy spy;
    box->installEventFilter(&spy);
    // Posted events wait in Qt's queue until events run and belong to it, hence the new without a
    // delete.
    QApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
    QApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, "y"));
    // The cell is left while both keys still wait, and no events have run since they were posted.
    ASSERT_TRUE(grid->SetCurrentCell(5, 4));
    // Keys that were still in the queue would be delivered now, and the spy would count them.
    QApplication::processEvents();
    box->removeEventFilter(&spy);
    EXPECT_EQ(spy.keys, 0);
    EXPECT_EQ(grid->GetValueRowCol(4, 4), "42");
    EXPECT_EQ(grid->GetValueRowCol(5, 4), next);
}

// Keys typed on the keyboard reach the application through the window system's queue. When the
// edited cell is refused, keys still there are dropped; a click queued with them stays queued and
// arrives afterwards.
TEST_F(GridWindowMessages, KeysTypedAheadOnTheKeyboardAreDroppedWhenACellIsRefused)
{
    struct PressSpy : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            presses += e->type() == QEvent::MouseButtonPress;
            return false;
        }
    };
    // Stands to the right of the grid, which ends at x 640, so a click on it does not touch the
    // grid or its current cell.
    auto* pad = new QWidget(frame.get());
    pad->setGeometry(660, 10, 80, 80);
    pad->show();
    PressSpy spy;
    pad->installEventFilter(&spy);
    CGXStyle column;
    // With these attributes the 42 typed into column 4 is refused when the cell is left.
    column.SetUserAttribute(51011, "0").SetUserAttribute(51012, "10").SetUserAttribute(51013, "Out of range");
    grid->SetStyleRange(CGXRange().SetCols(4, 4), column, gxOverride, -1, 0);
    Click(Qt::LeftButton, Centre(4, 4));
    Type("42");
    ASSERT_TRUE(Edit() && Edit()->IsActive());

    QWindow* window = frame->windowHandle();
    ASSERT_TRUE(window);
    // A press and a release for each of the two keys. With asynchronous delivery they stay in the
    // window system's queue until events are processed.
    for (const auto& [key, text] :
         {std::pair{Qt::Key_X, QStringLiteral("x")}, std::pair{Qt::Key_Y, QStringLiteral("y")}})
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, type, key, Qt::NoModifier, text);
    // In window coordinates, inside the pad, which covers x 660 to 739 and y 10 to 89.
    const QPointF at(700, 50);
    const QPointF global = frame->mapToGlobal(at);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);

    // The refusal is what drops the keys. The click queued behind them must neither run during
    // this call nor be lost.
    EXPECT_FALSE(grid->SetCurrentCell(5, 4));
    ASSERT_EQ(grid->Warnings().size(), 1u);
    EXPECT_EQ(spy.presses, 0) << "the click is not run while the cell is refused";
    // The click arrives once the events run.
    QElapsedTimer waited;
    waited.start();
    // Runs events until the click arrives; the limit only keeps a lost click from hanging the
    // test.
    while (spy.presses == 0 && waited.elapsed() < 120000)
        QApplication::processEvents();
    EXPECT_EQ(spy.presses, 1);
    // The refused cell is still the current one and keeps its editor open with the typed text.
    EXPECT_EQ(Current(), (Cell{4, 4}));
    std::string text;
    ASSERT_TRUE(Edit() && Edit()->GetCurrentText(text));
    EXPECT_EQ(text, "42") << "no typed-ahead key reached the editor";
}

namespace {
// A static cell that notes the mouse it hears.
class HearingStatic : public CGXStatic {
public:
    using CGXStatic::CGXStatic;
    std::vector<std::string> heard;
    bool OnMButtonDown(unsigned f, int x, int y) override
    {
        // The base class runs first, as its result is an argument of Note(), so the grid's
        // notification is heard before the entry is made.
        return Note("M down", CGXStatic::OnMButtonDown(f, x, y));
    }
    bool OnMButtonUp(unsigned f, int x, int y) override
    {
        return Note("M up", CGXStatic::OnMButtonUp(f, x, y));
    }
    bool OnRButtonDown(unsigned f, int x, int y) override
    {
        return Note("R down", CGXStatic::OnRButtonDown(f, x, y));
    }
    bool OnRButtonUp(unsigned f, int x, int y) override
    {
        return Note("R up", CGXStatic::OnRButtonUp(f, x, y));
    }
    bool OnMouseMove(unsigned f, int x, int y) override
    {
        return Note("move", CGXStatic::OnMouseMove(f, x, y));
    }
    bool Note(const char* what, bool answer)
    {
        // Hands the base class's answer back unchanged, so that noting does not alter how the
        // message is treated.
        heard.emplace_back(what);
        return answer;
    }
};
} // namespace

// The middle and right buttons on the current cell reach its control (press, moves, release), which
// passes a click inside the cell on to the grid's notification; on another cell the notification
// hears the click at once.
TEST_F(GridWindowMessages, MiddleAndRightButtonsOnTheCurrentCellReachItsControl)
{
    auto* control = new HearingStatic(grid);
    grid->RegisterControl(40002, control);
    grid->SetStyleRange(CGXRange(4, 3, 4, 3), CGXStyle().SetControl(40002), gxOverride, 0, 0);
    grid->SetCurrentCell(4, 3, 0);
    // The control has to be set up for this very cell, or the clicks below would go straight to
    // the notification.
    ASSERT_TRUE(grid->GetCurrentCellControl() == control && control->IsInitCell(4, 3));
    const QPoint at = Centre(4, 3);
    for (Qt::MouseButton button : {Qt::MiddleButton, Qt::RightButton}) {
        Mouse(QEvent::MouseButtonPress, button, at, button);
        // One pixel to the side and still inside the cell. Qt reports no button as the cause of a
        // move and gives the pressed one as held.
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(1, 0)), grid->mapToGlobal(QPointF(at)),
                         Qt::NoButton, button, Qt::NoModifier);
        QApplication::sendEvent(grid, &move);
        Mouse(QEvent::MouseButtonRelease, button, at, Qt::NoButton);
    }
    const std::vector<std::string> expected = {"M down", "move", "M up", "R down", "move", "R up"};
    EXPECT_EQ(control->heard, expected);
    const std::vector<std::pair<char, Cell>> clicks = {{'M', {4, 3}}, {'R', {4, 3}}};
    // One entry per click and not two, so the grid does not notify by itself as well as through
    // the control.
    EXPECT_EQ(grid->heard, clicks) << "through the control";

    control->heard.clear();
    grid->heard.clear();
    Click(Qt::RightButton, Centre(5, 1));
    // Cell (5, 1) is not the current one, so the control is left out and the notification alone
    // hears the click.
    EXPECT_TRUE(control->heard.empty());
    EXPECT_EQ(grid->heard, (std::vector<std::pair<char, Cell>>{{'R', {5, 1}}}));
    EXPECT_EQ(platform::Window::GetCapture(), nullptr);
}

// A cell made current takes the focus for the grid without activating it anew; the user's press from
// another window activates it.
TEST_F(GridWindowMessages, TheFocusACurrentCellTakesIsNoActivation)
{
    ASSERT_TRUE(other->hasFocus());
    // The grid gets the focus here without a press, which must not count as an activation.
    ASSERT_TRUE(grid->SetCurrentCell(3, 2, 0));
    ASSERT_TRUE(grid->hasFocus());
    EXPECT_EQ(grid->activations, 0);

    // The focus goes out again, so that the click below really brings it in from another window.
    other->setFocus();
    QApplication::processEvents();
    Click(Qt::LeftButton, Centre(5, 3));
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(grid->activations, 1);
}

namespace {
// Counts the cancel-mode messages that reach the plug-ins.
class HearCancelMode : public CGXPluginComponent {
public:
    int cancels = 0;
    bool OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t*) override
    {
        cancels += message == platform::WM_CANCELMODE ? 1 : 0;
        // Clears the exit flag and returns false, so that the message goes on and the grid can end
        // the drag.
        m_bExitMessage = false;
        return false;
    }
};
} // namespace

// Esc during a drag ends it through the window's cancel-mode message, which the plug-ins see too.
TEST_F(GridWindowMessages, EscDuringADragSendsTheWindowCancelMode)
{
    auto* plugin = new HearCancelMode;
    ASSERT_TRUE(grid->AddPlugin(plugin));
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Centre(4, 2), Qt::LeftButton);
    // Without a drag under way Esc would have nothing to end, so tracking and the mouse capture
    // are asserted first.
    ASSERT_TRUE(grid->IsTracking());
    ASSERT_EQ(platform::Window::GetCapture(), grid);
    // Counts from here, so that only messages after the press can satisfy the check.
    plugin->cancels = 0;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(grid, &esc);
    EXPECT_GE(plugin->cancels, 1);
    EXPECT_FALSE(grid->IsTracking());
    EXPECT_EQ(platform::Window::GetCapture(), nullptr);
}

// A cell made current without redraw flags is still drawn anew, so that it shows as current.
TEST_F(GridWindowMessages, ACellMadeCurrentWithoutRedrawFlagsIsDrawnAnew)
{
    grid->SetCurrentCell(2, 2, 0);
    // Paints what the first cell still has pending, so that the spy records only the change to the
    // second.
    QApplication::processEvents();
    PaintSpy spy;
    grid->installEventFilter(&spy);
    ASSERT_TRUE(grid->SetCurrentCell(6, 4, 0));
    QApplication::processEvents();
    grid->removeEventFilter(&spy);
    const GXRect r = grid->CalcRectFromRowCol(6, 4);
    // The middle of the cell is enough to show that it was painted and not just its border.
    EXPECT_TRUE(spy.region.contains(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)));
}
