// The rich-text cell, headless (its editor is the window-less buffer): values are complete
// rich-text documents, plain text is escaped on the way in, formatting moves between styles and
// values, search and replace, keys at the text's edges, and drawing parses each value once.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grid/controls/gx_edit_control.h"
#include "grid/controls/gx_rich_edit_ctrl.h"
#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "platform/messages.h"
#include "platform/rich_text.h"
#include "platform/system_metrics.h"
#include "tests/app/recording_context.h"
#include "tests/grid/grid_test_util.h"

namespace {

// Gives the grid a client area of 400 by 300 pixels and ignores redraw and scroll requests. What
// the tests see therefore comes from the values, the control's state and the row heights, not from
// painting.
class RichEditWindow : public CGXGridWindow {
public:
    GXRect GetClientRect() const override { return {0, 0, 400, 300}; }
    // Ctrl as the window reads it.
    bool ctrlDown = false;
    // Every key other than Ctrl reads as up, and Ctrl follows the flag, so a test decides what the
    // control finds when it asks the window about modifiers.
    bool IsKeyDown(int vk) const override { return vk == platform::VK_CONTROL && ctrlDown; }
    void Invalidate(const GXRect*, bool) override {}
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int, int, int, int) override {}
    int SetScrollPos(int, int) override { return 0; }
    int GetScrollPos(int) const override { return 0; }
    void GetScrollRange(int, int& lo, int& hi) const override { lo = hi = 0; }
    void ShowScrollBar(int, bool) override {}
    // The font and size asked for make no difference: each gets the same metrics, so whatever the
    // grid derives from them cannot vary between machines.
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& out) const override
    {
        out = {15, 10, false};
        return true;
    }
};

// A cell that refuses digits.
class NoDigits : public CGXRichEditCtrl {
public:
    using CGXRichEditCtrl::CGXRichEditCtrl;
    int rejected = 0;
    // Looks at the whole text it is handed, so one digit anywhere refuses it, while an empty text
    // passes.
    bool ValidateString(const std::string& text) override
    {
        return text.find_first_of("0123456789") == std::string::npos;
    }
    void OnCharRejected(const std::string&) override { ++rejected; }
    // Plays the part of the editing window: OnChar is asked first, and the text goes in at the
    // selection only when it agrees. OnChar sees just the first byte, so use single ASCII
    // characters; an empty text makes at() throw.
    bool TypeInBox(const std::string& text)
    {
        const bool insert = OnChar(static_cast<unsigned char>(text.at(0)), 1, 0);
        if (insert)
            GetBox()->ReplaceSel(text);
        return insert;
    }
    // Ctrl is held only for this one call and released before returning, so a later key cannot
    // inherit it. The cast relies on the grid having been built on a RichEditWindow, as the
    // fixture does. The result is OnKeyDown's own answer, where true means the grid gets the key.
    bool KeyInBox(unsigned key, bool ctrl)
    {
        auto* window = static_cast<RichEditWindow*>(GridWnd());
        window->ctrlDown = ctrl;
        const bool taken = OnKeyDown(key, 1, 0);
        window->ctrlDown = false;
        return taken;
    }
    // Sends the request the editor would make when its text needs this height. Only the height
    // varies between tests; the width stays at 100.
    bool ContentNeeds(int height) { return OnRequestResize(GXRect{0, 0, 100, height}); }
    bool Measured(int height) { return OnMeasureResize(GXRect{0, 0, 100, height}); }
};

// A grid that remembers how each row-height change was to be redrawn.
class HeightGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    // Holds one entry for each SetRowHeight call in order, including those a test makes itself to
    // prepare a row, so clear it just before the part to be checked.
    std::vector<int> heightFlags;
    bool SetRowHeight(ROWCOL first, ROWCOL last, int size, const int* sizes = nullptr,
                      int flags = GX_INVALIDATE, int cmdType = 0) override
    {
        // Recorded before the base class runs, so a call counts even if the base class refuses it
        // or the height stays the same.
        heightFlags.push_back(flags);
        return CGXGridCore::SetRowHeight(first, last, size, sizes, flags, cmdType);
    }
};

