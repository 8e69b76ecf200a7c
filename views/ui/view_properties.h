// The "View" page of the Options sheet: what the views keep between runs and the zoom kind.
#pragma once

#include <cstdint>

#include "platform/qt/property_sheet.h"

class CViewProperties : public platform::PropertyPage {
public:
    CViewProperties();
    void DoDataExchange(platform::DataExchange& dx) override;

    int m_bSaveCursor = 0;    // check box 1643 "Cursor Settings"
    int m_bSavePlacement = 0; // check box 1642 "Windows Placement"
    int m_bSaveZoom = 0;      // check box 1644 "Zoom Settings"
    int m_nZoom = -1;         // radio group 1326: 0 "Zoom Profile", 1 "Highlight"
};
