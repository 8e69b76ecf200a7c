// Converts untrusted bytes as an FFT file (".FFT") through the RS-232 import's dispatch: the conversion
// refuses the file or makes whole documents (every history as long as the number of entries says, but
// the cursor band's, which holds none), and never reads, loops or allocates past what the bytes hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_app.h"
#include "convert/converter_registry.h"
#include "import/convert_qm4948.h"
#include "import/data_capture.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "project/attached_file.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/param_desc.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "values/date_time.h"
#include "values/history.h"
#include "values/number.h"
#include "values/statistic.h"

namespace fs = std::filesystem;

namespace {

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
        project.m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = &project;
        SetOpenAttachedFileList(&project);
        if (!project.OnNewDocument())
            std::abort();
        download = platform::MakeTempFolder("fuzz") / "download";
        fs::create_directories(download);
        // The converter's own registration (linked in by naming its class).
        CConvertQM4948 linked;
        (void)linked;
    }
    SilentPrompts prompts;
    CMainDoc project;
    fs::path download;
};

std::int32_t HistorySize(platform::ArchiveObject* value)
{
    if (auto* h = dynamic_cast<CHistory<CNumber>*>(value))
        return h->GetSize();
    if (auto* t = dynamic_cast<CHistory<CDateTime>*>(value))
        return t->GetSize();
    if (auto* d = dynamic_cast<CHistory<CStatistic>*>(value))
        return d->GetSize();
    return -1;
}

void CheckAndClear(CMeasurementBucket* bucket)
{
    std::vector<CTreeItem*> made;
    for (CTreeItem* node = bucket->GetFirstChild(); node; node = node->GetNextSibling())
        made.push_back(node);
    for (CTreeItem* node : made) {
        for (CTreeItem* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
            auto* doc = dynamic_cast<CInstrumentDoc*>(child);
            if (!doc || !doc->GetInstrumentData())
                continue;
            CInstrumentData* data = doc->GetInstrumentData();
            CNumber* sets = nullptr;
            if (!data->GetTotalNumber(CParamDef(12), sets))
                continue;
            for (const auto& param : data->GetParams())
                if (param->GetKind() == CParamDesc::pkHistory && !param->GetFunction() &&
                    param->GetDef().Band != -200 &&
                    HistorySize(param->GetData()) != static_cast<std::int32_t>(sets->m_value))
                    std::abort();
        }
        delete node;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Setup setup;
    CMeasurementBucket* bucket = setup.project.GetProjectRoot()->GetMeasurementBucket();
    std::ofstream(setup.download / "F.FFT", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    CDataCapture capture;
    capture.ImportDownloaded(bucket, false, setup.download.string(), "F.FFT ");
    CheckAndClear(bucket);
    return 0;
}
