// The cell control base and the static and header cells, headless: choice lists, the typed bytes
// of multi-byte characters, validation, the clipboard, cell tips, stored styles of the current
// cell, class records and the text rectangle of static cells.
#include <gtest/gtest.h>

#include "grid/engine/gx_library_state.h"
#include "tests/support/test_env.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_user_attribute.h"
#include "platform/system_metrics.h"
#include "tests/app/recording_context.h"
#include "tests/grid/grid_test_util.h"

namespace {

// Runs cell controls on a grid without a screen: a window stub supplies a fixed client area and
// font numbers. The fixture registers a control whose editing state is public data and binds it by
// a style to rows 1 to 10 of columns 1 to 5. A test makes a cell current, sets that state by hand,
// calls the control base and reads the log of what reached the overrides. The clipboard and the
// system metrics belong to the whole process, so the fixture resets them after a test. Drawn texts
// are read from a recording context.
class Window : public CGXGridWindow {
public:
    GXRect GetClientRect() const override { return {0, 0, 400, 300}; }
    void Invalidate(const GXRect*, bool) override {}
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int, int, int, int) override {}
    int SetScrollPos(int, int) override { return 0; }
    int GetScrollPos(int) const override { return 0; }
    void GetScrollRange(int, int& lo, int& hi) const override { lo = hi = 0; }
    void ShowScrollBar(int, bool) override {}
    // Every font gets the same numbers, so sizes and cut positions computed from them do not
    // depend on the fonts installed on the machine.
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& out) const override
    {
        out = {15, 10, false};
        return true;
    }
};

// A control with an in-place editing state of its own: active, modified, a selected text, and a
// log of what reaches it.
class EditingControl : public CGXControl {
public:
    using CGXControl::CGXControl;
    // Tests write these fields directly; the overrides below merely report them, so a test can
    // pose as a half-finished edit without sending keystrokes.
    bool active = false, modified = false;
    std::string text, selected;
    std::vector<std::string> calls;
    bool refusePaste = false;

    void SetActive(bool a) override { active = a; }
    bool IsActive() const override { return active; }
    void SetModify(bool m) override { modified = m; }
    bool GetModify() const override { return modified; }
    bool GetCurrentText(std::string& t) override
    {
        t = text;
        return true;
    }
    bool GetSelectedText(std::string& t) override
    {
        t = selected;
        return true;
    }
    // Logs the request and changes neither text nor selected. After a Cut the selection is
    // therefore still there, and a test that wants it gone clears it itself.
    bool ReplaceSel(const std::string& t) override
    {
        calls.push_back("ReplaceSel[" + t + "]");
        return true;
    }
    // The text is ignored: the answer hangs on refusePaste alone, which lets a test refuse a paste
    // whatever the clipboard holds.
    bool ValidatePaste(const std::string&) override { return !refusePaste; }
    bool OnGridChar(const std::string& t, unsigned, unsigned) override
    {
        calls.push_back("Char[" + t + "]");
        return true;
    }
    bool OnGridDoubleByteChar(const std::string& t, unsigned, unsigned) override
    {
        calls.push_back("DoubleByte[" + t + "]");
        return true;
    }
};

