// The "Ln" page: the seven percentages of the statistical levels (fractiles 1 to 7), each with an
// edit and a spin. The statistics view's sheet and the Options sheet fill the values and read them
// back after OK.
#pragma once

#include <functional>

#include "platform/qt/property_sheet.h"

// Two arrow buttons beside an edit standing for an up-down control: a press reports +1 (up) or -1.
QWidget* MakeStatSpin(QWidget* parent, QWidget* edit, std::function<void(int)> step);

class CStatLnProperties : public platform::PropertyPage {
public:
    static constexpr int kCount = 7;
    static constexpr int kEdits[kCount] = {1063, 1065, 1064, 1079, 1080, 1081, 1082};
    static constexpr int kFirstSpin = 1347;

    CStatLnProperties();
    ~CStatLnProperties() override;

    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;
    // Spin `k` (0..6) moved by delta: the fractile plus the delta within 0.1 .. 99.9. Answers 0
    // (handled).
    int OnSpinDelta(int k, int delta);
    QWidget* GetSpin(int k) const { return k >= 0 && k < kCount ? m_spins[k] : nullptr; }

    double m_dPercent[kCount] = {};

private:
    QWidget* m_spins[kCount] = {};
};
