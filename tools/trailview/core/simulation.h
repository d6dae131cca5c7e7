// simulation.h - one preview run: the world, the flyer, the trail, frame by frame.
//
// Each frame: the clock steps by the frame's ticks, the flyer moves (or is marked
// removed), the world updates (the trail ages, emits, fits its box) and the world is
// drawn, as a game does every frame (the trail turns its sprites as it draws them).
// At the moments asked for, the frame's draw list is handed to the caller. The trails
// are seen as an engine sees them: their entity records (the box) and their draws
// (one per live sprite, oldest first).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine_services.h"
#include "flight.h"
#include "kelHost.h"
#include "kelVObjClass.h"

namespace trailview {

struct TrailBox {
  D3DXVECTOR3 pos, extent;  // as the trail's entity holds them
};

struct Snapshot {
  uint64_t ticks = 0;
  const kelHostDraw* draws = nullptr;  // valid during the callback only
  int drawCount = 0;
  std::vector<TrailBox> boxes;
  D3DXVECTOR3 flyer{0, 0, 0};  // the first flyer
  bool flyerRemoved = false;
  int live = 0;  // sprites drawn in this frame
  // The frame's world update and render, the plug-in's own work (the flyers' part is the
  // host's and next to nothing): what the module costs the engine each frame.
  double updateMs = 0, renderMs = 0;
};

// A run of a flight: its frames of flight.step ticks, its seed and its flyers (spaced
// along z) are the flight's; how long it runs and which moments are handed out, the run's.
struct RunSettings {
  Flight flight;
  uint64_t durationTicks = 3000;
  std::vector<uint64_t> snapshotTicks;  // increasing; each is taken at the first frame at or past it
  float flyerSpacing = 40;              // world units between neighbours; the first flies the path itself
  bool progress = false;                // a progress line on stderr

  float Seconds() const { return static_cast<float>(durationTicks) / 1000.0f; }
};

struct RunResult {
  uint64_t ticks = 0;
  int frames = 0;
  int liveEnd = 0;  // sprites drawn in the last frame
  bool trailCreated = false;
  bool trailRemoved = false;  // the trail destroyed its own entity
  uint64_t removedAtTicks = 0;
  std::vector<D3DXVECTOR3> liveEndNewestFirst;  // the last frame's draws, newest first
  bool noShader = false;  // a trail lived while no shader was loaded: it could draw nothing
};

using SnapshotSink = std::function<void(const Snapshot&)>;

// Resets the world, seeds the random numbers, flies the flight and calls sink at each
// snapshot. False and why when the class will not attach a trail.
bool RunFlight(kelFlyEffectClass* cls, const RunSettings& settings, const SnapshotSink& sink, RunResult& result,
               std::string& why);

}  // namespace trailview