class FakeClipboard : public CGXControlClipboard {
public:
    std::map<std::string, std::string> data;
    bool styles = false;
    bool IsFormatAvailable(const std::string& f) const override { return data.count(f) != 0; }
    bool HasGridStyles() const override { return styles; }
    std::optional<std::string> GetData(const std::string& f) const override
    {
        auto it = data.find(f);
        return it == data.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool SetData(const std::string& f, const std::string& bytes) override
    {
        data[f] = bytes;
        return true;
    }
};

class RecordingTip : public CGXCellTipBase {
public:
    std::vector<std::string> calls;
    bool NeedsCellTip(ROWCOL r, ROWCOL c, const std::string& t) override
    {
        calls.push_back("needs " + std::to_string(r) + "," + std::to_string(c) + " " + t);
        return true;
    }
    // The kind depends on the text alone: "#BMP(1)" starts with "#BMP" and gives 2, "t" gives 1.
    // Unlike the two other methods this one leaves no entry in the log.
    int GetCellTipKind(ROWCOL, ROWCOL, const std::string& t) override
    {
        return t.rfind("#BMP", 0) == 0 ? 2 : 1;
    }
    void InitCellTip(CGXCellTipWnd*, ROWCOL r, ROWCOL c, const CGXStyle&) override
    {
        calls.push_back("init " + std::to_string(r) + "," + std::to_string(c));
    }
};

constexpr unsigned kEditingId = 40001;

class CellControl : public ::testing::Test {
protected:
    // The order matters: the environment is pinned before the grid exists, the control needs the
    // grid for its constructor, and the style can name the control's number once it is registered.
    // The ten rows and five columns exist before the style is laid over them.
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        platform::ResetSystemMetrics();
        grid = std::make_unique<CGXGridCore>(&window);
        grid->OnGridInitialUpdate();
        grid->SetRowCount(10, 0);
        grid->SetColCount(5, 0);
        control = new EditingControl(grid.get());
        grid->RegisterControl(kEditingId, control);
        CGXStyle style;
        style.SetControl(kEditingId);
        grid->SetStyleRange(CGXRange(1, 1, 10, 5), style, gxOverride, 0, 0);
    }
    // Without this the clipboard or frame width of one test would still be in force in the next.
    // It runs while the grid is alive, since members are destroyed after TearDown.
    void TearDown() override
    {
        GXSetControlClipboard(nullptr);
        platform::ResetSystemMetrics();
    }
    // Makes (row, col) current with the editing control bound to it.
    void MakeCurrent(ROWCOL row, ROWCOL col)
    {
        // A failed ASSERT in a helper leaves the helper, not the calling test, which then runs on
        // with another current cell.
        ASSERT_TRUE(grid->SetCurrentCell(row, col, 0));
        ASSERT_TRUE(control->IsInitCell(row, col));
    }
    // Declared before the grid, which is given its address: members are destroyed in reverse
    // order, so the window outlives the grid.
    Window window;
    std::unique_ptr<CGXGridCore> grid;
    EditingControl* control = nullptr;
};

} // namespace

TEST(ChoiceList, EqualLineWinsOverAnEarlierPrefixAndExactMatchingIgnoresPrefixes)
{
    CGXControl control(nullptr);
    const std::string list = "Abc\r\nab\nabd";
    struct Case {
        const char* search;
        bool exact;
        int index;
        const char* line;
    } cases[] = {
        {"ab", false, 1, "ab"}, {"AB", true, 1, "ab"}, {"a", false, 0, "Abc"},
        {"a", true, -1, ""},    {"", false, -1, ""},   {"x", false, -1, ""},
    };
    for (const Case& c : cases) {
        // A leftover that no list line equals: the failed searches must replace it with an empty
        // text, not just leave it.
        std::string line = "old";
        EXPECT_EQ(control.FindStringInChoiceList(line, c.search, list, c.exact), c.index) << c.search;
        if (c.search[0]) {
            EXPECT_EQ(line, c.line) << c.search;
        }
    }
    std::string item = "old";
    EXPECT_TRUE(control.GetChoiceListItem(item, list, 1));
    EXPECT_EQ(item, "ab");
    for (int index : {3, -1}) {
        item = "old";
        EXPECT_FALSE(control.GetChoiceListItem(item, list, index));
        EXPECT_EQ(item, "");
    }
    EXPECT_FALSE(control.GetChoiceListItem(item, "", 0));
}

TEST_F(CellControl, TypedBytesOfAMultiByteCharacterArriveAsOneText)
{
    // "é" is C3 A9, "€" is E2 82 AC: the lead bytes produce no character call.
    for (unsigned byte : {0xC3u, 0xA9u, unsigned('a'), 0xE2u, 0x82u, 0xACu})
        EXPECT_TRUE(control->ProcessKeys(GX_WM_CHAR, byte, 1, 0));
    // Six bytes give three calls. In UTF-8 C3 announces one more byte and E2 two, so both wait,
    // while 'a' stands alone; the waiting bytes still report that they were handled.
    EXPECT_EQ(control->calls,
              (std::vector<std::string>{"DoubleByte[\xC3\xA9]", "Char[a]", "DoubleByte[\xE2\x82\xAC]"}));

    // Children keep a state of their own; a byte that cannot continue still ends the character.
    std::string text;
    GXDoubleByteState state;
    // True with an empty text means that the byte was taken but the character is not complete.
    EXPECT_TRUE(GXGetDoubleByteChar(0xC3, text, state));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(GXGetDoubleByteChar('x', text, state));
    EXPECT_EQ(text, "\xC3x");
    EXPECT_FALSE(state.pending);
}

