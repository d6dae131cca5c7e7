// zero_alloc_test.cpp - once warmed up, a frame of many trails allocates nothing.
//
// Three counters watch the frames: the ordinary heap, through a replacement of
// every form of the global operator new in this executable (the stand-in engine's
// libraries resolve to it too); global memory, through the platform's count of
// GlobalAlloc calls, behind every tracked block; and the leak tracker's live
// blocks and bytes. Warming up first lets the rings fill and the host's draw list
// grow to a frame's worth of sprites; from then on every frame must leave all
// three counters where they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "flySpriteTrail.h"
#include "host_support.h"
#include "kelHelpers.h"
#include "kelHost.h"

// ---- The counted heap ----

namespace {

uint64_t heapAllocations = 0;

void* CountedAlloc(std::size_t bytes) {
  ++heapAllocations;
  return std::malloc(bytes != 0 ? bytes : 1);
}

void* CountedAlignedAlloc(std::size_t bytes, std::align_val_t alignment) {
  ++heapAllocations;
  const std::size_t align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (bytes + align - 1) / align * align;
  return std::aligned_alloc(align, rounded != 0 ? rounded : align);
}

void* OrThrow(void* block) {
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t bytes) { return OrThrow(CountedAlloc(bytes)); }
void* operator new[](std::size_t bytes) { return OrThrow(CountedAlloc(bytes)); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return CountedAlloc(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return CountedAlloc(bytes); }
void* operator new(std::size_t bytes, std::align_val_t a) { return OrThrow(CountedAlignedAlloc(bytes, a)); }
void* operator new[](std::size_t bytes, std::align_val_t a) { return OrThrow(CountedAlignedAlloc(bytes, a)); }
void* operator new(std::size_t bytes, std::align_val_t a, const std::nothrow_t&) noexcept {
  return CountedAlignedAlloc(bytes, a);
}
void* operator new[](std::size_t bytes, std::align_val_t a, const std::nothrow_t&) noexcept {
  return CountedAlignedAlloc(bytes, a);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

// Everything that would move if a frame allocated.
struct Allocations {
  uint64_t heap;
  uint64_t global;
  int liveBlocks;
  std::size_t liveBytes;
  int failed;

  static Allocations Now() {
    return {heapAllocations, kelHost_AllocationCount(), kelHost_LiveBlocks(), kelHost_LiveBytes(),
            kelHost_FailedAllocs()};
  }
};

void ExpectNoneBetween(const Allocations& before, const Allocations& after) {
  EXPECT_EQ(after.heap - before.heap, 0u) << "operator new calls";
  EXPECT_EQ(after.global - before.global, 0u) << "GlobalAlloc calls";
  EXPECT_EQ(after.liveBlocks, before.liveBlocks) << "tracked blocks";
  EXPECT_EQ(after.liveBytes, before.liveBytes) << "tracked bytes";
  EXPECT_EQ(after.failed, before.failed) << "failed allocations";
}

// ---- The world: trails behind owners that fly in circles ----

constexpr int kTrails = 500;
constexpr int kWarmupFrames = 30;
constexpr int kMeasuredFrames = 100;
constexpr int kPathSteps = 40;  // 2 x 100 x sin(pi / 40) = 15.7 units a frame: above min_range

struct FrameSetup {
  const char* name;
  uint32_t frameTicks;
  int32_t noise;
  float randomOffset;
  const char* shader;
  int32_t animatedShader;
  int32_t showTime;
  int32_t hideTime;
  int32_t fadeAlpha;
  // With a frame of 100 ticks every trail is born one sprite a frame and draws 11;
  // 0: the frame step makes these vary.
  int drawsPerTrail;
  int randomDrawsPerTrail;
};

void PrintTo(const FrameSetup& s, std::ostream* os) { *os << s.name; }

class ZeroAllocTest : public ::testing::TestWithParam<FrameSetup> {
 protected:
  void SetUp() override {
    kelTest::QuietEngine(2024);
    kelHost_DrawListRecord(1);
    trailClass = static_cast<kelSTrailClass*>(CreateObjClass());
    ASSERT_NE(trailClass, nullptr);
    trailClass->Setup("Trail", "trail.par", "fly_spritetrail", nullptr);
    trailClass->Create();
  }

  void TearDown() override {
    kelHost_WorldReset();
    delete trailClass;
    kelHost_ConsoleCapture(0);
    EXPECT_EQ(kelHost_LiveBlocks(), 0);
  }

  void Configure(const FrameSetup& s) {
    trailClass->noise = s.noise;
    trailClass->random_offset = s.randomOffset;
    // The first trail's reference loads the shaders.
    kelCopyText(trailClass->shader, KEL_NAME_SIZE, s.shader);
    trailClass->animated_shader = s.animatedShader;
    trailClass->show_time = s.showTime;
    trailClass->hide_time = s.hideTime;
    trailClass->fadealpha = s.fadeAlpha;
    frameTicks = s.frameTicks;
  }

  void Populate() {
    for (int i = 0; i < kTrails; ++i) {
      kelVEntityRef* owner = kelHost_CreateFlyer(0, 0, 0);
      owners.push_back(owner);
      ASSERT_EQ(trailClass->CreateFlyEffect(owner), 1);
    }
  }

  void MoveOwners() {
    ++step;
    for (int i = 0; i < kTrails; ++i) {
      const double a = 2.0 * std::numbers::pi * ((i + step) % kPathSteps) / kPathSteps;
      const float cx = 300.0f * (i % 50), cz = 300.0f * (i / 50);
      kelHost_MoveFlyer(owners[i], cx + static_cast<float>(100.0 * std::cos(a)), 0.0f,
                        cz + static_cast<float>(100.0 * std::sin(a)));
    }
  }

  // One frame; answers the sprites drawn.
  int Frame() {
    kelHost_StepFrame(frameTicks);
    MoveOwners();
    kelHost_WorldUpdate();
    kelHost_WorldRender();
    int drawn = 0;
    kelHost_DrawList(&drawn);
    kelHost_DrawListClear();
    return drawn;
  }

  kelSTrailClass* trailClass = nullptr;
  std::vector<kelVEntityRef*> owners;
  uint32_t frameTicks = 100;
  int step = 0;
};

// The counters themselves must see what they are there to see.
TEST_F(ZeroAllocTest, CountersSeeTheAllocationsOfBuildingTrails) {
  owners.reserve(kTrails);
  const Allocations before = Allocations::Now();
  std::vector<int>* probe = new std::vector<int>(8);
  delete probe;
  Populate();
  const Allocations after = Allocations::Now();
  EXPECT_GE(after.heap - before.heap, 1u);
#if KEL_POOLED_TRAILS
  // Each trail and its ring are registered with the tracker; the global allocations
  // are the slabs they are carved from, far fewer than the trails, and all still live.
  const uint64_t slabs = after.global - before.global;
  EXPECT_GE(slabs, 1u);
  EXPECT_LT(slabs, static_cast<uint64_t>(kTrails) / 10);
  EXPECT_EQ(after.liveBlocks - before.liveBlocks, 2 * kTrails + static_cast<int>(slabs));
#else
  // Each trail is a tracked object and a tracked ring.
  EXPECT_GE(after.global - before.global, 2u * kTrails);
  EXPECT_EQ(after.liveBlocks - before.liveBlocks, 2 * kTrails);
#endif
}

TEST_P(ZeroAllocTest, WarmedUpFramesAllocateNothing) {
  const FrameSetup& s = GetParam();
  Configure(s);
  owners.reserve(kTrails);
  Populate();
  for (int f = 0; f < kWarmupFrames; ++f) Frame();

  const uint64_t drawsBefore = kelHost_RandomDraws();
  const Allocations before = Allocations::Now();
  int64_t drawn = 0;
  for (int f = 0; f < kMeasuredFrames; ++f) drawn += Frame();
  const Allocations after = Allocations::Now();
  const uint64_t randomDraws = kelHost_RandomDraws() - drawsBefore;

  ExpectNoneBetween(before, after);
  // The frames did the full work: sprites drawn and born all along.
  if (s.drawsPerTrail > 0) {
    EXPECT_EQ(drawn, int64_t{s.drawsPerTrail} * kTrails * kMeasuredFrames);
    EXPECT_EQ(randomDraws, uint64_t(s.randomDrawsPerTrail) * kTrails * kMeasuredFrames);
  } else {
    EXPECT_GT(drawn, int64_t{kTrails} * kMeasuredFrames);
    EXPECT_GT(randomDraws, 0u);
  }
}

// Frames in which owners go away and trails run out and remove themselves give
// memory back, and still take none.
TEST_P(ZeroAllocTest, FramesOfDyingTrailsAllocateNothing) {
  Configure(GetParam());
  owners.reserve(kTrails);
  Populate();
  for (int f = 0; f < kWarmupFrames; ++f) Frame();

  const Allocations before = Allocations::Now();
  for (int i = 0; i < kTrails; i += 2) kelHost_SetFlyerStatus(owners[i], ENTITY_STATUS_REMOVED);
  for (int f = 0; f < kMeasuredFrames; ++f) Frame();
  const Allocations after = Allocations::Now();

  EXPECT_EQ(after.heap - before.heap, 0u) << "operator new calls";
  EXPECT_EQ(after.global - before.global, 0u) << "GlobalAlloc calls";
  EXPECT_EQ(kelHost_EntityCount(), kTrails / 2);
  EXPECT_EQ(before.liveBlocks - after.liveBlocks, 2 * (kTrails / 2)) << "each gone trail frees itself and its ring";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Setups, ZeroAllocTest, ::testing::Values(
    //     name              ticks noise offset shader           anim show hide fadealpha draws random
    FrameSetup{"defaults",        100,  0,    0.0f,  "",              0,   0,   -1,  0,        11,   3},
    FrameSetup{"noiseAndOffset",  100,  1,    4.0f,  "",              0,   0,   -1,  0,        11,   5},
    FrameSetup{"sequenceFades",   100,  0,    0.0f,  "'0'7'smoke%d",  1,   100, 200, 1,        11,   3},
    FrameSetup{"sixtyFps",        16,   1,    4.0f,  "",              0,   0,   -1,  0,        0,    0}),
    [](const ::testing::TestParamInfo<FrameSetup>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
