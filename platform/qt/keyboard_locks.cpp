#include "platform/qt/keyboard_locks.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

std::optional<LockStates> KeyboardLockStates()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    xcb_get_keyboard_control_reply_t* reply =
        xcb_get_keyboard_control_reply(connection, xcb_get_keyboard_control(connection), nullptr);
    if (!reply)
        return std::nullopt;
    // The keyboard's lights 1, 2 and 3 are Caps Lock, Num Lock and Scroll Lock (the X keyboard
    // maps name them so).
    LockStates states;
    states.caps = (reply->led_mask & 1u) != 0;
    states.num = (reply->led_mask & 2u) != 0;
    states.scroll = (reply->led_mask & 4u) != 0;
    std::free(reply);
    return states;
}

} // namespace platform
