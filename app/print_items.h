// The print items of a measurement's views: the profile (history), its text table, its spectrum and its
// level distribution. Each names the document it prints and the caption it shows in the print
// selection; the printing itself belongs to the views.
#pragma once

#include <string>

#include "project/print_handler.h"

namespace platform {
class Document;
}

class CPrintViewItem : public CPrintItem {
public:
    CPrintViewItem(std::string title, platform::Document* document)
        : m_strTitle(std::move(title)), m_pDocument(document)
    {
    }
    const std::string& GetTitle() const { return m_strTitle; }
    platform::Document* GetDocument() const { return m_pDocument; }

private:
    std::string m_strTitle;
    platform::Document* m_pDocument;
};

class CPrintHistoryItem : public CPrintViewItem {
public:
    using CPrintViewItem::CPrintViewItem;
};

class CPrintTextItem : public CPrintViewItem {
public:
    using CPrintViewItem::CPrintViewItem;
};

class CPrintSpectrumItem : public CPrintViewItem {
public:
    using CPrintViewItem::CPrintViewItem;
};

class CPrintStatisticItem : public CPrintViewItem {
public:
    using CPrintViewItem::CPrintViewItem;
};
