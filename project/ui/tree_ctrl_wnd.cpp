/*
 * Shows the manager's tree model in a Qt tree widget and turns mouse, keyboard, drag and menu
 * input into calls on that model. The model is the authority: its listener callbacks update the
 * widget items, while a user's gesture goes to the model first and the widget then shows whatever
 * state the model ended in. The m_syncing counter tells the two directions apart, so mirrored
 * changes are not sent back. Handles, not item pointers, are kept between events and looked up
 * again in m_items, because nodes can go at any moment. Attaching a manager fills images first,
 * then items.
 */
#include "project/ui/tree_ctrl_wnd.h"

#include <QApplication>
#include <algorithm>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QStyledItemDelegate>

#include "platform/messages.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/resources.h"
#include "platform/qt/view.h"
#include "project/print_handler.h"
#include "project/tree_data_object.h"
#include "project/tree_item.h"
#include "project/tree_manager.h"
#include "project/ui/tree_mime_data.h"

using platform::TreeItemHandle;

namespace {

// Each widget item carries its model handle under this role, as an integer; HandleOf reads it
// back.
constexpr int kHandleRole = Qt::UserRole + 1;
// Menu actions carry their command id in this property. Separators and the entries that open
// submenus have none, which is how ShowContextMenu skips them.
constexpr const char* kCommandProperty = "commandId";

// Runs f with the widget's own signals counted as mirroring, not as the user's doing.
template <class F> void Mirroring(int& counter, F f)
{
    // A counter and not a flag, because the calls nest: Mirror runs itself for the children, so
    // the count goes 1, 2, back to 1, and the signals stay suppressed until the outermost call is
    // done.
    ++counter;
    f();
    --counter;
}

class CommandUI : public platform::CmdUI {
public:
    using CmdUI::CmdUI;
};

} // namespace

// The in-place editor of a label: a line edit the window keeps track of.
class CTreeCtrlWnd::LabelDelegate : public QStyledItemDelegate {
public:
    explicit LabelDelegate(CTreeCtrlWnd* wnd) : QStyledItemDelegate(wnd), m_wnd(wnd) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(true);
        // While m_editor is set, mouseMoveEvent starts no drag, and CloseEditorQuietly knows what
        // to close.
        m_wnd->m_editor = edit;
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            edit->setText(index.data(Qt::DisplayRole).toString());
            edit->selectAll();
        }
    }
    // The node decides what becomes of the text: nothing is written into the item here.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

private:
    CTreeCtrlWnd* m_wnd;
};

CTreeCtrlWnd::CTreeCtrlWnd() : platform::WindowOf<QTreeWidget>(nullptr)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new LabelDelegate(this));
    // A click on the selected label is the one trigger left to Qt, and edit() turns even that into
    // a delayed rename. F2 takes another way, through keyPressEvent to the manager.
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setExpandsOnDoubleClick(true);
    setUniformRowHeights(true);
    header()->setStretchLastSection(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The widget's own drag start stays off; mouseMoveEvent recognises the drag and BeginDrag runs
    // it.
    setDragDropMode(QAbstractItemView::DropOnly);
    // These three signals also fire when the code itself changes the widget, so both handlers
    // return at once while m_syncing is not zero.
    QObject::connect(this, &QTreeWidget::currentItemChanged, this,
                     [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnCurrentItemChanged(current); });
    QObject::connect(this, &QTreeWidget::itemExpanded, this,
                     [this](QTreeWidgetItem* item) { OnUserExpanded(item, true); });
    QObject::connect(this, &QTreeWidget::itemCollapsed, this,
                     [this](QTreeWidgetItem* item) { OnUserExpanded(item, false); });
    m_renameTimer.setSingleShot(true);
    // Runs when the double-click time has passed after a click on the selected label. The
    // selection may have moved in the meantime, so the rename goes ahead only if the same handle
    // is still selected. A handle whose item has gone finds no node and nothing happens.
    QObject::connect(&m_renameTimer, &QTimer::timeout, this, [this] {
        const TreeItemHandle handle = m_renameItem;
        m_renameItem = nullptr;
        if (!m_pManager || !handle || m_pManager->GetTreeControl().GetSelectedItem() != handle)
            return;
        if (CTreeItem* node = NodeOf(ItemOf(handle)))
            m_pManager->EditLabel(node);
    });
    // The application's signal is used because it names the widget that lost the focus, which
    // OnFocusChanged needs to find the view it came from.
    if (qApp)
        QObject::connect(qApp, &QApplication::focusChanged, this,
                         [this](QWidget* old, QWidget* now) { OnFocusChanged(old, now); });
}

CTreeCtrlWnd::~CTreeCtrlWnd()
{
    // Detaching removes the listener and the callbacks that captured this window, so the manager
    // cannot call into it after it is gone.
    SetTreeManager(nullptr);
}

bool CTreeCtrlWnd::Create(unsigned style, const QRect& rect, QWidget* parent, unsigned id)
{
    if (!parent)
        return false;
    setParent(parent);
    m_nID = id;
    m_dwStyle = style;
    setObjectName("TreeCtrl");
    setGeometry(rect);
    // Lines and buttons at the root only with TVS_LINESATROOT (0x4); below it the buttons always.
    setRootIsDecorated((style & 0x4) != 0);
    setAcceptDrops(true);
    // Changing the parent leaves a Qt widget hidden, so it has to be shown again here, after its
    // geometry is set.
    if (style & 0x10000000) // visible
        show();
    return true;
}

