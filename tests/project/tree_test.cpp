// The tree-control model, the tree nodes and the tree manager's routing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "import/data_capture.h"
#include "platform/prompts.h"
#include "platform/tree_control.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/tree_data_object.h"
#include "project/tree_manager.h"
#include "project/view_collection.h"
#include "tests/support/test_env.h"

using namespace platform;

namespace {

std::vector<std::string> Texts(TreeControl& tree, TreeItemHandle parent)
{
    std::vector<std::string> texts;
    // Goes through one level without descending; TVI_ROOT as parent gives the top-level items.
    for (TreeItemHandle h = tree.GetChildItem(parent); h; h = tree.GetNextSiblingItem(h))
        texts.push_back(tree.GetItemText(h));
    return texts;
}

// A node that can be deleted and records the drops it gets.
class LeafNode : public CTreeItem {
public:
    LeafNode(CTreeItem* parent, const std::string& name) : CTreeItem(parent, name, 300, 301) {}
    int MayDelete() override { return 1; }
    // Answers move whatever the keys are, which is why a drag-over with MK_CONTROL still reports
    // DROPEFFECT_MOVE.
    std::uint32_t AcceptsNode(CTreeItem*, std::uint32_t, bool) override { return DROPEFFECT_MOVE; }
    int DropNode(CTreeItem* node, std::uint32_t, bool) override
    {
        // Just notes the pointer: the dropped node keeps its parent and its owner.
        m_droppedNode = node;
        return 1;
    }
    int DropDataObject(CTreeDataObject*, std::uint32_t) override
    {
        ++m_droppedData;
        return 1;
    }
    CTreeItem* m_droppedNode = nullptr;
    int m_droppedData = 0;
};

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCurrentPrompts(&m_prompts);
        // The document is a member of the fixture, so it must not delete itself when it closes.
        m_doc.m_bAutoDelete = false;
        ASSERT_TRUE(m_doc.OnNewDocument());
        // Root and bucket are fetched after OnNewDocument, which sets up the project they belong
        // to; the document owns them, the fixture merely points to them.
        m_root = m_doc.GetProjectRoot();
        m_bucket = m_root->GetMeasurementBucket();
    }
    void TearDown() override { SetCurrentPrompts(nullptr); }

    // Declared before m_doc and so destroyed after it.
    ScriptedPrompts m_prompts;
    CMainDoc m_doc;
    CProjectRoot* m_root = nullptr;
    CMeasurementBucket* m_bucket = nullptr;
};

} // namespace

TEST(TreeControl, InsertsAtEachPlaceAndDeletesWithChildren)
{
    TreeControl tree;
    TreeItemHandle b = tree.InsertItem("b", 0, 0, 1);
    tree.InsertItem("d", 0, 0, 2);
    tree.InsertItem("a", 0, 0, 3, TVI_ROOT, TVI_FIRST);
    // The sorted place ignores case: "C" goes between "b" and "d", while a comparison by character
    // code would put it before "a".
    tree.InsertItem("C", 0, 0, 4, TVI_ROOT, TVI_SORT);
    tree.InsertItem("bb", 0, 0, 5, TVI_ROOT, b);
    EXPECT_EQ(Texts(tree, TVI_ROOT), (std::vector<std::string>{"a", "b", "bb", "C", "d"}));
    TreeItemHandle child = tree.InsertItem("x", 0, 0, 6, b);
    tree.InsertItem("y", 0, 0, 7, child);
    EXPECT_EQ(tree.GetParentItem(child), b);
    // GetRootItem gives the first top-level item, "a", which is no child of b. The insertion is
    // refused with a null handle and adds nothing to the count.
    EXPECT_EQ(tree.InsertItem("bad", 0, 0, 8, b, tree.GetRootItem()), nullptr)
        << "after an item of another parent";
    // Five top-level items, x and y.
    EXPECT_EQ(tree.GetCount(), 7u);
    // Takes x and, below it, y along with b: 7 - 3 = 4.
    EXPECT_TRUE(tree.DeleteItem(b));
    EXPECT_EQ(tree.GetCount(), 4u);
    EXPECT_FALSE(tree.IsItem(child));
    // The handle of a deleted item is refused, not followed.
    EXPECT_FALSE(tree.DeleteItem(child));
}