TEST_F(CellControl, ValidationReadsTheMinimumAndMaximumAsNumbers)
{
    CGXStyle range;
    // In this test the three attributes act as lower bound, upper bound and the warning shown on
    // refusal.
    range.SetUserAttribute(51011, "10").SetUserAttribute(51012, "20").SetUserAttribute(51013, "Out of range");
    grid->SetStyleRange(CGXRange(2, 2, 2, 2), range, gxOverride, 0, 0);
    MakeCurrent(2, 2);
    // Both bounds are inside the range. 20.01 fails, so the text is not cut down to a whole number
    // first; an empty text passes and a text that is no number fails.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"9.5", false}, {"10", true}, {"20", true}, {"20.01", false}, {"", true}, {"abc", false}};
    for (const Case& c : cases) {
        // Emptied for each case, or the refusal of "9.5" would still stand when "10" is expected
        // to give no warning.
        grid->SetWarningText("");
        control->active = control->modified = true;
        control->text = c.text;
        EXPECT_EQ(control->OnValidate(), c.ok) << c.text;
        EXPECT_EQ(grid->GetWarningText(), c.ok ? "" : "Out of range") << c.text;
    }
    // Not modified: no range test at all.
    control->modified = false;
    control->text = "5";
    EXPECT_TRUE(control->OnValidate());
}

TEST_F(CellControl, CopyCutAndPasteOfAnActiveControlGoThroughTheClipboardAsText)
{
    MakeCurrent(3, 3);
    control->active = true;
    control->selected = "abc";
    EXPECT_FALSE(control->Copy()) << "no clipboard installed";
    auto clipboard = std::make_unique<FakeClipboard>();
    FakeClipboard* cb = clipboard.get();
    GXSetControlClipboard(std::move(clipboard));
    cb->data["Other"] = "kept";

    EXPECT_TRUE(control->Copy());
    EXPECT_EQ(cb->data["CF_TEXT"], std::string("abc\0", 4));
    EXPECT_EQ(cb->data["Other"], "kept") << "the clipboard is not emptied first";
    EXPECT_TRUE(control->calls.empty());

    EXPECT_TRUE(control->Cut());
    EXPECT_EQ(control->calls, (std::vector<std::string>{"ReplaceSel[]"}));
    control->calls.clear();
    control->selected.clear();
    EXPECT_FALSE(control->Cut()) << "an empty selection is not copied, so nothing is cut";
    EXPECT_TRUE(control->calls.empty());

    // Paste: CF_TEXT up to its zero, else CF_OEMTEXT; a refused text is not inserted.
    cb->data = {{"CF_OEMTEXT", "oem"}};
    EXPECT_TRUE(control->CanPaste());
    EXPECT_TRUE(control->Paste());
    // Nine bytes: four of text, the zero and four that must not arrive.
    cb->data["CF_TEXT"] = std::string("text\0junk", 9);
    EXPECT_TRUE(control->Paste());
    control->refusePaste = true;
    // The paste still reports success when the text is refused; the missing third ReplaceSel entry
    // is what shows the refusal.
    EXPECT_TRUE(control->Paste());
    EXPECT_EQ(control->calls, (std::vector<std::string>{"ReplaceSel[oem]", "ReplaceSel[text]"}));

    cb->data.clear();
    EXPECT_FALSE(control->CanPaste());
    EXPECT_FALSE(control->Paste()) << "no text on the clipboard";
}

