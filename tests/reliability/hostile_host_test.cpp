// hostile_host_test.cpp - a host that hands the effect what no engine should: an owner
// at a position that is not finite, owners that jump across the float range, a
// frame step that jumps or runs backwards, a frame time that is not a number.
//
// Each case gives the hostile input for a few frames, then ordinary frames, then
// checks what must hold afterwards: every sprite drawn at a finite place with a
// finite size and angle, the trail still following its owner, its entity box
// finite, and, once the owner is gone, the trail ending.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "trail_world.h"

namespace reliability {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct FrameDraws {
  int count = 0;
  int nonFinite = 0;  // draws whose position, size or angle is not finite
  std::vector<D3DXVECTOR3> positions;
};

// The render pass of the world, its draws read back and cleared.
FrameDraws Render() {
  kelHost_WorldRender();
  FrameDraws frame;
  const kelHostDraw* draws = kelHost_DrawList(&frame.count);
  for (int i = 0; i < frame.count; ++i) {
    const kelHostDraw& d = draws[i];
    frame.nonFinite += !(Finite(d.pos) && std::isfinite(d.size) && std::isfinite(d.angle));
    frame.positions.push_back(d.pos);
  }
  kelHost_DrawListClear();
  return frame;
}

class HostileHostTest : public TrailWorldTest {
 protected:
  // A plain smoke trail: a sprite every 100 ticks that lives 1000, spinning, no offset.
  void SetUp() override {
    TrailWorldTest::SetUp();
    kelHost_RegisterShader("smoke");
    ASSERT_NE(MakeClass(), nullptr);
    SetText(trailClass, "shader", "smoke");
    SetFloat(trailClass, "min_range", 1.0f);
    SetFloat(trailClass, "random_offset", 0.0f);
    SetFloat(trailClass, "ang_speed", 0.6f);
    owner = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
    ASSERT_EQ(trailClass->CreateFlyEffect(owner), 1);
  }

  kelVEntityRef* TrailEntity() const {
    for (int i = 0; kelVEntityRef* entity = kelHost_Entity(i); ++i)
      if (TrailOf(entity) != nullptr) return entity;
    return nullptr;
  }

  // Ordinary frames of 33 ticks along a straight line, 10 units a frame, from where
  // the last ordinary frame left the owner. Answers the draws that were not finite.
  int FlyOn(int frames) {
    int nonFinite = 0;
    for (int i = 0; i < frames; ++i) {
      travelled += 10.0f;
      kelHost_MoveFlyer(owner, travelled, 5.0f, 0.5f * travelled);
      kelHost_StepFrame(33);
      kelHost_WorldUpdate();
      EXPECT_GE(CheckRings(), 0);
      lastDraws = Render();
      nonFinite += lastDraws.nonFinite;
    }
    return nonFinite;
  }

  // The owner goes away; answers the frames of 33 ticks the trail took to end, or -1
  // when it was still there after 10,000.
  int FramesToEnd() {
    kelHost_SetFlyerStatus(owner, ENTITY_STATUS_REMOVED);
    for (int frame = 1; frame <= 10000; ++frame) {
      kelHost_StepFrame(33);
      kelHost_WorldUpdate();
      if (kelHost_EntityCount() == 0) return frame;  // the owner is the host's, not a world entity
    }
    return -1;
  }

