// The "Legend" page's rules that need no window: which parameters a flag word offers, the groups built
// from what one measurement holds, the texts of their lines, the limit text and the button states.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "project/param_def.h"

class CInstrumentData;

// One line of the group list: the candidate it stands for, the sub-kind of its members (numbers 5,
// spectra 6, level distributions 2, date-times 4, texts 3), its members in order and its text.
struct CParamGroup {
    CParamDef def;
    std::int32_t subKind = 5;
    std::vector<CParamDef> members;
    std::string text;
};

namespace paramselect {

// The page's flag word.
inline constexpr int kLevels = 0x01;
inline constexpr int kGeneral = 0x02;
inline constexpr int kHistories = 0x04;
inline constexpr int kTotals = 0x08;
inline constexpr int kSpectra = 0x10;
inline constexpr int kEndDurationRemarks = 0x20;
inline constexpr int kEndDuration = 0x40;
inline constexpr int kSurface = 0x80;
inline constexpr int kSurfaceMap = 0x100;
inline constexpr int kNoUFF = 0x200;

// Flags the views pass: the profile's Legend and export pages, the text view and its surface form.
inline constexpr int kProfileLegend = 5;
inline constexpr int kProfileExport = 518;
inline constexpr int kTextView = 514;
inline constexpr int kSurfaceTextView = 640;

inline constexpr int kNoLimit = 0x7FFFFFFF;

// The filler of an empty data-set entry: (1, 0, 0, 2, -327); never shown as chosen.
bool IsFiller(const CParamDef& def);

// The candidate definitions of a flag word, in order.
std::vector<CParamDef> Candidates(int flags);
// The kind searched: 2 (totals) under 0x08, 0x80 or 0x100, else 1 (histories) under 0x04, else 0.
std::int32_t SearchKind(int flags);

// A line's text: the display name; for ids 46 and 62 under 0x80 followed by a space and the unit.
std::string ParamText(const CParamDef& def, int flags);

// The groups of the measurement in the order they are made; ln holds the seven Ln percentages.
std::vector<CParamGroup> BuildGroups(const CInstrumentData& data, int flags, const double ln[7]);
// The same with the user's Ln settings.
std::vector<CParamGroup> BuildGroups(const CInstrumentData& data, int flags);

// "Max %1" with the limit, or empty for no limit.
std::string LimitText(int limit);
// True when adding `adding` parameters to `chosen` ones passes the limit (message 234).
bool ExceedsLimit(int adding, int chosen, int limit);
// Message 234 with the limit.
std::string TooManyText(int limit);

struct ButtonStates {
    bool add = false;
    bool remove = false;
    bool up = false;
    bool down = false;
};
// chosenSelected: the selected rows of the chosen list, ascending.
ButtonStates ComputeButtons(int memberCount, int membersSelected, int chosenCount,
                            const std::vector<int>& chosenSelected, int limit);

// Moves the selected rows (ascending) one place up or down, as the page's Up and Down do (taken
// from the first for Up, from the last for Down); answers the rows' new places, ascending.
template <class T> std::vector<int> MoveRows(std::vector<T>& rows, const std::vector<int>& selected, bool up)
{
    std::vector<int> places = selected;
    const int count = static_cast<int>(rows.size());
    if (up) {
        for (std::size_t k = 0; k < places.size(); ++k) {
            const int row = places[k];
            if (row <= 0 || row >= count || (k > 0 && places[k - 1] == row - 1))
                continue;
            std::swap(rows[static_cast<std::size_t>(row)], rows[static_cast<std::size_t>(row - 1)]);
            places[k] = row - 1;
        }
    } else {
        for (std::size_t k = places.size(); k-- > 0;) {
            const int row = places[k];
            if (row < 0 || row >= count - 1 || (k + 1 < places.size() && places[k + 1] == row + 1))
                continue;
            std::swap(rows[static_cast<std::size_t>(row)], rows[static_cast<std::size_t>(row + 1)]);
            places[k] = row + 1;
        }
    }
    return places;
}

// Surface map mode: the first group whose members' texts, joined in order, equal the chosen
// parameters' texts joined in order; 0 when none does.
int FirstMatchingGroup(const std::vector<CParamGroup>& groups, const std::vector<CParamDef>& chosen,
                       int flags);

} // namespace paramselect
