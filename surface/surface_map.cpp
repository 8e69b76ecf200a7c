/*
 * Reads the displayed surface's segments into a grid of cells, each with its texts, numbers and
 * status, and serves selection, exclusion, zoom, key walking and two exports from them. LoadLegend
 * picks up to four quantities and ApplyBandChoice fixes their band; BuildMap then takes the top
 * surface's current surface as the displayed one, walks its children and formats each value
 * through ReadSurfaceValue and SurfaceCellText. Selecting a cell makes its segment the current
 * surface, so the current surface must be put back to the displayed one before the next BuildMap,
 * or the map goes one level down. Cells hold plain pointers to segments and copies of their texts,
 * so a change to a segment shows only after a rebuild.
 */
#include "surface/surface_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "app/excel.h"
#include "app/export_to.h"
#include "platform/messages.h"
#include "surface/surface.h"
#include "values/db_value.h"
#include "values/level_math.h"
#include "values/zr_time_span.h"
#include "views/profile_model.h"

namespace {

constexpr double kSquareFeetPerSquareMetre = 10.763910416709722;
// Tested in a segment's m_nStatus.
constexpr std::uint32_t kExcludedBit = 0x80;
// Tested in the codes that come with a spectrum band or total, not in m_nStatus.
constexpr std::uint32_t kNegative = 0x1000;

bool Among(std::int32_t id, std::initializer_list<std::int32_t> ids)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The quantities ReadSurfaceValue takes from a computed spectrum; an id that is neither here nor
// in its switch reads as -326.
bool IsIntensityQuantity(std::int32_t id)
{
    return (id >= 47 && id <= 52) || id == 54 || (id >= 63 && id <= 71) || id == 75;
}

// The two marks are compared exactly, so they must reach this test unrounded. 327 is not missing:
// callers test it separately and show "+++".
bool IsMissing(double v)
{
    return v == -327.0 || v == -326.0 || std::isnan(v);
}

// Pads to six characters, so 2.5 with one decimal becomes "   2.5". Adding 0.0 turns a negative
// zero into plain zero, so -0.04 rounded to one decimal does not print a minus sign; a value that
// is not finite prints as zero.
std::string Fixed(double value, int decimals)
{
    char buffer[64];
    const double rounded = RoundToDecimals(value, decimals);
    std::snprintf(buffer, sizeof buffer, "%6.*f", decimals, std::isfinite(rounded) ? rounded + 0.0 : 0.0);
    return buffer;
}

// Keys from first to last, or, for a span too wide to walk, the keys present.
std::vector<std::int32_t> Keys(std::int32_t first, std::int32_t last, const std::set<std::int32_t>& present)
{
    std::vector<std::int32_t> keys;
    // The difference is taken in 64 bits because the keys may span the whole 32-bit range. 0 to
    // 4095 still gives 4096 consecutive keys; 0 to 4096 falls back to the keys present, and gaps
    // are then not listed.
    if (std::int64_t(last) - first < 4096) {
        // The 64-bit counter lets the loop end when last is the largest 32-bit value.
        for (std::int64_t k = first; k <= last; ++k)
            keys.push_back(static_cast<std::int32_t>(k));
    } else {
        keys.assign(present.begin(), present.end());
    }
    return keys;
}

// The keys present, the given one first, then by distance (the larger of two at the same distance first).
template <class Collect>
std::vector<std::int32_t> NearestFirst(std::int32_t from, Collect collect)
{
    std::set<std::int32_t> keys;
    collect(keys);
    std::vector<std::int32_t> order(keys.begin(), keys.end());
    // From 5 with keys 3, 4, 6 and 7 the order is 6, 4, 7, 3. Distances are 64-bit so that keys
    // far apart do not overflow.
    std::stable_sort(order.begin(), order.end(), [from](std::int32_t a, std::int32_t b) {
        const std::int64_t da = std::llabs(std::int64_t(a) - from), db = std::llabs(std::int64_t(b) - from);
        return da != db ? da < db : a > b;
    });
    return order;
}

} // namespace

