// Find and replace headless: what a search finds and where it stops, what replacing makes of a
// cell's text, one undo step for Replace All, and how the process-wide dialog is opened, reused,
// swapped and forgotten.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_find_replace_imp.h"
#include "platform/command_target.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace {

// Replaces the not-found hook with a recorder and leaves the base one out, so a failed search has
// no other effect here. The entries pile up; a test clears notFound before the step it measures.
class CountingGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    void OnTextNotFound(const std::string& text) override { notFound.push_back(text); }
    std::vector<std::string> notFound;
};

// A dialog that records what the feature asks of it and notifies its owner on request.
class FakeDialog : public CGXFindReplaceDialog {
public:
    // The owner and the log are borrowed, not owned: the log must outlive the dialog, and the
    // owner must still exist whenever Notify or Close is called.
    FakeDialog(bool findOnly, CGXGridCore* owner, std::vector<std::string>& log)
        : m_findOnly(findOnly), m_owner(owner), m_log(log)
    {
    }
    unsigned GetFlags() const override { return m_flags; }
    std::string GetFindString() const override { return find; }
    std::string GetReplaceString() const override { return replace; }
    void Activate() override { m_log.push_back(std::string("activate ") + (m_findOnly ? "find" : "replace")); }
    // Logs first and then notifies, so "close" is in the log before whatever the grid does in
    // answer. The termination notice travels through the owner; the feature forgets the dialog on
    // receiving it, not on calling Close.
    void Close() override
    {
        m_log.push_back(std::string("close ") + (m_findOnly ? "find" : "replace"));
        Notify(GX_FR_DIALOGTERM);
    }
    void Notify(unsigned flags)
    {
        // OnFindReplace receives the dialog pointer alone, so the flags must be stored before the
        // call: GetFlags is the way the handler reaches them.
        m_flags = flags;
        m_owner->OnFindReplace(this);
    }
    // The test plays the user by writing these. The creator fills in replace but not find, so find
    // stays empty until a test assigns it.
    std::string find, replace;

private:
    bool m_findOnly;
    CGXGridCore* m_owner;
    std::vector<std::string>& m_log;
    unsigned m_flags = 0;
};

class FindReplace : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        // The state is process-wide. Without the reset a dialog pointer from an earlier test,
        // whose fixture has already destroyed the dialog, could be taken for one that is open.
        GXGetFindReplaceState() = CGXFindReplaceState{};
        Prepare(grid, {"alpha", "Noise LEVEL high", "banana", "level", "x", "Level ground"});
        // Stands in for the real dialog factory. It captures the fixture, so TearDown has to
        // remove it before the fixture goes away.
        GXGetFindReplaceDialogCreator() = [this](bool findOnly, const std::string& find, const std::string& replace,
                                                 unsigned flags, CGXGridCore* owner) {
            // The proposed search text goes into the log rather than into the dialog, where a test
            // can compare it together with the flags as one string.
            log.push_back(std::string(findOnly ? "open find" : "open replace") + " \"" + find + "\" flags " +
                          std::to_string(flags));
            owners.push_back(owner);
            // The fixture keeps every dialog until the test ends, also closed ones. Growth of the
            // vector moves the unique_ptrs and not the dialogs, so raw pointers handed out earlier
            // stay valid.
            dialogs.push_back(std::make_unique<FakeDialog>(findOnly, owner, log));
            dialogs.back()->replace = replace;
            return dialogs.back().get();
        };
    }
    void TearDown() override
    {
        GXGetFindReplaceDialogCreator() = nullptr;
        GXGetFindReplaceState() = CGXFindReplaceState{};
    }
    // Column 2 holds the texts, columns 1 and 3 their row numbers.
    static void Prepare(CountingGrid& g, const std::vector<std::string>& texts)
    {
        g.InstallCommandFactory();
        g.InstallFindReplace();
        g.OnGridInitialUpdate();
        // The cells show their values through the base control (headless grids make none).
        if (!g.GetRegisteredControl(0))
            g.RegisterControl(52513, new CGXStatic(&g), true);
        g.SetRowCount(static_cast<ROWCOL>(texts.size()), 0);
        g.SetColCount(3, 0);
        for (ROWCOL r = 1; r <= texts.size(); ++r) {
            g.SetValueRange(CGXRange(r, 1, r, 1), std::to_string(r), 0, 0);
            // Rows count from 1 and the vector from 0, hence r - 1: "alpha" lands in row 1 and
            // "Level ground" in row 6.
            g.SetValueRange(CGXRange(r, 2, r, 2), texts[r - 1], 0, 0);
            // Puts "level" into every row of a neighbouring column, so a search or replacement
            // that strays from column 2 shows up at once.
            g.SetValueRange(CGXRange(r, 3, r, 3), "level " + std::to_string(r), 0, 0);
        }
        // Filling the cells must not count as undoable work: the Replace All test expects exactly
        // one entry afterwards.
        g.GetParam()->EmptyUndoList();
    }
    std::pair<ROWCOL, ROWCOL> Current()
    {
        ROWCOL r = 0, c = 0;
        grid.GetCurrentCell(r, c);
        return {r, c};
    }

    // The window is declared before the grid that takes its address, and the log before the
    // dialogs that refer to it, so destruction in reverse order leaves no member with a dead
    // reference.
    grid_test::FakeWindow wnd;
    CountingGrid grid{&wnd};
    std::vector<std::string> log;
    std::vector<CGXGridCore*> owners;
    std::vector<std::unique_ptr<FakeDialog>> dialogs;
};

