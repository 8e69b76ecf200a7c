/*
 * Routes import commands, paste and drop into the measurement node of the project tree. Both
 * constructors install the same command handlers; imports and clipboard access go through static
 * function objects that have to be set elsewhere, and each is tested before it is called. Paste
 * fetches a data object and hands it to DropDataObject, which builds a collection with one
 * document below it. ClipboardCanBePasted drives the enabled state of Paste by trying the same
 * conversion without creating nodes.
 */
#include "project/measurement_bucket.h"

#include "app/utilities.h"
#include "platform/compound_file.h"
#include "platform/tree_control.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/project_root.h"
#include "project/tree_data_object.h"
#include "project/view_collection.h"

IMPLEMENT_ARCHIVE_SERIAL(CMeasurementBucket, CTreeItem, platform::kVersionableSchema | 1)

std::function<std::unique_ptr<CTreeDataObject>()> CMeasurementBucket::s_clipboardData;
std::function<std::uint64_t()> CMeasurementBucket::s_clipboardSequence;
CMeasurementBucket::Imports CMeasurementBucket::s_imports;

namespace {
constexpr unsigned IDS_MEASUREMENTS = 164;
constexpr unsigned IDS_PASTED_NODE = 345;
} // namespace

CMeasurementBucket::CMeasurementBucket()
{
    InstallCommands();
}

CMeasurementBucket::CMeasurementBucket(CProjectRoot* root)
    : CTreeItem(root, LoadResourceString(IDS_MEASUREMENTS), 134, 135, nullptr, kInsertLast)
{
    InstallCommands();
}

void CMeasurementBucket::InstallCommands()
{
    HandleCommand(ID_IMPORT_RS232, [this] { ImportViaRS232(true); });
    HandleCommand(ID_IMPORT_PCCARD, [this] { ImportFromPCCard(true); });
    HandleCommand(ID_IMPORT_APPLICATIONS, [this] { ImportFromApplications(true); });
    HandleCommand(ID_EDIT_PASTE, [this] {
        if (!s_clipboardData)
            return;
        if (std::unique_ptr<CTreeDataObject> data = s_clipboardData())
            DropDataObject(data.get(), 1);
    });
    HandleUpdate(ID_EDIT_PASTE, [this](platform::CmdUI& ui) { ui.Enable(ClipboardCanBePasted()); });
    HandleUpdate(ID_EDIT_COPY, [](platform::CmdUI& ui) { ui.Enable(false); });
    HandleUpdate(ID_EDIT_CUT, [](platform::CmdUI& ui) { ui.Enable(false); });
}

bool CMeasurementBucket::ImportViaRS232(bool show)
{
    // An import that was not installed counts as nothing imported; calling an empty std::function
    // would throw.
    return s_imports.viaRS232 && s_imports.viaRS232(this, show);
}

bool CMeasurementBucket::ImportFromPCCard(bool show)
{
    return s_imports.fromPCCard && s_imports.fromPCCard(this, show);
}

bool CMeasurementBucket::ImportFromApplications(bool show)
{
    return s_imports.fromApplications && s_imports.fromApplications(this, show);
}

int CMeasurementBucket::GetContextMenu(unsigned* menuId)
{
    if (menuId)
        *menuId = IDR_MEASUREMENTS;
    return 1;
}

std::uint32_t CMeasurementBucket::AcceptsDataObject(CTreeDataObject* data, std::uint32_t)
{
    return data && data->HasFormat(kInstrumentDataFormat) ? 1 : 0;
}

int CMeasurementBucket::DropDataObject(CTreeDataObject* object, std::uint32_t)
{
    if (!object)
        return 0;
    // A matching format is not enough: the conversion can still fail, and testing it before any
    // node is created keeps an empty collection out of the tree.
    CInstrumentData* data = CInstrumentDoc::CreateDataFromDataObject(*object, nullptr);
    if (!data)
        return 0;
    const unsigned bitmap = CollectionBitmapOfDataKind(data->GetDataKind());
    auto* collection = new CZRViewCollection(this, LoadResourceString(IDS_PASTED_NODE), bitmap, bitmap);
    std::shared_ptr<platform::CompoundStorage> storage = data->GetStorage();
    // The node takes over the reference on the data; the tree owns the node.
    CInstrumentDoc* doc = data->ContainsProfile()
                              ? static_cast<CInstrumentDoc*>(new CProfileDoc(collection, storage, data, {}))
                              : static_cast<CInstrumentDoc*>(new CTotalDoc(collection, storage, data, {}));
    collection->SetMeasurementInfo(data->GetMeasurementInfo());
    if (std::optional<std::vector<std::uint8_t>> text = object->GetData("CF_TEXT")) {
        std::string name(text->begin(), text->end());
        // The name ends at the first NUL, so the bytes of "Run 1", a NUL and two more characters
        // give "Run 1"; text without a NUL is kept whole.
        name = name.substr(0, name.find('\0'));
        doc->Rename(name, true);
    }
    doc->Select(platform::TVGN_CARET);
    return 1;
}

bool CMeasurementBucket::ClipboardCanBePasted() const
{
    // The answer holds until the clipboard changes.
    static std::uint64_t cachedSequence = 0;
    // Being static, the cache is shared by all nodes, which fits because the answer depends on the
    // clipboard alone.
    static bool cachedAnswer = false;
    static bool cached = false;
    const bool sequenced = static_cast<bool>(s_clipboardSequence);
    const std::uint64_t sequence = sequenced ? s_clipboardSequence() : 0;
    if (sequenced && cached && sequence == cachedSequence)
        return cachedAnswer;
    bool answer = false;
    if (s_clipboardData)
        if (std::unique_ptr<CTreeDataObject> object = s_clipboardData())
            if (object->HasFormat(kInstrumentDataFormat)) {
                // The trial conversion works on a temporary compound file, since having the format
                // does not prove that the data can be converted.
                std::shared_ptr<platform::CompoundStorage> scratch;
                platform::CreateTemporaryCompoundFile(&scratch);
                if (CInstrumentData* data = CInstrumentDoc::CreateDataFromDataObject(*object, scratch)) {
                    answer = true;
                    data->HandsOffStorage();
                    // The trial's reference is given back here, after the storage is handed off;
                    // the data served only for the yes or no.
                    data->ExternalRelease();
                }
            }
    // Without a sequence number nothing would show that the answer is stale, so it is not marked
    // as cached and the next call works it out again.
    cached = sequenced;
    cachedSequence = sequence;
    cachedAnswer = answer;
    return answer;
}

unsigned CMeasurementBucket::CollectionBitmapOfDataKind(int dataKind)
{
    switch (dataKind) {
    case 1:
        return 307;
    case 2:
    case 3:
        return 138;
    case 4:
    case 5:
        return 346;
    default:
        return 782;
    }
}
