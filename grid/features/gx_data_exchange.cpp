#include "grid/features/gx_data_exchange.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_grid_window.h"
#include "grid/engine/gx_library_state.h"
#include "grid/features/gx_long_operation.h"
#include "platform/byte_stream.h"
#include "platform/encoding.h"
#include "platform/exceptions.h"
#include "platform/prompts.h"
#include "platform/string_table.h"

IMPLEMENT_ARCHIVE_SERIAL_NAMED(CGXStyleBlockArray, platform::ArchiveObject, "CObArray", 0)

namespace {

using platform::Archive;
using platform::ArchiveException;

std::string Text(unsigned id)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : std::string();
}

// Reports progress every cell and answers whether the user cancelled.
bool Cancelled(CGXLongOperation& op, std::uint64_t done, std::uint64_t total)
{
    op.SetPercentDone(total ? static_cast<int>(std::min<std::uint64_t>(100, done * 100 / total)) : 100);
    bool cancelled = false;
    return op.DoMessages(cancelled) && cancelled;
}

// A cell text as one field of a line: line breaks become a blank, or with escapes \r and \n.
void AppendField(std::string& out, const std::string& text, bool escapes)
{
    std::size_t run = 0; // the start of the characters not yet appended
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        out.append(text, run, i - run);
        if (escapes) {
            out += c == '\r' ? "\\r" : "\\n";
        } else {
            out += ' ';
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
        run = i + 1;
    }
    out.append(text, run, std::string::npos);
}

// Pasted bytes that are not UTF-8 are read as the Windows code page. FIELD takes the text (its
// room is kept from field to field).
void FieldText(const char* begin, std::size_t size, bool escapes, std::string& field)
{
    if (!escapes || std::char_traits<char>::find(begin, size, '\\') == nullptr) {
        field.assign(begin, size);
    } else {
        field.clear();
        for (std::size_t i = 0; i < size; ++i) {
            if (begin[i] == '\\' && i + 1 < size) {
                const char next = begin[i + 1];
                if (next == 'r' || next == 'n' || next == 't') {
                    field += next == 'r' ? '\r' : next == 'n' ? '\n' : '\t';
                    ++i;
                    continue;
                }
            }
            field += begin[i];
        }
    }
    // Plain ASCII is UTF-8 as it is.
    const bool ascii = std::all_of(field.begin(), field.end(), [](char c) { return (c & 0x80) == 0; });
    if (!ascii && !platform::IsValidUtf8(field))
        field = platform::AnsiToUtf8(field);
}

// The bytes that end a field: NUL, CR, LF and the separators.
struct FieldEnds {
    explicit FieldEnds(const std::string& separators)
    {
        ends[0] = ends[static_cast<unsigned char>('\r')] = ends[static_cast<unsigned char>('\n')] = true;
        if (separators.empty())
            ends[static_cast<unsigned char>('\t')] = true;
        for (unsigned char c : separators)
            ends[c] = true;
    }
    bool operator()(char c) const { return ends[static_cast<unsigned char>(c)]; }
    bool ends[256] = {};
};

// The lines that a paste still fills after the one at pos: the line ends from pos on that more text
// follows (a CR LF pair counts once; the text ends at its length or its first NUL).
std::uint64_t LinesFrom(const char* text, std::size_t pos, std::size_t length)
{
    if (pos >= length)
        return 0;
    const char* begin = text + pos;
    const char* end = static_cast<const char*>(std::memchr(begin, '\0', length - pos));
    if (!end)
        end = text + length;
    // Every LF ends a line (alone or after a CR), and so does every CR that no LF follows; the
    // line ends are found a line at a time, not byte by byte.
    std::uint64_t ends = 0;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p)
        ++ends;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', end - p))) != nullptr; ++p)
        if (p + 1 == end || p[1] != '\n')
            ++ends;
    // A line end with no text after it fills no line.
    if (end > begin && (end[-1] == '\n' || end[-1] == '\r'))
        --ends;
    return ends;
}

