// The time-history graph: one curve per shown data set over the time axis of element 0, with the
// marker band above the plot, hatched excluded ranges, highlighted and greyed ranges, the level axis
// on the left and the time axis below. It keeps a visible window over the data (the zoom), the cursor
// and a selection, and tells the views about changes through the display document's update hints
// (4 visible window, 2 scrolled, 16 selection with a CRange, 32 cursor with a CRange).
//
// The spectrum, statistics and surface graphs derive from it and reuse its window, zoom and marker
// machinery; the virtual operations keep their order.
//
// Indexes are sample indexes of element 0's axis. The visible window is kept in the display document
// as the minimum and maximum of axis code 3, in axis values: the lower edge of the first index and
// the upper edge (interval mode) or lower edge (otherwise) of the last one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "platform/key_state.h"

class CMarkerMap;
class CMarkerList;
class CRange;
class CSelectionModel;

namespace platform {
class CmdUI;
class ScrollBar;
} // namespace platform

class CGraphHistory : public CGraph {
    DECLARE_ARCHIVE_SERIAL(CGraphHistory)
public:
    // The dialog frame height of the system metrics (SM_CYDLGFRAME).
    static constexpr std::int32_t kDialogFrame = platform::kDialogFrameHeight;
    // Most points per data set on the screen.
    static constexpr std::int32_t kScreenPoints = 3000;
    // "Print Settings"/"ProfileResolution": its default.
    static constexpr std::int32_t kDefaultProfileResolution = 1500;
    // Colour defaults of "Settings"/"HIGHLIGHT_COLOR" and "GRAYOUT_COLOR".
    static constexpr std::uint32_t kDefaultHighlightColor = 15132390;
    static constexpr std::uint32_t kDefaultGrayoutColor = 11699581;
    // Hit region of the marker band.
    static constexpr int regionMarkerBand = 8;

    // One index of the visible window as the horizontal axis places it: its centre pixel.
    struct AxisRecord {
        std::int32_t x = 0;
        std::int32_t index = 0;
    };

    // Margins 0 (for loading), title "dB".
    CGraphHistory();
    // Margins 40, SM_CYDLGFRAME + 42, 26, 20, title "dB".
    explicit CGraphHistory(CDisplayDoc* doc);
    ~CGraphHistory() override;

    // ---- overrides of CGraph ----
    std::unique_ptr<CGraph> CreateGraph(CDisplayDoc* doc) const override;
    void Draw(platform::DrawingContext& dc, const platform::Rect& rect) override;
    void FillBackground(platform::DrawingContext& dc, const platform::Rect& rect) override;
    void DrawSelectionAndCursor(platform::DrawingContext& dc, const platform::Rect& rect,
                                bool compute) override;
    void OnLButtonDown(std::uint32_t flags, int x, int y, const platform::Rect& client) override;
    // Sends the selection when one was being made; true then.
    bool OnLButtonUp(std::uint32_t flags, int x, int y, const platform::Rect& client) override;
    void GetName(std::string& name) const override { name = "History"; }
    int HitTest(int x, int y, const platform::Rect& client) const override;
    void GetMarginTotals(std::int32_t& width, std::int32_t& height) const override;
    // Over element 0's stored values of every data item from the first to the last data index:
    // special levels -327, -326, the invalid minimum and NaN are skipped, +327 counts. 2.0..8.0 when
    // nothing is found (true either way).
    bool GetValueRange(double& minimum, double& maximum, std::int32_t n) override;
    void OnShiftKey(bool down) override;
    void PreparePlot(bool compute, bool flat, bool clip, platform::DrawingContext* dc,
                     const platform::Rect& rect) override;
    void DrawAxes(const CAxisDescriptor& axis) override;

