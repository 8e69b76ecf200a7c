// Windows on Qt: a widget base that turns Qt's events into the handlers the program's windows have
// (paint, size, move, mouse with key flags, keys as virtual-key codes, characters, focus, capture,
// timers by id, cursors) and carries messages by number, sent at once or posted for later.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QTimerEvent>
#include <QWidget>
#include <map>

#include "platform/messages.h"

namespace platform {

// Key and mouse translation shared by every window.
unsigned VirtualKeyFromQt(const QKeyEvent& event);
unsigned KeyFlagsFromQt(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
Qt::CursorShape CursorShapeFromId(int idc);
// The event type that carries posted messages.
QEvent::Type PostedMessageEventType();

class PostedMessageEvent : public QEvent {
public:
    PostedMessageEvent(unsigned msg, WPARAM wp, LPARAM lp)
        : QEvent(PostedMessageEventType()), m_msg(msg), m_wParam(wp), m_lParam(lp)
    {
    }
    unsigned m_msg;
    WPARAM m_wParam;
    LPARAM m_lParam;
};

// The handlers, independent of the widget class underneath.
class MessageHandlers {
public:
    virtual ~MessageHandlers() = default;

    // Every message by number reaches this; the default hands WM_COMMAND to OnCommand, WM_TIMER to
    // OnTimer and the rest to OnMessage.
    virtual LRESULT WindowProc(unsigned msg, WPARAM wp, LPARAM lp);
    virtual bool OnCommand(WPARAM wp, LPARAM lp) { return false; }
    virtual LRESULT OnMessage(unsigned msg, WPARAM wp, LPARAM lp) { return 0; }

    virtual int OnCreate() { return 0; }
    virtual void OnDestroy() {}
    virtual void OnSize(unsigned type, int cx, int cy) {}
    virtual void OnMove(int x, int y) {}
    virtual void OnLButtonDown(unsigned flags, QPoint point) {}
    virtual void OnLButtonUp(unsigned flags, QPoint point) {}
    virtual void OnLButtonDblClk(unsigned flags, QPoint point) {}
    virtual void OnRButtonDown(unsigned flags, QPoint point) {}
    virtual void OnRButtonUp(unsigned flags, QPoint point) {}
    virtual void OnMButtonDown(unsigned flags, QPoint point) {}
    virtual void OnMouseMove(unsigned flags, QPoint point) {}
    // Answers whether the key was used; otherwise Qt's own handling runs.
    virtual bool OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) { return false; }
    virtual bool OnKeyUp(unsigned vk, unsigned repeat, unsigned flags) { return false; }
    virtual bool OnChar(unsigned ch, unsigned repeat, unsigned flags) { return false; }
    virtual void OnSetFocus() {}
    virtual void OnKillFocus() {}
    virtual void OnTimer(unsigned id) {}
    // The mouse capture was taken away (a modal window opened) before the button came up.
    virtual void OnCaptureChanged() {}
};

// The one window that holds the mouse capture. A modal window that opens takes the mouse from it:
// the release that would have ended the capture goes to the modal window, so the capture ends there
// and its holder hears it through OnCaptureChanged.
class MouseCapture : public QObject {
public:
    static void Take(QWidget* widget, MessageHandlers* handlers)
    {
        static MouseCapture watch;
        if (s_widget && s_widget != widget)
            s_widget->releaseMouse();
        s_widget = widget;
        s_handlers = handlers;
        if (!s_watching && QCoreApplication::instance()) {
            QCoreApplication::instance()->installEventFilter(&watch);
            s_watching = true;
        }
        widget->grabMouse();
    }
    static void Release(QWidget* widget)
    {
        if (s_widget != widget)
            return;
        s_widget = nullptr;
        s_handlers = nullptr;
        widget->releaseMouse();
    }
    static QWidget* Holder() { return s_widget; }

protected:
    bool eventFilter(QObject* object, QEvent* e) override
    {
        if (e->type() == QEvent::Show && s_widget && object->isWidgetType()) {
            auto* shown = static_cast<QWidget*>(object);
            if (shown->isWindow() && shown->isModal() && shown != s_widget->window()) {
                MessageHandlers* handlers = s_handlers;
                Release(s_widget);
                handlers->OnCaptureChanged();
            }
        }
        return false;
    }

private:
    static inline QWidget* s_widget = nullptr;
    static inline MessageHandlers* s_handlers = nullptr;
    static inline bool s_watching = false;
};

// A Qt widget class with the handlers above. Base is QWidget or one of its subclasses.
template <class Base> class WindowOf : public Base, public MessageHandlers {
public:
    explicit WindowOf(QWidget* parent = nullptr) : Base(parent) {}
    ~WindowOf() override { ReleaseCapture(); }

    LRESULT SendMessage(unsigned msg, WPARAM wp = 0, LPARAM lp = 0) { return this->WindowProc(msg, wp, lp); }
    // WM_CLOSE closes the window (its close handling may refuse); the rest as MessageHandlers says.
    LRESULT WindowProc(unsigned msg, WPARAM wp, LPARAM lp) override
    {
        if (msg == WM_CLOSE) {
            this->close();
            return 0;
        }
        return MessageHandlers::WindowProc(msg, wp, lp);
    }
    void PostMessage(unsigned msg, WPARAM wp = 0, LPARAM lp = 0)
    {
        QCoreApplication::postEvent(this, new PostedMessageEvent(msg, wp, lp));
    }

    // Timers by the caller's id; a second SetTimer with the same id restarts it.
    void SetTimer(unsigned id, int milliseconds)
    {
        KillTimer(id);
        int qtId = this->startTimer(milliseconds);
        if (qtId)
            m_timers[qtId] = id;
    }
    void KillTimer(unsigned id)
    {
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second == id) {
                this->killTimer(it->first);
                m_timers.erase(it);
                return;
            }
    }
    bool HasTimer(unsigned id) const
    {
        for (const auto& [qtId, own] : m_timers)
            if (own == id)
                return true;
        return false;
    }

