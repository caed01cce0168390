#pragma once

namespace platform {

// Maps the faces the windows are designed with to free ones: "Comic Sans MS" to Comic Neue, which
// the program carries in its resources and registers here (once), "MS Sans Serif" and "System"
// to the system's DejaVu Sans.
void installDesignFonts();

} // namespace platform
