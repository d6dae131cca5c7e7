// kelTrailRing.h - how many sprites the sprite trail's ring holds.
//
// A new trail's ring is sized from two of the class's parameters, sprite_duration and
// birth_delay: one sprite per birth delay of a sprite's life, plus the one being
// born. The class sizes its rings with this rule; a host or a tool that reads the two
// parameters, as an engine does, gets the same count from it without reaching into
// the class.
#pragma once

#include <cstdint>

// Limits that keep a parameter typo from asking for unbounded memory.
constexpr int32_t KEL_TRAIL_MAX_POINTS = 65536;  // largest ring a trail gets

// 1 for a life or a delay of 0 or less; a huge ratio is held to KEL_TRAIL_MAX_POINTS.
constexpr int32_t kelTrailRingCapacity(int32_t spriteDuration, int32_t birthDelay) {
  if (spriteDuration <= 0 || birthDelay <= 0) return 1;
  const double ratio = static_cast<double>(spriteDuration) / static_cast<double>(birthDelay);
  if (ratio >= KEL_TRAIL_MAX_POINTS - 1) return KEL_TRAIL_MAX_POINTS;
  return static_cast<int32_t>(ratio) + 1;
}
