// The grid of the grid-demo program, its tests and benchmarks: generated values ("%.1f" of a
// seeded sequence) supplied by a GetStyleRowCol override; what was stored over them wins.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/ui/gx_grid_wnd.h"

class CDemoGrid : public CGXGridWnd {
public:
    using CGXGridWnd::CGXGridWnd;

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
            style.SetValue(ValueAt(row, col));
        return true;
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
        SetColWidth(0, 0, std::max(GetColWidth(0), (digits + 2) * GetColUnit()), nullptr, 0);
        UpdateScrollbars(true, true);
        // Laying the grid out is not an action the user undoes.
        GetParam()->EmptyUndoList();
        GetParam()->EmptyRedoList();
    }
};
