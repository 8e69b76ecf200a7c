// The base of every measurement graph: draws the data of one display document into a drawing context
// inside a rectangle the view gives, maps values to pixels and back, tells which region a point lies
// in, and draws the background, the axes and the cursors of the spectrum-style cursor modes. It knows
// an oblique projection in which the second data dimension runs into the depth of the picture.
//
// Every drawing and mapping call uses the state of the last plot set-up (PreparePlot). Pixels are
// limited to -32768..32767; values an axis cannot show (0 or less on a logarithmic or dB axis, NaN)
// land 2 pixels outside the plot, and no NaN or infinity ever becomes a pixel.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "values/zr_document.h"

class CAxis;
class CDisplayDoc;
class CFFTUnits;
class CZRDataSet;
struct CDisplaySettings;

namespace platform {
class DrawingContext;
}

// One straight axis in pixels with the values at its ends (see CGraph::DrawAxes).
struct CAxisDescriptor {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double minimum = 0.0, maximum = 1.0;
    std::int32_t linear = 1;
    std::int32_t dB = 0;
    double dBReference = 1.0;
    std::int32_t labelSide = 0; // vertical axes: 1 labels left of the line
    std::int32_t numberStyle = 0;
    std::int32_t digits = 3;
    std::int32_t gridDx = 0, gridDy = 0, grid2Dx = 0, grid2Dy = 0;
};

// trunc((dy² / (2H) + dx² / (8C)) / sqrt(dx² + dy²)); 0 for a zero-length axis or zero font metrics.
int MaxTickCount(int dx, int dy, int charHeight, int aveCharWidth);

class CGraph : public CZRDocument {
    DECLARE_ARCHIVE_SERIAL(CGraph)
public:
    // Hit regions.
    enum Region {
        regionNone = 0,
        regionPlot = 1,
        regionBottomAxis = 2,
        regionLeftAxis = 3,
        regionTopMargin = 7
    };

    // Margins 0 (for loading); the FFT profile values read from the user's settings.
    CGraph();
    // Margins 50, 20, 10, 35; the FFT profile values read from the user's settings.
    explicit CGraph(CDisplayDoc* doc);
    ~CGraph() override = default;

    // The registry's reference hook of a data document: binds the display document (ResolveDisplayDoc).
    void ResolveReferences() override { ResolveDisplayDoc(); }
    // The display document found in the document registry under the stored id, or none.
    void ResolveDisplayDoc();
    virtual std::unique_ptr<CGraph> CreateGraph(CDisplayDoc* doc) const;
    virtual void Draw(platform::DrawingContext& dc, const platform::Rect& rect) {}
    virtual void FillBackground(platform::DrawingContext& dc, const platform::Rect& rect);
    virtual void DrawSelectionAndCursor(platform::DrawingContext& dc, const platform::Rect& rect,
                                        bool compute);
    virtual void OnLButtonDown(std::uint32_t flags, int x, int y, const platform::Rect& client) {}
    virtual void OnSecondaryClick(std::uint32_t flags, int x, int y, const platform::Rect& client) {}
    virtual bool OnLButtonUp(std::uint32_t flags, int x, int y, const platform::Rect& client)
    {
        return false;
    }
    // The cursor resource for the point's region (0 the standard arrow, -1 unchanged); the shape goes
    // to CursorHook when installed.
    virtual int SetMouseCursor(std::uint32_t flags, int x, int y, const platform::Rect& client);
    virtual void OnDepthDirection(std::int32_t flag) {}
    virtual bool WantsInput() { return true; }
    virtual void GetName(std::string& name) const { name.clear(); }
    virtual bool ReservedTrueA(std::int32_t kind) const { return true; }
    virtual int HitTest(int x, int y, const platform::Rect& client) const;
    virtual void GetMarginTotals(std::int32_t& width, std::int32_t& height) const
    {
        width = 60;
        height = 55;
    }
    // Smallest and largest absolute value of the first n values of the active display vector; NaN
    // values are skipped. False (outputs unchanged) when there is no value.
    virtual bool GetValueRange(double& minimum, double& maximum, std::int32_t n);
    virtual bool ReservedTrueB() const { return true; }
    virtual void OnShiftKey(bool down) {}
    virtual void PreparePlot(bool compute, bool flat, bool clip, platform::DrawingContext* dc,
                             const platform::Rect& rect);
    virtual void DrawAxes(const CAxisDescriptor& axis);

