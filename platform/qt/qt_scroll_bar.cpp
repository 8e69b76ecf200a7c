/*
 * Passes the user's actions on a QScrollBar to OnScroll as scroll codes, and writes ranges and
 * positions back to the bar. A step first has Qt's own move undone, so that the handler places the
 * bar through SetScrollPos. m_bSetting keeps this object's own writes from coming back as actions,
 * and m_bInHandler tells SetScrollPos that Qt is still in the middle of one.
 */
#include "platform/qt/qt_scroll_bar.h"

#include <QScrollBar>
#include <algorithm>

namespace platform {

QtScrollBar::QtScrollBar(QScrollBar* bar) : m_pBar(bar)
{
    m_action = QObject::connect(bar, &QAbstractSlider::actionTriggered, [this](int action) {
        int code = -1;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            code = SB_LINELEFT;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            code = SB_LINERIGHT;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = SB_PAGELEFT;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = SB_PAGERIGHT;
            break;
        case QAbstractSlider::SliderToMinimum:
            code = SB_LEFT;
            break;
        case QAbstractSlider::SliderToMaximum:
            code = SB_RIGHT;
            break;
        case QAbstractSlider::SliderMove:
            code = SB_THUMBTRACK;
            break;
        default:
            break;
        }
        // Positions the program sets are no actions of the user.
        if (code < 0 || !OnScroll || m_bSetting)
            return;
        // The handler decides the position: what Qt's own step made of it is taken back first.
        const int position = m_pBar->sliderPosition();
        // With the value at 40 and a page step of 10, Qt has moved the slider to 50: it returns to
        // 40, while OnScroll still gets 50. A dragged thumb stays where the mouse has it.
        if (code != SB_THUMBTRACK) {
            m_bSetting = true;
            m_pBar->setSliderPosition(m_pBar->value());
            m_bSetting = false;
        }
        m_bInHandler = true;
        OnScroll(code, position);
        m_bInHandler = false;
    });
    m_released = QObject::connect(bar, &QAbstractSlider::sliderReleased, [this] {
        if (OnScroll)
            OnScroll(SB_THUMBPOSITION, m_pBar->sliderPosition());
        if (OnScroll)
            OnScroll(SB_ENDSCROLL, 0);
    });
}

QtScrollBar::~QtScrollBar()
{
    // The bar outlives this object and both lambdas hold its pointer, so they must not stay
    // connected.
    QObject::disconnect(m_action);
    QObject::disconnect(m_released);
}

// A range of 0 to 99 with a page of 10 becomes 0 to 90 in Qt. A page that fills the range leaves
// one position and a disabled bar. The position is set last, so that the new range bounds it.
void QtScrollBar::SetScrollInfo(int minimum, int maximum, int page, int position)
{
    page = std::max(page, 0);
    // A Windows range includes the page; a Qt range is the range of the page's start.
    const int top = std::max(minimum, maximum - std::max(page - 1, 0));
    m_bSetting = true;
    m_pBar->setRange(minimum, top);
    m_bSetting = false;
    m_pBar->setPageStep(std::max(page, 1));
    m_pBar->setSingleStep(std::max(page / 10, 1));
    m_pBar->setEnabled(top > minimum);
    SetScrollPos(position);
}

int QtScrollBar::SetScrollPos(int position)
{
    const int old = m_pBar->value();
    m_bSetting = true;
    m_pBar->setSliderPosition(position);
    // During an action Qt takes the value from the slider position once the handler returns.
    if (!m_bInHandler)
        m_pBar->setValue(position);
    m_bSetting = false;
    return old;
}

int QtScrollBar::GetScrollPos() const
{
    return m_pBar->value();
}

void QtScrollBar::ShowScrollBar(bool show)
{
    m_pBar->setVisible(show);
}

void QtScrollBar::MoveWindow(const Rect& rect)
{
    m_pBar->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

} // namespace platform
