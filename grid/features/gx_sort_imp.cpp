/*
 * Sorts the rows or columns of a grid by one or more keys and moves their cells into the new
 * order. Sort reads the key texts line by line through the grid, settles whether a key is dates,
 * numbers or text, converts the texts, orders the records and passes the resulting order to the
 * grid's move. MoveData reorders the store, refreshes the grid and, where undo is recorded, adds a
 * command holding the inverse order. While keys are being read, the sort object points at two
 * locals of Sort, the kept column compositions and the flags of control-written keys, which
 * GetSortKeys uses and fills. Numbers must be converted before the records are ordered, and both
 * steps consume the key texts.
 */
#include "grid/features/gx_sort_imp.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "grid/controls/gx_currency_control.h"
#include "grid/controls/gx_datetime_control.h"
#include "grid/features/gx_command_factory.h"
#include "grid/features/gx_locale_items.h"
#include "grid/features/gx_long_operation.h"
#include "platform/exceptions.h"
#include "platform/locale_record.h"
#include "platform/prompts.h"
#include "platform/string_table.h"

// The key columns of a sort of rows whose compositions are kept while the keys are read (as the
// block copy keeps its columns': CGXGridCore::ComposeColumnStyle).
struct GXSortKeyColumns {
    // The value, its type and whether there was one are kept beside the style, because
    // KeyCellStyle overwrites the style's value with that of the cell being read.
    struct Column {
        bool known = false, alike = false, hasValue = false;
        unsigned valueType = 0;
        std::string value;
        CGXStyle style;
        CGXControl* control = nullptr;
    };
    // With stored left null, KeyCellStyle asks the grid for a cell's own style instead of reading
    // it from the store.
    explicit GXSortKeyColumns(CGXGridCore* grid, std::size_t keys)
        : columns(keys), stored(grid->ReadsStoredCellStyles() ? grid->GetData() : nullptr)
    {
    }
    // After other work ran: the styles and the store may have changed.
    void Forget(CGXGridCore* grid)
    {
        // Clearing known is enough: KeyCellStyle fills the other fields again on the column's next
        // use.
        for (Column& column : columns)
            column.known = false;
        stored = grid->ReadsStoredCellStyles() ? grid->GetData() : nullptr;
    }
    std::vector<Column> columns;
    const CGXData* stored;
    // Stands for a cell that the store holds no style for, so that the cell falls back to its
    // column's value.
    const CGXStyle none;
    // Scratch styles, freed and filled again while reading: own for a cell's own style, rowStyle
    // for the style of the row being read.
    CGXStyle own, rowStyle;
};

namespace {

std::string Text(unsigned id)
{
    const std::string* s = platform::FindResourceString(id);
    return s ? *s : std::string();
}

// Reorders the rows (columns) of a range again: the inverse of a sort.
class CGXMoveDataCmd : public CGXCommand {
public:
    // order[i] is the offset within the range of the line that comes to place i, the same meaning
    // as in MoveData.
    CGXMoveDataCmd(bool rows, const CGXRange& range, std::vector<ROWCOL> order)
        : m_bRows(rows), m_range(range), m_order(std::move(order))
    {
    }
    // The mode goes along as the command type, by which MoveData decides whether running this
    // command records an inverse in its turn.
    bool Execute(CGXGridCore* grid, int mode) override
    {
        return m_bRows ? grid->MoveDataRows(m_order, m_range, GX_INVALIDATE, mode)
                       : grid->MoveDataCols(m_order, m_range, GX_INVALIDATE, mode);
    }
    std::string GetName() const override { return Text(m_bRows ? 20181 : 20182); }

private:
    bool m_bRows;
    CGXRange m_range;
    std::vector<ROWCOL> m_order;
};

class CGXMoveDataRowsCmd final : public CGXMoveDataCmd {
public:
    CGXMoveDataRowsCmd(const CGXRange& range, std::vector<ROWCOL> order)
        : CGXMoveDataCmd(true, range, std::move(order))
    {
    }
};

class CGXMoveDataColsCmd final : public CGXMoveDataCmd {
public:
    CGXMoveDataColsCmd(const CGXRange& range, std::vector<ROWCOL> order)
        : CGXMoveDataCmd(false, range, std::move(order))
    {
    }
};

// A negative automation date counts its time of day forward from its whole day.
double ContinuousDate(double d)
{
    // Example: -1.25 is day -1 at a quarter of the day; ceil gives -1, the rest is -0.25, and the
    // result is -0.75. -1.75, later on the same day, gives -0.25 and so sorts after it, which the
    // raw values would reverse. Whole negative days stay as they are.
    if (d >= 0)
        return d;
    const double whole = std::ceil(d);
    return whole - (d - whole);
}

// Collation keys as bytes: each character of the key as four big-endian bytes, so that comparing
// the byte texts orders them as the keys.
std::string ByteKey(const std::wstring& key)
{
    // Example: the character 0x141 becomes 00 00 01 41 and 0x42 becomes 00 00 00 42, so the third
    // byte decides and 0x42 comes first. With the low byte first the order would be wrong.
    // std::string compares its characters as unsigned, so bytes above 0x7F need no care.
    std::string out(key.size() * 4, '\0');
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto v = static_cast<std::uint32_t>(key[i]);
        out[i * 4] = static_cast<char>(v >> 24);
        out[i * 4 + 1] = static_cast<char>(v >> 16);
        out[i * 4 + 2] = static_cast<char>(v >> 8);
        out[i * 4 + 3] = static_cast<char>(v);
    }
    return out;
}

