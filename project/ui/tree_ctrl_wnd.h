// The window of the project tree: shows the tree manager's model (project/tree_manager.h) and hands
// commands to it. (The least the shell needs: the window and the routing; mirroring the model, keys,
// menus and drops come with the tree window.)
#pragma once

#include <QTreeWidget>

#include "platform/command_target.h"
#include "platform/qt/window.h"

namespace platform {
class Document;
}

class CTreeManager;

class CTreeCtrlWnd : public platform::WindowOf<QTreeWidget>, public platform::CommandTarget {
public:
    CTreeCtrlWnd();
    ~CTreeCtrlWnd() override;

    // The tree manager whose model this window shows and to which it routes commands (not owned).
    void SetTreeManager(CTreeManager* manager) { m_pManager = manager; }
    CTreeManager* GetTreeManager() const { return m_pManager; }

    // Creates the tree window as a child of parent with the control id; style and rectangle as given.
    bool Create(unsigned style, const QRect& rect, QWidget* parent, unsigned id);

    // The document of a tree item (a tree node), and the node that is selected.
    static platform::Document* NodeOf(QTreeWidgetItem* item);
    QTreeWidgetItem* AddNode(platform::Document* node, const QString& text,
                             QTreeWidgetItem* parent = nullptr);
    platform::Document* GetSelectedNode() const;

    // Offers the command to the tree manager (the context node or the selected node).
    bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui) override;
    // WM_COMMAND sent to the tree window: non-zero when the selected node handled it.
    bool OnCommand(platform::WPARAM wp, platform::LPARAM lp) override;

    unsigned m_nID = 0;
    unsigned m_dwStyle = 0;

private:
    CTreeManager* m_pManager = nullptr;
};
