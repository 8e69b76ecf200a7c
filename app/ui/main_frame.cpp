#include "app/ui/main_frame.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <cstring>

#include "app/main_app.h"
#include "app/utilities.h"
#include "platform/messages.h"
#include "platform/qt/resources.h"
#include "views/ui/html_help.h"
#include "app/ui/splash_wnd.h"
#include "platform/qt/qt_prompts.h"
#include "project/ui/tree_ctrl_bar.h"
#include "project/tree_manager.h"
#include "project/ui/tree_ctrl_wnd.h"

namespace {

std::int32_t Int32Of(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

} // namespace

CMainFrame::CMainFrame()
{
    HandleCommand(ID_VIEW_PROJECT_TREE, [this] { OnViewProjectTree(); });
    HandleUpdate(ID_VIEW_PROJECT_TREE, [this](platform::CmdUI& ui) { ui.SetCheck(m_bTreeVisible ? 1 : 0); });
}

CMainFrame::~CMainFrame() = default;

namespace {
// An information context of the display: measures it and draws nothing.
class CDisplayIC {
public:
    CDisplayIC() : m_pScreen(QGuiApplication::primaryScreen()) {}
    // The display's width and height in pixels (0 by 0 without a display).
    QSize GetSize() const { return m_pScreen ? m_pScreen->geometry().size() : QSize(0, 0); }

private:
    QScreen* m_pScreen;
};
} // namespace

QSize CMainFrame::ScreenSize()
{
    return CDisplayIC().GetSize();
}

bool CMainFrame::PreCreateWindow(CreateStruct& cs)
{
    const CMainApp::Rect& r = GetMainApp().m_rectWindow;
    const int cx = r.right - r.left, cy = r.bottom - r.top;
    if (cx >= 1 && cy >= 1) {
        const QSize display = CDisplayIC().GetSize();
        auto inside = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < display.width() && y < display.height();
        };
        if (inside(r.left, r.top) && inside(r.right, r.bottom)) {
            cs.x = r.left;
            cs.y = r.top;
            cs.cx = cx;
            cs.cy = cy;
            cs.usePosition = true;
            return true;
        }
    }
    // No usable saved placement: the desktop's default for a main window, most of the screen's
    // available area, centred in it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        if (!available.isEmpty()) {
            cs.cx = available.width() * 3 / 4;
            cs.cy = available.height() * 3 / 4;
            cs.x = available.x() + (available.width() - cs.cx) / 2;
            cs.y = available.y() + (available.height() - cs.cy) / 2;
            cs.usePosition = true;
        }
    }
    return true;
}

int CMainFrame::OnCreate()
{
    CMainApp& app = GetMainApp();
    if (!CreateToolBar(128))
        return -1;
    if (app.GetProfileInt("General", "ToolBar", 1, false, true) == 0)
        GetToolBar()->hide();
    CreateStatusBar(
        {0, platform::ID_INDICATOR_CAPS, platform::ID_INDICATOR_NUM, platform::ID_INDICATOR_SCRL});
    if (app.GetProfileInt("General", "StatusBar", 1, false, true) == 0)
        statusBar()->hide();
    // "No sound output" is said for the active measurement's window: when another window becomes the
    // active one, or none is left, the pane goes back to the idle text (the next window's own commands
    // say it again where they cannot play).
    QObject::connect(MdiArea(), &QMdiArea::subWindowActivated, this, [this] {
        QLabel* pane = GetMessagePane();
        if (pane && pane->text() == QString::fromStdString(LoadResourceString(62006)))
            SetMessageText(platform::ResourceQString(platform::AFX_IDS_IDLEMESSAGE));
    });
    m_pTreeBar = new CTreeCtrlBar;
    if (!m_pTreeBar->Create(this, ID_TREE_BAR))
        return -1;
    m_strAppTitle = windowTitle().toStdString();
    for (QAction* slot : ActionsFor(platform::ID_FILE_MRU_FILE1))
        for (QObject* owner : slot->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(owner))
                QObject::connect(menu, &QMenu::aboutToShow, this, [this] { UpdateRecentFileMenu(); });
    CSplashWnd::ShowSplashScreen(this);

    // The tree keeps its width only on a screen as wide as the one it was saved on.
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t bytes = 0;
    if (app.GetProfileBinary("General", "ScreenWidth", data, bytes, false, true) && bytes == 4 &&
        Int32Of(data.get()) == ScreenSize().width()) {
        if (app.GetProfileBinary("General", "SplitWidth", data, bytes, false, true) && bytes == 4) {
            std::int32_t width = Int32Of(data.get());
            // A stored width that no window could have is left alone.
            if (width > 0 && width <= ScreenSize().width())
                m_pTreeBar->SetWidth(width, false);
        }
    }
    return 0;
}

