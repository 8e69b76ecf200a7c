// The project tree control and the command router of the tree: commands go to the selected node.
// (The least the shell needs: the window, its image list and the routing to the selected node.)
#pragma once

#include <QTreeWidget>

#include "platform/command_target.h"
#include "platform/qt/window.h"

namespace platform {
class Document;
}

class CTreeManager : public platform::WindowOf<QTreeWidget>, public platform::CommandTarget {
public:
    CTreeManager();
    ~CTreeManager() override;

    // Creates the tree window as a child of parent with the control id; style and rectangle as given.
    bool Create(unsigned style, const QRect& rect, QWidget* parent, unsigned id);

    // The document of a tree item (a tree node), and the node that is selected.
    static platform::Document* NodeOf(QTreeWidgetItem* item);
    QTreeWidgetItem* AddNode(platform::Document* node, const QString& text,
                             QTreeWidgetItem* parent = nullptr);
    platform::Document* GetSelectedNode() const;

    // Offers the command to the selected node.
    bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui) override;
    // WM_COMMAND sent to the tree window: non-zero when the selected node handled it.
    bool OnCommand(platform::WPARAM wp, platform::LPARAM lp) override;

    unsigned m_nID = 0;
    unsigned m_dwStyle = 0;
};
