#pragma once
// The system-call filter is built before the process it guards exists, so a
// call allowed only towards this process compares its target with a marker,
// which the process replaces by its own id as it installs the filter.
#include <cstdint>
#include <linux/filter.h>

// Above the largest process id the kernel hands out (2^22), so it never
// stands for a real process.
inline constexpr std::uint32_t kOwnProcessMarker = 0x7E1F51D5;
// The one instruction the marker may stand in: a jump on equality with a constant.
inline constexpr std::uint16_t kCompareWithConstant = BPF_JMP | BPF_JEQ | BPF_K;
