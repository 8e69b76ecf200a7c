/*
 * Keeps the parameters of one measurement with its markers, index range and measurement header,
 * and moves them to and from archives, compound storages and plain bytes. Load and Save find or
 * make the general stream, then run Serialize, whose body is shared by reading and writing; while
 * it runs, a process-wide time stamp offset is set and afterwards put back. The typed getters all
 * end in one pattern search of the list, while adding uses an exact search, so that the same
 * definition, kind and sub-kind are not listed twice. Setting or removing data discards the
 * results that function parameters hold. The time axis is worked out from a history of time stamps
 * if there is one, otherwise from a start time and a log rate.
 */
#include "project/instrument_data.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <unistd.h>
#include <unordered_set>

#include "app/main_app.h"
#include "platform/compound_file.h"
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "platform/prompts.h"
#include "project/main_doc.h"
#include "project/measurement_info.h"
#include "project/measurement_info_hold.h"
#include "project/project_file_errors.h"
#include "values/direction_number.h"
#include "values/date_time.h"
#include "values/function.h"
#include "values/number.h"
#include "values/spectrum.h"
#include "values/statistic.h"
#include "values/text.h"
#include "values/zr_time.h"
#include "values/zr_time_span.h"

IMPLEMENT_ARCHIVE_SERIAL(CInstrumentData, platform::ArchiveObject,
                         platform::kVersionableSchema | CInstrumentData::kSchema)

const platform::ClassId CInstrumentData::kClassId{
    0x6B1E3A52, 0x2D47, 0x4C1F, {0x9A, 0x0E, 0x51, 0x7C, 0x33, 0xD2, 0x84, 0x16}};

namespace {

// Structured storage wants the elements inside a compound file opened for exclusive sharing, so
// that flag goes with each mode built here.
constexpr std::uint32_t kStreamMode = platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;

// The measurement's time zone applies to every time stamp archived inside the container.
class ContainerOffsetScope {
public:
    // The container's time zone must be set before this runs, because the offset is worked out
    // from it here. A container without a zone leaves the offset in force as it was.
    explicit ContainerOffsetScope(const CInstrumentData& data) : m_saved(CZRTime::GetArchiveTimeOffset())
    {
        std::int32_t offset;
        if (data.GetArchiveTimeOffset(offset))
            CZRTime::SetArchiveTimeOffset(offset);
    }
    // Runs on an exception too, so a failed read or write does not leave this container's offset
    // behind for other archives.
    ~ContainerOffsetScope() { CZRTime::SetArchiveTimeOffset(m_saved); }
    // A copy would put the saved offset back a second time, at the end of its own life.
    ContainerOffsetScope(const ContainerOffsetScope&) = delete;
    ContainerOffsetScope& operator=(const ContainerOffsetScope&) = delete;

private:
    std::int32_t m_saved;
};

// A compound-file stream handed out as a byte stream of its own.
class SharedStreamView : public platform::ByteStream {
public:
    // The view shares ownership, so the compound stream stays open as long as the view lives,
    // whatever becomes of the caller's pointer.
    explicit SharedStreamView(std::shared_ptr<platform::CompoundStream> stream) : m_stream(std::move(stream))
    {
    }
    std::size_t Read(void* buffer, std::size_t size) override { return m_stream->Read(buffer, size); }
    void Write(const void* data, std::size_t size) override { m_stream->Write(data, size); }
    std::uint64_t GetPosition() const override { return m_stream->GetPosition(); }
    std::uint64_t GetLength() const override { return m_stream->GetLength(); }
    void Seek(std::uint64_t position) override { m_stream->Seek(position); }
    void SetLength(std::uint64_t length) override { m_stream->SetLength(length); }
    void Flush() override { m_stream->Flush(); }

private:
    std::shared_ptr<platform::CompoundStream> m_stream;
};

// The parameter streams of histories of older files, in the measurement's sub-storage.
class SubStorageStreams : public CParamStorage {
public:
    explicit SubStorageStreams(std::shared_ptr<platform::CompoundStorage> storage)
        : m_storage(std::move(storage))
    {
    }
    // Returns null when there is no storage or the stream cannot be had, so callers must check. A
    // stream that is not there is created for writing only; reading a name that does not exist
    // changes nothing in the storage.
    std::unique_ptr<platform::ByteStream> OpenStream(const std::string& name, bool forWriting) override
    {
        if (!m_storage)
            return nullptr;
        std::shared_ptr<platform::CompoundStream> stream;
        const std::uint32_t mode =
            (forWriting ? platform::STGM_READWRITE : platform::STGM_READ) | platform::STGM_SHARE_EXCLUSIVE;
        platform::StorageStatus status = m_storage->OpenStream(name, mode, &stream);
        if (platform::StorageFailed(status) && forWriting)
            status = m_storage->CreateStream(name, mode | platform::STGM_CREATE, &stream);
        if (platform::StorageFailed(status) || !stream)
            return nullptr;
        return std::make_unique<SharedStreamView>(std::move(stream));
    }

private:
    std::shared_ptr<platform::CompoundStorage> m_storage;
};

// Gives null both for a null object and for one of another class, so callers need a single test.
template <class T> T* As(platform::ArchiveObject* object)
{
    return object ? dynamic_cast<T*>(object) : nullptr;
}

// The seconds are widened before the multiplication: 2,000,000,000 seconds are 2,000,000,000,000
// milliseconds, far beyond 32 bits.
std::int64_t Milliseconds(const CZRTime& time)
{
    return std::int64_t(time.GetTime()) * 1000 + time.GetMilliseconds();
}

} // namespace

// ---- construction ----

CInstrumentData::CInstrumentData() : CInstrumentData(0) {}

// A new container takes the local zone, so its archive offset comes out as 0 until a load brings
// another zone.
CInstrumentData::CInstrumentData(std::int32_t dataKind)
    : m_nTimeZone(CMainDoc::LocalTimeZoneOffset()), m_nDataKind(dataKind)
{
}