    std::int32_t XToPixel(double v, double depth) const;
    // Inline: the graphs map every drawn value through it.
    std::int32_t YToPixel(double v, double depth) const
    {
        if (m_eYMode == LevelMode::linear) {
            // NaN (a NaN value, or an infinite depth on a flat plot) lands 2 pixels below the plot.
            const double p = m_dOy + m_dSy * v + m_dKy * depth;
            return ClampPixel(p == p ? p : m_dYBelow);
        }
        if (!(v > 0.0) || m_eYMode == LevelMode::none)
            return YOutside(v, depth);
        const double t =
            m_eYMode == LevelMode::log ? std::log10(v) : m_dDBFactor * std::log10(v / m_dDBReference);
        const double p = m_dOy + m_dSy * t + m_dKy * depth;
        if (p != p)
            return YOutside(v, depth);
        return ClampPixel(p);
    }
    // trunc(p + 0.5) limited to -32768..32767 (p not NaN).
    // Limiting before the conversion, which truncates toward zero, gives the same pixel as
    // truncating first and needs no call to trunc.
    static std::int32_t ClampPixel(double p)
    {
        double q = p + 0.5;
        q = q < -32768.0 ? -32768.0 : q;
        q = q >= 32768.0 ? 32767.0 : q;
        return static_cast<std::int32_t>(q);
    }
    void PointToPixel(double x, double y, platform::Point& p) const { PointToPixelOffset(x, y, 0.0, p); }
    void PointToPixelOffset(double x, double y, double depth, platform::Point& p) const;
    double PixelToX(const platform::Point& p) const;
    void TrackMouseCursor(const platform::Point& p);
    // A dotted see-through tint: every fourth pixel, shifted by two on every other row. -1: colour 6.
    void DrawStippledRect(const platform::Rect& rect, std::int64_t color);
    void DrawTitle();
    void DrawLevelUnitLabel(bool left);
    void DrawXAxis();
    void DrawYAxis();

    // The graph's title (also the document title of the graph object).
    void SetTitle(const std::string& title) override
    {
        m_strTitle = title;
        CZRDocument::SetTitle(title);
    }
    const std::string& GetTitle() const { return m_strTitle; }
    CDisplayDoc* GetDisplayDoc() const { return m_pDoc; }
    void SetDisplayDoc(CDisplayDoc* doc) { m_pDoc = doc; }
    void SetMargins(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b);
    platform::Rect GetMargins() const { return {m_nLeft, m_nTop, m_nRight, m_nBottom}; }
    platform::Rect GetPlotRect() const { return m_plot; }

    // FFT display state.
    void SetFFTMode(bool on) { m_bFFTMode = on ? 1 : 0; }
    bool GetFFTMode() const { return m_bFFTMode != 0; }
    void SetLinearYAxis(bool linear);
    bool IsLinearYAxis() const { return m_bLinearYAxis != 0; }
    void SetPostAWeighting(bool on) { m_bPostAWeighting = on ? 1 : 0; }
    bool GetPostAWeighting() const { return m_bPostAWeighting != 0; }
    void SetWeightedFFTData(bool on) { m_bWeightedFFT = on ? 1 : 0; }
    bool GetWeightedFFTData() const { return m_bWeightedFFT != 0; }
    void SetSpectrumFlag(bool on) { m_bSpectrum = on ? 1 : 0; }
    bool GetSpectrumFlag() const { return m_bSpectrum != 0; }
    void SetFFTUnits(CFFTUnits* units) { m_pFFTUnits = units; }
    CFFTUnits* GetFFTUnits() const { return m_pFFTUnits; }
    std::int32_t GetFFTScaling() const { return m_nFFTScaling; }
    void SetFFTScaling(std::int32_t v) { m_nFFTScaling = v; }
    std::int32_t GetTransducerKind() const { return m_nTransducer; }
    void SetTransducerKind(std::int32_t v) { m_nTransducer = v; }
    std::int32_t GetFFTDisplayMode() const { return m_nFFTDisplayMode; }
    void SetFFTDisplayMode(std::int32_t v) { m_nFFTDisplayMode = v; }
    std::int32_t GetFFTSystem() const { return m_nFFTSystem; }
    void SetFFTSystem(std::int32_t v) { m_nFFTSystem = v; }
    std::int32_t GetFFTData() const { return m_nFFTData; }
    void SetFFTData(std::int32_t v) { m_nFFTData = v; }
    std::int32_t GetFFTZoom() const { return m_nFFTZoom; }
    void SetFFTZoom(std::int32_t v) { m_nFFTZoom = v; }
    void SetFFTParam88(std::int32_t v) { m_nFFTParam88 = v; }
    std::int32_t GetFFTParam88() const { return m_nFFTParam88; }
    bool IsRecordLengthFromZoom() const { return m_bRecordLengthFromZoom != 0; }
    void SetRecordLengthFromZoom(bool v) { m_bRecordLengthFromZoom = v ? 1 : 0; }
    std::int32_t GetFFTWindowKind() const { return m_nFFTWindow; }
    void SetFFTWindowKind(std::int32_t v) { m_nFFTWindow = v; }
    // The window kind under the name the views give it (the base kind of the record length).
    std::int32_t GetFFTBaseKind() const { return GetFFTWindowKind(); }
    void SetFFTBaseKind(std::int32_t v) { SetFFTWindowKind(v); }
    std::int32_t GetRecordLengthMs() const { return m_nRecordLengthMs; }
    void SetRecordLengthMs(std::int32_t v) { m_nRecordLengthMs = v; }

    // Margins and the display document id. Margins read outside 0..10000 become 0.
    void Serialize(platform::Archive& ar) override;

    // The profile reader of the FFT values ("Spectrum" section of the user's application key); the
    // application installs it, without it every value is its default.
    static std::function<std::int32_t(const char* section, const char* entry, std::int32_t def)> ProfileHook;
    // Sets the mouse cursor to a resource (0 the standard arrow); installed by the window side.
    static std::function<void(int resource)> CursorHook;

