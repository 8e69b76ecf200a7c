#include "import/data_capture.h"

#include "platform/prompts.h"

const char* const CDataCapture::kNothingToImport = "No measurement data can be imported yet.";

bool CDataCapture::ReportNothing()
{
    platform::CurrentPrompts().MessageBox(kNothingToImport, {},
                                          platform::MB_OK | platform::MB_ICONINFORMATION);
    return false;
}

bool CDataCapture::ImportViaRS232(CMeasurementBucket*, bool)
{
    return ReportNothing();
}

bool CDataCapture::ImportFromPCCard(CMeasurementBucket*, bool)
{
    return ReportNothing();
}

bool CDataCapture::ImportFromApplications(CMeasurementBucket*, bool)
{
    return ReportNothing();
}
