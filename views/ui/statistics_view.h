// The statistics pane of the measurement split frames: the level distribution of the measurement (share
// of time per level class as bars, the cumulative distribution as a curve, the Ln levels beside the
// plot) through the profile view's window, display document and a statistics graph. Its state, the
// set-up rules, the view records and the export rows are CStatisticsModel's.
#pragma once

#include <memory>
#include <string>

#include "views/statistics_model.h"
#include "views/ui/history_view.h"

class CGraphStatistics;

class CStatisticsView : public CHistoryView {
public:
    static constexpr std::intptr_t kHintRestriction = 1024;

    explicit CStatisticsView(QWidget* parent = nullptr);
    ~CStatisticsView() override;
    std::string GetViewId() const override { return "102"; }

    CStatisticsModel& GetStatModel() { return m_stat; }
    CGraphStatistics* GetStatGraph() const;

    // ---- the view's operations ----
    void SaveViewSettings() override;
    void SetupGraph(std::int32_t first, std::int32_t last) override;
    void ShowContextMenu(QPoint point) override;
    void LoadDataSets() override;
    bool ShowProperties(int page, int focus) override;
    void ApplyYRange() override;
    void ApplyXRange() override;
    bool ExportToFile(const std::string& path, bool worksheet) override;
    virtual void ChooseSource();

    void OnInitialUpdate() override;
    void OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object) override;
    void OnLButtonDblClk(unsigned flags, QPoint point) override;
    void OnLButtonUp(unsigned flags, QPoint point) override;
    bool OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
    bool OffersPlay() const override { return false; }

    // The sheet's page values after OK (the sheet calls it; tests too). Returns the hint the view
    // updated itself with (128 rebind or 4).
    struct SheetResult;
    std::intptr_t ApplySheet(const SheetResult& result);

    // The zoom-range menu after a selection made with the mouse.
    void ShowStatSelectionMenu(QPoint global);

private:
    class StatListener : public platform::DocumentView {
    public:
        explicit StatListener(CStatisticsView& view) : m_view(view) {}
        void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint,
                              platform::ArchiveObject* object) override
        {
            m_view.OnStatDisplayUpdate(hint, object);
        }

    private:
        CStatisticsView& m_view;
    };

    void OnStatDisplayUpdate(std::intptr_t hint, platform::ArchiveObject* object);
    void ReadWindowFromGraph();
    CInstrumentDoc* GetStatDoc() const;
    void RegisterStatCommands();

    CStatisticsModel m_stat;
    StatListener m_statListener{*this};
    bool m_bButtonUp = false;
    bool m_bDetached = false;
};

// What the three pages hand back after OK.
struct CStatisticsView::SheetResult {
    // Legend page: colour indexes in the standard table, save as default.
    int levelColor = 0;
    int cumulativeColor = 0;
    int legendSaveDefault = 0;
    // Ln page.
    double percent[CStatisticsModel::kLnCount] = {};
    // Axis page.
    int percentMode = 0;
    int levelMode = 0;
    CStatisticsModel::Range userLevel;
    CStatisticsModel::Range userPercent;
    int grid = 1;
    int axisSaveDefault = 0;
};
