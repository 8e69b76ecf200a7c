// Undo and redo of grid changes. Every grid operation that changes the table records a command
// that performs the inverse operation; executing it (undo or redo) records the inverse's inverse in
// the other list.
#include "grid/features/gx_command_factory.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/features/gx_long_operation.h"
#include "platform/command_target.h"
#include "platform/prompts.h"
#include "platform/string_table.h"

namespace {

using CommandList = std::list<std::unique_ptr<CGXCommand>>;
using StyleVector = std::vector<std::unique_ptr<CGXStyle>>;

constexpr int kNormal = 0, kRollback = 1, kUndo = 2, kRedo = 3;
constexpr int kRestoreFlags = 10; // GX_SCROLLINVIEW | GX_UPDATENOW

std::string LoadName(unsigned id)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : std::string(" ");
}

std::string ReplaceArg(std::string format, const std::string& arg)
{
    const std::size_t at = format.find("%1");
    if (at != std::string::npos)
        format.replace(at, 2, arg);
    return format;
}

// Plain pointers of an owning vector, as the grid's insert operations take them.
std::vector<const CGXStyle*> Pointers(const StyleVector& styles)
{
    std::vector<const CGXStyle*> out;
    out.reserve(styles.size());
    for (const auto& style : styles)
        out.push_back(style.get());
    return out;
}

// The list a command of this mode goes to: undo for normal and redo operations, else redo; while a
// transaction is open or a block executes, the member list of the block at its head.
CommandList* TargetList(CGXGridCore* grid, int mode)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return nullptr;
    CommandList* list = (mode == kNormal || mode == kRedo) ? &param->GetUndoList() : &param->GetRedoList();
    if ((param->m_nUndoCounter > 0 || grid->m_bBlockCmdExecuting) && !list->empty()) {
        CGXCommand& head = *list->front();
        if (typeid(head) == typeid(CGXBlockCmd))
            return &static_cast<CGXBlockCmd&>(head).m_members; // the usual case, without a cast's search
        if (auto* block = dynamic_cast<CGXBlockCmd*>(&head))
            return &block->m_members;
    }
    return list;
}

class CGXSetStyleRangeCmd : public CGXCommand {
public:
    CGXSetStyleRangeCmd(const CGXRange& range, int kind, StyleVector styles, void* stylesUndoInfo)
        : m_range(range), m_nKind(kind), m_styles(std::move(styles)), m_pStylesUndoInfo(stylesUndoInfo)
    {
    }
    ~CGXSetStyleRangeCmd() override { FreeDataUndoInfo(m_pStylesUndoInfo); }
    bool Execute(CGXGridCore* grid, int mode) override
    {
        return grid->SetStyleRange(m_range, nullptr, 2, m_nKind, &m_styles, GX_INVALIDATE, mode, m_pStylesUndoInfo);
    }
    bool HasDataUndoInfo() const override { return m_pStylesUndoInfo || CGXCommand::HasDataUndoInfo(); }
    std::string GetName() const override
    {
        static const std::string name = LoadName(20167);
        return name;
    }

private:
    CGXRange m_range;
    int m_nKind;
    StyleVector m_styles;
    // The data store's undo information that came with the styles: restored with them, kept (a
    // failed restore may run again) and freed with the command.
    void* m_pStylesUndoInfo;
};

// The undo commands of single cells recorded one after the other inside a block, held together in
// one member of the block (newest last) instead of one member each: each entry is one cell's
// command, executed as a style-range command of that cell with its former style would be. A cell
// that had no style of its own keeps no former style; a former style that held only a value keeps
// just the value and its type.
class CGXSetCellsCmd final : public CGXCommand {
public:
    // The most entries of one member, so that no single array grows very large.
    static constexpr std::size_t kEntries = 4096;

