// The measurement views that the split frames create first. The history (profile) view shows up to
// four logged series of its measurement document through a display document and a history graph of
// its own: it paints from a cached image of background and curves, drawing only cursor and selection
// over it when they change, renders into pictures and printers, and forwards mouse, keys and its
// horizontal scroll bar to the graph. Below the graph a band holds the read-out line and the four
// legend check boxes. The data sets, ranges and view records come from CProfileModel.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/document.h"
#include "platform/qt/picture.h"
#include "platform/qt/view.h"
#include "project/range.h"
#include "views/profile_model.h"
#include "views/sound_playback.h"

class CDataSet;
class CDisplayDoc;
class CFFTUnits;
class CGraphHistory;
class CInstrumentData;
class CInstrumentDoc;
class CMarkerMap;
class QCheckBox;
class QLabel;
class QMenu;
class QScrollBar;

namespace platform {
class QtScrollBar;
}

class CHistoryView : public platform::View {
public:
    // The band below the graph, and the legend check boxes' ids.
    static constexpr int kBandHeight = 38;
    static constexpr unsigned kLegendFirstId = 32848;
    // Update hints of the measurement document.
    static constexpr std::intptr_t kHintCursor = 32;
    static constexpr std::intptr_t kHintSetup = 128;
    static constexpr std::intptr_t kHintUnhighlight = 256;
    static constexpr std::intptr_t kHintTitle = 2048;
    static constexpr std::intptr_t kHintSaveSettings = 0x2000000;
    static constexpr std::intptr_t kHintPrintRefresh = 0x4000000;
    static constexpr std::intptr_t kHintSendBand = 0x8000000;
    static constexpr std::intptr_t kHintScaling = 0x10000000;

    explicit CHistoryView(QWidget* parent = nullptr);
    ~CHistoryView() override;
    virtual std::string GetViewId() const { return "100"; }

    // Shows the data sets (made with new; the display document deletes them when it drops them) in
    // display kind 2 over their whole range, with the measurement's markers (not owned, may be null).
    void ShowHistory(const std::vector<CDataSet*>& sets, CMarkerMap* markers);

    CDisplayDoc& GetDisplayDoc() const { return *m_pDisplayDoc; }
    CGraphHistory* GetGraph() const;
    platform::QtScrollBar& GetScrollBar() const { return *m_pScroll; }
    CProfileModel& GetModel() { return m_model; }
    QCheckBox* GetLegendBox(int i) const { return m_boxes[static_cast<std::size_t>(i & 3)]; }
    QLabel* GetReadoutLabel() const { return m_pReadout; }

