// The "Axis" page of the spectrum view's properties: the level range ("Show All", "Autoscale" or a
// user range in dB with its spin buttons), the bar, loudness-contour, dose-line and grid options and
// "Save as default". The owning view fills the fields before the sheet opens and reads them after OK.
#pragma once

#include "platform/qt/property_sheet.h"

class CFFTUnits;

class CSpecProperties : public platform::PropertyPage {
public:
    static constexpr double kMinLow = -320.0, kMinHigh = 319.0;
    static constexpr double kMaxLow = -319.0, kMaxHigh = 320.0;

    CSpecProperties();

    void SetFFTMode(bool on) { m_bFFTMarker = on ? 1 : 0; }
    bool IsFFTMode() const { return m_bFFTMarker != 0; }
    void SetFFTUnits(const CFFTUnits* units) { m_pFFTUnits = units; }

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnKillActive() override;
    bool OnCommand(platform::WPARAM wp, platform::LPARAM lp) override;

    // A click on one of the range buttons.
    void OnRangeMode();
    // The spin of 1672 (minimum) or 1673 (maximum) moved by delta (up +1).
    void OnSpin(int id, int delta);
    // The text of a level in engineering units ("" unless the units show engineering units).
    std::string EngineeringText(double level) const;

    double m_dUserMin = 0.0;
    double m_dUserMax = 0.0;
    double m_dShowAllMin = 0.0;
    double m_dShowAllMax = 0.0;
    double m_dAutoMin = 0.0;
    double m_dAutoMax = 0.0;
    int m_nRangeMode = -1;
    int m_bGrid = 0;
    int m_bBar = 0;
    int m_bContour = 0;
    int m_bSaveAsDefault = 0;
    int m_bSurface = 0;
    int m_bDose = 0;
    unsigned char m_bFFTMarker = 0;
    const CFFTUnits* m_pFFTUnits = nullptr;

    QWidget* m_pMinSpin = nullptr;
    QWidget* m_pMaxSpin = nullptr;

private:
    bool ReadControls();
    void Enable(int id, bool on);
    void Show(int id, bool on);
};
