// Dragging nodes in the tree window: inside the window for nodes without data, as data (MIME) for
// nodes that offer it, and drops of data from anywhere onto the nodes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/ui/main_frame.h"
#include "app/ui/splash_wnd.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/ui/tree_ctrl_bar.h"
#include "project/view_collection.h"
#include "tests/support/test_env.h"
#include "tests/support/virtual_display.h"
#include "values/number.h"

#include "project/tree_data_object.h"
#include "project/tree_drag.h"
#include "project/tree_item.h"
#include "platform/messages.h"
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

TEST_F(TreeDrag, ADraggedNodeIsNotSelectedAClickSelectsWhenReleased)
{
    // A drag leaves the selection where it was: refused in the window, or run as data.
    b->offersData = true;
    std::unique_ptr<QMimeData> dragged;
    wnd.m_runDataDrag = [&](QMimeData* data, const QPixmap&) { dragged.reset(data); };
    for (CTreeItem* from : {static_cast<CTreeItem*>(a), static_cast<CTreeItem*>(b)}) {
        SCOPED_TRACE(from->GetName());
        manager.SelectItem(root, platform::TVGN_CARET);
        log.clear();
        Drag(from, refuser);
        EXPECT_EQ(manager.GetSelectedNode(), root);
        EXPECT_EQ(wnd.currentItem(), wnd.ItemOf(root->GetItemHandle()));
        ASSERT_EQ(wnd.selectedItems().size(), 1);
        EXPECT_EQ(wnd.selectedItems().front(), wnd.ItemOf(root->GetItemHandle()));
        for (const std::string& line : log)
            EXPECT_EQ(line.find(" drop "), std::string::npos) << line;
    }
    EXPECT_NE(dragged, nullptr);

    // A click without a drag selects the node once the button is released.
    Mouse(QEvent::MouseButtonPress, At(a), Qt::LeftButton);
    EXPECT_EQ(manager.GetSelectedNode(), root);
    Mouse(QEvent::MouseButtonRelease, At(a), Qt::NoButton);
    EXPECT_EQ(manager.GetSelectedNode(), a);
    EXPECT_EQ(wnd.currentItem(), wnd.ItemOf(a->GetItemHandle()));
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

TEST_F(TreeDrag, MovingFromStripToStripKeepsTheScrollClock)
{
    for (int i = 0; i < 60; ++i)
        new Node(a, "Child " + std::to_string(i), log);
    a->Expand(platform::TVE_EXPAND);
    QApplication::processEvents();
    QScrollBar* bar = wnd.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int before = bar->value();
    const int middle = wnd.viewport()->height() / 2;
    // Entering the left strip starts the clock; gliding on into the bottom strip does not restart it.
    wnd.DragScrollStep(QPoint(3, middle), 0);
    wnd.DragScrollStep(QPoint(50, wnd.viewport()->height() - 3), 40);
    EXPECT_EQ(bar->value(), before);
    wnd.DragScrollStep(QPoint(50, wnd.viewport()->height() - 3), 51);
    EXPECT_EQ(bar->value(), before + bar->singleStep())
        << "scrolled once the delay since the left strip passed";
    // Leaving the strips does restart it.
    wnd.DragScrollStep(QPoint(50, middle), 60);
    wnd.DragScrollStep(QPoint(50, wnd.viewport()->height() - 3), 70);
    wnd.DragScrollStep(QPoint(50, wnd.viewport()->height() - 3), 120);
    EXPECT_EQ(bar->value(), before + bar->singleStep());
    wnd.DragScrollStep(QPoint(50, wnd.viewport()->height() - 3), 121);
    EXPECT_EQ(bar->value(), before + 2 * bar->singleStep());
}

TEST_F(TreeDrag, ADragScrollsWithTheStripAndTimesOfTheWindowsSection)
{
    for (int i = 0; i < 60; ++i)
        new Node(a, "Child " + std::to_string(i), log);
    a->Expand(platform::TVE_EXPAND);
    QApplication::processEvents();
    SetDragScrollSettingReader([](const char* key) -> std::optional<std::string> {
        if (std::string(key) == "DragScrollInset")
            return "40";
        if (std::string(key) == "DragScrollDelay")
            return "200";
        return std::nullopt;
    });
    struct Reset {
        ~Reset() { SetDragScrollSettingReader(nullptr); }
    } reset;
    Drag(b, a, Qt::NoModifier, false); // the settings are read as the drag starts
    ASSERT_TRUE(wnd.IsDraggingInWindow());
    QScrollBar* bar = wnd.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int before = bar->value();
    const QPoint nearBottom(150, wnd.viewport()->height() - 30);
    wnd.DragScrollStep(nearBottom, 0);
    wnd.DragScrollStep(nearBottom, 200);
    EXPECT_EQ(bar->value(), before);
    wnd.DragScrollStep(nearBottom, 201);
    EXPECT_EQ(bar->value(), before + bar->singleStep());
    wnd.DragScrollStep(nearBottom, 252); // the interval kept its default
    EXPECT_EQ(bar->value(), before + 2 * bar->singleStep());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&wnd, &esc);
    EXPECT_FALSE(wnd.IsDraggingInWindow());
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

TEST(TreeDropSource, ShowsTheDragImageAndFollowsTheEffectAndTheKeys)
{
    QPixmap image(16, 16);
    image.fill(Qt::red);
    CTreeDropSource source(nullptr, image, QPoint(20, 3));
    QObject owner;
    QDrag drag(&owner);
    EXPECT_TRUE(source.OnBeginDrag(drag));
    EXPECT_FALSE(drag.pixmap().isNull());
    EXPECT_EQ(drag.hotSpot(), QPoint(20, 3));
    EXPECT_EQ(source.GetDragCursorImage(), 0);
    const struct {
        std::uint32_t effect;
        int image;
    } feedback[] = {{DROPEFFECT_MOVE | DROPEFFECT_COPY, 0},
                    {DROPEFFECT_COPY | DROPEFFECT_LINK, 1},
                    {DROPEFFECT_LINK, 2},
                    {DROPEFFECT_NONE, 3}};
    for (const auto& k : feedback) {
        EXPECT_TRUE(source.GiveFeedback(k.effect));
        EXPECT_EQ(source.GetDragCursorImage(), k.image) << k.effect;
    }
    using State = CTreeDropSource::DragState;
    EXPECT_EQ(source.QueryContinueDrag(true, platform::MK_LBUTTON), State::Cancel);
    EXPECT_EQ(source.QueryContinueDrag(false, platform::MK_LBUTTON | MK_CONTROL), State::Continue);
    EXPECT_EQ(source.QueryContinueDrag(false, MK_CONTROL), State::Drop);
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

// Drag events as the window system hands them over: through the application, which sends the moves,
// the drop and the leave only to a window that took the pass when the drag entered it.
TEST_F(TreeDrag, APassEnteringOverARefusingNodeDropsWhereANodeTakesItAndLeavesNoHighlight)
{
    a->takesData = true;
    QMimeData note;
    note.setData("application/x-phonara-Note", "hi");
    platform::TreeControl& tree = manager.GetTreeControl();
    auto send = [&](QEvent& e) { QApplication::sendEvent(wnd.viewport(), &e); };
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;

    // The drag enters over a node that refuses it, as a drag from the dragged node always does.
    QDragEnterEvent enter(At(refuser), offered, &note, Qt::LeftButton, Qt::NoModifier);
    send(enter);
    EXPECT_TRUE(enter.isAccepted()) << "the window takes the pass";
    QDragMoveEvent overRefuser(At(refuser), offered, &note, Qt::LeftButton, Qt::NoModifier);
    send(overRefuser);
    EXPECT_FALSE(overRefuser.isAccepted()) << "the node refuses";
    EXPECT_EQ(tree.GetDropHilightItem(), refuser->GetItemHandle());
    QDragMoveEvent overA(At(a), offered, &note, Qt::LeftButton, Qt::NoModifier);
    send(overA);
    EXPECT_TRUE(overA.isAccepted());
    EXPECT_EQ(overA.dropAction(), Qt::CopyAction);
    EXPECT_EQ(tree.GetDropHilightItem(), a->GetItemHandle());
    QDropEvent drop(QPointF(At(a)), offered, &note, Qt::LeftButton, Qt::NoModifier);
    send(drop);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "A data hi " + std::to_string(DROPEFFECT_COPY));
    EXPECT_EQ(tree.GetDropHilightItem(), nullptr);

    // A pass that ends outside the window, over a refusing node last or a taking one, takes its
    // highlight along.
    for (Node* last : {refuser, a}) {
        log.clear();
        QDragEnterEvent again(At(b), offered, &note, Qt::LeftButton, Qt::NoModifier);
        send(again);
        QDragMoveEvent over(At(last), offered, &note, Qt::LeftButton, Qt::NoModifier);
        send(over);
        EXPECT_EQ(tree.GetDropHilightItem(), last->GetItemHandle()) << last->GetName();
        QDragLeaveEvent leave;
        send(leave);
        EXPECT_EQ(tree.GetDropHilightItem(), nullptr) << last->GetName();
        EXPECT_TRUE(log.empty());
    }
}

// ---- real drags of the mouse on a virtual display with a window manager ----

namespace {

bool WaitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return done();
}

// Presses the left button at the first point, moves in steps over the others and lets go at the
// last, as a hand on the mouse would; the events keep coming while xdotool runs.
bool MouseDrag(std::vector<QPoint> path, const std::function<bool()>& done, int milliseconds)
{
    auto at = [](QPoint p) {
        return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())};
    };
    QStringList args = at(path.front()) + QStringList{"sleep", "0.3", "mousedown", "1", "sleep", "0.3"};
    const int steps = 8;
    for (std::size_t leg = 1; leg < path.size(); ++leg)
        for (int i = 1; i <= steps; ++i)
            args += at(path[leg - 1] + (path[leg] - path[leg - 1]) * i / steps) + QStringList{"sleep", "0.1"};
    // A hand rests on the target before letting go: the drop is only taken once the target has
    // answered the drag's position messages, which a busy machine can take a while to do.
    args += at(path.back() + QPoint(2, 0)) + QStringList{"sleep", "0.5"} + at(path.back()) +
            QStringList{"sleep", "1.0", "mouseup", "1"};
    QProcess xdotool;
    xdotool.start("xdotool", args);
    if (!xdotool.waitForStarted(5000))
        return false;
    const bool happened =
        WaitFor([&] { return xdotool.state() == QProcess::NotRunning && done(); }, milliseconds);
    xdotool.waitForFinished(3000);
    return happened;
}

