#include "platform/qt/mdi_frame_wnd.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "platform/qt/doc_template.h"
#include "platform/qt/keyboard_locks.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/resources.h"

namespace platform {

namespace {

constexpr const char* kCommandProperty = "phonaraCommand";

// Update-UI of one command, collected and applied to its actions afterwards.
class ActionCmdUI : public CmdUI {
public:
    using CmdUI::CmdUI;
};

// The status-bar prompt and the tooltip of a command: its string "prompt\ntip".
void SplitPrompt(unsigned id, QString& prompt, QString& tip)
{
    QString text = ResourceQString(id);
    int nl = text.indexOf('\n');
    prompt = nl < 0 ? text : text.left(nl);
    tip = nl < 0 ? QString() : text.mid(nl + 1);
}

// The prompts of context menus: the status tip of the entry under the pointer reaches the menu
// (a context menu has no window of the main window above it), and shows in the message pane; an
// entry without one, and a menu that closes, give back the idle message.
class ContextMenuPrompts : public QObject {
public:
    explicit ContextMenuPrompts(MdiFrameWnd* frame) : QObject(frame), m_frame(frame)
    {
        qApp->installEventFilter(this);
    }
    ~ContextMenuPrompts() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::StatusTip && e->type() != QEvent::Hide)
            return false;
        if (!qobject_cast<QMenu*>(watched))
            return false;
        QString tip;
        if (e->type() == QEvent::StatusTip)
            tip = static_cast<QStatusTipEvent*>(e)->tip();
        m_frame->SetMessageText(tip.isEmpty() ? ResourceQString(AFX_IDS_IDLEMESSAGE) : tip);
        return false;
    }

private:
    MdiFrameWnd* m_frame;
};

// Keeps the child windows inside the workspace whenever it changes its size: the MDI area shows
// no scroll bars, so a window left beyond its edge could not be reached.
class WorkspaceKeeper : public QObject {
public:
    explicit WorkspaceKeeper(QMdiArea* area) : QObject(area), m_area(area)
    {
        area->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Resize && watched == m_area->viewport())
            for (QMdiSubWindow* window : m_area->subWindowList())
                MoveIntoWorkspace(*window);
        return false;
    }

private:
    QMdiArea* m_area;
};

// A menu of the menu bar closed with Escape gives the keyboard focus back to the window that had it.
// The toolkit leaves the menu bar in its keyboard mode instead (a second Escape would end it), where
// the commands that act on the focused window find none.
class MenuEscapeKeeper : public QObject {
public:
    MenuEscapeKeeper(QMenuBar* bar, QMenu* menu) : QObject(menu), m_bar(bar), m_menu(menu)
    {
        menu->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != m_menu)
            return false;
        // The window that has the focus when the menu opens is the one to get it back.
        if (e->type() == QEvent::Show && QApplication::focusWidget() != m_bar)
            m_before = QApplication::focusWidget();
        if (e->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(e)->matches(QKeySequence::Cancel))
            return false;
        // The menu closes and the bar takes the focus once the key is handled; then the bar is
        // told the second Escape, which ends its keyboard mode, and the window gets the focus.
        QPointer<QMenuBar> bar = m_bar;
        QPointer<QMenu> menu = m_menu;
        QPointer<QWidget> before = m_before;
        QTimer::singleShot(0, bar, [bar, menu, before] {
            if (!bar || (menu && menu->isVisible()) || QApplication::activePopupWidget())
                return;
            if (bar->hasFocus()) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(bar, &escape);
            }
            QWidget* now = QApplication::focusWidget();
            if (before && before->isVisible() && (!now || now == bar))
                before->setFocus(Qt::PopupFocusReason);
        });
        return false;
    }

private:
    QMenuBar* m_bar;
    QMenu* m_menu;
    QPointer<QWidget> m_before;
};

} // namespace

QString CommandPrompt(unsigned id)
{
    QString prompt, tip;
    SplitPrompt(id, prompt, tip);
    return prompt;
}