// collated: the text keys are already their collation keys (ByteKey); otherwise they are collated
// here, with the letter case unless the key is case-sensitive.
int CompareRecords(const CGXSortInfoArray& info, const CGXSortKey& a, const CGXSortKey& b,
                   bool collated = true)
{
    // Stands for a key that a record lacks, which thus compares as empty text.
    static const std::string none;
    // Keys count in their order in info: a later key is looked at when the earlier ones are equal.
    for (std::size_t k = 0; k < info.GetSize(); ++k) {
        const CGXSortInfo& key = info[k];
        int r = 0;
        if (key.sortType == CGXSortInfo::datetime || key.sortType == CGXSortInfo::numeric) {
            double x = a.Number(k), y = b.Number(k);
            if (key.sortType == CGXSortInfo::datetime) {
                x = ContinuousDate(x);
                y = ContinuousDate(y);
            }
            if (x != y)
                r = x > y ? 1 : -1;
        } else {
            const std::string& ta = k < a.keys.size() ? a.keys[k] : none;
            const std::string& tb = k < b.keys.size() ? b.keys[k] : none;
            const int c = collated ? ta.compare(tb)
                                   : GXLocaleCollationKey(ta, key.bCase != 0)
                                         .compare(GXLocaleCollationKey(tb, key.bCase != 0));
            // compare may return any int; bringing it to -1, 0 or 1 keeps the negation for
            // descending keys from overflowing.
            r = c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        if (r)
            return key.bDescending ? -r : r;
    }
    // Lines with equal keys keep their former order, under descending keys too, since the index is
    // compared after the keys and is not negated. With distinct indexes no two records are equal,
    // so std::sort, which is not stable, still gives one definite result.
    return a.nIndex < b.nIndex ? -1 : a.nIndex > b.nIndex ? 1 : 0;
}

// The order of records whose keys are all numbers or dates (K of them): the keys are laid out side by
// side, dates on their continuous scale and descending keys negated, so that one plain comparison
// orders them as CompareRecords does.
template <std::size_t K>
std::vector<std::uint32_t> NumericOrder(const CGXSortInfoArray& info, const CGXSortKeyArray& records)
{
    // start is the line's former offset and breaks ties; at is the record's place in the array and
    // is what the returned order holds. They can differ if the records did not come in line order.
    struct Row {
        double key[K];
        std::uint32_t start, at;
    };
    std::vector<Row> rows(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        Row& row = rows[i];
        const CGXSortKey& record = records[i];
        for (std::size_t k = 0; k < K; ++k) {
            double x = record.Number(k);
            if (info[k].sortType == CGXSortInfo::datetime)
                x = ContinuousDate(x);
            // Negating turns descending into ascending: 5 and 3 become -5 and -3, so 5 comes
            // first. The date must be on its continuous scale before its sign changes.
            row.key[k] = info[k].bDescending ? -x : x;
        }
        row.start = record.nIndex;
        row.at = static_cast<std::uint32_t>(i);
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        for (std::size_t k = 0; k < K; ++k)
            if (a.key[k] != b.key[k])
                return a.key[k] < b.key[k];
        return a.start < b.start;
    });
    std::vector<std::uint32_t> order(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        order[i] = rows[i].at;
    return order;
}

// The range's first and last row (column) to sort.
bool SortedLines(CGXGridCore* grid, const CGXRange& range, bool rows, ROWCOL& first, ROWCOL& last)
{
    const ROWCOL count = rows ? grid->GetRowCount() : grid->GetColCount();
    const ROWCOL headers = rows ? grid->GetHeaderRows() : grid->GetHeaderCols();
    // A range of whole columns (rows, when columns are sorted) or the table has no line limits of
    // its own, so it runs from behind the headers to the end. An explicit range keeps its own
    // first line, even one among the headers.
    const bool whole = range.IsTable() || (rows ? range.IsCols() : range.IsRows());
    first = whole ? headers + 1 : (rows ? range.top : range.left);
    last = whole ? count : (rows ? range.bottom : range.right);
    last = std::min(last, count);
    return first >= 1 && last >= first;
}

// Up to the final move the grid's lines stay where they are, so a cancel or a lack of memory while
// the keys are read leaves the former order.
void Sort(CGXGridSortImp& imp, CGXGridCore* grid, const CGXRange& range, CGXSortInfoArray& info, int flags,
          bool rows)
{
    if ((rows ? grid->GetRowCount() : grid->GetColCount()) < 2 || info.GetSize() == 0)
        return;
    ROWCOL first = 0, last = 0;
    if (!SortedLines(grid, range, rows, first, last))
        return;
    grid->MoveCurrentCell(rows ? GX_TOP : GX_LEFT);
    grid->TransferCurrentCell();
    CGXLongOperation op;
    op.SetStatusText(Text(rows ? 20181 : 20182));
    try {
        // Keeps the number of lines and their 32-bit offsets in range, and takes the same way out
        // as a failed allocation.
        if (last - first >= 0x7FFFFFFEu)
            throw std::bad_alloc();
        for (CGXSortInfo& key : info) {
            // Both start as true and GXDetectSortKeyType clears them at the first text that does
            // not fit, so they have to be set again before each sort.
            key.bAllNumbers = 1;
            key.bAllDates = 1;
        }
        CGXSortKeyArray records(last - first + 1);
        // The stored key cells of the rows ahead are fetched in steps while this row's keys are read:
        // after a sort the rows' cells lie scattered in memory.
        const CGXData* data = rows && grid->GetParam() ? grid->GetParam()->GetData() : nullptr;
        constexpr ROWCOL kAhead = 6;
        // The key columns' compositions are kept while the keys are read.
        std::unique_ptr<GXSortKeyColumns> keyColumns;
        if (rows)
            keyColumns = std::make_unique<GXSortKeyColumns>(grid, info.GetSize());
        // Which keys the cells' controls wrote themselves, record by record.
        std::vector<std::uint8_t> written;
        GXSortControlWritten lineWritten;
        // Puts the sort object's former pointers back on every way out, also when reading a key
        // throws; otherwise they would point at dead locals. Keeping the former values lets one
        // sort run inside another.
        struct KeyColumnsScope {
            CGXGridSortImp& imp;
            GXSortKeyColumns* former;
            GXSortControlWritten* formerWritten;
            ~KeyColumnsScope()
            {
                imp.m_pKeyColumns = former;
                imp.m_pControlWritten = formerWritten;
            }
        } scope{imp, imp.m_pKeyColumns, imp.m_pControlWritten};
        // GetSortKeysRow and GetSortKeysCol hand these pointers on to GetSortKeys when the grid
        // asks for a line's keys.
        imp.m_pKeyColumns = keyColumns.get();
        imp.m_pControlWritten = &lineWritten;
        for (ROWCOL line = first; line <= last; ++line) {
            if (data)
                for (int step = 0; step < CGXData::kPrefetchSteps; ++step) {
                    // Later steps look at nearer rows, so a row gets its steps in turn, kAhead
                    // lines apart. With three steps, say, step 0 would ask for the row 18 ahead,
                    // step 1 for 12 and step 2 for 6. The sum is made in 64 bits so that it cannot
                    // wrap round near the highest row number.
                    const std::uint64_t ahead =
                        std::uint64_t(line) + kAhead * static_cast<unsigned>(CGXData::kPrefetchSteps - step);
                    // The row's own steps (0 and 1) once, the cells' steps for every key.
                    if (ahead <= last)
                        for (std::size_t k = 0; k < (step < 2 ? 1 : info.GetSize()); ++k)
                            data->PrefetchCell(static_cast<ROWCOL>(ahead), info[k].nRC, step);
                }
            CGXSortKey& record = records[line - first];
            // The offset from the first line, not the line itself: it breaks ties and later
            // becomes the entry in the order.
            record.nIndex = line - first;
            record.pInfo = &info;
            // If the keys of this line are read without GetSortKeys, the flags stay empty and its
            // keys count as not written by a control, rather than taking over the flags of the
            // line before.
            lineWritten.flags.clear();
            if (rows)
                grid->GetRowSortKeys(line, info, record.keys);
            else
                grid->GetColSortKeys(line, info, record.keys);
            const auto& flags = lineWritten.flags;
            if (std::find(flags.begin(), flags.end(), 1) != flags.end()) {
                // Has an effect the first time and leaves the size as it is afterwards. With 2
                // keys, the flags of record 3 begin at place 6.
                written.resize(records.size() * info.GetSize());
                std::copy_n(flags.begin(), std::min(flags.size(), info.GetSize()),
                            written.begin() + static_cast<std::ptrdiff_t>((line - first) * info.GetSize()));
            }
            for (std::size_t k = 0; k < info.GetSize() && k < record.keys.size(); ++k)
                GXDetectSortKeyType(info[k], record.keys[k]);
            bool cancelled = false;
            // Messages are let through when the status is due. A cancel leaves by the exception
            // handled below, before anything has moved; otherwise the handled messages may have
            // changed styles or the store, so the kept compositions are dropped.
            if (op.StatusDue() && op.DoMessages(cancelled)) {
                if (cancelled)
                    throw platform::UserException();
                if (keyColumns)
                    keyColumns->Forget(grid);
            }
        }
        // The pointers go back before the cells move, since the kept compositions serve the key
        // reading alone. The scope object later writes the same values once more.
        imp.m_pKeyColumns = scope.former;
        imp.m_pControlWritten = scope.formerWritten;
        // The order of the next three calls matters: the types must be settled before the texts
        // are converted, and the numbers must be there before the records are ordered.
        GXResolveSortKeyTypes(info);
        GXConvertSortKeys(info, records, written.empty() ? nullptr : &written);
        imp.SortKeys(grid, records);
        std::vector<ROWCOL> order(records.size());
        // Example: the keys C, A, B at offsets 0, 1, 2 sort to A, B, C and give the order 1, 2, 0.
        for (std::size_t i = 0; i < records.size(); ++i)
            order[i] = records[i].nIndex;
        if (CGXGridParam* param = grid->GetParam()) {
            // Remembers the first key and its direction for OnHeaderDblClk. The other direction's
            // key becomes -1, so its next double click starts ascending.
            param->m_nLastSortColKey = rows ? static_cast<std::int32_t>(info[0].nRC) : -1;
            param->m_nLastSortRowKey = rows ? -1 : static_cast<std::int32_t>(info[0].nRC);
            param->m_bLastSortAscending = !info[0].bDescending;
        }
        // Whole rows (columns) move, even if the given range covered just a part of their width
        // (height).
        CGXRange lines;
        if (rows)
            lines.SetRows(first, last);
        else
            lines.SetCols(first, last);
        // Releases the key texts before the move, which needs nothing but the order.
        records.clear();
        if (rows)
            grid->MoveDataRows(order, lines, flags, 0);
        else
            grid->MoveDataCols(order, lines, flags, 0);
    } catch (const std::bad_alloc&) {
        // A cancel is told in the status text, and a store that does not support the operation
        // ends the sort without a message.
        platform::CurrentPrompts().MessageBox(Text(20183), "Phonara", platform::MB_OK);
    } catch (const platform::UserException&) {
        op.SetStatusText(Text(20184));
    } catch (const platform::NotSupportedException&) {
    }
}

// The order must hold each offset from 0 to its size less one exactly once, since the inverse
// below is written at the places it names. If the store refuses the move, nothing else is touched
// and no undo is recorded.
bool MoveData(CGXGridCore* grid, const std::vector<ROWCOL>& order, const CGXRange& range, int flags,
              int cmdType, bool rows)
{
    if (!(rows ? grid->StoreMoveDataRows(order, range) : grid->StoreMoveDataCols(order, range)))
        return false;
    grid->SetSelection(nullptr);
    CGXRange table;
    table.SetTable();
    // Floating and merged cells depend on what lies beside them, so they are marked for the whole
    // table, not for the moved range alone.
    grid->DelayFloatCells(table);
    grid->DelayMergeCells(table);
    // A store that computes its cells recalculates the reordered range.
    if (CGXGridParam* param = grid->GetParam())
        if (CGXData* data = param->GetData())
            data->RecalcComputedRange(range, false);
    if (rows)
        grid->UpdateMoveDataRows(range, flags, true);
    else
        grid->UpdateMoveDataCols(range, flags, true);
    if (grid->RecordsUndo(cmdType)) {
        // Example: the order 1, 2, 0 gives the inverse 2, 0, 1. Applied to the sorted A, B, C it
        // takes C, A, B, the lines as they were.
        std::vector<ROWCOL> inverse(order.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            inverse[order[i]] = static_cast<ROWCOL>(i);
        CGXAbstractCommandFactory* factory = grid->m_pCommandFactory;
        grid->AddCommand(rows ? factory->CreateMoveDataRowsCmd(range, std::move(inverse), cmdType)
                              : factory->CreateMoveDataColsCmd(range, std::move(inverse), cmdType),
                         cmdType);
    }
    return true;
}

void UpdateMoveData(CGXGridCore* grid, int flags)
{
    // Every view of the grid takes the same update, so no view tells the others.
    grid->TransferCurrentCell(false, GX_UPDATENOW, false);
    CGXGridParam* param = grid->GetParam();
    // While updates are locked the current cell is still transferred, but nothing is redrawn.
    if (!param || !param->m_bLockUpdate)
        grid->Redraw(flags);
}

// The composed style of key cell (row, col) where it is its column's composition with the cell's
// own value (a data cell of a row without a style whose own style holds at most a value), with its
// control; null where the cell is composed whole. wholeRow: every data cell of the row takes its
// column's composition.
const CGXStyle* KeyCellStyle(CGXGridCore* grid, GXSortKeyColumns& keyColumns, std::size_t k, ROWCOL row,
                             ROWCOL col, bool wholeRow, CGXControl*& control)
{
    GXSortKeyColumns::Column& column = keyColumns.columns[k];
    // A column is composed at its first key cell and kept until Forget; what its style holds as a
    // value is saved before cells write over it.
    if (!column.known) {
        column.known = true;
        column.alike = grid->ComposeColumnStyle(col, &column.style);
        column.hasValue = column.style.Includes(GX_VALUE);
        column.value = column.style.GetValue();
        column.valueType = column.style.GetValueType();
        column.control = grid->GetRegisteredControl(column.style.GetControl());
    }
    // The column's composition does not hold for this cell, so GetSortKeys composes it whole.
    if (!column.alike || !(wholeRow || grid->TakesColumnStyle(row, col)))
        return nullptr;
    const CGXStyle* cell = &keyColumns.own;
    if (keyColumns.stored) {
        cell = keyColumns.stored->StoredCellStyle(row, col);
        if (!cell)
            cell = &keyColumns.none;
    } else {
        keyColumns.own.Free();
        grid->GetStyleRowCol(row, col, keyColumns.own, gxCopy, 0);
    }
    // Any attribute other than the value, a control or a format for instance, could change the
    // composed style, so such a cell cannot borrow its column's.
    if ((cell->GetIncludeFlags() & ~(1u << GX_VALUE)) != 0)
        return nullptr;
    // The column's one style is reused for row after row, so the returned pointer holds this
    // cell's value until the next call for the same column.
    CGXStyle& style = column.style;
    if (cell->Includes(GX_VALUE)) {
        style.SetValue(cell->GetValue());
        style.SetValueType(cell->GetValueType());
    } else {
        // Without a value of its own the cell shows the column's. This has to be put back: if row
        // 5 held "7" and row 6 is empty, row 6 would otherwise sort as 7. The include bit is set
        // last, to the state the column had.
        style.SetValue(column.value);
        style.SetValueType(column.valueType);
        style.SetIncludeBit(GX_VALUE, column.hasValue);
    }
    control = column.control;
    return &style;
}

// Whether the control writes its sort keys in its own notation rather than giving the cell's value.
bool WritesOwnSortKey(const CGXControl* control)
{
    // Gives false for a null control as well, since dynamic_cast of null is null.
    return dynamic_cast<const CGXDateTimeCtrl*>(control) || dynamic_cast<const CGXCurrencyEdit*>(control);
}

void GetSortKeys(CGXGridCore* grid, ROWCOL line, const CGXSortInfoArray& info, std::vector<std::string>& keys,
                 bool rows, GXSortKeyColumns* keyColumns = nullptr, GXSortControlWritten* written = nullptr)
{
    // One entry per key, also where the text stays empty, so the callers can index keys and flags
    // by key number.
    keys.assign(info.GetSize(), std::string());
    if (written)
        written->flags.assign(info.GetSize(), 0);
    auto fromControl = [&](const CGXControl* control, std::size_t k) {
        if (!written)
            return;
        // The casts are made again only when the control changes; neighbouring lines often share
        // one.
        if (control != written->lastControl) {
            written->lastControl = control;
            written->lastOwn = WritesOwnSortKey(control);
        }
        written->flags[k] = written->lastOwn;
    };
    bool rowAlike = false, wholeRow = false;
    // Column compositions serve a sort of rows, and there only a row whose own style sets nothing,
    // because a row attribute would alter its cells. wholeRow asks once for the entire row and
    // saves the question for each key cell.
    if (keyColumns && rows) {
        keyColumns->rowStyle.Free();
        grid->GetStyleRowCol(line, 0, keyColumns->rowStyle, gxCopy, -1);
        rowAlike = keyColumns->rowStyle.GetIncludeFlags() == 0;
        wholeRow = rowAlike && grid->TakesColumnStyle(line, GX_INVALID);
    }
    CGXStyle* style = nullptr;
    for (std::size_t k = 0; k < info.GetSize(); ++k) {
        // nRC names the key's column when rows are sorted and its row when columns are sorted.
        const ROWCOL row = rows ? line : info[k].nRC, col = rows ? info[k].nRC : line;
        if (rowAlike && k < keyColumns->columns.size()) {
            CGXControl* control = nullptr;
            // A null result falls through to the full composition below; a cell without a
            // registered control gives its plain value as key.
            if (const CGXStyle* alike = KeyCellStyle(grid, *keyColumns, k, row, col, wholeRow, control)) {
                if (control) {
                    grid->GetSortKey(control, row, col, info[k], *alike, keys[k]);
                    fromControl(control, k);
                } else
                    keys[k] = alike->GetValue();
                continue;
            }
        }
        // Created at the first key that needs a full composition, then shared by the rest of the
        // line's keys and given back at the end.
        if (!style)
            style = grid->CreateStyle();
        style->Free();
        grid->ComposeStyleRowCol(row, col, style);
        if (CGXControl* control = grid->GetRegisteredControl(style->GetControl())) {
            grid->GetSortKey(control, row, col, info[k], *style, keys[k]);
            fromControl(control, k);
        } else {
            keys[k] = style->GetValue();
        }
    }
    if (style)
        grid->RecycleStyle(style);
}

bool IsNumberChar(char c)
{
    // A plus sign or a capital E is not among them, so one text such as "+5" or "1E5" makes an
    // automatic key alphanumeric.
    return (c >= '0' && c <= '9') || c == ',' || c == '.' || c == '-' || c == 'e' || c == ' ';
}

} // namespace

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateMoveDataRowsCmd(const CGXRange& range,
                                                                     std::vector<std::uint32_t> order, int)
{
    return std::make_unique<CGXMoveDataRowsCmd>(range, std::move(order));
}

std::unique_ptr<CGXCommand> CGXCommandFactory::CreateMoveDataColsCmd(const CGXRange& range,
                                                                     std::vector<std::uint32_t> order, int)
{
    return std::make_unique<CGXMoveDataColsCmd>(range, std::move(order));
}

// Examples: "1e-5" and "2-3" count, while "-2-3" and "-1e-5" do not.
bool GXIsSortNumber(std::string_view text)
{
    // Any text of these characters counts, also one without a digit ("-" as a placeholder reads 0),
    // unless it begins with a minus sign that comes again later.
    if (text.empty())
        return false;
    for (char c : text)
        if (!IsNumberChar(c))
            return false;
    return !(text[0] == '-' && text.find('-', 1) != std::string_view::npos);
}

GXSortNumberMarks GXUserSortNumberMarks()
{
    const platform::LocaleRecord record = platform::CurrentLocaleRecord();
    // A mark the locale writes with more than one byte cannot be among a number key's characters.
    auto single = [](const std::string& mark, char otherwise) {
        // The same fallback serves a locale without such a mark. For the group mark it is 0, which
        // GXSortNumber takes as none.
        return mark.size() == 1 ? mark[0] : otherwise;
    };
    GXSortNumberMarks marks;
    marks.decimal = single(record.decimalSeparator, '.');
    marks.group = single(record.thousandsSeparator, 0);
    // The decimal mark wins: GXSortNumber drops group marks first, so with the same character for
    // both, "1,5" would read as 15.
    if (marks.group == marks.decimal)
        marks.group = 0;
    return marks;
}

// Reads the number at the start of the text and ignores what follows it: "2-3" gives 2. Text
// without a number, empty text included, gives 0.
double GXSortNumber(std::string_view text, GXSortNumberMarks marks)
{
    char small[64];
    std::string large;
    char* buffer = small;
    std::size_t n = 0;
    // A text of 63 characters still fits with its closing zero; a longer one takes the heap
    // buffer. Writing never outgrows either, as each character yields at most one.
    if (text.size() >= sizeof small) {
        large.resize(text.size() + 1);
        buffer = large.data();
    }
    std::size_t start = 0;
    // from_chars does not skip blanks before a number as strtod does.
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        // With ',' as decimal and '.' as group mark, "1.234,5" becomes "1234.5". With a blank as
        // group mark instead, the point in "1.5" is no mark, so the reading stops there and gives
        // 1.
        if (marks.group && c == marks.group)
            continue;
        if (c == marks.decimal)
            buffer[n++] = '.';
        else if (c == '.')
            buffer[n++] = '\x01'; // a point that is no mark of the user's ends the number
        else
            buffer[n++] = c;
    }
    buffer[n] = '\0';
    // The shortest correctly rounded reading, as strtod gives it; strtod where that one stops.
    double v = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + n, v);
    // from_chars leaves v as it was on an error. strtod then gives 0 where there is no number, and
    // an infinity where the number is too large.
    if (error != std::errc())
        v = std::strtod(buffer, nullptr);
    (void)end;
    // The text "nan" would read as a NaN, which compares as neither less nor greater and would
    // break the ordering std::sort relies on.
    return std::isnan(v) ? 0 : v;
}