TEST_F(CellControl, PasteIsRefusedWhereTheGridPastesCellsOrTheCellIsReadOnly)
{
    auto clipboard = std::make_unique<FakeClipboard>();
    clipboard->data["CF_TEXT"] = std::string("x\0", 2);
    FakeClipboard* cb = clipboard.get();
    GXSetControlClipboard(std::move(clipboard));
    CGXStyle readOnly;
    readOnly.SetReadOnly(true);
    grid->SetStyleRange(CGXRange(4, 4, 4, 4), readOnly, gxOverride, 0, 0);

    MakeCurrent(3, 3);
    EXPECT_FALSE(control->CanPaste()) << "not active";
    control->active = true;
    EXPECT_TRUE(control->CanPaste());
    EXPECT_TRUE(control->CanCut());
    EXPECT_TRUE(control->CanClear());
    cb->styles = true;
    EXPECT_TRUE(control->CanPaste()) << "grid styles alone do not matter without a selection";
    grid->GetParam()->m_selRects.AddTail(CGXRange(1, 1, 2, 2));
    EXPECT_FALSE(control->CanPaste());
    EXPECT_FALSE(control->Paste());
    grid->GetParam()->m_selRects.DeleteAll();
    cb->styles = false;

    control->active = false;
    MakeCurrent(4, 4);
    control->active = true;
    EXPECT_TRUE(control->CanCopy());
    EXPECT_FALSE(control->CanCut());
    EXPECT_FALSE(control->CanClear());
    EXPECT_FALSE(control->CanPaste());
    EXPECT_FALSE(control->Paste());
    EXPECT_TRUE(control->calls.empty());
}

TEST_F(CellControl, CellTipQueriesGoToTheTipObjectWhenThereIsOne)
{
    CGXStyle style;
    EXPECT_FALSE(control->NeedsCellTip(1, 2, "t"));
    EXPECT_EQ(control->GetCellTipKind(1, 2, "t"), 0x7FFFFFFF);
    control->InitCellTip(nullptr, 1, 2, style);
    auto tip = std::make_unique<RecordingTip>();
    RecordingTip* t = tip.get();
    control->SetCellTip(std::move(tip));
    EXPECT_TRUE(control->NeedsCellTip(1, 2, "t"));
    EXPECT_EQ(control->GetCellTipKind(1, 2, "t"), 1);
    EXPECT_EQ(control->GetCellTipKind(1, 2, "#BMP(1)"), 2);
    control->InitCellTip(nullptr, 3, 4, style);
    EXPECT_EQ(t->calls, (std::vector<std::string>{"needs 1,2 t", "init 3,4"}));
}

TEST_F(CellControl, StoringACopiedStyleIntoTheCurrentCellClearsItsModifiedState)
{
    MakeCurrent(5, 2);
    CGXStyle value;
    value.SetValue("7");
    for (int modifyType : {int(gxOverride), int(gxCopy)}) {
        control->modified = true;
        ASSERT_TRUE(control->StoreStyle(5, 2, &value, modifyType, 0, &grid->LookupStyleRowCol(5, 2)));
        // An override leaves the edit marked as modified, a copy clears the mark; the cell stays
        // bound to the control in both cases.
        EXPECT_EQ(control->modified, modifyType != gxCopy) << modifyType;
        EXPECT_TRUE(control->IsInitCell(5, 2));
        std::string v;
        EXPECT_TRUE(control->GetValue(v));
        EXPECT_EQ(v, "7");
    }
    grid->GetParam()->m_bLockReadOnly = true;
    CGXStyle readOnly;
    readOnly.SetReadOnly(true);
    // Cell (5, 2) itself was not made read-only. The refusal comes from the style passed as the
    // last argument, together with the lock set above.
    EXPECT_FALSE(control->StoreStyle(5, 2, &value, gxOverride, 0, &readOnly));
}

TEST_F(CellControl, ClassRecordsWalkTheirBases)
{
    CGXHeader header(grid.get());
    CGXStatic text(grid.get());
    EXPECT_TRUE(header.IsKindOfControlClass(GXControlClassCGXStatic));
    EXPECT_TRUE(header.IsKindOfControlClass(GXControlClassCGXControl));
    EXPECT_FALSE(text.IsKindOfControlClass(GXControlClassCGXHeader));
    // A separate object with a null base: it can match by its name but not by its address.
    const CGXControlClass sameName{"CGXStatic", nullptr};
    EXPECT_TRUE(header.IsKindOfControlClass(sameName)) << "a record of the same name counts";
    EXPECT_FALSE(header.IsKindOf("GXEDIT")) << "windowless";
}