// Asks for the stored cells of the copied columns some rows ahead of the one being written, a step
// of the way at a time (rows further ahead take the earlier steps): the composition of each cell is
// long enough that its own reads of the store would otherwise wait for memory one after the other.
void PrefetchRowsAhead(const CGXData* data, const GXBlockIntervals& b, std::uint64_t row)
{
    constexpr std::uint64_t kAhead = 2;
    for (int step = 0; step < CGXData::kPrefetchSteps; ++step) {
        const std::uint64_t ahead = row + kAhead * static_cast<unsigned>(CGXData::kPrefetchSteps - step);
        if (ahead > 0xFFFFFFFEu)
            continue;
        if (step < 2) {
            data->PrefetchCell(static_cast<ROWCOL>(ahead), 0, step);
            continue;
        }
        for (std::size_t ci = 0; ci < b.colFirsts.size(); ++ci)
            data->PrefetchCells(static_cast<ROWCOL>(ahead), b.colFirsts[ci], b.colLasts[ci], step);
    }
}

// The message that a cell refused its pasted text: the cell, the text (a long one shortened, never
// inside a character) and that the paste stopped there.
std::string RefusedPasteMessage(ROWCOL row, ROWCOL col, std::string field)
{
    constexpr std::size_t kShown = 60;
    if (field.size() > kShown) {
        std::size_t cut = kShown;
        while (cut > 0 && (static_cast<unsigned char>(field[cut]) & 0xC0) == 0x80)
            --cut;
        field = field.substr(0, cut) + "...";
    }
    std::string text = Text(62101);
    if (text.empty())
        text = "Row %1, column %2 refused the pasted text \"%3\".";
    const std::string args[] = {std::to_string(row), std::to_string(col), field};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '3') {
            out += args[text[i + 1] - '1'];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

void GXShowGridMessage(unsigned id)
{
    platform::CurrentPrompts().MessageBox(Text(id), "Phonara", platform::MB_OK);
}

CGXRange GXExpandToCells(CGXGridCore* grid, const CGXRange& range)
{
    CGXRange r = range;
    if (r.IsRows() || r.IsTable()) {
        r.left = grid->GetHeaderCols() + 1;
        r.right = grid->GetColCount();
    }
    if (r.IsCols() || r.IsTable()) {
        r.top = grid->GetHeaderRows() + 1;
        r.bottom = grid->GetRowCount();
    }
    r.rtType = CGXRange::cells;
    return r;
}

GXBlockIntervals GXCollectIntervals(CGXGridCore* grid, const CGXRangeList& list)
{
    CGXRangeList cells;
    for (const CGXRange& r : list)
        if (r.IsValid()) {
            CGXRange e = GXExpandToCells(grid, r);
            if (e.top <= e.bottom && e.left <= e.right)
                cells.AddTail(e);
        }
    GXBlockIntervals b;
    cells.GetRowArray(grid->GetRowCount(), b.rowFirsts, b.rowLasts, false);
    cells.GetColArray(grid->GetColCount(), b.colFirsts, b.colLasts, false);
    for (std::size_t i = 0; i < b.rowFirsts.size(); ++i)
        b.rows += std::uint64_t(b.rowLasts[i]) - b.rowFirsts[i] + 1;
    for (std::size_t i = 0; i < b.colFirsts.size(); ++i)
        b.cols += std::uint64_t(b.colLasts[i]) - b.colFirsts[i] + 1;
    return b;
}

// ---- the style block array -----------------------------------------------------------------------

void CGXStyleBlockArray::Serialize(Archive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<std::uint32_t>(m_styles.size()));
        for (const auto& style : m_styles)
            ar.WriteObject(style.get());
        return;
    }
    Load(ar, kGXStyleBlockCells);
}

