// The pane arithmetic of a measurement's split frame, apart from any window: which rows the outer
// splitter has, the default and restored sizes, what the pane commands may do, what a splitter drag
// records, how a resize scales the rows, and the proportions kept in the document.
#pragma once
#include <cstdint>

class CSplitPosition;

class CSplitLayout {
public:
    enum Pane { Profile, Statistics, Spectrum, Text, Tone, PaneCount };

    CSplitLayout(bool hasProfilePane, bool hasStatistics, bool hasSpectrum, bool hasTone);

    bool HasBottomRow() const { return m_hasStatistics || m_hasSpectrum; }
    // The outer splitter's rows (0: none, the frame holds one view).
    int OuterRows() const;
    bool HasInnerSplitter() const { return m_hasSpectrum && (m_hasStatistics || m_hasTone); }

    // The sizes and shown flags a new frame starts with: from the saved position when it is set, its
    // fractions lie in 0..1 and saving the placement is on, else the defaults for a client of cx by cy.
    // False when the defaults were taken.
    bool Init(int cx, int cy, const CSplitPosition* saved);
    // Whether a saved position can be applied: set, and its fractions within 0..1.
    static bool IsUsable(const CSplitPosition* saved);
    static int DefaultProfileHeight(int cy, bool withBottomRow);
    static int DefaultSecondHeight(int cy, int profileHeight);
    static int DefaultColumnWidth(int cx);

    // What a splitter drag leaves: the present outer row heights (top to bottom; rows missing are 0)
    // and inner column widths.
    void Record(const int rowHeights[3], const int columnWidths[2]);

    // Whether the command of a pane may run now (hiding the last shown pane is impossible).
    // toneParameter: the total number of parameter 110 equals 1.
    bool IsEnabled(Pane pane, bool toneParameter = false) const;

    // The row heights after the client height changed from oldHeight to newHeight, rounded half away
    // from zero; oldHeight 0 leaves them as they are.
    static int Scale(int size, int oldSize, int newSize);

    // Fills the record from the present sizes (rows missing are 0) and the client size. A client with
    // no area leaves the record as it was: there are no proportions to keep.
    void FillSplitPosition(CSplitPosition& position, const int rowHeights[3], const int columnWidths[2],
                           int clientWidth, int clientHeight) const;

    bool m_bShown[PaneCount] = {false, false, false, false, false};
    int m_nProfileHeight = 0, m_nSecondHeight = 0, m_nColumnWidth = 0;
    bool m_bLayoutChanged = false;

    const bool m_hasProfilePane, m_hasStatistics, m_hasSpectrum, m_hasTone;
};
