// The grid window of the tabular views. It keeps no cell data: each data cell's text, colour and
// alignment come from the row object that the owning view (its CGridContext) hands out for the row,
// through a row map that orders the rows by the column whose header was clicked last. Editing,
// deleting, right clicks and double clicks are the row objects' to decide; clicks no cell takes go on
// to the parent view. Column headers are drawn by CZRGXHeader.
#pragma once

#include <string>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "views/grid_context.h"

class CZRGXGridWnd;

class CZRGXHeader : public CGXHeader {
public:
    explicit CZRGXHeader(CZRGXGridWnd* grid);
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;

private:
    CZRGXGridWnd* m_pGridWnd;
};

class CZRGXGridWnd : public CGXGridWnd {
public:
    static constexpr unsigned kHeaderControl = 52520;
    // The colour table of the row objects' colour indexes (0x00BBGGRR).
    static std::uint32_t ColorOfIndex(int index);

    explicit CZRGXGridWnd(CGridContext* context, QWidget* parent = nullptr);

    CGridContext* GetContext() const { return m_pContext; }
    // The row map's entry of a grid row (-1 for the header row and rows outside the map).
    int GetRowMapEntry(ROWCOL row) const;
    const std::vector<int>& GetRowMap() const { return m_rowMap; }
    ROWCOL GetGridRowCount() const { return GetRowCount(); }
    int GetSelectedColumn() const { return m_nSelectedColumn; }
    // A row's own height, not clipped to the height the grid has now (which may be none).
    int GetUnclippedRowHeight(ROWCOL row)
    {
        const bool clip = m_bClipRowHeight;
        m_bClipRowHeight = false;
        const int height = GetRowHeight(row);
        m_bClipRowHeight = clip;
        return height;
    }

    // ---- overrides of the engine ----
    void OnGridInitialUpdate() override;
    bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType = 0, int kind = 0) override;
    bool SetRowCount(ROWCOL count, int flags = GX_INVALIDATE) override;
    bool SetCurrentCell(ROWCOL row, ROWCOL col, int flags = GX_SCROLLINVIEW | GX_UPDATENOW) override;
    bool ProcessKeys(GXWindowHandle sender, unsigned message, unsigned key, unsigned repeat,
                     unsigned flags) override;
    bool OnValidateCell(ROWCOL row, ROWCOL col) override;
    bool OnStartEditing(ROWCOL row, ROWCOL col) override;
    bool OnLButtonClickedRowCol(ROWCOL row, ROWCOL col, unsigned flags, int x, int y) override;
    bool OnRButtonClickedRowCol(ROWCOL row, ROWCOL col, unsigned flags, int x, int y) override;
    bool OnLButtonDblClkRowCol(ROWCOL row, ROWCOL col, unsigned flags, int x, int y) override;

    // Fits row heights (columns widths) to the texts of the cells of a range.
    void ResizeRowHeightsToFit(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right);
    void ResizeColWidthsToFit(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right);

    // Beeps of refused texts so far (tests read them).
    int GetBeepCount() const { return m_nBeeps; }
    // The text the current cell had when its editing started (one for all grid windows).
    static std::string& StartText();

    // The window's mouse messages (public so that views and tests can send them).
    void OnRButtonUp(unsigned flags, QPoint point) override;
    void OnLButtonDblClk(unsigned flags, QPoint point) override;

protected:
    // The grid takes its mouse events: they do not go on to the parent as well.
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    // Sends the message on to the parent window with the point packed as (x | y << 16).
    void ForwardToParent(unsigned message, unsigned flags, QPoint point);
    CGridObject* RowObjectOf(ROWCOL row);
    int ColumnIdOf(ROWCOL col);

    CGridContext* m_pContext;
    std::vector<int> m_rowMap;
    int m_nSelectedColumn = -1;
    int m_nBeeps = 0;
};
