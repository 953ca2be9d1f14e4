/*
 * Holds the one current clock function, which is never null because installing nullptr puts the
 * system tick count back.
 */
#include "jpeg/jpeg_progress_clock.h"

#include "platform/gdi/gdi.h"

namespace {
std::uint32_t SystemTicks() {
    return GetTickCount();
}
TProgressClock currentClock = SystemTicks;
} // namespace

TProgressClock ProgressClock() {
    return currentClock;
}

TProgressClock SetProgressClock(TProgressClock clock) {
    TProgressClock previous = currentClock;
    currentClock = clock ? clock : SystemTicks;
    return previous;
}
