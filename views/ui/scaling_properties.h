// The "Scaling" page of FFT data: scaling, dB or engineering units, unit system and vibration
// quantity, and the reference spectrum's offset and removal.
#pragma once

#include <string>
#include <vector>

#include "platform/qt/property_sheet.h"

class CScalingProperties : public platform::PropertyPage {
public:
    CScalingProperties();
    ~CScalingProperties() override;

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

    // A combo's confirmed selection: its text mapped back to the choice.
    void OnSelectionConfirmed(int comboId);
    // The spin button 1804 moved by delta: the offset level changes by -0.1 x delta.
    void OnSpin(int delta);

    // A combo text mapped to its value: no match gives 0 (2 for "Show data as", combo 1488).
    static int ValueOfText(int comboId, const std::string& text);
    // The entries of a combo, in order (texts from the string table).
    static std::vector<std::string> Entries(int comboId);

    int m_nScaling = 0;    // 1477: 0 RMS, 1 Power, 2 Peak, 3 Peak to Peak, 4 ESD, 5 PSD
    int m_nDBEng = 0;      // 1491: 0 dB, 1 Engineering
    int m_nUnitSystem = 0; // 1483: 0 SI, 1 US/UK
    int m_nShowDataAs = 2; // 1488: 0 Displacement, 1 Velocity, 2 Acceleration
    int m_bSaveAsDefault = 0;
    int m_bRemoveReference = 0;
    double m_dOffsetLevel = 0.0;
    int m_bShowUnits = 0;     // shows 1481, 1483, 1487, 1488 (vibration data)
    int m_bShowReference = 0; // shows 1781, 1802, 1803, 1804, 1796

private:
    QWidget* m_pSpin = nullptr;
};
