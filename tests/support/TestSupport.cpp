#include "support/TestSupport.h"

#include "capture/UniVistrall.h"
#include "platform/Failure.h"
#include "platform/WindowSystem.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <vector>

namespace testsupport {

QByteArray run(const QString& program, const QStringList& args, int* status,
               const QByteArray& input, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs)) {
        if (status)
            *status = -1;
        return {};
    }
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    QDeadlineTimer deadline(timeoutMs);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(5);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

QString tempDir()
{
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

QRgb patternPixel(int x, int y)
{
    // Mirrors tests/pattern_window.cpp.
    const int r = (x * 7 + y * 3) & 0xFF;
    const int g = (x * 3 + y * 11 + ((x ^ y) & 1) * 128) & 0xFF;
    const int b = (x * 13 + y * 5) & 0xFF;
    return qRgb(r, g, b);
}

PatternWindow::PatternWindow(int x, int y, int w, int h, int lateMs)
    : proc_(std::make_unique<QProcess>())
{
    QStringList args{QString::number(x), QString::number(y), QString::number(w), QString::number(h)};
    if (lateMs >= 0)
        args = QStringList{QStringLiteral("--late"), QString::number(lateMs)} + args;
    proc_->start(QStringLiteral(PATTERN_WINDOW), args);
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QTest::qWait(10);
        out_ += proc_->readAllStandardOutput();
        const qsizetype at = out_.indexOf("ready ");
        const qsizetype end = out_.indexOf('\n', at);
        if (at >= 0 && end > at) {
            id_ = out_.mid(at + 6, end - at - 6).toULong();
            out_ = out_.mid(end + 1);
            break;
        }
    }
    QTest::qWait(200); // the window manager frames and places it
}

PatternWindow::~PatternWindow()
{
    proc_->kill();
    proc_->waitForFinished();
}

QPoint PatternWindow::origin() const
{
    const QByteArray info = run(QStringLiteral("xwininfo"), {"-id", QString::number(id_)});
    int x = 0, y = 0;
    for (const QByteArray& line : info.split('\n')) {
        if (line.contains("Absolute upper-left X:"))
            x = line.split(':').last().trimmed().toInt();
        if (line.contains("Absolute upper-left Y:"))
            y = line.split(':').last().trimmed().toInt();
    }
    return {x, y};
}

QStringList PatternWindow::presses()
{
    out_ += proc_->readAllStandardOutput();
    QStringList result;
    for (const QByteArray& line : out_.split('\n'))
        if (line.startsWith("press "))
            result << QString::fromLatin1(line.mid(6));
    return result;
}

QImage rootScreenshot()
{
    const QString file = tempDir() + QStringLiteral("/root.png");
    run(QStringLiteral("import"), {"-window", "root", file});
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int j = 0; j < x.height(); ++j) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(j));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(j));
        for (int i = 0; i < x.width(); ++i)
            n += (p[i] & 0xFFFFFF) != (q[i] & 0xFFFFFF);
    }
    return n;
}

QImage clipboardFromOtherProgram(const QString& mimeType)
{
    const QByteArray data =
        run(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", mimeType, "-o"});
    QImage img;
    img.loadFromData(data);
    return img;
}

QByteArray xprop(unsigned long window, const QString& property)
{
    return run(QStringLiteral("xprop"), {"-id", QString::number(window), property});
}

QByteArray settingsFile()
{
    QFile f(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Vistrall.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool waitFramed(QWidget* w)
{
    // With no window manager there is no frame to wait for.
    const bool managed = run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"})
                             .contains("window id");
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (w->isVisible() && (w->frameGeometry() != w->geometry() || !managed)) {
            QTest::qWait(300); // let the last move and resize settle
            return true;
        }
        QTest::qWait(10);
    }
    return false;
}

bool showOverPattern(std::unique_ptr<PatternWindow>& pattern,
                     std::unique_ptr<TFormPrincipal>& form, QSize patternSize)
{
    pattern = std::make_unique<PatternWindow>(0, 0, patternSize.width(), patternSize.height());
    if (!pattern->ready())
        return false;
    form = std::make_unique<TFormPrincipal>();
    FormPrincipal = form.get();
    form->show();
    return waitFramed(form.get());
}

QString failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::Failure& f) {
        return QString::fromStdString(f.what());
    }
    return {};
}

QImage shownOnScreen(const QImage& image)
{
    const QImage::Format format = platform::screenImageFormat();
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (format != QImage::Format_RGB16 && format != QImage::Format_RGB555)
        return rgb;
    return rgb.convertToFormat(format).convertToFormat(QImage::Format_RGB32);
}

qint64 windowManagerPid()
{
    // The process of a known window manager that talks to our display.
    static const QStringList managers{"openbox", "xfwm4", "fluxbox", "icewm", "twm", "metacity",
                                      "marco", "kwin_x11", "mutter", "awesome", "i3"};
    const QByteArray display = "DISPLAY=" + qgetenv("DISPLAY");
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || !environ.open(QIODevice::ReadOnly))
            continue;
        if (managers.contains(QString::fromLocal8Bit(comm.readAll().trimmed()))
            && environ.readAll().split('\0').contains(display))
            return pid;
    }
    return 0;
}

} // namespace testsupport
