#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRubberBand>
#include <QTimer>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/clipboard_formats.h"
#include "platform/qt/resources.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_for.h"
#include "project/print_handler.h"
#include "project/print_items.h"
#include "project/tree_item.h"
#include "project/tree_manager.h"
#include "project/ui/split_bar_wnd.h"
#include "project/ui/tree_ctrl_bar.h"
#include "project/ui/tree_ctrl_wnd.h"
#include "project/ui/tree_mime_data.h"

namespace {

// Pictures for a person to look at, in this process's private temporary folder.
QString TreeShotPath(const char* name)
{
    static testenv::TempDir dir;
    return QString::fromStdString((dir / name).string());
}

using TreeLog = std::vector<std::string>;

// A node that writes down what reaches it.
class TreeNode : public CTreeItem {
public:
    TreeNode(CTreeManager* manager, const std::string& name, TreeLog& log)
        : CTreeItem(manager, name, 133, 132), m_log(log)
    {
    }
    TreeNode(CTreeItem* parent, const std::string& name, TreeLog& log, unsigned bitmap = 134,
             int where = kInsertLast)
        : CTreeItem(parent, name, bitmap, bitmap == 134 ? 135 : bitmap, nullptr, where), m_log(log)
    {
    }

    bool Open() override
    {
        m_log.push_back(GetName() + ": open");
        return opens;
    }
    void Properties() override { m_log.push_back(GetName() + ": properties"); }
    void Delete() override { m_log.push_back(GetName() + ": delete"); }
    void OnHelpKey() override { m_log.push_back(GetName() + ": help"); }
    void OnRenameCommand() override
    {
        m_log.push_back(GetName() + ": rename");
        CTreeItem::OnRenameCommand();
    }
    void AddPrintItems(std::vector<CPrintItem*>& items) override
    {
        items.push_back(new CPrintViewItem(GetName(), nullptr));
    }
    int RefuseLabelEdit() override { return refusesEdit ? 1 : 0; }
    int OnExpanding(bool expanding) override { return vetoesExpanding && expanding ? 1 : 0; }
    int OnSelChanging(bool selecting) override { return vetoesSelection && selecting ? 1 : 0; }
    int GetContextMenu(unsigned* menuId) override
    {
        if (!menu)
            return 0;
        *menuId = menu;
        return 1;
    }
    bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui) override
    {
        if (id != 32814)
            return CTreeItem::OnCmdMsg(id, code, ui);
        if (code == platform::CN_COMMAND)
            m_log.push_back(GetName() + ": command " + std::to_string(id));
        return true;
    }

    bool opens = true;
    bool refusesEdit = false;
    bool vetoesExpanding = false;
    bool vetoesSelection = false;
    unsigned menu = 154;

private:
    TreeLog& m_log;
};

void TreeKey(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(w, &press);
}

void TreeMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A tree window over a tree manager with a root "Project" and two children.
struct TreeWindowFixture : ::testing::Test {
    TreeLog log;
    CTreeManager manager;
    CTreeCtrlWnd wnd;
    TreeNode* root = nullptr;
    TreeNode* first = nullptr;
    TreeNode* second = nullptr;

    void SetUp() override
    {
        root = new TreeNode(&manager, "Project", log); // the tree deletes its nodes
        first = new TreeNode(root, "Measurements", log);
        second = new TreeNode(root, "Other", log);
        wnd.resize(300, 300);
        wnd.SetTreeManager(&manager);
        wnd.show();
        root->Expand(platform::TVE_EXPAND);
    }
    void TearDown() override { wnd.SetTreeManager(nullptr); }

    QTreeWidgetItem* Item(CTreeItem* node) { return wnd.ItemOf(node->GetItemHandle()); }
    QStringList Texts(QTreeWidgetItem* parent)
    {
        QStringList texts;
        for (int i = 0; i < parent->childCount(); ++i)
            texts << parent->child(i)->text(0);
        return texts;
    }
};

} // namespace

