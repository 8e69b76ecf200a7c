// The print side of every tree node: a node adds its printable items to a list; the printing code
// (print selection, report) shows and prints them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {
class Document;
}
class ReportDocument;

// One printable item: the id of the kind of view it prints (none for an item that prints no view),
// its caption (its name in the print selection and its heading in text output) and the document it
// prints; chosen for printing when made. Abstract: every kind of item says how it is added to a report.
class CPrintItem {
public:
    CPrintItem() = default;
    CPrintItem(std::string caption, platform::Document* document)
        : m_strCaption(std::move(caption)), m_pDocument(document)
    {
    }
    // Destroys the hidden frame the item opened for its document, if it did.
    virtual ~CPrintItem();
    CPrintItem(const CPrintItem&) = delete;
    CPrintItem& operator=(const CPrintItem&) = delete;

    // Appends the item to the report, as text or as pictures; nothing when it is not selected.
    virtual void AddToReport(ReportDocument& report, bool asText) = 0;
    virtual bool IsSelected() const { return m_bSelected; }
    virtual void SetSelected(bool selected) { m_bSelected = selected; }
    // Called for every item, selected or not, once all of them have been added; nothing here.
    virtual void EndReport() {}
    // Called around the item's pages: an item may show what it prints in its document's views from
    // the first call and put back what was shown at the second.
    virtual void BeginPrinting() {}
    virtual void EndPrinting() {}

    std::string GetCaption() const { return m_strCaption; }
    platform::Document* GetDocument() const { return m_pDocument; }
    const std::string& GetViewId() const { return m_strViewId; }

    // Gives the document a view to print: the document is attached to its template; a document with
    // no view gets a frame of its template whose initial update runs with the frame left hidden, and
    // the item keeps that frame until it goes. Nothing more for a document with views or without a
    // template.
    void EnsureView();
    bool HasOpenedFrame() const { return m_closeFrame != nullptr; }

    // The forms of the kinds of item, set by the report side; without them nothing is added.
    static void (*s_addToReport)(CPrintItem& item, ReportDocument& report, bool asText);
    // Opens a hidden frame of the document's template for a document without views, with its initial
    // update run; answers how to destroy it, or nothing when no frame was made. Set by the window side.
    static std::function<std::function<void()>(platform::Document& document)> s_openHiddenFrame;

protected:
    // Adds a selected item in the form of its kind, which the report side installs (s_addToReport).
    void AddInItsForm(ReportDocument& report, bool asText);

    std::string m_strViewId;

private:
    std::function<void()> m_closeFrame;
    std::string m_strCaption;
    platform::Document* m_pDocument = nullptr;
    bool m_bSelected = true;
};

class CPrintHandler {
public:
    virtual ~CPrintHandler() = default;
    // Appends this object's items (owned by the list's holder) to the end of the list; none here.
    virtual void AddPrintItems(std::vector<CPrintItem*>& items) {}
};
