// The window of the project tree: shows the tree manager's tree-control model (project/tree_manager.h)
// item for item and hands everything the user does back to the tree manager, which lets the nodes
// decide: selection, expanding and collapsing, in-place renaming (F2 or a click on the selected
// label; Escape cancels), keys, double clicks, context menus from the nodes' menu resources, and
// commands. The item images are the nodes' 16 x 16 bitmaps, white being transparent.
#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/command_target.h"
#include "platform/qt/window.h"
#include "platform/tree_control.h"
#include "project/tree_drag.h"

class CTreeManager;
class CTreeItem;
class CTreeCtrlWnd;
class QDrag;
class QMenu;
class QMimeData;

// Takes the data dragged over the tree window from this or another window or program: the node under
// the point decides the effect and does the drop.
class CTreeDropTarget {
public:
    explicit CTreeDropTarget(CTreeCtrlWnd& tree) : m_tree(tree) {}
    // The item under the point (viewport coordinates) becomes the drop-highlighted item; its node's
    // effect for a node of this process, else for the data (none without a node).
    std::uint32_t OnDragOver(const QMimeData* data, std::uint32_t keyState, const QPoint& point);
    // The drop highlight goes; the node under the point takes the drop when it accepts it with the
    // key state (as the drag-over asked): non-zero when it did.
    int OnDrop(const QMimeData* data, std::uint32_t effect, const QPoint& point, std::uint32_t keyState);
    // The drop highlight goes.
    void OnDragLeave();
    // No effect: the tree does not scroll while data are dragged over it.
    std::uint32_t OnDragScroll(std::uint32_t, const QPoint&) const { return 0; }

private:
    CTreeCtrlWnd& m_tree;
};

// The source side of a node dragged as data: the drag image at its hotspot and the drag cursor
// chosen from the effect that the target under the pointer answers.
class CTreeDropSource {
public:
    enum class DragState { Continue, Drop, Cancel };
    CTreeDropSource(CTreeManager* manager, QPixmap image, QPoint hotspot)
        : m_pManager(manager), m_image(std::move(image)), m_hotspot(hotspot)
    {
    }
    // The drag shows the drag image at the hotspot; drag cursor image 0. True.
    bool OnBeginDrag(QDrag& drag);
    // Escape cancels; the drag goes on while the left button is down and drops when it is released.
    // (The window system's drag loop applies the same rule on its own.)
    DragState QueryContinueDrag(bool escapePressed, std::uint32_t keyState) const;
    // The drag cursor image of the effect (0 move, 1 copy, 2 link, 3 no drop); true: the drag shows
    // its own cursor.
    bool GiveFeedback(std::uint32_t effect);
    int GetDragCursorImage() const { return m_nCursorImage; }
    CTreeManager* GetTreeManager() const { return m_pManager; }

private:
    CTreeManager* m_pManager;
    QPixmap m_image;
    QPoint m_hotspot;
    int m_nCursorImage = 0;
};

