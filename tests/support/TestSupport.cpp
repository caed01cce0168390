/*
 * Test helpers that drive X clients and windows from outside the program under test. Most of them
 * start a command-line tool (xwininfo, xprop, xdotool, import, xclip) through run() and parse its
 * text output. Any wait loops through waitUntil(), which keeps Qt's event loop running, and
 * waitSteady() builds on it to wait until a value stops changing. PatternWindow starts
 * tests/pattern_window, reads its "ready" and "press" lines from standard output, and writes lines
 * to its standard input to make it paint. patternPixel() repeats that program's colours, so
 * screenshots can be checked pixel by pixel.
 */
#include "support/TestSupport.h"

#include "capture/UniVistrall.h"
#include "platform/system/Failure.h"
#include "platform/x11/WindowPlacement.h"
#include "platform/x11/WindowSystem.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

QByteArray run(const QString& program, const QStringList& args, int* status,
               const QByteArray& input, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    // A program that never starts gives status -1 and no output, without any wait.
    if (!p.waitForStarted(timeoutMs)) {
        if (status)
            *status = -1;
        return {};
    }
    if (!input.isEmpty())
        p.write(input);
    // Closing standard input lets a program that reads to end of input finish.
    p.closeWriteChannel();
    // Waiting through waitUntil rather than waitForFinished keeps the event loop running, so the
    // program can ask us for the clipboard while it runs.
    waitUntil([&] { return p.state() == QProcess::NotRunning; },
              QStringLiteral("%1 %2 to end").arg(program, args.join(' ')), timeoutMs);
    // Still running after timeoutMs: it is killed, and its status then comes out as -1 because the
    // exit is not normal.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Output is read only once the program has ended.
    return p.readAllStandardOutput();
}

bool waitUntil(const std::function<bool()>& condition, const QString& what, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            qWarning("Timed out after %d ms waiting for %s", timeoutMs, qPrintable(what));
            return false;
        }
        // qWait handles events while it sleeps, so the condition is checked about every 10 ms.
        QTest::qWait(10);
    }
    return true;
}

bool waitSteady(const std::function<QVariant()>& value, int steadyMs, const QString& what,
                int timeoutMs)
{
    QVariant last = value();
    QElapsedTimer steady;
    steady.start();
    // The time-out counts from this call, so the steady time must fit inside timeoutMs.
    return waitUntil(
        [&] {
            const QVariant now = value();
            // Any change restarts the steady timer: success needs steadyMs with no change at all.
            if (now != last) {
                last = now;
                steady.restart();
            }
            return steady.elapsed() >= steadyMs;
        },
        what, timeoutMs);
}

unsigned long searchWindow(const QStringList& searchArgs, int timeoutMs)
{
    unsigned long id = 0;
    waitUntil(
        [&] {
            int status = -1;
            const QByteArray found
                = run(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + searchArgs,
                      &status);
            // Only the first line counts; a failed search, or a first line that is not a number,
            // gives 0 and the search is retried.
            id = status == 0 ? found.split('\n').constFirst().trimmed().toULong() : 0;
            return id != 0;
        },
        QStringLiteral("a window found by xdotool search %1").arg(searchArgs.join(' ')), timeoutMs);
    return id;
}

namespace {

// The native window's size and position as the X server has them.
QRect serverGeometry(unsigned long window)
{
    const QByteArray info = run(QStringLiteral("xwininfo"), {"-id", QString::number(window)});
    auto field = [&](const char* name) {
        // The first line that contains the label gives the value after its last colon; a label
        // that is not found gives -1.
        for (const QByteArray& line : info.split('\n'))
            if (line.contains(name))
                return line.split(':').last().trimmed().toInt();
        return -1;
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
            field("Height:")};
}

} // namespace

bool waitApplied(QWidget* w)
{
    QWindow* window = w->windowHandle();
    if (!window)
        return false;
    // The widget's size in device pixels, since the X server reports device pixels.
    const QSize wanted = w->size() * window->devicePixelRatio();
    // At a fractional scale Qt rounds the window's edges, not its size: one pixel either way.
    const int slack = window->devicePixelRatio() == int(window->devicePixelRatio()) ? 0 : 1;
    return waitUntil(
               [&] {
                   const QSize now = serverGeometry(window->winId()).size();
                   return std::abs(now.width() - wanted.width()) <= slack
                       && std::abs(now.height() - wanted.height()) <= slack;
               },
               QStringLiteral("the X server to size %1 to %2x%3")
                   .arg(w->windowTitle())
                   .arg(wanted.width())
                   .arg(wanted.height()))
        && waitSteady([&] { return QVariant(serverGeometry(window->winId())); }, 300,
                      QStringLiteral("%1 to stay in place").arg(w->windowTitle()));
}

