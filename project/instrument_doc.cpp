#include "project/instrument_doc.h"
#include "project/view_panes.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "app/main_app.h"
#include "project/print_items.h"
#include "app/utilities.h"
#include "platform/command_edge.h"
#include "platform/compound_file.h"
#include "platform/exceptions.h"
#include "project/instrument_data.h"
#include "project/main_doc.h"
#include "project/marker_map.h"
#include "project/measurement_info.h"
#include "project/print_measurement_info_item.h"
#include "project/project_file_errors.h"
#include "project/tree_data_object.h"
#include "project/tree_manager.h"
#include "values/number.h"

IMPLEMENT_ARCHIVE_SERIAL(CInstrumentDoc, CTreeItem, platform::kVersionableSchema | CInstrumentDoc::kSchema)

std::function<void(std::unique_ptr<CTreeDataObject>)> CInstrumentDoc::s_setClipboard;
std::function<int(CInstrumentDoc&)> CInstrumentDoc::s_focusedViewKind;
std::function<bool(CInstrumentDoc&)> CInstrumentDoc::s_editProperties;
std::function<void(CInstrumentDoc&)> CInstrumentDoc::s_fillSplitPosition;

namespace {

constexpr unsigned IDS_PROFILE = 337;
constexpr unsigned IDS_TEXT = 344;
constexpr unsigned IDS_TONE_TEXT = 3078;
constexpr unsigned IDS_SPECTRUM = 1301;
constexpr unsigned IDS_STATISTIC = 342;
constexpr unsigned IDS_NEW_MARKER = 379;

constexpr std::uint32_t kSubStorageMode =
    platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE | platform::STGM_TRANSACTED;
// The least bytes a stored view record takes: a name's length byte and the values.
constexpr std::uint64_t kViewSettingsMinSize = 1 + 5 * 4;
constexpr std::uint64_t kExtraViewSettingsMinSize = 4 + 1 + 4 + 2 * 8;
constexpr std::uint32_t kOpenStorageMode = platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;

// 4 bytes little-endian into a block.
void PutDword(std::vector<std::uint8_t>& block, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        block.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool RangesMeet(const CMarkerList& list, const CRange& range)
{
    for (const auto& r : list)
        if (!(range.end < r.start) && !(r.end < range.start))
            return true;
    return false;
}

} // namespace

std::int32_t InstrumentDataKind(std::int32_t docKind)
{
    switch (docKind) {
    case 0:
    case 1:
    case 2:
    case 14:
    case 15:
    case 22:
    case 23:
        return 1;
    case 3:
    case 4:
        return 2;
    case 8:
        return 3;
    case 9:
    case 10:
        return 4;
    case 24:
    case 25:
        return 7;
    case 26:
    case 27:
        return 8;
    default:
        return 0;
    }
}

std::int32_t DocKindFromDataKind(std::int32_t dataKind)
{
    for (std::int32_t kind = 0; kind <= 27; ++kind)
        if (InstrumentDataKind(kind) == dataKind)
            return kind;
    return 0;
}

// ---- construction ----

CInstrumentDoc::CInstrumentDoc(std::int32_t kind, CTreeItem* parent, const std::string& name,
                               unsigned imageId, unsigned selImageId, CTreeItem* after, int where)
    : CTreeItem(parent, name, imageId, selImageId, after, where), m_nKind(kind)
{
    InstallCommands();
    m_pData = new CInstrumentData(InstrumentDataKind(kind)); // the document's reference
    LoadScaling(false);
    // A new document's data live in memory until the project is saved: the save that first writes
    // them makes their sub-storage (a conversion of thousands of records makes none of its own).
    m_pData->InitNew(nullptr);
}

CInstrumentDoc::CInstrumentDoc(CTreeItem* parent, std::shared_ptr<platform::CompoundStorage> storage,
                               CInstrumentData* data, const std::string& name)
    : m_storage(std::move(storage)), m_pData(data)
{
    InstallCommands();
    if (!m_pData)
        m_pData = new CInstrumentData(0);
    if (m_storage) {
        platform::ElementStat stat;
        if (!platform::StorageFailed(m_storage->Stat(&stat)))
            m_strStorageName = stat.name;
    }
    m_nKind = DocKindFromDataKind(m_pData->GetDataKind());
    LoadScaling(false);
    const unsigned image = m_pData->ContainsProfile() ? 136 : 200;
    Insert(parent, name, image, image, nullptr, kInsertLast);
    SetTitle(name);
}

CInstrumentDoc::CInstrumentDoc()
{
    InstallCommands();
    m_pData = new CInstrumentData(0);
    LoadScaling(false);
}

CInstrumentDoc::~CInstrumentDoc()
{
    if (m_pData) {
        m_pData->HandsOffStorage();
        m_pData->ExternalRelease();
        m_pData = nullptr;
    }
    m_storage.reset();
}

const platform::CommandTable& CInstrumentDoc::InstrumentCommands()
{
    static const platform::CommandTable table = [] {
        platform::CommandTable t;
        auto doc = [](platform::CommandTarget& target) -> CInstrumentDoc& {
            return static_cast<CInstrumentDoc&>(target);
        };
        t.AddCommand(ID_OPEN, ID_OPEN, [doc](platform::CommandTarget& target, unsigned) { doc(target).Open(); });
        t.AddCommand(ID_EDIT_COPY, ID_EDIT_COPY,
                     [doc](platform::CommandTarget& target, unsigned) { doc(target).Copy(); });
        t.AddCommand(ID_EDIT_CUT, ID_EDIT_CUT, [doc](platform::CommandTarget& target, unsigned) {
            doc(target).Copy();
            doc(target).Delete();
        });
        t.AddCommand(ID_RENAME, ID_RENAME,
                     [doc](platform::CommandTarget& target, unsigned) { doc(target).OnRenameCommand(); });
        t.AddCommand(ID_DELETE, ID_DELETE, [doc](platform::CommandTarget& target, unsigned) { doc(target).Delete(); });
        t.AddCommand(ID_PROPERTIES, ID_PROPERTIES,
                     [doc](platform::CommandTarget& target, unsigned) { doc(target).Properties(); });
        t.AddUpdate(ID_EXPORT, ID_EXPORT, [](platform::CommandTarget&, platform::CmdUI& ui) { ui.Enable(false); });
        return t;
    }();
    return table;
}

void CInstrumentDoc::InstallCommands()
{
    // One table for every measurement: the handlers are the same, only the document differs.
    UseCommandTable(&InstrumentCommands());
}

// ---- operations ----

bool CInstrumentDoc::SetMeasurementInfo(CMeasurementInfo* info)
{
    return m_pData ? m_pData->SetMeasurementInfo(info) : false;
}

CMeasurementInfo* CInstrumentDoc::GetMeasurementInfo() const
{
    return m_pData ? m_pData->GetMeasurementInfo() : nullptr;
}

namespace {

struct ScalingDefaults {
    std::int32_t scaling = 0, dBEng = 0, unit = 0, showDataAs = 2;
};

ScalingDefaults ReadScalingDefaults()
{
    CMainApp& app = GetMainApp();
    ScalingDefaults d;
    d.scaling = app.GetProfileInt("ScalingDoc", "Scaling", 0, false, true);
    d.dBEng = app.GetProfileInt("ScalingDoc", "dBEng", 0, false, true);
    d.unit = app.GetProfileInt("ScalingDoc", "Unit", 0, false, true);
    d.showDataAs = app.GetProfileInt("ScalingDoc", "ShowDataAs", 2, false, true);
    return d;
}

// The defaults read once for the SettingsReadOnce that lives on this thread, if any.
thread_local std::optional<ScalingDefaults> t_scalingOnce;

} // namespace

CInstrumentDoc::SettingsReadOnce::SettingsReadOnce() : m_bOutermost(!t_scalingOnce)
{
    if (m_bOutermost) {
        t_scalingOnce = ReadScalingDefaults();
        CMainDoc::KeepLocalTimeZone(true);
    }
}

CInstrumentDoc::SettingsReadOnce::~SettingsReadOnce()
{
    if (m_bOutermost) {
        t_scalingOnce.reset();
        CMainDoc::KeepLocalTimeZone(false);
    }
}

void CInstrumentDoc::LoadScaling(bool store)
{
    CMainApp& app = GetMainApp();
    if (store) {
        app.WriteProfileInt("ScalingDoc", "Scaling", m_nScaling, false, true);
        app.WriteProfileInt("ScalingDoc", "dBEng", m_nDBEng, false, true);
        app.WriteProfileInt("ScalingDoc", "Unit", m_nUnit, false, true);
        app.WriteProfileInt("ScalingDoc", "ShowDataAs", m_nShowDataAs, false, true);
        if (t_scalingOnce)
            t_scalingOnce = ReadScalingDefaults(); // what a new document reads from now on
        return;
    }
    const ScalingDefaults d = t_scalingOnce ? *t_scalingOnce : ReadScalingDefaults();
    m_nScaling = d.scaling;
    m_nDBEng = d.dBEng;
    m_nUnit = d.unit;
    m_nShowDataAs = d.showDataAs;
}

void CInstrumentDoc::SetScaling(std::int32_t scaling, std::int32_t dBEng, std::int32_t unit,
                                std::int32_t showDataAs)
{
    m_nScaling = scaling;
    m_nDBEng = dBEng;
    m_nUnit = unit;
    m_nShowDataAs = showDataAs;
    UpdateAllViews(nullptr, kHintScaling);
}

void CInstrumentDoc::ApplyScaling(bool asDefault)
{
    if (asDefault)
        LoadScaling(true);
    if (CTreeItem* parent = GetParent())
        for (CTreeItem* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
            if (child != this)
                if (auto* doc = dynamic_cast<CInstrumentDoc*>(child))
                    doc->SetScaling(m_nScaling, m_nDBEng, m_nUnit, m_nShowDataAs);
    UpdateAllViews(nullptr, kHintScaling);
}

void CInstrumentDoc::SetReferenceOffset(double dB)
{
    m_dReferenceOffset = std::isfinite(dB) ? std::clamp(dB, -1000.0, 1000.0) : 0.0;
}

bool CInstrumentDoc::ResetReferenceOffset()
{
    const bool changed = m_dReferenceOffset != 0.0;
    m_dReferenceOffset = 0.0;
    return changed;
}

int CInstrumentDoc::PrepareDataSource(CMemoryDataObject& source)
{
    if (m_pData) {
        // Rendered through a file in the process's own folder (a FileException when there is none).
        std::string why;
        std::vector<std::uint8_t> bytes = m_pData->RenderToBytes(&why);
        if (bytes.empty())
            throw platform::FileRefusal(platform::FileException::genericException, -1, std::string(),
                                        "The measurement \"" + GetName() +
                                            "\" could not be copied: its data could not be written to a "
                                            "temporary file: " + why + ".");
        source.SetData(CInstrumentData::kClipboardFormat, std::move(bytes));
    }
    std::string name = GetName();
    std::vector<std::uint8_t> text(name.begin(), name.end());
    text.push_back(0);
    source.SetData("CF_TEXT", std::move(text));
    std::vector<std::uint8_t> block;
    PutDword(block, static_cast<std::uint32_t>(::getpid()));
    PutDword(block, GetNodeId());
    source.SetData(CTreeManager::kClipboardFormat, std::move(block));
    return 1;
}

int CInstrumentDoc::GetDataSource(std::unique_ptr<CTreeDataObject>* out)
{
    // A drag's data: when they cannot be made the user is told once and the drag goes on within the
    // tree, which needs none.
    auto source = std::make_unique<CMemoryDataObject>();
    try {
        PrepareDataSource(*source);
    } catch (const std::exception& e) {
        platform::ReportCommandFailure(e);
        return 0;
    }
    if (out)
        *out = std::move(source);
    return 1;
}

void CInstrumentDoc::Copy()
{
    // What fails ends the command at its edge with one message; the clipboard and the tree (Cut
    // deletes nothing then) stay as they were. The data are rendered under the wait cursor.
    WaitCursor wait;
    auto source = std::make_unique<CMemoryDataObject>();
    PrepareDataSource(*source);
    if (s_setClipboard)
        s_setClipboard(std::move(source));
}

CInstrumentData* CInstrumentDoc::CreateDataFromDataObject(const CTreeDataObject& object,
                                                          std::shared_ptr<platform::CompoundStorage> storage)
{
    // Measurement data are read from any process: the rendered compound file is all they need.
    std::optional<std::vector<std::uint8_t>> bytes = object.GetData(CInstrumentData::kClipboardFormat);
    if (!bytes || bytes->empty())
        return nullptr;
    std::shared_ptr<platform::CompoundStorage> pasted;
    if (platform::StorageFailed(platform::OpenCompoundBytes(std::move(*bytes), platform::STGM_READ, &pasted)))
        return nullptr;
    std::shared_ptr<platform::CompoundStream> general;
    if (platform::StorageFailed(pasted->OpenStream(
            CInstrumentData::kGeneralStream, platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &general)))
        return nullptr;
    // The oldest containers name storages of the project they came from: only versions 2 and later
    // travel.
    {
        std::uint8_t word[4] = {0, 0, 0, 0};
        if (general->Read(word, 4) != 4)
            return nullptr;
        const std::int32_t version =
            static_cast<std::int32_t>(std::uint32_t(word[0]) | std::uint32_t(word[1]) << 8 |
                                      std::uint32_t(word[2]) << 16 | std::uint32_t(word[3]) << 24);
        if (version < 2 || version > CInstrumentData::kVersion)
            return nullptr;
        general->Seek(0);
    }

    // A sub-storage made here is destroyed again when the data are refused.
    platform::CompoundStorage* root = nullptr;
    std::string madeName;
    if (!storage) {
        root = FindProjectRootStorage();
        if (!root || !CreateNumberedStorage(*root, &storage, &madeName, kSubStorageMode))
            return nullptr;
    }
    auto refuse = [&]() -> CInstrumentData* {
        storage.reset();
        if (root)
            root->DestroyElement(madeName);
        return nullptr;
    };

    // The receiver's storage gets what the sender rendered: the class id and the stream "General".
    std::shared_ptr<platform::CompoundStream> target;
    if (platform::StorageFailed(storage->SetClass(CInstrumentData::kClassId)) ||
        platform::StorageFailed(storage->CreateStream(
            CInstrumentData::kGeneralStream,
            platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE | platform::STGM_CREATE, &target)))
        return refuse();
    {
        std::vector<std::uint8_t> buffer(64 * 1024);
        for (;;) {
            const std::size_t n = general->Read(buffer.data(), buffer.size());
            if (n == 0)
                break;
            target->Write(buffer.data(), n);
        }
        target.reset();
    }

    auto* data = new CInstrumentData(0);
    if (platform::StorageFailed(data->Load(storage))) {
        data->HandsOffStorage();
        data->ExternalRelease();
        return refuse();
    }
    return data;
}

// ---- node record ----

void CInstrumentDoc::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << (kVersionMark | static_cast<std::uint32_t>(kRecordVersion));
        CTreeItem::Serialize(ar);
        WriteData(ar); // the inner version, the kind, the storage name and the measurement data
        ar << static_cast<std::int32_t>(m_viewSettings.size());
        for (auto& settings : m_viewSettings)
            settings->Serialize(ar);
        if (s_fillSplitPosition)
            s_fillSplitPosition(*this);
        m_splitPosition.Serialize(ar);
        ar << static_cast<std::int32_t>(m_extraViewSettings.size());
        for (auto& settings : m_extraViewSettings)
            settings->Serialize(ar);
        ar << m_spectrumSettings[0] << m_spectrumSettings[1];
        // The views wrote their records on the save's own hint, and the records are in the file now.
        platform::Document::SetModifiedFlag(false);
        return;
    }

