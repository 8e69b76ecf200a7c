/*
 * Models a tree view without drawing it: items are records joined by parent, child and sibling
 * pointers, and m_items holds every live one. Public calls pass their handles through Live, change
 * the records, then tell the listeners. The owner, when set, is asked before a selection,
 * expansion or label edit and can refuse by returning true; it hears of the result after the
 * listeners. Because handlers may call back into the tree, several steps look an item up again
 * after the owner was asked.
 */
#include "platform/tree_control.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace platform {

// One node of the tree. Siblings form a doubly linked list whose two ends are kept in the parent,
// or in the control for top-level items, whose parent is null.
struct TreeItemRecord {
    TreeItemRecord* parent = nullptr;
    TreeItemRecord* firstChild = nullptr;
    TreeItemRecord* lastChild = nullptr;
    TreeItemRecord* prev = nullptr;
    TreeItemRecord* next = nullptr;
    std::string text;
    int image = 0;
    int selectedImage = 0;
    // The caller's own value, stored and given back without being interpreted.
    std::uintptr_t param = 0;
    std::uint32_t state = 0;
};

namespace {

// These handles name a position and point to no record, so they must be sorted out before a handle
// is dereferenced.
bool IsPlace(TreeItemHandle h)
{
    return h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST || h == TVI_SORT;
}

// Orders byte by byte after lowering case; when one text begins the other, the shorter comes
// first, so "Item" precedes "item2". The casts are needed because tolower is undefined for
// negative char values.
int CompareNoCase(const std::string& a, const std::string& b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

TreeControl::TreeControl() = default;

TreeControl::~TreeControl()
{
    // Listeners and owner are dropped first, so that taking the items down calls no handler.
    m_listeners.clear();
    m_pOwner = nullptr;
    while (m_pFirstTop)
        DeleteRecursive(m_pFirstTop);
}

// Walks a copy of the list, so a listener may add or remove listeners during the call. One removed
// meanwhile is skipped, and one added meanwhile first hears the next notice.
template <class F> void TreeControl::Tell(F f)
{
    auto listeners = m_listeners;
    for (TreeControlListener* l : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), l) != m_listeners.end())
            f(*l);
}