// Plain quantities return straight from the switch. The others start as -326 and keep it when the
// id is not a spectrum quantity or the spectrum cannot be computed or converted; a band outside a
// computed spectrum gives -327 instead.
SurfaceValue ReadSurfaceValue(CSurface& node, const CParamDef& def)
{
    SurfaceValue v;
    const std::int32_t id = def.ParamID, w = def.FreqWeighting, t = def.BandType, b = def.Band;
    // A definition without a weighting (0) is read with weighting 6.
    const std::int32_t weighting = w == 0 ? 6 : w;
    auto number = [&](double x) {
        v.kind = SurfaceValue::kNumber;
        v.number = x;
    };
    switch (id) {
    case 2: v.kind = SurfaceValue::kTime; v.time = node.GetMeasurementTime(); return v;
    case 56: v.kind = SurfaceValue::kTime; v.time = node.m_calibrationTime; return v;
    case 3: return v;
    case 44: v.kind = SurfaceValue::kText; v.text = node.GetName(); return v;
    case 45: v.kind = SurfaceValue::kText; v.text = node.GetShapeText(); return v;
    case 61: {
        v.kind = SurfaceValue::kText;
        // A band in this range gives that band's indicator; otherwise weightings 2 and 6 give the
        // flags of the whole spectrum. Any other combination leaves only the status text appended
        // below.
        if (b >= -21 && b <= 49)
            v.text = StatusCodesToText(node.GetBandIndicator(b), 0);
        else if (w == 2 || w == 6)
            v.text = StatusCodesToText(node.GetSpectrumFlags(w), 0);
        v.text += node.GetStatusText();
        return v;
    }
    case 27: number(node.m_dOverload); return v;
    case 42: number(node.m_nRow); return v;
    case 43: number(node.m_nColumn); return v;
    case 46: number(node.SumOverSegments(false)); return v;
    case 62: number(node.SumOverSegments(false) * kSquareFeetPerSquareMetre); return v;
    case 57: number(node.m_dScanTime); return v;
    case 58: number(node.m_nScans); return v;
    case 59: number(node.m_dCalibration1); return v;
    case 60: number(node.m_dCalibration2); return v;
    default: break;
    }
    number(-326.0);
    if (!IsIntensityQuantity(id))
        return v;
    CIntensitySpectrum spectrum(0, 6);
    if (!node.ComputeSpectrum(SpectrumTypeFromCode(id), spectrum, true) || !spectrum.ConvertTo(weighting))
        return v;
    std::uint32_t codes = 0;
    double level = -327.0;
    // Band type 2 asks for the total, and the band number is then ignored.
    if (t == 2) {
        level = spectrum.GetTotal(weighting, codes);
    } else {
        // The band number becomes an index into the spectrum: with first band 10, band 12 is index
        // 2. The 64-bit subtraction and the range check let marker bands such as -327 through
        // without reading outside the spectrum.
        const std::int64_t index = std::int64_t(b) - spectrum.GetFirstBand();
        if (index >= 0 && index < spectrum.GetSize()) {
            level = spectrum.GetAt(static_cast<std::int32_t>(index));
            codes = spectrum.GetBandCodes(static_cast<std::int32_t>(index));
        }
    }
    v.number = level;
    // The number itself carries no direction, so the sign travels separately and SurfaceCellText
    // turns it into a prefix.
    if (Among(id, {47, 49, 50, 54, 63, 65, 71}) && (codes & kNegative))
        v.direction = -1;
    return v;
}

// The -1 tells the caller that the quantity has no fixed number of decimals here. The counts agree
// with those SurfaceCellText uses, so a change belongs in both.
int SurfaceDecimals(std::int32_t id)
{
    switch (id) {
    case 27: return 1;
    case 42: case 43: case 58: return 0;
    case 46: case 62: return 4;
    case 59: case 60: return 2;
    default: return -1;
    }
}

// The same ids for which ReadSurfaceValue sets a direction. An id with a direction but missing
// here would be exported in a single block where its sign is lost, since only the number is
// written.
bool IsTwoColumnQuantity(std::int32_t id)
{
    return Among(id, {47, 49, 50, 54, 63, 65, 71});
}

// Only ids that ExportForMapping also lets through matter here; 49, 54 and 71 have a direction but
// are not in that export.
bool IsTwoColumnMappingQuantity(std::int32_t id)
{
    return Among(id, {47, 50, 63, 65});
}

std::string SurfaceCellText(std::int32_t id, const SurfaceValue& v)
{
    const double x = v.number;
    switch (id) {
    case 2: case 3: case 56:
        // Fractions of a second appear only when the time has milliseconds; a value without a time
        // gives an empty text.
        return v.kind == SurfaceValue::kTime ? v.time.Format("%X", v.time.GetMilliseconds() ? 3 : 0) : std::string();
    case 44: return v.text.empty() ? "---" : v.text;
    case 45: case 61: return v.text;
    case 27:
        if (IsMissing(x)) return "---";
        if (x == 327.0) return "+++";
        if (x == -1.0) return "<0.1";
        return Fixed(x, 1);
    case 42: case 43: case 58:
        if (IsMissing(x)) return "---";
        if (x == 327.0) return "+++";
        return Fixed(x, 0);
    case 46: case 62:
        // For these two quantities zero counts as no value, unlike the other numbers.
        if (x == 0.0 || x == -326.0 || std::isnan(x)) return "---";
        return Fixed(x, 4);
    case 57:
        // The limit of 1e9 keeps extreme values away from the time span; within it, three decimals
        // are shown only when there is a fraction, so 12.5 gets them and 12 does not.
        if (x == -326.0 || !std::isfinite(x) || std::fabs(x) > 1e9) return "---";
        return CZRTimeSpan(x).Format("", std::fmod(x, 1.0) != 0.0 ? 3 : 0);
    case 59: case 60:
        if (IsMissing(x)) return "---";
        if (x == 327.0) return "+++";
        return Fixed(x, 2);
    default: break;
    }
    if (v.kind == SurfaceValue::kText)
        return v.text;
    // NaN is turned into -326 first so that CdBValue formats it as that mark.
    std::string text = CdBValue(std::isnan(x) ? -326.0 : x).Format(false);
    if (v.direction == -1 && x != -326.0)
        text = "(-)" + text;
    return text;
}

