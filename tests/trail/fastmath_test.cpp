// The fast square root and reciprocal square root: the tables built at load, exact
// values, the bounds of their error over a wide range, and the vector helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "fastmath.h"

namespace {

TEST(FastMath, TheTablesAreBuiltAtLoad) {
  EXPECT_EQ(SqrtTableBuilt, 1);
  EXPECT_EQ(RSqrtTableBuilt, 1);
  EXPECT_EQ(SqrtTable[512], 0u);             // sqrt(1) = 1.0: no mantissa bits
  EXPECT_EQ(RSqrtTable[512], 0x7FE000u);     // 1/sqrt(1): every kept bit
  EXPECT_EQ(SqrtTable[0], 0x350000u);  // sqrt(0.5) = 0x3F3504F3
  EXPECT_EQ(RSqrtTable[0], 0x350000u);  // 1/sqrt(0.5) = 0x3FB504F3
  for (uint32_t entry : SqrtTable) EXPECT_EQ(entry & ~0x7FE000u, 0u);
  for (uint32_t entry : RSqrtTable) EXPECT_EQ(entry & ~0x7FE000u, 0u);
}

TEST(FastMath, BuildingATableAgainChangesNothing) {
  uint32_t sqrtBefore[1024], rsqrtBefore[1024];
  std::memcpy(sqrtBefore, SqrtTable, sizeof SqrtTable);
  std::memcpy(rsqrtBefore, RSqrtTable, sizeof RSqrtTable);
  const uint32_t saved = SqrtTable[7];
  SqrtTable[7] = 0;  // a built table is not looked at again
  BuildSqrtTable();
  BuildRSqrtTable();
  EXPECT_EQ(SqrtTable[7], 0u);
  SqrtTable[7] = saved;
  EXPECT_EQ(std::memcmp(sqrtBefore, SqrtTable, sizeof SqrtTable), 0);
  EXPECT_EQ(std::memcmp(rsqrtBefore, RSqrtTable, sizeof RSqrtTable), 0);

  SqrtTableBuilt = 0;  // an unbuilt table is filled again, the same
  RSqrtTableBuilt = 0;
  std::memset(SqrtTable, 0, sizeof SqrtTable);
  std::memset(RSqrtTable, 0, sizeof RSqrtTable);
  BuildSqrtTable();
  BuildRSqrtTable();
  EXPECT_EQ(SqrtTableBuilt, 1);
  EXPECT_EQ(std::memcmp(sqrtBefore, SqrtTable, sizeof SqrtTable), 0);
  EXPECT_EQ(std::memcmp(rsqrtBefore, RSqrtTable, sizeof RSqrtTable), 0);
}

TEST(FastMath, ExactValues) {
  struct Case {
    float in, sqrt, rsqrt;
  } const cases[] = {
      {1.0f, 1.0f, 0.99951171875f},    {4.0f, 2.0f, 0.499755859375f}, {16.0f, 4.0f, 0.2498779296875f},
      {100.0f, 10.0f, 0.0999755859375f}, {2.0f, 1.4140625f, 0.70703125f}, {0.5f, 0.70703125f, 1.4140625f},
      {-4.0f, 2.0f, 0.499755859375f},  // the sign takes part in nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FastSqrt(c.in), c.sqrt) << c.in;
    EXPECT_EQ(FastRSqrt(c.in), c.rsqrt) << c.in;
  }
}

TEST(FastMath, ZeroInfinityAndNaNGiveFiniteNumbers) {
  EXPECT_EQ(FastSqrt(0.0f), std::ldexp(1.4140625f, -64));
  EXPECT_EQ(FastRSqrt(0.0f), std::ldexp(1.4140625f, 63));
  EXPECT_EQ(FastSqrt(-0.0f), FastSqrt(0.0f));
  const float odd[] = {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::max()};
  for (float v : odd) {
    EXPECT_TRUE(std::isfinite(FastSqrt(v))) << v;
    EXPECT_TRUE(std::isfinite(FastRSqrt(v))) << v;
    EXPECT_GT(FastSqrt(v), 0.0f) << v;
    EXPECT_GT(FastRSqrt(v), 0.0f) << v;
  }
}

// Every float of a wide range, sampled at a few thousand mantissas per binade.
TEST(FastMath, ErrorStaysWithinItsBoundsAgainstTheLibraryRoot) {
  double worstSqrtBelow = 0.0, worstRSqrt = 0.0;
  for (int exponent = -120; exponent <= 120; ++exponent) {
    for (uint32_t step = 0; step < 4096; ++step) {
      const float v = std::ldexp(1.0f + static_cast<float>(step) / 4096.0f, exponent);
      const double root = std::sqrt(static_cast<double>(v));
      const double sqrtRatio = FastSqrt(v) / root;
      const double rsqrtRatio = FastRSqrt(v) * root;
      ASSERT_LE(sqrtRatio, 1.0) << v;  // never above the true root
      worstSqrtBelow = std::max(worstSqrtBelow, 1.0 - sqrtRatio);
      worstRSqrt = std::max(worstRSqrt, std::abs(rsqrtRatio - 1.0));
    }
  }
  EXPECT_LT(worstSqrtBelow, 0.002);
  EXPECT_LT(worstRSqrt, 0.001);
}

TEST(FastMath, VectorLengthAndNormalisation) {
  EXPECT_EQ(FastVec3Length({3.0f, 4.0f, 0.0f}), 5.0f);
  EXPECT_EQ(FastVec3Length({0.0f, -6.0f, 8.0f}), 10.0f);
  EXPECT_GT(FastVec3Length({0.0f, 0.0f, 0.0f}), 0.0f);  // tiny but positive
  EXPECT_TRUE(std::isfinite(FastVec3RLength({0.0f, 0.0f, 0.0f})));

  const D3DXVECTOR3 directions[] = {{3.0f, 4.0f, 0.0f}, {1e-10f, 2e-10f, -3e-10f}, {7e15f, -1e15f, 2e15f},
                                    {0.001f, 0.0f, 0.0f}};
  for (D3DXVECTOR3 v : directions) {
    FastVec3Normalize(v);
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0, 0.001);
  }
  D3DXVECTOR3 zero{0.0f, 0.0f, 0.0f};
  FastVec3Normalize(zero);
  EXPECT_EQ(zero, (D3DXVECTOR3{0.0f, 0.0f, 0.0f}));
}

}  // namespace
