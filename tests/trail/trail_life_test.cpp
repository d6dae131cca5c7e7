// One trail: the factory and its refusals, construction, the entity callback, aging
// and expiry, drifting, the bounding box, the owner test and the self-removal.
#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "trail_test.h"

namespace {

// Writes one live sprite into a ring slot.
void Place(kelSTrail& trail, int slot, int32_t life, D3DXVECTOR3 pos = {0.0f, 0.0f, 0.0f},
           D3DXVECTOR3 vel = {0.0f, 0.0f, 0.0f}) {
  kelSTrailPoint& p = trail.points[slot];
  p.pos = pos;
  p.vel = vel;
  p.life = life;
  p.size = 8.0f;
}

std::vector<int32_t> Lives(const std::vector<kelSTrailPoint>& live) {
  std::vector<int32_t> lives;
  for (const kelSTrailPoint& p : live) lives.push_back(p.life);
  return lives;
}

// ---- The factory ----

TEST_F(TrailTest, OwnersWithoutAnIdentityAreRefusedWithoutATrace) {
  kelVEntityRef* nobody = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
  nobody->serial = 0;
  const int blocks = kelHost_LiveBlocks();
  EXPECT_EQ(cls->CreateFlyEffect(nobody), 0);
  EXPECT_EQ(cls->CreateFlyEffect(nullptr), 0);
  EXPECT_EQ(kelHost_EntitiesCreated(), 0u);
  EXPECT_EQ(cls->refCount, 0);
  EXPECT_EQ(kelHost_LiveBlocks(), blocks);
  EXPECT_EQ(Console(), "");
}

TEST_F(TrailTest, AFailedTrailRingOrEntityLeavesNothingBehind) {
  kelCopyText(cls->shader, sizeof cls->shader, "smoke");  // loaded by each attempt's first reference
  kelVEntityRef* owner = kelHost_CreateFlyer(1.0f, 2.0f, 3.0f);
  const int blocks = kelHost_LiveBlocks();
  struct Case {
    const char* what;
    uint64_t failAllocation;  // the nth allocation from now fails
    int failEntities;
    uint64_t entitiesAsked;
  } const cases[] = {
#if KEL_POOLED_TRAILS
      // The pooled build's one global allocation is the slab of the trail and its ring.
      {"slab", 1, 0, 0},
#else
      {"trail", 1, 0, 0},
      {"ring", 2, 0, 0},
#endif
      {"entity", 0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t entitiesBefore = kelHost_EntitiesCreated();
    kelHost_CallLogEnable(1);
    kelHost_CallLogClear();
    kelHost_FailAllocation(c.failAllocation);
    kelHost_FailNextEntity(c.failEntities);
    EXPECT_EQ(cls->CreateFlyEffect(owner), 0);
    kelHost_FailAllocation(0);
    kelHost_FailNextEntity(0);
    const std::vector<int> calls = CallLog();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), KEL_CALL_CREATE_ENTITY), static_cast<long>(c.entitiesAsked));
    EXPECT_EQ(kelHost_EntitiesCreated(), entitiesBefore);
    EXPECT_EQ(kelHost_EntityCount(), 0);
    EXPECT_EQ(cls->refCount, 0);
    EXPECT_EQ(kelHost_ShadersLoaded(), 0);
    EXPECT_EQ(kelHost_LiveBlocks(), blocks) << LeakReport();
  }
  // And the next attempt, with memory and an entity to be had, succeeds.
  EXPECT_EQ(cls->CreateFlyEffect(owner), 1);
  EXPECT_EQ(kelHost_EntityCount(), 1);
}

