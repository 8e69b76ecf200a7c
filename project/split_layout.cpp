/*
 * Does the size arithmetic for a frame of up to three rows: profile on top, text below it, and a
 * bottom row that an inner splitter may divide into two columns. Init sets the shown flags and the
 * remembered sizes, Record updates them after a drag, and FillSplitPosition turns them into
 * fractions of the client area, which a later Init multiplies back into pixels. A remembered size
 * outlives the hiding of its pane, so the pane can return at its old size.
 */
#include "project/split_layout.h"

#include <cmath>

#include "project/split_position.h"

namespace {
bool IsFraction(double f)
{
    return f >= 0.0 && f <= 1.0; // false for NaN
}
int RoundHalfAway(double v)
{
    // Rounds because a stored fraction times the client size can land just under the whole pixel
    // it came from, and truncation would then lose one.
    return static_cast<int>(std::round(v));
}
} // namespace

CSplitLayout::CSplitLayout(bool hasProfilePane, bool hasStatistics, bool hasSpectrum, bool hasTone)
    : m_hasProfilePane(hasProfilePane), m_hasStatistics(hasStatistics), m_hasSpectrum(hasSpectrum),
      m_hasTone(hasTone)
{
}

// The text row always counts, so the result is 0, 2 or 3, never 1: text alone needs no splitter.
int CSplitLayout::OuterRows() const
{
    if (!m_hasProfilePane && !HasBottomRow())
        return 0;
    return (m_hasProfilePane ? 1 : 0) + 1 + (HasBottomRow() ? 1 : 0);
}

// Four tenths of the height with a bottom row, six without: 600 gives 240 or 360. Never below 20.
int CSplitLayout::DefaultProfileHeight(int cy, bool withBottomRow)
{
    const int h = cy * (withBottomRow ? 4 : 6) / 10;
    return h >= 21 ? h : 20;
}

// Takes 40 percent of what the profile leaves, cut to whole pixels: 600 with a profile of 240
// gives 144. Never below 20.
int CSplitLayout::DefaultSecondHeight(int cy, int profileHeight)
{
    const int h = static_cast<int>((cy - profileHeight) * 0.4);
    return h <= 20 ? 20 : h;
}

// Half the width less 9, with a floor of 47: 800 gives 391, 114 gives 48, and 113 or less gives
// 47.
int CSplitLayout::DefaultColumnWidth(int cx)
{
    return cx / 2 > 56 ? cx / 2 - 9 : 47;
}

bool CSplitLayout::IsUsable(const CSplitPosition* saved)
{
    return saved && saved->m_bUnset == 0 && IsFraction(saved->m_topFraction) &&
           IsFraction(saved->m_secondFraction) && IsFraction(saved->m_sideFraction);
}

bool CSplitLayout::Init(int cx, int cy, const CSplitPosition* saved)
{
    // Tone starts hidden in both branches; its saved flag is not read back.
    m_bShown[Tone] = false;
    if (IsUsable(saved)) {
        m_nProfileHeight = RoundHalfAway(saved->m_topFraction * cy);
        m_nSecondHeight = RoundHalfAway(saved->m_secondFraction * cy);
        m_nColumnWidth = RoundHalfAway(saved->m_sideFraction * cx);
        m_bShown[Profile] = saved->m_paneFlags[0] != 0;
        // Masked with what this frame has, so a saved flag cannot show a spectrum or statistics
        // pane that does not exist.
        m_bShown[Spectrum] = m_hasSpectrum && saved->m_paneFlags[1] != 0;
        m_bShown[Statistics] = m_hasStatistics && saved->m_paneFlags[2] != 0;
        m_bShown[Text] = saved->m_paneFlags[3] != 0;
        return true;
    }
    m_nProfileHeight = DefaultProfileHeight(cy, HasBottomRow());
    m_nSecondHeight = DefaultSecondHeight(cy, m_nProfileHeight);
    m_nColumnWidth = DefaultColumnWidth(cx);
    m_bShown[Profile] = m_hasProfilePane;
    m_bShown[Statistics] = m_hasStatistics;
    m_bShown[Spectrum] = m_hasSpectrum;
    m_bShown[Text] = true;
    return false;
}