QRect InsideWorkspace(const QRect& window, const QSize& workspace)
{
    if (workspace.isEmpty() || window.isEmpty())
        return window;
    const QSize size = window.size().boundedTo(workspace);
    const int x = std::clamp(window.x(), 0, workspace.width() - size.width());
    const int y = std::clamp(window.y(), 0, workspace.height() - size.height());
    return QRect(QPoint(x, y), size);
}

void MoveIntoWorkspace(QMdiSubWindow& window)
{
    QMdiArea* area = window.mdiArea();
    if (!area || window.isHidden() || window.isMaximized() || window.isMinimized())
        return;
    const QRect inside = InsideWorkspace(window.geometry(), area->viewport()->size());
    if (inside != window.geometry())
        window.setGeometry(inside);
}

CascadeSteps CascadeOf(QMdiArea& area)
{
    const QSize client = area.viewport() ? area.viewport()->size() : area.size();
    CascadeSteps c;
    c.step = std::max(8, area.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &area) +
                             area.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &area));
    c.steps = std::max(0, client.height() / (3 * c.step));
    return c;
}

void CascadeWindows(QMdiArea& area)
{
    const QSize client = area.viewport() ? area.viewport()->size() : area.size();
    if (client.isEmpty())
        return;
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : area.subWindowList(QMdiArea::StackingOrder))
        if (!window->isHidden() && !window->isMinimized())
            windows.push_back(window);
    if (windows.empty())
        return;
    const int count = static_cast<int>(windows.size());
    CascadeSteps c = CascadeOf(area);
    // The least size a window can take: its own minimum, and at least its frame and title bar. One
    // step is at least as tall as a window's frame and title bar are drawn.
    QSize least(1, 1);
    for (QMdiSubWindow* window : windows) {
        least = least.expandedTo(window->minimumSize()).expandedTo(window->minimumSizeHint());
        if (window->widget())
            c.step = std::max(c.step, window->widget()->y());
    }
    // The places of one cascade down the workspace: those of a new window's cascade, and more where
    // there are more windows, as long as each keeps its least height.
    const int room = std::max(c.steps + 1, (client.height() - least.height()) / c.step + 1);
    // More windows than places: the cascade goes on in a further column beside the first, so that no
    // window lies over the title bar of one below it.
    const int columns = (count + room - 1) / room;
    const int rows = (count + columns - 1) / columns;
    const int column = client.width() / columns;
    const int offsets = c.step * (rows - 1);
    const QSize size(std::max(column - offsets, 1), std::max(client.height() - offsets, 1));
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* window = windows[static_cast<std::size_t>(i)];
        if (window->isMaximized())
            window->showNormal();
        const int at = c.step * (i % rows);
        const QPoint place(column * (i / rows) + at, at);
        window->setGeometry(InsideWorkspace(QRect(place, size.expandedTo(least)), client));
        window->raise();
    }
}

