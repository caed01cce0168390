#pragma once
#include <QImage>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>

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

namespace capturememory {

// A shared-memory segment, attached to the X server while seg != 0.
struct Block {
    int id = -1;
    uint8_t* data = nullptr;
    size_t size = 0;
    xcb_connection_t* conn = nullptr;
    xcb_shm_seg_t seg = 0;
};

// A block of at least size bytes for a capture on c: a spare one when one fits, else a new one
// (attached when the server offers MIT-SHM). A new block is made wholeScreen bytes large when
// that is at most twice size, so that large framed and whole-screen captures share blocks.
// Nullptr when none can be had.
Block* take(xcb_connection_t* c, size_t size, size_t wholeScreen = 0);

// Hands a block back once its content is no longer needed.
void give(Block* block);

// An image over block's memory; when the image and all its copies are gone the block goes back
// to the pool. The block must not be given back by the caller.
QImage wrap(Block* block, int width, int height, qsizetype bytesPerLine, QImage::Format format);

// Sets the fourth byte of every 32-bit word of block's first bytes bytes to 0xFF (rounded up to
// whole 64-byte lines, which a block always holds).
void makeOpaque(Block* block, size_t bytes);

// Detaches every block from the server and stops attaching new ones (while the X connection is
// still open). Blocks that images still hold keep their local memory until the images go.
void detachAll();

} // namespace capturememory
} // namespace platform