// Each case puts the current cell on a start row, searches once and compares the row reached. From
// row 1 a caseless "level" stops at "Noise LEVEL high" in row 2; with case it passes on to row 4.
TEST_F(FindReplace, FindGoesDownOrUpOneColumnWithoutWrapping)
{
    struct Case {
        ROWCOL startRow, startCol;
        const char* text;
        bool down, matchCase;
        bool found;
        ROWCOL row;
    } cases[] = {
        {1, 2, "level", true, false, true, 2},  // capitals inside a longer text
        {1, 2, "level", true, true, true, 4},   // case-sensitive skips LEVEL
        {2, 2, "level", true, false, true, 4},  // the current cell itself is not searched
        {4, 2, "level", true, false, true, 6},
        {6, 2, "level", true, false, false, 6}, // the last row: nothing below, no wrap
        {6, 2, "level", false, false, true, 4}, // upwards
        {2, 2, "level", false, false, false, 2}, // upwards stops at row 1
        {1, 1, "banana", true, false, false, 1}, // another column's match is not found
        {1, 2, "ground", true, false, true, 6},
        {1, 2, "missing", true, false, false, 1},
        {1, 2, "", true, false, false, 1}, // an empty text matches nothing
    };
    for (const Case& c : cases) {
        grid.SetCurrentCell(c.startRow, c.startCol);
        grid.notFound.clear();
        EXPECT_EQ(grid.OnFindNext(c.text, c.down, c.matchCase), c.found)
            << c.text << " from row " << c.startRow << (c.down ? " down" : " up");
        // For a failed search the table repeats the start row: a miss must leave the current cell
        // where it was. The column is the start column in every case.
        EXPECT_EQ(Current(), std::make_pair(c.row, c.startCol)) << c.text << " from row " << c.startRow;
        EXPECT_EQ(grid.notFound.size(), c.found ? 0u : 1u) << "one beep when nothing is found";
        // The start row is remembered whether or not the search succeeded.
        EXPECT_EQ(grid.m_nFindStartRow, c.startRow);
    }
}

