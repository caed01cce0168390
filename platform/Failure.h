#pragma once
#include <stdexcept>
#include <string>

namespace platform {

// A failure whose text is what the user reads in the failure report box.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system's text for errno, or "Out of system resources" when it has none.
[[noreturn]] void throwSystemFailure(int err);

} // namespace platform
