/*
 * Implements the base node of the project tree, which is a document, an item in a manager's tree
 * control and an end of observer links at once. The node does not hold its own place: navigation
 * asks the tree manager, and without one there is no parent, child or name. Each constructor here
 * registers the node by id and address, so code that deletes several nodes can test a kept pointer
 * first. Saving writes a node and then its children recursively, and the root adds the links of
 * the whole tree at the end; loading follows the same order.
 */
#include "project/tree_item.h"

#include <memory_resource>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/utilities.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/param_def.h"
#include "project/param_desc.h"
#include "project/project_text.h"
#include "project/tree_manager.h"
#include "values/number.h"

IMPLEMENT_ARCHIVE_SERIAL(CTreeItem, platform::ArchiveObject, platform::kVersionableSchema | 1)

std::function<bool(CTreeItem&)> CTreeItem::s_attachToTemplate;
// These hooks may stay empty: ShowFrame then returns false, and the placement hooks are passed
// over in IsModified and WriteTreePart.
std::function<bool(CTreeItem&)> CTreeItem::s_showFrame;
std::function<void(bool)> CTreeItem::s_waitCursor;
std::function<bool(const CTreeItem&)> CTreeItem::s_framePlacementChanged;
std::function<void(CTreeItem&)> CTreeItem::s_storeFramePlacement;

namespace {

constexpr unsigned IDS_CONFIRM_DELETE = 202;
constexpr unsigned IDS_CONFIRM_DELETE_REFERENCED = 203;
constexpr unsigned IDS_REFERENCED_BY = 204;

// ReadTreePart receives nothing but the archive, so the manager and the parent to insert under
// reach it through these two. A null parent makes the node a top one.
CTreeManager* g_pLoadManager = nullptr;
CTreeItem* g_pLoadParent = nullptr;

// The entries of the live nodes' maps are taken from blocks kept for them, not each from the heap (an
// import makes a node per record); freed entries are taken again.
std::pmr::unsynchronized_pool_resource& LiveEntries()
{
    static std::pmr::unsynchronized_pool_resource entries;
    return entries;
}
std::pmr::unordered_map<std::uint32_t, CTreeItem*>& LiveNodes()
{
    // Passing the pool in here builds it before the map, so it is also destroyed after the map,
    // whose entries lie in its blocks. The pool has no locking, so nodes must be made and deleted
    // on one thread.
    static std::pmr::unordered_map<std::uint32_t, CTreeItem*> nodes(&LiveEntries());
    return nodes;
}
std::pmr::unordered_set<const CTreeItem*>& LiveAddresses()
{
    static std::pmr::unordered_set<const CTreeItem*> nodes(&LiveEntries());
    return nodes;
}
// Ids only count up, so a node made later has a higher id. FindLiveNode and DeleteOrphansSince
// build on that.
std::uint32_t g_nextNodeId = 1;

std::string FormatWithName(std::string text, const std::string& name)
{
    // Only the first "%s" is replaced, and the name goes in literally, so a percent sign in a
    // node's name does no harm.
    auto pos = text.find("%s");
    if (pos != std::string::npos)
        text.replace(pos, 2, name);
    return text;
}

// Restores the load parent when a child's read ends, also by an exception.
class LoadParentScope {
public:
    explicit LoadParentScope(CTreeItem* parent) : m_previous(g_pLoadParent) { g_pLoadParent = parent; }
    ~LoadParentScope() { g_pLoadParent = m_previous; }

private:
    CTreeItem* m_previous;
};

} // namespace

// ---- construction ----

CTreeItem::CTreeItemGuard::~CTreeItemGuard()
{
    // A node that was never inserted deletes nothing.
    if (manager && item)
        manager->GetTreeControl().DeleteItem(item);
    item = nullptr;
}

// Runs first in each constructor, before the insertion, so code reached from the tree manager
// already finds the node live. The destructor has to undo both entries.
void CTreeItem::Register()
{
    m_bAutoDelete = false; // a node deletes itself when it is closed
    m_nNodeId = g_nextNodeId++;
    LiveNodes()[m_nNodeId] = this;
    LiveAddresses().insert(this);
}

CTreeItem::CTreeItem()
{
    Register();
}

