/*
 * Fetches a window's WM_STATE property from the X server and reads its first 32-bit value to tell
 * whether a window manager still holds the window.
 */
#include "platform/x11/ManagerState.h"

#include "platform/x11/XConnection.h"
#include "platform/x11/Xcb.h"

#include <QWindow>

#include <xcb/xcb.h>

namespace platform {

bool keptByWindowManager(const QWindow* window)
{
    xcb_connection_t* c = xConnection();
    if (!c || !window)
        return false;
    const xcb_atom_t wmState = internAtom(c, "WM_STATE");
    const auto r = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), wmState, wmState, 0, 1), nullptr));
    // A missing property, another format or fewer than four bytes all count as not kept, so the
    // read below never runs past the value.
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4)
        return false;
    // WithdrawnState 0, NormalState 1, IconicState 3.
    return *static_cast<const uint32_t*>(xcb_get_property_value(r.get())) != 0;
}

} // namespace platform
