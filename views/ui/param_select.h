// The "Legend" page: the parameters one measurement holds, grouped by kind, from which the user builds
// the ordered list a view shows (curves and their colours, table columns, export columns), up to a
// limit. The owner sets the flags, limit, chosen list and colours before the sheet runs and reads the
// chosen list, colours and "Save as default" after OK. Group building is views/param_select_groups.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/qt/zr_property_page.h"
#include "project/param_def.h"
#include "views/param_select_groups.h"

class CColorCombo;
class CInstrumentData;
class QListWidget;
class QListWidgetItem;

class CParamSelect : public CZRPropertyPage {
public:
    // captionId 0: "Legend".
    explicit CParamSelect(CInstrumentData* data, unsigned captionId = 0);
    ~CParamSelect() override;

    // With a count of 1 or more and ids, the UFF spectra offered; otherwise none.
    void SetUFFSpectra(int count, const int* ids, int currentId, int aWeighting);
    void GetUFFSpectrum(int& id, int& aWeighting) const;

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnApply() override;
    bool OnCommand(platform::WPARAM wp, platform::LPARAM lp) override;

    // ---- what the owner sets and reads ----
    int m_bSaveAsDefault = 0;                   // check box 1209
    std::string m_strLimit;                     // static 1360
    int m_nColor[4] = {-1, -1, -1, -1};         // selected index of colour boxes 1814-1817
    int m_nLimit = paramselect::kNoLimit;       // most chosen parameters
    int m_nHelpId = 362;                        // help context when the page opens
    int m_nFlags = paramselect::kProfileLegend; // which parameters are offered, and how
    std::vector<CParamDef> m_chosen;            // the chosen parameters, in order
    int m_bShowColors = 0;                      // non-zero shows 1818 and 1814-1817
    // Colour box i was changed by a selection of the user (not merely passed through).
    bool m_bColorSelected[4] = {false, false, false, false};

    // ---- the page's state while open (tests read it) ----
    const std::vector<CParamGroup>& GetGroups() const { return m_groups; }
    int GetCurrentGroup() const { return m_nCurrentGroup; }
    QListWidget* GroupList() const;
    QListWidget* MemberList() const;
    QListWidget* ChosenList() const;
    // Whether member row i is drawn grey (its text is already chosen).
    bool IsMemberChosen(int row) const;
    // The UFF choice.
    int m_nUFFCurrent = 1;
    int m_bUFFAWeighting = 1;

    // Handlers (the controls' notifications call them).
    void OnGroupSelected();
    void OnMembersSelected();
    void OnAdd(bool allMembers);
    void OnRemove();
    void OnMove(bool up);
    void OnUFFSelected();
    void UpdateButtons();

private:
    bool ChosenHasText(const QString& text) const;
    void AddChosenLine(const CParamDef& def);
    void ShowMembers();

    CInstrumentData* m_pData;
    std::vector<CParamGroup> m_groups;
    int m_nCurrentGroup = -1;
    std::vector<int> m_uffIds;
    CColorCombo* m_colorBoxes[4] = {};
    bool m_bUpdatingMembers = false;
};
