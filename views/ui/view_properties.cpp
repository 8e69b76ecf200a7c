/*
 * Exchanges three save options and a zoom choice with their controls; the radio group is named by
 * its first button.
 */
#include "views/ui/view_properties.h"

CViewProperties::CViewProperties() : CZRPropertyPage(1557) {}

CViewProperties::~CViewProperties() = default;

void CViewProperties::DoDataExchange(platform::DataExchange& dx)
{
    platform::DDX_Check(dx, 1643, m_bSaveCursor);
    platform::DDX_Check(dx, 1642, m_bSavePlacement);
    platform::DDX_Check(dx, 1644, m_bSaveZoom);
    platform::DDX_Radio(dx, 1326, m_nZoom);
}
