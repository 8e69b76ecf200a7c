// The import dispatcher: made for one import command and destroyed after it. The RS-232 import takes
// the files the transfer wizard downloaded into a folder, decides by each name which converter reads it,
// makes a collection per file under the MEASUREMENTS node, removes what failed and opens the last
// result. Converters plug in through ConverterRegistry (convert/converter_registry.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class CInstrumentDoc;
class CMeasurementBucket;

class CDataCapture {
public:
    CDataCapture() = default;
    CDataCapture(const CDataCapture&) = delete;
    CDataCapture& operator=(const CDataCapture&) = delete;

    // Each returns whether anything was imported; show brings the last new measurement into view.
    bool ImportViaRS232(CMeasurementBucket* bucket, bool show);
    bool ImportFromPCCard(CMeasurementBucket* bucket, bool show);
    bool ImportFromApplications(CMeasurementBucket* bucket, bool show);

    // The conversion of downloaded files: folder holds them, list names them, each name followed by one
    // blank. Names that are not plain file names are skipped and reported; files are deleted only
    // inside folder, and the process's current folder never changes.
    bool ImportDownloaded(CMeasurementBucket* bucket, bool show, const std::string& folder, std::string list);

    // The transfer wizard, set by the instrument side: true with the download folder and list when the
    // user finished it, false when cancelled. Without it the RS-232 import says there is nothing to
    // import.
    struct Download {
        std::string folder;
        std::string list;
        std::shared_ptr<void> owner; // keeps the download folder until the import has ended
    };
    static std::function<bool(Download&)> s_runTransferWizard;
    // The wait cursor on (true) and off, set by the window side.
    static std::function<void(bool)> s_waitCursor;

    // Installs the imports as the commands of the MEASUREMENTS node (CMeasurementBucket::s_imports),
    // each on a dispatcher of its own.
    static void Register();

    // The message the imports show while they have nothing to import from.
    static const char* const kNothingToImport;

    // The row of the download kinds a name belongs to (first test that passes), -1 for none.
    static int KindOfName(std::string_view name);
    // The name test of a row (the converter registry's key), its collection name and bitmap.
    static std::string_view KindTest(int kind);
    static std::string_view KindCollectionName(int kind);
    static unsigned KindBitmap(int kind);

private:
    bool ReportNothing();
    // One name of the list; false when the import must end here.
    bool ConvertOne(CMeasurementBucket* bucket, bool show, const std::string& name, bool moreFollow);

    std::string m_folder;
    CInstrumentDoc* m_pLastOpened = nullptr;
    bool m_bImported = false;
};
