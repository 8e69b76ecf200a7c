// The grid of the grid-demo program, its tests and benchmarks: generated values ("%.1f" of a
// seeded sequence) supplied by a GetStyleRowCol override; what was stored over them wins.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "grid/engine/gx_grid_param.h"
#include "grid/features/gx_long_operation.h"
#include "platform/clock.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/ui/gx_grid_wnd.h"

class CDemoGrid : public CGXGridWnd {
public:
    using CGXGridWnd::CGXGridWnd;

    // Cells show "R<row>C<col>" in place of generated numbers.
    bool m_bLabels = false;

    // The generated value of a data cell.
    static std::string ValueAt(ROWCOL row, ROWCOL col)
    {
        std::uint64_t x = (static_cast<std::uint64_t>(row) << 32) ^ col ^ 0x9E3779B97F4A7C15ull;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(x % 2000) / 10.0);
        return text;
    }

    bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType, int kind) override
    {
        const bool stored = CGXGridWnd::GetStyleRowCol(row, col, style, modifyType, kind);
        if (kind < 0 || row == 0 || col == 0 || row > GetRowCount() || col > GetColCount())
            return stored;
        if (!style.Includes(GX_VALUE))
            style.SetValue(m_bLabels ? "R" + std::to_string(row) + "C" + std::to_string(col) : ValueAt(row, col));
        return true;
    }

    // Fills column 1 with the row numbers as one undoable block inside a long operation of about ms
    // milliseconds; a confirmed cancel stops it, with Retry undoing what was filled.
    void FillSlowly(unsigned long ms)
    {
        const ROWCOL rows = GetRowCount();
        const unsigned long pause = std::max(1ul, ms / std::max<ROWCOL>(1, rows));
        BeginTrans("Fill");
        CGXLongOperation op;
        op.SetStatusText("Filling column A");
        op.SetCanRollback(true);
        for (ROWCOL r = 1; r <= rows; ++r) {
            SetValueRange(CGXRange(r, 1, r, 1), std::to_string(r));
            platform::CurrentClock().Sleep(static_cast<std::uint32_t>(pause));
            op.SetPercentDone(static_cast<int>(std::uint64_t{r} * 100 / rows));
            bool cancelled = false;
            if (op.DoMessages(cancelled) && cancelled) {
                if (op.GetRollbackConfirmedState()) {
                    Rollback();
                    return;
                }
                break;
            }
        }
        CommitTrans();
    }

    // A grid of the given size, laid out in a window of the given size.
    void Setup(ROWCOL rows, ROWCOL cols, int width, int height)
    {
        resize(width, height);
        Initialize();
        SetRowCount(rows, 0);
        SetColCount(cols, 0);
        // The row header wide enough for the largest row number: a digit is narrower than a column
        // unit, and a unit on each side leaves the cell's margins.
        const int digits = static_cast<int>(std::to_string(rows).size());
        SetColWidth(0, 0, std::max(GetColWidth(0), (digits + 2) * GetColWidthUnit()), nullptr, 0);
        UpdateScrollbars(true, true);
        // Laying the grid out is not an action the user undoes.
        GetParam()->EmptyUndoList();
        GetParam()->EmptyRedoList();
    }
};
