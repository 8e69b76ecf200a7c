/*
 * Joins the LED control to a Qt widget. The widget registers itself as the control's site: the
 * control asks it for repaints and for its timer, and the widget passes painting, ticks, left
 * clicks and changes of place or size back to the control. The windowed control adds the
 * interfaces through which a container creates that widget or opens the property pages. A window
 * keeps its control alive by one reference from construction to destruction.
 */
#include "led/ui/led_window.h"

#include "platform/qt/painter_context.h"
#include "platform/qt/qt_prompts.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

using namespace platform;

CLEDWindow::CLEDWindow(CLEDCtrl* control, QWidget* parent) : QWidget(parent), ctrl_(control)
{
    ctrl_->AddRef();
    // Qt no longer clears the background, so OnDraw has to fill the whole invalid area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ctrl_->SetSite(this);
    TakeAmbientBackground();
    // Comes last, so that the control already has its site and its background colour.
    ctrl_->OnCreate();
}

void CLEDWindow::TakeAmbientBackground()
{
    const QColor c = (parentWidget() ? parentWidget()->palette() : palette()).color(QPalette::Window);
    // Red goes in the lowest byte and blue in the third: red 255, green 128, blue 0 gives
    // 0x0080FF.
    const std::uint32_t color = static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
                                static_cast<std::uint32_t>(c.blue()) << 16;
    if (color == ctrl_->BackColor())
        return;
    ctrl_->SetBackColor(color);
    update();
}

void CLEDWindow::changeEvent(QEvent* event)
{
    // A palette the container passes on, or another container.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        TakeAmbientBackground();
    QWidget::changeEvent(event);
}

CLEDWindow::~CLEDWindow()
{
    // The site is cleared before the reference is given up: the control may live on through other
    // holders and must not call a destroyed window.
    ctrl_->SetSite(nullptr);
    ctrl_->Release();
}

bool CLEDWindow::StartTimer(int periodMs)
{
    // At most one timer runs; the old one ends even when the new period is refused. A period of 3
    // runs at 10.
    StopTimer();
    // The system's timers refuse a period below zero and run a shorter one than 10 ms at 10 ms.
    if (periodMs < 0)
        return false;
    timerId_ = startTimer(std::max(periodMs, 10));
    return timerId_ != 0;
}

void CLEDWindow::StopTimer()
{
    if (timerId_ != 0)
        killTimer(timerId_);
    timerId_ = 0;
}

void CLEDWindow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect r = event->rect();
    // QRect's right and bottom are the last pixels inside, the control's rectangle ends one past
    // them: left 10 and width 20 give right() 29 and an edge of 30.
    Rect invalid{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    PainterContext dc(painter, DeviceKind::Display, &invalid);
    ctrl_->OnDraw(dc, Rect{0, 0, width(), height()}, invalid);
}

void CLEDWindow::resizeEvent(QResizeEvent*)
{
    ctrl_->OnWindowPosChanged();
}
void CLEDWindow::moveEvent(QMoveEvent*)
{
    ctrl_->OnWindowPosChanged();
}

void CLEDWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        ctrl_->OnLButtonDown(p.x(), p.y());
    }
    QWidget::mousePressEvent(event);
}

void CLEDWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId_)
        ctrl_->OnTimer();
    else
        QWidget::timerEvent(event);
}

HRESULT CLEDWindowedCtrl::QueryInterface(const Guid& iid, void** out)
{
    // The cast to the interface asked for matters, as each base may lie at its own address within
    // the object.
    if (out != nullptr && iid == IID_IComponentWindow) {
        *out = static_cast<IComponentWindow*>(this);
        AddRef();
        return S_OK;
    }
    if (out != nullptr && iid == IID_IComponentVerbs) {
        *out = static_cast<IComponentVerbs*>(this);
        AddRef();
        return S_OK;
    }
    return CLEDCtrl::QueryInterface(iid, out);
}

namespace {
// The window of the control, the owner of the windows it opens; null while it has none.
QWidget* ControlWindow(const CLEDCtrl& control)
{
    // The cast also gives null for a site that is no CLEDWindow.
    QWidget* window = dynamic_cast<CLEDWindow*>(control.Site());
    return window ? window->window() : nullptr;
}
} // namespace

void CLEDWindowedCtrl::AboutBox()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return; // a host without windows: there is nothing to show the box on
    QWidget* owner = ControlWindow(*this);
    ShowLedAboutBox(owner ? owner : platform::PromptOwner());
}

HRESULT CLEDWindowedCtrl::DoVerb(std::int32_t verb, void* parent)
{
    if (verb != OLEIVERB_PROPERTIES)
        return OLEOBJ_S_INVALIDVERB;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return E_FAIL; // a host without windows: the pages cannot be shown
    // The caller's pointer must have been made from a QWidget pointer, since nothing can check it
    // here.
    QWidget* owner = parent ? static_cast<QWidget*>(parent) : ControlWindow(*this);
    ShowLedPropertyPages(static_cast<IDispatch*>(this), owner ? owner : platform::PromptOwner());
    return S_OK;
}

void* CLEDWindowedCtrl::CreateComponentWindow(void* parent, int x, int y, int width, int height)
{
    auto* w = new CLEDWindow(this, static_cast<QWidget*>(parent));
    w->setGeometry(x, y, width, height);
    return w;
}
