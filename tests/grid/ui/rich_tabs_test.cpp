// The rich-text cell typed into in a shown grid, and the tab window driven with the mouse and keys:
// switching sheets, renaming, refusals, removal and the splitter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <cstdlib>
#include <string>
#include <vector>

#include "grid/controls/gx_rich_edit_ctrl.h"
#include "grid/engine/gx_abstract_imp.h"
#include "grid/controls/widgets/ui/gx_tab_wnd.h"
#include "grid/engine/gx_library_state.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/prompts.h"
#include "platform/qt/dialog.h"
#include "platform/rich_text.h"
#include "platform/system_metrics.h"
#include "platform/window_classes.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/support/wait_for.h"

namespace {

class RichGrid : public CDemoGrid {
public:
    using CDemoGrid::CDemoGrid;
    // The characters the grid is offered (all, and the text of each call), and the repeat count and
    // flags of each key and character.
    std::string chars;
    std::vector<std::string> calls;
    std::vector<std::vector<unsigned>> offered;
    bool OnGridChar(const std::string& text, unsigned repeat, unsigned flags) override
    {
        chars += text;
        calls.push_back(text);
        offered.push_back({static_cast<unsigned char>(text.at(0)), repeat, flags});
        return CDemoGrid::OnGridChar(text, repeat, flags);
    }
    bool OnGridDoubleByteChar(const std::string& text, unsigned repeat, unsigned flags) override
    {
        chars += text;
        calls.push_back(text);
        return CDemoGrid::OnGridDoubleByteChar(text, repeat, flags);
    }
    bool OnGridKeyDown(unsigned key, unsigned repeat, unsigned flags) override
    {
        offered.push_back({key, repeat, flags});
        return CDemoGrid::OnGridKeyDown(key, repeat, flags);
    } // Editing refused while set.
    bool refuseEditing = false;
    bool OnStartEditing(ROWCOL row, ROWCOL col) override
    {
        return !refuseEditing && CDemoGrid::OnStartEditing(row, col);
    }
};

class RichCellTyping : public ShownGridTest<RichGrid> {
protected:
    // Puts TEXT as rich text into cell (2, 2) of a shown grid, sizes it (a height of 0 keeps the
    // row's), makes it current and opens its editor with F2: the editor window then has the focus.
    void EditCell(const char* text, int width, int height)
    {
        ShowGrid(10, 5);
        CGXStyle style;
        style.SetControl(52534).SetValue(platform::RtfFromPlainText(text));
        grid->SetStyleRange(CGXRange(2, 2, 2, 2), style, gxOverride, 0, 0);
        grid->SetColWidth(2, 2, width);
        if (height > 0)
            grid->SetRowHeight(2, 2, height);
        grid->SetCurrentCell(2, 2, 0);
        QApplication::processEvents();
        Key(Qt::Key_F2);
        rich = dynamic_cast<CGXRichEditCtrl*>(grid->GetCurrentCellControl());
        ASSERT_NE(rich, nullptr);
        ASSERT_TRUE(rich->IsActive());
        editor = dynamic_cast<QTextEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
    }
    CGXRichEditCtrl* rich = nullptr;
    QTextEdit* editor = nullptr;
};

// A sheet that logs the tab window's messages and answers as told.
class Sheet : public platform::WindowOf<QWidget> {
public:
    explicit Sheet(bool mayRename) : m_mayRename(mayRename) {}
    long refuseLeave = 0;
    std::vector<std::pair<unsigned, int>> log;
    platform::LRESULT OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM) override
    {
        log.emplace_back(msg, static_cast<int>(wp));
        if (msg == GX_TABWND_CANRENAME)
            return m_mayRename ? 1 : 0;
        if (msg == GX_TABWND_CANSWITCH && wp == 0)
            return refuseLeave;
        return 0;
    }

private:
    bool m_mayRename;
};

class TabWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        wnd = std::make_unique<CGXTabWnd>();
        wnd->resize(600, 300);
        for (int i = 0; i < 3; ++i) {
            sheets[i] = new Sheet(i != 2);
            wnd->AttachWorksheet(sheets[i], "Sheet" + std::to_string(i + 1));
        }
        wnd->show();
        QApplication::processEvents();
    }
    QPoint TabPoint(int index) const
    {
        return QPoint(wnd->GetBeam().GetTabPos(index) + wnd->GetBeam().GetSlant() +
                          wnd->GetBeam().GetTab(index).width / 2,
                      6);
    }
    // A double click as the window system delivers it: press, release, double click, release.
    void DoubleClick(int index)
    {
        QTest::mouseClick(wnd->GetBeamWnd(), Qt::LeftButton, {}, TabPoint(index));
        QTest::mouseDClick(wnd->GetBeamWnd(), Qt::LeftButton, {}, TabPoint(index));
        QApplication::processEvents();
    }
    void Click(int index)
    {
        QTest::mouseClick(wnd->GetBeamWnd(), Qt::LeftButton, {}, TabPoint(index));
        QApplication::processEvents();
    }
    std::unique_ptr<CGXTabWnd> wnd;
    Sheet* sheets[3] = {};
};

constexpr std::uint32_t kBothBars = platform::WS_CHILD | platform::WS_HSCROLL | platform::WS_VSCROLL;

} // namespace

TEST_F(RichCellTyping, TypedTextIsStoredAsRichText)
{
    ShowGrid(10, 5);
    CGXStyle style;
    style.SetControl(52534);
    grid->SetStyleRange(CGXRange(1, 1, 3, 3), style, gxOverride, 0, 0);
    grid->SetCurrentCell(2, 2, 0);
    QApplication::processEvents();
    Type("ab{c}\\");
    auto* rich = dynamic_cast<CGXRichEditCtrl*>(grid->GetCurrentCellControl());
    ASSERT_NE(rich, nullptr);
    EXPECT_TRUE(rich->IsActive());
    auto* editor = dynamic_cast<QTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "the rich-text editor has the focus";
    EXPECT_EQ(editor->toPlainText(), "ab{c}\\");
    Key(Qt::Key_Return); // Enter goes to the grid: the cell is stored and the current cell moves
    const std::string value = grid->GetValueRowCol(2, 2);
    EXPECT_TRUE(platform::LooksLikeRtf(value)) << value;
    EXPECT_EQ(platform::ReadRtf(value).Plain(), "ab{c}\\");
    ROWCOL r = 0, c = 0;
    grid->GetCurrentCell(r, c);
    EXPECT_NE(std::make_pair(r, c), std::make_pair(ROWCOL{2}, ROWCOL{2}));
    if (const char* shots = std::getenv("PHONARA_SHOTS")) {
        grid->SetCurrentCell(2, 2, 0);
        Type("X");
        grid->grab().save(QString("%1/rich-cell-typed.png").arg(shots));
    }
}

