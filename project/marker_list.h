// The ranges of one marker type, kept in ascending order of start and merged by the rules below,
// together with the type's settings. The ranges lie side by side in one array: appending in order
// takes amortised constant time and no allocation of its own, and a change in the middle moves the
// ranges behind it once. A pointer to a range holds until the list changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/archive.h"
#include "project/marker_settings.h"
#include "project/range.h"

// The time stamps of the samples, as the measurement data give them (the start of each sample's
// interval, in milliseconds since 1970). Aligned insertion moves sound offsets by the time between samples.
class CSampleTimes {
public:
    virtual ~CSampleTimes() = default;
    virtual std::int64_t GetIntervalStartMilliseconds(std::int32_t index) const = 0;
};

class CMarkerList : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CMarkerList)

public:
    static constexpr std::uint32_t kSchema = 3;
    using RangeList = std::vector<CRange>;

    // separateTouching 0: ranges that only touch (end + 1 = next start) merge; otherwise only ranges that
    // share an index merge. Settings: name "", colour 0, function kind 1, adjustment 0.0, not in use.
    explicit CMarkerList(std::int32_t separateTouching = 0);
    CMarkerList(const CMarkerList&) = delete;
    CMarkerList& operator=(const CMarkerList&) = delete;
    ~CMarkerList() override;

    // A new list with the source's settings and flag and copies of its ranges cut to the span start..end
    // (rebased to the span start when asked); -1, -1 copies every range unchanged.
    static std::unique_ptr<CMarkerList> CopyRange(const CMarkerList& source, std::int32_t spanStart,
                                                  std::int32_t spanEnd, bool rebase);

    // Adds a copy of the range, merging it with the ranges it overlaps or touches; ranges that both carry
    // attached files are cut apart instead. Sets the in-use flag.
    void Insert(const CRange& range);
    // Adds a copy of the range so that every overlapping range keeps its sound position: the later range
    // keeps the common indexes, the earlier one resumes after it with its sound offset moved on.
    void InsertAligned(const CRange& range, const CSampleTimes& times);
    // Cuts the range's indexes out of the list.
    void Remove(const CRange& range);
    void RemoveRange(const CRange& range) { Remove(range); }
    // Cuts the list in place to the span, as CopyRange does.
    void Restrict(std::int32_t spanStart, std::int32_t spanEnd, bool rebase);
    void DeleteAll();
    // The first range that contains the index, or null.
    const CRange* FindRange(std::int32_t index) const;
    // Room for `more` ranges beyond those there are, for a caller that knows how many it may add.
    void Reserve(std::size_t more) { m_ranges.reserve(m_ranges.size() + more); }
    // Appends a copy of the range as it is, without the merge rules.
    void AddTail(const CRange& range);
    // Takes the range at a position (counted from 0) out of the list; null when there is none.
    std::unique_ptr<CRange> RemoveAt(std::size_t position);

    const RangeList& GetRanges() const { return m_ranges; }
    std::size_t GetCount() const { return m_ranges.size(); }
    bool IsEmpty() const { return m_ranges.empty(); }
    RangeList::const_iterator begin() const { return m_ranges.begin(); }
    RangeList::const_iterator end() const { return m_ranges.end(); }

    CMarkerSettings& GetSettings() { return m_settings; }
    const CMarkerSettings& GetSettings() const { return m_settings; }
    bool SetSettings(const CMarkerSettings& settings);
    bool IsInUse() const { return m_settings.IsInUse(); }
    void SetInUse(bool inUse) { m_settings.SetInUse(inUse); }
    // Sets or clears the settings' changed mark (the in-use flag).
    void SetSettingsModified(bool modified) { m_settings.SetInUse(modified); }
    std::int32_t GetSeparateTouching() const { return m_bSeparateTouching; }
    // 1 when touching ranges merge, 0 when only overlapping ones do.
    std::int32_t GetMergeGap() const { return m_bSeparateTouching == 0 ? 1 : 0; }

    void Serialize(platform::Archive& ar) override;

    // Equal settings and flags, and the same ranges (bounds and names) in the same order.
    bool operator==(const CMarkerList& other) const;
    bool operator!=(const CMarkerList& other) const { return !(*this == other); }

private:
    // Puts `pieces` and then `last` in the place of the ranges first..end (taken out already).
    void Replace(std::size_t first, std::size_t end, std::vector<CRange>& pieces, CRange&& last);

    RangeList m_ranges;
    CMarkerSettings m_settings;
    std::int32_t m_bSeparateTouching;
};
