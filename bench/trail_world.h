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
#include <vector>

#include "flySpriteTrail.h"
#include "kelHost.h"

namespace bench {

// OverLife: the defaults with a 4-key colour gradient and a 4-key size curve.
enum class TrailSetup { Defaults, NoiseAndOffset, OverLife };
constexpr int kTrailSetups = 3;

const char* SetupName(TrailSetup setup);

constexpr uint32_t kFrameTicks = 100;
constexpr int kWarmupFrames = 24;  // a ring fills in 11 births; twice that settles the draw list too

class TrailWorld {
 public:
  TrailWorld(int trails, TrailSetup setup);
  TrailWorld(const TrailWorld&) = delete;
  TrailWorld& operator=(const TrailWorld&) = delete;
  ~TrailWorld();

  // The part of a frame that is the host's, not the module's: the clock and the owners.
  void StepClockAndOwners();
  // A whole frame: clock, owners, update pass, render pass, draw list cleared.
  void Frame();

  // The trails, in creation order; none of them ends while the owners fly.
  const std::vector<kelSTrail*>& Trails() const { return trails_; }
  const kelSTrailClass* Class() const { return class_; }
  // The flyers the trails follow, in the same order.
  const std::vector<kelVEntityRef*>& Owners() const { return owners_; }

 private:
  kelSTrailClass* class_;
  std::vector<kelVEntityRef*> owners_;
  std::vector<D3DXVECTOR3> centres_;
  std::vector<kelSTrail*> trails_;
  int step_ = 0;
};

// The frames the benchmarks run and the summary reports: the defaults from a few
// hundred sprites to beyond the shared cache, noise and random offset at three sizes,
// colour and size over life at three sizes.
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
