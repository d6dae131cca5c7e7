// world_destroy_test.cpp - the world ending a trail on its own.
//
// The engine may destroy a trail's entity whenever it likes: before its first update,
// while it runs with or without sprites, while it is dying with sprites left or with
// none. It may do so from outside its passes, from inside an update pass (here: from
// the callback of another entity updated before or after the trail), or by clearing
// the whole world, and the ENTITY_DESTROY may come at once or after the pass. In
// every combination the trail must be deleted exactly once, give back its class
// reference and its blocks, and leave the class able to make the next trail, which
// loads the shaders again and announces the class again.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "trail_world.h"

namespace reliability {
namespace {

enum class State { Waiting, RunningEmpty, RunningWithSprites, DyingWithSprites, DyingEmpty };
enum class Route { FromOutsideAPass, FromAnEntityBefore, FromAnEntityAfter, WorldReset };

// An entity of the host's whose update destroys its target once it is armed.
struct Killer {
  kelVEntityRef* entity = nullptr;
  kelVEntityRef* target = nullptr;
  int strikes = 0;
};

int KillerProc(kelVEntityRef* entity, uint32_t, int code) {
  auto* killer = static_cast<Killer*>(entity->user);
  if (code == ENTITY_UPDATE && killer->target != nullptr) {
    kelVWorld_DestroyEntity(killer->target);
    killer->target = nullptr;
    ++killer->strikes;
  }
  return 0;
}

void MakeKiller(Killer& killer) {
  killer.entity = kelVWorld_CreateEntity(0, 0, 64);
  ASSERT_NE(killer.entity, nullptr);
  killer.entity->proc = KillerProc;
  killer.entity->user = &killer;
}

class WorldDestroyTest : public TrailWorldTest,
                         public ::testing::WithParamInterface<std::tuple<State, Route, int>> {
 protected:
  void SetUp() override {
    TrailWorldTest::SetUp();
    kelHost_RegisterShader("fx1");
    kelHost_RegisterShader("fx2");
    kelHost_RegisterShader("fx3");
    kelHost_SetDestroyMode(std::get<2>(GetParam()));
    ASSERT_NE(MakeClass(), nullptr);
    // Written before anyone holds the class, so the first trail loads the set.
    kelCopyText(trailClass->shader, sizeof trailClass->shader, "'1'3'fx%d");
  }

  // Drives a fresh trail into the state asked for; answers its entity.
  kelVEntityRef* TrailIn(State state, kelVEntityRef* owner) {
    EXPECT_EQ(trailClass->CreateFlyEffect(owner), 1);
    kelSTrail* trail = LiveTrails().back();
    float x = 0.0f;
    if (state == State::Waiting) return trail->entity;
    Frame(20, true);
    if (state == State::DyingEmpty) {
      kelHost_SetFlyerStatus(owner, ENTITY_STATUS_REMOVED);
      Frame(20, true);
    }
    if (state == State::RunningWithSprites || state == State::DyingWithSprites) {
      while (trail->numPoints < 3) {
        x += 6.0f;
        kelHost_MoveFlyer(owner, x, 0.0f, 0.0f);
        Frame(20, true);
      }
    }
    if (state == State::DyingWithSprites) {
      kelHost_SetFlyerStatus(owner, ENTITY_STATUS_GONE);
      Frame(20, true);
    }
    const int32_t expected = state == State::RunningEmpty || state == State::RunningWithSprites ? TRAIL_RUNNING
                                                                                                : TRAIL_DYING;
    EXPECT_EQ(trail->state, expected);
    EXPECT_EQ(trail->numPoints > 0, state == State::RunningWithSprites || state == State::DyingWithSprites);
    return trail->entity;
  }
};

TEST_P(WorldDestroyTest, TheTrailGoesOnceAndTheClassMakesTheNextOne) {
  const auto [state, route, mode] = GetParam();
  // The ordinary heap of a class without trails, to come back to.
  EXPECT_EQ(trailClass->GetRefCount(), 0);
  const int classBlocks = kelHost_LiveBlocks();
  EXPECT_EQ(kelHost_ShadersLoaded(), 0);

  Killer killer;
  if (route == Route::FromAnEntityBefore) MakeKiller(killer);
  kelVEntityRef* owner = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
  kelVEntityRef* entity = TrailIn(state, owner);
  EXPECT_EQ(trailClass->GetRefCount(), 1);
  EXPECT_EQ(kelHost_ShadersLoaded(), 3);
  if (route == Route::FromAnEntityAfter) MakeKiller(killer);

  switch (route) {
    case Route::FromOutsideAPass:
      kelVWorld_DestroyEntity(entity);
      // A deferred destroy waits for the end of the next pass, which skips the trail.
      if (mode == KEL_DESTROY_DEFERRED) Frame(20, true);
      break;
    case Route::FromAnEntityBefore:
    case Route::FromAnEntityAfter:
      killer.target = entity;
      Frame(20, true);
      EXPECT_EQ(killer.strikes, 1);
      break;
    case Route::WorldReset:
      kelHost_WorldReset();
      break;
  }

  EXPECT_TRUE(LiveTrails().empty());
  EXPECT_EQ(trailClass->GetRefCount(), 0) << "the trail gave its reference back exactly once";
  EXPECT_EQ(kelHost_ShadersLoaded(), 0);
  EXPECT_EQ(kelHost_LiveBlocks(), classBlocks) << LeakReport();

  // A destroy of a record already gone changes nothing.
  if (route == Route::FromOutsideAPass) kelVWorld_DestroyEntity(entity);
  Frame(20, true);
  EXPECT_EQ(trailClass->GetRefCount(), 0);

  // The class survived its last trail; the next one reloads the set and announces it.
  kelHost_ConsoleClear();
  const int loadsBefore = kelHost_ShaderLoads();
  kelVEntityRef* next = kelHost_CreateFlyer(0.0f, 50.0f, 0.0f);
  ASSERT_EQ(trailClass->CreateFlyEffect(next), 1);
  EXPECT_EQ(Console(), "\n  Creating object: 'Trail'");
  EXPECT_EQ(kelHost_ShaderLoads() - loadsBefore, 3);
  EXPECT_EQ(kelHost_ShadersLoaded(), 3);
  for (int i = 1; i <= 40; ++i) {
    kelHost_MoveFlyer(next, 6.0f * static_cast<float>(i), 50.0f, 0.0f);
    Frame(20, true);
  }
  ASSERT_EQ(LiveTrails().size(), 1u);
  EXPECT_GT(LiveTrails()[0]->numPoints, 0);
  kelHost_SetFlyerStatus(next, ENTITY_STATUS_REMOVED);
  for (int i = 0; i < 100 && !LiveTrails().empty(); ++i) Frame(20, true);
  EXPECT_TRUE(LiveTrails().empty());
  EXPECT_EQ(trailClass->GetRefCount(), 0);
  EXPECT_EQ(kelHost_ShadersLoaded(), 0);
  EXPECT_EQ(kelHost_LiveBlocks(), classBlocks) << LeakReport();
  if (killer.entity != nullptr) kelVWorld_DestroyEntity(killer.entity);
  Frame(20, false);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<State, Route, int>>& info) {
  static const char* const states[] = {"Waiting", "RunningEmpty", "RunningWithSprites", "DyingWithSprites",
                                       "DyingEmpty"};
  static const char* const routes[] = {"FromOutsideAPass", "FromAnEntityBefore", "FromAnEntityAfter", "WorldReset"};
  const auto [state, route, mode] = info.param;
  return std::string(states[static_cast<int>(state)]) + "_" + routes[static_cast<int>(route)] +
         (mode == KEL_DESTROY_DEFERRED ? "_Deferred" : "_Immediate");
}

INSTANTIATE_TEST_SUITE_P(
    EveryStateAndWay, WorldDestroyTest,
    ::testing::Combine(::testing::Values(State::Waiting, State::RunningEmpty, State::RunningWithSprites,
                                         State::DyingWithSprites, State::DyingEmpty),
                       ::testing::Values(Route::FromOutsideAPass, Route::FromAnEntityBefore,
                                         Route::FromAnEntityAfter, Route::WorldReset),
                       ::testing::Values(static_cast<int>(KEL_DESTROY_IMMEDIATE), static_cast<int>(KEL_DESTROY_DEFERRED))),
    CaseName);

}  // namespace
}  // namespace reliability
