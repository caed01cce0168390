#pragma once
#include <stdexcept>

namespace platform {

// A failure whose text is what the user reads in the failure report box.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace platform
