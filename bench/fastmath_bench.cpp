// fastmath_bench.cpp - the table lookups against the library square root and the
// processor's estimate, as throughput over 4096 independent inputs and as latency
// in a chain where each result is the next input.
//
// Every variant runs the same loop shape, so the ratios compare the functions,
// not the loops. Each reports ns_per_item; the summary divides by std::sqrt's.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <array>
#include <cmath>
#include <random>

#include "fastmath.h"

namespace {

constexpr int kItems = 4096;

// Inputs and outputs start on page boundaries: a store to out[i] whose address
// matched a later load from in[] in its low 12 bits would stall that load (4K
// aliasing) and make the figure depend on where the linker put the arrays.
template <class T>
struct alignas(4096) PageAligned {
  std::array<T, kItems> items;
};

const std::array<float, kItems>& Scalars() {
  static const PageAligned<float> in = [] {
    PageAligned<float> v{};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(0.01f, 1000.0f);
    for (float& x : v.items) x = dist(rng);
    return v;
  }();
  return in.items;
}

const std::array<D3DXVECTOR3, kItems>& Vectors() {
  static const PageAligned<D3DXVECTOR3> in = [] {
    PageAligned<D3DXVECTOR3> v{};
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
    for (D3DXVECTOR3& p : v.items) p = {dist(rng), dist(rng), dist(rng) + 0.5f};
    return v;
  }();
  return in.items;
}

// ---- The functions under test, one per variant. ----

inline float SseRSqrt(float v) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(v))); }

struct StdSqrt {
  static float Of(float v) { return std::sqrt(v); }
};
struct StdRSqrt {
  static float Of(float v) { return 1.0f / std::sqrt(v); }
};
struct SseEstimate {
  static float Of(float v) { return SseRSqrt(v); }
};
struct TableSqrt {
  static float Of(float v) { return FastSqrt(v); }
};
struct TableRSqrt {
  static float Of(float v) { return FastRSqrt(v); }
};

struct StdLength {
  static float Of(const D3DXVECTOR3& v) { return std::sqrt(FastVec3LengthSq(v)); }
};
struct SseLength {
  static float Of(const D3DXVECTOR3& v) {
    const float sq = FastVec3LengthSq(v);
    return sq * SseRSqrt(sq);
  }
};
struct TableLength {
  static float Of(const D3DXVECTOR3& v) { return FastVec3Length(v); }
};

struct StdNormalize {
  static void In(D3DXVECTOR3& v) {
    const float k = 1.0f / std::sqrt(FastVec3LengthSq(v));
    v = v * k;
  }
};
struct SseNormalize {
  static void In(D3DXVECTOR3& v) { v = v * SseRSqrt(FastVec3LengthSq(v)); }
};
struct TableNormalize {
  static void In(D3DXVECTOR3& v) { FastVec3Normalize(v); }
};

void ReportPerItem(benchmark::State& state) {
  const double items = static_cast<double>(state.iterations()) * kItems;
  state.SetItemsProcessed(static_cast<int64_t>(items));
  // An inverted rate is seconds per unit: counting in billions gives nanoseconds.
  state.counters["ns_per_item"] =
      benchmark::Counter(items * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- Throughput: independent inputs, results stored. ----

// One float out per input, a scalar or a vector; each F keeps its own output array.
template <class F, class Inputs>
void MapThroughput(benchmark::State& state, const Inputs& in) {
  static PageAligned<float> result;
  auto& out = result.items;
  for (auto _ : state) {
    for (int i = 0; i < kItems; ++i) out[i] = F::Of(in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  ReportPerItem(state);
}

template <class F>
void BM_ScalarThroughput(benchmark::State& state) {
  MapThroughput<F>(state, Scalars());
}

template <class F>
void BM_LengthThroughput(benchmark::State& state) {
  MapThroughput<F>(state, Vectors());
}

template <class F>
void BM_NormalizeThroughput(benchmark::State& state) {
  const auto& in = Vectors();
  static PageAligned<D3DXVECTOR3> result;
  auto& out = result.items;
  for (auto _ : state) {
    for (int i = 0; i < kItems; ++i) {
      D3DXVECTOR3 v = in[i];
      F::In(v);
      out[i] = v;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  ReportPerItem(state);
}

// ---- Latency: each result feeds the next call. ----
// The square roots and reciprocal roots all settle at 1, so the chain stays among
// normal numbers; the seed comes through DoNotOptimize so nothing folds away.

template <class F>
void BM_ScalarLatency(benchmark::State& state) {
  float x = 2.0f;
  benchmark::DoNotOptimize(x);
  for (auto _ : state) {
    for (int i = 0; i < kItems; ++i) x = F::Of(x);
    benchmark::DoNotOptimize(x);
  }
  ReportPerItem(state);
}

// (0.6 x, 0.8 x, 0) has length |x|: the chain carries the length into the next vector.
template <class F>
void BM_LengthLatency(benchmark::State& state) {
  float x = 2.0f;
  benchmark::DoNotOptimize(x);
  for (auto _ : state) {
    for (int i = 0; i < kItems; ++i) x = F::Of(D3DXVECTOR3{0.6f * x, 0.8f * x, 0.0f});
    benchmark::DoNotOptimize(x);
  }
  ReportPerItem(state);
}

// A unit vector normalised again stays (nearly) unit: each normalisation waits for the last.
template <class F>
void BM_NormalizeLatency(benchmark::State& state) {
  D3DXVECTOR3 v{3.0f, 4.0f, 12.0f};
  benchmark::DoNotOptimize(v);
  for (auto _ : state) {
    for (int i = 0; i < kItems; ++i) F::In(v);
    benchmark::DoNotOptimize(v);
  }
  ReportPerItem(state);
}

// Nine short repetitions: on a shared machine a repetition now and then runs at
// half speed beside a busy neighbour, and the median of nine stays clear of them.
void MathOptions(benchmark::internal::Benchmark* b) {
  b->MinTime(0.05)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
}

}  // namespace

// Names: BM_Math/<mode>/<function>. The summary table looks them up by these names.
#define KEL_MATH_BENCH(mode, kind, F, label) \
  BENCHMARK_TEMPLATE(BM_##kind##mode, F)->Name("BM_Math/" #mode "/" label)->Apply(MathOptions)

#define KEL_MATH_BENCHES(mode)                                                   \
  KEL_MATH_BENCH(mode, Scalar, StdSqrt, "std::sqrt");                            \
  KEL_MATH_BENCH(mode, Scalar, StdRSqrt, "1/std::sqrt");                         \
  KEL_MATH_BENCH(mode, Scalar, SseEstimate, "_mm_rsqrt_ss");                     \
  KEL_MATH_BENCH(mode, Scalar, TableSqrt, "FastSqrt");                           \
  KEL_MATH_BENCH(mode, Scalar, TableRSqrt, "FastRSqrt");                         \
  KEL_MATH_BENCH(mode, Length, StdLength, "length std::sqrt");                   \
  KEL_MATH_BENCH(mode, Length, SseLength, "length _mm_rsqrt_ss");                \
  KEL_MATH_BENCH(mode, Length, TableLength, "FastVec3Length");                   \
  KEL_MATH_BENCH(mode, Normalize, StdNormalize, "normalize 1/std::sqrt");        \
  KEL_MATH_BENCH(mode, Normalize, SseNormalize, "normalize _mm_rsqrt_ss");       \
  KEL_MATH_BENCH(mode, Normalize, TableNormalize, "FastVec3Normalize")

KEL_MATH_BENCHES(Throughput);
KEL_MATH_BENCHES(Latency);