void GXDetectSortKeyType(CGXSortInfo& info, std::string_view text)
{
    // Empty texts say nothing about the type, so blank cells do not turn a column of numbers into
    // text.
    if (info.sortType != CGXSortInfo::autodetect || text.empty())
        return;
    // A flag once cleared stays cleared, which also spares parsing the remaining texts as dates.
    if (info.bAllDates) {
        double date = 0;
        info.bAllDates = GXParseLocaleDate(text, date) == 1;
    }
    if (info.bAllNumbers)
        info.bAllNumbers = GXIsSortNumber(text);
}

void GXResolveSortKeyTypes(CGXSortInfoArray& info)
{
    // Dates come first when both flags still stand. That is also the outcome for a key whose texts
    // were empty throughout, as nothing cleared either flag.
    for (CGXSortInfo& key : info)
        if (key.sortType == CGXSortInfo::autodetect)
            key.sortType = key.bAllDates     ? CGXSortInfo::datetime
                           : key.bAllNumbers ? CGXSortInfo::numeric
                                             : CGXSortInfo::alphanumeric;
}

// Must run once per set of records, after the types are resolved: it empties the texts it
// converts, so a second run would read the empty texts and overwrite the numbers.
void GXConvertSortKeys(CGXSortInfoArray& info, CGXSortKeyArray& records,
                       const std::vector<std::uint8_t>* controlWritten)
{
    const std::size_t count = info.GetSize();
    bool any = false;
    for (const CGXSortInfo& key : info)
        any = any || key.sortType == CGXSortInfo::numeric || key.sortType == CGXSortInfo::datetime;
    if (!any)
        return;
    // The locale's marks are fetched once for the whole array, and not at all when every key is
    // text.
    const GXSortNumberMarks user = GXUserSortNumberMarks();
    // Keys written by a date-time or currency control use a point and no group marks, whatever the
    // user's locale has.
    const GXSortNumberMarks written{'.', 0};
    for (std::size_t r = 0; r < records.size(); ++r) {
        CGXSortKey& record = records[r];
        for (std::size_t k = 0; k < count && k < record.keys.size(); ++k) {
            const int type = info[k].sortType;
            if (type != CGXSortInfo::numeric && type != CGXSortInfo::datetime)
                continue;
            std::string& text = record.keys[k];
            double value = 0;
            if (type == CGXSortInfo::datetime) {
                const int answer = GXParseLocaleDate(text, value);
                // A text that parses keeps its date and the answer 0 counts as 0. Other answers
                // give -1, which stands before those zeros in ascending order.
                value = answer == 1 ? value : answer == 0 ? 0 : -1;
            } else {
                // Same layout as in Sort: record times number of keys, plus key.
                const bool own = controlWritten && r * count + k < controlWritten->size() &&
                                 (*controlWritten)[r * count + k];
                value = GXSortNumber(text, own ? written : user);
            }
            record.SetNumber(k, value, count);
            text.clear();
        }
    }
}

