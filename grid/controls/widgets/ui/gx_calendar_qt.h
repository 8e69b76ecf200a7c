// The window side of the month calendar and the date/time gadgets: the drop-down calendar as a
// popup window, the calendar as a child window, and the gadgets' repeat timers on toolkit timers.
#pragma once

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
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

    CGXBCalendar* m_calendar;
};

// The date/time field row as a child window of its own (for dialogs): it paints the row, takes the
// keys, characters and mouse, drops the calendar down from its button, F4 or Alt+Down, and calls
// onChanged after every change the user makes.
class CGXDateTimeWnd : public QWidget {
public:
    // style: CGXBDateTimeCtrl::kButtonStyle and/or kSpinStyle.
    CGXDateTimeWnd(unsigned style, QWidget* parent);
    CGXBDateTimeCtrl& Row() { return *m_row; }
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

private:
    void Layout();
    std::unique_ptr<CGXBDateTimeCtrl> m_row;
};

// Registers the popup maker and the timer host (once).
void GXInstallDateTimeWindows();