// Moves the window from one manager to another; null just detaches. The order matters: the old
// manager is unhooked while m_pManager still points to it, and the items are cleared while
// m_pManager is null, so nothing that happens during the clearing reaches either manager.
void CTreeCtrlWnd::SetTreeManager(CTreeManager* manager)
{
    if (m_pManager == manager)
        return;
    if (m_pManager) {
        m_pManager->GetTreeControl().RemoveListener(this);
        m_pManager->m_onImageAdded = nullptr;
        m_pManager->m_focusAllowsSelectedNode = nullptr;
        m_pManager->m_setFocus = nullptr;
        m_pManager->m_focusedViewPrintHandler = nullptr;
        m_pManager = nullptr;
    }
    ClearItems();
    m_images.clear();
    m_pManager = manager;
    if (!manager)
        return;
    manager->GetTreeControl().AddListener(this);
    // The images known so far are loaded before MirrorAll, since UpdateItem builds each icon from
    // m_images at that moment. Images the manager adds later come through m_onImageAdded.
    for (const auto& [bitmapId, index] : manager->GetImageCache())
        AddImage(bitmapId, index);
    manager->m_onImageAdded = [this](unsigned bitmapId, int index) { AddImage(bitmapId, index); };
    // True when nothing has the focus, or when this window or a widget inside it has it, such as
    // the label editor.
    manager->m_focusAllowsSelectedNode = [this] {
        QWidget* focus = QApplication::focusWidget();
        return !focus || focus == this || isAncestorOf(focus);
    };
    manager->m_setFocus = [this] {
        if (isVisible())
            setFocus(Qt::OtherFocusReason);
    };
    // The focused window, or the nearest window around it, that is a view: its document prints.
    manager->m_focusedViewPrintHandler = []() -> CPrintHandler* {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
            if (auto* view = dynamic_cast<platform::View*>(w))
                return dynamic_cast<CPrintHandler*>(view->GetDocument());
            // The search ends at the top-level window, so a focused dialog does not lead to a view
            // in the window that owns it.
            if (w->isWindow())
                break;
        }
        return nullptr;
    };
    MirrorAll();
}

// ---- images ----

void CTreeCtrlWnd::AddImage(unsigned bitmapId, int index)
{
    if (index < 0)
        return;
    QImage image = platform::LoadBitmapResource(bitmapId);
    QPixmap pixmap;
    // A node whose picture the program lacks is a fault of the program: said, and the node shown
    // without one.
    if (image.isNull())
        qWarning("The project tree has no bitmap %u for its nodes", bitmapId);
    if (!image.isNull()) {
        // copy cuts and does not scale: of a 32 by 32 picture only the top-left 16 by 16 pixels
        // remain.
        if (image.size() != QSize(16, 16))
            image = image.copy(0, 0, 16, 16);
        pixmap = QPixmap::fromImage(image);
        // White is the transparent colour of the images.
        pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 255, 255), Qt::MaskInColor));
    }
    // The list grows to reach the index and gaps hold null pixmaps. With 3 images present, index 5
    // makes the size 6, and 3 and 4 stay empty until they are added.
    if (static_cast<std::size_t>(index) >= m_images.size())
        m_images.resize(static_cast<std::size_t>(index) + 1);
    m_images[static_cast<std::size_t>(index)] = pixmap;
}

QPixmap CTreeCtrlWnd::GetImage(int index) const
{
    // An index out of range gives a null pixmap, which covers the -1 that BeginDrag starts from.
    return index >= 0 && index < GetImageCount() ? m_images[static_cast<std::size_t>(index)] : QPixmap();
}

QIcon CTreeCtrlWnd::IconFor(int image, int selectedImage) const
{
    QIcon icon;
    QPixmap normal = GetImage(image), selected = GetImage(selectedImage);
    if (!normal.isNull())
        icon.addPixmap(normal, QIcon::Normal);
    // Without a pixmap of its own for the selected state, Qt would derive a tinted one from the
    // normal picture; the normal picture is therefore entered for both.
    if (!selected.isNull())
        icon.addPixmap(selected, QIcon::Selected);
    else if (!normal.isNull())
        icon.addPixmap(normal, QIcon::Selected);
    return icon;
}

// ---- mirroring the model ----

QTreeWidgetItem* CTreeCtrlWnd::ItemOf(TreeItemHandle item) const
{
    auto it = m_items.find(item);
    return it == m_items.end() ? nullptr : it->second;
}

// The stored handle counts only if m_items still maps it to this very item. An item already erased
// from the map therefore gives null although it still carries its handle, and signals sent while
// it is being deleted lead nowhere.
TreeItemHandle CTreeCtrlWnd::HandleOf(const QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    auto handle = reinterpret_cast<TreeItemHandle>(item->data(0, kHandleRole).value<quintptr>());
    return ItemOf(handle) == item ? handle : nullptr;
}

CTreeItem* CTreeCtrlWnd::NodeOf(const QTreeWidgetItem* item) const
{
    TreeItemHandle handle = HandleOf(item);
    return handle && m_pManager ? m_pManager->GetNode(handle) : nullptr;
}

CTreeItem* CTreeCtrlWnd::GetSelectedNode() const
{
    return m_pManager ? m_pManager->GetSelectedNode() : nullptr;
}

// Copies text, icon, bold and expansion from the model in one go. Setting the expansion sends the
// widget's signals, so callers wrap this in Mirroring. It needs a manager.
void CTreeCtrlWnd::UpdateItem(QTreeWidgetItem* widgetItem, TreeItemHandle item)
{
    const platform::TreeControl& tree = m_pManager->GetTreeControl();
    widgetItem->setText(0, QString::fromStdString(tree.GetItemText(item)));
    int image = 0, selectedImage = 0;
    tree.GetItemImage(item, image, selectedImage);
    widgetItem->setIcon(0, IconFor(image, selectedImage));
    QFont font = widgetItem->font(0);
    font.setBold(tree.GetItemState(item, platform::TVIS_BOLD) != 0);
    widgetItem->setFont(0, font);
    widgetItem->setExpanded(tree.GetItemState(item, platform::TVIS_EXPANDED) != 0);
}

// Creates the widget item for a model item and, by recursion, for its children. An item that is
// already shown or no longer in the model is left alone, so a repeated notification does no harm.
// m_pManager must be set.
void CTreeCtrlWnd::Mirror(TreeItemHandle item)
{
    const platform::TreeControl& tree = m_pManager->GetTreeControl();
    if (ItemOf(item) || !tree.IsItem(item))
        return;
    TreeItemHandle parent = tree.GetParentItem(item);
    QTreeWidgetItem* parentItem = parent ? ItemOf(parent) : nullptr;
    if (parent && !parentItem)
        return; // shown with its parent
    // The position counts only earlier siblings that are shown. If A, B and C are siblings and B
    // has no item yet, C goes in at index 1; B, coming later, also gets index 1 and lands between
    // them.
    int index = 0;
    for (TreeItemHandle s = tree.GetPrevSiblingItem(item); s; s = tree.GetPrevSiblingItem(s))
        if (ItemOf(s))
            ++index;
    auto* widgetItem = new QTreeWidgetItem;
    widgetItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable |
                         Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    widgetItem->setData(0, kHandleRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
    // Entered before the children are mirrored: each child looks its parent up in m_items and
    // would give up if it were not there.
    m_items[item] = widgetItem;
    Mirroring(m_syncing, [&] {
        if (parentItem)
            parentItem->insertChild(index, widgetItem);
        else
            insertTopLevelItem(index, widgetItem);
        for (TreeItemHandle c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c))
            Mirror(c);
        // Done after the children are in, so that the expansion is set on an item that has
        // something to show. For the same reason the parent's expansion is applied again below,
        // since this may be its first child.
        UpdateItem(widgetItem, item);
        if (parentItem)
            parentItem->setExpanded(tree.GetItemState(parent, platform::TVIS_EXPANDED) != 0);
        // The model may have selected this item before the widget had one for it, so the selection
        // is caught up here.
        if (tree.GetSelectedItem() == item)
            setCurrentItem(widgetItem);
    });
}