    // ---- operations added here, in their order ----
    virtual void DrawTimeAxis();
    virtual void DrawMarkers(platform::DrawingContext& dc, const platform::Rect& page);
    virtual void DrawRangeBox(platform::DrawingContext& dc, const CMarkerList* list,
                              platform::COLORREF color);
    virtual std::int32_t GetPlotWidth(bool half) const;
    // False without an active data set.
    virtual bool GetVisibleRange(std::int32_t& first, std::int32_t& last);
    virtual bool KeepCursorVisible(platform::ScrollBar* bar);
    virtual void SetupScrollBar(platform::ScrollBar* bar);
    virtual void ZoomToSelection();
    virtual void GetReadOutText(std::string& out);
    virtual void OnMouseMove(int x, int y, const platform::Rect& client);
    virtual std::int32_t ClampCursorToData();
    virtual void SetDataRange(std::int32_t first, std::int32_t last);
    virtual void DrawHorizontalLine(platform::DrawingContext& dc, double value);
    virtual void SetMarkerMap(CMarkerMap* map);
    virtual void SetHighlightRanges(CMarkerList* list);
    virtual void SetGrayoutRanges(CMarkerList* list);
    // Active data set := the display document's; element axis := the axis of its element 0.
    virtual const CAxis* BindData();
    virtual void ClearSelection();
    virtual void Unzoom();
    virtual void OnUpdateUnzoom(platform::CmdUI* ui);
    virtual void ZoomIn();
    virtual void OnUpdateZoomIn(platform::CmdUI* ui);
    virtual void ZoomOut();
    virtual void OnUpdateZoomOut(platform::CmdUI* ui);
    virtual void OnHScroll(int code, int position, platform::ScrollBar* bar);

    // ---- window, selection, cursor ----
    void SetVisibleFirst(std::int32_t index);
    void SetVisibleLast(std::int32_t index);
    std::int32_t GetVisibleFirst();
    std::int32_t GetVisibleLast();
    void SetSelection(const CRange& range);
    // The selection dialog over the visible window (fromVisible) or the current selection.
    void SelectRange(bool fromVisible);
    void SetCursorIndex(std::int32_t index);
    std::int32_t GetCursorIndex() const;
    // The ordinal of the range hit (see hit); 0 and hit false when nothing is hit.
    std::int32_t HitTestMarker(const platform::Point& point, CRange& range, platform::Rect& rect,
                               bool* hit = nullptr);
    void FindSoundMarker(CRange& range);
    // The views' names: the sound marker at or after the cursor (as FindSoundMarker), the cursor index
    // the display document holds, the samples that fit the plot for line (0) or step (1) drawing, and
    // the read-out text.
    void FindSoundRange(CRange& range) { FindSoundMarker(range); }
    std::int32_t GetDataStart() const { return GetCursorIndex(); }
    std::int32_t GetPlotSampleCount(bool step) const { return GetPlotWidth(step); }
    void GetReadout(std::string& text) { GetReadOutText(text); }
    // The axis of the first element of the display document's active data (the time axis), or none.
    const CAxis* GetXAxis() { return BindData(); }
    // HitTestMarker at x, y.
    std::int32_t HitTestMarker(int x, int y, CRange& range, platform::Rect& rect)
    {
        return HitTestMarker(platform::Point{x, y}, range, rect);
    }

    // ---- state ----
    std::int32_t GetFirstDataIndex() const { return m_nFirstData; }
    std::int32_t GetLastDataIndex() const { return m_nLastData; }
    bool IsIntervalMode() const { return m_bIntervalMode != 0; }
    void SetIntervalMode(bool on) { m_bIntervalMode = on ? 1 : 0; }
    bool IsSelecting() const { return m_bSelecting != 0; }
    std::int32_t GetAnchor() const { return m_nAnchor; }
    std::int32_t GetSelectionEnd() const { return m_nSelEnd; }
    std::int32_t GetScrollScale() const { return m_nScrollScale; }
    std::int32_t GetBandTop() const { return m_nBandTop; }
    std::int32_t GetBandBottom() const { return m_nBandBottom; }
    std::int32_t GetDialogFrame() const { return m_nDlgFrame; }
    const platform::Rect& GetPrintMargins() const { return m_rcPrintMargins; }
    std::int32_t GetCharWidth() const { return m_nCharWidth; }
    std::int32_t GetLineHeight() const { return m_nLineHeight; }
    CMarkerMap* GetMarkerMap() const { return m_pMarkerMap; }
    void SetPrintReadout(bool on) { m_bPrintReadout = on ? 1 : 0; }
    void SetPrintTitle(bool on) { m_bPrintTitle = on ? 1 : 0; }
    void SetDrawingSuppressed(bool on) { m_bSuppressDrawing = on ? 1 : 0; }
    bool IsDrawingSuppressed() const { return m_bSuppressDrawing != 0; }

