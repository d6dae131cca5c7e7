// trig.h - the module's own sine and cosine, one computation on every platform.
//
// The effect takes every sine and cosine through these, on Linux and in the Windows
// DLL alike, so the two builds draw the same bits whatever either C library does.
// SSE2 double arithmetic with nothing contracted, no choice by processor feature.
//   kelTrig_Sin, kelTrig_Cos: within 1 ulp, nearly always correctly rounded, for every
//     finite double; infinities and NaN give NaN.
//   kelTrig_Sinf: correctly rounded for every float (checked over all 2^32 of them by
//     `make check-trig`); infinities and NaN give NaN.
#pragma once

#if !defined(_WIN32)
// Linux: libkelplatform exports them.
#define KEL_TRIG_API __attribute__((visibility("default")))
#else
// Windows: compiled into the DLL and into each program that takes them, exported by nothing.
#define KEL_TRIG_API
#endif

KEL_TRIG_API double kelTrig_Sin(double x);
KEL_TRIG_API double kelTrig_Cos(double x);
KEL_TRIG_API float kelTrig_Sinf(float x);

// The float sine's double value before its rounding to float (no hard case looked up):
// what the exhaustive check measures, and how it finds the floats that need the table.
KEL_TRIG_API double kelTrig_SinfUnrounded(float x);
