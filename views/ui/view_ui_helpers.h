// Small pieces the measurement views share: their popup menus from the menu resources, and Tab moving
// the focus to the next shown pane of the same document.
#pragma once

#include <cstddef>
#include <vector>

class QMenu;

namespace platform {
struct MenuEntry;
class View;
} // namespace platform

// Adds the entries to the menu: separators, popups (recursively) and commands carrying their id.
void FillMenu(QMenu& into, const std::vector<platform::MenuEntry>& items);

// Fills the menu with popup `index` of menu resource `resource`; false when there is no such popup.
bool LoadPopupMenu(QMenu& menu, unsigned resource, std::size_t index);

// Activates and focuses the next shown view of the view's document after it, in the document's order.
void FocusNextShownPane(platform::View& self);
