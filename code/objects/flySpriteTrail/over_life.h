// over_life.h - a sprite's colour and size keys at its age, for the draw loop.
//
// The keys (kelOverLife.h) are read once when their parameter changes; the draw asks
// them here for each sprite's life fraction: 0 at birth, 1 at expiry, a life above the
// duration held to 0 (birth). Colours are interpolated in their stored (sRGB-encoded)
// values, as `color`, the engine's sprite colour and Direct3D's vertex colour are all
// blended: a gradient's colour between two keys is the one an artist's picker shows
// for the same blend, and costs no power function per sprite.
#pragma once

#include <algorithm>

#include <emmintrin.h>

#include "kelOverLife.h"

namespace trailDetail {

// The fraction of its life a sprite has lived, from its remaining fraction q.
inline float LifeFraction(float q) { return std::min(std::max(1.0f - q, 0.0f), 1.0f); }

// The key segment a fraction falls in: k with time[k] <= t < time[k+1], and the blend
// factor f in [0, 1]; before the first key or from the last on, that key alone (f 0).
struct KeyBlend {
  int32_t k;
  float f;
};

inline KeyBlend BlendAt(const kelOverLifeKeys& keys, float t) {
  const int32_t last = keys.count - 1;
  int32_t k = 0;
  while (k < last && t >= keys.time[k + 1]) ++k;
  if (k == last || t <= keys.time[k]) return {k, 0.0f};
  return {k, std::min((t - keys.time[k]) * keys.invSpan[k], 1.0f)};
}

// The size factor at fraction t (count 1 or more). Factors are held to 0..1000, so the
// blend is finite.
inline float SizeAt(const kelOverLifeKeys& keys, float t) {
  const KeyBlend b = BlendAt(keys, t);
  const float v0 = keys.value[b.k][0];
  if (b.f == 0.0f) return v0;
  return v0 + (keys.value[b.k + 1][0] - v0) * b.f;
}

// The colour lanes blue, green, red, alpha in 0..1 at fraction t (count 1 or more).
inline __m128 ColourAt(const kelOverLifeKeys& keys, float t) {
  const KeyBlend b = BlendAt(keys, t);
  const __m128 v0 = _mm_loadu_ps(keys.value[b.k]);
  if (b.f == 0.0f) return v0;
  const __m128 v1 = _mm_loadu_ps(keys.value[b.k + 1]);
  return _mm_add_ps(v0, _mm_mul_ps(_mm_sub_ps(v1, v0), _mm_set1_ps(b.f)));
}

}  // namespace trailDetail