    // The version mark is optional: records without one are version 2 (or the inner version 0 or 1).
    std::int32_t version = 2;
    {
        platform::ByteStream& stream = ar.GetStream();
        const std::uint64_t position = stream.GetPosition();
        std::uint8_t mark[4];
        if (stream.Read(mark, 4) == 4 && (mark[3] & 0x80)) {
            const std::uint32_t value = std::uint32_t(mark[0]) | std::uint32_t(mark[1]) << 8 |
                                        std::uint32_t(mark[2]) << 16 | std::uint32_t(mark[3]) << 24;
            version = static_cast<std::int32_t>(value & ~kVersionMark);
        } else {
            stream.Seek(position);
        }
    }
    // A record of a newer version is read as far as this version knows it: its items come in the
    // same order, with the newest last.
    CTreeItem::Serialize(ar);
    if (version == 2) {
        m_pData->Serialize(ar);
        m_storage = m_pData->GetStorage();
        m_strStorageName = m_pData->GetSubStorageName();
    }
    std::int32_t inner = 0;
    ar >> inner;
    if (inner < 3)
        version = inner;
    ar >> m_nKind;
    if (version < 3) {
        CMeasurementInfo* header = nullptr;
        ar >> header;
        if (header)
            m_pData->SetMeasurementInfo(header);
    }
    if (version > 1) {
        ar >> m_strStorageName;
        OpenStorageForRecord();
    }
    // A node without a storage names none: its next save gives it one, under a name of its own.
    if (!m_storage)
        m_strStorageName.clear();
    if (version > 2) {
        m_pData->SetPendingArchive(&ar);
        const platform::StorageStatus status = m_pData->Load(m_storage);
        m_pData->SetPendingArchive(nullptr);
        // The data of the record were not read: what follows would be read from the wrong place.
        if (status == CInstrumentData::kEFail)
            throw platform::ArchiveException(platform::ArchiveException::genericException);
        if (platform::StorageFailed(status))
            throw CStorageStatusException(status);
    }
    if (version > 3) {
        std::int32_t count = 0;
        ar >> count;
        if (count < 0)
            throw platform::ArchiveException(platform::ArchiveException::badIndex);
        ar.CheckCount(static_cast<std::uint64_t>(count), kViewSettingsMinSize);
        m_viewSettings.clear();
        for (std::int32_t i = 0; i < count; ++i) {
            auto settings = std::make_unique<CViewSettings>();
            settings->Serialize(ar);
            m_viewSettings.push_back(std::move(settings));
        }
        m_splitPosition.Serialize(ar);
    }
    if (version > 4) {
        std::int32_t count = 0;
        ar >> count;
        if (count < 0)
            throw platform::ArchiveException(platform::ArchiveException::badIndex);
        ar.CheckCount(static_cast<std::uint64_t>(count), kExtraViewSettingsMinSize);
        m_extraViewSettings.clear();
        for (std::int32_t i = 0; i < count; ++i) {
            auto settings = std::make_unique<CExtraViewSettings>();
            settings->Serialize(ar);
            m_extraViewSettings.push_back(std::move(settings));
        }
    }
    if (version > 6)
        ar >> m_spectrumSettings[0] >> m_spectrumSettings[1];
}

