#pragma once

// The kind of desktop session the program was started in.
namespace platform {

// Call once, before the application object is made. On a Wayland session the program runs
// through Xwayland (Qt's xcb platform): it needs global window positions and a shaped window,
// which Qt's Wayland platform does not give. A platform the user chose in QT_QPA_PLATFORM is
// left alone.
void chooseWindowSystem();

// True when a Wayland compositor was running the session when the program started
// (WAYLAND_DISPLAY set): there the screen is read through the desktop portal, since an X grab
// through Xwayland cannot see Wayland windows.
bool waylandSession();

} // namespace platform
