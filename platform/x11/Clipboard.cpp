#include "platform/x11/Clipboard.h"
#include "platform/x11/XConnection.h"

#include "platform/system/Failure.h"
#include "platform/x11/ClipboardHandover.h"
#include "platform/x11/Xcb.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {

void placeImageOnClipboard(const QImage& image) { QGuiApplication::clipboard()->setImage(image); }

bool clipboardOffersImage()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

QImage clipboardImage()
{
    QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull())
        throw Failure("Unsupported clipboard format");
    return image;
}

} // namespace platform

// --- Keeping the capture after the program ends ---------------------------------------------

namespace platform {
namespace {

xcb_window_t clipboardOwner(xcb_connection_t* c)
{
    const xcb_atom_t atom = internAtom(c, "CLIPBOARD");
    if (atom == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    const auto owner
        = reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr));
    return owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
}

QString keeperPath()
{
    const QString beside
        = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(keeperName);
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef VISTRALL_KEEPER_FROM_BIN
    const QString relative = QCoreApplication::applicationDirPath()
        + QStringLiteral("/" VISTRALL_KEEPER_FROM_BIN "/") + QLatin1String(keeperName);
    if (QFileInfo(relative).isExecutable())
        return relative;
#endif
#ifdef VISTRALL_LIBEXEC_DIR
    const QString installed = QStringLiteral(VISTRALL_LIBEXEC_DIR "/") + QLatin1String(keeperName);
    if (QFileInfo(installed).isExecutable())
        return installed;
#endif
    return {};
}

bool writeAll(int fd, const void* data, size_t size)
{
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// The image in an anonymous in-memory file: written once, read by the keeper at its own pace,
// so the program never waits on a pipe for the keeper to drain it.
int imageFile(const QImage& image, xcb_window_t owner)
{
    const int fd = memfd_create("vistrall-capture", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    HandoverHeader h{};
    memcpy(h.magic, handoverMagic, sizeof h.magic);
    h.owner = owner;
    h.width = image.width();
    h.height = image.height();
    h.bytesPerLine = qint32(image.bytesPerLine());
    h.format = image.format();
    const QList<QRgb> colours = image.colorTable();
    h.colourCount = qint32(colours.size());
    h.dotsPerMeterX = image.dotsPerMeterX();
    h.dotsPerMeterY = image.dotsPerMeterY();
    bool ok = writeAll(fd, &h, sizeof h)
        && writeAll(fd, colours.constData(), colours.size() * sizeof(QRgb))
        && writeAll(fd, image.constBits(), size_t(image.sizeInBytes()));
    if (!ok || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Starts the keeper in a session of its own, in "/", with nothing of ours open but the image
// and the answer pipe (placed on its standard input and output).
bool startKeeper(const QByteArray& path, int input, int output)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char* const argv[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t pid = 0;
    const bool started
        = posix_spawn(&pid, path.constData(), &actions, &attributes, argv, environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

// A descriptor above the standard three, so that placing it on 0 or 1 in the child is safe.
int aboveStandard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

} // namespace

void keepClipboardAfterExit()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->ownsClipboard())
        return;
    xcb_connection_t* c = xConnection();
    const QImage image = clipboard->image();
    const QString path = keeperPath();
    if (!c || image.isNull() || path.isEmpty())
        return;
    const xcb_window_t owner = clipboardOwner(c);
    if (owner == XCB_WINDOW_NONE)
        return;

    const int input = aboveStandard(imageFile(image, owner));
    int ready[2];
    if (input < 0 || pipe2(ready, O_CLOEXEC) != 0) {
        if (input >= 0)
            close(input);
        return;
    }
    ready[1] = aboveStandard(ready[1]);
    const bool started = ready[1] >= 0 && startKeeper(QFile::encodeName(path), input, ready[1]);
    close(input);
    if (ready[1] >= 0)
        close(ready[1]);

    // The windows are gone already; wait until the keeper owns the clipboard, so that no
    // moment passes with nobody serving it. A keeper that ends closes the pipe and ends the wait
    // at once; a slow one (a machine swapping, a cold disk) is given time, since the copy is
    // lost if the program ends first: it takes over only from the program's own window.
    xcb_flush(c);
    if (started) {
        constexpr int KeeperStartMs = 30000;
        QElapsedTimer waited;
        waited.start();
        pollfd p{ready[0], POLLIN, 0};
        int polled;
        do {
            polled = poll(&p, 1, int(std::max<qint64>(0, KeeperStartMs - waited.elapsed())));
        } while (polled < 0 && errno == EINTR);
        char answer = 0;
        if (polled == 1 && read(ready[0], &answer, 1) == 1) {
            // Let the toolkit see that it lost the clipboard, or it would offer the content to a
            // clipboard manager itself on the way out (the keeper does that, and does it whole).
            QElapsedTimer t;
            t.start();
            while (clipboard->ownsClipboard() && t.elapsed() < 1000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    close(ready[0]);
}

} // namespace platform