TEST(TreeControl, SelectionAndExpansionAskTheOwner)
{
    // Declared before the tree, so the owner outlives the control that holds a pointer to it.
    struct Owner : TreeControlOwner {
        bool OnSelChanging(TreeItemHandle, TreeItemHandle) override { return veto; }
        bool veto = false;
    } owner;
    TreeControl tree;
    tree.SetOwner(&owner);
    TreeItemHandle top = tree.InsertItem("top", 0, 0, 1);
    TreeItemHandle leaf = tree.InsertItem("leaf", 0, 0, 2, top);
    EXPECT_FALSE(tree.Expand(leaf, TVE_EXPAND)) << "no children";
    // The leaf lies under a collapsed item, so selecting it has to expand top first.
    EXPECT_TRUE(tree.SelectItem(leaf));
    EXPECT_EQ(tree.GetItemState(top, TVIS_EXPANDED), TVIS_EXPANDED) << "selecting shows the item";
    EXPECT_EQ(tree.GetItemState(leaf, TVIS_SELECTED), TVIS_SELECTED);
    owner.veto = true;
    // The owner's false stops the change, and the selection stays on the leaf.
    EXPECT_FALSE(tree.SelectItem(top));
    EXPECT_EQ(tree.GetSelectedItem(), leaf);
    // Top was opened by the selection above, so the toggle closes it.
    EXPECT_TRUE(tree.Expand(top, TVE_TOGGLE));
    EXPECT_EQ(tree.GetItemState(top, TVIS_EXPANDED), 0u);
    EXPECT_TRUE(tree.SelectDropTarget(top));
    EXPECT_EQ(tree.GetItemState(top, TVIS_DROPHILITED), TVIS_DROPHILITED);
    // No other item takes over the selection, although top is still in the tree.
    tree.DeleteItem(leaf);
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
}

