// The marker setup property page (the least the shell needs: the default-marker form of the page).
#pragma once

#include "platform/qt/property_sheet.h"

class CMarkerMap;

class CMarkerSetup : public platform::PropertyPage {
public:
    CMarkerSetup(CMarkerMap* settings, int first, int count, unsigned captionId, int defaultMode);
    // With OK the page's controls go to the marker settings.
    void OnOK() override;

    CMarkerMap* m_pSettings;
    int m_nFirst, m_nCount, m_bDefaultMode;
};
