/*
 * Throws errno as a Failure that carries the system's message.
 */
#include "platform/Failure.h"

#include <cstring>

namespace platform {

void throwSystemFailure(int err)
{
    if (err != 0) {
        const char* text = std::strerror(err);
        if (text && *text)
            throw Failure(text);
    }
    // Zero, or a null or empty message, lands here.
    throw Failure("Out of system resources");
}

} // namespace platform
