/*
 * Ties the nodes of the project to the items of a tree control and turns the control's events into
 * calls of the nodes' hooks. A node holds its manager and item handle, while the item's data holds
 * a plain pointer to the node; InsertItem sets up both directions and DeleteItem undoes them.
 * Calls that start from a node go through ItemOf, and notifications that start from an item go
 * through GetNode; both ask the tree whether the item exists. Nodes that come from a clipboard
 * block or a remembered menu are checked with IsLiveNode before use.
 */
#include "project/tree_manager.h"

#include <unistd.h>

#include "project/print_handler.h"
#include "project/tree_data_object.h"
#include "project/tree_item.h"

using platform::TreeItemHandle;

CTreeManager::CTreeManager()
{
    m_tree.SetOwner(this);
}

CTreeManager::~CTreeManager()
{
    CTreeItem::ForgetLoadManager(this);
    // Nodes still in the tree keep their handles no longer.
    m_tree.SetOwner(nullptr);
    // The top-level nodes are collected first, because deleting a node also removes its item and
    // would break a walk along the siblings. Their children go with them.
    std::vector<CTreeItem*> nodes;
    for (TreeItemHandle h = m_tree.GetRootItem(); h; h = m_tree.GetNextSiblingItem(h))
        if (CTreeItem* node = GetNode(h))
            nodes.push_back(node);
    // Deleting one node may take another of the list with it, so each pointer is checked again
    // before its delete.
    for (CTreeItem* node : nodes)
        if (CTreeItem::IsLiveNode(node))
            delete node;
    m_tree.DeleteAllItems();
}

TreeItemHandle CTreeManager::ItemOf(const CTreeItem* node) const
{
    // A handle means something only in the tree that gave it, so a node of another manager counts
    // as having no item here.
    if (!node || node->GetTreeManager() != this)
        return nullptr;
    TreeItemHandle item = node->GetItemHandle();
    return m_tree.IsItem(item) ? item : nullptr;
}

// Fails without touching the node's handle when the node is null, when parent or after has no item
// in this tree, or when the control refuses the item. A null parent means the top level, and a
// given after overrides placement.
bool CTreeManager::InsertItem(CTreeItem* node, const std::string& text, CTreeItem* parent, CTreeItem* after,
                              int placement, unsigned bitmapId, unsigned selBitmapId)
{
    if (!node)
        return false;
    TreeItemHandle parentItem = platform::TVI_ROOT;
    if (parent) {
        parentItem = ItemOf(parent);
        if (!parentItem)
            return false;
    }
    TreeItemHandle place = placement == CTreeItem::kInsertFirst    ? platform::TVI_FIRST
                           : placement == CTreeItem::kInsertSorted ? platform::TVI_SORT
                                                                   : platform::TVI_LAST;
    if (after) {
        place = ItemOf(after);
        if (!place)
            return false;
    }
    int image = GetImageIndex(bitmapId);
    int selImage = selBitmapId == bitmapId ? image : GetImageIndex(selBitmapId);
    // The item keeps the bare node pointer, so a node must have its item removed before it dies;
    // otherwise GetNode would return a dangling pointer.
    TreeItemHandle item =
        m_tree.InsertItem(text, image, selImage, reinterpret_cast<std::uintptr_t>(node), parentItem, place);
    if (!item)
        return false;
    node->SetItemHandle(this, item);
    return true;
}

bool CTreeManager::DeleteItem(CTreeItem* node)
{
    if (TreeItemHandle item = ItemOf(node))
        m_tree.DeleteItem(item);
    // Cleared only after the item is gone, since ItemOf needs the handle to find it. The node
    // itself lives on.
    if (node)
        node->SetItemHandle(nullptr, nullptr);
    return true;
}

CTreeItem* CTreeManager::GetNode(TreeItemHandle item) const
{
    if (!item || !m_tree.IsItem(item))
        return nullptr;
    return reinterpret_cast<CTreeItem*>(m_tree.GetItemData(item));
}

CTreeItem* CTreeManager::GetParentNode(const CTreeItem* node) const
{
    TreeItemHandle item = ItemOf(node);
    return item ? GetNode(m_tree.GetParentItem(item)) : nullptr;
}

