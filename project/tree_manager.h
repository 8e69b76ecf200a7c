// The project tree: the tree-control model whose items stand for the nodes (CTreeItem, the item's
// parameter), the item operations the nodes call, the routing of notifications, keys, commands,
// context menus and drops to the nodes' hooks, the image indexes of the nodes' bitmaps and the
// private clipboard block that names a node within this process. The window that shows the tree
// mirrors GetTreeControl() and calls the On... operations below; what only a window can do (loading
// bitmaps, popping up menus, the focus, printing) reaches it through the hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/command_target.h"
#include "platform/tree_control.h"

class CTreeItem;
class CTreeDataObject;
class CPrintItem;
class CPrintHandler;

// Key states passed to the drag and drop hooks.
inline constexpr std::uint32_t MK_SHIFT = 0x0004;
inline constexpr std::uint32_t MK_CONTROL = 0x0008;
// Drop effects.
inline constexpr std::uint32_t DROPEFFECT_NONE = 0;
inline constexpr std::uint32_t DROPEFFECT_COPY = 1;
inline constexpr std::uint32_t DROPEFFECT_MOVE = 2;
inline constexpr std::uint32_t DROPEFFECT_LINK = 4;

class CTreeManager : public platform::CommandTarget, public platform::TreeControlOwner {
public:
    // The clipboard format that carries a node within the running program: 8 bytes, the process id
    // and the node's id (CTreeItem::GetNodeId), each 32-bit little-endian.
    static constexpr const char* kClipboardFormat = "TreeManager Private Clipboard";
    static constexpr std::size_t kClipboardBlockSize = 8;

    // Virtual keys the key handler knows.
    static constexpr unsigned VK_RETURN = 0x0D;
    static constexpr unsigned VK_DELETE = 0x2E;
    static constexpr unsigned VK_F1 = 0x70;
    static constexpr unsigned VK_F2 = 0x71;

    CTreeManager();
    ~CTreeManager() override;
    CTreeManager(const CTreeManager&) = delete;
    CTreeManager& operator=(const CTreeManager&) = delete;

    platform::TreeControl& GetTreeControl() { return m_tree; }
    const platform::TreeControl& GetTreeControl() const { return m_tree; }

    // ---- item operations ----
    // Under parent's item (top level without one), after after's item, else first (placement 0),
    // sorted (2) or last; stores the new handle in the node. True when an item was made.
    bool InsertItem(CTreeItem* node, const std::string& text, CTreeItem* parent, CTreeItem* after,
                    int placement, unsigned bitmapId, unsigned selBitmapId);
    bool DeleteItem(CTreeItem* node);
    CTreeItem* GetNode(platform::TreeItemHandle item) const;
    CTreeItem* GetParentNode(const CTreeItem* node) const;
    CTreeItem* GetNextSiblingNode(const CTreeItem* node) const;
    CTreeItem* GetFirstChildNode(const CTreeItem* node) const;
    CTreeItem* GetTopNode(CTreeItem* node) const;
    CTreeItem* GetRootNode() const;
    CTreeItem* GetSelectedNode() const;
    bool SelectItem(CTreeItem* node, unsigned code);
    bool Expand(CTreeItem* node, unsigned code);
    bool EnsureVisible(CTreeItem* node);
    std::uint32_t GetItemState(const CTreeItem* node, std::uint32_t mask) const;
    bool EditLabel(CTreeItem* node);
    bool SetItemText(CTreeItem* node, const std::string& text);
    std::string GetItemText(const CTreeItem* node) const;
    bool SetItemImages(CTreeItem* node, unsigned bitmapId, unsigned selBitmapId);
    // The image-list index of a bitmap resource: the first use of a bitmap takes the next index and
    // tells the window (m_onImageAdded) to load it there.
    int GetImageIndex(unsigned bitmapId);
    const std::map<unsigned, int>& GetImageCache() const { return m_imageCache; }

    // ---- events from the window ----
    // Key down: Alt+Enter properties; Delete, F1 and F2 reach the selected node with or without Alt.
    // True when used.
    bool OnKeyDown(unsigned virtualKey, bool alt);
    // The Enter character opens the selected node. True when used (else default processing).
    bool OnChar(unsigned character);
    // Double click on an item's label or icon: the node's Open; false lets the window expand or
    // collapse as it would.
    bool OnDoubleClick(CTreeItem* node);
    // A context menu for node (the item under the point) or, with null, for the selected node: the
    // node's menu resource in *menuId; the node becomes the context node and is selected. Null when
    // there is no menu. The window tracks the menu, then calls EndContextMenu.
    CTreeItem* BeginContextMenu(CTreeItem* node, unsigned* menuId);
    void EndContextMenu() { m_pContextNode = nullptr; }
    CTreeItem* GetContextNode() const { return m_pContextNode; }

    // Commands: the context node first, else the selected node while the focus allows it, then this
    // object's own handlers.
    bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui) override;

    // ---- nodes carried as data ----
    // Whether node is a live node of this process that stands in this tree.
    bool IsLiveNode(const CTreeItem* node) const;
    std::vector<std::uint8_t> MakeClipboardBlock(const CTreeItem* node) const;
    // The node a private block names, when the block is well formed, comes from this process and
    // names a live node of this tree; null otherwise (the data then count as coming from outside).
    CTreeItem* NodeFromClipboardBlock(const std::vector<std::uint8_t>& block) const;
    CTreeItem* NodeFromDataObject(const CTreeDataObject& data) const;
    // Drag over target: the node's effect for a node of this process, else for the data.
    std::uint32_t DragOver(CTreeItem* target, CTreeDataObject& data, std::uint32_t keyState);
    // Drop on target: DropNode (key state 0) for a node of this process that the target accepts with
    // keyState (as the drag-over asked), else DropDataObject.
    int Drop(CTreeItem* target, CTreeDataObject& data, std::uint32_t effect, std::uint32_t keyState = 0);

    // ---- printing ----
    // The print items of the view that has the focus when the focus is outside the tree (or nothing is
    // selected) and the view's document prints, else of the selected subtree (the selected node, then
    // each node below it in tree order); with testOnly the walk stops at the first node with
    // items and the items are deleted again. Returns the number of items.
    int CollectPrintItems(std::vector<CPrintItem*>& items, bool testOnly);

    // ---- hooks for the window ----
    std::function<void(unsigned bitmapId, int index)> m_onImageAdded;
    // Whether the keyboard focus is in a tree window or in no window (default: yes).
    std::function<bool()> m_focusAllowsSelectedNode;
    // Gives the tree window the keyboard focus.
    std::function<void()> m_setFocus;
    // The print handler of the view that has the focus when it is not the tree, or null.
    std::function<CPrintHandler*()> m_focusedViewPrintHandler;

    // ---- tree control notifications ----
    bool OnSelChanging(platform::TreeItemHandle oldItem, platform::TreeItemHandle newItem) override;
    void OnSelChanged(platform::TreeItemHandle oldItem, platform::TreeItemHandle newItem) override;
    bool OnItemExpanding(platform::TreeItemHandle item, bool expand) override;
    void OnItemExpanded(platform::TreeItemHandle item, bool expanded) override;
    bool OnBeginLabelEdit(platform::TreeItemHandle item) override;
    void OnEndLabelEdit(platform::TreeItemHandle item, const std::string* text) override;

private:
    platform::TreeItemHandle ItemOf(const CTreeItem* node) const;

    platform::TreeControl m_tree;
    std::map<unsigned, int> m_imageCache;
    CTreeItem* m_pContextNode = nullptr;
};
