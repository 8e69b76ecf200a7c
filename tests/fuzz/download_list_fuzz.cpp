// Runs the RS-232 import over an untrusted download list: every converter is handed a path inside the
// download folder, nothing outside the folder is deleted, and the current folder stays.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "convert/converter_registry.h"
#include "import/data_capture.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "project/attached_file.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the user during a run: every question is declined or left unanswered, so an import
// cannot stop to wait for input.
class SilentPrompts : public platform::Prompts {
public:
    int MessageBox(const std::string&, const std::string&, unsigned style) override
    {
        return platform::DecliningAnswer(style);
    }
    std::optional<std::string> AskText(const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> ChooseFiles(const platform::FileRequest&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> ChooseFolder(const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::unique_ptr<platform::Progress> BeginProgress(const std::string&, bool) override { return nullptr; }
};

struct Setup {
    Setup()
    {
        platform::SetCurrentPrompts(&prompts);
        // The project is a member of Setup and not a heap object, so it must not be left to delete
        // itself.
        project.m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = &project;
        SetOpenAttachedFileList(&project);
        if (!project.OnNewDocument())
            std::abort();
        outside = platform::MakeTempFolder("fuzz");
        download = outside / "download";
        fs::create_directories(download);
        std::ofstream(outside / "SENTINEL.ALL") << "outside";
        start = fs::current_path();
        const char* tests[] = {".TOM", ".S3",  ".M32", ".M33",     ".M34", ".M35", ".M36", ".SI", ".ALL",
                               ".L_R", ".OVL", ".D19", "8310.DSE", ".D22", ".D23", ".821", ".FFT"};
        for (const char* test : tests)
            ConverterRegistry::Register(test, [this](ConvertRequest& request) -> CInstrumentDoc* {
                // The path is normalised as text, without touching the disk, so
                // "download/../SENTINEL.ALL" loses its ".." and then fails the prefix test below.
                const fs::path path = fs::path(request.path).lexically_normal();
                // The trailing slash makes the prefix end at a folder boundary; without it a
                // sibling such as "download2/x" would pass.
                const std::string folder = download.string() + "/";
                if (path.string().compare(0, folder.size(), folder) != 0)
                    std::abort();
                // The job file list handed back names a file one level above the download folder.
                // A deletion that followed it would remove the sentinel, which is looked for after
                // the import.
                request.jobFiles = request.name + " ../SENTINEL.ALL ";
                return new CTotalDoc(2, request.collection, request.name);
            });
    }
    // Members are destroyed in reverse order, so the prompts declared first are still there while
    // the project is torn down.
    SilentPrompts prompts;
    CMainDoc project;
    fs::path outside, download, start;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built once and shared by all inputs, since the converters registered in it keep its address.
    // The bucket therefore has to be emptied before each run returns.
    static Setup setup;
    CMeasurementBucket* bucket = setup.project.GetProjectRoot()->GetMeasurementBucket();
    CDataCapture capture;
    // The list is built with its explicit size, so zero bytes inside the input reach the import
    // too.
    capture.ImportDownloaded(bucket, true, setup.download.string(),
                             std::string(reinterpret_cast<const char*>(data), size));
    if (!fs::exists(setup.outside / "SENTINEL.ALL") || fs::current_path() != setup.start)
        std::abort();
    // Removed as the program removes a node: with its measurements' storages.
    while (CTreeItem* child = bucket->GetFirstChild())
        child->OnDelete();
    return 0;
}
