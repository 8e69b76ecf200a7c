// The two graphs of the surface frame, drawn through the drawing context: the segment map (cells by
// row and column with their corner texts, open and excluded marks, cursor and selection) and the
// surface spectrum (bars of the first quantity, a level line of the second, the excluded-band
// hatching and the band status strip). Both keep the geometry of their last drawing for hit tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graph/display_settings.h"
#include "graph/graph_spectrum.h"
#include "platform/drawing_context.h"
#include "surface/surface_map.h"
#include "surface/surface_views_model.h"

// The segment map graph: the history graph's window, selection and scroll machinery over cells, where
// the history's index is a cell index, its data range the column range, and a row range with a
// vertical scroll bar of its own is added. The view points it at its map's cells and gives it the
// column and row range.
class CGraphSurface : public CGraphHistory {
    DECLARE_ARCHIVE_SERIAL(CGraphSurface)
public:
    // Margins: left 40, top 14 + frame, right 26, bottom 20.
    static constexpr int kMarginLeft = 40, kMarginTop = kDialogFrame + 14, kMarginRight = 26,
                         kMarginBottom = 20;

    // Empty (for loading).
    CGraphSurface();
    // Margins 40, 34, 26, 20; one visible column and row; not selecting.
    explicit CGraphSurface(CDisplayDoc* doc);

    // ---- overrides ----
    std::unique_ptr<CGraph> CreateGraph(CDisplayDoc* doc) const override;
    // The cells with their texts and marks and, on paper, the legend.
    void Draw(platform::DrawingContext& dc, const platform::Rect& rect) override;
    // Background, cell size, axes, grid points and title (on paper the frame and the read-out).
    void FillBackground(platform::DrawingContext& dc, const platform::Rect& rect) override;
    // The inverted selection rectangle and the cursor frame.
    void DrawSelectionAndCursor(platform::DrawingContext& dc, const platform::Rect& rect,
                                bool compute) override;
    // The anchor becomes the cell under the press (-1 none); not selecting.
    void OnLButtonDown(std::uint32_t flags, int x, int y, const platform::Rect& client) override;
    // Ends a selection; true when one was being made.
    bool OnLButtonUp(std::uint32_t flags, int x, int y, const platform::Rect& client) override;
    void GetName(std::string& name) const override { name = "Surface"; }
    int HitTest(int x, int y, const platform::Rect& client) const override;
    // Pressed: starts (or extends) a keyboard selection at the cursor cell. Released: ends it.
    void OnShiftKey(bool down) override;
    void ZoomToSelection() override;
    // "Row: r Column: c" and each item's text of the cursor cell ("Cursor:" without one).
    void GetReadOutText(std::string& out) override;
    // A held drag: two pixels from the press start the selection; its end follows the pointer.
    void OnMouseMove(int x, int y, const platform::Rect& client) override;
    void Unzoom() override;
    void OnUpdateUnzoom(platform::CmdUI* ui) override;
    // Halves the window around the cursor cell.
    void ZoomIn() override;
    void OnUpdateZoomIn(platform::CmdUI* ui) override;
    // Doubles the window around its middle.
    void ZoomOut() override;
    // Moves the columns' window by a scroll code (thumb positions in steps of the axis' scale).
    void OnHScroll(int code, int position, platform::ScrollBar* bar) override;

    // ---- operations added here, in their order ----
    // The column range (the history's data range) and the row range.
    virtual void SetGridRange(std::int32_t firstColumn, std::int32_t lastColumn, std::int32_t firstRow,
                              std::int32_t lastRow);
    // A scroll bar of the window: hidden while the window shows the whole axis. Positions count in
    // steps of the axis' scale (the largest key / 32768 + 1), so that they stay within 32768; the
    // columns' position is the first visible column, the rows' counts down from the top row.
    // page is the share of the axis the window shows; pageStep what a page click moves.
    struct ScrollBarState {
        bool shown = false;
        int minimum = 0, maximum = 0, page = 1, line = 1, position = 0, pageStep = 1;
    };
    // The states of both bars for the window as it is now (the view applies them to its bars).
    virtual void SetupScrollBars(ScrollBarState& horizontal, ScrollBarState& vertical) const;
    // Moves the window so that the cell is visible; whether it moved.
    virtual bool EnsureCursorVisible(std::int32_t cell);
    // The cell a key walks to from the cursor cell (VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME,
    // VK_END), -1 for none.
    virtual std::int32_t OnKeyDown(unsigned key);
    // Moves the rows' window by a scroll code (reversed: line up moves up).
    virtual void OnVScroll(int code, int position, platform::ScrollBar* bar);

    // ---- cells ----
    // The first cell at the column and row, -1 for none.
    std::int32_t FindCell(std::int32_t column, std::int32_t row) const;
    // The cell under a point of the last drawing, -1 for none.
    std::int32_t CellFromPoint(int x, int y) const;
    void SetAxisTitles(const std::string& screen, const std::string& print);
    // The cells the graph shows (not owned).
    void SetCells(const CSurfaceMap* map) { m_pMap = map; }
    const CSurfaceMap* GetCells() const { return m_pMap; }
    // The rectangle of a cell of the last drawing (empty when not visible).
    platform::Rect CellRect(std::int32_t cell) const;
    ScrollBarState ColumnBar() const;
    ScrollBarState RowBar() const;
    std::int32_t GetFirstRow() const { return m_nFirstRowKey; }
    std::int32_t GetLastRow() const { return m_nLastRowKey; }
    // The cursor cell (the map's selected cell), -1 for none.
    std::int32_t GetCursorCell() const;
    void SetAnchor(std::int32_t cell) { m_nAnchor = m_nSelEnd = cell; }
    // Puts back the plot, the cell size and the selection of a drawing before a picture was drawn.
    void RestoreLayout(const platform::Rect& plot, const SurfaceCellLayout& cell, std::int32_t anchor,
                       std::int32_t end, bool selecting)
    {
        m_plot = plot;
        m_cell = cell;
        m_nAnchor = anchor;
        m_nSelEnd = end;
        m_bSelecting = selecting ? 1 : 0;
    }

