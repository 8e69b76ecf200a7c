/*
 * Drives the window layer on real Qt widgets: command routing through frame, child, view and
 * document, then messages, dialogs, property sheets, the clipboard, splitters and prompts.
 * RoutingFixture builds a frame whose levels write to one shared log, so the order of the entries
 * is the route a command took. Calls that block in a modal loop are answered by a zero timer
 * queued just before them, which runs once that loop turns; queued after the call it would come
 * too late. Hooks and override cursors are shared by the whole program, so the tests that set them
 * put them back.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QTest>
#include <QPointer>
#include <QProgressDialog>
#include <QToolBar>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/prompts.h"
#include "platform/qt/clipboard_formats.h"
#include "platform/qt/dialog.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/property_sheet.h"
#include "platform/qt/resources.h"
#include "platform/qt/view.h"
#include "tests/support/wait_for.h"

namespace {

using Log = std::vector<std::string>;
// All levels register this same number, so one command sent to the frame can pass through them
// all.
constexpr unsigned kCmd = 40000;

// Each level records the command and lets routing go on, unless told to take it.
template <class Base> struct Recording : Base {
    // Not owned: the handler writes through it, so the log must outlive the object.
    Log* log = nullptr;
    std::string name;
    // Read when the command arrives, not when the handler is registered, so a test can switch it
    // on later.
    bool takes = false;
    void Record(Log* l, std::string n)
    {
        log = l;
        name = std::move(n);
        // A handler that returns false lets the next level see the command; true ends the routing.
        // It captures this, so it is valid just as long as the object it is registered on.
        this->HandleCommandEx(kCmd, [this](unsigned) {
            log->push_back(name);
            return takes;
        });
    }
    // Puts another handler in the recorder's place for the same command; calling Record again
    // brings the recorder back.
    void Handle(std::function<bool(unsigned)> handler) { this->HandleCommandEx(kCmd, std::move(handler)); }
};

struct TestDoc : Recording<platform::Document> {};
struct TestView : Recording<platform::View> {
    using Recording<platform::View>::Recording;
};
struct TestChild : Recording<platform::MdiChildWnd> {};
struct TestFrame : Recording<platform::MdiFrameWnd> {};
// The application level is a bare command target without a window, and the frame reaches it
// through SetApplicationTarget.
struct AppTarget : Recording<platform::CommandTarget> {};

// The menu item of a command (the toolbar button has its own action).
QAction* MenuItem(platform::MdiFrameWnd& frame, unsigned id)
{
    // Several actions can carry one command, and their parent tells them apart: an item of a menu
    // has the QMenu as its parent. Null when no menu has the command.
    for (QAction* a : frame.ActionsFor(id))
        if (qobject_cast<QMenu*>(a->parent()))
            return a;
    return nullptr;
}

// A frame with a template that makes recording documents, children and views. The three raw
// pointers name the objects made last; the fixture does not own them, and they are stale once the
// document is closed.
struct RoutingFixture : ::testing::Test {
    Log log;
    TestFrame frame;
    AppTarget app;
    TestDoc* doc = nullptr;
    TestView* view = nullptr;
    TestChild* child = nullptr;
    std::unique_ptr<platform::MultiDocTemplate> tmpl;

    void SetUp() override
    {
        ASSERT_TRUE(frame.LoadFrame(128));
        frame.Record(&log, "frame");
        app.Record(&log, "app");
        frame.SetApplicationTarget(&app);
        // The three functions run when a document is opened, not here, so doc, view and child stay
        // null until a test calls OpenDocumentFile. They capture the fixture, which outlives the
        // template it holds.
        tmpl = std::make_unique<platform::MultiDocTemplate>(
            128, nullptr,
            [this] {
                doc = new TestDoc;
                doc->Record(&log, "document");
                return doc;
            },
            [this] {
                child = new TestChild;
                child->Record(&log, "child frame");
                return child;
            },
            [this](QWidget* parent) {
                view = new TestView;
                // TestView is made without a parent, so it is put into the window given here by
                // hand.
                view->setParent(parent);
                view->Record(&log, "view");
                return view;
            });
        frame.CreateStatusBar({0, platform::ID_INDICATOR_CAPS});
        ASSERT_NE(frame.CreateToolBar(128), nullptr);
        frame.resize(640, 480);
        frame.show();
    }
    void TearDown() override
    {
        // The documents are closed while the frame and the log still exist. The template may be
        // missing, because gtest runs TearDown even when a fatal check stopped SetUp before it was
        // made.
        if (tmpl)
            tmpl->CloseAllDocuments();
        // app is declared after frame and so is destroyed before it; without this the frame would
        // be left holding a pointer to a dead target.
        frame.SetApplicationTarget(nullptr);
    }
};

} // namespace

TEST_F(RoutingFixture, ActiveChildThenViewThenDocumentThenFrameThenApplication)
{
    // Without a child window the frame and the application see the command.
    EXPECT_FALSE(frame.SendMessage(platform::WM_COMMAND, kCmd, 0));
    // The frame is asked before the application, and the result is false because neither took the
    // command.
    EXPECT_EQ(log, (Log{"frame", "app"}));

    ASSERT_TRUE(tmpl->OpenDocumentFile(""));
    ASSERT_TRUE(child && view && doc);
    EXPECT_EQ(frame.MDIGetActive(), child);
    EXPECT_EQ(doc->GetTitle(), "Untitled1") << "a template without a document name";
    // The two entries of the first command are still in the log and would stand in front of the
    // new route.
    log.clear();
    frame.SendMessage(platform::WM_COMMAND, kCmd, 0);
    EXPECT_EQ(log, (Log{"child frame", "view", "document", "frame", "app"}));

    // The first level that takes it ends the routing.
    doc->takes = true;
    log.clear();
    EXPECT_TRUE(frame.SendMessage(platform::WM_COMMAND, kCmd, 0));
    // The document took the command, so the frame and the application must not have been asked at
    // all.
    EXPECT_EQ(log, (Log{"child frame", "view", "document"}));
}

TEST_F(RoutingFixture, UpdateUiEnablesChecksAndDisablesMenuItemsAndButtons)
{
    // Commands nobody handles are disabled; handled ones enabled; update handlers decide themselves.
    EXPECT_FALSE(frame.QueryCommandState(57600).enabled);
    EXPECT_TRUE(frame.QueryCommandState(platform::ID_VIEW_STATUS_BAR).enabled);
    EXPECT_EQ(frame.QueryCommandState(platform::ID_VIEW_STATUS_BAR).check, 1);
    // The command goes through the same routing as a click in the menu and switches the status bar
    // off, so the check falls from 1 to 0.
    frame.SendMessage(platform::WM_COMMAND, platform::ID_VIEW_STATUS_BAR, 0);
    EXPECT_EQ(frame.QueryCommandState(platform::ID_VIEW_STATUS_BAR).check, 0);

    // The menu is found by its title without the ampersand, though the bar shows &View.
    QMenu* view = frame.GetMenuPopup("View");
    ASSERT_NE(view, nullptr);
    // Brings the items to the state the routing reports now; the checks below look at the Qt
    // actions themselves, not at QueryCommandState.
    frame.UpdateMenu(view);
    QAction* statusItem = MenuItem(frame, platform::ID_VIEW_STATUS_BAR);
    ASSERT_NE(statusItem, nullptr);
    EXPECT_TRUE(statusItem->isEnabled());
    EXPECT_FALSE(statusItem->isChecked());
    QAction* profile = MenuItem(frame, 33010);
    ASSERT_NE(profile, nullptr);
    EXPECT_FALSE(profile->isEnabled());

    // Cascade is enabled only with a child window.
    EXPECT_FALSE(frame.QueryCommandState(platform::ID_WINDOW_CASCADE).enabled);
    ASSERT_TRUE(tmpl->OpenDocumentFile(""));
    EXPECT_TRUE(frame.QueryCommandState(platform::ID_WINDOW_CASCADE).enabled);

    // Toolbar buttons follow the same rule.
    frame.UpdateToolBar();
    // Without this flag the loop would pass just as well if the toolbar had no such button.
    bool sawNew = false;
    for (QAction* a : frame.ActionsFor(57600))
        if (a->parent() == static_cast<QObject*>(frame.GetToolBar())) {
            sawNew = true;
            EXPECT_FALSE(a->isEnabled());
        }
    EXPECT_TRUE(sawNew);
}

TEST_F(RoutingFixture, MenuAndAcceleratorsComeFromTheResources)
{
    QStringList titles;
    for (QAction* a : frame.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles,
              (QStringList{"&File", "&Edit", "&View", "&Insert", "F&ormat", "&Tools", "&Window", "&Help"}));
    QAction* newProject = MenuItem(frame, 57600);
    ASSERT_NE(newProject, nullptr);
    // The text keeps the ampersand of the access key and, after the tab, the name of the shortcut.
    EXPECT_EQ(newProject->text(), "&New Project\tCtrl+N");
    EXPECT_EQ(newProject->statusTip(), "Create a new project");
    int accelerators = 0;
    // The accelerators are actions added to the frame itself, so they are counted there and not in
    // the menus; actions without a shortcut are left out.
    for (QAction* a : frame.actions())
        if (!a->shortcut().isEmpty())
            ++accelerators;
    EXPECT_EQ(accelerators, 22);
}

TEST_F(RoutingFixture, ClosingTheLastFrameAsksToSaveTheDocument)
{
    ASSERT_TRUE(tmpl->OpenDocumentFile(""));
    doc->SetModifiedFlag(true);
    int asked = 0;
    // The hook is static and so shared by all documents. The function captures a local variable by
    // reference, so it must be taken out before this test returns.
    platform::Document::s_askSaveChanges = [&](const std::string&) {
        ++asked;
        return platform::IDCANCEL;
    };
    // The child is the document's last frame, so closing it asks about the unsaved changes, and
    // the answer to cancel has to stop the close.
    child->close();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(tmpl->GetDocuments().size(), 1u) << "cancel keeps the document and its frame";
    platform::Document::s_askSaveChanges = [&](const std::string&) {
        ++asked;
        return platform::IDNO;
    };
    // The second close succeeds because the answer is now no: the changes are dropped and the
    // document goes with its frame.
    child->close();
    // Lets work the close has queued run before the list is checked.
    QApplication::processEvents();
    EXPECT_TRUE(tmpl->GetDocuments().empty());
    // Without this the hook would keep a reference to asked after the test has ended, and the next
    // modified document to close would call it.
    platform::Document::s_askSaveChanges = nullptr;
}

namespace {
// Keeps what arrives in separate lists for messages, timers and keys, so the test can check both
// the order and the handler that was chosen.
struct MessageWindow : platform::Window {
    std::vector<std::pair<unsigned, platform::WPARAM>> seen;
    std::vector<unsigned> timers;
    std::vector<unsigned> keys;
    platform::LRESULT OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM) override
    {
        seen.emplace_back(msg, wp);
        // An arbitrary result that SendMessage has to hand back to its caller.
        return 7;
    }
    void OnTimer(unsigned id) override
    {
        timers.push_back(id);
        // The timer would repeat; stopped in its own handler it fires once, so the list holds a
        // single entry however long the loop runs.
        KillTimer(id);
    }
    bool OnKeyDown(unsigned vk, unsigned, unsigned) override
    {
        keys.push_back(vk);
        return true;
    }
};
} // namespace

TEST(Window, SentPostedMessagesTimersAndKeys)
{
    MessageWindow w;
    EXPECT_EQ(w.SendMessage(platform::WM_USER + 1, 5), 7);
    w.PostMessage(platform::WM_USER + 2, 6);
    w.PostMessage(platform::WM_USER + 3, 7);
    // Only the sent message has arrived so far; it was handled before SendMessage returned.
    EXPECT_EQ(w.seen.size(), 1u) << "posted messages wait for the event loop";
    QApplication::processEvents();
    ASSERT_EQ(w.seen.size(), 3u);
    EXPECT_EQ(w.seen[1].first, platform::WM_USER + 2);
    // The 7 is the parameter of the message posted second, which shows that posted messages keep
    // their order.
    EXPECT_EQ(w.seen[2].second, 7u);

    w.SetTimer(992, 1);
    EXPECT_TRUE(w.HasTimer(992));
    // A timer of 1 ms gets 50 ms of a running event loop, enough to fire many times if it were not
    // stopped.
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(w.timers, (std::vector<unsigned>{992}));
    EXPECT_FALSE(w.HasTimer(992));

    struct KeyCase {
        int key;
        Qt::KeyboardModifiers mods;
        unsigned vk;
    };
    // The values are the Windows virtual key codes. Letters and digits equal their ASCII codes,
    // and the keypad digits start at 0x60, so 5 is 0x65 there and 0x35 in the main row. Colon and
    // double quote give the code of the key they share on a US keyboard, 0xBA and 0xDE, because a
    // virtual key names the key and not the character.
    const KeyCase keys[] = {
        {Qt::Key_A, Qt::NoModifier, 0x41},        {Qt::Key_5, Qt::NoModifier, 0x35},
        {Qt::Key_5, Qt::KeypadModifier, 0x65},    {Qt::Key_F7, Qt::NoModifier, 0x76},
        {Qt::Key_Escape, Qt::NoModifier, 0x1B},   {Qt::Key_PageUp, Qt::NoModifier, 0x21},
        {Qt::Key_Delete, Qt::NoModifier, 0x2E},   {Qt::Key_Up, Qt::NoModifier, 0x26},
        {Qt::Key_Colon, Qt::ShiftModifier, 0xBA}, {Qt::Key_QuoteDbl, Qt::ShiftModifier, 0xDE}};
    for (const KeyCase& k : keys) {
        QKeyEvent e(QEvent::KeyPress, k.key, k.mods);
        EXPECT_EQ(platform::VirtualKeyFromQt(e), k.vk) << k.key;
    }
    EXPECT_EQ(
        platform::KeyFlagsFromQt(Qt::LeftButton | Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier),
        platform::MK_LBUTTON | platform::MK_RBUTTON | platform::MK_SHIFT | platform::MK_CONTROL);
}

namespace {
// Its members are what the controls show and what they are read back into; they start at values a
// new check box would not have, so a page that failed to load them would be noticed.
struct ViewPage : platform::PropertyPage {
    int cursor = 1, placement = 0, zoom = 1;
    std::int32_t number = 12;
    ViewPage() : platform::PropertyPage(1557) {}
    void DoDataExchange(platform::DataExchange& dx) override
    {
        // The same three calls serve both directions: the exchange object knows whether the
        // members go to the controls or the controls to the members.
        platform::DDX_Check(dx, 1643, cursor);
        platform::DDX_Check(dx, 1642, placement);
        // One number stands for the whole group: the index of the checked button counted from 0,
        // with the group named by the id 1326.
        platform::DDX_Radio(dx, 1326, zoom);
    }
};
} // namespace

TEST(Dialog, ControlsFromTheDescriptionExchangeData)
{
    ViewPage page;
    // The controls must exist before UpdateData has anything to fill or read.
    ASSERT_TRUE(page.BuildControls());
    EXPECT_EQ(page.windowTitle(), "View");
    auto* cursor = qobject_cast<QCheckBox*>(page.GetDlgItem(1643));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->text(), "Cursor Settings");
    ASSERT_NE(page.RadioGroup(1326), nullptr);
    EXPECT_EQ(page.RadioGroup(1326)->buttons().size(), 3);

    ASSERT_TRUE(page.UpdateData(false));
    EXPECT_TRUE(cursor->isChecked());
    // zoom starts at 1, so the second of the three buttons is the checked one.
    EXPECT_TRUE(page.RadioGroup(1326)->buttons()[1]->isChecked());
    cursor->setChecked(false);
    // The buttons of a group exclude one another, so checking the first clears the second and zoom
    // reads back as 0.
    page.RadioGroup(1326)->buttons()[0]->setChecked(true);
    ASSERT_TRUE(page.UpdateData(true));
    EXPECT_EQ(page.cursor, 0);
    EXPECT_EQ(page.zoom, 0);
}

TEST(Dialog, RefusedTextFailsTheExchange)
{
    // Exchanges its text by hand instead of through a DDX function, so that both kinds of refusal
    // can be seen: text that is no number, and a number out of range.
    struct NumberDialog : platform::Dialog {
        std::int32_t value = 3;
        QLineEdit* edit;
        NumberDialog()
        {
            BuildControls();
            edit = new QLineEdit(this);
        }
        void DoDataExchange(platform::DataExchange& dx) override
        {
            // Tells the exchange which control it is working on, since no DDX call does it here.
            dx.m_lastControl = edit;
            // On the way to the screen there is nothing to check, so the function ends once the
            // text is set.
            if (!dx.m_bSaveAndValidate)
                return edit->setText(QString::number(value));
            bool ok = false;
            int v = edit->text().toInt(&ok);
            // toInt gives 0 for text it cannot read, and 0 lies within 0 to 10, so the range check
            // alone would accept "x".
            if (!ok)
                dx.Fail();
            value = v;
            platform::DDV_MinMaxInt(dx, value, 0, 10);
        }
    } dialog;
    // The scripted prompts stand in for the real ones while the scope lives, so the range message
    // is recorded instead of blocking the test in a modal box.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use(prompts);
    dialog.UpdateData(false);
    dialog.edit->setText("x");
    EXPECT_FALSE(dialog.UpdateData(true));
    dialog.edit->setText("11");
    EXPECT_FALSE(dialog.UpdateData(true));
    // There were two refusals but one message: "x" fails without a prompt, and 11 brings up the
    // one about the range.
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text, "Please enter an integer between 0 and 10.");
    dialog.edit->setText("9");
    EXPECT_TRUE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.value, 9);
}

TEST(Dialog, BadDescriptionsAreRefused)
{
    // A control before any header, a size that is no number and a control position that is no
    // number each refuse the whole description; no half-read dialog comes back.
    EXPECT_FALSE(platform::ParseDialogDescription("STATIC 1 0 0 10 10 \"no header\""));
    EXPECT_FALSE(platform::ParseDialogDescription("DIALOG 5 x 10 \"bad size\""));
    EXPECT_FALSE(platform::ParseDialogDescription("DIALOG 5 10 10 \"t\"\nEDIT 7 1 2 three 4"));
    // Quotes inside a quoted text are written with a backslash and lose it in the caption. What
    // follows a control's own text, here readonly, is kept as its extra.
    auto ok = platform::ParseDialogDescription(
        "DIALOG 5 10 10 \"A \\\"quoted\\\" title\"\nEDIT 7 1 2 3 4 \"\" readonly");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->caption, "A \"quoted\" title");
    ASSERT_EQ(ok->controls.size(), 1u);
    EXPECT_EQ(ok->controls[0].extra, "readonly");
}

namespace {
// A page that logs when it becomes active and whose answer to Next the test can choose.
struct StepPage : platform::PropertyPage {
    std::vector<std::string>* log;
    std::string name;
    // What the page answers to Next: 0 lets the wizard go on, -1 keeps it where it is.
    int next = 0;
    StepPage(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n))
    {
        setWindowTitle(QString::fromStdString(name));
    }
    bool OnSetActive() override
    {
        log->push_back("enter " + name);
        // The base class decides whether the page may become active; the log entry is written
        // before that.
        return platform::PropertyPage::OnSetActive();
    }
    int OnWizardNext() override { return next; }
};
} // namespace

TEST(PropertySheet, WizardStepsBackNextAndFinish)
{
    std::vector<std::string> log;
    StepPage a(&log, "a"), b(&log, "b"), c(&log, "c");
    platform::PropertySheet sheet("Wizard");
    sheet.SetWizardMode();
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    sheet.AddPage(&c);
    int result = 0;
    // DoModal does not return until the wizard ends, so all the steps run from inside its loop and
    // the last of them, PressFinish, is what ends it.
    QTimer::singleShot(0, [&] {
        sheet.PressNext();
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        b.next = -1; // stays
        sheet.PressNext();
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        sheet.PressBack();
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        // Leaving out the Next flag takes that button away, and Finish appears.
        sheet.SetWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_FINISH);
        // isHidden asks about the button's own state, so the answer does not depend on whether the
        // window around it is on the screen.
        EXPECT_FALSE(sheet.Button(platform::ID_WIZFINISH)->isHidden());
        EXPECT_TRUE(sheet.Button(platform::ID_WIZNEXT)->isHidden());
        sheet.PressFinish();
    });
    result = sheet.DoModal();
    EXPECT_EQ(result, platform::ID_WIZFINISH);
    // The refused Next on b leaves no entry, because no page was entered; going back enters a a
    // second time.
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "enter b", "enter a"}));
}

TEST(PropertySheet, OkAndCancel)
{
    std::vector<std::string> log;
    StepPage a(&log, "a");
    platform::PropertySheet sheet("Options");
    // With this flag the caption is put into the form "Properties for ..." instead of being shown
    // as it is.
    sheet.m_dwFlags |= platform::PSH_PROPTITLE;
    sheet.AddPage(&a);
    QTimer::singleShot(0, [&] { sheet.PressOK(); });
    EXPECT_EQ(sheet.DoModal(), platform::IDOK);
    EXPECT_EQ(sheet.windowTitle(), "Properties for Options");
    // A second sheet without the flag, since the first has already ended its modal run with OK.
    platform::PropertySheet other("Options");
    StepPage b(&log, "b");
    other.AddPage(&b);
    // Cancel from inside the page (Esc in one of its controls) cancels the sheet.
    QTimer::singleShot(0, [&] { b.SendMessage(platform::WM_COMMAND, platform::IDCANCEL, 0); });
    EXPECT_EQ(other.DoModal(), platform::IDCANCEL);
}

TEST(Clipboard, NamedFormatsAsMimeTypes)
{
    // The text format maps to the MIME type other programs understand. Names of the program's own
    // get its prefix, and the spaces in them become hyphens.
    EXPECT_EQ(platform::MimeTypeForFormat("CF_TEXT"), "text/plain");
    EXPECT_EQ(platform::MimeTypeForFormat("Grid Styles 0001a2b3"),
              "application/x-phonara-Grid-Styles-0001a2b3");
    unsigned f = platform::RegisterClipboardFormat("Phonara Measurement");
    // Windows gives registered formats numbers from 0xC000 up, so they cannot collide with the
    // built-in ones; registering a name again must return the number it already has.
    EXPECT_GE(f, 0xC000u);
    EXPECT_EQ(platform::RegisterClipboardFormat("Phonara Measurement"), f);
    EXPECT_EQ(platform::ClipboardFormatName(f), "Phonara Measurement");

    // Clears what an earlier test or another program has left, so the checks below see just the
    // two formats set here.
    platform::EmptyClipboard();
    platform::SetClipboardData("Phonara Measurement", QByteArray("\x01\x02", 2));
    // The second format is added beside the first, and both must be readable afterwards.
    platform::SetClipboardData("CF_TEXT", QByteArray("text"));
    EXPECT_TRUE(platform::IsClipboardFormatAvailable("Phonara Measurement"));
    EXPECT_EQ(platform::GetClipboardData("Phonara Measurement"), QByteArray("\x01\x02", 2));
    EXPECT_EQ(platform::GetClipboardData("CF_TEXT"), QByteArray("text"));
    // The caller owns the data made for a drag; no drag takes it over here, so the pointer has to
    // free it.
    std::unique_ptr<QMimeData> drag(platform::MakeMimeData("Phonara Measurement", "abc"));
    EXPECT_EQ(platform::MimeDataOf(drag.get(), "Phonara Measurement"), QByteArray("abc"));
    // A format that is not there gives an empty array, which a caller cannot tell from a format
    // that holds no bytes.
    EXPECT_TRUE(platform::MimeDataOf(drag.get(), "Other").isEmpty());
}

#include "platform/qt/message_text.h"
#include "platform/qt/qt_prompts.h"
#include "platform/qt/splitter_wnd.h"

TEST(SplitterWnd, StaticPanesHoldViewsOfTheDocument)
{
    platform::Document doc;
    platform::MdiChildWnd frame;
    // The document in the context is what ties a new view to its data; CreateView passes it on.
    platform::CreateContext context{&doc, nullptr, {}};
    platform::SplitterWnd splitter;
    // No rows is refused, and the refusal must not use up the one creation a splitter allows, or
    // the next line would fail.
    EXPECT_FALSE(splitter.CreateStatic(0, 1));
    ASSERT_TRUE(splitter.CreateStatic(2, 1));
    EXPECT_FALSE(splitter.CreateStatic(2, 1)) << "once only";
    platform::View* top = splitter.CreateView(
        0, 0, [](QWidget* p) { return new platform::View(p); }, QSize(-1, 120), context, &frame);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(splitter.GetPane(0, 0), top);
    EXPECT_EQ(top->GetDocument(), &doc);
    EXPECT_EQ(doc.GetViews().size(), 1u);
    // The first view made becomes the frame's active one without a separate call.
    EXPECT_EQ(frame.GetActiveView(), top);
    // Rows count from 0, so in a splitter of two rows the index 2 is already outside and gives
    // null.
    EXPECT_EQ(splitter.GetPane(2, 0), nullptr);
    EXPECT_EQ(splitter.CreateView(
                  5, 0, [](QWidget* p) { return new platform::View(p); }, QSize(), context, &frame),
              nullptr);
}

// A progress box cancelled by its button or by Escape stays hidden through the steps the work still
// reports before it asks whether it was cancelled, and says it was cancelled.
TEST(QtPrompts, ACancelledProgressBoxIsNotShownAgainByLaterSteps)
{
    // The button and the Escape key take different ways through the dialog, so both are tried on a
    // new box.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel button");
        platform::QtPrompts prompts;
        auto progress = prompts.BeginProgress("Now transferring: A.S1", true);
        QProgressDialog* box = nullptr;
        // The progress object does not hand out its box, so the visible one is looked up among the
        // top level windows.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QProgressDialog*>(top); p && p->isVisible())
                box = p;
        ASSERT_NE(box, nullptr);
        progress->SetRange(0, 10);
        progress->SetPosition(3);
        // Makes sure the box was up before it is cancelled; otherwise finding it hidden later
        // would prove nothing.
        ASSERT_TRUE(box->isVisible());
        int shows = 0;
        // Counts the times the box is shown. A box that flashed up and went away again between two
        // steps would pass a check of its visibility at the end.
        struct ShowCounter : QObject {
            int* shows;
            bool eventFilter(QObject*, QEvent* e) override
            {
                *shows += e->type() == QEvent::Show;
                // The event is passed on, so the filter watches the box without changing what it
                // does.
                return false;
            }
        } counter;
        counter.shows = &shows;
        box->installEventFilter(&counter);
        if (escape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
        ASSERT_FALSE(box->isVisible());
        // The steps run past the maximum of 10 on purpose: by default QProgressDialog resets
        // itself when it reaches its maximum, and the cancel must still be known after that.
        for (int step = 4; step <= 12; ++step)
            progress->SetPosition(step);
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(shows, 0);
        EXPECT_TRUE(progress->IsCancelled());
        // counter and shows are declared after progress and end before it, so the filter is taken
        // off while both still exist.
        box->removeEventFilter(&counter);
    }
}

// A message box that comes while work holds the wait cursor shows the arrow over it; the wait cursor
// comes back when the box is answered. Without work waiting, no cursor is pushed at all.
TEST(QtPrompts, AMessageBoxShowsTheArrowOverWorkThatWaits)
{
    for (const bool working : {true, false}) {
        SCOPED_TRACE(working ? "under the wait cursor" : "without a wait cursor");
        if (working)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // A value no branch below can produce: -1 means there was no override cursor, and the
        // shapes start at 0, so -2 at the end means the timer did not run while the box was open.
        int seen = -2;
        // Runs inside the box's own loop: it notes the cursor first and then closes the box, since
        // after that the cursor has already been put back.
        QTimer::singleShot(0, [&] {
            const QCursor* c = QGuiApplication::overrideCursor();
            seen = c ? int(c->shape()) : -1;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                    QTest::keyClick(box, Qt::Key_Escape);
        });
        platform::QtPrompts prompts;
        prompts.MessageBox("The project could not be written.", "Phonara", platform::MB_OK);
        EXPECT_EQ(seen, working ? int(Qt::ArrowCursor) : -1);
        const QCursor* after = QGuiApplication::overrideCursor();
        if (working) {
            // The wait cursor set above must be back on top; a missing one would be dereferenced
            // in the next check.
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(after->shape(), Qt::WaitCursor);
            // Takes off the test's own wait cursor, so the check below can show that the box left
            // nothing behind on Qt's cursor stack.
            QGuiApplication::restoreOverrideCursor();
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// A message box or a progress box that comes while the splash screen is the active window belongs to
// the splash's owner: when the splash's time runs out and it closes (and is deleted), the box stays
// open and is answered.
TEST(QtPrompts, APromptOverTheSplashScreenOutlivesIt)
{
    for (const bool progressBox : {false, true}) {
        SCOPED_TRACE(progressBox ? "progress box" : "message box");
        QWidget owner;
        owner.show();
        // The splash is a child window of owner and deletes itself when it closes, so it is held
        // through a QPointer, which turns null at that moment.
        QPointer<QWidget> splash = new QWidget(&owner, Qt::SplashScreen | Qt::FramelessWindowHint);
        splash->setAttribute(Qt::WA_DeleteOnClose);
        splash->show();
        QApplication::setActiveWindow(splash);
        // Activation reaches the program through the event loop, so it is waited for; a prompt
        // opened earlier would not find the splash active, and the case would not be tested.
        ASSERT_TRUE(testenv::WaitFor([&] { return QApplication::activeWindow() == splash; }));
        platform::QtPrompts prompts;
        bool shownAfter = false;
        // Closes the splash, waits until it has really been deleted and then notes whether the box
        // is still up. A box that had the splash as its parent would have been deleted along with
        // it.
        auto splashEnds = [&](QWidget* box) {
            splash->close();
            EXPECT_TRUE(testenv::WaitFor([&] { return splash.isNull(); }));
            shownAfter = box && box->isVisible();
        };
        if (progressBox) {
            auto progress = prompts.BeginProgress("Now transferring: A.S1", true);
            QPointer<QProgressDialog> box;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<QProgressDialog*>(top); p && p->isVisible())
                    box = p;
            ASSERT_FALSE(box.isNull());
            splashEnds(box);
            // The QPointer tells a deleted box from a hidden one, which a plain pointer could not.
            ASSERT_FALSE(box.isNull()) << "the progress box went with the splash";
            // The progress object still has to work on its box after the splash is gone, and
            // losing the splash must not count as a cancel.
            progress->SetPosition(50);
            EXPECT_FALSE(progress->IsCancelled());
        } else {
            // MessageBox blocks, so the end of the splash has to be played from inside its loop.
            QTimer::singleShot(0, [&] {
                QMessageBox* box = nullptr;
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(top); b && b->isVisible())
                        box = b;
                splashEnds(box);
                if (box && box->isVisible())
                    QTest::keyClick(box, Qt::Key_Return);
            });
            EXPECT_EQ(prompts.MessageBox("A sharing violation occurred while accessing site.phn.", "Phonara",
                                         platform::MB_OKCANCEL),
                      platform::IDOK);
        }
        EXPECT_TRUE(shownAfter);
    }
}

// A message box shows what its text quotes with the control and invisible characters escaped, its own
// line breaks and tabs as they are, and never as markup.
TEST(QtPrompts, AMessageBoxShowsQuotedControlCharactersEscaped)
{
    QString shown;
    // Starts at a value other than the one expected, so the check fails if no box was found.
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                shown = box->text();
                format = box->textFormat();
                QTest::keyClick(box, Qt::Key_Escape);
            }
    });
    platform::QtPrompts prompts;
    // The text holds an escape character and, as the bytes E2 80 AE, the character U+202E that
    // turns the direction of writing. Both must come out as readable codes, while the line break
    // and the tab, which belong to the message, stay.
    prompts.MessageBox("<b>night</b>\x1b[31m\xe2\x80\xaegnp.phn\ncannot be read:\tdamaged", "Phonara",
                       platform::MB_OK);
    EXPECT_EQ(shown.toStdString(), "<b>night</b>\\x1B[31m\\u202Egnp.phn\ncannot be read:\tdamaged");
    // As plain text the b tags appear as typed; with automatic detection Qt could take them for
    // markup.
    EXPECT_EQ(format, Qt::PlainText);
}

// A message box breaks its lines between words: a path that fits in a line shows whole in one, never
// cut after its first "/" (a line ending "To /"), and a path too wide for any line still shows whole,
// over several. The box answers the text it was given and fits on the screen.
TEST(QtPrompts, AMessageBoxBreaksItsLinesBetweenWordsNotInsideAPath)
{
    const std::string source = "/tmp/phonara-test-Xc81aZ/Harbour.EMB/night-recording-0001.wav";
    const std::string target = "/tmp/phonara-test-Xc81aZ/small/p.EMB/night-recording-0001.wav";
    std::string deep = "/tmp";
    // Fourteen folders of 13 characters make a path of 211 characters with its start and file
    // name, meant to be too long for one line.
    for (int i = 0; i < 14; ++i)
        deep += "/abcdefghijkl";
    deep += "/night-recording-0001.wav";
    const struct Case {
        const char* name;
        std::string text;
        // The deep path is not in the second row's list, since it has to be broken somewhere; the
        // shorter path beside it must stay whole.
        std::vector<std::string> whole; // shown whole in one line
    } cases[] = {
        {"two paths",
         "No space left on device\nError While Copying " + source + " To " + target,
         {source, target}},
        {"a path wider than the box",
         "No space left on device\nError While Copying " + source + " To " + deep,
         {source}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString answered;
        std::vector<QString> lines;
        int boxWidth = 0;
        QTimer::singleShot(0, [&] {
            // The timer runs while the box blocks, so the box is the active modal widget. If there
            // is none, answered and lines stay empty and the checks after the call fail.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            answered = box->text();
            boxWidth = box->width();
            // The lines of the label that shows the text, as it shows them; its text is the box's.
            auto* shown = dynamic_cast<platform::MessageText*>(box->findChild<QLabel*>("messageText"));
            // The lines count only if the label is visible and holds exactly the box's text; a
            // label with an altered copy leaves the list empty.
            if (shown && shown->isVisible() && shown->text() == answered)
                for (const QString& line : shown->ShownLines())
                    lines.push_back(line.trimmed());
            QTest::keyClick(box, Qt::Key_Escape);
        });
        platform::QtPrompts prompts;
        prompts.MessageBox(c.text, "Phonara", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        EXPECT_EQ(answered.toStdString(), c.text);
        ASSERT_FALSE(lines.empty()) << "no label shows the text";
        std::string described;
        for (const QString& line : lines)
            described += "[" + line.toStdString() + "]\n";
        // The text has one line break of its own, so two lines would mean that nothing was wrapped
        // and the case tested nothing.
        EXPECT_GT(lines.size(), 2u) << "the copy's line is wider than the box:\n" << described;
        for (const QString& line : lines)
            EXPECT_FALSE(line.endsWith(" /") || line == "/") << described;
        for (const std::string& path : c.whole)
            EXPECT_TRUE(
                std::any_of(lines.begin(), lines.end(),
                            [&](const QString& line) { return line.contains(QString::fromStdString(path)); }))
                << path << " is cut:\n"
                << described;
        // Nothing of the text is left out of the lines.
        QString all;
        // Spaces at a break belong to no line after trimming, so both sides are compared without
        // spaces, and the original without its line break. A lost, doubled or added character
        // still shows.
        for (const QString& line : lines)
            all += line;
        QString given = QString::fromStdString(c.text);
        given.remove(' ').remove('\n');
        all.remove(' ');
        EXPECT_EQ(all, given) << described;
        const QScreen* screen = QGuiApplication::primaryScreen();
        EXPECT_LE(boxWidth, screen->availableGeometry().width());
    }
}

// Ctrl+C on a box that names a path too long for one line copies the message's text: the path as it
// is, no character added to keep it whole. The label that shows it, and what accessibility reads of
// it, hold that text too.
TEST(QtPrompts, CtrlCOnAMessageBoxCopiesThePathAsItIs)
{
    std::string path = "/home/user/Documents/Reports";
    // Eight folders of 23 characters bring the path to 225 characters, more than the box can show
    // in one line.
    for (int i = 0; i < 8; ++i)
        path += "/harbour-night-survey-" + std::to_string(i);
    path += "/Untitled.pdf";
    const std::string text = "The pages were printed to the PDF file \"" + path + "\".";
    QString copied, labelText, accessibleName;
    int lines = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Emptied first, so that text left from before cannot pass for a copy made by the box.
        QGuiApplication::clipboard()->clear();
        // The key goes to the window and not to a chosen widget, so it takes the way of a real key
        // press to whatever has the focus.
        QTest::keyClick(box->windowHandle(), Qt::Key_C, Qt::ControlModifier);
        copied = QGuiApplication::clipboard()->text();
        if (auto* shown = dynamic_cast<platform::MessageText*>(box->findChild<QLabel*>("messageText"))) {
            labelText = shown->text();
            lines = static_cast<int>(shown->ShownLines().size());
            // A screen reader takes the label's name from here, so characters added for wrapping
            // would be read or spelled out if they got into it.
            if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(shown))
                accessibleName = a->text(QAccessible::Name);
        }
        QTest::keyClick(box, Qt::Key_Escape);
    });
    platform::QtPrompts prompts;
    prompts.MessageBox(text, "Phonara", platform::MB_OK | platform::MB_ICONINFORMATION);
    EXPECT_EQ(copied.toStdString(), text);
    EXPECT_TRUE(copied.contains(QString::fromStdString(path)));
    // U+2060 forbids a line break and U+200B allows one. Neither can be seen, but a path pasted
    // with either in it would name another file.
    EXPECT_FALSE(copied.contains(QChar(0x2060)) || copied.contains(QChar(0x200B)));
    EXPECT_EQ(labelText.toStdString(), text);
    EXPECT_EQ(accessibleName.toStdString(), text);
    // If the path fitted in one line, the checks above would say nothing about text that had to be
    // wrapped.
    EXPECT_GT(lines, 1) << "the path is wider than one line of the box";
}

TEST(QtPrompts, FileFiltersInQtsForm)
{
    // The input is pairs of name and patterns separated by bars, with two bars at the end. A name
    // that already shows its patterns is used as it is; for the bare name "Text" they are added in
    // parentheses, with spaces in place of the semicolons. An empty filter stays empty.
    EXPECT_EQ(platform::QtFileFilter("Phonara Files (*.phn)|*.phn|All Files (*.*)|*.*||"),
              "Phonara Files (*.phn);;All Files (*.*)");
    EXPECT_EQ(platform::QtFileFilter("Text|*.txt;*.asc||"), "Text (*.txt *.asc)");
    EXPECT_EQ(platform::QtFileFilter(""), "");
}

// A command that runs out of memory ends with the memory message; the program goes on.
TEST_F(RoutingFixture, ACommandThatRunsOutOfMemoryEndsWithTheMemoryMessage)
{
    // Catches the memory message, which would otherwise open a modal box with nobody to answer it.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    ASSERT_TRUE(tmpl->OpenDocumentFile(""));
    ASSERT_TRUE(view);
    // The standard exception and the platform's own must both end the command in the same way.
    for (int kind = 0; kind < 2; ++kind) {
        // Takes the place of the view's recorder, so the command fails in the middle of its route,
        // after the child frame and before the document.
        view->Handle([kind](unsigned) -> bool {
            if (kind == 0)
                throw std::bad_alloc();
            throw platform::MemoryException();
        });
        // The failed command counts as handled, so the exception does not get out of SendMessage
        // and the sender is not told that nobody took it.
        EXPECT_TRUE(frame.SendMessage(platform::WM_COMMAND, kCmd, 0)) << kind;
        // One message for each failure: one after the first round, two after the second.
        ASSERT_EQ(prompts.AskedSoFar().size(), std::size_t(kind + 1));
        EXPECT_EQ(prompts.AskedSoFar().back().text, "There is not enough memory to finish the command.");
    }
    // Puts the recorder back in place of the throwing handler. The full route below shows that the
    // failures have not left the routing cut short.
    view->Record(&log, "view");
    log.clear();
    frame.SendMessage(platform::WM_COMMAND, kCmd, 0);
    EXPECT_EQ(log, (Log{"child frame", "view", "document", "frame", "app"}));
}
