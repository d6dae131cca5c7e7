// trig_reference.h - MPFR as the reference for the module's own sines (trig.h): the
// correctly rounded values, the error of a result in ulps, and the filter that tells
// which float sines may round the wrong way. Shared by the unit tests and the
// exhaustive check (trig_check, make check-trig).
#pragma once
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace kelTrigReference {

// One thread's MPFR numbers, made once: the checks call these millions of times.
class Reference {
 public:
  Reference() {
    mpfr_init2(argument_, 64);
    mpfr_init2(exact_, 256);
    mpfr_init2(rounded_, 53);
    mpfr_init2(roundedFloat_, 24);
    mpfr_init2(difference_, 256);
  }
  ~Reference() {
    mpfr_clears(argument_, exact_, rounded_, roundedFloat_, difference_, static_cast<mpfr_ptr>(nullptr));
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  // sin x or cos x rounded to the nearest double.
  double Rounded(double x, bool cosine) {
    mpfr_set_d(argument_, x, MPFR_RNDN);
    cosine ? mpfr_cos(rounded_, argument_, MPFR_RNDN) : mpfr_sin(rounded_, argument_, MPFR_RNDN);
    return mpfr_get_d(rounded_, MPFR_RNDN);
  }

  // sin x rounded to the nearest float.
  float RoundedSinf(float x) {
    mpfr_set_flt(argument_, x, MPFR_RNDN);
    mpfr_sin(roundedFloat_, argument_, MPFR_RNDN);
    return mpfr_get_flt(roundedFloat_, MPFR_RNDN);
  }

  // |value - f(x)| in ulps of a double at f(x), f = sin or cos; finite x, f(x) != 0.
  double UlpError(double value, double x, bool cosine) {
    mpfr_set_d(argument_, x, MPFR_RNDN);
    cosine ? mpfr_cos(exact_, argument_, MPFR_RNDN) : mpfr_sin(exact_, argument_, MPFR_RNDN);
    mpfr_set_d(difference_, value, MPFR_RNDN);
    mpfr_sub(difference_, difference_, exact_, MPFR_RNDN);
    // exact = m 2^e with 1/2 <= |m| < 1: a double there has its ulp at 2^(e-53).
    const long e = mpfr_get_exp(exact_);
    return std::fabs(mpfr_get_d(difference_, MPFR_RNDN)) * std::ldexp(1.0, static_cast<int>(53 - e));
  }

 private:
  mpfr_t argument_, exact_, rounded_, roundedFloat_, difference_;
};

// How far a float sine's double value y lies from the midpoint between two floats, in
// ulps of the double (y's 29 bits below a float's precision against their middle).
// Only where it is nearer than y's own error can the rounding to float be the wrong one.
inline uint32_t DoubleUlpsFromFloatMidpoint(double y) {
  const uint32_t below = static_cast<uint32_t>(std::bit_cast<uint64_t>(y)) & 0x1FFFFFFFu;
  return below > 0x10000000u ? below - 0x10000000u : 0x10000000u - below;
}

}  // namespace kelTrigReference