std::vector<CTreeItem*> ChildrenOf(CTreeItem* node)
{
    std::vector<CTreeItem*> out;
    for (CTreeItem* c = node->GetFirstChild(); c; c = c->GetNextSibling())
        out.push_back(c);
    return out;
}

void ExpectPastedNight(CTreeItem* collection, const CInstrumentDoc* original)
{
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->GetName(), "Pasted Node");
    auto* pasted = dynamic_cast<CInstrumentDoc*>(collection->GetFirstChild());
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted, original);
    EXPECT_EQ(pasted->GetName(), "Night");
    CNumber* number = nullptr;
    ASSERT_TRUE(pasted->GetInstrumentData()->GetTotalNumber(CParamDef(15, 2, 1), number));
    EXPECT_EQ(number->m_value, 61.5);
}

} // namespace

// One of the two programs of the test below: "source" holds the measurement, "target" an empty
// project that waits for it.
TEST(TreeDragOnScreen, Program)
{
    const char* role = std::getenv("PHONARA_DRAG_ROLE");
    const char* folder = std::getenv("PHONARA_DRAG_DIR");
    if (!role || !folder)
        GTEST_SKIP() << "run by TreeDragOnScreen.MeasurementsTakeAMeasurementDraggedHereOrFromAnotherCopy";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const std::filesystem::path dir(folder);
    const bool source = std::string(role) == "source";
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts(prompts);
    CMainApp app;
    ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
    if (CSplashWnd* splash = CSplashWnd::Current())
        delete splash;
    CMainFrame* frame = app.GetMainFrame();
    frame->setGeometry(source ? 40 : 680, 80, 560, 640);
    ASSERT_NE(app.m_pOpenProject, nullptr);
    CMeasurementBucket* bucket = app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket();
    auto* tree = dynamic_cast<CTreeCtrlWnd*>(frame->GetTreeBar()->GetTreeCtrl());
    ASSERT_NE(tree, nullptr);
    CZRViewCollection* site = nullptr;
    CProfileDoc* night = nullptr;
    if (source) {
        site = new CZRViewCollection(bucket, "Site", 307, 307);
        night = new CProfileDoc(1, site, "Night", 136, 136);
        night->GetInstrumentData()->AddTotalNumber(CParamDef(15, 2, 1), std::make_unique<CNumber>(61.5));
        site->Expand(platform::TVE_EXPAND);
    }
    bucket->Expand(platform::TVE_EXPAND);
    WaitFor([&] { return frame->isVisible() && frame->frameGeometry() != frame->geometry(); }, 5000);
    WaitFor([] { return false; }, 700); // the window manager may move the window once more
    auto centre = [&](CTreeItem* node) {
        return tree->viewport()->mapToGlobal(tree->LabelRect(tree->ItemOf(node->GetItemHandle())).center());
    };

    if (!source) {
        // Where the drag passes first (the project's root, which takes no measurement) and where it
        // is dropped.
        const QPoint root = centre(app.m_pOpenProject->GetProjectRoot()), p = centre(bucket);
        std::ofstream(dir / "target.tmp")
            << root.x() << ' ' << root.y() << ' ' << p.x() << ' ' << p.y() << '\n';
        std::filesystem::rename(dir / "target.tmp", dir / "target.pos");
        WaitFor([&] { return bucket->GetFirstChild() != nullptr; }, 400000);
        ASSERT_EQ(ChildrenOf(bucket).size(), 1u) << "nothing was dropped on MEASUREMENTS";
        ExpectPastedNight(bucket->GetFirstChild(), nullptr);
        if (!::testing::Test::HasFailure())
            std::ofstream(dir / "target.done") << "pasted\n";
    } else {
        // Onto MEASUREMENTS of the same project: a new collection.
        EXPECT_TRUE(MouseDrag(
            {centre(night), centre(bucket)}, [&] { return ChildrenOf(bucket).size() == 2; }, 120000))
            << "the drop onto this project's MEASUREMENTS made no collection";
        std::vector<CTreeItem*> collections = ChildrenOf(bucket);
        if (collections.size() == 2)
            ExpectPastedNight(collections[1], night);
        // Onto MEASUREMENTS of the other copy of the program.
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir / "target.pos"); }, 240000));
        QPoint root, there;
        std::ifstream(dir / "target.pos") >> root.rx() >> root.ry() >> there.rx() >> there.ry();
        // Another program takes a drop only after the drag protocol's handshake; a drop the busy
        // target did not answer in time is refused by the source and is tried again.
        auto dropped = [&] { return std::filesystem::exists(dir / "target.done"); };
        bool took = false;
        for (int attempt = 0; attempt < 4 && !took; ++attempt)
            took = MouseDrag({centre(night), root, there}, dropped, 60000);
        EXPECT_TRUE(took) << "the other copy took nothing";
        EXPECT_EQ(ChildrenOf(bucket).size(), 2u) << "the source keeps what it had";
    }
    // The windows after the drops, for a person to look at.
    if (const char* shots = std::getenv("PHONARA_SHOTS"))
        frame->grab().save(QString("%1/tree-drop-%2.png").arg(shots, role));
    for (int i = 0; i < 3; ++i)
        prompts.AnswerMessage(platform::IDNO); // nothing is saved at the end
    frame->close();
    app.ExitInstance();
}

