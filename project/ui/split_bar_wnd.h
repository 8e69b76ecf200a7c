// The narrow bar along the right edge of the tree bar: dragging it with the left button moves a
// tracker over the main window, and releasing makes the tree bar wider or narrower by as much.
// A key or the right button during the drag cancels it.
#pragma once

#include <QPointer>

#include "platform/qt/window.h"

class CTreeCtrlBar;
class QRubberBand;

class CSplitBarWnd : public platform::Window {
public:
    // The bar's width in pixels.
    static constexpr int kWidth = 4;

    CSplitBarWnd();
    ~CSplitBarWnd() override;

    // Creates the bar as a visible child with the window name "SplitBarWnd"; false without a parent.
    bool Create(QWidget* parent, unsigned id);

    unsigned m_nID = 0;

    // While a drag runs: the tracker's offset from where it began; the tracker (for tests).
    bool IsTracking() const { return m_tracking; }
    int GetTrackOffset() const { return m_offset; }
    QWidget* GetTracker() const;

    void OnLButtonDown(unsigned flags, QPoint point) override;
    void OnLButtonUp(unsigned flags, QPoint point) override;
    void OnRButtonDown(unsigned flags, QPoint point) override;
    void OnMouseMove(unsigned flags, QPoint point) override;
    bool OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    // The window the tracker moves over: the tree bar's parent (the main window's client area).
    QWidget* Area() const;
    CTreeCtrlBar* Bar() const;
    void EndTracking(bool apply);

    bool m_tracking = false;
    int m_pressX = 0;    // where the button went down, within the split bar
    int m_startLeft = 0; // the tracker's left edge at the start, in the area's coordinates
    int m_offset = 0;
    QPointer<QRubberBand> m_tracker;
};
