// Opens untrusted bytes as a project the way the program does: the application's one tree manager is
// set, so every project reads its nodes into that shared tree, and a project is already open while the
// next one is read. The bytes are a compound file when they carry its signature, otherwise the
// "Contents" stream of a project. A failed open leaves the tree as it was (the open project's nodes
// alone); an open that succeeds gives a project whose removal leaves the tree as it was; and once the
// project open before is removed too, no node is left in the tree. What the tree of a project's own
// would take along when it goes (nodes placed beside or outside the project) shows here.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "app/main_app.h"
#include "platform/compound_file.h"
#include "platform/prompts.h"
#include "project/main_doc.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/tree_manager.h"
#include "project/view_collection.h"

namespace {

// Answers every question with its declining choice, silently.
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

// What the tree window shows of a project: every node's name and its collections' headers.
void UseProject(CMainDoc& doc)
{
    CTreeItem::Visit(
        doc.GetProjectRoot(),
        [](CTreeItem* node) {
            (void)node->GetName();
            if (auto* collection = dynamic_cast<CZRViewCollection*>(node))
                if (CMeasurementInfo* info = collection->GetMeasurementInfo())
                    (void)info->GetAllText();
            return 0;
        },
        1);
}

const std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

std::shared_ptr<platform::CompoundStorage> StorageOf(const std::vector<std::uint8_t>& bytes)
{
    std::shared_ptr<platform::CompoundStorage> storage;
    if (bytes.size() >= 8 && std::equal(kSignature, kSignature + 8, bytes.data())) {
        if (platform::StorageFailed(platform::OpenCompoundBytes(bytes, platform::STGM_READ, &storage)))
            return nullptr;
        return storage;
    }
    if (platform::StorageFailed(platform::CreateTemporaryCompoundFile(&storage)))
        return nullptr;
    std::shared_ptr<platform::CompoundStream> contents;
    if (platform::StorageFailed(storage->CreateStream(CMainDoc::kContentsStream,
                                                      platform::STGM_CREATE | platform::STGM_READWRITE |
                                                          platform::STGM_SHARE_EXCLUSIVE,
                                                      &contents)))
        return nullptr;
    if (!bytes.empty())
        contents->Write(bytes.data(), bytes.size());
    return storage;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SilentPrompts prompts;
    platform::SetCurrentPrompts(&prompts);
    (void)&CZRViewCollection::kClass; // linked in, so that stored collections can be created
    // The application's tree, made once as the program's start-up makes it.
    static CTreeManager* const tree = [] {
        auto* manager = new CTreeManager;
        GetMainApp().m_pTreeManager = manager;
        return manager;
    }();
    const platform::TreeControl& control = tree->GetTreeControl();
    if (control.GetCount() != 0)
        std::abort();

    std::shared_ptr<platform::CompoundStorage> storage =
        StorageOf(std::vector<std::uint8_t>(data, data + size));
    if (!storage)
        return 0;

    // The project open before the input.
    auto open = std::make_unique<CMainDoc>();
    open->m_bAutoDelete = false;
    if (open->GetTreeManager() != tree || !open->OnNewDocument())
        std::abort();
    GetMainApp().m_pOpenProject = open.get();
    const std::size_t before = control.GetCount();

    auto doc = std::make_unique<CMainDoc>();
    doc->m_bAutoDelete = false;
    if (doc->LoadFromStorage(storage, "fuzz.phn")) {
        if (!doc->GetProjectRoot())
            std::abort();
        UseProject(*doc);
    } else if (control.GetCount() != before) {
        std::abort(); // a failed open leaves the tree as it was
    }
    GetMainApp().m_pOpenProject = open.get();
    doc.reset();
    if (control.GetCount() != before)
        std::abort(); // nodes of the input stayed in the tree after it went
    GetMainApp().m_pOpenProject = nullptr;
    open.reset();
    if (control.GetCount() != 0)
        std::abort();
    return 0;
}