// ---- legend ----

CSurfaceMap::CSurfaceMap() : CSurfaceMap(std::make_unique<CProfileModel>(), nullptr) {}

CSurfaceMap::CSurfaceMap(CProfileModel& view) : CSurfaceMap(nullptr, &view) {}

// One of the two pointers must be set, as the other is used only when view is null. m_pOwnState
// has to be declared before m_view, because members are initialised in declaration order and
// m_view may come from it. The body then resets these values whatever the model held before.
CSurfaceMap::CSurfaceMap(std::unique_ptr<CProfileModel> own, CProfileModel* view)
    : m_pOwnState(std::move(own)), m_view(view ? *view : *m_pOwnState), m_items(m_view.m_slots),
      m_bGrid(m_view.m_bGrid), m_nMinCol(m_view.m_nFullFirst), m_nMaxCol(m_view.m_nFullLast),
      m_nZoomFirstCol(m_view.m_nZoomFirst), m_nZoomLastCol(m_view.m_nZoomLast), m_nZoomMode(m_view.m_nXMode),
      m_nRowZoomMode(m_view.m_nYMode), m_nSelectedCell(m_view.m_nCursor)
{
    for (SurfaceLegendItem& item : m_items) {
        item = SurfaceLegendItem{};
        // Quantity 1 marks an empty slot; BuildMap never treats it as present.
        item.def = CParamDef(1);
    }
    m_bGrid = 1;
    m_nMinCol = m_nMaxCol = 0;
    m_nZoomFirstCol = 0;
    m_nZoomLastCol = 149;
    m_nZoomMode = m_nRowZoomMode = 0;
    m_nSelectedCell = -1;
}

CSurfaceMap::~CSurfaceMap() = default;

// Turns a spectrum cursor position into a band choice: a real band number, or 100 or 101 for the
// two totals. With ten bands, cursor 3 gives the fourth band, cursor 12 gives 101, and -1, 10, 11
// or anything else gives 100.
std::int32_t CSurfaceMap::BandChoiceFromCursor(std::int32_t cursor) const
{
    const std::int32_t count = m_pTop ? m_pTop->GetBandCount() : 0;
    if (cursor == -1 || count <= 0)
        return 100;
    if (cursor >= 0 && cursor < count)
        return BandPlus(m_pTop->GetFirstBand(), cursor);
    if (std::int64_t(cursor) == std::int64_t(count) + 2)
        return 101;
    return 100;
}

// Needs the top surface to be set when the cursor is to name a band, as the band numbers come from
// it. Stored definitions that the map does not hold are dropped, and the defaults step in only
// when nothing is left, so a partly usable legend is kept as it is.
void CSurfaceMap::LoadLegend(const std::uint8_t* stored, std::size_t bytes,
                             const std::array<std::uint32_t, 4>& colors, std::int32_t savedSpectrumCursor)
{
    std::vector<CParamDef> list;
    // Missing, empty or oversized data is treated like an unreadable list and leads to the
    // defaults.
    if (stored && bytes > 0 && bytes <= 4096)
        if (auto read = ReadParamDefList(stored, bytes))
            for (const CParamDef& def : *read)
                if (Holds(def.ParamID))
                    list.push_back(def);
    if (list.empty()) {
        // The defaults take the first four of these that the map holds; 61 gets a slot only if one
        // is still free.
        for (std::int32_t id : {47, 48, 63, 64, 65, 66, 67})
            if (list.size() < 4 && Holds(id))
                list.push_back(CParamDef(id, 2, 0, 2, -200));
        if (list.size() < 4 && Holds(61))
            list.push_back(CParamDef(61, 1, 1, 1, -200));
    }
    for (std::size_t i = 0; i < 4; ++i) {
        SurfaceLegendItem& item = m_items[i];
        item = SurfaceLegendItem{};
        item.def = CParamDef(1);
        item.color = colors[i];
        m_bFollowBand[i] = 0;
        m_nBandWeighting[i] = 1;
        if (i < list.size()) {
            item.def = list[i];
            // Band -200 marks an item that follows the band choice. The flag and the weighting are
            // noted now because ApplyBandChoice overwrites both the band and the weighting in the
            // definition.
            if (item.def.Band == -200) {
                m_bFollowBand[i] = 1;
                m_nBandWeighting[i] = item.def.FreqWeighting;
            }
        }
    }
    // A saved cursor of -2 leaves the band choice as it was.
    if (m_bSaveCursor && savedSpectrumCursor != -2)
        m_nBandChoice = BandChoiceFromCursor(savedSpectrumCursor);
    ApplyBandChoice();
}

// Rewrites only the definitions that follow the choice; items with a band of their own stay put.
// It can run again and again because the flag and weighting are kept outside the definition. The
// cells keep their old texts until BuildMap runs.
void CSurfaceMap::ApplyBandChoice()
{
    for (std::size_t i = 0; i < 4; ++i) {
        SurfaceLegendItem& item = m_items[i];
        if (!m_bFollowBand[i])
            continue;
        if (m_nBandChoice == 100 || m_nBandChoice == 101) {
            // Both totals use band type 2, which ReadSurfaceValue reads as the total; they differ
            // only in weighting, 2 for choice 100 and 6 for 101.
            item.def.FreqWeighting = m_nBandChoice == 100 ? 2 : 6;
            item.def.BandType = 2;
            item.def.Band = -327;
        } else {
            item.def.FreqWeighting = m_nBandWeighting[i];
            item.def.BandType = m_pTop ? m_pTop->GetBandType() : 4;
            item.def.Band = m_nBandChoice;
        }
    }
}

