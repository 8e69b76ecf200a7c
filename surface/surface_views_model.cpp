/*
 * Computes what the surface frame's spectrum and text panes show and export. BuildSurfaceSpectrum
 * fills per-bar vectors that share one indexing: n bands at 0 to n-1, a gap at n, the A total at
 * n+1 and the linear total at n+2, and the labels, the export and the band choice rely on that
 * layout. Levels can hold the marks -326, -327 and 327, so code that compares or shifts values
 * steps around them first. SurfaceTextCell picks a string from SurfaceTextValue or SurfaceTextTime
 * and hands the same cell to a writer if there is one. The band-mask functions take bar numbers as
 * mask indices and cut them to the mask.
 */
#include "surface/surface_views_model.h"

#include <algorithm>
#include <cmath>

#include "app/export_to.h"
#include "app/utilities.h"
#include "values/db_value.h"
#include "values/level_math.h"
#include "surface/surface.h"
#include "values/zr_time_span.h"
#include "views/profile_model.h"
#include "views/spectrum_model.h"

// Works in whole pixels: a client area 600 wide and 400 high gives topHeight 160 and, from half =
// 300, mapWidth 291. Heights under 50 get the floor of 20. A half of 56 or less gives 47, which is
// also 56 - 9, so the width grows without a jump from there.
SurfaceFrameLayout InitialSurfaceFrameLayout(int clientHeight, int clientWidth)
{
    SurfaceFrameLayout layout;
    layout.topHeight = std::max(clientHeight * 4 / 10, 20);
    const int half = clientWidth / 2;
    layout.mapWidth = half > 56 ? half - 9 : 47;
    return layout;
}

// With 21 bands, bar 3 gives BandPlus(firstBand, 3), bars 21 and 22 give 100 and bar 23 gives 101.
// Negative bars and an empty spectrum also give 100.
std::int32_t SurfaceBarBandChoice(std::int32_t bar, std::int32_t bandCount, std::int32_t firstBand)
{
    if (bar < 0 || bandCount <= 0)
        return 100;
    if (bar < bandCount)
        return BandPlus(firstBand, bar);
    // Added in 64 bits, since a band count near the 32-bit maximum plus 2 would overflow.
    if (std::int64_t(bar) == std::int64_t(bandCount) + 2)
        return 101;
    return 100;
}

// Adds 2 on either side and cuts both ends to even numbers: values from 33.7 to 71.2 give bottom
// 31.7, cut to 30, and top 73.2, cut to 72.
void SurfaceSpectrumLevelRange(double smallest, double largest, double& bottom, double& top)
{
    auto evenTowardZero = [](double v) {
        // A value that is not finite becomes 0 and the others are clamped, because converting a
        // double outside the range of long long is undefined.
        if (!std::isfinite(v))
            return 0.0;
        v = std::clamp(v, -1e9, 1e9);
        const long long i = static_cast<long long>(v); // toward zero
        // The remainder takes the sign of i, so negative values also move toward zero: -33 - (-1)
        // = -32.
        return static_cast<double>(i - i % 2);
    };
    top = evenTowardZero(largest + 2.0);
    bottom = evenTowardZero(smallest - 2.0);
    // The floors differ by one so that a spectrum without values still has a range: -327 for both
    // ends gives -324 and -328, which become -129 and -130.
    if (top < -129.0)
        top = -129.0;
    if (bottom < -130.0)
        bottom = -130.0;
}

// An empty holds function accepts every id. A stored list that is missing, over 4096 bytes,
// unreadable or without a held id leads to the default list; one held id is enough to keep the
// stored one.
std::vector<CParamDef> SurfaceSpectrumItems(const std::uint8_t* stored, std::size_t bytes,
                                            const std::function<bool(std::int32_t)>& holds)
{
    auto held = [&](std::int32_t id) { return !holds || holds(id); };
    std::vector<CParamDef> list;
    if (stored && bytes > 0 && bytes <= 4096)
        if (auto read = ReadParamDefList(stored, bytes))
            for (const CParamDef& def : *read)
                if (held(def.ParamID) && list.size() < 4)
                    list.push_back(def);
    // The defaults are taken in this order until four are found: with all held the list is 47, 48,
    // 63, 64, and if 63 is not held 65 moves up.
    if (list.empty())
        for (std::int32_t id : {47, 48, 63, 64, 65, 66, 67})
            if (list.size() < 4 && held(id))
                list.push_back(CParamDef(id, 2, 0, 2, -327));
    return list;
}

