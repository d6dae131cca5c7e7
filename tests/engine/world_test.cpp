// The world: entities created, updated, rendered and destroyed in creation order,
// at once or after the pass; flyers; the reset.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

#include "engine_test.h"

namespace {

// Checks the world by the exact order of callbacks its entities get. Spawn links an Actor to a new
// entity through the record's user pointer and ActorProc; ActorProc appends an id and code pair to
// one shared log, then runs the actor's own hook, which may destroy or create entities in the
// middle of a pass. During empties that log, runs a step and returns what the step caused, ready
// to compare with a literal list. The actors must outlive their entities, since a world reset
// still calls ENTITY_DESTROY through the user pointers.
struct Event {
  int id;
  int code;
  friend bool operator==(const Event&, const Event&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Event& e) { return out << e.id << ":" << e.code; }
};
constexpr int U = ENTITY_UPDATE, R = ENTITY_RENDER, D = ENTITY_DESTROY;

// A small test module: each actor owns one entity and logs every callback it gets.
struct Actor {
  int id = 0;
  kelVEntityRef* entity = nullptr;  // null once its ENTITY_DESTROY has come
  // The hooks run after their event is logged, so whatever a hook causes follows it: an actor that
  // destroys itself in an update under immediate mode logs {2, U}, then {2, D}.
  std::function<void(Actor&)> onUpdate;
  std::function<void(Actor&)> onRender;
  std::function<void(Actor&)> onDestroy;
};

// Kept at namespace scope because ActorProc is a plain function that sees only the entity record,
// not the fixture.
std::vector<Event> events;

int ActorProc(kelVEntityRef* entity, uint32_t, int code) {
  Actor& actor = *static_cast<Actor*>(entity->user);
  events.push_back({actor.id, code});
  if (code == ENTITY_UPDATE && actor.onUpdate) actor.onUpdate(actor);
  if (code == ENTITY_RENDER && actor.onRender) actor.onRender(actor);
  if (code == ENTITY_DESTROY) {
    // The hook runs while entity is still set. The null stored afterwards marks the actor as dead,
    // and tests read it to tell who is alive.
    if (actor.onDestroy) actor.onDestroy(actor);
    actor.entity = nullptr;
  }
  return 0;
}

class World : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    events.clear();
  }
  void TearDown() override {
    EngineTest::TearDown();  // destroys what a test left, while its actors still exist
    events.clear();
  }

  // The returned reference and the address stored in user stay valid through later Spawn calls,
  // even one made inside a callback, because a deque does not move its elements when it grows at
  // the end.
  Actor& Spawn(int id) {
    Actor& actor = actors_.emplace_back();
    actor.id = id;
    actor.entity = kelVWorld_CreateEntity(0, 0, 64);
    EXPECT_NE(actor.entity, nullptr);
    actor.entity->proc = ActorProc;
    actor.entity->user = &actor;
    return actor;
  }

  // Runs f and answers the callbacks it caused.
  static std::vector<Event> During(const std::function<void()>& f) {
    // Drops what the setup logged, so the result holds only the callbacks caused by f.
    events.clear();
    f();
    return events;
  }

  // Clear this only after kelHost_WorldReset: live or queued entities still point at these
  // elements and are called once more during the reset.
  std::deque<Actor> actors_;
};

