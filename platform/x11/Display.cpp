#include "platform/x11/Display.h"

#include <xcb/xcb.h>

namespace platform {

bool displayReachable()
{
    // The same default display the toolkit connects to next.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

} // namespace platform
