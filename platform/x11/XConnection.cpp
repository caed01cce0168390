/*
 * Looks up the X connection behind the running Qt application and uses it to wait until the X
 * server has caught up.
 */
#include "platform/x11/XConnection.h"

#include "platform/x11/WindowSystem.h"
#include "platform/x11/Xcb.h"

#include <QGuiApplication>

namespace platform {

xcb_connection_t* xConnection()
{
    // Null when no application exists yet or the platform offers no X11 interface.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void syncWithServer()
{
    if (xcb_connection_t* c = xConnection())
        roundTrip(c);
}

} // namespace platform