// Expects number and date keys to be converted already. A key still of automatic type is ordered
// as text, and the key list of the first record is used for the whole array.
void GXSortRecords(CGXSortKeyArray& records)
{
    if (records.empty() || !records[0].pInfo)
        return;
    const CGXSortInfoArray& info = *records[0].pInfo;
    // Text keys compare by the locale's collation: each text becomes its collation key once.
    for (std::size_t k = 0; k < info.GetSize(); ++k) {
        const int type = info[k].sortType;
        if (type == CGXSortInfo::numeric || type == CGXSortInfo::datetime)
            continue;
        for (CGXSortKey& record : records) {
            if (record.keys.size() < info.GetSize())
                record.keys.resize(info.GetSize());
            // The key text is replaced by its collation bytes, so the records no longer hold
            // readable text afterwards and must not be passed through here again.
            record.keys[k] = ByteKey(GXLocaleCollationKey(record.keys[k], info[k].bCase != 0));
        }
    }
    // Up to four keys, all numbers or dates, take the compact comparison of NumericOrder; a single
    // text key sends the array to the general one.
    bool numeric = info.GetSize() <= 4;
    for (const CGXSortInfo& key : info)
        numeric = numeric && (key.sortType == CGXSortInfo::numeric || key.sortType == CGXSortInfo::datetime);
    std::vector<std::uint32_t> order;
    switch (numeric ? info.GetSize() : 0) {
    case 1:
        order = NumericOrder<1>(info, records);
        break;
    case 2:
        order = NumericOrder<2>(info, records);
        break;
    case 3:
        order = NumericOrder<3>(info, records);
        break;
    case 4:
        order = NumericOrder<4>(info, records);
        break;
    default:
        // Indexes are sorted rather than records, so that the swaps of the sort do not move the
        // key texts about.
        order.resize(records.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<std::uint32_t>(i);
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return CompareRecords(info, records[a], records[b]) < 0;
        });
    }
    // The records are gathered in their order into a new array: the reads are independent of each
    // other, where following the cycles of the order waits for each read before the next.
    // Each record is asked for some places ahead of its turn.
    constexpr std::size_t kAhead = 8;
    CGXSortKeyArray sorted;
    sorted.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + kAhead < order.size()) {
            const CGXSortKey* ahead = &records[order[i + kAhead]];
            __builtin_prefetch(ahead);
            // The record's last byte is asked for too, because a record can reach into a further
            // cache line.
            __builtin_prefetch(reinterpret_cast<const char*>(ahead + 1) - 1);
        }
        // Moving out is possible because each index occurs once in the order, so no emptied record
        // is read again.
        sorted.push_back(std::move(records[order[i]]));
    }
    records.swap(sorted);
}

