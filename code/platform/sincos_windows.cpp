// sincos_windows.cpp - the double-precision sine and cosine for the Windows build.
//
// The axis rotation of the noise and the random offsets takes the sine and cosine of
// the angle in double and rounds the matrix to float, and the Windows build must draw
// what the Linux build draws. msvcrt's sin and cos (Wine's, at least) differ from the
// GNU C library's in the last bit for about one argument in fifty; these compute in
// double-double arithmetic (about 104 bits) and round once, which gives the correctly
// rounded result. The GNU library's is that too but for about three arguments in ten
// thousand (most below 1/128), where it is one bit off; a last-bit difference in a
// double reaches the float it is rounded to in about one case in 2^29. Angles beyond
// 2^22 radians (no fraction of a turn is left in a float there) go to the x87
// instructions.
#include <cstdint>

// Plain IEEE double operations in the order written: the error-free transformations
// below depend on it.
#pragma clang fp contract(off)

namespace {

// hi + lo with |lo| at most half an ulp of hi.
struct Wide {
  double hi, lo;
};

Wide QuickSum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}

Wide Sum(double a, double b) {
  const double s = a + b;
  const double back = s - a;
  return {s, (a - (s - back)) + (b - back)};
}

// a split into two halves of 26 bits, so that their products are exact.
Wide Split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double high = c - (c - a);
  return {high, a - high};
}

Wide Product(double a, double b) {
  const double p = a * b;
  const Wide x = Split(a), y = Split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

Wide Add(Wide a, Wide b) {
  const Wide s = Sum(a.hi, b.hi);
  const Wide t = Sum(a.lo, b.lo);
  Wide r = QuickSum(s.hi, s.lo + t.hi);
  return QuickSum(r.hi, r.lo + t.lo);
}

Wide Multiply(Wide a, Wide b) {
  const Wide p = Product(a.hi, b.hi);
  return QuickSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

Wide Divide(Wide a, double b) {
  const double q = a.hi / b;
  const Wide p = Product(q, b);
  const double rest = (((a.hi - p.hi) - p.lo) + a.lo) / b;
  return QuickSum(q, rest);
}

// pi/2 in four parts: the first three have 30 significant bits, so their products with
// a quadrant count below 2^23 are exact; together about 147 bits.
constexpr double kHalfPi[4] = {0x1.921fb548p+0, -0x1.de973dc8p-31, -0x1.9d9cceb8p-62, -0x1.1fc8f8cbb5bf7p-93};
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kLargestReduced = 0x1p22;

// x = n pi/2 + r, |r| a little above pi/4 at most; answers r and n mod 4.
Wide Reduce(double x, int& quadrant) {
  // Adding and taking away 1.5 * 2^52 rounds to the nearest integer (|x| is far below 2^51).
  constexpr double kRounder = 0x1.8p52;
  const double n = (x * kTwoOverPi + kRounder) - kRounder;
  Wide r{x, 0.0};
  for (double part : kHalfPi) r = Add(r, Product(-n, part));
  quadrant = static_cast<int>(static_cast<int64_t>(n) & 3);
  return r;
}

// The Taylor series of sin r (odd) or cos r (even) for |r| <= 0.8: fifteen terms
// leave out less than 2^-110.
Wide Series(Wide r, bool odd) {
  const Wide r2 = Multiply(r, r);
  Wide term = odd ? r : Wide{1.0, 0.0};
  Wide sum = term;
  for (int k = odd ? 2 : 1, i = 0; i < 15; ++i, k += 2) {
    term = Divide(Multiply(term, r2), -static_cast<double>(k * (k + 1)));
    sum = Add(sum, term);
  }
  return sum;
}

// Correctly rounded sin (cosine false) or cos of x, |x| below kLargestReduced.
double SineOrCosine(double x, bool cosine) {
  int quadrant = 0;
  const Wide r = Reduce(x, quadrant);
  quadrant = (quadrant + (cosine ? 1 : 0)) & 3;
  const Wide value = Series(r, (quadrant & 1) == 0);
  return (quadrant & 2) ? -value.hi : value.hi;
}

bool Reducible(double x) { return x < kLargestReduced && x > -kLargestReduced; }

// Beyond the reduction: the processor's own x87 instructions, as msvcrt itself uses
// them. No float angle out there still has a fraction of a turn; these only keep the
// answer finite and in range (and NaN for NaN and the infinities).
double X87Sine(double x) {
  if (!(x - x == 0.0)) return x - x;
  double result = x;
  __asm__("fsin" : "+t"(result));
  return result;
}

double X87Cosine(double x) {
  if (!(x - x == 0.0)) return x - x;
  double result = x;
  __asm__("fcos" : "+t"(result));
  return result;
}

}  // namespace

extern "C" {

double __cdecl sin(double x) {
  if (x == 0.0) return x;  // keeps the sign of zero
  return Reducible(x) ? SineOrCosine(x, false) : X87Sine(x);
}

double __cdecl cos(double x) { return Reducible(x) ? SineOrCosine(x, true) : X87Cosine(x); }

}  // extern "C"