TEST_F(World, NewEntitiesAreZeroFilledStableAndInCreationOrder) {
  std::vector<kelVEntityRef*> made;
  for (int i = 0; i < 1000; ++i) {
    kelVEntityRef* entity = kelVWorld_CreateEntity(0, 0, 64);
    ASSERT_NE(entity, nullptr);
    const kelVEntityRef zero{};
    EXPECT_EQ(std::memcmp(entity, &zero, sizeof zero), 0);
    // A different mark in each record lets the second loop show that creating later entities
    // neither moved nor overwrote earlier ones.
    entity->serial = static_cast<uint32_t>(i);  // the record is ours to write
    made.push_back(entity);
  }
  EXPECT_EQ(kelHost_EntityCount(), 1000);
  EXPECT_EQ(kelHost_EntitiesCreated(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(kelHost_Entity(i), made[i]);
    EXPECT_EQ(made[i]->serial, static_cast<uint32_t>(i));
  }
  EXPECT_EQ(kelHost_Entity(1000), nullptr);
  EXPECT_EQ(kelHost_Entity(-1), nullptr);
}


// Records lie in arrays, as an engine keeps them: blocks the host allocates between
// two entities do not come between their records, and a destroyed record's place is
// handed out again, zero-filled as a new one.
TEST_F(World, RecordsLieSideBySideAndAFreedPlaceComesBackZeroFilled) {
  std::vector<kelVEntityRef*> made;
  std::vector<std::unique_ptr<char[]>> between;
  for (int i = 0; i < 600; ++i) {
    made.push_back(kelVWorld_CreateEntity(0, 0, 64));
    between.push_back(std::make_unique<char[]>(100));
  }
  // Addresses are compared as integers, since subtracting pointers into separate arrays is
  // undefined. If a later array lies lower in memory, the unsigned difference wraps and simply
  // does not equal the stride.
  const auto at = [](const kelVEntityRef* e) { return reinterpret_cast<std::uintptr_t>(e); };
  const std::uintptr_t stride = at(made[1]) - at(made[0]);
  EXPECT_GE(stride, sizeof(kelVEntityRef));
  // Leaves room for up to two pointers of bookkeeping beside each record.
  EXPECT_LE(stride, sizeof(kelVEntityRef) + 2 * sizeof(void*));
  int sideBySide = 0;
  for (std::size_t i = 1; i < made.size(); ++i) sideBySide += at(made[i]) - at(made[i - 1]) == stride;
  // 600 records give 599 neighbouring pairs, so 598 matches allow a single break.
  EXPECT_GE(sideBySide, 598);  // one step from one array to the next at most

  kelVEntityRef* const gone = made[300];
  gone->flags = gone->status = gone->serial = 0xABABABABu;  // no callback: the world would call it
  gone->pos = gone->extent = {1.0f, 2.0f, 3.0f};
  gone->user = &made;
  kelVWorld_DestroyEntity(gone);
  kelVEntityRef* const next = kelVWorld_CreateEntity(0, 0, 64);
  // Fatal on failure, because the zero-fill check below proves reuse only if this is the dirtied
  // record.
  ASSERT_EQ(next, gone);
  const kelVEntityRef zero{};
  EXPECT_EQ(std::memcmp(next, &zero, sizeof zero), 0);
  EXPECT_EQ(kelHost_Entity(kelHost_EntityCount() - 1), next);  // last in creation order, wherever it lies
}
TEST_F(World, FailNextEntityAnswersNullThatManyTimes) {
  kelHost_FailNextEntity(2);
  EXPECT_EQ(kelVWorld_CreateEntity(0, 0, 64), nullptr);
  EXPECT_EQ(kelVWorld_CreateEntity(0, 0, 64), nullptr);
  EXPECT_NE(kelVWorld_CreateEntity(0, 0, 64), nullptr);
  EXPECT_EQ(kelHost_EntityCount(), 1);
  // Failed creations are not counted: three calls, two of them refused, leave one.
  EXPECT_EQ(kelHost_EntitiesCreated(), 1u);
}

TEST_F(World, UpdateAndRenderReachEveryEntityWithACallbackInCreationOrder) {
  Spawn(1);
  Spawn(2).entity->proc = nullptr;  // a record without a callback is skipped
  Spawn(3);
  EXPECT_EQ(During(kelHost_WorldUpdate), (std::vector<Event>{{1, U}, {3, U}}));
  EXPECT_EQ(During(kelHost_WorldRender), (std::vector<Event>{{1, R}, {3, R}}));
}

TEST_F(World, DestroyOutsideAPass) {
  struct Case {
    int mode;
    std::vector<Event> atDestroy, nextUpdate;
  };
  // In deferred mode entity 1 leaves the list at once, but its ENTITY_DESTROY comes only after
  // entity 2 has been updated in the next pass.
  const Case cases[] = {
      {KEL_DESTROY_IMMEDIATE, {{1, D}}, {{2, U}}},
      {KEL_DESTROY_DEFERRED, {}, {{2, U}, {1, D}}},  // after the next pass, never updated again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The fixture resets once per test, so each case has to remove the entities left by the one
    // before. The callbacks this causes are dropped when During clears the log.
    kelHost_WorldReset();
    kelHost_SetDestroyMode(c.mode);
    Actor& first = Spawn(1);
    Actor& second = Spawn(2);
    EXPECT_EQ(During([&] { kelVWorld_DestroyEntity(first.entity); }), c.atDestroy);
    EXPECT_EQ(kelHost_EntityCount(), 1);
    EXPECT_EQ(kelHost_Entity(0), second.entity);
    EXPECT_EQ(During(kelHost_WorldUpdate), c.nextUpdate);
    EXPECT_EQ(first.entity, nullptr);
  }
}

// Actor 2 destroys one entity in its first update; two passes follow.
TEST_F(World, DestroyDuringAPass) {
  struct Case {
    const char* name;
    int mode;
    int victim;  // 1, 2 (itself) or 3
    std::vector<Event> firstPass, secondPass;
  };
  // With victim 1, its update is already logged when actor 2 runs; immediate mode puts {1, D}
  // before {3, U}, deferred mode after it. With victim 3 both modes give the same list, since
  // entity 3 is never updated and nothing comes between actor 2's update and the end of the pass.
  const Case cases[] = {
      {"immediate, itself", KEL_DESTROY_IMMEDIATE, 2, {{1, U}, {2, U}, {2, D}, {3, U}}, {{1, U}, {3, U}}},
      {"immediate, a later one", KEL_DESTROY_IMMEDIATE, 3, {{1, U}, {2, U}, {3, D}}, {{1, U}, {2, U}}},
      {"immediate, an earlier one", KEL_DESTROY_IMMEDIATE, 1, {{1, U}, {2, U}, {1, D}, {3, U}}, {{2, U}, {3, U}}},
      {"deferred, itself", KEL_DESTROY_DEFERRED, 2, {{1, U}, {2, U}, {3, U}, {2, D}}, {{1, U}, {3, U}}},
      {"deferred, a later one", KEL_DESTROY_DEFERRED, 3, {{1, U}, {2, U}, {3, D}}, {{1, U}, {2, U}}},
      {"deferred, an earlier one", KEL_DESTROY_DEFERRED, 1, {{1, U}, {2, U}, {3, U}, {1, D}}, {{2, U}, {3, U}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kelHost_WorldReset();
    // Must follow the reset, which still calls the surviving actors.
    actors_.clear();
    kelHost_SetDestroyMode(c.mode);
    // Slot 0 is a filler so that ids index directly. A braced list is evaluated left to right,
    // which fixes the creation order as 1, 2, 3.
    Actor* byId[4] = {nullptr, &Spawn(1), &Spawn(2), &Spawn(3)};
    std::vector<int> listedDuringPass;
    byId[2]->onUpdate = [&byId, &c, &listedDuringPass](Actor& self) {
      kelVWorld_DestroyEntity(byId[c.victim]->entity);
      for (int i = 0; kelHost_Entity(i) != nullptr; ++i)
        listedDuringPass.push_back(static_cast<Actor*>(kelHost_Entity(i)->user)->id);
      // One shot: in the second pass the victim's entity would be null and the ids would be listed
      // again.
      self.onUpdate = nullptr;
    };
    EXPECT_EQ(During(kelHost_WorldUpdate), c.firstPass);
    std::vector<int> survivors{1, 2, 3};
    // Ids start at 1, so victim 3 erases the element at index 2.
    survivors.erase(survivors.begin() + (c.victim - 1));
    EXPECT_EQ(listedDuringPass, survivors);  // the victim is gone from the list at once, in both modes
    EXPECT_EQ(kelHost_EntityCount(), 2);
    EXPECT_EQ(During(kelHost_WorldUpdate), c.secondPass);
  }
}

TEST_F(World, ADeferredDestroyDuringRenderWaitsForTheNextUpdate) {
  kelHost_SetDestroyMode(KEL_DESTROY_DEFERRED);
  Spawn(1);
  Actor& second = Spawn(2);
  second.onRender = [](Actor& self) { kelVWorld_DestroyEntity(self.entity); };
  EXPECT_EQ(During(kelHost_WorldRender), (std::vector<Event>{{1, R}, {2, R}}));
  // Entity 2 is no longer rendered, yet its ENTITY_DESTROY is still waiting: a render pass does
  // not empty the queue, only the update below does.
  EXPECT_EQ(During(kelHost_WorldRender), (std::vector<Event>{{1, R}}));
  EXPECT_EQ(During(kelHost_WorldUpdate), (std::vector<Event>{{1, U}, {2, D}}));
}

TEST_F(World, EntitiesCreatedDuringAPassWaitForTheNextOne) {
  Actor& first = Spawn(1);
  Spawn(2);
  first.onUpdate = [this](Actor& self) {
    // Entity 3 is appended while the pass is running, and the first expected list shows that this
    // pass does not reach it.
    Spawn(3);
    self.onUpdate = nullptr;
  };
  EXPECT_EQ(During(kelHost_WorldUpdate), (std::vector<Event>{{1, U}, {2, U}}));
  EXPECT_EQ(During(kelHost_WorldUpdate), (std::vector<Event>{{1, U}, {2, U}, {3, U}}));
  EXPECT_EQ(kelHost_EntityCount(), 3);
}

TEST_F(World, AnEntityDestroyedTwiceHearsDestroyOnce) {
  for (int mode : {KEL_DESTROY_IMMEDIATE, KEL_DESTROY_DEFERRED}) {
    SCOPED_TRACE(mode);
    kelHost_WorldReset();
    kelHost_SetDestroyMode(mode);
    Actor& actor = Spawn(1);
    // A copy of the address, because actor.entity turns null at ENTITY_DESTROY and the later calls
    // must still pass the old record.
    kelVEntityRef* record = actor.entity;
    // A destroy from inside its own ENTITY_DESTROY is ignored as well.
    actor.onDestroy = [record](Actor&) { kelVWorld_DestroyEntity(record); };
    // Immediate mode sends the one event at the first destroy, deferred mode in the update; the
    // last destroy comes after it in both.
    EXPECT_EQ(During([&] {
                kelVWorld_DestroyEntity(record);
                kelVWorld_DestroyEntity(record);
                kelHost_WorldUpdate();
                kelVWorld_DestroyEntity(record);
              }),
              (std::vector<Event>{{1, D}}));
    EXPECT_EQ(kelHost_EntityCount(), 0);
  }
}

TEST_F(World, RecordsTheWorldDoesNotKnowAreIgnored) {
  Spawn(1);
  kelVEntityRef stranger{};
  // With a callback set and user left null, a wrong call would fail in ActorProc instead of
  // passing unnoticed.
  stranger.proc = ActorProc;
  kelVEntityRef* flyer = kelHost_CreateFlyer(0, 0, 0);
  EXPECT_EQ(During([&] {
              kelVWorld_DestroyEntity(nullptr);
              kelVWorld_DestroyEntity(&stranger);
              kelVWorld_DestroyEntity(flyer);
            }),
            (std::vector<Event>{}));
  EXPECT_EQ(kelHost_EntityCount(), 1);
}

// Every update, each live actor destroys some other live actor (one that may
// already be queued); the world must keep one ENTITY_DESTROY per actor and no
// callback after it.
TEST_F(World, ManyDestroysDuringPassesKeepEveryEntityConsistent) {
  for (int mode : {KEL_DESTROY_IMMEDIATE, KEL_DESTROY_DEFERRED}) {
    SCOPED_TRACE(mode);
    kelHost_WorldReset();
    actors_.clear();
    kelHost_SetDestroyMode(mode);
    // A fixed seed gives the same sequence of random draws on each run.
    kelHost_SeedRandom(99);
    constexpr int kActors = 400;
    for (int id = 0; id < kActors; ++id) {
      Actor& actor = Spawn(id);
      actor.onUpdate = [this](Actor&) {
        if (kelRandom_Rand() % 4 != 0) return;
        Actor& victim = actors_[kelRandom_Rand() % actors_.size()];
        // The pick may be the actor itself or a dead one. The null test skips the dead, but in
        // deferred mode a queued victim still has its entity, so repeated destroys do reach the
        // world.
        if (victim.entity) kelVWorld_DestroyEntity(victim.entity);
      };
    }
    events.clear();
    for (int pass = 0; pass < 30; ++pass) kelHost_WorldUpdate();
    // Each update delivers the queued destroys at its end, so after the last pass a non-null
    // entity means a listed one in both modes.
    const int alive =
        static_cast<int>(std::count_if(actors_.begin(), actors_.end(), [](const Actor& a) { return a.entity; }));
    EXPECT_EQ(kelHost_EntityCount(), alive);
    // Fewer than 100 of the 400 may remain, which makes sure the run really destroyed many.
    EXPECT_LT(alive, kActors / 4);

    std::set<int> destroyed;
    for (const Event& e : events) {
      // Looked up before the insert, so a second ENTITY_DESTROY is caught as well as a late
      // update.
      ASSERT_EQ(destroyed.count(e.id), 0u) << "a callback after ENTITY_DESTROY for " << e.id;
      if (e.code == D) destroyed.insert(e.id);
    }
    EXPECT_EQ(static_cast<int>(destroyed.size()), kActors - alive);
  }
}

TEST_F(World, FlyersHaveUniqueSerialsAndStayWhereTheyAre) {
  std::set<uint32_t> serials;
  std::vector<kelVEntityRef*> flyers;
  for (int i = 0; i < 100; ++i) {
    kelVEntityRef* flyer = kelHost_CreateFlyer(static_cast<float>(i), 2, 3);
    EXPECT_NE(flyer->serial, 0u);
    serials.insert(flyer->serial);
    flyers.push_back(flyer);
  }
  // The set drops duplicates, so a full 100 means no serial was repeated.
  EXPECT_EQ(serials.size(), 100u);
  EXPECT_EQ(flyers[40]->pos, (D3DXVECTOR3{40, 2, 3}));
  EXPECT_EQ(kelHost_EntityCount(), 0);  // flyers are not world entities

  kelVEntityRef* flyer = flyers[7];
  kelHost_MoveFlyer(flyer, -1, 5, 9);
  kelHost_SetFlyerStatus(flyer, ENTITY_STATUS_REMOVED);
  const uint32_t before = flyer->serial;
  // Reuse changes the serial alone: the moved position and the status set above must survive, and
  // the new serial must differ from all 100 handed out before.
  kelHost_ReuseFlyer(flyer);
  EXPECT_EQ(flyer->pos, (D3DXVECTOR3{-1, 5, 9}));
  EXPECT_EQ(flyer->status, ENTITY_STATUS_REMOVED);
  EXPECT_NE(flyer->serial, before);
  EXPECT_NE(flyer->serial, 0u);
  EXPECT_EQ(serials.count(flyer->serial), 0u);
  for (int i = 0; i < 100; ++i) {
    if (i == 7) continue;
    EXPECT_EQ(flyers[i]->pos, (D3DXVECTOR3{static_cast<float>(i), 2, 3}));
  }

  kelVEntityRef stranger{};
  kelHost_MoveFlyer(&stranger, 1, 1, 1);  // not a flyer: ignored
  kelHost_ReuseFlyer(nullptr);
  EXPECT_EQ(stranger.pos, (D3DXVECTOR3{0, 0, 0}));
}

TEST_F(World, ResetDestroysEverythingAndStartsTheFrameOver) {
  Actor& first = Spawn(1);
  Spawn(2).entity->proc = nullptr;
  Spawn(3);
  Actor& fourth = Spawn(4);
  kelHost_SetDestroyMode(KEL_DESTROY_DEFERRED);
  kelVWorld_DestroyEntity(fourth.entity);  // queued: its ENTITY_DESTROY comes first
  kelVWorld_DestroyEntity(first.entity);
  kelHost_CreateFlyer(1, 2, 3);
  kelHost_StepFrame(16);
  kelRandom_Rand();
  kelHost_CallLogEnable(1);
  kelVShader_SetTime(0.5f);
  const D3DXVECTOR3 pos{0, 0, 0};
  kelVShader_DrawSprite(nullptr, &pos, 1, 0, 0, 0, 1);
  void* shader = nullptr;
  kelVShader_CreateShader("smoke", 0, DEFAULT_TYPE, &shader, 0);
  kelMemLeak_AllocFailed(8, "f.cpp", 1);

  // Queued entities come first, in the order they were destroyed (4, then 1), then the live ones.
  // Entity 2 has no callback and stays silent.
  EXPECT_EQ(During(kelHost_WorldReset), (std::vector<Event>{{4, D}, {1, D}, {3, D}}));
  EXPECT_EQ(kelHost_EntityCount(), 0);
  EXPECT_EQ(kelHost_Entity(0), nullptr);
  EXPECT_EQ(kelHost_EntitiesCreated(), 0u);
  EXPECT_EQ(kelTimer_GetDeltaTicks(0), 0u);
  EXPECT_EQ(kelTimer_GetDeltaTime(0), 0.0f);
  EXPECT_EQ(kelTimer_GetTime(0), 0.0f);
  EXPECT_EQ(kelHost_TotalTicks(), 0u);
  EXPECT_EQ(kelHost_RandomDraws(), 0u);
  EXPECT_EQ(Draws().size(), 0u);
  // Just the three timer reads made since the reset, so logging stayed on and no earlier entry was
  // kept.
  EXPECT_EQ(CallLog(), (std::vector<int>{KEL_CALL_GET_DELTA_TICKS, KEL_CALL_GET_DELTA_TIME, KEL_CALL_GET_TIME}));
  kelVShader_DrawSprite(nullptr, &pos, 1, 0, 0, 0, 1);
  // The 0.5 set before the reset is gone, and a draw carries -1 again.
  EXPECT_EQ(Draws().at(0).shaderTime, -1.0f);
  // The shader registry and the leak tracker have resets of their own.
  EXPECT_EQ(kelHost_ShadersLoaded(), 1);
  // Spelled as it was asked for, since this fixture registers no shader names.
  EXPECT_STREQ(kelHost_ShaderName(shader), "smoke");
  EXPECT_EQ(kelHost_FailedAllocs(), 1);
}

TEST_F(World, AResetCallbackMayDestroyOrCreateOthers) {
  Actor& first = Spawn(1);
  Actor& second = Spawn(2);
  Spawn(3);
  // Runs inside the reset: entity 2 must not hear ENTITY_DESTROY again when its own turn comes,
  // and entity 4, created midway, must be destroyed by the same reset.
  first.onDestroy = [&](Actor&) {
    kelVWorld_DestroyEntity(second.entity);
    Spawn(4);
  };
  EXPECT_EQ(During(kelHost_WorldReset), (std::vector<Event>{{1, D}, {2, D}, {3, D}, {4, D}}));
  EXPECT_EQ(kelHost_EntityCount(), 0);
}

}  // namespace