// With a null parent, or one that is in no tree, the node is registered and titled but has no tree
// item.
CTreeItem::CTreeItem(CTreeItem* parent, const std::string& name, unsigned imageId, unsigned selImageId,
                     CTreeItem* after, int where)
{
    Register();
    Insert(parent, name, imageId, selImageId, after, where);
}

CTreeItem::CTreeItem(CTreeManager* manager, const std::string& name, unsigned imageId, unsigned selImageId,
                     CTreeItem* after, int where)
{
    Register();
    m_nImageId = imageId;
    m_nSelImageId = selImageId;
    platform::Document::SetTitle(name);
    if (manager)
        manager->InsertItem(this, name, nullptr, after, where, imageId, selImageId);
}

CTreeItem::~CTreeItem()
{
    // The node leaves both maps before its children are deleted, so IsLiveNode is already false
    // for it when their destructors run.
    LiveNodes().erase(m_nNodeId);
    LiveAddresses().erase(this);
    // Children still in the tree go first (each removes its own item).
    std::vector<CTreeItem*> children;
    // Collected up front, because deleting a child removes its item and with it the way to the
    // next sibling. The live check covers a child that went away together with an earlier one.
    for (CTreeItem* c = GetFirstChild(); c; c = c->GetNextSibling())
        children.push_back(c);
    for (CTreeItem* c : children)
        if (IsLiveNode(c))
            delete c;
    // Then, by member order: the subscriber leaves its observers, the observer tells its subscribers,
    // the item guard removes the item.
}

bool CTreeItem::Insert(CTreeItem* parent, const std::string& name, unsigned imageId, unsigned selImageId,
                       CTreeItem* after, int where)
{
    m_nImageId = imageId;
    m_nSelImageId = selImageId;
    // The base class's SetTitle is called on purpose: CTreeItem's own would notify views and
    // subscribers of a node that is not in the tree yet.
    platform::Document::SetTitle(name);
    CTreeManager* manager = parent ? parent->GetTreeManager() : nullptr;
    if (!manager)
        return false;
    return manager->InsertItem(this, name, parent, after, where, imageId, selImageId);
}

// ---- navigation ----

CTreeItem* CTreeItem::GetParent() const
{
    return GetTreeManager() ? GetTreeManager()->GetParentNode(this) : nullptr;
}

CTreeItem* CTreeItem::GetFirstChild() const
{
    return GetTreeManager() ? GetTreeManager()->GetFirstChildNode(this) : nullptr;
}

CTreeItem* CTreeItem::GetNextSibling() const
{
    return GetTreeManager() ? GetTreeManager()->GetNextSiblingNode(this) : nullptr;
}

CTreeItem* CTreeItem::GetRoot() const
{
    // A node without a manager is its own root, so the searches and the links pass that start from
    // the root still have a node to work on.
    auto* self = const_cast<CTreeItem*>(this);
    return GetTreeManager() ? GetTreeManager()->GetTopNode(self) : self;
}

std::string CTreeItem::GetName() const
{
    return GetTreeManager() ? GetTreeManager()->GetItemText(this) : std::string();
}

std::uint32_t CTreeItem::GetItemState(std::uint32_t mask) const
{
    return GetTreeManager() ? GetTreeManager()->GetItemState(this, mask) : 0;
}

bool CTreeItem::IsChild(const CTreeItem* node) const
{
    for (CTreeItem* c = GetFirstChild(); c; c = c->GetNextSibling())
        if (c == node)
            return true;
    return false;
}

// For a node with two children, one of which has three of its own, the result is 2, or 5 when
// recursive.
int CTreeItem::CountChildren(bool recursive) const
{
    int n = 0;
    for (CTreeItem* c = GetFirstChild(); c; c = c->GetNextSibling())
        n += 1 + (recursive ? c->CountChildren(true) : 0);
    return n;
}

bool CTreeItem::Select(unsigned code)
{
    return GetTreeManager() && GetTreeManager()->SelectItem(this, code);
}

bool CTreeItem::Expand(unsigned code)
{
    return GetTreeManager() && GetTreeManager()->Expand(this, code);
}

void CTreeItem::SetImages(unsigned imageId, unsigned selImageId)
{
    m_nImageId = imageId;
    m_nSelImageId = selImageId;
    if (GetTreeManager())
        GetTreeManager()->SetItemImages(this, imageId, selImageId);
    SetModifiedFlag();
}