CParamDef CSurfaceMap::ItemDef(int i) const
{
    return m_items[static_cast<std::size_t>(i)].def;
}

// ---- building ----

CSurface* CSurfaceMap::DisplayedSurface() const
{
    // Before the first BuildMap this is the top surface, which may be null; callers check for
    // that.
    return m_pDisplayed ? m_pDisplayed : static_cast<CSurface*>(m_pTop);
}

void CSurfaceMap::ResetCurrentToDisplayed()
{
    if (!m_pTop)
        return;
    // Once the map is built the current surface is the selected cell's segment (a segment of its
    // own segments too), or the displayed surface itself when no cell is selected.
    CSurface* current = m_pTop->GetCurrentSurface();
    // Nothing to do when the displayed surface is already current; going to its parent then would
    // leave the displayed level.
    if (!current || current == m_pDisplayed)
        return;
    // The parent of the selected segment is the surface whose children form the map, so the next
    // BuildMap shows the same level again.
    m_pTop->SetCurrentSurface(current->GetParent() ? current->GetParent() : m_pTop);
}

// Whatever surface is current on entry becomes the displayed one. The steps depend on their order:
// cells, index and ranges first, then the zoom that is clamped to the ranges, then the texts, and
// last the cursor, which needs the index. The selection is dropped because its rectangle belongs
// to the old cells.
void CSurfaceMap::BuildMap()
{
    m_cells.clear();
    m_byPosition.clear();
    m_nSelectedCell = -1;
    m_nSelFirstCol = m_nSelLastCol = m_nSelFirstRow = m_nSelLastRow = -1;
    if (!m_pTop)
        return;
    CSurface* displayed = m_pTop->GetCurrentSurface();
    if (!displayed)
        displayed = m_pTop;
    m_pDisplayed = displayed;

    for (CSurface* child = displayed->GetFirstChild(); child; child = child->GetNextChild()) {
        Cell cell;
        cell.row = child->m_nRow;
        cell.column = child->m_nColumn;
        cell.open = child->HasChildren();
        cell.excluded = (child->m_nStatus & kExcludedBit) != 0;
        cell.segment = child;
        m_cells.push_back(std::move(cell));
    }
    // Must follow the last push_back, as the index refers to cells by position in m_cells.
    IndexPositions();
    if (m_cells.empty()) {
        m_nMinRow = m_nMaxRow = m_nMinCol = m_nMaxCol = 0;
    } else {
        m_nMinRow = m_nMaxRow = m_cells[0].row;
        m_nMinCol = m_nMaxCol = m_cells[0].column;
        for (const Cell& c : m_cells) {
            m_nMinRow = std::min(m_nMinRow, c.row);
            m_nMaxRow = std::max(m_nMaxRow, c.row);
            m_nMinCol = std::min(m_nMinCol, c.column);
            m_nMaxCol = std::max(m_nMaxCol, c.column);
        }
    }

    const std::array<std::int32_t, 4>& z = displayed->m_zoom; // first row, last row, first column, last column
    // One -1 among the four, or a first beyond its last, makes the whole stored zoom invalid and
    // shows the full range.
    const bool zoomValid = m_bSaveZoom && std::none_of(z.begin(), z.end(), [](std::int32_t v) { return v == -1; }) &&
                           z[0] <= z[1] && z[2] <= z[3];
    if (zoomValid) {
        m_nZoomMode = m_nRowZoomMode = 2;
        // The second clamp starts at the first result, so the window cannot turn inside out: with
        // rows 0 to 9, a stored 2 to 50 becomes 2 to 9, and 20 to 50 becomes 9 to 9.
        m_nZoomFirstRow = std::clamp(z[0], m_nMinRow, m_nMaxRow);
        m_nZoomLastRow = std::clamp(z[1], m_nZoomFirstRow, m_nMaxRow);
        m_nZoomFirstCol = std::clamp(z[2], m_nMinCol, m_nMaxCol);
        m_nZoomLastCol = std::clamp(z[3], m_nZoomFirstCol, m_nMaxCol);
    } else {
        m_nZoomMode = m_nRowZoomMode = 0;
        m_nZoomFirstRow = m_nMinRow;
        m_nZoomLastRow = m_nMaxRow;
        m_nZoomFirstCol = m_nMinCol;
        m_nZoomLastCol = m_nMaxCol;
    }

    std::array<CParamDef, 4> defs;
    for (int i = 0; i < 4; ++i) {
        const SurfaceLegendItem& item = m_items[static_cast<std::size_t>(i)];
        // Exports look at this flag too, so they write the same items for which texts were made
        // here.
        m_bPresent[static_cast<std::size_t>(i)] = item.def.ParamID != 1 && Holds(item.def.ParamID);
        defs[static_cast<std::size_t>(i)] = item.def;
    }
    // Each cell gets a status text for the current band choice, even when no legend item shows the
    // status. Band -327 lies outside the indicator range, so the two totals read the spectrum's
    // flags.
    CParamDef statusDef(61, 2, 0, 2, -327);
    if (m_nBandChoice == 101)
        statusDef = CParamDef(61, 6, 0, 2, -327);
    else if (m_nBandChoice != 100)
        statusDef = CParamDef(61, 1, 0, m_pTop->GetBandType(), m_nBandChoice);

    for (Cell& cell : m_cells) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (!m_bPresent[i])
                continue;
            const SurfaceValue v = ReadSurfaceValue(*cell.segment, defs[i]);
            cell.text[i] = SurfaceCellText(defs[i].ParamID, v);
            // Quantity 57 is kept as text only; ExportToSpreadsheet writes that text.
            if (v.kind == SurfaceValue::kNumber && !Among(defs[i].ParamID, {57}))
                cell.value[i] = v.number;
        }
        cell.status = ReadSurfaceValue(*cell.segment, statusDef).text;
    }

    // Without cells the displayed surface stays current; otherwise SelectCell replaces it with the
    // chosen segment.
    m_pTop->SetCurrentSurface(displayed);
    if (!m_cells.empty())
        SelectCell(FindSavedCursor());
}