    std::size_t Size() const { return m_entries.size(); }
    bool Full() const { return m_entries.size() >= kEntries; }
    void Add(CGXGridCore* grid, ROWCOL row, ROWCOL col, int kind, std::unique_ptr<CGXStyle> former)
    {
        m_entries.push_back({row, col, kind, former ? static_cast<std::uint32_t>(m_formers.size()) : kNone});
        if (!former)
            return;
        Former& kept = m_formers.emplace_back();
        if (former->HoldsOnlyValue()) {
            kept.valueOnly = true;
            kept.valueType = static_cast<std::uint8_t>(former->GetValueType());
            kept.value = former->GetValue();
            grid->RecycleStyle(former.release());
        } else {
            kept.style = std::move(former);
        }
    }
    void RemoveNewest()
    {
        if (m_entries.back().former != kNone)
            m_formers.pop_back();
        m_entries.pop_back();
    }
    // Executes entry i: the cell gets its former style back (or loses its own when it had none).
    bool ExecuteEntry(CGXGridCore* grid, std::size_t i, int mode)
    {
        const Entry& entry = m_entries[i];
        Former* kept = entry.former != kNone ? &m_formers[entry.former] : nullptr;
        if (m_restore.empty())
            m_restore.resize(1);
        std::unique_ptr<CGXStyle>& former = m_restore.front();
        if (kept && kept->valueOnly) {
            if (!m_valueStyle)
                m_valueStyle = std::make_unique<CGXStyle>();
            m_valueStyle->SetValue(kept->value);
            m_valueStyle->SetValueType(kept->valueType);
            former = std::move(m_valueStyle);
        } else if (kept) {
            former = std::move(kept->style);
        }
        // The former style goes back where it was kept, whatever the grid does.
        struct Back {
            Former* kept;
            std::unique_ptr<CGXStyle>& former;
            std::unique_ptr<CGXStyle>& valueStyle;
            ~Back()
            {
                if (kept)
                    (kept->valueOnly ? valueStyle : kept->style) = std::move(former);
            }
        } back{kept, former, m_valueStyle};
        // As the factory executes a command: undo and redo may change read-only cells.
        CGXGridParam* param = grid->GetParam();
        const bool oldLock = param && param->m_bLockReadOnly;
        if (param)
            param->m_bLockReadOnly = false;
        bool ok = false;
        try {
            ok = grid->SetStyleRange(CGXRange(entry.row, entry.col, entry.row, entry.col), nullptr, 2,
                                     entry.kind, &m_restore, GX_INVALIDATE, mode, nullptr);
        } catch (...) {
            if (param)
                param->m_bLockReadOnly = oldLock;
            throw;
        }
        if (param)
            param->m_bLockReadOnly = oldLock;
        return ok;
    }
    // Outside a block (which executes the entries itself): every entry, newest first.
    bool Execute(CGXGridCore* grid, int mode) override
    {
        for (std::size_t i = m_entries.size(); i-- > 0;)
            if (!ExecuteEntry(grid, i, mode))
                return false;
        return true;
    }
    std::string GetName() const override
    {
        static const std::string name = LoadName(20167);
        return name;
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    struct Entry {
        ROWCOL row, col;
        int kind;
        std::uint32_t former; // its place among the former styles kept; kNone: the cell had none
    };
    struct Former {
        bool valueOnly = false;
        std::uint8_t valueType = 0;
        std::string value;
        std::unique_ptr<CGXStyle> style;
    };
    std::vector<Entry> m_entries;
    std::vector<Former> m_formers;
    // The one former style an entry hands to the grid, and the style a kept value is set in.
    std::vector<std::unique_ptr<CGXStyle>> m_restore;
    std::unique_ptr<CGXStyle> m_valueStyle;
};

// The member at the head of a list when it holds single cells' commands (none otherwise).
CGXSetCellsCmd* CellsAtHead(const CommandList& list)
{
    if (list.empty())
        return nullptr;
    CGXCommand& head = *list.front();
    return typeid(head) == typeid(CGXSetCellsCmd) ? static_cast<CGXSetCellsCmd*>(&head) : nullptr;
}

// The steps of a block member: a member that holds several cells' commands counts each of them.
std::size_t Steps(const CGXCommand& member)
{
    const auto* cells = dynamic_cast<const CGXSetCellsCmd*>(&member);
    return cells ? cells->Size() : 1;
}

class CGXSetSizesCmd : public CGXCommand {
public:
    CGXSetSizesCmd(bool rows, ROWCOL first, ROWCOL last, std::vector<int> sizes)
        : m_bRows(rows), m_nFirst(first), m_nLast(last), m_sizes(std::move(sizes))
    {
    }
    bool Execute(CGXGridCore* grid, int mode) override
    {
        return m_bRows ? grid->SetRowHeight(m_nFirst, m_nLast, 0, m_sizes.data(), GX_INVALIDATE, mode)
                       : grid->SetColWidth(m_nFirst, m_nLast, 0, m_sizes.data(), GX_INVALIDATE, mode);
    }
    std::string GetName() const override
    {
        static const std::string rows = LoadName(20158), cols = LoadName(20159);
        return m_bRows ? rows : cols;
    }

private:
    bool m_bRows;
    ROWCOL m_nFirst, m_nLast;
    std::vector<int> m_sizes;
};

// Sets the heights of first..last back to the former ones.
class CGXSetRowHeightCmd final : public CGXSetSizesCmd {
public:
    CGXSetRowHeightCmd(ROWCOL first, ROWCOL last, std::vector<int> heights)
        : CGXSetSizesCmd(true, first, last, std::move(heights))
    {
    }
};

// Sets the widths of first..last back to the former ones.
class CGXSetColWidthCmd final : public CGXSetSizesCmd {
public:
    CGXSetColWidthCmd(ROWCOL first, ROWCOL last, std::vector<int> widths)
        : CGXSetSizesCmd(false, first, last, std::move(widths))
    {
    }
};

// Sets the default row height (column width) back to what it was.
class CGXSetDefaultSizeCmd : public CGXCommand {
public:
    CGXSetDefaultSizeCmd(bool rows, int size) : m_bRows(rows), m_nSize(size) {}
    bool Execute(CGXGridCore* grid, int mode) override
    {
        return m_bRows ? grid->SetDefaultRowHeight(m_nSize, GX_INVALIDATE, mode)
                       : grid->SetDefaultColWidth(m_nSize, GX_INVALIDATE, mode);
    }
    std::string GetName() const override
    {
        static const std::string rows = LoadName(20160), cols = LoadName(20161);
        return m_bRows ? rows : cols;
    }

private:
    bool m_bRows;
    int m_nSize;
};

class CGXSetDefaultRowHeightCmd final : public CGXSetDefaultSizeCmd {
public:
    explicit CGXSetDefaultRowHeightCmd(int height) : CGXSetDefaultSizeCmd(true, height) {}
};

class CGXSetDefaultColWidthCmd final : public CGXSetDefaultSizeCmd {
public:
    explicit CGXSetDefaultColWidthCmd(int width) : CGXSetDefaultSizeCmd(false, width) {}
};

// Undoes an insertion: removes the rows (columns) again.
class CGXRemoveLinesCmd : public CGXCommand {
public:
    CGXRemoveLinesCmd(bool rows, ROWCOL first, ROWCOL last) : m_bRows(rows), m_nFirst(first), m_nLast(last) {}
    bool Execute(CGXGridCore* grid, int mode) override
    {
        return m_bRows ? grid->RemoveRows(m_nFirst, m_nLast, GX_INVALIDATE, mode)
                       : grid->RemoveCols(m_nFirst, m_nLast, GX_INVALIDATE, mode);
    }
    std::string GetName() const override
    {
        static const std::string rows = LoadName(20164), cols = LoadName(20165);
        return m_bRows ? rows : cols;
    }

private:
    bool m_bRows;
    ROWCOL m_nFirst, m_nLast;
};

class CGXRemoveRowsCmd final : public CGXRemoveLinesCmd {
public:
    CGXRemoveRowsCmd(ROWCOL first, ROWCOL last) : CGXRemoveLinesCmd(true, first, last) {}
};

class CGXRemoveColsCmd final : public CGXRemoveLinesCmd {
public:
    CGXRemoveColsCmd(ROWCOL first, ROWCOL last) : CGXRemoveLinesCmd(false, first, last) {}
};

// Undoes a removal: inserts the rows (columns) again with their sizes and styles, and hands the
// data store its own undo information back (the store keeps it until then).
class CGXInsertLinesCmd : public CGXCommand {
public:
    CGXInsertLinesCmd(bool rows, ROWCOL first, ROWCOL count, std::vector<int> sizes, StyleVector cellStyles,
                      StyleVector lineStyles, ROWCOL others, void* dataUndoInfo)
        : m_bRows(rows), m_nFirst(first), m_nCount(count), m_sizes(std::move(sizes)),
          m_cellStyles(std::move(cellStyles)), m_lineStyles(std::move(lineStyles)), m_nOthers(others),
          m_pLinesUndoInfo(dataUndoInfo)
    {
    }
    ~CGXInsertLinesCmd() override { FreeDataUndoInfo(m_pLinesUndoInfo); }
    bool HasDataUndoInfo() const override { return m_pLinesUndoInfo || CGXCommand::HasDataUndoInfo(); }
    bool Execute(CGXGridCore* grid, int mode) override
    {
        // The insertion takes the information over, whatever it answers.
        void* dataUndoInfo = std::exchange(m_pLinesUndoInfo, nullptr);
        const std::vector<const CGXStyle*> cells = Pointers(m_cellStyles), lines = Pointers(m_lineStyles);
        const int* sizes = m_sizes.size() == m_nCount ? m_sizes.data() : nullptr;
        const CGXStyle* const* cellArray = cells.empty() ? nullptr : cells.data();
        const CGXStyle* const* lineArray = lines.size() == m_nCount ? lines.data() : nullptr;
        // The cell array runs row by row over all the table's columns (header first); inserted
        // columns take it column-major per inserted column, so it is transposed for them.
        if (m_bRows)
            return grid->InsertRows(m_nFirst, m_nCount, sizes, cellArray, lineArray, cellArray ? m_nOthers : 0,
                                    GX_INVALIDATE, mode, dataUndoInfo);
        std::vector<const CGXStyle*> byCol;
        if (cellArray) {
            byCol.resize(cells.size());
            for (ROWCOL r = 0; r < m_nOthers; ++r)
                for (ROWCOL k = 0; k < m_nCount; ++k)
                    byCol[static_cast<std::size_t>(r) * m_nCount + k] = cells[static_cast<std::size_t>(k) * m_nOthers + r];
        }
        return grid->InsertCols(m_nFirst, m_nCount, sizes, cellArray ? byCol.data() : nullptr, lineArray,
                                cellArray ? m_nOthers : 0, GX_INVALIDATE, mode, dataUndoInfo);
    }
    std::string GetName() const override
    {
        static const std::string rows = LoadName(20145), cols = LoadName(20146);
        return m_bRows ? rows : cols;
    }

private:
    bool m_bRows;
    ROWCOL m_nFirst, m_nCount;
    std::vector<int> m_sizes;
    StyleVector m_cellStyles, m_lineStyles;
    ROWCOL m_nOthers;
    // The data store's undo information that goes with the cells, until the insertion takes it.
    void* m_pLinesUndoInfo;
};

class CGXInsertRowsCmd final : public CGXInsertLinesCmd {
public:
    CGXInsertRowsCmd(ROWCOL first, ROWCOL count, std::vector<int> sizes, StyleVector cellStyles,
                     StyleVector lineStyles, ROWCOL others, void* dataUndoInfo)
        : CGXInsertLinesCmd(true, first, count, std::move(sizes), std::move(cellStyles),
                            std::move(lineStyles), others, dataUndoInfo)
    {
    }
};

class CGXInsertColsCmd final : public CGXInsertLinesCmd {
public:
    CGXInsertColsCmd(ROWCOL first, ROWCOL count, std::vector<int> sizes, StyleVector cellStyles,
                     StyleVector lineStyles, ROWCOL others, void* dataUndoInfo)
        : CGXInsertLinesCmd(false, first, count, std::move(sizes), std::move(cellStyles),
                            std::move(lineStyles), others, dataUndoInfo)
    {
    }
};

class CGXSetFrozenCmd : public CGXCommand {
public:
    CGXSetFrozenCmd(bool rows, ROWCOL frozen, ROWCOL header) : m_bRows(rows), m_nFrozen(frozen), m_nHeader(header)
    {
    }
    bool Execute(CGXGridCore* grid, int mode) override
    {
        return m_bRows ? grid->SetFrozenRows(m_nFrozen, m_nHeader, GX_INVALIDATE, mode)
                       : grid->SetFrozenCols(m_nFrozen, m_nHeader, GX_INVALIDATE, mode);
    }
    std::string GetName() const override
    {
        static const std::string rows = LoadName(20169), cols = LoadName(20168);
        return m_bRows ? rows : cols;
    }

private:
    bool m_bRows;
    ROWCOL m_nFrozen, m_nHeader;
};

class CGXSetFrozenRowsCmd final : public CGXSetFrozenCmd {
public:
    CGXSetFrozenRowsCmd(ROWCOL frozen, ROWCOL header) : CGXSetFrozenCmd(true, frozen, header) {}
};

class CGXSetFrozenColsCmd final : public CGXSetFrozenCmd {
public:
    CGXSetFrozenColsCmd(ROWCOL frozen, ROWCOL header) : CGXSetFrozenCmd(false, frozen, header) {}
};

class CGXChangeStylesMapCmd : public CGXCommand {
public:
    explicit CGXChangeStylesMapCmd(const CGXStylesMap& map) : m_map(map) {}
    bool Execute(CGXGridCore* grid, int mode) override { return grid->ChangeStylesMap(m_map, GX_INVALIDATE, mode); }
    std::string GetName() const override
    {
        static const std::string name = LoadName(20185);
        return name;
    }

private:
    CGXStylesMap m_map;
};

class CGXChangePropertiesCmd : public CGXCommand {
public:
    explicit CGXChangePropertiesCmd(const CGXProperties& properties) : m_properties(properties) {}
    bool Execute(CGXGridCore* grid, int mode) override
    {
        return grid->ChangeProperties(m_properties, GX_INVALIDATE, mode);
    }
    std::string GetName() const override
    {
        static const std::string name = LoadName(20186);
        return name;
    }

private:
    CGXProperties m_properties;
};

// Gives a name its former range again, or removes it when it had none.
class CGXSetRangeNameCmd : public CGXCommand {
public:
    CGXSetRangeNameCmd(std::string name, bool hadRange, const CGXRange& range)
        : m_sName(std::move(name)), m_bHadRange(hadRange), m_range(range)
    {
    }
    bool Execute(CGXGridCore* grid, int mode) override
    {
        return m_bHadRange ? grid->SetRangeName(m_sName, m_range, nullptr, GX_INVALIDATE, mode) != 0
                           : grid->DeleteRangeName(m_sName, nullptr, mode) != 0;
    }
    std::string GetName() const override
    {
        static const std::string name = LoadName(20188);
        return name;
    }

private:
    std::string m_sName;
    bool m_bHadRange;
    CGXRange m_range;
};

// Gives a removed name back with its range and what it kept for undo.
class CGXDeleteRangeNameCmd : public CGXCommand {
public:
    CGXDeleteRangeNameCmd(std::string name, const CGXRange& range, std::unique_ptr<CGXNoObject> undoInfo)
        : m_sName(std::move(name)), m_range(range), m_pUndoInfo(std::move(undoInfo))
    {
    }
    bool Execute(CGXGridCore* grid, int mode) override
    {
        return grid->SetRangeName(m_sName, m_range, m_pUndoInfo.get(), GX_INVALIDATE, mode) != 0;
    }
    std::string GetName() const override
    {
        static const std::string name = LoadName(20189);
        return name;
    }

private:
    std::string m_sName;
    CGXRange m_range;
    std::unique_ptr<CGXNoObject> m_pUndoInfo;
};

class CGXChangeBaseStyleCmd : public CGXCommand {
public:
    CGXChangeBaseStyleCmd(unsigned id, const CGXStyle& style, std::string name)
        : m_nId(id), m_style(style), m_sName(std::move(name))
    {
    }
    bool Execute(CGXGridCore* grid, int mode) override
    {
        return grid->ChangeBaseStyle(m_nId, m_style, 2, GX_INVALIDATE, mode);
    }
    std::string GetName() const override { return m_sName; }

private:
    unsigned m_nId;
    CGXStyle m_style;
    std::string m_sName;
};

// After an undo or redo the grid recalculates and is drawn whole, and the other views recalculate.
void RecalcAfter(CGXGridCore* grid)
{
    if (!grid->Recalc(true, true, true))
        grid->Redraw(GX_UPDATENOW);
    grid->UpdateScrollbars();
}

// Asks whether a removal too large for the undo buffer goes on without undo information.
bool ContinueWithoutUndo()
{
    const std::string* text = platform::FindResourceString(20082);
    return platform::CurrentPrompts().MessageBox(text ? *text : std::string(), "Phonara",
                                                 platform::MB_OKCANCEL) == platform::IDOK;
}

// The stored styles of the removed lines (rows when byRow): the cells of every removed line across
// all other lines from 0 (line index × (others + 1) + other), and the lines' own styles.
bool CollectRemoved(CGXGridCore* grid, bool byRow, std::uint32_t flags, ROWCOL first, ROWCOL count,
                    ROWCOL others, StyleVector& cells, StyleVector& lines)
{
    cells.clear();
    lines.clear();
    const std::uint64_t width = std::uint64_t{others} + 1;
    const std::uint64_t cellCount = (flags & 2) ? std::uint64_t{count} * width : 0;
    if ((flags & 2) && (cellCount > 2147483646u || width > 32767 || count > 32767))
        return ContinueWithoutUndo();
    if ((flags & 1) && count >= 32768)
        return ContinueWithoutUndo();
    const int kind = GXGetLibraryState()->m_nDefaultValueKind;
    CGXLongOperation op;
    const std::uint64_t total = cellCount + ((flags & 1) ? count : 0);
    // A cell without a style of its own leaves the style it was read into for the next one.
    std::unique_ptr<CGXStyle> scratch;
    auto fetch = [&](ROWCOL row, ROWCOL col, int k) -> std::unique_ptr<CGXStyle> {
        if (!scratch)
            scratch.reset(grid->CreateStyle());
        if (grid->GetStyleRowCol(row, col, *scratch, 0, k))
            return std::move(scratch);
        scratch->Free();
        return nullptr;
    };
    struct Recycle {
        CGXGridCore* grid;
        std::unique_ptr<CGXStyle>& style;
        ~Recycle() { grid->RecycleStyle(style.release()); }
    } recycle{grid, scratch};
    try {
        if (flags & 2) {
            cells.reserve(static_cast<std::size_t>(cellCount));
            for (ROWCOL i = 0; i < count; ++i)
                for (ROWCOL k = 0; k <= others; ++k) {
                    cells.push_back(byRow ? fetch(first + i, k, kind) : fetch(k, first + i, kind));
                    op.SetPercentDone(static_cast<int>(std::min<std::uint64_t>(100, cells.size() * 100 / total)));
                    bool cancelled = false;
                    if (op.DoMessages(cancelled) && cancelled) {
                        cells.clear();
                        return false;
                    }
                }
        }
        if (flags & 1) {
            lines.reserve(count);
            for (ROWCOL i = 0; i < count; ++i)
                lines.push_back(byRow ? fetch(first + i, 0, -1) : fetch(0, first + i, -1));
        }
    } catch (const std::bad_alloc&) {
        cells.clear();
        lines.clear();
        return ContinueWithoutUndo();
    }
    return true;
}

} // namespace