TEST_F(TreeWindowFixture, MirrorsItemsTextsImagesSelectionAndExpansion)
{
    // Items made before the window knew the tree are shown, in order, with their images.
    ASSERT_EQ(wnd.topLevelItemCount(), 1);
    QTreeWidgetItem* top = wnd.topLevelItem(0);
    EXPECT_EQ(top->text(0), "Project");
    EXPECT_EQ(Texts(top), (QStringList{"Measurements", "Other"}));
    EXPECT_TRUE(top->isExpanded());
    EXPECT_EQ(wnd.NodeOf(top), root);
    EXPECT_EQ(wnd.GetImageCount(), 4);
    QPixmap image = wnd.GetImage(manager.GetImageIndex(133));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(16, 16));
    QImage pixels = image.toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(pixels.pixel(0, 0)), 0) << "white is transparent";
    EXPECT_EQ(qAlpha(pixels.pixel(3, 3)), 255);
    EXPECT_FALSE(top->icon(0).isNull());

    // Inserted first, sorted and after a sibling: the widget follows the model's order.
    TreeLog ignored;
    auto* a = new TreeNode(root, "Alpha", ignored, 138, CTreeItem::kInsertFirst);
    EXPECT_EQ(Texts(top), (QStringList{"Alpha", "Measurements", "Other"}));
    EXPECT_EQ(wnd.GetImageCount(), 5) << "a new bitmap is loaded when it is first used";
    auto* b = new TreeNode(first, "Sub", ignored);
    EXPECT_EQ(Item(first)->childCount(), 1);
    EXPECT_FALSE(Item(first)->isExpanded());

    // Text, selection and expansion made in the model show in the widget.
    first->Rename("Renamed", false);
    EXPECT_EQ(Item(first)->text(0), "Renamed");
    b->Select(platform::TVGN_CARET);
    EXPECT_EQ(wnd.currentItem(), Item(b));
    EXPECT_TRUE(Item(first)->isExpanded()) << "selecting expands the ancestors";
    first->Expand(platform::TVE_COLLAPSE);
    EXPECT_FALSE(Item(first)->isExpanded());

    // The user's selection and collapse go to the model; a node's veto is shown back.
    wnd.setCurrentItem(Item(second));
    EXPECT_EQ(manager.GetSelectedNode(), second);
    second->vetoesSelection = false;
    first->vetoesSelection = true;
    wnd.setCurrentItem(Item(first));
    EXPECT_EQ(manager.GetSelectedNode(), second);
    EXPECT_EQ(wnd.currentItem(), Item(second));
    Item(root)->setExpanded(false);
    EXPECT_EQ(root->GetItemState(platform::TVIS_EXPANDED), 0u);
    root->vetoesExpanding = true;
    Item(root)->setExpanded(true);
    EXPECT_EQ(root->GetItemState(platform::TVIS_EXPANDED), 0u);
    EXPECT_FALSE(Item(root)->isExpanded());

    // Deleting a node removes its item and its subtree's items.
    delete first;
    EXPECT_EQ(Texts(top), (QStringList{"Alpha", "Other"}));
    delete a;
    EXPECT_EQ(Texts(top), (QStringList{"Other"}));
}

