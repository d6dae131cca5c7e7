// engine_internal.h - what the four engine libraries share among themselves.
//
// Not part of what the module or a host sees: the call log every library appends
// to, and the resets the world runs on the other libraries. Tests of the engine may
// include it to read the counts that have no host control of their own.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#if defined(KEL_BUILDING_ENGINE)
#define KEL_INTERNAL_API __declspec(dllexport)
#else
#define KEL_INTERNAL_API __declspec(dllimport)
#endif
#else
#define KEL_INTERNAL_API __attribute__((visibility("default")))
#endif

extern "C" {
// The call log lives in zrKernel; the flag is read inline so that a service call
// costs one branch while the log is off.
KEL_INTERNAL_API extern int kelInternal_callLogOn;
KEL_INTERNAL_API void kelInternal_AppendCall(int code);

// zrKernel: the timer, the random generator and the call log back to their start.
KEL_INTERNAL_API void kelInternal_KernelReset(void);
// zrsh: the draw list emptied and the shader time back to -1 (the registry stays).
KEL_INTERNAL_API void kelInternal_ShaderFrameReset(void);
// zrMemLeak: kelMemLeak_Free calls for blocks it never registered, since the reset.
KEL_INTERNAL_API int kelInternal_UnknownFrees(void);
}

inline void kelLogCall(int code) {
  if (kelInternal_callLogOn) [[unlikely]]
    kelInternal_AppendCall(code);
}
