// frame_bench.cpp - a frame at game scale, and the floors it is measured against.
//
// BM_Frame/trails:N/setup:S/placement:P: one frame per iteration through the world's
// own dispatch, with the draw list recording, its trails placed on the heap as
// trail_world.h's Placement P says. The host's share of the frame (the clock, moving
// the owners, clearing the draw list) is left out; the update pass and the render
// pass are timed each on its own. In the same frame the floors run, each timed on its
// own, so that they and the passes share the machine's state of the moment and the
// ratios hold on a busy machine: the two necessary floors of necessary.h (the
// module's layout in a second world following the same owners, its trails made in
// the same placement, by turns with the module's own; and the compact layout), and
// the three reference floors of floors.h right after the module's passes, over the
// module's data.
//
// Three sides, then: the module, the module-layout floor, the compact floor. Before
// each, untimed, the caches are scrubbed (cache_state.h) and the owners moved, so
// each side starts from the same memory state: its own data as far out of the
// caches as the others', the owners' records just written. Their order turns round
// by one place from frame to frame, so that no side always follows the same one.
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
#include <string>
#include <vector>

#include "cache_state.h"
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

// The order turns round by one place each frame, so that over three frames each side
// runs once first, once in the middle and once last, and no side runs twice in a row
// (as the first and the last would if the order were only reversed, finding their
// own data still close from the frame before).
enum class Side { Module, ModuleLayout, Compact };
constexpr int kSides = 3;
constexpr Side kOrders[kSides][kSides] = {{Side::Module, Side::ModuleLayout, Side::Compact},
                                          {Side::ModuleLayout, Side::Compact, Side::Module},
                                          {Side::Compact, Side::Module, Side::ModuleLayout}};

void BM_Frame(benchmark::State& state) {
  const int trails = static_cast<int>(state.range(0));
  const auto setup = static_cast<TrailSetup>(state.range(1));
  const auto placement = static_cast<bench::Placement>(state.range(2));
  // The module-layout floor's trails are made with the module's, in world 1.
  auto moduleLayout = std::make_unique<bench::ModuleLayoutFloor>(*bench::SharedTrailClass(setup), setup, 1);
  moduleLayout->Reserve(static_cast<std::size_t>(trails));
  TrailWorld world(trails, setup, placement, {[&](kelVEntityRef* owner) { moduleLayout->Follow(owner); }});
  InCacheFloor inCache(world);
  int32_t noStep = 0;
  bench::CompactFloor compact(*world.Class(), setup, world.Owners());
  bench::WarmUpFloors(world, compact);

  // The data of a frame, all sides: twice a module trail's (trail, ring, entity and
  // the heap's headers), a compact block, and three sides' draw records.
  const std::size_t capacity = static_cast<std::size_t>(world.Class()->maxPoints);
  const std::size_t moduleTrail = sizeof(kelSTrail) + capacity * sizeof(kelSTrailPoint) + sizeof(kelVEntityRef) + 64;
  const std::size_t frameBytes = static_cast<std::size_t>(trails) *
                                 (2 * moduleTrail + compact.BytesPerTrail() + 3 * capacity * sizeof(kelHostDraw));
  const std::size_t scrubBytes = bench::CacheScrub::For(frameBytes);
  static bench::CacheScrub scrub;

  double update = 0, render = 0, ageing = 0, stream = 0, cacheAge = 0, cacheDraw = 0, sprites = 0;
  double layoutUpdate = 0, layoutRender = 0, compactUpdate = 0, compactRender = 0;
  int64_t ageingSprites = 0;
  int64_t frame = 0;
  const auto runModule = [&] {
    const Clock::time_point t0 = Clock::now();
    kelHost_WorldUpdate();
    const Clock::time_point t1 = Clock::now();
    kelHost_WorldRender();
    const Clock::time_point t2 = Clock::now();
    update += Seconds(t0, t1);
    render += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t2));
    int drawn = 0;
    auto* const draws = const_cast<kelHostDraw*>(kelHost_DrawList(&drawn));
    sprites += drawn;

    // The reference floors, over the module's data just used.
    benchmark::DoNotOptimize(noStep);
    const Clock::time_point f0 = Clock::now();
    benchmark::DoNotOptimize(AgeRings(world.Trails(), noStep, ageingSprites));
    const Clock::time_point f1 = Clock::now();
    benchmark::DoNotOptimize(ReadTrailData(world.Trails()));
    WriteDrawRecords(draws, drawn, static_cast<uint32_t>(frame) | 0x01020304u);
    benchmark::ClobberMemory();
    const Clock::time_point f2 = Clock::now();
    ageing += Seconds(f0, f1);
    stream += Seconds(f1, f2);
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
  };
  const auto runModuleLayout = [&] {
    kelHost_WorldSelect(1);
    const Clock::time_point s0 = Clock::now();
    kelHost_WorldUpdate();
    const Clock::time_point s1 = Clock::now();
    kelHost_WorldRender();
    const Clock::time_point s2 = Clock::now();
    kelHost_WorldSelect(0);
    kelHost_DrawListClear();
    layoutUpdate += Seconds(s0, s1);
    layoutRender += Seconds(s1, s2);
  };
  const auto runCompact = [&] {
    const Clock::time_point n0 = Clock::now();
    compact.Update();
    const Clock::time_point n1 = Clock::now();
    compact.Render();
    const Clock::time_point n2 = Clock::now();
    kelHost_DrawListClear();
    compactUpdate += Seconds(n0, n1);
    compactRender += Seconds(n1, n2);
  };

  for (auto _ : state) {
    world.StepClock();
    for (const Side side : kOrders[frame % kSides]) {
      scrub.Scrub(scrubBytes);
      world.MoveOwners();
      if (side == Side::Module) runModule();
      if (side == Side::ModuleLayout) runModuleLayout();
      if (side == Side::Compact) runCompact();
    }
    ++frame;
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
  state.counters["scrub_bytes"] = static_cast<double>(scrubBytes);
  moduleLayout.reset();  // in world 1, before the world and its owners go
  state.SetLabel(std::string(bench::SetupName(setup)) + ", " + bench::PlacementName(placement));
}

// Frames per repetition: about 2.2 million sprites' worth, never fewer than 3 and
// never more than about 1,000, so that a repetition takes about the same time whatever
// the size and the scrubs of the small sizes do not make the run long; a whole number
// of turns of the order of the sides.
int FramesFor(int trails) { return (std::clamp(200000 / trails, 3, 1000) + kSides - 1) / kSides * kSides; }

// Registered one size at a time, since each has its own number of frames.
const bool registered = [] {
  for (const bench::Placement placement : bench::kPlacements) {
    for (const auto& [trails, setup] : bench::FrameSizes()) {
      benchmark::RegisterBenchmark("BM_Frame", BM_Frame)
          ->Args({trails, static_cast<int>(setup), static_cast<int>(placement)})
          ->ArgNames({"trails", "setup", "placement"})
          ->Iterations(FramesFor(trails))
          ->UseManualTime()
          ->Repetitions(5)
          ->ReportAggregatesOnly(true)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return true;
}();

}  // namespace
