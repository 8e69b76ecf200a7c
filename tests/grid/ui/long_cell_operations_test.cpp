// Long operations over many cells of a shown grid: storing a style shows its status line, ESC stops
// it, and the question that follows either rolls back what was stored or keeps it with one undo
// command for the whole range; ESC stops a long search and a long sort too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <string>
#include <vector>

#include "grid/engine/gx_grid_param.h"
#include "grid/features/gx_long_operation.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// A grid whose every store takes a millisecond of the manual clock.
class SlowStoreGrid : public CDemoGrid {
public:
    // Set only around the operation under test. It points to a local of the test body, so it goes
    // back to null before the checks, whose own stores then cost no time.
    platform::ManualClock* clock = nullptr;
    bool StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind) override
    {
        if (clock)
            clock->Advance(1);
        return CDemoGrid::StoreStyleRowCol(row, col, style, modifyType, kind);
    }
};

// A data store whose every read of a cell takes a millisecond of the manual clock.
class SlowRead : public CGXData {
public:
    // GetStyleRowCol is const, yet it can advance the clock because only the pointer is const
    // there, not what it points to.
    platform::ManualClock* clock = nullptr;
    bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType, int kind) const override
    {
        if (clock)
            clock->Advance(1);
        return CGXData::GetStyleRowCol(row, col, style, modifyType, kind);
    }
};

// Time moves only through the slowed stores or reads, so how far an operation gets before its
// first status line depends on the number of cells handled and not on the speed of the machine.
class LongCellOperations : public ShownGridTest<SlowStoreGrid> {
protected:
    // Above 0x8000 (32768), so a store over all rows is too large for undo information, while the
    // 30000 rows used elsewhere stay below the limit.
    static constexpr ROWCOL kRows = 40000;
    void SetUp() override
    {
        ShowGrid(kRows, 2);
        grid->GetParam()->EmptyUndoList();
        // The copy serves twice: TearDown puts it back, and PressEscapeAt passes each status line
        // on to its status function.
        hooks = GXGetLongOperationHooks();
    }
    void TearDown() override
    {
        // The installed status function captures this fixture, so it must leave the global hooks
        // before the fixture is destroyed.
        GXGetLongOperationHooks() = hooks;
        ShownGridTest<SlowStoreGrid>::TearDown();
    }
    // The status lines shown; ESC (or the key given) is pressed at the grid when the first one
    // that starts with pressAt comes.
    void PressEscapeAt(const std::string& pressAt, Qt::Key key = Qt::Key_Escape,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        GXLongOperationHooks& live = GXGetLongOperationHooks();
        // Taken from the saved hooks and not from the live ones, so a second call replaces the
        // earlier function. Chained, the functions would record each line twice.
        auto shown = hooks.status;
        live.status = [this, shown, pressAt, key, modifiers](const std::string& line) {
            lines.push_back(line);
            // rfind from position 0 tests for a prefix, and an empty pressAt matches the first
            // line of any text. The flag limits a run to one key press.
            if (!pressed && line.rfind(pressAt, 0) == 0) {
                pressed = true;
                // The event is queued, not handled here: it reaches the grid only when the running
                // operation lets Qt process events. Qt owns and deletes the posted event.
                QApplication::postEvent(grid.get(), new QKeyEvent(QEvent::KeyPress, key, modifiers));
            }
            return shown ? shown(line) : false;
        };
    }
    // The number of rows of column 1 that hold the stored text.
    ROWCOL StoredRows()
    {
        ROWCOL n = 0;
        for (ROWCOL r = 1; r <= kRows; ++r)
            n += grid->GetValueRowCol(r, 1) == "stored" ? 1 : 0;
        return n;
    }

    GXLongOperationHooks hooks;
    std::vector<std::string> lines;
    bool pressed = false;
};

