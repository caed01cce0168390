// Speed of the copy command on a Wayland desktop, where it reads the screen through the desktop
// portal, beside grim reading the same output straight from the compositor. Medians of real
// time over REPETITIONS runs (default 15), the kinds interleaved. Run it through
// tools/bench-wayland (a private 1920x1080 sway session).
#include "capture/UniVistrall.h"
#include "platform/Capture.h"
#include "platform/system/Session.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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
    Backdrop backdrop;
    backdrop.setGeometry(0, 0, 1920, 1080);
    backdrop.show();
    TFormPrincipal form;
    FormPrincipal = &form;
    form.show();
    pause(1000);
    // The interior nearly as large as the screen, as in the X11 benchmark.
    const QRect r = form.captureRect();
    form.setGeometry(form.x() - r.x() + 10, form.y() - r.y() + 40, form.width() + 1900 - r.width(),
                     form.height() + 1000 - r.height());
    pause(1000);
    std::printf("interior %dx%d at %d,%d\n", form.captureRect().width(),
                form.captureRect().height(), form.captureRect().x(), form.captureRect().y());

    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("grim.png"));
    std::map<QString, std::function<void()>> kinds{
        {QStringLiteral("Copy, framed 1900 x 1000 (portal)"),
         [&] { form.MenuCopiarALaCarpetaClick(); }},
        {QStringLiteral("Copy, whole screen (portal)"),
         [&] {
             form.MenuCopiarTotaLaPantallaClick();
             form.MenuCopiarALaCarpetaClick();
             form.MenuCopiarTotaLaPantallaClick();
         }},
        {QStringLiteral("grim, whole output to a PNG file"),
         [&] { QProcess::execute(QStringLiteral("grim"), {shot}); }},
        {QStringLiteral("Portal request alone, whole desktop"),
         [&] { platform::captureRect(QRect(0, 0, 1920, 1080)); }},
        {QStringLiteral("PNG decode of the portal's picture"),
         [&] { QImage(QStringLiteral("/tmp/out.png")).isNull(); }},
    };
    std::map<QString, std::vector<double>> times;
    for (int i = 0; i < repetitions; ++i) {
        std::vector<QString> order;
        for (const auto& k : kinds)
            order.push_back(k.first);
        std::rotate(order.begin(), order.begin() + i % order.size(), order.end());
        for (const QString& name : order) {
            pause(100);
            QElapsedTimer t;
            t.start();
            kinds[name]();
            times[name].push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::printf("Medians of %d runs, real time:\n", repetitions);
    for (const auto& [name, v] : times)
        std::printf("  %-40s %8.1f ms\n", qPrintable(name), median(v));
    FormPrincipal = nullptr;
    return 0;
}