void ArrangeIcons(QMdiArea& area)
{
    const QSize client = area.viewport() ? area.viewport()->size() : area.size();
    if (client.isEmpty())
        return;
    int x = 0;
    int bottom = client.height();
    int rowHeight = 0;
    for (QMdiSubWindow* window : area.subWindowList(QMdiArea::CreationOrder)) {
        if (window->isHidden() || !window->isMinimized())
            continue;
        const QSize size = window->size();
        if (x > 0 && x + size.width() > client.width()) {
            x = 0;
            bottom -= rowHeight;
            rowHeight = 0;
        }
        window->move(x, std::max(bottom - size.height(), 0));
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
}

KeptWorkspace::KeptWorkspace()
{
    MdiFrameWnd* main = MdiFrameWnd::Main();
    m_area = main ? main->MdiArea() : nullptr;
    if (!m_area)
        return;
    for (QMdiSubWindow* window : m_area->subWindowList(QMdiArea::StackingOrder))
        if (!window->isHidden())
            m_windows.push_back({window, window->geometry(), window->windowState()});
    m_active = m_area->activeSubWindow();
}

KeptWorkspace::~KeptWorkspace()
{
    if (!m_area)
        return;
    // The workspace takes its final size first (the tree back beside it), so that what keeps the
    // windows inside it has done its work before they are put back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (m_active && !m_active->isHidden() && m_area->activeSubWindow() != m_active)
        m_area->setActiveSubWindow(m_active);
    for (const Kept& kept : m_windows) {
        QMdiSubWindow* window = kept.window;
        if (!window || window->isHidden())
            continue;
        // A window the user left as it was is put back in its place; one whose state changed
        // meanwhile (minimised, maximised) keeps the place that state gives it.
        if (window->windowState() == kept.state &&
            !(kept.state & (Qt::WindowMinimized | Qt::WindowMaximized)) &&
            window->geometry() != kept.geometry)
            window->setGeometry(InsideWorkspace(kept.geometry, m_area->viewport()->size()));
        window->raise();
    }
}

MdiFrameWnd::MdiFrameWnd(QWidget* parent) : WindowOf<QMainWindow>(parent)
{
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_mdiArea = new QMdiArea(central);
    m_mdiArea->setObjectName("MDIClient");
    // The workspace takes what a left bar leaves, down to nothing: a bar never makes the window wider.
    m_mdiArea->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    layout->addWidget(m_mdiArea, 1);
    setCentralWidget(central);
    new WorkspaceKeeper(m_mdiArea);
    new ContextMenuPrompts(this);

    // Update-UI of the toolbar while the program is idle.
    m_idleTimer = new QTimer(this);
    m_idleTimer->setInterval(250);
    QObject::connect(m_idleTimer, &QTimer::timeout, this, [this] { UpdateToolBar(); });
    m_idleTimer->start();
    // Commands that act on the focused window follow the focus at once, so a button is never
    // offered for a window that no longer has it.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        m_focusConnection =
            QObject::connect(app, &QApplication::focusChanged, this, [this] { UpdateToolBar(); });

    HandleCommand(ID_VIEW_TOOLBAR, [this] {
        if (m_toolBar) {
            m_toolBar->setVisible(!m_toolBar->isVisible());
            RecalcLayout();
        }
    });
    HandleUpdate(ID_VIEW_TOOLBAR, [this](CmdUI& ui) {
        ui.Enable(m_toolBar != nullptr);
        ui.SetCheck(m_toolBar && !m_toolBar->isHidden());
    });
    HandleCommand(ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(statusBar()->isHidden()); });
    HandleUpdate(ID_VIEW_STATUS_BAR, [this](CmdUI& ui) { ui.SetCheck(!statusBar()->isHidden()); });
    HandleCommand(ID_WINDOW_CASCADE, [this] { CascadeWindows(*m_mdiArea); });
    HandleCommand(ID_WINDOW_TILE_HORZ, [this] { m_mdiArea->tileSubWindows(); });
    HandleCommand(ID_WINDOW_TILE_VERT, [this] { m_mdiArea->tileSubWindows(); });
    HandleCommand(ID_WINDOW_ARRANGE, [this] { ArrangeIcons(*m_mdiArea); });
    for (unsigned id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, ID_WINDOW_ARRANGE})
        HandleUpdate(id, [this](CmdUI& ui) { ui.Enable(MDIGetActive() != nullptr); });
    HandleCommand(ID_NEXT_PANE, [this] { m_mdiArea->activateNextSubWindow(); });
    HandleCommand(ID_PREV_PANE, [this] { m_mdiArea->activatePreviousSubWindow(); });
    HandleCommand(ID_APP_EXIT, [this] { close(); });
    HandleCommand(ID_HELP_FINDER, [this] { WinHelp(0, 3); });
    HandleCommand(ID_DEFAULT_HELP, [this] { WinHelp(0, 3); });
    HandleCommand(ID_HELP, [this] { WinHelp(0, 3); });
    HandleCommand(ID_CONTEXT_HELP, [this] { EnterContextHelp(); });

    // The keys of the windows in the workspace: Ctrl+F4 closes the active one (as its close button
    // does), Ctrl+F6 and Ctrl+Shift+F6 activate the next and the previous one.
    auto key = [this](QKeySequence sequence, auto run) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, this, run);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_F4), [this] {
        if (MdiChildWnd* child = MDIGetActive())
            child->SendMessage(WM_CLOSE);
    });
    key(QKeySequence(Qt::CTRL | Qt::Key_F6), [this] { m_mdiArea->activateNextSubWindow(); });
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), [this] { m_mdiArea->activatePreviousSubWindow(); });
}

