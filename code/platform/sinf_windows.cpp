// sinf_windows.cpp - the single-precision sine for the Windows build, which msvcrt
// does not have.
//
// The trail's noise wave calls sinf, and the Windows build must draw what the Linux
// build draws bit for bit. Linux's sinf (the GNU C library's) is not correctly
// rounded: about one result in a hundred is the neighbour of the nearest float. So
// this is the same computation, step for step: the argument widened to double,
// reduced by pi/2 (one multiply-subtract up to 120, a fixed-point product with 4/pi
// beyond), and the same odd and even polynomials with the same coefficients (the
// minimax fits of Arm's optimized-routines, which that library uses). The library
// picks a fused multiply-add build on processors that have FMA and AVX2, and the
// fused and unfused forms round differently for a few inputs; this picks the same
// way. Checked against the Linux library for all 2^32 inputs, both forms.
//
// The polynomial coefficients and the 4/pi table are data taken from Arm's
// optimized-routines (Copyright (c) Arm Limited, MIT OR Apache-2.0 WITH LLVM-exception);
// the code around them is this project's own.
#include <bit>
#include <cstdint>

#include "fma_windows.h"

// No contraction beyond the fused operations written out below.
#pragma clang fp contract(off)

namespace {

struct SinePolynomials {
  double c0, c1, c2, c3, c4;  // cosine, in powers of x^2 (negated in the second set)
  double s1, s2, s3;          // sine: x + x^3 (s1 + s2 x^2 + s3 x^4)
};

constexpr SinePolynomials kPolynomials[2] = {
    {0x1p0, -0x1.ffffffd0c621cp-2, 0x1.55553e1068f19p-5, -0x1.6c087e89a359dp-10, 0x1.99343027bf8c3p-16,
     -0x1.555545995a603p-3, 0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13},
    {-0x1p0, 0x1.ffffffd0c621cp-2, -0x1.55553e1068f19p-5, 0x1.6c087e89a359dp-10, -0x1.99343027bf8c3p-16,
     -0x1.555545995a603p-3, 0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13},
};
constexpr double kQuadrantSign[4] = {1.0, -1.0, -1.0, 1.0};
constexpr double kHalfPi = 0x1.921FB54442D18p0;
// 2/pi scaled by 2^24, so that the quadrant lands in bits 24 to 31 of an integer.
constexpr double kTwoOverPiScaled = 0x1.45F306DC9C883p+23;
// 2 pi / 2^64: the unit of the fixed-point remainder of the large reduction.
constexpr double kPiOver2To63 = 0x1.921FB54442D18p-62;

// 4/pi to 192 bits, eight new bits per entry, so every window of 32 bits is one load.
constexpr uint32_t kFourOverPi[24] = {
    0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44, 0x6e4e4415, 0x4e441529,
    0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1, 0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0,
    0x34ddc0db, 0xddc0db62, 0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041,
};

// The exponent and top mantissa bits, without the sign: a cheap magnitude class.
uint32_t MagnitudeClass(float x) { return (std::bit_cast<uint32_t>(x) >> 20) & 0x7ffu; }

// a * b + c, rounded once (Fused) or twice.
template <bool Fused>
double MultiplyAdd(double a, double b, double c) {
  if constexpr (Fused) {
    return __builtin_fma(a, b, c);
  } else {
    const double product = a * b;
    return product + c;
  }
}

// sin of r (quadrant even) or cos of r (odd), for |r| <= pi/4; r2 = r * r.
template <bool Fused>
float QuadrantPolynomial(double r, double r2, const SinePolynomials& p, int quadrant) {
  if ((quadrant & 1) == 0) {
    const double r3 = r * r2;
    const double tail = MultiplyAdd<Fused>(r2, p.s3, p.s2);
    const double r7 = r3 * r2;
    const double head = MultiplyAdd<Fused>(r3, p.s1, r);
    return static_cast<float>(MultiplyAdd<Fused>(r7, tail, head));
  }
  const double r4 = r2 * r2;
  const double tail = MultiplyAdd<Fused>(r2, p.c4, p.c3);
  const double low = MultiplyAdd<Fused>(r2, p.c1, p.c0);
  const double r6 = r4 * r2;
  const double head = MultiplyAdd<Fused>(r4, p.c2, low);
  return static_cast<float>(MultiplyAdd<Fused>(r6, tail, head));
}

// x (bits xi, |x| >= 120) modulo pi/2 through the exact fixed-point product of its
// mantissa with 4/pi; answers the remainder in radians and the quadrant.
double ReduceLarge(uint32_t xi, int& quadrant) {
  const uint32_t* const window = &kFourOverPi[(xi >> 26) & 15];
  const uint32_t shift = (xi >> 23) & 7;
  const uint32_t mantissa = ((xi & 0xffffffu) | 0x800000u) << shift;
  uint64_t high = static_cast<uint32_t>(mantissa * window[0]);
  const uint64_t middle = static_cast<uint64_t>(mantissa) * window[4];
  const uint64_t low = static_cast<uint64_t>(mantissa) * window[8];
  uint64_t fraction = (low >> 32) | (high << 32);
  fraction += middle;
  high = (fraction + (1ull << 61)) >> 62;
  fraction -= high << 62;
  quadrant = static_cast<int>(high);
  return static_cast<double>(static_cast<int64_t>(fraction)) * kPiOver2To63;
}

template <bool Fused>
float Sine(float y) {
  double x = y;
  const uint32_t magnitude = MagnitudeClass(y);
  if (magnitude < MagnitudeClass(0x1.921fb6p-1f)) {  // below pi/4
    if (magnitude < MagnitudeClass(0x1p-12f)) return y;
    return QuadrantPolynomial<Fused>(x, x * x, kPolynomials[0], 0);
  }
  int quadrant = 0;
  int signQuadrant = 0;  // picks the sign and the polynomial set
  if (magnitude < MagnitudeClass(120.0f)) {
    const double scaled = x * kTwoOverPiScaled;
    quadrant = (static_cast<int32_t>(scaled) + 0x800000) >> 24;
    x = MultiplyAdd<Fused>(-static_cast<double>(quadrant), kHalfPi, x);
    signQuadrant = quadrant;
  } else if (magnitude < MagnitudeClass(__builtin_inff())) {
    // The large reduction works on the magnitude; the sign of x moves the quadrant
    // for the sign of the result, not for the choice between sine and cosine.
    const uint32_t xi = std::bit_cast<uint32_t>(y);
    x = ReduceLarge(xi, quadrant);
    signQuadrant = quadrant + static_cast<int>(xi >> 31);
  } else {
    return (y - y) / (y - y);  // NaN for the infinities and NaN
  }
  const SinePolynomials& p = kPolynomials[(signQuadrant & 2) ? 1 : 0];
  return QuadrantPolynomial<Fused>(x * kQuadrantSign[signQuadrant & 3], x * x, p, quadrant);
}

__attribute__((target("fma"))) float FusedSine(float y) { return Sine<true>(y); }

const bool kFused = kelProcessorFusesMultiplyAdd();

}  // namespace

extern "C" float __cdecl sinf(float x) { return kFused ? FusedSine(x) : Sine<false>(x); }
