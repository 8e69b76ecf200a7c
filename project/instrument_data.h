// The measurement data of one measurement node: its stored and derived parameters, its markers, the
// index range of the logged samples, its time zone, its data kind and its shared measurement header.
// The container saves itself into the project archive (through a pending archive) or into the stream
// "General" of a storage, and renders itself as a compound file for copy, paste and drag and drop.
// Adding, finding and reading parameters and the time axis are the second half of the class.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/archive.h"
#include "project/pooled_memory.h"
#include "platform/compound_file_class_id.h"
#include "platform/compound_file_status.h"
#include "project/marker_list.h"
#include "project/marker_map.h"
#include "project/param_desc.h"
#include "project/param_owner.h"
#include "values/history.h"

namespace platform {
class CompoundStorage;
class CompoundStream;
} // namespace platform
class CMeasurementInfo;
namespace derived {
class LevelHistoryWork;
} // namespace derived
class CNumber;
class CDateTime;
class CText;
class CStatistic;
class CSpectrum;
class CDirectionNumber;
class CZRTime;

class CInstrumentData : public CParamOwner, public CSampleTimes {
    DECLARE_ARCHIVE_SERIAL(CInstrumentData)
    POOLED_OBJECT_MEMORY

public:
    static constexpr std::uint32_t kSchema = 1;
    static constexpr std::int32_t kVersion = 5;
    static constexpr std::int32_t kNoTimeZone = static_cast<std::int32_t>(0x80000000u);
    static constexpr const char* kGeneralStream = "General";
    static constexpr const char* kClipboardFormat = "InstrumentData Clipformat";
    // The class id written into every storage the container is saved to.
    static const platform::ClassId kClassId;
    // The unspecified failure of a load or save (E_FAIL).
    static constexpr platform::StorageStatus kEFail = platform::StorageCode(0x80004005);

    using ParamList =
        std::vector<std::unique_ptr<CParamDesc>, pooled::Allocator<std::unique_ptr<CParamDesc>>>;

    // Data kind 0 (created by class name), or the data kind of a new measurement document. The
    // creator holds the first reference.
    CInstrumentData();
    explicit CInstrumentData(std::int32_t dataKind);
    CInstrumentData(const CInstrumentData&) = delete;
    CInstrumentData& operator=(const CInstrumentData&) = delete;
    ~CInstrumentData() override;

    // Counted references: the release that brings the count to 0 deletes the container.
    std::int32_t ExternalAddRef();
    std::int32_t ExternalRelease();

    // ---- state ----
    // Keeps the header with a reference (null allowed), releasing the old one; a data kind of 0 becomes
    // the header's instrument code. The modified flag is not touched.
    bool SetMeasurementInfo(CMeasurementInfo* header);
    CMeasurementInfo* GetMeasurementInfo() const { return m_pMeasurementInfo; }
    std::int32_t GetDataKind() const { return m_nDataKind; }
    void SetDataKind(std::int32_t kind) { m_nDataKind = kind; }
    std::int32_t GetTimeZone() const { return m_nTimeZone; }
    void SetTimeZone(std::int32_t seconds) { m_nTimeZone = seconds; }
    bool IsModified() const { return m_bModified != 0; }
    void SetModified(bool modified) { m_bModified = modified ? 1 : 0; }
    std::int32_t GetVersion() const { return m_nVersion; }
    const std::string& GetSubStorageName() const { return m_strSubStorageName; }
    const ParamList& GetParams() const { return m_params; }
    const std::shared_ptr<platform::CompoundStorage>& GetStorage() const { return m_storage; }

    // ---- archive forms ----
    void SetPendingArchive(platform::Archive* ar) { m_pPendingArchive = ar; }
    void Serialize(platform::Archive& ar) override;
    // The oldest form (load only): parameters, markers, sample indexes, sub-storage name.
    void LoadFlat(platform::Archive& ar);

    // ---- storage protocol ----
    platform::ClassId GetClassID() const { return kClassId; }
    platform::StorageStatus IsDirty() const { return m_bModified ? platform::S_OK : platform::S_FALSE; }
    platform::StorageStatus InitNew(std::shared_ptr<platform::CompoundStorage> storage);
    platform::StorageStatus Load(std::shared_ptr<platform::CompoundStorage> storage);
    // A failure of the write is said to the user and gives kEFail; TakeSaveFailure() then gives what
    // stopped it.
    platform::StorageStatus Save(platform::CompoundStorage* storage, bool sameAsLoad);
    std::exception_ptr TakeSaveFailure() { return std::exchange(m_saveFailure, nullptr); }
    platform::StorageStatus SaveCompleted(std::shared_ptr<platform::CompoundStorage> storage);
    platform::StorageStatus HandsOffStorage();