namespace {

// Context help (Shift+F1): the cursor becomes a question mark until the next click, which asks
// for the help of the command or window clicked; Escape leaves the mode without help.
class ContextHelpMode : public QObject {
public:
    explicit ContextHelpMode(MdiFrameWnd* frame) : QObject(frame), m_frame(frame)
    {
        QApplication::setOverrideCursor(Qt::WhatsThisCursor);
        qApp->installEventFilter(this);
    }
    ~ContextHelpMode() override
    {
        qApp->removeEventFilter(this);
        QApplication::restoreOverrideCursor();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            deleteLater();
            return true;
        }
        if (e->type() != QEvent::MouseButtonPress)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(e);
        // A command (menu item, toolbar button): HID_BASE_COMMAND plus its id; else the frame's
        // own help (HID_BASE_RESOURCE plus the frame's resource).
        unsigned helpId = 0x20000 + m_frame->ResourceId();
        QWidget* w = QApplication::widgetAt(mouse->globalPosition().toPoint());
        QAction* action = nullptr;
        if (auto* menu = qobject_cast<QMenu*>(w))
            action = menu->actionAt(menu->mapFromGlobal(mouse->globalPosition().toPoint()));
        else if (auto* button = qobject_cast<QToolButton*>(w))
            action = button->defaultAction();
        if (action && action->property(kCommandProperty).isValid())
            helpId = 0x10000 + action->property(kCommandProperty).toUInt();
        (void)watched;
        QPointer<MdiFrameWnd> frame = m_frame;
        deleteLater();
        if (auto* menu = qobject_cast<QMenu*>(w))
            menu->close();
        if (frame)
            frame->WinHelp(helpId, 1);
        return true;
    }

private:
    MdiFrameWnd* m_frame;
};

} // namespace

void MdiFrameWnd::EnterContextHelp()
{
    if (!m_contextHelp)
        m_contextHelp = new ContextHelpMode(this);
}

bool MdiFrameWnd::InContextHelp() const
{
    return m_contextHelp != nullptr;
}

MdiFrameWnd::~MdiFrameWnd()
{
    // Focus changes while the bars and children go no longer update the toolbar.
    QObject::disconnect(m_focusConnection);
    if (s_main == this)
        s_main = nullptr;
}

