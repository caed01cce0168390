#pragma once
#include <functional>

namespace platform {

// Calls request on the event loop's thread when the process is asked to end by a signal
// (SIGTERM, SIGHUP, SIGINT: a session ending, a closed terminal, Ctrl+C), so the program ends
// the orderly way, as it does from its own exit command. Call once, after the application
// object exists.
void onTerminationRequest(std::function<void()> request);

} // namespace platform