void CTreeCtrlWnd::MirrorAll()
{
    const platform::TreeControl& tree = m_pManager->GetTreeControl();
    // Walking the top level is enough, because Mirror takes the whole branch below each item.
    for (TreeItemHandle h = tree.GetRootItem(); h; h = tree.GetNextSiblingItem(h))
        Mirror(h);
}

// The editor closes first, while the item it edits still exists. clear() deletes the items, so the
// pointers in m_items are stale from then until the map is emptied on the next line.
void CTreeCtrlWnd::ClearItems()
{
    CloseEditorQuietly();
    Mirroring(m_syncing, [&] { clear(); });
    m_items.clear();
    m_dropHighlight = nullptr;
}

void CTreeCtrlWnd::OnItemInserted(TreeItemHandle item)
{
    if (m_pManager)
        Mirror(item);
}

void CTreeCtrlWnd::OnItemDeleting(TreeItemHandle item)
{
    QTreeWidgetItem* widgetItem = ItemOf(item);
    if (!widgetItem)
        return;
    if (m_dropHighlight == item)
        m_dropHighlight = nullptr;
    // Deleting the current item makes Qt choose another one. Counted as mirroring, that choice
    // does not reach the model as if the user had made it.
    Mirroring(m_syncing, [&] {
        if (m_pManager && m_pManager->GetTreeControl().GetEditItem() == item)
            CloseEditorQuietly();
        // Children went before; anything left over goes with the item.
        std::vector<TreeItemHandle> gone{item};
        // Deleting a widget item deletes its children too, so entries for descendants would be
        // left dangling. Each shown item's chain of parents is followed, and those that pass
        // through this item are collected first and erased afterwards, because erasing inside the
        // loop would break the iteration.
        for (auto& [h, w] : m_items)
            for (QTreeWidgetItem* p = w->parent(); p; p = p->parent())
                if (p == widgetItem)
                    gone.push_back(h);
        for (TreeItemHandle h : gone)
            m_items.erase(h);
        delete widgetItem;
    });
}

void CTreeCtrlWnd::OnItemChanged(TreeItemHandle item, unsigned what)
{
    QTreeWidgetItem* widgetItem = ItemOf(item);
    if (!widgetItem || !m_pManager)
        return;
    if (what & (platform::TREE_CHANGED_TEXT | platform::TREE_CHANGED_IMAGE | platform::TREE_CHANGED_STATE))
        Mirroring(m_syncing, [&] { UpdateItem(widgetItem, item); });
}

void CTreeCtrlWnd::OnSelectionChanged(TreeItemHandle, TreeItemHandle newItem)
{
    Mirroring(m_syncing, [&] {
        if (QTreeWidgetItem* widgetItem = ItemOf(newItem)) {
            setCurrentItem(widgetItem);
        } else {
            // Selection and current item are separate things in Qt, so both are cleared when the
            // model has nothing selected or the selected item is not shown.
            clearSelection();
            setCurrentItem(nullptr);
        }
    });
}

void CTreeCtrlWnd::OnDropHighlightChanged(TreeItemHandle item)
{
    if (QTreeWidgetItem* old = ItemOf(m_dropHighlight))
        old->setBackground(0, QBrush());
    // DragMoveTo compares against this handle and calls Select only when the pointer has moved to
    // another item.
    m_dropHighlight = item;
    if (QTreeWidgetItem* now = ItemOf(item))
        now->setBackground(0, palette().brush(QPalette::Highlight));
}

void CTreeCtrlWnd::OnItemExpanded(TreeItemHandle item, bool expanded)
{
    if (QTreeWidgetItem* widgetItem = ItemOf(item))
        Mirroring(m_syncing, [&] { widgetItem->setExpanded(expanded); });
}

void CTreeCtrlWnd::OnEnsureVisible(TreeItemHandle item)
{
    if (QTreeWidgetItem* widgetItem = ItemOf(item))
        scrollToItem(widgetItem);
}

void CTreeCtrlWnd::OnFirstVisibleChanged(TreeItemHandle item)
{
    if (QTreeWidgetItem* widgetItem = ItemOf(item))
        scrollToItem(widgetItem, QAbstractItemView::PositionAtTop);
}

void CTreeCtrlWnd::OnLabelEditBegun(TreeItemHandle item)
{
    QTreeWidgetItem* widgetItem = ItemOf(item);
    if (!widgetItem)
        return;
    // Text committed in an earlier edit must not count as the result of this one.
    m_haveEditedText = false;
    // editItem comes back through edit(), which refuses to open an editor unless this flag is set
    // or the trigger is AllEditTriggers.
    m_openingEditor = true;
    scrollToItem(widgetItem);
    editItem(widgetItem, 0);
    m_openingEditor = false;
}

void CTreeCtrlWnd::OnLabelEditEnded(TreeItemHandle)
{
    // Ended by the model (another edit began, the item went): the editor closes without a word back.
    if (!m_closingEditor)
        CloseEditorQuietly();
}

void CTreeCtrlWnd::CloseEditorQuietly()
{
    if (!m_editor)
        return;
    // Closing the editor can make Qt report the close again, and the model's end of edit may
    // arrive here too. The flag makes closeEditor skip the model and OnLabelEditEnded do nothing,
    // so the close runs once and nothing is sent back.
    m_closingEditor = true;
    QTreeWidget::closeEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
    m_closingEditor = false;
    m_editor = nullptr;
    m_haveEditedText = false;
}