void CInstrumentDoc::OpenStorageForRecord()
{
    // Data of the oldest containers opened (or made) their sub-storage while they were read: the node
    // keeps that storage, under its own name (the record's name may name another, or none).
    if (m_storage && m_pData->GetStorage() == m_storage) {
        m_strStorageName = m_pData->GetSubStorageName();
        return;
    }
    platform::CompoundStorage* root = FindProjectRootStorage();
    if (!root)
        throw CStorageStatusException(platform::STG_E_INVALIDPOINTER);
    std::shared_ptr<platform::CompoundStorage> storage;
    platform::StorageStatus status = root->OpenStorage(m_strStorageName, kOpenStorageMode, &storage);
    // A project opened read-only shows its measurements all the same.
    if (status == platform::STG_E_ACCESSDENIED && !(root->Mode() & platform::STGM_READWRITE))
        status = root->OpenStorage(m_strStorageName, platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE,
                                   &storage);
    if (platform::StorageFailed(status))
        throw CStorageStatusException(status);
    m_storage = std::move(storage);
}

CInstrumentDoc::InsertReferenceFunction CInstrumentDoc::s_insertReference = nullptr;

void CInstrumentDoc::InsertReference(CInstrumentDoc* target, const CRange* range, const CMarkerList* ranges,
                                     std::int32_t freqWeighting, bool removeOnly)
{
    if (s_insertReference)
        s_insertReference(*this, target, range, ranges, freqWeighting, removeOnly);
}

