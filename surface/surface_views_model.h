// The rules of the surface frame's spectrum and text panes and of the frame's first layout, without
// windows: bars, band choice, level range and status words of the surface spectrum; cell texts and
// parameter-set keys of the text pane.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "surface/surface_map.h"

class CExportTo;
class CSurface;
class CTopSurface;

// ---- frame ----
// The first split of a frame without a saved placement: the height of the top row (map and text)
// and the width of the map column.
struct SurfaceFrameLayout {
    int topHeight = 20;
    int mapWidth = 47;
};
SurfaceFrameLayout InitialSurfaceFrameLayout(int clientHeight, int clientWidth);

// ---- spectrum ----
// The band choice of a bar: a band bar its band number, the linear-total bar 101, every other bar
// (gap, A-weighted total, none) 100.
std::int32_t SurfaceBarBandChoice(std::int32_t bar, std::int32_t bandCount, std::int32_t firstBand);
// The level range of bar values from smallest to largest (no value: -327).
void SurfaceSpectrumLevelRange(double smallest, double largest, double& bottom, double& top);

struct SurfaceSpectrumSet {
    std::int32_t id = 1;
    std::string title;
    std::string title1; // the name with weighting 1 (read-outs of the total bars)
    std::uint32_t color = 0;
    bool shown = true;
    std::vector<double> values; // one per bar
};
struct SurfaceSpectrumData {
    std::int32_t bandCount = -1;
    std::int32_t firstBand = -1;
    std::int32_t bandType = 4;
    std::vector<std::string> labels;    // one per bar ("" for the gap and unlabelled bands)
    std::vector<std::uint32_t> status;  // one per bar
    std::vector<bool> excluded;         // band bars excluded in the band mask
    std::vector<SurfaceSpectrumSet> sets;
    std::string title;
    double bottom = 20.0;
    double top = 130.0;
    bool HasBars() const { return bandCount >= 0; }
    // The bar labels: each band bar its centre frequency (on a third-octave spectrum only every third
    // band), none for the gap, "A" (or "w" for a reduction index) and "L" for the totals.
    void BuildBandLabels(bool weightedIndex);
    std::int32_t BarCount() const { return bandCount < 0 ? 0 : bandCount + 3; }
};
// The spectra of the segment for the legend items (the default list 47, 48, 63 to 67 when none is
// given), with the segment's cell in the title.
SurfaceSpectrumData BuildSurfaceSpectrum(CTopSurface& top, CSurface& segment, const std::vector<CParamDef>& items,
                                         const std::array<std::uint32_t, 4>& colors,
                                         const std::function<bool(std::int32_t)>& holds);
// The legend list of the spectrum pane: the stored list (ids held), else the default list.
std::vector<CParamDef> SurfaceSpectrumItems(const std::uint8_t* stored, std::size_t bytes,
                                            const std::function<bool(std::int32_t)>& holds);
// "Export to Spreadsheet..." of the spectrum pane: header lines (from the third on), the level
// title, the column heads, then one row per band bar (named by its band, its label shown or not) and
// per total bar with each set's value and the status letters.
void ExportSurfaceSpectrum(CExportTo& out, const SurfaceSpectrumData& data, const std::vector<std::string>& headerLines,
                           const std::string& levelTitle);
// The settings entry of the spectrum pane's stored list by the measurement's standard code (the
// base entry for the others).
std::string SurfaceSpecParamKey(std::int32_t standard, const std::string& baseKey);
// The same for the map's legend list ("ISO Surf PDefs", ...), which the map keeps as its view's entry.
std::string SurfaceMapParamKey(std::int32_t standard, const std::string& baseKey);
// Sets the band-mask value of the bars first to last (cut to the mask) to excluded or included.
void SetBandsExcluded(CTopSurface& top, std::int32_t firstBar, std::int32_t lastBar, bool excluded);
// Some bar of first to last (cut to the mask) is not yet excluded (excluded) or is excluded (not).
bool CanSetBandsExcluded(const CTopSurface& top, std::int32_t firstBar, std::int32_t lastBar, bool excluded);

// ---- text pane ----
// The profile key of the text pane's parameter set by the measurement's standard code (the base
// key for the others).
std::string SurfaceTextParamKey(std::int32_t standard, const std::string& baseKey);
// The value cell of a row of the text pane (rows and columns counted from 1).
std::string SurfaceTextValue(CSurface& node, const CParamDef& def, std::int32_t bandChoice, std::int32_t bandType);
// The time (column 1) or date (column 2) cell of a row.
std::string SurfaceTextTime(CSurface& node, const CParamDef& def, int column);
// A data cell of the text pane (row 0 value, 1 time, 2 date) of the node (null: empty). With a
// writer the cell is written too: numbers as numbers in their decimals, marks ("---", "+++",
// "<0.1") and texts as texts; a signed quantity (two columns in the export) writes its direction
// ("(-)" or empty) before its level.
std::string SurfaceTextCell(CSurface* node, const CParamDef& def, int row, std::int32_t bandChoice,
                            std::int32_t bandType, CExportTo* writer);
