// The "Ln" page of the Options sheet: the seven percentages of the statistical levels.
#pragma once

#include "platform/qt/property_sheet.h"

class CStatLnProperties : public platform::PropertyPage {
public:
    CStatLnProperties();
    double m_dPercent[7] = {1, 5, 10, 50, 90, 95, 99};
};
