// The worksheet look of the selection: a thick frame around the newest selected range with a small
// handle at one corner, and the fill gesture that drags the handle to repeat the block into the
// cells it covers (or to clear the cells given up when it goes back into the block).
#pragma once

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_range.h"

class CGXGridExcelLikeFrameImp : public CGXAbstractGridExcelLikeFrameImp {
public:
    // Paints the frame into a paint of the grid (clip: the part painted).
    void DrawFramePiece(CGXGridCore* grid, platform::DrawingContext& dc, const GXRect& clip,
                        const CGXRange& range, unsigned flags) override;
    void DrawSelectionFrame(CGXGridCore* grid, platform::DrawingContext* dc, unsigned flags) override;
    // Follows the newest selected range (the current cell when nothing is selected): repaints where
    // the frame was and where it goes.
    void UpdateSelectionFrame(CGXGridCore* grid, platform::DrawingContext* dc, unsigned flags) override;
    void RedrawSelectionFrame(CGXGridCore* grid, platform::DrawingContext* dc, unsigned flags) override;
    bool LockSelectionFrame(CGXGridCore* grid, bool lock, bool redraw) override;

    bool IsShown() const { return m_bShown; }
    const CGXRange& FrameRange() const { return m_range; }
    // 0 bottom-right, 2 bottom-left, 7 top-right.
    int HandleCode() const { return m_nCode; }
    // The frame's rectangle on the screen (empty when it is not shown).
    GXRect FrameRect(CGXGridCore* grid) const;

private:
    void InvalidateFrame(CGXGridCore* grid, const GXRect& rect);
    // Takes the newest selected range (the current cell when nothing is selected).
    void Follow(CGXGridCore* grid);

    CGXRange m_range;
    int m_nCode = 0;
    bool m_bShown = false, m_bLocked = false;
    // Unlocking frames the first selected range; it stays framed until the selection changes (its
    // number of ranges, its first or its newest range).
    bool m_bKeepFirst = false;
    int m_nKeptCount = 0;
    CGXRange m_keptHead, m_keptTail;
    GXRect m_lastRect;
};

class CGXGridExcelLikeFillImp : public CGXAbstractGridExcelLikeFillImp {
public:
    bool StartFill(CGXGridCore* grid, const platform::Point& point, unsigned flags, int hit, ROWCOL row,
                   ROWCOL col) override;
    bool OnFillMouseMove(CGXGridCore* grid, const platform::Point& point, ROWCOL row, ROWCOL col) override;
    void EndFill(CGXGridCore* grid, const platform::Point& point) override;
    void EraseFillFrame(CGXGridCore* grid) override;
    // The dotted frame of a target: an invalid range only erases it.
    void DrawFillFrame(CGXGridCore* grid, const CGXRange& range, bool eraseOld, bool draw) override;
    void FillCells(CGXGridCore* grid, const CGXRange& source, const CGXRange& target) override;
    void SelectFilledRange(CGXGridCore* grid, const CGXRange& range) override;

    const CGXRange& Source() const { return m_source; }
    const CGXRange& Target() const { return m_target; }

private:
    CGXRange m_source;
    CGXRange m_target;
};
