// trig.cpp - sine and cosine from the mathematics: the argument reduced by a multiple
// of pi/2, then a table of sin and cos at i/64 and short polynomials beside it (double),
// or one polynomial on the whole reduced range (float). The constants are computed by
// tools/trig/generate.py into trig_constants.h.
//
// Reduction, x = k pi/2 + r with |r| <= pi/4 (a little more where k is rounded the
// other way), r carried as a pair of doubles rh + rl:
//   - |x| < 2^20: Cody-Waite, pi/2 in four parts of which the first three have 33 bits,
//     so that k times them is exact, and the subtractions are kept exact as pairs. The
//     closest a double of this range comes to a multiple of pi/2 is about 2^-60, and
//     pi/2 is carried to 2^-152, so even then r is right to some 2^-70 of itself.
//     Where the first two parts leave r above 2^-25, as for nearly every argument, the
//     other two go in as one rounded part, which is then as good.
//   - larger: Payne-Hanek. x is a 53-bit integer m times 2^e; only the bits of 2/pi
//     from 2^-(e-1) on change x 2/pi modulo 4, so m is multiplied by 192 of them in
//     integer arithmetic, which gives k mod 4 and a fraction of 190 bits.
//
// Evaluation of the double sine of r: with a = i/64 nearest |r| and d = |r| - a
// (|d| <= 1/128), sin(a + d) = S + C d + S (cos d - 1) + C (sin d - d), where S and C
// are the table's pairs. S + C d is formed exactly (Dekker's product and a two-sum),
// so only the small terms are rounded, and they are below 2^-14 of the result: the
// result is the exact value rounded but for an error of about 2^-64 of it.
//
// Every operation is an IEEE double operation in round-to-nearest: the build compiles
// this file with SSE2 arithmetic and -ffp-contract=off, so no multiply-add fuses and
// no x87 register keeps extra bits, which the exact pairs rely on.
#include "trig.h"

#include <bit>
#include <cstdint>

#include "trig_constants.h"

namespace {

using namespace kelTrigConstants;

// ---- Exact pairs ----

struct Pair {
  double hi, lo;
};

// a + b = s + e exactly, whatever their sizes.
Pair TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double e = (a - (s - bb)) + (b - bb);
  return {s, e};
}

// a + b = s + e exactly, when |a| >= |b| or a is 0.
Pair FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a = hi + lo with each half of 26 bits or less, so that products of halves are exact.
Pair Split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}

// a b = p + e exactly (no overflow in the range used here).
Pair TwoProduct(double a, double b) {
  const double p = a * b;
  const Pair x = Split(a), y = Split(b);
  const double e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
  return {p, e};
}

double FromBits(uint64_t bits) { return std::bit_cast<double>(bits); }
double PowerOfTwo(int e) { return FromBits(static_cast<uint64_t>(1023 + e) << 52); }

// A value below 2^53 to double, through 32-bit halves: exact, and the same instructions
// on a 32-bit target as on a 64-bit one.
double U53ToDouble(uint64_t v) {
  return static_cast<double>(static_cast<uint32_t>(v >> 32)) * 0x1p32 + static_cast<double>(static_cast<uint32_t>(v));
}

// ---- Reduction ----

struct Reduced {
  int quadrant;  // k mod 4
  Pair r;        // x - k pi/2
};

constexpr double kModerateLimit = 0x1p20;

// Adding it rounds a value below 2^51 to an integer, which then stands in the low bits
// of the sum's representation (its mantissa is 2^51 + k, and 2^51 is 0 modulo 4).
constexpr double kShifter = 0x1.8p52;

unsigned LowBits(double shifted) { return static_cast<unsigned>(std::bit_cast<uint64_t>(shifted)); }

// 0 <= x < 2^20.
[[gnu::always_inline]] inline Reduced ReduceModerate(double x) {
  const double shifted = x * kTwoOverPiRounded + kShifter;
  const double k = shifted - kShifter;
  const double t = x - k * kHalfPi1;  // exact: k kHalfPi1 is exact and near x
  const Pair a = TwoSum(t, -(k * kHalfPi2));
  const int quadrant = static_cast<int>(LowBits(shifted) & 3u);
  // Mostly r is far from 0: the rest of pi/2 in one rounded part is then off by under
  // 2^-99, under 2^-74 of r, and r = a.hi + (a.lo - k kHalfPi34) is a pair as it is.
  if (a.hi >= 0x1p-25 || a.hi <= -0x1p-25) return {quadrant, FastTwoSum(a.hi, a.lo - k * kHalfPi34)};
  // Near a multiple of pi/2, the last two parts each exactly.
  const Pair b = TwoSum(a.hi, -(k * kHalfPi3));
  const double rest = (a.lo + b.lo) - k * kHalfPi4;
  return {quadrant, TwoSum(b.hi, rest)};
}

