/*
 * Prepares print items for drawing and leaves the drawing itself to static hooks. Each Render
 * gives the document a view first, then calls its hook; without one, a graph comes back null and a
 * table leaves its outputs untouched.
 */
#include "project/print_items.h"

#include "app/utilities.h"
#include "project/marker_list.h"

std::function<std::unique_ptr<platform::Picture>(CPrintHistoryItem& item, const std::string& viewId)>
    CPrintHistoryItem::s_renderGraph;
std::function<void(CPrintTextItem& item, std::vector<platform::Picture>& pictures, std::string& text,
                   bool asText)>
    CPrintTextItem::s_renderTable;

std::unique_ptr<platform::Picture> CPrintHistoryItem::Render(const std::string& viewId)
{
    EnsureView();
    if (!s_renderGraph)
        return nullptr;
    return s_renderGraph(*this, viewId.empty() ? GetViewId() : viewId);
}

CPrintTextItem::CPrintTextItem(std::string caption, platform::Document* document)
    : CPrintViewItem(std::move(caption), document)
{
    constexpr unsigned kToneText = 3078; // "Tone Text"
    // Reads the caption back from the base, because the parameter has already been moved from.
    m_strViewId = GetCaption().find(LoadResourceString(kToneText)) != std::string::npos ? "106" : "103";
}

void CPrintTextItem::Render(std::vector<platform::Picture>& pictures, std::string& text, bool asText)
{
    EnsureView();
    if (s_renderTable)
        s_renderTable(*this, pictures, text, asText);
}

CPrintSingleMarkerItem::CPrintSingleMarkerItem(std::string title, platform::Document* document,
                                               const CMarkerList& markers)
    : CPrintHistoryItem(std::move(title), document),
      m_pMarkers(CMarkerList::CopyRange(markers, -1, -1, false))
{
}

// Defined here because the header only declares CMarkerList, and deleting the copy needs the
// complete type.
CPrintSingleMarkerItem::~CPrintSingleMarkerItem() = default;
