// Dragging nodes in the tree window: inside the window for nodes without data, as data (MIME) for
// nodes that offer it, and drops of data from anywhere onto the nodes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <memory>
#include <string>
#include <vector>

#include "project/tree_data_object.h"
#include "project/tree_item.h"
#include "project/tree_manager.h"
#include "project/ui/tree_ctrl_wnd.h"
#include "project/ui/tree_mime_data.h"

namespace {

using Log = std::vector<std::string>;

class Node : public CTreeItem {
public:
    Node(CTreeManager* manager, const std::string& name, Log& log)
        : CTreeItem(manager, name, 133, 132), m_log(log)
    {
    }
    Node(CTreeItem* parent, const std::string& name, Log& log) : CTreeItem(parent, name, 134, 135), m_log(log)
    {
    }

    std::uint32_t AcceptsNode(CTreeItem* node, std::uint32_t keyState, bool) override
    {
        m_log.push_back(GetName() + " accepts? " + node->GetName() + " " + std::to_string(keyState));
        return refuses ? DROPEFFECT_NONE : DROPEFFECT_MOVE;
    }
    int DropNode(CTreeItem* node, std::uint32_t keyState, bool) override
    {
        m_log.push_back(GetName() + " drop " + node->GetName() + " " + std::to_string(keyState));
        return 1;
    }
    std::uint32_t AcceptsDataObject(CTreeDataObject* data, std::uint32_t) override
    {
        return takesData && data->HasFormat("Note") ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    int DropDataObject(CTreeDataObject* data, std::uint32_t effect) override
    {
        auto bytes = data->GetData("Note");
        m_log.push_back(GetName() + " data " +
                        std::string(bytes ? bytes->begin() : std::vector<std::uint8_t>{}.begin(),
                                    bytes ? bytes->end() : std::vector<std::uint8_t>{}.end()) +
                        " " + std::to_string(effect));
        return 1;
    }
    int GetDataSource(std::unique_ptr<CTreeDataObject>* out) override
    {
        if (!offersData)
            return 0;
        auto source = std::make_unique<CMemoryDataObject>();
        source->SetData("Note", {'h', 'i'});
        source->SetData("CF_TEXT", {'N', 'o', 't', 'e', 0});
        *out = std::move(source);
        return 1;
    }

    bool refuses = false;
    bool takesData = false;
    bool offersData = false;

private:
    Log& m_log;
};

// Drag events reach a window only inside a drag of the window system: the test hands them over itself.
struct TestTree : CTreeCtrlWnd {
    using CTreeCtrlWnd::dragMoveEvent;
    using CTreeCtrlWnd::dropEvent;
};

struct TreeDrag : ::testing::Test {
    Log log;
    CTreeManager manager;
    TestTree wnd;
    Node* root = nullptr;
    Node* a = nullptr;
    Node* b = nullptr;
    Node* refuser = nullptr;

    void SetUp() override
    {
        root = new Node(&manager, "Project", log);
        a = new Node(root, "A", log);
        b = new Node(root, "B", log);
        refuser = new Node(root, "Refuser", log);
        refuser->refuses = true;
        wnd.resize(300, 300);
        wnd.SetTreeManager(&manager);
        wnd.show();
        root->Expand(platform::TVE_EXPAND);
        QApplication::processEvents();
    }
    void TearDown() override { wnd.SetTreeManager(nullptr); }
    QPoint At(CTreeItem* node) { return wnd.LabelRect(wnd.ItemOf(node->GetItemHandle())).center(); }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(type, QPointF(p), QPointF(wnd.viewport()->mapToGlobal(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, mods);
        QApplication::sendEvent(wnd.viewport(), &e);
    }
    // Presses on from, moves past the drag distance and over to, and releases there.
    void Drag(CTreeItem* from, CTreeItem* to, Qt::KeyboardModifiers mods = Qt::NoModifier,
              bool release = true)
    {
        const QPoint start = At(from);
        Mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, mods);
        Mouse(QEvent::MouseMove, start + QPoint(QApplication::startDragDistance() + 2, 0), Qt::LeftButton,
              mods);
        Mouse(QEvent::MouseMove, At(to), Qt::LeftButton, mods);
        if (release)
            Mouse(QEvent::MouseButtonRelease, At(to), Qt::NoButton, mods);
    }
};

} // namespace

TEST_F(TreeDrag, InTheWindowTheTargetDecidesAndIsSelected)
{
    Drag(a, b);
    EXPECT_FALSE(wnd.IsDraggingInWindow());
    EXPECT_EQ(log.back(), "B drop A 0");
    EXPECT_EQ(manager.GetSelectedNode(), b);

    // Ctrl reaches both the question and the drop.
    log.clear();
    Drag(b, a, Qt::ControlModifier);
    EXPECT_EQ(log.back(), "A drop B " + std::to_string(MK_CONTROL));
    EXPECT_NE(std::find(log.begin(), log.end(), "A accepts? B " + std::to_string(MK_CONTROL)), log.end());

    // Onto itself, onto a refusing node, or ended by Escape: no drop, no new selection.
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        log.clear();
        manager.SelectItem(b, platform::TVGN_CARET);
        if (how == 0) {
            Drag(b, b);
        } else if (how == 1) {
            Drag(b, refuser);
            EXPECT_EQ(wnd.GetDragEffect(), DROPEFFECT_NONE);
        } else {
            Drag(b, a, Qt::NoModifier, false);
            EXPECT_TRUE(wnd.IsDraggingInWindow());
            EXPECT_EQ(wnd.GetDragTarget(), a);
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&wnd, &esc);
            EXPECT_FALSE(wnd.IsDraggingInWindow());
            Mouse(QEvent::MouseButtonRelease, At(a), Qt::NoButton);
        }
        for (const std::string& line : log)
            EXPECT_EQ(line.find(" drop "), std::string::npos) << line;
        EXPECT_EQ(manager.GetSelectedNode(), b);
    }
}

