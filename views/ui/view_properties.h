// The "View" page of the Options sheet: what the views keep between runs and the zoom kind.
#pragma once

#include <cstdint>

#include "platform/qt/zr_property_page.h"

class CViewProperties : public CZRPropertyPage {
public:
    CViewProperties();
    ~CViewProperties() override;
    void DoDataExchange(platform::DataExchange& dx) override;

    int m_bSaveCursor = 0;    // check box 1643 "Cursor Settings"
    int m_bSavePlacement = 0; // check box 1642 "Windows Placement"
    int m_bSaveZoom = 0;      // check box 1644 "Zoom Settings"
    // Radio group 1326: 0 "Zoom Profile", 1 "Highlight" (1664), 2 "Display Selected Marker" (1524).
    int m_nZoom = -1;
};