    // The visible window: first column and row (keys) and their counts.
    std::int32_t m_nFirstCol = 0, m_nColCount = 1, m_nFirstRow = 0, m_nRowCount = 1;
    // The screen title and the print title (empty: the screen title).
    std::string m_strTitle, m_strPrintTitle;
    bool m_bGrid = true;
    bool m_bPrinting = false;
    // Black texts and marks (a report printed without colours).
    bool m_bMonochrome = false;
    platform::COLORREF m_cursorColor = platform::RGB(255, 0, 0);
    SurfaceCellLayout m_cell;

private:
    // The plot, the character width, the line height and the cell size for the target.
    void Layout(platform::DrawingContext& dc, const platform::Rect& target);

    const CSurfaceMap* m_pMap = nullptr;
    std::int32_t m_nFirstRowKey = 0, m_nLastRowKey = 0;
};

class CInstrumentData;

// The surface spectrum graph: the spectrum graph's band axis, labels, grid lines, hit test, name and
// cursor, with bars of the first data set, a level line of the second, the hatching of excluded bands
// and the band status strip above the plot. The view fills the status words (one per band) and the
// measurement reference; the data are its display document's.
class CGraphSurfaceSpectrum : public CGraphSpectrum {
    DECLARE_ARCHIVE_SERIAL(CGraphSurfaceSpectrum)
public:
    // The status strip from 13 + frame to 35 + frame (on screen).
    static constexpr int kStripTop = kDialogFrame + 13, kStripBottom = kDialogFrame + 35;

    // No status words (for loading).
    CGraphSurfaceSpectrum() = default;
    // Margins 40, SM_CYDLGFRAME + 49, 26, 20.
    explicit CGraphSurfaceSpectrum(CDisplayDoc* doc);

    std::unique_ptr<CGraph> CreateGraph(CDisplayDoc* doc) const override;
    // Bars of the first data set, the level line of the second and, on paper, the data sets' legend.
    void Draw(platform::DrawingContext& dc, const platform::Rect& rect) override;
    // Background, frame, bar inset, axes and titles, then the markers.
    void FillBackground(platform::DrawingContext& dc, const platform::Rect& rect) override;
    // The excluded bands' hatching and the status strip with its legend.
    void DrawMarkers(platform::DrawingContext& dc, const platform::Rect& rect) override;
    // The cursor band, its status letters and each data set's level there.
    void GetReadOutText(std::string& out) override;

    // The status words, one per band index.
    std::vector<std::uint32_t> m_status;
    // The measurement whose kind 3 names bit 0x4 "Convergence" (not owned), or none.
    const CInstrumentData* m_pMeasurement = nullptr;
    std::int32_t m_nStripTop = kStripTop, m_nStripBottom = kStripBottom;
    // The bar inset of the last drawing.
    std::int32_t m_nInset = 0;

    // The status kinds present in the words of bands first to last (bits 0x1, 0x2, 0x4, 0x8, 0x800 in
    // this order).
    static std::vector<std::uint32_t> PresentKinds(const std::vector<std::uint32_t>& words,
                                                   std::int32_t first, std::int32_t last);
    static std::vector<std::uint32_t> PresentKinds(const SurfaceSpectrumData& data);

    // The main cursor's band (-1 without data).
    std::int32_t GetCursorBar() const;
    // The band under x of the last drawing, -1 for none.
    std::int32_t BarFromPoint(int x);

    // The view's window over the bars (zoom): first and last bar, -1 for all, kept within the bars of
    // the data.
    std::int32_t m_nFirstBar = -1, m_nLastBar = -1;
    std::int32_t VisibleFirst(const SurfaceSpectrumData& data) const;
    std::int32_t VisibleCount(const SurfaceSpectrumData& data) const;
    // Zoom: the window becomes the bars first to last; in halves the window around the cursor bar,
    // out doubles it around its middle; unzoom shows every bar.
    void ZoomWindowTo(const SurfaceSpectrumData& data, std::int32_t first, std::int32_t last);
    void ZoomWindowIn(const SurfaceSpectrumData& data);
    void ZoomWindowOut(const SurfaceSpectrumData& data);
    void UnzoomWindow() { m_nFirstBar = m_nLastBar = -1; }
    bool IsZoomed(const SurfaceSpectrumData& data) const { return VisibleCount(data) < data.BarCount(); }

private:
    // Printing or drawing a picture without colour output.
    bool IsMonochrome(const platform::DrawingContext& dc) const;
    // The band's edges in pixels.
    std::int32_t LowerPixel(std::int32_t band) const;
    std::int32_t UpperPixel(std::int32_t band) const;
    std::uint32_t StatusOf(std::int32_t band) const;
};

// Puts the spectra into the display document of a surface spectrum graph: a data set per spectrum
// over the bars' band axis (the first one active), the level range, the visible bars of the graph's
// window, the status words and the titles.
void SetupSurfaceSpectrumGraph(CDisplayDoc& doc, CGraphSurfaceSpectrum& graph,
                               const SurfaceSpectrumData& data);
