// The model of a tree-view control without a window: items with a parent, children and siblings, a
// parameter value, a text, two image indexes and state bits (with the numbers the program stores),
// a caret selection, a drop highlight, a first visible item and in-place label editing. A window
// mirrors the model through TreeControlListener and reports the user's actions back through the
// operations below; the owner (TreeControlOwner) is asked before selections, expansions and label
// edits happen, as a tree control notifies its parent.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform {

struct TreeItemRecord;
// An item of the control; null names no item.
using TreeItemHandle = TreeItemRecord*;

// Insertion places (the parent TVI_ROOT for the top level).
inline const TreeItemHandle TVI_ROOT = reinterpret_cast<TreeItemHandle>(static_cast<std::intptr_t>(-0x10000));
inline const TreeItemHandle TVI_FIRST =
    reinterpret_cast<TreeItemHandle>(static_cast<std::intptr_t>(-0x0FFFF));
inline const TreeItemHandle TVI_LAST = reinterpret_cast<TreeItemHandle>(static_cast<std::intptr_t>(-0x0FFFE));
inline const TreeItemHandle TVI_SORT = reinterpret_cast<TreeItemHandle>(static_cast<std::intptr_t>(-0x0FFFD));

// Item state bits.
inline constexpr std::uint32_t TVIS_FOCUSED = 0x0001;
inline constexpr std::uint32_t TVIS_SELECTED = 0x0002;
inline constexpr std::uint32_t TVIS_CUT = 0x0004;
inline constexpr std::uint32_t TVIS_DROPHILITED = 0x0008;
inline constexpr std::uint32_t TVIS_BOLD = 0x0010;
inline constexpr std::uint32_t TVIS_EXPANDED = 0x0020;
inline constexpr std::uint32_t TVIS_EXPANDEDONCE = 0x0040;
inline constexpr std::uint32_t TVIS_EXPANDPARTIAL = 0x0080;
inline constexpr std::uint32_t TVIS_OVERLAYMASK = 0x0F00;
inline constexpr std::uint32_t TVIS_STATEIMAGEMASK = 0xF000;
inline constexpr std::uint32_t TVIS_USERMASK = 0xF000;
inline constexpr std::uint32_t TVIS_ALL = 0xFFFF;

// Relations and selection codes.
inline constexpr unsigned TVGN_ROOT = 0x0;
inline constexpr unsigned TVGN_NEXT = 0x1;
inline constexpr unsigned TVGN_PREVIOUS = 0x2;
inline constexpr unsigned TVGN_PARENT = 0x3;
inline constexpr unsigned TVGN_CHILD = 0x4;
inline constexpr unsigned TVGN_FIRSTVISIBLE = 0x5;
inline constexpr unsigned TVGN_DROPHILITE = 0x8;
inline constexpr unsigned TVGN_CARET = 0x9;

// Expand codes.
inline constexpr unsigned TVE_COLLAPSE = 0x1;
inline constexpr unsigned TVE_EXPAND = 0x2;
inline constexpr unsigned TVE_TOGGLE = 0x3;
inline constexpr unsigned TVE_COLLAPSERESET = 0x8000;

// What changed on an item (TreeControlListener::OnItemChanged).
inline constexpr unsigned TREE_CHANGED_TEXT = 0x1;
inline constexpr unsigned TREE_CHANGED_IMAGE = 0x2;
inline constexpr unsigned TREE_CHANGED_STATE = 0x4;
inline constexpr unsigned TREE_CHANGED_PARAM = 0x8;

// The window that shows the model; every call comes after the model changed.
class TreeControlListener {
public:
    virtual ~TreeControlListener() = default;
    virtual void OnItemInserted(TreeItemHandle item) {}
    // Before the item goes (its children have gone already).
    virtual void OnItemDeleting(TreeItemHandle item) {}
    virtual void OnItemChanged(TreeItemHandle item, unsigned what) {}
    virtual void OnSelectionChanged(TreeItemHandle oldItem, TreeItemHandle newItem) {}
    virtual void OnDropHighlightChanged(TreeItemHandle item) {}
    virtual void OnItemExpanded(TreeItemHandle item, bool expanded) {}
    virtual void OnEnsureVisible(TreeItemHandle item) {}
    virtual void OnFirstVisibleChanged(TreeItemHandle item) {}
    // In-place editing of the item's text begins (the window opens its editor) or ends.
    virtual void OnLabelEditBegun(TreeItemHandle item) {}
    virtual void OnLabelEditEnded(TreeItemHandle item) {}
};

// The control's owner, told before and after the user's (or the program's) actions take effect.
class TreeControlOwner {
public:
    virtual ~TreeControlOwner() = default;
    // Non-zero vetoes the change.
    virtual bool OnSelChanging(TreeItemHandle oldItem, TreeItemHandle newItem) { return false; }
    virtual void OnSelChanged(TreeItemHandle oldItem, TreeItemHandle newItem) {}
    // Non-zero vetoes expanding (expand true) or collapsing.
    virtual bool OnItemExpanding(TreeItemHandle item, bool expand) { return false; }
    virtual void OnItemExpanded(TreeItemHandle item, bool expanded) {}
    // True cancels editing before it starts.
    virtual bool OnBeginLabelEdit(TreeItemHandle item) { return false; }
    // text null: editing was cancelled. The owner sets the item text itself when it wants it.
    virtual void OnEndLabelEdit(TreeItemHandle item, const std::string* text) {}
};