TEST_F(RichCellTyping, LinesTypedIntoACoveredBlockGrowOnlyItsBottomRow)
{
    int grown[2] = {};
    for (int bordered = 0; bordered < 2; ++bordered) {
        SCOPED_TRACE(bordered ? "a 3-pixel bottom border" : "no border");
        ShowGrid(20, 5);
        CGXStyle style;
        style.SetControl(52534).SetAllowEnter(true).SetAutoSize(true);
        if (bordered)
            style.SetBorders(3, CGXPen(0, 3, 0));
        grid->SetStyleRange(CGXRange(3, 2, 5, 3), style, gxOverride, 0, 0);
        ASSERT_TRUE(grid->SetCoveredCellsRowCol(3, 2, 5, 3));
        const int h3 = grid->GetRowHeight(3), h4 = grid->GetRowHeight(4), h5 = grid->GetRowHeight(5);
        grid->SetCurrentCell(3, 2, 0);
        QApplication::processEvents();
        Type("a");
        auto* editor = dynamic_cast<QTextEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "the rich-text editor has the focus";
        for (int line = 0; line < 7; ++line) {
            Key(Qt::Key_Return, Qt::NoModifier, "\r");
            TypeKeys("b");
        }
        EXPECT_EQ(editor->document()->blockCount(), 8) << "Enter starts a new line in the cell";
        const int text = static_cast<int>(editor->document()->size().height());
        ASSERT_GT(text, h3 + h4 + h5) << "the lines need more than the block has";
        EXPECT_EQ(grid->GetRowHeight(3), h3);
        EXPECT_EQ(grid->GetRowHeight(4), h4);
        // The text, the grid line above it and the border below it, less what the rows above give.
        EXPECT_EQ(grid->GetRowHeight(5), text + 1 + (bordered ? 3 : 0) + 1 - h3 - h4);
        grown[bordered] = grid->GetRowHeight(5);
        Key(Qt::Key_Escape);
    }
    EXPECT_EQ(grown[1], grown[0] + 3);
}

TEST_F(RichCellTyping, AfterAPressInTheEditorTheRowFollowsTheTextOnlyOnceAKeyIsHandled)
{
    ShowGrid(20, 5);
    CGXStyle style;
    style.SetControl(52534).SetAllowEnter(true).SetAutoSize(true);
    grid->SetStyleRange(CGXRange(3, 2, 3, 2), style, gxOverride, 0, 0);
    const int initial = grid->GetRowHeight(3);
    grid->SetCurrentCell(3, 2, 0);
    QApplication::processEvents();
    Type("a");
    auto* rich = dynamic_cast<CGXRichEditCtrl*>(grid->GetCurrentCellControl());
    ASSERT_NE(rich, nullptr);
    auto* editor = dynamic_cast<QTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "the rich-text editor has the focus";
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    QApplication::processEvents();
    // Lines that come by no key (a replacement) leave the row as it is.
    ASSERT_TRUE(rich->ReplaceSel("b\nc\nd\ne"));
    ASSERT_GT(static_cast<int>(editor->document()->size().height()), initial);
    EXPECT_EQ(grid->GetRowHeight(3), initial);
    // The next key typed lets the row follow the text again.
    TypeKeys("x");
    EXPECT_GT(grid->GetRowHeight(3), initial);
    EXPECT_EQ(grid->GetRowHeight(3), static_cast<int>(editor->document()->size().height()) + 2);
    Key(Qt::Key_Escape);
}

TEST(TabWindowFocus, FocusGivenToTheWindowGoesOnToTheActiveSheet)
{
    GXInit(1536, 0, 0);
    CGXTabWnd wnd;
    wnd.resize(600, 300);
    CDemoGrid* grids[2] = {new CDemoGrid, new CDemoGrid};
    for (int i = 0; i < 2; ++i) {
        grids[i]->SetShowMessageBoxes(false);
        grids[i]->Setup(10, 5, 500, 200);
        wnd.AttachWorksheet(grids[i], "Sheet" + std::to_string(i + 1));
    }
    wnd.show();
    wnd.activateWindow();
    QApplication::processEvents();
    wnd.ActivateSheet(grids[1]);
    grids[1]->SetCurrentCell(2, 2, 0);
    const std::string other = grids[0]->GetValueRowCol(2, 2);
    wnd.GetBeamWnd()->setFocus();
    QApplication::processEvents();
    wnd.setFocus();
    QApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_7);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(grids[1]->GetValueRowCol(2, 2), "7") << "the key reached the active sheet";
    EXPECT_EQ(grids[0]->GetValueRowCol(2, 2), other);
}

namespace {

// A dialog holding a tab window as its control 1200 and an OK button, exchanged with the tab window's data
// routine.
class TabsDialog : public platform::Dialog {
public:
    CGXTabWnd* tabs = nullptr;
    void DoDataExchange(platform::DataExchange& dx) override { ExchangeTabWndData(dx, tabs); }
};

int LeaveQuestions(const Sheet& sheet)
{
    int n = 0;
    for (const auto& [msg, wp] : sheet.log)
        n += msg == GX_TABWND_CANSWITCH && wp == 0;
    return n;
}

} // namespace

// OK in a dialog holding a tab window asks the active sheet whether it may be left: a refusal
// keeps the dialog open with the focus on the tab window; once the sheet lets go, the exchange
// passes. Filling the dialog's controls asks nothing.
TEST(TabWindowDataExchange, OkInTheDialogIsRefusedWhileTheActiveSheetMayNotBeLeft)
{
    TabsDialog dlg;
    dlg.resize(400, 300);
    auto* other = new QLineEdit(&dlg);
    other->setGeometry(0, 260, 100, 24);
    auto* ok = new QPushButton("OK", &dlg);
    ok->setGeometry(300, 260, 90, 24);
    dlg.AddControl(platform::IDOK, ok);
    dlg.tabs = new CGXTabWnd;
    dlg.tabs->SetUp(&dlg, platform::WS_CHILD, 1200);
    dlg.tabs->setGeometry(0, 0, 400, 250);
    dlg.AddControl(1200, dlg.tabs);
    auto* sheet = new Sheet(true);
    dlg.tabs->AttachWorksheet(sheet, "Sheet1");
    sheet->refuseLeave = 1;
    sheet->log.clear();
    ASSERT_TRUE(dlg.UpdateData(false));
    EXPECT_EQ(LeaveQuestions(*sheet), 0);

    dlg.show();
    ASSERT_TRUE(testenv::WaitForWindowActive(&dlg));
    other->setFocus();
    ASSERT_TRUE(testenv::WaitFor([&] { return QApplication::focusWidget() == other; }));
    dlg.OnOK();
    EXPECT_EQ(LeaveQuestions(*sheet), 1);
    EXPECT_TRUE(dlg.isVisible()) << "the refusal keeps the dialog";
    EXPECT_TRUE(testenv::WaitFor([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == dlg.tabs || dlg.tabs->isAncestorOf(focus));
    })) << "the focus goes to the tab window";

    sheet->refuseLeave = 0;
    EXPECT_TRUE(dlg.UpdateData(true));
    EXPECT_EQ(LeaveQuestions(*sheet), 2);
}

TEST_F(TabWindow, ClicksSwitchSheetsAndSheetsMayRefuse)
{
    EXPECT_EQ(wnd->GetActiveSheet(), sheets[0]);
    Click(1);
    EXPECT_EQ(wnd->GetActiveSheet(), sheets[1]);
    EXPECT_TRUE(sheets[1]->isVisible());
    EXPECT_FALSE(sheets[0]->isVisible());
    sheets[1]->refuseLeave = 1;
    Click(2);
    EXPECT_EQ(wnd->GetActiveSheet(), sheets[1]);
    EXPECT_EQ(wnd->GetBeam().GetCurrentTab(), 1);
    sheets[1]->refuseLeave = 0;
}

// Shift+click marks every tab from the clicked one up to the current one, the current one left out;
// a tab right of the current one marks nothing.
TEST_F(TabWindow, ShiftClickMarksTheTabsUpToTheCurrentOne)
{
    auto marks = [&] {
        std::vector<bool> m;
        for (int i = 0; i < wnd->GetBeam().GetTabCount(); ++i)
            m.push_back(wnd->GetBeam().GetTab(i).marked);
        return m;
    };
    auto shiftClick = [&](int index) {
        QTest::mouseClick(wnd->GetBeamWnd(), Qt::LeftButton, Qt::ShiftModifier, TabPoint(index));
        QApplication::processEvents();
    };
    Click(2);
    shiftClick(0); // left of the current tab 2
    EXPECT_EQ(marks(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(wnd->GetBeam().GetCurrentTab(), 2);
    Click(2); // an unmarked tab: the marks go
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));
    Click(0);
    shiftClick(2); // right of the current tab 0
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(wnd->GetBeam().GetCurrentTab(), 0);
}

