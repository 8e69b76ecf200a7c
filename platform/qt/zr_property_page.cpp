/*
 * Ends the enclosing property sheet with IDCANCEL when a page reports a cancel; without a sheet it
 * does nothing.
 */
#include "platform/qt/zr_property_page.h"

CZRPropertyPage::CZRPropertyPage(unsigned templateId, unsigned captionId)
    : platform::PropertyPage(templateId, captionId)
{
}

void CZRPropertyPage::OnPageCancelCommand()
{
    if (platform::PropertySheet* sheet = GetParentSheet())
        sheet->EndDialog(platform::IDCANCEL);
}
