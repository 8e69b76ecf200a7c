#include "import/data_capture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#include <system_error>

#include "app/main_app.h"
#include "app/utilities.h"
#include "convert/convert_6150.h"
#include "convert/converter_registry.h"
#include "convert/file_names.h"
#include "import/app_data_folders.h"
#include "import/dbase.h"
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/view_collection.h"

namespace fs = std::filesystem;

std::function<bool(CDataCapture::Download&)> CDataCapture::s_runTransferWizard;
std::function<void(bool)> CDataCapture::s_waitCursor;
std::function<bool(CDataCapture::PickRequest&)> CDataCapture::s_pickFiles;
std::function<bool(CDataCapture::WizardChoice&)> CDataCapture::s_runImportWizard;
const char* const CDataCapture::kNothingToImport = "No measurement data can be imported yet.";

namespace {

constexpr unsigned IDS_NOT_ENOUGH_MEMORY = 404;
constexpr unsigned IDS_NO_CONVERTER = 59601;
constexpr unsigned IDS_CANNOT_OPEN = 59602;
constexpr unsigned IDS_NOT_PLAIN_NAME = 59603;
constexpr unsigned IDS_NOT_A_FILE = 59606;
constexpr unsigned IDS_OPEN_ANALYSER_FILE = 131;
constexpr unsigned IDS_NOT_ANALYSER_FILE = 408;
constexpr unsigned IDS_COULD_NOT_OPEN_TABLE = 1026;
constexpr unsigned IDS_NOT_DOSE_TABLE = 1028;
constexpr unsigned IDS_NOT_WITNESS_TABLE = 1029;
constexpr unsigned IDS_NOT_TABULATOR_TABLE = 1030;
constexpr unsigned kFirstVisible = 5;
constexpr unsigned kExpand = 2;

// How the dispatcher hands a kind's file to its converter.
enum class Handling {
    byPath,    // the converter reads the path; the file is deleted after a success
    job,       // a job folder with its set-up, tree and result files
    opened,    // the dispatcher opens the file and hands it over
    logged,    // the converter reads the path; the file stays
    openCheck, // the dispatcher only checks that the file opens; the converter reads the path
};

// Which name the converter gets.
enum class NameArg { name, baseToFirstDot, baseToLastDot };

struct DownloadKind {
    std::string_view test;
    std::string_view alternative; // a second text that passes the same test
    bool anywhere;                // the text may stand at the start of the name
    std::string_view collection;
    unsigned bitmap;
    bool info; // a new shared header for the collection
    Handling handling;
    const char* mode;
    NameArg nameArg;
    bool selectAtOnce; // scrolled into view as soon as it is made
    bool swapOut;      // histories written out when another name follows
};

const DownloadKind kKinds[] = {
    {".TOM", {}, false, "6150", 307, true, Handling::byPath, nullptr, NameArg::baseToFirstDot, true, false},
    {".S3", ".S1", false, "6150", 307, true, Handling::byPath, nullptr, NameArg::name, false, true},
    {".M32", {}, false, "6118", 307, true, Handling::byPath, nullptr, NameArg::name, false, true},
    {".M33", {}, false, "6118", 307, true, Handling::byPath, nullptr, NameArg::name, false, true},
    {".M34", {}, false, "6118", 307, true, Handling::byPath, nullptr, NameArg::name, false, true},
    {".M35", {}, false, "6118", 307, true, Handling::byPath, nullptr, NameArg::name, false, true},
    {".M36", {}, false, "6117-\xC3\x96ST", 307, true, Handling::byPath, nullptr, NameArg::name, false, true},
    {".SI", {}, false, "6150", 307, true, Handling::job, nullptr, NameArg::baseToLastDot, false, false},
    {".ALL", {}, false, "6105", 138, false, Handling::opened, "r", NameArg::name, true, false},
    {".L_R", {}, false, "6105", 138, true, Handling::logged, nullptr, NameArg::name, false, false},
    {".OVL", {}, false, "6117", 138, false, Handling::opened, "r", NameArg::name, true, false},
    {".D19", {}, false, "6119", 138, false, Handling::opened, "r", NameArg::name, true, false},
    {"8310.DSE", {}, true, "8310", 346, true, Handling::opened, "rb", NameArg::name, false, false},
    {".D22", {}, true, "8322", 730, true, Handling::opened, "rb", NameArg::name, false, false},
    {".D23", {}, true, "8323", 731, true, Handling::opened, "rb", NameArg::name, false, false},
    {".821", {}, false, "6104", 373, true, Handling::openCheck, nullptr, NameArg::name, false, false},
    {".FFT", {}, false, "6150", 307, true, Handling::byPath, nullptr, NameArg::name, false, false},
};
constexpr int kKindCount = static_cast<int>(std::size(kKinds));

bool Passes(std::string_view name, std::string_view text, bool anywhere)
{
    if (text.empty())
        return false;
    std::size_t at = name.find(text);
    return at != std::string_view::npos && (anywhere || at > 0);
}

void Message(const std::string& text)
{
    platform::CurrentPrompts().MessageBox(text, {}, platform::MB_OK);
}

// A name the user chose from a folder listing: a plain file name of that folder. A backslash is an
// ordinary character of a file name here; a '/' or the names "." and ".." would leave the folder.
bool IsChosenFileName(const std::string& name)
{
    std::string other = name;
    std::replace(other.begin(), other.end(), '\\', '_');
    return IsPlainDownloadName(other);
}

std::string NameAfterBackslash(const std::string& name)
{
    std::size_t at = name.find_last_of('\\');
    return at == std::string::npos ? name : name.substr(at + 1);
}

std::string FormatText(unsigned id, const std::string& argument)
{
    std::string text = LoadResourceString(id);
    std::size_t at = text.find("%1");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

std::string StorageFailureText(const std::string& name)
{
    return FormatText(IDS_NOT_ENOUGH_MEMORY, name);
}

// A picked or chosen file the converters can read: a regular file that opens. Anything else (a
// folder, a pipe, a device, a file without read permission) is named to the user and left alone.
bool ReadableFile(const fs::path& path, const std::string& name)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        Message(LoadResourceString(IDS_NOT_A_FILE) + " " + name);
        return false;
    }
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
        Message(LoadResourceString(IDS_CANNOT_OPEN) + " " + name);
        return false;
    }
    return true;
}

