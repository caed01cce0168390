/*
 * Runs the wait loop with an injected clock, event handler and sleep, and gives the plain overload
 * the real platform clock, Qt's event handling and a 1 ms sleep.
 */
#include "app/Esperar.h"

#include "platform/system/Clock.h"

#include <QCoreApplication>

void Esperar(uint32_t ms, const std::function<uint32_t()>& ticks,
             const std::function<void()>& processEvents, const std::function<void()>& sleep1)
{
    const uint32_t start = ticks();
    uint32_t elapsed;
    do {
        processEvents();
        sleep1();
        // Unsigned subtraction keeps this correct across a wrap: a start of 0xFFFFFF00 and a
        // reading of 0x00000010 give an elapsed time of 0x110, which is 272 ms.
        elapsed = ticks() - start;
    } while (elapsed < ms);
}

void Esperar(uint32_t ms)
{
    Esperar(
        ms, [] { return platform::tickCount(); },
        [] { QCoreApplication::processEvents(QEventLoop::AllEvents); },
        [] { platform::sleepMs(1); });
}
