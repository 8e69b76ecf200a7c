/*
 * Reaches the report and window sides only through two static hooks, so an item whose hooks are
 * not set adds nothing and opens no frame.
 */
#include "project/print_handler.h"

#include "project/tree_item.h"

void (*CPrintItem::s_addToReport)(CPrintItem& item, ReportDocument& report, bool asText) = nullptr;

void CPrintItem::AddInItsForm(ReportDocument& report, bool asText)
{
    if (IsSelected() && s_addToReport)
        s_addToReport(*this, report, asText);
}

std::function<std::function<void()>(platform::Document& document)> CPrintItem::s_openHiddenFrame;

CPrintItem::~CPrintItem()
{
    if (m_closeFrame)
        m_closeFrame();
}

void CPrintItem::EnsureView()
{
    auto* node = dynamic_cast<CTreeItem*>(m_pDocument);
    if (!node)
        return;
    node->AttachToTemplate();
    // A set m_closeFrame stops a second call from overwriting the only means of destroying the
    // first frame.
    if (!node->GetViews().empty() || m_closeFrame || !s_openHiddenFrame)
        return;
    m_closeFrame = s_openHiddenFrame(*node);
}