// Removes a file (or an empty folder) of the download folder by its plain name.
void RemoveInFolder(const fs::path& folder, const std::string& name)
{
    if (!IsPlainDownloadName(name))
        return;
    std::error_code ec;
    fs::remove(folder / name, ec);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The wait cursor for as long as the object lives.
struct WaitCursor {
    WaitCursor()
    {
        if (CDataCapture::s_waitCursor)
            CDataCapture::s_waitCursor(true);
    }
    ~WaitCursor()
    {
        if (CDataCapture::s_waitCursor)
            CDataCapture::s_waitCursor(false);
    }
};

// The storage could not take the new measurement: the import ends after telling the user.
struct StorageFailure {};

// Runs a converter on a new collection: null (the collection deleted) when it fails; a failure of the
// project's storage or memory deletes the collection and throws StorageFailure; a file exception
// deletes the collection and leaves with the import.
CInstrumentDoc* RunConverter(const ConverterEntry& entry, ConvertRequest& request)
{
    const CInstrumentDoc::SettingsReadOnce scaling;
    CInstrumentDoc* result = nullptr;
    try {
        result = entry(request);
    } catch (const CStorageStatusException&) {
        delete request.collection;
        throw StorageFailure();
    } catch (const platform::MemoryException&) {
        delete request.collection;
        throw StorageFailure();
    } catch (const std::bad_alloc&) {
        delete request.collection;
        throw StorageFailure();
    } catch (const ConvertFormatError&) {
        result = nullptr;
    } catch (const platform::FileException&) {
        // A file the converter could not read ends the import; the command reports it.
        delete request.collection;
        throw;
    }
    if (!result)
        delete request.collection;
    return result;
}

// A new collection under the node with a new shared header when asked for.
CZRViewCollection* NewCollection(CMeasurementBucket* bucket, const std::string& name, unsigned bitmap,
                                 bool info, ConvertRequest& request)
{
    auto* collection = new CZRViewCollection(bucket, name, bitmap, bitmap);
    if (info) {
        request.info = new CMeasurementInfo();
        collection->SetMeasurementInfo(request.info);
    }
    request.collection = collection;
    return collection;
}

// The kinds a picked file can be, tested on its upper-cased path.
enum class PickedKind { none, frequencyAnalysis, logging, job, fft };

PickedKind KindOfPickedPath(const std::string& upper)
{
    if (Passes(upper, ".TOM", false))
        return PickedKind::frequencyAnalysis;
    if (Passes(upper, ".S3", false) || Passes(upper, ".S1", false))
        return PickedKind::logging;
    if (Passes(upper, ".STP", false))
        return PickedKind::job;
    if (Passes(upper, ".FFT", false))
        return PickedKind::fft;
    return PickedKind::none;
}

} // namespace

