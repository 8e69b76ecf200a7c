// Drags and drops data of any formats and bytes over a small project tree: the root, MEASUREMENTS and
// one measurement collection. The bytes choose the target, the key state and each format with its
// bytes; a private tree block may name a live node of this process. Whatever the drop makes under
// MEASUREMENTS is removed again, and the tree must be as before.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "platform/prompts.h"
#include "project/attached_file.h"
#include "project/instrument_data.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/tree_data_object.h"
#include "project/tree_manager.h"
#include "project/view_collection.h"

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

struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t Byte() { return n ? (--n, *p++) : 0; }
    std::vector<std::uint8_t> Bytes(std::size_t count)
    {
        count = count < n ? count : n;
        std::vector<std::uint8_t> out(p, p + count);
        p += count;
        n -= count;
        return out;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SilentPrompts prompts;
    platform::SetCurrentPrompts(&prompts);
    static CMainDoc* project = [] {
        auto* doc = new CMainDoc;
        doc->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = doc;
        SetOpenAttachedFileList(doc);
        if (!doc->OnNewDocument())
            std::abort();
        return doc;
    }();
    CProjectRoot* root = project->GetProjectRoot();
    CMeasurementBucket* bucket = root->GetMeasurementBucket();
    static CZRViewCollection* site = new CZRViewCollection(bucket, "Site", 1, 1);
    CTreeManager& manager = *project->GetTreeManager();
    CTreeItem* nodes[] = {root, bucket, site, nullptr};

    Reader in{data, size};
    CTreeItem* target = nodes[in.Byte() % 4];
    const std::uint32_t keyState = in.Byte() & (MK_CONTROL | MK_SHIFT);
    CMemoryDataObject object;
    const int formats = in.Byte() % 5;
    static const char* const kNames[] = {CTreeManager::kClipboardFormat, CInstrumentData::kClipboardFormat,
                                         "CF_TEXT", "text/uri-list"};
    for (int i = 0; i < formats; ++i) {
        const std::uint8_t kind = in.Byte();
        const std::size_t length = in.Byte() | (static_cast<std::size_t>(in.Byte()) << 8);
        if (kind == 0xFF) {
            // A well-formed block of this process naming a node of the tree (or one that never was).
            std::vector<std::uint8_t> block = manager.MakeClipboardBlock(nodes[length % 4]);
            object.SetData(CTreeManager::kClipboardFormat, block);
            continue;
        }
        object.SetData(kNames[kind % 4], in.Bytes(length));
    }
    const std::uint32_t effect = manager.DragOver(target, object, keyState);
    manager.Drop(target, object, effect ? effect : DROPEFFECT_COPY, keyState);

    // Only MEASUREMENTS makes something of a drop: new collections, which go again.
    for (CTreeItem* c = bucket->GetFirstChild(); c;) {
        CTreeItem* next = c->GetNextSibling();
        if (c != site)
            c->OnDelete();
        c = next;
    }
    if (bucket->GetFirstChild() != site || site->GetNextSibling())
        std::abort();
    return 0;
}
