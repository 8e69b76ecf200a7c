/*
 * Builds Qt menus from menu resource entries and moves the focus between the panes of one
 * document. LoadPopupMenu picks one top-level popup and hands its children to FillMenu, which
 * calls itself for nested popups. FocusNextShownPane works apart from the menus, on the document's
 * view list.
 */
#include "views/ui/view_ui_helpers.h"

#include <QMenu>

#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/resources.h"
#include "platform/qt/view.h"
#include "views/profile_commands.h"

void FillMenu(QMenu& into, const std::vector<platform::MenuEntry>& items)
{
    for (const platform::MenuEntry& entry : items) {
        if (entry.kind == platform::MenuEntry::Separator)
            into.addSeparator();
        else if (entry.kind == platform::MenuEntry::Popup)
            FillMenu(*into.addMenu(entry.text), entry.children);
        else {
            QAction* action = into.addAction(entry.text);
            // The command id travels in the action's data, so whoever handles the chosen action
            // can read it back from there.
            action->setData(entry.id);
            action->setStatusTip(platform::CommandPrompt(entry.id));
        }
    }
}

bool LoadPopupMenu(QMenu& menu, unsigned resource, std::size_t index)
{
    const std::vector<platform::MenuEntry> entries = platform::LoadMenuResource(resource);
    // The index counts the resource's top-level entries of every kind, not popups alone; on false
    // the menu is left untouched.
    if (index >= entries.size() || entries[index].kind != platform::MenuEntry::Popup)
        return false;
    FillMenu(menu, entries[index].children);
    return true;
}

void FocusNextShownPane(platform::View& self)
{
    platform::Document* doc = self.GetDocument();
    if (!doc)
        return;
    std::vector<platform::View*> views;
    std::vector<bool> shown;
    std::size_t current = 0;
    for (platform::DocumentView* v : doc->GetViews()) {
        auto* view = dynamic_cast<platform::View*>(v);
        if (!view)
            continue;
        if (view == &self)
            current = views.size();
        views.push_back(view);
        // A visible pane squeezed to zero width or height counts as not shown, so Tab skips it.
        shown.push_back(view->isVisible() && !view->rect().isEmpty());
    }
    if (views.empty())
        return;
    platform::View* next = views[NextShownView(shown, current)];
    if (next == &self)
        return;
    if (platform::MdiChildWnd* frame = self.GetParentFrame())
        frame->SetActiveView(next);
    next->setFocus();
}
