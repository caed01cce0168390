#pragma once
#include <QObject>

#include <functional>
#include <optional>

// KWin on X11 can suspend its compositing (Alt+Shift+F12, or for a program that asks it to)
// while it keeps the compositing manager's selection: only its D-Bus interface
// (org.kde.kwin.Compositing on the session bus) tells that alpha no longer shows.
namespace platform {

// Whether KWin says it composites now; nothing when KWin does not answer on the session bus.
// Asked once, then kept up to date by KWin's own announcements.
std::optional<bool> kwinCompositingActive();

// Calls `changed` from the event loop each time KWin switches its compositing on or off, for
// as long as `context` lives.
void onKWinCompositingToggled(QObject* context, std::function<void()> changed);

} // namespace platform
