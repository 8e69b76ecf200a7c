// The statistics graph: a level distribution, the share of time in percent per level class, drawn by
// the history graph's data drawing over an x axis of level classes in dB, with the list of the
// percentile levels Ln at the right of the plot and the read-out of the class under the cursor.
#pragma once

#include <cstdint>
#include <string>

#include "graph/graph_history.h"

class CGraphStatistics : public CGraphHistory {
    DECLARE_ARCHIVE_SERIAL(CGraphStatistics)
public:
    // Empty titles (for loading).
    CGraphStatistics() = default;
    // Margins 40, SM_CYDLGFRAME + 14, 75, 20; the right margin follows the Ln list at every drawing.
    explicit CGraphStatistics(CDisplayDoc* doc);

    std::unique_ptr<CGraph> CreateGraph(CDisplayDoc* doc) const override;
    // Background, frame, axes, titles and the Ln list.
    void FillBackground(platform::DrawingContext& dc, const platform::Rect& rect) override;
    void GetName(std::string& name) const override { name = "Statistics"; }
    // The margins without the Ln list, which is shown only where the width allows it.
    void GetMarginTotals(std::int32_t& width, std::int32_t& height) const override;
    // The width of the margins with the whole Ln list beside the plot (what a pane needs to show it).
    std::int32_t GetListMarginWidth() const { return m_nLeft + m_nListMargin; }
    // The history graph's regions, those of 7 and above reported as 0.
    int HitTest(int x, int y, const platform::Rect& client) const override;
    void DrawMarkers(platform::DrawingContext&, const platform::Rect&) override {}
    // "Cursor: [lower ; upper[ dB" and each shown set's percentage at the main cursor's class.
    void GetReadOutText(std::string& out) override;

    // The arrays stay the caller's and must live while the graph draws. An empty print title becomes
    // the screen title.
    void SetLnValues(const std::string& screenTitle, const double* levels, const double* percentages,
                     std::int32_t count, const std::string& printTitle);
    // The same, under the name the statistics view gives it.
    void SetTitlesAndLn(const std::string& screenTitle, const double* levels, const double* percentages,
                        std::int32_t count, const std::string& printTitle)
    {
        SetLnValues(screenTitle, levels, percentages, count, printTitle);
    }
    void SetAxisTitles(const std::string& screenTitle, const std::string& printTitle);
    const std::string& GetScreenTitle() const { return m_strScreenTitle; }
    const std::string& GetPrintTitle() const { return m_strPrintTitle; }
    // Rows of the Ln list written at the last drawing, and the rectangle they took (empty when the
    // list was left out: a target too narrow for it beside a plot).
    std::int32_t m_nLnRowsDrawn = 0;
    platform::Rect m_rcLnList{};

private:
    std::string m_strScreenTitle;
    std::string m_strPrintTitle;
    const double* m_pLnLevels = nullptr;
    const double* m_pLnPercentages = nullptr;
    std::int32_t m_nLnCount = 0;
    // The right margin with the Ln list, and the one without it ("dB" beside the plot), as measured
    // at the last drawing (the construction's estimates until the first).
    std::int32_t m_nListMargin = 75, m_nBareMargin = 25;
};
