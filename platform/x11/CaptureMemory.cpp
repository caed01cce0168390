#include "platform/x11/CaptureMemory.h"
#include "platform/x11/CaptureBlocks.h"
#include "platform/x11/XConnection.h"

#include "platform/x11/WindowSystem.h"
#include "platform/x11/Xcb.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWindow>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace platform {
namespace capturememory {
namespace {

// Everything here runs on the user-interface thread, as the captures and the images' ends do.
// A whole-screen block being made ready in slices while the program is idle: each slice's pages
// first touched here, then written by the server (each process pays for its own first touch of
// a page, which on some machines costs tens of microseconds a page).
struct Preparation {
    Block* block = nullptr;
    QRect rect;
    xcb_window_t root = 0;
    size_t rowBytes = 0;
    int nextRow = 0;
};

struct Pool {
    Preparation prep;
    QPointer<QTimer> prepTimer;
    std::vector<Block*> live; // every block with memory mapped here
    std::vector<Block*> spares; // blocks no image holds, oldest first
    bool closed = false; // the X connection is going: attach nothing more
    int lifetimeMs = 60 * 1000;
    QPointer<QTimer> expiry;
};

// Never destroyed: an image may give its block back during the toolkit's own teardown, after
// static destructors would have run.
Pool& pool()
{
    static Pool* p = new Pool;
    return *p;
}

bool serverHasShm(xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    return ext && ext->present;
}

void destroy(Block* b)
{
    Pool& p = pool();
    p.live.erase(std::remove(p.live.begin(), p.live.end(), b), p.live.end());
    if (b->seg && b->conn && !xcb_connection_has_error(b->conn)) {
        xcb_shm_detach(b->conn, b->seg);
        xcb_flush(b->conn);
    }
    shmdt(b->data);
    delete b;
}

Block* stopPreparation()
{
    Pool& p = pool();
    Block* b = p.prep.block;
    p.prep = Preparation();
    if (p.prepTimer)
        p.prepTimer->stop();
    return b;
}

void dropSpares()
{
    Pool& p = pool();
    if (Block* b = stopPreparation())
        destroy(b);
    std::vector<Block*> spares;
    spares.swap(p.spares);
    for (Block* b : spares)
        destroy(b);
}

// Spares go a while after the last capture, so that an idle program holds no capture memory
// beyond the clipboard's image.
void restartExpiry()
{
    Pool& p = pool();
    if (p.closed || !QCoreApplication::instance())
        return;
    if (!p.expiry) {
        p.expiry = new QTimer(QCoreApplication::instance());
        p.expiry->setSingleShot(true);
        QObject::connect(p.expiry, &QTimer::timeout, [] { dropSpares(); });
    }
    p.expiry->start(p.lifetimeMs);
}

// Detaches everything when the application is about to quit or goes, whichever comes first,
// while the toolkit's X connection is still open.
class ReleaseAtEnd : public QObject {
public:
    using QObject::QObject;
    ~ReleaseAtEnd() override { detachAll(); }
};

void hookRelease()
{
    static bool hooked = false;
    if (hooked || !QCoreApplication::instance())
        return;
    hooked = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { detachAll(); });
    new ReleaseAtEnd(QCoreApplication::instance());
}

Block* create(xcb_connection_t* c, size_t size)
{
    hookRelease();
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    size = (std::max<size_t>(size, 1) + page - 1) / page * page;
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return nullptr;
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    auto* b = new Block;
    b->id = id;
    b->data = static_cast<uint8_t*>(addr);
    b->size = size;
    b->conn = c;
    if (c && !pool().closed && serverHasShm(c)) {
        const xcb_shm_seg_t seg = xcb_generate_id(c);
        // Not read-only: the server writes the screen's pixels into it.
        if (!reply(xcb_request_check(c, xcb_shm_attach_checked(c, seg, uint32_t(id), 0))))
            b->seg = seg;
    }
    // Marked for removal now: the segment goes with the last detach, even after a crash.
    shmctl(id, IPC_RMID, nullptr);
    pool().live.push_back(b);
    return b;
}

// A spare fits a capture of size bytes when it is large enough and not so much larger that a
// small image would keep a screenful of memory alive on the clipboard.
bool fits(const Block* b, xcb_connection_t* c, size_t size)
{
    return b->conn == c && b->size >= size && b->size <= 2 * size + (size_t(4) << 20);
}

void releaseImageBlock(void* info) { give(static_cast<Block*>(info)); }

} // namespace

