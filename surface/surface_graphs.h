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