TEST_F(FindReplace, DisabledCellsAreSkippedByFindButReplaced)
{
    CGXStyle disabled;
    disabled.SetEnabled(false);
    // Row 2 holds the nearest match, "Noise LEVEL high". Disabled, it cannot become the current
    // cell, so the search from row 1 goes on to row 4.
    grid.SetStyleRange(CGXRange(2, 2, 2, 2), disabled);
    grid.SetCurrentCell(1, 2);
    EXPECT_TRUE(grid.OnFindNext("level", true, false));
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{4}, ROWCOL{2}));

    // The search has moved the current cell to row 4, so it is put back to give the replacement
    // the same starting point.
    grid.SetCurrentCell(1, 2);
    grid.OnReplaceAll("level", "LVL", false);
    EXPECT_EQ(grid.GetValueRowCol(2, 2), "Noise LVL high");
    EXPECT_EQ(grid.GetValueRowCol(4, 2), "LVL");
    EXPECT_EQ(grid.GetValueRowCol(6, 2), "LVL ground");
    EXPECT_EQ(grid.GetValueRowCol(4, 3), "level 4") << "only the current column";
}

TEST_F(FindReplace, ReplacingKeepsTheCellsOwnCaseAndNeverRescansInsertedText)
{
    // Expected texts come from one pass from left to right. "banana" with "a" to "aa" gives
    // b-aa-n-aa-n-aa; rescanning the inserted text would find new matches without end. The last
    // umlaut case shows that a caseless "ü" does not match the capital "Ü".
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        bool matchCase;
        std::string expected;
    } cases[] = {
        {"banana", "a", "aa", false, "baanaanaa"},
        {"Banana BANANA", "an", "-", false, "B--a B--A"},
        {"Banana BANANA", "AN", "-", true, "Banana B--A"},
        {"Größe ab AB größer", "ab", "x", false, "Größe x x größer"},
        {"ÄÖÜ äöü", "ü", "u", false, "ÄÖÜ äöu"},
        {"nothing here", "zzz", "y", false, "nothing here"},
    };
    for (const Case& c : cases) {
        // Cuts the grid down to one row holding the case's text, so nothing is left over from the
        // case before.
        Prepare(grid, {c.text});
        grid.SetCurrentCell(1, 2);
        grid.notFound.clear();
        grid.OnReplaceAll(c.find, c.replacement, c.matchCase);
        EXPECT_EQ(grid.GetValueRowCol(1, 2), c.expected) << c.text;
        // An expected text equal to the input means that nothing matched, and that must be
        // reported once; a replacement that happened must report nothing.
        EXPECT_EQ(grid.notFound.size(), c.expected == c.text ? 1u : 0u) << c.text;
    }
    // Results far beyond any fixed buffer.
    Prepare(grid, {std::string(3000, 'a')});
    grid.SetCurrentCell(1, 2);
    grid.OnReplaceAll("a", "bc", false);
    // Each of the 3000 letters becomes two, so 6000 characters are expected. They are built by a
    // plain loop, independent of the replacement code.
    EXPECT_EQ(grid.GetValueRowCol(1, 2), [] {
        std::string s;
        for (int i = 0; i < 3000; ++i)
            s += "bc";
        return s;
    }());
}

TEST_F(FindReplace, ReplaceTakesTheCurrentMatchAndMovesOn)
{
    // Row 2 already matches, so the replacement acts on it before searching on. The text becomes
    // "quiet" as a whole, not "Noise quiet high".
    grid.SetCurrentCell(2, 2);
    grid.OnReplaceSel("level", true, false, "quiet");
    EXPECT_EQ(grid.GetValueRowCol(2, 2), "quiet") << "the cell control replaces the whole text";
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{4}, ROWCOL{2})) << "the next match is selected";
    // Row 5 holds "x", which does not match: the call changes nothing there and acts as a plain
    // find, stopping at row 6.
    grid.SetCurrentCell(5, 2);
    grid.notFound.clear();
    grid.OnReplaceSel("level", true, false, "quiet");
    EXPECT_EQ(grid.GetValueRowCol(5, 2), "x");
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{6}, ROWCOL{2}));
    grid.OnReplaceSel("nowhere", true, false, "quiet");
    // The list was cleared before the call from row 5, so this one entry also proves that the
    // successful search reported nothing.
    EXPECT_EQ(grid.notFound.size(), 1u);
}

