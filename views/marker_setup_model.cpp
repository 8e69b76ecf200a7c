/*
 * Edits one marker type at a time inside a private copy of a marker map and hands the copy back
 * only through Apply. LoadMarker fills the fields from the working map, the On... handlers change
 * fields and pass them to StoreMarker, and StoreMarker writes them into the map and sets the
 * modified flag that Apply tests. LoadMarker has to run before a handler that stores, because the
 * constructor leaves the name and the entry list empty and StoreMarker writes whatever the fields
 * hold.
 */
#include "views/marker_setup_model.h"

#include "app/utilities.h"
#include "project/marker_settings.h"
#include "views/marker_rows.h"

namespace {

// Indexed by choice, giving the kind. The order is not numeric, so neither can be computed from
// the other: choice 4 is kind 7, while kind 4 sits at choice 5.
constexpr std::int32_t kKinds[CMarkerSetupModel::kFunctionCount] = {0, 1, 2, 3, 7, 4, 5, 10, 8, 9};

} // namespace

// A choice outside 0 to 9, such as -1 for no selection, gives kind 1 and never reads past the
// table.
std::int32_t CMarkerSetupModel::KindOfChoice(int choice)
{
    return choice >= 0 && choice < kFunctionCount ? kKinds[choice] : 1;
}

int CMarkerSetupModel::ChoiceOfKind(std::int32_t kind)
{
    // Kind 6 has no place in the table and would otherwise end as -1. The way back differs: choice
    // 1 gives kind 1, not 6.
    if (kind == 6)
        return 1;
    for (int i = 0; i < kFunctionCount; ++i)
        if (kKinds[i] == kind)
            return i;
    return -1;
}

std::uint32_t CMarkerSetupModel::DefaultColor(std::int32_t type)
{
    switch (type) {
    case 3:
        return MakeColor(255, 0, 0);
    case 4:
        return MakeColor(0, 255, 0);
    case 5:
        return MakeColor(0, 0, 255);
    case 6:
        return MakeColor(255, 0, 255);
    case 7:
        return MakeColor(0, 255, 255);
    case 8:
        return MakeColor(255, 255, 0);
    case 9:
        return MakeColor(0, 0, 0);
    case 10:
        return MakeColor(128, 0, 0);
    case 11:
        return MakeColor(0, 128, 0);
    case 12:
        return MakeColor(0, 0, 128);
    case 13:
        return MakeColor(128, 0, 128);
    // Type 50 has no case of its own and gets white here, also when ResetDefaults asks for it.
    default:
        return MakeColor(255, 255, 255);
    }
}

CMarkerSetupModel::Defaults CMarkerSetupModel::ResetDefaults(std::int32_t type,
                                                             const std::string& currentName)
{
    const std::string specific = LoadResourceString(374);
    const std::string none = LoadResourceString(373);
    switch (type) {
    case 3:
        return {LoadResourceString(371), DefaultColor(3), 0};
    case 4:
        return {specific + " 1", DefaultColor(4), 2};
    case 5:
        return {specific + " 2", DefaultColor(5), 2};
    case 6:
        return {specific + " 3", DefaultColor(6), 2};
    case 7:
        return {none + " 1", DefaultColor(7), 1};
    case 8:
        return {none + " 2", DefaultColor(8), 1};
    case 9:
        return {LoadResourceString(377), DefaultColor(9), 4};
    case 10:
        return {LoadResourceString(378), DefaultColor(10), 5};
    case 11:
        return {LoadResourceString(1909), DefaultColor(11), 1};
    case 12:
        return {LoadResourceString(1910), DefaultColor(12), 1};
    case 13:
        return {LoadResourceString(1911), DefaultColor(13), 1};
    case 50:
        return {LoadResourceString(333), DefaultColor(50), 1};
    // A type without a case keeps the name passed in; only its colour and kind are replaced.
    default:
        return {currentName, MakeColor(255, 255, 255), 1};
    }
}

CMarkerSetupModel::CMarkerSetupModel(CMarkerMap* target, int readOnly, std::int32_t type)
    : m_pTarget(target), m_bReadOnly(readOnly), m_nType(type)
{
    // Without a target the working map stays as default-constructed, and the page can still be
    // edited.
    if (target)
        m_working = *target;
}

// Type 3 gives entry 0, type 13 gives 10, and a type outside that range, such as 50, gives 11.
int CMarkerSetupModel::EntryOfType() const
{
    if (m_nType >= 3 && m_nType <= 13)
        return m_nType - 3;
    return 11;
}

// Rebuilds 12 entries, so each index from EntryOfType (0 to 11) is valid afterwards. Names come
// from the working map and therefore show edits not yet applied.
void CMarkerSetupModel::FillEntries()
{
    m_entries.clear();
    for (std::int32_t type = 3; type <= 13; ++type) {
        const CMarkerList* list = m_working.GetList(static_cast<MarkerID>(type));
        m_entries.push_back(list ? list->GetSettings().GetName() : DefaultMarkerName(type));
    }
    m_entries.push_back(LoadResourceString(333));
}

