#pragma once
#include "platform/formats/PixelLayout.h"

#include <xcb/xcb.h>

namespace platform {

// How the server on c stores the screen's pixels, with the image format captures come in; with
// withColourTable, a palette display's colour map too (a round trip).
PixelLayout serverPixelLayout(xcb_connection_t* c, bool withColourTable);

} // namespace platform