// Changes the document title only; the item's text in the tree is set by Rename, which calls this
// as well.
void CTreeItem::SetTitle(const std::string& title)
{
    platform::Document::SetTitle(title);
    UpdateAllViews(nullptr, kHintTitle);
    m_observer.NotifySubscribers(kHintTitle, 0);
}

bool CTreeItem::AttachToTemplate()
{
    if (GetDocTemplate())
        return true;
    return s_attachToTemplate ? s_attachToTemplate(*this) : false;
}

bool CTreeItem::ShowFrame()
{
    WaitCursor wait;
    AttachToTemplate();
    return s_showFrame ? s_showFrame(*this) : false;
}

namespace {

// Order 0 tests a node after its descendants, 1 before them, and 2 tests all children of a node
// before going down. With children B (holding D) and C that gives D, B, C, then B, D, C, then B,
// C, D. Order 2 is not strictly level by level: everything below B comes before the children of C.
CTreeItem* VisitBelow(CTreeItem* node, const CTreeItem::VisitTest& test, int order, int* code)
{
    if (order == 2) {
        for (CTreeItem* c = node->GetFirstChild(); c; c = c->GetNextSibling())
            if (int r = test(c)) {
                *code = r;
                return c;
            }
        for (CTreeItem* c = node->GetFirstChild(); c; c = c->GetNextSibling())
            if (CTreeItem* found = VisitBelow(c, test, order, code))
                return found;
        return nullptr;
    }
    for (CTreeItem* c = node->GetFirstChild(); c;) {
        // Taken before the test, so that with order 0 a test may delete the node it is given. With
        // order 1 it may not, since the descent into c comes afterwards.
        CTreeItem* next = c->GetNextSibling();
        if (order == 0) {
            if (CTreeItem* found = VisitBelow(c, test, order, code))
                return found;
            if (int r = test(c)) {
                *code = r;
                return c;
            }
        } else {
            if (int r = test(c)) {
                *code = r;
                return c;
            }
            if (CTreeItem* found = VisitBelow(c, test, order, code))
                return found;
        }
        c = next;
    }
    return nullptr;
}

} // namespace

// The low byte of order picks the sequence, and kVisitStartFirst is a flag beside it; without the
// flag start itself is not tested. The first nonzero result ends the walk and is left in code. A
// walk that runs to its end returns null with code 0.
CTreeItem* CTreeItem::Visit(CTreeItem* start, const VisitTest& test, int order, int* code)
{
    int dummy = 0;
    int* out = code ? code : &dummy;
    *out = 0;
    if (!start)
        return nullptr;
    if (order & kVisitStartFirst)
        if (int r = test(start)) {
            *out = r;
            return start;
        }
    return VisitBelow(start, test, order & 0xFF, out);
}

// ---- document ----

bool CTreeItem::IsModified() const
{
    if (platform::Document::IsModified())
        return true;
    // A moved frame counts as a change only while the node has a view, the same condition under
    // which WriteTreePart stores the placement.
    if (s_framePlacementChanged && !GetViews().empty() && s_framePlacementChanged(*this))
        return true;
    for (CTreeItem* c = GetFirstChild(); c; c = c->GetNextSibling())
        if (c->IsModified())
            return true;
    return false;
}

// Closes the children first, each of which deletes itself, and ends with the deletion of this
// node. Callers must not touch the node afterwards unless IsLiveNode confirms it.
void CTreeItem::OnCloseDocument()
{
    std::vector<CTreeItem*> children;
    for (CTreeItem* c = GetFirstChild(); c; c = c->GetNextSibling())
        children.push_back(c);
    for (CTreeItem* c : children)
        if (IsLiveNode(c))
            c->OnCloseDocument();
    platform::Document::OnCloseDocument();
    delete this;
}

// ---- hooks ----

bool CTreeItem::Rename(const std::string& name, bool markModified)
{
    // The title follows the new name even if the tree refuses the text or there is no tree, but
    // the document is marked modified only when the item's text was changed.
    bool ok = GetTreeManager() && GetTreeManager()->SetItemText(this, name);
    if (ok && markModified)
        SetModifiedFlag();
    SetTitle(name);
    return ok;
}

void CTreeItem::OnRenameCommand()
{
    EditLabel();
}

bool CTreeItem::EditLabel()
{
    return GetTreeManager() && GetTreeManager()->EditLabel(this);
}

int CTreeItem::RefuseLabelEdit()
{
    return 0;
}