    // ---- clipboard ----
    // The whole measurement as the bytes of a compound file (class id, stream "General" in the current
    // version with every history inline); empty when it cannot be rendered, with the reason in why.
    // The temporary file it is rendered through goes in either case.
    std::vector<std::uint8_t> RenderToBytes(std::string* why = nullptr);
    // Renders into a storage supplied by the receiver: class id, then the stream "General".
    platform::StorageStatus RenderInto(platform::CompoundStorage& storage);

    // ---- search ----
    CParamDesc* FindParam(const CParamDef& def, std::int32_t kind, std::int32_t subKind) const;
    // Appends every matching parameter but level distributions (percentile -1.0); returns how many.
    std::int32_t FindParams(const CParamDef& def, std::int32_t kind, std::int32_t subKind,
                            std::vector<CParamDesc*>& list) const;
    bool ContainsProfile() const;

    // ---- getters ----
    CParamDesc* GetData(const CParamDef& def, std::int32_t kind, std::int32_t subKind,
                        const CMarkerList* ranges, platform::ArchiveObject*& value) const;
    CParamDesc* GetTotalNumber(const CParamDef& def, CNumber*& value,
                               const CMarkerList* ranges = nullptr) const;
    CParamDesc* GetTotalDateTime(const CParamDef& def, CDateTime*& value,
                                 const CMarkerList* ranges = nullptr) const;
    CParamDesc* GetTotalText(const CParamDef& def, CText*& value, const CMarkerList* ranges = nullptr) const;
    CParamDesc* GetTotalStatistic(const CParamDef& def, CStatistic*& value,
                                  const CMarkerList* ranges = nullptr) const;
    CParamDesc* GetTotalSpectrum(const CParamDef& def, CSpectrum*& value,
                                 const CMarkerList* ranges = nullptr) const;
    CParamDesc* GetTotalDirection(const CParamDef& def, CDirectionNumber*& value,
                                  const CMarkerList* ranges = nullptr) const;
    CParamDesc* GetHistoryNumber(const CParamDef& def, CHistory<CNumber>*& value) const;
    CParamDesc* GetHistoryDateTime(const CParamDef& def, CHistory<CDateTime>*& value) const;
    CParamDesc* GetHistoryStatistic(const CParamDef& def, CHistory<CStatistic>*& value) const;
    // A stored series of spectra, or the result of a spectrum function.
    CParamDesc* GetHistorySpectrum(const CParamDef& def, platform::ArchiveObject*& value) const;

    // ---- adding and setting (only the exact identity, kind and sub-kind count as present) ----
    CParamDesc* FindExact(const CParamDef& def, std::int32_t kind, std::int32_t subKind) const;
    CParamDesc* AddParam(const CParamDef& def, std::int32_t kind, std::int32_t subKind);
    CParamDesc* AddFunctionParam(const CParamDef& def, std::int32_t kind, std::int32_t subKind,
                                 CFunction& prototype, CParamDesc* source = nullptr,
                                 CParamDesc* second = nullptr);
    // Takes the object; deletes it and returns null when the identity is present.
    CParamDesc* AddData(const CParamDef& def, std::int32_t kind, std::int32_t subKind,
                        std::unique_ptr<platform::ArchiveObject> value);
    // Room for count more parameters at once, for a caller that knows how many it adds. The totals it
    // then adds with the overloads below that take the value itself (texts of them of the count) are
    // made together with their values in one allocation, not each on its own.
    void ReserveParams(std::size_t count, std::size_t texts = 0);
    // Replaces a stored parameter's value; null (the object stays with the caller) for a null or
    // computed parameter or a null object.
    CParamDesc* SetData(CParamDesc* param, std::unique_ptr<platform::ArchiveObject>& value);
    CParamDesc* AddTotalNumber(const CParamDef& def, std::unique_ptr<CNumber> value);
    CParamDesc* AddTotalDateTime(const CParamDef& def, std::unique_ptr<CDateTime> value);
    CParamDesc* AddTotalText(const CParamDef& def, std::unique_ptr<CText> value);
    CParamDesc* AddTotalStatistic(const CParamDef& def, std::unique_ptr<CStatistic> value);
    CParamDesc* AddTotalDirection(const CParamDef& def, std::unique_ptr<CDirectionNumber> value);
    // The same totals made of their values (in the room ReserveParams made, while there is some).
    CParamDesc* AddTotalNumber(const CParamDef& def, double value);
    CParamDesc* AddTotalDateTime(const CParamDef& def, const CZRTime& value);
    CParamDesc* AddTotalText(const CParamDef& def, std::string_view value);
    // Index -1 appends and returns the new index; another index inside the series overwrites it.
    // -1 when the parameter holds no such series or the index lies outside.
    std::int32_t SetHistoryNumber(CParamDesc* param, double value, std::int32_t index);
    std::int32_t SetHistoryDateTime(CParamDesc* param, const CDateTime& value, std::int32_t index);
    std::int32_t SetHistoryStatistic(CParamDesc* param, const CStatistic& value, std::int32_t index);
    // Removes the parameter and, recursively, every parameter computed from it.
    void RemoveParam(CParamDesc* param);
    // Drops what the functions of the parameters keep (FreeResult) and the work they share.
    void FreeFunctionResults();
    // The work that the derived-quantity functions share over the stored histories (made by them on
    // first use, derived::WorkOf); dropped with every change of a value or a parameter (the setters
    // above, SetData, RemoveParam, FreeFunctionResults).
    std::shared_ptr<derived::LevelHistoryWork>& DerivedWork() { return m_pDerivedWork; }
    void SwapOutHistories();

