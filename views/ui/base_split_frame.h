// The frames of the measurement documents: a child frame, and the split frame that shows the
// measurement's profile, text, spectrum and statistics panes in two static splitters.
#pragma once

#include <QList>
#include <memory>

#include "project/split_layout.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/splitter_wnd.h"

class CInstrumentDoc;
class QScrollBar;
class CSplitPosition;
class CTreeItem;
struct CFramePosition;

// A child frame of the main window's MDI area that keeps its placement in its node's frame position.
// Placements are in the MDI area's coordinates; "General"/"ShowWindowsMaximized" tells whether the
// last measurement window closed was maximised (one setting for all of them).
class CZRMDIChildWnd : public platform::MdiChildWnd {
public:
    static constexpr int SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3;

    CZRMDIChildWnd();
    // The first activation applies the node's stored placement (when it is set and placements are
    // saved); a maximised active child makes this one maximised too.
    void ActivateFrame(int nCmdShow = -1) override;
    // The present placement (a minimised or maximised window stored as shown normally, at its normal
    // rectangle); true when the window is maximised.
    bool ReadPlacement(CFramePosition& position) const;
    // Whether the window's placement differs from the one stored in its node.
    virtual bool IsPlacementChanged() const;
    // Stores the present placement in the node (when placements are saved), as a save does.
    virtual void StorePlacement();
    // Whether a stored placement can be applied: a normal rectangle of positive size, at most 16384
    // pixels each way, that meets the MDI area.
    bool IsUsablePlacement(const CFramePosition& position) const;
    // The node whose frame this is, or null. It is known from the frame's creation on, also while
    // the node closes its views (Close Project) and the views no longer name it.
    CTreeItem* GetTreeDocument() const;

    // Set from creation to the first activation.
    std::int32_t m_bFirstActivation = 0;

protected:
    // Takes the node of the frame's views.
    int OnCreate() override;
    // The frame's destruction, whatever closes it (its close button, Ctrl+F4, File > Close Project,
    // File > Exit): the placement goes into the node and "General"/"ShowWindowsMaximized" is written.
    void OnDestroy() override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Sets the large icon from an icon resource.
    void SetFrameIcon(unsigned iconId);
    // After the first activation has shown the frame at its place.
    virtual void OnFirstShown() {}
    // The size a frame shown without a stored placement gets (bounded by the MDI area).
    virtual QSize DefaultFrameSize() const { return m_defaultSize; }

public:
    unsigned m_nIconId = 0;
    // The size a frame shown without a stored placement gets (the size its panes were laid out for).
    QSize m_defaultSize;

private:
    QRect m_normalGeometry;
    CTreeItem* m_pNode = nullptr;
};

// A splitter that tells its split frame when a bar drag ended.
class CZRSplitterWnd : public platform::SplitterWnd {
public:
    explicit CZRSplitterWnd(QWidget* parent = nullptr);
    // The end of a bar drag (accepted); the frame records the layout.
    void StopTracking(bool accepted);
};

class CBaseSplitFrame : public CZRMDIChildWnd {
public:
    // The pane commands.
    static constexpr unsigned ID_VIEW_PROFILE = 33010, ID_VIEW_TEXT = 33012, ID_VIEW_SPECTRUM = 33072,
                              ID_VIEW_STATISTICS = 33011, ID_VIEW_TONE = 3058;
    static constexpr int kMinimumHeight = 127;

    CBaseSplitFrame();
    ~CBaseSplitFrame() override;
    bool OnCreateClient(platform::CreateContext& context) override;
    // notify false: a bar drag ended and the layout is recorded.
    virtual void RecalcLayout(bool notify = true);
    virtual void GetSplitPosition(CSplitPosition& position) const;
    // The layout was dragged, or a pane shown or hidden, since the document's split position was filled.
    virtual bool IsPlacementChanged() const;
    // Fills the document's split position from the first split frame that shows it, when its layout
    // changed (the document asks when it is stored).
    static void FillDocumentSplitPosition(CInstrumentDoc& doc);
    // The size a pane needs to show its content whole: a graph pane its margins, the band of its
    // read-out and legend, a scroll bar when it has one, and a plot of three text lines each way (the
    // statistics pane: its whole percentile list); the text pane its header and three rows.
    static QSize PaneNeed(QWidget* pane);
    // The frame's client area (inside its title bar and border): the proportions kept in the document
    // are shares of it.
    QSize ClientSize() const;

    CZRSplitterWnd* m_pSplitter = nullptr; // the outer splitter (null: one view alone)
    CZRSplitterWnd* m_pInner = nullptr;
    CInstrumentDoc* m_pDoc = nullptr;
    bool m_bHasProfilePane = true;
    std::unique_ptr<CSplitLayout> m_pLayout;

protected:
    void resizeEvent(QResizeEvent* e) override;
    // Fills the document's split position, then the child frame's destruction.
    void OnDestroy() override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void OnFirstShown() override;
    // Gives the outer rows the sizes of the layout (the subclasses' panes are made by then).
    void ApplyInitialSizes();
    void ApplyInitialColumns();
    // Gives the outer rows their heights at once: a row whose pane is hidden none; a shown row the
    // height asked, kKeep for the one it has (its remembered one when it has none), kAll (or, when no
    // row asks for it, the last shown row) all that the others leave. Then a row lower than its panes
    // need takes height from rows that have more than theirs.
    void LayOutRows(QList<int> want);
    // Gives the inner columns their widths: the left one `left` (kAll: all, kKeep: the one it has), as
    // far as the row has room, the right one the rest; a hidden pane's column none. Then a column
    // narrower than its pane needs takes width from the other when that has more than its own.
    void LayOutColumns(int left);
    static constexpr int kKeep = -1;
    // Whether the pane of an outer row is shown (by the View menu's flags).
    bool RowShown(int row) const;
    // The height the panes of an outer row need to show their content whole (their legends, the
    // percentile list of the statistics pane, a readable plot).
    int RowNeed(int row) const;
    // The size the frame is shown at without a stored placement: the layout's size, higher when the
    // panes need more.
    QSize DefaultFrameSize() const override;

private:
    void InstallCommands();
    void Toggle(CSplitLayout::Pane pane);
    void PresentSizes(int rows[3], int cols[2]) const;
    void ActivatePane(QWidget* pane);
    int TextRow() const { return m_bHasProfilePane ? 1 : 0; }
    int BottomRow() const { return m_bHasProfilePane ? 2 : 1; }
    bool ToneParameterIsOne() const;
    // After the outer splitter took a new height: rows left below their need take from the others.
    void OnSplitterResized();
    void OnInnerResized();
    int m_lastCx = 0, m_lastCy = 0;
    bool m_bSizesApplied = false, m_bColumnsApplied = false, m_bRebalancePending = false,
         m_bColumnsPending = false;
    bool m_bDefaultLayout = false;    // no saved layout was taken
    QScrollBar* m_pTextBar = nullptr; // the text pane's horizontal scroll bar, watched
};
