#include "import/data_capture.h"

#include <cstdio>
#include <memory>
#include <new>
#include <system_error>

#include "app/main_app.h"
#include "app/utilities.h"
#include "convert/convert_6150.h"
#include "convert/converter_registry.h"
#include "convert/file_names.h"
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
const char* const CDataCapture::kNothingToImport = "No measurement data can be imported yet.";

namespace {

constexpr unsigned IDS_NOT_ENOUGH_MEMORY = 404;
constexpr unsigned IDS_NO_CONVERTER = 59601;
constexpr unsigned IDS_CANNOT_OPEN = 59602;
constexpr unsigned IDS_NOT_PLAIN_NAME = 59603;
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

std::string NameAfterBackslash(const std::string& name)
{
    std::size_t at = name.find_last_of('\\');
    return at == std::string::npos ? name : name.substr(at + 1);
}

std::string StorageFailureText(const std::string& name)
{
    std::string text = LoadResourceString(IDS_NOT_ENOUGH_MEMORY);
    std::size_t at = text.find("%1");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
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

bool CDataCapture::ImportViaRS232(CMeasurementBucket* bucket, bool show)
{
    GetMainApp().WriteProfileInt("Path", "ASKEDFORPATH", 0, false, true);
    if (!s_runTransferWizard)
        return ReportNothing();
    Download download;
    if (!s_runTransferWizard(download))
        return false;
    return ImportDownloaded(bucket, show, download.folder, std::move(download.list));
}

bool CDataCapture::ImportFromPCCard(CMeasurementBucket*, bool)
{
    return ReportNothing();
}

bool CDataCapture::ImportFromApplications(CMeasurementBucket*, bool)
{
    return ReportNothing();
}

bool CDataCapture::ImportDownloaded(CMeasurementBucket* bucket, bool show, const std::string& folder,
                                    std::string list)
{
    if (!bucket)
        return false;
    WaitCursor wait;
    m_folder = platform::AbsolutePath(JoinFolderName(folder, "").string());
    m_pLastOpened = nullptr;
    m_bImported = false;
    for (;;) {
        std::size_t blank = list.find(' ');
        if (blank == std::string::npos) {
            if (m_pLastOpened) {
                m_pLastOpened->Select(kFirstVisible);
                m_pLastOpened->Open();
            }
            break;
        }
        std::string name = list.substr(0, blank);
        list.erase(0, blank + 1);
        if (name.empty())
            continue;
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

    auto* collection = new CZRViewCollection(bucket, std::string(kind.collection), kind.bitmap, kind.bitmap);
    if (kind.info) {
        request.info = new CMeasurementInfo();
        collection->SetMeasurementInfo(request.info);
    }
    request.collection = collection;

    CInstrumentDoc* result = nullptr;
    try {
        result = (*entry)(request);
    } catch (const CStorageStatusException&) {
        delete collection;
        throw StorageFailure();
    } catch (const platform::MemoryException&) {
        delete collection;
        throw StorageFailure();
    } catch (const std::bad_alloc&) {
        delete collection;
        throw StorageFailure();
    } catch (const ConvertFormatError&) {
        result = nullptr;
    }
    file.reset();

    if (!result) {
        // The file stays where it is, and the user learns which one failed.
        delete collection;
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
        for (const char* extension : {".TOM", ".TOP", ".PRS", ".PRP"})
            RemoveInFolder(folder, ResolveInFolder(folder, request.name + extension).filename().string());
    } else if (kind.handling != Handling::logged) {
        RemoveInFolder(folder, name);
    }
    return true;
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