Block* take(xcb_connection_t* c, size_t size, size_t wholeScreen)
{
    Pool& p = pool();
    // A capture before the preparation is over takes its block as it is.
    if (Block* b = stopPreparation()) {
        if (fits(b, c, size)) {
            restartExpiry();
            return b;
        }
        destroy(b);
    }
    auto best = p.spares.end();
    for (auto it = p.spares.begin(); it != p.spares.end(); ++it)
        if (fits(*it, c, size) && (best == p.spares.end() || (*it)->size < (*best)->size))
            best = it;
    restartExpiry();
    if (best != p.spares.end()) {
        Block* b = *best;
        p.spares.erase(best);
        return b;
    }
    // Nothing fits: the spares would only add to what this capture makes.
    dropSpares();
    return create(c, wholeScreen >= size && wholeScreen <= 2 * size ? wholeScreen : size);
}

void give(Block* b)
{
    if (!b)
        return;
    Pool& p = pool();
    // Kept only within the spare's lifetime after the last capture: an image that goes later
    // (another program took the clipboard) leaves nothing behind.
    if (p.closed || !p.expiry || !p.expiry->isActive()) {
        destroy(b);
        return;
    }
    // One spare at most: the one given back last is the likelier size of the next capture.
    p.spares.push_back(b);
    while (p.spares.size() > 1) {
        Block* old = p.spares.front();
        p.spares.erase(p.spares.begin());
        destroy(old);
    }
}

QImage wrap(Block* b, int width, int height, qsizetype bytesPerLine, QImage::Format format)
{
    QImage img(b->data, width, height, bytesPerLine, format, &releaseImageBlock, b);
    if (img.isNull())
        give(b);
    return img;
}

namespace {

// The pass in vectors of the compiler's own, 64 bytes a step; built twice, for plain x86-64
// (SSE2) and for AVX2, and the processor's best taken at run time.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void orFourthBytes(uint8_t* data, size_t lines)
{
    using Line = uint32_t __attribute__((vector_size(32)));
    const Line opaque = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u,
                         0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    auto* p = reinterpret_cast<Line*>(data);
    for (size_t i = 0; i < lines; ++i) {
        p[2 * i] |= opaque;
        p[2 * i + 1] |= opaque;
    }
}

} // namespace

void makeOpaque(Block* block, size_t bytes)
{
    // At memory speed, where a word at a time took three times the grab's own cost. Blocks are
    // page-aligned and whole pages, so the last line may run past the image but never past the
    // block.
    orFourthBytes(block->data, std::min(bytes + 63, block->size) / 64);
}

void detachAll()
{
    Pool& p = pool();
    dropSpares();
    for (Block* b : p.live) {
        if (b->seg && b->conn && !xcb_connection_has_error(b->conn)) {
            xcb_shm_detach(b->conn, b->seg);
            xcb_flush(b->conn);
        }
        b->seg = 0;
    }
    p.closed = true;
    if (p.expiry)
        p.expiry->stop();
}

} // namespace capturememory

using namespace capturememory;

CaptureMemoryUse captureMemoryUse()
{
    const Pool& p = pool();
    CaptureMemoryUse use;
    use.spare = int(p.spares.size());
    use.inUse = int(p.live.size() - p.spares.size()) - (p.prep.block ? 1 : 0);
    use.attached = int(
        std::count_if(p.live.begin(), p.live.end(), [](const Block* b) { return b->seg != 0; }));
    return use;
}