void CMainFrame::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    CMainApp& app = GetMainApp();
    app.WriteProfileInt("General", "ToolBar", GetToolBar() && !GetToolBar()->isHidden() ? 1 : 0, false, true);
    app.WriteProfileInt("General", "StatusBar", statusBar()->isHidden() ? 0 : 1, false, true);
    if (app.GetProfileInt("General", "SaveWindowsPlacement", 1, false, true) != 0) {
        std::int32_t screen = ScreenSize().width();
        std::int32_t split = m_pTreeBar ? m_pTreeBar->GetWidth() : 225;
        // The tree is never wider than the client area it stands in.
        if (const QWidget* client = centralWidget(); client && client->width() > 0)
            split = std::min(split, static_cast<std::int32_t>(client->width()));
        app.WriteProfileBinary("General", "ScreenWidth", &screen, 4, false, true);
        app.WriteProfileBinary("General", "SplitWidth", &split, 4, false, true);
    }
}

void CMainFrame::UpdateRecentFileMenu()
{
    QList<QAction*> places = ActionsFor(platform::ID_FILE_MRU_FILE1);
    if (places.isEmpty())
        return;
    QAction* first = places.front();
    QMenu* menu = nullptr;
    for (QObject* owner : first->associatedObjects())
        if ((menu = qobject_cast<QMenu*>(owner)))
            break;
    for (QAction* a : m_recentActions)
        delete a;
    m_recentActions.clear();
    const std::vector<std::string>& files = GetMainApp().GetRecentFiles();
    auto text = [](std::size_t index, const std::string& path) {
        QString shown = QString::fromStdString(path);
        shown.replace('&', "&&");
        return QString("&%1 %2").arg(index + 1).arg(shown);
    };
    if (files.empty()) {
        first->setText("Recent File");
        first->setEnabled(false);
        return;
    }
    first->setText(text(0, files[0]));
    first->setEnabled(true);
    if (!menu)
        return;
    const QList<QAction*> items = menu->actions();
    const auto at = items.indexOf(first);
    QAction* before = at + 1 < items.size() ? items[at + 1] : nullptr;
    for (std::size_t i = 1; i < files.size(); ++i) {
        auto* action = new QAction(text(i, files[i]), menu);
        const unsigned id = platform::ID_FILE_MRU_FILE1 + static_cast<unsigned>(i);
        QObject::connect(action, &QAction::triggered, this,
                         [this, id] { SendMessage(platform::WM_COMMAND, id, 0); });
        menu->insertAction(before, action);
        m_recentActions << action;
    }
}

void CMainFrame::SetProjectTitle(const char* name)
{
    std::string title = m_strAppTitle;
    if (name)
        title += std::string(" - ") + name;
    setWindowTitle(QString::fromStdString(title));
}

bool CMainFrame::OnCommand(platform::WPARAM wp, platform::LPARAM lp)
{
    if (CTreeManager* tree = GetMainApp().GetTreeManager())
        if (tree->OnCmdMsg(static_cast<unsigned>(wp & 0xFFFF), platform::CN_COMMAND, nullptr))
            return true;
    return MdiFrameWnd::OnCommand(wp, lp);
}

bool CMainFrame::OnCmdMsg(unsigned id, int code, platform::CmdUI* ui)
{
    if (CTreeManager* tree = GetMainApp().GetTreeManager())
        if (tree->OnCmdMsg(id, code, ui))
            return true;
    return MdiFrameWnd::OnCmdMsg(id, code, ui);
}

void CMainFrame::OnViewProjectTree()
{
    m_bTreeVisible = !m_bTreeVisible;
    if (m_pTreeBar)
        m_pTreeBar->setVisible(m_bTreeVisible != 0);
    RecalcLayout();
}

void CMainFrame::OnSetPreviewMode(bool preview)
{
    if (m_bTreeVisible && m_pTreeBar)
        m_pTreeBar->setVisible(!preview);
}

void CMainFrame::RememberPlacement()
{
    // One kind of rectangle both ways: the client area in screen pixels, which is what a restore
    // sets again (the frame a window manager adds stays out of it).
    QRect r = isMaximized() || isMinimized() || isFullScreen() ? normalGeometry() : geometry();
    if (r.width() <= 0 || r.height() <= 0)
        return;
    GetMainApp().m_rectWindow = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CMainFrame::OnSize(unsigned type, int, int)
{
    CMainApp& app = GetMainApp();
    app.m_bMaximized = type == platform::SIZE_MAXIMIZED ? 1 : 0;
    if (type == platform::SIZE_RESTORED && isVisible())
        RememberPlacement();
}

void CMainFrame::OnMove(int, int)
{
    if (isVisible())
        RememberPlacement();
}

void CMainFrame::showEvent(QShowEvent* e)
{
    platform::MdiFrameWnd::showEvent(e);
    // The size and move of the window's making reach it before it is shown: a window never moved or
    // resized afterwards keeps the place it was shown at.
    RememberPlacement();
}

void CMainFrame::WinHelp(unsigned data, unsigned command)
{
    ShowHelp(data, command);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls() && e->mimeData()->urls().front().isLocalFile())
        e->acceptProposedAction();
}

bool CMainFrame::OpenDroppedFiles(const QMimeData* data)
{
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    if (urls.isEmpty() || !urls.front().isLocalFile())
        return false;
    GetMainApp().OpenDocumentFile(urls.front().toLocalFile().toStdString().c_str());
    return true;
}

void CMainFrame::dropEvent(QDropEvent* e)
{
    if (OpenDroppedFiles(e->mimeData()))
        e->acceptProposedAction();
}