    // ---- markers ----
    // Stores the list under the id; the container's map owns it from then on.
    void SetMarkerList(MarkerID id, std::unique_ptr<CMarkerList> list);
    bool LookupMarkerList(MarkerID id, CMarkerList*& list) const;
    CMarkerMap& GetMarkerMap() { return m_markers; }
    const CMarkerMap& GetMarkerMap() const { return m_markers; }

    // ---- index range and time axis ----
    bool GetIndexRange(std::int32_t& first, std::int32_t& last);
    bool GetTimeAtIndex(std::int32_t index, CZRTime& time, bool end) const;
    std::int32_t GetIndexAtTime(const CZRTime& time) const;

    // ---- CParamOwner, CSampleTimes ----
    std::int32_t GetSampleCount() const override;
    std::int32_t GetContainerVersion() const override { return m_nVersion; }
    bool GetArchiveTimeOffset(std::int32_t& seconds) const override;
    // Handed to a function that computes a parameter: its results may be kept from then on.
    CInstrumentData* GetInstrumentData() override;
    std::int64_t GetIntervalStartMilliseconds(std::int32_t index) const override;

private:
    void SerializeBody(platform::Archive& ar, std::int32_t version);
    void ReadParamList(platform::Archive& ar);
    void OpenOldSubStorage();
    void GiveStorageToParams();
    // A history changed: what was computed from it goes (nothing to do while nothing is kept).
    void HistoryChanged()
    {
        if (m_bResultsKept || m_pDerivedWork)
            FreeFunctionResults();
    }
    void ClearParams();
    // A bit of the quantity of every parameter ever listed (the id modulo 64): FindExact looks through
    // the list only for a quantity whose bit is set. The id of a listed parameter never changes.
    static std::uint64_t IdBit(std::int32_t paramID)
    {
        return std::uint64_t(1) << (static_cast<std::uint32_t>(paramID) & 63);
    }
    void NoteListed(const CParamDesc& param) { m_listedIds |= IdBit(param.GetDef().ParamID); }
    template <class T, class V> CParamDesc* AddTotalValue(const CParamDef& def, std::int32_t subKind, V&& value);
    bool GetLogRate(double& seconds) const;

    std::int32_t m_nReferences = 1;
    std::int32_t m_nTimeZone;
    std::int32_t m_bModified = 0;
    std::int32_t m_nFirstIndex = -1;
    std::int32_t m_nLastIndex = -1;
    std::int32_t m_nDataKind = 0;
    std::int32_t m_nStreamCounter = 0;
    std::int32_t m_nVersion = kVersion;
    ParamList m_params;
    std::uint64_t m_listedIds = 0;
    CMarkerMap m_markers;
    CMeasurementInfo* m_pMeasurementInfo = nullptr;
    std::string m_strSubStorageName;
    std::shared_ptr<platform::CompoundStorage> m_storage;
    std::shared_ptr<platform::CompoundStream> m_stream;
    platform::Archive* m_pPendingArchive = nullptr;
    std::exception_ptr m_saveFailure;
    std::shared_ptr<derived::LevelHistoryWork> m_pDerivedWork;
    bool m_bResultsKept = false; // a function was evaluated since the last FreeFunctionResults
    CParamBlock* m_pBlock = nullptr; // the room ReserveParams made, held while it is filled
};

// The root storage of the open project (the one being written during a save), or null.
platform::CompoundStorage* FindProjectRootStorage();

// Creates a sub-storage named by the lowest lowercase hexadecimal number whose creation succeeds;
// gives up after one name more than the parent has elements. The last name tried is left in name.
bool CreateNumberedStorage(platform::CompoundStorage& parent, std::shared_ptr<platform::CompoundStorage>* out,
                           std::string* name, std::uint32_t mode);