QString tempDir()
{
    // Every folder is kept here until the program exits, when the QTemporaryDir destructors remove
    // it; each call adds a new folder.
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

// For example, (1, 0) gives red 7, green 3 + 128 = 131 (x ^ y is odd) and blue 13.
QRgb patternPixel(int x, int y)
{
    // Mirrors tests/pattern_window.cpp.
    const int r = (x * 7 + y * 3) & 0xFF;
    const int g = (x * 3 + y * 11 + ((x ^ y) & 1) * 128) & 0xFF;
    const int b = (x * 13 + y * 5) & 0xFF;
    return qRgb(r, g, b);
}

// Whether a window manager runs that announces the frames it puts round windows.
static bool framesAnnounced()
{
    return run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id")
        && run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTED"}).contains("_NET_FRAME_EXTENTS");
}

PatternWindow::PatternWindow(int x, int y, int w, int h, int lateMs, bool whiteFirst)
    : proc_(std::make_unique<QProcess>())
{
    QStringList args{QString::number(x), QString::number(y), QString::number(w),
                     QString::number(h)};
    // With --white prepended first and --late MS in front of that, the order is "--late MS --white
    // X Y W H", which is the only order pattern_window parses; whiteFirst has no effect without
    // lateMs.
    if (lateMs >= 0 && whiteFirst)
        args.prepend(QStringLiteral("--white"));
    if (lateMs >= 0)
        args = QStringList{QStringLiteral("--late"), QString::number(lateMs)} + args;
    proc_->start(QStringLiteral(PATTERN_WINDOW), args);
    waitUntil(
        [&] {
            out_ += proc_->readAllStandardOutput();
            // The id is taken only from a complete "ready" line. Whatever comes after that line
            // stays in out_ so that later "press" lines are kept.
            const qsizetype at = out_.indexOf("ready ");
            const qsizetype end = out_.indexOf('\n', at);
            if (at >= 0 && end > at) {
                id_ = out_.mid(at + 6, end - at - 6).toULong();
                out_ = out_.mid(end + 1);
            }
            return id_ != 0;
        },
        QStringLiteral("the pattern window to be mapped"));
    // If the window never reported ready, id_ stays 0 and ready() is false.
    if (!id_)
        return;
    // Where a window manager runs, it frames the window and places it: wait until its
    // position has stopped changing.
    if (framesAnnounced()) {
        // If the frame never appears or the window keeps moving, id_ is reset to 0, so ready()
        // reports the failure.
        if (!waitUntil([&] { return xprop(id_, "_NET_FRAME_EXTENTS").contains('='); },
                       QStringLiteral("the window manager to frame the pattern window"))
            || !waitSteady([&] { return QVariant(origin()); }, 300,
                           QStringLiteral("the pattern window to stay in place")))
            id_ = 0;
    }
}

void PatternWindow::paintNow()
{
    // Each line on the program's standard input makes a late painter copy its pattern at once; a
    // program without --late only reads it.
    proc_->write("paint\n");
    proc_->waitForBytesWritten();
}

PatternWindow::~PatternWindow()
{
    // Killed rather than asked to quit, and then reaped so that no zombie process is left.
    proc_->kill();
    proc_->waitForFinished();
}

QPoint PatternWindow::origin() const { return rect().topLeft(); }

QRect PatternWindow::rect() const
{
    // xwininfo runs on every call, so the result follows any move made by the window manager; a
    // field it does not print stays 0.
    const QByteArray info = run(QStringLiteral("xwininfo"), {"-id", QString::number(id_)});
    int x = 0, y = 0, w = 0, h = 0;
    for (const QByteArray& line : info.split('\n')) {
        const int v = line.split(':').last().trimmed().toInt();
        if (line.contains("Absolute upper-left X:"))
            x = v;
        else if (line.contains("Absolute upper-left Y:"))
            y = v;
        else if (line.trimmed().startsWith("Width:"))
            w = v;
        else if (line.trimmed().startsWith("Height:"))
            h = v;
    }
    return {x, y, w, h};
}

QStringList PatternWindow::presses()
{
    // out_ is never cleared, so each call returns every press since the window was ready, not only
    // the new ones.
    out_ += proc_->readAllStandardOutput();
    QStringList result;
    for (const QByteArray& line : out_.split('\n'))
        if (line.startsWith("press "))
            result << QString::fromLatin1(line.mid(6));
    return result;
}

QImage rootScreenshot()
{
    // Each call writes into a new temporary folder, so the fixed file name never clashes; if
    // import fails the image is null.
    const QString file = tempDir() + QStringLiteral("/root.png");
    run(QStringLiteral("import"), {"-window", "root", file});
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

int differingPixels(const QImage& a, const QImage& b)
{
    // Different sizes give -1, which is never a count.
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
    const QByteArray data
        = run(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", mimeType, "-o"});
    QImage img;
    // The format is detected from the data; bytes that decode as no image leave img null.
    img.loadFromData(data);
    return img;
}

QByteArray xprop(unsigned long window, const QString& property)
{
    return run(QStringLiteral("xprop"), {"-id", QString::number(window), property});
}

QByteArray settingsFile()
{
    // The file is looked up in the generic config folder, not in an application-specific one.
    QFile f(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Vistrall.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool waitFramed(QWidget* w)
{
    // With no window manager, or one that announces no frames, there is none to wait for; a
    // manager may also frame a shaped window with nothing at all (xfwm4 does).
    const bool announced = framesAnnounced();
    auto framed = [&] {
        if (!w->isVisible())
            return false;
        if (!announced)
            return true;
        const std::optional<QMargins> frame = platform::frameExtents(w->windowHandle());
        // The window counts as framed if the manager reports its extents and they are either zero
        // (a frameless decoration) or actually change the frame geometry.
        return frame && (frame->isNull() || w->frameGeometry() != w->geometry());
    };
    return waitUntil(framed, QStringLiteral("the window manager to frame %1").arg(w->windowTitle()))
        && waitSteady([&] { return QVariant(w->frameGeometry()); }, 300,
                      QStringLiteral("the frame of %1 to stay in place").arg(w->windowTitle()));
}

bool showOverPattern(std::unique_ptr<PatternWindow>& pattern, std::unique_ptr<TFormPrincipal>& form,
                     QSize patternSize)
{
    pattern = std::make_unique<PatternWindow>(0, 0, patternSize.width(), patternSize.height());
    if (!pattern->ready())
        return false;
    form = std::make_unique<TFormPrincipal>();
    // The global is set before show(), so code that reads FormPrincipal while the form is shown
    // finds it.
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

uid_t nobodyUid()
{
    const passwd* nobody = ::getpwnam("nobody");
    return nobody ? nobody->pw_uid : uid_t(-1);
}

gid_t nobodyGid()
{
    const passwd* nobody = ::getpwnam("nobody");
    return nobody ? nobody->pw_gid : gid_t(-1);
}

QString asNobody(const std::function<QString()>& action)
{
    if (::geteuid() != 0 || nobodyUid() == uid_t(-1))
        return {};
    const uid_t uid = nobodyUid();
    const gid_t gid = nobodyGid();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // Supplementary groups are dropped first and the group is set before the user, because
        // once the uid is no longer root the child could not change them anymore.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        const QByteArray text = action().toUtf8();
        const bool sent = ::write(pipeFds[1], text.constData(), size_t(text.size())) == text.size();
        ::_exit(sent ? 0 : 3);
    }
    ::close(pipeFds[1]);
    QByteArray text;
    char buffer[512];
    // Reading stops at end of file, which comes when the child exits and its write end closes; a
    // failed fork skips the read.
    for (ssize_t n; child > 0 && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0)
        return QStringLiteral("<the child failed>");
    // An empty result becomes an empty but non-null string, so it can be told apart from the null
    // string returned when the call did not run.
    return QString::fromUtf8(text).isNull() ? QStringLiteral("") : QString::fromUtf8(text);
}

QImage shownOnScreen(const QImage& image)
{
    const QImage::Format format = platform::screenImageFormat();
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (format != QImage::Format_RGB16 && format != QImage::Format_RGB555)
        return rgb;
    // Converting to a 16-bit or 15-bit format and back to RGB32 drops the low bits of each
    // channel, just as the display does.
    return rgb.convertToFormat(format).convertToFormat(QImage::Format_RGB32);
}

qint64 windowManagerPid()
{
    // The process of a known window manager that talks to our display. One started beside us
    // (tools/xsession runs both) comes first: a manager left over from an earlier server of the
    // same number may still be around.
    static const QStringList managers{"openbox", "xfwm4",    "fluxbox", "icewm",
                                      "twm",     "metacity", "marco",   "kwin_x11",
                                      "mutter",  "awesome",  "i3"};
    const QByteArray display = "DISPLAY=" + qgetenv("DISPLAY");
    qint64 found = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || !environ.open(QIODevice::ReadOnly)
            || !stat.open(QIODevice::ReadOnly))
            continue;
        // The DISPLAY entry must match in full, so a manager on another display number is skipped.
        if (!managers.contains(QString::fromLocal8Bit(comm.readAll().trimmed()))
            || !environ.readAll().split('\0').contains(display))
            continue;
        // "pid (comm) state ppid ...": the parent follows the last parenthesis.
        const QByteArray fields = stat.readAll();
        // For example, "1234 (openbox) S 1200 ..." gives "S", "1200", ..., so the parent pid is
        // after[1]; the last parenthesis is searched because the command name can itself contain
        // one.
        const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        // A manager whose parent is also our parent was started beside us and is returned at once;
        // otherwise the first match found is kept.
        if (after.size() > 1 && after[1].toLongLong() == qint64(getppid()))
            return pid;
        if (!found)
            found = pid;
    }
    return found;
}

} // namespace testsupport