// ---- the user's doing ----

void CTreeCtrlWnd::OnCurrentItemChanged(QTreeWidgetItem* current)
{
    // While the button is held on an item, the selection waits for the release.
    if (m_syncing || !m_pManager || m_selectOnRelease)
        return;
    // The widget has already moved when this signal arrives. If the user goes from A to B and the
    // model refuses, the widget stands on B while the model stays on A, so the model's selection
    // is put back.
    platform::TreeControl& tree = m_pManager->GetTreeControl();
    TreeItemHandle handle = HandleOf(current);
    if (handle && tree.Select(handle, platform::TVGN_CARET))
        return;
    // Vetoed (or no item): the widget shows the model's selection again.
    ShowModelSelection();
}

void CTreeCtrlWnd::ShowModelSelection()
{
    if (m_pManager)
        OnSelectionChanged(nullptr, m_pManager->GetTreeControl().GetSelectedItem());
}

QItemSelectionModel::SelectionFlags CTreeCtrlWnd::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const
{
    // Qt would otherwise highlight the pressed item at once. The current item still moves with the
    // press, but OnCurrentItemChanged ignores that for the same reason.
    if (m_selectOnRelease)
        return QItemSelectionModel::NoUpdate;
    return QTreeWidget::selectionCommand(index, event);
}

void CTreeCtrlWnd::OnUserExpanded(QTreeWidgetItem* item, bool expanded)
{
    if (m_syncing || !m_pManager)
        return;
    platform::TreeControl& tree = m_pManager->GetTreeControl();
    TreeItemHandle handle = HandleOf(item);
    if (!handle)
        return;
    // The widget toggled the item before its signal came, so the model is brought along here. The
    // item is then looked up again by its handle, because listeners may have removed it during the
    // call.
    tree.Expand(handle, expanded ? platform::TVE_EXPAND : platform::TVE_COLLAPSE);
    // The model's state stands, whether the node let it change or not.
    if (QTreeWidgetItem* still = ItemOf(handle))
        Mirroring(m_syncing,
                  [&] { still->setExpanded(tree.GetItemState(handle, platform::TVIS_EXPANDED) != 0); });
}

void CTreeCtrlWnd::keyPressEvent(QKeyEvent* e)
{
    // A key pressed while the button is held gives up the waiting selection. The press has already
    // moved the widget's current item, so the model's selection is shown again.
    if (m_selectOnRelease) {
        m_selectOnRelease = nullptr;
        ShowModelSelection();
    }
    // An in-window drag swallows the whole keyboard. Escape ends it without a drop; Ctrl and Shift
    // change what the target answers, so the move is evaluated again at the pointer's present
    // place.
    if (IsDraggingInWindow()) {
        if (e->key() == Qt::Key_Escape)
            EndInWindowDrag(false);
        else if (e->key() == Qt::Key_Control || e->key() == Qt::Key_Shift)
            DragMoveTo(viewport()->mapFromGlobal(QCursor::pos()), e->modifiers());
        e->accept();
        return;
    }
    if (!m_pManager) {
        QTreeWidget::keyPressEvent(e);
        return;
    }
    const unsigned vk = platform::VirtualKeyFromQt(*e);
    const bool alt = (e->modifiers() & Qt::AltModifier) != 0;
    // These keys belong to the manager, and Enter without Alt reaches it as a character. Others,
    // such as the arrows, go to Qt and come back to the model through the change of current item.
    if (vk == CTreeManager::VK_DELETE || vk == CTreeManager::VK_F1 || vk == CTreeManager::VK_F2 ||
        (alt && vk == CTreeManager::VK_RETURN)) {
        m_pManager->OnKeyDown(vk, alt);
        e->accept();
        return;
    }
    if (vk == CTreeManager::VK_RETURN && !alt) {
        m_pManager->OnChar('\r');
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && (e->modifiers() & Qt::ShiftModifier))) {
        ShowContextMenu(QPoint(), true);
        // The windowing system may ask for the same menu once more with a context-menu event.
        m_keyMenuShown.start();
        e->accept();
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

// The part of a row that counts as the node itself: icon plus text, not the blank space to the
// right. It is empty for a null item and for one that is not laid out, such as a child of a
// collapsed node, so a hit test against it fails.
QRect CTreeCtrlWnd::LabelRect(const QTreeWidgetItem* item) const
{
    if (!item)
        return {};
    QRect row = visualItemRect(item);
    if (row.isEmpty())
        return {};
    // With a 16-pixel icon and a text 50 pixels wide this gives 16 + 6 + 50 + 4 = 76, cut to the
    // width of the row if that is smaller.
    int width = iconSize().width() + 6 + fontMetrics().horizontalAdvance(item->text(0)) + 4;
    return QRect(row.left(), row.top(), std::min(width, row.width()), row.height());
}

namespace {
// Carries Ctrl and Shift alone; Alt and the mouse buttons are not in the result.
std::uint32_t KeyState(Qt::KeyboardModifiers modifiers)
{
    std::uint32_t state = 0;
    if (modifiers & Qt::ControlModifier)
        state |= MK_CONTROL;
    if (modifiers & Qt::ShiftModifier)
        state |= MK_SHIFT;
    return state;
}

std::uint32_t EffectOf(Qt::DropAction action)
{
    switch (action) {
    case Qt::MoveAction:
        return DROPEFFECT_MOVE;
    case Qt::CopyAction:
        return DROPEFFECT_COPY;
    case Qt::LinkAction:
        return DROPEFFECT_LINK;
    default:
        return DROPEFFECT_NONE;
    }
}

Qt::CursorShape CursorOf(std::uint32_t effect)
{
    switch (DragCursorIndex(effect)) {
    case 0:
        return Qt::DragMoveCursor;
    case 1:
        return Qt::DragCopyCursor;
    case 2:
        return Qt::DragLinkCursor;
    default:
        return Qt::ForbiddenCursor;
    }
}
} // namespace

void CTreeCtrlWnd::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // The pressed item is kept as a handle, so if the node is deleted before the button comes
        // up or a drag starts, the lookup simply finds nothing.
        m_pressPoint = e->position().toPoint();
        m_pressItem = HandleOf(itemAt(m_pressPoint));
        // A second press in time makes a double click, not a rename.
        m_renameTimer.stop();
        m_renameItem = nullptr;
        m_doubleClicked = false;
        m_dragBegun = false;
        // A press on a node's label or icon selects it when the button comes up, unless a drag begins.
        m_selectOnRelease = nullptr;
        // This has to be decided before the base class sees the press, as selectionCommand and
        // OnCurrentItemChanged check it during that call. A press on the node already selected
        // leaves it null, so Qt treats the click as a possible rename; a press beside the label is
        // left to Qt and selects at once.
        if (m_pManager && m_pressItem && m_pressItem != m_pManager->GetTreeControl().GetSelectedItem() &&
            LabelRect(ItemOf(m_pressItem)).contains(m_pressPoint))
            m_selectOnRelease = m_pressItem;
    }
    if (e->button() == Qt::RightButton) {
        // The menu comes at once; the control's own right-click handling is skipped.
        ShowContextMenu(e->globalPosition().toPoint(), false);
        e->accept();
        return;
    }
    platform::WindowOf<QTreeWidget>::mousePressEvent(e);
}