    // The history form of DrawAxes (horizontal and vertical axes only), for the history graph and the
    // graphs derived from it.
    void DrawAxesHistoryForm(const CAxisDescriptor& axis);
    // The history graph's time axis along the plot bottom over the horizontal range; timeAxis gives
    // the duration of one sample (that of firstIndex, the first data index), or none.
    void DrawTimeAxisForm(const CAxis* timeAxis, std::int32_t firstIndex);

private:
    // The "Spectrum" values of the user's settings (post A-weighting, FFT scaling, display mode, unit
    // system and vibration quantity), each out of its range read as its default.
    void ReadSpectrumProfile();

protected:
    // Pen helpers: solid width 0.
    void SelectSolidPen(std::uint32_t style, platform::COLORREF color);
    // The contrast text colour of display colour 1, and the grey of display colour 0.
    platform::COLORREF ContrastTextColor() const;
    platform::COLORREF ContrastGrayColor() const;
    std::uint32_t DisplayColor(int index) const;
    void DrawCursorCross(double x, double y);
    void DrawVerticalAt(double x, std::uint32_t style);
    // Grid pen of the history form: dotted black on a printer or metafile, else the contrast grey.
    void SelectHistoryGridPen();
    // YToPixel's slow path: NaN values and values the axis cannot show go 2 pixels below the plot; a
    // depth that is not finite shifts nothing.
    std::int32_t YOutside(double v, double depth) const;

    // Not owned.
    CDisplayDoc* m_pDoc = nullptr;
    std::int32_t m_nLeft = 0, m_nTop = 0, m_nRight = 0, m_nBottom = 0;
    std::int32_t m_nDocId = 0;

public:
    // ---- plot set-up state ----
    CDisplaySettings* m_pSettings = nullptr;
    CZRDataSet* m_pActive = nullptr;
    const CAxis* m_pElementAxis = nullptr;
    const CAxis* m_pSetAxis = nullptr;
    platform::DrawingContext* m_pDC = nullptr;
    std::int32_t m_nCursorMode0 = 0, m_nCursorMode1 = 0;
    std::int32_t m_nCursor1 = 0, m_nRange1First = 0, m_nRange1Last = 0;
    std::int32_t m_nCursor0 = 0, m_nRange0First = 0, m_nRange0Last = 0;
    std::int32_t m_nElementCount = 0, m_nSetCount = 0;
    double m_dXMin = 0.0, m_dXMax = 1.0, m_dYMin = 0.0, m_dYMax = 1.0, m_dZMin = 0.0, m_dZMax = 1.0;
    platform::Rect m_plot{};
    double m_dOx = 0.0, m_dOy = 0.0, m_dOz = 0.0, m_dSx = 1.0, m_dSy = 1.0, m_dSz = 1.0, m_dKx = 0.0,
           m_dKy = 0.0;
    std::int32_t m_bLinearX = 1, m_bLinearZ = 1, m_bLinearY = 1, m_bIndB = 0;
    double m_dDBReference = 1.0;
    std::int32_t m_nDepthDirection = 0;
    double m_dDBFactor = 10.0;
    // False when the horizontal or level axis cannot show data (a log axis with a limit <= 0).
    bool m_bXDrawable = true, m_bYDrawable = true;
    // The level axis kind as YToPixel tests it (a type of its own, so that stores of pixels into
    // 32-bit arrays cannot alias it and the mapping loops keep it in a register).
    enum class LevelMode : std::int16_t { linear, log, dB, none };
    LevelMode m_eYMode = LevelMode::linear;
    double m_dYBelow = 2.0; // plot bottom + 2
    void UpdateLevelMode()
    {
        if (m_bLinearY != 0 && m_bIndB == 0)
            m_eYMode = LevelMode::linear;
        else if (!m_bYDrawable)
            m_eYMode = LevelMode::none;
        else
            m_eYMode = m_bLinearY == 0 ? LevelMode::log : LevelMode::dB;
    }

protected:
    std::uint8_t m_bFFTMode = 0;
    std::uint8_t m_bLinearYAxis = 1;
    std::uint8_t m_bSpectrum = 0;
    std::uint8_t m_bWeightedFFT = 0;
    std::uint8_t m_bPostAWeighting = 0;
    std::int32_t m_nFFTScaling = 0;
    std::int32_t m_nFFTDisplayMode = 0;
    std::int32_t m_nFFTSystem = 0;
    std::int32_t m_nFFTData = 0;
    std::int32_t m_nFFTZoom = 0;
    std::int32_t m_nFFTParam88 = 1;
    std::int32_t m_nTransducer = 0;
    std::int32_t m_bRecordLengthFromZoom = 0;
    std::int32_t m_nFFTWindow = 0;
    std::int32_t m_nRecordLengthMs = 0;
    std::string m_strTitle;
    double m_dFFTZoomExponent = 0.0;
    double m_dFFTStartFrequency = 0.0;
    CFFTUnits* m_pFFTUnits = nullptr;
};
