// The window side of the month calendar and the date/time gadgets: the drop-down calendar as a
// popup window, the calendar as a child window, and the gadgets' repeat timers on toolkit timers.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "grid/controls/widgets/gx_calendar.h"

class CGXBDateTimeCtrl;

// A calendar in a window: paints the calendar and gives it the mouse and the keys.
class CGXCalendarWnd : public QWidget {
public:
    CGXCalendarWnd(CGXBCalendar* calendar, QWidget* parent, Qt::WindowFlags flags = {});
    // The calendar no longer reaches the window.
    ~CGXCalendarWnd() override;
    CGXBCalendar& Calendar() { return *m_calendar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Runs after every mouse button and key the calendar took: a commit or cancel hides the window.
    virtual void AfterInput();
    // Where the calendar's client area starts: inside the window's frame.
    QPoint ClientOrigin() const { return QPoint(m_calendar->GetFrameWidth(), m_calendar->GetFrameWidth()); }

    CGXBCalendar* m_calendar;

private:
    // The calendar's notification window while it exists; the posted messages go there.
    QPointer<QObject> m_notify;
    bool m_ownPost = false;
};

// The date/time field row as a child window of its own (for dialogs): it paints the row, takes the
// keys, characters and mouse, drops the calendar down from its button, F4 or Alt+Down, and calls
// onChanged after every change the user makes.
class CGXDateTimeWnd : public QWidget {
public:
    // The extended style of a sunken two-pixel edge around the fields.
    static constexpr unsigned kClientEdge = 0x200;
    // style: CGXBDateTimeCtrl::kButtonStyle and/or kSpinStyle; exStyle: kClientEdge or 0. Under the
    // old shell (the library's new-shell flag clear) the window draws that edge itself in the old
    // look: a shadow/highlight frame with a window-frame/button-face frame inside it.
    CGXDateTimeWnd(unsigned style, QWidget* parent, unsigned exStyle = 0);
    CGXBDateTimeCtrl& Row() { return *m_row; }
    unsigned GetExStyle() const { return m_exStyle; }
    // The fields' area inside the edge (window coordinates).
    QRect ClientRect() const;
    QSize sizeHint() const override;
    // Resizes the window to its content (the size hint); nothing without gadgets.
    void SizeToContent();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Layout();
    // The width of the edge on each side.
    int EdgeWidth() const { return (m_exStyle & kClientEdge) ? 2 : 0; }
    // A point of the window in the fields' coordinates.
    QPoint ToClient(const QPoint& p) const { return p - ClientRect().topLeft(); }
    void DrawEdge(QPainter& painter);
    std::unique_ptr<CGXBDateTimeCtrl> m_row;
    unsigned m_exStyle = 0;
};

// Registers the popup and row window makers and the timer host (once).
void GXInstallDateTimeWindows();