void CGXStyleBlockArray::Load(Archive& ar, std::uint64_t count)
{
    m_styles.clear();
    const std::uint32_t stored = ar.ReadCount();
    if (stored != count && count != kGXStyleBlockCells)
        throw ArchiveException(ArchiveException::genericException);
    ar.CheckCount(stored, 2); // every entry takes at least a WORD
    m_styles.reserve(stored);
    for (std::uint32_t i = 0; i < stored; ++i)
        m_styles.push_back(ar.ReadOwnedObject<CGXStyle>());
}

// ---- text ------------------------------------------------------------------------------------------

std::string CGXGridTextDataExchangeImp::GetCellCopyText(CGXGridCore* grid, std::uint32_t row,
                                                        std::uint32_t col)
{
    CGXStyle* style = grid->CreateStyle();
    std::string text;
    try {
        grid->ComposeStyleRowCol(row, col, style, true);
        CGXControl* control = grid->GetRegisteredControl(style->GetControl());
        if (!control || !control->GetControlText(text, row, col, nullptr, *style))
            text = style->GetValue();
    } catch (...) {
        grid->RecycleStyle(style);
        throw;
    }
    grid->RecycleStyle(style);
    return text;
}

namespace {

// The copied cells of one column that compose alike (CGXGridCore::ComposeColumnStyle): the column's
// composed style, which takes each cell's value in turn, the value the column itself gives, and the
// control that turns the style into text.
struct AlikeColumn {
    bool known = false, alike = false, hasValue = false;
    // The control words the style's value as it is (an edit or static cell without a number format).
    bool valueAsText = false;
    unsigned valueType = 0;
    std::string value;
    CGXStyle style;
    CGXControl* control = nullptr;

    // Composes the column C once: its style and the value it gives.
    void Learn(CGXGridCore* grid, ROWCOL c)
    {
        known = true;
        alike = grid->ComposeColumnStyle(c, &style);
        hasValue = style.Includes(GX_VALUE);
        value = style.GetValue();
        valueType = style.GetValueType();
    }
    // The column's style with the value of CELL (a cell that holds at most a value), or the column's.
    CGXStyle& WithValueOf(const CGXStyle& cell)
    {
        if (cell.Includes(GX_VALUE)) {
            style.SetValue(cell.GetValue());
            style.SetValueType(cell.GetValueType());
        } else {
            style.SetValue(value);
            style.SetValueType(valueType);
            style.SetIncludeBit(GX_VALUE, hasValue);
        }
        return style;
    }
};

// The columns of a block whose composition is kept while it is copied (a wider block composes the
// cells of the further columns one by one).
constexpr std::uint64_t kAlikeColumns = 256;

} // namespace