// Compares records whose text keys are still plain: they are collated anew at each call, so this
// does not suit records that went through GXSortRecords. Number and date keys must have been
// converted. Without a key list the former line order decides.
int CompareSortRecords(const CGXSortKey& a, const CGXSortKey& b)
{
    if (!a.pInfo)
        return a.nIndex < b.nIndex ? -1 : a.nIndex > b.nIndex ? 1 : 0;
    return CompareRecords(*a.pInfo, a, b, false);
}

void CGXGridSortImp::SortKeys(CGXGridCore*, CGXSortKeyArray& keys)
{
    GXSortRecords(keys);
}

void CGXGridSortImp::SortRows(CGXGridCore* grid, const CGXRange& range, CGXSortInfoArray& info, int flags)
{
    Sort(*this, grid, range, info, flags, true);
}

void CGXGridSortImp::SortCols(CGXGridCore* grid, const CGXRange& range, CGXSortInfoArray& info, int flags)
{
    Sort(*this, grid, range, info, flags, false);
}

bool CGXGridSortImp::MoveDataRows(CGXGridCore* grid, const std::vector<std::uint32_t>& order,
                                  const CGXRange& range, int flags, int cmdType)
{
    return MoveData(grid, order, range, flags, cmdType, true);
}

bool CGXGridSortImp::MoveDataCols(CGXGridCore* grid, const std::vector<std::uint32_t>& order,
                                  const CGXRange& range, int flags, int cmdType)
{
    return MoveData(grid, order, range, flags, cmdType, false);
}

