#pragma once
#include <cstdint>
#include <functional>

// Waits at least ms milliseconds while the program keeps painting and answering input: each
// pass handles the pending events and sleeps 1 ms. The tick count is 32 bits and the elapsed
// time an unsigned difference, so a wrap of the counter does not change the wait. Runs at least
// one pass, also for 0.
void Esperar(uint32_t ms);

// The same with the clock, the event handling and the sleep given (tests).
void Esperar(uint32_t ms, const std::function<uint32_t()>& ticks,
             const std::function<void()>& processEvents, const std::function<void()>& sleep1);
