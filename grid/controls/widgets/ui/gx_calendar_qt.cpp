#include "grid/controls/widgets/ui/gx_calendar_qt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <map>
#include <memory>

#include "grid/controls/widgets/gx_datetime_ctrl.h"
#include "platform/messages.h"
#include "platform/qt/painter_context.h"

namespace {

unsigned VirtualKey(int key)
{
    switch (key) {
    case Qt::Key_Escape: return platform::VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return platform::VK_RETURN;
    case Qt::Key_Space: return platform::VK_SPACE;
    case Qt::Key_Home: return platform::VK_HOME;
    case Qt::Key_End: return platform::VK_END;
    case Qt::Key_Left: return platform::VK_LEFT;
    case Qt::Key_Right: return platform::VK_RIGHT;
    case Qt::Key_Up: return platform::VK_UP;
    case Qt::Key_Down: return platform::VK_DOWN;
    case Qt::Key_PageUp: return platform::VK_PRIOR;
    case Qt::Key_PageDown: return platform::VK_NEXT;
    default: return 0;
    }
}

// The calendar exists before the window that draws it is made.
struct PopupCalendarHolder {
    CGXBPopupCalendar m_popup;
};

// The drop-down form: a popup window that owns its calendar and reports to the field row.
class PopupCalendarWnd : private PopupCalendarHolder, public CGXCalendarWnd {
public:
    using PopupCalendarHolder::m_popup;
    PopupCalendarWnd(CGXBDateTimeCtrl& row, QWidget* parent)
        : CGXCalendarWnd(&m_popup, parent, Qt::Popup), m_row(&row)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        m_popup.post = [this](unsigned message, unsigned, std::intptr_t) {
            if (message != kGXCalCommit && message != kGXCalCancel)
                return;
            const bool commit = message == kGXCalCommit;
            QPointer<PopupCalendarWnd> self(this);
            QTimer::singleShot(0, [self, commit] {
                if (self)
                    self->Finish(commit);
            });
        };
        m_popup.beep = [] { QApplication::beep(); };
    }
    void Finish(bool commit)
    {
        if (m_done)
            return;
        m_done = true;
        if (commit && m_popup.GetSelectedPanel())
            m_row->OnCalendarPicked(m_popup.GetSelectedDate());
        else
            m_row->OnCalendarCancelled();
        close();
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        CGXCalendarWnd::hideEvent(event);
        if (!m_done) {
            m_popup.OnDeactivate();
            Finish(m_popup.GetAutoCommit() && m_popup.GetSelectedPanel());
        }
    }

private:
    CGXBDateTimeCtrl* m_row;
    bool m_done = false;
};

bool OpenPopup(CGXBDateTimeCtrl& row, const void* window, const platform::Rect& anchor)
{
    auto* parent = const_cast<QWidget*>(static_cast<const QWidget*>(window));
    if (!parent)
        return false;
    auto* wnd = new PopupCalendarWnd(row, parent);
    CGXBPopupCalendar& cal = wnd->m_popup;
    cal.SetAutoCommit(2);
    cal.SetCalendarStyle(cal.GetCalendarStyle() | 0x1000200);
    cal.SetOtherMonthStyle(cal.GetOtherMonthStyle() | 0x102);
    cal.SetDate(row.GetDateTime(), false);
    const QPoint topLeft = parent->mapToGlobal(QPoint(anchor.left, anchor.top));
    const platform::Rect screenAnchor{topLeft.x(), topLeft.y(), topLeft.x() + anchor.Width(),
                                      topLeft.y() + anchor.Height()};
    QFontMetrics fm(wnd->font());
    const platform::Size size{std::max(7 * fm.horizontalAdvance("888") + 8, fm.horizontalAdvance("September 2000") * 2),
                              fm.height() * 11};
    QScreen* screen = parent->screen();
    const QRect avail = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const platform::Rect r =
        CGXBPopupCalendar::PlacePopup(screenAnchor, size, {avail.right() + 1, avail.bottom() + 1}, 1);
    wnd->setGeometry(r.left, r.top, size.cx, size.cy);
    cal.Create({0, 0, size.cx, size.cy});
    cal.SelectDate(row.GetDateTime(), true);
    wnd->show();
    wnd->setFocus();
    return true;
}

class QtTimerHost : public CGXBDTTimerHost {
public:
    unsigned Start(unsigned ms) override
    {
        const unsigned id = ++m_next == 0 ? ++m_next : m_next;
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(static_cast<int>(ms));
        QObject::connect(timer.get(), &QTimer::timeout, [id] { GXGadgetTimerFired(id); });
        timer->start();
        m_timers[id] = std::move(timer);
        return id;
    }
    void Stop(unsigned id) override
    {
        auto it = m_timers.find(id);
        if (it != m_timers.end()) {
            it->second->stop();
            it->second.release()->deleteLater();
            m_timers.erase(it);
        }
    }

private:
    std::map<unsigned, std::unique_ptr<QTimer>> m_timers;
    unsigned m_next = 0;
};

} // namespace

CGXCalendarWnd::CGXCalendarWnd(CGXBCalendar* calendar, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_calendar(calendar)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    m_calendar->invalidate = [this](const platform::Rect* r) {
        if (r)
            update(QRect(r->left, r->top, r->Width(), r->Height()));
        else
            update();
    };
    if (!m_calendar->beep)
        m_calendar->beep = [] { QApplication::beep(); };
}

void CGXCalendarWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    platform::PainterContext dc(painter, platform::DeviceKind::Display);
    m_calendar->Draw(dc);
}

void CGXCalendarWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_calendar->IsCreated())
        m_calendar->MoveCalendar({0, 0, width(), height()});
}

void CGXCalendarWnd::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (!rect().contains(p)) {
        QWidget::mousePressEvent(event); // a popup closes on a press outside it
        return;
    }
    if (event->button() == Qt::LeftButton)
        m_calendar->OnLButtonDown(p.x(), p.y());
    else if (event->button() == Qt::RightButton)
        m_calendar->OnRButtonDown(p.x(), p.y());
    update();
}

void CGXCalendarWnd::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_calendar->OnMouseMove(p.x(), p.y());
}

void CGXCalendarWnd::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        m_calendar->OnLButtonUp(p.x(), p.y());
    update();
}

void CGXCalendarWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_calendar->OnLButtonDblClk(p.x(), p.y());
}

void CGXCalendarWnd::keyPressEvent(QKeyEvent* event)
{
    unsigned key = VirtualKey(event->key());
    if (event->key() >= Qt::Key_2 && event->key() <= Qt::Key_8 && (event->modifiers() & Qt::KeypadModifier))
        key = 0x60 + static_cast<unsigned>(event->key() - Qt::Key_0);
    if (!key || !m_calendar->OnKeyDown(key, (event->modifiers() & Qt::ControlModifier) != 0))
        QWidget::keyPressEvent(event);
    update();
}

void GXInstallDateTimeWindows()
{
    static QtTimerHost host;
    GXSetGadgetTimerHost(&host);
    GXSetCalendarPopupMaker(&OpenPopup);
}
