#pragma once
#include <QMargins>
#include <QPoint>
#include <QRect>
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

// On a tiling window manager (i3; sway, whose Xwayland windows it tiles alike) the window floats
// at its own size instead of filling the workspace: it is announced as a dialog, the one kind
// these managers float that the user can still resize (equal minimum and maximum sizes would
// float it too, fixed). Managers apply this when they take a window on, at every mapping: call it
// before each showing, after any change of the window's flags (Qt then writes the window's kind
// anew). Elsewhere the window keeps its kind: stacking managers give dialogs fewer buttons.
void floatOnTilingManager(QWindow* window);

// Where a shown window's frame stands, kept so that the window comes back there after it is
// hidden and shown again. A window manager may place a window shown again by the client position
// it announces as if that were its frame's, or lose the position while the window is away (mutter
// put it a title bar higher each time); the frame's own position, given as such, is understood
// the same everywhere.
class KeptPlace {
public:
    explicit KeptPlace(QWidget* window);
    // Call while the window is hidden, right before it is shown again.
    void restore() const;

private:
    QWidget* window_;
    std::optional<QPoint> frame_; // logical pixels; none without a window manager's frame
    QRect client_; // logical pixels
};

} // namespace platform
