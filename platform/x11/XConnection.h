#pragma once
#include <xcb/xcb.h>

namespace platform {

// The X connection the toolkit talks over; null without one (no application yet, or another
// window system).
xcb_connection_t* xConnection();

} // namespace platform