void CTreeCtrlWnd::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (IsDraggingInWindow()) {
        DragMoveTo(p, e->modifiers());
        e->accept();
        return;
    }
    // After a drag attempt the remaining moves of the same press are swallowed, so Qt does not
    // change the selection as the pointer passes over other rows.
    if ((e->buttons() & Qt::LeftButton) && m_dragBegun) {
        e->accept();
        return;
    }
    // The distance is the sum of both directions: with a start distance of 10, a move of 6 across
    // and 4 down begins a drag. An open label editor prevents it.
    if ((e->buttons() & Qt::LeftButton) && m_pressItem && !m_editor &&
        (p - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        QTreeWidgetItem* item = ItemOf(m_pressItem);
        // Cleared whether or not the node agrees to be dragged, so one press makes one attempt.
        m_pressItem = nullptr;
        if (item) {
            m_dragBegun = true;
            BeginDrag(item, m_pressPoint);
            e->accept();
            return;
        }
    }
    platform::WindowOf<QTreeWidget>::mouseMoveEvent(e);
}

void CTreeCtrlWnd::mouseReleaseEvent(QMouseEvent* e)
{
    m_pressItem = nullptr;
    if (IsDraggingInWindow() && e->button() == Qt::LeftButton) {
        // One last move brings target, effect and key state up to the point of release before the
        // drop uses them.
        DragMoveTo(e->position().toPoint(), e->modifiers());
        EndInWindowDrag(true);
        e->accept();
        return;
    }
    // The handle is taken out and the member cleared before the base class handles the release, so
    // selectionCommand behaves normally again. The model is asked afterwards, if the item still
    // exists, and a refusal puts the old selection back on screen.
    const TreeItemHandle select = e->button() == Qt::LeftButton ? m_selectOnRelease : nullptr;
    if (e->button() == Qt::LeftButton) {
        m_selectOnRelease = nullptr;
        if (m_dragBegun) {
            m_dragBegun = false;
            e->accept();
            return;
        }
    }
    platform::WindowOf<QTreeWidget>::mouseReleaseEvent(e);
    if (select && m_pManager && ItemOf(select) &&
        !m_pManager->GetTreeControl().Select(select, platform::TVGN_CARET))
        ShowModelSelection();
}

void CTreeCtrlWnd::focusOutEvent(QFocusEvent* e)
{
    // Losing the focus (and with it the mouse) ends an in-window drag without a target, and a press
    // selects nothing.
    if (IsDraggingInWindow())
        EndInWindowDrag(false);
    if (m_selectOnRelease) {
        m_selectOnRelease = nullptr;
        ShowModelSelection();
    }
    platform::WindowOf<QTreeWidget>::focusOutEvent(e);
}

// Starts one of two kinds of drag. A node that supplies a data source is dragged with QDrag, which
// can leave the window; for other nodes the window grabs the mouse and tracks the drag itself in
// m_drag.
void CTreeCtrlWnd::BeginDrag(QTreeWidgetItem* item, const QPoint& point)
{
    // The dragged node is not selected: the window goes on showing the selection there is.
    if (m_selectOnRelease) {
        m_selectOnRelease = nullptr;
        ShowModelSelection();
    }
    CTreeItem* node = NodeOf(item);
    if (!m_pManager || !node || !node->CanDrag())
        return;
    // CanDrag may have changed the tree.
    if (!m_pManager->IsLiveNode(node))
        return;
    int image = -1, selected = -1;
    m_pManager->GetTreeControl().GetItemImage(node->GetItemHandle(), image, selected);
    QPixmap pixmap = GetImage(image);
    std::unique_ptr<CTreeDataObject> source;
    if (node->GetDataSource(&source) && source) {
        // The data carry the node's name as text, the measurement data and the private block.
        CMemoryDataObject data;
        // The formats are copied into a fresh object so that the private block can join them. A
        // source of another type adds no formats, and the drag then carries the private block
        // alone.
        if (auto* memory = dynamic_cast<CMemoryDataObject*>(source.get()))
            for (const auto& [format, bytes] : memory->GetFormats())
                data.SetData(format, bytes);
        data.SetData(CTreeManager::kClipboardFormat, m_pManager->MakeClipboardBlock(node));
        QMimeData* mime = MimeDataFromObject(data);
        // When m_runDataDrag is set, it receives the data and the picture and no QDrag is made.
        if (m_runDataDrag) {
            m_runDataDrag(mime, pixmap);
            return;
        }
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const QRect label = LabelRect(item);
        // The hot spot is where the label was pressed, limited to the picture: a press 30 pixels
        // into the label with a 16-pixel picture gives 16.
        CTreeDropSource source(m_pManager, pixmap,
                               QPoint(std::clamp(point.x() - label.left(), 0, pixmap.width()),
                                      std::clamp(point.y() - label.top(), 0, pixmap.height())));
        source.OnBeginDrag(*drag);
        // The handler holds a reference to source, a local object. exec returns only when the drag
        // is over, and the connection is cut right after it, before source goes out of scope.
        const QMetaObject::Connection feedback =
            QObject::connect(drag, &QDrag::actionChanged, this,
                             [&source](Qt::DropAction action) { source.GiveFeedback(EffectOf(action)); });
        // The node that takes the drop does the work: the result is not used.
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        QObject::disconnect(feedback);
        return;
    }
    m_drag = InWindowDrag{};
    m_drag.node = node;
    m_drag.keyState = KeyState(QApplication::keyboardModifiers());
    m_dragScroll = ReadDragScrollSettings();
    m_scrollClock = CDragScrollClock(m_dragScroll);
    m_dragClock.start();
    // With the grab, moves and the release arrive even when the pointer is outside the window. The
    // focus is needed for Escape, Ctrl and Shift, and losing it ends the drag.
    grabMouse();
    setFocus();
    // The timer outlives the drag, so the previous connection is removed first. Otherwise a third
    // drag would run the scroll step three times per tick.
    QObject::disconnect(&m_scrollTimer, nullptr, this, nullptr);
    QObject::connect(&m_scrollTimer, &QTimer::timeout, this, [this] {
        if (IsDraggingInWindow())
            DragScrollStep(viewport()->mapFromGlobal(QCursor::pos()), m_dragClock.elapsed());
    });
    m_scrollTimer.start(10);
    DragMoveTo(point, QApplication::keyboardModifiers());
}

