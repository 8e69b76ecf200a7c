// The print item of the project's summary information ("Project Properties").
#pragma once

#include <string>

#include "project/print_handler.h"

namespace platform {
class Document;
}
class CSummaryInfo;

class CPrintSummaryInfoItem : public CPrintItem {
public:
    CPrintSummaryInfoItem(std::string caption, platform::Document* document, CSummaryInfo* summary)
        : m_strCaption(std::move(caption)), m_pDocument(document), m_pSummary(summary)
    {
    }
    const std::string& GetCaption() const { return m_strCaption; }
    platform::Document* GetDocument() const { return m_pDocument; }
    CSummaryInfo* GetSummaryInfo() const { return m_pSummary; }

private:
    std::string m_strCaption;
    platform::Document* m_pDocument;
    CSummaryInfo* m_pSummary; // the root's, which outlives the print command
};
