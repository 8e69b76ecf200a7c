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
        : CPrintItem(std::move(caption), document), m_pSummary(summary)
    {
    }
    CSummaryInfo* GetSummaryInfo() const { return m_pSummary; }
    void AddToReport(ReportDocument& report, bool asText) override { AddInItsForm(report, asText); }

private:
    CSummaryInfo* m_pSummary; // the root's, which outlives the print command
};