// Reads bandCount, firstBand and bandType, so these must be set first. All n + 3 labels start
// empty and the one at index n stays so, which is how the export recognises the gap.
void SurfaceSpectrumData::BuildBandLabels(bool weightedIndex)
{
    labels.clear();
    if (bandCount < 0)
        return;
    const std::int32_t n = bandCount;
    labels.assign(static_cast<std::size_t>(n) + 3, std::string());
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t band = BandPlus(firstBand, k);
        // Of bands 20 to 24 with band type 4, 21 and 24 get a label; the other types label each
        // band.
        if (bandType != 4 || band % 3 == 0)
            labels[static_cast<std::size_t>(k)] = SpectrumBandLabel(band, bandType);
    }
    labels[static_cast<std::size_t>(n) + 1] = LoadResourceString(weightedIndex ? 637 : 544);
    labels[static_cast<std::size_t>(n) + 2] = LoadResourceString(548);
}

// Computes the spectra of up to four items, then lets the first item that has one fix the bands,
// the band type and the status words for the whole result. Without any spectrum the result keeps
// bandCount -1, so HasBars is false, and its title says why nothing is drawn.
SurfaceSpectrumData BuildSurfaceSpectrum(CTopSurface& top, CSurface& segment, const std::vector<CParamDef>& items,
                                         const std::array<std::uint32_t, 4>& colors,
                                         const std::function<bool(std::int32_t)>& holds)
{
    SurfaceSpectrumData data;
    struct Item {
        CParamDef def;
        bool has = false;
        CIntensitySpectrum spectrum;
        double totalA = -327.0, totalL = -327.0;
        std::uint32_t codesA = 0, codesL = 0;
    };
    std::vector<Item> list;
    bool wLabel = false;
    for (std::size_t i = 0; i < items.size() && i < 4; ++i) {
        if (holds && !holds(items[i].ParamID))
            continue;
        Item item;
        item.def = items[i];
        const std::int32_t type = SpectrumTypeFromCode(item.def.ParamID);
        // An item without a spectrum type or result stays in the list with has false; it still
        // gets a set, filled with -327.
        if (type != CIntensitySpectrum::kNoSpectrumType && segment.ComputeSpectrum(type, item.spectrum, true)) {
            // Weightings 0 and 1 both convert as 6, any other as it stands.
            const std::int32_t w = item.def.FreqWeighting == 0 ? 6 : item.def.FreqWeighting;
            item.spectrum.ConvertTo(w == 1 ? 6 : w);
            item.has = true;
            item.totalA = item.spectrum.GetTotal(2, item.codesA);
            item.totalL = item.spectrum.GetTotal(6, item.codesL);
        }
        // One held item with id 69 or 70 is enough to switch the label of the first total, whether
        // or not it has a spectrum.
        wLabel |= item.def.ParamID == 69 || item.def.ParamID == 70;
        list.push_back(std::move(item));
    }
    // Points into list, which must not grow from here on.
    const Item* first = nullptr;
    for (const Item& item : list)
        if (item.has) {
            first = &item;
            break;
        }
    if (!first) {
        data.title = LoadResourceString(349);
        if (data.title.empty())
            data.title = "No spectrum available";
        return data;
    }
    const std::int32_t n = first->spectrum.GetSize();
    data.bandCount = n;
    data.firstBand = first->spectrum.GetFirstBand();
    data.bandType = first->spectrum.GetType();
    const std::uint32_t nodeStatus = segment.GetStatusFlags();
    data.status.assign(static_cast<std::size_t>(n) + 3, 0);
    data.excluded.assign(static_cast<std::size_t>(n) + 3, false);
    for (std::int32_t k = 0; k < n; ++k) {
        data.status[static_cast<std::size_t>(k)] = first->spectrum.GetBandCodes(k) | nodeStatus;
        // Bars count from the spectrum's first band, the mask from the top surface's. If those are
        // 20 and 18, bar 2 has mask index 4. A band outside the mask counts as not excluded.
        const std::int64_t maskIndex = std::int64_t(BandPlus(data.firstBand, k)) - top.GetFirstBand();
        data.excluded[static_cast<std::size_t>(k)] =
            maskIndex >= 0 && maskIndex < top.GetBandCount() && top.IsBandExcluded(static_cast<std::int32_t>(maskIndex));
    }
    data.status[static_cast<std::size_t>(n) + 1] = first->codesA | nodeStatus;
    data.status[static_cast<std::size_t>(n) + 2] = first->codesL | nodeStatus;

    data.BuildBandLabels(wLabel);

    // The cell of the segment shown (the map's selected cell), whether or not cursors are saved.
    data.title = LoadResourceString(601) + ": " + std::to_string(std::int64_t(segment.m_nRow) + 1) + ", " +
                 LoadResourceString(618) + ": " + std::to_string(std::int64_t(segment.m_nColumn) + 1);

    // The limits start crossed, so smallest > largest after the loop means that no set held a
    // usable value.
    double smallest = 1e300, largest = -1e300;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Item& item = list[i];
        SurfaceSpectrumSet set;
        set.id = item.def.ParamID;
        set.title = item.def.GetName();
        CParamDef plain = item.def;
        plain.FreqWeighting = 1;
        set.title1 = plain.GetName();
        set.color = colors[i];
        set.values.assign(static_cast<std::size_t>(n) + 3, -327.0);
        // The vectors are sized by the first spectrum, so one with another number of bands is not
        // copied and its bars stay at -327.
        if (item.has && item.spectrum.GetSize() == n) {
            for (std::int32_t k = 0; k < n; ++k)
                set.values[static_cast<std::size_t>(k)] = item.spectrum.GetAt(k);
            set.values[static_cast<std::size_t>(n)] = -326.0;
            set.values[static_cast<std::size_t>(n) + 1] = item.totalA;
            set.values[static_cast<std::size_t>(n) + 2] = item.totalL;
        }
        // The three marks are left out, or a single missing result would pull the bottom of the
        // range down to them.
        for (double v : set.values)
            if (std::isfinite(v) && v != -326.0 && v != -327.0 && v != 327.0) {
                smallest = std::min(smallest, v);
                largest = std::max(largest, v);
            }
        data.sets.push_back(std::move(set));
    }
    if (smallest > largest)
        smallest = largest = -327.0; // no value anywhere
    SurfaceSpectrumLevelRange(smallest, largest, data.bottom, data.top);
    return data;
}

