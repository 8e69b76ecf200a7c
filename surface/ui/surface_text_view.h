// The table pane of a surface document: the profile text view with the surface's own parameter
// set, cell texts read from the selected segment, and a status column that follows the band under
// the spectrum pane's cursor. Copying, the spreadsheet export, the Legend sheet and the saved
// settings are the profile text view's.
#pragma once

#include <cstdint>
#include <string>

#include "views/ui/profile_text_view.h"

class CExportTo;
class CParamDef;
class CSurfaceDoc;
class CTopSurface;

class CSurfaceTextView : public CProfileTextView {
public:
    explicit CSurfaceTextView(QWidget* parent = nullptr);

    std::string GetRecordName() const override { return "CSurfaceTextView"; }
    void OnInitialUpdate() override;
    void OnUpdate(platform::View* sender, std::intptr_t hint, platform::ArchiveObject* object) override;
    void LoadViewSettings() override;
    // Names, shapes and status letters stand left, numbers right.
    int GetColumnAlignment(int columnId) const override;

    // The band whose status codes the status column shows (100 A-weighted, 101 linear, else a band).
    void SetBandChoice(std::int32_t choice);
    std::int32_t BandChoice() const { return m_nBandChoice; }
    // Rereads the cells of the selected segment.
    void Refill();
    // The settings entry of the parameter set in use.
    const std::string& ParamSetKey() const { return GetCells().m_strEntry; }
    // Refills so far (tests read it).
    int m_nRefills = 0;

private:
    virtual CSurfaceDoc* GetMeasurementData() const;
    CTopSurface* Top() const;
    std::string CellText(int row, const CParamDef& def, CExportTo* writer) const;

    std::int32_t m_nBandChoice = 100;
    bool m_bLaidOut = false;
};
