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
#include "platform/drawing_context.h"
#include "surface/surface_map.h"
#include "surface/surface_views_model.h"

class CGraphSurface {
public:
    // Margins: left 40, top 14 + frame, right 26, bottom 20.
    static constexpr int kMarginLeft = 40, kMarginTop = 34, kMarginRight = 26, kMarginBottom = 20;

    // The visible window: first column and row (keys) and their counts.
    std::int32_t m_nFirstCol = 0, m_nColCount = 1, m_nFirstRow = 0, m_nRowCount = 1;
    std::string m_strTitle;
    bool m_bGrid = true;
    bool m_bPrinting = false;
    // Black texts and marks (a report printed without colours).
    bool m_bMonochrome = false;
    // The selection drag: anchor and end cells (-1 none) while selecting.
    std::int32_t m_nAnchor = -1, m_nEnd = -1;
    bool m_bSelecting = false;
    platform::COLORREF m_cursorColor = platform::RGB(255, 0, 0);

    // Shows the whole surface, or the map's zoom window when it is zoomed: both axes, the columns
    // alone or the rows alone.
    void ShowWindowOf(const CSurfaceMap& map);
    void ShowColumnsOf(const CSurfaceMap& map);
    void ShowRowsOf(const CSurfaceMap& map);
    void Draw(platform::DrawingContext& dc, const platform::Rect& target, const CSurfaceMap& map);
    // The cell under a point of the last drawing, -1 for none.
    std::int32_t CellFromPoint(const CSurfaceMap& map, int x, int y) const;
    // The rectangle of a cell of the last drawing (empty when not visible).
    platform::Rect CellRect(const CSurfaceMap& map, std::int32_t cell) const;
    // "Row: r Column: c" and each item's text of the cursor cell.
    std::string ReadOut(const CSurfaceMap& map) const;

    // A scroll bar of the window: hidden while the window shows the whole axis. Positions count in
    // steps of the axis' scale (the largest key / 32768 + 1), so that they stay within 32768; the
    // columns' position is the first visible column, the rows' counts down from the top row.
    // page is the share of the axis the window shows; pageStep what a page click moves.
    struct ScrollBarState {
        bool shown = false;
        int minimum = 0, maximum = 0, page = 1, line = 1, position = 0, pageStep = 1;
    };
    ScrollBarState ColumnBar(const CSurfaceMap& map) const;
    ScrollBarState RowBar(const CSurfaceMap& map) const;
    // The states of both bars for the window as it is now (the view applies them to its bars).
    void SetupScrollBars(const CSurfaceMap& map, ScrollBarState& horizontal, ScrollBarState& vertical) const;
    // Moves the window to a bar position, kept within the axis.
    void OnHScroll(const CSurfaceMap& map, std::int64_t position);
    void OnVScroll(const CSurfaceMap& map, std::int64_t position);
    // Moves the window so that the cell is visible; whether it moved.
    bool EnsureCursorVisible(const CSurfaceMap& map, std::int32_t cell);

    platform::Rect m_plot;
    SurfaceCellLayout m_cell;
    int m_charWidth = 6;
};

class CGraphSurfaceSpectrum {
public:
    // Margins: left 40, top 49 + frame, right 26, bottom 20; the status strip from 13 + frame to 35 + frame.
    static constexpr int kMarginLeft = 40, kMarginTop = 52, kMarginRight = 26, kMarginBottom = 20;
    static constexpr int kStripTop = 16, kStripBottom = 38;

    std::int32_t m_nCursorBar = -1;
    // The colour of the cursor line (the display document's cursor colour).
    platform::COLORREF m_cursorColor = CDisplaySettings().colors[5];
    // The display document's title, heading the printed graph before the graph's own title.
    std::string m_strDocTitle;
    // Output on paper or into a picture: its own margins, strip place and the data sets' legend.
    bool m_bPrinting = false;
    // With m_bPrinting: black brushes and lines and the strip's greys (a report printed without colours).
    bool m_bMonochrome = false;
    // Level lines across the plot (else ticks on the level axis only).
    bool m_bGrid = true;
    // The visible bars (zoom): first and last bar, -1 for all.
    std::int32_t m_nFirstBar = -1, m_nLastBar = -1;
    // The visible window kept within the bars of the data.
    std::int32_t VisibleFirst(const SurfaceSpectrumData& data) const;
    std::int32_t VisibleCount(const SurfaceSpectrumData& data) const;
    // Zoom: the window becomes the bars first to last; in halves the window around the cursor bar,
    // out doubles it around its middle; unzoom shows every bar.
    void ZoomTo(const SurfaceSpectrumData& data, std::int32_t first, std::int32_t last);
    void ZoomIn(const SurfaceSpectrumData& data);
    void ZoomOut(const SurfaceSpectrumData& data);
    void Unzoom() { m_nFirstBar = m_nLastBar = -1; }
    bool IsZoomed(const SurfaceSpectrumData& data) const { return VisibleCount(data) < data.BarCount(); }
    // The measurement kind (3: bit 0x4 reads "Convergence").
    std::int32_t m_nMeasurementKind = 0;

    void Draw(platform::DrawingContext& dc, const platform::Rect& target, const SurfaceSpectrumData& data);
    // The bar under x of the last drawing, -1 for none.
    std::int32_t BarFromPoint(const SurfaceSpectrumData& data, int x) const;
    std::string ReadOut(const SurfaceSpectrumData& data) const;
    // The status kinds present in the data (bits 0x1, 0x2, 0x4, 0x8, 0x800 in this order).
    static std::vector<std::uint32_t> PresentKinds(const SurfaceSpectrumData& data);

    platform::Rect m_plot;
    int m_nInset = 0;

private:
    int BarLeft(std::int32_t bar, const SurfaceSpectrumData& data) const;
    int LevelY(double level, const SurfaceSpectrumData& data) const;
};
