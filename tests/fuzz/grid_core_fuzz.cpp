// Drives the headless grid core (a fake window of fixed size and font metrics) with operations
// taken from the bytes: counts, inserts, removals, frozen rows, sizes, scrolling (by rows, by key
// moves and by scroll-bar codes with any thumb position), batched updates, panes without frozen
// rows, and moves of the current cell. After every operation the current cell lies within the
// counts, the top row and left column are not above the frozen ones, and no scroll-bar value
// passes 32767.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"

namespace {

class FixedWindow : public CGXGridWindow {
public:
    GXRect GetClientRect() const override { return {0, 0, 640, 400}; }
    void Invalidate(const GXRect*, bool) override {}
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int bar, int lo, int hi, int) override
    {
        if (hi > 32767 || lo > 32767)
            std::abort();
        m_min[bar & 1] = lo;
        m_max[bar & 1] = hi;
    }
    int SetScrollPos(int bar, int pos) override
    {
        if (pos > 32767)
            std::abort();
        return std::exchange(m_pos[bar & 1], pos);
    }
    int GetScrollPos(int bar) const override { return m_pos[bar & 1]; }
    void GetScrollRange(int bar, int& lo, int& hi) const override
    {
        lo = m_min[bar & 1];
        hi = m_max[bar & 1];
    }
    void ShowScrollBar(int, bool) override {}
    bool IsKeyDown(int vk) const override { return (m_keys >> (vk - 0x10)) & 1; }
    unsigned m_keys = 0; // shift, control, alt
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& metrics) const override
    {
        metrics = {15, 7, true};
        return true;
    }

private:
    int m_pos[2] = {0, 0}, m_min[2] = {0, 0}, m_max[2] = {0, 0};
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    std::uint32_t Next(std::uint32_t limit)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 3 && m_pos < m_size; ++i)
            v = v << 8 | m_data[m_pos++];
        return limit ? v % limit : v;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// The core with its stored current cell in view (GetCurrentCell would drop one beyond the counts).
class FuzzGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    bool StoredCurrentCell(ROWCOL& row, ROWCOL& col) const
    {
        row = m_nCurrentRow;
        col = m_nCurrentCol;
        return m_bCurrentCell;
    }
};

