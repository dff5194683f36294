// Time for timeouts and waits.
#pragma once

#include <cstdint>

namespace zl::os {

// Milliseconds of a monotonic clock, wrapping at 2^32 like the system tick
// count; differences of two values (unsigned subtraction) stay right across
// the wrap.
uint32_t TickCount();
// The same clock without the wrap.
uint64_t TickCount64();
// Blocks the thread for `ms` milliseconds (no event processing; see
// WaitProcessingEvents in hooks.h for waits that keep the host responsive).
void SleepMs(uint32_t ms);

}  // namespace zl::os
