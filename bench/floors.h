// floors.h - the least work a frame of trails could do, run beside the frame in the
// same benchmark (frame_bench.cpp) and counted beside it under callgrind
// (frame_count.cpp):
//
//   ageing floor    the least an update could do: a plain loop over the very same
//                   rings, oldest first, that takes a step off every life and counts
//                   the expired, asking for each ring ahead as the module does.
//   in-cache floor  the least update and render could do with every byte close to
//                   the core: the same ageing over contiguous 40-byte records, then
//                   one kelVShader_DrawSprite per sprite with the draw list
//                   recording, in blocks of a hundred trails' worth whose records
//                   and draws stay in the core's own cache.
//   streaming floor the least the frame's memory traffic could cost: a plain read
//                   of every byte of the trail data (trail object, ring, entity
//                   record) where the world keeps it, and a plain write of the
//                   frame's draw records where the shader service keeps them.
//
// The ageing floors take a step of 0 that the caller hides from the compiler, so the
// lives stay as the trails left them while every record is still read, changed and
// written back.
#pragma once

#include <cstdint>
#include <vector>

#include "trail_world.h"

namespace bench {

// Ages count sprites from slot first of a ring; answers how many expired.
int64_t AgeSpan(kelSTrailPoint* points, int32_t first, int32_t count, int32_t capacity, int32_t ticks);
// Every ring of the world; visited counts the sprites walked.
int64_t AgeRings(const std::vector<kelSTrail*>& trails, int32_t ticks, int64_t& visited);

class InCacheFloor {
 public:
  // The sprites as the world's trails hold them, so lives, sizes and angles are the frame's.
  explicit InCacheFloor(const TrailWorld& world);
  int32_t BlockSize() const { return static_cast<int32_t>(block_.size()); }
  // The first n sprites of the block (n at most BlockSize()).
  int64_t Age(int32_t n, int32_t ticks);
  void Draw(int32_t n);

 private:
  void* shader_;
  std::vector<kelSTrailPoint> block_;
};

// Answers a sum of every word read, for the caller to keep from the optimiser.
uint64_t ReadTrailData(const std::vector<kelSTrail*>& trails);
// Over records the render pass has just written, before the list is cleared.
void WriteDrawRecords(kelHostDraw* draws, int count, uint32_t seed);

}  // namespace bench
