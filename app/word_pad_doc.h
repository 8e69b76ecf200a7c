// The report document: made by the print command for a list of print items, shown in a hidden
// frame by its view, which builds the report from the items and prints it, previews it or saves it
// as rich text. It never asks to be saved when it closes.
#pragma once

#include <vector>

#include "app/report_document.h"
#include "platform/document.h"

class CPrintItem;

class CWordPadDoc : public platform::Document {
public:
    CWordPadDoc() = default;
    explicit CWordPadDoc(std::vector<CPrintItem*>* items) : m_pItems(items) {}

    bool IsModified() const override { return false; }

    // The items the report is made of (not owned); null for a document made without a list.
    std::vector<CPrintItem*>* GetItems() const { return m_pItems; }
    ReportDocument& GetReport() { return m_report; }

    // Builds the report as text through the view and saves a copy under a name the user chooses
    // (Report.rtf proposed); false when cancelled or not written (the failure is reported).
    bool SaveAsRTF();

private:
    std::vector<CPrintItem*>* m_pItems = nullptr;
    ReportDocument m_report;
};