TEST_F(TreeDrag, TheWindowScrollsNearItsEdgesAfterTheDelay)
{
    for (int i = 0; i < 60; ++i)
        new Node(a, "Child " + std::to_string(i), log);
    a->Expand(platform::TVE_EXPAND);
    QApplication::processEvents();
    QScrollBar* bar = wnd.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const QPoint bottom(50, wnd.viewport()->height() - 3);
    const int before = bar->value();
    wnd.DragScrollStep(bottom, 0);
    wnd.DragScrollStep(bottom, 50);
    EXPECT_EQ(bar->value(), before);
    wnd.DragScrollStep(bottom, 51);
    EXPECT_EQ(bar->value(), before + bar->singleStep());
    wnd.DragScrollStep(QPoint(5, 5), 60); // the top-left corner is the left strip
    wnd.DragScrollStep(QPoint(50, 5), 70);
    wnd.DragScrollStep(QPoint(50, 5), 121);
    EXPECT_EQ(bar->value(), before);
}

TEST_F(TreeDrag, ANodeWithDataIsDraggedAsDataWithItsNameAndThePrivateBlock)
{
    b->offersData = true;
    std::unique_ptr<QMimeData> dragged;
    wnd.m_runDataDrag = [&](QMimeData* data, const QPixmap& pixmap) {
        dragged.reset(data);
        EXPECT_FALSE(pixmap.isNull());
    };
    Drag(b, a);
    ASSERT_NE(dragged, nullptr);
    EXPECT_FALSE(wnd.IsDraggingInWindow());
    EXPECT_EQ(dragged->text(), "Note");
    EXPECT_TRUE(dragged->hasFormat("application/x-phonara-Note"));
    CMimeTreeDataObject object(dragged.get());
    EXPECT_EQ(manager.NodeFromDataObject(object), b);
}

TEST_F(TreeDrag, DropsGoToTheNodeWhenItTakesTheNodeElseToItsData)
{
    a->refuses = true;
    a->takesData = true;
    // This process's node over a node that refuses it but takes its data: the data are dropped.
    QMimeData own;
    std::vector<std::uint8_t> block = manager.MakeClipboardBlock(b);
    own.setData(
        "application/x-phonara-TreeManager-Private-Clipboard",
        QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
    own.setData("application/x-phonara-Note", "own");
    auto dropOn = [&](CTreeItem* node, const QMimeData& data) {
        QDragMoveEvent move(At(node), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        wnd.dragMoveEvent(&move);
        QDropEvent drop(QPointF(At(node)), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        wnd.dropEvent(&drop);
        return move.isAccepted();
    };
    EXPECT_TRUE(dropOn(a, own));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "A data own " + std::to_string(DROPEFFECT_COPY));
    // Over a node that takes the node, the node is dropped with key state 0.
    EXPECT_TRUE(dropOn(root, own));
    EXPECT_EQ(log.back(), "Project drop B 0");
    // Another program's text reaches the nodes too; none here takes it.
    log.clear();
    QMimeData text;
    text.setText("file:///tmp/x.phn");
    EXPECT_FALSE(dropOn(a, text));
    for (const std::string& line : log)
        EXPECT_EQ(line.find(" data "), std::string::npos) << line;
}