TEST_F(CellControl, StaticTextMarginFollowsTheSystemFrameWidth)
{
    CGXStatic text(grid.get());
    const GXRect cell{100, 50, 200, 70};
    CGXStyle left, right;
    left.SetHorizontalAlignment(0);
    right.SetHorizontalAlignment(2);
    const GXRect inner = grid->SubtractBorders(cell, left, true);
    // The left inset is half the frame width rounded down: 8 gives 4, 5 gives 2, and 0 gives 2
    // like a frame of 4. On the right, left-aligned text gets half that inset (4 gives 2) and
    // right-aligned text one pixel more than it (4 gives 5, 2 gives 3).
    struct Case {
        int frame;
        const CGXStyle* style;
        int leftIn, rightIn;
    } cases[] = {{8, &left, 4, 2}, {8, &right, 4, 5}, {4, &left, 2, 1}, {5, &right, 2, 3}, {0, &left, 2, 1}};
    for (const Case& c : cases) {
        platform::SetSystemMetric(platform::SM_CXFRAME, c.frame);
        const GXRect r = text.GetCellRect(1, 1, &cell, c.style);
        EXPECT_EQ(r.left - inner.left, c.leftIn) << c.frame;
        EXPECT_EQ(inner.right - r.right, c.rightIn) << c.frame;
        const platform::Size size = text.AddBorders({10, 10}, 1, 1, *c.style);
        // The expected width is the text, the margin on both sides and one pixel; the height has
        // no margin. AddBorders then adds the cell borders to both variables in place.
        int w = 10 + 2 * CGXStatic::TextMargin() + 1, h = 10;
        grid->AddBorders(w, h, *c.style);
        EXPECT_EQ(size.cx, w);
        EXPECT_EQ(size.cy, h);
    }
}

TEST_F(CellControl, LastFrozenColumnAndRowLeaveRoomForTheirLines)
{
    grid->SetFrozenCols(2, 0, 0);
    grid->SetFrozenRows(3, 0, 0);
    const GXRect cell{0, 0, 50, 20};
    CGXStyle plain;
    const GXRect inner = grid->SubtractBorders(cell, plain, true);
    auto rect = [&](ROWCOL row, ROWCOL col) { return control->GetCellRect(row, col, &cell, &plain); };
    EXPECT_EQ(rect(1, 2).right, inner.right - 1);
    EXPECT_EQ(rect(1, 1).right, inner.right);
    EXPECT_EQ(rect(3, 1).bottom, inner.bottom - 1);
    EXPECT_EQ(rect(2, 1).bottom, inner.bottom);
    // With this flag set no pixel is taken off, even at (3, 2), which is both the last frozen row
    // and the last frozen column.
    grid->GetParam()->m_bLinesAtRightBottom = true;
    EXPECT_EQ(rect(3, 2), grid->SubtractBorders(cell, plain, true));
}

namespace {
// The texts drawn (TextOut lines of the log, without their position).
std::vector<std::string> TextsDrawn(const testenv::RecordingContext& dc)
{
    // "TextOut " is 8 characters long and the position follows the last blank, so a text with
    // blanks of its own survives: for "TextOut a b 3,4" that blank is at 11 and 11 - 8 = 3
    // characters remain, "a b".
    std::vector<std::string> texts;
    for (const std::string& line : dc.log)
        if (line.rfind("TextOut ", 0) == 0)
            texts.push_back(line.substr(8, line.rfind(' ') - 8));
    return texts;
}
} // namespace