class RichEdit : public ::testing::Test {
protected:
    // The order matters: the environment and metrics are pinned before the grid exists, and the
    // control is registered under its id before cells refer to that id. The style then puts rows 1
    // to 10 of columns 1 to 5 under this control, which is the area the tests work in.
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        platform::ResetSystemMetrics();
        grid = std::make_unique<HeightGrid>(&window);
        grid->OnGridInitialUpdate();
        grid->SetRowCount(10, 0);
        grid->SetColCount(5, 0);
        control = new NoDigits(grid.get());
        control->CreateControl(0, 52534);
        grid->RegisterControl(52534, control);
        CGXStyle style;
        style.SetControl(52534);
        grid->SetStyleRange(CGXRange(1, 1, 10, 5), style, gxOverride, 0, 0);
    }
    void TearDown() override { platform::ResetSystemMetrics(); }
    // Besides moving the current cell, this checks that the control is now bound to it, since the
    // tests go on to use the control directly. A failed assertion here leaves only this helper,
    // and the test itself runs on.
    void MakeCurrent(ROWCOL row, ROWCOL col)
    {
        ASSERT_TRUE(grid->SetCurrentCell(row, col, 0));
        ASSERT_TRUE(control->IsInitCell(row, col));
    }
    // Stored values are rich-text documents, so comparing them with plain text needs this parse
    // first.
    std::string Plain(ROWCOL row, ROWCOL col)
    {
        return platform::ReadRtf(grid->GetValueRowCol(row, col)).Plain();
    }

    // Declared before the grid, which keeps a pointer to it: members are destroyed in reverse
    // order, so the window outlives the grid.
    RichEditWindow window;
    std::unique_ptr<HeightGrid> grid;
    NoDigits* control = nullptr;
};

} // namespace

TEST_F(RichEdit, TheFactoryMakesTheCellForItsId)
{
    CGXDefaultControlFactory factory;
    // Declared before the made control so that the control is destroyed first, while the grid it
    // was created for still exists.
    CGXGridCore other(&window);
    std::unique_ptr<CGXControl> made(factory.CreateControl(52534, &other));
    auto* rich = dynamic_cast<CGXRichEditCtrl*>(made.get());
    ASSERT_NE(rich, nullptr);
    EXPECT_NE(rich->GetBox(), nullptr);
    EXPECT_TRUE(rich->IsKindOfControlClass(GXControlClassCGXRichEditCtrl));
    EXPECT_TRUE(rich->IsKindOfControlClass(GXControlClassCGXControl));
}

TEST_F(RichEdit, CurrentTextBecomesACompleteDocumentAndIsStored)
{
    MakeCurrent(2, 2);
    control->SetCurrentText("abc");
    // Setting the text is enough to start editing and mark the cell changed; the Store further
    // down ends the editing again.
    EXPECT_TRUE(control->IsActive());
    EXPECT_TRUE(control->GetModify());
    std::string value;
    ASSERT_TRUE(control->GetValue(value));
    EXPECT_TRUE(platform::LooksLikeRtf(value)) << value;
    EXPECT_EQ(platform::ReadRtf(value).Plain(), "abc");
    ASSERT_TRUE(control->Store());
    EXPECT_FALSE(control->IsActive());
    EXPECT_EQ(grid->GetValueRowCol(2, 2), value);
    // The same content has two forms: GetValue gives the complete document, GetCurrentText only
    // the characters.
    std::string shown;
    control->GetCurrentText(shown);
    EXPECT_EQ(shown, "abc");
    // Nothing left to store is no failure.
    EXPECT_TRUE(control->Store());
    MakeCurrent(3, 3);
    EXPECT_TRUE(control->Store());
}