void CInstrumentDoc::SerializeFlat(platform::Archive& ar)
{
    if (ar.IsStoring())
        return;
    CTreeItem::Serialize(ar);
    m_pData->LoadFlat(ar);
    m_storage = m_pData->GetStorage();
    m_strStorageName = m_pData->GetSubStorageName();
    std::uint16_t kind = 0;
    ar >> kind;
    m_nKind = kind;
}

void CInstrumentDoc::WriteData(platform::Archive& ar)
{
    m_pSavedStorage.reset();
    auto write = [this, &ar] {
        platform::CompoundStorage* root = FindProjectRootStorage();
        if (!root)
            throw CStorageStatusException(platform::STG_E_INVALIDPOINTER);
        std::shared_ptr<platform::CompoundStorage> storage;
        bool own = false, made = false;
        const std::string previousName = m_strStorageName;
        platform::StorageStatus status = platform::STG_E_INVALIDNAME;
        if (!m_strStorageName.empty())
            status = root->CreateStorage(m_strStorageName, kSubStorageMode, &storage);
        if (status == platform::STG_E_ACCESSDENIED && m_storage) {
            storage = m_storage; // the node's own storage, open in the file being saved
            own = true;
        } else if (m_strStorageName.empty()) {
            // A node that never had a sub-storage (no project storage when it was made) gets one now.
            std::string name;
            if (!CreateNumberedStorage(*root, &storage, &name, kSubStorageMode))
                throw CStorageStatusException(platform::STG_E_ACCESSDENIED);
            m_strStorageName = name;
            made = true;
        } else if (platform::StorageFailed(status)) {
            throw CStorageStatusException(status);
        } else {
            made = true;
        }
        // A storage made for a write that fails goes again, and the node keeps the name it had.
        auto unmake = [&] {
            if (!made)
                return;
            storage.reset();
            root->DestroyElement(m_strStorageName);
            m_strStorageName = previousName;
        };
        // The name is written once the storage is chosen: a node that had none is named now, and the
        // record names the storage that holds its data.
        ar << kRecordVersion << m_nKind << m_strStorageName;
        storage->SetClass(CInstrumentData::kClassId);
        m_pData->SetPendingArchive(&ar);
        platform::StorageStatus saved = platform::S_OK;
        try {
            saved = m_pData->Save(storage.get(), own);
        } catch (...) {
            m_pData->SetPendingArchive(nullptr);
            unmake();
            throw;
        }
        m_pData->SetPendingArchive(nullptr);
        platform::StorageStatus committed = platform::S_OK;
        if (!platform::StorageFailed(saved))
            committed = storage->Commit(platform::STGC_ONLYIFCURRENT);
        m_pData->SaveCompleted(nullptr);
        if (platform::StorageFailed(saved) || platform::StorageFailed(committed)) {
            unmake();
            // The container has said why its data could not be written; the save stops with it.
            if (std::exception_ptr failure =
                    platform::StorageFailed(saved) ? m_pData->TakeSaveFailure() : nullptr)
                std::rethrow_exception(failure);
            throw CStorageStatusException(platform::StorageFailed(saved) ? saved : committed);
        }
        // The node stays on the storage it came from until the file it was written in is saved (EndSave).
        if (!own)
            m_pSavedStorage.reset(new SavedStorage{storage, root->weak_from_this(), previousName, made});
        UpdateAllViews(nullptr, kHintSaved);
    };
    // Whatever keeps the measurement from the file stops the save before the file is replaced, and
    // the message names the measurement.
    try {
        write();
    } catch (const CMeasurementNotSaved& e) {
        if (!e.m_strMeasurement.empty())
            throw;
        throw CMeasurementNotSaved(GetName(), e.m_strReason);
    } catch (const CStorageStatusException& e) {
        throw CMeasurementNotSaved(GetName(), "its storage in the file could not be written (" +
                                                  DescribeStorageStatus(e.m_sc, true) + ")");
    } catch (const platform::UserException&) {
        throw;
    } catch (const std::exception& e) {
        throw CMeasurementNotSaved(GetName(), DescribeProjectFailure(e, true));
    }
}