  kelVEntityRef* owner = nullptr;
  float travelled = 0.0f;
  FrameDraws lastDraws;
};

// ---- An owner at a position that is not finite ----

TEST_F(HostileHostTest, AnOwnerAtNoFinitePlaceLeavesTheTrailToCarryOnWhenItComesBack) {
  struct Case {
    const char* name;
    D3DXVECTOR3 at;
    float distance;
    bool fromTheStart;  // the owner is there before the trail's first update
  };
  const Case cases[] = {
      {"not a number", {kNaN, kNaN, kNaN}, 2.0f, false},
      {"plus infinity", {kInf, 0.0f, 0.0f}, 2.0f, false},
      {"minus infinity", {0.0f, -kInf, 0.0f}, 0.0f, false},
      {"one coordinate not a number", {1.0f, 2.0f, kNaN}, 0.0f, false},
      {"not a number before the first update", {kNaN, 0.0f, kNaN}, 2.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFloat(trailClass, "distance", c.distance);
    if (!c.fromTheStart) {
      EXPECT_EQ(FlyOn(30), 0);
    }
    for (int frame = 0; frame < 10; ++frame) {
      kelHost_MoveFlyer(owner, c.at.x, c.at.y, c.at.z);
      kelHost_StepFrame(33);
      kelHost_WorldUpdate();
      Render();
    }
    EXPECT_EQ(FlyOn(600), 0) << "draws after the owner is back";
    EXPECT_GE(lastDraws.count, 7) << "the trail still follows its owner: a sprite every 4 frames, 1000 ticks each";
    const kelVEntityRef* entity = TrailEntity();
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(Finite(entity->pos) && Finite(entity->extent));
    // The newest sprite is where the owner was lately, not where it was lost.
    ASSERT_FALSE(lastDraws.positions.empty());
    EXPECT_NEAR(lastDraws.positions.back().x, travelled, 40.0f);
  }
  EXPECT_GT(FramesToEnd(), 0);
}

// Sprites born at no finite place (an offset of infinite length puts them there) are
// drawn there while they live; once they expire, the box is that of the others.
TEST_F(HostileHostTest, SpritesBornAtNoFinitePlaceLeaveNoTraceInTheBoxOnceExpired) {
  for (float offset : {kInf, -kInf, kNaN, std::numeric_limits<float>::max()}) {
    SCOPED_TRACE(offset);
    FlyOn(30);
    SetFloat(trailClass, "random_offset", offset);
    FlyOn(10);
    SetFloat(trailClass, "random_offset", 0.0f);
    FlyOn(40);
    EXPECT_EQ(lastDraws.nonFinite, 0) << "1320 ticks later every sprite of the hostile frames has expired";
    const kelVEntityRef* entity = TrailEntity();
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(Finite(entity->pos) && Finite(entity->extent));
    EXPECT_NEAR(entity->pos.x, travelled - 150.0f, 60.0f) << "the box is about the latest sprites";
  }
}

// ---- Owners that jump across the float range ----

// With a random offset of 2 every sprite is born within 2 of the owner, however far
// the owner came from: the offset's direction is a unit vector even where the path's
// squared length is beyond the float range.
TEST_F(HostileHostTest, AnOwnerJumpingAcrossTheFloatRangeKeepsItsSpritesBesideIt) {
  struct Case {
    const char* name;
    D3DXVECTOR3 far;
  };
  const Case cases[] = {
      {"1e20 along x", {1e20f, 0.0f, 0.0f}},
      {"1e30 along x and z", {1e30f, 0.0f, -1e30f}},
      {"1e38 along z", {0.0f, 3.0f, 1e38f}},
      {"the largest float, every axis", {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                                         -std::numeric_limits<float>::max()}},
  };
  SetFloat(trailClass, "random_offset", 2.0f);
  SetFloat(trailClass, "min_range", 0.0f);
  SetInt(trailClass, "birth_delay", 1);
  SetInt(trailClass, "sprite_duration", 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int nearBirths = 0;
    for (int frame = 0; frame < 40; ++frame) {
      const bool far = frame % 2 == 1;
      const D3DXVECTOR3 at = far ? c.far : D3DXVECTOR3{0.0f, 0.0f, 0.0f};
      kelHost_MoveFlyer(owner, at.x, at.y, at.z);
      kelHost_StepFrame(16);
      kelHost_WorldUpdate();
      const FrameDraws draws = Render();
      EXPECT_EQ(draws.nonFinite, 0);
      if (far || draws.positions.empty()) continue;
      const D3DXVECTOR3 newest = draws.positions.back();
      EXPECT_LE(std::sqrt(newest.x * newest.x + newest.y * newest.y + newest.z * newest.z), 2.01f)
          << "frame " << frame;
      ++nearBirths;
    }
    EXPECT_GE(nearBirths, 15);
  }
}

// ---- A frame step that jumps or runs backwards ----

// Taken as the engine's unsigned tick count held to 2^31 - 1, any such step ages
// every sprite past its life; the trail goes on behind its owner, and ends once the
// owner is gone, whether the step came while it ran or while it was dying.
TEST_F(HostileHostTest, AStepThatJumpsOrRunsBackwardsNeitherRevivesNorKeepsSprites) {
  struct Case {
    const char* name;
    uint32_t ticks;
    bool whileDying;
  };
  const Case cases[] = {
      {"2^31 - 1 ticks", 0x7FFFFFFFu, false},   {"2^31 ticks", 0x80000000u, false},
      {"-1 tick, unsigned", 0xFFFFFFFFu, false}, {"2^31 ticks while dying", 0x80000000u, true},
      {"-1 tick while dying", 0xFFFFFFFFu, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kelHost_WorldReset();
    owner = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
    ASSERT_EQ(trailClass->CreateFlyEffect(owner), 1);
    EXPECT_EQ(FlyOn(40), 0);
    ASSERT_GE(LiveTrails().size(), 1u);
    EXPECT_GE(LiveTrails().front()->numPoints, 7);
    if (c.whileDying) kelHost_SetFlyerStatus(owner, ENTITY_STATUS_REMOVED);
    kelHost_StepFrame(c.ticks);
    kelHost_WorldUpdate();
    if (c.whileDying) {
      kelHost_StepFrame(1);
      kelHost_WorldUpdate();
      EXPECT_EQ(kelHost_EntityCount(), 0) << "every sprite expired: the dying trail ended";
      continue;
    }
    ASSERT_EQ(LiveTrails().size(), 1u);
    const kelSTrail& trail = *LiveTrails().front();
    ASSERT_LE(trail.numPoints, 1) << "only a sprite born after the step is left";
    if (trail.numPoints == 1) {
      EXPECT_LE(trail.points[trail.firstPoint].life, trailClass->sprite_duration);
    }
    EXPECT_EQ(FlyOn(100), 0);
    EXPECT_GE(lastDraws.count, 7) << "the trail still follows its owner";
    const int frames = FramesToEnd();
    EXPECT_GT(frames, 0);
    EXPECT_LE(frames, 32) << "1000 ticks of life at 33 ticks a frame";
  }
}

// ---- A clock that is not finite ----

// With noise on, a sprite born while the clock reads no finite time gets no drift: it
// stays where it was born, and sprites born once the clock is back drift again.
TEST_F(HostileHostTest, AClockThatIsNotFinitePlacesNoSpriteAtNoFinitePlace) {
  SetInt(trailClass, "noise", 1);
  for (float clock : {kInf, -kInf, kNaN}) {
    SCOPED_TRACE(clock);
    kelHost_SetTime(1.0f);
    EXPECT_EQ(FlyOn(40), 0);
    kelHost_SetTime(clock);
    EXPECT_EQ(FlyOn(40), 0) << "every sprite, old and new, drawn at a finite place";
    for (kelSTrail* trail : LiveTrails())
      for (int i = 0; i < trail->numPoints; ++i)
        EXPECT_TRUE(Finite(trail->points[(trail->firstPoint + i) % trail->capacity].pos));
    kelHost_SetTime(1.0f);
    EXPECT_EQ(FlyOn(40), 0);
    int drifting = 0;
    for (kelSTrail* trail : LiveTrails())
      for (int i = 0; i < trail->numPoints; ++i) {
        const D3DXVECTOR3& vel = trail->points[(trail->firstPoint + i) % trail->capacity].vel;
        drifting += vel.x != 0.0f || vel.y != 0.0f || vel.z != 0.0f;
      }
    EXPECT_GT(drifting, 0) << "the clock is back: new sprites drift again";
  }
  EXPECT_GT(FramesToEnd(), 0);
}

// ---- A frame time that is not finite ----

// Such a frame turns nothing: the sprites keep the angles they had and spin on from
// them at the next ordinary frame.
TEST_F(HostileHostTest, AFrameTimeThatIsNotFiniteTurnsNothing) {
  struct Case {
    const char* name;
    float seconds;
    float angSpeed;
  };
  const Case cases[] = {
      {"not a number", kNaN, 0.6f},
      {"plus infinity", kInf, 0.6f},
      {"minus infinity", -kInf, 0.6f},
      {"an infinite speed", 0.033f, kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFloat(trailClass, "ang_speed", c.angSpeed);
    FlyOn(40);
    kelHost_SetFrame(33, c.seconds);
    kelHost_WorldUpdate();
    const FrameDraws hostile = Render();
    EXPECT_EQ(hostile.nonFinite, 0);
    SetFloat(trailClass, "ang_speed", 0.6f);
    EXPECT_EQ(FlyOn(600), 0);
  }
}

}  // namespace
}  // namespace reliability
