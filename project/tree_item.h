// The base of every node of the project tree. A node is a document (title, modified flag, views) and
// a print handler; the structure of the tree lives in the tree control of its CTreeManager, whose
// item parameter is the node. The node archives itself with its whole subtree and keeps observer links
// to the nodes it references.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/archive.h"
#include "project/pooled_memory.h"
#include "platform/document.h"
#include "platform/tree_control.h"
#include "project/frame_position.h"
#include "project/print_handler.h"
#include "values/observer.h"
#include "values/subscriber.h"

class CTreeManager;
class CTreeDataObject;

// What a node changes in the first popup of its context menu resource: the items at these positions
// are deleted (in the order given), then, when popupItems is not empty, a separator and a popup with
// popupText and those items (text and command id) are appended.
struct CContextMenuEdit {
    std::vector<int> removeAt;
    std::string popupText;
    std::vector<std::pair<std::string, unsigned>> popupItems;
};

class CTreeItem : public platform::Document, public platform::ArchiveObject, public CPrintHandler {
    DECLARE_ARCHIVE_SERIAL(CTreeItem)
    POOLED_OBJECT_MEMORY

public:
    // Forwards every event of the observers this node references to the node.
    class CTreeItemSubscriber : public CSubscriber {
    public:
        explicit CTreeItemSubscriber(CTreeItem* owner) : m_pOwner(owner) {}
        void OnObserverDestroyed(CObserver* observer) override;
        bool AllowDelete(CObserver* observer) override;
        void OnNotify(CObserver* observer, std::int32_t hint, std::int32_t extra) override;
        std::string GetName() const override;
        CTreeItem* GetOwner() const { return m_pOwner; }

    private:
        CTreeItem* m_pOwner;
    };

    // Insertion places (`where`): first, sorted, anything else last.
    static constexpr int kInsertFirst = 0;
    static constexpr int kInsertLast = 1;
    static constexpr int kInsertSorted = 2;

    // Version of the tree part written.
    static constexpr std::uint32_t kTreeVersion = 6;
    // Update hint and notification of a title change.
    static constexpr std::int32_t kHintTitle = 2048;

    // For the archive: no tree manager, not inserted.
    CTreeItem();
    // Inserted as a child of parent (its tree manager) or at the top level of manager's tree.
    CTreeItem(CTreeItem* parent, const std::string& name, unsigned imageId, unsigned selImageId,
              CTreeItem* after = nullptr, int where = kInsertLast);
    CTreeItem(CTreeManager* manager, const std::string& name, unsigned imageId, unsigned selImageId,
              CTreeItem* after = nullptr, int where = kInsertLast);
    // Deletes the remaining children, undoes the links and removes the item from the tree control.
    ~CTreeItem() override;

    // Inserts a node made elsewhere under parent.
    bool Insert(CTreeItem* parent, const std::string& name, unsigned imageId, unsigned selImageId,
                CTreeItem* after = nullptr, int where = kInsertLast);

    // ---- navigation and item operations ----
    CTreeItem* GetParent() const;
    CTreeItem* GetFirstChild() const;
    CTreeItem* GetNextSibling() const;
    CTreeItem* GetRoot() const;
    std::string GetName() const;
    std::uint32_t GetItemState(std::uint32_t mask) const;
    bool IsChild(const CTreeItem* node) const;
    int CountChildren(bool recursive) const;
    // TVGN_CARET (9) or TVGN_FIRSTVISIBLE (5); gives the tree the focus first.
    bool Select(unsigned code);
    bool Expand(unsigned code);
    void SetImages(unsigned imageId, unsigned selImageId);
    // The title, then views updated with hint 2048 and the subscribers told (2048, 0).
    void SetTitle(const std::string& title) override;
    CTreeManager* GetTreeManager() const { return m_guard.manager; }
    platform::TreeItemHandle GetItemHandle() const { return m_guard.item; }
    unsigned GetImageId() const { return m_nImageId; }
    unsigned GetSelImageId() const { return m_nSelImageId; }
    CFramePosition& GetFramePosition() { return m_framePosition; }
    CObserver& GetObserver() { return m_observer; }
    CTreeItemSubscriber& GetSubscriber() { return m_subscriber; }
    // A number that names this node for as long as the process runs (never reused).
    std::uint32_t GetNodeId() const { return m_nNodeId; }

    // The window side attaches a node to the first document template of its class and shows or
    // activates its frame; headless there are no templates and no frames.
    static std::function<bool(CTreeItem&)> s_attachToTemplate;
    static std::function<bool(CTreeItem&)> s_showFrame;
    // Whether the frame of the node's view has a placement other than the saved one.
    static std::function<bool(const CTreeItem&)> s_framePlacementChanged;
    // Before a save writes the node: its open frame's placement becomes the stored one.
    static std::function<void(CTreeItem&)> s_storeFramePlacement;
    // The window side shows the wait cursor (true) and takes it away again (false).
    static std::function<void(bool)> s_waitCursor;
    // The wait cursor for as long as the object lives.
    class WaitCursor {
    public:
        WaitCursor()
        {
            if (s_waitCursor)
                s_waitCursor(true);
        }
        ~WaitCursor()
        {
            if (s_waitCursor)
                s_waitCursor(false);
        }
        WaitCursor(const WaitCursor&) = delete;
        WaitCursor& operator=(const WaitCursor&) = delete;
    };
    bool AttachToTemplate();
    bool ShowFrame();

    // Walks the subtree below start. order, low byte: 0 children's subtrees before the child, 1 each
    // child before its subtree, 2 all children of a node before their subtrees; 0x1000 tests start
    // first. Returns the first node whose test is non-zero (and its code), or null.
    using VisitTest = std::function<int(CTreeItem*)>;
    static constexpr int kVisitStartFirst = 0x1000;
    static CTreeItem* Visit(CTreeItem* start, const VisitTest& test, int order, int* code = nullptr);

