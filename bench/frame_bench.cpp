// frame_bench.cpp - a frame at game scale, and the floors it is measured against.
//
// BM_Frame/trails:N/setup:S: one frame per iteration through the world's own
// dispatch, with the draw list recording. The host's share of the frame (the clock,
// moving the owners, clearing the draw list) is left out; the update pass and the
// render pass are timed each on its own. After them, in the same frame, three
// floors run, each timed on its own, so that they and the passes share the
// machine's state of the moment and the ratios hold on a busy machine:
//
//   ageing floor    the least an update could do: a plain loop over the very same
//                   rings, oldest first, that takes a step off every life and counts
//                   the expired.
//   in-cache floor  the least update and render could do with every byte close to
//                   the core: the same ageing over contiguous 40-byte records, then
//                   one kelVShader_DrawSprite per sprite with the draw list
//                   recording, over as many sprites as the frame drew, in blocks
//                   of a hundred trails' worth whose records and draws stay in the
//                   core's own cache.
//   streaming floor the least the frame's memory traffic could cost: a plain read
//                   of every byte of the trail data (trail object, ring, entity
//                   record) where the world keeps it, and a plain write of the
//                   frame's draw records where the shader service keeps them.
//
// Counters, per live sprite unless said: update_ns, render_ns, floor_ns (ageing),
// cache_age_ns + cache_draw_ns = cache_ns (in-cache), stream_ns (streaming); and
// update_ms, render_ms and sprites per frame. The benchmark's own time is the two
// passes together.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "trail_world.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::TrailSetup;
using bench::TrailWorld;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// The floors' step is 0, hidden from the compiler, so the lives stay as the trails
// left them while every record is still read, changed and written back.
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

// Answers the expired count; visited counts the sprites walked.
int64_t AgeRings(const std::vector<kelSTrail*>& trails, int32_t ticks, int64_t& visited) {
  int64_t expired = 0;
  for (const kelSTrail* trail : trails) {
    expired += AgeSpan(trail->points, trail->firstPoint, trail->numPoints, trail->capacity, ticks);
    visited += trail->numPoints;
  }
  return expired;
}

// ---- The in-cache floor ----

constexpr int kCacheBlock = 100 * 11;  // 44 KB of records and 53 KB of draws: the core's L2

class InCacheFloor {
 public:
  explicit InCacheFloor(const TrailWorld& world) : shader_(world.Class()->shaders) {
    // Sprites as the trails hold them, so lives, sizes and angles are those of the frame.
    for (const kelSTrail* trail : world.Trails()) {
      for (int32_t i = 0; i < trail->numPoints && block_.size() < kCacheBlock; ++i)
        block_.push_back(trail->points[(trail->firstPoint + i) % trail->capacity]);
      if (block_.size() == kCacheBlock) break;
    }
  }

  // As many sprites as the frame drew, a block at a time; the draw list is cleared
  // after each block, so its records stay in cache too.
  void Run(int64_t sprites, int32_t ticks) {
    for (int64_t left = sprites; left > 0;) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(left, static_cast<int64_t>(block_.size())));
      const Clock::time_point t0 = Clock::now();
      benchmark::DoNotOptimize(AgeSpan(block_.data(), 0, n, n, ticks));
      const Clock::time_point t1 = Clock::now();
      Draw(n);
      const Clock::time_point t2 = Clock::now();
      kelHost_DrawListClear();
      age_ += Seconds(t0, t1);
      draw_ += Seconds(t1, t2);
      sprites_ += n;
      left -= n;
    }
  }

  double AgeNs() const { return sprites_ > 0 ? age_ * 1e9 / static_cast<double>(sprites_) : 0; }
  double DrawNs() const { return sprites_ > 0 ? draw_ * 1e9 / static_cast<double>(sprites_) : 0; }

 private:
  [[gnu::noinline]] void Draw(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      const kelSTrailPoint& p = block_[static_cast<std::size_t>(i)];
      kelVShader_DrawSprite(shader_, &p.pos, p.size, 0xFFFFFFFFu, p.angle, 0, 1.0f);
    }
  }

  void* shader_;
  std::vector<kelSTrailPoint> block_;
  double age_ = 0, draw_ = 0;
  int64_t sprites_ = 0;
};

// ---- The streaming floor ----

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

[[gnu::noinline]] uint64_t ReadTrailData(const std::vector<kelSTrail*>& trails) {
  uint64_t sum = 0;
  for (const kelSTrail* trail : trails) {
    sum += SumWords(trail, sizeof(kelSTrail));
    sum += SumWords(trail->points, static_cast<std::size_t>(trail->capacity) * sizeof(kelSTrailPoint));
    sum += SumWords(trail->entity, sizeof(kelVEntityRef));
  }
  return sum;
}

// Over the records the render pass has just written: the shader service owns the
// block and nothing reads them again before the list is cleared. Plain stores, as
// the service makes them; a pattern that is not one byte repeated keeps the loop
// from becoming a memset, which may stream past the cache for large blocks.
[[gnu::noinline]] void WriteDrawRecords(kelHostDraw* draws, int count, uint32_t seed) {
  kelHostDraw record{};
  record.pos = {1.0f, 2.0f, 3.0f};
  record.size = 4.0f;
  record.color = seed;
  record.angle = 5.0f;
  record.scale = 1.0f;
  record.shaderTime = -1.0f;
  for (int i = 0; i < count; ++i) draws[i] = record;
}

// ---- The frame ----

void BM_Frame(benchmark::State& state) {
  const int trails = static_cast<int>(state.range(0));
  const auto setup = static_cast<TrailSetup>(state.range(1));
  TrailWorld world(trails, setup);
  InCacheFloor inCache(world);
  int32_t noStep = 0;

  double update = 0, render = 0, ageing = 0, stream = 0, sprites = 0;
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
    inCache.Run(drawn, noStep);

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
  state.counters["cache_age_ns"] = inCache.AgeNs();
  state.counters["cache_draw_ns"] = inCache.DrawNs();
  state.counters["cache_ns"] = inCache.AgeNs() + inCache.DrawNs();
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
