/*
 * Turns a flag word into an ordered list of parameter candidates, looks each one up in a
 * measurement and builds selectable groups from what is found. Candidates sets the order,
 * SearchKind narrows the search, and BuildGroups can make several groups from one candidate:
 * values, Ln percentiles, surface-map pairs, date-times and texts. The remaining functions serve
 * the list of chosen parameters: limit texts, button states and finding the group that matches a
 * choice. Nothing is kept between calls.
 */
#include "views/param_select_groups.h"

#include <algorithm>

#include "app/utilities.h"
#include "platform/string_table.h"
#include "project/instrument_data.h"
#include "project/param_desc.h"

namespace paramselect {

namespace {

constexpr std::int32_t kAnyBand = 1327;

// A missing string gives an empty text, so callers need no null test.
std::string Str(unsigned id)
{
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : std::string();
}

// Definition for a parameter without weighting or band. The last two arguments are Percentile and
// FFTStart, as IsFiller shows.
CParamDef Plain(std::int32_t id)
{
    return CParamDef(id, 0, 0, 2, -327, -327.0, -327.0);
}

// Like Plain, but with kAnyBand as the band. The result serves both as search pattern and as the
// definition a group stands for.
CParamDef AnyBand(std::int32_t id, std::int32_t weighting = 0, std::int32_t weighting2 = 0)
{
    return CParamDef(id, weighting, weighting2, 0, kAnyBand, -327.0, -327.0);
}

// Consecutive equal definitions reduced to one.
void Unique(std::vector<CParamDef>& defs)
{
    defs.erase(std::unique(defs.begin(), defs.end()), defs.end());
}

// The stable sort keeps members in the order they were found when neither sorts before the other.
void SortMembers(std::vector<CParamDef>& defs)
{
    std::stable_sort(defs.begin(), defs.end(),
                     [](const CParamDef& a, const CParamDef& b) { return a.SortsBefore(b); });
}

// Appends to out without clearing it, and copies the definitions, so the result does not depend on
// the pointers in the temporary list.
void Found(const CInstrumentData& data, const CParamDef& def, std::int32_t kind, std::int32_t subKind,
           std::vector<CParamDef>& out)
{
    std::vector<CParamDesc*> list;
    data.FindParams(def, kind, subKind, list);
    out.reserve(out.size() + list.size());
    for (const CParamDesc* param : list)
        out.push_back(param->GetDef());
}

bool Holds(const CInstrumentData& data, const CParamDef& def, std::int32_t kind, std::int32_t subKind)
{
    return data.FindParam(def, kind, subKind) != nullptr;
}

// Takes the definition by value, so the caller's candidate stays unchanged.
CParamDef WithPercentile(CParamDef def, double percentile)
{
    def.Percentile = percentile;
    return def;
}

// The partner spectrum of a surface-map candidate and the caption string after its name (0: none).
struct Partner {
    std::int32_t id = 0;
    unsigned caption = 0;
};

} // namespace

bool IsFiller(const CParamDef& def)
{
    // The compared value borrows Percentile and FFTStart from def itself, so these two cannot make
    // the comparison fail. Percentile is then tested separately, while FFTStart may have any
    // value.
    return def == CParamDef(1, 0, 0, 2, -327, def.Percentile, def.FFTStart) && def.Percentile == -327.0;
}

// The order here becomes the order of the groups, and BuildGroups also depends on id 47 coming
// before 64.
std::vector<CParamDef> Candidates(int flags)
{
    std::vector<CParamDef> c;
    if (flags & kGeneral) {
        c.push_back(Plain(2));
        c.push_back(Plain(3));
        // Left out when the end and duration entries are requested, which BuildGroups adds itself
        // after the loop.
        if (!(flags & (kEndDurationRemarks | kEndDuration)))
            c.push_back(Plain(28));
        for (int id : {26, 27, 24, 76, 77, 25})
            c.push_back(Plain(id));
    }
    // Runs once even if several of these flags are set. The profile legend (5, levels and
    // histories) gets only this block: 11 + 3 + 9 = 23 candidates.
    if (flags & (kLevels | kGeneral | kSpectra)) {
        for (int id : {111, 15, 22, 17, 18, 14, 16, 19, 20, 35, 21})
            c.push_back(AnyBand(id));
        // The same three ids again with Percentile -1, the value BuildGroups uses for its generic
        // percentile lookups.
        for (int id : {111, 15, 22})
            c.push_back(WithPercentile(AnyBand(id), -1.0));
        for (int id = 116; id <= 124; ++id)
            c.push_back(Plain(id));
    }
    if (flags & kGeneral)
        for (int id : {23, 36, 112, 37, 32, 33, 11, 34, 30, 31, 29})
            c.push_back(Plain(id));
    if (flags & kSurface) {
        for (int id : {42, 43, 44, 45, 46, 62, 2, 3, 57, 58})
            c.push_back(Plain(id));
        c.push_back(CParamDef(61, 1, 1, 1, -200, -327.0, -327.0));
        c.push_back(Plain(27));
    }
    if (flags & (kSurface | kSurfaceMap)) {
        // Adds an id twice, with weighting 6 first and then 2, which gives each weighting its own
        // group.
        auto pair = [&c](std::int32_t id) {
            c.push_back(AnyBand(id, 6));
            c.push_back(AnyBand(id, 2));
        };
        pair(47);
        // Ids 48 and 66, and 51 further down, are candidates only for the surface flag. The
        // surface map brings them in as partners of other ids instead.
        if (flags & kSurface) {
            pair(48);
            pair(66);
        }
        for (int id : {63, 64, 65, 67, 49})
            pair(id);
        c.push_back(AnyBand(50, 1));
        c.push_back(AnyBand(52));
        c.push_back(AnyBand(54, 1));
        c.push_back(AnyBand(71, 1));
        c.push_back(AnyBand(69, 1));
        c.push_back(AnyBand(70, 1));
        c.push_back(AnyBand(75));
        if (flags & kSurface)
            c.push_back(AnyBand(51, 1));
    }
    if (flags & kSurface)
        for (int id : {56, 59, 60})
            c.push_back(Plain(id));
    return c;
}

// Totals win over histories when both are asked for. The profile export flags (518) contain the
// history flag but none of the total flags and so search histories; the text view (514) has
// neither and searches any kind.
std::int32_t SearchKind(int flags)
{
    if (flags & (kTotals | kSurface | kSurfaceMap))
        return CParamDesc::pkTotal;
    if (flags & kHistories)
        return CParamDesc::pkHistory;
    return CParamDesc::pkAny;
}

// BuildGroups and FirstMatchingGroup both use this text, so a change here affects the group lines
// and the matching alike.
std::string ParamText(const CParamDef& def, int flags)
{
    std::string text = def.GetName();
    if ((flags & kSurface) && (def.ParamID == 46 || def.ParamID == 62))
        text += " " + def.GetUnitText(true);
    return text;
}

std::vector<CParamGroup> BuildGroups(const CInstrumentData& data, int flags, const double ln[7])
{
    std::vector<CParamGroup> groups;
    const std::int32_t kind = SearchKind(flags);
    // When set, found values with band -200 are left out of the value groups. It takes the no-UFF
    // flag together with the general or the surface flag.
    const bool dropCursor = (flags & kNoUFF) && (flags & (kGeneral | kSurface));
    bool endTimeFound = false;
    bool took64 = false;
    for (const CParamDef& candidate : Candidates(flags)) {
        if (flags & (kLevels | kGeneral | kSpectra | kSurface)) {
            // Value group.
            std::vector<CParamDef> found;
            Found(data, candidate, kind, (flags & kSpectra) ? CParamDesc::pskSpectrum : CParamDesc::pskNumber,
                  found);
            if (!found.empty()) {
                // Remembered so that the end time is not added a second time after the loop.
                if (candidate.ParamID == 3)
                    endTimeFound = true;
                CParamGroup group{candidate,
                                  (flags & kSpectra) ? CParamDesc::pskSpectrum : CParamDesc::pskNumber,
                                  {},
                                  ParamText(candidate, flags)};
                for (const CParamDef& def : found)
                    if (!(dropCursor && def.Band == -200))
                        group.members.push_back(def);
                Unique(group.members);
                SortMembers(group.members);
                groups.push_back(std::move(group));
            }
            // Distribution group.
            const CParamDef generic = WithPercentile(candidate, -1.0);
            // For spectra the percentile spectrum itself has to exist, then a distribution stored
            // under band -100. Only the first distribution found is used, as a template for the
            // seven members.
            if (flags & kSpectra) {
                if (Holds(data, generic, kind, CParamDesc::pskSpectrum)) {
                    CParamDef pattern = candidate;
                    pattern.Band = -100;
                    std::vector<CParamDef> dists;
                    Found(data, pattern, kind, CParamDesc::pskStatistic, dists);
                    if (!dists.empty()) {
                        CParamGroup group{candidate, CParamDesc::pskSpectrum, {}, ParamText(generic, flags)};
                        for (int i = 0; i < 7; ++i) {
                            CParamDef member = dists.front();
                            // The template was found with band -100, so the band is set back to
                            // make the members describe whole spectra rather than that one band.
                            member.Band = kAnyBand;
                            member.Percentile = ln[i];
                            group.members.push_back(member);
                        }
                        groups.push_back(std::move(group));
                    }
                }
            } else {
                std::vector<CParamDef> dists;
                Found(data, candidate, kind, CParamDesc::pskStatistic, dists);
                // In a history search a distribution alone is not enough: a history number with
                // the generic percentile must exist as well.
                if (!dists.empty() && (kind != CParamDesc::pkHistory ||
                                       Holds(data, generic, CParamDesc::pkHistory, CParamDesc::pskNumber))) {
                    CParamGroup group{candidate, CParamDesc::pskStatistic, {}, ParamText(generic, flags)};
                    // Each distribution gives seven members in the order of ln, so two
                    // distributions give 14. They are not sorted or reduced afterwards.
                    group.members.reserve(dists.size() * 7);
                    for (const CParamDef& dist : dists)
                        for (int i = 0; i < 7; ++i)
                            group.members.push_back(WithPercentile(dist, ln[i]));
                    groups.push_back(std::move(group));
                }
            }
        }
        // Surface map groups pair a spectrum the measurement holds with a related one. The switch
        // picks the partner; ids without a case, such as 49, stay alone.
        if ((flags & kSurfaceMap) && Holds(data, candidate, kind, CParamDesc::pskSpectrum)) {
            Partner partner;
            switch (candidate.ParamID) {
            case 47: {
                // Id 47 prefers 64 as its partner and falls back to 48. The copy keeps the
                // weighting, so 47 with weighting 6 looks for 64 with weighting 6.
                CParamDef p64 = candidate;
                p64.ParamID = 64;
                if (Holds(data, p64, kind, CParamDesc::pskSpectrum)) {
                    partner = {64, 626};
                    // Once 64 has been used as a partner, its own candidates make no map group.
                    // This works because both candidates for 47 come before those for 64.
                    took64 = true;
                } else {
                    partner = {48, 605};
                }
                break;
            }
            case 50:
                partner = {51, 0};
                break;
            case 52:
            case 71:
                partner = {53, 0};
                break;
            case 54:
                partner = {55, 0};
                break;
            case 63:
            case 65:
            case 67:
                partner = {66, 284};
                break;
            case 64:
                partner = {66, 284};
                break;
            case 69:
                partner = {73, 0};
                break;
            case 70:
                partner = {74, 0};
                break;
            case 75:
                partner = {47, 0};
                break;
            default:
                break;
            }
            if (!(candidate.ParamID == 64 && took64)) {
                CParamGroup group{
                    candidate, CParamDesc::pskSpectrum, {candidate}, ParamText(candidate, flags)};
                if (partner.id) {
                    // Only the id is changed, so weighting and band stay those of the candidate.
                    // The partner becomes a member only if the measurement holds it.
                    CParamDef other = candidate;
                    other.ParamID = partner.id;
                    if (Holds(data, other, kind, CParamDesc::pskSpectrum))
                        group.members.push_back(other);
                    if (partner.caption)
                        group.text += "/" + Str(partner.caption);
                }
                // The group has one or two members here, and sorting may put the partner first.
                Unique(group.members);
                SortMembers(group.members);
                groups.push_back(std::move(group));
            }
        }
        if (flags & (kGeneral | kSurface)) {
            // Both sub-kinds are tried for each candidate, so one parameter can add a date-time
            // group and a text group. These members keep the order in which they were found.
            for (std::int32_t sub : {CParamDesc::pskDateTime, CParamDesc::pskText}) {
                std::vector<CParamDef> found;
                Found(data, candidate, kind, sub, found);
                if (found.empty())
                    continue;
                Unique(found);
                groups.push_back(CParamGroup{candidate, sub, std::move(found), ParamText(candidate, flags)});
            }
        }
    }
    // These closing groups are added without asking the measurement. With no end time found, the
    // end and duration flag gives ids 3 and 39, and the remarks flag gives 3, 39 and 40.
    if (flags & (kEndDurationRemarks | kEndDuration)) {
        std::vector<std::int32_t> singles;
        if (!endTimeFound)
            singles.push_back(3);
        singles.push_back(39);
        if (flags & kEndDurationRemarks)
            singles.push_back(40);
        for (std::int32_t id : singles) {
            const CParamDef def = Plain(id);
            groups.push_back(CParamGroup{def, CParamDesc::pskNumber, {def}, ParamText(def, flags)});
        }
    }
    return groups;
}

// The other overload reads ln[0] to ln[6], so LN_VALUE_COUNT must not drop below 7.
std::vector<CParamGroup> BuildGroups(const CInstrumentData& data, int flags)
{
    double ln[LN_VALUE_COUNT];
    GetLnSettings(ln);
    return BuildGroups(data, flags, ln);
}

std::string LimitText(int limit)
{
    if (limit == kNoLimit)
        return {};
    std::string text = Str(233);
    const auto at = text.find("%1");
    // A text without the placeholder, or a missing string, is returned as it is; otherwise a limit
    // of 10 replaces %1 with "10".
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(limit));
    return text;
}

