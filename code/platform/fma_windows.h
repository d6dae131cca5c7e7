// fma_windows.h - whether the processor fuses multiply-add, as the GNU C library asks
// before it picks its fused builds of sinf, sin and cos: FMA and AVX2 present and the
// AVX state enabled by the system. The Windows build's own sinf, sin and cos pick
// the same way, so that they round as the Linux build does on the same processor.
#pragma once

#include <cpuid.h>

inline bool kelProcessorFusesMultiplyAdd() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool fma = (c & (1u << 12)) != 0, osxsave = (c & (1u << 27)) != 0, avx = (c & (1u << 28)) != 0;
  if (!fma || !osxsave || !avx) return false;
  unsigned xcr0 = 0, xcr0High = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  if ((xcr0 & 6u) != 6u) return false;  // XMM and YMM state saved by the system
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & (1u << 5)) != 0;  // AVX2
}
