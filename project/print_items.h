// The print items of a measurement's views: the profile (history), its text table, its spectrum and its
// level distribution, and the views of one marker. Each names the document it prints and the caption it
// shows in the print selection; the printing itself belongs to the views.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/picture.h"
#include "project/print_handler.h"

class CMarkerList;

// An item that prints a view of its document.
class CPrintViewItem : public CPrintItem {
public:
    using CPrintItem::CPrintItem;
    void AddToReport(ReportDocument& report, bool asText) override { AddInItsForm(report, asText); }
};

// A graph of the document's history views: the view whose id the item names ("100") is printed as a
// picture.
class CPrintHistoryItem : public CPrintViewItem {
public:
    CPrintHistoryItem(std::string caption, platform::Document* document)
        : CPrintViewItem(std::move(caption), document)
    {
        m_strViewId = "100";
    }
    // The graph of the document's first history view with the id (the item's own when empty), after
    // EnsureView: in colour or black and grey as "General"/"Print in colors" says; null when the
    // document has no such view or it drew nothing.
    virtual std::unique_ptr<platform::Picture> Render(const std::string& viewId);
    // Set: a shown view is told to draw again for printing (hint 0x4000000) before it renders.
    bool m_bRefresh = false;

    // The drawing of the view with the id for Render, set by the window side.
    static std::function<std::unique_ptr<platform::Picture>(CPrintHistoryItem& item,
                                                            const std::string& viewId)>
        s_renderGraph;
};

// A table of the document's tabular views: the view whose id the item names is printed, "106" (the
// tone text) when the caption holds "Tone Text", else "103" (the text table).
class CPrintTextItem : public CPrintViewItem {
public:
    CPrintTextItem(std::string caption, platform::Document* document);
    // The table of the document's first tabular view with the item's id, after EnsureView: as text
    // (rows separated by "\r\n") or as pictures, one a page; both stay empty without such a view.
    virtual void Render(std::vector<platform::Picture>& pictures, std::string& text, bool asText);

    // The table of the view with the item's id for Render, set by the window side.
    static std::function<void(CPrintTextItem& item, std::vector<platform::Picture>& pictures,
                              std::string& text, bool asText)>
        s_renderTable;
};

// The table of the tree's text view ("104").
class CPrintTreeItem : public CPrintTextItem {
public:
    CPrintTreeItem(std::string caption, platform::Document* document)
        : CPrintTextItem(std::move(caption), document)
    {
        m_strViewId = "104";
    }
};

class CPrintSpectrumItem : public CPrintHistoryItem {
public:
    CPrintSpectrumItem(std::string caption, platform::Document* document)
        : CPrintHistoryItem(std::move(caption), document)
    {
        m_strViewId = "101";
    }
};

class CPrintStatisticItem : public CPrintHistoryItem {
public:
    CPrintStatisticItem(std::string caption, platform::Document* document)
        : CPrintHistoryItem(std::move(caption), document)
    {
        m_strViewId = "102";
    }
};

// The views of a measurement restricted to the given markers: the profile, spectrum and statistics
// graphs and the tone text, each when its flag is set (all are at first).
class CPrintSingleMarkerItem : public CPrintHistoryItem {
public:
    // Keeps a copy of the whole list.
    CPrintSingleMarkerItem(std::string title, platform::Document* document, const CMarkerList& markers);
    ~CPrintSingleMarkerItem() override;

    void SetViews(bool history, bool spectrum, bool statistics, bool toneText)
    {
        m_bHistory = history;
        m_bSpectrum = spectrum;
        m_bStatistics = statistics;
        m_bToneText = toneText;
    }
    CMarkerList& GetMarkers() const { return *m_pMarkers; }

    bool m_bHistory = true;
    bool m_bSpectrum = true;
    bool m_bStatistics = true;
    bool m_bToneText = true;

private:
    std::unique_ptr<CMarkerList> m_pMarkers;
};
