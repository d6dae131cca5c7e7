// frame_bench.cpp - a frame at game scale, and the floors it is measured against.
//
// BM_Frame/trails:N/setup:S: one frame per iteration through the world's own
// dispatch, with the draw list recording. The host's share of the frame (the clock,
// moving the owners, clearing the draw list) is left out; the update pass and the
// render pass are timed each on its own. After them, in the same frame, the three
// floors of floors.h run, each timed on its own, so that they and the passes share
// the machine's state of the moment and the ratios hold on a busy machine.
//
// Counters, per live sprite unless said: update_ns, render_ns, floor_ns (ageing),
// cache_age_ns + cache_draw_ns = cache_ns (in-cache), stream_ns (streaming); and
// update_ms, render_ms and sprites per frame. The benchmark's own time is the two
// passes together.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "floors.h"
#include "trail_world.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::TrailSetup;
using bench::TrailWorld;
using bench::InCacheFloor;
using bench::AgeRings;
using bench::ReadTrailData;
using bench::WriteDrawRecords;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// ---- The frame ----

void BM_Frame(benchmark::State& state) {
  const int trails = static_cast<int>(state.range(0));
  const auto setup = static_cast<TrailSetup>(state.range(1));
  TrailWorld world(trails, setup);
  InCacheFloor inCache(world);
  int32_t noStep = 0;

  double update = 0, render = 0, ageing = 0, stream = 0, cacheAge = 0, cacheDraw = 0, sprites = 0;
  int64_t ageingSprites = 0;
  for (auto _ : state) {
    world.StepClockAndOwners();
    const Clock::time_point t0 = Clock::now();
    kelHost_WorldUpdate();
    const Clock::time_point t1 = Clock::now();
    kelHost_WorldRender();
    const Clock::time_point t2 = Clock::now();
    int drawn = 0;
    auto* const draws = const_cast<kelHostDraw*>(kelHost_DrawList(&drawn));

    benchmark::DoNotOptimize(noStep);
    const Clock::time_point f0 = Clock::now();
    benchmark::DoNotOptimize(AgeRings(world.Trails(), noStep, ageingSprites));
    const Clock::time_point f1 = Clock::now();
    benchmark::DoNotOptimize(ReadTrailData(world.Trails()));
    WriteDrawRecords(draws, drawn, static_cast<uint32_t>(state.iterations()) | 0x01020304u);
    benchmark::ClobberMemory();
    const Clock::time_point f2 = Clock::now();
    kelHost_DrawListClear();
    // As many sprites as the frame drew, a block at a time; the draw list is cleared
    // after each block, so that its records stay in cache too.
    for (int left = drawn; left > 0;) {
      const int32_t n = std::min(left, inCache.BlockSize());
      const Clock::time_point c0 = Clock::now();
      benchmark::DoNotOptimize(inCache.Age(n, noStep));
      const Clock::time_point c1 = Clock::now();
      inCache.Draw(n);
      const Clock::time_point c2 = Clock::now();
      kelHost_DrawListClear();
      cacheAge += Seconds(c0, c1);
      cacheDraw += Seconds(c1, c2);
      left -= n;
    }

    update += Seconds(t0, t1);
    render += Seconds(t1, t2);
    ageing += Seconds(f0, f1);
    stream += Seconds(f1, f2);
    sprites += drawn;
    state.SetIterationTime(Seconds(t0, t2));
  }

  const double frames = static_cast<double>(state.iterations());
  const auto perSprite = [sprites](double seconds) { return sprites > 0 ? seconds * 1e9 / sprites : 0; };
  state.counters["update_ms"] = update * 1e3 / frames;
  state.counters["render_ms"] = render * 1e3 / frames;
  state.counters["update_ns"] = perSprite(update);
  state.counters["render_ns"] = perSprite(render);
  state.counters["floor_ns"] = ageingSprites > 0 ? ageing * 1e9 / static_cast<double>(ageingSprites) : 0;
  state.counters["stream_ns"] = perSprite(stream);
  state.counters["cache_age_ns"] = perSprite(cacheAge);
  state.counters["cache_draw_ns"] = perSprite(cacheDraw);
  state.counters["cache_ns"] = perSprite(cacheAge + cacheDraw);
  state.counters["sprites"] = sprites / frames;
  state.SetLabel(bench::SetupName(setup));
}

// Frames per repetition: about 2.2 million sprites' worth, and never fewer than 3,
// so that a repetition takes about the same time whatever the size.
int FramesFor(int trails) { return std::max(3, 200000 / trails); }

// Registered one size at a time, since each has its own number of frames.
const bool registered = [] {
  for (const auto& [trails, setup] : bench::FrameSizes()) {
    benchmark::RegisterBenchmark("BM_Frame", BM_Frame)
        ->Args({trails, static_cast<int>(setup)})
        ->ArgNames({"trails", "setup"})
        ->Iterations(FramesFor(trails))
        ->UseManualTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