TEST_F(CellControl, StaticCellsDrawTheirTextPlainWithEllipsisOrNotAtAll)
{
    CGXStatic text(grid.get());
    auto draw = [&](const CGXStyle& style, const GXRect& rect = GXRect{0, 0, 60, 20}) {
        testenv::RecordingContext dc;
        text.Draw(dc, rect, 2, 2, style, nullptr);
        return dc;
    };
    CGXStyle plain;
    plain.SetValue("abcdefghijklmnopqrstuvwxyz").SetWrapText(false);
    const std::vector<std::string> cut = TextsDrawn(draw(plain));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0], std::string("abcdefghijklmnopqrstuvwxyz").substr(0, cut[0].size()))
        << "cut by characters";
    EXPECT_LT(cut[0].size(), 26u);

    CGXStyle dots = plain;
    dots.SetUserAttribute(52792, CGXEllipseUserAttribute(1));
    const std::vector<std::string> dotted = TextsDrawn(draw(dots));
    ASSERT_EQ(dotted.size(), 1u);
    EXPECT_EQ(dotted[0].substr(dotted[0].size() - 3), "...");
    EXPECT_EQ(dotted[0].substr(0, dotted[0].size() - 3), cut[0].substr(0, dotted[0].size() - 3));

    CGXStyle pounds = plain;
    pounds.SetUserAttribute(52792, CGXEllipseUserAttribute(2));
    const std::vector<std::string> hashed = TextsDrawn(draw(pounds));
    ASSERT_EQ(hashed.size(), 1u);
    EXPECT_EQ(hashed[0], std::string(hashed[0].size(), '#'));
    EXPECT_GE(hashed[0].size(), cut[0].size() - 1);

    // The ellipsis attribute answers its type itself.
    struct Queried : CGXEllipseUserAttribute {
        std::uint32_t GetEllipseType() const override { return 2; }
        // The attribute passed below is a temporary, so the style has to keep a copy. The base
        // class's Clone would make that copy a plain one and lose the answer 2.
        CGXAbstractUserAttribute* Clone() const override { return new Queried(*this); }
    };
    CGXStyle queried = plain;
    queried.SetUserAttribute(52792, Queried());
    EXPECT_EQ(TextsDrawn(draw(queried)), hashed);

    CGXStyle fits = dots;
    fits.SetValue("ab");
    EXPECT_EQ(TextsDrawn(draw(fits)), std::vector<std::string>{"ab"}) << "a text that fits keeps its end";

    // One pixel wide: no text.
    EXPECT_TRUE(TextsDrawn(draw(plain, GXRect{0, 0, 1, 20})).empty());

    // A turned font goes to the rotated-text feature, which is absent: nothing is drawn.
    testenv::KeepValue keepRotated(GXGetLibraryState()->m_pDrawRotatedTextImp);
    // With no feature installed the turned text must not fall back to level drawing.
    GXGetLibraryState()->m_pDrawRotatedTextImp = nullptr;
    CGXStyle turned = plain;
    turned.SetFont(CGXFont().SetOrientation(900));
    EXPECT_TRUE(TextsDrawn(draw(turned)).empty());
}

namespace {
// Notes the styles it hands out and whether each style composed for a cell is one of them.
class StylePoolGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    std::set<const CGXStyle*> handed;
    int recycled = 0;
    std::vector<bool> composedFromPool;
    CGXStyle* CreateStyle() override
    {
        CGXStyle* style = CGXGridCore::CreateStyle();
        handed.insert(style);
        return style;
    }
    void RecycleStyle(CGXStyle* style) override
    {
        // Counts a returned style when its address was handed out by CreateStyle; styles of other
        // origin are passed on uncounted.
        recycled += handed.count(style) ? 1 : 0;
        CGXGridCore::RecycleStyle(style);
    }
    void ComposeStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle* style, bool applyStandard) override
    {
        // Noted before the base composes, so the first entry tells about the outermost call.
        composedFromPool.push_back(handed.count(style) != 0);
        CGXGridCore::ComposeStyleRowCol(row, col, style, applyStandard);
    }
};
} // namespace

// A text stored without a style of the caller's composes the cell's style in one of the grid's own
// styles, which goes back to the grid afterwards.
TEST(CellControlText, TheStyleComposedForTheTextIsTheGridsOwn)
{
    grid_test::PinGridEnvironment();
    Window window;
    StylePoolGrid grid(&window);
    grid.OnGridInitialUpdate();
    grid.SetRowCount(4, 0);
    grid.SetColCount(3, 0);
    auto* control = new EditingControl(&grid);
    grid.RegisterControl(kEditingId, control, true);
    // The set-up may compose styles too; clearing both records leaves what SetControlText does.
    grid.composedFromPool.clear();
    grid.recycled = 0;
    ASSERT_TRUE(control->SetControlText(2, 2, "abc", 0, nullptr));
    EXPECT_EQ(grid.GetValueRowCol(2, 2), "abc");
    ASSERT_FALSE(grid.composedFromPool.empty());
    EXPECT_TRUE(grid.composedFromPool.front()) << "composed in a style of the grid's";
    EXPECT_GE(grid.recycled, 1);
}
