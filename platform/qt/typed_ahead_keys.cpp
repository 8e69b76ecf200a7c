#include "platform/qt/typed_ahead_keys.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QPointer>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

// Qt keeps the input it took from the window system in a queue of its own until the event loop
// sends it; only its private interface can take events out of it.
#include <qpa/qwindowsysteminterface_p.h>

namespace platform {
namespace {

// On X11 keys typed before now may still be in the X connection or in the toolkit's reader, where
// nothing takes them out without running the other input with them. The fence sends the program
// a message of its own through the X server, which queues it after every key typed so far; keys
// that arrive before the message are dropped as they come, later keys pass.
class X11KeyFence : public QAbstractNativeEventFilter {
public:
    explicit X11KeyFence(xcb_connection_t* connection) : m_connection(connection)
    {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        // An input-only window that is never shown receives the message; it lives as long as the
        // connection, so a message sent to it always comes back.
        m_window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        static const char name[] = "_PHONARA_KEYS_TYPED_AHEAD";
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, sizeof name - 1, name);
        if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr)) {
            m_atom = reply->atom;
            std::free(reply);
        }
    }

    bool Usable() const { return m_atom != XCB_ATOM_NONE; }

    void Raise()
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_window;
        message.type = m_atom;
        message.data.data32[0] = ++m_raised;
        xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (m_passed == m_raised || type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7F) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            return true;
        case XCB_CLIENT_MESSAGE: {
            const auto* client = static_cast<const xcb_client_message_event_t*>(message);
            if (client->window != m_window || client->type != m_atom)
                return false;
            m_passed = client->data.data32[0];
            return true;
        }
        default:
            return false;
        }
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
    xcb_atom_t m_atom = XCB_ATOM_NONE;
    std::uint32_t m_raised = 0, m_passed = 0;
};

void FenceX11Keys()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // One fence for the application's connection, made at the first discard; a later application
    // (tests make several) gets its own.
    static X11KeyFence* fence = nullptr;
    static QPointer<QCoreApplication> owner;
    if (!fence || owner != QCoreApplication::instance()) {
        fence = new X11KeyFence(connection);
        owner = QCoreApplication::instance();
        if (fence->Usable())
            QCoreApplication::instance()->installNativeEventFilter(fence);
    }
    if (fence->Usable())
        fence->Raise();
}

} // namespace

void DiscardTypedAheadKeys()
{
    using Queue = QWindowSystemInterfacePrivate;
    while (Queue::WindowSystemEvent* key = Queue::peekWindowSystemEvent(Queue::Key))
        Queue::removeWindowSystemEvent(key);
    FenceX11Keys();
}

} // namespace platform