int CDataCapture::KindOfName(std::string_view name)
{
    for (int i = 0; i < kKindCount; ++i) {
        const DownloadKind& kind = kKinds[i];
        if (Passes(name, kind.test, kind.anywhere) || Passes(name, kind.alternative, kind.anywhere))
            return i;
    }
    return -1;
}

std::string_view CDataCapture::KindTest(int kind)
{
    return kind >= 0 && kind < kKindCount ? kKinds[kind].test : std::string_view{};
}

std::string_view CDataCapture::KindCollectionName(int kind)
{
    return kind >= 0 && kind < kKindCount ? kKinds[kind].collection : std::string_view{};
}

unsigned CDataCapture::KindBitmap(int kind)
{
    return kind >= 0 && kind < kKindCount ? kKinds[kind].bitmap : 0;
}

bool CDataCapture::ReportNothing()
{
    platform::CurrentPrompts().MessageBox(kNothingToImport, {},
                                          platform::MB_OK | platform::MB_ICONINFORMATION);
    return false;
}

void CDataCapture::ImportViaRS232(CMeasurementBucket* bucket, bool show)
{
    m_bImported = false;
    GetMainApp().WriteProfileInt("Path", "ASKEDFORPATH", 0, false, true);
    if (!s_runTransferWizard) {
        ReportNothing();
        return;
    }
    Download download;
    if (!s_runTransferWizard(download))
        return;
    ImportDownloaded(bucket, show, download.folder, std::move(download.list));
}

std::string CDataCapture::PickFilter()
{
    const struct {
        unsigned description;
        const char* pattern;
    } rows[] = {
        {134, "*.s1*"}, {135, "*.s3*"}, {130, "*.tom"}, {132, "*.tom;*.top;*.prp;*.prs"},
        {147, "*.fft"}, {142, "*.stp"}, {61442, "*.*"},
    };
    std::string filter;
    for (const auto& row : rows)
        filter += LoadResourceString(row.description) + "|" + row.pattern + "|";
    return filter + "|";
}

