#pragma once
#include <QImage>

class QWindow;

// Memory that captures are grabbed into, kept between copies. Making and first touching the
// memory of a large capture costs more than the grab itself, so the program keeps at most one
// spare block beside the ones live images hold (the clipboard's), and drops it a while after the
// last capture.
namespace platform {

// What the program holds for captures right now.
struct CaptureMemoryUse {
    int spare = 0; // blocks kept for the next capture
    int inUse = 0; // blocks that live images (the clipboard's, say) still hold
    int attached = 0; // blocks the X server has attached
};
CaptureMemoryUse captureMemoryUse();

// How long a spare block outlives the last capture; a minute unless changed.
void setSpareCaptureLifetime(int ms);

// Drops every spare block now.
void dropSpareCaptureMemory();

// Once window is first on the screen and the program idle, makes the memory a capture of the
// whole screen needs ready (made, attached and touched), so that the first copy costs what a
// later one does.
void prepareCaptureMemoryWhenShown(QWindow* window);

// Does that preparation now.
void prepareCaptureMemory();

} // namespace platform