    // ---- the view's operations, in their order ----
    virtual const CAxis* GetXAxis() const;
    virtual std::int32_t GetDocKind() const;
    virtual CInstrumentData* GetInstrumentData() const;
    virtual std::int32_t GetDataSetCount() const { return 4; }
    virtual void SaveViewSettings();
    virtual void SetupGraph(std::int32_t first, std::int32_t last);
    // The graph as a recorded picture of the given size in hundredths of a millimetre, at the reference
    // resolution (CopyResolution) in the "Arial" size that goes with the width. A zero size takes the
    // printable width of the reference page (the application printer's, else an A4 page at 254 ppi)
    // and a height of at most 0.6 of it. False when no picture came out.
    virtual bool RenderMetafile(platform::Picture& picture, platform::Size size);
    // Pixels per inch of pictures and copies: the application printer's (the default CUPS printer),
    // else 254.
    static int CopyResolution();
    // The Copy command: the graph in colour through RenderMetafile at 160 x 110 mm, on the clipboard
    // as a PNG image and as the same drawing in SVG; false when none could be made.
    bool OnEditCopy();
    virtual void ShowContextMenu(QPoint point);
    virtual void LoadDataSets();
    virtual void OnMarkersChanged() {}
    virtual void OnPropertiesApplied() {}
    // The marker list dialog on this view, opened on the given range's row when there is one.
    virtual void ShowMarkers(const CRange* marker);
    // The property sheet opened on a page (the y axis's controls get the focus with focus 1 on page 0);
    // after OK its pages are applied and every view of the measurement is told. True when the sheet
    // ended with OK.
    virtual bool ShowProperties(int page, int focus);
    virtual void ApplyYRange();
    virtual void ApplyXRange();
    // FFT data: the graph's FFT mode, units, scaling choices and record settings, and the display
    // document's level axis after the graph's.
    void SetFFTDisplay(const CInstrumentData& data, CGraphHistory& graph);
    virtual bool ExportToFile(const std::string& path, bool worksheet);
    // Spectrum views answer true and give the frequency field of their cursor band's identity (the
    // second double: an FFT spectrum's start frequency, the wildcard -327 for band spectra); their
    // cursor hints carry a band, which the profile's "(cursor)" data sets follow.
    virtual bool IsSpectrumView() const { return false; }
    virtual double GetCursorBandFrequency() const { return 0.0; }
    // The zoom commands' operations (32880 in, 32881 out, 32882 unzoom, 32891 the selection): the
    // graph's visible window, read back into the view's zoom.
    virtual void ZoomIn();
    virtual void ZoomOut();
    virtual void Unzoom();
    virtual void ZoomToSelection();
    // The commands' handlers: zoom in (32880), zoom out (32881), unzoom (32882), zoom to the selection
    // (32891), Properties (32780), Markers... (32883), Selection... (33060: from the visible window),
    // Adjust Selection... (33063: from the current selection), Export to Spreadsheet... (33061), and
    // the update of Cut (57635: disabled while the view has the focus).
    void OnZoomIn();
    void OnZoomOut();
    void OnUnzoom();
    void OnZoomRange();
    void OnProperties();
    void OnMarkers();
    void OnSelection();
    void OnAdjustSelection();
    void OnExportToSpreadsheet();
    void OnUpdateEditCut(platform::CmdUI& ui);
    // The context menu's request (the keyboard's opens the menu at the top-left corner).
    void OnContextMenu(QPoint point, bool fromKeyboard);
    // A character typed with Alt: Enter opens the properties. True when used.
    bool OnSysChar(unsigned character);
    // The region of the graph (CGraph's regions) that a double click at the point hits.
    virtual int HitTestRegion(QPoint point) const;

    // ---- framework ----
    void OnInitialUpdate() override;
    void OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object) override;
    void OnActivateView(bool activate) override;
    void OnDocumentClosing() override;

    // Background, curves, selection and cursor into any context (printers, pictures) and rectangle.
    void RenderGraph(platform::DrawingContext& dc, const platform::Rect& rect);
    // The graph as a picture of the given size.
    platform::Picture RenderPicture(int width, int height);
    // The graph area as painted: the cached image (drawn again first when out of date), then
    // selection and cursor over it.
    void Compose(platform::DrawingContext& dc);
    // The graph area: the client less the band and the scroll bar, at least the graph's margins + 10.
    platform::Rect GraphRect() const;
    platform::Rect GetGraphRect() const { return GraphRect(); }

    // A hint of the display document: 0, 1, 2 and 4 draw the cached image again (2 and 4 also set up
    // the scroll bar); 16 opens the selection menu; 32 recomposes cursor and selection (unless keeping
    // the cursor in sight moved the window) and tells the measurement's other views.
    void OnDisplayUpdate(std::intptr_t hint, platform::ArchiveObject* object);
    // Full renders of the cached image so far (for tests).
    std::int64_t GetCacheRenders() const { return m_nCacheRenders; }
    bool IsCacheValid() const { return m_bCacheValid; }
    bool IsHighlighted() const { return m_bHighlight; }

    // The legend box i was clicked: every box's state becomes its data set's shown flag.
    void OnLegendClicked(int i);
    // The colours of legend check box i: its text in slot i's colour (the view paints the button face
    // behind the boxes).
    void OnCtlColor(int i);
    // The selection's menu (after a selection made with the mouse), and the removal of the sound
    // markers the selection touches (command 33104).
    void ShowSelectionMenu(const CRange& selection, QPoint global);
    void OnRemoveSoundMarkers(unsigned id);
    const CRange& GetSelection() const { return m_selection; }

    bool OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
    bool OnKeyUp(unsigned vk, unsigned repeat, unsigned flags) override;
    void OnLButtonDown(unsigned flags, QPoint point) override;
    void OnLButtonUp(unsigned flags, QPoint point) override;
    void OnLButtonDblClk(unsigned flags, QPoint point) override;
    void OnRButtonUp(unsigned flags, QPoint point) override;
    void OnMouseMove(unsigned flags, QPoint point) override;
    // A modal window took the mouse during a drag: the drag ends there, its selection dropped.
    void OnCaptureChanged() override;
    // The cross over the plot (the graph's hit region 1), elsewhere the default cursor.
    void OnSetCursor(QPoint point);
    void OnHScroll(int code, int position);

    // Runs a popup menu at a global point and answers the chosen command (0: none). Tests replace it.
    static std::function<unsigned(QMenu& menu, QPoint global)> s_runMenu;
    // Hands an attached file that is no sound to the desktop's opener (as a file URL). Tests replace it.
    static std::function<void(const std::string& url)> s_openAttachedFile;

    // ---- playback of the attached sounds ----
    // Play Sound (33492): the sound marker at or after the cursor, from the cursor's place in it.
    void OnPlaySound();
    // Stop Sound (33493): closes the program's sound, whichever view plays it.
    void OnStopSound();
    // Open Attached File (33495) for the marker of the last context menu: its sound over the range,
    // or any other file through the desktop's opener.
    void OnOpenAttachedFile();
    // Enabled when the view offers Play and nothing plays (33492).
    void OnUpdatePlaySound(platform::CmdUI& ui);
    // Enabled when the context marker has a sound or another file and nothing plays (33495).
    void OnUpdateOpenAttachedFile(platform::CmdUI& ui);
    // Volume up (33128) and down (33129): the mixer's wave-in volume +4096 or -4096.
    void OnVolumeUp();
    void OnVolumeDown();
    // What the view takes before the window's own handling: the space bar (plays or stops), the
    // cursor-follow timer, and the end of a sound (MM_MCINOTIFY, the device id in lp). True: taken.
    static constexpr unsigned MM_MCINOTIFY = 0x03B9;
    virtual bool PreTranslateMessage(unsigned message, platform::WPARAM wp, platform::LPARAM lp);
    // The end of the sound the device id names.
    void OnSoundEnded(std::uint32_t device);
    // The cursor-follow timer's step.
    void OnTimer(unsigned id) override;
    // Whether this view offers Play Sound and Open Attached File (the derived views do not).
    virtual bool OffersPlay() const { return true; }
    const CViewPlayback& GetPlayback() const { return m_playback; }
    static constexpr unsigned kPlayTimer = 1;
    static constexpr platform::WPARAM kSpaceKey = 0x20;
    static constexpr platform::WPARAM kNotifySuccessful = 1;
    // The text of the marker tooltip at a point ("" when none).
    std::string OnToolHitTest(QPoint point);