TEST_F(FindReplace, ReplaceAllFromTheDialogIsOneUndoStep)
{
    // Kept from the grid before the change, so the check after the undo compares with what was
    // really stored.
    const std::string before2 = grid.GetValueRowCol(2, 2), before4 = grid.GetValueRowCol(4, 2);
    grid.SetCurrentCell(1, 2);
    grid.OnShowFindReplaceDialog(false);
    ASSERT_EQ(dialogs.size(), 1u);
    dialogs[0]->find = "LEVEL";
    dialogs[0]->replace = "dB";
    // No match-case flag is sent, so "LEVEL" also takes "level" in row 4 and "Level ground" in row
    // 6.
    dialogs[0]->Notify(GX_FR_REPLACEALL);
    EXPECT_EQ(grid.GetValueRowCol(2, 2), "Noise dB high");
    EXPECT_EQ(grid.GetValueRowCol(6, 2), "dB ground");
    // Three cells changed, yet the list holds one entry: the replacements are bundled into a
    // single undo step.
    EXPECT_EQ(grid.GetParam()->GetUndoList().size(), 1u);
    platform::CmdUI ui(1);
    ui.m_strText = "&Undo %1";
    // With the stored format empty, the item's own text "&Undo %1" serves as the pattern, and the
    // name of the step is put in place of %1.
    grid.m_sUndoFormat.clear();
    EXPECT_TRUE(grid.CanUndo(&ui));
    EXPECT_EQ(ui.m_strText, "&Undo Replace All");
    EXPECT_TRUE(grid.Undo());
    EXPECT_EQ(grid.GetValueRowCol(2, 2), before2);
    EXPECT_EQ(grid.GetValueRowCol(4, 2), before4);
    EXPECT_EQ(grid.GetValueRowCol(6, 2), "Level ground");
}

TEST_F(FindReplace, EmptyGridsIgnoreEverything)
{
    CountingGrid empty{&wnd};
    // No texts means no rows, so there is no cell that could be current, searched or used to fill
    // a dialog.
    Prepare(empty, {});
    EXPECT_FALSE(empty.OnFindNext("a", true, false));
    empty.OnReplaceSel("a", true, false, "b");
    empty.OnReplaceAll("a", "b", false);
    empty.OnShowFindReplaceDialog(true);
    EXPECT_TRUE(log.empty());
    // Unlike an ordinary failed search, one in an empty grid does not even report that nothing was
    // found.
    EXPECT_TRUE(empty.notFound.empty());
}