bool CGXBlockCmd::Execute(CGXGridCore* grid, int mode)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return false;
    CGXLongOperation op;
    if (mode == kUndo || mode == kRedo) {
        const std::string* format = platform::FindResourceString(mode == kRedo ? 20139 : 20140);
        op.SetStatusText(format ? ReplaceArg(*format, m_sName) : m_sName);
    } else {
        op.SetStatusText(m_sName);
    }
    // The members' inverses are collected in a new block at the head of the other list.
    CommandList* inverseList = nullptr;
    if (mode == kUndo || mode == kRedo) {
        inverseList = mode == kRedo ? &param->GetUndoList() : &param->GetRedoList();
        auto inverse = std::make_unique<CGXBlockCmd>(m_sName);
        inverse->m_nRow = m_nRow, inverse->m_nCol = m_nCol, inverse->m_bCell = m_bCell;
        inverseList->push_front(std::move(inverse));
    }
    const bool wasExecuting = grid->m_bBlockCmdExecuting;
    grid->m_bRestoreCellPending = false;
    grid->m_bBlockCmdExecuting = true;
    std::size_t steps = 0;
    for (const auto& member : m_members)
        steps += Steps(*member);
    const bool several = steps > 1;
    const bool oldLock = param->m_bLockUpdate;
    // With several steps the status shows this block's text and progress, not its members' own,
    // unless an operation it runs in already keeps the status to itself.
    const bool showsLevel = several && CGXLongOperation::s_nLevelForPercent == -1;
    if (several)
        param->m_bLockUpdate = true;
    if (showsLevel)
        CGXLongOperation::s_nLevelForPercent = CGXLongOperation::GetNestingLevel() - 1;

    bool ok = true;
    std::uint64_t done = 0;
    // After each step: the progress, when the status is due, then the status refreshed with it.
    auto stepped = [&] {
        ++done;
        if (!op.StatusDue())
            return;
        op.SetPercentDone(
            static_cast<int>(std::min<std::uint64_t>(100, done * 100 / std::max<std::size_t>(1, steps))));
        op.NeedMessages();
    };
    try {
        for (const auto& member : m_members) {
            if (auto* cells = dynamic_cast<CGXSetCellsCmd*>(member.get())) {
                for (std::size_t i = cells->Size(); ok && i-- > 0;) {
                    ok = cells->ExecuteEntry(grid, i, mode);
                    if (ok)
                        stepped();
                }
            } else {
                ok = grid->ExecuteCommand(member.get(), mode) && ok;
                if (ok)
                    stepped();
            }
            if (!ok)
                break;
        }
    } catch (...) {
        ok = false;
    }
    if (showsLevel) {
        CGXLongOperation::s_nLevelForPercent = -1;
        CGXLongOperation::s_nPercentDone = -1;
    }
    if (several) {
        // The members drew nothing while locked: the whole grid is drawn once, in every view.
        param->m_bLockUpdate = oldLock;
        grid->Redraw(GX_UPDATENOW, true);
    }
    if (!ok && inverseList && !inverseList->empty()) {
        // Re-apply the inverses collected so far, so the table is as before the block and the
        // block can run again whole; nothing of the failed run stays in the other list.
        std::unique_ptr<CGXCommand> inverse = std::move(inverseList->front());
        inverseList->pop_front();
        try {
            grid->ExecuteCommand(inverse.get(), kRollback);
        } catch (...) {
            param->EmptyUndoList();
            param->EmptyRedoList();
        }
    } else if (!ok) {
        // A rolled-back block that stops half way leaves a table the lists no longer describe.
        param->EmptyUndoList();
        param->EmptyRedoList();
    }
    grid->m_bBlockCmdExecuting = wasExecuting;
    if (!wasExecuting && grid->m_bRestoreCellPending) {
        grid->m_bRestoreCellPending = false;
        grid->ShowUndoneCell(grid->m_nRestoreRow, grid->m_nRestoreCol, grid->m_bRestoreSetCurrent);
    }
    return ok;
}