// The parameters go before the container's reference to the block, since totals are made from that
// block. The stream is closed before the storage it lies in.
CInstrumentData::~CInstrumentData()
{
    ClearParams();
    if (m_pBlock)
        m_pBlock->Release();
    SetMeasurementInfo(nullptr);
    m_stream.reset();
    m_storage.reset();
}

std::int32_t CInstrumentData::ExternalAddRef()
{
    return ++m_nReferences;
}

// Deletes the object when the last reference goes, so it must live on the heap and must not be
// touched after a result of 0 or less. The count is copied first because the member no longer
// exists after the delete.
std::int32_t CInstrumentData::ExternalRelease()
{
    const std::int32_t count = --m_nReferences;
    if (count <= 0)
        delete this;
    return count;
}

// The derived work is dropped before the parameters. The bits in m_listedIds stay set, which costs
// FindExact at most a needless search.
void CInstrumentData::ClearParams()
{
    m_pDerivedWork.reset();
    // Dependants first would not matter: parameters do not own their sources.
    m_params.clear();
}

// The new header gets its reference before the old one loses its own; otherwise setting the same
// header again could destroy it in between. Null just lets go of the present header.
bool CInstrumentData::SetMeasurementInfo(CMeasurementInfo* header)
{
    if (header)
        header->ExternalAddRef();
    if (m_pMeasurementInfo)
        m_pMeasurementInfo->ExternalRelease();
    m_pMeasurementInfo = header;
    // The header fills in the data kind only while it is still 0; a kind given at construction or
    // read from the archive stays.
    if (header && m_nDataKind == 0)
        m_nDataKind = header->InstrumentCode;
    return true;
}

// ---- archive forms ----

