#include "project/ui/tree_ctrl_wnd.h"

#include "platform/document.h"
#include "project/tree_manager.h"

namespace {
constexpr int kNodeRole = Qt::UserRole + 1;
}

CTreeCtrlWnd::CTreeCtrlWnd() : platform::WindowOf<QTreeWidget>(nullptr)
{
    setHeaderHidden(true);
    setIconSize(QSize(16, 16));
}

CTreeCtrlWnd::~CTreeCtrlWnd() = default;

bool CTreeCtrlWnd::Create(unsigned style, const QRect& rect, QWidget* parent, unsigned id)
{
    if (!parent)
        return false;
    setParent(parent);
    m_nID = id;
    m_dwStyle = style;
    setObjectName("TreeCtrl");
    setGeometry(rect);
    setRootIsDecorated(true);
    setAcceptDrops(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    if (style & 0x10000000) // visible
        show();
    return true;
}

platform::Document* CTreeCtrlWnd::NodeOf(QTreeWidgetItem* item)
{
    return item ? static_cast<platform::Document*>(item->data(0, kNodeRole).value<void*>()) : nullptr;
}

QTreeWidgetItem* CTreeCtrlWnd::AddNode(platform::Document* node, const QString& text, QTreeWidgetItem* parent)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(node)));
    return item;
}

platform::Document* CTreeCtrlWnd::GetSelectedNode() const
{
    return NodeOf(currentItem());
}

bool CTreeCtrlWnd::OnCmdMsg(unsigned id, int code, platform::CmdUI* ui)
{
    if (m_pManager && m_pManager->OnCmdMsg(id, code, ui))
        return true;
    return CommandTarget::OnCmdMsg(id, code, ui);
}

bool CTreeCtrlWnd::OnCommand(platform::WPARAM wp, platform::LPARAM)
{
    return OnCmdMsg(static_cast<unsigned>(wp & 0xFFFF), platform::CN_COMMAND, nullptr);
}