void setSpareCaptureLifetime(int ms)
{
    Pool& p = pool();
    p.lifetimeMs = std::max(0, ms);
    if (p.expiry && p.expiry->isActive())
        p.expiry->start(p.lifetimeMs);
}

void dropSpareCaptureMemory() { dropSpares(); }

namespace {

// About a millisecond or two of work on a fast machine, some tens where first touches are dear:
// the user's clicks are served between two slices.
constexpr size_t kSliceBytes = size_t(1) << 20;

void prepareSlice()
{
    Pool& p = pool();
    Preparation& s = p.prep;
    if (!s.block)
        return;
    xcb_connection_t* c = s.block->conn;
    if (p.closed || !s.block->seg || xcb_connection_has_error(c)) {
        destroy(stopPreparation());
        return;
    }
    const int rows
        = std::min(std::max(1, int(kSliceBytes / s.rowBytes)), s.rect.height() - s.nextRow);
    const size_t offset = size_t(s.nextRow) * s.rowBytes;
    const size_t end = offset + size_t(rows) * s.rowBytes;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (size_t at = offset / page * page; at < end; at += page)
        s.block->data[at] = 0;
    // The server writes the same rows of the screen into its own mapping of the block.
    const bool ok
        = reply(xcb_shm_get_image_reply(
              c,
              xcb_shm_get_image(c, s.root, int16_t(s.rect.x()), int16_t(s.rect.y() + s.nextRow),
                                uint16_t(s.rect.width()), uint16_t(rows), ~0u,
                                XCB_IMAGE_FORMAT_Z_PIXMAP, s.block->seg, uint32_t(offset)),
              nullptr))
        != nullptr;
    s.nextRow += rows;
    if (!ok) {
        destroy(stopPreparation());
    } else if (s.nextRow >= s.rect.height()) {
        Block* b = stopPreparation();
        restartExpiry();
        give(b);
    }
}

} // namespace

void prepareCaptureMemory()
{
    Pool& p = pool();
    if (p.closed || !p.spares.empty() || p.prep.block || !QCoreApplication::instance())
        return;
    xcb_connection_t* c = xConnection();
    const QRect r = c && !xcb_connection_has_error(c) ? primaryScreenRect() : QRect();
    if (r.isEmpty())
        return;
    // The server's bytes a row at this width, padding included, as a capture's block holds them.
    const xcb_window_t root = rootScreen(c)->root;
    const auto row = reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(r.x()),
                                          int16_t(r.y()), uint16_t(r.width()), 1, ~0u),
                            nullptr));
    const int rowBytes = row ? xcb_get_image_data_length(row.get()) : 0;
    if (rowBytes <= 0)
        return;
    Block* b = create(c, size_t(rowBytes) * size_t(r.height()));
    if (!b)
        return;
    if (!b->seg) { // no MIT-SHM: nothing the server could write into
        destroy(b);
        return;
    }
    p.prep = {b, r, root, size_t(rowBytes), 0};
    if (!p.prepTimer) {
        p.prepTimer = new QTimer(QCoreApplication::instance());
        p.prepTimer->setInterval(0);
        QObject::connect(p.prepTimer, &QTimer::timeout, [] { prepareSlice(); });
    }
    p.prepTimer->start();
}

namespace {

// Waits for the window's first exposure, then lets its painting finish first.
class PrepareWhenShown : public QObject {
public:
    explicit PrepareWhenShown(QWindow* window) : QObject(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, [] { prepareCaptureMemory(); });
            deleteLater();
        }
        return false;
    }
};

} // namespace

void prepareCaptureMemoryWhenShown(QWindow* window)
{
    if (!window)
        return;
    if (window->isExposed())
        QTimer::singleShot(0, [] { prepareCaptureMemory(); });
    else
        new PrepareWhenShown(window);
}

} // namespace platform