std::int32_t CSurfaceMap::FindSavedCursor() const
{
    const CSurface* displayed = DisplayedSurface();
    if (m_cells.empty() || !displayed)
        return -1;
    const std::int32_t found = FindCell(displayed->m_nCursorColumn, displayed->m_nCursorRow);
    // When no cell lies at the saved position the first one is taken, so a map with cells ends up
    // with a cursor.
    return found < 0 ? 0 : found;
}

void CSurfaceMap::IndexPositions()
{
    m_byPosition.resize(m_cells.size());
    for (std::size_t i = 0; i < m_cells.size(); ++i)
        m_byPosition[i] = static_cast<std::int32_t>(i);
    // Sorts by row, then column. The stable sort keeps cells at the same position in index order,
    // which lets FindCell return the lowest index among duplicates.
    std::stable_sort(m_byPosition.begin(), m_byPosition.end(), [this](std::int32_t a, std::int32_t b) {
        const Cell& x = m_cells[static_cast<std::size_t>(a)];
        const Cell& y = m_cells[static_cast<std::size_t>(b)];
        return x.row != y.row ? x.row < y.row : x.column < y.column;
    });
}

std::int32_t CSurfaceMap::FindCell(std::int32_t column, std::int32_t row) const
{
    // Without a matching index a linear search gives the same answer, the first cell at the
    // position.
    if (m_byPosition.size() != m_cells.size()) {
        for (std::size_t i = 0; i < m_cells.size(); ++i)
            if (m_cells[i].column == column && m_cells[i].row == row)
                return static_cast<std::int32_t>(i);
        return -1;
    }
    // The 0 is only a placeholder; the comparison uses the wanted row and column. It must order
    // cells exactly as IndexPositions does, or the binary search misses cells.
    auto it = std::lower_bound(m_byPosition.begin(), m_byPosition.end(), 0, [&](std::int32_t a, int) {
        const Cell& x = m_cells[static_cast<std::size_t>(a)];
        return x.row != row ? x.row < row : x.column < column;
    });
    if (it == m_byPosition.end())
        return -1;
    const Cell& c = m_cells[static_cast<std::size_t>(*it)];
    return c.row == row && c.column == column ? *it : -1;
}

// An index out of range, including the -1 for no cell, changes nothing. Otherwise the cursor
// position is saved and the segment becomes the current surface of the top one.
void CSurfaceMap::SelectCell(std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(m_cells.size()))
        return;
    m_nSelectedCell = index;
    SaveCursor();
    if (m_pTop)
        m_pTop->SetCurrentSurface(m_cells[static_cast<std::size_t>(index)].segment);
}

bool CSurfaceMap::SaveCursor()
{
    CSurface* displayed = DisplayedSurface();
    if (!m_bSaveCursor || !displayed || m_nSelectedCell < 0 ||
        m_nSelectedCell >= static_cast<std::int32_t>(m_cells.size()))
        return false;
    // Stored as row and column rather than as an index, so that FindSavedCursor can find the cell
    // again after a rebuild.
    displayed->m_nCursorRow = m_cells[static_cast<std::size_t>(m_nSelectedCell)].row;
    displayed->m_nCursorColumn = m_cells[static_cast<std::size_t>(m_nSelectedCell)].column;
    return true;
}

// The two cells may be any opposite corners: columns 7 and 3 with rows 1 and 4 select columns 3 to
// 7 and rows 1 to 4. An invalid index leaves the previous selection in place.
void CSurfaceMap::SetSelection(std::int32_t a, std::int32_t b)
{
    const auto n = static_cast<std::int32_t>(m_cells.size());
    if (a < 0 || b < 0 || a >= n || b >= n)
        return;
    const Cell& ca = m_cells[static_cast<std::size_t>(a)];
    const Cell& cb = m_cells[static_cast<std::size_t>(b)];
    m_nSelFirstCol = std::min(ca.column, cb.column);
    m_nSelLastCol = std::max(ca.column, cb.column);
    m_nSelFirstRow = std::min(ca.row, cb.row);
    m_nSelLastRow = std::max(ca.row, cb.row);
}

