// frame_count.cpp - a world of trails run for a number of frames, for counting
// instructions under callgrind rather than for timing.
//
//   kel_frame_count TRAILS FRAMES [noise]
//
// The world warms up first; the counted frames then go through CountedUpdate and
// CountedRender, which callgrind collects alone (--toggle-collect), so the warm-up,
// the host's part of a frame and the set-up drop out. bench/count_instructions.sh
// runs it and divides by the sprites drawn.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "trail_world.h"

extern "C" {
[[gnu::noinline]] void CountedUpdate() { kelHost_WorldUpdate(); }
[[gnu::noinline]] void CountedRender() { kelHost_WorldRender(); }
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
  long sprites = 0;
  for (long f = 0; f < frames; ++f) {
    world.StepClockAndOwners();
    CountedUpdate();
    CountedRender();
    int drawn = 0;
    kelHost_DrawList(&drawn);
    sprites += drawn;
    kelHost_DrawListClear();
  }
  std::printf("sprites %ld\n", sprites);
  return 0;
}