bool CGXGridSortImp::StoreMoveDataRows(CGXGridCore* grid, const std::vector<std::uint32_t>& order,
                                       const CGXRange& range)
{
    // Without a parameter object or a store the move counts as refused, which ends MoveData before
    // it changes anything.
    CGXData* data = grid->GetParam() ? grid->GetParam()->GetData() : nullptr;
    return data && data->StoreMoveDataRows(range, order);
}

bool CGXGridSortImp::StoreMoveDataCols(CGXGridCore* grid, const std::vector<std::uint32_t>& order,
                                       const CGXRange& range)
{
    CGXData* data = grid->GetParam() ? grid->GetParam()->GetData() : nullptr;
    return data && data->StoreMoveDataCols(range, order);
}

// The range is not used: the redraw covers the grid whichever lines moved.
void CGXGridSortImp::UpdateMoveDataRows(CGXGridCore* grid, const CGXRange&, int flags, bool)
{
    UpdateMoveData(grid, flags);
}

void CGXGridSortImp::UpdateMoveDataCols(CGXGridCore* grid, const CGXRange&, int flags, bool)
{
    UpdateMoveData(grid, flags);
}

void CGXGridSortImp::GetSortKeysRow(CGXGridCore* grid, std::uint32_t row, const CGXSortInfoArray& info,
                                    std::vector<std::string>& keys)
{
    // Where these pointers are null, GetSortKeys composes each key cell in full and reports no
    // flags.
    GetSortKeys(grid, row, info, keys, true, m_pKeyColumns, m_pControlWritten);
}

