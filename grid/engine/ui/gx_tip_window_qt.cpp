/*
 * Puts a bare Qt widget behind the tip-window interface and turns its Qt events into the
 * platform's window messages. The widget calls the owner to paint and to hear mouse and character
 * input; the wrapper owns the widget and carries position, visibility and repaint calls down to
 * it. The owner is held by plain pointer and called without a null test, so it must outlive the
 * window.
 */
#include "grid/engine/ui/gx_tip_window_qt.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QWidget>

#include "platform/messages.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/window.h"

namespace {

// Puts x in the low and y in the high 16 bits. A negative coordinate keeps its two's complement
// form, so the reader must sign-extend each half: (-1, 5) becomes 0x0005FFFF.
std::intptr_t PackPoint(QPoint p)
{
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(p.x()) & 0xFFFFu) |
                                      ((static_cast<std::uint32_t>(p.y()) & 0xFFFFu) << 16));
}

class TipWidget : public QWidget {
public:
    explicit TipWidget(CGXTipWindowOwner* owner)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
          m_owner(owner)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        // Without tracking, Qt reports moves only while a button is held, and plain hovering would
        // not reach the owner.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        platform::PainterContext dc(*this);
        m_owner->OnTipPaint(dc, GXRect{0, 0, width(), height()});
    }
    void mouseMoveEvent(QMouseEvent* e) override { Send(platform::WM_MOUSEMOVE, e); }
    void mousePressEvent(QMouseEvent* e) override
    {
        switch (e->button()) {
        case Qt::LeftButton:
            Send(platform::WM_LBUTTONDOWN, e);
            break;
        case Qt::MiddleButton:
            Send(platform::WM_MBUTTONDOWN, e);
            break;
        case Qt::RightButton:
            Send(platform::WM_RBUTTONDOWN, e);
            break;
        default:
            break;
        }
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // A key event may carry no text or several characters; each one becomes its own WM_CHAR.
        // The unsigned cast keeps codes above 127 from turning negative.
        const QByteArray text = e->text().toLatin1();
        for (const char c : text)
            m_owner->OnTipMessage(platform::WM_CHAR, static_cast<unsigned char>(c), 1);
    }

private:
    void Send(unsigned message, QMouseEvent* e)
    {
        m_owner->OnTipMessage(message, platform::KeyFlagsFromQt(e->buttons(), e->modifiers()),
                              PackPoint(e->position().toPoint()));
    }
    CGXTipWindowOwner* m_owner;
};

class TipWindow : public CGXTipWindow {
public:
    explicit TipWindow(CGXTipWindowOwner* owner) : m_widget(std::make_unique<TipWidget>(owner)) {}
    void Move(const GXRect& r) override { m_widget->setGeometry(r.left, r.top, r.Width(), r.Height()); }
    GXRect GetWindowRect() const override
    {
        const QRect g = m_widget->geometry();
        // QRect::right() is left + width - 1, so the far edges come from the size to stay
        // exclusive.
        return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
    void Show(bool show) override { m_widget->setVisible(show); }
    bool IsVisible() const override { return m_widget->isVisible(); }
    void Invalidate() override { m_widget->update(); }
    void UpdateWindow() override
    {
        if (m_widget->isVisible())
            m_widget->repaint();
    }
    QWidget* Widget() const { return m_widget.get(); }

private:
    std::unique_ptr<TipWidget> m_widget;
};

} // namespace

std::unique_ptr<CGXTipWindow> GXCreateTipWindowQt(CGXTipWindowOwner* owner)
{
    return std::make_unique<TipWindow>(owner);
}

QWidget* GXTipWidget(CGXTipWindow* window)
{
    auto* tip = dynamic_cast<TipWindow*>(window);
    return tip ? tip->Widget() : nullptr;
}