// ---- tree node ----

void CInstrumentDoc::Properties()
{
    if (!GetMeasurementInfo())
        return;
    if (s_editProperties && s_editProperties(*this)) {
        SetModifiedFlag();
        UpdateAllViews(nullptr, 0);
    }
}

void CInstrumentDoc::EndSave(bool succeeded)
{
    std::unique_ptr<SavedStorage> saved = std::move(m_pSavedStorage);
    if (!saved)
        return;
    if (succeeded) {
        m_storage = std::move(saved->storage);
        m_pData->SaveCompleted(m_storage);
        return;
    }
    saved->storage.reset();
    if (saved->made)
        if (std::shared_ptr<platform::CompoundStorage> root = saved->root.lock())
            root->DestroyElement(m_strStorageName);
    m_strStorageName = saved->previousName;
}

void CInstrumentDoc::OnDelete()
{
    // The storage goes from the project once nothing holds it open.
    const std::string name = m_strStorageName;
    platform::CompoundStorage* root = FindProjectRootStorage();
    if (m_pData)
        m_pData->HandsOffStorage();
    m_storage.reset();
    CTreeItem::OnDelete(); // deletes this node
    if (root && !name.empty())
        root->DestroyElement(name);
}

void CInstrumentDoc::AddPrintItems(std::vector<CPrintItem*>& items)
{
    const int focus = s_focusedViewKind ? s_focusedViewKind(*this) : 0;
    const std::string name = GetName();
    CMeasurementInfo* header = GetMeasurementInfo();
    if (header && !header->GetPrintItem())
        items.push_back(new CPrintMeasurementInfoItem(name, this, header));
    if (!m_pData)
        return;
    const CParamDef any(0, 0, 0, 0, 1327, 327.0);
    auto add = [&](CPrintItem* item, int view) {
        if (focus != 0 && focus != view)
            item->SetSelected(false);
        items.push_back(item);
    };
    if (m_pData->FindParam(any, CParamDesc::pkHistory, CParamDesc::pskNumber))
        add(new CPrintHistoryItem(name + " " + LoadResourceString(IDS_PROFILE), this), 3);
    add(new CPrintTextItem(name + " " + LoadResourceString(IDS_TEXT), this), 4);
    // The tone text is offered only where a pane of the measurement has its table to print.
    CNumber* tone = nullptr;
    if (m_pData->GetTotalNumber(CParamDef(110), tone) && tone->m_value == 1.0 && HasToneTextTable(*this))
        add(new CPrintTextItem(name + " " + LoadResourceString(IDS_TONE_TEXT), this), 2);
    // A graph item is offered only where the measurement's frame has its pane: an item without its view
    // would print nothing (levels of single bands or percentiles show in no spectrum or statistics
    // graph).
    if (HasSpectrumPane(*m_pData))
        add(new CPrintSpectrumItem(name + " " + LoadResourceString(IDS_SPECTRUM), this), 1);
    if (HasStatisticsPane(*m_pData))
        add(new CPrintStatisticItem(name + " " + LoadResourceString(IDS_STATISTIC), this), 2);
}

