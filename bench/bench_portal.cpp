// Speed of the copy command on a Wayland desktop, beside the bare screenshot request of the route
// it uses there (KWin's own interface on KDE Plasma, the desktop portal elsewhere): the request
// alone, its answer awaited and its pixels received, nothing decoded or cropped. The desktop's
// own screenshot tool is timed too. Medians of real time over REPETITIONS rounds (default 15),
// the kinds interleaved; the ratio is the median of the ratios within a round. Run it through
// tools/bench-wayland (a private 1920x1080 session of sway, GNOME or KDE Plasma).
#include "capture/UniVistrall.h"
#include "platform/Capture.h"
#include "platform/system/Session.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Something like a desktop behind the viewfinder, so the PNG holds a realistic picture.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(30, 60, 120));
        g.setColorAt(1, QColor(200, 120, 40));
        p.fillRect(rect(), g);
        p.setPen(Qt::white);
        for (int y = 40; y < height(); y += 60)
            for (int x = 30; x < width(); x += 240)
                p.drawText(x, y, QStringLiteral("Document %1.txt").arg(x * y % 997));
        p.fillRect(0, height() - 40, width(), 40, QColor(40, 40, 40));
    }
};

// The bare portal request: Screenshot, then its Response, whose picture is removed untouched.
class BarePortal : public QObject {
    Q_OBJECT
public:
    bool request()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString token = QStringLiteral("bench%1").arg(++serial_);
        QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path
            = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        bus.connect(QString(), path, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
        call << QString()
             << QVariantMap{{QStringLiteral("handle_token"), token},
                            {QStringLiteral("interactive"), false}};
        uri_.clear();
        QEventLoop loop;
        loop_ = &loop;
        bus.asyncCall(call);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        loop_ = nullptr;
        bus.disconnect(QString(), path, QStringLiteral("org.freedesktop.portal.Request"),
                       QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
        return !uri_.isEmpty();
    }
    // The picture of the last request; removed by the caller once done with.
    QString file() const { return QUrl(uri_).toLocalFile(); }

public slots:
    void response(uint, const QVariantMap& results)
    {
        uri_ = results.value(QStringLiteral("uri")).toString();
        if (loop_)
            loop_->quit();
    }

private:
    int serial_ = 0;
    QString uri_;
    QEventLoop* loop_ = nullptr;
};

// The bare KWin request: CaptureArea into a pipe, every byte of the raw picture read, nothing
// decoded. KWin answers with the layout, then writes the rows (the pipe's end may come late).
qint64 bareKWin(const QRect& r)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
        QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureArea"));
    call << r.x() << r.y() << uint(r.width()) << uint(r.height())
         << QVariantMap{{QStringLiteral("include-cursor"), false}}
         << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
    call = QDBusMessage();
    close(fds[1]);
    qint64 total = 0, expected = -1;
    char chunk[65536];
    while (expected < 0 || total < expected) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 5) > 0) {
            const ssize_t n = read(fds[0], chunk, sizeof chunk);
            if (n <= 0)
                break;
            total += n;
        }
        QCoreApplication::processEvents();
        if (pending.isFinished() && expected < 0) {
            if (pending.isError())
                break;
            const QVariantMap layout = QDBusPendingReply<QVariantMap>(pending).value();
            expected = qint64(layout.value(QStringLiteral("stride")).toUInt())
                * layout.value(QStringLiteral("height")).toUInt();
        }
    }
    close(fds[0]);
    return pending.isError() ? -1 : total;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    platform::chooseWindowSystem();
    QApplication app(argc, argv);
    if (!platform::waylandSession()) {
        std::fprintf(stderr, "run this in a Wayland session (tools/bench-wayland)\n");
        return 2;
    }
    const int repetitions = qEnvironmentVariableIntValue("REPETITIONS") > 0
        ? qEnvironmentVariableIntValue("REPETITIONS")
        : 15;
    const QSize screen = qApp->primaryScreen()->size();
    const QString desktop = qEnvironmentVariable("WAYSESSION_DESKTOP", QStringLiteral("sway"));
    const bool kwin = QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.kde.KWin.ScreenShot2"));
    Backdrop backdrop;
    backdrop.setGeometry(QRect(QPoint(), screen));
    backdrop.show();
    TFormPrincipal form;
    FormPrincipal = &form;
    form.show();
    pause(2000);
    // The interior nearly as large as the screen, as in the X11 benchmark.
    QRect r = form.captureRect();
    form.setGeometry(form.x() - r.x() + 10, form.y() - r.y() + 40,
                     form.width() + screen.width() - 20 - r.width(),
                     form.height() + screen.height() - 80 - r.height());
    pause(2000);
    r = form.captureRect();
    std::printf("%s, screen %dx%d, interior %dx%d at %d,%d, route: %s\n", qPrintable(desktop),
                screen.width(), screen.height(), r.width(), r.height(), r.x(), r.y(),
                kwin ? "KWin's ScreenShot2" : "the Screenshot portal");

    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("tool.png"));
    QStringList tool{QStringLiteral("grim"), shot};
    if (desktop == QLatin1String("gnome"))
        tool = QStringList{QStringLiteral("gnome-screenshot"), QStringLiteral("-f"), shot};
    else if (desktop == QLatin1String("kde"))
        tool = QStringList{QStringLiteral("spectacle"), "-b", "-n", "-f", "-o", shot};
    BarePortal portal;
    const QString framed = QStringLiteral("Copy, framed");
    const QString bare = kwin ? QStringLiteral("Bare KWin request, the interior")
                              : QStringLiteral("Bare portal request");
    std::map<QString, std::function<void()>> kinds{
        {framed, [&] { form.MenuCopiarALaCarpetaClick(); }},
        {QStringLiteral("Copy, whole screen"),
         [&] {
             form.MenuCopiarTotaLaPantallaClick();
             form.MenuCopiarALaCarpetaClick();
             form.MenuCopiarTotaLaPantallaClick();
         }},
        {bare,
         [&] {
             if (kwin)
                 bareKWin(r);
             else
                 portal.request();
         }},
        {QStringLiteral("Capture alone (request, read, crop)"), [&] { platform::captureRect(r); }},
        {QStringLiteral("The desktop's own tool, to a PNG file"),
         [&] { QProcess::execute(tool.first(), tool.mid(1)); }},
    };
    std::map<QString, std::vector<double>> times;
    std::vector<double> ratios;
    for (int i = 0; i < repetitions + 1; ++i) {
        std::vector<QString> order;
        for (const auto& k : kinds)
            order.push_back(k.first);
        std::rotate(order.begin(), order.begin() + i % order.size(), order.end());
        std::map<QString, double> round;
        for (const QString& name : order) {
            pause(100);
            QElapsedTimer t;
            t.start();
            kinds[name]();
            round[name] = t.nsecsElapsed() / 1e6;
            if (name == bare && !kwin)
                QFile::remove(portal.file()); // untimed, as the program removes its own
        }
        if (i == 0)
            continue; // the first round warms the caches
        for (const auto& [name, ms] : round)
            times[name].push_back(ms);
        ratios.push_back(round[framed] / round[bare]);
    }
    std::printf("Medians of %d rounds, real time:\n", repetitions);
    for (const auto& [name, v] : times)
        std::printf("  %-40s %8.1f ms\n", qPrintable(name), median(v));
    std::printf("  %-40s %8.2fx\n", "framed copy / bare request (per round)", median(ratios));
    FormPrincipal = nullptr;
    return 0;
}

#include "bench_portal.moc"
