// The program's main window: menu, toolbar, status bar, the project tree along the left edge and the
// MDI area of the measurement and report frames. Every command goes to the project tree first.
#pragma once

#include <string>

#include "platform/qt/mdi_frame_wnd.h"

class CTreeCtrlBar;
class QMimeData;

// Command of the tree bar's visibility.
inline constexpr unsigned ID_VIEW_PROJECT_TREE = 33009;
// Child id of the tree bar.
inline constexpr unsigned ID_TREE_BAR = 59424;

class CMainFrame : public platform::MdiFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    // Title becomes the application title, followed by " - " and the name when one is given.
    virtual void SetProjectTitle(const char* name);

    bool PreCreateWindow(CreateStruct& cs) override;
    int OnCreate() override;
    void OnDestroy() override;
    bool OnCommand(platform::WPARAM wp, platform::LPARAM lp) override;
    bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui) override;
    void OnSize(unsigned type, int cx, int cy) override;
    void OnMove(int x, int y) override;
    void OnSetPreviewMode(bool preview) override;
    void WinHelp(unsigned data, unsigned command) override;

    void OnViewProjectTree();
    CTreeCtrlBar* GetTreeBar() const { return m_pTreeBar; }
    const std::string& GetAppTitle() const { return m_strAppTitle; }
    bool IsTreeVisible() const { return m_bTreeVisible != 0; }

    // The screen's size in pixels (the display that the frame measures).
    static QSize ScreenSize();

    // The recent-file entries of the File menu ("&1 path", ...) from the application's list; the
    // first entry's item stands for the list ("Recent File", disabled) while it is empty.
    void UpdateRecentFileMenu();

    // Opens the first local file of dropped data; false when it names none.
    bool OpenDroppedFiles(const QMimeData* data);

protected:
    // A project file dropped on the window opens (the first one when several are dropped).
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    // The place the window is shown at counts as its first size and move.
    void showEvent(QShowEvent* e) override;

private:
    void RememberPlacement();
    QList<QAction*> m_recentActions; // entries 2 to 4 of the recent-file list, in the File menu

    std::string m_strAppTitle;
    std::int32_t m_bTreeVisible = 1;
    CTreeCtrlBar* m_pTreeBar = nullptr; // a child window, deleted with the frame
    bool m_destroyed = false;
};