void ExportSurfaceSpectrum(CExportTo& out, const SurfaceSpectrumData& data, const std::vector<std::string>& headerLines,
                           const std::string& levelTitle)
{
    if (!headerLines.empty()) {
        for (std::size_t i = 2; i < headerLines.size(); ++i) {
            out.WriteText(headerLines[i]);
            out.EndRow();
        }
        out.EndRow();
    }
    out.WriteText(levelTitle);
    out.EndRow();
    // Only the first set can take two columns; its heading is followed by an empty one so that
    // later headings stay above their values.
    const bool two = !data.sets.empty() && IsTwoColumnQuantity(data.sets[0].id);
    out.WriteText("Hz");
    for (std::size_t i = 0; i < data.sets.size(); ++i) {
        out.WriteText(data.sets[i].title);
        if (i == 0 && two)
            out.WriteText("");
    }
    out.WriteText(CParamDef(61).GetName());
    out.EndRow();
    if (two) {
        out.WriteText("");
        out.WriteText("(+)");
        out.WriteText("(-)");
        out.WriteText("");
        out.WriteText("");
        out.EndRow();
    }
    for (std::int32_t bar = 0; bar < data.BarCount(); ++bar) {
        // Every band bar is a row, its label shown or not (a third-octave spectrum labels only
        // every third band on the screen), with its band's name; the gap between the bands and
        // the totals holds no result and gives none.
        const std::string name = bar < data.bandCount
                                     ? SpectrumBandLabel(BandPlus(data.firstBand, bar), data.bandType)
                                     : data.labels[static_cast<std::size_t>(bar)];
        if (name.empty())
            continue;
        out.WriteText(name);
        // Bit 0x1000 of the bar's status puts the first set's level in the (-) column. The other
        // column gets an empty cell, so each row keeps the same number of cells.
        const bool negative = (data.status[static_cast<std::size_t>(bar)] & 0x1000) != 0;
        for (std::size_t i = 0; i < data.sets.size(); ++i) {
            const double v = data.sets[i].values[static_cast<std::size_t>(bar)];
            const CdBValue level(std::isfinite(v) ? v : -326.0);
            if (i == 0 && two) {
                if (negative) {
                    out.WriteText("");
                    out.WriteLevel(level, 1);
                } else {
                    out.WriteLevel(level, 1);
                    out.WriteText("");
                }
            } else {
                out.WriteLevel(level, 1);
            }
        }
        out.WriteText(StatusCodesToText(data.status[static_cast<std::size_t>(bar)], 0));
        // A row that cannot be ended stops the export.
        if (!out.EndRow())
            return;
    }
}

