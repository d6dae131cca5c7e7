// frame_count.cpp - a world of trails run for a number of frames, for counting
// instructions under callgrind rather than for timing.
//
//   kel_frame_count TRAILS FRAMES [noise]
//
// The world warms up first, and the necessary floors of necessary.h with it (the
// module's layout in a second world following the same owners, the compact one in
// its blocks); the counted frames then go through CountedUpdate and CountedRender,
// and after each the floors of floors.h and necessary.h run through Counted* of
// their own, which callgrind collects alone (--toggle-collect), so the warm-up, the
// host's part of a frame and the set-up drop out. bench/count_instructions.sh runs it and
// divides by the sprites drawn.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "floors.h"
#include "necessary.h"
#include "trail_world.h"

// The step of the ageing floors, which the compiler must not see is 0.
volatile int32_t noStep = 0;

extern "C" {
[[gnu::noinline]] void CountedUpdate() { kelHost_WorldUpdate(); }
[[gnu::noinline]] void CountedRender() { kelHost_WorldRender(); }
[[gnu::noinline]] int64_t CountedAgeingFloor(const std::vector<kelSTrail*>& trails, int64_t& visited) {
  return bench::AgeRings(trails, noStep, visited);
}
[[gnu::noinline]] int64_t CountedInCacheAge(bench::InCacheFloor& floor, int32_t n) { return floor.Age(n, noStep); }
[[gnu::noinline]] void CountedInCacheDraw(bench::InCacheFloor& floor, int32_t n) { floor.Draw(n); }
[[gnu::noinline]] uint64_t CountedStreamRead(const std::vector<kelSTrail*>& trails) {
  return bench::ReadTrailData(trails);
}
[[gnu::noinline]] void CountedModuleLayoutUpdate() {
  kelHost_WorldSelect(1);
  kelHost_WorldUpdate();
  kelHost_WorldSelect(0);
}
[[gnu::noinline]] void CountedModuleLayoutRender() {
  kelHost_WorldSelect(1);
  kelHost_WorldRender();
  kelHost_WorldSelect(0);
}
[[gnu::noinline]] void CountedCompactUpdate(bench::CompactFloor& floor) { floor.Update(); }
[[gnu::noinline]] void CountedCompactRender(bench::CompactFloor& floor) { floor.Render(); }
[[gnu::noinline]] void CountedStreamWrite(kelHostDraw* draws, int count) {
  bench::WriteDrawRecords(draws, count, 0x01020304u);
}
}

namespace {

bool ReadCount(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value > 0 && value <= 1000000;
}

}  // namespace

int main(int argc, char** argv) {
  long trails = 0, frames = 0;
  const bool noise = argc == 4 && std::strcmp(argv[3], "noise") == 0;
  if ((argc != 3 && !noise) || !ReadCount(argv[1], trails) || !ReadCount(argv[2], frames)) {
    std::fprintf(stderr, "usage: kel_frame_count TRAILS FRAMES [noise]  (counts from 1 to 1000000)\n");
    return 2;
  }
  bench::TrailWorld world(static_cast<int>(trails),
                          noise ? bench::TrailSetup::NoiseAndOffset : bench::TrailSetup::Defaults);
  bench::InCacheFloor inCache(world);
  const bench::TrailSetup setup = noise ? bench::TrailSetup::NoiseAndOffset : bench::TrailSetup::Defaults;
  kelHost_WorldSelect(1);
  auto* moduleLayout = new bench::ModuleLayoutFloor(*world.Class(), setup, world.Owners());
  kelHost_WorldSelect(0);
  bench::CompactFloor compact(*world.Class(), setup, world.Owners());
  bench::WarmUpFloors(world, compact);
  long sprites = 0;
  int64_t visited = 0, expired = 0;
  uint64_t sum = 0;
  for (long f = 0; f < frames; ++f) {
    world.StepClockAndOwners();
    CountedUpdate();
    CountedRender();
    int drawn = 0;
    auto* const draws = const_cast<kelHostDraw*>(kelHost_DrawList(&drawn));
    sprites += drawn;
    expired += CountedAgeingFloor(world.Trails(), visited);
    sum += CountedStreamRead(world.Trails());
    CountedStreamWrite(draws, drawn);
    kelHost_DrawListClear();
    CountedModuleLayoutUpdate();
    CountedModuleLayoutRender();
    kelHost_DrawListClear();
    CountedCompactUpdate(compact);
    CountedCompactRender(compact);
    kelHost_DrawListClear();
    for (int left = drawn; left > 0;) {
      const int32_t n = std::min(left, inCache.BlockSize());
      expired += CountedInCacheAge(inCache, n);
      CountedInCacheDraw(inCache, n);
      kelHost_DrawListClear();
      left -= n;
    }
  }
  kelHost_WorldSelect(1);
  delete moduleLayout;
  kelHost_WorldSelect(0);
  std::printf("sprites %ld\n", sprites);
  std::printf("floors %lld %llu\n", static_cast<long long>(expired + visited), static_cast<unsigned long long>(sum));
  return 0;
}
