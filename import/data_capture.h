// The import dispatcher: made for one import command and destroyed after it. The RS-232 import takes
// the files the transfer wizard downloaded into a folder, decides by each name which converter reads it,
// makes a collection per file under the MEASUREMENTS node, removes what failed and opens the last
// result. Converters plug in through ConverterRegistry (convert/converter_registry.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CInstrumentDoc;
class CMeasurementBucket;

class CDataCapture {
public:
    CDataCapture() = default;
    virtual ~CDataCapture() = default;
    CDataCapture(const CDataCapture&) = delete;
    CDataCapture& operator=(const CDataCapture&) = delete;

    // The three import commands; show brings the last new measurement into view.
    void ImportViaRS232(CMeasurementBucket* bucket, bool show);
    void ImportFromPCCard(CMeasurementBucket* bucket, bool show);
    void ImportFromApplications(CMeasurementBucket* bucket, bool show);
    // Whether the last import made anything.
    bool Imported() const { return m_bImported; }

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
    // The picked-file import of the analyser's files (PC card or any folder): paths as the file dialog
    // gave them. Files are opened by these paths; the kind is tested on the upper-cased path. Nothing
    // is deleted. The folder of the last path handled is kept for lastPickedFolder().
    bool ImportPicked(CMeasurementBucket* bucket, bool show, const std::vector<std::string>& paths);
    const std::string& LastPickedFolder() const { return m_lastPickedFolder; }

    // The file dialog of the picked-file import, set by the window side: title, filter text
    // ("description|pattern|...||"), start folder and filter index (from 1) in; the chosen paths and
    // the filter index the user left selected out. False when cancelled. Without it the prompts' open
    // chooser asks (ChooseOpenFiles).
    struct PickRequest {
        std::string title;
        std::string filter;
        std::string folder;
        int filterIndex = 1;
        std::vector<std::string> paths;
    };
    static std::function<bool(PickRequest&)> s_pickFiles;
    // The dialog's filter text of the analyser's files.
    static std::string PickFilter();

    // What the import wizard hands back: the application (0 QM 4810, 1 Tabulator, 2 Dose Tabulator,
    // 3 Witness), the Tabulator's result category (0 logged history, 1 overall records), the folder
    // and the chosen names, each followed by one tab.
    struct WizardChoice {
        int application = 0;
        int category = 0;
        std::string folder;
        std::string list;
    };
    // The import wizard, set by the window side; false when cancelled. Without it the import of the
    // other applications' data says there is nothing to import.
    static std::function<bool(WizardChoice&)> s_runImportWizard;
    // The import of the other applications' data after the wizard.
    bool ImportChosen(CMeasurementBucket* bucket, bool show, const WizardChoice& choice);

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

    // One picked path; false when the import must end here.
    bool ImportOnePicked(CMeasurementBucket* bucket, bool show, const std::string& path, bool last);
    // One chosen file of another application; false when the whole import must end here.
    bool ImportOneChosen(CMeasurementBucket* bucket, bool show, const WizardChoice& choice,
                         const std::string& name);

    std::string m_folder;
    std::string m_lastPickedFolder;
    CInstrumentDoc* m_pLastOpened = nullptr;
    bool m_bImported = false;
};
