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

struct FlightPlan {
  PathKind kind = PathKind::Line;
  float speed = 100;   // world units per second
  float duration = 3;  // seconds of the run, which the path is sampled over
  float shapeSeconds = 3;  // the flight asked for: the arc lands at its end, the circle makes one turn;
                           // never the run's length, so trail parameters cannot bend the path
  float stopAt = -1;   // seconds; negative: never
  float teleportAt = -1;
  float removeAt = -1;

  // The path's point after flightTime seconds of flight.
  D3DXVECTOR3 PathAt(float flightTime) const;
};

struct FlyerState {
  D3DXVECTOR3 pos{0, 0, 0};
  bool removed = false;  // from removeAt on
  bool stopped = false;
};

// The entity at run time t seconds, events included.
FlyerState FlyerAt(const FlightPlan& plan, float t);

struct PathSample {
  D3DXVECTOR3 pos;
  bool jump;      // reached by a teleport: no line from the sample before
  float seconds;  // run time of the sample
};

// The flight sampled every sampleSeconds from 0 to the plan's duration.
std::vector<PathSample> SamplePath(const FlightPlan& plan, float sampleSeconds);

}  // namespace trailview
