// emission.h - the births of a trail's sprites behind its owner: at most one a tick,
// once the countdown has run out and the owner has moved far enough from the anchor;
// each sprite's size, spin angle and shader phase drawn at random, an optional random
// offset around the flight path and, while noise is on, a drift toward a point on a
// wave about it. Emit is inline because the tick calls it for every trail; the
// offsets it asks for are in emission.cpp. Nothing here is exported.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numbers>

#include "fastmath.h"
#include "trail_internal.h"

namespace trailDetail {

// Random draws run from 0 to 32767; these scale them, as single-precision constants.
constexpr float kInvDraw = static_cast<float>(1.0 / 32767.0);
constexpr float kPercentPerDraw = static_cast<float>(0.01 / 32767.0);
constexpr float kPercent = 0.01f;
constexpr float kTwoPiPerDraw = static_cast<float>(2.0 * std::numbers::pi / 32767.0);

// At most one birth per update: the countdown must have run out and the owner must
// be min_range + distance away from the anchor. The first call only sets the anchor.
// A position that is not finite is no place to be behind: the update emits nothing
// and leaves the anchor and the countdown as they were, so the trail carries on from
// where it was when the owner comes back.
inline void Emit(kelSTrail& trail, const kelSTrailClass& c, const D3DXVECTOR3& position) {
  if (!IsFinite(position)) [[unlikely]]
    return;
  if (trail.state == TRAIL_WAITING) {
    trail.state = TRAIL_RUNNING;
    trail.lastPos = position;
    return;
  }
  // Below zero only the sign matters; the floor keeps a standstill of any length from overflowing.
  trail.emitTimer = static_cast<int32_t>(std::max<int64_t>(
      static_cast<int64_t>(trail.emitTimer) - FrameTicks(), KEL_TRAIL_EMIT_TIMER_FLOOR));
  if (trail.emitTimer > 0) return;
  if (FastVec3Length(position - trail.lastPos) < c.min_range + c.distance) return;

  // A full ring overwrites its oldest sprite.
  kelSTrailPoint& p = trail.points[RingAdvance(trail.firstPoint, trail.numPoints, trail.capacity)];
  if (trail.numPoints < trail.capacity)
    ++trail.numPoints;
  else
    trail.firstPoint = RingAdvance(trail.firstPoint, 1, trail.capacity);
  trail.boundsDirty = 1;

  const D3DXVECTOR3 backward = trail.lastPos - position;
  trail.emitTimer = c.birth_delay;  // what the countdown overran is not carried over
  if (c.distance == 0.0f) {
    trail.lastPos = position;
  } else {
    // The anchor moves toward the owner and stops distance short of it.
    const D3DXVECTOR3 forward = position - trail.lastPos;
    const float length = FastVec3Length(forward);
    trail.lastPos = trail.lastPos + forward * (1.0f / length) * (length - c.distance);
  }

  p.pos = trail.lastPos;
  p.life = c.sprite_duration;
  const float sizeVar = static_cast<float>(c.size_var);
  p.size = c.size * (1.0f + static_cast<float>(kelRandom_Rand()) * 2.0f * sizeVar * kPercentPerDraw -
                     kPercent * sizeVar);
  p.angle = static_cast<float>(kelRandom_Rand()) * kTwoPiPerDraw;
  p.phase = -c.phase_offset + static_cast<float>(kelRandom_Rand()) * 2.0f * c.phase_offset * kInvDraw;
  if (c.random_offset != 0.0f) {  // a value that is not a number counts as set
    const float draw = static_cast<float>(kelRandom_Rand());
    float offsetLength = c.random_offset * draw * kInvDraw;
    // Near the float limit the product overflows before the division brings it back:
    // the same length, taken in the other order, stays within random_offset.
    if (!IsFinite(offsetLength) && IsFinite(c.random_offset)) [[unlikely]]
      offsetLength = c.random_offset * (draw * kInvDraw);
    const float offsetAngle = static_cast<float>(kelRandom_Rand()) * kTwoPiPerDraw;
    OffsetAroundAxis(p.pos, backward, offsetLength, offsetAngle, p.pos);
  }
  if (c.noise == 0) return;
  if (trail.numPoints == 1 || c.sprite_duration == 0) {
    p.vel = {0.0f, 0.0f, 0.0f};  // a lone sprite, or one without a life to spread a drift over
    return;
  }
  D3DXVECTOR3 target;
  NoiseOffset(trail.lastPos, backward, kelTimer_GetTime(0), c.ns_period, c.ns_amplitude, c.ns_angspeed, 0.0f, target);
  p.vel = (target - trail.lastPos) * (1.0f / static_cast<float>(c.sprite_duration));
  // A clock or a wave that is not finite points nowhere: such a sprite does not drift,
  // rather than drift to no place for its whole life.
  if (!IsFinite(p.vel)) [[unlikely]]
    p.vel = {0.0f, 0.0f, 0.0f};
}

}  // namespace trailDetail
