#include "project/print_items.h"

#include "app/utilities.h"
#include "project/marker_list.h"

std::string CPrintTextItem::GetViewId() const
{
    constexpr unsigned kToneText = 3078; // "Tone Text"
    return GetCaption().find(LoadResourceString(kToneText)) != std::string::npos ? "106" : "103";
}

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