protected:
    // The user moved the cursor of this view's graph to `index`: tells the measurement's other views
    // (hint 32 with the range index .. index) and marks the document modified under
    // "General"/"SaveCursorSettings". Derived views send what their cursor stands for instead.
    virtual void OnCursorMoved(std::int32_t index);
    // The base's destructor saves the "CHistoryView" records; derived views that save their own
    // records clear it.
    bool m_bSaveOnDestroy = true;
    // The graph is set up again at the next paint.
    bool m_bSetupPending = false;

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab moves between panes instead

private:
    class Listener : public platform::DocumentView {
    public:
        explicit Listener(CHistoryView& view) : m_view(view) {}
        void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint,
                              platform::ArchiveObject* object) override
        {
            m_view.OnDisplayUpdate(hint, object);
        }

    private:
        CHistoryView& m_view;
    };

    void RenderCache();
    void PlaceScrollBar();
    void LayoutBand();
    void RegisterCommands();
    void RegisterPlaybackCommands();
    bool StartPlayback(std::int64_t from, std::int64_t to);
    void OnPlayTimer();
    void ReadBackZoom(std::int32_t xMode);
    void Redraw();
    CInstrumentDoc* GetInstrumentDoc() const;
    void MarkCursorModified();
    void MoveToNextPane();

    std::unique_ptr<CDisplayDoc> m_pDisplayDoc;
    Listener m_listener{*this};
    QScrollBar* m_pBar = nullptr;
    std::unique_ptr<platform::QtScrollBar> m_pScroll;
    QImage m_cache;
    bool m_bCacheValid = false;
    bool m_bTracking = false;
    std::int64_t m_nCacheRenders = 0;

    CProfileModel m_model;
    std::unique_ptr<CFFTUnits> m_pFFTUnits;
    QCheckBox* m_boxes[4] = {};
    QLabel* m_pReadout = nullptr;
    bool m_bHighlight = false;
    bool m_bReceivingCursor = false;
    CRange m_selection;
    CViewPlayback m_playback;
};

#include "views/ui/profile_text_view.h"