// The pointer's zone at the window edge goes through m_scrollClock, and the zone that comes back
// is scrolled by one single step. The timer ticks every 10 ms, but the clock decides when a step
// is due; a value other than the four zones moves nothing.
void CTreeCtrlWnd::DragScrollStep(const QPoint& point, std::int64_t nowMs)
{
    const QRect client = viewport()->rect();
    const int zone = m_scrollClock.Tick(
        DragScrollZone(point.x(), point.y(), client.width(), client.height(), m_dragScroll.inset), nowMs);
    QScrollBar* bar =
        zone == kDragZoneLeft || zone == kDragZoneRight ? horizontalScrollBar() : verticalScrollBar();
    if (zone == kDragZoneLeft || zone == kDragZoneTop)
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (zone == kDragZoneRight || zone == kDragZoneBottom)
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void CTreeCtrlWnd::DragMoveTo(const QPoint& point, Qt::KeyboardModifiers modifiers)
{
    if (!IsDraggingInWindow() || !m_pManager)
        return;
    // The dragged node can be deleted while the drag is under way; the drag then ends without a
    // drop before the pointer is used.
    if (!m_pManager->IsLiveNode(m_drag.node)) {
        EndInWindowDrag(false);
        return;
    }
    m_drag.keyState = KeyState(modifiers);
    QTreeWidgetItem* item = itemAt(point);
    const TreeItemHandle handle = HandleOf(item);
    if (handle != m_dropHighlight)
        m_pManager->GetTreeControl().Select(handle, platform::TVGN_DROPHILITE);
    m_drag.target = item ? NodeOf(item) : nullptr;
    m_drag.effect =
        m_drag.target ? m_drag.target->AcceptsNode(m_drag.node, m_drag.keyState, false) : DROPEFFECT_NONE;
    viewport()->setCursor(CursorOf(m_drag.effect));
}

void CTreeCtrlWnd::EndInWindowDrag(bool drop)
{
    // The state is copied and reset first, so events that arrive during the clean-up or while
    // DropNode runs no longer find this drag in m_drag.
    InWindowDrag drag = m_drag;
    m_drag = InWindowDrag{};
    m_scrollTimer.stop();
    if (mouseGrabber() == this)
        releaseMouse();
    viewport()->unsetCursor();
    if (m_pManager)
        m_pManager->GetTreeControl().Select(nullptr, platform::TVGN_DROPHILITE);
    if (!drop || !m_pManager || !drag.target || drag.target == drag.node ||
        !m_pManager->IsLiveNode(drag.target) || !m_pManager->IsLiveNode(drag.node))
        return;
    // The target is asked once more with the final key state, because the tree may have changed
    // since the last move. DropNode may change it too, hence the live check before the target is
    // selected.
    if (drag.target->AcceptsNode(drag.node, drag.keyState, false) == DROPEFFECT_NONE)
        return;
    drag.target->DropNode(drag.node, drag.keyState, false);
    if (m_pManager->IsLiveNode(drag.target))
        drag.target->Select(platform::TVGN_CARET);
}

std::uint32_t CTreeDropTarget::OnDragOver(const QMimeData* data, std::uint32_t keyState, const QPoint& point)
{
    CTreeManager* manager = m_tree.GetTreeManager();
    if (!manager)
        return DROPEFFECT_NONE;
    // The item under the pointer is highlighted whether or not its node will take the data; the
    // returned effect alone tells that.
    QTreeWidgetItem* item = m_tree.itemAt(point);
    manager->GetTreeControl().Select(m_tree.HandleOf(item), platform::TVGN_DROPHILITE);
    CTreeItem* target = item ? m_tree.NodeOf(item) : nullptr;
    if (!target)
        return DROPEFFECT_NONE;
    CMimeEventDataObject object(data);
    return manager->DragOver(target, object, keyState);
}

int CTreeDropTarget::OnDrop(const QMimeData* data, std::uint32_t effect, const QPoint& point,
                            std::uint32_t keyState)
{
    CTreeManager* manager = m_tree.GetTreeManager();
    if (!manager)
        return 0;
    manager->GetTreeControl().Select(nullptr, platform::TVGN_DROPHILITE);
    QTreeWidgetItem* item = m_tree.itemAt(point);
    CTreeItem* target = item ? m_tree.NodeOf(item) : nullptr;
    if (!target)
        return 0;
    CMimeEventDataObject object(data);
    // Only what the drag-over accepted is dropped.
    if (manager->DragOver(target, object, keyState) == DROPEFFECT_NONE) {
        // DragOver has run since the highlight was cleared above, so it is cleared again on
        // refusal.
        manager->GetTreeControl().Select(nullptr, platform::TVGN_DROPHILITE);
        return 0;
    }
    return manager->Drop(target, object, effect, keyState);
}

void CTreeDropTarget::OnDragLeave()
{
    if (CTreeManager* manager = m_tree.GetTreeManager())
        manager->GetTreeControl().Select(nullptr, platform::TVGN_DROPHILITE);
}

bool CTreeDropSource::OnBeginDrag(QDrag& drag)
{
    if (!m_image.isNull()) {
        drag.setPixmap(m_image);
        drag.setHotSpot(m_hotspot);
    }
    m_nCursorImage = 0;
    return true;
}

CTreeDropSource::DragState CTreeDropSource::QueryContinueDrag(bool escapePressed,
                                                              std::uint32_t keyState) const
{
    // Escape is tested first and cancels even if the button came up at the same moment. Otherwise
    // the drag goes on while the left button is down and drops once it is not.
    if (escapePressed)
        return DragState::Cancel;
    return (keyState & platform::MK_LBUTTON) ? DragState::Continue : DragState::Drop;
}

bool CTreeDropSource::GiveFeedback(std::uint32_t effect)
{
    m_nCursorImage = DragCursorIndex(effect);
    return true;
}

void CTreeCtrlWnd::dragEnterEvent(QDragEnterEvent* e)
{
    // Every drag may reach a node: the window takes the whole pass (so that the moves, the drop and
    // the leave come here), and each move decides whether the node under the pointer takes it.
    dragMoveEvent(e);
    // An accepted move keeps the action it chose; after an ignored one the source's proposed
    // action is used, so the enter event can be accepted all the same.
    const Qt::DropAction action = e->isAccepted() ? e->dropAction() : e->proposedAction();
    e->setDropAction(action);
    e->accept();
}

void CTreeCtrlWnd::dragMoveEvent(QDragMoveEvent* e)
{
    const QPoint point = e->position().toPoint();
    const std::uint32_t keyState = KeyState(e->modifiers());
    // Scrolling at the edge comes first; when it reports an effect, the node under the pointer is
    // not asked for this move.
    std::uint32_t effect = m_dropTarget.OnDragScroll(keyState, point);
    if (effect == DROPEFFECT_NONE)
        effect = m_dropTarget.OnDragOver(e->mimeData(), keyState, point);
    // The effect the node answered, as far as the source allows it (move before copy before link).
    Qt::DropAction action = Qt::IgnoreAction;
    // If the node answers copy and link and the source allows everything, copy wins. If it answers
    // move alone and the source allows only copy, no action fits and the move is ignored.
    for (Qt::DropAction a : {Qt::MoveAction, Qt::CopyAction, Qt::LinkAction})
        if ((effect & EffectOf(a)) && (e->possibleActions() & a)) {
            action = a;
            break;
        }
    if (action != Qt::IgnoreAction) {
        e->setDropAction(action);
        e->accept();
    } else {
        e->ignore();
    }
}

void CTreeCtrlWnd::dragLeaveEvent(QDragLeaveEvent* e)
{
    m_dropTarget.OnDragLeave();
    e->accept();
}

void CTreeCtrlWnd::dropEvent(QDropEvent* e)
{
    const int result = m_dropTarget.OnDrop(e->mimeData(), EffectOf(e->dropAction()), e->position().toPoint(),
                                           KeyState(e->modifiers()));
    if (result) {
        e->acceptProposedAction();
    } else {
        e->ignore();
    }
}

void CTreeCtrlWnd::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_renameTimer.stop();
        m_renameItem = nullptr;
        // Stays set until the next left press, so the release that ends the double click cannot
        // start a rename through edit().
        m_doubleClicked = true;
    }
    if (e->button() == Qt::LeftButton && m_pManager) {
        QPoint p = e->position().toPoint();
        QTreeWidgetItem* item = itemAt(p);
        if (item && LabelRect(item).contains(p)) {
            // When the manager handles the double click, the base class is skipped and the node
            // does not expand or collapse as well.
            if (m_pManager->OnDoubleClick(NodeOf(item))) {
                e->accept();
                return;
            }
        }
    }
    platform::WindowOf<QTreeWidget>::mouseDoubleClickEvent(e);
}