bool CGXGridTextDataExchangeImp::WriteRangeText(CGXGridCore* grid, platform::ByteStream& file,
                                                const CGXRangeList& list)
{
    const GXBlockIntervals b = GXCollectIntervals(grid, list);
    const std::uint64_t total = b.rows * b.cols;
    CGXLongOperation op;
    op.SetStatusText(Text(20147));
    const std::string separator = grid->m_sCopySeparator.empty() ? std::string("\t") : grid->m_sCopySeparator;
    const bool escapes = (grid->m_nClipboardFlags & 0x1000) != 0;
    // The text goes to the file in pieces of about this size.
    constexpr std::size_t kPiece = 64 * 1024;
    std::string text, piece;
    piece.reserve(kPiece + 256);
    bool anyText = false, cancelled = false;
    std::uint64_t done = 0, rowsWritten = 0;
    // The progress shown: set again when its percentage changes and after other work ran.
    int percent = -1;
    std::uint64_t nextPercentAt = 0;
    // Blocks of at most 64 columns fetch ahead: a wider row would ask for more cells at once than
    // the processor keeps in flight.
    const CGXData* data = grid->GetParam() && b.cols <= 64 ? grid->GetParam()->GetData() : nullptr;
    // A cell of a data row without a style, whose own style holds at most a value, takes its
    // column's composition; any other cell, and every cell where a derived class words the cell
    // text itself, is composed whole.
    const bool byColumn = typeid(*this) == typeid(CGXGridTextDataExchangeImp);
    std::vector<AlikeColumn> columns(byColumn ? static_cast<std::size_t>(std::min(b.cols, kAlikeColumns)) : 0);
    CGXStyle own, rowStyle;
    // Where neither the grid nor its store words a stored cell's style differently from what is
    // stored, a cell's own style is read where it is stored instead of copied.
    const CGXStyle none;
    const CGXData* stored = grid->ReadsStoredCellStyles() ? grid->GetData() : nullptr;
    for (std::size_t ri = 0; ri < b.rowFirsts.size() && !cancelled; ++ri) {
        for (std::uint64_t row = b.rowFirsts[ri]; row <= b.rowLasts[ri] && !cancelled; ++row) {
            if (data)
                PrefetchRowsAhead(data, b, row);
            bool rowAlike = false, wholeRow = false;
            if (!columns.empty()) {
                rowStyle.Free();
                grid->GetStyleRowCol(static_cast<ROWCOL>(row), 0, rowStyle, gxCopy, -1);
                rowAlike = rowStyle.GetIncludeFlags() == 0;
                wholeRow = rowAlike && grid->TakesColumnStyle(static_cast<ROWCOL>(row), GX_INVALID);
            }
            if (rowsWritten > 0)
                piece += "\r\n";
            bool first = true;
            std::size_t column = 0;
            for (std::size_t ci = 0; ci < b.colFirsts.size() && !cancelled; ++ci) {
                for (std::uint64_t col = b.colFirsts[ci]; col <= b.colLasts[ci]; ++col, ++column) {
                    if (!first) {
                        if (separator.size() == 1)
                            piece += separator[0];
                        else
                            piece += separator;
                    }
                    first = false;
                    const auto r = static_cast<ROWCOL>(row), c = static_cast<ROWCOL>(col);
                    AlikeColumn* alike = rowAlike && column < columns.size() ? &columns[column] : nullptr;
                    if (alike && !alike->known) {
                        alike->Learn(grid, c);
                        alike->control = grid->GetRegisteredControl(alike->style.GetControl());
                        const CGXControl* control = alike->control;
                        alike->valueAsText =
                            (!control || typeid(*control) == typeid(CGXEditControl) ||
                             typeid(*control) == typeid(CGXStatic)) &&
                            !(alike->style.Includes(GX_FORMAT) && alike->style.GetFormat() != 0);
                    }
                    const CGXStyle* cell = &own;
                    if (alike && alike->alike && (wholeRow || grid->TakesColumnStyle(r, c))) {
                        if (stored) {
                            cell = stored->StoredCellStyle(r, c);
                            if (!cell)
                                cell = &none;
                        } else {
                            own.Free();
                            grid->GetStyleRowCol(r, c, own, gxCopy, 0);
                        }
                        if ((cell->GetIncludeFlags() & ~(1u << GX_VALUE)) != 0)
                            alike = nullptr;
                    } else {
                        alike = nullptr;
                    }
                    if (alike && alike->valueAsText) {
                        const std::string& value = cell->Includes(GX_VALUE) ? cell->GetValue() : alike->value;
                        anyText = anyText || !value.empty();
                        AppendField(piece, value, escapes);
                    } else if (alike) {
                        CGXStyle& style = alike->WithValueOf(*cell);
                        if (!alike->control || !alike->control->GetControlText(text, r, c, nullptr, style))
                            text = style.GetValue();
                        anyText = anyText || !text.empty();
                        AppendField(piece, text, escapes);
                    } else {
                        text = GetCellCopyText(grid, r, c);
                        anyText = anyText || !text.empty();
                        AppendField(piece, text, escapes);
                    }
                    ++done;
                    if (done >= nextPercentAt) {
                        percent = total ? static_cast<int>(std::min<std::uint64_t>(100, done * 100 / total)) : 100;
                        nextPercentAt = percent >= 100 ? ~std::uint64_t{0} : (std::uint64_t(percent + 1) * total + 99) / 100;
                        op.SetPercentDone(percent);
                    }
                    bool cancel = false;
                    if (op.DoMessages(cancel)) {
                        // Other work ran: the styles may have changed, and the percentage shown.
                        for (AlikeColumn& known : columns)
                            known.known = false;
                        // ... and the grid's store may be another one.
                        data = grid->GetParam() && b.cols <= 64 ? grid->GetParam()->GetData() : nullptr;
                        stored = grid->ReadsStoredCellStyles() ? grid->GetData() : nullptr;
                        nextPercentAt = 0;
                        if (cancel) {
                            cancelled = true;
                            break;
                        }
                    }
                }
            }
            if (piece.size() >= kPiece) {
                file.Write(piece.data(), piece.size());
                piece.clear();
            }
            ++rowsWritten;
        }
    }
    if (!cancelled && (b.rows > 1 || b.cols > 1))
        piece += "\r\n";
    file.Write(piece.data(), piece.size());
    grid->m_nLastCopiedRows = static_cast<ROWCOL>(b.rows);
    grid->m_nLastCopiedCols = static_cast<ROWCOL>(b.cols);
    return !cancelled && anyText;
}