// ---- marker menus ----

void CInstrumentDoc::AppendMarkerMenu(std::vector<CMenuItemEntry>& menu, bool noSound)
{
    if (!m_pData)
        return;
    bool unused = false;
    for (MarkerID type = midFirstUser; type <= midLastUser; ++type) {
        CMarkerList* list = nullptr;
        if (!m_pData->LookupMarkerList(type, list) || !list)
            continue;
        if (!list->IsInUse()) {
            unused = true;
            continue;
        }
        if (type == midSound) {
            if (!noSound)
                menu.push_back({list->GetSettings().GetName(), 33093});
        } else {
            menu.push_back({list->GetSettings().GetName(), 33080u + type});
        }
    }
    if (unused)
        menu.push_back({LoadResourceString(IDS_NEW_MARKER), ID_NEW_MARKER});
}

void CInstrumentDoc::AppendRangeMarkerMenu(std::vector<CMenuItemEntry>& menu, const CRange& range)
{
    if (!m_pData)
        return;
    for (MarkerID type = midFirstUser; type <= midLastUser; ++type) {
        CMarkerList* list = nullptr;
        if (m_pData->LookupMarkerList(type, list) && list && !list->IsEmpty() && RangesMeet(*list, range))
            menu.push_back({list->GetSettings().GetName(), 33091u + type});
    }
}

