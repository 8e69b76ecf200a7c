#include "project/print_handler.h"

void (*CPrintItem::s_addToReport)(CPrintItem& item, ReportDocument& report, bool asText) = nullptr;

void CPrintItem::AddToReport(ReportDocument& report, bool asText)
{
    if (IsSelected() && s_addToReport)
        s_addToReport(*this, report, asText);
}