CTreeItem* CTreeManager::GetNextSiblingNode(const CTreeItem* node) const
{
    TreeItemHandle item = ItemOf(node);
    return item ? GetNode(m_tree.GetNextSiblingItem(item)) : nullptr;
}

CTreeItem* CTreeManager::GetFirstChildNode(const CTreeItem* node) const
{
    TreeItemHandle item = ItemOf(node);
    return item ? GetNode(m_tree.GetChildItem(item)) : nullptr;
}

// Climbs until an item has no parent. A node without an item in this tree is its own top and is
// returned unchanged.
CTreeItem* CTreeManager::GetTopNode(CTreeItem* node) const
{
    TreeItemHandle item = ItemOf(node);
    if (!item)
        return node;
    while (TreeItemHandle parent = m_tree.GetParentItem(item))
        item = parent;
    return GetNode(item);
}

CTreeItem* CTreeManager::GetRootNode() const
{
    return GetNode(m_tree.GetRootItem());
}

CTreeItem* CTreeManager::GetSelectedNode() const
{
    return GetNode(m_tree.GetSelectedItem());
}

bool CTreeManager::SelectItem(CTreeItem* node, unsigned code)
{
    if (m_setFocus)
        m_setFocus();
    // A null node is passed on as no item, whereas a node that is not in this tree makes the call
    // fail. The focus has been moved by then in both cases.
    TreeItemHandle item = ItemOf(node);
    if (node && !item)
        return false;
    return m_tree.Select(item, code);
}

bool CTreeManager::Expand(CTreeItem* node, unsigned code)
{
    TreeItemHandle item = ItemOf(node);
    return item && m_tree.Expand(item, code);
}

bool CTreeManager::EnsureVisible(CTreeItem* node)
{
    TreeItemHandle item = ItemOf(node);
    return item && m_tree.EnsureVisible(item);
}

std::uint32_t CTreeManager::GetItemState(const CTreeItem* node, std::uint32_t mask) const
{
    TreeItemHandle item = ItemOf(node);
    return item ? m_tree.GetItemState(item, mask) : 0;
}

bool CTreeManager::EditLabel(CTreeItem* node)
{
    TreeItemHandle item = ItemOf(node);
    return item && m_tree.EditLabel(item);
}

bool CTreeManager::SetItemText(CTreeItem* node, const std::string& text)
{
    TreeItemHandle item = ItemOf(node);
    return item && m_tree.SetItemText(item, text);
}

std::string CTreeManager::GetItemText(const CTreeItem* node) const
{
    TreeItemHandle item = ItemOf(node);
    return item ? m_tree.GetItemText(item) : std::string();
}

bool CTreeManager::SetItemImages(CTreeItem* node, unsigned bitmapId, unsigned selBitmapId)
{
    TreeItemHandle item = ItemOf(node);
    if (!item)
        return false;
    return m_tree.SetItemImage(item, GetImageIndex(bitmapId), GetImageIndex(selBitmapId));
}

int CTreeManager::GetImageIndex(unsigned bitmapId)
{
    auto it = m_imageCache.find(bitmapId);
    if (it != m_imageCache.end())
        return it->second;
    // Indexes are given in order of first use: ids 130, 131, 130 yield 0, 1, 0. The size of the
    // cache is the next index, so entries must not be removed, and the listener has to add its
    // images in the same order.
    int index = static_cast<int>(m_imageCache.size());
    m_imageCache.emplace(bitmapId, index);
    if (m_onImageAdded)
        m_onImageAdded(bitmapId, index);
    return index;
}

// ---- events ----

bool CTreeManager::OnKeyDown(unsigned virtualKey, bool alt)
{
    CTreeItem* node = GetSelectedNode();
    if (!node)
        return false;
    switch (virtualKey) {
    case VK_RETURN:
        // Alt matters only here: Enter alone is a character, handled by OnChar.
        if (!alt)
            return false;
        node->Properties();
        return true;
    case VK_DELETE:
        // The hook may destroy the node, so the pointer is not used after it.
        node->Delete();
        return true;
    case VK_F1:
        node->OnHelpKey();
        return true;
    case VK_F2:
        node->OnRenameCommand();
        return true;
    default:
        return false;
    }
}