// True as soon as one cell in the rectangle would change; empty positions inside it do not count.
bool CSurfaceMap::CanExcludeSelection(bool exclude) const
{
    if (m_nSelFirstCol < 0)
        return false;
    for (const Cell& c : m_cells)
        if (c.column >= m_nSelFirstCol && c.column <= m_nSelLastCol && c.row >= m_nSelFirstRow &&
            c.row <= m_nSelLastRow && c.excluded != exclude)
            return true;
    return false;
}

// Returns how many segments really changed, so cells already in the wanted state add nothing.
int CSurfaceMap::ExcludeSelection(bool exclude)
{
    if (m_nSelFirstCol < 0)
        return 0;
    int changed = 0;
    for (const Cell& c : m_cells) {
        if (c.column < m_nSelFirstCol || c.column > m_nSelLastCol || c.row < m_nSelFirstRow || c.row > m_nSelLastRow)
            continue;
        const std::uint32_t before = c.segment->m_nStatus;
        c.segment->m_nStatus = exclude ? before | kExcludedBit : before & ~kExcludedBit;
        changed += c.segment->m_nStatus != before;
    }
    // The selected segment is current at this point; without this step BuildMap would show that
    // segment's own children instead of the same map.
    if (m_pTop)
        m_pTop->SetCurrentSurface(DisplayedSurface());
    // Renews the excluded marks and texts copied into the cells, and also clears the selection. It
    // may run only after the loop, since it empties m_cells.
    BuildMap();
    return changed;
}

void CSurfaceMap::SaveZoom(std::int32_t firstCol, std::int32_t colCount, std::int32_t firstRow, std::int32_t rowCount)
{
    // The zoomed windows and their modes follow the visible window (1-based first positions).
    m_nZoomFirstCol = static_cast<std::int32_t>(std::int64_t(firstCol) - 1);
    // With first column 3 and five columns the window is 2 to 6, both ends included.
    m_nZoomLastCol = static_cast<std::int32_t>(std::int64_t(firstCol) + colCount - 2);
    m_nZoomFirstRow = static_cast<std::int32_t>(std::int64_t(firstRow) - 1);
    m_nZoomLastRow = static_cast<std::int32_t>(std::int64_t(firstRow) + rowCount - 2);
    // Mode 2 is set only when the window hides part of the range; a window over the full range
    // goes back to 0.
    m_nZoomMode = m_nZoomFirstCol > m_nMinCol || m_nZoomLastCol < m_nMaxCol ? 2 : 0;
    m_nRowZoomMode = m_nZoomFirstRow > m_nMinRow || m_nZoomLastRow < m_nMaxRow ? 2 : 0;
    CSurface* displayed = DisplayedSurface();
    // When the top surface is displayed, only the map's own zoom fields change and its m_zoom is
    // left alone.
    if (!m_bSaveZoom || !displayed || displayed == m_pTop)
        return;
    // The window in 1-based first positions, stored 0-based.
    displayed->m_zoom = {firstRow - 1, firstRow + rowCount - 2, firstCol - 1, firstCol + colCount - 2};
}

// ---- exports ----

