// What the converters' fuzz targets share: silent prompts, an open project in memory with a private
// download folder, and the check that a conversion made whole documents (every history as long as
// total 12, the number of sets, says), after which the made collections are removed again the way the
// program removes them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_app.h"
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

namespace importfuzz {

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

// The project and the download folder; registerConverter links the target's converter in (fuzz
// targets do not link the core library whole, so a converter's own registration may be dropped).
struct Setup {
    explicit Setup(const std::function<void()>& registerConverter)
    {
        platform::SetCurrentPrompts(&prompts);
        project.m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = &project;
        SetOpenAttachedFileList(&project);
        if (!project.OnNewDocument())
            std::abort();
        download = platform::MakeTempFolder("fuzz") / "download";
        std::filesystem::create_directories(download);
        registerConverter();
    }
    CMeasurementBucket* Bucket() { return project.GetProjectRoot()->GetMeasurementBucket(); }
    void Write(const char* name, std::string_view bytes) const
    {
        std::ofstream(download / name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    SilentPrompts prompts;
    CMainDoc project;
    std::filesystem::path download;
};

inline std::int32_t HistorySize(platform::ArchiveObject* value)
{
    if (auto* h = dynamic_cast<CHistory<CNumber>*>(value))
        return h->GetSize();
    if (auto* t = dynamic_cast<CHistory<CDateTime>*>(value))
        return t->GetSize();
    if (auto* d = dynamic_cast<CHistory<CStatistic>*>(value))
        return d->GetSize();
    return -1;
}

// Aborts when a history of a made document (other than those exempt says) is not as long as total 12
// says, then removes the made collections as the program deletes a node (with their storages), so that
// every input starts from the same project.
inline void CheckAndClear(CMeasurementBucket* bucket,
                          const std::function<bool(const CParamDesc&)>& exempt = {})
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
                    !(exempt && exempt(*param)) &&
                    HistorySize(param->GetData()) != static_cast<std::int32_t>(sets->m_value))
                    std::abort();
        }
        node->OnDelete();
    }
}

} // namespace importfuzz