TEST_F(RichEdit, PlainTextIsEscapedAndCutToTheMaximumLength)
{
    struct Case {
        const char* text;
        int maxLength; // -1: none
        const char* stored;
    };
    // A limit of 3 cuts \"abcdef\" to \"abc\", while 0 means no limit, like having none.
    // Backslashes and braces must come back as typed, even when the text looks like rich text
    // itself, and a CR LF pair comes back as a single line feed.
    const Case cases[] = {
        {"abcdef", 3, "abc"},
        {"abcdef", 0, "abcdef"},
        {"abcdef", -1, "abcdef"},
        {"a\\b{c}d", -1, "a\\b{c}d"},
        {"{\\rtf1 {\\b evil}}", -1, "{\\rtf1 {\\b evil}}"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5", -1, "caf\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5"},
        {"one\r\ntwo", -1, "one\ntwo"},
    };
    for (const Case& c : cases) {
        CGXStyle style;
        style.SetControl(52534);
        if (c.maxLength >= 0)
            style.SetMaxLength(static_cast<unsigned>(c.maxLength));
        grid->SetStyleRange(CGXRange(5, 1, 5, 1), style, gxOverride, 0, 0);
        std::string value = c.text;
        // The text is replaced in place by its document. This call gets the style directly, while
        // SetControlText below is given only the cell, which is why the same style is also put
        // into the grid above.
        ASSERT_TRUE(control->ConvertControlTextToValue(value, 5, 1, &style));
        EXPECT_TRUE(platform::LooksLikeRtf(value)) << c.text;
        // Rich text is written in 7-bit characters, so the accented letter, the euro sign and the
        // Japanese character must all appear as escapes; the parse below shows that they survive.
        for (unsigned char b : value)
            EXPECT_LT(b, 0x80) << c.text;
        EXPECT_EQ(platform::ReadRtf(value).Plain(), c.stored) << c.text;
        ASSERT_TRUE(control->SetControlText(5, 1, c.text, 0));
        EXPECT_EQ(Plain(5, 1), c.stored) << c.text;
        // The typed \"{\\b evil}\" must remain characters: if it were read as markup, the text
        // would change or turn bold.
        EXPECT_FALSE(platform::ReadRtf(grid->GetValueRowCol(5, 1)).FormatAt(0).bold) << c.text;
    }
    // Read-only cells refuse the text.
    CGXStyle locked;
    locked.SetReadOnly(true);
    grid->SetStyleRange(CGXRange(6, 1, 6, 1), locked, gxOverride, 0, 0);
    EXPECT_FALSE(control->SetControlText(6, 1, "x", 0));
}

TEST_F(RichEdit, StyleAndFormatRecordsConvertBothWays)
{
    CGXStyle style;
    style.SetFont(CGXFont().SetBold(true).SetSize(12)).SetTextColor(0x0000FF).SetHorizontalAlignment(1);
    GXParaFormat pf;
    GXCharFormat cf;
    // The masks name just the attributes the style sets, so nothing else is claimed by the
    // records. Heights are in twips, 20 to a point, so 12 points become 240, and alignment 1
    // becomes centred.
    control->StyleToFormat(pf, cf, &style);
    EXPECT_EQ(pf.dwMask, GX_PFM_ALIGNMENT);
    EXPECT_EQ(pf.wAlignment, GX_PFA_CENTER);
    EXPECT_EQ(cf.dwMask, GX_CFM_BOLD | GX_CFM_SIZE | GX_CFM_COLOR);
    EXPECT_EQ(cf.dwEffects, GX_CFE_BOLD);
    EXPECT_EQ(cf.yHeight, 240);
    EXPECT_EQ(cf.crTextColor, 0x0000FFu);

    CGXStyle back;
    control->FormatToStyle(pf, cf, &back);
    EXPECT_EQ(back.GetHorizontalAlignment(), 1u);
    EXPECT_TRUE(back.GetFont().GetBold());
    EXPECT_EQ(back.GetFont().GetSize(), 12.0);
    EXPECT_EQ(back.GetTextColor() & 0xFFFFFF, 0x0000FFu);

    // Both records still hold the values from above, so this shows that a missing style clears the
    // masks instead of leaving the old ones.
    control->StyleToFormat(pf, cf, nullptr);
    EXPECT_EQ(pf.dwMask | cf.dwMask, 0u);
}

TEST_F(RichEdit, FormattingAnInactiveCellGoesIntoItsValue)
{
    ASSERT_TRUE(control->SetControlText(4, 2, "plain words", 0));
    CGXStyle bold;
    bold.SetFont(CGXFont().SetBold(true));
    // The bold goes into the document and is not kept in the cell's style, as the check for
    // GX_FONT shows. Position 10 is the last of the 11 characters, so the first and last are both
    // tested.
    ASSERT_TRUE(grid->SetStyleRange(CGXRange(4, 2, 4, 2), bold, gxOverride, 0, 0));
    const platform::RichText text = platform::ReadRtf(grid->GetValueRowCol(4, 2));
    EXPECT_EQ(text.Plain(), "plain words");
    EXPECT_TRUE(text.FormatAt(0).bold);
    EXPECT_TRUE(text.FormatAt(10).bold);
    CGXStyle stored;
    grid->GetStyleRowCol(4, 2, stored, gxCopy, 0);
    EXPECT_FALSE(stored.Includes(GX_FONT));
    // The value's formatting comes back as a style.
    CGXStyle gathered;
    gathered.SetValue(grid->GetValueRowCol(4, 2));
    EXPECT_TRUE(control->TransferValueToStyle(4, 2, gathered));
    EXPECT_TRUE(gathered.GetFont().GetBold());
}

TEST_F(RichEdit, ReplaceAllResumesAfterTheInsertedText)
{
    CGXFindReplaceState state;
    // The replacement contains the text searched for. A search that resumed inside the inserted
    // \"aa\" would find a new hit each time and never finish; resuming after it turns \"xa\" into
    // \"xaa\" once.
    state.strFind = "a";
    state.strReplace = "aa";
    state.bCase = true;
    // An inactive cell.
    ASSERT_TRUE(control->SetControlText(3, 1, "xa", 0));
    EXPECT_TRUE(control->ReplaceAll(state, 3, 1));
    EXPECT_EQ(Plain(3, 1), "xaa");
    // The active current cell: replaced in the editor, then stored.
    ASSERT_TRUE(control->SetControlText(3, 2, "xa ya", 0));
    MakeCurrent(3, 2);
    control->SetActive(true);
    // Puts the caret at the start, ahead of both hits in \"xa ya\".
    control->GetBox()->SetSel(0, 0);
    EXPECT_TRUE(control->ReplaceAll(state, 3, 2));
    EXPECT_FALSE(control->IsActive());
    EXPECT_EQ(Plain(3, 2), "xaa yaa");
    // No hit: nothing stored.
    state.strFind = "q";
    const std::string before = grid->GetValueRowCol(3, 1);
    EXPECT_FALSE(control->ReplaceAll(state, 3, 1));
    EXPECT_EQ(grid->GetValueRowCol(3, 1), before);
    // Find in another cell makes it current with the hit selected.
    state.strFind = "YA";
    state.bCase = false;
    EXPECT_TRUE(control->FindText(state, 3, 2, true, true));
    ROWCOL r = 0, c = 0;
    grid->GetCurrentCell(r, c);
    EXPECT_EQ(r, 3u);
    EXPECT_EQ(c, 2u);
    std::string selected;
    EXPECT_TRUE(control->GetSelectedText(selected));
    EXPECT_EQ(selected, "ya");
}

TEST_F(RichEdit, RefusedCharactersAreDropped)
{
    MakeCurrent(2, 1);
    control->SetCurrentText("ab");
    control->GetBox()->SetSel(2, 2);
    EXPECT_TRUE(control->TypeInBox("c"));
    // The refused digit leaves the text at \"abc\" and is reported through OnCharRejected exactly
    // once.
    EXPECT_FALSE(control->TypeInBox("7"));
    EXPECT_EQ(control->GetBox()->GetText(), "abc");
    EXPECT_EQ(control->rejected, 1);
    // Through the grid: an inactive cell refuses to start with a digit.
    control->Store();
    EXPECT_FALSE(control->OnGridChar("9", 1, 0));
    // The cell was stored and is no longer being edited, so the first accepted character starts a
    // new edit and replaces \"abc\" instead of being added to it.
    EXPECT_TRUE(control->OnGridChar("z", 1, 0));
    EXPECT_EQ(control->GetBox()->GetText(), "z");
}

TEST_F(RichEdit, KeysAtTheTextsEdgesGoToTheGrid)
{
    struct Case {
        const char* text;
        int caret;
        unsigned key;
        bool ctrl;
        bool toGrid;
        int selEnd = -1; // the selection's other end; -1: a caret
    };
    // A key goes to the grid only where the editor has no use for it. In \"a\\nb\" position 0 is
    // on the first line and 3 is the end of the second, so Up leaves from 0 and Down from 3. With
    // a selection, Left leaves when it begins at 0, as in 0 to 2, but not for 1 to 3.
    const Case cases[] = {
        {"abc", 3, 39, false, true},                                     // Right at the end
        {"abc", 1, 39, false, false},                                    // Right inside
        {"abc", 3, 39, true, false},                                     // Ctrl+Right stays
        {"abc", 0, 37, false, true},                                     // Left at 0
        {"abc", 2, 37, false, false},    {"abc", 0, 37, false, true, 2}, // Left with a selection from 0
        {"abc", 1, 37, false, false, 3}, {"a\nb", 0, 38, false, true},   // Up on the first line
        {"a\nb", 3, 38, false, false},                                   // Up on the second
        {"a\nb", 3, 40, false, true},                                    // Down on the last line
        {"a\nb", 0, 40, false, false},   {"abc", 1, 13, false, true},    // Enter
        {"abc", 1, 13, true, false},                                     // Ctrl+Enter
        {"abc", 1, 9, false, true},                                      // Tab
        {"abc", 1, 0x70, false, true},                                   // F1
        {"abc", 1, 'V', true, true},     {"abc", 1, 'V', false, false},
    };
    for (const Case& c : cases) {
        MakeCurrent(2, 2);
        control->SetActive(true);
        control->GetBox()->SetRich(platform::RichText(c.text));
        control->GetBox()->SetSel(c.caret, c.selEnd < 0 ? c.caret : c.selEnd);
        EXPECT_EQ(control->KeyInBox(c.key, c.ctrl), c.toGrid)
            << c.text << " key " << c.key << " caret " << c.caret;
        // The text was put in only to place the caret, so the changed mark is dropped before the
        // next case makes the cell current again.
        control->SetModify(false);
    }
}

TEST_F(RichEdit, DrawingParsesEachValueOnce)
{
    for (ROWCOL r = 1; r <= 5; ++r)
        ASSERT_TRUE(control->SetControlText(r, 1, "value " + std::to_string(r), 0));
    testenv::RecordingContext dc;
    // Storing the values may already have parsed some, so only the increase from here on is
    // counted.
    const std::size_t before = control->ParseRuns();
    for (int pass = 0; pass < 3; ++pass)
        for (ROWCOL r = 1; r <= 5; ++r) {
            CGXStyle style;
            grid->ComposeStyleRowCol(r, 1, &style, true);
            control->Draw(dc, GXRect{0, 0, 100, 20}, r, 1, style, nullptr);
        }
    // Three passes over five cells make 15 drawings but only 5 parses. Reading the text of row 3
    // afterwards adds none, because it uses what drawing has parsed.
    EXPECT_EQ(control->ParseRuns() - before, 5u);
    std::string text;
    CGXStyle style;
    grid->ComposeStyleRowCol(3, 1, &style, true);
    EXPECT_TRUE(control->GetControlText(text, 3, 1, nullptr, style));
    EXPECT_EQ(text, "value 3");
    EXPECT_EQ(control->ParseRuns() - before, 5u);
}

namespace {

class RichClipboard : public CGXControlClipboard {
public:
    // Keyed by format name and open to the tests, which fill it before a paste and read it after a
    // copy.
    std::map<std::string, std::string> data;
    bool IsFormatAvailable(const std::string& f) const override { return data.count(f) > 0; }
    bool HasGridStyles() const override { return false; }
    std::optional<std::string> GetData(const std::string& f) const override
    {
        auto it = data.find(f);
        return it == data.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool SetData(const std::string& f, const std::string& b) override
    {
        data[f] = b;
        return true;
    }
    bool Empty() override
    {
        data.clear();
        return true;
    }
};

} // namespace

TEST_F(RichEdit, PastedRichTextReplacesAnInactiveValueOrTheSelection)
{
    auto* clip = new RichClipboard;
    // Ownership passes on here; clip stays behind only to reach the data, and must not be used
    // after the clipboard is replaced at the end.
    GXSetControlClipboard(std::unique_ptr<CGXControlClipboard>(clip));
    platform::RichText bold;
    platform::RichCharFormat b;
    b.bold = true;
    bold.Append("BOLD", b);
    clip->data[CGXRichEditCtrl::kClipboardFormat] = platform::WriteRtf(bold);
    ASSERT_TRUE(control->SetControlText(2, 3, "old value", 0));
    MakeCurrent(2, 3);
    ASSERT_TRUE(control->CanPaste());
    ASSERT_TRUE(control->Paste()); // inactive: the whole value
    EXPECT_EQ(control->GetBox()->GetText(), "BOLD");
    EXPECT_TRUE(control->GetBox()->GetRich().FormatAt(0).bold);
    control->GetBox()->SetRich(platform::RichText("a-b"));
    // Selects just the hyphen, so the pasted word lands between the two letters: \"a-b\" becomes
    // \"aBOLDb\", with the bold limited to positions 1 to 4.
    control->GetBox()->SetSel(1, 2);
    ASSERT_TRUE(control->Paste()); // active: the selection
    EXPECT_EQ(control->GetBox()->GetText(), "aBOLDb");
    ASSERT_TRUE(control->Store());
    const platform::RichText stored = platform::ReadRtf(grid->GetValueRowCol(2, 3));
    EXPECT_EQ(stored.Plain(), "aBOLDb");
    EXPECT_TRUE(stored.FormatAt(1).bold);
    EXPECT_FALSE(stored.FormatAt(0).bold);
    // Copying the active cell's selection puts rich text and plain text on the clipboard.
    MakeCurrent(2, 3);
    control->SetActive(true);
    control->GetBox()->SetSel(1, 5);
    EXPECT_TRUE(control->Copy());
    EXPECT_EQ(platform::ReadRtf(clip->data[CGXRichEditCtrl::kClipboardFormat]).Plain(), "BOLD");
    // Copying the current cell while it is not being edited puts all its rich text on too.
    ASSERT_TRUE(control->SetControlText(3, 3, "fresh", 0));
    MakeCurrent(3, 3);
    ASSERT_FALSE(control->IsActive());
    // Emptied so that whatever is found afterwards was put there by this copy; the same is done
    // before the cut.
    clip->data.clear();
    control->Copy();
    ASSERT_EQ(clip->data.count(CGXRichEditCtrl::kClipboardFormat), 1u);
    EXPECT_EQ(platform::ReadRtf(clip->data[CGXRichEditCtrl::kClipboardFormat]).Plain(), "fresh");
    clip->data.clear();
    control->Cut();
    ASSERT_EQ(clip->data.count(CGXRichEditCtrl::kClipboardFormat), 1u);
    EXPECT_EQ(platform::ReadRtf(clip->data[CGXRichEditCtrl::kClipboardFormat]).Plain(), "fresh");
    // A read-only cell takes no paste.
    CGXStyle locked;
    locked.SetReadOnly(true);
    grid->SetStyleRange(CGXRange(4, 4, 4, 4), locked, gxOverride, 0, 0);
    MakeCurrent(4, 4);
    EXPECT_FALSE(control->CanPaste());
    GXSetControlClipboard(nullptr);
}

TEST_F(RichEdit, AutoSizedRowsFollowTheTextWithinTheGrid)
{
    const int initial = grid->GetRowHeight(3);
    struct Case {
        bool autoSize;
        int needs;
        int expect; // -1: the initial height
    };
    const int gridHeight = grid->GetGridRect().Height();
    // A need of 60 gives a row of 62. The second case asks for far more than fits, so the row ends
    // at the grid's height less the header row and one pixel.
    const Case cases[] = {
        {true, 60, 62}, // the text, the grid line above it and a pixel
        {true, 5000, gridHeight - 1 - grid->GetRowsHeight(0, 0)}, // never past the visible grid
        {true, 5, -1},   // shrinks, never below the height it had when bound
        {false, 60, -1}, // without auto size the height stays
    };
    for (const Case& c : cases) {
        CGXStyle style;
        style.SetControl(52534).SetAutoSize(c.autoSize);
        grid->SetStyleRange(CGXRange(3, 1, 3, 1), style, gxOverride, 0, 0);
        grid->SetRowHeight(3, 3, initial);
        MakeCurrent(3, 1);
        control->SetActive(true);
        testenv::RecordingContext dc;
        CGXStyle composed;
        grid->ComposeStyleRowCol(3, 1, &composed, true);
        control->Draw(dc, grid->CalcRectFromRowCol(3, 1), 3, 1, composed, nullptr);
        grid->heightFlags.clear();
        // Grows the row first, so that the case needing 5 really has something to shrink from: it
        // goes to 62 and then back to the initial height.
        control->ContentNeeds(60);
        EXPECT_EQ(control->ContentNeeds(c.needs), c.autoSize) << "handled only where the row follows";
        EXPECT_EQ(grid->GetRowHeight(3), c.expect < 0 ? initial : c.expect) << c.autoSize << " " << c.needs;
        // Each change of height while typing is redrawn at once.
        for (int flags : grid->heightFlags)
            EXPECT_EQ(flags, GX_UPDATENOW) << c.autoSize << " " << c.needs;
        EXPECT_EQ(grid->heightFlags.empty(), !c.autoSize);
        control->SetActive(false);
        // Leaves the cell so that the next case binds it afresh, with the initial height as its
        // lower limit.
        MakeCurrent(5, 5);
    }
}

TEST_F(RichEdit, SizeRequestsWaitWhileTheLockIsSetAndMeasuringClearsIt)
{
    // The lock (set by a press in the editing window) keeps the row as it is until a key clears it.
    CGXStyle style;
    style.SetControl(52534).SetAutoSize(true);
    grid->SetStyleRange(CGXRange(3, 1, 3, 1), style, gxOverride, 0, 0);
    const int initial = grid->GetRowHeight(3);
    MakeCurrent(3, 1);
    control->SetActive(true);
    testenv::RecordingContext dc;
    CGXStyle composed;
    grid->ComposeStyleRowCol(3, 1, &composed, true);
    control->Draw(dc, grid->CalcRectFromRowCol(3, 1), 3, 1, composed, nullptr);
    EXPECT_FALSE(GX_RTF_NOTIFY_LOCK) << "drawing the active cell clears the lock it set";
    // Set by hand as a press would do. It is a global, so it has to be clear again by the end,
    // which the measurements below see to.
    GX_RTF_NOTIFY_LOCK = true;
    EXPECT_FALSE(control->ContentNeeds(60));
    EXPECT_EQ(grid->GetRowHeight(3), initial);
    control->KeyInBox(36, false); // Home
    EXPECT_FALSE(GX_RTF_NOTIFY_LOCK);
    EXPECT_TRUE(control->ContentNeeds(60));
    EXPECT_EQ(grid->GetRowHeight(3), 62);
    control->SetActive(false);

    // A measurement takes the size the value needs also when the lock was left set, and a report
    // outside a measurement is not taken.
    CGXStyle lines;
    lines.SetControl(52534).SetValue(platform::RtfFromPlainText("one\ntwo\nthree"));
    grid->ComposeStyleRowCol(4, 1, &composed, true);
    composed.SetValue(lines.GetValue());
    // The size measured with the lock clear is the reference for the same measurement with it set.
    const platform::Size free = control->CalcSize(dc, 4, 1, composed, nullptr, false);
    GX_RTF_NOTIFY_LOCK = true;
    EXPECT_EQ(control->CalcSize(dc, 4, 1, composed, nullptr, false), free);
    EXPECT_FALSE(GX_RTF_NOTIFY_LOCK);
    composed.SetValue(platform::RtfFromPlainText("one"));
    EXPECT_LT(control->CalcSize(dc, 4, 1, composed, nullptr, false).cy, free.cy);
    // Called directly, with no CalcSize running, so the reported size is refused.
    EXPECT_FALSE(control->Measured(10));
}

TEST_F(RichEdit, TheFormatGatheredFromAValueIsWhatAllOfItShares)
{
    // "ab" bold and italic, then "cd" italic only, on two paragraphs aligned alike or not.
    struct Case {
        const char* value;
        bool weightIncluded;
        bool italicIncluded;
        bool alignmentIncluded;
    };
    // An attribute counts as included when the whole text agrees on it, whether on or off. The
    // first value is bold for \"ab\" only, so its weight is left out; the third is nowhere bold,
    // so its weight is included, but one paragraph is centred and the other right-aligned, so the
    // alignment is not.
    const Case cases[] = {
        {"{\\rtf1 {\\b\\i ab}{\\i cd}}", false, true, true},
        {"{\\rtf1 {\\b\\i abcd}}", true, true, true},
        {"{\\rtf1 \\qc {\\i ab}\\par \\pard\\qr {\\i cd}}", true, true, false},
    };
    for (const Case& c : cases) {
        CGXStyle gathered;
        gathered.SetValue(c.value);
        ASSERT_TRUE(control->TransferValueToStyle(4, 3, gathered)) << c.value;
        const CGXFont font = gathered.GetFont();
        EXPECT_EQ(font.GetIncludeWeight(), c.weightIncluded) << c.value;
        EXPECT_EQ(font.GetIncludeItalic(), c.italicIncluded) << c.value;
        EXPECT_TRUE(font.GetItalic()) << c.value;
        EXPECT_EQ(gathered.Includes(GX_HORZALIGN), c.alignmentIncluded) << c.value;
    }
    CGXStyle empty;
    // A style without a value has no formatting to gather, and the call says so.
    EXPECT_FALSE(control->TransferValueToStyle(4, 3, empty));
}

namespace {

// Remembers the colour each text was drawn in.
class ColourContext : public testenv::RecordingContext {
public:
    std::vector<std::pair<std::string, platform::COLORREF>> texts;
    bool TextOut(int x, int y, std::string_view text) override
    {
        // The colour is read at the moment of drawing, since the context's text colour changes
        // between the pieces of one cell.
        texts.emplace_back(std::string(text), GetTextColor());
        return RecordingContext::TextOut(x, y, text);
    }
};

} // namespace

TEST_F(RichEdit, InactiveCellsDrawTextWithoutItsOwnColourInTheWindowTextColour)
{
    // The style as the grid composes it for a cell whose own style sets red.
    CGXStyle composed;
    grid->ComposeStyleRowCol(6, 2, &composed, true);
    // Colours are stored with red in the lowest byte, so 0x0000FF is red and the document's blue
    // is 0xFF0000. The colour table's first entry is empty and stands for the automatic colour,
    // which makes \\cf1 the blue one.
    composed.SetTextColor(0x0000FF).SetValue(
        "{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}plain {\\cf1 blue}}");
    ColourContext dc;
    control->Draw(dc, GXRect{0, 0, 300, 40}, 6, 2, composed, nullptr);
    std::map<std::string, platform::COLORREF> drawn;
    for (const auto& [text, colour] : dc.texts)
        drawn[text] = colour;
    // Checked before the lookups below, because indexing a map with a missing key adds a zero,
    // which is black and could pass for the window text colour.
    ASSERT_EQ(drawn.count("plain "), 1u)
        << (dc.texts.empty() ? std::string("nothing drawn") : dc.texts[0].first);
    ASSERT_EQ(drawn.count("blue"), 1u);
    EXPECT_EQ(drawn["plain "] & 0xFFFFFF, GXGetSysColor(8) & 0xFFFFFF); // not the style's red
    EXPECT_EQ(drawn["blue"] & 0xFFFFFF, 0xFF0000u);
}
