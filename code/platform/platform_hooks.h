// platform_hooks.h - the platform layer's controls for tests: global memory that
// fails on demand, and a local clock fixed at a chosen time. Hosts reach them
// through kelHost.h, which includes this header with the engine's own controls;
// the module never calls them.
#pragma once

// On Windows the platform layer is kernel32 itself, which has no such controls.
#if !defined(_WIN32)
#include <cstdint>

#include "win32.h"

extern "C" {

// ---- Global memory ----
// The nth GlobalAlloc from now fails (1: the next one); 0 turns failures off.
KEL_PLATFORM_API void kelHost_FailAllocation(uint64_t nth);
// From now, every GlobalAlloc fails (on) or none does (off).
KEL_PLATFORM_API void kelHost_FailAllAllocations(int on);
KEL_PLATFORM_API uint64_t kelHost_AllocationCount(void);  // GlobalAlloc calls so far

// ---- Clock ----
// GetLocalTime answers this time from now on; null goes back to the real clock.
KEL_PLATFORM_API void kelHost_SetLocalTime(const SYSTEMTIME* time);
}
#endif