    // ---- document ----
    bool IsModified() const override;
    void OnCloseDocument() override;
    // Nodes are saved with the project: never asks.
    bool SaveModified() override { return true; }
    void Serialize(platform::Archive& ar) override;

    // ---- the node's hooks, in slot order ----
    virtual bool Rename(const std::string& name, bool markModified);
    virtual void OnRenameCommand();
    virtual bool EditLabel();
    virtual int RefuseLabelEdit();
    virtual void OnLabelEdited(const std::string& text);
    virtual bool Open();
    virtual int OnSelChanging(bool selecting);
    virtual void OnSelChanged(bool selected);
    virtual int OnExpanding(bool expanding);
    virtual void OnExpanded(bool expanded);
    virtual void ReservedHook(int, int) {}
    // Sets the menu resource id of the node's context menu and returns 1, or 0 for no menu.
    virtual int GetContextMenu(unsigned* menuId);
    // Called after GetContextMenu gave a menu: the changes to make to it (none by default).
    virtual void EditContextMenu(CContextMenuEdit&) {}
    // The drop effect for node dragged onto this node (0 none).
    virtual std::uint32_t AcceptsNode(CTreeItem* node, std::uint32_t keyState, bool flag);
    virtual int MatchesNode(CTreeItem* node, bool mode);
    // While it lives, the spectrum identity (parameters 85 and 86) of node's measurement is worked out
    // once for all MatchesNode calls (the measurement must not change meanwhile).
    class MatchKeyScope {
    public:
        explicit MatchKeyScope(const CTreeItem* node);
        ~MatchKeyScope();
        MatchKeyScope(const MatchKeyScope&) = delete;
        MatchKeyScope& operator=(const MatchKeyScope&) = delete;

    private:
        bool m_bActive = false;
    };
    virtual int DropDataObject(CTreeDataObject* data, std::uint32_t flag);
    virtual int DropNode(CTreeItem* node, std::uint32_t keyState, bool flag);
    // A data source for copying or dragging the node as data; 0 for none.
    virtual int GetDataSource(std::unique_ptr<CTreeDataObject>* out);
    virtual int CanDrag();
    virtual std::uint32_t AcceptsDataObject(CTreeDataObject* data, std::uint32_t keyState);
    virtual void Properties();
    virtual int MayDelete();
    virtual void Delete();
    virtual void OnHelpKey();
    virtual void OnDelete();
    virtual void AttachLink(CTreeItem* node);
    virtual void DetachLink(CTreeItem* node);
    virtual int PermitsRelease(CTreeItem* node);
    virtual void OnLinkedNodeDestroyed(CTreeItem* node);
    virtual void OnLinkedNodeNotify(CTreeItem* node, int hint, int value);
    virtual int RemoveChild(CTreeItem* child);
    virtual void SerializeLinks(platform::Archive& ar);

    // ---- load context ----
    // The tree into which nodes read from an archive are inserted; clears the current parent.
    static void SetLoadContext(CTreeManager* manager);
    static CTreeManager* GetLoadManager();
    static CTreeItem* GetLoadParent();
    // Sets the load context (the tree, no current parent) while it lives, and puts back the context
    // it found when it ends, also by an exception: a read that ends leaves no context of its own.
    class LoadContextScope {
    public:
        explicit LoadContextScope(CTreeManager* manager);
        ~LoadContextScope();
        LoadContextScope(const LoadContextScope&) = delete;
        LoadContextScope& operator=(const LoadContextScope&) = delete;

    private:
        CTreeManager* m_pPreviousManager;
        CTreeItem* m_pPreviousParent;
    };
    // A tree manager that goes: a load context naming it is cleared.
    static void ForgetLoadManager(const CTreeManager* manager);

    // ---- the nodes of this process ----
    // The live node with this id, or null.
    static CTreeItem* FindLiveNode(std::uint32_t nodeId);
    static bool IsLiveNode(const CTreeItem* node);
    // The id the next node will get: nodes made from now on have this id or a higher one.
    static std::uint32_t NextNodeId();
    // Room for that many more live nodes at once, for a caller about to make them.
    static void ReserveNodes(std::size_t count);
    // Deletes every live node with an id of at least firstId that has no parent (a top-level node
    // or one never inserted), except keep. Used to undo what a failed read made.
    static void DeleteOrphansSince(std::uint32_t firstId, const CTreeItem* keep = nullptr);

    // The tree manager stores the item handle when it inserts or deletes the item.
    void SetItemHandle(CTreeManager* manager, platform::TreeItemHandle item)
    {
        m_guard.manager = manager;
        m_guard.item = item;
    }

protected:
    // The node whose embedded observer this is, searched from this node's root.
    CTreeItem* FindNodeOfObserver(const CObserver* observer) const;

private:
    // Deletes the node's item from the tree control when it goes.
    struct CTreeItemGuard {
        CTreeManager* manager = nullptr;
        platform::TreeItemHandle item = nullptr;
        ~CTreeItemGuard();
    };
    void Register();
    void ReadTreePart(platform::Archive& ar);
    void WriteTreePart(platform::Archive& ar);
    void LinksPass(platform::Archive& ar);

    unsigned m_nImageId = 0;
    unsigned m_nSelImageId = 0;
    CFramePosition m_framePosition;
    CTreeItemGuard m_guard;
    CObserver m_observer;
    CTreeItemSubscriber m_subscriber{this};
    std::uint32_t m_nNodeId = 0;
};