    void SetCapture() { MouseCapture::Take(this, this); }
    void ReleaseCapture() { MouseCapture::Release(this); }
    static QWidget* GetCapture() { return MouseCapture::Holder(); }
    void SetCursorShape(int idc) { this->setCursor(CursorShapeFromId(idc)); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == PostedMessageEventType()) {
            auto* posted = static_cast<PostedMessageEvent*>(e);
            this->WindowProc(posted->m_msg, posted->m_wParam, posted->m_lParam);
            return true;
        }
        return Base::event(e);
    }
    void timerEvent(QTimerEvent* e) override
    {
        auto it = m_timers.find(e->timerId());
        if (it != m_timers.end())
            this->WindowProc(WM_TIMER, it->second, 0);
        else
            Base::timerEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        Base::resizeEvent(e);
        unsigned type = this->isMaximized()   ? SIZE_MAXIMIZED
                        : this->isMinimized() ? SIZE_MINIMIZED
                                              : SIZE_RESTORED;
        OnSize(type, this->width(), this->height());
    }
    void moveEvent(QMoveEvent* e) override
    {
        Base::moveEvent(e);
        OnMove(this->x(), this->y());
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // The base's double-click handling hands the double click on as a press: the button went
        // down once, and the double click stands for that press.
        if (m_inDoubleClick) {
            Base::mousePressEvent(e);
            return;
        }
        unsigned flags = KeyFlagsFromQt(e->buttons(), e->modifiers());
        QPoint p = e->position().toPoint();
        switch (e->button()) {
        case Qt::LeftButton:
            OnLButtonDown(flags, p);
            break;
        case Qt::RightButton:
            OnRButtonDown(flags, p);
            break;
        case Qt::MiddleButton:
            OnMButtonDown(flags, p);
            break;
        default:
            break;
        }
        Base::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        unsigned flags = KeyFlagsFromQt(e->buttons(), e->modifiers());
        QPoint p = e->position().toPoint();
        if (e->button() == Qt::LeftButton)
            OnLButtonUp(flags, p);
        else if (e->button() == Qt::RightButton)
            OnRButtonUp(flags, p);
        Base::mouseReleaseEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            OnLButtonDblClk(KeyFlagsFromQt(e->buttons(), e->modifiers()), e->position().toPoint());
        m_inDoubleClick = true;
        Base::mouseDoubleClickEvent(e);
        m_inDoubleClick = false;
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        OnMouseMove(KeyFlagsFromQt(e->buttons(), e->modifiers()), e->position().toPoint());
        Base::mouseMoveEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        unsigned repeat = e->isAutoRepeat() ? 1 : 0;
        bool used = false;
        if (unsigned vk = VirtualKeyFromQt(*e))
            used = OnKeyDown(vk, 1, repeat ? 0x4000 : 0);
        if (!used && !e->text().isEmpty() && e->text().at(0).unicode() >= 0x20)
            used = OnChar(e->text().at(0).unicode(), 1, 0);
        if (!used)
            Base::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        unsigned vk = VirtualKeyFromQt(*e);
        if (!vk || !OnKeyUp(vk, 1, 0xC000))
            Base::keyReleaseEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        Base::focusInEvent(e);
        OnSetFocus();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        Base::focusOutEvent(e);
        OnKillFocus();
    }

private:
    std::map<int, unsigned> m_timers; // Qt's timer id -> our id
    bool m_inDoubleClick = false;
};

using Window = WindowOf<QWidget>;

} // namespace platform