void CInstrumentDoc::AppendSoundMarkerMenu(std::vector<CMenuItemEntry>& menu, const CRange& range)
{
    if (!m_pData)
        return;
    CMarkerList* list = nullptr;
    if (m_pData->LookupMarkerList(midSound, list) && list && !list->IsEmpty() && RangesMeet(*list, range))
        menu.push_back({list->GetSettings().GetName(), 33104});
}

// ---- profile document ----

IMPLEMENT_ARCHIVE_SERIAL(CProfileDoc, CInstrumentDoc, platform::kVersionableSchema | CProfileDoc::kSchema)

CProfileDoc::CProfileDoc(std::int32_t kind, CTreeItem* parent, const std::string& name, unsigned imageId,
                         unsigned selImageId)
    : CInstrumentDoc(kind, parent, name, imageId, selImageId, nullptr, kInsertLast)
{
    m_nStateFlag = 1;
    m_range.SetBounds(-1, -1);
    InstallProfileCommands();
}

CProfileDoc::CProfileDoc(CTreeItem* parent, std::shared_ptr<platform::CompoundStorage> storage,
                         CInstrumentData* data, const std::string& name)
    : CInstrumentDoc(parent, std::move(storage), data, name)
{
    m_nStateFlag = 1;
    m_range.SetBounds(-1, -1);
    InstallProfileCommands();
}

CProfileDoc::CProfileDoc()
{
    m_nStateFlag = 1;
    m_range.SetBounds(-1, -1);
    InstallProfileCommands();
}

void CProfileDoc::InstallProfileCommands()
{
    static const platform::CommandTable table = [] {
        platform::CommandTable t(&InstrumentCommands());
        t.AddUpdate(ID_PROPERTIES, ID_PROPERTIES, [](platform::CommandTarget& target, platform::CmdUI& ui) {
            ui.Enable(static_cast<CProfileDoc&>(target).GetMeasurementInfo() != nullptr);
        });
        t.AddCommand(ID_RATING_TARGET_FIRST, ID_RATING_TARGET_LAST, [](platform::CommandTarget& target, unsigned id) {
            static_cast<CProfileDoc&>(target).OnRatingTarget(id);
        });
        return t;
    }();
    UseCommandTable(&table);
}

int BuildRatingTargets(CInstrumentDoc& doc, std::vector<CTreeItem*>& targets,
                       std::vector<CMenuItemEntry>& menu, bool mode)
{
    targets.clear();
    CTreeItem* top = doc.GetRoot();
    if (top) {
        CTreeItem::MatchKeyScope keyOnce(&doc);
        CTreeItem::Visit(
            top,
            [&](CTreeItem* node) {
                if (targets.size() >= kMaxRatingTargets)
                    return 1; // the command range is full
                const bool take =
                    mode ? node->MatchesNode(&doc, true) != 0
                         : node->AcceptsNode(&doc, 0, true) != 0 && node->MatchesNode(&doc, false) != 0;
                if (take)
                    targets.push_back(node);
                return 0;
            },
            1 | CTreeItem::kVisitStartFirst);
    }
    auto anchor = std::find_if(menu.begin(), menu.end(),
                               [](const CMenuItemEntry& e) { return e.command == ID_RATING_TARGET_ANCHOR; });
    std::vector<CMenuItemEntry> items;
    for (std::size_t i = 0; i < targets.size(); ++i)
        items.push_back({targets[i]->GetName(), ID_RATING_TARGET_FIRST + static_cast<unsigned>(i)});
    menu.insert(anchor, items.begin(), items.end());
    return static_cast<int>(targets.size());
}

namespace {
// The target list's popup for a tree context menu (mode 0).
void AppendInsertInto(CContextMenuEdit& edit, const std::vector<CMenuItemEntry>& popup)
{
    edit.popupText = LoadResourceString(IDS_INSERT_INTO);
    for (const CMenuItemEntry& e : popup)
        edit.popupItems.emplace_back(e.text, e.command);
}

// A rating-target command on the list of the menu just shown.
void RunRatingTarget(CInstrumentDoc& doc, const std::vector<CTreeItem*>& targets, std::int32_t& mode,
                     std::int32_t freqWeighting, const CRange* range, unsigned id)
{
    if (id < ID_RATING_TARGET_FIRST || id > ID_RATING_TARGET_LAST)
        return;
    const std::size_t i = id - ID_RATING_TARGET_FIRST;
    if (i >= targets.size())
        return;
    CTreeItem* node = targets[i];
    // Targets are not tracked: one that went since the menu was built is skipped (an insertion's
    // mode ends all the same).
    const bool live = CTreeItem::IsLiveNode(node);
    if (mode == 1) {
        if (auto* target = live ? dynamic_cast<CInstrumentDoc*>(node) : nullptr)
            doc.InsertReference(target, range, nullptr, freqWeighting, false);
        mode = 0;
        return;
    }
    if (live)
        node->DropNode(&doc, 1, false);
}
} // namespace

