// The statistics view's state without its window: where the level distribution comes from (the total
// over the marked ranges or one time slot of a history; broadband or the spectrum cursor's band), the
// distribution itself, its titles, the level and percentage ranges, the class window and cursor, the
// Ln levels, the view records that keep them with the measurement, and the export rows.
// The window (views/ui/statistics_view.*) hands the results to its display document and graph.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "project/param_def.h"

class CAxisLinear;
class CDataSet;
class CExportTo;
class CInstrumentData;
class CInstrumentDoc;
class CMarkerList;
class CMeasurementInfo;
class CStatistic;
class CZRTime;

// The source part of the title: "name" (period <= 0), "name, 500ms" (below 1 s), "name, 2:00:00" (above
// an hour, as a time span), else "name, 10s".
std::string StatisticsSourceText(const std::string& name, double periodSeconds);
// String 335 with the source text and the class width as a level text with " dB".
std::string StatisticsTitle(const std::string& source, double classWidth);
// "start - end": the start as "%x %X", the end as "%x %X" when the span is a day or more, else "%X".
std::string StatisticsTimeRange(const CZRTime& start, const CZRTime& end);

class CStatisticsModel;

// The export into a new file (a worksheet, else tab-separated text): the measurement information's
// lines from the third on, one cell each, then the model's rows. False when the file could not be
// opened or written (the file error was shown).
bool ExportStatisticsToFile(const CStatisticsModel& model, const CMeasurementInfo* info,
                            const std::string& path, bool worksheet);

class CStatisticsModel {
public:
    static constexpr std::int32_t kLnCount = 7;
    enum LevelMode { levelShowAll = 0, levelAutoscale = 1, levelUser = 2 };
    enum PercentMode { percentStandard = 0, percentUser = 1 };
    struct Range {
        double min = 0.0;
        double max = 0.0;
    };
    // The view's records and the settings that keep it between runs.
    static constexpr const char* kRecordName = "CStatisticsView";

    CStatisticsModel();
    ~CStatisticsModel();
    CStatisticsModel(const CStatisticsModel&) = delete;
    CStatisticsModel& operator=(const CStatisticsModel&) = delete;

    // ---- settings and source ----
    // The Ln percentages, the two colours ("Stat"/"Color0", "Color1") and the grid flag.
    void LoadSettings();
    // Follow the spectrum band when the data hold spectra; a history of distributions when they hold
    // no total one (or only spectrum histories). Chooses the middle slot and band 100 when unset.
    void ChooseSource(CInstrumentData& data);

    // ---- set-up ----
    // Binds the distribution and computes titles, ranges, window and cursor. False (nothing changed)
    // for document kinds 16, 17, 20 and 21 without a marker restriction.
    bool Setup(CInstrumentData& data, std::int32_t docKind);
    bool HasData() const { return !m_bNoData; }
    // The data set of the level bars (0) or the cumulative curve (1), or null; made with new-able
    // ownership for the display document.
    std::unique_ptr<CDataSet> MakeDataSet(std::int32_t which) const;
    // The legend entry (0 or 1) that data set `which` uses, or -1 when it is not shown.
    std::int32_t EntryOf(std::int32_t which) const;
    const CAxisLinear* GetClassAxis() const { return m_pClassAxis.get(); }
    const CStatistic* GetStatistic() const { return m_pStat.get(); }
    // Axis 3's range by the level mode, axis 2's by the percentage mode.
    Range GetXRange() const;
    Range GetYRange() const;
    Range& LevelRangeOfMode(std::int32_t mode);
    // The classes of the user level range (for the visible window after the Axis page).
    void WindowFromUserRange();

    // ---- hints ----
    // A spectrum view's band; true when the view must rebind (a new band). Moving to or from band 100
    // outside Autoscale resets the visible window.
    bool TakeSpectrumBand(std::int32_t band);
    // Another view's time slot; true when it changed while a slot is in use.
    bool TakeTimeSlot(std::int32_t slot);
    // Hint 1024: a copy of the list, or none.
    void SetRestriction(const CMarkerList* list);
    const CMarkerList* GetRestriction() const { return m_pRestriction.get(); }

    // ---- view records ----
    void RestoreViewSettings(CInstrumentDoc& doc);
    // True when the document was marked modified.
    bool SaveViewSettings(CInstrumentDoc& doc) const;

    // ---- export ----
    // The rows after the header lines: the print title, "   " and each set's title, then one row per
    // visible class (lower edge with one decimal, each set's percentage as a level cell).
    void WriteExportRows(CExportTo& writer) const;

    // ---- state (the view's members) ----
    std::int32_t m_nPercentMode = percentStandard;
    Range m_standardPercent{0.0, 100.0};
    Range m_userPercent{0.0, 100.0};
    std::int32_t m_nLevelMode = levelShowAll;
    Range m_showAllRange{19.0, 129.0};
    Range m_autoscaleRange{19.0, 129.0};
    Range m_userRange{19.0, 129.0};
    std::array<double, kLnCount> m_lnLevels{};
    std::array<double, kLnCount> m_lnPercent{};
    std::int32_t m_nBand = -1;
    std::int32_t m_bFollow = 0;
    std::int32_t m_bHistory = 0;
    std::int32_t m_nTimeSlot = -1;
    std::array<std::int32_t, 2> m_shown{1, 1};
    std::array<std::uint32_t, 2> m_colors{};
    std::int32_t m_bGrid = 1;
    std::int32_t m_nFullFirst = 0;
    std::int32_t m_nFullLast = -1;
    std::int32_t m_nFirstVisible = -1;
    std::int32_t m_nLastVisible = -1;
    std::int32_t m_nCursor = -1;

    // ---- results of the set-up ----
    CParamDef m_identity;
    std::string m_strTitle;
    std::string m_strTimeText;
    std::int32_t m_nClassCount = 1;
    double m_dClassWidth = 1.0;
    double m_dLowerLimit = 0.0;
    // Set-ups that bound a distribution (for tests and benchmarks: rebinds happen only when needed).
    std::int64_t m_nBinds = 0;

private:
    const CMarkerList* MarkedRanges(CInstrumentData& data, std::unique_ptr<CMarkerList>& owned) const;
    std::string BuildTimeText(CInstrumentData& data) const;
    void NoData(CInstrumentData& data);

    std::unique_ptr<CMarkerList> m_pRestriction;
    std::unique_ptr<CStatistic> m_pStat;
    std::unique_ptr<CAxisLinear> m_pClassAxis;
    std::vector<double> m_classPercent;
    std::vector<double> m_exceedPercent;
    bool m_bHasClass = false;
    bool m_bHasExceed = false;
    bool m_bNoData = true;
    bool m_bSlotFromRecord = false;
};