TEST_F(LongCellOperations, EscapeWhileStoringAsksAndRollsBackOrKeepsWhatWasStored)
{
    // The answers are given in the order the questions come. kept tells whether the stored cells
    // stay after the stop, undo whether one undo command is left for them.
    const struct Case {
        const char* what;
        ROWCOL rows;
        std::vector<int> answers;
        bool kept;
        bool undo;
    } cases[] = {
        {"Retry rolls back", 30000, {platform::IDRETRY}, false, false},
        {"Abort keeps with one undo step", 30000, {platform::IDABORT}, true, true},
        // 0x8000 rows and more are too large for undo information: asked first, then no rollback.
        {"too large for undo", kRows, {platform::IDOK, platform::IDYES}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts usePrompts(prompts);
        for (int answer : c.answers)
            prompts.AnswerMessage(answer);
        platform::ManualClock clock(1000);
        platform::ScopedClock useClock(clock);
        grid->clock = &clock;
        // The cases share one fixture. With pressed still true from the case before, no key would
        // be sent and the store would run to its end.
        lines.clear();
        pressed = false;
        PressEscapeAt("Storing cells ....");

        CGXStyle style;
        style.SetValue("stored");
        EXPECT_FALSE(grid->SetStyleRange(CGXRange(1, 1, c.rows, 1), &style, gxOverride, 0, nullptr,
                                         GX_INVALIDATE, 0))
            << "a cancelled store answers FALSE";
        grid->clock = nullptr;

        ASSERT_TRUE(pressed) << "the store showed its status";
        EXPECT_NE(lines.front().find('%'), std::string::npos) << lines.front();
        const auto asked = prompts.AskedSoFar();
        // Equal counts mean that each scripted answer was used and nothing more was asked.
        ASSERT_EQ(asked.size(), c.answers.size());
        // The mask leaves only the bits that name the set of buttons. The first two cases expect
        // Abort, Retry and Ignore, the third Yes and No.
        EXPECT_EQ(asked.back().style & platform::MB_TYPEMASK,
                  c.undo || !c.kept ? platform::MB_ABORTRETRYIGNORE : platform::MB_YESNO)
            << "only undo information makes a rollback possible";
        if (c.answers.size() == 2) {
            EXPECT_EQ(asked[0].text, "Operation is too large for the undo buffer. Do you want to continue?");
        }
        const ROWCOL stored = StoredRows();
        if (!c.kept) {
            EXPECT_EQ(stored, 0u) << "every stored cell is restored";
            // A count of 0 would also hold for blank cells, so the former value is compared as
            // well. Row 1 lies at the start of the stored range.
            EXPECT_EQ(grid->GetValueRowCol(1, 1), CDemoGrid::ValueAt(1, 1));
            EXPECT_TRUE(grid->GetParam()->GetUndoList().empty());
            continue;
        }
        // Each store costs one millisecond, so more than 700 stored cells mean that over 700 ms of
        // the manual clock passed before the stop.
        EXPECT_GT(stored, 700u) << "the cells stored before the status are kept";
        EXPECT_LT(stored, c.rows) << "the store stopped";
        // The range fills from the top without gaps, so the count is also the last stored row:
        // with 800 stored, row 800 has the text and row 801 has not.
        EXPECT_EQ(grid->GetValueRowCol(stored, 1), "stored");
        EXPECT_NE(grid->GetValueRowCol(stored + 1, 1), "stored");
        ASSERT_EQ(grid->GetParam()->GetUndoList().size(), c.undo ? 1u : 0u);
        if (c.undo) {
            ASSERT_TRUE(grid->Undo());
            grid->GetParam()->EmptyRedoList();
        } else {
            // With no undo command to run, the stored rows are cleared by hand: copying an empty
            // style over them brings back the value the grid showed before.
            const CGXStyle empty;
            grid->SetStyleRange(CGXRange(1, 1, stored, 1), &empty, gxCopy, 0, nullptr, GX_INVALIDATE, 1);
        }
        EXPECT_EQ(StoredRows(), 0u);
        EXPECT_EQ(grid->GetValueRowCol(1, 1), CDemoGrid::ValueAt(1, 1));
    }
}

TEST_F(LongCellOperations, EscapeWhileCollectingTheUndoInformationStoresNothing)
{
    // Reading the former styles takes a millisecond a cell here.
    auto* data = new SlowRead;
    // The new store replaces the one ShowGrid filled, so it gets the same size before the grid
    // takes it. The test keeps using the raw pointer but never deletes it.
    data->StoreRowCount(kRows);
    data->StoreColCount(2);
    grid->GetParam()->SetData(data, true);
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts(prompts);
    prompts.AnswerMessage(platform::IDABORT);
    platform::ManualClock clock(1000);
    platform::ScopedClock useClock(clock);
    data->clock = &clock;
    PressEscapeAt("Generating undo information ...");

    CGXStyle style;
    style.SetValue("stored");
    EXPECT_FALSE(grid->SetStyleRange(CGXRange(1, 1, 30000, 1), &style, gxOverride, 0, nullptr, GX_INVALIDATE, 0));
    data->clock = nullptr;
    ASSERT_TRUE(pressed);
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    // Abort keeps stored cells when storing is stopped, so a count of 0 here cannot come from a
    // rollback.
    EXPECT_EQ(StoredRows(), 0u) << "the store never began";
    EXPECT_TRUE(grid->GetParam()->GetUndoList().empty());
}

// ESC and Ctrl+Break (the Pause key held with Ctrl) both stop a long search.
TEST_F(LongCellOperations, EscapeStopsALongSearch)
{
    auto* data = new SlowRead;
    data->StoreRowCount(kRows);
    data->StoreColCount(2);
    grid->GetParam()->SetData(data, true);
    // The text sits in the last row, so a search from row 1 has to read its way down, and one that
    // ran to its end would find it. FALSE can then only mean a stop.
    grid->SetValueRange(CGXRange(kRows, 1, kRows, 1), "needle");
    const struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{"ESC", Qt::Key_Escape, Qt::NoModifier}, {"Ctrl+Break", Qt::Key_Pause, Qt::ControlModifier}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts usePrompts(prompts);
        prompts.AnswerMessage(platform::IDYES);
        platform::ManualClock clock(1000);
        platform::ScopedClock useClock(clock);
        data->clock = &clock;
        pressed = false;
        PressEscapeAt("", c.key, c.modifiers);

        grid->SetCurrentCell(1, 1, 0);
        EXPECT_FALSE(grid->OnFindNext("needle", true, false)) << "the search was stopped";
        data->clock = nullptr;
        ASSERT_TRUE(pressed);
        ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
        EXPECT_EQ(prompts.AskedSoFar()[0].text, "Do you want to abort the operation?");
        // Tells a cancelled search from one that found nothing.
        EXPECT_TRUE(grid->m_bFindCanceled);
        ROWCOL row = 0, col = 0;
        grid->GetCurrentCell(row, col);
        EXPECT_EQ(row, 1u) << "the current cell stays";
    }
}

