// frame_bench.cpp - a frame at game scale, and the memory-bound floor beside it.
//
// BM_Frame/<trails>/<setup>: one frame per iteration through the world's own
// dispatch, with the draw list recording. The host's share of the frame (the clock,
// moving the owners, clearing the draw list) is left out; the update pass and the
// render pass are timed each on its own and reported as counters:
//   update_ms, render_ms             per frame
//   update_ns, render_ns             per live sprite
//   sprites                          live sprites drawn per frame
// The benchmark's own time is the two passes together.
//
// BM_AgingFloor/<trails>: the least the update pass could cost per sprite: a plain
// loop over the very same rings, oldest first, that takes the frame's ticks off
// every life and counts the expired.
#include <benchmark/benchmark.h>

#include <chrono>

#include "trail_world.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::TrailSetup;
using bench::TrailWorld;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

void BM_Frame(benchmark::State& state) {
  const int trails = static_cast<int>(state.range(0));
  const auto setup = static_cast<TrailSetup>(state.range(1));
  TrailWorld world(trails, setup);

  double update = 0, render = 0, sprites = 0;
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
  state.counters["sprites"] = sprites / frames;
  state.SetLabel(bench::SetupName(setup));
}

void BM_AgingFloor(benchmark::State& state) {
  const int trails = static_cast<int>(state.range(0));
  TrailWorld world(trails, TrailSetup::Defaults);
  const std::vector<bench::RingView> rings = world.Rings();
  int64_t sprites = 0;
  for (const bench::RingView& ring : rings) sprites += ring.count;

  // One tick off and one back on in turn: the lives stay as the trails left them,
  // and the compiler cannot know the step.
  int32_t ticks = 1;
  int64_t expired = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ticks);
    for (const bench::RingView& ring : rings) {
      int32_t k = ring.first;
      for (int32_t i = 0; i < ring.count; ++i) {
        kelSTrailPoint& p = ring.points[k];
        p.life -= ticks;
        expired += p.life < 0;
        if (++k == ring.capacity) k = 0;
      }
    }
    ticks = -ticks;
    benchmark::DoNotOptimize(expired);
  }
  const double items = static_cast<double>(state.iterations()) * static_cast<double>(sprites);
  // An inverted rate is seconds per unit: counting in billions gives nanoseconds.
  state.counters["floor_ns"] =
      benchmark::Counter(items * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["sprites"] = static_cast<double>(sprites);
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

BENCHMARK(BM_AgingFloor)
    ->ArgName("trails")
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->MinTime(0.1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
