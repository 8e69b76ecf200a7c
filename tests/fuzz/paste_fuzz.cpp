// Reads untrusted bytes as measurement data pasted onto the MEASUREMENTS node of an open project. The
// paste either makes one new measurement (removed again here) or is refused and leaves nothing behind:
// no node, no sub-storage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/main_app.h"
#include "platform/compound_file.h"
#include "platform/prompts.h"
#include "project/attached_file.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/tree_data_object.h"
#include "project/view_collection.h"

namespace {

// Drops the input, as clipboard data, onto the measurement bucket of one project that is kept for
// the whole process. Questions raised on the way get a declining or empty answer from the prompts
// object, so no run waits for a user. An accepted drop must yield a collection with a child, which
// is rendered back to bytes where it holds instrument data and then deleted. Accepted or refused,
// the bucket must end empty and the root storage must hold as many elements as before.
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

std::size_t ElementCount(platform::CompoundStorage& storage)
{
    std::vector<platform::ElementStat> elements;
    storage.EnumElements(&elements);
    return elements.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static because its address stays registered after this function returns.
    static SilentPrompts prompts;
    platform::SetCurrentPrompts(&prompts);
    // Built on the first input alone and never deleted, so whatever a paste left in it would be
    // met by later inputs.
    static CMainDoc* project = [] {
        auto* doc = new CMainDoc;
        doc->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = doc;
        SetOpenAttachedFileList(doc);
        if (!doc->OnNewDocument())
            std::abort();
        return doc;
    }();
    CMeasurementBucket* bucket = project->GetProjectRoot()->GetMeasurementBucket();
    // Counted anew for each input, before the drop, as the baseline for the final check.
    const std::size_t before = ElementCount(*project->GetRootStorage());

    CMemoryDataObject object;
    object.SetData(CInstrumentData::kClipboardFormat, std::vector<std::uint8_t>(data, data + size));
    // A second format beside the instrument data, holding the text "p" with its terminator.
    object.SetData("CF_TEXT", {'p', 0});
    if (bucket->DropDataObject(&object, 1)) {
        CTreeItem* collection = bucket->GetFirstChild();
        if (!collection || !collection->GetFirstChild())
            std::abort();
        // Reading the measurement back must work on what was accepted.
        if (auto* doc = dynamic_cast<CInstrumentDoc*>(collection->GetFirstChild()))
            if (CInstrumentData* pasted = doc->GetInstrumentData())
                (void)pasted->RenderToBytes();
        // Has to come before the final check, which would otherwise count the accepted measurement
        // as a leftover.
        collection->OnDelete();
    }
    // Compares the number of elements, not their names, and applies to both outcomes of the drop.
    if (bucket->GetFirstChild() || ElementCount(*project->GetRootStorage()) != before)
        std::abort();
    return 0;
}