void CGXGridCore::InstallCommandFactory()
{
    if (m_pCommandFactory)
        return;
    auto* factory = new CGXCommandFactory;
    m_pCommandFactory = factory;
    AddAutoDeleteObject(factory);
}

bool CGXCommandFactory::ExecuteCommand(CGXGridCore* grid, CGXCommand* command, int mode)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || !command)
        return false;
    // Undo and redo may change read-only cells.
    const bool oldLock = param->m_bLockReadOnly;
    param->m_bLockReadOnly = false;
    bool ok = false;
    try {
        // The data store takes back its own undo information first (and keeps it), recording its
        // inverse unless this is a rollback.
        if (param->GetData() && command->m_pDataUndoInfo) {
            void* info = std::exchange(command->m_pDataUndoInfo, nullptr);
            const int oldMode = grid->SetDataUndoMode(mode != kRollback ? 1 : 0);
            grid->ApplyDataUndoInfo(info, true, false);
            grid->SetDataUndoMode(oldMode);
        }
        ok = command->Execute(grid, mode);
    } catch (...) {
        param->m_bLockReadOnly = oldLock;
        throw;
    }
    param->m_bLockReadOnly = oldLock;
    return ok;
}

void CGXCommandFactory::AddCommand(CGXGridCore* grid, std::unique_ptr<CGXCommand> command, int mode)
{
    CGXGridParam* param = grid->GetParam();
    if (!command || !param)
        return;
    // What the command still holds when it goes is freed by this grid's data store.
    command->SetDataUndoOwner(param);
    if (mode == kNormal)
        param->EmptyRedoList();
    // A command that brings the store's information with its own arguments (a removal's cells, a
    // style change's styles) takes none more.
    if (!command->HasDataUndoInfo())
        command->m_pDataUndoInfo = grid->GetDataUndoInfo();
    CommandList* target = TargetList(grid, mode);
    CommandList& top = (mode == kNormal || mode == kRedo) ? param->GetUndoList() : param->GetRedoList();
    if (target == &top && top.size() > param->GetUndoLimit())
        top.pop_back();
    ROWCOL row = 0, col = 0;
    command->m_bCell = grid->GetCurrentCell(row, col);
    command->m_nRow = row, command->m_nCol = col;
    target->push_front(std::move(command));
}