void CMarkerSetupModel::LoadMarker()
{
    const CMarkerList* list = m_working.GetList(static_cast<MarkerID>(m_nType));
    for (double& a : m_adjustments)
        a = 0.0;
    m_nImpulse = 1;
    if (list) {
        const CMarkerSettings& s = list->GetSettings();
        m_strName = s.GetName();
        m_color = s.GetColor();
        m_nFunction = s.GetFunction() > 1 ? 1 : s.GetFunction();
    } else {
        m_nFunction = 1;
        m_strName = DefaultMarkerName(m_nType);
        m_color = DefaultColor(m_nType);
    }
    m_nFunctionChoice = ChoiceOfKind(m_nFunction);
    // Must run before the entry is assigned below, since that assignment indexes the list without
    // a size check.
    FillEntries();
    m_nColorIndex = FindStandardColor(m_color);
    m_entries[static_cast<std::size_t>(EntryOfType())] = m_nType == 50 ? LoadResourceString(333) : m_strName;
}

void CMarkerSetupModel::StoreMarker(bool reset)
{
    // Returning before the flag is set also makes Apply answer false for a read-only page.
    if (m_bReadOnly)
        return;
    m_bModified = 1;
    CMarkerList* list = m_working.GetList(static_cast<MarkerID>(m_nType));
    // A type gets its list only when first stored. The raw pointer is taken before the move and
    // stays usable, because moving the unique_ptr hands over ownership without relocating the
    // list.
    if (!list) {
        auto made = std::make_unique<CMarkerList>(0);
        list = made.get();
        m_working.SetAt(static_cast<MarkerID>(m_nType), std::move(made));
    }
    // Kinds 7, 8 and 9 have an adjustment slot each (1, 2 and 3); the other kinds share slot 0.
    double adjustment = m_adjustments[0];
    if (m_nFunction == 7)
        adjustment = m_adjustments[1];
    else if (m_nFunction == 8)
        adjustment = m_adjustments[2];
    else if (m_nFunction == 9)
        adjustment = m_adjustments[3];
    list->GetSettings().Set(m_strName, m_color, m_nFunction, adjustment, m_nImpulse != 0 ? 1 : 0);
    // Comes after Set, so the flag ends up false whatever Set does to it.
    if (reset)
        list->SetSettingsModified(false);
    m_nColorIndex = FindStandardColor(m_color);
    const int entry = EntryOfType();
    // The list is still empty if LoadMarker or FillEntries has not run, hence the size check.
    if (entry < static_cast<int>(m_entries.size()))
        m_entries[static_cast<std::size_t>(entry)] = m_nType == 50 ? LoadResourceString(333) : m_strName;
}

void CMarkerSetupModel::OnSelectMarker(int entry)
{
    if (entry < 0)
        return;
    // Inverse of EntryOfType: entry 10 gives type 13, entry 11 gives 14 and so becomes type 50.
    m_nType = entry + 3 > 13 ? 50 : entry + 3;
    LoadMarker();
}

void CMarkerSetupModel::OnChangeName(const std::string& name)
{
    m_strName = name;
    StoreMarker(false);
}

void CMarkerSetupModel::OnColor(int standardIndex)
{
    m_color = GetStandardColor(standardIndex);
    StoreMarker(false);
}

void CMarkerSetupModel::OnFunction(int choice)
{
    m_nFunctionChoice = choice;
    m_nFunction = KindOfChoice(choice);
    // The name follows the function only while it is still the type's default name, so a name the
    // user typed survives. A string id of 0 also keeps the name.
    if (m_nType >= 3 && m_nType <= 13 && m_strName == DefaultMarkerName(m_nType)) {
        const unsigned id = MarkerFunctionStringId(m_nFunction);
        if (id)
            m_strName = LoadResourceString(id);
    }
    StoreMarker(false);
}

void CMarkerSetupModel::OnReset()
{
    const Defaults d = ResetDefaults(m_nType, m_strName);
    m_strName = d.name;
    m_color = d.color;
    m_nFunction = d.function;
    m_nFunctionChoice = ChoiceOfKind(d.function);
    // Clearing slot 0 is enough: the reset kinds are 0, 1, 2, 4 and 5, and StoreMarker reads slot
    // 0 for each of them.
    m_adjustments[0] = 0.0;
    StoreMarker(true);
}

bool CMarkerSetupModel::Apply()
{
    // The modified flag is not cleared here, so a second call copies the working map again.
    if (!m_bModified || !m_pTarget)
        return false;
    *m_pTarget = m_working;
    return true;
}
