// floors.cpp - the floors of floors.h.
#include "floors.h"

#include <cstdint>
#include <cstring>

namespace bench {
namespace {

constexpr std::size_t kCacheBlock = 100 * 11;  // 44 KB of records and 53 KB of draws: the core's L2

// Every 8-byte word of the block, summed, so that each is read.
inline uint64_t SumWords(const void* data, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t sum = 0;
  for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    sum += word;
  }
  return sum;
}

}  // namespace

int64_t AgeSpan(kelSTrailPoint* points, int32_t first, int32_t count, int32_t capacity, int32_t ticks) {
  int64_t expired = 0;
  int32_t k = first;
  for (int32_t i = 0; i < count; ++i) {
    kelSTrailPoint& p = points[k];
    p.life -= ticks;
    expired += p.life < 0;
    if (++k == capacity) k = 0;
  }
  return expired;
}

int64_t AgeRings(const std::vector<kelSTrail*>& trails, int32_t ticks, int64_t& visited) {
  int64_t expired = 0;
  for (const kelSTrail* trail : trails) {
    // The ring's first eight lines asked for at once, as the module's update asks.
    const auto ring = reinterpret_cast<std::uintptr_t>(trail->points);
#pragma GCC unroll 8
    for (std::uintptr_t line = 0; line < 8; ++line) __builtin_prefetch(reinterpret_cast<const void*>(ring + line * 64));
    expired += AgeSpan(trail->points, trail->firstPoint, trail->numPoints, trail->capacity, ticks);
    visited += trail->numPoints;
  }
  return expired;
}

InCacheFloor::InCacheFloor(const TrailWorld& world) : shader_(world.Class()->shaders) {
  for (const kelSTrail* trail : world.Trails()) {
    for (int32_t i = 0; i < trail->numPoints && block_.size() < kCacheBlock; ++i)
      block_.push_back(trail->points[(trail->firstPoint + i) % trail->capacity]);
    if (block_.size() == kCacheBlock) break;
  }
}

// Contiguous records: no ring to wrap around. GCC would vectorise the loop by
// assembling each vector of lives through the stack, which stalls on every load and
// takes twice the time of the plain loop; a floor is the plain loop.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
int64_t InCacheFloor::Age(int32_t n, int32_t ticks) {
  int64_t expired = 0;
  kelSTrailPoint* const points = block_.data();
  for (int32_t i = 0; i < n; ++i) {
    points[i].life -= ticks;
    expired += points[i].life < 0;
  }
  return expired;
}

void InCacheFloor::Draw(int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const kelSTrailPoint& p = block_[static_cast<std::size_t>(i)];
    kelVShader_DrawSprite(shader_, &p.pos, p.size, 0xFFFFFFFFu, p.angle, 0, 1.0f);
  }
}

uint64_t ReadTrailData(const std::vector<kelSTrail*>& trails) {
  uint64_t sum = 0;
  for (const kelSTrail* trail : trails) {
    sum += SumWords(trail, sizeof(kelSTrail));
    sum += SumWords(trail->points, static_cast<std::size_t>(trail->capacity) * sizeof(kelSTrailPoint));
    sum += SumWords(trail->entity, sizeof(kelVEntityRef));
  }
  return sum;
}

// Plain stores, as the service makes them; a pattern that is not one byte repeated
// keeps the loop from becoming a memset, which may stream past the cache for large
// blocks.
void WriteDrawRecords(kelHostDraw* draws, int count, uint32_t seed) {
  kelHostDraw record{};
  record.pos = {1.0f, 2.0f, 3.0f};
  record.size = 4.0f;
  record.color = seed;
  record.angle = 5.0f;
  record.scale = 1.0f;
  record.shaderTime = -1.0f;
  for (int i = 0; i < count; ++i) draws[i] = record;
}

}  // namespace bench