void CGXCommandFactory::RemoveCommand(CGXGridCore* grid, int mode)
{
    CommandList* target = TargetList(grid, mode);
    if (!target || target->empty())
        return;
    // Of a member that holds several cells' commands, the newest.
    if (CGXSetCellsCmd* cells = CellsAtHead(*target); cells && cells->Size() > 1) {
        cells->RemoveNewest();
        return;
    }
    target->pop_front();
}

void CGXCommandFactory::AddCellStyleCmd(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, int kind,
                                        std::unique_ptr<CGXStyle> former, int mode)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return;
    CommandList* target = TargetList(grid, mode);
    const CommandList& top = (mode == kNormal || mode == kRedo) ? param->GetUndoList() : param->GetRedoList();
    // Inside a block, the command joins the cells' commands at the block's head unless it brings the
    // data store's undo information; elsewhere it is a command of its own.
    void* info = target != &top ? grid->GetDataUndoInfo() : nullptr;
    if (target == &top || info) {
        std::vector<std::unique_ptr<CGXStyle>> styles;
        styles.push_back(std::move(former));
        std::unique_ptr<CGXCommand> command =
            CreateSetStyleRangeCmd(CGXRange(row, col, row, col), kind, std::move(styles), nullptr, mode);
        command->m_pDataUndoInfo = info;
        AddCommand(grid, std::move(command), mode);
        return;
    }
    if (mode == kNormal && !param->GetRedoList().empty())
        param->EmptyRedoList();
    CGXSetCellsCmd* cells = CellsAtHead(*target);
    if (!cells || cells->Full()) {
        auto made = std::make_unique<CGXSetCellsCmd>();
        made->SetDataUndoOwner(param);
        ROWCOL currentRow = 0, currentCol = 0;
        made->m_bCell = grid->GetCurrentCell(currentRow, currentCol);
        made->m_nRow = currentRow, made->m_nCol = currentCol;
        cells = made.get();
        target->push_front(std::move(made));
    }
    cells->Add(grid, row, col, kind, std::move(former));
}

