// The segment map of one surface without windows: its cells (one per child of the displayed surface,
// placed by row and column) with up to four quantity texts and values each, the legend items and
// their band choice, the zoom and selection windows, exclusion, the spreadsheet exports and the
// cell geometry and keyboard walk the map's graph uses.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "project/param_def.h"
#include "values/zr_time.h"
#include "views/profile_model.h"

class CExportTo;
class CSurface;
class CTopSurface;

// One value of a surface quantity as the map reads it.
struct SurfaceValue {
    enum Kind { kNone, kNumber, kText, kTime };
    Kind kind = kNone;
    double number = -326.0;
    int direction = 1;
    std::string text;
    CZRTime time;
};
// The value of the quantity for the node (what the measurement's surface parameters give).
SurfaceValue ReadSurfaceValue(CSurface& node, const CParamDef& def);

// The text of a value in the map and the text view by parameter id ("---", "+++", "<0.1", the
// number in the id's decimals, "(-)" before a negative-direction level).
std::string SurfaceCellText(std::int32_t id, const SurfaceValue& value);
// The decimals of the id's numbers in texts and exports (-1: a level, 2 decimals).
int SurfaceDecimals(std::int32_t id);
// Ids whose quantity is written in a "(+)" and a "(-)" column of the map and spectrum exports.
bool IsTwoColumnQuantity(std::int32_t id);
// The same for the worksheet of the mapping export.
bool IsTwoColumnMappingQuantity(std::int32_t id);

// A legend item of the map: its quantity, shown flag and colour (the view's data-set slot).
using SurfaceLegendItem = DataSetSlot;

class CSurfaceMap {
public:
    struct Cell {
        std::int32_t row = 0;
        std::int32_t column = 0;
        bool open = false;     // the segment has segments of its own
        bool excluded = false; // status bit 0x80
        CSurface* segment = nullptr;
        std::array<std::string, 4> text;
        std::array<double, 4> value{-327.0, -327.0, -327.0, -327.0};
        std::string status;
    };

    // The colours of the four items by default (dark red, dark green, purple, black).
    static constexpr std::array<std::uint32_t, 4> kDefaultColors{128, 32768, 8388736, 0};

    // A map of its own keeps the view's state in a profile state of its own; a view's map keeps it in
    // the view's (legend items, grid flag, zoom modes, column range and window, cursor cell).
    CSurfaceMap();
    explicit CSurfaceMap(CProfileModel& view);
    CSurfaceMap(const CSurfaceMap&) = delete;
    CSurfaceMap& operator=(const CSurfaceMap&) = delete;
    ~CSurfaceMap();

private:
    CSurfaceMap(std::unique_ptr<CProfileModel> own, CProfileModel* view);
    std::unique_ptr<CProfileModel> m_pOwnState;

public:
    // The view's state the map works on.
    CProfileModel& m_view;
    CTopSurface* m_pTop = nullptr;
    // Whether the measurement holds a parameter as a total (all do without this).
    std::function<bool(std::int32_t id)> m_holdsTotal;
    // The four legend items: quantity, shown flag, colour.
    std::array<SurfaceLegendItem, 4>& m_items;
    // Item i follows the band choice, with this weighting word for single bands; the measurement
    // holds its quantity (set by BuildMap).
    std::array<std::int32_t, 4> m_bFollowBand{0, 0, 0, 0};
    std::array<std::int32_t, 4> m_nBandWeighting{1, 1, 1, 1};
    std::array<bool, 4> m_bPresent{false, false, false, false};
    std::int32_t m_nBandChoice = 100;
    bool m_bSaveZoom = true;
    bool m_bSaveCursor = true;
    std::int32_t& m_bGrid;

