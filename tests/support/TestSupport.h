#pragma once
#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <sys/types.h>

class QWidget;
class TFormPrincipal;

namespace testsupport {

// Runs a program to its end; returns its standard output (and exit code through status).
// The event loop keeps running meanwhile, so the program may ask us for the clipboard.
QByteArray run(const QString& program, const QStringList& args, int* status = nullptr,
               const QByteArray& input = {}, int timeoutMs = 60000);

// Generous: a machine whose cores are busy may be slow by seconds, never by a minute.
constexpr int kPatienceMs = 60000;

// Runs the event loop until condition holds. On time-out it says what it waited for (a warning
// naming `what`) and returns false; use it as QVERIFY(waitUntil(...)).
bool waitUntil(const std::function<bool()>& condition, const QString& what,
               int timeoutMs = kPatienceMs);

// Runs the event loop until value() has kept the same result for steadyMs (the window system
// has stopped changing it); false with a warning after timeoutMs.
bool waitSteady(const std::function<QVariant()>& value, int steadyMs, const QString& what,
                int timeoutMs = kPatienceMs);

// xdotool's search, retried until it finds a window (a window that vanishes during a search
// makes one attempt fail): the first window id found, or 0 after timeoutMs.
unsigned long searchWindow(const QStringList& searchArgs, int timeoutMs = kPatienceMs);

// Waits until the X server has given the widget's native window the size the widget has now
// and its place on the screen has stopped changing (after a resize or a move).
bool waitApplied(QWidget* w);

// A fresh empty folder that lives until the test program ends.
QString tempDir();

// The colour the pattern window shows at its own pixel (x, y).
QRgb patternPixel(int x, int y);

// A window whose background is the pattern, at (x, y) of the screen as far as the window
// manager lets it. Reports the button presses it receives. With lateMs >= 0 it paints the pattern
// lateMs after each exposure, as a busy application does, over no background (the screen keeps
// what was there) or, with whiteFirst, over the white the server clears it to at once.
class PatternWindow {
public:
    PatternWindow(int x, int y, int w, int h, int lateMs = -1, bool whiteFirst = false);
    ~PatternWindow();
    bool ready() const { return id_ != 0; }
    unsigned long id() const { return id_; }
    qint64 pid() const { return proc_->processId(); }
    QPoint origin() const; // its top-left pixel on the screen
    // Where it is on the screen, at the size the window manager gave it (a tiling one halves
    // it for each new window).
    QRect rect() const;
    QStringList presses(); // "x y" of every press so far (screen coordinates)
    void paintNow(); // a late painter paints at once

private:
    std::unique_ptr<QProcess> proc_;
    unsigned long id_ = 0;
    QByteArray out_;
};

// The whole screen as another client sees it (ImageMagick's import), in RGB32.
QImage rootScreenshot();

// How many pixels differ in colour (not in metadata); -1 when the sizes differ.
int differingPixels(const QImage& a, const QImage& b);

// The clipboard as another program reads it (xclip), decoded; null when it yields nothing.
QImage clipboardFromOtherProgram(const QString& mimeType = QStringLiteral("image/png"));

// Window-manager state of a native window, e.g. "_NET_WM_STATE_ABOVE" in the answer.
QByteArray xprop(unsigned long window, const QString& property);

// The settings file's bytes, empty when there is none.
QByteArray settingsFile();

// Waits (running the event loop) until the widget is framed, placed and shown, and its frame
// has stopped moving.
bool waitFramed(QWidget* w);

// A pattern window of patternSize at the screen's top-left and, above it, the viewfinder shown,
// framed and placed (and made the program's main window). False when either failed.
bool showOverPattern(std::unique_ptr<PatternWindow>& pattern, std::unique_ptr<TFormPrincipal>& form,
                     QSize patternSize = {1024, 768});

// The text of the Failure that action throws, or an empty string.
QString failureOf(const std::function<void()>& action);

// Runs action in a child process as the user "nobody" and returns the text it returned. Root,
// as the tests run, may write anything: this is how a refusal by permissions is seen. Returns
// a null string when there is no such user or the test does not run as root.
QString asNobody(const std::function<QString()>& action);
// The ids of the user "nobody" (-1 when there is none).
uid_t nobodyUid();
gid_t nobodyGid();

// An image as the display can show it, read back at 8 bits a channel: 5 or 6 bits a channel on
// a 15- or 16-bit display, unchanged at depths 24 and 30. Also makes two readers agree that
// widen 5 bits to 8 in their own ways.
QImage shownOnScreen(const QImage& image);

// Process id of the window manager of this display (0 when none runs).
qint64 windowManagerPid();

} // namespace testsupport

// QtTest's QTRY_ macros give up after five seconds, too soon on a machine whose cores are busy:
// here they wait as long as every other wait of the tests.
#include <QtTest/qtestcase.h>
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, testsupport::kPatienceMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected)                                                               \
    QTRY_COMPARE_WITH_TIMEOUT(expr, expected, testsupport::kPatienceMs)