bool CGXCommandFactory::Undo(CGXGridCore* grid)
{
    CGXGridParam* param = grid->GetParam();
    ROWCOL row = 0, col = 0;
    if (grid->GetCurrentCell(row, col)) {
        CGXControl* control = grid->GetCurrentCellControl();
        if (control && control->IsActive()) {
            if (!control->OnCancelEditing())
                return false;
            const bool modified = control->GetModify();
            control->Init(row, col);
            control->Refresh();
            control->OnEndEditing();
            if (modified)
                return true;
        }
    }
    if (!param || param->GetUndoList().empty())
        return false;
    std::unique_ptr<CGXCommand> command = std::move(param->GetUndoList().front());
    param->GetUndoList().pop_front();
    const bool ok = grid->ExecuteCommand(command.get(), kUndo);
    if (!ok)
        param->GetUndoList().push_front(std::move(command));
    RecalcAfter(grid);
    return ok;
}

bool CGXCommandFactory::Redo(CGXGridCore* grid)
{
    CGXGridParam* param = grid->GetParam();
    if (grid->IsActiveCurrentCell() && !grid->TransferCurrentCell())
        return false;
    if (!param || param->GetRedoList().empty())
        return false;
    std::unique_ptr<CGXCommand> command = std::move(param->GetRedoList().front());
    param->GetRedoList().pop_front();
    const bool ok = grid->ExecuteCommand(command.get(), kRedo);
    if (ok) {
        if (command->m_bCell && command->m_nRow <= grid->GetRowCount() && command->m_nCol <= grid->GetColCount())
            grid->SetCurrentCell(command->m_nRow, command->m_nCol, kRestoreFlags);
    } else {
        param->GetRedoList().push_front(std::move(command));
    }
    RecalcAfter(grid);
    return ok;
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateBlockCmd(const std::string& description)
{
    // Without a description the block keeps its own name.
    return description.empty() ? std::make_unique<CGXBlockCmd>() : std::make_unique<CGXBlockCmd>(description);
}

void CGXCommandFactory::BeginTrans(CGXGridCore* grid, const std::string& text)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || param->m_nUndoCounter != 0 || !param->IsEnableUndo())
        return;
    grid->m_sTransText = text;
    // Without a description the block keeps its own name.
    auto block = text.empty() ? std::make_unique<CGXBlockCmd>() : std::make_unique<CGXBlockCmd>(text);
    ROWCOL row = 0, col = 0;
    block->m_bCell = grid->GetCurrentCell(row, col);
    block->m_nRow = row, block->m_nCol = col;
    param->GetUndoList().push_front(std::move(block));
    param->m_nUndoCounter = 1;
}