// Scrolled by the next button, the strip still shows the right slant of the tab left of the first
// visible one, where a click selects that tab.
TEST_F(TabWindow, TheTabLeftOfTheFirstVisibleShowsItsSlant)
{
    for (int i = 3; i < 12; ++i)
        wnd->AttachWorksheet(new Sheet(true), "Sheet" + std::to_string(i + 1));
    QApplication::processEvents();
    CGXTabBeam& beam = wnd->GetBeam();
    const std::uint32_t green = 0x00FF00;
    beam.SetTabColor(1, green);
    const int buttonWidth = beam.GetButtonsWidth() / 2;
    const QPoint next(buttonWidth + buttonWidth / 2, beam.GetStripHeight() / 2);
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(wnd->GetBeamWnd(), Qt::LeftButton, {}, next);
    QApplication::processEvents();
    ASSERT_EQ(beam.GetFirstVisible(), 2);
    const int tabStart = beam.GetTabPos(2);
    EXPECT_EQ(tabStart, beam.GetButtonsWidth() + 1);
    const QImage shown = wnd->GetBeamWnd()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(tabStart + 3, 1), QColor(0, 255, 0));
    if (const char* shots = std::getenv("PHONARA_SHOTS"))
        shown.save(QString("%1/tab-strip-scrolled.png").arg(shots));
}