    // The centre pixel (interval mode) or lower-edge pixel of an index, from the last plot set-up.
    std::int32_t IndexToPixel(std::int32_t index) const;
    // One record per visible index with its centre pixel, from the last plot set-up.
    std::vector<AxisRecord> GetAxisLayout();
    // The row rectangles of the range-marker band on the screen (one per marker type present), top
    // to bottom.
    std::vector<platform::Rect> GetBandRows() const;
    // "Print Settings"/"ProfileResolution" kept within 300..3000.
    static std::int32_t ReadProfileResolution();
    // The number of points drawn per data set for n visible samples with at most m points, and the
    // bucket size (1 when not decimated).
    static void DecimationFor(std::int32_t n, std::int32_t m, std::int32_t& bucket, std::int32_t& buckets);

    // Runs the selection dialog over the model; true when the user confirmed. The window side installs
    // it; without it the dialog counts as cancelled.
    static std::function<bool(CSelectionModel&)> SelectionDialogHook;

    // Counters of the last Draw (for tests and measurements): points given to the polylines.
    std::int64_t m_nLastPointsDrawn = 0;

protected:
    // The time axis with the element axis as the sample duration source.
    void SendHint(std::intptr_t hint, platform::ArchiveObject* object = nullptr);
    void SendRangeHint(std::intptr_t hint, std::int32_t first, std::int32_t last);
    bool IsPrinterOrMetafile() const;
    // What a computed plot set-up adds to the base's: element 0's axis, the widened empty window.
    void FinishComputedSetup();
    bool UsesColor() const;
    // Keeps an index within the data range.
    std::int32_t ClampToData(std::int32_t index) const;
    // The window (first, last) kept within the data, same width where possible, then stored.
    void SetWindow(std::int32_t first, std::int32_t last);
    // Draws one data set's points as a polyline (with the pen already selected).
    void DrawDataSet(platform::DrawingContext& dc, CZRDataSet* set, const double* values, std::int32_t count,
                     std::int32_t a, std::int32_t b, bool step, std::int32_t m, bool clampY);

    // ---- fields, in their order ----
    CMarkerMap* m_pMarkerMap = nullptr;
    CMarkerList* m_pHighlight = nullptr;
    CMarkerList* m_pGrayout = nullptr;
    std::int32_t m_nBandTop = kDialogFrame + 13;
    std::int32_t m_nBandBottom = kDialogFrame + 35;
    std::int32_t m_bSelecting = 0;
    platform::Point m_ptPress{};
    std::int32_t m_nAnchor = 0;
    std::int32_t m_nSelEnd = 0;
    std::int32_t m_nLastData = 0;
    std::int32_t m_nFirstData = 0;
    std::int32_t m_bIntervalMode = 0;
    platform::Rect m_rcPrintMargins{};
    std::int32_t m_nCharWidth = 0;
    std::int32_t m_nLineHeight = 0;
    std::int32_t m_nScrollScale = 1;
    std::int32_t m_nDlgFrame = kDialogFrame;
    std::int32_t m_bPrintReadout = 1;
    std::int32_t m_bPrintTitle = 1;
    std::int32_t m_bSuppressDrawing = 0;
};