void CTreeItem::OnLabelEdited(const std::string& text)
{
    if (!ProjectFileCanHold(text))
        return;
    Rename(text, true);
}

bool CTreeItem::Open()
{
    return ShowFrame();
}

int CTreeItem::OnSelChanging(bool)
{
    return 0;
}

void CTreeItem::OnSelChanged(bool) {}

int CTreeItem::OnExpanding(bool)
{
    return 0;
}

void CTreeItem::OnExpanded(bool) {}

int CTreeItem::GetContextMenu(unsigned*)
{
    return 0;
}

std::uint32_t CTreeItem::AcceptsNode(CTreeItem*, std::uint32_t, bool)
{
    return 0;
}

namespace {
// A key computed once for one measurement while a target list is built (see SpectrumKeyScope).
const CInstrumentData* g_keyedData = nullptr;
// Holds a usable key only while g_keyedData is not null.
std::pair<std::int32_t, double> g_key{-1, -1.0};

// The band type (parameter 85 plus 5, truncated; -1 when missing) and the FFT start (86; -1.0 when
// missing) of a measurement: the first total number of each identity, found in one pass.
std::pair<std::int32_t, double> SpectrumKey(const CInstrumentData* data)
{
    // A first value of 2.7 gives 7, from 7.7 truncated. A parameter that is found but holds no
    // CNumber keeps its -1, just like a missing one, so two measurements that lack both have equal
    // keys.
    std::pair<std::int32_t, double> key{-1, -1.0};
    if (!data)
        return key;
    if (data == g_keyedData)
        return g_key;
    static const CParamDef def85(85), def86(86);
    static const CParamDesc pattern85(def85, CParamDesc::pkTotal, CParamDesc::pskNumber, nullptr);
    static const CParamDesc pattern86(def86, CParamDesc::pkTotal, CParamDesc::pskNumber, nullptr);
    CParamDesc* found85 = nullptr;
    CParamDesc* found86 = nullptr;
    for (const auto& param : data->GetParams()) {
        const std::int32_t id = param->GetDef().ParamID;
        if (id == 85 && !found85 && param->Matches(pattern85))
            found85 = param.get();
        else if (id == 86 && !found86 && param->Matches(pattern86))
            found86 = param.get();
        if (found85 && found86)
            break;
    }
    if (found85)
        if (auto* number = dynamic_cast<CNumber*>(found85->GetData(nullptr, &def85)))
            key.first = static_cast<std::int32_t>(number->m_value + 5.0);
    if (found86)
        if (auto* number = dynamic_cast<CNumber*>(found86->GetData(nullptr, &def86)))
            key.second = number->m_value;
    return key;
}
} // namespace

// Keeps the key of one measurement for as long as the scope lives, so the parameters behind it
// must not change meanwhile. A scope opened inside an active one does nothing and leaves the outer
// key in place.
CTreeItem::MatchKeyScope::MatchKeyScope(const CTreeItem* node)
{
    auto* doc = dynamic_cast<const CInstrumentDoc*>(node);
    const CInstrumentData* data = doc ? doc->GetInstrumentData() : nullptr;
    if (data && !g_keyedData) {
        // The key is computed before g_keyedData is set; the other way round SpectrumKey would
        // return the old g_key.
        g_key = SpectrumKey(data);
        g_keyedData = data;
        m_bActive = true;
    }
}

CTreeItem::MatchKeyScope::~MatchKeyScope()
{
    if (m_bActive)
        g_keyedData = nullptr;
}

// Two measurements match when their keys are equal, the second number compared exactly. If this
// node is no measurement, it matches everything except, with mode set, a measurement that has
// parameter 84. A measurement matches any node that is not one.
int CTreeItem::MatchesNode(CTreeItem* node, bool mode)
{
    auto* self = dynamic_cast<CInstrumentDoc*>(this);
    auto* other = dynamic_cast<CInstrumentDoc*>(node);
    if (self && other)
        return SpectrumKey(self->GetInstrumentData()) == SpectrumKey(other->GetInstrumentData()) ? 1 : 0;
    if (!self) {
        const CInstrumentData* data = other ? other->GetInstrumentData() : nullptr;
        const bool has84 =
            data && data->FindParam(CParamDef(84), CParamDesc::pkAny, CParamDesc::pskAny) != nullptr;
        return has84 && mode ? 0 : 1;
    }
    return 1;
}

