// The print items of a measurement's views: the profile (history), its text table, its spectrum and its
// level distribution, and the views of one marker. Each names the document it prints and the caption it
// shows in the print selection; the printing itself belongs to the views.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "project/print_handler.h"

class CMarkerList;

class CPrintViewItem : public CPrintItem {
public:
    CPrintViewItem(std::string title, platform::Document* document) : CPrintItem(std::move(title), document)
    {
    }
    // Closes the hidden frame the item opened for its document, if it did.
    ~CPrintViewItem() override;
    CPrintViewItem(const CPrintViewItem&) = delete;
    CPrintViewItem& operator=(const CPrintViewItem&) = delete;

    // The frame opened for the document while printing: the call that closes it when the item goes.
    void SetOpenedFrame(std::function<void()> close) { m_closeFrame = std::move(close); }
    bool HasOpenedFrame() const { return m_closeFrame != nullptr; }

private:
    std::function<void()> m_closeFrame;
};

// A graph of the document's history views: the view whose id the item names is printed as a picture.
class CPrintHistoryItem : public CPrintViewItem {
public:
    using CPrintViewItem::CPrintViewItem;
    virtual std::string GetViewId() const { return "100"; }
    // Set: a shown view is told to draw again for printing (hint 0x4000000) before it renders.
    bool m_bRefresh = false;
};

// A table of the document's tabular views: the view whose report tag the item names is printed, "106"
// (the tone text) when the caption holds "Tone Text", else "103" (the text table).
class CPrintTextItem : public CPrintViewItem {
public:
    using CPrintViewItem::CPrintViewItem;
    virtual std::string GetViewId() const;
};

// The table of the tree's text view ("104").
class CPrintTreeItem : public CPrintTextItem {
public:
    using CPrintTextItem::CPrintTextItem;
    std::string GetViewId() const override { return "104"; }
};

class CPrintSpectrumItem : public CPrintHistoryItem {
public:
    using CPrintHistoryItem::CPrintHistoryItem;
    std::string GetViewId() const override { return "101"; }
};

class CPrintStatisticItem : public CPrintHistoryItem {
public:
    using CPrintHistoryItem::CPrintHistoryItem;
    std::string GetViewId() const override { return "102"; }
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
