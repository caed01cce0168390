#pragma once

namespace platform {

// Whether the window system the program runs on can be reached: an X server (directly or
// through Xwayland) that accepts a connection. Asked before the toolkit starts, which would
// otherwise abort without a display.
bool displayReachable();

} // namespace platform
