// The module's own sines (trig.h): what they answer at the edges, written out, and
// their accuracy against MPFR on a sample of what make check-trig checks in full.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "trig.h"
#include "trig_arguments.h"
#include "trig_constants.h"
#include "trig_reference.h"

namespace {

constexpr uint64_t kDefaultNan = 0xfff8000000000000ull;

uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }
uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }

// The correctly rounded values (MPFR's), at the ends of each range and beyond.
TEST(TrigTest, SinAndCosAreTheRoundedValuesAtTheEdgesOfTheirRanges) {
  struct Case {
    double x, sine, cosine;
  } const kCases[] = {
      {0x1p-1074, 0x1p-1074, 1.0},  // the least subnormal
      {0x1p-1022, 0x1p-1022, 1.0},
      {0x1.fffffffffffffp-27, 0x1.fffffffffffffp-27, 0x1.fffffffffffffp-1},
      {0x1p-26, 0x1p-26, 0x1.fffffffffffffp-1},
      {0x1p-5, 0x1.ffeaaaeeee86fp-6, 0x1.ffc00155527d3p-1},
      {0.5, 0x1.eaee8744b05fp-2, 0x1.c1528065b7d5p-1},
      {0x1.921fb54442d18p+0, 1.0, 0x1.1a62633145c07p-54},  // the double nearest pi/2
      {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53, -1.0},
      {0x1.fffffffffffffp+19, 0x1.526ccb2de52a8p-2, 0x1.e33ada9352c61p-1},  // the two reductions
      {0x1p+20, 0x1.526ccb2fc8656p-2, 0x1.e33ada92fe2aep-1},
      {0x1.8p+31, -0x1.d267a039a0c5p-1, -0x1.a66c9f31fc0f1p-2},
      {1e22, -0x1.b453ab76bf397p-1, 0x1.0be2cef01c8f4p-1},
      {0x1.6ac5b262ca1ffp+849, 1.0, -0x1.14ae72e6ba22fp-61},  // the nearest of all to k pi/2
      {std::numeric_limits<double>::max(), 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.x);
    EXPECT_EQ(Bits(kelTrig_Sin(c.x)), Bits(c.sine));
    EXPECT_EQ(Bits(kelTrig_Sin(-c.x)), Bits(-c.sine));
    EXPECT_EQ(Bits(kelTrig_Cos(c.x)), Bits(c.cosine));
    EXPECT_EQ(Bits(kelTrig_Cos(-c.x)), Bits(c.cosine));
  }
  // Signed zeros, and NaN for the infinities (the processor's default) and for NaN (kept).
  EXPECT_EQ(Bits(kelTrig_Sin(-0.0)), Bits(-0.0));
  EXPECT_EQ(Bits(kelTrig_Cos(-0.0)), Bits(1.0));
  const double infinity = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Bits(kelTrig_Sin(infinity)), kDefaultNan);
  EXPECT_EQ(Bits(kelTrig_Cos(-infinity)), kDefaultNan);
  EXPECT_EQ(Bits(kelTrig_Sin(std::bit_cast<double>(0x7ff8000000000123ull))), 0x7ff8000000000123ull);
}

TEST(TrigTest, SinfIsTheRoundedValueAtTheEdgesOfItsRanges) {
  struct Case {
    float x, sine;
  } const kCases[] = {
      {0x1p-149f, 0x1p-149f},  // the least subnormal
      {0x1.fffffep-13f, 0x1.fffffep-13f}, {0x1p-12f, 0x1p-12f},       {0.5f, 0x1.eaee88p-2f},
      {0x1.921fb6p+0f, 1.0f},             {0x1.fffffep+19f, 0x1.156658p-2f}, {0x1p+20f, 0x1.526cccp-2f},
      {1e10f, -0x1.f334c8p-2f},           {std::numeric_limits<float>::max(), -0x1.0b3366p-1f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.x);
    EXPECT_EQ(Bits(kelTrig_Sinf(c.x)), Bits(c.sine));
    EXPECT_EQ(Bits(kelTrig_Sinf(-c.x)), Bits(-c.sine));
  }
  EXPECT_EQ(Bits(kelTrig_Sinf(-0.0f)), Bits(-0.0f));
  EXPECT_EQ(Bits(kelTrig_Sinf(std::numeric_limits<float>::infinity())), 0xffc00000u);
  EXPECT_EQ(Bits(kelTrig_Sinf(std::bit_cast<float>(0x7fc00042u))), 0x7fc00042u);
}

