// The main window with an MDI area: menus, accelerators, toolbar and status bar built from the
// resources, command routing (active child frame, this frame, the application) and update-UI of
// menu items and toolbar buttons.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMap>
#include <QRect>
#include <QPointer>
#include <vector>

#include "platform/command_target.h"
#include "platform/qt/window.h"

class QMdiArea;
class QMdiSubWindow;
class QToolBar;
class QStatusBar;
class QLabel;
class QMenu;
class QTimer;

namespace platform {

class MdiChildWnd;
struct MenuEntry;

// A child window's rectangle moved, and where it is larger shrunk, to lie inside a workspace of the
// given size (its origin at 0, 0).
QRect InsideWorkspace(const QRect& window, const QSize& workspace);
// Moves and, where needed, sizes a shown child window that is neither maximised nor minimised into
// the visible workspace of its MDI area, so that its title bar and buttons stay reachable.
void MoveIntoWorkspace(QMdiSubWindow& window);

// The status-bar prompt of a command: the first line of its string ("prompt\ntip"), empty when it
// has none. A context menu's entry that carries it as its status tip shows it in the main window's
// message pane while the pointer rests on it, as the main menu's entries do.
QString CommandPrompt(unsigned id);

// The cascade of the workspace: one step is a title bar (and the window's frame); a new window opens
// smaller than the workspace by a whole cascade of `steps` steps (a third of its height).
struct CascadeSteps {
    int step = 0;
    int steps = 0;
};
CascadeSteps CascadeOf(QMdiArea& area);
// Window > Cascade: the shown windows that are not minimised, from the top left one step apart in
// their stacking order (the active one last, on top), each the workspace less the offsets of the
// cascade (no smaller than a new window while the windows are no more than a new window's cascade
// has places). Every title bar stays in sight: more windows make each smaller, down to its own
// minimum, and where even then they do not fit, the cascade goes on in further columns side by side.
// Minimised windows stay where they are.
void CascadeWindows(QMdiArea& area);
// Window > Arrange Icons: the minimised windows in a row along the workspace's bottom, from the left,
// further rows above it; the others stay as they are.
void ArrangeIcons(QMdiArea& area);

// The windows of the main window's workspace kept as they are while it lives, and put back as they
// were when it ends: each in its place, in the same stacking order, the same one active. What a print
// or a preview does meanwhile (a frame kept out of sight that comes and goes, the tree stepping aside,
// a modal window taking the activation) leaves them as the user had them. Windows closed meanwhile
// are left out.
class KeptWorkspace {
public:
    KeptWorkspace();
    ~KeptWorkspace();
    KeptWorkspace(const KeptWorkspace&) = delete;
    KeptWorkspace& operator=(const KeptWorkspace&) = delete;

private:
    struct Kept {
        QPointer<QMdiSubWindow> window;
        QRect geometry;
        Qt::WindowStates state;
    };
    QPointer<QMdiArea> m_area;
    std::vector<Kept> m_windows; // in stacking order, the lowest first
    QPointer<QMdiSubWindow> m_active;
};

class MdiFrameWnd : public WindowOf<QMainWindow>, public CommandTarget {
public:
    explicit MdiFrameWnd(QWidget* parent = nullptr);
    ~MdiFrameWnd() override;

    // The application's main window (the last frame loaded), or null.
    static MdiFrameWnd* Main() { return s_main; }

    // Loads title, menu and accelerators of the resource, then runs OnCreate; false when it fails.
    virtual bool LoadFrame(unsigned resourceId);
    // The frame's client area before creation (screen x, y, width, height; a window manager's
    // frame goes around it); the default leaves it.
    struct CreateStruct {
        int x = 0, y = 0, cx = 0, cy = 0;
        bool usePosition = false;
    };
    virtual bool PreCreateWindow(CreateStruct& cs) { return true; }

    QMdiArea* MdiArea() const { return m_mdiArea; }
    MdiChildWnd* MDIGetActive() const;
    void RecalcLayout();

    // Bars.
    QToolBar* CreateToolBar(unsigned resourceId);
    QStatusBar* CreateStatusBar(const std::vector<unsigned>& indicators);
    QToolBar* GetToolBar() const { return m_toolBar; }
    QLabel* GetMessagePane() const { return m_messagePane; }
    void SetMessageText(const QString& text);
    // The child window that lives along the left edge of the MDI area, at its own width.
    void SetLeftBar(QWidget* bar);

    // Commands: WM_COMMAND's low word is the command id.
    bool OnCommand(WPARAM wp, LPARAM lp) override;
    // Active child frame (its view, its document), this frame, then the application target.
    bool OnCmdMsg(unsigned id, int code, CmdUI* ui) override;
    void SetApplicationTarget(CommandTarget* app) { m_pApp = app; }
    CommandTarget* GetApplicationTarget() const { return m_pApp; }

    // Runs update-UI for one command; answers its state. Items nobody handles are disabled.
    struct CommandState {
        bool handled = false;
        bool enabled = false;
        int check = 0;
    };
    CommandState QueryCommandState(unsigned id);
    // Runs update-UI for every menu item (of one popup) and every toolbar button.
    void UpdateMenu(QMenu* menu);
    void UpdateToolBar();
    // Menu item and toolbar actions of a command (for tests and for the bars).
    QList<QAction*> ActionsFor(unsigned id) const;
    QMenu* GetMenuPopup(const QString& title) const;

    // The help calls of the framework: command (1 context, 3 contents, 0x101 keyword) and data.
    virtual void WinHelp(unsigned data, unsigned command) {}

    // Context help (Shift+F1): the next click asks for the help of the command or window clicked
    // (WinHelp with 0x10000 plus the command id, else 0x20000 plus the frame's resource, command 1);
    // Escape leaves the mode.
    void EnterContextHelp();
    bool InContextHelp() const;
    unsigned ResourceId() const { return m_resourceId; }

    // Print preview mode (entering or leaving).
    virtual void OnSetPreviewMode(bool preview) {}

    // Closes the frame as closing it does, but without asking to save anything: every document is
    // closed as it stands (the program was told to end by a signal).
    void CloseWithoutQuestions();

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void BuildMenu(QMenu* menu, const std::vector<MenuEntry>& entries);
    QAction* MakeCommandAction(unsigned id, const QString& text, QObject* owner);
    void RunCommand(unsigned id);
    // The window menu (the popup with the arrange commands) ends with the open windows, numbered,
    // the active one checked; choosing one activates it, restoring it when it is minimised.
    void UpdateWindowList(QMenu* menu);

    QMdiArea* m_mdiArea = nullptr;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_messagePane = nullptr;
    QTimer* m_idleTimer = nullptr;
    bool m_closeWithoutQuestions = false;
    QMetaObject::Connection m_focusConnection;
    QWidget* m_leftBar = nullptr;
    CommandTarget* m_pApp = nullptr;
    QPointer<QObject> m_contextHelp;
    unsigned m_resourceId = 0;
    QMultiMap<unsigned, QPointer<QAction>> m_actions;
    QList<QPointer<QAction>> m_windowListActions;
    static inline MdiFrameWnd* s_main = nullptr;
};

} // namespace platform