TEST_F(LongCellOperations, EscapeStopsALongSortBeforeAnyRowMoves)
{
    auto* data = new SlowRead;
    data->StoreRowCount(kRows);
    data->StoreColCount(2);
    grid->GetParam()->SetData(data, true);
    // Column 1 descends, so a finished sort would turn it round.
    CGXStyle value;
    // Row 1 gets 39999 and row 40000 gets 0. The values go straight into the data store and not
    // through the grid's commands, so the undo list checked at the end stays free of them.
    for (ROWCOL r = 1; r <= kRows; ++r) {
        value.SetValue(std::to_string(kRows - r));
        data->StoreStyleRowCol(r, 1, &value, gxOverride, 0);
    }
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts(prompts);
    prompts.AnswerMessage(platform::IDYES);
    platform::ManualClock clock(1000);
    platform::ScopedClock useClock(clock);
    data->clock = &clock;
    PressEscapeAt("Sort Rows");

    CGXSortInfoArray info;
    info.InsertAt(0, CGXSortInfo(), 1); // keys made new
    info[0].nRC = 1;
    CGXRange table;
    table.SetTable();
    grid->SortRows(table, info, GX_INVALIDATE);
    data->clock = nullptr;
    ASSERT_TRUE(pressed) << "the sort showed its status";
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text, "Do you want to abort the operation?");
    EXPECT_EQ(prompts.AskedSoFar()[0].style & platform::MB_TYPEMASK, platform::MB_YESNO) << "nothing to roll back";
    // Four sample rows are enough: a finished ascending sort would bring 0 to row 1, where 39999
    // must still stand.
    for (ROWCOL r : {ROWCOL{1}, ROWCOL{2}, kRows / 2, kRows})
        EXPECT_EQ(grid->GetValueRowCol(r, 1), std::to_string(kRows - r)) << "row " << r << " stays";
    EXPECT_TRUE(grid->GetParam()->GetUndoList().empty()) << "nothing to undo";
    EXPECT_EQ(grid->GetParam()->m_nLastSortColKey, -1) << "no sort is remembered";
}

} // namespace
