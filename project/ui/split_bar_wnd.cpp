#include "project/ui/split_bar_wnd.h"

#include <QKeyEvent>
#include <QPainter>
#include <QRubberBand>
#include <algorithm>

#include "project/ui/tree_ctrl_bar.h"

CSplitBarWnd::CSplitBarWnd() : platform::Window(nullptr)
{
    setAttribute(Qt::WA_StyledBackground, true);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // Two vertical bars with arrows to the left and the right.
    setCursor(Qt::SplitHCursor);
}

CSplitBarWnd::~CSplitBarWnd()
{
    if (m_tracking)
        EndTracking(false);
    delete m_tracker;
}

bool CSplitBarWnd::Create(QWidget* parent, unsigned id)
{
    if (!parent)
        return false;
    setParent(parent);
    m_nID = id;
    setObjectName("SplitBarWnd");
    setWindowTitle("SplitBarWnd");
    setGeometry(0, 0, 0, 0);
    show();
    return true;
}

QWidget* CSplitBarWnd::Area() const
{
    QWidget* bar = parentWidget();
    return bar && bar->parentWidget() ? bar->parentWidget() : bar;
}

CTreeCtrlBar* CSplitBarWnd::Bar() const
{
    return dynamic_cast<CTreeCtrlBar*>(parentWidget());
}

QWidget* CSplitBarWnd::GetTracker() const
{
    return m_tracker;
}

void CSplitBarWnd::OnLButtonDown(unsigned, QPoint point)
{
    QWidget* area = Area();
    if (m_tracking || !area)
        return;
    m_pressX = point.x();
    m_startLeft = mapTo(area, QPoint(0, 0)).x();
    m_offset = 0;
    if (!m_tracker)
        m_tracker = new QRubberBand(QRubberBand::Line, area);
    m_tracker->setGeometry(QRect(mapTo(area, QPoint(0, 0)), size()));
    m_tracker->show();
    m_tracker->raise();
    m_tracking = true;
    SetCapture();
    grabKeyboard();
}

void CSplitBarWnd::OnMouseMove(unsigned, QPoint point)
{
    QWidget* area = Area();
    if (!m_tracking || !area)
        return;
    // The tracker stays inside the area: its left edge at the area's left at least, its right edge
    // at the area's right at most.
    int x = mapTo(area, point).x();
    x = std::clamp(x, m_pressX, std::max(m_pressX, area->width() - width() + m_pressX));
    int left = x - m_pressX;
    int offset = left - m_startLeft;
    if (offset == m_offset)
        return;
    m_offset = offset;
    if (m_tracker)
        m_tracker->move(left, m_tracker->y());
}

void CSplitBarWnd::OnLButtonUp(unsigned, QPoint)
{
    if (m_tracking)
        EndTracking(true);
}

void CSplitBarWnd::OnRButtonDown(unsigned, QPoint)
{
    if (m_tracking)
        EndTracking(false);
}

bool CSplitBarWnd::OnKeyDown(unsigned, unsigned, unsigned)
{
    if (!m_tracking)
        return false;
    EndTracking(false);
    return true;
}

void CSplitBarWnd::keyPressEvent(QKeyEvent* e)
{
    // Every key cancels a drag, those without a key code of their own among them.
    if (m_tracking) {
        EndTracking(false);
        e->accept();
        return;
    }
    platform::Window::keyPressEvent(e);
}

bool CSplitBarWnd::event(QEvent* e)
{
    if (m_tracking) {
        switch (e->type()) {
        case QEvent::UngrabMouse:
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
            // The capture went elsewhere: the drag ends without a change.
            EndTracking(false);
            break;
        default:
            break;
        }
    }
    return platform::Window::event(e);
}

void CSplitBarWnd::EndTracking(bool apply)
{
    m_tracking = false;
    releaseKeyboard();
    ReleaseCapture();
    if (m_tracker)
        m_tracker->hide();
    int offset = m_offset;
    m_offset = 0;
    // The bar's new width is the one it shows moved by the offset: where the client area holds it
    // narrower than it asks, the drag starts from what the user sees. It stays within the client area.
    if (apply && offset != 0)
        if (CTreeCtrlBar* bar = Bar()) {
            int width = bar->width() + offset;
            if (QWidget* area = Area(); area && area != bar)
                width = std::min(width, area->width());
            bar->SetWidth(std::max(width, 0), true);
        }
}

void CSplitBarWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    const int r = width() - 1, b = height() - 1;
    // Highlight: along the second row from the right edge to the left, down the left column, along
    // the bottom row back to the right.
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r, 1, 0, 1);
    p.drawLine(0, 1, 0, b);
    p.drawLine(0, b, r, b);
    // Shadow: the second row from the bottom and the top row.
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(0, b - 1, r, b - 1);
    p.drawLine(r, 0, -1, 0);
}