void CDataCapture::ImportFromPCCard(CMeasurementBucket* bucket, bool show)
{
    m_bImported = false;
    if (!bucket)
        return;
    CMainApp& app = GetMainApp();
    app.WriteProfileInt("Path", "ASKEDFORPATH", 0, false, true);
    PickRequest pick;
    pick.title = LoadResourceString(IDS_OPEN_ANALYSER_FILE);
    pick.filter = PickFilter();
    pick.folder = app.GetProfileString("PC-CARD", "Path", "", true, false);
    std::error_code ec;
    if (pick.folder.empty() || !fs::is_directory(pick.folder, ec))
        pick.folder = importfolders::LocalFolder("C:\\");
    pick.filterIndex = app.GetProfileInt("PC-CARD", "Filetype", 0, true, false);
    if (s_pickFiles) {
        if (!s_pickFiles(pick))
            return;
    } else {
        platform::FileRequest request;
        request.multiple = true;
        request.title = pick.title;
        request.filter = pick.filter;
        request.defaultExtension = "s1*";
        request.initialPath = pick.folder;
        request.filterIndex = pick.filterIndex;
        auto chosen = platform::CurrentPrompts().ChooseOpenFiles(request);
        if (!chosen)
            return;
        pick.paths = std::move(chosen->paths);
        pick.filterIndex = chosen->filterIndex;
    }
    WaitCursor wait;
    ImportPicked(bucket, show, pick.paths);
    if (!m_lastPickedFolder.empty())
        app.WriteProfileString("PC-CARD", "Path", m_lastPickedFolder.c_str(), true, false);
    app.WriteProfileInt("PC-CARD", "Filetype", pick.filterIndex, true, false);
}

bool CDataCapture::ImportPicked(CMeasurementBucket* bucket, bool show, const std::vector<std::string>& paths)
{
    if (!bucket)
        return false;
    m_bImported = false;
    const CInstrumentDoc::SettingsReadOnce scaling; // one settings read for the whole import
    for (std::size_t i = 0; i < paths.size(); ++i) {
        WaitCursor wait;
        const fs::path path(paths[i]);
        m_lastPickedFolder = path.parent_path().string();
        if (!m_lastPickedFolder.empty() && m_lastPickedFolder.back() != '/')
            m_lastPickedFolder += '/';
        try {
            if (!ImportOnePicked(bucket, show, paths[i], i + 1 == paths.size()))
                break;
        } catch (const StorageFailure&) {
            // Picked files are named as their kinds are tested: in capitals.
            Message(StorageFailureText(UpperCase(path.filename().string())));
            bucket->Select(kFirstVisible);
            bucket->Open();
            break;
        }
    }
    return m_bImported;
}

bool CDataCapture::ImportOnePicked(CMeasurementBucket* bucket, bool show, const std::string& pathText, bool last)
{
    const fs::path path(pathText);
    const std::string name = path.filename().string();
    const std::string upper = UpperCase(pathText);
    const PickedKind kind = KindOfPickedPath(upper);
    if (kind == PickedKind::none) {
        Message(FormatText(IDS_NOT_ANALYSER_FILE, name));
        return true;
    }
    const char* key = kind == PickedKind::frequencyAnalysis ? ".TOM"
                      : kind == PickedKind::logging         ? ".S3"
                      : kind == PickedKind::job             ? ".SI"
                                                            : ".FFT";
    const ConverterEntry* entry = ConverterRegistry::Find(key);
    if (!entry) {
        Message(LoadResourceString(IDS_NO_CONVERTER) + " " + name);
        return true;
    }
    if (!ReadableFile(path, name))
        return true;

    ConvertRequest request;
    request.path = pathText;
    request.namesInCapitals = true;
    request.name = kind == PickedKind::frequencyAnalysis || kind == PickedKind::job ? name.substr(0, name.rfind('.'))
                                                                                     : name;
    request.extended = kind == PickedKind::logging && (Passes(upper, ".S1D", false) || Passes(upper, ".S3D", false));
    NewCollection(bucket, "6150", 307, true, request);
    CInstrumentDoc* result = RunConverter(*entry, request);
    if (!result) {
        // Also after the converter's own message (a file in use): the import names the file that failed.
        ShowConvertError(UpperCase(name), false, request.noLoggingData);
        return true;
    }
    m_bImported = true;
    if (show) {
        if (last) {
            result->Select(kFirstVisible);
            if (kind == PickedKind::job)
                result->Expand(kExpand);
            result->Open();
        } else if (kind == PickedKind::logging || kind == PickedKind::fft) {
            if (CInstrumentData* data = result->GetInstrumentData())
                data->SwapOutHistories();
        }
    }
    return true;
}

