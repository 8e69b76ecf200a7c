// The surface document's frame: the segment map, the surface spectrum and the table of the selected
// segment in two splitters, the map's "Axis" page and the mapping program started as an outside
// process.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QPoint>

#include "platform/qt/view.h"
#include "surface/mapping_export.h"
#include "surface/surface_graphs.h"
#include "surface/surface_map.h"
#include "surface/surface_views_model.h"
#include "views/ui/base_split_frame.h"

class CSurface;
class CSurfaceDoc;
class CTopSurface;
class QCheckBox;
class QSplitter;
class QLineEdit;
class QRadioButton;
class QTableWidget;
class CSurfaceSpectrumView;
class CSurfaceTextView;

// The popup menus of the surface panes: the texts of the items ("" a separator); the index chosen,
// -1 for none. Tests replace it.
using SurfaceMenuRunner = std::function<int(const std::vector<std::string>& items, QPoint global)>;

class CSurfaceView : public platform::View {
public:
    static constexpr unsigned ID_SURFACE_UP = 33052, ID_SURFACE_DOWN = 33053, ID_EXCLUDE_SEGMENTS = 33121,
                              ID_INCLUDE_SEGMENTS = 33122, ID_EXPORT_SPREADSHEET = 33061,
                              ID_EXPORT_MAPPING = 33118, ID_EXPORT_TOTAL_JOB = 33125, ID_LAUNCH_MAPPING = 33126,
                              ID_PROPERTIES = 33110;

    explicit CSurfaceView(QWidget* parent = nullptr);
    ~CSurfaceView() override;
    std::string GetViewId() const { return "105"; }

    void OnInitialUpdate() override;
    void OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object) override;
    bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui) override;

    // The band choice from the spectrum pane (100 A, 101 linear, else a band number).
    void SetBandChoice(std::int32_t choice);
    void Rebuild();

    CSurfaceMap& Map() { return m_map; }
    CGraphSurface& Graph() { return m_graph; }
    CSurfaceDoc* GetSurfaceDoc() const;
    // The map's visible window after a zoom command.
    void ZoomToSelection();
    void ZoomIn();
    void ZoomOut();
    void Unzoom();

    // Commands.
    void OnExportToSpreadsheet();
    void OnExportForMapping(bool totalJob);
    void OnLaunchMapping();
    bool ShowProperties();
    void OnSurfaceUp();
    void OnSurfaceDown();
    void ExcludeSelection(bool exclude);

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
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void Select(std::int32_t cell);
    void OpenCell(std::int32_t cell);
    // Opens the surface's node of the project tree (the document for the top surface).
    void OpenSurface(CSurface* surface);
    void Notify();

    CSurfaceMap m_map;
    CGraphSurface m_graph;
    std::unique_ptr<MappingBackend> m_pMappingServer;
    std::int32_t m_nMapSpectrumType = 47;
    bool m_bAWeighted = true;
    QPoint m_press;
    bool m_built = false;
};

class CSurfaceSpectrumView : public platform::View {
public:
    static constexpr unsigned ID_EXCLUDE_BANDS = 33119, ID_INCLUDE_BANDS = 33120, ID_EXPORT_SPREADSHEET = 33061;
    explicit CSurfaceSpectrumView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    void OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object) override;
    void Rebuild();
    // Moves the cursor bar and tells the map its band choice.
    void SetCursorBar(std::int32_t bar);
    void SetBandsExcluded(bool excluded);
    void OnExportToSpreadsheet();

    const SurfaceSpectrumData& Data() const { return m_data; }
    CGraphSurfaceSpectrum& Graph() { return m_graph; }
    std::int32_t m_nSelFirstBar = 0, m_nSelLastBar = 0;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    CTopSurface* Top() const;
    SurfaceSpectrumData m_data;
    CGraphSurfaceSpectrum m_graph;
    std::vector<CParamDef> m_items;
    std::int32_t m_pressBar = -1;
};

class CSurfaceTextView : public platform::View {
public:
    explicit CSurfaceTextView(QWidget* parent = nullptr);
    void OnInitialUpdate() override;
    void OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object) override;
    void SetBandChoice(std::int32_t choice);
    void Refill();
    QTableWidget* Table() const { return m_pTable; }
    std::int32_t BandChoice() const { return m_nBandChoice; }
    std::string m_strParamKey = "TextView PDefs";
    int m_nRefills = 0;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QTableWidget* m_pTable = nullptr;
    std::int32_t m_nBandChoice = 100;
};

class CSurfaceSplitFrame : public CZRMDIChildWnd {
public:
    static constexpr unsigned ID_TOGGLE_SURFACE = 33109, ID_TOGGLE_TEXT = 33012, ID_TOGGLE_SPECTRUM = 33072,
                              ID_TOGGLE_PROFILE = 33010;
    bool OnCreateClient(platform::CreateContext& context) override;
    bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui) override;

    CSurfaceView* m_pMap = nullptr;
    CSurfaceSpectrumView* m_pSpectrum = nullptr;
    CSurfaceTextView* m_pText = nullptr;
    platform::SplitterWnd* m_pOuter = nullptr;
    platform::SplitterWnd* m_pInner = nullptr;
    SurfaceFrameLayout m_layout;
    bool m_bMapShown = true, m_bTextShown = true, m_bSpectrumShown = true;

    void ToggleSurface();
    void ToggleText();
    void ToggleSpectrum();

protected:
    // Scales the top row and the map column with the frame (the proportions stay).
    void resizeEvent(QResizeEvent* e) override;

private:
    void ApplyPaneVisibility(bool map);
    void ApplySizes();
    // Reads the pane sizes after a bar drag.
    void RecalcLayout();
    // The row of the inner splitter that holds the map and text columns.
    QSplitter* InnerRow() const;
    // The top row over the frame's height and the map column over its width.
    double m_topRatio = 0.4, m_mapRatio = 0.5;
};

// The "Axis" page of the map's properties: the visible columns and rows (1-based) and the grid.
class CSurfaceProperties : public QDialog {
public:
    explicit CSurfaceProperties(QWidget* parent = nullptr);
    // Limits and values in, before exec.
    int m_nColMin = 1, m_nColMax = 1, m_nColLower = 1, m_nColUpper = 1;
    int m_nRowMin = 1, m_nRowMax = 1, m_nRowLower = 1, m_nRowUpper = 1;
    int m_nColMode = 0, m_nRowMode = 0; // 1: user defined
    bool m_bShowGrid = true, m_bSaveAsDefault = false;
    void ShowData();
    // Reads the page back; false (and a message) for a value outside its range.
    bool SaveData();
    void done(int result) override;

    QRadioButton* m_colAll = nullptr;
    QRadioButton* m_colUser = nullptr;
    QRadioButton* m_rowAll = nullptr;
    QRadioButton* m_rowUser = nullptr;
    QLineEdit* m_colMinEdit = nullptr;
    QLineEdit* m_colMaxEdit = nullptr;
    QLineEdit* m_rowMinEdit = nullptr;
    QLineEdit* m_rowMaxEdit = nullptr;
    QCheckBox* m_grid = nullptr;
    QCheckBox* m_save = nullptr;
    // Steps one of the four values (0 column min, 1 column max, 2 row min, 3 row max) within its limits.
    void Spin(int which, int step);

    // Test hook: runs while the page is open (after it is shown).
    static std::function<void(CSurfaceProperties&)> s_whileOpen;
};

// The mapping program started as an outside process with the command from "MAPEXPORT"/"Command".
std::unique_ptr<MappingBackend> CreateProgramMappingBackend(const std::string& command);