// The root's new-document step begins with the framework's, which leaves the node unchanged.
TEST_F(TreeTest, TheRootsNewDocumentStepBeginsWithTheFrameworksStep)
{
    // Set first, so that the cleared flag after OnNewDocument is a change the test can see.
    m_root->SetModifiedFlag(true);
    ASSERT_TRUE(m_root->OnNewDocument());
    EXPECT_FALSE(m_root->IsModified());
    EXPECT_EQ(m_root->GetSummaryInfo()->GetTitle(), "Untitled");
    EXPECT_EQ(m_root->GetSummaryInfo()->GetNumPages(), "1");
    EXPECT_TRUE(m_root->GetItemState(TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(TreeTest, VisitWalksInTheOrderAsked)
{
    auto* a = new CZRViewCollection(m_bucket, "A", 1, 1);
    new LeafNode(a, "a1");
    new LeafNode(a, "a2");
    new CZRViewCollection(m_bucket, "B", 1, 1);
    // The callback returns 0 to keep the walk going, so the string collects each visited node in
    // order.
    auto names = [&](int order) {
        std::string s;
        CTreeItem::Visit(
            m_root,
            [&s](CTreeItem* n) {
                s += n->GetName() + " ";
                return 0;
            },
            order);
        return s;
    };
    // Order 0 gives children before their parent, 1 the parent before its children, and 2 goes
    // level by level. The start node is left out unless kVisitStartFirst is added, as in the last
    // case, where "Untitled" is the root.
    EXPECT_EQ(names(0), "a1 a2 A B Measurements ");
    EXPECT_EQ(names(1), "Measurements A a1 a2 B ");
    EXPECT_EQ(names(2 | CTreeItem::kVisitStartFirst), "Untitled Measurements A B a1 a2 ");
    // Counting with descendants gives Measurements, A, a1, a2 and B; without them just
    // Measurements. The root itself is not counted.
    EXPECT_EQ(m_root->CountChildren(true), 5);
    EXPECT_EQ(m_root->CountChildren(false), 1);
}

TEST_F(TreeTest, ACollectionGoesWithItsLastMeasurement)
{
    auto* coll = new CZRViewCollection(m_bucket, "Site", 1, 1);
    auto* first = new LeafNode(coll, "one");
    auto* second = new LeafNode(coll, "two");
    // Cleared so that the deletions below are what sets it again.
    m_bucket->SetModifiedFlag(false);
    m_prompts.AnswerMessage(IDYES);
    // One measurement is left, so the collection stays; deleting "two" empties it and it goes too,
    // after which coll points to a deleted node until it is assigned anew.
    first->Delete();
    EXPECT_TRUE(m_bucket->IsChild(coll));
    m_prompts.AnswerMessage(IDYES);
    second->Delete();
    EXPECT_EQ(m_bucket->GetFirstChild(), nullptr);
    EXPECT_TRUE(m_bucket->IsModified());

    // Deleting a collection asks once and takes its measurements with it.
    coll = new CZRViewCollection(m_bucket, "Site", 1, 1);
    new LeafNode(coll, "one");
    new LeafNode(coll, "two");
    const std::size_t asked = m_prompts.AskedSoFar().size();
    m_prompts.AnswerMessage(IDYES);
    coll->Delete();
    // One question covers the collection and both measurements, not one for each node.
    EXPECT_EQ(m_prompts.AskedSoFar().size(), asked + 1);
    EXPECT_EQ(m_bucket->GetFirstChild(), nullptr);
    // The control has followed the nodes: what remains are the root and MEASUREMENTS.
    EXPECT_EQ(m_doc.GetTreeManager()->GetTreeControl().GetCount(), 2u);
    m_root->Delete(); // the root has no parent: nothing happens
    EXPECT_EQ(m_prompts.AskedSoFar().size(), asked + 1);
}

TEST_F(TreeTest, AReferencedNodeCannotBeDeletedAndItsLinksAreSaved)
{
    auto* target = new CZRViewCollection(m_bucket, "Target", 1, 1);
    auto* user = new CZRViewCollection(m_bucket, "User", 1, 1);
    target->AttachLink(user); // user references target
    // The refusal is a plain message, so OK is the answer it needs.
    m_prompts.AnswerMessage(IDOK);
    target->Delete();
    ASSERT_EQ(m_prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(m_prompts.AskedSoFar()[0].text,
              "This item cannot be deleted, because it is referenced by the item \"User\"! ");
    EXPECT_TRUE(m_bucket->IsChild(target));

    testenv::TempDir dir;
    ASSERT_TRUE(m_doc.OnSaveDocument((dir / "links.phn").string()));
    ASSERT_TRUE(m_doc.OnSaveDocument((dir / "other.phn").string())); // lets go of links.phn
    CMainDoc reopened;
    reopened.m_bAutoDelete = false;
    ASSERT_TRUE(reopened.OnOpenDocument((dir / "links.phn").string()));
    CTreeItem* bucket = reopened.GetProjectRoot()->GetMeasurementBucket();
    // The reopened file keeps the order of the siblings, so Target comes first and User after it.
    CTreeItem* t = bucket->GetFirstChild();
    CTreeItem* u = t->GetNextSibling();
    ASSERT_EQ(u->GetName(), "User");
    ASSERT_EQ(t->GetObserver().GetSubscribers().size(), 1u);
    // Compares addresses: the restored link must lead to the subscriber inside the reopened User
    // node, not to one in the first document, which is still open.
    EXPECT_EQ(t->GetObserver().GetSubscribers().front(), &u->GetSubscriber());

    // A title change reaches the referencing node; the referencing node's end undoes the link.
    delete u;
    EXPECT_TRUE(t->GetObserver().GetSubscribers().empty());
}

// A node whose referencing nodes let it go is deleted after a warning: Yes and No, without an icon.
TEST_F(TreeTest, ANodeItsReferencesReleaseIsDeletedAfterAWarning)
{
    class ReleasingNode : public LeafNode {
    public:
        using LeafNode::LeafNode;
        // Asked of the referencing node about the one to be deleted; returning 1 turns the flat
        // refusal of the test before into a question.
        int PermitsRelease(CTreeItem*) override { return 1; }
    };
    auto* target = new LeafNode(m_bucket, "Target");
    auto* user = new ReleasingNode(m_bucket, "User");
    target->AttachLink(user);
    // No keeps the node and its link, so the same target can be deleted again below with Yes.
    m_prompts.AnswerMessage(IDNO);
    target->Delete();
    ASSERT_EQ(m_prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(m_prompts.AskedSoFar()[0].text, "This item is referenced by 1 or more items. Deleting the item "
                                              "will affect the referenced items!\nDo you want to continue?");
    EXPECT_EQ(m_prompts.AskedSoFar()[0].style, platform::MB_YESNO);
    EXPECT_TRUE(m_bucket->IsChild(target));
    m_prompts.AnswerMessage(IDYES);
    target->Delete();
    EXPECT_FALSE(m_bucket->IsChild(target));
    // The link is undone from the other side as well: user lives on and must not keep a pointer to
    // the deleted target's observer.
    EXPECT_TRUE(user->GetSubscriber().GetObservers().empty());
}

TEST_F(TreeTest, KeysMenusAndCommandsReachTheRightNode)
{
    CTreeManager& manager = *m_doc.GetTreeManager();
    auto* coll = new CZRViewCollection(m_bucket, "Site", 1, 1);
    // F2 on the MEASUREMENTS node starts no editing; on a collection it does.
    m_bucket->Select(TVGN_CARET);
    // True says the key was handled, even though no label editing starts on this node.
    EXPECT_TRUE(manager.OnKeyDown(CTreeManager::VK_F2, false));
    EXPECT_EQ(manager.GetTreeControl().GetEditItem(), nullptr);
    coll->Select(TVGN_CARET);
    manager.OnKeyDown(CTreeManager::VK_F2, false);
    EXPECT_EQ(manager.GetTreeControl().GetEditItem(), coll->GetItemHandle());
    // Cleared so that the rename has to set it.
    coll->SetModifiedFlag(false);
    std::string text = "Renamed";
    // Ending the edit with a text carries the new label from the control into the node's name and
    // its document title.
    manager.GetTreeControl().EndEditLabel(&text);
    EXPECT_EQ(coll->GetName(), "Renamed");
    EXPECT_EQ(coll->GetTitle(), "Renamed");
    EXPECT_TRUE(coll->IsModified());

    // A command chosen from the context menu goes to the menu's node even when another is selected.
    unsigned menu = 0;
    EXPECT_EQ(manager.BeginContextMenu(coll, &menu), coll);
    EXPECT_EQ(menu, CZRViewCollection::IDR_MEAS_COLL);
    m_bucket->Select(TVGN_CARET);
    // No keeps coll alive; the question itself shows that the command got to it while the bucket
    // was selected.
    m_prompts.AnswerMessage(IDNO);
    EXPECT_TRUE(manager.OnCmdMsg(CZRViewCollection::ID_DELETE, CN_COMMAND, nullptr));
    EXPECT_EQ(m_prompts.AskedSoFar().back().text, "Do you want to delete this item?");
    // The menu's node serves for one command and is then forgotten, so later commands go by the
    // selection again.
    EXPECT_EQ(manager.GetContextNode(), nullptr);

    // Without a context menu the selected node gets commands while the focus allows it.
    bool focusInTree = false;
    manager.m_focusAllowsSelectedNode = [&focusInTree] { return focusInTree; };
    CmdUI paste(CMeasurementBucket::ID_EDIT_COPY);
    // False means that no node took the command. Once the focus allows it the bucket handles the
    // update and returns true, but disables the item: handled and enabled are separate answers.
    EXPECT_FALSE(manager.OnCmdMsg(CMeasurementBucket::ID_EDIT_COPY, CN_UPDATE_COMMAND_UI, &paste));
    focusInTree = true;
    EXPECT_TRUE(manager.OnCmdMsg(CMeasurementBucket::ID_EDIT_COPY, CN_UPDATE_COMMAND_UI, &paste));
    EXPECT_FALSE(paste.m_bEnabled);

    // The imports say that nothing can be imported.
    CDataCapture::Register();
    EXPECT_TRUE(manager.OnCmdMsg(CMeasurementBucket::ID_IMPORT_RS232, CN_COMMAND, nullptr));
    EXPECT_EQ(m_prompts.AskedSoFar().back().text, "No measurement data can be imported yet.");
}

TEST_F(TreeTest, BitmapsGetOneImageIndexEach)
{
    CTreeManager& manager = *m_doc.GetTreeManager();
    std::vector<unsigned> loaded;
    // Set before the nodes exist, because bitmaps are loaded as nodes are created.
    manager.m_onImageAdded = [&loaded](unsigned id, int) { loaded.push_back(id); };
    auto* a = new CZRViewCollection(m_bucket, "A", 900, 901);
    auto* b = new CZRViewCollection(m_bucket, "B", 900, 901);
    // Two nodes share the ids 900 and 901, yet each is loaded once, in the order of first use.
    EXPECT_EQ(loaded, (std::vector<unsigned>{900, 901}));
    // The start values differ between a and b, and are equal within a, so the comparisons below
    // fail if GetItemImage writes nothing.
    int ia = -1, sa = -1, ib = -2, sb = -2;
    manager.GetTreeControl().GetItemImage(a->GetItemHandle(), ia, sa);
    manager.GetTreeControl().GetItemImage(b->GetItemHandle(), ib, sb);
    EXPECT_EQ(ia, ib);
    EXPECT_EQ(sa, sb);
    EXPECT_NE(ia, sa);
}

TEST_F(TreeTest, DroppedDataNameANodeOnlyWhenItIsLiveInThisProcess)
{
    CTreeManager& manager = *m_doc.GetTreeManager();
    auto* coll = new CZRViewCollection(m_bucket, "Site", 1, 1);
    auto* target = new LeafNode(coll, "target");
    auto* dragged = new LeafNode(coll, "dragged");

    // Builds the manager's block for a node and overwrites its first four bytes with the given
    // process id, lowest byte first: 0x1234 becomes 34 12 00 00. The rest, which names the node,
    // stays as the manager made it.
    auto blockFor = [&](const CTreeItem* node, std::uint32_t pid) {
        std::vector<std::uint8_t> block = manager.MakeClipboardBlock(node);
        for (int i = 0; i < 4; ++i)
            block[i] = static_cast<std::uint8_t>(pid >> (8 * i));
        return block;
    };
    const auto self = static_cast<std::uint32_t>(::getpid());
    EXPECT_EQ(manager.NodeFromClipboardBlock(blockFor(dragged, self)), dragged);
    // The node part is still right, but another process id is enough to make the block name
    // nothing.
    EXPECT_EQ(manager.NodeFromClipboardBlock(blockFor(dragged, self + 1)), nullptr);
    std::vector<std::uint8_t> shortBlock = blockFor(dragged, self);
    // A block one byte short is refused whole, although its process id is our own.
    shortBlock.pop_back();
    EXPECT_EQ(manager.NodeFromClipboardBlock(shortBlock), nullptr);

    CMemoryDataObject data;
    data.SetData(CTreeManager::kClipboardFormat, blockFor(dragged, self));
    EXPECT_EQ(manager.DragOver(target, data, MK_CONTROL), DROPEFFECT_MOVE);
    EXPECT_EQ(manager.Drop(target, data, DROPEFFECT_MOVE), 1);
    EXPECT_EQ(target->m_droppedNode, dragged);

    // Once the node is gone the same block names nothing: the data go to the data path.
    const std::vector<std::uint8_t> stale = blockFor(dragged, self);
    delete dragged;
    // The pointer is used as a value to look up and is not dereferenced, since its node is gone.
    EXPECT_FALSE(manager.IsLiveNode(dragged));
    EXPECT_EQ(manager.NodeFromClipboardBlock(stale), nullptr);
    CMemoryDataObject staleData;
    staleData.SetData(CTreeManager::kClipboardFormat, stale);
    // Reset, because the earlier drop left dragged here and would hide a wrong node drop.
    target->m_droppedNode = nullptr;
    manager.Drop(target, staleData, DROPEFFECT_COPY);
    EXPECT_EQ(target->m_droppedNode, nullptr);
    // Exactly 1 also shows that the first drop, which named a live node, did not go down the data
    // path.
    EXPECT_EQ(target->m_droppedData, 1);

    // The MEASUREMENTS node takes measurement data only.
    CMemoryDataObject measurement;
    measurement.SetData(CMeasurementBucket::kInstrumentDataFormat, {1});
    // A single byte in the right format is enough for the drag-over to answer copy, which is 1.
    EXPECT_EQ(manager.DragOver(m_bucket, measurement, 0), 1u);
    EXPECT_EQ(manager.DragOver(m_bucket, staleData, 0), 0u);
}
