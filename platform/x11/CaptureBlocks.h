#pragma once
#include <QImage>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>

// The blocks of shared memory captures are grabbed into (platform/x11/CaptureMemory.h keeps
// them between captures).
namespace platform {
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