void CDataCapture::ImportFromApplications(CMeasurementBucket* bucket, bool show)
{
    m_bImported = false;
    if (!bucket)
        return;
    GetMainApp().WriteProfileInt("Path", "ASKEDFORPATH", 0, false, true);
    if (!s_runImportWizard) {
        ReportNothing();
        return;
    }
    WizardChoice choice;
    if (!s_runImportWizard(choice))
        return;
    ImportChosen(bucket, show, choice);
}

bool CDataCapture::ImportChosen(CMeasurementBucket* bucket, bool show, const WizardChoice& choice)
{
    if (!bucket)
        return false;
    WaitCursor wait;
    const CInstrumentDoc::SettingsReadOnce scaling; // one settings read for the whole import
    m_pLastOpened = nullptr;
    m_bImported = false;
    std::string list = choice.list;
    for (;;) {
        const std::size_t tab = list.find('\t');
        if (tab == std::string::npos) {
            if (m_pLastOpened) {
                m_pLastOpened->Select(kFirstVisible);
                m_pLastOpened->Open();
            }
            break;
        }
        std::string name = list.substr(0, tab);
        list.erase(0, tab + 1);
        if (name.empty())
            continue;
        if (!IsChosenFileName(name)) {
            Message(LoadResourceString(IDS_NOT_PLAIN_NAME) + " " + name);
            continue;
        }
        if (!ImportOneChosen(bucket, show, choice, name))
            break;
    }
    return m_bImported;
}

bool CDataCapture::ImportOneChosen(CMeasurementBucket* bucket, bool show, const WizardChoice& choice,
                                   const std::string& name)
{
    using namespace importfolders;
    const std::string upper = UpperCase(name);
    // The file is opened by the name chosen; the messages name it in capitals, as its kind is tested.
    // The name is taken whole: a backslash in it is part of the file's name, not a folder separator.
    const fs::path folder = JoinFolderName(choice.folder, "");
    const std::string path = (folder / name).string();
    const std::string named = (folder / upper).string();
    // A storage failure: the node comes into view, and the import ends (or goes on with the next file).
    auto storageFailure = [&](const std::string& named, bool goOn) {
        Message(StorageFailureText(named));
        bucket->Select(kFirstVisible);
        bucket->Open();
        return goOn;
    };

    if (choice.application == kQm4810 && Passes(upper, ".NDM", false)) {
        const ConverterEntry* entry = ConverterRegistry::Find(".NDM");
        if (!entry) {
            Message(LoadResourceString(IDS_NO_CONVERTER) + " " + name);
            return true;
        }
        if (!ReadableFile(path, name))
            return false; // an export file that cannot be opened ends the import
        ConvertRequest request;
        request.path = path;
        request.name = name;
        NewCollection(bucket, "QM 4810/" + upper, 346, true, request);
        try {
            if (CInstrumentDoc* result = RunConverter(*entry, request)) {
                m_bImported = true;
                if (show)
                    m_pLastOpened = result;
            }
        } catch (const StorageFailure&) {
            return storageFailure(upper, false);
        }
        return true;
    }

    if (choice.application < kTabulator || choice.application > kWitness || !Passes(upper, ".DBF", false))
        return true;

    // The table is checked, then closed again: the converter opens it itself.
    std::uint32_t count = 0;
    {
        CdBase table;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec) || !table.Open(path)) {
            Message(FormatText(IDS_COULD_NOT_OPEN_TABLE, named));
            return true;
        }
        count = table.GetRecordCount();
        // The first record's field tells the table's kind; a table without records has none to tell.
        if (choice.application == kTabulator) {
            if (table.GetFieldText("APPL_ID") != "3711")
                Message(FormatText(IDS_NOT_TABULATOR_TABLE, named));
        } else if (choice.application == kDoseTabulator) {
            if (table.GetFieldText("CATEGORY") != "DOSE    ") {
                Message(FormatText(IDS_NOT_DOSE_TABLE, named));
                return true;
            }
        } else if (table.GetFieldText("CATEGORY") != "COMMON  ") {
            Message(FormatText(IDS_NOT_WITNESS_TABLE, named));
            return true;
        }
    }

    const bool overall = choice.application == kTabulator && choice.category == kOverallRecords;
    const char* key = choice.application == kTabulator ? (overall ? "3711 OVERALL" : "3711 LOGGED")
                      : choice.application == kDoseTabulator ? "3713"
                                                             : "3712";
    const unsigned bitmap = choice.application == kTabulator ? 138 : choice.application == kDoseTabulator ? 346 : 307;
    const ConverterEntry* entry = ConverterRegistry::Find(key);
    if (!entry) {
        Message(LoadResourceString(IDS_NO_CONVERTER) + " " + name);
        return true;
    }

    const std::uint32_t calls = overall ? 1 : count;
    for (std::uint32_t record = 1; record <= calls; ++record) {
        ConvertRequest request;
        request.path = path;
        request.namesInCapitals = true;
        request.name = name;
        request.record = overall ? 0 : record;
        NewCollection(bucket, upper, bitmap, !overall, request);
        CInstrumentDoc* result = nullptr;
        try {
            result = RunConverter(*entry, request);
        } catch (const StorageFailure&) {
            // The Witness tables go on with the next file; the other tables end the import.
            if (choice.application == kWitness)
                return storageFailure(upper, true);
            return storageFailure(named, false);
        }
        if (result)
            m_bImported = true;
        if (record == calls && result && show)
            m_pLastOpened = result;
    }
    return true;
}