class CTreeCtrlWnd : public platform::WindowOf<QTreeWidget>,
                     public platform::CommandTarget,
                     public platform::TreeControlListener {
public:
    CTreeCtrlWnd();
    ~CTreeCtrlWnd() override;

    // The tree manager whose model this window shows (not owned). The window becomes the model's
    // listener, shows the items already there and gives the manager its window hooks; null detaches.
    void SetTreeManager(CTreeManager* manager);
    CTreeManager* GetTreeManager() const { return m_pManager; }

    // Creates the tree window as a child of parent with the control id; style and rectangle as given.
    bool Create(unsigned style, const QRect& rect, QWidget* parent, unsigned id);

    // The widget item of a model item and back; the node of a widget item.
    QTreeWidgetItem* ItemOf(platform::TreeItemHandle item) const;
    platform::TreeItemHandle HandleOf(const QTreeWidgetItem* item) const;
    CTreeItem* NodeOf(const QTreeWidgetItem* item) const;
    CTreeItem* GetSelectedNode() const;

    // The image list: one pixmap per image index of the tree manager.
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    QPixmap GetImage(int index) const;

    // The rectangle of the item's icon and text in viewport coordinates (empty for no item).
    QRect LabelRect(const QTreeWidgetItem* item) const;
    // The in-place editor while a label is edited, else null.
    QLineEdit* GetLabelEditor() const { return m_editor; }

    // The context menu at a point in screen coordinates (the keyboard's request: fromKeyboard);
    // true when a menu was shown.
    bool ShowContextMenu(const QPoint& globalPos, bool fromKeyboard);
    // The popup of a menu resource (its first submenu) with the command ids of its items.
    std::unique_ptr<QMenu> LoadPopupMenu(unsigned menuId) const;
    // Shows the popup and answers the chosen item (null when none). Tests replace it.
    std::function<QAction*(QMenu& menu, const QPoint& globalPos)> m_trackPopup;

    // Offers the command to the tree manager (the context node or the selected node).
    bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui) override;
    // WM_COMMAND sent to the tree window: non-zero when the tree handled it.
    bool OnCommand(platform::WPARAM wp, platform::LPARAM lp) override;

    unsigned m_nID = 0;
    unsigned m_dwStyle = 0;

    // ---- dragging nodes ----
    // Starts dragging the node of item from the point (viewport coordinates): a node with a data source
    // is dragged as data (into this or other windows and programs), any other node inside this window.
    void BeginDrag(QTreeWidgetItem* item, const QPoint& point);
    // Runs the drag as data; tests replace it (the data, the allowed actions). The default runs QDrag.
    std::function<void(QMimeData* data, const QPixmap& pixmap)> m_runDataDrag;
    // The in-window drag: active while a node is dragged inside the window.
    bool IsDraggingInWindow() const { return m_drag.node != nullptr; }
    CTreeItem* GetDragTarget() const { return m_drag.target; }
    std::uint32_t GetDragEffect() const { return m_drag.effect; }
    // One step of the drag scroll (tests call it with their own clock).
    void DragScrollStep(const QPoint& point, std::int64_t nowMs);

    // ---- the model's changes ----
    void OnItemInserted(platform::TreeItemHandle item) override;
    void OnItemDeleting(platform::TreeItemHandle item) override;
    void OnItemChanged(platform::TreeItemHandle item, unsigned what) override;
    void OnSelectionChanged(platform::TreeItemHandle oldItem, platform::TreeItemHandle newItem) override;
    void OnDropHighlightChanged(platform::TreeItemHandle item) override;
    void OnItemExpanded(platform::TreeItemHandle item, bool expanded) override;
    void OnEnsureVisible(platform::TreeItemHandle item) override;
    void OnFirstVisibleChanged(platform::TreeItemHandle item) override;
    void OnLabelEditBegun(platform::TreeItemHandle item) override;
    void OnLabelEditEnded(platform::TreeItemHandle item) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    class LabelDelegate;
    void AddImage(unsigned bitmapId, int index);
    void Mirror(platform::TreeItemHandle item);
    void MirrorAll();
    void ClearItems();
    void CloseEditorQuietly();
    void UpdateItem(QTreeWidgetItem* widgetItem, platform::TreeItemHandle item);
    QIcon IconFor(int image, int selectedImage) const;
    void OnCurrentItemChanged(QTreeWidgetItem* current);
    void OnUserExpanded(QTreeWidgetItem* item, bool expanded);
    void RouteCommand(unsigned id);
    void OnFocusChanged(QWidget* old, QWidget* now);

    CTreeManager* m_pManager = nullptr;
    std::unordered_map<platform::TreeItemHandle, QTreeWidgetItem*> m_items;
    std::vector<QPixmap> m_images;
    platform::TreeItemHandle m_dropHighlight = nullptr;
    QPointer<QLineEdit> m_editor;
    std::string m_editedText;
    bool m_haveEditedText = false;
    int m_syncing = 0; // changes of the widget made to mirror the model
    bool m_openingEditor = false;
    bool m_closingEditor = false;
    QElapsedTimer m_keyMenuShown; // since the menu key showed a menu
    // A click on the selected label renames it once no second click has made it a double click.
    QTimer m_renameTimer;
    platform::TreeItemHandle m_renameItem = nullptr;
    bool m_doubleClicked = false; // the release after a double click renames nothing

    // The drag of a node inside the window.
    struct InWindowDrag {
        CTreeItem* node = nullptr;
        CTreeItem* target = nullptr;
        std::uint32_t keyState = 0;
        std::uint32_t effect = 0;
    };
    InWindowDrag m_drag;
    QPoint m_pressPoint;
    platform::TreeItemHandle m_pressItem = nullptr;
    // The item pressed on while the button is held: selected when the button comes up without a drag
    // (a dragged node is not selected).
    platform::TreeItemHandle m_selectOnRelease = nullptr;
    // A drag began from the press: the rest of the press moves and selects nothing.
    bool m_dragBegun = false;
    // Shows the model's selection again after a press that selected nothing.
    void ShowModelSelection();
    CDragScrollSettings m_dragScroll; // read when a drag starts
    CDragScrollClock m_scrollClock;
    QTimer m_scrollTimer;
    QElapsedTimer m_dragClock;
    void DragMoveTo(const QPoint& point, Qt::KeyboardModifiers modifiers);
    void EndInWindowDrag(bool drop);
    CTreeDropTarget m_dropTarget{*this};
};