int CProfileDoc::BuildRatingTargetMenu(std::vector<CMenuItemEntry>& menu, const CRange* range, bool mode,
                                       std::int32_t freqWeighting)
{
    if (range)
        m_range.SetBounds(range->start, range->end);
    m_nTargetMode = mode ? 1 : 0;
    if (mode)
        m_nFreqWeighting = freqWeighting;
    return BuildRatingTargets(*this, m_targets, menu, mode);
}

void CProfileDoc::OnRatingTarget(unsigned id)
{
    RunRatingTarget(*this, m_targets, m_nTargetMode, m_nFreqWeighting, &m_range, id);
}

void CProfileDoc::EditContextMenu(CContextMenuEdit& edit)
{
    std::vector<CMenuItemEntry> popup;
    CRange whole;
    std::int32_t first = -1, last = -1;
    if (GetInstrumentData() && GetInstrumentData()->GetIndexRange(first, last))
        whole.SetBounds(first, last);
    else
        whole.SetBounds(-1, -1);
    if (BuildRatingTargetMenu(popup, &whole, false, 0) > 0)
        AppendInsertInto(edit, popup);
}

void CProfileDoc::Serialize(platform::Archive& ar)
{
    if (ar.IsLoading()) {
        // Objects stored under the first schemas hold the flat record; every later one the versioned
        // record, which says itself what it holds.
        if (ar.GetObjectSchema() < 2) {
            SerializeFlat(ar);
            return;
        }
    }
    CInstrumentDoc::Serialize(ar);
}

int CProfileDoc::GetContextMenu(unsigned* menuId)
{
    // No node accepts a measurement in the tree's own menu, so "Insert into" never has items there.
    if (menuId)
        *menuId = IDR_INSTRUMENT;
    return 1;
}

int CProfileDoc::CanDrag()
{
    std::int32_t first = -1, last = -1;
    if (GetInstrumentData() && GetInstrumentData()->GetIndexRange(first, last))
        m_range.SetBounds(first, last);
    return 1;
}

void CProfileDoc::SetRange(std::int32_t start, std::int32_t end)
{
    m_range.SetBounds(start, end);
}

// ---- total document ----

IMPLEMENT_ARCHIVE_SERIAL(CTotalDoc, CInstrumentDoc, platform::kVersionableSchema | CTotalDoc::kSchema)

CTotalDoc::CTotalDoc(std::int32_t kind, CTreeItem* parent, const std::string& name)
    : CInstrumentDoc(kind, parent, name, kImage, kImage, nullptr, kInsertLast)
{
    InstallTotalCommands();
}

CTotalDoc::CTotalDoc(CTreeItem* parent, std::shared_ptr<platform::CompoundStorage> storage,
                     CInstrumentData* data, const std::string& name)
    : CInstrumentDoc(parent, std::move(storage), data, name)
{
    InstallTotalCommands();
}

CTotalDoc::CTotalDoc()
{
    InstallTotalCommands();
}

void CTotalDoc::InstallTotalCommands()
{
    static const platform::CommandTable table = [] {
        platform::CommandTable t(&InstrumentCommands());
        t.AddCommand(ID_RATING_TARGET_FIRST, ID_RATING_TARGET_LAST, [](platform::CommandTarget& target, unsigned id) {
            static_cast<CTotalDoc&>(target).OnRatingTarget(id);
        });
        return t;
    }();
    UseCommandTable(&table);
}

int CTotalDoc::BuildRatingTargetMenu(std::vector<CMenuItemEntry>& menu, bool mode, std::int32_t freqWeighting)
{
    m_nTargetMode = mode ? 1 : 0;
    if (mode)
        m_nFreqWeighting = freqWeighting;
    return BuildRatingTargets(*this, m_targets, menu, mode);
}

void CTotalDoc::OnRatingTarget(unsigned id)
{
    RunRatingTarget(*this, m_targets, m_nTargetMode, m_nFreqWeighting, nullptr, id);
}

void CTotalDoc::EditContextMenu(CContextMenuEdit& edit)
{
    // Without a header the separator (7) and "&Properties" (8) go.
    if (!GetMeasurementInfo())
        edit.removeAt = {8, 7};
    std::vector<CMenuItemEntry> popup;
    if (BuildRatingTargetMenu(popup, false, 0) > 0)
        AppendInsertInto(edit, popup);
}

void CTotalDoc::Serialize(platform::Archive& ar)
{
    if (ar.IsLoading()) {
        // Objects stored under the first schemas hold the flat record; every later one the versioned
        // record, which says itself what it holds.
        if (ar.GetObjectSchema() < 2) {
            SerializeFlat(ar);
            return;
        }
    }
    CInstrumentDoc::Serialize(ar);
}

int CTotalDoc::GetContextMenu(unsigned* menuId)
{
    if (menuId)
        *menuId = IDR_INSTRUMENT;
    return 1;
}
