// The "Axis" page of the graph property sheet: the time window (Show All, Best fit, User defined) and
// the level range (Instrument Range, Autoscale, User defined) with their limits, and the step, grid,
// default and 100 % dose choices.
#pragma once

#include "platform/qt/zr_property_page.h"
#include "values/zr_time.h"

class CFFTUnits;

class CHistoryProperties : public CZRPropertyPage {
public:
    enum { kShowAll = 0, kBestFit = 1, kUserDefined = 2 };

    CHistoryProperties();
    ~CHistoryProperties() override;

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnKillActive() override;
    bool OnCommand(platform::WPARAM wp, platform::LPARAM lp) override;

    // Radio click or step click: the enabling and the page data shown again.
    void OnRadioClicked();
    // A spin button of 1670 (minimum) or 1671 (maximum) moved by delta.
    void OnSpin(int id, int delta);

    // Time window.
    int m_nXMode = kShowAll;
    CZRTime m_userFrom, m_userTo;
    CZRTime m_allFrom, m_allTo;
    CZRTime m_lineFrom, m_lineTo; // best fit of a line graph
    CZRTime m_stepFrom, m_stepTo; // best fit of a step graph
    // Level range (dB).
    int m_nYMode = 0;
    double m_dUserMin = 0.0, m_dUserMax = 0.0;
    double m_dInstrumentMin = 0.0, m_dInstrumentMax = 0.0;
    double m_dAutoMin = 0.0, m_dAutoMax = 0.0;
    // Choices.
    int m_bStep = 0;
    int m_bGrid = 0;
    int m_bSaveAsDefault = 0;
    int m_bShowDose = 0;
    int m_bStepAllowed = 1;
    int m_bDoseAvailable = 0;
    // FFT data: the units the levels are also shown in (not owned; none by default).
    const CFFTUnits* m_pFFTUnits = nullptr;

private:
    void EnableControls();
    void ShowEngineering();
    QWidget* m_pSpinMin = nullptr;
    QWidget* m_pSpinMax = nullptr;
};
