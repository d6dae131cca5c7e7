// trail_internal.h - what the trail's files share and the plug-in never shows: the
// walk over the live sprites and the ring arithmetic. Nothing here is exported; all
// of it is inline, so each loop is built where it runs.
#pragma once

#include <algorithm>
#include <cstdint>

#include "trail.h"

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

}  // namespace trailDetail