void CGXCommandFactory::CommitTrans(CGXGridCore* grid)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || param->m_nUndoCounter == 0 || !param->IsEnableUndo())
        return;
    if (--param->m_nUndoCounter > 0)
        return;
    CommandList& undo = param->GetUndoList();
    if (!undo.empty())
        if (auto* block = dynamic_cast<CGXBlockCmd*>(undo.front().get()); block && block->m_members.empty())
            undo.pop_front();
}

void CGXCommandFactory::Rollback(CGXGridCore* grid)
{
    CGXGridParam* param = grid->GetParam();
    if (!param || param->m_nUndoCounter == 0 || !param->IsEnableUndo())
        return;
    if (--param->m_nUndoCounter > 0)
        return;
    CommandList& undo = param->GetUndoList();
    if (undo.empty())
        return;
    std::unique_ptr<CGXCommand> block = std::move(undo.front());
    undo.pop_front();
    grid->ExecuteCommand(block.get(), kRollback);
    // As after an undo: recalculated (which the other views of the grid hear) and redrawn.
    RecalcAfter(grid);
}

void CGXCommandFactory::RestoreCurrentCell(CGXGridCore* grid, std::uint32_t row, std::uint32_t col,
                                           bool makeCurrent)
{
    if (grid->m_bBlockCmdExecuting) {
        grid->m_bRestoreCellPending = true;
        grid->m_nRestoreRow = row, grid->m_nRestoreCol = col, grid->m_bRestoreSetCurrent = makeCurrent;
        return;
    }
    if (makeCurrent && !grid->IsCurrentCell(row, col))
        grid->SetCurrentCell(row, col, kRestoreFlags);
    else
        grid->ScrollCellInView(row, col, GX_UPDATENOW);
}

namespace {

// Enables the Undo (Redo) item and, for a menu item, writes its text: the format from the
// command's string (its third part), else the item's own text, else "Undo %1" ("Redo %1").
bool UpdateItem(std::string& cachedFormat, platform::CmdUI* ui, bool enabled, const std::string& arg,
                const char* fallback)
{
    if (!ui)
        return enabled;
    if (cachedFormat.empty()) {
        const std::string* resource = platform::FindResourceString(ui->m_nID);
        std::size_t first = resource ? resource->find('\n') : std::string::npos;
        std::size_t second = first == std::string::npos ? first : resource->find('\n', first + 1);
        if (second != std::string::npos)
            cachedFormat = resource->substr(second + 1);
        else if (!ui->m_strText.empty())
            cachedFormat = ui->m_strText.substr(0, 255);
        else
            cachedFormat = fallback;
    }
    ui->SetText(ReplaceArg(cachedFormat, arg));
    ui->Enable(enabled);
    return enabled;
}

} // namespace

bool CGXCommandFactory::OnUpdateEditUndo(CGXGridCore* grid, platform::CmdUI* ui)
{
    CGXGridParam* param = grid->GetParam();
    if (!param) {
        if (ui)
            ui->Enable(false);
        return false;
    }
    bool editing = false;
    if (grid->IsActiveCurrentCell())
        if (CGXControl* control = grid->GetCurrentCellControl())
            editing = control->GetModify();
    const CommandList& undo = param->GetUndoList();
    static const std::string currentCell = LoadName(20174);
    const std::string arg = editing ? currentCell : undo.empty() ? std::string() : undo.front()->GetName();
    return UpdateItem(grid->m_sUndoFormat, ui, editing || !undo.empty(), arg, "Undo %1");
}

