// The spectrum graph: band spectra (octave and third-octave bands and the broadband weighting bars)
// as stacked bars, one layer per shown set, and FFT spectra of 429 lines with the reference, delta
// band and harmonic cursors; equal-loudness contours over band spectra. It keeps the history graph's
// window, zoom, selection and cursor movement; the x values are band or line indices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/graph_history.h"

class CGraphSpectrum : public CGraphHistory {
    DECLARE_ARCHIVE_SERIAL(CGraphSpectrum)
public:
    // Empty titles, FFT mode off (for loading).
    CGraphSpectrum();
    // Margins 40, SM_CYDLGFRAME + 14, 26, 20.
    explicit CGraphSpectrum(CDisplayDoc* doc);

    std::unique_ptr<CGraph> CreateGraph(CDisplayDoc* doc) const override;
    // The bars and, when printing, the legend; FFT spectra then get the history graph's curves. A
    // first set without the bar flag is drawn as a history.
    void Draw(platform::DrawingContext& dc, const platform::Rect& rect) override;
    // Background, frame, titles, axes and contours.
    void FillBackground(platform::DrawingContext& dc, const platform::Rect& rect) override;
    // The history graph's selection and cursor, then the FFT cursor kinds.
    void DrawSelectionAndCursor(platform::DrawingContext& dc, const platform::Rect& rect,
                                bool compute) override;
    void GetName(std::string& name) const override;
    // 2 below the plot, 3 left of it, 1 up to the right margin (the top margin included), else 0.
    int HitTest(int x, int y, const platform::Rect& client) const override;
    void DrawMarkers(platform::DrawingContext&, const platform::Rect&) override {}
    void GetReadOutText(std::string& out) override;
    // The x axis with its labels, ticks, grid lines and the contours.
    virtual void DrawBandAxis();
    // One vertical grid line: index -1 at every record, else at pixel (or record index's centre when
    // pixel is -1).
    virtual void DrawGridLine(const std::vector<AxisRecord>& records, std::int32_t index, std::int32_t pixel);

    void SetLoudnessContours(bool on) { m_bLoudnessContours = on ? 1 : 0; }
    bool GetLoudnessContours() const { return m_bLoudnessContours != 0; }
    // An empty print title becomes the screen title.
    void SetAxisTitles(const std::string& screenTitle, const std::string& printTitle);
    const std::string& GetScreenTitle() const { return m_strScreenTitle; }
    const std::string& GetPrintTitle() const { return m_strPrintTitle; }
    const std::string& GetFFTYTitle() const { return m_strFFTYTitle; }
    void SetFFTStartFrequency(double f) { m_dFFTStartFrequency = f; }
    // The equal-loudness level of a band (by its label) at a loudness level; -326 where undefined.
    double GetContourLevel(std::int32_t band, double loudness) const;
    // The same for the listening condition given (the contours read the user's choice once per drawing).
    double GetContourLevel(std::int32_t band, double loudness, bool diffuseField) const;
    // The interpolated peak at line n of a set's levels (count values): 1 with the frequency and level
    // of the peak, 0 with the line's frequency and truncated level. Lines outside 0..428 give 0 with
    // nothing written.
    int GetPeakAtLine(std::int32_t line, const double* levels, std::int32_t count, double& frequency,
                      double& level) const;
    // The frequency of an FFT line with the graph's zoom and start frequency.
    double LineFrequency(std::int32_t line) const;

    // Counters of the last drawing (for tests and measurements): bar layers painted.
    std::int64_t m_nBarsDrawn = 0;

protected:
    struct SetValues;
    // Shown sets of the document with their values at the current element.
    std::vector<SetValues> ShownSets() const;
    void DrawBars(platform::DrawingContext& dc, const platform::Rect& rect);
    void DrawContours();

    std::string m_strScreenTitle;
    std::string m_strPrintTitle;
    std::int32_t m_bLoudnessContours = 0;
    std::string m_strFFTYTitle;
    std::string m_strScalingName;
};
