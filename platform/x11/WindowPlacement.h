#pragma once
#include <QMargins>
#include <QSize>
#include <optional>

class QWidget;
class QWindow;

namespace platform {

// The window manager's frame round a top-level window, in device pixels, as the manager
// announces it (_NET_FRAME_EXTENTS). Nothing before the manager has framed the window, and
// nothing at all without a window manager.
std::optional<QMargins> frameExtents(const QWindow* window);

// Where a window's outer frame goes on the primary screen: centred horizontally, and with the
// free height shared out so that 1/aboveShare of it lies above the frame (2: centred).
struct ScreenPlacement {
    int aboveShare = 2;
    // When valid, the outer size the frame must have: the client area is sized to fit it.
    QSize outerSize;
};

// Places the window now as if its frame were the one known at this moment (none before the
// window manager frames it), and again whenever the window manager announces the frame it has
// put round it, until the window is first hidden. Without a window manager the first placement
// stands. Call it before the window is shown (or right after).
void placeOnPrimaryScreen(QWidget* window, ScreenPlacement placement);

} // namespace platform
