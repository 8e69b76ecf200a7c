// The print side of every tree node: a node adds its printable items to a list; the printing code
// (print selection, report) shows and prints them.
#pragma once

#include <vector>

// One printable item; chosen for printing when made.
class CPrintItem {
public:
    virtual ~CPrintItem() = default;
    bool IsSelected() const { return m_bSelected; }
    void SetSelected(bool selected) { m_bSelected = selected; }
    // Called around the item's pages: an item may show what it prints in its document's views from
    // the first call and put back what was shown at the second.
    virtual void BeginPrinting() {}
    virtual void EndPrinting() {}

private:
    bool m_bSelected = true;
};

class CPrintHandler {
public:
    virtual ~CPrintHandler() = default;
    // Appends this object's items (owned by the list's holder); none here.
    virtual void CollectPrintItems(std::vector<CPrintItem*>& items) {}
};
