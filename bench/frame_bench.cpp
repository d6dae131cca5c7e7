// frame_bench.cpp - a frame at game scale, and the memory-bound floor beside it.
//
// BM_Frame/<trails>/<setup>: one frame per iteration through the world's own
// dispatch, with the draw list recording. The host's share of the frame (the clock,
// moving the owners, clearing the draw list) is left out; the update pass and the
// render pass are timed each on its own and reported as counters:
//   update_ms, render_ms             per frame
//   update_ns, render_ns             per live sprite
//   sprites                          live sprites drawn per frame
//   floor_ns                         the aging floor per sprite, in the same frames
// The benchmark's own time is the two passes together.
//
// The aging floor is the least the update pass could cost per sprite: a plain loop
// over the very same rings, oldest first, that takes a step off every life and
// counts the expired. It runs after the render pass of the same frames, timed on
// its own, so that it and the update pass share the machine's state of the moment
// and their ratio holds on a busy machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "trail_world.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::TrailSetup;
using bench::TrailWorld;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// The floor's step is 0, hidden from the compiler, so the lives stay as the trails
// left them while every record is still read, changed and written back. Answers
// the expired count; visited counts the sprites walked.
int64_t AgeRings(const std::vector<kelSTrail*>& trails, int32_t ticks, int64_t& visited) {
  int64_t expired = 0;
  for (const kelSTrail* trail : trails) {
    kelSTrailPoint* const points = trail->points;
    const int32_t count = trail->numPoints, capacity = trail->capacity;
    int32_t k = trail->firstPoint;
    for (int32_t i = 0; i < count; ++i) {
      kelSTrailPoint& p = points[k];
      p.life -= ticks;
      expired += p.life < 0;
      if (++k == capacity) k = 0;
    }
    visited += count;
  }
  return expired;
}

void BM_Frame(benchmark::State& state) {
  const int trails = static_cast<int>(state.range(0));
  const auto setup = static_cast<TrailSetup>(state.range(1));
  TrailWorld world(trails, setup);
  int32_t noStep = 0;
  // With few trails one floor pass takes a few nanoseconds, too short to read the
  // clock around: every n-th frame runs n passes in a row instead, which keeps one
  // pass a frame on average.
  const int floorPasses = std::max(1, 1000 / trails);

  double update = 0, render = 0, floor = 0, sprites = 0;
  int64_t floorSprites = 0, frame = 0;
  for (auto _ : state) {
    world.StepClockAndOwners();
    const Clock::time_point t0 = Clock::now();
    kelHost_WorldUpdate();
    const Clock::time_point t1 = Clock::now();
    kelHost_WorldRender();
    const Clock::time_point t2 = Clock::now();
    int drawn = 0;
    kelHost_DrawList(&drawn);
    kelHost_DrawListClear();

    if (frame++ % floorPasses == 0) {
      benchmark::DoNotOptimize(noStep);
      const Clock::time_point f0 = Clock::now();
      int64_t expired = 0;
      for (int pass = 0; pass < floorPasses; ++pass) expired += AgeRings(world.Trails(), noStep, floorSprites);
      const Clock::time_point f1 = Clock::now();
      benchmark::DoNotOptimize(expired);
      floor += Seconds(f0, f1);
    }

    update += Seconds(t0, t1);
    render += Seconds(t1, t2);
    sprites += drawn;
    state.SetIterationTime(Seconds(t0, t2));
  }

  const double frames = static_cast<double>(state.iterations());
  state.counters["update_ms"] = update * 1e3 / frames;
  state.counters["render_ms"] = render * 1e3 / frames;
  state.counters["update_ns"] = sprites > 0 ? update * 1e9 / sprites : 0;
  state.counters["render_ns"] = sprites > 0 ? render * 1e9 / sprites : 0;
  state.counters["floor_ns"] = floorSprites > 0 ? floor * 1e9 / static_cast<double>(floorSprites) : 0;
  state.counters["sprites"] = sprites / frames;
  state.SetLabel(bench::SetupName(setup));
}

void FrameArgs(benchmark::internal::Benchmark* b) {
  for (int trails : {1, 100, 1000, 10000})
    for (TrailSetup setup : {TrailSetup::Defaults, TrailSetup::NoiseAndOffset})
      b->Args({trails, static_cast<int>(setup)});
  b->ArgNames({"trails", "setup"});
}

}  // namespace

BENCHMARK(BM_Frame)
    ->Apply(FrameArgs)
    ->UseManualTime()
    ->MinTime(0.1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
