// cache_state.h - the caches as the kernel describes them, and a scrub that leaves
// them in the same state before each side of a measurement.
//
// A side that runs right after work over its own data finds that data in the caches;
// one that runs after other work finds it gone. The frame benchmark scrubs before each
// side, so the module and its floors all start from caches full of the scrub's lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct CacheLevel {
  int level = 0;
  std::size_t bytes = 0;
  int sharedBy = 1;  // logical processors sharing it
};

// Data and unified caches of cpu0, smallest first; empty where /sys has no such files.
const std::vector<CacheLevel>& Caches();

// The largest cache of one core's own (the L2 on most machines; 1 MiB if unknown) and
// the last level (32 MiB if unknown).
std::size_t PrivateCacheBytes();
std::size_t LastLevelCacheBytes();

class CacheScrub {
 public:
  // Room for the largest scrub asked for: the last-level cache.
  CacheScrub();
  // Reads and writes every line of the first `bytes` of the buffer (at most its
  // size), so that what the caches held before is gone from them.
  void Scrub(std::size_t bytes);
  // The scrub for sides whose data take `bytes` in all: twice that, at least twice
  // the core's own cache and at most the last level, since past it everything is gone.
  static std::size_t For(std::size_t bytes);

 private:
  std::vector<unsigned char> lines_;
  unsigned char turn_ = 0;
};

}  // namespace bench
