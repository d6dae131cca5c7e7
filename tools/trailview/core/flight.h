// flight.h - where the flying entity is at each moment of a preview.
//
// A preset path, flown at --speed world units per second (y is up), and three
// life-cycle events in seconds of the run: stop (the entity stands still in the air
// from then on), teleport (it jumps ahead along its path by one second of flight
// and flies on from there) and remove (it is marked ENTITY_STATUS_REMOVED and stays
// where it was; the trail then stops emitting and removes itself).
#pragma once

#include <string>
#include <vector>

#include "d3dx.h"

namespace trailview {

enum class PathKind { Line, Arc, Circle, Helix, Zigzag };

bool ParsePathKind(const std::string& text, PathKind& out);
const char* PathKindName(PathKind kind);

constexpr float kTeleportJumpSeconds = 1.0f;

// The flight a preview flies, as the command line's options or the page's JSON give
// it; the simulation, the pictures and the warnings all take it.
struct Flight {
  PathKind path = PathKind::Line;
  float speed = 100;   // world units per second
  float duration = 3;  // seconds asked for: the arc lands at its end, the circle makes one turn
  // With removeAt: the run goes on past duration until the trail has run out (the
  // command line without --duration); duration still shapes the path.
  bool runsOut = false;
  uint32_t step = 16;  // ticks per frame
  uint32_t seed = 1;   // the engine's random numbers
  float stopAt = -1;   // seconds; negative: never
  float teleportAt = -1;
  float removeAt = -1;
  int trails = 1;  // flyers side by side, each with its trail

  // The path's point after flightTime seconds of flight: the run's length never bends
  // it, so trail parameters cannot.
  D3DXVECTOR3 PathAt(float flightTime) const;
  // The run may end at a time its values alone do not tell (runsOut).
  bool EndsWhenTheTrailRunsOut() const { return runsOut && removeAt >= 0; }
};

struct FlyerState {
  D3DXVECTOR3 pos{0, 0, 0};
  bool removed = false;  // from removeAt on
  bool stopped = false;
};

// The entity at run time t seconds, events included.
FlyerState FlyerAt(const Flight& flight, float t);

struct PathSample {
  D3DXVECTOR3 pos;
  bool jump;      // reached by a teleport: no line from the sample before
  float seconds;  // run time of the sample
};

// The flight sampled every sampleSeconds over a run of runSeconds.
std::vector<PathSample> SamplePath(const Flight& flight, float runSeconds, float sampleSeconds);

}  // namespace trailview
