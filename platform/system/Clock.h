#pragma once
#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, in 32 bits: it wraps to 0 after 2^32 ms.
uint32_t tickCount();

void sleepMs(unsigned ms);

} // namespace platform
