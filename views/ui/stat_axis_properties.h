// The "Axis" page of the statistics view: the percentage range (standard or user defined), the level
// range ("Show All", "Autoscale" or user defined), the grid and the save-as-default flag.
#pragma once

#include "platform/qt/property_sheet.h"

class CStatAxisProperties : public platform::PropertyPage {
public:
    CStatAxisProperties();
    ~CStatAxisProperties() override;

    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;
    bool OnKillActive() override;
    bool OnCommand(platform::WPARAM wp, platform::LPARAM lp) override;
    // A radio button of either group was clicked: the edits of the chosen modes are enabled.
    void OnRangeMode();
    // Spin 1672..1675 moved by delta; answers 0 (handled).
    int StepValue(int spinId, int delta);
    QWidget* GetSpin(int spinId) const;

    double m_dUserLevelMin = 0.0;
    double m_dUserLevelMax = 0.0;
    double m_dShowAllMin = 0.0;
    double m_dShowAllMax = 0.0;
    double m_dAutoscaleMin = 0.0;
    double m_dAutoscaleMax = 0.0;
    double m_dUserPercentMin = 0.0;
    double m_dUserPercentMax = 0.0;
    double m_dStandardPercentMin = 0.0;
    double m_dStandardPercentMax = 0.0;
    int m_nLevelMode = -1;
    int m_nPercentMode = -1;
    int m_bGrid = 0;
    int m_bSaveAsDefault = 0;

private:
    // The two radio groups and the two check boxes.
    void ExchangeModes(platform::DataExchange& dx);
    void Enable(int id, bool on);
    QWidget* m_spins[4] = {}; // 1672 .. 1675
};