void TreeControl::AddListener(TreeControlListener* listener)
{
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void TreeControl::RemoveListener(TreeControlListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

// Checks a handle from outside against m_items before it is used as a record, which turns away
// null, the place markers and items already deleted.
TreeItemRecord* TreeControl::Live(TreeItemHandle item) const
{
    if (!item || IsPlace(item) || !m_items.count(item))
        return nullptr;
    return item;
}

bool TreeControl::IsItem(TreeItemHandle item) const
{
    return Live(item) != nullptr;
}

// A null parent or TVI_ROOT means the top level. Gives null, with nothing changed, when the parent
// is not a live item or when after is not one of that parent's children.
TreeItemHandle TreeControl::InsertItem(const std::string& text, int image, int selectedImage,
                                       std::uintptr_t param, TreeItemHandle parent, TreeItemHandle after)
{
    TreeItemRecord* p = nullptr;
    if (parent && parent != TVI_ROOT) {
        p = Live(parent);
        if (!p)
            return nullptr;
    }
    // References to the ends of the sibling list, so the linking below updates the parent or the
    // control alike.
    TreeItemRecord*& first = p ? p->firstChild : m_pFirstTop;
    TreeItemRecord*& last = p ? p->lastChild : m_pLastTop;

    // The sibling the new item follows (null: it becomes the first).
    TreeItemRecord* prev = nullptr;
    if (after == TVI_FIRST) {
        prev = nullptr;
    } else if (after == TVI_LAST || after == nullptr) {
        prev = last;
    } else if (after == TVI_SORT) {
        // Stops at the first sibling that sorts after the text, so it relies on the siblings being
        // in order already. Equal texts are passed: "Beta" put into Alpha, beta, Gamma lands
        // between beta and Gamma.
        prev = nullptr;
        for (TreeItemRecord* s = first; s && CompareNoCase(s->text, text) <= 0; s = s->next)
            prev = s;
    } else {
        prev = Live(after);
        if (!prev || prev->parent != p)
            return nullptr;
    }

    // Owned by m_items until DeleteRecursive; made in the blocks of the set's entries.
    TreeItemRecord* item =
        std::pmr::polymorphic_allocator<TreeItemRecord>(&m_itemEntries).new_object<TreeItemRecord>();
    item->text = text;
    item->image = image;
    item->selectedImage = selectedImage;
    item->param = param;
    item->parent = p;
    item->prev = prev;
    // Must be read before prev->next is redirected to the new item below, or the rest of the list
    // would be lost.
    item->next = prev ? prev->next : first;
    if (item->next)
        item->next->prev = item;
    else
        last = item;
    if (prev)
        prev->next = item;
    else
        first = item;
    // Entered before the notice, so that listeners can already use the handle.
    m_items.insert(item);
    Tell([&](TreeControlListener& l) { l.OnItemInserted(item); });
    return item;
}

// Takes the item out of its sibling list and moves the list's ends where needed. The parent
// pointer and the item's own children are left alone, so DeleteRecursive removes the children
// first.
void TreeControl::Unlink(TreeItemRecord* item)
{
    TreeItemRecord*& first = item->parent ? item->parent->firstChild : m_pFirstTop;
    TreeItemRecord*& last = item->parent ? item->parent->lastChild : m_pLastTop;
    if (item->prev)
        item->prev->next = item->next;
    else
        first = item->next;
    if (item->next)
        item->next->prev = item->prev;
    else
        last = item->prev;
    item->prev = item->next = nullptr;
}

void TreeControl::DeleteRecursive(TreeItemRecord* item)
{
    // Each round unlinks the first child, so firstChild moves on until none is left. Children
    // therefore go before their parent.
    while (item->firstChild)
        DeleteRecursive(item->firstChild);
    // Told while the item is still linked and in m_items, so listeners can read its text and data
    // a last time.
    Tell([&](TreeControlListener& l) { l.OnItemDeleting(item); });
    // The caret becomes empty instead of moving to a neighbour, and only the listeners hear of it;
    // the owner is neither asked nor told.
    if (m_pCaret == item) {
        m_pCaret = nullptr;
        Tell([&](TreeControlListener& l) { l.OnSelectionChanged(item, nullptr); });
    }
    // Each remembered pointer to the item has to be cleared before the record is freed, since
    // later calls use them without a lookup.
    if (m_pDropHighlight == item)
        m_pDropHighlight = nullptr;
    if (m_pFirstVisible == item)
        m_pFirstVisible = nullptr;
    if (m_pEditItem == item)
        m_pEditItem = nullptr;
    Unlink(item);
    m_items.erase(item);
    // Must go back to m_itemEntries, the resource InsertItem allocated it from.
    std::pmr::polymorphic_allocator<TreeItemRecord>(&m_itemEntries).delete_object(item);
}

bool TreeControl::DeleteItem(TreeItemHandle item)
{
    // Null or TVI_ROOT empties the whole tree and succeeds even when it is empty already.
    if (!item || item == TVI_ROOT) {
        while (m_pFirstTop)
            DeleteRecursive(m_pFirstTop);
        return true;
    }
    TreeItemRecord* r = Live(item);
    if (!r)
        return false;
    DeleteRecursive(r);
    return true;
}

TreeItemHandle TreeControl::GetParentItem(TreeItemHandle item) const
{
    TreeItemRecord* r = Live(item);
    return r ? r->parent : nullptr;
}

TreeItemHandle TreeControl::GetChildItem(TreeItemHandle item) const
{
    if (!item || item == TVI_ROOT)
        return m_pFirstTop;
    TreeItemRecord* r = Live(item);
    return r ? r->firstChild : nullptr;
}

TreeItemHandle TreeControl::GetNextSiblingItem(TreeItemHandle item) const
{
    TreeItemRecord* r = Live(item);
    return r ? r->next : nullptr;
}

TreeItemHandle TreeControl::GetPrevSiblingItem(TreeItemHandle item) const
{
    TreeItemRecord* r = Live(item);
    return r ? r->prev : nullptr;
}

// Falls back to the first top-level item while none was set, or once the one set has been deleted.
TreeItemHandle TreeControl::GetFirstVisibleItem() const
{
    return m_pFirstVisible ? m_pFirstVisible : m_pFirstTop;
}

// The item counts only for the sibling, parent and child codes; the others answer from the
// control's own state.
TreeItemHandle TreeControl::GetNextItem(TreeItemHandle item, unsigned code) const
{
    switch (code) {
    case TVGN_ROOT:
        return m_pFirstTop;
    case TVGN_NEXT:
        return GetNextSiblingItem(item);
    case TVGN_PREVIOUS:
        return GetPrevSiblingItem(item);
    case TVGN_PARENT:
        return GetParentItem(item);
    case TVGN_CHILD:
        return GetChildItem(item);
    case TVGN_FIRSTVISIBLE:
        return GetFirstVisibleItem();
    case TVGN_DROPHILITE:
        return m_pDropHighlight;
    case TVGN_CARET:
        return m_pCaret;
    default:
        return nullptr;
    }
}

std::uintptr_t TreeControl::GetItemData(TreeItemHandle item) const
{
    TreeItemRecord* r = Live(item);
    return r ? r->param : 0;
}

bool TreeControl::SetItemData(TreeItemHandle item, std::uintptr_t param)
{
    TreeItemRecord* r = Live(item);
    if (!r)
        return false;
    r->param = param;
    Tell([&](TreeControlListener& l) { l.OnItemChanged(r, TREE_CHANGED_PARAM); });
    return true;
}

std::string TreeControl::GetItemText(TreeItemHandle item) const
{
    TreeItemRecord* r = Live(item);
    return r ? r->text : std::string();
}

bool TreeControl::SetItemText(TreeItemHandle item, const std::string& text)
{
    TreeItemRecord* r = Live(item);
    if (!r)
        return false;
    r->text = text;
    Tell([&](TreeControlListener& l) { l.OnItemChanged(r, TREE_CHANGED_TEXT); });
    return true;
}

bool TreeControl::GetItemImage(TreeItemHandle item, int& image, int& selectedImage) const
{
    TreeItemRecord* r = Live(item);
    if (!r)
        return false;
    image = r->image;
    selectedImage = r->selectedImage;
    return true;
}

bool TreeControl::SetItemImage(TreeItemHandle item, int image, int selectedImage)
{
    TreeItemRecord* r = Live(item);
    if (!r)
        return false;
    r->image = image;
    r->selectedImage = selectedImage;
    Tell([&](TreeControlListener& l) { l.OnItemChanged(r, TREE_CHANGED_IMAGE); });
    return true;
}

std::uint32_t TreeControl::GetItemState(TreeItemHandle item, std::uint32_t mask) const
{
    TreeItemRecord* r = Live(item);
    return r ? (r->state & mask) : 0;
}

// Changes only the bits in mask: state 0x22 with mask 0x20 and new state 0 becomes 0x02. Setting
// the selected or expanded bit here does not move the caret or ask the owner, as Select and Expand
// do.
bool TreeControl::SetItemState(TreeItemHandle item, std::uint32_t state, std::uint32_t mask)
{
    TreeItemRecord* r = Live(item);
    if (!r)
        return false;
    r->state = (r->state & ~mask) | (state & mask);
    Tell([&](TreeControlListener& l) { l.OnItemChanged(r, TREE_CHANGED_STATE); });
    return true;
}

// A null item clears the caret or the drop highlight, but is refused for TVGN_FIRSTVISIBLE.
// Choosing the current caret again succeeds without any notice.
bool TreeControl::Select(TreeItemHandle item, unsigned code)
{
    TreeItemRecord* r = nullptr;
    if (item) {
        r = Live(item);
        if (!r)
            return false;
    }
    switch (code) {
    case TVGN_CARET: {
        TreeItemRecord* old = m_pCaret;
        if (old == r)
            return true;
        if (m_pOwner && m_pOwner->OnSelChanging(old, r))
            return false;
        // The owner's handler may have deleted the old item, so it is looked up again before its
        // state is touched.
        if (old && m_items.count(old))
            old->state &= ~(TVIS_SELECTED | TVIS_FOCUSED);
        m_pCaret = r;
        if (r) {
            r->state |= TVIS_SELECTED | TVIS_FOCUSED;
            // Opens the closed ancestors from the nearest upwards. The owner can refuse one, which
            // then stays closed while the selection still goes ahead.
            for (TreeItemRecord* a = r->parent; a; a = a->parent)
                if (!(a->state & TVIS_EXPANDED))
                    Expand(a, TVE_EXPAND);
        }
        Tell([&](TreeControlListener& l) { l.OnSelectionChanged(old, r); });
        if (m_pOwner)
            m_pOwner->OnSelChanged(old, r);
        return true;
    }
    case TVGN_DROPHILITE:
        // Needs no lookup, because DeleteRecursive clears this pointer along with its item.
        if (m_pDropHighlight)
            m_pDropHighlight->state &= ~TVIS_DROPHILITED;
        m_pDropHighlight = r;
        if (r)
            r->state |= TVIS_DROPHILITED;
        Tell([&](TreeControlListener& l) { l.OnDropHighlightChanged(r); });
        return true;
    case TVGN_FIRSTVISIBLE:
        if (!r)
            return false;
        m_pFirstVisible = r;
        Tell([&](TreeControlListener& l) { l.OnFirstVisibleChanged(r); });
        return true;
    default:
        return false;
    }
}

// True only when the change was carried out: false for an item already in the wanted state, one
// without children to expand, or a refusal by the owner. An owner that fills in children on demand
// needs at least one there beforehand, as that test comes before it is asked.
bool TreeControl::Expand(TreeItemHandle item, unsigned code)
{
    TreeItemRecord* r = Live(item);
    if (!r)
        return false;
    bool expanded = (r->state & TVIS_EXPANDED) != 0;
    // The low two bits choose the action; TVE_COLLAPSERESET is a separate flag, tested on the full
    // code.
    unsigned action = code & 0x3;
    if (action == TVE_TOGGLE)
        action = expanded ? TVE_COLLAPSE : TVE_EXPAND;
    if (action == TVE_EXPAND) {
        if (expanded || !r->firstChild)
            return false;
        if (m_pOwner && m_pOwner->OnItemExpanding(r, true))
            return false;
        // The owner may have deleted the item while it was being asked.
        if (!m_items.count(r))
            return false;
        r->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    } else if (action == TVE_COLLAPSE) {
        // With the reset flag an item already closed still goes on, so that its children are
        // thrown away.
        if (!expanded && !(code & TVE_COLLAPSERESET))
            return false;
        if (m_pOwner && m_pOwner->OnItemExpanding(r, false))
            return false;
        if (!m_items.count(r))
            return false;
        r->state &= ~TVIS_EXPANDED;
        if (code & TVE_COLLAPSERESET) {
            r->state &= ~TVIS_EXPANDEDONCE;
            while (r->firstChild)
                DeleteRecursive(r->firstChild);
        }
    } else {
        return false;
    }
    bool now = action == TVE_EXPAND;
    Tell([&](TreeControlListener& l) { l.OnItemExpanded(r, now); });
    if (m_pOwner)
        m_pOwner->OnItemExpanded(r, now);
    return true;
}

// Opens the ancestors and leaves the scrolling to the listeners; m_pFirstVisible is not changed.
// The result is true even when the owner kept an ancestor closed.
bool TreeControl::EnsureVisible(TreeItemHandle item)
{
    TreeItemRecord* r = Live(item);
    if (!r)
        return false;
    for (TreeItemRecord* a = r->parent; a; a = a->parent)
        if (!(a->state & TVIS_EXPANDED))
            Expand(a, TVE_EXPAND);
    Tell([&](TreeControlListener& l) { l.OnEnsureVisible(r); });
    return true;
}

bool TreeControl::EditLabel(TreeItemHandle item)
{
    TreeItemRecord* r = Live(item);
    if (!r)
        return false;
    // Only one label is edited at a time, so a running edit is ended without a text first.
    if (m_pEditItem)
        EndEditLabel(nullptr);
    if (m_pOwner && m_pOwner->OnBeginLabelEdit(r))
        return false;
    if (!m_items.count(r))
        return false;
    m_pEditItem = r;
    Tell([&](TreeControlListener& l) { l.OnLabelEditBegun(r); });
    return true;
}

void TreeControl::EndEditLabel(const std::string* text)
{
    TreeItemRecord* r = m_pEditItem;
    if (!r)
        return;
    // Cleared before the handlers run, so a nested call from one of them finds no edit and returns
    // at once.
    m_pEditItem = nullptr;
    Tell([&](TreeControlListener& l) { l.OnLabelEditEnded(r); });
    // The new text is only passed on; the item keeps its old one unless SetItemText is called.
    if (m_pOwner)
        m_pOwner->OnEndLabelEdit(r, text);
}

} // namespace platform
