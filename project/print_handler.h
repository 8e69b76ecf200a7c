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

private:
    bool m_bSelected = true;
};

class CPrintHandler {
public:
    virtual ~CPrintHandler() = default;
    // Appends this object's items (owned by the list's holder); none here.
    virtual void CollectPrintItems(std::vector<CPrintItem*>& items) {}
};