bool CDataCapture::ImportDownloaded(CMeasurementBucket* bucket, bool show, const std::string& folder,
                                    std::string list)
{
    if (!bucket)
        return false;
    WaitCursor wait;
    const CInstrumentDoc::SettingsReadOnce scaling; // one settings read for the whole import
    m_folder = platform::AbsolutePath(JoinFolderName(folder, "").string());
    m_pLastOpened = nullptr;
    m_bImported = false;
    for (;;) {
        // The next name; an empty one (no blank left, or two blanks in a row) ends the list.
        std::size_t blank = list.find(' ');
        std::string name;
        if (blank != std::string::npos) {
            name = list.substr(0, blank);
            list.erase(0, blank + 1);
        }
        if (name.empty()) {
            if (m_pLastOpened) {
                m_pLastOpened->Select(kFirstVisible);
                m_pLastOpened->Open();
            }
            break;
        }
        if (!IsPlainDownloadName(name)) {
            Message(LoadResourceString(IDS_NOT_PLAIN_NAME) + " " + name);
            continue;
        }
        bool goOn = true;
        try {
            goOn = ConvertOne(bucket, show, name, list.find(' ') != std::string::npos);
        } catch (const StorageFailure&) {
            Message(StorageFailureText(KindOfName(name) == kKindCount - 1 ? NameAfterBackslash(name) : name));
            bucket->Select(kFirstVisible);
            bucket->Open();
            goOn = false;
        }
        if (!goOn)
            break;
    }
    return m_bImported;
}