// x >= 2^20, finite. Out of line: the effect's angles never come here.
[[gnu::noinline]] Reduced ReduceLarge(double x) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const int e = static_cast<int>(bits >> 52) - 1075;  // x = m 2^e, e >= -32
  const uint64_t m = (bits & 0xFFFFFFFFFFFFFull) | 0x10000000000000ull;

  // 192 bits of 2/pi from the bit of weight 2^-(e-1); kTwoOverPi has 64 zero bits first.
  const int first = e + 62;
  const int word = first >> 5, shift = first & 31;
  uint32_t w[6];  // least significant first
  for (int i = 0; i < 6; ++i) {
    const uint64_t two = static_cast<uint64_t>(kTwoOverPi[word + i]) << 32 | kTwoOverPi[word + i + 1];
    w[5 - i] = static_cast<uint32_t>(two >> (32 - shift));
  }

  // The low 192 bits of m w: x 2/pi modulo 4, scaled by 2^190.
  const uint64_t m0 = m & 0xFFFFFFFFu, m1 = m >> 32;
  uint32_t p[6];
  uint64_t carry = 0;
  for (int i = 0; i < 6; ++i) {
    const uint64_t t = m0 * w[i] + carry;
    p[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  carry = 0;
  for (int i = 1; i < 6; ++i) {
    const uint64_t t = p[i] + m1 * w[i - 1] + carry;
    p[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }

  // The top two bits are k mod 4; a fraction of a half or more rounds k up and leaves
  // the fraction negative.
  int quadrant = static_cast<int>(p[5] >> 30);
  p[5] &= 0x3FFFFFFFu;
  const bool negative = (p[5] & 0x20000000u) != 0;
  if (negative) {
    quadrant = (quadrant + 1) & 3;
    uint64_t borrow = 1;  // p = 2^190 - p, as a two's complement over the 192 bits
    for (int i = 0; i < 6; ++i) {
      const uint64_t t = static_cast<uint64_t>(static_cast<uint32_t>(~p[i])) + borrow;
      p[i] = static_cast<uint32_t>(t);
      borrow = t >> 32;
    }
    p[5] &= 0x3FFFFFFFu;
  }

  // The fraction, now at most 2^189, to a pair: its leading 128 bits.
  uint64_t u0 = static_cast<uint64_t>(p[5]) << 32 | p[4], u1 = static_cast<uint64_t>(p[3]) << 32 | p[2],
           u2 = static_cast<uint64_t>(p[1]) << 32 | p[0];
  int scale = -190 + 128;  // weight of u0's lowest bit
  for (int i = 0; i < 2 && u0 == 0; ++i) {
    u0 = u1;
    u1 = u2;
    u2 = 0;
    scale -= 64;
  }
  if (u0 == 0) return {quadrant, {0.0, 0.0}};  // cannot happen: no double is that near k pi/2
  const int lead = std::countl_zero(u0);
  if (lead != 0) {
    u0 = u0 << lead | u1 >> (64 - lead);
    u1 = u1 << lead | u2 >> (64 - lead);
    scale -= lead;
  }
  const uint64_t hi = u0 >> 11, lo = (u0 & 0x7FFu) << 42 | u1 >> 22;
  const double fh = U53ToDouble(hi) * PowerOfTwo(scale + 11);
  const double fl = U53ToDouble(lo) * PowerOfTwo(scale - 42);

  // r = f pi/2.
  const Pair product = TwoProduct(fh, kHalfPiHi);
  const double rest = product.lo + (fh * kHalfPiLo + fl * kHalfPiHi);
  Pair r = FastTwoSum(product.hi, rest);
  if (negative) r = {-r.hi, -r.lo};
  return {quadrant, r};
}

[[gnu::always_inline]] inline Reduced Reduce(double ax) { return ax < kModerateLimit ? ReduceModerate(ax) : ReduceLarge(ax); }

// ---- The double sine and cosine of a reduced argument ----

double SmallSin(double d, double d2) { return d * d2 * (kSmallSin[0] + d2 * (kSmallSin[1] + d2 * kSmallSin[2])); }
double SmallCos(double d2) { return d2 * (kSmallCos[0] + d2 * (kSmallCos[1] + d2 * kSmallCos[2])); }

// sin(a + d) = S + C d + S (cos d - 1) + C (sin d - d) and
// cos(a + d) = C - S d + C (cos d - 1) - S (sin d - d) are one form, A + B d +
// A (cos d - 1) + B (sin d - d), with (A, B) = (S, C) or (C, -S): the table's row holds
// S, C and -S, so the cosine reads it two places on and no branch picks the formula.
// Each pair's high part has 26 bits, and d is cut at 2^-33 into dh, of 27 bits or
// less, and dl, below 2^-34: B's high part times dh is then exact, and the head
// A + B d is formed exactly without splitting anything.
// 0 <= rh, r = rh + rl.
[[gnu::always_inline]] inline double SinOrCosOfReduced(double rh, double rl, int cosine) {
  // a = i/64 nearest rh, by the rounding of the sum itself (i in the sum's low bits):
  // |d| <= 1/128 <= rh whenever i > 0, so that d = rh - a is exact. The same with
  // 2^-33 for rh's cut: both are multiples of 2^-33, and so is dh.
  constexpr double kTableShifter = 0x1.8p52 / kTableStep, kCutShifter = 0x1.8p52 * 0x1p-33;
  const double shifted = rh + kTableShifter;
  const double a = shifted - kTableShifter;
  const double cut = (rh + kCutShifter) - kCutShifter;
  const double dh = cut - a, dl = rh - cut;
  const double d = dh + dl;
  const int i = static_cast<int>(LowBits(shifted) & 63u);
  const double* row = kTable[i] + 2 * cosine;
  const double aHi = row[0], aLo = row[1], bHi = row[2], bLo = row[3];
  const double d2 = d * d;
  // |A| >= |B dh| (or A is 0): sin(i/64) > 1/128 >= |cos(i/64) d| and cos(i/64) > 0.7.
  const Pair head = FastTwoSum(aHi, bHi * dh);
  // What is small is summed while the head is formed; it takes A and B whole, since a
  // high part alone is only 2^-26 of its value.
  const double aWhole = aHi + aLo, bWhole = bHi + bLo;
  const double small = (aWhole * SmallCos(d2) + bWhole * SmallSin(d, d2)) +
                       ((aLo + bHi * dl) + (bWhole * rl + bLo * d));
  return head.hi + (head.lo + small);
}

constexpr uint64_t kSignBit = 0x8000000000000000ull;

double FlipSign(double x, uint64_t sign) { return std::bit_cast<double>(std::bit_cast<uint64_t>(x) ^ sign); }

// sin(x) (cosine 0) or cos(x) (1) of |x| = ax, finite; the sine's sign of x is the
// caller's. Inline in both, so that the call costs no second frame.
[[gnu::always_inline]] inline double SinOrCosOfMagnitude(double ax, int cosine) {
  const Reduced reduced = Reduce(ax);
  // sin(k pi/2 + r) is sin r, cos r, -sin r, -cos r by k mod 4; the cosine is one
  // quadrant on. Signs are moved as bits, since a branch on them would be a guess.
  const unsigned quadrant = static_cast<unsigned>(reduced.quadrant + cosine) & 3u;
  const unsigned useCos = quadrant & 1u;
  const uint64_t signR = std::bit_cast<uint64_t>(reduced.r.hi) & kSignBit;
  const double rh = FlipSign(reduced.r.hi, signR), rl = FlipSign(reduced.r.lo, signR);
  const double value = SinOrCosOfReduced(rh, rl, static_cast<int>(useCos));
  // cos is even in r, sin odd.
  const uint64_t sign = (static_cast<uint64_t>(quadrant >> 1) << 63) ^ (signR & (static_cast<uint64_t>(useCos) - 1));
  return FlipSign(value, sign);
}

constexpr uint64_t kAbsMask = 0x7FFFFFFFFFFFFFFFull;
constexpr uint64_t kInfinityBits = 0x7FF0000000000000ull;

// ---- The float sine ----

constexpr uint64_t kOneBits = 0x3FF0000000000000ull;

// sin r = r (1 + t P(t)) and cos r = 1 (1 + t Q(t)), t = r^2, |r| <= 0.786: one
// evaluation with the coefficients and the factor chosen by the quadrant's parity, and
// the factor negated in the quadrants 2 and 3. The factor is picked as bits, so that no
// branch guesses and no array on the stack is stored and read back.
// The polynomial in Estrin's form (pairs, then t^2 and t^4), which waits for half as
// many multiplications one after another as Horner's.
double SinfPoly(double r, unsigned quadrant) {
  const unsigned useCos = quadrant & 1u;
  const double* c = kSinfPoly[useCos];
  const uint64_t pick = 0 - static_cast<uint64_t>(useCos);
  const uint64_t factor = (std::bit_cast<uint64_t>(r) & ~pick) | (kOneBits & pick);
  const double f = FromBits(factor ^ (static_cast<uint64_t>(quadrant >> 1 & 1u) << 63));
  const double t = r * r, t2 = t * t, t4 = t2 * t2;
  const double p01 = c[0] + c[1] * t, p23 = c[2] + c[3] * t, p45 = c[4] + c[5] * t, p67 = c[6] + c[7] * t;
  const double p = (p01 + t2 * p23) + t4 * (p45 + t2 * p67);
  return f + (f * t) * p;
}

// 2^-12 <= |x| < 2^20, the sign kept: k, r and so the result change sign with x
// exactly, and k mod 4 is the two's complement's. A float has 24 bits: k kHalfPi1 and
// x - k kHalfPi1 are exact, and so is the next subtraction wherever r is much smaller
// than k kHalfPi2; the rest of pi/2 in one rounded part then carries r to about 2^-53
// of itself even where it is smallest.
double SinfModerate(double x) {
  const double shifted = x * kTwoOverPiRounded + kShifter;
  const double k = shifted - kShifter;
  const double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi34;
  return SinfPoly(r, LowBits(shifted) & 3u);
}

// Every float outside the moderate range: the tiny, the large, infinities and NaN.
[[gnu::noinline]] double SinfElsewhere(float x) {
  const uint32_t magnitude = std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu;
  if (magnitude >= 0x7F800000u) return static_cast<double>(x - x);
  // Below 2^-12, x^3/6 is under half a float ulp of x, so the float rounds to x; the
  // double keeps the cubic term, so that it is as near the sine here as elsewhere.
  if (magnitude < 0x39800000u) {
    const double xd = static_cast<double>(x);
    return xd * (1.0 - xd * xd * (1.0 / 6.0));  // a product, so that -0 stays -0
  }
  const Reduced reduced = ReduceLarge(static_cast<double>(std::bit_cast<float>(magnitude)));
  const double value = SinfPoly(reduced.r.hi + reduced.r.lo, static_cast<unsigned>(reduced.quadrant));
  return FlipSign(value, static_cast<uint64_t>(std::bit_cast<uint32_t>(x) >> 31) << 63);
}

// 2^-12 as a float's bits, and the span of bits from there to 2^20.
constexpr uint32_t kSinfModerateFirst = 0x39800000u, kSinfModerateSpan = 0x49800000u - 0x39800000u;

inline double SinfUnrounded(float x) {
  const uint32_t magnitude = std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu;
  if (magnitude - kSinfModerateFirst < kSinfModerateSpan) return SinfModerate(static_cast<double>(x));
  return SinfElsewhere(x);
}

// Within this many double ulps of a midpoint between two floats, the double's rounding
// may be the wrong one: the table of hard cases decides there. The double is within a
// few ulps of the sine (make check-trig measures it).
constexpr uint32_t kNearMidpoint = 1u << 10;

bool NearFloatMidpoint(double y) {
  const uint32_t below = static_cast<uint32_t>(std::bit_cast<uint64_t>(y)) & 0x1FFFFFFFu;
  return below - (0x10000000u - kNearMidpoint) <= 2 * kNearMidpoint;
}

// The correctly rounded sine of |x| = bits from the table, or 0 when it is not there.
uint32_t HardCaseSine(uint32_t bits) {
  int low = 0, high = kSinfHardCount;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (kSinfHard[middle].x < bits) low = middle + 1;
    else high = middle;
  }
  return low < kSinfHardCount && kSinfHard[low].x == bits ? kSinfHard[low].sine : 0;
}

// y near a midpoint: the table's sine where x is a hard case, y rounded otherwise.
[[gnu::noinline]] float SinfNearMidpoint(float x, double y) {
  const uint32_t magnitude = std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu;
  if (const uint32_t sine = HardCaseSine(magnitude); sine != 0)
    return std::bit_cast<float>(sine ^ (std::bit_cast<uint32_t>(x) & 0x80000000u));
  return static_cast<float>(y);
}

}  // namespace

