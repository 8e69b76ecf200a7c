// The strip along the left edge of the main window that holds the project tree, at its own width,
// with a sizing child at its right edge.
#pragma once

#include <QPointer>

#include "platform/qt/window.h"

class CTreeCtrlBar : public platform::Window {
public:
    CTreeCtrlBar();

    // Creates the bar as a visible child of the frame with the window name "TreeCtrlBar".
    bool Create(QWidget* parentFrame, unsigned id);
    // Places the tree window 4 pixels inside the bar (12 narrower, 8 lower than the client area).
    void SetTreeWindow(QWidget* tree);
    QWidget* GetTreeWindow() const { return m_tree; }
    // Stores the width; with recalc and the window existing, the main frame lays out again.
    void SetWidth(int width, bool recalc);
    int GetWidth() const { return m_nWidth; }

    unsigned m_nID = 0;

protected:
    void OnSize(unsigned type, int cx, int cy) override;
    void paintEvent(QPaintEvent* e) override;
    QSize sizeHint() const override { return QSize(m_nWidth, 100); }

private:
    class Sizer;
    int m_nWidth = 225;
    bool m_created = false;
    QPointer<QWidget> m_tree;
    Sizer* m_sizer = nullptr;
};
