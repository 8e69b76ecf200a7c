// Reads untrusted bytes as one of the project's archived records: the first byte chooses a marker map,
// a marker list, a measurement header or a stored parameter. A read either fails with the archive
// exception or gives an object that can be used as a user's next step uses it (ranges, combinations,
// header rows and all text, percentiles, scaling and merging, display strings, a tonal function evaluated
// with its setting word as the method code), written and read back.
//
// A record that fails is discarded by the archive, except where a back reference into it was handed
// out while it was read (a parameter naming itself as its source): then something may still hold it
// and it is kept. Stored parameters are read as the parameter list reads them, which owns every entry
// its read creates, so nothing is left behind; the target runs with leak detection.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "project/marker_calculate.h"
#include "project/marker_map.h"
#include "project/measurement_info.h"
#include "project/param_desc.h"
#include "project/instrument_data.h"
#include "project/range.h"
#include "derived/pseudo_spec_func.h"
#include "derived/pure_tone_function.h"
#include "values/history.h"
#include "values/statistic.h"
#include "values/text.h"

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

// What the views and printouts ask of a level distribution.
void UseStatistic(const CStatistic& statistic)
{
    for (double percent : {0.0, 1.0, 10.0, 50.0, 90.0, 99.0, 100.0})
        (void)statistic.GetLevelAtPercent(percent);
    (void)statistic.GetClassPercentages();
    (void)statistic.GetExceedancePercentages();
    CStatistic scaled(statistic);
    scaled.Scale(0.5);
    try {
        scaled.Merge(statistic);
    } catch (const CStatistic::CStatNotCompatible&) {
    }
}

void UseValue(platform::ArchiveObject* value)
{
    if (auto* statistic = dynamic_cast<CStatistic*>(value))
        UseStatistic(*statistic);
    else if (auto* text = dynamic_cast<CText*>(value))
        (void)text->GetText();
    else if (auto* series = dynamic_cast<CHistory<CStatistic>*>(value))
        for (std::int32_t i = 0; i < series->GetSize() && i < 4; ++i)
            UseStatistic(series->GetAt(i));
}

// A small FFT measurement for the tonal function: two spectra with a one-line and a three-line tone.
struct ToneMeasurement {
    ToneMeasurement() : data(new CInstrumentData(0))
    {
        for (auto [id, value] : {std::pair{85, 3.0}, {86, 0.0}, {88, 50.0}, {93, 1.0}, {94, 1.0}})
            data->AddTotalNumber(CParamDef(id), std::make_unique<CNumber>(value));
        method = data->AddTotalNumber(CParamDef(108), std::make_unique<CNumber>(0.0));
        for (std::int32_t line = 0; line < 429; ++line) {
            const double level = line == 171                  ? 70.0
                                 : line == 300                ? 68.0
                                 : line == 299 || line == 301 ? 62.0
                                                              : 40.0;
            CParamDesc* band =
                data->AddParam(CParamDef(15, 2, 1, 8, line), CParamDesc::pkHistory, CParamDesc::pskNumber);
            static_cast<CHistory<CNumber>*>(band->GetData())->Add(level);
            static_cast<CHistory<CNumber>*>(band->GetData())->Add(level + 1.0);
        }
        CPseudoSpecFunc spectra;
        data->AddFunctionParam(CParamDef(15, 2, 1, 8, -100), CParamDesc::pkHistory, CParamDesc::pskSpectrum,
                               spectra);
        for (std::int32_t id : {96, 98, 99, 100, 101})
            sources.push_back(data->AddParam(CParamDef(id), CParamDesc::pkTotal, CParamDesc::pskNumber));
        ranges.AddTail(CRange(0, 1));
    }
    CInstrumentData* data; // lives as long as the process
    CParamDesc* method = nullptr;
    std::vector<CParamDesc*> sources;
    CMarkerList ranges;
};

// A tonal function read from the archive, evaluated with its stored setting word as the method code, so
// that the bytes reach every method code.
void UseToneFunction(CPureToneFunction& function)
{
    static ToneMeasurement m;
    static_cast<CNumber*>(m.method->GetData())->m_value = function.GetSetting();
    for (CParamDesc* source : m.sources)
        (void)function.Evaluate(source, nullptr, m.data, &m.ranges, nullptr);
}