void Check(FuzzGrid& grid)
{
    ROWCOL row = 0, col = 0;
    if (grid.StoredCurrentCell(row, col) && (row > grid.GetRowCount() || col > grid.GetColCount()))
        std::abort();
    if (grid.GetTopRow() < grid.GetFrozenRows() + 1 || grid.GetLeftCol() < grid.GetFrozenCols() + 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The grid library's start-up, as the program's (no control factory).
    static const bool started = (GXInitLibrary(nullptr), true);
    (void)started;
    FixedWindow window;
    FuzzGrid grid(&window);
    grid.OnGridInitialUpdate();
    grid.SetScrollBarMode(GX_SB_BOTH, 1, true);
    CGXGridParam* param = grid.GetParam();
    grid.RegisterControl(52512, new CGXEditControl(&grid, 52512), true);
    Reader in(data, size);
    for (int ops = 0; in.More() && ops < 64; ++ops) {
        const ROWCOL rows = grid.GetRowCount(), cols = grid.GetColCount();
        switch (in.Next(0) % 25) {
        case 0:
            grid.SetRowCount(in.Next(200000));
            break;
        case 1:
            grid.SetColCount(in.Next(300));
            break;
        case 2:
            grid.InsertRows(in.Next(rows + 2), in.Next(1000));
            break;
        case 3:
            grid.RemoveRows(in.Next(rows + 2), in.Next(rows + 2));
            break;
        case 4:
            grid.InsertCols(in.Next(cols + 2), in.Next(50));
            break;
        case 5:
            grid.RemoveCols(in.Next(cols + 2), in.Next(cols + 2));
            break;
        case 6:
            grid.SetFrozenRows(in.Next(std::min<ROWCOL>(rows, 60) + 2), in.Next(3));
            break;
        case 7:
            grid.SetFrozenCols(in.Next(std::min<ROWCOL>(cols, 60) + 2), in.Next(3));
            break;
        case 8:
            grid.SetRowHeight(in.Next(rows + 2), in.Next(rows + 2), static_cast<int>(in.Next(600)) - 1);
            break;
        case 9:
            grid.SetTopRow(in.Next(0), static_cast<int>(in.Next(8)));
            break;
        case 10:
            grid.SetCurrentCell(in.Next(rows + 2), in.Next(cols + 2), static_cast<int>(in.Next(16)));
            break;
        case 11:
            grid.MoveCurrentCell(static_cast<int>(in.Next(14)), in.Next(50));
            break;
        case 12:
            grid.ScrollGrid(static_cast<int>(in.Next(4)) + 1, in.Next(100000));
            break;
        case 13:
            grid.ScrollCellInView(in.Next(rows + 2), in.Next(cols + 2));
            break;
        case 14: {
            // A key of the grid's table (or any other), with modifiers.
            static const unsigned keys[] = {8, 9, 13, 27, 33, 34, 35, 36, 37, 38, 39, 40, 45, 46, 113, 65};
            window.m_keys = in.Next(8);
            grid.ProcessKeys(grid.GridWnd()->GetHandle(), GX_WM_KEYDOWN, keys[in.Next(16)], in.Next(4), 0);
            break;
        }
        case 15: {
            // A character of the grid window, or a byte of one from a cell's editor.
            static const int editorWindow = 0;
            const GXWindowHandle sender = in.Next(2) ? grid.GridWnd()->GetHandle() : &editorWindow;
            grid.ProcessKeys(sender, GX_WM_CHAR, in.Next(256), 1, 0);
            break;
        }
        case 16:
            grid.OnGridLButtonDown(0, static_cast<int>(in.Next(700)) - 30,
                                   static_cast<int>(in.Next(460)) - 30);
            break;
        case 18:
            grid.DoScroll(static_cast<int>(in.Next(6)), in.Next(0));
            break;
        case 19:
            grid.ScrollForMove(static_cast<int>(in.Next(5)), in.Next(100000));
            break;
        case 20:
            // Scroll-bar codes with any thumb position, in any mode of the bars.
            grid.SetScrollBarMode(GX_SB_BOTH, static_cast<int>(in.Next(16)), in.Next(2) != 0);
            grid.UpdateScrollbars(in.Next(2) != 0, in.Next(2) != 0);
            if (in.Next(2))
                grid.OnGridVScroll(in.Next(9), static_cast<int>(in.Next(70000)) - 100);
            else
                grid.OnGridHScroll(in.Next(9), static_cast<int>(in.Next(70000)) - 100);
            break;
        case 21:
            // Batched changes: the top row is set and rows are inserted and removed under the lock.
            param->m_bLockUpdate = true;
            grid.SetTopRow(in.Next(0), GX_INVALIDATE);
            grid.SetLeftCol(in.Next(0), GX_INVALIDATE);
            grid.InsertRows(in.Next(rows + 2), in.Next(100));
            param->m_bLockUpdate = false;
            break;
        case 22:
            grid.ShowFrozenRowsCols(in.Next(2) != 0, in.Next(2) != 0);
            break;
        case 23:
            grid.HideCurrentCell();
            grid.TransferCurrentCell(in.Next(2) != 0);
            break;
        case 24:
            param->m_bMoveLimit = in.Next(2) != 0;
            grid.MoveCurrentCellEx(static_cast<int>(in.Next(14)), in.Next(2000));
            break;
        default:
            if (in.Next(2))
                grid.OnGridMouseMove(0, static_cast<int>(in.Next(2000)) - 500,
                                     static_cast<int>(in.Next(2000)) - 500);
            else if (in.Next(2))
                grid.OnGridRButtonDown(0, 5, 5);
            else
                grid.OnGridLButtonUp(0, static_cast<int>(in.Next(700)), static_cast<int>(in.Next(460)));
            if (grid.IsTracking() &&
                (grid.GetTrackRow() > grid.GetRowCount() || grid.GetTrackCol() > grid.GetColCount()))
                std::abort();
            break;
        }
        Check(grid);
    }
    return 0;
}