void CSurfaceMap::ExportToSpreadsheet(CExportTo& out, const std::vector<std::string>& headerLines) const
{
    // A worksheet without header lines still gets one row ended before the first block; other
    // targets start at once.
    const bool worksheet = dynamic_cast<CExcel*>(&out) != nullptr;
    if (!headerLines.empty()) {
        // The first two lines are not written here. Five header lines give three text rows and one
        // row ended without text, which matches the 4 passed.
        out.SetHeaderRows(static_cast<int>(headerLines.size()) - 1);
        for (std::size_t i = 2; i < headerLines.size(); ++i) {
            out.WriteText(headerLines[i]);
            out.EndRow();
        }
        out.EndRow();
    } else if (worksheet) {
        out.EndRow();
    }

    struct Block {
        int item;   // -1: the status block
        int suffix; // 0 none, 1 "(+)", 2 "(-)"
    };
    std::vector<Block> blocks;
    bool showsStatus = false;
    for (int i = 0; i < 4; ++i) {
        const SurfaceLegendItem& item = m_items[static_cast<std::size_t>(i)];
        if (!m_bPresent[static_cast<std::size_t>(i)])
            continue;
        showsStatus |= item.def.ParamID == 61;
        if (IsTwoColumnQuantity(item.def.ParamID)) {
            blocks.push_back({i, 1});
            blocks.push_back({i, 2});
        } else {
            blocks.push_back({i, 0});
        }
    }
    // The status is always exported: as a block of its own when no present item already shows it.
    if (!showsStatus)
        blocks.push_back({-1, 0});

    std::set<std::int32_t> rows, columns;
    for (const Cell& c : m_cells) {
        rows.insert(c.row);
        columns.insert(c.column);
    }
    const std::vector<std::int32_t> rowKeys = m_cells.empty() ? std::vector<std::int32_t>{} : Keys(m_nMinRow, m_nMaxRow, rows);
    const std::vector<std::int32_t> colKeys = m_cells.empty() ? std::vector<std::int32_t>{} : Keys(m_nMinCol, m_nMaxCol, columns);
    auto find = [&](std::int32_t row, std::int32_t column) -> const Cell* {
        const std::int32_t index = FindCell(column, row);
        return index < 0 ? nullptr : &m_cells[static_cast<std::size_t>(index)];
    };
    // Blank leading fields put each column key at its own place: with smallest column 3, three
    // blanks come first. Negative columns get none, and the padding stops at 256.
    const int leading = std::clamp(m_nMinCol, 0, 256);

    for (const Block& block : blocks) {
        const std::int32_t id = block.item < 0 ? 61 : m_items[static_cast<std::size_t>(block.item)].def.ParamID;
        const std::string name = block.item < 0 ? CParamDef(61).GetName() : m_items[static_cast<std::size_t>(block.item)].def.GetName();
        out.WriteText(name + (block.suffix == 1 ? "(+)" : block.suffix == 2 ? "(-)" : ""));
        out.EndRow();
        for (std::int32_t row : rowKeys) {
            for (int i = 0; i < leading; ++i)
                out.WriteText("");
            for (std::int32_t column : colKeys) {
                const Cell* cell = find(row, column);
                if (!cell) {
                    // A gap still takes a field, so the later columns of the row stay aligned.
                    out.WriteText("");
                    continue;
                }
                if (block.item < 0) {
                    out.WriteText(cell->status);
                    continue;
                }
                const std::size_t k = static_cast<std::size_t>(block.item);
                const double x = cell->value[k];
                switch (id) {
                case 2: case 3: case 44: case 45: case 56: case 57: out.WriteText(cell->text[k]); continue;
                // Written from the status text of the band choice, not from the item's own text.
                case 61: out.WriteText(cell->status); continue;
                case 27:
                    if (IsMissing(x)) out.WriteText("---");
                    else if (x == 327.0) out.WriteText("+++");
                    else if (x == -1.0) out.WriteText("<0.1");
                    else out.WriteDouble(x, 1);
                    continue;
                case 42: case 43: case 58: case 59: case 60:
                    if (IsMissing(x)) out.WriteText("---");
                    else if (x == 327.0) out.WriteText("+++");
                    else out.WriteDouble(x, SurfaceDecimals(id));
                    continue;
                case 46: case 62:
                    if (x == 0.0 || x == -326.0 || std::isnan(x)) out.WriteText("---");
                    else out.WriteDouble(x, 4);
                    continue;
                default: break;
                }
                if (IsMissing(x)) {
                    out.WriteText("---");
                } else if (x == 327.0) {
                    out.WriteText("+++");
                } else {
                    // The stored number has no direction, so the prefix in the cell text decides.
                    // A value lands in one of the (+) and (-) blocks and leaves a blank field in
                    // the other, while "---" and "+++" appear in both.
                    const bool negative = cell->text[k].find("(-)") != std::string::npos;
                    if ((block.suffix == 1 && negative) || (block.suffix == 2 && !negative))
                        out.WriteText("");
                    else
                        out.WriteDouble(x, 2);
                }
            }
            out.EndRow();
        }
        out.EndRow();
    }
}

// Writes one line per grid position with 1-based column and row first, then the values. The row
// runs fastest: two columns and three rows give 1 1, 1 2, 1 3, 2 1 and so on. Positions without a
// cell are written too, with blank values.
void CSurfaceMap::ExportForMapping(CExportTo& out) const
{
    struct Column {
        std::size_t item;
        int suffix;
    };
    std::vector<Column> columns;
    for (std::size_t i = 0; i < 4; ++i) {
        const SurfaceLegendItem& item = m_items[i];
        // Only these ids are exported; other legend items are left out without a blank column.
        if (!m_bPresent[i] || !Among(item.def.ParamID, {47, 48, 50, 63, 64, 65, 66, 67, 69, 70}))
            continue;
        if (IsTwoColumnMappingQuantity(item.def.ParamID)) {
            columns.push_back({i, 1});
            columns.push_back({i, 2});
        } else {
            columns.push_back({i, 0});
        }
    }
    out.WriteText(CParamDef(43).GetName());
    out.WriteText(CParamDef(42).GetName());
    for (const Column& c : columns)
        out.WriteText(m_items[c.item].def.GetName() + (c.suffix == 1 ? "(+)" : c.suffix == 2 ? "(-)" : ""));
    out.EndRow();
    if (m_cells.empty())
        return;
    std::set<std::int32_t> rowSet, colSet;
    for (const Cell& c : m_cells) {
        rowSet.insert(c.row);
        colSet.insert(c.column);
    }
    for (std::int32_t column : Keys(m_nMinCol, m_nMaxCol, colSet))
        for (std::int32_t row : Keys(m_nMinRow, m_nMaxRow, rowSet)) {
            // Added in 64 bits and capped, so the largest key does not overflow.
            out.WriteInt(static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(column) + 1, INT32_MAX)));
            out.WriteInt(static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(row) + 1, INT32_MAX)));
            const std::int32_t index = FindCell(column, row);
            for (const Column& c : columns) {
                if (index < 0) {
                    out.WriteText("");
                    continue;
                }
                const Cell& cell = m_cells[static_cast<std::size_t>(index)];
                const double x = cell.value[c.item];
                if (IsMissing(x)) {
                    out.WriteText("---");
                } else if (x == 327.0) {
                    out.WriteText("+++");
                } else {
                    const bool negative = cell.text[c.item].find("(-)") != std::string::npos;
                    if ((c.suffix == 1 && negative) || (c.suffix == 2 && !negative))
                        out.WriteText("");
                    else
                        out.WriteDouble(x, 2);
                }
            }
            // A false result from EndRow ends the export early.
            if (!out.EndRow())
                return;
        }
}

