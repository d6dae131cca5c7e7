// flight.cpp - the preset paths and the event timeline.
#include "flight.h"

#include <algorithm>
#include <cmath>

namespace trailview {

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kZigzagPeriod = 1.0f;  // seconds for one up-and-down

struct NamedPath {
  const char* name;
  PathKind kind;
};
constexpr NamedPath kPaths[] = {{"line", PathKind::Line},
                                {"arc", PathKind::Arc},
                                {"circle", PathKind::Circle},
                                {"helix", PathKind::Helix},
                                {"zigzag", PathKind::Zigzag}};

// Seconds of flight behind the entity at run time t: time stands still once it stops,
// and a teleport adds a second of flight at once.
float FlightTime(const Flight& plan, float t) {
  // Removal caps the clock before the other events are looked at, so a teleport set for later
  // never counts: with removeAt 1 and teleportAt 2, t = 3 becomes 1 and no jump is added.
  if (plan.removeAt >= 0) t = std::min(t, plan.removeAt);
  float flown = plan.stopAt >= 0 ? std::min(t, plan.stopAt) : t;
  // The jump is added after the stop has capped the flown time, so a stopped flyer still jumps:
  // stopAt 1 and teleportAt 2 give 1 + 1 = 2 seconds at t = 3.
  if (plan.teleportAt >= 0 && t >= plan.teleportAt) flown += kTeleportJumpSeconds;
  return flown;
}

}  // namespace

bool ParsePathKind(const std::string& text, PathKind& out) {
  for (const NamedPath& p : kPaths)
    if (text == p.name) {
      out = p.kind;
      return true;
    }
  return false;
}

const char* PathKindName(PathKind kind) {
  for (const NamedPath& p : kPaths)
    if (p.kind == kind) return p.name;
  return "?";
}

D3DXVECTOR3 Flight::PathAt(float s) const {
  // The floor on d keeps the divisions below finite when duration is zero or negative.
  const float v = speed, d = std::max(duration, 1e-3f);
  switch (path) {
    case PathKind::Line:
      return {v * s, 0, 0};
    case PathKind::Arc: {
      // Thrown at 45 degrees; gravity brings it back to its start height after shapeSeconds.
      const float g = 2 * v / d;
      // Height is zero again at s = d. With speed 100 and duration 3 it peaks at s = 1.5, at 150 -
      // 75 = 75 units.
      return {v * s, v * s - 0.5f * g * s * s, 0};
    }
    case PathKind::Circle: {
      // Taking r from v / w keeps the speed along the circle at v whatever the duration.
      const float w = kTwoPi / d, r = v / w;
      return {r * std::sin(w * s), 0, r * (1 - std::cos(w * s))};
    }
    case PathKind::Helix: {
      const float w = 2 * kTwoPi / d, r = v / w;
      return {r * std::sin(w * s), 0.3f * v * s, r * (1 - std::cos(w * s))};
    }
    case PathKind::Zigzag: {
      // The arcsine of a sine is a triangle wave, scaled here to -1..1: 1 at s = 0.25, -1 at s =
      // 0.75.
      const float tri = (2 / 3.14159265f) * std::asin(std::sin(kTwoPi * s / kZigzagPeriod));
      return {v * s, 0.25f * v * tri, 0};
    }
  }
  return {0, 0, 0};
}

FlyerState FlyerAt(const Flight& plan, float t) {
  FlyerState state;
  state.pos = plan.PathAt(FlightTime(plan, t));
  state.removed = plan.removeAt >= 0 && t >= plan.removeAt;
  state.stopped = plan.stopAt >= 0 && t >= plan.stopAt;
  return state;
}

std::vector<PathSample> SamplePath(const Flight& plan, float runSeconds, float sampleSeconds) {
  std::vector<PathSample> samples;
  // Rounding up lets the last sample land on the end of the run: 1 s sampled every 0.3 s gives n =
  // 4 and times 0, 0.3, 0.6, 0.9 and 1.
  const int n = std::max(1, static_cast<int>(std::ceil(runSeconds / sampleSeconds)));
  bool teleported = false;
  for (int i = 0; i <= n; ++i) {
    float t = std::min(runSeconds, static_cast<float>(i) * sampleSeconds);
    // Only the first sample at or after the teleport is marked, and the removal test matches
    // FlightTime, where a teleport at the very moment of removal still counts.
    bool jump = plan.teleportAt >= 0 && !teleported && t >= plan.teleportAt &&
                (plan.removeAt < 0 || plan.teleportAt <= plan.removeAt);
    if (jump) teleported = true;
    samples.push_back({FlyerAt(plan, t).pos, jump && i > 0, t});
  }
  return samples;
}

}  // namespace trailview
