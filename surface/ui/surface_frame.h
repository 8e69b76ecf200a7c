// The surface document's frame: the segment map, the surface spectrum and the table of the selected
// segment in two splitters, the map's "Axis" page and the mapping program started as an outside
// process.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>

#include "platform/picture.h"
#include "platform/qt/property_sheet.h"
#include "platform/qt/view.h"
#include "surface/mapping_export.h"
#include "surface/surface_graphs.h"
#include "surface/surface_map.h"
#include "surface/surface_views_model.h"
#include "surface/ui/surface_text_view.h"
#include "views/ui/base_split_frame.h"
#include "views/ui/spectrum_view.h"

class CSurface;
class CInstrumentDoc;
class CSurfaceDoc;
class CTopSurface;
class QCheckBox;
class QLabel;
class QScrollBar;
class SurfaceViewBand;
class QSplitter;
class QTableWidget;
class CSurfaceSpectrumView;

// An entry of the surface panes' popup menus: its text ("" a separator) and whether it is enabled.
struct SurfaceMenuItem {
    std::string text;
    bool enabled = true;
};
// The popup menus of the surface panes: the index of the entry chosen, -1 for none. Tests replace it.
using SurfaceMenuRunner = std::function<int(const std::vector<SurfaceMenuItem>& items, QPoint global)>;

// Sets the surface document's hook that tells whether one of its surface views has the keyboard
// focus (called by the application's start-up).
void InstallSurfaceViewFocusHook();
// The picture of a surface pane for the report: the printable width of the printer's page, at most
// 0.6 of it high; false when there is no page to measure.
bool ReportPictureSize(int& width, int& height, int& resolution);

class CSurfaceView : public CHistoryView {
public:
    static constexpr unsigned ID_SURFACE_UP = 33052, ID_SURFACE_DOWN = 33053, ID_EXCLUDE_SEGMENTS = 33121,
                              ID_INCLUDE_SEGMENTS = 33122, ID_EXPORT_SPREADSHEET = 33061,
                              ID_EXPORT_MAPPING = 33118, ID_EXPORT_TOTAL_JOB = 33125,
                              ID_LAUNCH_MAPPING = 33126, ID_PROPERTIES = 33110, ID_ZOOM_IN = 32880,
                              ID_ZOOM_OUT = 32881, ID_UNZOOM = 32882, ID_ZOOM_RANGE = 32891;

    explicit CSurfaceView(QWidget* parent = nullptr);
    ~CSurfaceView() override;
    std::string GetViewId() const override { return "105"; }
    // Update hint of a print item: the map is rebuilt at once on the current surface.
    static constexpr std::intptr_t kHintPrintRefresh = 0x4000000;
    // The map as a picture for the report, in colour or with black texts.
    bool RenderPicture(platform::Picture& picture, bool colors);

    // ---- the profile view's operations ----
    std::int32_t GetDocKind() const override;
    CInstrumentData* GetInstrumentData() const override;
    // Builds the map on the displayed surface (-1, -1: the whole map).
    void SetupGraph(std::int32_t first, std::int32_t last) override;
    // The "SURFACE" popup at a point of the view.
    void ShowContextMenu(QPoint point) override;
    // The legend list, its colours, the grid and the mapping quantity from the settings
    // (LoadDataSettings).
    void LoadDataSets() override { LoadDataSettings(); }
    void LoadDataSettings();
    // The sheet opens on the page (0 "Axis", 1 "Legend"); true when it ended with OK.
    bool ShowProperties(int page = 0, int focus = 0) override;
    // The visible rows and columns: the zoomed window when zoomed, else the whole map (SetYRange,
    // SetXRange).
    void ApplyYRange() override { SetYRange(); }
    void ApplyXRange() override { SetXRange(); }
    void SetYRange();
    void SetXRange();
    // The map's quantities as blocks of rows and columns, into a worksheet or a tab text file.
    bool ExportToFile(const std::string& path, bool worksheet) override;
    // The map at the given size in hundredths of a millimetre (copies and pictures).
    bool RenderMetafile(platform::Picture& picture, platform::Size size) override;
    bool OffersPlay() const override { return false; }
    // The view's document as a measurement document (null for another kind).
    virtual CInstrumentDoc* GetInstrumentDoc() const;