TEST_F(TrailTest, ANewTrailTakesAReferenceAndSetsUpItsRingAndEntity) {
  cls->prestep_time = 70;
  kelSTrail* trail = Attach(4.0f, 5.0f, 6.0f);
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(Console(), "\n  Creating object: 'Trail'");
  EXPECT_EQ(cls->refCount, 1);
  EXPECT_EQ(trail->objClass, cls);
  EXPECT_EQ(trail->owner, flyer);
  EXPECT_EQ(trail->ownerSerial, flyer->serial);
  EXPECT_EQ(trail->capacity, 11);
  EXPECT_NE(trail->points, nullptr);
  EXPECT_EQ(trail->numPoints, 0);
  EXPECT_EQ(trail->firstPoint, 0);
  EXPECT_EQ(trail->state, TRAIL_WAITING);
  EXPECT_EQ(trail->emitTimer, 70);
  EXPECT_EQ(trail->boundsDirty, 0);
  EXPECT_EQ(trail->lastPos, (D3DXVECTOR3{0.0f, 0.0f, 0.0f}));

  kelVEntityRef* entity = trail->entity;
  ASSERT_EQ(entity, kelHost_Entity(0));
  EXPECT_EQ(entity->flags, 0x08000000u);
  EXPECT_EQ(entity->pos, (D3DXVECTOR3{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(entity->extent, (D3DXVECTOR3{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(entity->proc, &TrailEntityProc);
  EXPECT_EQ(entity->user, trail);
}

TEST_F(TrailTest, TheFirstUpdateOnlyRecordsTheOwnerPosition) {
  kelSTrail* trail = Attach(4.0f, 5.0f, 6.0f);
  ASSERT_NE(trail, nullptr);
  Tick(30);
  EXPECT_EQ(trail->state, TRAIL_RUNNING);
  EXPECT_EQ(trail->lastPos, (D3DXVECTOR3{4.0f, 5.0f, 6.0f}));
  EXPECT_EQ(trail->emitTimer, 50);
  EXPECT_EQ(trail->numPoints, 0);
  EXPECT_EQ(kelHost_RandomDraws(), 0u);
}

// ---- Aging and expiry ----

TEST_F(TrailTest, ASpriteLivesAtLifeZeroAndIsDroppedBelowIt) {
  kelSTrail* trail = Attach();
  ASSERT_NE(trail, nullptr);
  Place(*trail, 0, 5);
  Place(*trail, 1, 10);
  Place(*trail, 2, 20);
  trail->numPoints = 3;
  kelHost_SetFrame(10, 0.01f);
  trail->UpdateTrail();
  EXPECT_EQ(trail->firstPoint, 1);
  EXPECT_EQ(trail->numPoints, 2);
  EXPECT_EQ(Lives(Live(*trail)), (std::vector<int32_t>{0, 10}));
  EXPECT_EQ(trail->boundsDirty, 1);

  trail->boundsDirty = 0;
  kelHost_SetFrame(0, 0.0f);
  trail->UpdateTrail();  // nothing expires: the box stays clean
  EXPECT_EQ(trail->numPoints, 2);
  EXPECT_EQ(trail->boundsDirty, 0);
}

TEST_F(TrailTest, SpritesExpiringTogetherLeaveTogetherAcrossTheRingEnd) {
  kelSTrail* trail = Attach();
  ASSERT_NE(trail, nullptr);
  const int slots[] = {9, 10, 0, 1, 2};
  const int32_t lives[] = {1, 2, 2, 50, 60};
  for (int i = 0; i < 5; ++i) Place(*trail, slots[i], lives[i], {static_cast<float>(i), 0.0f, 0.0f});
  trail->firstPoint = 9;
  trail->numPoints = 5;
  kelHost_SetFrame(3, 0.003f);
  trail->UpdateTrail();
  EXPECT_EQ(trail->firstPoint, 1);
  EXPECT_EQ(trail->numPoints, 2);
  EXPECT_EQ(Lives(Live(*trail)), (std::vector<int32_t>{47, 57}));
  EXPECT_EQ(trail->points[3].life, 0);  // outside the live range: never touched
}

// Lives out of age order (a life lowered while the trail ran): the expired sprites
// leave wherever they lie, and the survivors close up toward the newest end in their
// order, across the ring's end too.
TEST_F(TrailTest, ExpiredSpritesLeaveWhereverTheyLieAndTheSurvivorsCloseUp) {
  struct Case {
    const char* what;
    std::vector<int32_t> lives;  // oldest first, from slot 9 of 11
    std::vector<int32_t> left;   // oldest first, after a step of 10
    int firstPoint;
  };
  const Case cases[] = {
      {"a younger one", {50, 5, 60}, {40, 50}, 10},
      {"the youngest", {50, 60, 5}, {40, 50}, 10},
      {"two apart", {5, 70, 8, 60, 90}, {60, 50, 80}, 0},
      {"all but the oldest", {70, 5, 8, 9}, {60}, 1},
      {"the oldest and a younger one", {5, 70, 9, 60}, {60, 50}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kelHost_WorldReset();
    kelSTrail* trail = Attach();
    ASSERT_NE(trail, nullptr);
    for (std::size_t i = 0; i < c.lives.size(); ++i)
      Place(*trail, static_cast<int>((9 + i) % 11), c.lives[i], {static_cast<float>(c.lives[i]), 0.0f, 0.0f});
    trail->firstPoint = 9;
    trail->numPoints = static_cast<int32_t>(c.lives.size());
    kelHost_SetFrame(10, 0.01f);
    trail->UpdateTrail();
    EXPECT_EQ(Lives(Live(*trail)), c.left);
    EXPECT_EQ(trail->firstPoint, c.firstPoint);
    EXPECT_EQ(trail->boundsDirty, 1);
    for (const kelSTrailPoint& p : Live(*trail)) EXPECT_EQ(p.pos.x, static_cast<float>(p.life + 10)) << "moved whole";
  }
}

// 5000 ticks lowered to 100 while a trail runs: the sprites born since then expire
// before the older ones, which live out their long lives, drawn with q above 1
// (smaller than at birth, with grow 2). Nothing with a negative life stays or is drawn.
TEST_F(TrailTest, ALifeLoweredWhileATrailRunsDrawsNoExpiredSpriteAndDropsNoLiveOne) {
  kelHost_RegisterShader("smoke");
  SetShader("smoke");
  cls->prestep_time = 0;
  Set<int32_t>("sprite_duration", 5000);
  kelSTrail* trail = Attach();
  ASSERT_NE(trail, nullptr);
  ASSERT_EQ(trail->capacity, 51);
  Tick(100);
  float x = 0.0f;
  auto flyOn = [&] {
    x += 20.0f;
    MoveFlyer(x, 0.0f, 0.0f);
    Tick(100);
  };
  for (int i = 0; i < 10; ++i) flyOn();
  ASSERT_EQ(trail->numPoints, 10);
  Set<int32_t>("sprite_duration", 100);
  for (int frame = 0; frame < 30; ++frame) {
    SCOPED_TRACE(frame);
    flyOn();
    int older = 0;
    for (const kelSTrailPoint& p : Live(*trail)) {
      EXPECT_GE(p.life, 0);
      older += p.life > 100;
    }
    EXPECT_EQ(older, 10) << "the ten born with 5000 ticks still live";
    kelHost_DrawListClear();
    kelHost_WorldRender();
    const std::vector<kelHostDraw> draws = Draws();
    ASSERT_EQ(static_cast<int>(draws.size()), trail->numPoints);
    for (std::size_t i = 0; i < draws.size(); ++i) {
      EXPECT_LE(draws[i].size, 16.0f) << "never larger than size x grow";
      if (i < 10) {
        EXPECT_LT(draws[i].size, 8.0f) << "q above 1: smaller than at birth";
      }
    }
  }
}

// The engine's tick count is unsigned: a step past 2^31 - 1 ticks, a jump or a clock
// run backwards, is held to 2^31 - 1, so the longest life is left with 0 ticks and
// every shorter one expires, whichever the step.
TEST_F(TrailTest, AStepPastTheBoundIsHeldToIt) {
  kelSTrail* trail = Attach();
  ASSERT_NE(trail, nullptr);
  for (uint32_t step : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(step);
    Place(*trail, 0, 100);
    Place(*trail, 1, std::numeric_limits<int32_t>::max());
    trail->firstPoint = 0;
    trail->numPoints = 2;
    kelHost_SetFrame(step, 0.0f);
    trail->UpdateTrail();
    EXPECT_EQ(Lives(Live(*trail)), (std::vector<int32_t>{0}));
  }
}

// ---- Drifting ----

TEST_F(TrailTest, SpritesDriftByVelocityTimesTicksOnlyWithNoiseOn) {
  kelSTrail* trail = Attach();
  ASSERT_NE(trail, nullptr);
  Place(*trail, 10, 100, {1.0f, 2.0f, 3.0f}, {0.5f, -0.25f, 2.0f});
  Place(*trail, 0, 100, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
  Place(*trail, 5, 100, {7.0f, 7.0f, 7.0f}, {1.0f, 1.0f, 1.0f});  // not live
  trail->firstPoint = 10;
  trail->numPoints = 2;
  kelHost_SetFrame(16, 0.016f);

  trail->ProcessBlurring();  // noise off: nothing moves
  EXPECT_EQ(trail->points[10].pos, (D3DXVECTOR3{1.0f, 2.0f, 3.0f}));

  cls->noise = 1;
  trail->ProcessBlurring();
  EXPECT_EQ(trail->points[10].pos, (D3DXVECTOR3{9.0f, -2.0f, 35.0f}));
  EXPECT_EQ(trail->points[0].pos, (D3DXVECTOR3{16.0f, 16.0f, 16.0f}));
  EXPECT_EQ(trail->points[5].pos, (D3DXVECTOR3{7.0f, 7.0f, 7.0f}));
  EXPECT_EQ(trail->boundsDirty, 0);  // drifting alone does not move the box
}

// ---- The bounding box ----

TEST_F(TrailTest, TheBoxSpansTheSpritePositionsAndIsEmptyWithoutSprites) {
  kelSTrail* trail = Attach();
  ASSERT_NE(trail, nullptr);
  Place(*trail, 10, 100, {-2.0f, 1.0f, 10.0f});
  Place(*trail, 0, 100, {4.0f, -3.0f, 10.0f});
  Place(*trail, 1, 100, {1.0f, 5.0f, 20.0f});
  Place(*trail, 2, 100, {100.0f, 100.0f, 100.0f});  // not live
  trail->firstPoint = 10;
  trail->numPoints = 3;

  trail->UpdateSize();  // not dirty: nothing
  EXPECT_EQ(trail->entity->pos, (D3DXVECTOR3{0.0f, 0.0f, 0.0f}));

  trail->boundsDirty = 1;
  trail->UpdateSize();
  EXPECT_EQ(trail->boundsDirty, 0);
  EXPECT_EQ(trail->entity->pos, (D3DXVECTOR3{1.0f, 1.0f, 15.0f}));
  EXPECT_EQ(trail->entity->extent, (D3DXVECTOR3{3.0f, 4.0f, 5.0f}));

  trail->numPoints = 0;
  trail->boundsDirty = 1;
  trail->UpdateSize();
  EXPECT_EQ(trail->entity->pos, (D3DXVECTOR3{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(trail->entity->extent, (D3DXVECTOR3{-1e38f, -1e38f, -1e38f}));
}

// The box a running trail's tick leaves, for three sprites in slots 9, 10 and 0 (the
// ring's end between them) and a step of 60 ticks, which runs out the emission
// countdown: with the flyer where it was, no birth; moved to (20, 4, 3), one sprite
// born there. Compared bit for bit: the sprites are taken oldest first, which a -0
// beside a +0 shows.
struct TickBoxCase {
  const char* what;
  std::array<int32_t, 3> lives;
  std::array<D3DXVECTOR3, 3> at;
  bool birth;
  int32_t numPoints;
  D3DXVECTOR3 pos, extent;
};

std::array<uint32_t, 6> BoxBits(const kelVEntityRef& entity) {
  return {std::bit_cast<uint32_t>(entity.pos.x),    std::bit_cast<uint32_t>(entity.pos.y),
          std::bit_cast<uint32_t>(entity.pos.z),    std::bit_cast<uint32_t>(entity.extent.x),
          std::bit_cast<uint32_t>(entity.extent.y), std::bit_cast<uint32_t>(entity.extent.z)};
}

TEST_F(TrailTest, TheTickRefitsTheBoxOfTheSpritesLeftAfterAgingAndBirth) {
  constexpr D3DXVECTOR3 kFar{9.0f, 9.0f, 9.0f}, kA{1.0f, 2.0f, 3.0f}, kB{3.0f, -2.0f, 7.0f};
  const TickBoxCase cases[] = {
      {"the oldest expires", {5, 100, 110}, {kFar, kA, kB}, false, 2, {2.0f, 0.0f, 5.0f}, {1.0f, 2.0f, 2.0f}},
      {"the oldest expires, one is born",
       {5, 100, 110},
       {kFar, kA, kB},
       true,
       3,
       {10.5f, 1.0f, 5.0f},
       {9.5f, 3.0f, 2.0f}},
      // Out of age order (a life lowered while the trail ran): the expired go, wherever they lie.
      {"a younger sprite expires too", {5, 100, 30}, {kFar, kA, kB}, false, 1, kA, {0.0f, 0.0f, 0.0f}},
      {"+0 before -0", {5, 100, 100}, {kFar, {0.0f, 1.0f, 1.0f}, {-0.0f, 1.0f, 1.0f}}, false, 2,
       {0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},
      {"-0 before +0", {5, 100, 100}, {kFar, {-0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f}}, false, 2,
       {-0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},
      {"every sprite expires", {5, 10, 59}, {kFar, kA, kB}, false, 0, {0.0f, 0.0f, 0.0f},
       {-1e38f, -1e38f, -1e38f}},
  };
  const int slots[] = {9, 10, 0};
  for (const TickBoxCase& c : cases) {
    SCOPED_TRACE(c.what);
    kelHost_WorldReset();
    kelSTrail* trail = Attach();
    ASSERT_NE(trail, nullptr);
    Tick(0);  // the first tick only sets the anchor
    for (int i = 0; i < 3; ++i) Place(*trail, slots[i], c.lives[i], c.at[i]);
    trail->firstPoint = 9;
    trail->numPoints = 3;
    if (c.birth) MoveFlyer(20.0f, 4.0f, 3.0f);
    Tick(60);
    EXPECT_EQ(trail->numPoints, c.numPoints);
    EXPECT_EQ(trail->boundsDirty, 0);
    kelVEntityRef expected{};
    expected.pos = c.pos;
    expected.extent = c.extent;
    EXPECT_EQ(BoxBits(*trail->entity), BoxBits(expected));
  }
}

// ---- The owner and the end of a trail ----

class OwnerGoneTest : public TrailTest, public ::testing::WithParamInterface<int> {};

TEST_P(OwnerGoneTest, TheTrailStopsLetsItsSpritesRunOutAndRemovesItself) {
  kelHost_SetDestroyMode(GetParam());
  cls->prestep_time = 0;
  cls->birth_delay = 100;
  cls->sprite_duration = 250;
  cls->ParamChanged(cls->GetParam("sprite_duration"));
  kelSTrail* trail = Attach();
  ASSERT_NE(trail, nullptr);
  Tick(100);  // records the owner
  for (float x : {20.0f, 40.0f}) {
    MoveFlyer(x, 0.0f, 0.0f);
    Tick(100);
  }
  ASSERT_EQ(trail->numPoints, 2);  // lives 150 and 250
  const D3DXVECTOR3 box = trail->entity->pos;
  const uint64_t draws = kelHost_RandomDraws();

  kelHost_SetFlyerStatus(flyer, ENTITY_STATUS_REMOVED);
  MoveFlyer(60.0f, 0.0f, 0.0f);
  Tick(100);  // lives 50 and 150: the owner is found gone, nothing else happens
  EXPECT_EQ(trail->state, TRAIL_DYING);
  EXPECT_EQ(trail->numPoints, 2);
  EXPECT_EQ(trail->entity->pos, box);
  EXPECT_EQ(kelHost_RandomDraws(), draws);

  kelHost_SetFlyerStatus(flyer, 0);  // the owner is never looked at again
  Tick(100);                         // the older sprite goes: the box follows
  EXPECT_EQ(trail->numPoints, 1);
  EXPECT_EQ(trail->entity->pos, (D3DXVECTOR3{40.0f, 0.0f, 0.0f}));
  EXPECT_EQ(kelHost_RandomDraws(), draws);
  EXPECT_EQ(kelHost_EntityCount(), 1);

  Tick(100);  // life -50: the last sprite expires and the trail takes its entity away
  EXPECT_EQ(kelHost_EntityCount(), 0);
  EXPECT_EQ(cls->refCount, 0);
}

TEST_P(OwnerGoneTest, ATrailWhoseOwnerLeavesBeforeAnySpriteGoesInTheNextUpdate) {
  kelHost_SetDestroyMode(GetParam());
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    kelSTrail* trail = Attach();
    ASSERT_NE(trail, nullptr);
    if (how == 0) kelHost_SetFlyerStatus(flyer, ENTITY_STATUS_REMOVED);
    if (how == 1) kelHost_SetFlyerStatus(flyer, ENTITY_STATUS_DYING);
    if (how == 2) kelHost_ReuseFlyer(flyer);  // the record now names another entity
    Tick(10);
    EXPECT_EQ(trail->state, TRAIL_DYING);
    EXPECT_EQ(trail->entity->pos, (D3DXVECTOR3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(kelHost_EntityCount(), 1);
    Tick(10);
    EXPECT_EQ(kelHost_EntityCount(), 0);
    EXPECT_EQ(cls->refCount, 0);
  }
}

TEST_P(OwnerGoneTest, TheWorldMayDestroyARunningTrailAtAnyTime) {
  kelHost_SetDestroyMode(GetParam());
  SetShader("smoke");
  kelSTrail* trail = Attach();
  ASSERT_NE(trail, nullptr);
  Tick(10);
  kelVWorld_DestroyEntity(trail->entity);
  kelHost_WorldUpdate();  // a deferred destroy runs at the end of a pass
  EXPECT_EQ(kelHost_EntityCount(), 0);
  EXPECT_EQ(cls->refCount, 0);
  EXPECT_EQ(kelHost_ShadersLoaded(), 0);
}

INSTANTIATE_TEST_SUITE_P(DestroyModes, OwnerGoneTest, ::testing::Values(KEL_DESTROY_IMMEDIATE, KEL_DESTROY_DEFERRED),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == KEL_DESTROY_IMMEDIATE ? "Immediate" : "Deferred");
                         });

TEST_F(TrailTest, ASecondDestroyOfTheSameRecordDeletesNothing) {
  kelSTrail* trail = Attach();
  ASSERT_NE(trail, nullptr);
  kelVEntityRef* entity = trail->entity;
  EXPECT_EQ(TrailEntityProc(entity, 0, ENTITY_DESTROY), 0);
  EXPECT_EQ(entity->user, nullptr);
  EXPECT_EQ(cls->refCount, 0);
  EXPECT_EQ(TrailEntityProc(entity, 0, ENTITY_DESTROY), 0);
  EXPECT_EQ(TrailEntityProc(entity, 0, ENTITY_UPDATE), 0);  // nothing left to update or draw
  EXPECT_EQ(TrailEntityProc(entity, 0, ENTITY_RENDER), 0);
  EXPECT_EQ(cls->refCount, 0);
}

TEST_F(TrailTest, TheCallbackIgnoresOtherCodesAndRecordsWithoutATrail) {
  kelSTrail* trail = Attach(3.0f, 0.0f, 0.0f);
  ASSERT_NE(trail, nullptr);
  kelHost_CallLogEnable(1);
  for (int code : {0, 3, 8, -1}) EXPECT_EQ(TrailEntityProc(trail->entity, 0, code), 0);
  EXPECT_TRUE(CallLog().empty());
  EXPECT_EQ(trail->state, TRAIL_WAITING);

  kelVEntityRef bare{};
  EXPECT_EQ(TrailEntityProc(&bare, 0, ENTITY_DESTROY), 0);
  EXPECT_EQ(TrailEntityProc(nullptr, 0, ENTITY_DESTROY), 0);
  EXPECT_EQ(cls->refCount, 1);
}

TEST_F(TrailTest, ALongerLifeSetWhileATrailRunsDoesNotResizeItsRing) {
  cls->prestep_time = 0;
  cls->birth_delay = 100;
  cls->sprite_duration = 300;
  cls->ParamChanged(cls->GetParam("birth_delay"));
  kelSTrail* trail = Attach();
  ASSERT_NE(trail, nullptr);
  ASSERT_EQ(trail->capacity, 4);
  Set<int32_t>("sprite_duration", 100000);
  EXPECT_EQ(cls->maxPoints, 1001);
  Tick(100);
  for (int i = 1; i <= 6; ++i) {
    MoveFlyer(20.0f * static_cast<float>(i), 0.0f, 0.0f);
    Tick(100);
  }
  EXPECT_EQ(trail->capacity, 4);
  EXPECT_EQ(trail->numPoints, 4);
  EXPECT_EQ(trail->firstPoint, 2);  // six births into four slots: the two oldest were replaced
  std::vector<float> xs;
  for (const kelSTrailPoint& p : Live(*trail)) xs.push_back(p.pos.x);
  EXPECT_EQ(xs, (std::vector<float>{60.0f, 80.0f, 100.0f, 120.0f}));
}

}  // namespace