TEST_F(FindReplace, OneDialogIsOpenedReusedSwappedAndForgotten)
{
    CGXFindReplaceState& state = GXGetFindReplaceState();
    // The precondition for the next step: with no current cell, showing the dialog has to choose
    // one itself.
    ASSERT_FALSE(grid.IsCurrentCell());
    grid.OnShowFindReplaceDialog(true);
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{1}, ROWCOL{1})) << "the top-left visible cell";
    ASSERT_EQ(log.size(), 1u);
    // Cell (1, 1) holds its row number, so the text proposed for the search is "1".
    EXPECT_EQ(log[0], "open find \"1\" flags " + std::to_string(GX_FR_HIDEWHOLEWORD | GX_FR_DOWN));

    // The dialog's Find Next searches with its own text and flags.
    grid.SetCurrentCell(1, 2);
    dialogs[0]->find = "banana";
    dialogs[0]->Notify(GX_FR_FINDNEXT | GX_FR_DOWN | GX_FR_MATCHCASE);
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{3}, ROWCOL{2}));
    // The match-case choice passes from the notification into the shared state, from where the
    // replace dialog opened below takes it over as a flag.
    EXPECT_TRUE(state.bCase);

    grid.OnShowFindReplaceDialog(true);
    EXPECT_EQ(log.back(), "activate find") << "the same kind is shown again";
    // Asking for the other kind closes the open dialog before creating the new one. Closing sends
    // the termination notice in between, so the state must take the new pointer after that.
    grid.OnShowFindReplaceDialog(false);
    // Four entries are due by now: open, activate, close, open. The assertion also guards the
    // index size() - 2 below.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[log.size() - 2], "close find");
    EXPECT_EQ(log.back(), "open replace \"banana\" flags " +
                              std::to_string(GX_FR_HIDEWHOLEWORD | GX_FR_DOWN | GX_FR_MATCHCASE));
    EXPECT_EQ(state.pFindReplaceDlg, dialogs.back().get());
    EXPECT_FALSE(state.bFindOnly);

    // A second grid uses the open dialog; its notifications, sent to the owner, reach it.
    CountingGrid other{&wnd};
    Prepare(other, {"one", "two banana"});
    other.SetCurrentCell(1, 2);
    other.OnShowFindReplaceDialog(false);
    EXPECT_EQ(log.back(), "activate replace");
    dialogs.back()->find = "banana";
    // The dialog still notifies the first grid, its owner. That grid must pass the search on to
    // the one that asked last, so row 2 of the second grid becomes current.
    dialogs.back()->Notify(GX_FR_FINDNEXT | GX_FR_DOWN);
    ROWCOL r = 0, c = 0;
    other.GetCurrentCell(r, c);
    EXPECT_EQ(r, 2u) << "the grid that asked last searched";
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{3}, ROWCOL{2})) << "the owner did not move";

    // The other kind asked by the second grid: the dialog that replaces the open one keeps its owner.
    other.OnShowFindReplaceDialog(true);
    EXPECT_EQ(log[log.size() - 2], "close replace");
    // rfind with start position 0 tests for a prefix; the text and flags after it do not matter
    // here.
    EXPECT_EQ(log.back().rfind("open find", 0), 0u) << log.back();
    ASSERT_EQ(owners.size(), 3u);
    EXPECT_EQ(owners.back(), &grid);
    EXPECT_TRUE(state.bFindOnly);

    dialogs.back()->Close();
    EXPECT_EQ(state.pFindReplaceDlg, nullptr);
    // The second grid is destroyed when the test body ends, before TearDown resets the state, so a
    // pointer that may still name it is dropped here.
    state.pActiveGrid = nullptr;
}

} // namespace

TEST_F(FindReplace, ReplaceAllCountsOnlyCellsThatTookTheirText)
{
    // Read-only cells refuse the text while read-only cells are locked.
    CGXStyle readOnly, writable;
    readOnly.SetReadOnly(true);
    writable.SetReadOnly(false);
    // Row 4 tells the cases apart: refused it keeps "level", otherwise it becomes "LVL". With rows
    // 2 and 6 refused, the one cell that took its text is enough to suppress the not-found report.
    struct Case {
        std::vector<ROWCOL> readOnlyRows;
        std::size_t notFound;
        std::string row4;
    } cases[] = {
        {{2, 4, 6}, 1, "level"}, // every match refused: nothing was replaced
        {{2, 6}, 0, "LVL"},
        {{}, 0, "LVL"},
    };
    for (const Case& c : cases) {
        // The lock left on by the previous case would make the read-only cells refuse the new
        // texts, so it comes off first.
        grid.GetParam()->m_bLockReadOnly = false;
        // Lifts the read-only marks of the previous case from the whole column before other rows
        // are marked.
        grid.SetStyleRange(CGXRange(1, 2, 6, 2), writable);
        Prepare(grid, {"alpha", "Noise LEVEL high", "banana", "level", "x", "Level ground"});
        for (ROWCOL r : c.readOnlyRows)
            grid.SetStyleRange(CGXRange(r, 2, r, 2), readOnly);
        // Locked after the texts are in place and before the replacement: locking earlier would
        // stop the preparation instead of the replacement.
        grid.GetParam()->m_bLockReadOnly = true;
        grid.SetCurrentCell(1, 2);
        grid.notFound.clear();
        grid.OnReplaceAll("level", "LVL", false);
        EXPECT_EQ(grid.notFound.size(), c.notFound) << c.readOnlyRows.size();
        EXPECT_EQ(grid.GetValueRowCol(4, 2), c.row4);
        if (!c.readOnlyRows.empty()) {
            // Row 2 is read-only in every case that marks rows at all, so its text must have
            // survived.
            EXPECT_EQ(grid.GetValueRowCol(2, 2), "Noise LEVEL high");
        }
    }
}