    void OnInitialUpdate() override;
    void OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object) override;
    void OnDocumentClosing() override;
    bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui) override;

    // The band choice from the spectrum pane (100 A, 101 linear, else a band number).
    void SetBandChoice(std::int32_t choice);
    void Rebuild();

    CSurfaceMap& Map() { return m_map; }
    // The display document's graph.
    CGraphSurface& Graph() const;
    CSurfaceDoc* GetSurfaceDoc() const;
    // The map's visible window after a zoom command (the profile view's zoom commands run these).
    void ZoomToSelection() override;
    void ZoomIn() override;
    void ZoomOut() override;
    void Unzoom() override;
    // The double click's region: below the plot the bottom axis, left of it the left axis, else the
    // plot.
    int HitTestRegion(QPoint point) const override;
    // A cell with segments of its own is opened; otherwise the profile view's double click runs.
    void OnLButtonDblClk(unsigned flags, QPoint point) override;

    // Commands.
    void OnExportToSpreadsheet();
    void OnExportForMapping();
    // The mapping export of every grid position of the whole job.
    void OnExportTotalJob();
    void OnLaunchMapping();
    void OnSurfaceUp();
    void OnSurfaceDown();
    // The selected segments are left out of (or taken again into) the surface's results.
    void OnExcludeSegments();
    void OnIncludeSegments();

    // 1 while "Export Total Job..." runs.
    int m_bTotalJob = 0;
    // The path name and channel text of the last record written, which the next launch passes on.
    std::string m_strRecordPath;
    std::string m_strChannelText;
    // The average segment size of the last area check.
    double m_dAvgSegmentHeight = 1.0;
    double m_dAvgSegmentWidth = 1.0;

    static SurfaceMenuRunner s_runMenu;
    // Makes the mapping program's backend (the outside program by default).
    static std::function<std::unique_ptr<MappingBackend>()> s_makeBackend;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;
    // Tab reaches the keys: it hands the focus to the next pane.
    bool focusNextPrevChild(bool) override { return false; }
    // The cursor moved to a cell: the document's other views follow its segment.
    void OnCursorMoved(std::int32_t cell) override;

public:
    QScrollBar* HorizontalBar() const { return m_pHBar; }
    QScrollBar* VerticalBar() const { return m_pVBar; }
    // The graph's part of the view (above the band, left of and above the scroll bars).
    platform::Rect GraphRect() const;

private:
    void ExcludeSelection(bool exclude);
    // The view's display document holds a data set per quantity shown and its cursor on the cells.
    void FillDisplayDoc();
    // The graph takes the map's cells and its column and row range.
    void SyncGraph();
    // The graph's window is kept with the surface.
    void SaveZoom();
    // The graph drawn into a picture of the size given (with or without colours).
    platform::Picture Record(int width, int height, int resolution, bool colors);
    // The scroll bars after the window or the size changed, then a repaint.
    void Redraw();
    void LayoutScrollBars();
    // A scroll bar moved: the window follows and is kept with the surface.
    void OnScrolled(bool columns, int position);
    // The Shift key: pressed starts (or extends) a keyboard selection at the cursor, released ends it.
    void OnShiftKey(bool pressed);
    // The rectangle popup ("SURFACESELECTION") after a selection, at a global point.
    void RunSelectionMenu(QPoint global);
    void Select(std::int32_t cell);
    // Opens the tree node of the selected cell's segment when that has segments of its own.
    void OpenSubSurface();
    // Opens the surface's node of the project tree (the document for the top surface).
    void OpenSurface(CSurface* surface);
    // Tells the spectrum and table panes that the selected segment changed (and, with modified, marks
    // the document).
    void Notify(bool modified = true);

    CSurfaceMap m_map{GetModel()};
    std::unique_ptr<MappingBackend> m_pMappingServer;
    std::int32_t m_nMapSpectrumType = 47;
    bool m_bAWeighted = true;
    QPoint m_press;
    // The left button went down in the map and is held: keys wait until it is released.
    bool m_bPressed = false;
    bool m_built = false;
    QScrollBar* m_pHBar = nullptr;
    QScrollBar* m_pVBar = nullptr;
    std::unique_ptr<SurfaceViewBand> m_band;
    // The boxes name, colour and tick the legend's quantities the measurement holds.
    void FillLegendBoxes();
    void OnLegendClicked(int i, bool shown);
    // A Shift+arrow moved the end of the keyboard selection.
    bool m_bShiftMoved = false;
};

class CSurfaceSpectrumView : public CSpectrumView {
public:
    static constexpr unsigned ID_EXCLUDE_BANDS = 33119, ID_INCLUDE_BANDS = 33120,
                              ID_EXPORT_SPREADSHEET = 33061;
    explicit CSurfaceSpectrumView(QWidget* parent = nullptr);
    std::string GetViewId() const override { return "101"; }
    // The spectrum as a picture for the report.
    bool RenderPicture(platform::Picture& picture, bool colors);

