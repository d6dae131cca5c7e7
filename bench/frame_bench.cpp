// frame_bench.cpp - a frame at game scale, and the floors it is measured against.
//
// BM_Frame/trails:N/setup:S: one frame per iteration through the world's own
// dispatch, with the draw list recording. The host's share of the frame (the clock,
// moving the owners, clearing the draw list) is left out; the update pass and the
// render pass are timed each on its own. After them, in the same frame, the floors
// run, each timed on its own, so that they and the passes share the machine's state
// of the moment and the ratios hold on a busy machine: the three reference floors of
// floors.h, then the two necessary floors of necessary.h, the module's layout in a
// second world following the same owners, and the compact layout.
//
// Counters, per live sprite unless said: update_ns, render_ns, floor_ns (ageing),
// cache_age_ns + cache_draw_ns = cache_ns (in-cache), stream_ns (streaming),
// layout_update_ns + layout_render_ns = layout_ns (necessary, module's layout),
// compact_update_ns + compact_render_ns = compact_ns (necessary, compact); and
// frame_ms, update_ms, render_ms and sprites per frame, compact_bytes per trail. The
// benchmark's own time is the two passes together.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "floors.h"
#include "necessary.h"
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
  // The necessary floors follow the same owners: the module's layout in a world of its
  // own, the compact one in its blocks; each warms up as the module's trails did.
  kelHost_WorldSelect(1);
  auto moduleLayout = std::make_unique<bench::ModuleLayoutFloor>(*world.Class(), setup, world.Owners());
  kelHost_WorldSelect(0);
  bench::CompactFloor compact(*world.Class(), setup, world.Owners());
  bench::WarmUpFloors(world, compact);

  double update = 0, render = 0, ageing = 0, stream = 0, cacheAge = 0, cacheDraw = 0, sprites = 0;
  double layoutUpdate = 0, layoutRender = 0, compactUpdate = 0, compactRender = 0;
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

    // The necessary work, in the module's layout and in the compact one.
    kelHost_WorldSelect(1);
    const Clock::time_point s0 = Clock::now();
    kelHost_WorldUpdate();
    const Clock::time_point s1 = Clock::now();
    kelHost_WorldRender();
    const Clock::time_point s2 = Clock::now();
    kelHost_WorldSelect(0);
    kelHost_DrawListClear();
    const Clock::time_point n0 = Clock::now();
    compact.Update();
    const Clock::time_point n1 = Clock::now();
    compact.Render();
    const Clock::time_point n2 = Clock::now();
    kelHost_DrawListClear();
    layoutUpdate += Seconds(s0, s1);
    layoutRender += Seconds(s1, s2);
    compactUpdate += Seconds(n0, n1);
    compactRender += Seconds(n1, n2);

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
  state.counters["layout_update_ns"] = perSprite(layoutUpdate);
  state.counters["layout_render_ns"] = perSprite(layoutRender);
  state.counters["layout_ns"] = perSprite(layoutUpdate + layoutRender);
  state.counters["compact_update_ns"] = perSprite(compactUpdate);
  state.counters["compact_render_ns"] = perSprite(compactRender);
  state.counters["compact_ns"] = perSprite(compactUpdate + compactRender);
  state.counters["frame_ms"] = (update + render) * 1e3 / frames;
  state.counters["compact_bytes"] = static_cast<double>(compact.BytesPerTrail());
  kelHost_WorldSelect(1);
  moduleLayout.reset();
  kelHost_WorldSelect(0);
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
