#pragma once
// What both kinds of run share: the clock, the viewfinder on the private screen (is it back, its
// interior placed) and the floor's bare write.
#include "Floors.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <string>

class TFormPrincipal;

namespace bench {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start);

// Runs the event loop for ms milliseconds.
void pause(int ms);

// The floor's write: the bytes to path with plain write calls, flushed with fdatasync if sync.
bool writeFile(const QString& path, const QByteArray& bytes, bool sync);

// The program's window and the bare connection that looks at it.
struct Viewfinder {
    TFormPrincipal* form = nullptr;
    BareGrab* bare = nullptr;
    bool managed = true; // a window manager frames the form
};

// True once the window manager has framed the form again and Qt has been told it is exposed.
bool formOnScreen(const Viewfinder& v);
bool waitFormOnScreen(const Viewfinder& v, int timeoutMs);

// Moves and sizes the form until its interior is size at about at, inside screen; the interior
// then, or an empty rectangle if the window manager will not have it.
QRect placeInterior(const Viewfinder& v, const QRect& screen, QSize size, QPoint at);

// Prints why on stderr under the program's name; returns the exit status.
int fail(const std::string& why);

// The two kinds of run (main.cpp picks one).
int runRounds();
int runCommands(int argc, char** argv);
int runDesktop();

} // namespace bench