    // ---- the spectrum view's operations ----
    // Builds the bars of the selected segment (-1, -1: all of them; BuildSpectrum).
    void SetupGraph(std::int32_t first, std::int32_t last) override { BuildSpectrum(first, last); }
    void BuildSpectrum(std::int32_t first, std::int32_t last);
    // The legend list from the settings (LoadDataSettings).
    void LoadDataSets() override { LoadDataSettings(); }
    void LoadDataSettings();
    // The band choice of a bar: a band number, 100 for the A-weighted total (and for -1, the gap and a
    // spectrum without bands), 101 for the linear total.
    std::int32_t GetBandOfBar(std::int32_t bar) const override;
    std::int32_t GetBandChoice(std::int32_t bar) const { return GetBandOfBar(bar); }
    // The "BAR" popup at a point of the view.
    void ShowContextMenu(QPoint point) override;
    // The visible bars of the zoom.
    void ApplyXRange() override;
    // The spectrum at the given size in hundredths of a millimetre (copies and pictures).
    bool RenderMetafile(platform::Picture& picture, platform::Size size) override;
    void SaveViewSettings() override {}

    void OnInitialUpdate() override;
    void OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object) override;
    void OnDocumentClosing() override;
    void Rebuild();
    // Moves the cursor bar and tells the map its band choice.
    void SetCursorBar(std::int32_t bar);
    // The selected bands are left out of (or taken again into) the results.
    void OnExcludeBands();
    void OnIncludeBands();
    void OnExportToSpreadsheet();
    // Zoom commands (in, out, unzoom, zoom range) and the properties command.
    static constexpr unsigned ID_ZOOM_IN = 32880, ID_ZOOM_OUT = 32881, ID_UNZOOM = 32882,
                              ID_ZOOM_RANGE = 32891, ID_PROPERTIES = 33110;
    bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui) override;
    // The properties sheet: the "Axis" page (level range and grid) and the "Legend" page.
    bool ShowProperties(int page = 0, int focus = 0) override;
    void ZoomIn() override;
    void ZoomOut() override;
    void Unzoom() override;
    void ZoomToSelection() override;
    // The double click's region (the profile view's double click opens the properties by it): below
    // the bars the bottom axis, left of them the left axis, else the plot.
    int HitTestRegion(QPoint point) const override;

    // The spectrum view's state the pane keeps: the level range's mode (0 "Show All", 1 "Autoscale"
    // from the data, 2 user defined) and the user's levels, the settings entry of the stored legend
    // list.
    std::int32_t& m_nRangeMode = GetSpectrumModel().m_nYMode;
    double& m_dUserMin = GetSpectrumModel().m_userRange.min;
    double& m_dUserMax = GetSpectrumModel().m_userRange.max;
    static constexpr double kShowAllMin = -20.0, kShowAllMax = 130.0;
    std::string& m_strListEntry = GetSpectrumModel().m_strListEntry;
    // The legend items' quantities (those of parameter 1 left out).
    std::vector<CParamDef> Items() const;

    const SurfaceSpectrumData& Data() const { return m_data; }
    // The display document's graph.
    CGraphSurfaceSpectrum& Graph() const;
    std::int32_t m_nSelFirstBar = 0, m_nSelLastBar = 0;

    // The graph's part of the view.
    platform::Rect GraphRect() const;
    ~CSurfaceSpectrumView() override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Tab reaches the keys: it hands the focus to the next pane.
    bool focusNextPrevChild(bool) override { return false; }

private:
    // The bars of a segment another view selected, when they wait for the next paint.
    void BuildIfPending();
    void SetBandsExcluded(bool excluded);
    CTopSurface* Top() const;
    // The boxes name, colour and tick the data sets of the last build.
    void FillLegendBoxes();
    void OnLegendClicked(int i, bool shown);
    std::unique_ptr<SurfaceViewBand> m_band;
    // The level range of the mode over the data's own range.
    void ApplyLevelRange();
    double& m_dAutoBottom = GetSpectrumModel().m_autoscaleRange.min;
    double& m_dAutoTop = GetSpectrumModel().m_autoscaleRange.max;
    // The cursor bar, kept as the spectrum view's cursor and the display document's.
    void SetCursor(std::int32_t bar);
    // The view's display document holds a data set per spectrum (the level limits 20 to 130 without).
    void FillDisplayDoc();
    // The graph takes the view's cursor, visible bars and grid flag; the view takes the graph's window.
    void SyncGraph();
    void TakeGraphWindow();
    // The graph drawn into a picture of the size given (with or without colours).
    platform::Picture Record(int width, int height, int resolution, bool colors);
    SurfaceSpectrumData m_data;
    std::int32_t m_pressBar = -1;
};