bool CGXGridTextDataExchangeImp::StorePastedCellText(CGXGridCore* grid, std::uint32_t row, std::uint32_t col,
                                                     const std::string& text, int flags,
                                                     const CGXStyle* style)
{
    return grid->SetControlTextRowCol(row, col, text, flags, style);
}

bool CGXGridTextDataExchangeImp::PasteTextFromBuffer(CGXGridCore* grid, const char* text, std::size_t length,
                                                     const CGXRange& range)
{
    CGXLongOperation op;
    op.SetStatusText(Text(20152));
    op.SetCanRollback(true);
    grid->TransferCurrentCell();
    grid->BeginTrans(Text(20154));
    CGXGridParam* param = grid->GetParam();
    const bool oldLock = param ? param->m_bLockUpdate : false;
    if (param)
        param->m_bLockUpdate = true;

    const FieldEnds isEnd(grid->m_sPasteSeparators);
    const std::uint32_t flags = grid->m_nClipboardFlags;
    const bool escapes = (flags & 0x1000) != 0;
    ROWCOL row = range.top, col = range.left, widest = range.left, lastRow = range.top;
    // The rows the grid had, and the last row a field reached: rows added for lines that the paste
    // did not reach are given back when it stops early.
    const ROWCOL rowsBefore = grid->GetRowCount();
    ROWCOL reached = 0;
    bool grown = false;
    // lineStart: the field begins a line after a line end (the first field is always stored).
    bool ok = true, cancelled = false, lineStart = false;
    std::string refusal, field;
    std::size_t pos = 0;
    CGXStyle* style = grid->CreateStyle();
    // A cell of a row without a style of its own, whose own style holds at most a value, composes as
    // its column does with its own value (CGXGridCore::ComposeColumnStyle): the columns' compositions
    // are kept while the paste runs, where the grid and its store read stored styles as stored.
    const CGXData* stored = grid->ReadsStoredCellStyles() ? grid->GetData() : nullptr;
    std::vector<AlikeColumn> columns;
    const CGXStyle none;
    CGXStyle rowStyle;
    ROWCOL rowRead = GX_INVALID; // the row whose own style was last read
    bool rowAlike = false, wholeRow = false;
    // The composed style of the cell at R, C: its column's, or STYLE composed whole.
    auto compose = [&](ROWCOL r, ROWCOL c) -> const CGXStyle* {
        const std::uint64_t column = std::uint64_t{c} - range.left;
        if (stored && column < kAlikeColumns) {
            if (rowRead != r) {
                rowRead = r;
                rowStyle.Free();
                grid->GetStyleRowCol(r, 0, rowStyle, gxCopy, -1);
                rowAlike = rowStyle.GetIncludeFlags() == 0;
                wholeRow = rowAlike && grid->TakesColumnStyle(r, GX_INVALID);
            }
            if (rowAlike && (wholeRow || grid->TakesColumnStyle(r, c))) {
                if (columns.size() <= column)
                    columns.resize(static_cast<std::size_t>(column) + 1);
                AlikeColumn& alike = columns[static_cast<std::size_t>(column)];
                if (!alike.known)
                    alike.Learn(grid, c);
                const CGXStyle* cell = stored->StoredCellStyle(r, c);
                if (!cell)
                    cell = &none;
                if (alike.alike && (cell->GetIncludeFlags() & ~(1u << GX_VALUE)) == 0)
                    return &alike.WithValueOf(*cell);
            }
        }
        style->Free();
        grid->ComposeStyleRowCol(r, c, style, true);
        return style;
    };
    // What the grid holds may have changed: every composition is taken again.
    auto forget = [&] {
        for (AlikeColumn& known : columns)
            known.known = false;
        rowRead = GX_INVALID;
        stored = grid->ReadsStoredCellStyles() ? grid->GetData() : nullptr;
    };
    try {
        while (ok && !cancelled) {
            const std::size_t begin = pos;
            while (pos < length && !isEnd(text[pos]))
                ++pos;
            const bool atEnd = pos >= length || text[pos] == '\0';
            if (atEnd && lineStart && pos == begin)
                break; // a line end followed by the end of the text
            if (row > grid->GetRowCount()) {
                if (flags & 0x200)
                    break;
                // Grown once for every line still to come; where the grid refuses that, to this row.
                const std::uint64_t want =
                    std::min<std::uint64_t>(std::uint64_t(row) + LinesFrom(text, pos, length), 0xFFFFFFFEu);
                const bool all = want > row && grid->SetRowCount(static_cast<ROWCOL>(want), GX_UPDATENOW) &&
                                 row <= grid->GetRowCount();
                if (!all && (!grid->SetRowCount(row, GX_UPDATENOW) || row > grid->GetRowCount()))
                    break;
                grown = true;
                forget();
            }
            reached = row;
            ROWCOL cols = grid->GetColCount();
            if (col > cols && !(flags & 0x400)) {
                grid->SetColCount(col, GX_UPDATENOW);
                forget();
                cols = grid->GetColCount();
            }
            if (col <= cols) {
                const CGXStyle* composed = compose(row, col);
                FieldText(text + begin, pos - begin, escapes, field);
                if (!StorePastedCellText(grid, row, col, field, GX_INVALIDATE, composed)) {
                    // A refusal stops the paste; the user is told where once the cells are shown.
                    ok = false;
                    refusal = RefusedPasteMessage(row, col, field);
                    break;
                }
                widest = std::max(widest, col);
                lastRow = row;
            }
            if (atEnd)
                break;
            const char end = text[pos++];
            lineStart = end == '\r' || end == '\n';
            if (lineStart) {
                if (end == '\r' && pos < length && text[pos] == '\n')
                    ++pos;
                if (row == 0xFFFFFFFEu)
                    break;
                ++row;
                col = range.left;
            } else {
                if (col == 0xFFFFFFFEu)
                    break;
                ++col;
            }
            // The percentage is worked out only when the status is due.
            if (!op.StatusDue())
                continue;
            op.SetPercentDone(
                length ? static_cast<int>(std::min<std::uint64_t>(100, std::uint64_t{pos} * 100 / length))
                       : 100);
            bool cancel = false;
            if (op.DoMessages(cancel)) {
                // Other work ran meanwhile.
                forget();
                cancelled = cancel;
            }
        }
    } catch (...) {
        grid->RecycleStyle(style);
        if (param)
            param->m_bLockUpdate = oldLock;
        grid->Rollback();
        throw;
    }
    grid->RecycleStyle(style);
    if (cancelled && op.GetRollbackConfirmedState()) {
        grid->Rollback();
    } else {
        // The grid keeps the rows up to the last one reached, as if each line had added its own.
        const ROWCOL keep = std::max(rowsBefore, reached);
        if (grown && grid->GetRowCount() > keep)
            grid->SetRowCount(keep, GX_UPDATENOW);
        grid->CommitTrans();
    }
    if (param)
        param->m_bLockUpdate = oldLock;
    grid->RedrawRowCol(range.top, range.left, std::max(lastRow, range.top), widest, GX_UPDATENOW);
    // The other views of the grid follow through the recalculation's hint.
    grid->Recalc(true, false, true);
    if (!refusal.empty() && grid->GridWnd())
        grid->GridWnd()->ShowMessage(refusal);
    return ok && !cancelled;
}