// Reaching the limit exactly is allowed: 2 added to 8 with limit 10 is false, 3 added to 8 is
// true. The sum is formed in long long so that two large counts cannot overflow.
bool ExceedsLimit(int adding, int chosen, int limit)
{
    return static_cast<long long>(adding) + chosen > limit;
}

// Unlike LimitText this has no special case for kNoLimit and would print the number.
std::string TooManyText(int limit)
{
    std::string text = Str(234);
    const auto at = text.find("%1");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(limit));
    return text;
}

// The selection must be ascending, because only its first and last rows are tested. With rows 1
// and 2 of 3 selected, up is possible and down is not.
ButtonStates ComputeButtons(int memberCount, int membersSelected, int chosenCount,
                            const std::vector<int>& chosenSelected, int limit)
{
    ButtonStates s;
    // Tested before front() and back() are used, which must not be called on an empty vector.
    const bool any = !chosenSelected.empty();
    s.remove = chosenCount > 0 && any;
    s.up = chosenCount > 1 && any && chosenSelected.front() != 0;
    s.down = chosenCount > 1 && any && chosenSelected.back() != chosenCount - 1;
    // Only asks for room for one more. With 9 chosen, limit 10 and 3 selected, add is enabled
    // although ExceedsLimit answers true for the three.
    s.add = memberCount > 0 && chosenCount < limit && membersSelected > 0;
    return s;
}

// Compares display texts rather than definitions, so parameters that differ but read the same
// count as equal. The order of the members matters.
int FirstMatchingGroup(const std::vector<CParamGroup>& groups, const std::vector<CParamDef>& chosen,
                       int flags)
{
    std::string want;
    for (const CParamDef& def : chosen)
        want += ParamText(def, flags);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        std::string have;
        for (const CParamDef& def : groups[i].members)
            have += ParamText(def, flags);
        if (have == want)
            return static_cast<int>(i);
    }
    // The same answer as a match in the first group, and also given for an empty list, so a caller
    // has to check that groups exist before using it as an index.
    return 0;
}

} // namespace paramselect
