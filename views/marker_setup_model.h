// The marker setup page without a window: a working copy of a marker map, the fields of the current
// marker type, loading and storing them, the defaults, and applying the copy to its target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "project/marker_map.h"

class CMarkerSetupModel {
public:
    static constexpr int kFunctionCount = 10;
    // The function kind of each radio position, and the position of a kind (kind 6 shows at 1).
    static std::int32_t KindOfChoice(int choice);
    static int ChoiceOfKind(std::int32_t kind);
    // The colour of a type that has no list yet, and the defaults of Reset.
    static std::uint32_t DefaultColor(std::int32_t type);
    struct Defaults {
        std::string name;
        std::uint32_t color;
        std::int32_t function;
    };
    static Defaults ResetDefaults(std::int32_t type, const std::string& currentName);

    // target may be null (nothing to copy, Apply does nothing).
    CMarkerSetupModel(CMarkerMap* target, int readOnly, std::int32_t type);

    // One entry per type 3 to 13, then "Unmarked"; the current type's entry shows the current name.
    void FillEntries();
    void LoadMarker();
    void StoreMarker(bool reset);
    // The combo entry of the current type.
    int EntryOfType() const;

    // The user's actions; each change stores at once.
    void OnSelectMarker(int entry);
    void OnChangeName(const std::string& name);
    void OnColor(int standardIndex);
    void OnFunction(int choice);
    void OnReset();
    // With changes: the target becomes a copy of the working map, true; else false.
    bool Apply();

    CMarkerMap* m_pTarget;
    CMarkerMap m_working;
    int m_bReadOnly;
    int m_bModified = 0;
    std::int32_t m_nType;
    std::string m_strName;
    std::uint32_t m_color = 0;
    std::int32_t m_nFunction = 1;
    int m_nFunctionChoice = -1;
    double m_adjustments[4] = {0.0, 0.0, 0.0, 0.0};
    int m_nImpulse = -1;
    // The standard colour index the combo shows.
    int m_nColorIndex = -1;
    std::vector<std::string> m_entries;
};