void CInstrumentData::Serialize(platform::Archive& ar)
{
    // Storing writes the current version whatever version was loaded, so an older container is
    // brought up to date by its next save.
    if (ar.IsStoring()) {
        m_nVersion = kVersion;
        ar << kVersion << m_nTimeZone;
        SerializeBody(ar, kVersion);
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    // Checked before any member changes, so an unknown version leaves the container as it was.
    if (version < 1 || version > kVersion)
        throw platform::ArchiveException(platform::ArchiveException::badSchema);
    // Versions 1 and 2 carry no zone. They keep the "no zone" mark, and with it SerializeBody
    // reads their time stamps under the offset already in force.
    std::int32_t zone = kNoTimeZone;
    if (version >= 3)
        ar >> zone;
    m_nVersion = version;
    m_nTimeZone = zone;
    SerializeBody(ar, version);
}

// Handles both directions, and the order of the fields is the file format: writing and reading
// must be changed together. A new field needs a higher version and a test for it on the reading
// side, as the header has from version 2 and the stream counter from version 4.
void CInstrumentData::SerializeBody(platform::Archive& ar, std::int32_t version)
{
    // Must come after Serialize has set the time zone and before the first parameter or marker,
    // whose time stamps depend on it.
    ContainerOffsetScope offset(*this);
    if (ar.IsStoring()) {
        // Entered in the archive's object map before the parameters, at the same point as on
        // reading, so that object numbers agree on both sides.
        ar.MapObject(this);
        ar.WriteCount(static_cast<std::uint32_t>(m_params.size()));
        for (auto& param : m_params)
            ar.WriteObject(param.get());
        m_markers.Serialize(ar);
        ar << m_nFirstIndex << m_nLastIndex << m_strSubStorageName << m_nDataKind;
        ar.WriteObject(m_pMeasurementInfo);
        ar << m_nStreamCounter;
        return;
    }
    try {
        ar.MapObject(this);
        ReadParamList(ar);
        m_markers.Serialize(ar);
        ar >> m_nFirstIndex >> m_nLastIndex >> m_strSubStorageName >> m_nDataKind;
        // Drops a header from before the load, so that version 1, which stores none, ends without
        // one. The data kind has been read by now, so the stored header can replace only a 0.
        SetMeasurementInfo(nullptr);
        if (version >= 2) {
            CMeasurementInfo* header = nullptr;
            ar >> header;
            SetMeasurementInfo(header);
        }
        // Older versions store no counter and start again from 0, even if the container held
        // another value before.
        m_nStreamCounter = 0;
        if (version >= 4)
            ar >> m_nStreamCounter;
    } catch (...) {
        // ReadParamList cleans up after its own failures; this covers a failure in the fields
        // after it, when the list is already filled.
        ClearParams();
        throw;
    }
    // Has to wait until the body is read, because the name of the sub-storage is part of it.
    if (version == 1)
        OpenOldSubStorage();
}

// Reads a form without version number, zone, data kind or header. It is treated as version 1, and
// its sub-storage is opened once the time offset has been put back.
void CInstrumentData::LoadFlat(platform::Archive& ar)
{
    m_nVersion = 1;
    {
        ContainerOffsetScope offset(*this);
        try {
            ar.MapObject(this);
            ReadParamList(ar);
            m_markers.Serialize(ar);
            ar >> m_nFirstIndex >> m_nLastIndex >> m_strSubStorageName;
        } catch (...) {
            ClearParams();
            throw;
        }
    }
    OpenOldSubStorage();
}

// Replaces the list by what the archive holds, or throws and leaves it empty. Entries created
// during the read report themselves through a static pointer to a local vector, which lets the
// method tell which objects are new and which belong to nobody.
void CInstrumentData::ReadParamList(platform::Archive& ar)
{
    ClearParams();
    const std::uint32_t count = ar.ReadCount();
    // Refuses a count the archive cannot hold before the loop starts to rely on it.
    ar.CheckCount(count, 2); // every entry is at least an object tag
    // Every entry this read makes: those the list does not name (sources never listed, entries of a
    // failed read that the archive kept) belong to nobody and go with the read.
    std::vector<CParamDesc*> created;
    // The previous vector is put back on both ways out, so a read nested in another does not cut
    // off the outer one, and the static never points to a dead local.
    std::vector<CParamDesc*>* const previous = CParamDesc::s_pCreatedByName;
    CParamDesc::s_pCreatedByName = &created;
    std::unordered_set<const CParamDesc*> listed;
    auto dropUnlisted = [&] {
        // The listed entries go with the list, and whatever they own with them; each entry deleted
        // leaves `created`, so that what remains belongs to nobody and is deleted once.
        ClearParams();
        while (!created.empty()) {
            CParamDesc* p = created.back();
            created.pop_back();
            delete p;
        }
        CParamDesc::s_pCreatedByName = previous;
    };
    try {
        for (std::uint32_t i = 0; i < count; ++i) {
            platform::ArchiveObject* object =
                ar.ReadObject(ARCHIVE_CLASS(CParamDesc), platform::Archive::FailedRead::discard);
            // An entry that is null or was discarded is skipped, so the list can end shorter than
            // the count: 3 stored with 1 discarded gives 2.
            if (!object)
                continue;
            auto* param = static_cast<CParamDesc*>(object);
            // An entry of this list must be new here, and listed once.
            if (listed.count(param) || std::find(created.begin(), created.end(), param) == created.end())
                throw platform::ArchiveException(platform::ArchiveException::badIndex);
            // Noted before the list takes ownership. Until then the entry is owned by nobody but
            // still stands in `created`, so an exception at this point does not leak it.
            listed.insert(param);
            m_params.emplace_back(param);
            NoteListed(*param);
        }
        // Two conditions: each object created is also listed, and each source of a listed
        // parameter is listed too. With 5 created and 4 listed the read is refused. This matters
        // because parameters do not own their sources, and one outside the list would leave a
        // dangling pointer.
        bool complete = created.size() == listed.size();
        for (auto& p : m_params)
            for (const CParamDesc* source : {p->GetSource(), p->GetSecondSource()})
                complete = complete && (!source || listed.count(source));
        if (!complete)
            throw platform::ArchiveException(platform::ArchiveException::badIndex);
    } catch (...) {
        dropUnlisted();
        throw;
    }
    // From here the entries belong to the list alone. The owner is set only now, after the whole
    // read has proved valid.
    CParamDesc::s_pCreatedByName = previous;
    for (auto& param : m_params)
        param->SetOwner(this);
}

// Attaches the project's sub-storage to a container read in the oldest form. Without an open
// project it returns at once and the parameters get no storage from here.
void CInstrumentData::OpenOldSubStorage()
{
    platform::CompoundStorage* root = FindProjectRootStorage();
    if (!root)
        return;
    std::shared_ptr<platform::CompoundStorage> storage;
    // Starts as a failure, so that an empty name goes straight to creating a new sub-storage.
    platform::StorageStatus status = platform::STG_E_FILENOTFOUND;
    if (!m_strSubStorageName.empty())
        status = root->OpenStorage(m_strSubStorageName, kStreamMode, &storage);
    if (platform::StorageFailed(status)) {
        storage.reset();
        std::string name;
        if (!CreateNumberedStorage(*root, &storage, &name, kStreamMode | platform::STGM_TRANSACTED))
            return;
        // The new name is kept, since the next save writes it and the one that was read led to
        // nothing.
        m_strSubStorageName = name;
    }
    InitNew(storage);
    GiveStorageToParams();
}

void CInstrumentData::GiveStorageToParams()
{
    // One adapter serves all parameters that have a stream name, and it is made when the first of
    // them turns up. A container without such parameters makes none.
    std::shared_ptr<CParamStorage> streams;
    for (auto& param : m_params) {
        if (param->GetStreamName().empty())
            continue;
        if (!streams)
            streams = std::make_shared<SubStorageStreams>(m_storage);
        param->SetStorage(streams);
    }
}

// ---- storage protocol ----

platform::StorageStatus CInstrumentData::InitNew(std::shared_ptr<platform::CompoundStorage> storage)
{
    // The old stream goes before the storage it belongs to is replaced. A null storage is accepted
    // here and leaves the container without either, while Load treats it as a failure.
    m_stream.reset();
    m_storage = std::move(storage);
    if (!m_storage)
        return platform::S_OK;
    return m_storage->CreateStream(kGeneralStream, kStreamMode | platform::STGM_CREATE, &m_stream);
}

// Reads from the pending archive if one was set, otherwise from the general stream, which must
// open in both cases. Exceptions of the standard family do not leave this method: they end in an
// empty list and kEFail.
platform::StorageStatus CInstrumentData::Load(std::shared_ptr<platform::CompoundStorage> storage)
{
    m_stream.reset();
    m_storage = std::move(storage);
    // Taken and cleared at once, so a pending archive serves one call only, even if that call
    // fails early.
    platform::Archive* pending = m_pPendingArchive;
    m_pPendingArchive = nullptr;
    if (!m_storage)
        return kEFail;
    platform::StorageStatus status = m_storage->OpenStream(kGeneralStream, kStreamMode, &m_stream);
    // Read-only is tried only when the storage itself was not opened for writing. With a writable
    // storage, a denied access is a real failure and is returned.
    if (status == platform::STG_E_ACCESSDENIED && !(m_storage->Mode() & platform::STGM_READWRITE))
        status = m_storage->OpenStream(kGeneralStream, platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE,
                                       &m_stream);
    if (platform::StorageFailed(status)) {
        m_stream.reset();
        return status;
    }
    try {
        if (pending) {
            Serialize(*pending);
        } else {
            m_stream->Seek(0);
            CMeasurementInfoHold hold;
            platform::Archive ar(*m_stream, platform::Archive::load);
            Serialize(ar);
        }
    } catch (const std::exception&) {
        ClearParams();
        return kEFail;
    }
    GiveStorageToParams();
    return platform::S_OK;
}

// Writes to the container's own stream for sameAsLoad, to a new general stream in the given
// storage otherwise, or to the pending archive if one was set. It does not switch the container to
// the given storage; SaveCompleted does that.
platform::StorageStatus CInstrumentData::Save(platform::CompoundStorage* storage, bool sameAsLoad)
{
    platform::Archive* pending = m_pPendingArchive;
    m_pPendingArchive = nullptr;
    std::shared_ptr<platform::CompoundStream> stream;
    if (sameAsLoad) {
        if (!m_stream && m_storage)
            m_storage->CreateStream(kGeneralStream, kStreamMode | platform::STGM_CREATE, &m_stream);
        stream = m_stream;
    } else if (storage) {
        platform::StorageStatus status =
            storage->CreateStream(kGeneralStream, kStreamMode | platform::STGM_CREATE, &stream);
        if (platform::StorageFailed(status))
            return status;
    }
    m_saveFailure = nullptr;
    try {
        if (pending) {
            Serialize(*pending);
            return platform::S_OK;
        }
        if (!stream)
            return platform::STG_E_INVALIDPOINTER;
        stream->Seek(0);
        // Cuts off the old content first, as a shorter new one would otherwise be followed by the
        // rest of the old.
        stream->SetLength(0);
        platform::Archive ar(*stream, platform::Archive::store);
        Serialize(ar);
        // Flushed inside the try block, so that an error in writing the last buffered bytes is
        // reported like the others.
        ar.Flush();
    } catch (const platform::UserException&) {
        // This handler stands before the general one, so that a cancelled save shows no message
        // box.
        m_saveFailure = std::current_exception(); // cancelled: nothing to say
        return kEFail;
    } catch (const std::exception& e) {
        // Kept for the caller whose own write stops with it (the project's save names the file).
        m_saveFailure = std::current_exception();
        platform::CurrentPrompts().MessageBox(
            "The measurement could not be written: " + DescribeProjectFailure(e, true) + ".", {},
            platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return kEFail;
    }
    return platform::S_OK;
}

platform::StorageStatus CInstrumentData::SaveCompleted(std::shared_ptr<platform::CompoundStorage> storage)
{
    // Null means the save went elsewhere, as in RenderInto; the container stays with the stream
    // and storage it has.
    if (!storage)
        return platform::S_OK;
    m_stream.reset();
    m_storage = std::move(storage);
    m_storage->CreateStream(kGeneralStream, kStreamMode | platform::STGM_CREATE, &m_stream);
    GiveStorageToParams();
    return platform::S_OK;
}

// The parameters let go first, then the stream and the storage, so that nothing in the container
// keeps the file open.
platform::StorageStatus CInstrumentData::HandsOffStorage()
{
    for (auto& param : m_params)
        param->ReleaseStorage();
    m_stream.reset();
    m_storage.reset();
    return platform::S_OK;
}

// ---- clipboard ----

platform::StorageStatus CInstrumentData::RenderInto(platform::CompoundStorage& storage)
{
    platform::StorageStatus status = storage.SetClass(kClassId);
    if (platform::StorageFailed(status))
        return status;
    // A pending archive would take the content in place of the given storage, so it is cleared
    // before Save.
    m_pPendingArchive = nullptr;
    status = Save(&storage, false);
    SaveCompleted(nullptr);
    return status;
}

// Renders through a temporary compound file and returns its bytes. An empty result means failure,
// with the reason in `why` unless that is null; the temporary file is removed on success and on
// failure.
std::vector<std::uint8_t> CInstrumentData::RenderToBytes(std::string* why)
{
    static std::atomic<unsigned> serial{0};
    std::filesystem::path path;
    std::vector<std::uint8_t> bytes;
    auto fail = [&](const std::string& reason) {
        if (why)
            *why = reason;
        return std::vector<std::uint8_t>();
    };
    auto statusText = [](platform::StorageStatus status) {
        // Compared as unsigned, so that codes with the top bit set match the hexadecimal labels.
        switch (static_cast<std::uint32_t>(status)) {
        case 0x80030070: // medium full
            return std::string("the disk is full");
        case 0x80030005:
            return std::string("access was denied");
        case 0x80030008:
            return std::string("there is not enough memory");
        default: {
            // A code without a name of its own (a failed save, which has been reported) is given as a number.
            const char* name = platform::StorageStatusName(status);
            char number[16];
            std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(status));
            return std::string("the file could not be written (") + (name ? name : number) + ")";
        }
        }
    };
    {
        // A new file of its own: a name that is taken (a link included) moves on to the next.
        std::shared_ptr<platform::CompoundStorage> root;
        platform::StorageStatus status = platform::STG_E_FILEALREADYEXISTS;
        // Only a taken name leads to another try, up to 100 times. Success or another error ends
        // the loop, and the serial number makes each name differ from the last, as in
        // "render-4711-1" and "render-4711-2".
        for (int attempt = 0; attempt < 100 && status == platform::STG_E_FILEALREADYEXISTS; ++attempt) {
            path = platform::ProcessTempFolder() /
                   ("render-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
            status = platform::CreateCompoundFile(
                path.string(), platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE, &root);
        }
        if (platform::StorageFailed(status)) {
            // What the attempt made of it goes; a name that was taken was never ours.
            if (status != platform::STG_E_FILEALREADYEXISTS)
                platform::RemoveInTempFolder(path);
            return fail(statusText(status));
        }
        // The bytes are complete on disk only after the commit. On success the root goes out of
        // scope at the end of this block, which closes the file before it is read below.
        status = RenderInto(*root);
        if (platform::StorageSucceeded(status))
            status = root->Commit();
        if (platform::StorageFailed(status)) {
            // The file is closed before it is removed.
            root.reset();
            platform::RemoveInTempFolder(path);
            return fail(statusText(status));
        }
    }
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const bool read = !in.bad();
    in.close();
    platform::RemoveInTempFolder(path);
    // No bytes counts as an error too, since an empty vector is how the caller recognises failure.
    if (!read || bytes.empty())
        return fail("the temporary file could not be read back");
    return bytes;
}

// ---- search ----

CParamDesc* CInstrumentData::FindParam(const CParamDef& def, std::int32_t kind, std::int32_t subKind) const
{
    // A throwaway parameter without owner carries the search values, and Matches decides what
    // fits. The first fit in list order wins, so the order of adding can matter. FindExact, in
    // contrast, asks for equal definitions.
    CParamDesc pattern(def, kind, subKind, nullptr);
    for (auto& param : m_params)
        if (param->Matches(pattern))
            return param.get();
    return nullptr;
}

// Appends to the list without clearing it and returns how many it added, not the list's size.
// Parameters whose percentile is -1.0 are left out, although FindParam would return them.
std::int32_t CInstrumentData::FindParams(const CParamDef& def, std::int32_t kind, std::int32_t subKind,
                                         std::vector<CParamDesc*>& list) const
{
    CParamDesc pattern(def, kind, subKind, nullptr);
    std::int32_t found = 0;
    for (auto& param : m_params)
        if (param->Matches(pattern) && param->GetDef().Percentile != -1.0) {
            list.push_back(param.get());
            ++found;
        }
    return found;
}

bool CInstrumentData::ContainsProfile() const
{
    return FindParam(CParamDef(0, 0, 0, 2, -327, -327.0, -327.0), CParamDesc::pkHistory, 0) != nullptr;
}

CParamDesc* CInstrumentData::FindExact(const CParamDef& def, std::int32_t kind, std::int32_t subKind) const
{
    // A clear bit proves that the quantity was never listed and saves the search. A set bit proves
    // nothing, as removal does not clear it, so the loop still has to look. This holds only if
    // each new entry goes through NoteListed.
    if (!(m_listedIds & IdBit(def.ParamID)))
        return nullptr; // no parameter of this quantity was ever listed
    // The quantity first: the parameters of one measurement mostly differ in it.
    for (auto& param : m_params)
        if (param->GetDef().ParamID == def.ParamID && param->GetKind() == kind &&
            param->GetSubKind() == subKind && param->GetDef() == def)
            return param.get();
    return nullptr;
}

// ---- getters ----

CParamDesc* CInstrumentData::GetData(const CParamDef& def, std::int32_t kind, std::int32_t subKind,
                                     const CMarkerList* ranges, platform::ArchiveObject*& value) const
{
    // The caller's `value` is written only when both the parameter and its data are found, so it
    // must be initialised by the caller or used only after a non-null result.
    CParamDesc* param = FindParam(def, kind, subKind);
    if (!param)
        return nullptr;
    platform::ArchiveObject* data = param->GetData(ranges, &def);
    if (!data)
        return nullptr;
    value = data;
    return param;
}

namespace {
// Adds a class check to GetData: data of another class than T counts as not found, and `out` keeps
// its old value.
template <class T>
CParamDesc* TypedGet(const CInstrumentData& data, const CParamDef& def, std::int32_t kind,
                     std::int32_t subKind, const CMarkerList* ranges, T*& out)
{
    platform::ArchiveObject* value = nullptr;
    CParamDesc* param = data.GetData(def, kind, subKind, ranges, value);
    T* typed = As<T>(value);
    if (!param || !typed)
        return nullptr;
    out = typed;
    return param;
}
} // namespace

CParamDesc* CInstrumentData::GetTotalNumber(const CParamDef& def, CNumber*& value,
                                            const CMarkerList* ranges) const
{
    return TypedGet(*this, def, CParamDesc::pkTotal, CParamDesc::pskNumber, ranges, value);
}

CParamDesc* CInstrumentData::GetTotalDateTime(const CParamDef& def, CDateTime*& value,
                                              const CMarkerList* ranges) const
{
    return TypedGet(*this, def, CParamDesc::pkTotal, CParamDesc::pskDateTime, ranges, value);
}

CParamDesc* CInstrumentData::GetTotalText(const CParamDef& def, CText*& value,
                                          const CMarkerList* ranges) const
{
    return TypedGet(*this, def, CParamDesc::pkTotal, CParamDesc::pskText, ranges, value);
}

CParamDesc* CInstrumentData::GetTotalStatistic(const CParamDef& def, CStatistic*& value,
                                               const CMarkerList* ranges) const
{
    return TypedGet(*this, def, CParamDesc::pkTotal, CParamDesc::pskStatistic, ranges, value);
}

CParamDesc* CInstrumentData::GetTotalSpectrum(const CParamDef& def, CSpectrum*& value,
                                              const CMarkerList* ranges) const
{
    return TypedGet(*this, def, CParamDesc::pkTotal, CParamDesc::pskSpectrum, ranges, value);
}

CParamDesc* CInstrumentData::GetTotalDirection(const CParamDef& def, CDirectionNumber*& value,
                                               const CMarkerList* ranges) const
{
    return TypedGet(*this, def, CParamDesc::pkTotal, CParamDesc::pskDirectionNumber, ranges, value);
}

CParamDesc* CInstrumentData::GetHistoryNumber(const CParamDef& def, CHistory<CNumber>*& value) const
{
    return TypedGet(*this, def, CParamDesc::pkHistory, CParamDesc::pskNumber, nullptr, value);
}

CParamDesc* CInstrumentData::GetHistoryDateTime(const CParamDef& def, CHistory<CDateTime>*& value) const
{
    return TypedGet(*this, def, CParamDesc::pkHistory, CParamDesc::pskDateTime, nullptr, value);
}

CParamDesc* CInstrumentData::GetHistoryStatistic(const CParamDef& def, CHistory<CStatistic>*& value) const
{
    return TypedGet(*this, def, CParamDesc::pkHistory, CParamDesc::pskStatistic, nullptr, value);
}

CParamDesc* CInstrumentData::GetHistorySpectrum(const CParamDef& def, platform::ArchiveObject*& value) const
{
    return GetData(def, CParamDesc::pkHistory, CParamDesc::pskSpectrum, nullptr, value);
}

// ---- adding and setting ----

CParamDesc* CInstrumentData::AddParam(const CParamDef& def, std::int32_t kind, std::int32_t subKind)
{
    // A parameter that exists is returned as it is, and the container is not marked modified.
    // AddData, by contrast, refuses a duplicate with null.
    if (CParamDesc* existing = FindExact(def, kind, subKind))
        return existing;
    m_params.push_back(std::make_unique<CParamDesc>(def, kind, subKind, this));
    NoteListed(*m_params.back());
    m_bModified = 1;
    return m_params.back().get();
}

CParamDesc* CInstrumentData::AddFunctionParam(const CParamDef& def, std::int32_t kind, std::int32_t subKind,
                                              CFunction& prototype, CParamDesc* source, CParamDesc* second)
{
    // For a duplicate the prototype and the sources passed in are ignored; the existing function
    // parameter keeps its own.
    if (CParamDesc* existing = FindExact(def, kind, subKind))
        return existing;
    m_params.push_back(std::make_unique<CParamDesc>(def, kind, subKind, this, prototype, source, second));
    NoteListed(*m_params.back());
    m_bModified = 1;
    return m_params.back().get();
}

CParamDesc* CInstrumentData::AddData(const CParamDef& def, std::int32_t kind, std::int32_t subKind,
                                     std::unique_ptr<platform::ArchiveObject> value)
{
    if (!value || FindExact(def, kind, subKind))
        return nullptr; // the offered object goes
    auto param = std::make_unique<CParamDesc>(def, kind, subKind, nullptr);
    param->SetOwner(this);
    // Filled before it is listed, so an exception here leaves the list and the modified flag
    // untouched.
    param->SetData(std::move(value));
    m_params.push_back(std::move(param));
    NoteListed(*m_params.back());
    m_bModified = 1;
    return m_params.back().get();
}

namespace {
// Totals of numbers and times take the room of the larger of their values in a block, texts more.
constexpr std::size_t kSmallValue = std::max(sizeof(CNumber), sizeof(CDateTime));
} // namespace

// Prepares for `count` further parameters, of which `texts` are texts. For 10 and 3, the block has
// room for 7 small values and 3 texts.
void CInstrumentData::ReserveParams(std::size_t count, std::size_t texts)
{
    m_params.reserve(m_params.size() + count);
    if (m_pBlock)
        m_pBlock->Release();
    // Without this limit the unsigned subtraction below would wrap round: for count 2 and texts 5,
    // texts becomes 2 and the small values 0.
    texts = std::min(texts, count);
    m_pBlock = CParamBlock::Make((count - texts) * CParamDesc::BlockRoom(kSmallValue) +
                                 texts * CParamDesc::BlockRoom(sizeof(CText)));
}

// The in-place twin of AddData for totals: the parameter is made with the block of ReserveParams,
// and its value of class T is built from `value` directly. A duplicate gives null.
template <class T, class V>
CParamDesc* CInstrumentData::AddTotalValue(const CParamDef& def, std::int32_t subKind, V&& value)
{
    if (FindExact(def, CParamDesc::pkTotal, subKind))
        return nullptr;
    std::unique_ptr<CParamDesc> param = CParamDesc::MakeTotal(m_pBlock, def, subKind);
    param->SetOwner(this);
    param->EmplaceData<T>(std::forward<V>(value));
    m_params.push_back(std::move(param));
    NoteListed(*m_params.back());
    m_bModified = 1;
    return m_params.back().get();
}

CParamDesc* CInstrumentData::AddTotalNumber(const CParamDef& def, double value)
{
    return AddTotalValue<CNumber>(def, CParamDesc::pskNumber, value);
}

CParamDesc* CInstrumentData::AddTotalDateTime(const CParamDef& def, const CZRTime& value)
{
    return AddTotalValue<CDateTime>(def, CParamDesc::pskDateTime, value);
}

CParamDesc* CInstrumentData::AddTotalText(const CParamDef& def, std::string_view value)
{
    return AddTotalValue<CText>(def, CParamDesc::pskText, std::string(value));
}

// The value comes by reference and is moved from only on success, so after a null result the
// caller still owns its object. Parameters computed by a function are refused.
CParamDesc* CInstrumentData::SetData(CParamDesc* param, std::unique_ptr<platform::ArchiveObject>& value)
{
    if (!param || !value || param->GetFunction())
        return nullptr;
    param->SetData(std::move(value));
    m_bModified = 1;
    // Functions may have used the replaced data, so their results have to be computed afresh.
    FreeFunctionResults();
    return param;
}

CParamDesc* CInstrumentData::AddTotalNumber(const CParamDef& def, std::unique_ptr<CNumber> value)
{
    return AddData(def, CParamDesc::pkTotal, CParamDesc::pskNumber, std::move(value));
}

CParamDesc* CInstrumentData::AddTotalDateTime(const CParamDef& def, std::unique_ptr<CDateTime> value)
{
    return AddData(def, CParamDesc::pkTotal, CParamDesc::pskDateTime, std::move(value));
}

CParamDesc* CInstrumentData::AddTotalText(const CParamDef& def, std::unique_ptr<CText> value)
{
    return AddData(def, CParamDesc::pkTotal, CParamDesc::pskText, std::move(value));
}

CParamDesc* CInstrumentData::AddTotalStatistic(const CParamDef& def, std::unique_ptr<CStatistic> value)
{
    return AddData(def, CParamDesc::pkTotal, CParamDesc::pskStatistic, std::move(value));
}

CParamDesc* CInstrumentData::AddTotalDirection(const CParamDef& def, std::unique_ptr<CDirectionNumber> value)
{
    return AddData(def, CParamDesc::pkTotal, CParamDesc::pskDirectionNumber, std::move(value));
}

namespace {
// Index -1 appends, another index replaces an existing sample: with 5 samples, 4 is accepted and 5
// is refused. Returns the index written, or -1 for a null parameter, one that is no history, one
// with a function, or a history of another value class.
template <class T, class V> std::int32_t SetInHistory(CParamDesc* param, const V& value, std::int32_t index)
{
    if (!param || param->GetKind() != CParamDesc::pkHistory || param->GetFunction())
        return -1;
    auto* history = As<CHistory<T>>(param->GetData());
    if (!history)
        return -1;
    if (index == -1)
        return history->Add(value);
    if (index < 0 || index >= history->GetSize())
        return -1;
    history->SetAt(index, value);
    return index;
}
} // namespace

std::int32_t CInstrumentData::SetHistoryNumber(CParamDesc* param, double value, std::int32_t index)
{
    std::int32_t result = SetInHistory<CNumber>(param, value, index);
    // A refused write changes nothing, so it neither marks the container modified nor reports a
    // changed history.
    if (result >= 0) {
        m_bModified = 1;
        HistoryChanged();
    }
    return result;
}

std::int32_t CInstrumentData::SetHistoryDateTime(CParamDesc* param, const CDateTime& value,
                                                 std::int32_t index)
{
    std::int32_t result = SetInHistory<CDateTime>(param, value, index);
    if (result >= 0) {
        m_bModified = 1;
        HistoryChanged();
    }
    return result;
}

std::int32_t CInstrumentData::SetHistoryStatistic(CParamDesc* param, const CStatistic& value,
                                                  std::int32_t index)
{
    std::int32_t result = SetInHistory<CStatistic>(param, value, index);
    if (result >= 0) {
        m_bModified = 1;
        HistoryChanged();
    }
    return result;
}

// Removes the parameter and everything that depends on it, directly or through others. If B is
// computed from A and C from B, removing A calls this for B, which calls it for C. A pointer that
// is not in the list is ignored.
void CInstrumentData::RemoveParam(CParamDesc* param)
{
    auto it = std::find_if(m_params.begin(), m_params.end(), [param](auto& p) { return p.get() == param; });
    if (it == m_params.end())
        return;
    // Kept alive until the method ends, because the search below still asks the others whether
    // they depend on it.
    std::unique_ptr<CParamDesc> removed = std::move(*it);
    m_params.erase(it);
    for (;;) {
        // The search starts from the beginning each time, since the nested call erases entries and
        // makes iterators into the list invalid.
        auto dependant =
            std::find_if(m_params.begin(), m_params.end(), [param](auto& p) { return p->DependsOn(param); });
        if (dependant == m_params.end())
            break;
        RemoveParam(dependant->get());
    }
    // No function may keep a result computed from the parameter that goes.
    FreeFunctionResults();
}

void CInstrumentData::FreeFunctionResults()
{
    m_pDerivedWork.reset();
    m_bResultsKept = false;
    for (auto& param : m_params)
        if (CFunction* function = param->GetFunction())
            function->FreeResult();
}

// Handing out the container sets the flag that results are kept; FreeFunctionResults clears it
// again.
CInstrumentData* CInstrumentData::GetInstrumentData()
{
    m_bResultsKept = true;
    return this;
}

void CInstrumentData::SwapOutHistories()
{
    // The derived work is dropped before the parameters swap out their data.
    m_pDerivedWork.reset();
    for (auto& param : m_params)
        param->SwapOut();
}

// ---- markers ----

void CInstrumentData::SetMarkerList(MarkerID id, std::unique_ptr<CMarkerList> list)
{
    m_markers.SetAt(id, std::move(list));
    m_bModified = 1;
}

bool CInstrumentData::LookupMarkerList(MarkerID id, CMarkerList*& list) const
{
    return m_markers.Lookup(id, list);
}

// ---- index range and time axis ----

std::int32_t CInstrumentData::GetSampleCount() const
{
    CNumber* count = nullptr;
    if (!GetTotalNumber(CParamDef(12), count))
        return 0;
    const double value = count->m_value;
    // Written as a negation so that a value that is not a number also gives 0.
    if (!(value >= 1.0))
        return 0;
    // Converting a double beyond the range of the integer type is undefined, so large values stop
    // at the maximum.
    if (value >= 2147483647.0)
        return 2147483647;
    return static_cast<std::int32_t>(value);
}

bool CInstrumentData::GetArchiveTimeOffset(std::int32_t& seconds) const
{
    if (m_nTimeZone == kNoTimeZone)
        return false;
    // The difference between the container's zone and the local one: 7200 against 3600 gives 3600.
    // It is taken in 64 bits, so the subtraction itself cannot overflow.
    seconds = static_cast<std::int32_t>(std::int64_t(m_nTimeZone) - CMainDoc::LocalTimeZoneOffset());
    return true;
}

bool CInstrumentData::GetIndexRange(std::int32_t& first, std::int32_t& last)
{
    // Both at -1 means not yet set. The range is then derived from the sample count and kept, so
    // later calls return the same pair. A count of 100 gives 0 to 99, and a count of 0 gives 0 to
    // -1, an empty range.
    if (m_nFirstIndex == -1 && m_nLastIndex == -1) {
        CNumber* count = nullptr;
        if (!GetTotalNumber(CParamDef(12), count))
            return false;
        m_nFirstIndex = 0;
        m_nLastIndex = GetSampleCount() - 1;
    }
    first = m_nFirstIndex;
    last = m_nLastIndex;
    return true;
}

bool CInstrumentData::GetLogRate(double& seconds) const
{
    CNumber* rate = nullptr;
    // `seconds` stays untouched when there is no rate; GetTimeAtIndex relies on this by passing in
    // 0.
    if (!GetTotalNumber(CParamDef(4), rate))
        return false;
    seconds = rate->m_value;
    return true;
}

// Gives the start of a sample, or with `end` its end. An index outside the samples is moved to the
// nearest one rather than refused; false means that there is neither a usable stamp nor a start
// time.
bool CInstrumentData::GetTimeAtIndex(std::int32_t index, CZRTime& time, bool end) const
{
    if (index < 0)
        index = 0;
    CHistory<CDateTime>* stamps = nullptr;
    if (!GetHistoryDateTime(CParamDef(2), stamps) || stamps->GetSize() == 0) {
        CDateTime* start = nullptr;
        if (!GetTotalDateTime(CParamDef(2), start))
            return false;
        CNumber* count = nullptr;
        if (GetTotalNumber(CParamDef(12), count)) {
            const std::int32_t last = GetSampleCount() - 1;
            if (index > last)
                index = last < 0 ? 0 : last;
        }
        double rate = 0.0;
        GetLogRate(rate);
        // With a rate of 10 seconds, index 3 starts 30 seconds after the start time and ends at
        // 40. Without a rate the start time itself comes out for each index.
        time = start->GetTime() + CZRTimeSpan(rate * (end ? double(index) + 1.0 : double(index)));
        return true;
    }
    const std::int32_t n = stamps->GetSize();
    // A sample ends where the next one starts. With 3 stamps this serves indexes 0 and 1; index 2
    // and above use the last stamp.
    if (index < n - 1) {
        time = (*stamps)[end ? index + 1 : index].GetTime();
        return true;
    }
    time = (*stamps)[n - 1].GetTime();
    if (end) {
        // The last sample has no successor, so its length comes from the last value of the
        // elapsed-time history, or from the log rate if that history is missing or empty. With
        // neither, its end equals its start.
        double duration = 0.0;
        CHistory<CNumber>* elapsed = nullptr;
        if (GetHistoryNumber(CParamDef(28), elapsed) && elapsed->GetSize() > 0)
            duration = (*elapsed)[elapsed->GetSize() - 1];
        else
            GetLogRate(duration);
        if (duration > 0.0)
            time += CZRTimeSpan(duration);
    }
    return true;
}

std::int32_t CInstrumentData::GetIndexAtTime(const CZRTime& time) const
{
    CHistory<CDateTime>* stamps = nullptr;
    if (GetHistoryDateTime(CParamDef(2), stamps)) {
        // A time history without stamps has no sample to hold the time.
        const std::int32_t n = stamps->GetSize();
        if (n == 0)
            return -1;
        // Looks for the first stamp later than the time and returns the one before it, which
        // relies on stamps in ascending order. A time before the first stamp gives -1; of several
        // equal stamps the last is returned.
        for (std::int32_t i = 0; i < n; ++i)
            if ((*stamps)[i].GetTime() > time)
                return i - 1;
        CZRTime lastEnd;
        GetTimeAtIndex(n - 1, lastEnd, true);
        // The exact end of the last sample still counts as inside it.
        return time > lastEnd ? -1 : n - 1;
    }
    CDateTime* start = nullptr;
    double rate = 0.0;
    // The rate must be above 0 because it is divided by below; the negated test also refuses a
    // value that is not a number.
    if (!GetTotalDateTime(CParamDef(2), start) || !GetLogRate(rate) || !(rate > 0.0))
        return -1;
    const std::int64_t offset = Milliseconds(time) - Milliseconds(start->GetTime());
    if (offset < 0)
        return -1;
    CNumber* count = nullptr;
    const bool counted = GetTotalNumber(CParamDef(12), count) != nullptr;
    // Without a count the limit is 2147483646, the same as for the largest possible count, so an
    // index always fits its type.
    const std::int32_t last = counted ? GetSampleCount() - 1 : 2147483646;
    if (last < 0)
        return -1;
    // An estimate from the rate, then the sample whose interval (as GetTimeAtIndex gives it) holds the
    // time, so that the two operations agree to the millisecond.
    double estimate = std::floor(double(offset) / (rate * 1000.0));
    // Compared as a double before the conversion, so a huge estimate becomes the last index and
    // does not overflow. With a rate of 10 seconds, an offset of 25,000 milliseconds gives 2.
    std::int32_t k = estimate > double(last) ? last : static_cast<std::int32_t>(estimate);
    CZRTime bound;
    // First down while the sample starts after the time, then up while it ends at or before it. A
    // time exactly on a boundary therefore belongs to the later sample, unless the last one is
    // reached.
    while (k > 0 && GetTimeAtIndex(k, bound, false) && bound > time)
        --k;
    while (k < last && GetTimeAtIndex(k, bound, true) && !(bound > time))
        ++k;
    return k;
}

std::int64_t CInstrumentData::GetIntervalStartMilliseconds(std::int32_t index) const
{
    CZRTime time;
    // 0 stands for a time that cannot be determined.
    if (!GetTimeAtIndex(index, time, false))
        return 0;
    return Milliseconds(time);
}

// ---- project storage ----

platform::CompoundStorage* FindProjectRootStorage()
{
    // Null both when no project is open and when the project has no root storage, so callers must
    // check.
    CMainDoc* project = GetMainApp().m_pOpenProject;
    return project ? project->GetRootStorage() : nullptr;
}

bool CreateNumberedStorage(platform::CompoundStorage& parent, std::shared_ptr<platform::CompoundStorage>* out,
                           std::string* name, std::uint32_t mode)
{
    // The storage keeps the numbers its elements hold: a project of many measurements does not list
    // them for every new one.
    return !platform::StorageFailed(parent.CreateNumberedStorage(mode, out, name));
}