bool CGXCommandFactory::OnUpdateEditRedo(CGXGridCore* grid, platform::CmdUI* ui)
{
    CGXGridParam* param = grid->GetParam();
    if (!param) {
        if (ui)
            ui->Enable(false);
        return false;
    }
    const CommandList& redo = param->GetRedoList();
    return UpdateItem(grid->m_sRedoFormat, ui, !redo.empty(), redo.empty() ? std::string() : redo.front()->GetName(),
                      "Redo %1");
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateRemoveRowsCmd(std::uint32_t first, std::uint32_t last, int)
{
    return std::make_unique<CGXRemoveRowsCmd>(first, last);
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateRemoveColsCmd(std::uint32_t first, std::uint32_t last, int)
{
    return std::make_unique<CGXRemoveColsCmd>(first, last);
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateInsertRowsCmd(std::uint32_t first, std::uint32_t count,
                                                                   std::vector<int> sizes, StyleVector cellStyles,
                                                                   StyleVector rowStyles, std::uint32_t columns, int,
                                                                   void* dataUndoInfo)
{
    return std::make_unique<CGXInsertRowsCmd>(first, count, std::move(sizes), std::move(cellStyles),
                                              std::move(rowStyles), columns, dataUndoInfo);
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateInsertColsCmd(std::uint32_t first, std::uint32_t count,
                                                                   std::vector<int> sizes, StyleVector cellStyles,
                                                                   StyleVector colStyles, std::uint32_t rows, int,
                                                                   void* dataUndoInfo)
{
    return std::make_unique<CGXInsertColsCmd>(first, count, std::move(sizes), std::move(cellStyles),
                                              std::move(colStyles), rows, dataUndoInfo);
}

int CGXCommandFactory::EnableDataUndo(CGXGridCore* grid, int mode)
{
    CGXData* data = grid->GetData();
    return data ? data->SetDataUndoMode(mode) : 0;
}

void* CGXCommandFactory::GetDataUndoInfo(CGXGridCore* grid)
{
    CGXData* data = grid->GetData();
    return data ? data->GetDataUndoInfo() : nullptr;
}

bool CGXCommandFactory::ExecuteDataUndoInfo(CGXGridCore* grid, void* info, bool undo, bool refresh)
{
    CGXData* data = grid->GetData();
    return data && info && data->ApplyDataUndoInfo(info, undo, refresh);
}

void CGXCommandFactory::DiscardDataUndoInfo(CGXGridCore* grid, void* info)
{
    if (CGXData* data = grid->GetData(); data && info)
        data->FreeDataUndoInfo(info);
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateSetStyleRangeCmd(const CGXRange& range, int kind,
                                                                      StyleVector styles, void* stylesUndoInfo,
                                                                      int)
{
    return std::make_unique<CGXSetStyleRangeCmd>(range, kind, std::move(styles), stylesUndoInfo);
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateSetFrozenRowsCmd(std::uint32_t frozen, std::uint32_t header, int)
{
    return std::make_unique<CGXSetFrozenRowsCmd>(frozen, header);
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateSetFrozenColsCmd(std::uint32_t frozen, std::uint32_t header, int)
{
    return std::make_unique<CGXSetFrozenColsCmd>(frozen, header);
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateChangeStylesMapCmd(const CGXStylesMap& map, int)
{
    return std::make_unique<CGXChangeStylesMapCmd>(map);
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateChangePropertiesCmd(const CGXProperties& properties, int)
{
    return std::make_unique<CGXChangePropertiesCmd>(properties);
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateChangeBaseStyleCmd(unsigned id, const CGXStyle& style,
                                                                        const std::string& name, int)
{
    return std::make_unique<CGXChangeBaseStyleCmd>(id, style, name);
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateSetRowHeightCmd(std::uint32_t first, std::uint32_t last,
                                                                     std::vector<int> sizes, int)
{
    return std::make_unique<CGXSetRowHeightCmd>(first, last, std::move(sizes));
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateSetColWidthCmd(std::uint32_t first, std::uint32_t last,
                                                                    std::vector<int> sizes, int)
{
    return std::make_unique<CGXSetColWidthCmd>(first, last, std::move(sizes));
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateSetDefaultRowHeightCmd(int oldHeight, int)
{
    return std::make_unique<CGXSetDefaultRowHeightCmd>(oldHeight);
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateSetDefaultColWidthCmd(int oldWidth, int)
{
    return std::make_unique<CGXSetDefaultColWidthCmd>(oldWidth);
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateSetRangeNameCmd(const std::string& name, bool hadRange,
                                                                     const CGXRange& range, int)
{
    return std::make_unique<CGXSetRangeNameCmd>(name, hadRange, range);
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateDeleteRangeNameCmd(const std::string& name,
                                                                        const CGXRange& range,
                                                                        std::unique_ptr<CGXNoObject> undoInfo,
                                                                        int)
{
    return std::make_unique<CGXDeleteRangeNameCmd>(name, range, std::move(undoInfo));
}

bool CGXCommandFactory::GetRemoveRowsUndoInfo(CGXGridCore* grid, std::uint32_t first, std::uint32_t count,
                                              std::uint32_t columns, StyleVector& cellStyles, StyleVector& rowStyles)
{
    const std::uint32_t flags = grid->GetParam() ? grid->GetParam()->m_wRemoveRowsFlags : 0;
    return CollectRemoved(grid, true, flags, first, count, columns, cellStyles, rowStyles);
}

bool CGXCommandFactory::GetRemoveColsUndoInfo(CGXGridCore* grid, std::uint32_t first, std::uint32_t count,
                                              std::uint32_t rows, StyleVector& cellStyles, StyleVector& colStyles)
{
    const std::uint32_t flags = grid->GetParam() ? grid->GetParam()->m_wRemoveColsFlags : 0;
    return CollectRemoved(grid, false, flags, first, count, rows, cellStyles, colStyles);
}