int CTreeItem::DropDataObject(CTreeDataObject*, std::uint32_t)
{
    return 0;
}

int CTreeItem::DropNode(CTreeItem*, std::uint32_t, bool)
{
    return 0;
}

int CTreeItem::GetDataSource(std::unique_ptr<CTreeDataObject>*)
{
    return 0;
}

int CTreeItem::CanDrag()
{
    return 1;
}

std::uint32_t CTreeItem::AcceptsDataObject(CTreeDataObject*, std::uint32_t)
{
    return 0;
}

void CTreeItem::Properties() {}

// With 0, Delete returns at once, so a node type that the user may delete has to override this.
int CTreeItem::MayDelete()
{
    return 0;
}

// The user's way of deleting, which asks first; OnDelete does the work without a question. If
// something subscribes to this node or to one below it, each subscriber has to permit the deletion
// before the user is asked. The first that refuses is named in a message and ends the attempt. A
// node without a parent is not deleted.
void CTreeItem::Delete()
{
    if (!MayDelete() || !GetParent())
        return;
    // The subscribers of this node's observer and of its descendants', this node first.
    std::vector<CSubscriber*> subscribers;
    auto collect = [&subscribers](CTreeItem* node) {
        for (CSubscriber* s : node->GetObserver().GetSubscribers())
            subscribers.push_back(s);
        return 0;
    };
    // The collector returns 0 each time, so the walk covers the whole subtree.
    Visit(this, collect, 1 | kVisitStartFirst);
    platform::Prompts& prompts = platform::CurrentPrompts();
    if (subscribers.empty()) {
        if (prompts.MessageBox(LoadResourceString(IDS_CONFIRM_DELETE), {},
                               platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES)
            OnDelete();
        return;
    }
    for (CSubscriber* s : subscribers)
        if (!s->AllowDelete(&m_observer)) {
            prompts.MessageBox(FormatWithName(LoadResourceString(IDS_REFERENCED_BY), s->GetName()), {},
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
            return;
        }
    if (prompts.MessageBox(LoadResourceString(IDS_CONFIRM_DELETE_REFERENCED), {}, platform::MB_YESNO) ==
        platform::IDYES)
        OnDelete();
}

void CTreeItem::OnHelpKey() {}

// Deletes from the leaves upwards, each node through its parent's RemoveChild. The live and child
// checks guard against a child that disappeared or moved while an earlier one was deleted. On a
// node without a parent only the children go.
void CTreeItem::OnDelete()
{
    std::vector<CTreeItem*> children;
    for (CTreeItem* c = GetFirstChild(); c; c = c->GetNextSibling())
        children.push_back(c);
    for (CTreeItem* c : children)
        if (IsLiveNode(c) && IsChild(c))
            c->OnDelete();
    CTreeItem* parent = GetParent();
    if (!parent)
        return;
    parent->SetModifiedFlag();
    parent->RemoveChild(this); // closes and deletes this node
}

// After this, node is the one that listens: it hears of title changes and of the destruction of
// this node, and it is asked before Delete goes ahead.
void CTreeItem::AttachLink(CTreeItem* node)
{
    if (node)
        m_observer.Subscribe(&node->m_subscriber);
}

void CTreeItem::DetachLink(CTreeItem* node)
{
    if (node)
        m_observer.Unsubscribe(&node->m_subscriber);
}

// With 0, a linked node blocks Delete on the node it listens to; a type that can do without the
// link has to override this.
int CTreeItem::PermitsRelease(CTreeItem*)
{
    return 0;
}

void CTreeItem::OnLinkedNodeDestroyed(CTreeItem* node)
{
    if (node)
        node->DetachLink(this);
}

void CTreeItem::OnLinkedNodeNotify(CTreeItem*, int, int) {}

int CTreeItem::RemoveChild(CTreeItem* child)
{
    // Closing normally deletes the child. The second check compares addresses only, and deletes a
    // child whose override of OnCloseDocument left it alive and in the tree.
    if (child && IsLiveNode(child)) {
        child->OnCloseDocument();
        if (IsLiveNode(child) && IsChild(child))
            delete child;
    }
    SetModifiedFlag();
    return 1;
}

// ---- subscriber ----

CTreeItem* CTreeItem::FindNodeOfObserver(const CObserver* observer) const
{
    // Walks the tree from its root for each call, so the effort grows with the size of the tree.
    // An observer that belongs to no node of this tree gives null.
    return Visit(
        GetRoot(), [observer](CTreeItem* node) { return &node->m_observer == observer ? 1 : 0; },
        1 | kVisitStartFirst);
}

void CTreeItem::CTreeItemSubscriber::OnObserverDestroyed(CObserver* observer)
{
    if (CTreeItem* node = m_pOwner->FindNodeOfObserver(observer))
        m_pOwner->OnLinkedNodeDestroyed(node);
    else
        observer->Unsubscribe(this); // the link must end either way
}

bool CTreeItem::CTreeItemSubscriber::AllowDelete(CObserver* observer)
{
    // An observer that cannot be traced to a node counts as a refusal.
    CTreeItem* node = m_pOwner->FindNodeOfObserver(observer);
    return node && m_pOwner->PermitsRelease(node) != 0;
}

void CTreeItem::CTreeItemSubscriber::OnNotify(CObserver* observer, std::int32_t hint, std::int32_t extra)
{
    if (CTreeItem* node = m_pOwner->FindNodeOfObserver(observer))
        m_pOwner->OnLinkedNodeNotify(node, hint, extra);
}

std::string CTreeItem::CTreeItemSubscriber::GetName() const
{
    return m_pOwner->GetName();
}

// ---- archive ----

void CTreeItem::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring())
        WriteTreePart(ar);
    else
        ReadTreePart(ar);
}

