// The strip along the left edge of the main window that holds the project tree at its own width
// (225 pixels at first), with the split bar along its right edge that drags it wider or narrower.
#pragma once

#include <QPointer>
#include <algorithm>

#include "platform/qt/window.h"

class CSplitBarWnd;

class CTreeCtrlBar : public platform::Window {
public:
    static constexpr int kDefaultWidth = 225;
    // Child id of the split bar.
    static constexpr unsigned kSplitBarId = 100;

    CTreeCtrlBar();
    ~CTreeCtrlBar() override;

    // Creates the bar as a visible child of the frame with the window name "TreeCtrlBar", and its
    // split bar as child 100; false without a parent.
    bool Create(QWidget* parentFrame, unsigned id);
    // Keeps the tree control and places it 4 pixels inside the bar (12 narrower, 8 lower than the
    // client area, so that 4 pixels lie between the tree and the split bar). Not owned.
    void SetTreeCtrl(QWidget* tree);
    void ClearTreeCtrl() { m_tree = nullptr; }
    QWidget* GetTreeCtrl() const { return m_tree; }
    CSplitBarWnd* GetSplitBar() const { return m_pSplitBar; }
    // Stores the width; with relayout and the window existing, the main window lays out again.
    void SetWidth(int width, bool relayout);
    int GetWidth() const { return m_nWidth; }

    unsigned m_nID = 0;

protected:
    void OnSize(unsigned type, int cx, int cy) override;
    void paintEvent(QPaintEvent* e) override;
    QSize sizeHint() const override { return QSize(std::max(0, m_nWidth), 100); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

private:
    void PlaceChildren(int cx, int cy);

    int m_nWidth = kDefaultWidth;
    bool m_created = false;
    QPointer<QWidget> m_tree;
    CSplitBarWnd* m_pSplitBar = nullptr; // a child window, deleted with the bar
};
