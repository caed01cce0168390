/*
 * Turns SIGTERM, SIGHUP and SIGINT into a call on the event loop through a self-pipe: the handler
 * only writes a byte, and a QSocketNotifier on the read end drains it and calls request.
 */
#include "platform/system/Termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

int wakeUp[2] = {-1, -1};

void signalled(int)
{
    // Kept because write may change errno under the interrupted code.
    const int saved = errno;
    const char byte = 1;
    if (write(wakeUp[1], &byte, 1) < 0) {}
    errno = saved;
}

} // namespace

void onTerminationRequest(std::function<void()> request)
{
    if (wakeUp[0] >= 0 || pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [request = std::move(request)] {
        char bytes[16];
        // Draining every byte means several signals before the loop runs give one call.
        while (read(wakeUp[0], bytes, sizeof bytes) > 0) {}
        request();
    });
    struct sigaction action = {};
    action.sa_handler = signalled;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        sigaction(sig, &action, nullptr);
}

} // namespace platform
