// Grid printing: the rows and columns cut into page bands (repeating headers and frozen lines),
// user page breaks, printing the selection, centring, the frame, and header and footer blocks with
// tokens ("$F" document, "$A" application, "$P" page, "$N" page count, "$D" date, "$R" grid title).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_range.h"

// Page starts of one direction: entry k is the first line of band k; the last entry closes the
// list (one past the last printed line). screenIndex is the band holding the screen's first line.
struct GXPageBands {
    std::vector<std::uint32_t> starts;
    int screenIndex = 0;
    std::size_t Bands() const { return starts.size() < 2 ? 0 : starts.size() - 1; }
};

// Appends after the list's last entry every remaining user column break (from nextBreak on, in
// order) while it is not past the range's last column: the first break past it closes the list with
// last + 1 and the appending stops. A break at or before the last entry is passed over.
void AppendUserColBreaks(std::vector<std::uint32_t>& starts, const std::vector<std::uint32_t>& breaks,
                         std::size_t& nextBreak, std::uint32_t last);
// The same with the user row breaks and the range's last row.
void AppendUserRowBreaks(std::vector<std::uint32_t>& starts, const std::vector<std::uint32_t>& breaks,
                         std::size_t& nextBreak, std::uint32_t last);
using GXAppendUserBreaks = void (*)(std::vector<std::uint32_t>&, const std::vector<std::uint32_t>&,
                                    std::size_t&, std::uint32_t);

// Cuts lines first..last into bands. nextStart(start) answers the first line that no longer fits
// on a page whose band begins at start, or GX_INVALID when every remaining line fits; breaks are
// the user's ascending page breaks (a new page starts before each), taken by appendBreaks once the
// remaining lines fit. At most one user break is taken per band, a band always advances by at least
// one line, and the list is always closed with last + 1 (also when every user break lies inside the
// range: the band from the last break on is printed).
template <class NextStart>
GXPageBands GXCalcPageBands(std::uint32_t first, std::uint32_t last, const std::vector<std::uint32_t>& breaks,
                            std::uint32_t screenLine, NextStart&& nextStart,
                            GXAppendUserBreaks appendBreaks = AppendUserColBreaks)
{
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    GXPageBands bands;
    bands.starts.push_back(first);
    if (first > last) {
        bands.starts.push_back(first); // one page of headers
        return bands;
    }
    std::size_t nextBreak = 0;
    std::uint32_t current = first;
    if (!breaks.empty() && nextStart(current) == kNone)
        appendBreaks(bands.starts, breaks, nextBreak, last);
    else {
        for (;;) {
            std::uint32_t n = nextStart(current);
            if (n == kNone)
                break;
            n = std::max(n, current + 1);
            // Breaks at or before the band's start are behind us.
            while (nextBreak < breaks.size() && breaks[nextBreak] <= current)
                ++nextBreak;
            if (nextBreak < breaks.size() && breaks[nextBreak] < n)
                n = breaks[nextBreak++];
            bands.starts.push_back(n);
            if (n > last)
                break;
            current = n;
            if (!breaks.empty() && nextStart(current) == kNone) {
                appendBreaks(bands.starts, breaks, nextBreak, last);
                break;
            }
        }
    }
    if (bands.starts.back() > last)
        bands.starts.back() = last + 1;
    else
        bands.starts.push_back(last + 1);
    for (std::size_t k = 0; k + 1 < bands.starts.size(); ++k)
        if (screenLine >= bands.starts[k] && screenLine < bands.starts[k + 1])
            bands.screenIndex = static_cast<int>(k);
    return bands;
}

// Page p (from 1) lies in row band r and column band c; page order 0 runs across, then down.
struct GXPagePosition {
    std::size_t rowBand = 0, colBand = 0;
};
GXPagePosition GXPageToBands(int page, int pageOrder, std::size_t rowBands, std::size_t colBands);

// The name the "$A" token prints.
std::string& GXPrintApplicationName();

class CGXGridPrintImp : public CGXAbstractGridPrintImp {
public:
    ~CGXGridPrintImp() override;
    void OnGridBeginPrinting(CGXGridCore* grid, platform::DrawingContext& dc, platform::PrintInfo& info) override;
    void OnGridPrint(CGXGridCore* grid, platform::DrawingContext& dc, platform::PrintInfo& info) override;
    void OnGridEndPrinting(CGXGridCore* grid, platform::DrawingContext& dc, platform::PrintInfo& info) override;
    void PrintHeaderFooter(CGXProperties& properties, platform::DrawingContext& dc, platform::PrintInfo& info,
                           const std::string& documentTitle, CGXGridParam* param) override;
    int CalcHeaderFooterHeight(CGXProperties& properties, platform::DrawingContext& dc, CGXData& block,
                               CGXStylesMap* stylesMap) override;
    void DrawHeaderFooter(CGXProperties& properties, platform::DrawingContext& dc, platform::PrintInfo& info,
                          const GXRect& rect, CGXData& block, CGXStylesMap* stylesMap) override;
    std::string SubstituteTokens(CGXProperties& properties, const std::string& text) override;
    std::string GetTokenValue(CGXProperties& properties, int index, std::string& rest) override;
    std::string ReadTokenArgument(CGXProperties& properties, std::string& rest) override;

    // The printing state of the grid between begin and end printing.
    GXPageBands m_rows, m_cols;
    CGXRange m_range;
    int m_nLineHeight = 0, m_nCharWidth = 0;

private:
    void CalcBands(CGXGridCore* grid, bool rows);
    void Attach(CGXGridCore* grid);
    CGXGridCore* m_pGrid = nullptr;
};