// Writes 1.0 for excluded and 0.0 for included. With 21 bands a range of bars 18 to 23 changes 18
// to 20; a range wholly outside the mask changes nothing.
void SetBandsExcluded(CTopSurface& top, std::int32_t firstBar, std::int32_t lastBar, bool excluded)
{
    const std::int32_t count = top.GetBandCount();
    lastBar = std::min(lastBar, count - 1);
    for (std::int32_t i = std::max(firstBar, 0); i <= lastBar; ++i)
        top.m_bandMask.SetAt(i, excluded ? 1.0 : 0.0);
}

// One bar in the other state is enough. An empty range gives false, which disables the command.
bool CanSetBandsExcluded(const CTopSurface& top, std::int32_t firstBar, std::int32_t lastBar, bool excluded)
{
    lastBar = std::min(lastBar, top.GetBandCount() - 1);
    for (std::int32_t i = std::max(firstBar, 0); i <= lastBar; ++i)
        if (top.IsBandExcluded(i) != excluded)
            return true;
    return false;
}

namespace {

// The stored-list entry of a surface pane by the measurement's standard code: the standard's name,
// the pane's word and "PDefs"; the pane's base entry for the others.
std::string SurfacePaneKey(std::int32_t standard, const char* pane, const std::string& baseKey)
{
    // Standard 3 with the pane "Text" gives "ANSI Text PDefs"; a code that is not listed, such as
    // 5, gives the base key.
    const char* name = nullptr;
    switch (standard) {
    case 0: case 1: case 2: name = "ISO"; break;
    case 3: name = "ANSI"; break;
    case 4: case 11: name = "RI"; break;
    case 6: name = "PrReact"; break;
    case 7: name = "PrVel"; break;
    case 8: name = "VelInt"; break;
    case 9: name = "PrLo"; break;
    case 10: name = "PrPr"; break;
    default: return baseKey;
    }
    return std::string(name) + " " + pane + " PDefs";
}

} // namespace

std::string SurfaceTextParamKey(std::int32_t standard, const std::string& baseKey)
{
    return SurfacePaneKey(standard, "Text", baseKey);
}

std::string SurfaceSpecParamKey(std::int32_t standard, const std::string& baseKey)
{
    return SurfacePaneKey(standard, "Spec", baseKey);
}

std::string SurfaceMapParamKey(std::int32_t standard, const std::string& baseKey)
{
    return SurfacePaneKey(standard, "Surf", baseKey);
}

