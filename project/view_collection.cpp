/*
 * Ties the life of a measurement header to the collections that hold it, and the life of a
 * collection to its children. The header changes only through SetMeasurementInfo, which loading
 * and the destructor use too, so the reference counts stay balanced. Serialize handles the record
 * first and then gives the header to child documents that lack one. When RemoveChild takes the
 * last child, the collection leaves its parent as well, unless OnDelete has switched that off.
 */
#include "project/view_collection.h"

#include "platform/exceptions.h"
#include "project/collection_export.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/print_measurement_info_item.h"

IMPLEMENT_ARCHIVE_SERIAL(CZRViewCollection, CTreeItem,
                         platform::kVersionableSchema | CZRViewCollection::kSchema)

std::function<bool(CZRViewCollection&)> CZRViewCollection::s_editProperties;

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

CZRViewCollection::~CZRViewCollection()
{
    SetMeasurementInfo(nullptr);
}

void CZRViewCollection::InstallCommands()
{
    HandleCommand(ID_RENAME, [this] { OnRenameCommand(); });
    HandleCommand(ID_DELETE, [this] { Delete(); });
    HandleCommand(ID_PROPERTIES, [this] { Properties(); });
    // Matches Properties, which does nothing without a header.
    HandleUpdate(ID_PROPERTIES, [this](platform::CmdUI& ui) { ui.Enable(m_pMeasurementInfo != nullptr); });
    HandleCommand(ID_EXPORT, [this] { ExportCollectionToSpreadsheet(*this); });
    HandleUpdate(ID_EXPORT, [this](platform::CmdUI& ui) { ui.Enable(CanExportCollection(*this)); });
    HandleUpdate(ID_EDIT_COPY, [](platform::CmdUI& ui) { ui.Enable(false); });
    HandleUpdate(ID_EDIT_CUT, [](platform::CmdUI& ui) { ui.Enable(false); });
}

void CZRViewCollection::SetMeasurementInfo(CMeasurementInfo* header)
{
    if (header)
        header->ExternalAddRef(); // first, so that setting the header held already keeps it
    if (m_pMeasurementInfo)
        m_pMeasurementInfo->ExternalRelease();
    m_pMeasurementInfo = header;
}

void CZRViewCollection::Serialize(platform::Archive& ar)
{
    // Must come before the loop, which passes on the header loaded here. The loop also runs after
    // storing.
    SerializeRecord(ar);
    // Measurements whose data carry no header of their own share the collection's.
    for (CTreeItem* child = GetFirstChild(); child; child = child->GetNextSibling())
        if (auto* doc = dynamic_cast<CInstrumentDoc*>(child))
            if (doc->GetInstrumentData() && !doc->GetInstrumentData()->GetMeasurementInfo())
                doc->SetMeasurementInfo(m_pMeasurementInfo);
}

void CZRViewCollection::SerializeRecord(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteObject(m_pMeasurementInfo); // a reference when another collection wrote it already
        CTreeItem::Serialize(ar);
        return;
    }
    const std::uint32_t schema = ar.GetObjectSchema();
    // Schema 2 has the header object before the tree part, schema 1 the tree part before a fixed
    // header. Other numbers throw before the present header is released.
    if (schema != 1 && schema != 2)
        throw platform::ArchiveException(platform::ArchiveException::badSchema);
    SetMeasurementInfo(nullptr);
    if (schema == 2) {
        // The collection takes its reference at once, so that a failure in the tree part that
        // follows leaves the header with a holder that releases it.
        CMeasurementInfo* header = nullptr;
        ar >> header;
        SetMeasurementInfo(header);
        CTreeItem::Serialize(ar);
    } else {
        CTreeItem::Serialize(ar);
        // Held before its fields are read, so that the destructor still releases it if
        // ReadFixedHeader throws.
        SetMeasurementInfo(new CMeasurementInfo); // shared by reference count from here on
        m_pMeasurementInfo->ReadFixedHeader(ar);
    }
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
    // Without a handler, or when it answers false, the document stays unmodified and the views are
    // not updated.
    if (s_editProperties && s_editProperties(*this)) {
        SetModifiedFlag();
        UpdateAllViews(nullptr, 0);
    }
}

void CZRViewCollection::OnDelete()
{
    // Cleared before the base deletion: a RemoveChild that empties the collection from then on
    // must not remove it from its parent as well.
    m_bRemoveWhenEmpty = 0;
    CTreeItem::OnDelete();
}

void CZRViewCollection::AddPrintItems(std::vector<CPrintItem*>& items)
{
    // A header shared by several collections gets no further item once it has one.
    if (m_pMeasurementInfo && !m_pMeasurementInfo->GetPrintItem())
        items.push_back(new CPrintMeasurementInfoItem(GetName(), this, m_pMeasurementInfo));
}

int CZRViewCollection::RemoveChild(CTreeItem* child)
{
    int result = CTreeItem::RemoveChild(child);
    // With two children, removing one leaves the collection in place; removing the other empties
    // it and takes it out of its parent. Without a parent it stays, empty.
    if (!GetFirstChild() && m_bRemoveWhenEmpty)
        if (CTreeItem* parent = GetParent()) {
            // No member may be used after this call, so the answer waits in a local variable.
            parent->RemoveChild(this); // deletes this collection
            return result;
        }
    return result;
}