// ---- keyboard walk ----

std::int32_t CSurfaceMap::KeyTarget(std::int32_t from, unsigned key) const
{
    if (from < 0 || from >= static_cast<std::int32_t>(m_cells.size()))
        return -1;
    const std::int32_t c = m_cells[static_cast<std::size_t>(from)].column;
    const std::int32_t r = m_cells[static_cast<std::size_t>(from)].row;
    // The nearest cell in the row: below (lower) or above the column.
    auto inRow = [&](std::int32_t row, bool lower, std::int32_t limitCol, bool farthest) {
        std::int32_t best = -1;
        for (std::size_t i = 0; i < m_cells.size(); ++i) {
            const Cell& x = m_cells[i];
            if (x.row != row || (lower ? x.column >= limitCol : x.column <= limitCol))
                continue;
            if (best < 0) {
                best = static_cast<std::int32_t>(i);
                continue;
            }
            const std::int32_t bc = m_cells[static_cast<std::size_t>(best)].column;
            // Of the four cases, nearest below and farthest above want the larger column, farthest
            // below and nearest above the smaller one. On equal columns the earlier cell stays.
            const bool better = lower != farthest ? x.column > bc : x.column < bc;
            if (better)
                best = static_cast<std::int32_t>(i);
        }
        return best;
    };
    auto inColumn = [&](std::int32_t column, bool lower, std::int32_t limitRow) {
        std::int32_t best = -1;
        for (std::size_t i = 0; i < m_cells.size(); ++i) {
            const Cell& x = m_cells[i];
            if (x.column != column || (lower ? x.row >= limitRow : x.row <= limitRow))
                continue;
            if (best < 0 || (lower ? x.row > m_cells[static_cast<std::size_t>(best)].row
                                   : x.row < m_cells[static_cast<std::size_t>(best)].row))
                best = static_cast<std::int32_t>(i);
        }
        return best;
    };
    switch (key) {
    // Home and End stay in the cursor's row and give -1 when it is already the outermost cell
    // there.
    case platform::VK_END: return inRow(r, false, c, true);
    case platform::VK_HOME: return inRow(r, true, c, true);
    case platform::VK_LEFT:
    case platform::VK_RIGHT: {
        const bool lower = key == platform::VK_LEFT;
        // The cursor's own row is tried first. If it has nothing on that side, neighbouring rows
        // follow, so from row 5 row 6 is tried before row 4, and a gap does not stop the walk.
        for (std::int32_t row : NearestFirst(r, [&](std::set<std::int32_t>& keys) {
                 for (const Cell& x : m_cells)
                     keys.insert(x.row);
             })) {
            const std::int32_t f = inRow(row, lower, c, false);
            if (f >= 0)
                return f;
        }
        return -1;
    }
    case platform::VK_UP:
    case platform::VK_DOWN: {
        // Rows count upwards, so up looks for the next larger row and down for the next smaller
        // one.
        const bool lower = key == platform::VK_DOWN;
        for (std::int32_t column : NearestFirst(c, [&](std::set<std::int32_t>& keys) {
                 for (const Cell& x : m_cells)
                     keys.insert(x.column);
             })) {
            const std::int32_t f = inColumn(column, lower, r);
            if (f >= 0)
                return f;
        }
        return -1;
    }
    default: return -1;
    }
}

// Width comes first and height is two thirds of it. For 500 by 300 with ten columns and six rows a
// cell is 50 by 33. With a plot height of 150, six times 33 does not fit, so the height becomes 25
// and the width 37.
SurfaceCellLayout SurfaceCellSize(int plotWidth, int plotHeight, int columns, int rows, int factor)
{
    SurfaceCellLayout layout;
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    // At least one pixel, so with more columns than pixels the cells reach beyond the plot; the
    // upper bound grows with factor, and a factor below 1 counts as 1.
    layout.width = std::clamp(plotWidth / columns, 1, 100 * std::max(factor, 1));
    layout.height = std::max(static_cast<int>(layout.width * 0.6666666666666666), 1);
    if (static_cast<std::int64_t>(rows) * layout.height >= plotHeight) {
        layout.height = std::max(plotHeight / rows, 1);
        layout.width = std::max(static_cast<int>(layout.height * 1.5), 1);
    }
    return layout;
}