// The four time ids give an empty value here, since SurfaceTextTime fills their other cells.
std::string SurfaceTextValue(CSurface& node, const CParamDef& def, std::int32_t bandChoice, std::int32_t bandType)
{
    const std::int32_t id = def.ParamID;
    if (id == 2 || id == 3 || id == 56 || id == 57)
        return {};
    if (id == 61) {
        // The status follows the band choice: 100 keeps this definition, 101 reads with weighting
        // 6, and a band number reads that band in the given band type.
        CParamDef status(61, 2, 0, 2, -327);
        if (bandChoice == 101)
            status = CParamDef(61, 6, 0, 2, -327);
        else if (bandChoice != 100)
            status = CParamDef(61, 1, 0, bandType, bandChoice);
        return ReadSurfaceValue(node, status).text;
    }
    SurfaceValue v = ReadSurfaceValue(node, def);
    if (v.kind == SurfaceValue::kNone)
        return {};
    // The marks are spared, because adding 1 would turn them into ordinary numbers.
    if ((id == 42 || id == 43) && v.number != -326.0 && v.number != -327.0 && v.number != 327.0)
        v.number += 1.0; // positions count from 1 on screen
    if (id == 44)
        return v.text;
    return SurfaceCellText(id, v);
}

// Ids 2, 3 and 56 give a time in column 1 and a date in any other, with three decimals when there
// are milliseconds. Id 57 is a duration and fills column 1 only: 12.5 seconds gets three decimals,
// 12 none.
std::string SurfaceTextTime(CSurface& node, const CParamDef& def, int column)
{
    const std::int32_t id = def.ParamID;
    if (id == 2 || id == 3 || id == 56) {
        const SurfaceValue v = ReadSurfaceValue(node, def);
        if (v.kind != SurfaceValue::kTime)
            return {};
        return column == 1 ? v.time.Format("%X", v.time.GetMilliseconds() ? 3 : 0) : v.time.Format("%x", 0);
    }
    if (id == 57 && column == 1) {
        const double s = node.m_dScanTime;
        // A scan time that is missing, not finite or beyond 1e9 seconds is shown as a mark instead
        // of being formatted.
        if (s == -326.0 || !std::isfinite(s) || std::fabs(s) > 1e9)
            return "---";
        return CZRTimeSpan(s).Format("", std::fmod(s, 1.0) != 0.0 ? 3 : 0);
    }
    return {};
}

// Returns the text for the screen and, with a writer, writes the cell on the same path. Each path
// has to write two cells for a signed quantity in row 0 and one otherwise, or the columns of the
// export shift.
std::string SurfaceTextCell(CSurface* node, const CParamDef& def, int row, std::int32_t bandChoice,
                            std::int32_t bandType, CExportTo* writer)
{
    const std::int32_t id = def.ParamID;
    const bool signedLevel = row == 0 && IsTwoColumnQuantity(id);
    // Text for a signed quantity goes out after an empty direction cell.
    auto text = [&](const std::string& t) {
        if (writer) {
            if (signedLevel)
                writer->WriteText({});
            writer->WriteText(t);
        }
        return t;
    };
    if (!node)
        return text({});
    if (row != 0)
        return text(SurfaceTextTime(*node, def, row));
    if (id == 2 || id == 3 || id == 56 || id == 57 || id == 44 || id == 45 || id == 61)
        return text(SurfaceTextValue(*node, def, bandChoice, bandType));
    SurfaceValue v = ReadSurfaceValue(*node, def);
    if (v.kind == SurfaceValue::kNone)
        return text({});
    if (v.kind != SurfaceValue::kNumber)
        return text(SurfaceTextValue(*node, def, bandChoice, bandType));
    const std::string shown = SurfaceTextValue(*node, def, bandChoice, bandType);
    if (!writer)
        return shown;
    const int decimals = SurfaceDecimals(id);
    if (decimals >= 0) {
        // Marks are compared as shown text, since they must not be written as numbers.
        if (shown == "---" || shown == "+++" || shown == "<0.1" || !std::isfinite(v.number))
            return text(shown);
        // Repeats the step to 1-based positions that SurfaceTextValue made in its own copy, so
        // that file and screen agree.
        const double number = (id == 42 || id == 43) ? v.number + 1.0 : v.number;
        writer->WriteDouble(RoundToDecimals(number, decimals), decimals);
        return shown;
    }
    // Negative decimals mean a level: NaN is written as -326, and the direction cell says "(-)"
    // only beside a real level.
    const double level = std::isnan(v.number) ? -326.0 : v.number;
    if (signedLevel)
        writer->WriteText(v.direction == -1 && level != -326.0 ? "(-)" : "");
    writer->WriteLevel(CdBValue(level), CdBValue::kDisplayDecimals);
    return shown;
}

