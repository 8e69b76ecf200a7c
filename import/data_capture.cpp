#include "import/data_capture.h"

#include "platform/prompts.h"
#include "project/measurement_bucket.h"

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

void CDataCapture::Register()
{
    CMeasurementBucket::s_imports.viaRS232 = [](CMeasurementBucket* bucket, bool show) {
        CDataCapture capture;
        return capture.ImportViaRS232(bucket, show);
    };
    CMeasurementBucket::s_imports.fromPCCard = [](CMeasurementBucket* bucket, bool show) {
        CDataCapture capture;
        return capture.ImportFromPCCard(bucket, show);
    };
    CMeasurementBucket::s_imports.fromApplications = [](CMeasurementBucket* bucket, bool show) {
        CDataCapture capture;
        return capture.ImportFromApplications(bucket, show);
    };
}