bool MdiFrameWnd::LoadFrame(unsigned resourceId)
{
    s_main = this;
    m_resourceId = resourceId;
    CreateStruct cs;
    if (!PreCreateWindow(cs))
        return false;
    if (cs.usePosition)
        setGeometry(cs.x, cs.y, cs.cx, cs.cy);
    QString title = ResourceQString(resourceId);
    setWindowTitle(title.section('\n', 0, 0));
    QImage icon = LoadBitmapResource(resourceId);
    if (!icon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(icon)));

    std::vector<MenuEntry> menu = LoadMenuResource(resourceId);
    for (const MenuEntry& entry : menu) {
        if (entry.kind != MenuEntry::Popup)
            continue;
        QMenu* popup = menuBar()->addMenu(entry.text);
        new MenuEscapeKeeper(menuBar(), popup);
        BuildMenu(popup, entry.children);
        for (const MenuEntry& item : entry.children)
            if (item.kind == MenuEntry::Item &&
                (item.id == ID_WINDOW_CASCADE || item.id == ID_WINDOW_ARRANGE ||
                 item.id == ID_WINDOW_TILE_HORZ)) {
                QObject::connect(popup, &QMenu::aboutToShow, this,
                                 [this, popup] { UpdateWindowList(popup); });
                break;
            }
    }
    for (const Accelerator& acc : LoadAcceleratorResource(resourceId)) {
        auto* action = new QAction(this);
        action->setShortcut(acc.key);
        action->setShortcutContext(Qt::WindowShortcut);
        const unsigned id = acc.command;
        action->setProperty(kCommandProperty, id);
        QObject::connect(action, &QAction::triggered, this, [this, id] {
            // An accelerator of a disabled command does nothing, as its menu item would.
            if (QueryCommandState(id).enabled)
                RunCommand(id);
        });
        addAction(action);
    }
    if (OnCreate() == -1)
        return false;
    return true;
}

void MdiFrameWnd::UpdateWindowList(QMenu* menu)
{
    for (const QPointer<QAction>& a : m_windowListActions)
        delete a.data();
    m_windowListActions.clear();
    if (!m_mdiArea)
        return;
    QMdiSubWindow* active = m_mdiArea->activeSubWindow();
    int number = 0;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList()) {
        if (sub->isHidden()) // frames kept out of sight (a report being printed) are not offered
            continue;
        if (number == 0)
            m_windowListActions << menu->addSeparator();
        ++number;
        QString title = sub->windowTitle();
        title.replace('&', "&&");
        const QString mnemonic = number <= 9 ? QStringLiteral("&") : QString();
        QAction* action = menu->addAction(QString("%1%2 %3").arg(mnemonic).arg(number).arg(title));
        action->setCheckable(true);
        action->setChecked(sub == active);
        QPointer<QMdiSubWindow> target(sub);
        QObject::connect(action, &QAction::triggered, this, [this, target] {
            if (!target || !m_mdiArea)
                return;
            // A minimised window is restored (maximised when the active window is), as when its
            // document is opened again.
            if (auto* frame = dynamic_cast<MdiChildWnd*>(target.data()))
                frame->ActivateFrame(-1);
            else if (target->isMinimized())
                target->showNormal();
            m_mdiArea->setActiveSubWindow(target);
        });
        m_windowListActions << action;
    }
}

void MdiFrameWnd::BuildMenu(QMenu* menu, const std::vector<MenuEntry>& entries)
{
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
    QObject::connect(menu, &QMenu::hovered, this, [this](QAction* a) {
        QString prompt = a->statusTip();
        SetMessageText(prompt.isEmpty() ? ResourceQString(AFX_IDS_IDLEMESSAGE) : prompt);
    });
    QObject::connect(menu, &QMenu::aboutToHide, this,
                     [this] { SetMessageText(ResourceQString(AFX_IDS_IDLEMESSAGE)); });
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Separator:
            menu->addSeparator();
            break;
        case MenuEntry::Popup:
            BuildMenu(menu->addMenu(entry.text), entry.children);
            break;
        case MenuEntry::Item:
            menu->addAction(MakeCommandAction(entry.id, entry.text, menu));
            break;
        }
    }
}

QAction* MdiFrameWnd::MakeCommandAction(unsigned id, const QString& text, QObject* owner)
{
    auto* action = new QAction(text, owner);
    action->setProperty(kCommandProperty, id);
    QString prompt, tip;
    SplitPrompt(id, prompt, tip);
    action->setStatusTip(prompt);
    if (!tip.isEmpty())
        action->setToolTip(tip);
    QObject::connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    m_actions.insert(id, action);
    return action;
}

void MdiFrameWnd::RunCommand(unsigned id)
{
    SendMessage(WM_COMMAND, id, 0);
}