// The order of these writes is the file format, and ReadTreePart has to follow it step by step. A
// change needs a new kTreeVersion and a branch for the old one.
void CTreeItem::WriteTreePart(platform::Archive& ar)
{
    ar << kTreeVersion;
    // The archive gets to know the observer before any subscriber is written, so that the links at
    // the end can refer to it.
    m_observer.MapForStoring(ar);
    ar << GetItemState(0xFFFFFFFFu);
    ar << GetName();
    ar << GetTitle();
    ar << static_cast<std::uint32_t>(m_nImageId) << static_cast<std::uint32_t>(m_nSelImageId);
    std::vector<CTreeItem*> children;
    for (CTreeItem* c = GetFirstChild(); c; c = c->GetNextSibling())
        children.push_back(c);
    ar << static_cast<std::uint32_t>(children.size());
    for (CTreeItem* c : children)
        ar.WriteObject(c);
    if (s_storeFramePlacement && !GetViews().empty())
        s_storeFramePlacement(*this);
    m_framePosition.Write(ar);
    // Each node clears its own flag; the children did so while they were written above.
    SetModifiedFlag(false);
    LinksPass(ar);
}

// Accepts three layouts. Version 2 lists the linked nodes directly after the children, version 5
// has mapped observers and the links pass at the end, and version 6 adds the frame position before
// that pass.
void CTreeItem::ReadTreePart(platform::Archive& ar)
{
    std::uint32_t version = 0;
    ar >> version;
    if (version != 2 && version != 5 && version != 6)
        throw platform::ArchiveException(platform::ArchiveException::badSchema);
    if (version >= 5)
        m_observer.MapForLoading(ar);
    CTreeManager* manager = g_pLoadManager;
    std::uint32_t state = 0, imageId = 0, selImageId = 0;
    std::string text, title;
    ar >> state >> text >> title >> imageId >> selImageId;
    platform::Document::SetTitle(title);
    m_nImageId = imageId;
    m_nSelImageId = selImageId;
    AttachToTemplate();
    // The node must be in the tree before its children are read, because they are inserted under
    // it. A failure ends the whole load with an exception.
    if (!manager ||
        !manager->InsertItem(this, text, g_pLoadParent, nullptr, kInsertLast, imageId, selImageId))
        throw platform::ArchiveException(platform::ArchiveException::genericException);

    std::uint32_t count = 0;
    ar >> count;
    ar.CheckCount(count, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        LoadParentScope scope(this);
        ar.ReadObjectAs<CTreeItem>();
    }
    // Done after the children are read, as an item without children has nothing to expand.
    if (state & platform::TVIS_EXPANDED)
        Expand(platform::TVE_EXPAND);
    if (version == 2) {
        std::uint32_t links = 0;
        ar >> links;
        ar.CheckCount(links, 2);
        // The list names the nodes this one listens to, so each of them takes this node as its
        // subscriber.
        for (std::uint32_t i = 0; i < links; ++i)
            if (CTreeItem* node = ar.ReadObjectAs<CTreeItem>())
                node->AttachLink(this);
        return;
    }
    if (version == 6)
        m_framePosition.Read(ar);
    LinksPass(ar);
}