    std::vector<Cell> m_cells;
    std::int32_t m_nMinRow = 0, m_nMaxRow = 0;
    // The column range and the zoomed column window are the view's data range and window.
    std::int32_t& m_nMinCol;
    std::int32_t& m_nMaxCol;
    std::int32_t m_nZoomFirstRow = 0, m_nZoomLastRow = 149;
    std::int32_t& m_nZoomFirstCol;
    std::int32_t& m_nZoomLastCol;
    // The zoom modes of the columns and of the rows: 2 zoomed, 0 the whole surface.
    std::int32_t& m_nZoomMode;
    std::int32_t& m_nRowZoomMode;
    // The selected cell is the view's cursor index.
    std::int32_t& m_nSelectedCell;
    std::int32_t m_nSelFirstCol = -1, m_nSelLastCol = -1, m_nSelFirstRow = -1, m_nSelLastRow = -1;

    bool Holds(std::int32_t id) const { return !m_holdsTotal || m_holdsTotal(id); }

    // The legend from a stored list (null or damaged: the default list), taking what the
    // measurement holds; then the band choice from the spectrum view's saved cursor (-2: none saved).
    void LoadLegend(const std::uint8_t* stored, std::size_t bytes, const std::array<std::uint32_t, 4>& colors,
                    std::int32_t savedSpectrumCursor);
    // Retargets the items that follow the band choice.
    void ApplyBandChoice();
    // The band choice of a saved spectrum cursor.
    std::int32_t BandChoiceFromCursor(std::int32_t cursor) const;

    // The displayed surface: the current surface's parent once the map is built (the top without one).
    CSurface* DisplayedSurface() const;
    // Rebuilds the cells of the displayed surface; the current surface ends on the selected cell's segment.
    void BuildMap();
    // The parameter identity of item i with the band choice applied.
    CParamDef ItemDef(int i) const;

    std::int32_t FindCell(std::int32_t column, std::int32_t row) const;
    // The cell at the cursor position stored in the displayed surface: the first whose row and column
    // match, else cell 0 (-1 without cells).
    std::int32_t FindSavedCursor() const;
    // Selects a cell, stores the cursor in the displayed surface and makes its segment current.
    void SelectCell(std::int32_t index);
    // With cursors saved, writes the selected cell's row and column into the displayed surface's
    // cursor cell; whether it wrote.
    bool SaveCursor();
    // The smallest rectangle holding both cells.
    void SetSelection(std::int32_t a, std::int32_t b);
    // Sets or clears bit 0x80 of the segments in the selection rectangle (empty positions skipped)
    // and rebuilds; returns how many changed.
    int ExcludeSelection(bool exclude);
    // Some cell of the rectangle is not excluded (exclude) or is excluded (include).
    bool CanExcludeSelection(bool exclude) const;
    // Stores the visible window into the displayed surface.
    void SaveZoom(std::int32_t firstCol, std::int32_t colCount, std::int32_t firstRow, std::int32_t rowCount);

    // "Export to Spreadsheet...": header lines (from the third on), then a block per quantity.
    void ExportToSpreadsheet(CExportTo& out, const std::vector<std::string>& headerLines) const;
    // The worksheet of "Export for Mapping software...": one row per grid position, columns outer.
    void ExportForMapping(CExportTo& out) const;

    // The cell walked to from the cursor by a key (VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME,
    // VK_END); -1 when there is none.
    std::int32_t KeyTarget(std::int32_t from, unsigned key) const;

    // Sets the current surface back to the displayed surface: the parent of the current surface (the
    // top without one), unless it is the displayed surface itself.
    void ResetCurrentToDisplayed();

private:
    void IndexPositions();
    CSurface* m_pDisplayed = nullptr;
    // Cell indexes by row and column (ring order among cells of one position).
    std::vector<std::int32_t> m_byPosition;
};

// The cell geometry of the map's graph.
struct SurfaceCellLayout {
    int width = 1;
    int height = 1;
};
// The cell size for a plot of the size showing columns x rows cells (factor f: printing).
SurfaceCellLayout SurfaceCellSize(int plotWidth, int plotHeight, int columns, int rows, int factor = 1);