bool CGXGridTextDataExchangeImp::MeasureTextBlock(CGXGridCore* grid, const char* text, std::size_t length,
                                                  std::uint32_t& rows, std::uint32_t& cols)
{
    const FieldEnds isEnd(grid->m_sPasteSeparators);
    std::uint64_t lines = 0, fields = 1, widest = 1;
    bool separatorInLine = false, textAfterSeparator = false;
    std::size_t i = 0;
    for (; i < length && text[i] != '\0'; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < length && text[i + 1] == '\n')
                ++i;
            ++lines;
            widest = std::max(widest, fields);
            fields = 1;
            separatorInLine = textAfterSeparator = false;
        } else if (isEnd(c)) {
            ++fields;
            separatorInLine = true;
            textAfterSeparator = false;
        } else {
            textAfterSeparator = true;
        }
    }
    // A last line without a line end counts when it holds a separator or, when a NUL ended the text,
    // text after its last separator.
    const bool endedAtNul = i < length;
    if (separatorInLine || (endedAtNul && textAfterSeparator)) {
        ++lines;
        widest = std::max(widest, fields);
    }
    rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(lines, 0xFFFFFFFEu));
    cols = static_cast<std::uint32_t>(std::min<std::uint64_t>(widest, 0xFFFFFFFEu));
    return true;
}

