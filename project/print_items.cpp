#include "project/print_items.h"

#include "project/marker_list.h"

CPrintViewItem::~CPrintViewItem()
{
    if (m_closeFrame)
        m_closeFrame();
}

CPrintSingleMarkerItem::CPrintSingleMarkerItem(std::string title, platform::Document* document,
                                               const CMarkerList& markers)
    : CPrintHistoryItem(std::move(title), document),
      m_pMarkers(CMarkerList::CopyRange(markers, -1, -1, false))
{
}

CPrintSingleMarkerItem::~CPrintSingleMarkerItem() = default;
