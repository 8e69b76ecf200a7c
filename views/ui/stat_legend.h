// The "Legend" page of the statistics view: the colours of the level bars and of the cumulative curve,
// chosen from the 15 standard colours.
#pragma once

#include "platform/qt/property_sheet.h"

class CStatLegend : public platform::PropertyPage {
public:
    CStatLegend();
    ~CStatLegend() override;

    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;

    int m_bSaveAsDefault = 0;
    int m_nCumulativeColor = -1; // combo box 1355
    int m_nLevelColor = -1;      // combo box 1356
};