// ---- styles ----------------------------------------------------------------------------------------

bool CGXGridStyleDataExchangeImp::GetCellCopyStyle(CGXGridCore* grid, std::uint32_t row, std::uint32_t col,
                                                   CGXStyle& style, bool composed)
{
    if (!composed)
        return grid->GetStyleRowCol(row, col, style, gxCopy, 0);
    grid->ComposeStyleRowCol(row, col, &style, true);
    return true;
}

bool CGXGridStyleDataExchangeImp::WriteRangeStyles(CGXGridCore* grid, Archive& ar, const CGXRangeList& list,
                                                   unsigned flags)
{
    const GXBlockIntervals b = GXCollectIntervals(grid, list);
    CGXLongOperation op;
    op.SetStatusText(Text(20148));
    CGXGridParam* param = grid->GetParam();
    GXArchiveStylesMapScope scope(ar, param ? param->GetStylesMap() : nullptr);
    try {
        if (b.rows > kGXStyleBlockMaxRows || b.cols > kGXStyleBlockMaxCols || b.rows * b.cols >= kGXStyleBlockCells)
            throw platform::MemoryException();
        ar << static_cast<std::uint32_t>(b.rows) << static_cast<std::uint32_t>(b.cols);
        const std::uint64_t total = b.rows * b.cols;
        CGXStyleBlockArray array;
        array.m_styles.reserve(static_cast<std::size_t>(total));
        bool cancelled = false;
        for (std::size_t ri = 0; ri < b.rowFirsts.size() && !cancelled; ++ri)
            for (std::uint64_t row = b.rowFirsts[ri]; row <= b.rowLasts[ri] && !cancelled; ++row)
                for (std::size_t ci = 0; ci < b.colFirsts.size() && !cancelled; ++ci)
                    for (std::uint64_t col = b.colFirsts[ci]; col <= b.colLasts[ci]; ++col) {
                        auto style = std::make_unique<CGXStyle>();
                        if (!GetCellCopyStyle(grid, static_cast<ROWCOL>(row), static_cast<ROWCOL>(col),
                                              *style, (flags & 1) != 0))
                            style.reset();
                        array.m_styles.push_back(std::move(style));
                        if (Cancelled(op, array.m_styles.size(), total)) {
                            cancelled = true;
                            break;
                        }
                    }
        if (!cancelled)
            ar.WriteObject(&array);
        grid->m_nLastCopiedRows = static_cast<ROWCOL>(b.rows);
        grid->m_nLastCopiedCols = static_cast<ROWCOL>(b.cols);
        return !cancelled;
    } catch (const platform::MemoryException&) {
    } catch (const std::bad_alloc&) {
    }
    GXShowGridMessage(20149);
    return false;
}

