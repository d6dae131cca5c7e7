// fastmath.h - table-based square root and reciprocal square root of a float.
//
// Each lookup reads ten bits of the float's pattern (the lowest exponent bit and the
// top nine mantissa bits) as an index into a 1024-entry table of mantissas, and
// halves the exponent with integer arithmetic: no square root, no division, a few
// integer operations and one load. Results carry 10 significant mantissa bits:
// FastSqrt is never above the true root and at most about 0.2% below it; FastRSqrt
// is within about 0.1% either side. Zero, infinity and NaN give finite numbers.
//
// The tables are built once, by a static initialiser, when the library is loaded.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "d3dx.h"

extern uint32_t SqrtTable[1024];
extern uint32_t RSqrtTable[1024];
extern int SqrtTableBuilt;
extern int RSqrtTableBuilt;

// Fill a table unless its flag says it is built already.
void BuildSqrtTable();
void BuildRSqrtTable();

constexpr uint32_t kFastMantissaMask = 0x7FE000u;

inline uint32_t FastTableIndex(uint32_t bits) { return (bits >> 14) & 0x3FFu; }

inline float FastSqrt(float v) {
  const uint32_t a = std::bit_cast<uint32_t>(v);
  const uint32_t exponent = (((a & 0x7F800000u) + 0x3F800000u) >> 1) & 0x7F800000u;
  return std::bit_cast<float>(exponent | SqrtTable[FastTableIndex(a)]);
}

inline float FastRSqrt(float v) {
  const uint32_t a = std::bit_cast<uint32_t>(v);
  const uint32_t exponent = ((0xBE000000u - (a & 0x7F800000u)) >> 1) & 0x7F800000u;
  return std::bit_cast<float>(exponent | RSqrtTable[FastTableIndex(a)]);
}

inline float FastVec3LengthSq(const D3DXVECTOR3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline float FastVec3Length(const D3DXVECTOR3& v) { return FastSqrt(FastVec3LengthSq(v)); }
inline float FastVec3RLength(const D3DXVECTOR3& v) { return FastRSqrt(FastVec3LengthSq(v)); }

// A vector of finite components whose squared length overflows (a component above
// about 1.8e19) is scaled down by 2^-66, exactly: its direction stays, though
// components far smaller than the largest may be lost to the scale, and its squared
// length is then finite. Answers whether it was scaled; any other vector is left as
// it is.
inline bool FastVec3ShortenIfHuge(D3DXVECTOR3& v) {
  if (FastVec3LengthSq(v) != std::numeric_limits<float>::infinity()) [[likely]]
    return false;
  constexpr float kDown = 0x1p-66f;
  v.x *= kDown;
  v.y *= kDown;
  v.z *= kDown;
  return true;
}

// A vector too long to square is shortened first (FastVec3ShortenIfHuge), so it is
// normalised like any other; every vector whose squared length is finite is
// normalised as it always was.
inline void FastVec3Normalize(D3DXVECTOR3& v) {
  FastVec3ShortenIfHuge(v);
  const float k = FastVec3RLength(v);
  v.x *= k;
  v.y *= k;
  v.z *= k;
}
