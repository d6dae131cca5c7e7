// Emission: the countdown, the spacing test, the anchor and its lag, the random size,
// angle and phase, the sideways offset, the noise drift, and the two displacement
// functions beneath them.
#include <algorithm>
#include <cmath>
#include <limits>

#include "trail_test.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

int Count(const std::vector<int>& calls, int code) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), code));
}

// A trail whose owner has been seen once at the origin; every tick of 100 ticks
// after that may give a birth (birth_delay 100, no prestep).
class EmissionTest : public TrailTest {
 protected:
  kelSTrail* Running() {
    cls->prestep_time = 0;
    kelSTrail* trail = Attach();
    if (trail != nullptr) Tick(100);
    return trail;
  }

  // Moves the owner and runs one tick with the given draws queued; the newest sprite.
  static kelSTrailPoint& BirthAt(kelSTrail& trail, kelVEntityRef* owner, D3DXVECTOR3 to,
                                 std::initializer_list<uint32_t> draws = {0, 0, 0}) {
    kelHost_MoveFlyer(owner, to.x, to.y, to.z);
    QueueDraws(draws);
    Tick(100);
    return Newest(trail);
  }

  static kelSTrailPoint& Newest(kelSTrail& trail) {
    return trail.points[(trail.firstPoint + trail.numPoints - 1) % trail.capacity];
  }
};

// ---- Countdown and spacing ----

TEST_F(EmissionTest, WithDefaultsTheFirstSpriteComesAfterFiftyTicksAndTenUnits) {
  kelSTrail* trail = Attach();
  ASSERT_NE(trail, nullptr);
  Tick(20);  // the owner is seen; the countdown does not run yet
  MoveFlyer(6.0f, 8.0f, 0.0f);
  QueueDraws({777, 16384, 999});
  const int timers[] = {30, 10};
  for (int expected : timers) {
    Tick(20);
    EXPECT_EQ(trail->emitTimer, expected);
    EXPECT_EQ(trail->numPoints, 0);
  }
  Tick(20);  // 60 ticks counted: -10, and the owner lies 10 units off
  ASSERT_EQ(trail->numPoints, 1);
  const kelSTrailPoint& p = trail->points[0];
  EXPECT_EQ(p.pos, (D3DXVECTOR3{6.0f, 8.0f, 0.0f}));
  EXPECT_EQ(p.life, 1000);
  EXPECT_EQ(p.size, 8.0f);
  EXPECT_EQ(p.phase, 0.0f);
  EXPECT_EQ(p.angle, 3.141688585281372f);  // 16384 of 32767 turns
  EXPECT_EQ(kelHost_RandomDraws(), 3u);
  EXPECT_EQ(trail->emitTimer, 100);  // reloaded; the overrun is not carried over
  EXPECT_EQ(trail->lastPos, (D3DXVECTOR3{6.0f, 8.0f, 0.0f}));
  EXPECT_EQ(trail->boundsDirty, 0);  // the same update recomputed the box
  EXPECT_EQ(trail->entity->pos, (D3DXVECTOR3{6.0f, 8.0f, 0.0f}));
}

TEST_F(EmissionTest, OneBirthCallsTheTimerAndDrawsThreeNumbersInOrder) {
  kelSTrail* trail = Running();
  ASSERT_NE(trail, nullptr);
  kelHost_CallLogEnable(1);
  MoveFlyer(20.0f, 0.0f, 0.0f);
  Tick(100);
  ASSERT_EQ(trail->numPoints, 1);
  EXPECT_EQ(CallLog(), (std::vector<int>{KEL_CALL_GET_DELTA_TICKS, KEL_CALL_GET_DELTA_TICKS, KEL_CALL_RAND,
                                         KEL_CALL_RAND, KEL_CALL_RAND}));
}

