#include "platform/portal/PortalCapture.h"

#include "platform/formats/ImageFiles.h"
#include "platform/portal/Piece.h"
#include "platform/system/Failure.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWindow>

#include <cmath>

namespace platform {
namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
constexpr int AnswerTimeoutMs = 60000; // the portal may ask the user's permission first

const char* const NoService = "The desktop portal's Screenshot service is not available";
const char* const StoredRefusal
    = "The desktop does not allow applications to take screenshots: it keeps a refusal in its "
      "permission store (table \"screenshot\"). To allow them again, see \"Troubleshooting\" "
      "in Vistrall's README";
const char* const Unreadable = "The desktop portal's screenshot could not be read";

// Whether the desktop keeps the answer "no" for screenshots by unsandboxed programs (app id ""),
// as GNOME does once the user has chosen Deny: every later request then fails at once.
bool refusalStored(const QDBusConnection& bus)
{
    QDBusMessage lookup = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
        QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), QStringLiteral("Lookup"));
    lookup << QStringLiteral("screenshot") << QStringLiteral("screenshot");
    const QDBusMessage reply = bus.call(lookup, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // a{sas}: app id -> answers.
    QMap<QString, QStringList> table;
    reply.arguments().first().value<QDBusArgument>() >> table;
    return table.value(QString()).contains(QStringLiteral("no"));
}

// The portal writes a file for every request: GNOME and KDE into the user's Pictures folder,
// wlroots to /tmp/out.png. The one named in the answer to our own request, made after we asked,
// is ours to remove once read; anything older is the user's and stays.
void removeOwnPicture(const QString& path, const QDateTime& asked)
{
    const QFileInfo info(path);
    const QDateTime made = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
    // File times come from a coarser clock than ours: allow a second.
    if (info.isFile() && !info.isSymLink() && made >= asked.addSecs(-1))
        QFile::remove(path);
}

// Receives the Response signal of one screenshot request.
class Answer : public QObject {
    Q_OBJECT
public:
    bool arrived = false;
    uint code = 2;
    QVariantMap results;

signals:
    void done();

public slots:
    void response(uint responseCode, const QVariantMap& responseResults)
    {
        if (arrived)
            return;
        arrived = true;
        code = responseCode;
        results = responseResults;
        emit done();
    }
};

// The request object's path that the portal makes for our handle token (documented by the
// Request interface): known before the call, so the answer cannot come before we listen.
QString requestPath(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// The bytes of the picture file the portal writes for one request of ours (then removed).
QByteArray portalScreenshot()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw Failure(std::string(NoService) + ": there is no D-Bus session bus");

    static int serial = 0;
    const QString token
        = QStringLiteral("vistrall%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    QString path = requestPath(bus, token);
    Answer answer;
    bus.connect(QString(), path, RequestInterface, QStringLiteral("Response"), &answer,
                SLOT(response(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.portal.Screenshot"),
        QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), false}};
    const QDateTime asked = QDateTime::currentDateTime();
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, AnswerTimeoutMs));

    QEventLoop loop;
    QString callError;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
        QDBusPendingReply<QDBusObjectPath> reply = watcher;
        if (reply.isError()) {
            callError = reply.error().name();
            loop.quit();
            return;
        }
        // A portal older than handle tokens names another object: listen there as well.
        const QString given = reply.value().path();
        if (given != path) {
            bus.connect(QString(), given, RequestInterface, QStringLiteral("Response"), &answer,
                        SLOT(response(uint, QVariantMap)));
            path = given;
        }
    });
    QObject::connect(&answer, &Answer::done, &loop, &QEventLoop::quit);
    QTimer::singleShot(AnswerTimeoutMs, &loop, &QEventLoop::quit);
    if (!answer.arrived)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    bus.disconnect(QString(), path, RequestInterface, QStringLiteral("Response"), &answer,
                   SLOT(response(uint, QVariantMap)));

    if (!callError.isEmpty() && !answer.arrived) {
        if (callError == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || callError == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
            || callError == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")
            || callError == QLatin1String("org.freedesktop.DBus.Error.UnknownObject"))
            throw Failure(NoService);
        throw Failure("The desktop portal's Screenshot service failed (" + callError.toStdString()
                      + ")");
    }
    if (!answer.arrived) {
        // Withdraw the request so that no picture is taken behind the user's back later.
        bus.call(QDBusMessage::createMethodCall(PortalService, path, RequestInterface,
                                                QStringLiteral("Close")),
                 QDBus::NoBlock);
        throw Failure("The desktop portal's Screenshot service did not answer");
    }
    if (answer.code != 0 && refusalStored(bus))
        throw Failure(StoredRefusal);
    if (answer.code == 1)
        throw Failure("The desktop portal's Screenshot service refused the screenshot");
    if (answer.code != 0)
        throw Failure("The desktop portal's Screenshot service could not take the screenshot");

    const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        throw Failure(Unreadable);
    QFile file(uri.toLocalFile());
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    removeOwnPicture(uri.toLocalFile(), asked);
    if (bytes.isEmpty())
        throw Failure(Unreadable);
    return bytes;
}

} // namespace

QImage captureScreenViaPortal(const QRect& rect, QSize desktop, QImage::Format format)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return {};
    const QByteArray file = portalScreenshot();

    // The picture covers the whole desktop at the outputs' scale: map our coordinates onto it.
    const QRect visible = rect & QRect(QPoint(0, 0), desktop);
    auto source = [&](QSize picture) {
        const double sx = double(picture.width()) / desktop.width();
        const double sy = double(picture.height()) / desktop.height();
        return QRect(int(std::lround(visible.x() * sx)), int(std::lround(visible.y() * sy)),
                     int(std::lround(visible.width() * sx)),
                     int(std::lround(visible.height() * sy)));
    };
    QImage piece;
    if (!visible.isEmpty()) {
        // PNG, as the portals write it, decoded only as far as the piece needs; any other
        // picture whole.
        piece = decodePngPiece(file, source);
        if (piece.isNull()) {
            const QImage picture = QImage::fromData(file);
            if (picture.isNull())
                throw Failure(Unreadable);
            piece = picture.copy(source(picture.size()));
        }
    }
    QImage result = pasteOnWhite(rect, visible, piece, format);
    if (result.isNull())
        throw Failure("Out of system resources");
    return result;
}

} // namespace platform

#include "PortalCapture.moc"