void CSplitLayout::Record(const int rowHeights[3], const int columnWidths[2])
{
    int row = 0;
    if (m_hasProfilePane) {
        m_bShown[Profile] = m_nProfileHeight > 0;
        if (rowHeights[0] > 0)
            m_nProfileHeight = rowHeights[0];
        row = 1;
    }
    // Text is row 1 below a profile pane and row 0 without one; the bottom row follows it.
    const int text = rowHeights[row];
    m_bShown[Text] = text > 0;
    // Without a profile pane the text is the first row, so its height goes into the first-row
    // size. A height of 0 changes neither.
    if (text > 0)
        (m_hasProfilePane ? m_nSecondHeight : m_nProfileHeight) = text;
    const int bottom = HasBottomRow() ? rowHeights[row + 1] : 0;
    if (m_hasTone) {
        if (bottom > 0) {
            m_bShown[Spectrum] = columnWidths[0] > 0;
            m_bShown[Tone] = columnWidths[1] > 0;
            // The width is taken only while both columns are open, so a collapsed column does not
            // replace the remembered split.
            if (m_bShown[Spectrum] && m_bShown[Tone])
                m_nColumnWidth = columnWidths[0];
        } else {
            m_bShown[Spectrum] = m_bShown[Tone] = false;
        }
    } else if (bottom > 0) {
        // With just one bottom pane there is no inner splitter, so the row's height alone tells
        // that it is shown and the column widths are ignored.
        if (!m_hasStatistics) {
            m_bShown[Spectrum] = true;
        } else if (m_hasSpectrum) {
            m_bShown[Spectrum] = columnWidths[0] > 0;
            m_bShown[Statistics] = columnWidths[1] > 0;
            if (m_bShown[Spectrum] && m_bShown[Statistics])
                m_nColumnWidth = columnWidths[0];
        } else {
            m_bShown[Statistics] = true;
        }
    } else {
        m_bShown[Spectrum] = m_bShown[Statistics] = false;
    }
    m_bLayoutChanged = true;
}

// A shown pane can be hidden only while another is shown: with Text alone, Text gives false, while
// a hidden Statistics pane the frame has gives true. Tone also needs toneParameter.
bool CSplitLayout::IsEnabled(Pane pane, bool toneParameter) const
{
    const bool* s = m_bShown;
    switch (pane) {
    case Profile:
        return m_hasProfilePane && (!s[Profile] || s[Text] || s[Statistics] || s[Spectrum] || s[Tone]);
    case Text:
        return !s[Text] || s[Profile] || s[Statistics] || s[Spectrum] || s[Tone];
    case Spectrum:
        return m_hasSpectrum && (!s[Spectrum] || s[Statistics] || s[Profile] || s[Text] || s[Tone]);
    case Statistics:
        return m_hasStatistics && (!s[Statistics] || s[Profile] || s[Text] || s[Spectrum] || s[Tone]);
    case Tone:
        return toneParameter && m_hasTone && (!s[Tone] || s[Profile] || s[Text] || s[Spectrum]);
    default:
        return false;
    }
}

int CSplitLayout::Scale(int size, int oldSize, int newSize)
{
    if (oldSize <= 0)
        return size;
    // The cast makes the whole product floating point, so it cannot overflow an int. A size of 25
    // scaled from 100 to 90 is 22.5 and becomes 23.
    return RoundHalfAway(static_cast<double>(size) * newSize / oldSize);
}

void CSplitLayout::FillSplitPosition(CSplitPosition& position, const int rowHeights[3],
                                     const int columnWidths[2], int clientWidth, int clientHeight) const
{
    // Also guards the divisions below.
    if (clientWidth <= 0 || clientHeight <= 0)
        return;
    int profile = m_nProfileHeight, second = m_nSecondHeight, column = m_nColumnWidth;
    if (OuterRows() > 0) {
        profile = rowHeights[0];
        // Without a profile pane both values come from row 0, the text row.
        second = rowHeights[m_hasProfilePane ? 1 : 0];
    }
    if (HasInnerSplitter())
        column = columnWidths[0];
    // A hidden row's present height says nothing about its size when shown, so the remembered one
    // is saved.
    if (!m_bShown[Profile])
        profile = m_nProfileHeight;
    if (!m_bShown[Text])
        second = m_nSecondHeight;
    if (!(m_bShown[Statistics] && m_bShown[Spectrum] && m_hasTone))
        column = m_nColumnWidth;
    position.m_topFraction = static_cast<double>(profile) / clientHeight;
    position.m_secondFraction = static_cast<double>(second) / clientHeight;
    position.m_sideFraction = static_cast<double>(column) / clientWidth;
    // The saved order differs from the Pane enum, with Spectrum before Statistics, so a plain loop
    // over m_bShown would swap the two.
    position.m_paneFlags[0] = m_bShown[Profile];
    position.m_paneFlags[1] = m_bShown[Spectrum];
    position.m_paneFlags[2] = m_bShown[Statistics];
    position.m_paneFlags[3] = m_bShown[Text];
    position.m_paneFlags[4] = m_bShown[Tone];
    // Marks the record as set; IsUsable refuses it otherwise.
    position.m_bUnset = 0;
}
