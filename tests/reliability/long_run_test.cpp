// long_run_test.cpp - a game runs for hours.
//
// An owner that stands still for longer than a signed 32-bit tick count can hold,
// then moves, must get its sprites as if it had stood for a second; a trail followed
// for a whole day at 60 frames per second must keep its ring sound every frame and
// allocate nothing once it runs, neither global memory nor the ordinary heap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "heap_control.h"
#include "trail_world.h"

namespace reliability {
namespace {

constexpr int kDayFrames = 24 * 60 * 60 * 60;  // 5,184,000

class LongRunTest : public TrailWorldTest {
 protected:
  kelSTrail* AttachOne(kelVEntityRef* owner) {
    EXPECT_EQ(trailClass->CreateFlyEffect(owner), 1);
    return LiveTrails().empty() ? nullptr : LiveTrails().back();
  }
};

bool RingSound(const kelSTrail* trail) {
  return trail->numPoints >= 0 && trail->numPoints <= trail->capacity && trail->firstPoint >= 0 &&
         trail->firstPoint < trail->capacity;
}

TEST_F(LongRunTest, AnOwnerStandingLongerThanTheTickCountCanHoldStillGetsItsSprites) {
  ASSERT_NE(MakeClass(), nullptr);
  kelVEntityRef* owner = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
  kelSTrail* trail = AttachOne(owner);
  ASSERT_NE(trail, nullptr);
  Frame(16, true);
  ASSERT_EQ(trail->state, TRAIL_RUNNING);

  // 25,000 frames of 100,000 ticks: 2.5e9 ticks, past 2^31, without a sprite.
  constexpr int kStandFrames = 25000;
  for (int i = 0; i < kStandFrames; ++i) {
    Frame(100000, i % 1000 == 0);
    ASSERT_TRUE(RingSound(trail));
    ASSERT_EQ(trail->numPoints, 0);
  }
  EXPECT_GT(kelHost_TotalTicks(), uint64_t{1} << 31);
  EXPECT_LE(trail->emitTimer, 0) << "the countdown ran out long ago and must read so";
  EXPECT_EQ(kelHost_RandomDraws(), 0u);

  // The owner moves in 16-tick frames. Its first step of 20 units gives a sprite at
  // once; then one every ten frames of a unit each (the 10-unit spacing, reached in
  // 160 ticks, more than the 100-tick delay).
  kelHost_MoveFlyer(owner, 20.0f, 0.0f, 0.0f);
  Frame(16, true);
  ASSERT_EQ(trail->numPoints, 1);
  const kelSTrailPoint& first = trail->points[trail->firstPoint];
  EXPECT_EQ(first.pos.x, 20.0f);
  EXPECT_EQ(first.life, 1000);
  int births = 1;
  uint64_t draws = kelHost_RandomDraws();
  for (int i = 1; i <= 1000; ++i) {
    kelHost_MoveFlyer(owner, 20.0f + static_cast<float>(i), 0.0f, 0.0f);
    Frame(16, i % 10 == 0);
    ASSERT_TRUE(RingSound(trail));
    if (kelHost_RandomDraws() != draws) {
      ++births;
      draws = kelHost_RandomDraws();
      const kelSTrailPoint& newest = trail->points[(trail->firstPoint + trail->numPoints - 1) % trail->capacity];
      EXPECT_EQ(newest.pos.x, 20.0f + static_cast<float>(i)) << "frame " << i;
      EXPECT_EQ(i % 10, 0) << "frame " << i;
    }
  }
  EXPECT_EQ(births, 101);
  EXPECT_EQ(kelHost_RandomDraws(), 3u * 101u);
  // A sprite lives 1000 ticks, 62 or 63 frames: six or seven of them at once.
  EXPECT_GE(trail->numPoints, 6);
  EXPECT_LE(trail->numPoints, 7);
}

TEST_F(LongRunTest, ADayAtSixtyFramesPerSecondStaysInItsRingAndAllocatesNothing) {
  ASSERT_NE(MakeClass(), nullptr);
  SetInt(trailClass, "noise", 1);
  SetFloat(trailClass, "random_offset", 3.0f);
  kelVEntityRef* owner = kelHost_CreateFlyer(100.0f, 0.0f, 0.0f);
  kelSTrail* trail = AttachOne(owner);
  ASSERT_NE(trail, nullptr);
  const int32_t capacity = trail->capacity;
  kelSTrailPoint* const ring = trail->points;

  // Steps of 17, 17 and 16 ticks: 60 frames a second. The owner circles at about
  // 125 units a second, so the ring turns over all day long.
  auto position = [](int frame) {
    const double angle = static_cast<double>(frame) * 0.02;
    return D3DXVECTOR3{static_cast<float>(100.0 * std::cos(angle)), static_cast<float>(10.0 * std::sin(angle * 0.1)),
                       static_cast<float>(100.0 * std::sin(angle))};
  };
  auto frame = [&](int i, bool render) {
    const D3DXVECTOR3 p = position(i);
    kelHost_MoveFlyer(owner, p.x, p.y, p.z);
    Frame(i % 3 == 2 ? 16u : 17u, render);
  };

  constexpr int kWarmUp = 600;
  for (int i = 0; i < kWarmUp; ++i) frame(i, i % 60 == 0);
  const uint64_t globalBefore = kelHost_AllocationCount();
  const int blocksBefore = kelHost_LiveBlocks();
  const heap::Counts heapBefore = heap::Snapshot();
  uint64_t sumPoints = 0;
  int full = 0;
  for (int i = kWarmUp; i < kDayFrames; ++i) {
    frame(i, i % 600 == 0);
    sumPoints += static_cast<uint64_t>(trail->numPoints);
    full += trail->numPoints == capacity;
    if (!RingSound(trail)) {
      FAIL() << "ring broken at frame " << i << ": numPoints " << trail->numPoints << " firstPoint "
             << trail->firstPoint;
    }
  }
  const heap::Counts heapAfter = heap::Snapshot();
  EXPECT_EQ(kelHost_AllocationCount(), globalBefore);
  EXPECT_EQ(kelHost_LiveBlocks(), blocksBefore);
  EXPECT_EQ(heapAfter.nothrowCalls, heapBefore.nothrowCalls);
  EXPECT_EQ(heapAfter.throwingCalls, heapBefore.throwingCalls);

  // Still the same trail, the same ring, and still emitting: a sprite every 100 or
  // so ticks living 1000 ticks keeps the 11-sprite ring close to full.
  ASSERT_EQ(LiveTrails().size(), 1u);
  EXPECT_EQ(LiveTrails()[0], trail);
  EXPECT_EQ(trail->points, ring);
  EXPECT_EQ(trail->capacity, capacity);
  EXPECT_EQ(trail->state, TRAIL_RUNNING);
  const double meanPoints = static_cast<double>(sumPoints) / (kDayFrames - kWarmUp);
  EXPECT_GT(meanPoints, 8.0);
  EXPECT_LE(meanPoints, static_cast<double>(capacity));
  EXPECT_GT(full, 0);

  // And it still ends like any other.
  kelHost_SetFlyerStatus(owner, ENTITY_STATUS_REMOVED);
  for (int i = 0; i < 100 && !LiveTrails().empty(); ++i) Frame(17, false);
  EXPECT_TRUE(LiveTrails().empty());
}

}  // namespace
}  // namespace reliability
