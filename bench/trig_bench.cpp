// trig_bench.cpp - the module's own sines (trig.h) beside the C library's, as
// throughput over independent arguments in [-100, 100] (the angles the effect turns
// by), in two sets: 4,096 arguments, which repeat often enough for the processor to
// learn every branch the functions take on them, and 65,536, which it cannot. Each
// reports ns_per_item; the summary gives ours over the library's for each set.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>

#include "trig.h"

namespace {

template <class T, int N>
struct alignas(4096) PageAligned {
  std::array<T, N> items;
};

template <class T, int N>
const std::array<T, N>& Arguments() {
  static const PageAligned<T, N>* in = [] {
    auto* v = new PageAligned<T, N>{};  // kept for the whole run
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> dist(-100.0, 100.0);
    for (T& x : v->items) x = static_cast<T>(dist(rng));
    return v;
  }();
  return in->items;
}

struct LibrarySin {
  static double Of(double x) { return std::sin(x); }
};
struct OwnSin {
  static double Of(double x) { return kelTrig_Sin(x); }
};
struct LibraryCos {
  static double Of(double x) { return std::cos(x); }
};
struct OwnCos {
  static double Of(double x) { return kelTrig_Cos(x); }
};
struct LibrarySinf {
  static float Of(float x) { return std::sin(x); }
};
struct OwnSinf {
  static float Of(float x) { return kelTrig_Sinf(x); }
};

template <class F, class T, int N>
void BM_TrigThroughput(benchmark::State& state) {
  const auto& in = Arguments<T, N>();
  static auto* result = new PageAligned<T, N>{};
  auto& out = result->items;
  for (auto _ : state) {
    for (int i = 0; i < N; ++i) out[i] = F::Of(in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const double items = static_cast<double>(state.iterations()) * N;
  state.SetItemsProcessed(static_cast<int64_t>(items));
  state.counters["ns_per_item"] =
      benchmark::Counter(items * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// As the fast math's: nine short repetitions, the median kept.
void TrigOptions(benchmark::internal::Benchmark* b) {
  b->MinTime(0.05)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
}

}  // namespace

// Names: BM_Trig/<set>/<function>. The summary looks them up by these names.
#define KEL_TRIG_BENCH(F, T, N, set, label) \
  BENCHMARK_TEMPLATE(BM_TrigThroughput, F, T, N)->Name("BM_Trig/" set "/" label)->Apply(TrigOptions)
#define KEL_TRIG_BENCHES(N, set)                             \
  KEL_TRIG_BENCH(LibrarySin, double, N, set, "std::sin");    \
  KEL_TRIG_BENCH(OwnSin, double, N, set, "kelTrig_Sin");     \
  KEL_TRIG_BENCH(LibraryCos, double, N, set, "std::cos");    \
  KEL_TRIG_BENCH(OwnCos, double, N, set, "kelTrig_Cos");     \
  KEL_TRIG_BENCH(LibrarySinf, float, N, set, "sinf");        \
  KEL_TRIG_BENCH(OwnSinf, float, N, set, "kelTrig_Sinf")
KEL_TRIG_BENCHES(4096, "4096");
KEL_TRIG_BENCHES(65536, "65536");