void CTreeCtrlWnd::contextMenuEvent(QContextMenuEvent* e)
{
    // The mouse's menu came with the right button's press already.
    bool justShown = m_keyMenuShown.isValid() && m_keyMenuShown.elapsed() < 1000;
    // The mark holds for one event: after the menu key, a context-menu event 300 ms later is
    // dropped, and the next one opens the menu again.
    m_keyMenuShown.invalidate();
    if (e->reason() != QContextMenuEvent::Mouse && !justShown)
        ShowContextMenu(QPoint(), true);
    e->accept();
}

std::unique_ptr<QMenu> CTreeCtrlWnd::LoadPopupMenu(unsigned menuId) const
{
    std::vector<platform::MenuEntry> entries = platform::LoadMenuResource(menuId);
    // The resource must begin with a popup, whose entries become the menu; the popup's own title
    // is not shown. Otherwise the result is null.
    if (entries.empty() || entries.front().kind != platform::MenuEntry::Popup)
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    // A named std::function, because the lambda has to call itself for nested popups.
    std::function<void(QMenu*, const std::vector<platform::MenuEntry>&)> fill =
        [&](QMenu* into, const std::vector<platform::MenuEntry>& items) {
            for (const platform::MenuEntry& entry : items) {
                if (entry.kind == platform::MenuEntry::Separator)
                    into->addSeparator();
                else if (entry.kind == platform::MenuEntry::Popup)
                    fill(into->addMenu(entry.text), entry.children);
                else {
                    QAction* action = into->addAction(entry.text);
                    action->setProperty(kCommandProperty, entry.id);
                    action->setStatusTip(platform::CommandPrompt(entry.id));
                }
            }
        };
    fill(menu.get(), entries.front().children);
    return menu;
}

