// A headless grid for the mouse gestures: a fake window that keeps every invalidated rectangle, the
// capture, the timers and the pointer, and helpers that press, move and release the left button at
// cells and boundaries.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "grid/engine/gx_drag_line_wnd.h"
#include "grid/engine/gx_grid_core.h"
#include "platform/cursor.h"
#include "platform/messages.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/features/gx_auto_scroll.h"
#include "grid/features/gx_cut_paste.h"
#include "grid/features/gx_drag_rows.h"
#include "grid/features/gx_hide_cells.h"
#include "grid/features/gx_resize_cells.h"
#include "grid/features/gx_sheet_frame.h"
#include "grid/features/gx_user_select.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace grid_test {

class MouseWindow : public FakeWindow {
public:
    std::vector<GXRect> dirty;
    std::set<unsigned> timers;
    int pointerX = 0, pointerY = 0;
    bool pointerKnown = false;
    std::set<int> keysDown;

    MouseWindow() { client = GXRect{0, 0, 600, 300}; }
    void Invalidate(const GXRect* rect, bool erase) override
    {
        FakeWindow::Invalidate(rect, erase);
        dirty.push_back(rect ? *rect : client);
    }
    bool SetTimer(unsigned id, int) override
    {
        timers.insert(id);
        return true;
    }
    void KillTimer(unsigned id) override { timers.erase(id); }
    bool GetCursorPos(int& x, int& y) const override
    {
        x = pointerX;
        y = pointerY;
        return pointerKnown;
    }
    bool IsKeyDown(int key) const override { return keysDown.count(key) != 0; }
    void SetCursor(const platform::Cursor& cursor) override { cursors.push_back(cursor); }
    std::vector<platform::Cursor> cursors;
    int updates = 0; // windows painted at once
    void UpdateWindow() override { ++updates; }
    // Mouse moves and key presses sent to the window reach the plug-ins, then the grid, as they do in
    // the grid's own window.
    CGXGridCore* grid = nullptr;
    std::intptr_t SendMessage(unsigned msg, std::uintptr_t wp, std::intptr_t lp) override
    {
        if (!grid || (msg != platform::WM_MOUSEMOVE && msg != platform::WM_KEYDOWN))
            return 0;
        std::intptr_t result = 0;
        if (grid->OnGridWindowProc(msg, wp, lp, result))
            return result;
        const auto low = static_cast<std::int16_t>(lp & 0xFFFF),
                   high = static_cast<std::int16_t>((lp >> 16) & 0xFFFF);
        if (msg == platform::WM_MOUSEMOVE)
            grid->OnGridMouseMove(static_cast<unsigned>(wp), low, high);
        else
            grid->OnGridKeyDown(static_cast<unsigned>(wp), static_cast<std::uint16_t>(low),
                                static_cast<std::uint16_t>(high));
        return 0;
    }
};

inline constexpr unsigned kLeft = 0x0001, kShift = 0x0004, kCtrl = 0x0008;

class MouseGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PinGridEnvironment();
        Build(std::make_unique<CGXGridCore>(&wnd));
    }
    // The grid under test (a derived grid may take the place of the plain one).
    void Build(std::unique_ptr<CGXGridCore> made)
    {
        grid = std::move(made);
        wnd.grid = grid.get();
        grid->InstallCommandFactory();
        GXInstallClipboardFeatures(*grid);
        grid->InstallHideCells();
        grid->InstallUserSelectRange();
        grid->InstallUserResizeCells();
        grid->InstallUserDragSelectRange();
        grid->OnGridInitialUpdate();
        Layout(20, 8);
    }
    void Layout(ROWCOL rows, ROWCOL cols)
    {
        grid->SetRowCount(rows, 0);
        grid->SetColCount(cols, 0);
        Param().EmptyUndoList();
        Param().EmptyRedoList();
    }
    CGXGridParam& Param() { return *grid->GetParam(); }
    CGXRangeList& Selection() { return Param().m_selRects; }
    GXRect Cell(ROWCOL row, ROWCOL col) { return grid->CalcRectFromRowColEx(row, col, row, col); }
    int MidX(ROWCOL col) { return (Cell(0, col).left + Cell(0, col).right) / 2; }
    int MidY(ROWCOL row) { return (Cell(row, 0).top + Cell(row, 0).bottom) / 2; }
    // Where the drag-line window shows its line (empty while there is none or it is hidden).
    GXRect DragLine() const
    {
        const CGXDragLineWnd* line = grid->m_pDragLineWnd.get();
        return line && line->IsWindowVisible() ? line->GetWindowRect() : GXRect{};
    }
    // Ctrl and Shift in the keys are held down, as the window reports them, until the next event.
    void Press(int x, int y, unsigned keys = 0)
    {
        Hold(keys);
        grid->OnGridLButtonDown(kLeft | keys, x, y);
    }
    void Move(int x, int y, unsigned keys = 0)
    {
        Hold(keys);
        grid->OnGridMouseMove(kLeft | keys, x, y);
    }
    void Release(int x, int y, unsigned keys = 0)
    {
        Hold(keys);
        grid->OnGridLButtonUp(keys, x, y);
    }
    void Hold(unsigned keys)
    {
        wnd.keysDown.clear();
        if (keys & kCtrl)
            wnd.keysDown.insert(platform::VK_CONTROL);
        if (keys & kShift)
            wnd.keysDown.insert(platform::VK_SHIFT);
    }
    void Click(int x, int y, unsigned keys = 0)
    {
        Press(x, y, keys);
        Release(x, y, keys);
    }
    void Drag(int x0, int y0, int x1, int y1, unsigned keys = 0)
    {
        Press(x0, y0, keys);
        Move((x0 + x1) / 2, (y0 + y1) / 2, keys);
        Move(x1, y1, keys);
        Release(x1, y1, keys);
    }
    // The selection as text: "c1,1-2,3", "r4-6", "k2-3", "t", in list order.
    std::string SelectionText()
    {
        std::string out;
        for (const CGXRange& r : Selection()) {
            if (!out.empty())
                out += ' ';
            if (r.IsTable())
                out += "t";
            else if (r.IsRows())
                out += "r" + std::to_string(r.top) + "-" + std::to_string(r.bottom);
            else if (r.IsCols())
                out += "k" + std::to_string(r.left) + "-" + std::to_string(r.right);
            else
                out += "c" + std::to_string(r.top) + "," + std::to_string(r.left) + "-" +
                       std::to_string(r.bottom) + "," + std::to_string(r.right);
        }
        return out;
    }

    MouseWindow wnd;
    std::unique_ptr<CGXGridCore> grid;
};

} // namespace grid_test
