// The profile text view's table without its window: the column list (stored or default), which
// columns are shown, their headers and alignment, the texts of the "Value", "Time" and "Date" cells at
// the cursor index, the FFT level correction, the copy and print lines and the spreadsheet export.
// The window (views/ui/profile_text_view.*) puts them into its grid.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "project/param_def.h"
#include "views/profile_model.h"

class CExportTo;
class CInstrumentData;
class CMeasurementInfo;
class CFFTUnits;
class CZRTime;

// Whether an exported file may be handed to the shell to open: only an existing regular file that
// nobody may execute.
bool IsOpenableExport(const std::string& path);

class CProfileTextCells {
public:
    static constexpr int kLabelColumn = -50;
    static constexpr int kRowCount = 3;

    // ---- set-up, in the order of the view's initial update ----
    // Binds the data (may be null) and the document kind.
    void Bind(CInstrumentData* data, std::int32_t docKind);
    // The cursor index becomes the middle of the data's index range when it is -1 and the range is known.
    void InitCursor();
    // FFT mode from parameter 84; then the settings entry "FFT TextView PDefs", the transducer kind
    // and the vibration flag from parameter 87.
    void DetectFFT();
    // The column list: the stored one of the document kind's section, else the defaults.
    void LoadParamDefs(const std::string& entry);
    // A stored list as the column list (kind 16 drops "Elapsed time").
    void TakeStoredColumns(const std::vector<CParamDef>& stored);
    bool IsColumnShown(const CParamDef& def) const;
    void BuildVisibleColumns();

    // ---- the table ----
    // 0 left, 2 right.
    int GetColumnAlignment(int columnId) const;
    std::string GetColumnHeader(int columnId, bool screen) const;
    // The text of a cell; with a writer the cell is written to it as well (numbers where the rules say,
    // otherwise the text).
    std::string GetCellText(int row, int columnId, CExportTo* writer, bool screen) const;
    // In 1/100 dB; 0 outside FFT mode. line: the FFT line, -327 for an overall value.
    std::int32_t GetFFTLevelCorrection(std::int32_t line) const;
    // The texts of the headers and cells as the table's owner gives them (empty: these cells' own).
    using HeaderTextFn = std::function<std::string(int columnId, bool screen)>;
    using CellTextFn = std::function<std::string(int row, int columnId, CExportTo* writer, bool screen)>;
    // Two header lines (names, units) and one line per row, every cell followed by a tab; one
    // right-aligned flag per visible column.
    void FillTableLines(std::vector<std::string>& lines, std::vector<int>& rightAligned,
                        const HeaderTextFn& header = {}, const CellTextFn& cell = {}) const;
    // Information lines from the third on, an empty row, the header row and the three rows.
    void WriteExport(CExportTo& writer, const CMeasurementInfo* info, const HeaderTextFn& header = {},
                     const CellTextFn& cell = {}) const;

    // ---- the Properties sheet ----
    // Parameter 110 equals 1.0.
    bool ToneState() const;
    // The column list as the Legend page gets it (no "Elapsed time" for kind 16); without the tone
    // state the tone-assessment definitions go to setAside instead.
    std::vector<CParamDef> SelectableColumns(std::vector<CParamDef>& setAside) const;
    // After OK: the chosen list followed by the definitions set aside.
    void ApplySelection(const std::vector<CParamDef>& chosen, const std::vector<CParamDef>& setAside);
    // Writes the column list under the settings entry of the kind's section; false when it failed.
    bool SaveParamDefs() const;

    // The definition of a column id (null for the label column and unknown ids).
    const CParamDef* ColumnDef(int columnId) const;
    CInstrumentData* GetData() const { return m_pData; }
    std::int32_t GetDocKind() const { return m_nDocKind; }

    // ---- state ----
    std::int32_t m_nCursor = -1;
    std::int32_t m_nCursor2 = -1;
    std::int32_t m_bFFT = 0;
    std::int32_t m_bVibration = 0;
    std::int32_t m_nTransducer = 0;
    std::string m_strEntry = "TextView PDefs";
    // The document's FFT display choices (the view copies them before each use).
    FFTDisplayChoices m_fft;
    std::vector<CParamDef> m_columns;
    std::vector<int> m_visible;
    // A derived view's own texts of the data cells (row 0 value, 1 time, 2 date of a column), used
    // on screen, in copies and in exports alike; the label column stays the table's own.
    std::function<std::string(int row, const CParamDef& def, CExportTo* writer)> m_cellText;

private:
    bool TotalNumber(std::int32_t id, double& value) const;
    // The number at the cursor (history) or the total; false when there is none to show.
    bool ValueOf(const CParamDef& def, double& value) const;
    bool DateTimeOf(const CParamDef& def, CZRTime& time) const;
    std::string ValueText(const CParamDef& def, CExportTo* writer, bool screen) const;
    std::string TimeText(int row, const CParamDef& def) const;
    // The units of the level correction and of engineering values (vibration-aware).
    void SetupUnits(CFFTUnits& units) const;

    CInstrumentData* m_pData = nullptr;
    std::int32_t m_nDocKind = 0;
};
