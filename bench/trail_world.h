// trail_world.h - a stand-in world full of trails following owners that fly in circles.
//
// Every owner is a host flyer moving 15.7 units a frame around its own circle, so
// each trail passes its spacing test on every frame. With the frame step of 100
// ticks and the default timings (life 1000, birth delay 100, ring of 11) every
// trail, once warmed up, ages its sprites, drops its oldest, emits a new one and
// recomputes its box in every frame, and holds 11 live sprites when drawn: the
// ring is full and turns over each frame, the heaviest steady state the defaults
// allow.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "flySpriteTrail.h"
#include "kelHost.h"

namespace bench {

// OverLife: the defaults with a 4-key colour gradient and a 4-key size curve.
enum class TrailSetup { Defaults, NoiseAndOffset, OverLife };
constexpr int kTrailSetups = 3;

const char* SetupName(TrailSetup setup);

// Where the trails' blocks lie on the heap, which decides the frame's memory traffic
// more than its code does:
//   OwnersFirst  every owner made before any trail, on a fresh heap: the trails'
//                blocks lie one after the other, the most favourable case;
//   ByTurns      owner and trail made by turns, as a game spawns them: the host's
//                chunks of owner records lie among the trails' blocks;
//   AgedHeap     a heap aged as a game's is after an hour (AgeHeap below), then owner
//                and trail by turns: the trails' blocks land in the holes it left.
enum class Placement { OwnersFirst, ByTurns, AgedHeap };
constexpr Placement kPlacements[] = {Placement::OwnersFirst, Placement::ByTurns, Placement::AgedHeap};

const char* PlacementName(Placement placement);

// The aged heap's recipe, seeded so that every run ages it alike: 4 x trails blocks
// from malloc, each of 32 to 1,056 bytes (a draw of the seeded generator), then half
// of them, chosen by a seeded shuffle, freed in that random order. The other half
// stays allocated, as a game's other objects do, until the heap is dropped.
class AgedHeap {
 public:
  AgedHeap(int trails, uint64_t seed);
  AgedHeap(const AgedHeap&) = delete;
  AgedHeap& operator=(const AgedHeap&) = delete;
  ~AgedHeap();

 private:
  std::vector<void*> kept_;
};
constexpr uint64_t kAgedHeapSeed = 20270104;

constexpr uint32_t kFrameTicks = 100;
constexpr int kWarmupFrames = 24;  // a ring fills in 11 births; twice that settles the draw list too

// Makes one more trail for an owner, for a floor that follows the same owners in the
// same placement as the module's trails.
using TrailMaker = std::function<void(kelVEntityRef* owner)>;

class TrailWorld {
 public:
  // The owners and the module's trails in the given placement; each maker's trail for
  // an owner is made right after the module's (all of them after the module's when
  // the owners come first), so the floors' blocks lie as the module's do.
  TrailWorld(int trails, TrailSetup setup, Placement placement = Placement::OwnersFirst,
             const std::vector<TrailMaker>& alsoFollow = {});
  TrailWorld(const TrailWorld&) = delete;
  TrailWorld& operator=(const TrailWorld&) = delete;
  ~TrailWorld();

  // The part of a frame that is the host's, not the module's: the clock and the owners.
  void StepClockAndOwners();
  // The same in two steps: the clock once a frame, the owners before each side that
  // reads them (moved to the same places again, so every side finds them alike).
  void StepClock();
  void MoveOwners();
  // A whole frame: clock, owners, update pass, render pass, draw list cleared.
  void Frame();

  // The trails, in creation order; none of them ends while the owners fly.
  const std::vector<kelSTrail*>& Trails() const { return trails_; }
  const kelSTrailClass* Class() const { return class_; }
  // The flyers the trails follow, in the same order.
  const std::vector<kelVEntityRef*>& Owners() const { return owners_; }

 private:
  std::unique_ptr<AgedHeap> agedHeap_;  // before the owners and trails, dropped after them
  kelSTrailClass* class_;
  std::vector<kelVEntityRef*> owners_;
  std::vector<D3DXVECTOR3> centres_;
  std::vector<kelSTrail*> trails_;
  int step_ = 0;
};

// The frames the benchmarks run and the summary reports, in each placement: the
// defaults from a few hundred sprites to beyond the shared cache, noise and random
// offset at three sizes, colour and size over life at three sizes.
struct FrameSize {
  int trails;
  TrailSetup setup;
};
const std::vector<FrameSize>& FrameSizes();

// Where owner i of a world is after the given number of frames: on a circle of its
// own, the circles' centres 300 units apart in rows of 100, each owner starting at
// its own point of the circle.
D3DXVECTOR3 OwnerPosition(int owner, int step);

// The effect class shared by every world of one setup; made once, kept for the run.
kelSTrailClass* SharedTrailClass(TrailSetup setup);

}  // namespace bench
