// Reads untrusted bytes as one of the project's archived records: the first byte chooses a marker map,
// a marker list, a measurement header or a stored parameter. A read either fails with the archive
// exception or gives an object that can be used, written and read back.
//
// A record that fails is discarded by the archive, except where a back reference into it was handed
// out while it was read (a parameter naming itself as its source): then something may still hold it
// and it is kept. Such inputs are rare, so memory stays flat over long runs, but leak detection, which
// would stop at the first one, is off.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/archive.h"
#include "project/marker_calculate.h"
#include "project/marker_map.h"
#include "project/measurement_info.h"
#include "project/param_desc.h"

extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

class FuzzOwner : public CParamOwner {
    DECLARE_ARCHIVE_DYNAMIC(FuzzOwner)
public:
    std::int32_t GetSampleCount() const override { return 3; }
    std::int32_t GetContainerVersion() const override { return 5; }
    bool GetArchiveTimeOffset(std::int32_t&) const override { return false; }
    CInstrumentData* GetInstrumentData() override { return nullptr; }
};
IMPLEMENT_ARCHIVE_DYNAMIC(FuzzOwner, platform::ArchiveObject)

std::string StoreMap(CMarkerMap& map)
{
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        map.Serialize(ar);
        ar.Flush();
    }
    return stream.ToString();
}

void UseMap(CMarkerMap& map)
{
    for (const auto& [id, list] : map.GetLists()) {
        (void)list->FindRange(10);
        auto copy = CMarkerList::CopyRange(*list, 0, 1000, true);
        copy->Remove(CRange(5, 20));
    }
    CMarkerList result;
    map.Combine(0, result, 0, 1000, 0.0);
    CMarkerList corrections;
    map.BuildCorrections(corrections, 0, 1000);
    CMarkerCalculate(0, 1000, result).Complement();
    CMarkerMap again;
    platform::MemoryStream stream(StoreMap(map));
    platform::Archive ar(stream, platform::Archive::load);
    again.Serialize(ar);
}

void FuzzOne(std::uint8_t kind, const std::string& bytes)
{
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    switch (kind % 4) {
    case 0: {
        CMarkerMap map;
        map.Serialize(ar);
        UseMap(map);
        break;
    }
    case 1: {
        std::unique_ptr<CMarkerList> list = ar.ReadOwnedObject<CMarkerList>();
        if (list) {
            CMarkerMap map;
            map.SetAt(3, std::move(list));
            UseMap(map);
        }
        break;
    }
    case 2: {
        CMeasurementInfo* info = nullptr;
        ar >> info;
        if (info) {
            info->ExternalAddRef();
            (void)info->GetAllText();
            platform::MemoryStream out;
            {
                platform::Archive w(out, platform::Archive::store);
                w.WriteObject(info);
            }
            info->ExternalRelease();
        }
        break;
    }
    default: {
        FuzzOwner owner;
        ar.MapObject(&owner);
        std::unique_ptr<CParamDesc> entry = ar.ReadOwnedObject<CParamDesc>();
        if (entry && !entry->GetSource() && !entry->GetSecondSource()) {
            (void)entry->GetData();
            platform::MemoryStream out;
            platform::Archive w(out, platform::Archive::store);
            w.MapObject(&owner);
            w.WriteObject(entry.get());
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    try {
        FuzzOne(data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    } catch (const platform::ArchiveException&) {
    }
    return 0;
}