// Every 65,537th float of all 2^32, each against MPFR (make check-trig does them all).
TEST(TrigTest, SinfIsCorrectlyRoundedOnASampleOfAllFloats) {
  kelTrigReference::Reference reference;
  long misrounded = 0;
  for (uint64_t bits = 0; bits < (1ull << 32); bits += 65537) {
    const float x = std::bit_cast<float>(static_cast<uint32_t>(bits));
    if (!std::isfinite(x)) continue;
    if (Bits(kelTrig_Sinf(x)) != Bits(reference.RoundedSinf(x)) && misrounded++ < 8)
      ADD_FAILURE() << "sinf(" << std::hexfloat << x << ") = " << kelTrig_Sinf(x) << ", not " << reference.RoundedSinf(x);
  }
  EXPECT_EQ(misrounded, 0);
}

// Each row of the table of hard cases is a float whose double value alone rounds the
// wrong way, and the table gives the correctly rounded sine, of either sign.
TEST(TrigTest, SinfTableOfHardCasesHoldsOnlyFloatsItMends) {
  kelTrigReference::Reference reference;
  for (int i = 0; i < kelTrigConstants::kSinfHardCount; ++i) {
    const float x = std::bit_cast<float>(kelTrigConstants::kSinfHard[i].x);
    SCOPED_TRACE(testing::Message() << std::hexfloat << x);
    const float expected = reference.RoundedSinf(x);
    EXPECT_NE(Bits(static_cast<float>(kelTrig_SinfUnrounded(x))), Bits(expected));
    EXPECT_EQ(Bits(kelTrig_Sinf(x)), Bits(expected));
    EXPECT_EQ(Bits(kelTrig_Sinf(-x)), Bits(-expected));
  }
}

// Every 32nd argument of the sweep's binades and every one of its hard cases: within
// 1 ulp, and nearly always the correctly rounded double.
TEST(TrigTest, SinAndCosStayWithinOneUlpAndAreNearlyAlwaysRoundedCorrectly) {
  kelTrigArguments::List<double> arguments;
  kelTrigArguments::MakeDoubleArguments(arguments);
  const std::size_t binades = 2 * kelTrigArguments::kPerBinade *
                              (kelTrigArguments::kHighestDouble - kelTrigArguments::kLowestExponent + 1);
  kelTrigReference::Reference reference;
  long results = 0, rounded = 0;
  double worst = 0;
  for (std::size_t i = 0; i < arguments.size(); i += i < binades ? 32 : 1) {
    const double x = arguments[i];
    if (!std::isfinite(x)) continue;
    for (bool cosine : {false, true}) {
      const double value = cosine ? kelTrig_Cos(x) : kelTrig_Sin(x);
      const double expected = reference.Rounded(x, cosine);
      ++results;
      rounded += Bits(value) == Bits(expected);
      if (expected == 0) continue;
      const double error = reference.UlpError(value, x, cosine);
      if (error > worst) worst = error;
      if (error > 1.0) ADD_FAILURE() << (cosine ? "cos(" : "sin(") << std::hexfloat << x << ") is " << error << " ulp off";
    }
  }
  EXPECT_LE(worst, 1.0);
  EXPECT_GE(static_cast<double>(rounded) / static_cast<double>(results), 0.999) << rounded << " of " << results;
}

}  // namespace