class TreeControl {
public:
    TreeControl();
    ~TreeControl();
    TreeControl(const TreeControl&) = delete;
    TreeControl& operator=(const TreeControl&) = delete;

    void SetOwner(TreeControlOwner* owner) { m_pOwner = owner; }
    void AddListener(TreeControlListener* listener);
    void RemoveListener(TreeControlListener* listener);

    // Inserts under parent (null or TVI_ROOT: top level) after `after` (an item of that parent,
    // TVI_FIRST, TVI_LAST or TVI_SORT: by text, ignoring case). Null when parent or after name no item.
    TreeItemHandle InsertItem(const std::string& text, int image, int selectedImage, std::uintptr_t param,
                              TreeItemHandle parent = TVI_ROOT, TreeItemHandle after = TVI_LAST);
    // Deletes the item with its children (TVI_ROOT or null: every item). False for no live item.
    bool DeleteItem(TreeItemHandle item);
    bool DeleteAllItems() { return DeleteItem(TVI_ROOT); }

    // Whether the handle names an item of this control.
    bool IsItem(TreeItemHandle item) const;
    std::size_t GetCount() const { return m_items.size(); }

    TreeItemHandle GetRootItem() const { return m_pFirstTop; }
    TreeItemHandle GetParentItem(TreeItemHandle item) const;
    TreeItemHandle GetChildItem(TreeItemHandle item) const; // TVI_ROOT or null: the first top-level item
    TreeItemHandle GetNextSiblingItem(TreeItemHandle item) const;
    TreeItemHandle GetPrevSiblingItem(TreeItemHandle item) const;
    bool ItemHasChildren(TreeItemHandle item) const { return GetChildItem(item) != nullptr; }
    // GetNextItem with a TVGN_ code; TVGN_CARET, TVGN_DROPHILITE and TVGN_FIRSTVISIBLE ignore item.
    TreeItemHandle GetNextItem(TreeItemHandle item, unsigned code) const;
    TreeItemHandle GetSelectedItem() const { return m_pCaret; }
    TreeItemHandle GetDropHilightItem() const { return m_pDropHighlight; }
    TreeItemHandle GetFirstVisibleItem() const;

    std::uintptr_t GetItemData(TreeItemHandle item) const;
    bool SetItemData(TreeItemHandle item, std::uintptr_t param);
    std::string GetItemText(TreeItemHandle item) const;
    bool SetItemText(TreeItemHandle item, const std::string& text);
    bool GetItemImage(TreeItemHandle item, int& image, int& selectedImage) const;
    bool SetItemImage(TreeItemHandle item, int image, int selectedImage);
    std::uint32_t GetItemState(TreeItemHandle item, std::uint32_t mask) const;
    bool SetItemState(TreeItemHandle item, std::uint32_t state, std::uint32_t mask);

    // TVGN_CARET (asks the owner; expands the ancestors), TVGN_DROPHILITE or TVGN_FIRSTVISIBLE; a
    // null item clears that selection. False when vetoed or for a bad item or code.
    bool Select(TreeItemHandle item, unsigned code);
    bool SelectItem(TreeItemHandle item) { return Select(item, TVGN_CARET); }
    bool SelectDropTarget(TreeItemHandle item) { return Select(item, TVGN_DROPHILITE); }
    // TVE_EXPAND, TVE_COLLAPSE (with TVE_COLLAPSERESET) or TVE_TOGGLE. An item without children is
    // not expanded. False when nothing changed.
    bool Expand(TreeItemHandle item, unsigned code);
    // Expands the ancestors and asks the window to scroll the item into view.
    bool EnsureVisible(TreeItemHandle item);

    // Begins in-place editing unless the owner refuses; true when editing is on.
    bool EditLabel(TreeItemHandle item);
    TreeItemHandle GetEditItem() const { return m_pEditItem; }
    // The window reports the end of editing: with the new text, or null when cancelled. The owner
    // decides what becomes of the text.
    void EndEditLabel(const std::string* text);

private:
    void Unlink(TreeItemRecord* item);
    void DeleteRecursive(TreeItemRecord* item);
    TreeItemRecord* Live(TreeItemHandle item) const;
    template <class F> void Tell(F f);

    // The set's entries come from blocks kept for them, not each from the heap.
    std::pmr::unsynchronized_pool_resource m_itemEntries;
    std::pmr::unordered_set<const TreeItemRecord*> m_items{&m_itemEntries};
    TreeItemRecord* m_pFirstTop = nullptr;
    TreeItemRecord* m_pLastTop = nullptr;
    TreeItemRecord* m_pCaret = nullptr;
    TreeItemRecord* m_pDropHighlight = nullptr;
    TreeItemRecord* m_pFirstVisible = nullptr;
    TreeItemRecord* m_pEditItem = nullptr;
    TreeControlOwner* m_pOwner = nullptr;
    std::vector<TreeControlListener*> m_listeners;
};

} // namespace platform
