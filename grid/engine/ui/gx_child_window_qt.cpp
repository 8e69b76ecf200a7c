/*
 * Puts a small child widget on a grid window and lets an owner object paint it.
 * GXCreateChildWindowQt returns a hidden ChildWindow, which moves, shows and repaints the widget;
 * each paint event goes to the owner's OnChildPaint. Either the wrapper or the parent widget may
 * be destroyed first, so the wrapper tests its pointer before using the widget.
 */
#include "grid/engine/ui/gx_child_window_qt.h"

#include <QPaintEvent>
#include <QPointer>
#include <QWidget>

#include "platform/qt/painter_context.h"

namespace {

class ChildWidget : public QWidget {
public:
    ChildWidget(QWidget* parent, CGXChildWindowOwner* owner) : QWidget(parent), m_owner(owner)
    {
        // Mouse events pass through to the widget below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        platform::PainterContext dc(*this);
        m_owner->OnChildPaint(dc, GXRect{0, 0, width(), height()});
    }

private:
    // Not owned; it is used without a test at each paint, so it must outlive the widget.
    CGXChildWindowOwner* m_owner;
};

class ChildWindow : public CGXChildWindow {
public:
    ChildWindow(QWidget* parent, CGXChildWindowOwner* owner, const GXRect& r)
        : m_widget(new ChildWidget(parent, owner)) // owned by its parent as well; deleted here first
    {
        m_widget->hide();
        Move(r);
    }
    // Deleting null does nothing, which covers a parent that has already deleted the widget.
    ~ChildWindow() override { delete m_widget.data(); }
    void Move(const GXRect& r) override
    {
        if (m_widget)
            m_widget->setGeometry(r.left, r.top, r.Width(), r.Height());
    }
    GXRect GetRect() const override
    {
        if (!m_widget)
            return {};
        const QRect g = m_widget->geometry();
        // Right and bottom are exclusive here, while QRect::right() is the last pixel: left 10 and
        // width 5 give 15, not 14.
        return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
    void Show(bool show) override
    {
        if (m_widget)
            m_widget->setVisible(show);
    }
    bool IsVisible() const override { return m_widget && m_widget->isVisible(); }
    void UpdateWindow() override
    {
        // repaint() paints before it returns, where update() would only queue the painting.
        if (m_widget && m_widget->isVisible())
            m_widget->repaint();
    }
    GXWindowHandle GetHandle() const override { return static_cast<const QWidget*>(m_widget.data()); }

private:
    // The parent deletes it when it goes first.
    QPointer<ChildWidget> m_widget;
};

} // namespace

std::unique_ptr<CGXChildWindow> GXCreateChildWindowQt(QWidget* parent, CGXChildWindowOwner* owner,
                                                      const GXRect& rect)
{
    return std::make_unique<ChildWindow>(parent, owner, rect);
}