// The frame of a surface: the map and the table side by side above the spectrum.
class CSurfaceSplitFrame : public CBaseSplitFrame {
public:
    static constexpr unsigned ID_TOGGLE_SURFACE = 33109, ID_TOGGLE_TEXT = 33012, ID_TOGGLE_SPECTRUM = 33072,
                              ID_TOGGLE_PROFILE = 33010;
    bool OnCreateClient(platform::CreateContext& context) override;
    bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui) override;
    // After a bar drag (notify false): the pane sizes are read, a pane dragged shut is hidden and its
    // flag cleared, and the layout goes to the document. Then the active view is made one that shows.
    void RecalcLayout(bool notify = true) override;
    // The top row's share of the frame's height and the map's share of its width, and the map, text
    // and spectrum shown flags in the first three pane flags.
    void GetSplitPosition(CSplitPosition& position) const override;

    CSurfaceView* m_pMap = nullptr;
    CSurfaceSpectrumView* m_pSpectrum = nullptr;
    CSurfaceTextView* m_pText = nullptr;
    platform::SplitterWnd* m_pOuter = nullptr;
    platform::SplitterWnd* m_pTop = nullptr; // the map and the table
    SurfaceFrameLayout m_layout;
    bool m_bMapShown = true, m_bTextShown = true, m_bSpectrumShown = true;

    void OnToggleSurface();
    void OnToggleText();
    void OnToggleSpectrum();
    // A pane without area that is the active view gives the activation to the map, else the text,
    // else the spectrum (the first that shows); a pane that shows becomes the active view.
    void ActivateVisibleView(platform::View* pane);

protected:
    // Scales the top row and the map column with the frame (the proportions stay).
    void resizeEvent(QResizeEvent* e) override;
    // Leaves the layout with the document.
    void closeEvent(QCloseEvent* e) override;

private:
    // Shows the pane that was toggled (the map, or the text) as its flag says and activates it.
    void ApplyPaneVisibility(bool map);
    // The panes shown and hidden as the flags say, each shown one at its remembered size.
    void ApplyPanes();
    void ApplySizes();
    // The remembered sizes (and with flags, the shown flags) from the splitters as they are now.
    void ReadPaneSizes(bool flags);
    bool PaneHasArea(const QWidget* pane) const;
    // Puts the proportions and the shown panes into the document's split position.
    void StoreLayout();
    // The row of the inner splitter that holds the map and text columns.
    QSplitter* InnerRow() const;
    // The top row over the frame's height and the map column over its width.
    double m_topRatio = 0.4, m_mapRatio = 0.5;
};

// The "Axis" page of the map's properties (dialog 1684): the visible columns and rows (1-based) and
// the grid. The map fills the fields before the sheet opens and reads them after OK.
class CSurfaceProperties : public platform::PropertyPage {
public:
    static constexpr int kColAll = 1435, kColUser = 1174, kRowAll = 1439, kRowUser = 1177;
    static constexpr int kColMinEdit = 1075, kColMaxEdit = 1077, kRowMinEdit = 1076, kRowMaxEdit = 1078;
    static constexpr int kColMinSpin = 1674, kColMaxSpin = 1675, kRowMinSpin = 1672, kRowMaxSpin = 1673;

    CSurfaceProperties();
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnCommand(platform::WPARAM wp, platform::LPARAM lp) override;

    void OnColumnMode();
    void OnRowMode();
    // A spin moved by delta (up +1): the value it belongs to stays within its axis' limits.
    void OnSpin(int spinId, int delta);

    int m_nColMax = 0, m_nColUpper = 0, m_nRowMax = 0, m_nRowUpper = 0;
    int m_nColMin = 0, m_nColLower = 0, m_nRowMin = 0, m_nRowLower = 0;
    int m_bShowGrid = 0;
    int m_nColMode = -1, m_nRowMode = -1; // 1: user defined
    int m_bSaveAsDefault = 0;

private:
    void ApplyMode(bool columns);
    QWidget* m_spins[4] = {};
};

// The mapping program started as an outside process with the command from "MAPEXPORT"/"Command".
std::unique_ptr<MappingBackend> CreateProgramMappingBackend(const std::string& command);
