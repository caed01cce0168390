#include "platform/system/Session.h"

#include <QByteArray>
#include <QString>

namespace platform {
namespace {

bool startedOnWayland()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

} // namespace

void chooseWindowSystem()
{
    // Xwayland announces itself through DISPLAY; without it the X platform could not start.
    if (startedOnWayland() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    waylandSession();
}

bool waylandSession()
{
    // Read once: what the session was at start holds for the program's whole life.
    static const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return wayland;
}

} // namespace platform
