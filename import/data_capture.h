// The import dispatcher: made for one import command and destroyed after it. Each import turns the
// files it fetches into measurement collections under the MEASUREMENTS node. No converter exists yet,
// so every import tells the user that nothing can be imported and creates nothing.
#pragma once

class CMeasurementBucket;

class CDataCapture {
public:
    CDataCapture() = default;
    CDataCapture(const CDataCapture&) = delete;
    CDataCapture& operator=(const CDataCapture&) = delete;

    // Each returns whether anything was imported; show brings new measurements into view.
    bool ImportViaRS232(CMeasurementBucket* bucket, bool show);
    bool ImportFromPCCard(CMeasurementBucket* bucket, bool show);
    bool ImportFromApplications(CMeasurementBucket* bucket, bool show);

    // Installs the imports as the commands of the MEASUREMENTS node (CMeasurementBucket::s_imports),
    // each on a dispatcher of its own.
    static void Register();

    // The message the imports show while no converter is there.
    static const char* const kNothingToImport;

private:
    bool ReportNothing();
};