void CGXGridSortImp::GetSortKeysCol(CGXGridCore* grid, std::uint32_t col, const CGXSortInfoArray& info,
                                    std::vector<std::string>& keys)
{
    // No kept compositions here: they are made per column, and in a sort of columns each key is a
    // row.
    GetSortKeys(grid, col, info, keys, false, nullptr, m_pControlWritten);
}

// A row header sorts the columns by that row, a column header the rows by that column, each if its
// own switch is on. The corner cell fits neither case and returns false, as does a header whose
// switch is off.
bool CGXGridSortImp::OnHeaderDblClk(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, unsigned, int,
                                    int)
{
    CGXGridParam* param = grid->GetParam();
    if (!param)
        return false;
    CGXRange table;
    table.SetTable();
    CGXSortInfoArray info;
    info.Add(CGXSortInfo()); // one key of automatic type
    if (row != 0 && col == 0 && param->m_bFeatureSwitch[0]) {
        info[0].nRC = row;
        // Descending follows an ascending sort by the same line: a first double click on it sorts
        // ascending, a second descending, a third ascending. The 64-bit comparison keeps the
        // stored -1 from matching a very high unsigned index.
        info[0].bDescending =
            static_cast<std::int64_t>(row) == param->m_nLastSortRowKey && param->m_bLastSortAscending;
        grid->SortCols(table, info, GX_UPDATENOW);
        grid->MoveCurrentCell(GX_LEFT);
        return true;
    }
    if (row == 0 && col != 0 && param->m_bFeatureSwitch[1]) {
        info[0].nRC = col;
        // Works as for the rows above, with the key that Sort stores when it sorts rows.
        info[0].bDescending =
            static_cast<std::int64_t>(col) == param->m_nLastSortColKey && param->m_bLastSortAscending;
        grid->SortRows(table, info, GX_UPDATENOW);
        grid->MoveCurrentCell(GX_TOP);
        return true;
    }
    return false;
}

void CGXGridCore::InstallSort()
{
    // A second call keeps the present sort object. The grid's list of auto-delete objects takes
    // the new one, so m_pSortImp itself must not be deleted.
    if (!m_pSortImp) {
        auto* imp = new CGXGridSortImp;
        m_pSortImp = imp;
        AddAutoDeleteObject(imp);
    }
    // Runs at each call, also when the grid already has its sort object.
    GXGetLibraryState()->InstallSortMoveData();
}
