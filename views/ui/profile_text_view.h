// The tabular view of a measurement: one column per chosen parameter and the rows "Value", "Time" and
// "Date" at the cursor index the other views of the document send (or the totals without one). The
// table's texts come from CProfileTextCells; the view puts them into its grid window, follows the
// cursor hints, copies, prints and exports the table and lets the user choose the columns.
#pragma once

#include <QPoint>
#include <cstdint>
#include <functional>
#include <string>

#include "views/profile_text_cells.h"
#include "views/ui/zr_grid_base_view.h"

class CInstrumentData;
class CInstrumentDoc;
class QMenu;

class CProfileTextView : public CZRGridBaseView {
public:
    static constexpr unsigned kGridId = 100;
    static constexpr unsigned kExport = 33061;
    static constexpr unsigned kProperties = 33076;
    static constexpr unsigned kContextMenu = 371;
    static constexpr std::intptr_t kHintCursor = 32;
    static constexpr std::intptr_t kHintUnhighlight = 256;
    static constexpr std::intptr_t kHintSaveSettings = 0x2000000;
    static constexpr std::intptr_t kHintScaling = 0x10000000;

    // The row object of the data rows.
    class CTextGridObject : public CGridObject {
    public:
        explicit CTextGridObject(CProfileTextView& view) : m_view(view) {}
        int GetColorIndex(int) override { return 0; }
        int GetAlignment(int columnId) override { return m_view.GetColumnAlignment(columnId); }
        std::string GetText(int columnId) override
        {
            return m_view.GetCellText(m_nRow, columnId, nullptr, true);
        }
        std::string GetEditText(int) override { return {}; }
        bool CanEdit(int) override { return false; }
        bool ValidateText(int, const std::string&) override { return false; }
        bool OnRightClick(int columnId, unsigned flags, int x, int y) override;
        bool OnDoubleClick(int columnId, unsigned flags, int x, int y) override;
        bool OnDeleteKey() override { return false; }
        void OnCurrentCellMoved(int) override {}

        int m_nRow = 0;

    private:
        CProfileTextView& m_view;
    };

    explicit CProfileTextView(QWidget* parent = nullptr);
    ~CProfileTextView() override;
    std::string GetViewId() const { return "103"; }
    // The name of the view's record in the document (a derived view answers its own class name).
    virtual std::string GetRecordName() const { return "CProfileTextView"; }

    // ---- grid base ----
    int GetColumnMask() override { return 0; }
    bool FillTableLines(std::vector<std::string>& lines, std::vector<int>& rightAligned) override;
    bool FillTableRows(std::vector<std::string>&) override { return true; }
    int GetHeaderLineCount() override { return 2; }
    int OnCreateView() override;

    // ---- the view's operations ----
    virtual std::int32_t GetDocKind() const;
    virtual CInstrumentData* GetInstrumentData() const;
    virtual void LoadViewSettings();
    virtual int GetColumnAlignment(int columnId) const { return m_cells.GetColumnAlignment(columnId); }
    virtual void SaveViewSettings();
    virtual std::string GetColumnHeader(int columnId, bool screen) const;
    virtual std::string GetCellText(int row, int columnId, CExportTo* writer, bool screen) const;
    virtual void BuildVisibleColumns();
    virtual void LayoutGrid();
    virtual void RefreshRows();
    virtual void ShowContextMenu(QPoint global);
    // The Properties sheet: the "Legend" page chooses the columns; with FFT data the "Scaling" page.
    virtual void ShowProperties();

    // ---- CGridContext ----
    int GetColumnId(int index) override;
    CGridObject* GetRowObject(int rowIndex) override;

    // ---- framework ----
    void OnInitialUpdate() override;
    void OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object) override;
    void OnActivateView(bool activate) override;
    void OnDocumentClosing() override;

    // The export command into a path (the file dialog's part left out); open: show it afterwards.
    void ExportTo(const std::string& path, bool open);

    CProfileTextCells& GetCells() { return m_cells; }
    const CProfileTextCells& GetCells() const { return m_cells; }
    bool IsActive() const { return m_bActive; }
    std::int32_t m_nLegendFlags = 514;
    // Repaints of data-row cells asked by RefreshRows so far (tests and benchmarks read it).
    std::int64_t GetRowRefreshes() const { return m_nRowRefreshes; }

    // Runs a popup menu at a global point and answers the chosen command (0: none). Tests replace it.
    static std::function<unsigned(QMenu& menu, QPoint global)> s_runMenu;
    // Offers a command to the main frame, the end of the normal route; the application installs it at
    // start-up.
    static std::function<void(unsigned id)> s_offerToMainFrame;
    // Opens an exported file with its program; tests replace it.
    static std::function<void(const std::string& path)> s_openWithShell;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
    void OnLButtonDblClk(unsigned flags, QPoint point) override;
    void OnRButtonUp(unsigned flags, QPoint point) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }
    void OnGridRButtonUp(unsigned flags, QPoint point) override;
    void OnGridLButtonDblClk(unsigned flags, QPoint point) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    CInstrumentDoc* GetInstrumentDoc() const;
    void RegisterCommands();
    void MoveToNextPane();
    void StopSound();
    bool IsSoundPlaying() const;
    void PlaceGrid();
    // The document's FFT display choices into the cells.
    void TakeFFTChoices();
    // The headers and cells of copies, printouts and exports come from the view's own operations.
    CProfileTextCells::HeaderTextFn HeaderTexts() const;
    CProfileTextCells::CellTextFn CellTexts() const;

    bool m_bActive = false;
    bool m_bInitialized = false;
    CProfileTextCells m_cells;
    CTextGridObject m_rowObject{*this};
    std::int64_t m_nRowRefreshes = 0;
};
