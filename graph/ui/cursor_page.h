// The "Cursors" page of the spectrum view's properties: the kind of FFT cursor (main, reference, delta
// band, harmonic, tone), the delta band mode, the corrected-frequency flag, the harmonic count and the
// harmonic at which the cursor stands. The page only carries values between its controls and fields.
#pragma once

#include "platform/qt/property_sheet.h"

class QComboBox;

class CCursorProperties : public platform::PropertyPage {
public:
    CCursorProperties();

    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnCommand(platform::WPARAM wp, platform::LPARAM lp) override;

    // Each handler reads the controls into the fields first (without the range checks, which apply
    // when the page is left) and writes the fields back last.
    // A click on a cursor type button (ids 1806..1810).
    void OnCursorType(int id);
    // A selection confirmed in the delta band list (1493) or the corrected frequency list (1492).
    void OnSelectionConfirmed(int id);
    // The up-down control 1813 or 1815 moved by delta (the up arrow gives -1): the new value is the
    // current one minus delta, taken only within 1..100.
    void OnUpDown(int id, int delta);

    int m_bSaveAsDefault = 0;
    int m_nCursorType = -1;
    int m_bToneAllowed = 0;
    int m_nDeltaBandMode = 0;
    int m_nHarmonicCount = 10;
    int m_nCursorAtHarmonic = 1;
    int m_bCorrectedFrequency = 0;

    QComboBox* m_pDeltaBand = nullptr;
    QComboBox* m_pCorrectedFrequency = nullptr;
    QWidget* m_pHarmonicSpin = nullptr;
    QWidget* m_pCursorSpin = nullptr;
    bool m_bValidate = true;

private:
    // The controls into the fields without the range checks, which apply when the page is left.
    bool ReadControls();
    void EnableSettings(bool delta, bool harmonic);
    void Enable(int id, bool on);
};
