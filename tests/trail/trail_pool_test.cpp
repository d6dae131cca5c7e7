// trail_pool_test.cpp - the pooled build's trails (KEL_POOLED_TRAILS): each trail with
// its ring right behind it, slot after slot in slab order, the leak tracker still
// told of every trail and every ring under the lines that asked for them, a slot
// given back taken again zero-filled, and the last trail of a slab freeing it.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "trail_test.h"

namespace {

const unsigned char* Bytes(const void* p) { return static_cast<const unsigned char*>(p); }

// The trails of the world, in creation order.
std::vector<kelSTrail*> Trails() {
  std::vector<kelSTrail*> trails;
  for (int i = 0; kelVEntityRef* entity = kelHost_Entity(i); ++i)
    trails.push_back(static_cast<kelSTrail*>(entity->user));
  return trails;
}

// The file of each line of the leak report, oldest registration first.
std::vector<std::string> ReportedFiles() {
  std::vector<std::string> files;
  std::istringstream report(kelTest::LeakReport());
  for (std::string line; std::getline(report, line);) files.push_back(line.substr(0, line.find(':')));
  return files;
}

// The ring's room starts where the trail object, rounded up to 16 bytes, ends.
constexpr std::ptrdiff_t kRingOffset = (sizeof(kelSTrail) + 15) / 16 * 16;

}  // namespace

TEST_F(TrailTest, PooledTrailsLieWithTheirRingsInSlabOrderAndTheTrackerSeesEach) {
  const int blocks = kelHost_LiveBlocks();
  const uint64_t globalBefore = kelHost_AllocationCount();
  constexpr int kTrails = 5;
  for (int i = 0; i < kTrails; ++i) ASSERT_EQ(cls->CreateFlyEffect(kelHost_CreateFlyer(1.0f * i, 0, 0)), 1);
  EXPECT_EQ(kelHost_AllocationCount() - globalBefore, 1u) << "one slab for all five";

  const std::vector<kelSTrail*> trails = Trails();
  ASSERT_EQ(trails.size(), static_cast<std::size_t>(kTrails));
  const std::ptrdiff_t stride = Bytes(trails[1]) - Bytes(trails[0]);
  EXPECT_GE(stride, kRingOffset + 11 * static_cast<std::ptrdiff_t>(sizeof(kelSTrailPoint)));
  EXPECT_LT(stride, kRingOffset + 11 * static_cast<std::ptrdiff_t>(sizeof(kelSTrailPoint)) + 64);
  for (int i = 0; i < kTrails; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Bytes(trails[i]) - Bytes(trails[0]), i * stride);
    EXPECT_EQ(Bytes(trails[i]->points), Bytes(trails[i]) + kRingOffset);
    EXPECT_EQ(trails[i]->capacity, 11);
    EXPECT_TRUE(
        std::all_of(Bytes(trails[i]->points), Bytes(trails[i]->points + 11), [](unsigned char b) { return b == 0; }));
  }

  // The slab, then each trail and its ring, under the files that asked for them.
  std::vector<std::string> expected = {"code/objects/flySpriteTrail/trail_pool.cpp"};
  for (int i = 0; i < kTrails; ++i) {
    expected.push_back("code/objects/flySpriteTrail/trail_class.cpp");
    expected.push_back("code/objects/flySpriteTrail/trail.cpp");
  }
  const std::vector<std::string> files = ReportedFiles();
  ASSERT_GE(files.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(files.end() - static_cast<std::ptrdiff_t>(expected.size()), files.end()),
            expected);
  EXPECT_EQ(kelHost_LiveBlocks(), blocks + 1 + 2 * kTrails);

  kelHost_WorldReset();
  EXPECT_EQ(kelHost_LiveBlocks(), blocks) << LeakReport();
}

TEST_F(TrailTest, AGivenBackSlotIsTakenAgainZeroFilledAndTheLastTrailFreesTheSlab) {
  const int blocks = kelHost_LiveBlocks();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(cls->CreateFlyEffect(kelHost_CreateFlyer(1.0f * i, 0, 0)), 1);
  kelSTrail* const middle = Trails()[1];
  middle->points[3].life = 77;
  middle->numPoints = 4;
  kelVWorld_DestroyEntity(middle->entity);
  EXPECT_EQ(kelHost_LiveBlocks(), blocks + 1 + 2 * 2) << "the tracker forgot the trail and its ring";

  const uint64_t globalBefore = kelHost_AllocationCount();
  ASSERT_EQ(cls->CreateFlyEffect(kelHost_CreateFlyer(9.0f, 0, 0)), 1);
  EXPECT_EQ(kelHost_AllocationCount(), globalBefore) << "no new slab while one has a slot";
  const kelSTrail* const again = Trails().back();
  EXPECT_EQ(again, middle);
  EXPECT_EQ(again->numPoints, 0);
  EXPECT_EQ(again->points[3].life, 0);
  EXPECT_EQ(again->state, TRAIL_WAITING);

  for (kelSTrail* trail : Trails()) kelVWorld_DestroyEntity(trail->entity);
  EXPECT_EQ(kelHost_LiveBlocks(), blocks) << LeakReport();
}

TEST_F(TrailTest, TrailsOfTwoRingSizesMadeByTurnsKeepEachRingBehindItsTrail) {
  TestTrailClass* const longer = KEL_NEW TestTrailClass();
  ASSERT_NE(longer, nullptr);
  longer->Setup("Longer", "longer.par", "fly_spritetrail", nullptr);
  longer->sprite_duration = 2000;  // 21 sprites a ring
  longer->ParamChanged(longer->GetParam("sprite_duration"));
  for (int i = 0; i < 6; ++i) {
    kelSTrailClass* const c = i % 2 == 0 ? static_cast<kelSTrailClass*>(cls) : longer;
    ASSERT_EQ(c->CreateFlyEffect(kelHost_CreateFlyer(1.0f * i, 0, 0)), 1);
  }
  const std::vector<kelSTrail*> trails = Trails();
  for (std::size_t i = 0; i < trails.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(trails[i]->capacity, i % 2 == 0 ? 11 : 21);
    EXPECT_EQ(Bytes(trails[i]->points), Bytes(trails[i]) + kRingOffset);
  }
  // Each ring size in slabs of its own: trails of one size one slot apart.
  EXPECT_EQ(Bytes(trails[4]) - Bytes(trails[2]), Bytes(trails[2]) - Bytes(trails[0]));
  EXPECT_EQ(Bytes(trails[5]) - Bytes(trails[3]), Bytes(trails[3]) - Bytes(trails[1]));
  EXPECT_GT(Bytes(trails[3]) - Bytes(trails[1]), Bytes(trails[2]) - Bytes(trails[0]));
  kelHost_WorldReset();
  EXPECT_EQ(longer->refCount, 0);
  delete longer;
}