bool MdiFrameWnd::OnCommand(WPARAM wp, LPARAM)
{
    return OnCmdMsg(static_cast<unsigned>(wp & 0xFFFF), CN_COMMAND, nullptr);
}

bool MdiFrameWnd::OnCmdMsg(unsigned id, int code, CmdUI* ui)
{
    if (MdiChildWnd* child = MDIGetActive())
        if (child->OnCmdMsg(id, code, ui))
            return true;
    if (CommandTarget::OnCmdMsg(id, code, ui))
        return true;
    return m_pApp && m_pApp->OnCmdMsg(id, code, ui);
}

MdiFrameWnd::CommandState MdiFrameWnd::QueryCommandState(unsigned id)
{
    ActionCmdUI ui(id);
    CommandState state;
    state.handled = OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui);
    state.enabled = state.handled && ui.m_bEnabled;
    state.check = ui.m_nCheck;
    return state;
}

void MdiFrameWnd::UpdateMenu(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        QVariant id = action->property(kCommandProperty);
        if (action->isSeparator() || action->menu() || !id.isValid())
            continue;
        CommandState state = QueryCommandState(id.toUInt());
        action->setEnabled(state.enabled);
        action->setCheckable(state.check != 0);
        action->setChecked(state.check != 0);
    }
}

void MdiFrameWnd::UpdateToolBar()
{
    if (!m_toolBar || m_toolBar->isHidden())
        return;
    for (QAction* action : m_toolBar->actions()) {
        QVariant id = action->property(kCommandProperty);
        if (action->isSeparator() || !id.isValid())
            continue;
        CommandState state = QueryCommandState(id.toUInt());
        action->setEnabled(state.enabled);
        action->setCheckable(state.check != 0);
        action->setChecked(state.check != 0);
    }
}

QList<QAction*> MdiFrameWnd::ActionsFor(unsigned id) const
{
    QList<QAction*> list;
    for (const QPointer<QAction>& a : m_actions.values(id))
        if (a)
            list << a;
    return list;
}

QMenu* MdiFrameWnd::GetMenuPopup(const QString& title) const
{
    for (QAction* a : menuBar()->actions())
        if (a->menu() && a->text().remove('&') == QString(title).remove('&'))
            return a->menu();
    return nullptr;
}

QToolBar* MdiFrameWnd::CreateToolBar(unsigned resourceId)
{
    auto resource = LoadToolbarResource(resourceId);
    if (!resource)
        return nullptr;
    m_toolBar = addToolBar(QString());
    m_toolBar->setObjectName("ToolBar");
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(resource->buttonWidth, resource->buttonHeight));
    int image = 0;
    for (unsigned id : resource->ids) {
        if (id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* action = MakeCommandAction(id, QString(), m_toolBar);
        QString prompt, tip;
        SplitPrompt(id, prompt, tip);
        action->setText(tip.isEmpty() ? prompt : tip);
        if (!resource->strip.isNull()) {
            QImage glyph = resource->strip.copy(image * resource->buttonWidth, 0, resource->buttonWidth,
                                                resource->buttonHeight);
            // The strip's light grey is the button face: shown transparent.
            QImage argb = glyph.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < argb.height(); ++y)
                for (int x = 0; x < argb.width(); ++x)
                    if ((argb.pixel(x, y) & 0xFFFFFF) == 0xC0C0C0)
                        argb.setPixel(x, y, 0);
            action->setIcon(QIcon(QPixmap::fromImage(argb)));
        }
        ++image;
        m_toolBar->addAction(action);
    }
    return m_toolBar;
}

namespace {

// The lock indicators show their text while their lock is on, as the keyboard's lights do, and
// nothing while it is off or where the window system does not tell.
void UpdateLockPanes(const std::vector<std::pair<unsigned, QPointer<QLabel>>>& panes)
{
    const std::optional<LockStates> locks = KeyboardLockStates();
    for (const auto& [id, pane] : panes) {
        if (!pane)
            continue;
        const bool on = locks && (id == ID_INDICATOR_CAPS  ? locks->caps
                                  : id == ID_INDICATOR_NUM ? locks->num
                                                           : locks->scroll);
        const QString text = on ? ResourceQString(id) : QString();
        if (pane->text() != text)
            pane->setText(text);
    }
}

} // namespace

