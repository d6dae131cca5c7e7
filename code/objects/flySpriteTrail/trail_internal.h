// trail_internal.h - what the trail's files share and the plug-in never shows: the
// walk over the live sprites, the ring arithmetic, the frame step as every part of
// the tick reads it, and the finiteness of what the host hands in. Nothing here is
// exported; all of it is inline, so each loop is built where it runs.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "trail.h"

// The trail's hot loops are written for SSE2, which every build has: x86-64 always, and
// the 32-bit builds (test-m32, the Windows DLL) are made with -msse2 -mfpmath=sse, so
// their floats come out as the 64-bit build's bits.
#if defined(__SSE2__)
inline constexpr bool kBuiltWithSse2 = true;
#else
inline constexpr bool kBuiltWithSse2 = false;
#endif
static_assert(kBuiltWithSse2, "the trail is built for SSE2: compile with -msse2 -mfpmath=sse");

namespace trailDetail {

// Visits the live sprites oldest first as two plain spans, [first, capacity) and
// then [0, rest), so the loops need no modulo.
template <typename Visit>
inline void ForEachLive(kelSTrailPoint* points, int32_t first, int32_t count, int32_t capacity, Visit&& visit) {
  const int32_t head = std::min(count, capacity - first);
  for (int32_t k = first; k < first + head; ++k) visit(points[k], k);
  for (int32_t k = 0; k < count - head; ++k) visit(points[k], k);
}

// Ring index steps: both operands are below the capacity, so one subtraction wraps.
inline int32_t RingAdvance(int32_t index, int32_t steps, int32_t capacity) {
  const int32_t next = index + steps;
  return next >= capacity ? next - capacity : next;
}

// The engine's tick count is unsigned. A step of more than 2^31 - 1 ticks, which a
// clock that jumps or runs backwards gives, is held to 2^31 - 1: aging, drift and the
// birth countdown all read this one step, and any step of 1 tick or more ages every
// sprite, so a trail whose owner is gone always ends.
constexpr uint32_t kMaxFrameTicks = 0x7FFFFFFFu;

inline int32_t FrameTicks() { return static_cast<int32_t>(std::min(kelTimer_GetDeltaTicks(0), kMaxFrameTicks)); }

// Not infinite and not a number: the exponent bits are not all set.
inline bool IsFinite(float x) { return (std::bit_cast<uint32_t>(x) & 0x7F800000u) != 0x7F800000u; }
inline bool IsFinite(const D3DXVECTOR3& v) { return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z); }

}  // namespace trailDetail
