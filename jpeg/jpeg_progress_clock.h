#pragma once
// The millisecond clock that paces decode progress reports. It is the system
// tick count; tests swap in their own clock to make pacing deterministic.
#include <cstdint>

using TProgressClock = std::uint32_t (*)();

TProgressClock ProgressClock();
// Installs clock (nullptr restores the tick count); returns the previous one.
TProgressClock SetProgressClock(TProgressClock clock);
