// The print item of a measurement header. While it lives the header knows it (GetPrintItem), so that
// the nodes sharing one header put it into a print job once.
#pragma once

#include <string>

#include "project/print_handler.h"

namespace platform {
class Document;
}
class CMeasurementInfo;

class CPrintMeasurementInfoItem : public CPrintItem {
public:
    // Registers itself with the header and holds a reference on it, so that the header outlives the
    // item even when the nodes that shared it go first.
    CPrintMeasurementInfoItem(std::string caption, platform::Document* document, CMeasurementInfo* header);
    ~CPrintMeasurementInfoItem() override;
    CPrintMeasurementInfoItem(const CPrintMeasurementInfoItem&) = delete;
    CPrintMeasurementInfoItem& operator=(const CPrintMeasurementInfoItem&) = delete;

    CMeasurementInfo* GetMeasurementInfo() const { return m_pHeader; }
    void AddToReport(ReportDocument& report, bool asText) override { AddInItsForm(report, asText); }

private:
    CMeasurementInfo* m_pHeader;
};
