// The Nyquist graph: the complex values of the active item drawn in the complex plane, the real part
// across and the imaginary part up, both on the level axis's scale in a square plot. Its cursors are
// points chosen by clicking; it has no scrolling, selection or markers.
#pragma once

#include <vector>

#include "graph/graph.h"
#include "values/complex.h"

class CGraphNyquist : public CGraph {
    DECLARE_ARCHIVE_SERIAL(CGraphNyquist)
public:
    CGraphNyquist() = default;
    explicit CGraphNyquist(CDisplayDoc* doc) : CGraph(doc) {}

    std::unique_ptr<CGraph> CreateGraph(CDisplayDoc* doc) const override;
    void Draw(platform::DrawingContext& dc, const platform::Rect& rect) override;
    void FillBackground(platform::DrawingContext& dc, const platform::Rect& rect) override;
    void DrawSelectionAndCursor(platform::DrawingContext& dc, const platform::Rect& rect,
                                bool compute) override;
    void OnLButtonDown(std::uint32_t flags, int x, int y, const platform::Rect& client) override;
    void GetName(std::string& name) const override { name = "Nyquist"; }
    // True for the data kinds 0, 1 and 2 only.
    bool ReservedTrueA(std::int32_t kind) const override { return kind >= 0 && kind <= 2; }
    // Plot 1, left column and bottom row of the middle 3 (both re-scale the level axis), top row of the
    // middle 7, corners 0.
    int HitTest(int x, int y, const platform::Rect& client) const override;
    // The smallest and largest absolute real or imaginary part of the first n elements. Without any
    // element the minimum stays the largest finite double and the maximum the smallest normal double.
    bool GetValueRange(double& minimum, double& maximum, std::int32_t n) override;
    // Margins 50, 20, 10, 35 widened so that the plot is square and centred; the horizontal scale then
    // follows the vertical one (linear, logarithmic or dB).
    void PreparePlot(bool compute, bool flat, bool clip, platform::DrawingContext* dc,
                     const platform::Rect& rect) override;

    // The pixel of a complex value: the real part mapped as the level axis maps values, across.
    platform::Point ValueToPixel(const CComplex& z) const;
    // The horizontal pixel of a real part.
    std::int32_t RealToPixel(double v) const;
    // The polyline points of a trace: a point outside the plot whose predecessor is also outside
    // replaces it, so that only the last point of an outside run remains.
    static std::vector<platform::Point> CollapseOutsideRuns(const std::vector<platform::Point>& points,
                                                            const platform::Rect& plot);

private:
    void DrawCrosshair(const CComplex& z, std::uint32_t color);
};