// Called at the end of every node's part but acts for the root alone, because a link may join any
// two nodes and all of them must exist by then.
void CTreeItem::LinksPass(platform::Archive& ar)
{
    if (GetRoot() != this)
        return;
    std::vector<CTreeItem*> nodes;
    Visit(
        this,
        [&nodes](CTreeItem* node) {
            nodes.push_back(node);
            return 0;
        },
        1);
    // The links carry no mark of the node they belong to; they are matched by position. Storing
    // and loading therefore use the same walk, with the root last, and it fits because children
    // are loaded in their stored order.
    for (CTreeItem* node : nodes)
        node->SerializeLinks(ar);
    SerializeLinks(ar);
}

void CTreeItem::SerializeLinks(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << std::uint32_t{1};
        ar << m_subscriber;
        return;
    }
    std::uint32_t version = 0;
    ar >> version;
    if (version != 1)
        throw platform::ArchiveException(platform::ArchiveException::badSchema);
    ar >> m_subscriber;
}

// ---- load context and live nodes ----

void CTreeItem::SetLoadContext(CTreeManager* manager)
{
    g_pLoadManager = manager;
    g_pLoadParent = nullptr;
}

// Both old values are saved before SetLoadContext clears the parent, so a load started within
// another one gives the outer load its place back.
CTreeItem::LoadContextScope::LoadContextScope(CTreeManager* manager)
    : m_pPreviousManager(g_pLoadManager), m_pPreviousParent(g_pLoadParent)
{
    SetLoadContext(manager);
}

CTreeItem::LoadContextScope::~LoadContextScope()
{
    g_pLoadManager = m_pPreviousManager;
    g_pLoadParent = m_pPreviousParent;
}

// Acts only if the manager is the one in use, so that no later read inserts into a manager that is
// gone.
void CTreeItem::ForgetLoadManager(const CTreeManager* manager)
{
    if (manager && g_pLoadManager == manager)
        SetLoadContext(nullptr);
}

CTreeManager* CTreeItem::GetLoadManager()
{
    return g_pLoadManager;
}

CTreeItem* CTreeItem::GetLoadParent()
{
    return g_pLoadParent;
}

// An id can be kept for a long time: once its node is deleted the lookup gives null.
CTreeItem* CTreeItem::FindLiveNode(std::uint32_t nodeId)
{
    auto it = LiveNodes().find(nodeId);
    return it == LiveNodes().end() ? nullptr : it->second;
}

// Meant for pointers held over a short run of deletions. A later node may get the address of a
// deleted one, so keep the id where a node is remembered for longer.
bool CTreeItem::IsLiveNode(const CTreeItem* node)
{
    if (!node)
        return false;
    // Compares the address only: a pointer that names no live node is never followed.
    return LiveAddresses().count(node) != 0;
}

// Does not use up the id. Noted before a load, the value marks the nodes made from then on for
// DeleteOrphansSince.
std::uint32_t CTreeItem::NextNodeId()
{
    return g_nextNodeId;
}

// The count is of nodes still to come, added to those already live, so a large import does not
// rehash the maps repeatedly.
void CTreeItem::ReserveNodes(std::size_t count)
{
    LiveNodes().reserve(LiveNodes().size() + count);
    LiveAddresses().reserve(LiveAddresses().size() + count);
}

// Deletes the nodes made since the mark that have no parent. With a mark of 40, node 39 stays, and
// so does node 41 if it hangs under another node. The top node of a new tree has no parent either,
// so it has to be passed as keep to survive.
void CTreeItem::DeleteOrphansSince(std::uint32_t firstId, const CTreeItem* keep)
{
    // Ids are gathered first because each deletion changes the map, and looked up again because a
    // deleted node takes its children with it.
    std::vector<std::uint32_t> ids;
    for (auto& entry : LiveNodes())
        if (entry.first >= firstId)
            ids.push_back(entry.first);
    for (std::uint32_t id : ids) {
        CTreeItem* node = FindLiveNode(id);
        if (node && node != keep && !node->GetParent())
            delete node;
    }
}
