#pragma once
#include <QtGlobal>

class QWindow;

namespace platform {

// Watches a window leave the screen so that a whole-screen capture shows none of it. Made just
// before the window is hidden; waitUntilClean() after. Uses a connection of its own, whose
// events the toolkit does not take.
class OffScreenWatch {
public:
    explicit OffScreenWatch(QWindow* window);
    ~OffScreenWatch();
    OffScreenWatch(const OffScreenWatch&) = delete;
    OffScreenWatch& operator=(const OffScreenWatch&) = delete;

    // Returns once the window and its frame are unmapped, every pixel they covered has been
    // drawn again (the DAMAGE extension reports it) and the screen has been quiet for a moment;
    // reacts to events, never polls. Throws Failure("Canvas does not allow drawing") when no
    // clean screen comes within about 450 ms (a frozen window manager, a client beneath that
    // does not repaint).
    void waitUntilClean();

    // Milliseconds the last waitUntilClean() took.
    double lastWaitMs() const { return waitedMs_; }

private:
    struct State;
    State* state_;
    double waitedMs_ = 0;
};

} // namespace platform