TEST(TreeDragOnScreen, MeasurementsTakeAMeasurementDraggedHereOrFromAnotherCopy)
{
    testenv::TempDir home;
    testenv::VirtualDisplay screen(home.path());
    if (!screen.ok())
        GTEST_SKIP() << screen.why();
    const char* xdotool = testenv::FindProgram({"/usr/bin/xdotool"});
    if (!xdotool)
        GTEST_SKIP() << "needs xdotool";
    const std::string display = screen.display();

    auto start = [&](const char* role) {
        const std::string log = (home / (std::string(role) + ".log")).string();
        const pid_t child = fork();
        if (child == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("PHONARA_DRAG_ROLE", role, 1);
            setenv("PHONARA_DRAG_DIR", home.path().c_str(), 1);
            if (::chdir(home.path().c_str()) != 0)
                _exit(126);
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            execl("/proc/self/exe", "test_project_ui", "-platform", "xcb",
                  "--gtest_filter=TreeDragOnScreen.Program", static_cast<char*>(nullptr));
            _exit(127);
        }
        return child;
    };
    const pid_t target = start("target");
    ASSERT_GT(target, 0);
    testenv::Reaper reapTarget{target};
    const pid_t source = start("source");
    ASSERT_GT(source, 0);
    int status = 0;
    ASSERT_EQ(waitpid(source, &status, 0), source);
    reapTarget.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << testenv::ReadFileBytes((home / "source.log").string());
    int targetStatus = 0;
    // The target ends once it has checked what it took; a loaded machine may take minutes.
    for (int i = 0; i < 3000 && waitpid(target, &targetStatus, WNOHANG) == 0; ++i)
        ::usleep(100 * 1000);
    if (waitpid(target, &targetStatus, WNOHANG) == 0) {
        ::kill(target, SIGTERM);
        waitpid(target, &targetStatus, 0);
    }
    EXPECT_TRUE(WIFEXITED(targetStatus) && WEXITSTATUS(targetStatus) == 0)
        << testenv::ReadFileBytes((home / "target.log").string());
}