TEST_F(TreeWindowFixture, FocusNeitherTreeNorViewCollectsTheSelectedSubtree)
{
    // The focus in another window that is no view: the selected node and its subtree print.
    QWidget other;
    auto* edit = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(testenv::WaitForWindowActive(&other));
    edit->setFocus();
    ASSERT_TRUE(testenv::WaitFor([&] { return QApplication::focusWidget() == edit; }));
    root->Select(platform::TVGN_CARET);

    std::vector<CPrintItem*> items;
    EXPECT_EQ(manager.CollectPrintItems(items, false), 3);
    std::vector<std::string> captions;
    for (CPrintItem* item : items) {
        captions.push_back(item->GetCaption());
        delete item;
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Project", "Measurements", "Other"}));
    items.clear();
    EXPECT_EQ(manager.CollectPrintItems(items, true), 1) << "the test stops at the first node that prints";
    EXPECT_TRUE(items.empty());

    // Without a selected node nothing prints.
    manager.SelectItem(nullptr, platform::TVGN_CARET);
    EXPECT_EQ(manager.CollectPrintItems(items, false), 0);
}

TEST_F(TreeWindowFixture, F2RenamesInPlaceEnterKeepsEscapeCancels)
{
    first->Select(platform::TVGN_CARET);
    TreeKey(&wnd, Qt::Key_F2);
    QLineEdit* editor = wnd.GetLabelEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "Measurements");
    editor->setText("Site A");
    TreeKey(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(wnd.GetLabelEditor(), nullptr);
    EXPECT_EQ(first->GetName(), "Site A");
    EXPECT_EQ(Item(first)->text(0), "Site A");
    EXPECT_TRUE(first->IsModified());

    TreeKey(&wnd, Qt::Key_F2);
    editor = wnd.GetLabelEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText("Gone");
    TreeKey(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(wnd.GetLabelEditor(), nullptr);
    EXPECT_EQ(first->GetName(), "Site A");
    EXPECT_EQ(Item(first)->text(0), "Site A");
    EXPECT_EQ(manager.GetTreeControl().GetEditItem(), nullptr);

    // A node that refuses label editing gets no editor.
    first->refusesEdit = true;
    TreeKey(&wnd, Qt::Key_F2);
    EXPECT_EQ(wnd.GetLabelEditor(), nullptr);
}

TEST_F(TreeWindowFixture, KeysAndDoubleClicksReachTheSelectedNode)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::string expected;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::AltModifier, "\r", "Other: properties"},
        {Qt::Key_Return, Qt::NoModifier, "\r", "Other: open"},
        {Qt::Key_Delete, Qt::NoModifier, {}, "Other: delete"},
        {Qt::Key_F1, Qt::NoModifier, {}, "Other: help"},
        // Alt is a condition for Enter only: Delete, F1 and F2 reach the node with any modifier.
        {Qt::Key_Delete, Qt::AltModifier, {}, "Other: delete"},
        {Qt::Key_Delete, Qt::ControlModifier, {}, "Other: delete"},
        {Qt::Key_Delete, Qt::ShiftModifier, {}, "Other: delete"},
        {Qt::Key_F1, Qt::AltModifier, {}, "Other: help"},
        {Qt::Key_F2, Qt::AltModifier, {}, "Other: rename"},
        {Qt::Key_F2, Qt::ControlModifier, {}, "Other: rename"},
    };
    second->Select(platform::TVGN_CARET);
    for (const Case& c : cases) {
        log.clear();
        TreeKey(&wnd, c.key, c.modifiers, c.text);
        EXPECT_EQ(log, (TreeLog{c.expected})) << c.expected;
    }
    // Without a selected node the keys do nothing.
    manager.SelectItem(nullptr, platform::TVGN_CARET);
    log.clear();
    TreeKey(&wnd, Qt::Key_Delete);
    EXPECT_TRUE(log.empty());

    // A double click on the label opens the node; a node that does not open expands or collapses.
    log.clear();
    QPoint label = wnd.LabelRect(Item(root)).center();
    TreeMouse(wnd.viewport(), QEvent::MouseButtonDblClick, label, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(log, (TreeLog{"Project: open"}));
    EXPECT_NE(root->GetItemState(platform::TVIS_EXPANDED), 0u);
    root->opens = false;
    TreeMouse(wnd.viewport(), QEvent::MouseButtonPress, label, Qt::LeftButton, Qt::LeftButton);
    TreeMouse(wnd.viewport(), QEvent::MouseButtonRelease, label, Qt::LeftButton, Qt::NoButton);
    TreeMouse(wnd.viewport(), QEvent::MouseButtonDblClick, label, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(root->GetItemState(platform::TVIS_EXPANDED), 0u) << "collapsed by the double click";
}

// Clicks as a user makes them: a double click is press, release, press, double click, release.
TEST_F(TreeWindowFixture, ADoubleClickOnTheSelectedNodeOpensItAClickAloneRenamesIt)
{
    auto wait = [](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    const int interval = QApplication::doubleClickInterval();
    auto click = [&](CTreeItem* node) {
        const QPoint label = wnd.LabelRect(Item(node)).center();
        TreeMouse(wnd.viewport(), QEvent::MouseButtonPress, label, Qt::LeftButton, Qt::LeftButton);
        TreeMouse(wnd.viewport(), QEvent::MouseButtonRelease, label, Qt::LeftButton, Qt::NoButton);
    };
    second->Select(platform::TVGN_CARET);
    log.clear();
    click(second);
    const QPoint label = wnd.LabelRect(Item(second)).center();
    TreeMouse(wnd.viewport(), QEvent::MouseButtonPress, label, Qt::LeftButton, Qt::LeftButton);
    TreeMouse(wnd.viewport(), QEvent::MouseButtonDblClick, label, Qt::LeftButton, Qt::LeftButton);
    TreeMouse(wnd.viewport(), QEvent::MouseButtonRelease, label, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(wnd.GetLabelEditor(), nullptr) << "the first click of a double click renames nothing";
    wait(interval + 150);
    EXPECT_EQ(log, (TreeLog{"Other: open"}));
    EXPECT_EQ(wnd.GetLabelEditor(), nullptr) << "nor does its last release";

    // One click on the selected label renames it once the double-click time has passed.
    click(second);
    EXPECT_EQ(wnd.GetLabelEditor(), nullptr);
    wait(interval + 150);
    QLineEdit* editor = wnd.GetLabelEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "Other");
    TreeKey(editor, Qt::Key_Escape);
    QApplication::processEvents();

    // A click on a node that is not selected only selects it.
    click(first);
    wait(interval + 150);
    EXPECT_EQ(manager.GetSelectedNode(), first);
    EXPECT_EQ(wnd.GetLabelEditor(), nullptr);
}

TEST_F(TreeWindowFixture, ContextMenusComeFromTheNodesMenuAndTheirCommandsReachTheNode)
{
    QStringList shown;
    QPoint shownAt;
    CTreeItem* contextNode = nullptr;
    wnd.m_trackPopup = [&](QMenu& menu, const QPoint& at) -> QAction* {
        shown.clear();
        for (QAction* a : menu.actions())
            shown << (a->isSeparator() ? "-" : a->text());
        shownAt = at;
        contextNode = manager.GetContextNode();
        return menu.actions().value(0);
    };
    // The right button on a label: that node's menu at once, and the chosen command reaches it even
    // though another node was selected before.
    second->Select(platform::TVGN_CARET);
    QPoint label = wnd.LabelRect(Item(first)).center();
    TreeMouse(wnd.viewport(), QEvent::MouseButtonPress, label, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(shown, (QStringList{"&Properties"}));
    EXPECT_EQ(contextNode, first);
    EXPECT_EQ(shownAt, wnd.viewport()->mapToGlobal(label));
    EXPECT_EQ(log, (TreeLog{"Measurements: command 32814"}));
    EXPECT_EQ(manager.GetContextNode(), nullptr);
    EXPECT_EQ(manager.GetSelectedNode(), first);

    // The keyboard's request: the selected node's menu at the top-right corner of its label.
    log.clear();
    first->menu = 155;
    wnd.m_trackPopup = [&](QMenu& menu, const QPoint& at) -> QAction* {
        shown.clear();
        for (QAction* a : menu.actions())
            shown << a->text() + (a->isEnabled() ? "" : " (disabled)");
        shownAt = at;
        menu.adjustSize();
        menu.grab().save(TreeShotPath("phonara_tree_menu.png"));
        return nullptr;
    };
    TreeKey(&wnd, Qt::Key_Menu);
    EXPECT_EQ(shown,
              (QStringList{"&New Measurement (via RS 232C)... (disabled)",
                           "New &Measurement (via PC-CARD)... (disabled)",
                           "&Data from other Zerant applications... (disabled)", "&Paste (disabled)"}));
    EXPECT_EQ(shownAt, wnd.viewport()->mapToGlobal(wnd.LabelRect(Item(first)).topRight()));
    EXPECT_TRUE(log.empty());
    // The context-menu event that may follow the key shows no second menu; a later one does.
    shown.clear();
    QContextMenuEvent again(QContextMenuEvent::Keyboard, QPoint(), wnd.mapToGlobal(QPoint()));
    QApplication::sendEvent(&wnd, &again);
    EXPECT_TRUE(shown.isEmpty());
    QApplication::sendEvent(&wnd, &again);
    EXPECT_EQ(shown.size(), 4);

    // A node without a menu, and no selected node: nothing.
    shown.clear();
    first->menu = 0;
    TreeKey(&wnd, Qt::Key_Menu);
    manager.SelectItem(nullptr, platform::TVGN_CARET);
    TreeKey(&wnd, Qt::Key_Menu);
    EXPECT_TRUE(shown.isEmpty());

    // The menus of the other nodes carry the texts of their items.
    auto items = [&](unsigned id) {
        QStringList texts;
        std::unique_ptr<QMenu> menu = wnd.LoadPopupMenu(id);
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? "-" : a->text());
        return texts;
    };
    EXPECT_EQ(items(170), (QStringList{"&Rename", "&Delete", "Export to Spreadsheet...", "&Properties"}));
    EXPECT_EQ(items(190),
              (QStringList{"&Open", "-", "Cu&t", "&Copy", "-", "&Rename", "&Delete", "-", "&Properties"}));
}

TEST_F(TreeWindowFixture, TheMeasurementDataFormatIsRegisteredOnceAndKeepsItsNumber)
{
    const unsigned format = RegisterInstrumentDataClipboardFormat();
    EXPECT_EQ(RegisterInstrumentDataClipboardFormat(), format);
    EXPECT_EQ(platform::RegisterClipboardFormat("InstrumentData Clipformat"), format);
    EXPECT_EQ(platform::ClipboardFormatName(format), "InstrumentData Clipformat");
}

TEST_F(TreeWindowFixture, PrivateClipboardFormatNamesALiveNodeOfThisProcess)
{
    unsigned format = RegisterTreeClipboardFormat();
    EXPECT_EQ(RegisterTreeClipboardFormat(), format);
    EXPECT_EQ(platform::ClipboardFormatName(format), "TreeManager Private Clipboard");
    std::unique_ptr<QMimeData> mime(MakeTreeNodeMimeData(manager, second));
    EXPECT_TRUE(mime->hasFormat("application/x-phonara-TreeManager-Private-Clipboard"));
    CMimeTreeDataObject data(mime.get());
    EXPECT_EQ(manager.NodeFromDataObject(data), second);
    // Another process's block names nothing here.
    QByteArray foreign = mime->data("application/x-phonara-TreeManager-Private-Clipboard");
    foreign[0] = static_cast<char>(foreign[0] ^ 0x5A);
    QMimeData other;
    other.setData("application/x-phonara-TreeManager-Private-Clipboard", foreign);
    EXPECT_EQ(manager.NodeFromDataObject(CMimeTreeDataObject(&other)), nullptr);
}

TEST(TreeBar, PlacesTheTreeAndTheSplitBarAndDragsItsWidth)
{
    QWidget area;
    area.resize(800, 500);
    CTreeCtrlBar bar;
    ASSERT_TRUE(bar.Create(&area, 59424));
    bar.setGeometry(0, 0, bar.GetWidth(), 500);
    QWidget tree;
    bar.SetTreeCtrl(&tree);
    area.show();
    QApplication::processEvents();
    EXPECT_EQ(bar.GetWidth(), 225);
    EXPECT_EQ(tree.geometry(), QRect(4, 4, 213, 492));
    CSplitBarWnd* split = bar.GetSplitBar();
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->objectName(), "SplitBarWnd");
    EXPECT_EQ(split->m_nID, 100u);
    EXPECT_EQ(split->geometry(), QRect(221, 0, 4, 500));

    auto drag = [&](int dx, auto&& during) {
        TreeMouse(split, QEvent::MouseButtonPress, QPoint(2, 10), Qt::LeftButton, Qt::LeftButton);
        TreeMouse(split, QEvent::MouseMove, QPoint(2 + dx, 10), Qt::NoButton, Qt::LeftButton);
        during();
        TreeMouse(split, QEvent::MouseButtonRelease, QPoint(2 + dx, 10), Qt::LeftButton, Qt::NoButton);
        bar.setGeometry(0, 0, bar.GetWidth(), 500);
    };
    drag(50, [&] {
        EXPECT_TRUE(split->IsTracking());
        ASSERT_NE(split->GetTracker(), nullptr);
        EXPECT_EQ(split->GetTracker()->x(), 271) << "the tracker follows the mouse";
    });
    EXPECT_EQ(bar.GetWidth(), 275);
    EXPECT_EQ(tree.width(), 263);
    EXPECT_FALSE(split->IsTracking());

    // Any key or the right button cancels the drag: keys that type a character and keys of no
    // command as well (Menu, Meta and Print alone carry no key code). The keys come as a user's do,
    // to the window, whichever widget has the focus.
    QWidget elsewhere(&area);
    elsewhere.setFocusPolicy(Qt::StrongFocus);
    elsewhere.setFocus();
    const std::pair<Qt::Key, QString> keys[] = {
        {Qt::Key_Escape, ""},      {Qt::Key_A, "a"},   {Qt::Key_Semicolon, ";"}, {Qt::Key_BracketLeft, "["},
        {Qt::Key_Apostrophe, "'"}, {Qt::Key_Menu, ""}, {Qt::Key_Meta, ""},       {Qt::Key_Print, ""}};
    for (const auto& [key, text] : keys) {
        drag(40, [&] {
            QTest::sendKeyEvent(QTest::Press, area.windowHandle(), key, text, Qt::NoModifier);
            EXPECT_FALSE(split->IsTracking()) << key;
            QTest::sendKeyEvent(QTest::Release, area.windowHandle(), key, text, Qt::NoModifier);
        });
        EXPECT_EQ(bar.GetWidth(), 275) << key;
    }
    drag(-40, [&] {
        TreeMouse(split, QEvent::MouseButtonPress, QPoint(-38, 10), Qt::RightButton, Qt::RightButton);
    });
    EXPECT_EQ(bar.GetWidth(), 275);

    // The tracker stops at the area's edges: the bar can shrink to the split bar's width.
    drag(-1000, [] {});
    EXPECT_EQ(bar.GetWidth(), 4);
    drag(5000, [] {});
    EXPECT_EQ(bar.GetWidth(), 800);

    bar.ClearTreeCtrl();
    EXPECT_EQ(bar.GetTreeCtrl(), nullptr);
}

TEST(TreeBitmaps, EveryNodeBitmapLoadsAtTreeSize)
{
    // Project, measurements folder, the collections of each data kind (the 6104's, 8322's and 8323's
    // among them), measurements with and without a level history, reports of distributions, surfaces.
    for (unsigned id :
         {132u, 133u, 134u, 135u, 136u, 138u, 200u, 307u, 309u, 346u, 373u, 730u, 731u, 782u, 783u}) {
        const QImage image = platform::LoadBitmapResource(id);
        EXPECT_EQ(image.size(), QSize(16, 16)) << id;
    }
}

namespace {
QStringList g_warnings;
}

// A node whose picture the program lacks is said, not shown with an empty picture in silence.
TEST_F(TreeWindowFixture, ANodeBitmapTheProgramLacksIsSaid)
{
    g_warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                g_warnings << text;
        });
    new TreeNode(first, "Known", log, 136);
    new TreeNode(first, "Odd", log, 9999);
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_warnings, (QStringList{"The project tree has no bitmap 9999 for its nodes"}));
}
