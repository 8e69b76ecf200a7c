// The scroll-bar service over a QScrollBar: the bar's actions come back as scroll codes (line, page,
// thumb tracking and position, to the ends) through a handler, as a window's scroll messages do.
#pragma once

#include <QMetaObject>
#include <functional>

#include "platform/scroll_bar.h"

class QScrollBar;

namespace platform {

class QtScrollBar : public ScrollBar {
public:
    // The bar is not owned; it must outlive this object.
    explicit QtScrollBar(QScrollBar* bar);
    ~QtScrollBar() override;
    QtScrollBar(const QtScrollBar&) = delete;
    QtScrollBar& operator=(const QtScrollBar&) = delete;

    void SetScrollInfo(int minimum, int maximum, int page, int position) override;
    int SetScrollPos(int position) override;
    int GetScrollPos() const override;
    void ShowScrollBar(bool show) override;
    void MoveWindow(const Rect& rect) override;

    // Called with (scroll code, thumb position) for every action of the user on the bar.
    std::function<void(int code, int position)> OnScroll;
    QScrollBar* GetBar() const { return m_pBar; }

private:
    QScrollBar* m_pBar;
    QMetaObject::Connection m_action, m_released;
    bool m_bInHandler = false;
    bool m_bSetting = false;
};

} // namespace platform