bool CDataCapture::ConvertOne(CMeasurementBucket* bucket, bool show, const std::string& name, bool moreFollow)
{
    const int index = KindOfName(name);
    if (index < 0)
        return true;
    const DownloadKind& kind = kKinds[index];
    const ConverterEntry* entry = ConverterRegistry::Find(kind.test);
    if (!entry) {
        Message(LoadResourceString(IDS_NO_CONVERTER) + " " + name);
        return true;
    }
    const fs::path folder(m_folder);
    const fs::path path = folder / name;

    ConvertRequest request;
    request.path = path.string();
    switch (kind.nameArg) {
    case NameArg::name:
        request.name = name;
        break;
    case NameArg::baseToFirstDot:
        request.name = name.substr(0, name.find('.'));
        break;
    case NameArg::baseToLastDot:
        request.name = name.substr(0, name.rfind('.'));
        break;
    }
    request.extended = index == 1 && (Passes(name, ".S1D", false) || Passes(name, ".S3D", false));
    if (kind.handling == Handling::job)
        request.path = (path / ResolveInFolder(path, request.name + ".STP").filename()).string();

    // The kinds the dispatcher opens: a file that does not open ends the import.
    std::unique_ptr<std::FILE, FileCloser> file;
    if (kind.handling == Handling::opened || kind.handling == Handling::openCheck) {
        file.reset(std::fopen(path.c_str(), kind.handling == Handling::opened ? kind.mode : "r"));
        if (!file) {
            Message(LoadResourceString(IDS_CANNOT_OPEN) + " " + name);
            return false;
        }
        if (kind.handling == Handling::openCheck)
            file.reset();
        request.file = file.get();
    }

    NewCollection(bucket, std::string(kind.collection), kind.bitmap, kind.info, request);
    CInstrumentDoc* result = RunConverter(*entry, request);
    file.reset();

    if (!result) {
        // The file stays where it is, and the user learns which one failed.
        if (!request.reported)
            ShowConvertError(name, false, request.noLoggingData);
        return true;
    }

    m_bImported = true;
    if (kind.handling == Handling::job) {
        for (std::size_t at = 0; at < request.jobFiles.size();) {
            std::size_t blank = request.jobFiles.find(' ', at);
            if (blank == std::string::npos)
                break;
            RemoveInFolder(path, request.jobFiles.substr(at, blank - at));
            at = blank + 1;
        }
        RemoveInFolder(path, "result.dat");
        RemoveInFolder(path, "tree.srf");
        RemoveInFolder(path, fs::path(request.path).filename().string());
        std::error_code ec;
        fs::remove(path, ec); // only when nothing else is left in the job folder
        if (show) {
            result->Select(kFirstVisible);
            result->Expand(kExpand);
            result->Open();
        }
        return true;
    }

    if (show) {
        m_pLastOpened = result;
        if (kind.selectAtOnce)
            result->Select(kFirstVisible);
    }
    if (kind.swapOut && moreFollow)
        if (CInstrumentData* data = result->GetInstrumentData())
            data->SwapOutHistories();

    if (index == 0) {
        // The companions of the file converted share its whole stem ("B.C.TOM" and "B.C.TOP"; "B.TOP"
        // belongs to another measurement).
        const std::string stem = name.substr(0, name.rfind('.'));
        for (const char* extension : {".TOM", ".TOP", ".PRS", ".PRP"})
            RemoveInFolder(folder, ResolveInFolder(folder, stem + extension).filename().string());
    } else if (kind.handling != Handling::logged) {
        RemoveInFolder(folder, name);
    }
    return true;
}

void CDataCapture::Register()
{
    CMeasurementBucket::s_imports.viaRS232 = [](CMeasurementBucket* bucket, bool show) {
        CDataCapture capture;
        capture.ImportViaRS232(bucket, show);
        return capture.Imported();
    };
    CMeasurementBucket::s_imports.fromPCCard = [](CMeasurementBucket* bucket, bool show) {
        CDataCapture capture;
        capture.ImportFromPCCard(bucket, show);
        return capture.Imported();
    };
    CMeasurementBucket::s_imports.fromApplications = [](CMeasurementBucket* bucket, bool show) {
        CDataCapture capture;
        capture.ImportFromApplications(bucket, show);
        return capture.Imported();
    };
}
