// over_life.h - a sprite's colour and size keys at its age, for the draw loop.
//
// The keys (kelOverLife.h) are read once when their parameter changes; the draw asks
// them here for each sprite's life fraction: 0 at birth, 1 at expiry, a life above the
// duration held to 0 (birth). Colours are interpolated in their stored (sRGB-encoded)
// values, as `color`, the engine's sprite colour and Direct3D's vertex colour are all
// blended: a gradient's colour between two keys is the one an artist's picker shows
// for the same blend, and costs no power function per sprite.
#pragma once


#include <emmintrin.h>

#include "kelOverLife.h"

namespace trailDetail {

// The fraction of its life a sprite has lived, from its remaining fraction q. It needs
// no holding to 0..1: the segments before the first key and after the last have no
// slope, so a life above the duration (a fraction below 0) takes the first key's value
// and one past its end the last key's.
inline float LifeFraction(float q) { return 1.0f - q; }

// The segment a fraction falls in: the number of key times at or before t. Sorted
// times make those keys a run from the first, so the highest bit of one comparison of
// all eight times, plus one, counts them, and a draw over sprites of every age takes
// no branch it could mispredict.
// Up to four keys, the usual count, need only the first four times: the test on the
// count goes the same way for every sprite of a draw, so it is always foreseen.
inline int32_t SegmentAt(const kelOverLifeKeys& keys, float t) {
  static_assert(KEL_OVER_LIFE_MAX_KEYS == 8, "one comparison of two vectors covers the keys");
  const __m128 at = _mm_set1_ps(t);
  int below = _mm_movemask_ps(_mm_cmpge_ps(at, _mm_loadu_ps(keys.time)));
  if (keys.count > 4) below |= _mm_movemask_ps(_mm_cmpge_ps(at, _mm_loadu_ps(keys.time + 4))) << 4;
  return 31 - __builtin_clz(static_cast<unsigned>(below << 1 | 1));
}

// The size factor at fraction t (count 1 or more). Factors are held to 0..1000 and a
// finite t outside 0..1 falls in a segment of no slope, so it is finite.
inline float SizeAt(const kelOverLifeKeys& keys, float t) {
  const int32_t s = SegmentAt(keys, t);
  return keys.base[s][0] + keys.slope[s][0] * t;
}

// The colour lanes blue, green, red, alpha at fraction t (count 1 or more).
inline __m128 ColourAt(const kelOverLifeKeys& keys, float t) {
  const int32_t s = SegmentAt(keys, t);
  return _mm_add_ps(_mm_loadu_ps(keys.base[s]), _mm_mul_ps(_mm_loadu_ps(keys.slope[s]), _mm_set1_ps(t)));
}

}  // namespace trailDetail
