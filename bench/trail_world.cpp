// trail_world.cpp - building, flying and tearing down a world of trails.
#include "trail_world.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "kelHelpers.h"

namespace bench {
namespace {

// An owner is back at its starting point after 40 frames.
constexpr int kPathSteps = 40;     // positions around one circle
constexpr float kRadius = 100.0f;  // chord 2 r sin(pi / 40) = 15.7 units: above min_range
constexpr float kSpacing = 300.0f;
constexpr int kRowLength = 100;

// The circle is the same for every owner; owners differ in centre and in where they start on it.
const std::array<D3DXVECTOR3, kPathSteps>& CirclePath() {
  static const std::array<D3DXVECTOR3, kPathSteps> path = [] {
    std::array<D3DXVECTOR3, kPathSteps> p{};
    for (int i = 0; i < kPathSteps; ++i) {
      const double a = 2.0 * std::numbers::pi * i / kPathSteps;
      // Height climbs 0.25 a position, up to 9.75 at position 39, and drops back to 0 when the
      // path wraps.
      p[i] = {static_cast<float>(kRadius * std::cos(a)), 0.25f * i, static_cast<float>(kRadius * std::sin(a))};
    }
    return p;
  }();
  return path;
}

// The integer division picks the row: owner 250 gets column 50 of row 2, so its centre is (15000,
// 0, 600).
D3DXVECTOR3 Centre(int owner) { return {kSpacing * (owner % kRowLength), 0.0f, kSpacing * (owner / kRowLength)}; }

void DiscardConsole(const char*, void*) {}

}  // namespace

// Owner 39 at step 1 wraps to position 0. Both arguments must be non-negative, since a negative
// remainder would index outside the path.
D3DXVECTOR3 OwnerPosition(int owner, int step) { return Centre(owner) + CirclePath()[(owner + step) % kPathSteps]; }

const char* SetupName(TrailSetup setup) {
  switch (setup) {
    case TrailSetup::Defaults:
      return "defaults";
    case TrailSetup::NoiseAndOffset:
      return "noise+offset";
    case TrailSetup::OverLife:
      return "over-life";
  }
  return "?";
}

// The over-life setup's keys: four colours and four sizes, as an exhaust has them.
constexpr const char* kBenchGradient = "0 FFFFFFFF,.15 C0E0FFFF,.5 3060FFC0,1 1030FF00";
constexpr const char* kBenchCurve = "0 .6,.3 1,.7 1.4,1 2.5";

const char* PlacementName(Placement placement) {
  switch (placement) {
    case Placement::OwnersFirst:
      return "owners first";
    case Placement::ByTurns:
      return "by turns";
    case Placement::AgedHeap:
      return "aged heap";
  }
  return "?";
}

namespace {

// splitmix64: a generator whose every draw is written down here, so the aged heap is
// the same on every machine and library (std::uniform_int_distribution is not).
struct SeededDraws {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
};

#if KEL_POOLED_TRAILS
constexpr bool kFloorsShareThePool = true;  // the module-layout floor's trails come from the module's slabs
#else
constexpr bool kFloorsShareThePool = false;
#endif

constexpr std::size_t kAgedSmallest = 32, kAgedLargest = 1056;

}  // namespace

AgedHeap::AgedHeap(int trails, uint64_t seed) {
  SeededDraws draws{seed};
  std::vector<void*> blocks(4 * static_cast<std::size_t>(trails));
  for (void*& block : blocks) block = std::malloc(kAgedSmallest + draws.Below(kAgedLargest - kAgedSmallest + 1));
  // Fisher-Yates: the first half of the shuffled order is freed, in that order.
  for (std::size_t i = blocks.size(); i > 1; --i) std::swap(blocks[i - 1], blocks[draws.Below(i)]);
  const std::size_t half = blocks.size() / 2;
  for (std::size_t i = 0; i < half; ++i) std::free(blocks[i]);
  kept_.assign(blocks.begin() + static_cast<std::ptrdiff_t>(half), blocks.end());
}

AgedHeap::~AgedHeap() {
  for (void* block : kept_) std::free(block);
}

const std::vector<FrameSize>& FrameSizes() {
  static const std::vector<FrameSize> sizes = {
      {100, TrailSetup::Defaults},       {1000, TrailSetup::Defaults},       {3000, TrailSetup::Defaults},
      {10000, TrailSetup::Defaults},     {30000, TrailSetup::Defaults},      {100000, TrailSetup::Defaults},
      {100, TrailSetup::NoiseAndOffset}, {1000, TrailSetup::NoiseAndOffset}, {10000, TrailSetup::NoiseAndOffset},
      {100, TrailSetup::OverLife},       {1000, TrailSetup::OverLife},       {10000, TrailSetup::OverLife},
  };
  return sizes;
}

kelSTrailClass* SharedTrailClass(TrailSetup setup) {
  static kelSTrailClass* classes[kTrailSetups] = {};
  kelSTrailClass*& cls = classes[static_cast<int>(setup)];
  if (cls == nullptr) {
    kelHost_ConsoleSetSink(DiscardConsole, nullptr);
    cls = static_cast<kelSTrailClass*>(CreateObjClass());
    const char* const names[kTrailSetups] = {"trail", "noisytrail", "lifetrail"};
    cls->Setup(names[static_cast<int>(setup)], "", "", nullptr);
    if (setup == TrailSetup::NoiseAndOffset) {
      cls->noise = 1;
      cls->random_offset = 4.0f;
    }
    if (setup == TrailSetup::OverLife) {
      kelCopyText(cls->color_over_life, KEL_OVER_LIFE_TEXT_SIZE, kBenchGradient);
      kelCopyText(cls->size_over_life, KEL_OVER_LIFE_TEXT_SIZE, kBenchCurve);
      cls->ParamChanged(nullptr);
    }
  }
  return cls;
}

TrailWorld::TrailWorld(int trails, TrailSetup setup, Placement placement, const std::vector<TrailMaker>& alsoFollow)
    : class_(SharedTrailClass(setup)) {
  kelHost_ConsoleSetSink(DiscardConsole, nullptr);
  kelHost_WorldReset();
  kelHost_SeedRandom(12345);
  kelHost_DrawListRecord(1);
  owners_.reserve(trails);
  centres_.reserve(trails);
  if (placement == Placement::AgedHeap) agedHeap_ = std::make_unique<AgedHeap>(trails, kAgedHeapSeed);
  const auto makeOwner = [this](int i) {
    const D3DXVECTOR3 start = OwnerPosition(i, 0);
    owners_.push_back(kelHost_CreateFlyer(start.x, start.y, start.z));
    centres_.push_back(Centre(i));
    return owners_.back();
  };
  if (placement == Placement::OwnersFirst) {
    for (int i = 0; i < trails; ++i) makeOwner(i);
    for (kelVEntityRef* owner : owners_) class_->CreateFlyEffect(owner);
    for (const TrailMaker& make : alsoFollow)
      for (kelVEntityRef* owner : owners_) make(owner);
  } else if (kFloorsShareThePool) {
    // The pool would put a floor's trail in the slot beside each of the module's, a
    // foreign trail in every other slot that no game has: the floors' trails take
    // slabs of their own, after the module's, while the owners and the module's
    // trails are made by turns on the placement's heap.
    for (int i = 0; i < trails; ++i) class_->CreateFlyEffect(makeOwner(i));
    for (const TrailMaker& make : alsoFollow)
      for (kelVEntityRef* owner : owners_) make(owner);
  } else {
    // Who takes the first hole turns round from owner to owner, so that neither the
    // module nor a floor always gets the better of the heap's free blocks.
    for (int i = 0; i < trails; ++i) {
      kelVEntityRef* const owner = makeOwner(i);
      if (i % 2 == 0) class_->CreateFlyEffect(owner);
      for (const TrailMaker& make : alsoFollow) make(owner);
      if (i % 2 != 0) class_->CreateFlyEffect(owner);
    }
  }
  trails_.reserve(trails);
  for (int i = 0; kelVEntityRef* entity = kelHost_Entity(i); ++i) trails_.push_back(static_cast<kelSTrail*>(entity->user));
  for (int f = 0; f < kWarmupFrames; ++f) Frame();
}

TrailWorld::~TrailWorld() {
  // Reset comes before the sink is restored, so anything printed during teardown is still
  // discarded.
  kelHost_WorldReset();
  kelHost_ConsoleSetSink(nullptr, nullptr);
}

void TrailWorld::StepClockAndOwners() {
  StepClock();
  MoveOwners();
}

void TrailWorld::StepClock() {
  kelHost_StepFrame(kFrameTicks);
  ++step_;
}

void TrailWorld::MoveOwners() {
  const auto& path = CirclePath();
  for (std::size_t i = 0; i < owners_.size(); ++i) {
    const D3DXVECTOR3 p = centres_[i] + path[(i + step_) % kPathSteps];
    kelHost_MoveFlyer(owners_[i], p.x, p.y, p.z);
  }
}

void TrailWorld::Frame() {
  StepClockAndOwners();
  kelHost_WorldUpdate();
  kelHost_WorldRender();
  kelHost_DrawListClear();
}

}  // namespace bench
