// trig_arguments.h - the arguments the sines are tried on, the same numbers from every
// compiler and platform: for each sign and each binade of double from 2^-30 to 2^1023,
// kPerBinade mantissas from a fixed generator; then the hard cases (doubles nearest
// multiples of pi/2, the double closest of all to one, a known worst case of rounding,
// the edges of trig.cpp's ranges and their neighbours, zeros, subnormals, the largest
// double, the infinities and NaN); then the same for float (sinf) from 2^-30 to 2^127.
// Read by trig_sweep (the Linux build against the DLL) and by the accuracy checks
// against MPFR; header-only, since the Windows sweep has no C++ library to link.
#pragma once
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelTrigArguments {

constexpr int kPerBinade = 2048;
constexpr int kLowestExponent = -30;
constexpr int kHighestDouble = 1023, kHighestFloat = 127;
constexpr uint64_t kSeed = 0x7269677377656570ull;
constexpr std::size_t kCapacity = 1u << 23;  // arguments of each kind, hard cases included

// A list of fixed capacity: the Windows programs have no C++ library to throw from.
template <typename T>
struct List {
  std::unique_ptr<T[]> items{new T[kCapacity]};
  std::size_t count = 0;
  void Add(T x) {
    if (count < kCapacity) items[count++] = x;
  }
  std::size_t size() const { return count; }
  T operator[](std::size_t i) const { return items[i]; }
};

// ---- Arguments ----

// A Weyl sequence (steps of the golden ratio's bits, so every state is visited once in
// 2^64) mixed by two odd multiplications with a rotation between: integer arithmetic
// only, the same numbers from every compiler and platform. The constants are printed by
// tools/mixing_constants.py.
struct Generator {
  static constexpr uint64_t kStep = 0x9e3779b97f4a7c15ull;  // the golden ratio
  static constexpr uint64_t kMix1 = 0x6a09e667f3bcc909ull;  // sqrt(2)
  static constexpr uint64_t kMix2 = 0xbb67ae8584caa73bull;  // sqrt(3)
  uint64_t state;
  uint64_t Next() {
    state += kStep;
    uint64_t z = state * kMix1;
    z = (z ^ std::rotl(z, 25)) * kMix2;
    return z ^ (z >> 31);
  }
};

inline double NextUp(double x, int steps) {
  uint64_t bits = std::bit_cast<uint64_t>(x);
  return std::bit_cast<double>(x >= 0 ? bits + steps : bits - steps);
}

// The edges of trig.cpp's ranges: below 2^-27 and 2^-26 the cosine is 1 and the sine
// x, from 2^20 the reduction is by the bits of 2/pi; the table's steps of 1/64 and its
// end near pi/4; multiples of pi/2; the least normal and subnormal, the largest double.
constexpr double kEdges[] = {0x1p-27, 0x1p-26, 0x1p-7, 0x1p-6, 0x1.8p-6, 0x1.92p-1, 0x1.921fb54442d18p-1,
                             0x1p+20, 0x1p+19, 0x1p+21, 0x1p+63, 0x1p+64, 0x1.921fb54442d18p+0,
                             0x1.921fb54442d18p+1, 0x1.921fb54442d18p+2, 0x1p-1022, 0x1p-1074,
                             0x1.fffffffffffffp+1023};

inline void AddHardDoubles(List<double>& cases) {
  const std::size_t first = cases.size();
  const auto addAround = [&cases](double x, int reach) {
    for (int step = -reach; step <= reach; ++step) {
      const double y = NextUp(x, step);
      if (std::isfinite(y) && (y > 0) == (x > 0)) cases.Add(y);
    }
  };
  // The double closest to a multiple of pi/2 of them all: 6381956970095103 2^797.
  addAround(std::ldexp(6381956970095103.0, 797), 4);
  // A sine whose rounding is one of the hardest known, and a small one near it.
  addAround(0x1.6ac5b262ca1ffp+849, 4);
  addAround(0x1.e0000000001c2p-20, 4);
  for (double edge : kEdges) addAround(edge, 3);
  // Near multiples of pi/2, small and large, where the reduction cancels most.
  for (int k = 1; k <= 4096; ++k) addAround(k * 0x1.921fb54442d18p+0, 1);
  for (int shift = 13; shift <= 1020; shift += 7) addAround(std::ldexp(0x1.921fb54442d18p+0, shift) * 3.0, 1);
  const std::size_t positives = cases.size();
  for (std::size_t i = first; i < positives; ++i) cases.Add(-cases[i]);
  for (double special : {0.0, -0.0, HUGE_VAL, -HUGE_VAL}) cases.Add(special);
  for (uint64_t nan : {0x7ff8000000000000ull, 0xfff8000000000000ull, 0x7ff4000000000001ull, 0xfff0000000abcdefull})
    cases.Add(std::bit_cast<double>(nan));
}

inline void MakeDoubleArguments(List<double>& arguments) {
  Generator generator{kSeed};
  for (uint64_t sign = 0; sign < 2; ++sign) {
    for (int exponent = kLowestExponent; exponent <= kHighestDouble; ++exponent) {
      for (int i = 0; i < kPerBinade; ++i) {
        const uint64_t mantissa = generator.Next() >> 12;
        arguments.Add(std::bit_cast<double>(sign << 63 | static_cast<uint64_t>(exponent + 1023) << 52 | mantissa));
      }
    }
  }
  AddHardDoubles(arguments);
}

inline void MakeFloatArguments(List<float>& arguments) {
  Generator generator{kSeed ^ 1};
  for (uint32_t sign = 0; sign < 2; ++sign) {
    for (int exponent = kLowestExponent; exponent <= kHighestFloat; ++exponent) {
      for (int i = 0; i < kPerBinade; ++i) {
        const uint32_t mantissa = static_cast<uint32_t>(generator.Next() >> 41);
        arguments.Add(std::bit_cast<float>(sign << 31 | static_cast<uint32_t>(exponent + 127) << 23 | mantissa));
      }
    }
  }
  // Near multiples of pi/2; the edges of the ranges (below 2^-12 the sine is x, from
  // 2^20 the reduction is by the bits of 2/pi), pi/4, the largest float; the specials.
  const std::size_t first = arguments.size();
  for (int k = 1; k <= 4096; ++k) arguments.Add(static_cast<float>(k * 0x1.921fb54442d18p+0));
  for (float x : {0x1p-12f, 0x1.fffffep-13f, 0x1.000002p-12f, 0x1p+20f, 0x1.fffffep+19f, 0x1.000002p+20f,
                  0x1.921fb6p-1f, 0x1.fffffep+127f, 0x1p-149f, 0x1p-126f})
    arguments.Add(x);
  const std::size_t positives = arguments.size();
  for (std::size_t i = first; i < positives; ++i) arguments.Add(-arguments[i]);
  for (uint32_t special : {0x00000000u, 0x80000000u, 0x7f800000u, 0xff800000u, 0x7fc00000u, 0xffc00000u, 0x7fa00001u})
    arguments.Add(std::bit_cast<float>(special));
}

}  // namespace kelTrigArguments