// Writes the header and reads it back (the archive's own exception would be a fault here).
std::string HeaderTextAfterRoundTrip(CMeasurementInfo& info)
{
    platform::MemoryStream out;
    {
        platform::Archive w(out, platform::Archive::store);
        w.WriteObject(&info);
    }
    platform::MemoryStream in(out.Data());
    platform::Archive r(in, platform::Archive::load);
    CMeasurementInfo* again = nullptr;
    try {
        r >> again;
    } catch (const platform::ArchiveException&) {
        std::abort();
    }
    if (!again)
        std::abort();
    again->ExternalAddRef();
    const std::string text = again->GetAllText();
    again->ExternalRelease();
    return text;
}

// The header as the information rows, the printout and the exports show it, written and read again:
// once written, its text stays the same through every further save and load.
void UseHeader(CMeasurementInfo& info)
{
    (void)info.GetAllText();
    std::vector<std::string> rows;
    std::vector<std::int32_t> columns;
    info.GetInfoRows(rows, columns);
    info.GetNoteRows(rows);
    for (std::int32_t field = 0; field < 160; ++field)
        (void)info.GetText(field);
    const std::string once = HeaderTextAfterRoundTrip(info);
    platform::MemoryStream out;
    {
        platform::Archive w(out, platform::Archive::store);
        w.WriteObject(&info);
    }
    platform::MemoryStream in(out.Data());
    platform::Archive r(in, platform::Archive::load);
    CMeasurementInfo* again = nullptr;
    r >> again;
    again->ExternalAddRef();
    const std::string twice = HeaderTextAfterRoundTrip(*again);
    again->ExternalRelease();
    if (once != twice)
        std::abort();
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
        // Headers as the collections of a project read them: each holder keeps a reference, and a
        // later header may be a reference to an earlier one.
        std::vector<CMeasurementInfo*> held;
        try {
            while (ar.BytesLeft() > 0) {
                CMeasurementInfo* info = nullptr;
                ar >> info;
                if (!info)
                    continue;
                info->ExternalAddRef();
                held.push_back(info);
                UseHeader(*info);
            }
        } catch (...) {
            for (CMeasurementInfo* info : held)
                info->ExternalRelease();
            throw;
        }
        for (CMeasurementInfo* info : held)
            info->ExternalRelease();
        break;
    }
    default: {
        FuzzOwner owner;
        ar.MapObject(&owner);
        // Every entry the read creates (the entry, sources read inside it, entries of a failed read that
        // the archive kept) is the reader's, as in the parameter list.
        std::vector<CParamDesc*> created;
        struct Created {
            std::vector<CParamDesc*>& created;
            CParamDesc* owned = nullptr;
            ~Created()
            {
                // Each entry deleted leaves the list, with whatever it owns: every entry goes once.
                CParamDesc::s_pCreatedByName = &created;
                std::erase(created, owned);
                while (!created.empty()) {
                    CParamDesc* p = created.back();
                    created.pop_back();
                    delete p;
                }
                CParamDesc::s_pCreatedByName = nullptr;
            }
        } own{created};
        CParamDesc::s_pCreatedByName = &created;
        std::unique_ptr<CParamDesc> entry = ar.ReadOwnedObject<CParamDesc>();
        own.owned = entry.get();
        CParamDesc::s_pCreatedByName = nullptr;
        if (entry && !entry->GetSource() && !entry->GetSecondSource()) {
            UseValue(entry->GetData());
            if (auto* tone = dynamic_cast<CPureToneFunction*>(entry->GetFunction()))
                UseToneFunction(*tone);
            platform::MemoryStream out;
            {
                platform::Archive w(out, platform::Archive::store);
                w.MapObject(&owner);
                w.WriteObject(entry.get());
            }
            // What was written reads back.
            platform::MemoryStream in(out.Data());
            platform::Archive r(in, platform::Archive::load);
            r.MapObject(&owner);
            std::unique_ptr<CParamDesc> again = r.ReadOwnedObject<CParamDesc>();
            if (!again)
                std::abort();
            UseValue(again->GetData());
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