QStatusBar* MdiFrameWnd::CreateStatusBar(const std::vector<unsigned>& indicators)
{
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(true);
    std::vector<std::pair<unsigned, QPointer<QLabel>>> lockPanes;
    for (unsigned id : indicators) {
        if (id == 0) {
            m_messagePane = new QLabel(ResourceQString(AFX_IDS_IDLEMESSAGE), bar);
            m_messagePane->setObjectName("MessagePane");
            bar->addWidget(m_messagePane, 1);
            continue;
        }
        auto* pane = new QLabel(bar);
        pane->setObjectName(QString("Indicator%1").arg(id, 0, 16));
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // As wide as its text whether it shows it or not: the bar does not move as a lock changes.
        const QString text = ResourceQString(id);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) + 2 * pane->frameWidth() +
                              pane->fontMetrics().averageCharWidth());
        pane->setAlignment(Qt::AlignCenter);
        bar->addPermanentWidget(pane);
        if (id >= ID_INDICATOR_CAPS && id <= ID_INDICATOR_SCRL)
            lockPanes.emplace_back(id, pane);
    }
    if (!lockPanes.empty()) {
        UpdateLockPanes(lockPanes);
        QObject::connect(m_idleTimer, &QTimer::timeout, bar, [lockPanes] { UpdateLockPanes(lockPanes); });
    }
    return bar;
}

void MdiFrameWnd::SetMessageText(const QString& text)
{
    if (m_messagePane)
        m_messagePane->setText(text);
}

void MdiFrameWnd::SetLeftBar(QWidget* bar)
{
    m_leftBar = bar;
    auto* layout = static_cast<QHBoxLayout*>(centralWidget()->layout());
    layout->insertWidget(0, bar);
}

MdiChildWnd* MdiFrameWnd::MDIGetActive() const
{
    QMdiSubWindow* active = m_mdiArea->activeSubWindow();
    if (active && active->isHidden())
        active = nullptr; // closed, waiting to be deleted
    if (!active) {
        // Without focus in the program Qt reports none; the last child counts as active then.
        auto list = m_mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if ((*it)->isVisible()) {
                active = *it;
                break;
            }
    }
    return dynamic_cast<MdiChildWnd*>(active);
}

void MdiFrameWnd::RecalcLayout()
{
    if (centralWidget() && centralWidget()->layout())
        centralWidget()->layout()->invalidate();
    if (m_leftBar)
        m_leftBar->updateGeometry();
}

void MdiFrameWnd::CloseWithoutQuestions()
{
    m_closeWithoutQuestions = true;
    close();
}

void MdiFrameWnd::closeEvent(QCloseEvent* e)
{
    if (!m_closeWithoutQuestions)
        for (MultiDocTemplate* tmpl : MultiDocTemplate::Registered())
            if (!tmpl->SaveAllModified()) {
                e->ignore();
                return;
            }
    OnDestroy();
    m_idleTimer->stop();
    for (QMdiSubWindow* child : m_mdiArea->subWindowList())
        if (auto* frame = dynamic_cast<MdiChildWnd*>(child))
            frame->CloseWithoutDocument();
    for (MultiDocTemplate* tmpl : MultiDocTemplate::Registered())
        tmpl->CloseAllDocuments();
    e->accept();
}

void MdiFrameWnd::changeEvent(QEvent* e)
{
    WindowOf<QMainWindow>::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange)
        OnSize(isMaximized()   ? SIZE_MAXIMIZED
               : isMinimized() ? SIZE_MINIMIZED
                               : SIZE_RESTORED,
               width(), height());
}

} // namespace platform