bool CGXGridStyleDataExchangeImp::ReadPastedStyles(CGXGridCore* grid, Archive& ar, const CGXRange& range,
                                                   bool skipSizeCheck)
{
    CGXGridParam* param = grid->GetParam();
    GXArchiveStylesMapScope scope(ar, param ? param->GetStylesMap() : nullptr);
    std::uint32_t rows = 0, cols = 0;
    ar >> rows >> cols;
    // Data from another process: its size is checked before anything is allocated for it.
    if (rows > kGXStyleBlockMaxRows || cols > kGXStyleBlockMaxCols ||
        std::uint64_t(rows) * cols >= kGXStyleBlockCells)
        throw ArchiveException(ArchiveException::genericException);
    if (rows == 0 || cols == 0)
        return false;
    ar.CheckCount(std::uint64_t(rows) * cols, 2);
    CGXRange block(range.top, range.left, range.top + rows - 1, range.left + cols - 1);
    if (std::uint64_t(range.top) + rows - 1 > 0xFFFFFFFEu || std::uint64_t(range.left) + cols - 1 > 0xFFFFFFFEu)
        return false;
    const bool sameSize = range.bottom == block.bottom && range.right == block.right;
    if (!skipSizeCheck && !sameSize && !grid->OnPasteDiffRange())
        return false;

    // Every entry is a style or null, exactly one a cell.
    CGXStyleBlockArray array;
    std::uint32_t schema = 0;
    ar.ReadClass(ARCHIVE_CLASS(CGXStyleBlockArray), &schema);
    ar.MapObject(&array);
    array.Load(ar, std::uint64_t(rows) * cols);

    grid->BeginTrans(Text(20154));
    CGXLongOperation op;
    op.SetStatusText(Text(20152));
    op.SetCanRollback(true);
    grid->TransferCurrentCell();
    bool stored = false;
    try {
        const std::uint32_t flags = grid->m_nClipboardFlags;
        if (block.bottom > grid->GetRowCount() &&
            ((flags & 0x200) || !grid->SetRowCount(block.bottom, GX_UPDATENOW) || block.bottom > grid->GetRowCount()))
            block.bottom = grid->GetRowCount();
        if (block.right > grid->GetColCount() &&
            ((flags & 0x400) || !grid->SetColCount(block.right, GX_UPDATENOW) || block.right > grid->GetColCount())) {
            block.right = grid->GetColCount();
            if (block.right >= block.left) {
                // Only the entries of the columns that exist, row by row.
                const std::uint32_t keep = block.right - block.left + 1;
                std::vector<std::unique_ptr<CGXStyle>> narrowed;
                for (std::uint32_t r = 0; r < rows; ++r)
                    for (std::uint32_t c = 0; c < keep; ++c)
                        narrowed.push_back(std::move(array.m_styles[std::size_t(r) * cols + c]));
                array.m_styles = std::move(narrowed);
            }
        }
        if (block.top <= block.bottom && block.left <= block.right)
            stored = grid->SetStyleRange(block, nullptr, gxCopy, grid->m_nStylePasteKind, &array.m_styles, GX_UPDATENOW, 0);
    } catch (...) {
        grid->Rollback(); // nothing stays of a paste that failed
        throw;
    }
    bool cancelled = false;
    op.DoMessages(cancelled);
    if (!stored || (cancelled && op.GetRollbackConfirmedState())) {
        grid->Rollback();
        return false;
    }
    grid->CommitTrans();
    return true;
}