TEST_F(EmissionTest, AStandingOwnerGetsNoSpriteHoweverLongAndOneAsSoonAsItMoves) {
  kelSTrail* trail = Running();
  ASSERT_NE(trail, nullptr);
  for (int i = 0; i < 100; ++i) Tick(1000);
  EXPECT_EQ(trail->numPoints, 0);
  EXPECT_LT(trail->emitTimer, 0);
  // Days of standstill in huge frames: the countdown stays at its floor.
  for (int i = 0; i < 8; ++i) Tick(0x7FFFFFFFu);
  EXPECT_EQ(trail->emitTimer, -1073741824);
  Tick(0xFFFFFFFFu);
  EXPECT_EQ(trail->emitTimer, -1073741824);

  MoveFlyer(10.0f, 0.0f, 0.0f);
  Tick(1);
  EXPECT_EQ(trail->numPoints, 1);
  EXPECT_EQ(trail->emitTimer, 100);
}

TEST_F(EmissionTest, TheSpacingTestBirthsAtTheLimitAndOnAComparisonWithNaN) {
  struct Case {
    const char* what;
    float minRange, distance;
    D3DXVECTOR3 owner;
    int births;
  } const cases[] = {
      {"exactly min_range away", 10.0f, 0.0f, {6.0f, 8.0f, 0.0f}, 1},
      {"just short", 10.0f, 0.0f, {9.99f, 0.0f, 0.0f}, 0},
      {"min_range plus distance", 10.0f, 10.0f, {12.0f, 16.0f, 0.0f}, 1},
      {"short of the sum", 10.0f, 10.0f, {16.0f, 0.0f, 0.0f}, 0},
      {"standing still with no spacing", 0.0f, 0.0f, {0.0f, 0.0f, 0.0f}, 1},
      {"a limit that is not a number", kNaN, 0.0f, {0.0f, 0.0f, 0.0f}, 1},
      {"a jump of a thousand units", 10.0f, 0.0f, {1000.0f, 0.0f, 0.0f}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cls->min_range = c.minRange;
    cls->distance = c.distance;
    kelSTrail* trail = Running();
    ASSERT_NE(trail, nullptr);
    MoveFlyer(c.owner.x, c.owner.y, c.owner.z);
    Tick(100);
    EXPECT_EQ(trail->numPoints, c.births);
    kelHost_WorldReset();
  }
}

// ---- The anchor ----

TEST_F(EmissionTest, TheAnchorJumpsToTheOwnerOrLagsDistanceBehind) {
  cls->distance = 5.0f;
  kelSTrail* trail = Running();
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(BirthAt(*trail, flyer, {20.0f, 0.0f, 0.0f}).pos, (D3DXVECTOR3{15.0f, 0.0f, 0.0f}));
  EXPECT_EQ(trail->lastPos, (D3DXVECTOR3{15.0f, 0.0f, 0.0f}));
  EXPECT_EQ(BirthAt(*trail, flyer, {40.0f, 0.0f, 0.0f}).pos, (D3DXVECTOR3{35.0f, 0.0f, 0.0f}));

  // Off the axes: on the segment toward the owner, distance short of it within the
  // fast length's accuracy.
  const D3DXVECTOR3 owner{70.0f, 40.0f, -20.0f};
  const D3DXVECTOR3 from = trail->lastPos;
  const kelSTrailPoint& p = BirthAt(*trail, flyer, owner);
  const D3DXVECTOR3 toOwner = owner - p.pos, whole = owner - from;
  const float lag = std::sqrt(toOwner.x * toOwner.x + toOwner.y * toOwner.y + toOwner.z * toOwner.z);
  const float span = std::sqrt(whole.x * whole.x + whole.y * whole.y + whole.z * whole.z);
  EXPECT_NEAR(lag, 5.0f, 0.011f);
  EXPECT_NEAR(toOwner.x / lag, whole.x / span, 1e-5f);
  EXPECT_NEAR(toOwner.y / lag, whole.y / span, 1e-5f);
  EXPECT_NEAR(toOwner.z / lag, whole.z / span, 1e-5f);

  cls->distance = 0.0f;  // read at every birth: the anchor lands on the owner exactly
  EXPECT_EQ(BirthAt(*trail, flyer, {91.3f, 7.1f, -2.9f}).pos, (D3DXVECTOR3{91.3f, 7.1f, -2.9f}));
  EXPECT_EQ(BirthAt(*trail, flyer, {-13.7f, 55.5f, 0.3f}).pos, (D3DXVECTOR3{-13.7f, 55.5f, 0.3f}));
}

// ---- Size, angle and phase ----

TEST_F(EmissionTest, SizeIsAPlusOrMinusPercentageOfTheClassSize) {
  struct Case {
    int32_t sizeVar;
    uint32_t draw;
    float size;
  } const cases[] = {{0, 12345, 8.0f}, {50, 0, 4.0f},     {50, 32767, 12.0f},
                     {100, 0, 0.0f},   {100, 32767, 16.0f}, {200, 0, -8.0f}};
  kelSTrail* trail = Running();
  ASSERT_NE(trail, nullptr);
  float x = 0.0f;
  for (const Case& c : cases) {
    cls->size_var = c.sizeVar;
    x += 20.0f;
    EXPECT_EQ(BirthAt(*trail, flyer, {x, 0.0f, 0.0f}, {c.draw, 0, 0}).size, c.size) << c.sizeVar << " " << c.draw;
  }
}

TEST_F(EmissionTest, AngleAndPhaseSpanTheirRangesOverTheDraws) {
  cls->phase_offset = 0.25f;
  kelSTrail* trail = Running();
  ASSERT_NE(trail, nullptr);
  const kelSTrailPoint& low = BirthAt(*trail, flyer, {20.0f, 0.0f, 0.0f}, {0, 0, 0});
  EXPECT_EQ(low.angle, 0.0f);
  EXPECT_EQ(low.phase, -0.25f);
  const kelSTrailPoint& high = BirthAt(*trail, flyer, {40.0f, 0.0f, 0.0f}, {0, 32767, 32767});
  EXPECT_EQ(high.angle, 6.2831854820251465f);  // 2 pi
  EXPECT_EQ(high.phase, 0.25f);
}

// ---- The random offset ----

TEST_F(EmissionTest, ARandomOffsetTakesTwoMoreDrawsAndPushesOnlyTheSpriteSideways) {
  cls->random_offset = 4.0f;
  cls->size_var = 50;
  cls->phase_offset = 1.0f;
  kelSTrail* trail = Running();
  ASSERT_NE(trail, nullptr);
  // Travel along +x: at angle 0 the push is along (0, 1, 0) x backward = +z.
  const kelSTrailPoint& first = BirthAt(*trail, flyer, {20.0f, 0.0f, 0.0f}, {32767, 0, 0, 32767, 0});
  EXPECT_EQ(kelHost_RandomDraws(), 5u);
  EXPECT_EQ(first.size, 12.0f);   // r1
  EXPECT_EQ(first.angle, 0.0f);   // r2
  EXPECT_EQ(first.phase, -1.0f);  // r3
  EXPECT_FLOAT_EQ(first.pos.x, 20.0f);
  EXPECT_NEAR(first.pos.y, 0.0f, 1e-6f);
  EXPECT_NEAR(first.pos.z, 4.0f, 0.004f);  // r4: the whole offset
  EXPECT_EQ(trail->lastPos, (D3DXVECTOR3{20.0f, 0.0f, 0.0f}));

  // r5 a quarter turn: by the right-hand rule about the backward axis, +z turns to +y.
  const kelSTrailPoint& second = BirthAt(*trail, flyer, {40.0f, 0.0f, 0.0f}, {0, 0, 0, 16383, 8192});
  EXPECT_NEAR(second.pos.x, 40.0f, 1e-5f);
  EXPECT_NEAR(second.pos.y, 2.0f, 0.003f);
  EXPECT_NEAR(second.pos.z, 0.0f, 0.002f);
  EXPECT_EQ(trail->lastPos, (D3DXVECTOR3{40.0f, 0.0f, 0.0f}));  // offsets never add up

  // Straight up: there is no sideways direction, and the sprite stays on the anchor.
  EXPECT_EQ(BirthAt(*trail, flyer, {40.0f, 20.0f, 0.0f}, {0, 0, 0, 32767, 5000}).pos,
            (D3DXVECTOR3{40.0f, 20.0f, 0.0f}));
  EXPECT_EQ(kelHost_RandomDraws(), 15u);

  cls->random_offset = kNaN;  // not a number counts as set
  BirthAt(*trail, flyer, {60.0f, 20.0f, 0.0f});
  EXPECT_EQ(kelHost_RandomDraws(), 20u);
}

// ---- Noise ----

TEST_F(EmissionTest, NoiseGivesTheFirstSpriteNoDriftAndLaterOnesOneTowardTheWave) {
  cls->noise = 1;
  kelSTrail* trail = Running();
  ASSERT_NE(trail, nullptr);
  trail->points[0].vel = {9.0f, 9.0f, 9.0f};  // whatever the slot held before
  kelHost_CallLogEnable(1);
  EXPECT_EQ(BirthAt(*trail, flyer, {20.0f, 0.0f, 0.0f}).vel, (D3DXVECTOR3{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(Count(CallLog(), KEL_CALL_GET_TIME), 0);

  // A quarter period in (ns_period 2): the wave is at its top, 4/7 of the amplitude;
  // half a turn of ns_angspeed 1 points the push from +z to -z.
  MoveFlyer(40.0f, 0.0f, 0.0f);
  kelHost_SetFrame(100, 0.1f);
  kelHost_SetTime(0.5f);
  kelHost_CallLogClear();
  kelHost_WorldUpdate();
  ASSERT_EQ(trail->numPoints, 2);
  EXPECT_EQ(Count(CallLog(), KEL_CALL_GET_TIME), 1);
  const kelSTrailPoint& p = Newest(*trail);
  EXPECT_EQ(p.pos, (D3DXVECTOR3{40.0f, 0.0f, 0.0f}));  // the drift starts at the sprite's own place
  EXPECT_NEAR(p.vel.x, 0.0f, 1e-9f);
  EXPECT_NEAR(p.vel.y, 0.0f, 1e-8f);
  EXPECT_NEAR(p.vel.z, -10.0f * 4.0f / 7.0f / 1000.0f, 1e-5f);  // the fast normalisation's 0.1%

  // Over one tick of 100 ticks the older sprite does not move, the new one drifts.
  kelHost_SetFrame(100, 0.1f);
  kelHost_WorldUpdate();
  EXPECT_EQ(trail->points[0].pos, (D3DXVECTOR3{20.0f, 0.0f, 0.0f}));
  EXPECT_NEAR(trail->points[1].pos.z, -100.0f * 10.0f * 4.0f / 7.0f / 1000.0f, 1e-3f);
}

TEST_F(EmissionTest, NoiseDriftIsZeroAtTimeZeroAndForAZeroPeriodOrLife) {
  struct Case {
    const char* what;
    float time, period;
    int32_t duration;  // set once the trail runs, so its ring keeps room for two
  } const cases[] = {{"time 0", 0.0f, 2.0f, 1000}, {"period 0", 0.7f, 0.0f, 1000}, {"life 0", 0.7f, 2.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cls->noise = 1;
    cls->ns_period = c.period;
    cls->min_range = 0.0f;
    kelSTrail* trail = Running();
    ASSERT_NE(trail, nullptr);
    cls->sprite_duration = c.duration;
    cls->birth_delay = 0;
    kelHost_SetTime(c.time);
    for (int birth = 0; birth < 2; ++birth) {
      MoveFlyer(5.0f * static_cast<float>(birth + 1), 0.0f, 0.0f);
      kelHost_SetFrame(0, 0.0f);  // no time passes: a life of 0 lasts
      kelHost_WorldUpdate();
    }
    ASSERT_EQ(trail->numPoints, 2);
    EXPECT_EQ(Newest(*trail).vel, (D3DXVECTOR3{0.0f, 0.0f, 0.0f}));
    kelHost_WorldReset();
    cls->sprite_duration = 1000;
    cls->birth_delay = 100;
  }
}

TEST_F(EmissionTest, ARingOfOneNeverDrifts) {
  cls->noise = 1;
  cls->sprite_duration = 50;
  cls->ParamChanged(cls->GetParam("sprite_duration"));
  kelSTrail* trail = Running();
  ASSERT_NE(trail, nullptr);
  ASSERT_EQ(trail->capacity, 1);
  kelHost_SetTime(0.5f);
  for (float x : {20.0f, 40.0f, 60.0f}) {
    cls->sprite_duration = 1000;  // the ring stays at one: each birth replaces the last
    EXPECT_EQ(BirthAt(*trail, flyer, {x, 0.0f, 0.0f}).vel, (D3DXVECTOR3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(trail->numPoints, 1);
  }
}

// ---- The displacement functions ----

TEST(OffsetAroundAxis, PushesPerpendicularToTheAxisTurningByTheRightHandRule) {
  struct Case {
    const char* what;
    D3DXVECTOR3 axis;
    float length, angle;
    D3DXVECTOR3 out;  // from a centre of (1, 2, 3)
  } const cases[] = {
      {"angle 0: (0,1,0) x axis", {1.0f, 0.0f, 0.0f}, 2.0f, 0.0f, {1.0f, 2.0f, 1.0f}},
      {"any axis length", {250.0f, 0.0f, 0.0f}, 2.0f, 0.0f, {1.0f, 2.0f, 1.0f}},
      {"a quarter turn", {1.0f, 0.0f, 0.0f}, 2.0f, 1.5707963f, {1.0f, 4.0f, 3.0f}},
      {"a negative length", {0.0f, 0.0f, 1.0f}, -3.0f, 0.0f, {-2.0f, 2.0f, 3.0f}},
      {"a vertical axis", {0.0f, 5.0f, 0.0f}, 2.0f, 0.3f, {1.0f, 2.0f, 3.0f}},
      {"a zero axis", {0.0f, 0.0f, 0.0f}, 2.0f, 0.3f, {1.0f, 2.0f, 3.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    D3DXVECTOR3 out{};
    OffsetAroundAxis({1.0f, 2.0f, 3.0f}, c.axis, c.length, c.angle, out);
    EXPECT_NEAR(out.x, c.out.x, 0.003f);
    EXPECT_NEAR(out.y, c.out.y, 0.003f);
    EXPECT_NEAR(out.z, c.out.z, 0.003f);
  }
  D3DXVECTOR3 inPlace{1.0f, 2.0f, 3.0f};  // the output may be the centre
  OffsetAroundAxis(inPlace, {0.0f, 0.0f, 1.0f}, -3.0f, 0.0f, inPlace);
  EXPECT_NEAR(inPlace.x, -2.0f, 0.003f);
  EXPECT_EQ(inPlace.y, 2.0f);
  EXPECT_EQ(inPlace.z, 3.0f);
}

TEST(NoiseOffset, FollowsTheThreeHarmonicWaveAndTurnsAboutTheAxis) {
  const D3DXVECTOR3 centre{10.0f, 0.0f, 0.0f};
  const D3DXVECTOR3 axis{-1.0f, 0.0f, 0.0f};
  struct Case {
    const char* what;
    float time, period, angSpeed, bias;
    D3DXVECTOR3 out;
  } const cases[] = {
      {"time 0: no length", 0.0f, 2.0f, 1.0f, 0.0f, {10.0f, 0.0f, 0.0f}},
      {"a quarter period, no turn", 0.5f, 2.0f, 0.0f, 0.0f, {10.0f, 0.0f, 40.0f / 7.0f}},
      {"a quarter period, half a turn", 0.5f, 2.0f, 1.0f, 0.0f, {10.0f, 0.0f, -40.0f / 7.0f}},
      // theta = pi/4: sin + sin(pi/2)/2 + sin(pi)/4
      {"an eighth", 0.25f, 2.0f, 0.0f, 0.0f, {10.0f, 0.0f, 40.0f / 7.0f * (0.70710678f + 0.5f)}},
      {"a bias", 0.0f, 2.0f, 0.0f, 0.5f, {10.0f, 0.0f, 5.0f}},
      {"a zero period: no wave", 0.3f, 0.0f, 1.0f, 0.0f, {10.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    D3DXVECTOR3 out{};
    NoiseOffset(centre, axis, c.time, c.period, 10.0f, c.angSpeed, c.bias, out);
    EXPECT_NEAR(out.x, c.out.x, 1e-4f);
    EXPECT_NEAR(out.y, c.out.y, 0.01f);
    EXPECT_NEAR(out.z, c.out.z, 0.01f);
    EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z));
  }
}

}  // namespace