// While a scroll button is held the pointer's moves scroll nothing: only the press and the timed
// repeats do.
TEST_F(TabWindow, MovesOverAHeldScrollButtonDoNotScroll)
{
    for (int i = 3; i < 12; ++i)
        wnd->AttachWorksheet(new Sheet(true), "Sheet" + std::to_string(i + 1));
    QApplication::processEvents();
    CGXTabBeam& beam = wnd->GetBeam();
    QWidget* strip = wnd->GetBeamWnd();
    const int buttonWidth = beam.GetButtonsWidth() / 2;
    const QPoint next(buttonWidth + buttonWidth / 2, beam.GetStripHeight() / 2);
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(p), strip->mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(strip, &e);
    };
    // No event loop runs in between, so no repeat can come.
    send(QEvent::MouseButtonPress, next, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(beam.IsTracking());
    EXPECT_EQ(beam.GetFirstVisible(), 1);
    for (int dx = 1; dx <= 5; ++dx)
        send(QEvent::MouseMove, next + QPoint(dx % 2, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(beam.GetFirstVisible(), 1) << "the moves are dropped";
    send(QEvent::MouseButtonRelease, next, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(beam.IsTracking());
}

TEST_F(TabWindow, DoubleClickRenamesWhereTheSheetAllows)
{
    DoubleClick(1);
    CGXEditLabelPopup* field = wnd->GetRenameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Sheet2");
    const int before = wnd->GetBeam().GetTab(1).width;
    QTest::keyClicks(field, "A much longer name");
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(wnd->GetRenameField(), nullptr);
    EXPECT_EQ(wnd->GetTabLabel(1), "A much longer name");
    EXPECT_GT(wnd->GetBeam().GetTab(1).width, before);
    EXPECT_NE(std::find(sheets[1]->log.begin(), sheets[1]->log.end(), std::make_pair(GX_TABWND_RENAMED, 1)),
              sheets[1]->log.end());
    // Esc keeps the old label.
    DoubleClick(1);
    ASSERT_NE(wnd->GetRenameField(), nullptr);
    QTest::keyClicks(wnd->GetRenameField(), "other");
    QTest::keyClick(wnd->GetRenameField(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(wnd->GetTabLabel(1), "A much longer name");
    // A sheet that answers 0 to the rename question gets no field.
    DoubleClick(2);
    EXPECT_EQ(wnd->GetActiveSheet(), sheets[2]);
    EXPECT_EQ(wnd->GetRenameField(), nullptr);
}

TEST_F(TabWindow, RemovingSheets)
{
    wnd->ActivateTab(2);
    wnd->RemoveTab(2); // the last, current: the middle one
    EXPECT_EQ(wnd->GetActiveSheet(), sheets[1]);
    wnd->RemoveWorksheet(sheets[0]); // the first while the last is current: it stays
    EXPECT_EQ(wnd->GetActiveSheet(), sheets[1]);
    EXPECT_EQ(wnd->GetBeam().GetTabCount(), 1);
    wnd->RemoveTab(0); // the only sheet stays
    EXPECT_EQ(wnd->GetBeam().GetTabCount(), 1);
    EXPECT_EQ(wnd->GetActiveSheet(), sheets[1]);
}

TEST_F(TabWindow, TheSplitterAndResizingShareTheBottomRow)
{
    const int y = wnd->height() - 3;
    const int start = wnd->GetStripWidth();
    EXPECT_EQ(start, 300);
    QTest::mouseMove(wnd.get(), QPoint(start + 3, y));
    EXPECT_EQ(wnd->cursor().shape(), Qt::SizeHorCursor); // no split cursor of the program's own
    // Moves past the limits are ignored: the splitter stays at the last move within them.
    const int low = wnd->GetBeam().GetButtonsWidth() + 20, high = 600 - 2 * wnd->GetBottomHeight();
    QTest::mousePress(wnd.get(), Qt::LeftButton, {}, QPoint(start + 3, y));
    QTest::mouseMove(wnd.get(), QPoint(low, y));
    QTest::mouseMove(wnd.get(), QPoint(low - 1, y));
    QTest::mouseMove(wnd.get(), QPoint(5, y));
    QTest::mouseRelease(wnd.get(), Qt::LeftButton, {}, QPoint(5, y));
    EXPECT_EQ(wnd->GetStripWidth(), low);
    QTest::mousePress(wnd.get(), Qt::LeftButton, {}, QPoint(wnd->GetStripWidth() + 3, y));
    QTest::mouseMove(wnd.get(), QPoint(200, y));
    QTest::mouseMove(wnd.get(), QPoint(high + 1, y));
    QTest::mouseRelease(wnd.get(), Qt::LeftButton, {}, QPoint(high + 1, y));
    EXPECT_EQ(wnd->GetStripWidth(), 200);
    QTest::mousePress(wnd.get(), Qt::LeftButton, {}, QPoint(wnd->GetStripWidth() + 3, y));
    QTest::mouseMove(wnd.get(), QPoint(high, y));
    QTest::mouseRelease(wnd.get(), Qt::LeftButton, {}, QPoint(high, y));
    EXPECT_EQ(wnd->GetStripWidth(), high);
    // Widening keeps the buttons' share and scales the rest.
    QTest::mousePress(wnd.get(), Qt::LeftButton, {}, QPoint(wnd->GetStripWidth() + 3, y));
    QTest::mouseMove(wnd.get(), QPoint(150, y));
    QTest::mouseRelease(wnd.get(), Qt::LeftButton, {}, QPoint(150, y));
    wnd->resize(300, 300);
    QApplication::processEvents();
    const int narrow = wnd->GetStripWidth();
    wnd->resize(600, 300);
    QApplication::processEvents();
    EXPECT_EQ(wnd->GetStripWidth(),
              GXTabWidthRatioAfterResize(narrow * 100, wnd->GetBeam().GetButtonsWidth(), 600, 300) / 100);
    EXPECT_EQ(wnd->GetBeamWnd()->width(), wnd->GetStripWidth() + 2);
}

namespace {

// A date and time service that counts how often it is told to read the locale again.
class CountingDateTime : public CGXAbstractDateTimeImp {
public:
    int rereads = 0;
    void UpdateSettings() override { ++rereads; }
};

} // namespace

// A locale change reaching the tab window makes the date and time cells of its sheets read the
// locale again.
TEST_F(TabWindow, ALocaleChangeRereadsTheDateAndTimeSettings)
{
    CGXLibraryState* state = GXGetLibraryState();
    CountingDateTime counting;
    CGXAbstractDateTimeImp* const installed = state->m_pDateTimeImp;
    state->m_pDateTimeImp = &counting;
    struct Restore {
        CGXLibraryState* state;
        CGXAbstractDateTimeImp* imp;
        ~Restore() { state->m_pDateTimeImp = imp; }
    } restore{state, installed};
    QEvent locale(QEvent::LocaleChange);
    QApplication::sendEvent(wnd.get(), &locale);
    EXPECT_EQ(counting.rereads, 1);
    QEvent other(QEvent::FontChange); // the window's own font: not the desktop's settings
    QApplication::sendEvent(wnd.get(), &other);
    EXPECT_EQ(counting.rereads, 1);
}

// Sheets made by the tab window from a sheet class: the first by Create, the next ones by
// CreateWorksheet with the next sheet id; each gets its initial update and a tab, and its label is
// found and changed through the sheet itself.
TEST(TabWindowSheets, CreateMakesTheFirstSheetAndCreateWorksheetTheNextOnes)
{
    GXInit(1536, 0, 0);
    QWidget frame;
    frame.resize(500, 300);
    CGXTabWnd* wnd = new CGXTabWnd;
    std::vector<Sheet*> made;
    const CGXTabWnd::SheetClass sheetClass = [&made](QWidget*) {
        made.push_back(new Sheet(true));
        return made.back();
    };
    ASSERT_TRUE(wnd->Create(&frame, "First", sheetClass, kBothBars, 0xE900));
    frame.show();
    QApplication::processEvents();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(wnd->parentWidget(), &frame);
    EXPECT_EQ(wnd->size(), frame.size());
    EXPECT_EQ(wnd->GetActiveSheet(), made[0]);
    EXPECT_TRUE(made[0]->isVisible());
    EXPECT_EQ(CGXTabWnd::GetSheetId(made[0]), 0xE900);
    EXPECT_EQ(made[0]->log.front(), std::make_pair(0x364u, 0));

    QWidget* second = wnd->CreateWorksheet(sheetClass, "Second");
    ASSERT_EQ(second, made.at(1));
    EXPECT_EQ(CGXTabWnd::GetSheetId(second), 0xE901);
    EXPECT_FALSE(second->isVisible()); // only the first sheet is made visible
    EXPECT_EQ(wnd->GetActiveSheet(), made[0]);
    EXPECT_EQ(wnd->GetBeam().GetTabCount(), 2);
    EXPECT_EQ(wnd->NextSheetId(), 0xE902);
    EXPECT_EQ(CGXTabWnd::GetSheetId(wnd->CreateWorksheet(sheetClass, "Third")), 0xE903);
    EXPECT_EQ(CGXTabWnd::GetSheetId(wnd->CreateWorksheet(sheetClass, "Fourth", 7)), 7);

    ASSERT_NE(wnd->GetSheetLabel(second), nullptr);
    EXPECT_EQ(*wnd->GetSheetLabel(second), "Second");
    QWidget stranger;
    EXPECT_EQ(wnd->GetSheetLabel(&stranger), nullptr);
    wnd->SetSheetLabel(&stranger, "ignored", true);
    wnd->SetSheetLabel(second, "Renamed", false);
    EXPECT_EQ(wnd->GetTabLabel(1), "Renamed");

    // A sheet class that makes nothing: no sheet, no tab.
    EXPECT_EQ(wnd->CreateWorksheet([](QWidget*) { return static_cast<QWidget*>(nullptr); }, "None"), nullptr);
    EXPECT_EQ(wnd->GetBeam().GetTabCount(), 4);
    CGXTabWnd failed;
    EXPECT_FALSE(failed.Create(
        &frame, "None", [](QWidget*) { return static_cast<QWidget*>(nullptr); }, kBothBars, 0xE900));
    EXPECT_EQ(failed.parentWidget(), nullptr);
}

TEST_F(RichCellTyping, BoldWithTheCaretInAWordFormatsTheWordAndTheSelectionsFormatIsWhatItShares)
{
    ShowGrid(10, 5);
    CGXStyle style;
    style.SetControl(52534);
    grid->SetStyleRange(CGXRange(1, 1, 3, 3), style, gxOverride, 0, 0);
    grid->SetCurrentCell(2, 2, 0);
    QApplication::processEvents();
    Type("hello world");
    auto* editor = dynamic_cast<QTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "the rich-text editor has the focus";
    Key(Qt::Key_Home);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    CGXStyle bold;
    bold.SetFont(CGXFont().SetBold(true));
    grid->SetStyleRange(CGXRange(2, 2, 2, 2), bold, gxOverride, 0, 0); // goes into the text alone
    auto boldAt = [&](int pos) {
        QTextCursor c(editor->document());
        c.setPosition(pos + 1);
        return c.charFormat().fontWeight() >= QFont::Bold;
    };
    for (int pos = 0; pos < 5; ++pos)
        EXPECT_TRUE(boldAt(pos)) << "hello[" << pos << "]";
    for (int pos = 5; pos < 11; ++pos)
        EXPECT_FALSE(boldAt(pos)) << "world[" << pos << "]";

    // The selection's format: what all of it shares.
    auto* rich = dynamic_cast<CGXRichEditCtrl*>(grid->GetCurrentCellControl());
    ASSERT_NE(rich, nullptr);
    struct Case {
        int from, to;
        bool weightIncluded;
    };
    for (const Case& c : {Case{0, 3, true}, Case{3, 8, false}, Case{6, 11, true}}) {
        Key(Qt::Key_Home);
        for (int i = 0; i < c.from; ++i)
            Key(Qt::Key_Right);
        for (int i = c.from; i < c.to; ++i)
            Key(Qt::Key_Right, Qt::ShiftModifier);
        CGXStyle gathered;
        EXPECT_TRUE(rich->TransferValueToStyle(2, 2, gathered));
        EXPECT_EQ(gathered.GetFont().GetIncludeWeight(), c.weightIncluded) << c.from << "-" << c.to;
        if (c.weightIncluded) {
            EXPECT_EQ(gathered.GetFont().GetBold(), c.from == 0) << c.from << "-" << c.to;
        }
    }

    Key(Qt::Key_End); // Shift is up again
    Key(Qt::Key_Return);
    const platform::RichText stored = platform::ReadRtf(grid->GetValueRowCol(2, 2));
    EXPECT_EQ(stored.Plain(), "hello world");
    EXPECT_TRUE(stored.FormatAt(1).bold);
    EXPECT_FALSE(stored.FormatAt(7).bold);
}

TEST_F(RichCellTyping, EnterRightAfterF2IntoAnEmptyCellStartsANewLine)
{
    struct Case {
        bool allowEnter;
        Qt::KeyboardModifiers mods;
    };
    for (const Case& c : {Case{true, Qt::NoModifier}, Case{false, Qt::ControlModifier}}) {
        SCOPED_TRACE(c.allowEnter ? "Enter where the cell allows it" : "Ctrl+Enter");
        ShowGrid(10, 5);
        CGXStyle style;
        style.SetControl(52534).SetAllowEnter(c.allowEnter).SetValue("");
        grid->SetStyleRange(CGXRange(2, 2, 2, 2), style, gxOverride, 0, 0);
        grid->SetCurrentCell(2, 2, 0);
        QApplication::processEvents();
        Key(Qt::Key_F2);
        auto* editor = dynamic_cast<QTextEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "F2 gives the editor the focus";
        ASSERT_TRUE(editor->toPlainText().isEmpty());
        Key(Qt::Key_Return, c.mods, "\r");
        Key(Qt::Key_End); // Ctrl is up again
        TypeKeys("b");
        EXPECT_EQ(editor->toPlainText().toStdString(), "\nb");
        EXPECT_EQ(editor->document()->blockCount(), 2);
        ROWCOL r = 0, col = 0;
        grid->GetCurrentCell(r, col);
        EXPECT_EQ(std::make_pair(r, col), std::make_pair(ROWCOL{2}, ROWCOL{2}));
        grid.reset();
    }
}

TEST_F(RichCellTyping, AClickThatActivatesTheCellPutsTheCaretWhereItLands)
{
    ShowGrid(10, 5);
    CGXStyle style;
    style.SetControl(52534).SetValue(platform::RtfFromPlainText("hello world"));
    grid->SetStyleRange(CGXRange(2, 2, 2, 2), style, gxOverride, 0, 0);
    grid->SetColWidth(2, 2, 200);
    grid->SetCurrentCell(2, 2, 0);
    grid->repaint();
    QApplication::processEvents();
    auto* rich = dynamic_cast<CGXRichEditCtrl*>(grid->GetCurrentCellControl());
    ASSERT_NE(rich, nullptr);
    ASSERT_FALSE(rich->IsActive());
    const GXRect cell = grid->CalcRectFromRowCol(2, 2);
    const QPoint at(cell.left + 40, (cell.top + cell.bottom) / 2);
    // A grid that refuses editing keeps the cell inactive.
    grid->refuseEditing = true;
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_FALSE(rich->IsActive());
    grid->refuseEditing = false;
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    ASSERT_TRUE(rich->IsActive());
    auto* editor =
        dynamic_cast<QTextEdit*>(const_cast<QWidget*>(static_cast<const QWidget*>(rich->GetWndPtr())));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    const int landed = editor->cursorForPosition(editor->viewport()->mapFrom(grid.get(), at)).position();
    ASSERT_GT(landed, 0);
    ASSERT_LT(landed, 11);
    int start = 0, end = 0;
    rich->GetBox()->GetSel(start, end);
    EXPECT_EQ(start, landed);
    EXPECT_EQ(end, landed);
}

// The clipboard keys in the editing window: Ctrl+C, Ctrl+X, Ctrl+V, Ctrl+Insert, Shift+Delete and
// Shift+Insert work on the editor's selection and the clipboard's rich text.
TEST_F(RichCellTyping, TheClipboardKeysInTheEditorCopyCutAndPaste)
{
    struct Case {
        const char* name;
        int copy;
        Qt::KeyboardModifiers copyMods;
        int cut;
        Qt::KeyboardModifiers cutMods;
        int paste;
        Qt::KeyboardModifiers pasteMods;
    };
    for (const Case& c : {Case{"Ctrl+C, Ctrl+X, Ctrl+V", Qt::Key_C, Qt::ControlModifier, Qt::Key_X,
                               Qt::ControlModifier, Qt::Key_V, Qt::ControlModifier},
                          Case{"Ctrl+Insert, Shift+Delete, Shift+Insert", Qt::Key_Insert, Qt::ControlModifier,
                               Qt::Key_Delete, Qt::ShiftModifier, Qt::Key_Insert, Qt::ShiftModifier}}) {
        SCOPED_TRACE(c.name);
        EditCell("hello world", 200, 0);
        if (HasFatalFailure())
            return;
        QApplication::clipboard()->clear();
        rich->GetBox()->SetSel(0, 5);
        Key(c.copy, c.copyMods);
        EXPECT_EQ(QApplication::clipboard()->text(), "hello") << "copied";
        EXPECT_EQ(editor->toPlainText(), "hello world");
        rich->GetBox()->SetSel(5, 11);
        Key(c.cut, c.cutMods);
        EXPECT_EQ(QApplication::clipboard()->text(), " world") << "cut";
        EXPECT_EQ(editor->toPlainText(), "hello");
        rich->GetBox()->SetSel(0, 0);
        Key(c.paste, c.pasteMods);
        EXPECT_EQ(editor->toPlainText(), " worldhello") << "pasted at the caret";
        EXPECT_EQ(grid->chars, "") << "the clipboard keys end at the cell";
        ROWCOL r = 0, col = 0;
        grid->GetCurrentCell(r, col);
        EXPECT_EQ(std::make_pair(r, col), std::make_pair(ROWCOL{2}, ROWCOL{2}));
        grid.reset();
    }
}

// Characters typed into the editor go on to the grid once the editor has inserted them; a letter
// typed with Ctrl as its control character.
TEST_F(RichCellTyping, TypedCharactersGoOnToTheGridAfterTheEditor)
{
    ShowGrid(10, 5);
    CGXStyle style;
    style.SetControl(52534).SetValue(platform::RtfFromPlainText("ab"));
    grid->SetStyleRange(CGXRange(2, 2, 2, 2), style, gxOverride, 0, 0);
    grid->SetCurrentCell(2, 2, 0);
    QApplication::processEvents();
    Key(Qt::Key_End);
    auto* editor = dynamic_cast<QTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    grid->chars.clear();
    TypeKeys("c d");
    EXPECT_EQ(editor->toPlainText(), "abc d");
    EXPECT_EQ(grid->chars, "c d");
    grid->chars.clear();
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(editor->textCursor().selectedText(), "abc d") << "the editor's own Ctrl+A";
    EXPECT_EQ(grid->chars, "\x01");
    Key(Qt::Key_End);
    grid->chars.clear();
    Key(Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("\u00e9"));
    EXPECT_EQ(editor->toPlainText().toStdString(), "abc d\u00e9");
    EXPECT_EQ(grid->chars, "\u00e9") << "a character beyond ASCII goes on too";
}

// A character beyond ASCII of any length reaches the grid from the editor as one text.
TEST_F(RichCellTyping, CharactersOfTwoToFourBytesReachTheGridWhole)
{
    EditCell("ab", 200, 0);
    const struct {
        int key;
        const char* typed;
    } cases[] = {{Qt::Key_Eacute, "\u00e9"},
                 {Qt::Key_unknown, "\u20ac"},
                 {Qt::Key_unknown, "\u65e5"},
                 {Qt::Key_unknown, "\U0001F600"}};
    for (const auto& [key, typed] : cases) {
        SCOPED_TRACE(typed);
        const QString text = QString::fromUtf8(typed);
        editor->clear();
        grid->calls.clear();
        Key(key, Qt::NoModifier, text);
        EXPECT_EQ(editor->toPlainText(), text);
        EXPECT_EQ(grid->calls, std::vector<std::string>{typed});
    }
}

// Keys and characters the editing window hands on to the grid keep their repeat count and flags
// (0x4000: the key was already down), Enter's character too; a Backspace that repeats nothing
// deletes nothing.
TEST_F(RichCellTyping, KeysFromTheEditorReachTheGridWithTheirRepeatCountAndFlags)
{
    ShowGrid(10, 5);
    CGXStyle style;
    style.SetControl(52534).SetValue(platform::RtfFromPlainText("ab"));
    grid->SetStyleRange(CGXRange(2, 2, 2, 2), style, gxOverride, 0, 0);
    grid->SetCurrentCell(2, 2, 0);
    QApplication::processEvents();
    Key(Qt::Key_End);
    auto* editor = dynamic_cast<QTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    auto send = [&](int key, const QString& text, bool autoRepeat, int count) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat, static_cast<quint16>(count));
        QApplication::sendEvent(editor, &press);
    };
    grid->offered.clear();
    send(Qt::Key_X, "x", true, 2);
    EXPECT_EQ(editor->toPlainText(), "abx");
    send(Qt::Key_Backspace, "\b", false, 0);
    EXPECT_EQ(editor->toPlainText(), "abx") << "a Backspace repeating nothing is dropped";
    send(Qt::Key_Backspace, "\b", true, 1);
    EXPECT_EQ(editor->toPlainText(), "ab");
    Key(Qt::Key_Return, Qt::ControlModifier, "\r");
    EXPECT_EQ(editor->toPlainText(), "ab\n") << "Ctrl+Enter: a new line, then a line feed for the grid";
    send(Qt::Key_PageDown, QString(), true, 3);
    const std::vector<std::vector<unsigned>> expected = {
        {'x', 2, 0x4000}, {8, 1, 0x4000}, {10, 1, 0}, {34, 3, 0x4000}};
    EXPECT_EQ(grid->offered, expected);
}

// Up and Down leave the editor only from its first or last line as shown: the lines a paragraph
// is wrapped into count. With Ctrl they stay in the editor, moving by paragraphs.
TEST_F(RichCellTyping, UpAndDownMoveByShownLinesAndWithCtrlStayInTheEditor)
{
    EditCell("one two three four five six seven eight nine ten\nlast", 70, 60);
    if (HasFatalFailure())
        return;
    ASSERT_GT(editor->document()->firstBlock().layout()->lineCount(), 2) << "the first paragraph wraps";
    auto current = [&] {
        ROWCOL r = 0, c = 0;
        grid->GetCurrentCell(r, c);
        return std::make_pair(r, c);
    };
    const auto here = std::make_pair(ROWCOL{2}, ROWCOL{2});

    rich->GetBox()->SetSel(0, 0);
    Key(Qt::Key_Down); // from the first shown line of the first of two paragraphs
    EXPECT_EQ(current(), here);
    EXPECT_GT(editor->textCursor().position(), 0);
    EXPECT_EQ(editor->textCursor().blockNumber(), 0) << "still in the wrapped paragraph";

    const int lastOfFirst = editor->document()->firstBlock().length() - 1;
    rich->GetBox()->SetSel(lastOfFirst, lastOfFirst);
    Key(Qt::Key_Up); // from the last shown line of the first paragraph
    EXPECT_EQ(current(), here);
    EXPECT_LT(editor->textCursor().position(), lastOfFirst);

    // Ctrl: the start of the paragraph, then the one before; the next paragraph, then the end.
    const int inLast = editor->document()->lastBlock().position() + 2;
    rich->GetBox()->SetSel(inLast, inLast);
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(editor->textCursor().position(), inLast - 2);
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(editor->textCursor().position(), 0);
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(current(), here);
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(editor->textCursor().position(), inLast - 2);
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(editor->textCursor().position(), editor->document()->characterCount() - 1);
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(current(), here);
    EXPECT_TRUE(rich->IsActive());

    // Without Ctrl, Down on the last line leaves the cell.
    Key(Qt::Key_Down);
    EXPECT_NE(current(), here);
}

// Home, End and Delete pressed while the grid has the focus start editing the rich-text cell.
TEST_F(RichCellTyping, HomeEndAndDeleteFromTheGridStartEditing)
{
    ShowGrid(10, 5);
    CGXStyle style;
    style.SetControl(52534).SetValue(platform::RtfFromPlainText("hello"));
    grid->SetStyleRange(CGXRange(2, 2, 4, 2), style, gxOverride, 0, 0);
    grid->SetCurrentCell(2, 2, 0);
    QApplication::processEvents();
    auto* rich = dynamic_cast<CGXRichEditCtrl*>(grid->GetCurrentCellControl());
    ASSERT_NE(rich, nullptr);
    ASSERT_FALSE(rich->IsActive());
    Key(Qt::Key_End);
    ASSERT_TRUE(rich->IsActive());
    TypeKeys("x");
    EXPECT_EQ(rich->GetBox()->GetText(), "hellox") << "End: the caret at the end";
    grid->SetCurrentCell(3, 2, 0);
    QApplication::processEvents();
    ASSERT_FALSE(rich->IsActive());
    Key(Qt::Key_Home);
    ASSERT_TRUE(rich->IsActive());
    TypeKeys("x");
    EXPECT_EQ(rich->GetBox()->GetText(), "xhello") << "Home: the caret at 0";
    grid->SetCurrentCell(4, 2, 0);
    QApplication::processEvents();
    ASSERT_FALSE(rich->IsActive());
    Key(Qt::Key_Delete);
    EXPECT_TRUE(rich->IsActive());
    EXPECT_TRUE(rich->GetModify());
    EXPECT_EQ(rich->GetBox()->GetText(), "") << "Delete: an empty text being edited";
    grid->SetCurrentCell(5, 2, 0);
    EXPECT_EQ(platform::ReadRtf(grid->GetValueRowCol(4, 2)).Plain(), "");
    EXPECT_EQ(platform::ReadRtf(grid->GetValueRowCol(2, 2)).Plain(), "hellox");
}

// A search that sets the cell makes the found cell current and edits it with the text selected.
TEST_F(RichCellTyping, AFindThatSetsTheCellSelectsTheTextFound)
{
    ShowGrid(10, 5);
    CGXStyle style;
    style.SetControl(52534).SetValue(platform::RtfFromPlainText("one two three"));
    grid->SetStyleRange(CGXRange(2, 2, 6, 2), style, gxOverride, 0, 0);
    grid->SetCurrentCell(2, 2, 0);
    QApplication::processEvents();
    auto* rich = dynamic_cast<CGXRichEditCtrl*>(grid->GetCurrentCellControl());
    ASSERT_NE(rich, nullptr);
    CGXFindReplaceState state;
    state.strFind = "two";
    EXPECT_TRUE(rich->FindText(state, 5, 2, false, false));
    ROWCOL r = 0, c = 0;
    grid->GetCurrentCell(r, c);
    EXPECT_EQ(r, 2u) << "without setting the cell nothing moves";
    ASSERT_TRUE(rich->FindText(state, 5, 2, false, true));
    grid->GetCurrentCell(r, c);
    EXPECT_EQ(std::make_pair(r, c), std::make_pair(ROWCOL{5}, ROWCOL{2}));
    EXPECT_TRUE(rich->IsActive());
    int start = 0, end = 0;
    rich->GetBox()->GetSel(start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(4, 7));
    // In the active cell the search goes on after the selection's start.
    state.strFind = "t";
    ASSERT_TRUE(rich->FindText(state, 5, 2, false, true));
    rich->GetBox()->GetSel(start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(8, 9));
    state.strFind = "one";
    EXPECT_FALSE(rich->FindText(state, 5, 2, false, true));
    rich->GetBox()->GetSel(start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(8, 9)) << "nothing found: nothing changes";
}

// A current block scrolled partly under the frozen rows or columns is edited without a caret; drawn
// whole again, it shows the caret again.
TEST_F(RichCellTyping, ACurrentCellPartlyUnderTheFrozenRowsOrColumnsHidesItsCaret)
{
    ShowGrid(100, 30);
    ASSERT_TRUE(grid->SetFrozenRows(1, 0));
    ASSERT_TRUE(grid->SetFrozenCols(1, 0));
    CGXStyle style;
    style.SetControl(52534);
    grid->SetStyleRange(CGXRange(3, 3, 6, 5), style, gxOverride, 0, 0);
    ASSERT_TRUE(grid->SetCoveredCellsRowCol(3, 3, 6, 5));
    grid->SetCurrentCell(3, 3, 0);
    QApplication::processEvents();
    Type("a");
    auto* rich = dynamic_cast<CGXRichEditCtrl*>(grid->GetCurrentCellControl());
    ASSERT_NE(rich, nullptr);
    ASSERT_TRUE(rich->IsActive());
    auto* editor =
        dynamic_cast<QTextEdit*>(const_cast<QWidget*>(static_cast<const QWidget*>(rich->GetWndPtr())));
    ASSERT_NE(editor, nullptr);
    const auto drawn = [&] {
        grid->repaint();
        QApplication::processEvents();
    };
    drawn();
    EXPECT_GT(editor->cursorWidth(), 0) << "the block shown whole";
    struct Case {
        const char* what;
        ROWCOL top, left;
        bool hidden;
    };
    const Case cases[] = {
        {"rows scrolled under the frozen row", 4, 2, true},
        {"shown whole again", 2, 2, false},
        {"columns scrolled under the frozen column", 2, 4, true},
        {"shown whole once more", 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(grid->SetTopRow(c.top));
        ASSERT_TRUE(grid->SetLeftCol(c.left));
        drawn();
        ASSERT_EQ(grid->GetTopRow(), c.top);
        ASSERT_EQ(grid->GetLeftCol(), c.left);
        ASSERT_TRUE(rich->IsActive());
        EXPECT_EQ(editor->cursorWidth() == 0, c.hidden);
        EXPECT_EQ(rich->GetBox()->IsCaretHidden(), c.hidden);
    }
}

// The sheet, the strip and the shared bars share the window as the layout places them: each
// child one pixel further out on every side than its place, so that its border lies under its
// neighbours'.
TEST_F(TabWindow, TheSheetStripAndBarsShareTheWindow)
{
    const int bar = platform::GetSystemMetrics(platform::SM_CYHSCROLL), strip = wnd->GetStripWidth();
    ASSERT_EQ(wnd->GetBottomHeight(), bar + 2);
    EXPECT_EQ(wnd->GetSheetRect(), QRect(0, 0, 600 - bar, 300 - bar));
    EXPECT_EQ(sheets[0]->geometry(), QRect(0, 0, 600 - bar, 300 - bar));
    EXPECT_EQ(wnd->GetBeamWnd()->geometry(), QRect(-1, 300 - bar, strip + 2, bar));
    EXPECT_EQ(wnd->HorizontalBar()->geometry(), QRect(strip + 5, 300 - bar, 600 - bar - strip - 4, bar));
    EXPECT_EQ(wnd->VerticalBar()->geometry(), QRect(600 - bar, -1, bar, 300 - bar + 2));
    wnd->ShowScrollBars(1,
                        false); // without the vertical bar the sheet and the bottom row reach the right edge
    EXPECT_EQ(sheets[0]->geometry(), QRect(0, 0, 600, 300 - bar));
    EXPECT_EQ(wnd->HorizontalBar()->geometry().right(), 600);
}

// The rename field lies over the sheet rectangle's bottom, 15 "W" wide from the tab's left edge,
// pushed left where it would pass the rectangle's right edge; Tab stays in it.
TEST_F(TabWindow, TheRenameFieldSitsOverTheTabAndTakesEveryKey)
{
    for (Sheet* sheet : sheets)
        sheet->setFocusPolicy(Qt::StrongFocus); // where Tab could move the focus
    wnd->activateWindow();
    QApplication::processEvents();
    DoubleClick(1);
    CGXEditLabelPopup* field = wnd->GetRenameField();
    ASSERT_NE(field, nullptr);
    const QRect r = wnd->GetSheetRect();
    const int f = platform::GetSystemMetrics(platform::SM_CYDLGFRAME);
    const int cy = field->height() - 4 * f, cx = field->width() / 15;
    EXPECT_EQ(field->x(), wnd->GetBeam().GetTabPos(1));
    EXPECT_EQ(field->y(), r.height() - 2 * (cy + f));
    EXPECT_GT(cx, 0);
    QTest::keyClick(field, Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_EQ(wnd->GetRenameField(), field) << "Tab kept the field open";
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Escape);
    QApplication::processEvents();
    // Far right, with the splitter at its right limit: the field ends at the sheet rectangle's
    // right edge.
    for (int i = 3; i < 8; ++i)
        wnd->AttachWorksheet(new Sheet(true), "Sheet" + std::to_string(i + 1));
    const int y = wnd->height() - 3;
    QTest::mousePress(wnd.get(), Qt::LeftButton, {}, QPoint(wnd->GetStripWidth() + 3, y));
    QTest::mouseMove(wnd.get(), QPoint(600 - 2 * wnd->GetBottomHeight(), y));
    QTest::mouseRelease(wnd.get(), Qt::LeftButton, {}, QPoint(600 - 2 * wnd->GetBottomHeight(), y));
    ASSERT_EQ(wnd->GetBeam().LastVisibleTab(), 7);
    ASSERT_GT(wnd->GetBeam().GetTabPos(7) + 15 * cx, r.width());
    DoubleClick(7);
    field = wnd->GetRenameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->x(), r.width() - 15 * cx);
    EXPECT_EQ(field->x() + field->width(), r.width());
}

namespace {

// A tab window whose strip class and layout are its own, with a strip that counts its tabs drawn.
class CountingStrip : public CGXTabBeam {
public:
    using CGXTabBeam::CGXTabBeam;
    mutable int drawn = 0;
    void DrawTab(platform::DrawingContext& dc, int index) const override
    {
        ++drawn;
        CGXTabBeam::DrawTab(dc, index);
    }
};

class OwnTabWnd : public CGXTabWnd {
public:
    OwnTabWnd() : CGXTabWnd([] { return std::make_unique<CountingStrip>(20); }) {}
    int layouts = 0;
    std::vector<std::string> attached;
    void RecalcLayout(bool sheetUnchanged) override
    {
        ++layouts;
        CGXTabWnd::RecalcLayout(sheetUnchanged);
    }
    QWidget* AttachWorksheet(QWidget* sheet, const std::string& label) override
    {
        attached.push_back(label);
        return CGXTabWnd::AttachWorksheet(sheet, label);
    }
};

} // namespace

// The window makes its strip from the class it was given, lays itself out and attaches sheets
// through its overridable operations, and a sheet whose tab owns it goes with the tab.
TEST(TabWindowClasses, TheStripClassLayoutAndAttachingCanBeReplaced)
{
    OwnTabWnd wnd;
    wnd.resize(400, 200);
    QWidget* sheet = wnd.AttachWorksheet(new QWidget, "One");
    wnd.show();
    QApplication::processEvents();
    auto& strip = dynamic_cast<CountingStrip&>(wnd.GetBeam());
    EXPECT_EQ(strip.GetStripHeight(), 20);
    EXPECT_GT(strip.drawn, 0);
    EXPECT_EQ(wnd.attached, std::vector<std::string>{"One"});
    const int before = wnd.layouts;
    wnd.resize(500, 200);
    QApplication::processEvents();
    EXPECT_GT(wnd.layouts, before);
    EXPECT_EQ(wnd.GetActiveSheet(), sheet);

    QPointer<QWidget> owned = new QWidget(&wnd);
    strip.AddTab(false, "Owned", owned.data(), true, -1, 0);
    strip.RemoveTab(1);
    EXPECT_TRUE(owned.isNull());
}

// Create takes the scroll bars its style names, and refuses to run before the grid library has
// started.
TEST(TabWindowClasses, CreateTakesTheStylesBarsAndNeedsTheLibrary)
{
    GXInit(1536, 0, 0);
    QWidget frame;
    frame.resize(500, 300);
    auto* wnd = new CGXTabWnd;
    ASSERT_TRUE(wnd->Create(
        &frame, "First", [](QWidget*) { return new QWidget; }, platform::WS_CHILD | platform::WS_HSCROLL,
        0xE900));
    frame.show();
    QApplication::processEvents();
    EXPECT_TRUE(wnd->HorizontalBar()->isVisible());
    EXPECT_FALSE(wnd->VerticalBar()->isVisible());
    EXPECT_EQ(wnd->GetSheetRect().width(), 500);

    ASSERT_TRUE(platform::UnregisterWindowClass("GXWND"));
    CGXTabWnd refused;
    EXPECT_THROW(refused.Create(
                     &frame, "First", [](QWidget*) { return new QWidget; }, kBothBars, 0xE900),
                 platform::NotSupportedException);
    platform::RegisterWindowClass("GXWND");
}

namespace {

// A strip that notes the drag marker whenever it draws a button or a tab.
class MarkerStrip : public CGXTabBeam {
public:
    using CGXTabBeam::CGXTabBeam;
    mutable std::vector<int> buttonMarkers, tabMarkers;
    void DrawButton(platform::DrawingContext& dc, int button, bool pressed) const override
    {
        buttonMarkers.push_back(m_nDragMarker);
        CGXTabBeam::DrawButton(dc, button, pressed);
    }
    void DrawTab(platform::DrawingContext& dc, int index) const override
    {
        tabMarkers.push_back(m_nDragMarker);
        CGXTabBeam::DrawTab(dc, index);
    }
};

// Counts the focus a widget gets.
class FocusCounter : public QObject {
public:
    int focusIns = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn)
            ++focusIns;
        return false;
    }
};

} // namespace

// While the splitter is dragged the strip holds the drag marker (the nearer of the old and new
// edge) and repaints from it on, leaving its buttons as they are; the release repaints it whole
// with the marker -2, buttons too, and clears the marker.
TEST(TabWindowSplitter, TheStripRepaintsFromTheDragMarkerAndTheReleaseRepaintsItWhole)
{
    CGXTabWnd wnd(
        [] { return std::make_unique<MarkerStrip>(platform::GetSystemMetrics(platform::SM_CYHSCROLL)); });
    wnd.resize(600, 300);
    for (int i = 0; i < 3; ++i)
        wnd.AttachWorksheet(new QWidget, "Sheet" + std::to_string(i + 1));
    wnd.show();
    QApplication::processEvents();
    auto& strip = dynamic_cast<MarkerStrip&>(wnd.GetBeam());
    strip.buttonMarkers.clear();
    strip.tabMarkers.clear();
    const int y = wnd.height() - 3, start = wnd.GetStripWidth();
    QTest::mousePress(&wnd, Qt::LeftButton, {}, QPoint(start + 3, y));
    QTest::mouseMove(&wnd, QPoint(start + 40, y));
    QApplication::processEvents();
    EXPECT_EQ(strip.m_nDragMarker, start);
    EXPECT_EQ(wnd.GetStripWidth(), start + 40);
    EXPECT_TRUE(strip.buttonMarkers.empty()) << "the buttons stay as they are while the splitter moves";
    ASSERT_FALSE(strip.tabMarkers.empty()) << "the strip repainted what it gained";
    EXPECT_EQ(strip.tabMarkers, std::vector<int>(strip.tabMarkers.size(), start));
    QTest::mouseRelease(&wnd, Qt::LeftButton, {}, QPoint(start + 40, y));
    EXPECT_EQ(strip.buttonMarkers, (std::vector<int>{-2, -2}));
    EXPECT_EQ(strip.m_nDragMarker, -1);
}

// A sheet attached while another is active keeps the visibility it had: a shown window stays shown.
TEST_F(TabWindow, ASheetAttachedWhileAnotherIsActiveKeepsItsVisibility)
{
    QWidget holder;
    holder.show();
    auto* shown = new Sheet(true);
    shown->setParent(&holder);
    shown->show();
    auto* hidden = new Sheet(true);
    wnd->AttachWorksheet(shown, "Shown");
    wnd->AttachWorksheet(hidden, "Hidden");
    QApplication::processEvents();
    EXPECT_EQ(wnd->GetActiveSheet(), sheets[0]);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(hidden->isVisible());
}

// Enter in the rename field sets the label and tells the sheet; the tab window does not hand the
// focus on to the active sheet (here one that takes no focus of its own).
TEST_F(TabWindow, AnAcceptedRenameLeavesTheFocusAlone)
{
    wnd->activateWindow();
    QApplication::processEvents();
    DoubleClick(0);
    ASSERT_NE(wnd->GetRenameField(), nullptr);
    QTest::keyClicks(wnd->GetRenameField(), "Renamed");
    QTest::keyClick(wnd->GetRenameField(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(wnd->GetTabLabel(0), "Renamed");
    EXPECT_FALSE(sheets[0]->hasFocus());
}

// The current tab chosen again gives its sheet the focus, unless a rename request for the window
// is already waiting in the queue: then the field opens without the sheet taking the focus first.
TEST_F(TabWindow, ARenameWaitingKeepsTheCurrentTabFromFocusingItsSheet)
{
    sheets[0]->setFocusPolicy(Qt::StrongFocus);
    FocusCounter counter;
    sheets[0]->installEventFilter(&counter);
    wnd->activateWindow();
    QApplication::processEvents();
    wnd->PostTabMessage(GX_TAB_ACTIVATED, 0);
    wnd->PostTabMessage(GX_TAB_RENAME, 0);
    QApplication::processEvents();
    ASSERT_NE(wnd->GetRenameField(), nullptr);
    EXPECT_TRUE(wnd->GetRenameField()->hasFocus());
    EXPECT_EQ(counter.focusIns, 0);
    wnd->PostTabMessage(GX_TAB_ACTIVATED, 0); // nothing waiting: the sheet takes the focus
    QApplication::processEvents();
    EXPECT_EQ(counter.focusIns, 1);
    EXPECT_TRUE(testenv::WaitFor([&] { return wnd->GetRenameField() == nullptr; }))
        << "the field lost the focus and closed";
}

// A resize is taken only while both sizes lie between 0 and 0x7FFF.
TEST_F(TabWindow, ResizesOfAnEdgeFrom0x7FFFOnAreNotTaken)
{
    const int strip = wnd->GetStripWidth();
    for (const QSize size : {QSize(700, 0x7FFF), QSize(0x7FFF, 300), QSize(0, 300)}) {
        QResizeEvent resize(size, wnd->size());
        QApplication::sendEvent(wnd.get(), &resize);
        EXPECT_EQ(wnd->GetStripWidth(), strip) << size.width() << " x " << size.height();
    }
    QResizeEvent taken(QSize(700, 0x7FFE), wnd->size());
    QApplication::sendEvent(wnd.get(), &taken);
    EXPECT_NE(wnd->GetStripWidth(), strip);
}