bool CTreeCtrlWnd::ShowContextMenu(const QPoint& globalPos, bool fromKeyboard)
{
    if (!m_pManager)
        return false;
    CTreeItem* hit = nullptr;
    QPoint at = globalPos;
    if (!fromKeyboard) {
        QPoint p = viewport()->mapFromGlobal(globalPos);
        QTreeWidgetItem* item = itemAt(p);
        if (item && LabelRect(item).contains(p))
            hit = NodeOf(item);
    }
    // Reached from the keyboard and also when a right click misses the labels. No menu comes up if
    // nothing is selected or the corner is scrolled out of view.
    if (!hit) {
        // The selected node's menu at the top-right corner of its label.
        QTreeWidgetItem* selected = ItemOf(m_pManager->GetTreeControl().GetSelectedItem());
        QRect label = LabelRect(selected);
        if (!selected || label.isEmpty())
            return false;
        QPoint corner = label.topRight();
        if (!viewport()->rect().contains(corner))
            return false;
        at = viewport()->mapToGlobal(corner);
    }
    unsigned menuId = 0;
    // Once this returns a node, each way out must call EndContextMenu, as the failed menu load
    // just below does.
    CTreeItem* node = m_pManager->BeginContextMenu(hit, &menuId);
    if (!node)
        return false;
    std::unique_ptr<QMenu> menu = LoadPopupMenu(menuId);
    if (!menu) {
        m_pManager->EndContextMenu();
        return false;
    }
    // The node's own changes: items deleted by position, a popup of further commands appended.
    CContextMenuEdit edit;
    node->EditContextMenu(edit);
    // Positions apply one after another to the menu as it then stands, separators included.
    // Removing 1 and then 1 again takes out the second and third entries of the original menu;
    // numbers out of range are passed over.
    for (int position : edit.removeAt) {
        QList<QAction*> actions = menu->actions();
        if (position >= 0 && position < actions.size())
            menu->removeAction(actions[position]);
    }
    if (!edit.popupItems.empty()) {
        menu->addSeparator();
        QMenu* popup = menu->addMenu(QString::fromStdString(edit.popupText));
        for (const auto& [text, id] : edit.popupItems)
            popup->addAction(QString::fromStdString(text))->setProperty(kCommandProperty, id);
    }
    // The items' states come from the context node first, as the commands will.
    auto* frame = platform::MdiFrameWnd::Main();
    // findChildren goes down into submenus as well, so nested commands get their state here too.
    for (QAction* action : menu->findChildren<QAction*>()) {
        QVariant id = action->property(kCommandProperty);
        if (!id.isValid())
            continue;
        if (frame) {
            auto state = frame->QueryCommandState(id.toUInt());
            action->setEnabled(state.enabled);
            action->setCheckable(state.check != 0);
            action->setChecked(state.check != 0);
        } else {
            CommandUI ui(id.toUInt());
            bool handled = m_pManager->OnCmdMsg(id.toUInt(), platform::CN_UPDATE_COMMAND_UI, &ui);
            action->setEnabled(handled && ui.m_bEnabled);
        }
    }
    // m_trackPopup, when set, stands in for exec and returns the chosen action; null means that
    // nothing was chosen.
    QAction* chosen = m_trackPopup ? m_trackPopup(*menu, at) : menu->exec(at);
    if (chosen && chosen->isEnabled() && chosen->property(kCommandProperty).isValid())
        RouteCommand(chosen->property(kCommandProperty).toUInt());
    // Comes after the command has been routed, so the context node is still in force while the
    // command runs.
    m_pManager->EndContextMenu();
    return true;
}

void CTreeCtrlWnd::RouteCommand(unsigned id)
{
    if (auto* frame = platform::MdiFrameWnd::Main())
        frame->SendMessage(platform::WM_COMMAND, id, 0);
    else if (m_pManager)
        m_pManager->OnCmdMsg(id, platform::CN_COMMAND, nullptr);
}

// ---- in-place editing ----

bool CTreeCtrlWnd::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // editItem passes AllEditTriggers, so editors opened by OnLabelEditBegun get through. For the
    // rest the answer is false and Qt opens nothing itself.
    if (m_openingEditor || trigger == QAbstractItemView::AllEditTriggers)
        return QTreeWidget::edit(index, trigger, event);
    // A click on the selected label: once the double-click time has passed without a second click,
    // the node may refuse and the model opens the editor.
    if (trigger == QAbstractItemView::SelectedClicked && m_pManager && !m_doubleClicked)
        if (TreeItemHandle handle = HandleOf(itemFromIndex(index))) {
            m_renameItem = handle;
            m_renameTimer.start(QApplication::doubleClickInterval());
        }
    return false;
}

// Only remembers the text. Qt commits before it closes the editor, and closeEditor then hands the
// text to the model.
void CTreeCtrlWnd::commitData(QWidget* editor)
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        m_editedText = edit->text().toStdString();
        m_haveEditedText = true;
    }
}

void CTreeCtrlWnd::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (m_closingEditor || !m_pManager) {
        QTreeWidget::closeEditor(editor, hint);
        if (editor == m_editor)
            m_editor = nullptr;
        return;
    }
    // Enter commits and closes with another hint, so the text is accepted; Escape closes with
    // RevertModelCache, and the model gets null, meaning cancelled.
    bool accepted = hint != QAbstractItemDelegate::RevertModelCache && m_haveEditedText;
    std::string text = m_editedText;
    m_haveEditedText = false;
    m_closingEditor = true;
    QTreeWidget::closeEditor(editor, hint);
    m_closingEditor = false;
    // Cleared before EndEditLabel, because the model answers with OnLabelEditEnded, which would
    // otherwise try to close the same editor again.
    if (editor == m_editor)
        m_editor = nullptr;
    platform::TreeControl& tree = m_pManager->GetTreeControl();
    // The model may have ended the edit by itself already; then there is nothing left to report.
    if (tree.GetEditItem())
        tree.EndEditLabel(accepted ? &text : nullptr);
}

// ---- commands and focus ----

bool CTreeCtrlWnd::OnCmdMsg(unsigned id, int code, platform::CmdUI* ui)
{
    // The manager has the first chance at a command; what it leaves goes to the base class.
    if (m_pManager && m_pManager->OnCmdMsg(id, code, ui))
        return true;
    return CommandTarget::OnCmdMsg(id, code, ui);
}

bool CTreeCtrlWnd::OnCommand(platform::WPARAM wp, platform::LPARAM)
{
    // The command id is in the low 16 bits: 0x00010064 gives 0x64, that is 100.
    return OnCmdMsg(static_cast<unsigned>(wp & 0xFFFF), platform::CN_COMMAND, nullptr);
}

void CTreeCtrlWnd::OnFocusChanged(QWidget* old, QWidget* now)
{
    // Acts only when this window itself gains the focus from another widget. The search then goes
    // outward from that widget and stops at the nearest view, even if it has no document.
    if (now != this || !old)
        return;
    // Coming from a view (or a child of one): its document's views are told (hint 256).
    for (QWidget* w = old; w; w = w->parentWidget())
        if (auto* view = dynamic_cast<platform::View*>(w)) {
            if (platform::Document* doc = view->GetDocument())
                doc->UpdateAllViews(nullptr, 256);
            return;
        }
}
