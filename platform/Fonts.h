#pragma once

namespace platform {

// Maps the faces the windows are designed with to free ones that ship with the program or the
// system: "Comic Sans MS" to Comic Neue, "MS Sans Serif" and "System" to DejaVu Sans.
void installDesignFonts();

} // namespace platform
