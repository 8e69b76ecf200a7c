// The markers of one measurement: one marker list per marker type, the default marker set kept in the
// user's settings, and the combinations of lists that the calculations ask for.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/archive.h"
#include "project/marker_list.h"

// Marker types: 0 to 2 instrument states, 3 to 13 the user's types (13 the ranges with sound recordings),
// 14 the time blocks, 50 the stretches that no user type covers.
using MarkerID = std::uint16_t;
enum : MarkerID {
    midPause = 0,
    midOverload = 1,
    midUnderrange = 2,
    midExclude = 3,
    midFirstUser = 3,
    midSound = 13,
    midLastUser = 13,
    midTimeBlock = 14,
    midUnmarked = 50,
};

class CMarkerMap : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CMarkerMap)

public:
    static constexpr std::uint32_t kSchema = 1;
    using ListMap = std::map<MarkerID, std::unique_ptr<CMarkerList>>;

    CMarkerMap();
    // Copies of every source list cut to the span (CMarkerList::CopyRange).
    CMarkerMap(const CMarkerMap& source, std::int32_t spanStart, std::int32_t spanEnd, bool rebase);
    CMarkerMap(const CMarkerMap&) = delete;
    // Replaces every list by a whole copy of the source's lists.
    CMarkerMap& operator=(const CMarkerMap& source);
    ~CMarkerMap() override;

    // The map's lookup: whether the type has a list, and that list.
    bool Lookup(MarkerID id, CMarkerList*& list) const;
    CMarkerList* GetList(MarkerID id) const;
    // Sets the list of a type; a list held before is deleted.
    void SetAt(MarkerID id, std::unique_ptr<CMarkerList> list);
    void RemoveKey(MarkerID id);
    void RemoveAll();
    std::size_t GetCount() const { return m_lists.size(); }
    const ListMap& GetLists() const { return m_lists; }

    void RestrictAll(std::int32_t spanStart, std::int32_t spanEnd, bool rebase);

    // The user's default marker set ("Marker"/"Init"), or the built-in set when there is none or it
    // cannot be read.
    void LoadDefaults();
    // Stores this map as the user's default marker set; false when the setting cannot be written.
    bool SaveDefaults() const;

    // Gives every non-empty user list of the same result-correction kind the adjustment of list `id`.
    void SyncAdjustments(MarkerID id);
    void ShareResultCorrection(MarkerID id) { SyncAdjustments(id); }
    // Collects into `result` the ranges of the user types of function kind `function` and adjustment
    // `adjustment`, and the unmarked stretches of spanStart..spanEnd when type 50 has that function.
    void Combine(std::int32_t function, CMarkerList& result, std::int32_t spanStart, std::int32_t spanEnd,
                 double adjustment) const;
    // Cuts spanStart..spanEnd into the segments of the manual-correction types, each named with the sum
    // of the adjustments that apply to it.
    void BuildCorrections(CMarkerList& result, std::int32_t spanStart, std::int32_t spanEnd) const;

    void Serialize(platform::Archive& ar) override;

    // The built-in default marker set.
    void BuildBuiltInDefaults();

private:
    // Brings a map of an older set of types up to the current one.
    void UpgradeTypes();

    ListMap m_lists;
};