double kelTrig_Sin(double x) {
  const uint64_t magnitude = std::bit_cast<uint64_t>(x) & kAbsMask;
  if (magnitude >= kInfinityBits) return x - x;  // NaN for infinities, NaN kept
  // Below 2^-26, x^3/6 is under half an ulp of x: sin x rounds to x (zeros and
  // subnormals included).
  if (magnitude < 0x3E50000000000000ull) return x;
  const double value = SinOrCosOfMagnitude(std::bit_cast<double>(magnitude), 0);
  return FlipSign(value, std::bit_cast<uint64_t>(x) & kSignBit);
}

double kelTrig_Cos(double x) {
  const uint64_t magnitude = std::bit_cast<uint64_t>(x) & kAbsMask;
  if (magnitude >= kInfinityBits) return x - x;
  // Below 2^-27, x^2/2 is under half an ulp below 1.
  if (magnitude < 0x3E40000000000000ull) return 1.0;
  return SinOrCosOfMagnitude(std::bit_cast<double>(magnitude), 1);
}

double kelTrig_SinfUnrounded(float x) { return SinfUnrounded(x); }

float kelTrig_Sinf(float x) {
  const double y = SinfUnrounded(x);
  if (NearFloatMidpoint(y)) [[unlikely]] return SinfNearMidpoint(x, y);
  return static_cast<float>(y);
}
