#include "project/view_collection.h"

#include "platform/exceptions.h"
#include "project/measurement_bucket.h"

IMPLEMENT_ARCHIVE_SERIAL(CZRViewCollection, CTreeItem,
                         platform::kVersionableSchema | CZRViewCollection::kSchema)

std::function<bool(CZRViewCollection&)> CZRViewCollection::s_editProperties;

namespace {

// The class the header of a collection must have. Until the header class is registered, this record
// (which no class derives from) makes every stored header object fail with badClass.
const platform::ArchiveClass kHeaderPlaceholder{"CMeasurementInfo", platform::kNoSchema, nullptr, nullptr};

const platform::ArchiveClass* HeaderClass()
{
    const platform::ArchiveClass* cls = platform::ArchiveClass::FromName("CMeasurementInfo");
    return cls ? cls : &kHeaderPlaceholder;
}

} // namespace

CZRViewCollection::CZRViewCollection()
{
    InstallCommands();
}

CZRViewCollection::CZRViewCollection(CMeasurementBucket* bucket, const std::string& name, unsigned imageId,
                                     unsigned selImageId)
    : CTreeItem(bucket, name, imageId, selImageId, nullptr, kInsertLast)
{
    InstallCommands();
}

CZRViewCollection::~CZRViewCollection() = default;

void CZRViewCollection::InstallCommands()
{
    HandleCommand(ID_RENAME, [this] { OnRenameCommand(); });
    HandleCommand(ID_DELETE, [this] { Delete(); });
    HandleCommand(ID_PROPERTIES, [this] { Properties(); });
    HandleUpdate(ID_PROPERTIES, [this](platform::CmdUI& ui) { ui.Enable(m_pMeasurementInfo != nullptr); });
    // The export needs measurement documents of kind 3 or 8 below the collection.
    HandleUpdate(ID_EXPORT, [](platform::CmdUI& ui) { ui.Enable(false); });
    HandleUpdate(ID_EDIT_COPY, [](platform::CmdUI& ui) { ui.Enable(false); });
    HandleUpdate(ID_EDIT_CUT, [](platform::CmdUI& ui) { ui.Enable(false); });
}

void CZRViewCollection::SetMeasurementInfo(platform::ArchiveObject* header)
{
    m_pMeasurementInfo = header;
}

void CZRViewCollection::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteObject(m_pMeasurementInfo);
        CTreeItem::Serialize(ar);
        return;
    }
    std::uint32_t schema = ar.GetObjectSchema();
    if (schema != 2)
        // Schema 1 keeps the header in its fixed layout after the tree part, which only the header
        // class can read.
        throw platform::ArchiveException(platform::ArchiveException::badSchema);
    platform::ArchiveObject* header = ar.ReadObject(HeaderClass());
    m_pMeasurementInfo = header;
    CTreeItem::Serialize(ar);
}

int CZRViewCollection::GetContextMenu(unsigned* menuId)
{
    if (menuId)
        *menuId = IDR_MEAS_COLL;
    return 1;
}

void CZRViewCollection::Properties()
{
    if (!m_pMeasurementInfo)
        return;
    if (s_editProperties && s_editProperties(*this)) {
        SetModifiedFlag();
        UpdateAllViews(nullptr, 0);
    }
}

void CZRViewCollection::OnDelete()
{
    m_bRemoveWhenEmpty = 0;
    CTreeItem::OnDelete();
}

int CZRViewCollection::RemoveChild(CTreeItem* child)
{
    int result = CTreeItem::RemoveChild(child);
    if (!GetFirstChild() && m_bRemoveWhenEmpty)
        if (CTreeItem* parent = GetParent()) {
            parent->RemoveChild(this); // deletes this collection
            return result;
        }
    return result;
}