bool CTreeManager::OnChar(unsigned character)
{
    // Enter counts as handled even when no node is selected.
    if (character != '\r')
        return false;
    if (CTreeItem* node = GetSelectedNode())
        node->Open();
    return true;
}

bool CTreeManager::OnDoubleClick(CTreeItem* node)
{
    return IsLiveNode(node) && node->Open();
}

CTreeItem* CTreeManager::BeginContextMenu(CTreeItem* node, unsigned* menuId)
{
    if (!node)
        node = GetSelectedNode();
    if (!IsLiveNode(node))
        return nullptr;
    unsigned id = 0;
    if (!node->GetContextMenu(&id))
        return nullptr;
    // Remembered so that OnCmdMsg sends the menu's commands to this node, even if the selection
    // does not move to it.
    m_pContextNode = node;
    node->Select(platform::TVGN_CARET);
    if (menuId)
        *menuId = id;
    return node;
}

bool CTreeManager::OnCmdMsg(unsigned id, int code, platform::CmdUI* ui)
{
    // While a context node is set, the selected node is not asked; what the context node does not
    // handle goes straight to the base class.
    if (m_pContextNode) {
        if (IsLiveNode(m_pContextNode) && m_pContextNode->OnCmdMsg(id, code, ui)) {
            // Only an executed command ends the menu's hold on the node; state queries for its
            // entries must still reach it. The command may have deleted the node, so the pointer
            // is just reset here.
            if (code == platform::CN_COMMAND)
                m_pContextNode = nullptr;
            return true;
        }
    } else if (!m_focusAllowsSelectedNode || m_focusAllowsSelectedNode()) {
        if (CTreeItem* node = GetSelectedNode())
            if (node->OnCmdMsg(id, code, ui))
                return true;
    }
    return platform::CommandTarget::OnCmdMsg(id, code, ui);
}

// ---- nodes as data ----

bool CTreeManager::IsLiveNode(const CTreeItem* node) const
{
    // The order matters: ItemOf reads the node, so a possibly dangling pointer must pass the live
    // test first.
    return CTreeItem::IsLiveNode(node) && ItemOf(node) != nullptr;
}

