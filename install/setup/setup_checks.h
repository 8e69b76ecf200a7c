// The setup wizard's checks and the copy dialog's bar, free of windows: whether a typed destination
// is acceptable, the group list split into names, and the part of the bar's frame a percentage fills.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace install {

// Whether a typed destination folder is acceptable: not blank, its drive (when it names one) known,
// no wildcards, no two backslashes in a row, only letters, digits, blanks, backslashes and
// ! # $ % & ' ( ) - @ ^ _ { } ~ ` and the umlauts and sharp s. A drive's bare root is refused: it is
// no folder to install into.
bool IsValidSetupPath(std::string_view path, const std::function<bool(char drive)>& driveExists);

// The names of a group list (names separated by CR LF); empty lines are passed over and a last name
// without a line end is taken too.
std::vector<std::string> SplitGroupList(std::string_view groups);

struct BarRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const BarRect&) const = default;
};
// The percentage a text such as "57%" names: its digits before the last character, at most 100.
int PercentOfText(std::string_view percentText);
// The filled part of the bar inside its frame; none (an empty rectangle) at 0 %.
BarRect CopyBarRect(BarRect frame, int percent);

} // namespace install
