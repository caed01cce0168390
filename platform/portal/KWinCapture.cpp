#include "platform/portal/KWinCapture.h"
#include "platform/portal/Piece.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QVariantMap>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {
namespace {

const QString Service = QStringLiteral("org.kde.KWin.ScreenShot2");
constexpr int AnswerTimeoutMs = 30000;
bool refused = false;

// Both ends of a pipe, closed on every path.
struct Pipe {
    int read = -1, write = -1;
    Pipe()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe()
    {
        closeWrite();
        if (read >= 0)
            ::close(read);
    }
    void closeWrite()
    {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
};

} // namespace

namespace {

// KWin's picture of area (inside the desktop), as KWin lays it out.
std::optional<QImage> kwinArea(const QRect& rect)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (refused || !bus.isConnected() || !bus.interface()->isServiceRegistered(Service))
        return std::nullopt;
    Pipe pipe;
    if (pipe.read < 0)
        return std::nullopt;

    QDBusMessage call
        = QDBusMessage::createMethodCall(Service, QStringLiteral("/org/kde/KWin/ScreenShot2"),
                                         Service, QStringLiteral("CaptureArea"));
    call << rect.x() << rect.y() << uint(rect.width()) << uint(rect.height())
         << QVariantMap{{QStringLiteral("include-cursor"), false},
                        {QStringLiteral("native-resolution"), false}}
         << QVariant::fromValue(QDBusUnixFileDescriptor(pipe.write));
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, AnswerTimeoutMs));
    call = QDBusMessage(); // the message held a copy of the write end
    pipe.closeWrite(); // so that the end of KWin's writing reads as the end of the pipe

    // KWin answers with the picture's layout, then writes its pixels into the pipe. A raw
    // picture is complete once its rows have come: the end of the pipe may come much later, or
    // never while any process holds a copy of the write end (the message we sent, a program
    // KWin starts meanwhile).
    QByteArray data;
    bool ended = false;
    qsizetype expected = -1; // bytes of a raw picture, once the layout is known
    QVariantMap layout;
    QDeadlineTimer deadline(AnswerTimeoutMs);
    while (!deadline.hasExpired()) {
        if (watcher.isFinished()) {
            if (watcher.isError())
                break;
            if (expected < 0) {
                layout = QDBusPendingReply<QVariantMap>(watcher).value();
                expected = layout.value(QStringLiteral("type")).toString() == QLatin1String("raw")
                    ? qsizetype(layout.value(QStringLiteral("stride")).toUInt())
                        * layout.value(QStringLiteral("height")).toUInt()
                    : 0;
            }
            if (ended || (expected > 0 && data.size() >= expected))
                break;
        }
        pollfd p{pipe.read, POLLIN, 0};
        if (!ended && poll(&p, 1, 5) > 0) {
            char chunk[65536];
            const ssize_t n = ::read(pipe.read, chunk, sizeof chunk);
            if (n > 0)
                data.append(chunk, n);
            else if (n == 0 || errno != EINTR)
                ended = true;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    QDBusPendingReply<QVariantMap> reply = watcher;
    if (!watcher.isFinished() || reply.isError()) {
        // Not allowed (no menu entry lists the interface), or KWin failed: the portal answers.
        if (watcher.isFinished())
            refused = true;
        return std::nullopt;
    }
    QImage image;
    if (layout.value(QStringLiteral("type")).toString() == QLatin1String("raw")) {
        const int width = int(layout.value(QStringLiteral("width")).toUInt());
        const int height = int(layout.value(QStringLiteral("height")).toUInt());
        const int stride = int(layout.value(QStringLiteral("stride")).toUInt());
        const auto format = QImage::Format(layout.value(QStringLiteral("format")).toUInt());
        if (width <= 0 || height <= 0 || data.size() < qsizetype(stride) * height)
            return std::nullopt;
        image = QImage(reinterpret_cast<const uchar*>(data.constData()), width, height, stride,
                       format)
                    .copy();
    } else {
        image.loadFromData(data);
    }
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

std::optional<QImage> captureScreenViaKWin(const QRect& rect, QSize desktop, QImage::Format format)
{
    // As through the portal: what lies outside the desktop is white.
    const QRect visible = rect & QRect(QPoint(0, 0), desktop);
    std::optional<QImage> part;
    if (!visible.isEmpty() && !(part = kwinArea(visible)))
        return std::nullopt;
    QImage result = pasteOnWhite(rect, visible, part ? *part : QImage(), format);
    if (result.isNull())
        return std::nullopt;
    return result;
}

} // namespace platform