namespace {

void PutDword(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Does not check the range; the caller must make sure that four bytes exist from at onwards.
std::uint32_t GetDword(const std::vector<std::uint8_t>& in, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
    return v;
}

} // namespace

std::vector<std::uint8_t> CTreeManager::MakeClipboardBlock(const CTreeItem* node) const
{
    std::vector<std::uint8_t> block;
    // Process id in bytes 0 to 3, node id in bytes 4 to 7. An id instead of a pointer lets a
    // reader notice that the node has since been deleted, as ids are never reused.
    PutDword(block, static_cast<std::uint32_t>(::getpid()));
    PutDword(block, node ? node->GetNodeId() : 0);
    return block;
}

CTreeItem* CTreeManager::NodeFromClipboardBlock(const std::vector<std::uint8_t>& block) const
{
    if (block.size() != kClipboardBlockSize)
        return nullptr;
    // Node ids are unique only within one process, so a block from another one could name an
    // unrelated node here.
    if (GetDword(block, 0) != static_cast<std::uint32_t>(::getpid()))
        return nullptr;
    CTreeItem* node = CTreeItem::FindLiveNode(GetDword(block, 4));
    // A live node that sits in another manager's tree is refused too.
    return IsLiveNode(node) ? node : nullptr;
}

CTreeItem* CTreeManager::NodeFromDataObject(const CTreeDataObject& data) const
{
    if (!data.HasFormat(kClipboardFormat))
        return nullptr;
    auto block = data.GetData(kClipboardFormat);
    return block ? NodeFromClipboardBlock(*block) : nullptr;
}

std::uint32_t CTreeManager::DragOver(CTreeItem* target, CTreeDataObject& data, std::uint32_t keyState)
{
    if (!IsLiveNode(target))
        return DROPEFFECT_NONE;
    if (CTreeItem* node = NodeFromDataObject(data))
        if (std::uint32_t effect = target->AcceptsNode(node, keyState, false))
            return effect;
    // Reached when the data names no node of this tree or the target does not accept that node;
    // the target may still take it as plain data.
    return target->AcceptsDataObject(&data, keyState);
}

int CTreeManager::Drop(CTreeItem* target, CTreeDataObject& data, std::uint32_t effect, std::uint32_t keyState)
{
    m_tree.Select(nullptr, platform::TVGN_DROPHILITE);
    if (!IsLiveNode(target))
        return 0;
    // The drop goes where the drag-over found its effect: to the node when it accepts the node,
    // else to the data.
    if (CTreeItem* node = NodeFromDataObject(data))
        if (target->AcceptsNode(node, keyState, false) != DROPEFFECT_NONE)
            return target->DropNode(node, 0, false);
    return target->DropDataObject(&data, effect);
}

// ---- printing ----

int CTreeManager::CollectPrintItems(std::vector<CPrintItem*>& items, bool testOnly)
{
    // The list may already hold the caller's items; only those added from here on are counted, and
    // deleted in a test.
    std::size_t before = items.size();
    CTreeItem* selected = GetSelectedNode();
    bool inTree = !m_focusAllowsSelectedNode || m_focusAllowsSelectedNode();
    // Outside the tree a focused view whose document prints takes the place of the tree; any other
    // window leaves it to the selected node.
    CPrintHandler* view = nullptr;
    if ((!selected || !inTree) && m_focusedViewPrintHandler)
        view = m_focusedViewPrintHandler();
    if (view) {
        view->AddPrintItems(items);
    } else if (selected) {
        // Visits the selected node, then each child before its own subtree, so items come in the
        // order of the tree. In a test the walk stops at the first node that adds something, so
        // the count then only tells whether there is anything to print.
        CTreeItem::Visit(
            selected,
            [&](CTreeItem* node) {
                node->AddPrintItems(items);
                return testOnly && items.size() > before ? 1 : 0;
            },
            1 | CTreeItem::kVisitStartFirst);
    }
    int count = static_cast<int>(items.size() - before);
    // A test leaves the list as it was found. Otherwise the new items stay in it for the caller.
    if (testOnly) {
        for (std::size_t i = before; i < items.size(); ++i)
            delete items[i];
        items.resize(before);
    }
    return count;
}

// ---- notifications ----

bool CTreeManager::OnSelChanging(TreeItemHandle oldItem, TreeItemHandle newItem)
{
    // True vetoes the change. The node losing the selection is asked first, and if it refuses, the
    // other is not asked.
    if (CTreeItem* old = GetNode(oldItem))
        if (old->OnSelChanging(false))
            return true;
    if (CTreeItem* node = GetNode(newItem))
        if (node->OnSelChanging(true))
            return true;
    return false;
}

void CTreeManager::OnSelChanged(TreeItemHandle oldItem, TreeItemHandle newItem)
{
    if (CTreeItem* old = GetNode(oldItem))
        old->OnSelChanged(false);
    // Looked up only after the old node's hook has run, so an item which that hook removed is no
    // longer found.
    if (CTreeItem* node = GetNode(newItem))
        node->OnSelChanged(true);
}

bool CTreeManager::OnItemExpanding(TreeItemHandle item, bool expand)
{
    CTreeItem* node = GetNode(item);
    // A non-zero answer from the node stops the expanding or collapsing; an item without a node
    // never does.
    return node && node->OnExpanding(expand) != 0;
}

void CTreeManager::OnItemExpanded(TreeItemHandle item, bool expanded)
{
    if (CTreeItem* node = GetNode(item))
        node->OnExpanded(expanded);
}

bool CTreeManager::OnBeginLabelEdit(TreeItemHandle item)
{
    CTreeItem* node = GetNode(item);
    return node && node->RefuseLabelEdit() != 0;
}

void CTreeManager::OnEndLabelEdit(TreeItemHandle item, const std::string* text)
{
    // No text means that the edit was cancelled. Otherwise the node decides what to do with the
    // text, as nothing is written to the item here.
    if (!text)
        return;
    if (CTreeItem* node = GetNode(item))
        node->OnLabelEdited(*text);
}
