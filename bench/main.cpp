// main.cpp - runs the benchmarks, then prints the summary: the medians, the ratios
// and the budget each figure is held to.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "trail_world.h"

namespace {

// ---- Collecting the medians while the console shows the usual report. ----

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) Keep(run);
    ConsoleReporter::ReportRuns(runs);
  }

  // The counter of a run, by function name and arguments; negative when it did not run.
  double Counter(const std::string& function, const std::string& args, const std::string& counter) const {
    const auto run = runs_.find(function + "|" + args);
    if (run == runs_.end()) return -1;
    const auto value = run->second.find(counter);
    return value == run->second.end() ? -1 : value->second;
  }
  // Repetitions behind a run's median; 1 when it ran once.
  int Repetitions(const std::string& function, const std::string& args) const {
    const auto run = repetitions_.find(function + "|" + args);
    return run == repetitions_.end() ? 1 : run->second;
  }

 private:
  // The median where there are repetitions, else the one run.
  void Keep(const Run& run) {
    if (run.error_occurred) return;
    const std::string key = run.run_name.function_name + "|" + run.run_name.args;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type == Run::RT_Aggregate && !median) return;
    if (!median && medians_.count(key) != 0) return;
    if (median) {
      medians_[key] = true;
      repetitions_[key] = static_cast<int>(run.repetitions);
    }
    auto& counters = runs_[key];
    for (const auto& [name, counter] : run.counters) counters[name] = counter.value;
  }

  std::map<std::string, std::map<std::string, double>> runs_;
  std::map<std::string, bool> medians_;
  std::map<std::string, int> repetitions_;
};

// ---- Memory per trail. ----

struct TrailMemory {
  int trailObject = 0;
  int ring = 0;
  int capacity = 0;
  int entityRecord = 0;
  double tracked = 0;  // the leak tracker's live bytes per trail: trail object and ring
  double heap = 0;     // heap in use per trail, block headers and the world's bookkeeping included
  int Total() const { return trailObject + ring + entityRecord; }
};

TrailMemory MeasureTrailMemory() {
  constexpr int kTrails = 1000;
  kelSTrailClass* cls = bench::SharedTrailClass(bench::TrailSetup::Defaults);
  kelHost_WorldReset();
  std::vector<kelVEntityRef*> owners;
  for (int i = 0; i <= kTrails; ++i) owners.push_back(kelHost_CreateFlyer(10.0f * i, 0, 0));
  // The first trail loads the shaders; the figures are for the trails after it.
  cls->CreateFlyEffect(owners[0]);

  const std::size_t tracked0 = kelHost_LiveBytes();
  const std::size_t heap0 = mallinfo2().uordblks;
  for (int i = 1; i <= kTrails; ++i) cls->CreateFlyEffect(owners[i]);
  const std::size_t tracked1 = kelHost_LiveBytes();
  const std::size_t heap1 = mallinfo2().uordblks;

  TrailMemory m;
  const auto* trail = static_cast<const kelSTrail*>(kelHost_Entity(0)->user);
  m.trailObject = sizeof(kelSTrail);
  m.capacity = trail->capacity;
  m.ring = trail->capacity * static_cast<int>(sizeof(kelSTrailPoint));
  m.entityRecord = sizeof(kelVEntityRef);
  m.tracked = static_cast<double>(tracked1 - tracked0) / kTrails;
  m.heap = static_cast<double>(heap1 - heap0) / kTrails;
  kelHost_WorldReset();
  return m;
}

// ---- The summary. ----

const char* Verdict(bool met) { return met ? "met   " : "MISSED"; }

void PrintMath(const SummaryReporter& r, const char* mode, const char* name, double& stdSqrt) {
  const double ns = r.Counter(std::string("BM_Math/") + mode + "/" + name, "", "ns_per_item");
  if (std::string(name) == "std::sqrt") stdSqrt = ns;
  if (ns < 0)
    std::printf("  %10s %7s", "-", "");
  else
    std::printf("  %10.3f %6.2fx", ns, stdSqrt > 0 ? ns / stdSqrt : 0.0);
}

struct MathFigures {
  double sqrtRatio = -1, rsqrtRatio = -1;
};

MathFigures PrintMathTable(const SummaryReporter& r) {
  static const char* const kNames[] = {"std::sqrt",         "1/std::sqrt",          "_mm_rsqrt_ss",
                                       "FastSqrt",          "FastRSqrt",            "length std::sqrt",
                                       "length _mm_rsqrt_ss", "FastVec3Length",     "normalize 1/std::sqrt",
                                       "normalize _mm_rsqrt_ss", "FastVec3Normalize"};
  std::printf("\nFast math, ns per item and the ratio to std::sqrt in the same mode (%d repetitions)\n",
              r.Repetitions("BM_Math/Throughput/std::sqrt", ""));
  std::printf("  %-24s %18s %18s\n", "function", "throughput (4096)", "latency (chain)");
  double stdThroughput = -1, stdLatency = -1;
  for (const char* name : kNames) {
    std::printf("  %-24s", name);
    PrintMath(r, "Throughput", name, stdThroughput);
    PrintMath(r, "Latency", name, stdLatency);
    std::printf("\n");
  }
  MathFigures f;
  const double sqrtNs = r.Counter("BM_Math/Throughput/FastSqrt", "", "ns_per_item");
  const double rsqrtNs = r.Counter("BM_Math/Throughput/FastRSqrt", "", "ns_per_item");
  if (stdThroughput > 0 && sqrtNs > 0) f.sqrtRatio = sqrtNs / stdThroughput;
  if (stdThroughput > 0 && rsqrtNs > 0) f.rsqrtRatio = rsqrtNs / stdThroughput;
  return f;
}

struct FrameFigures {
  double frameMs = -1, sprites = -1, floorRatio = -1;
};

FrameFigures PrintFrameTable(const SummaryReporter& r) {
  std::printf("\nA frame at scale: step %u ticks, every ring full (11 sprites), one dropped and one born per frame"
              " (%d repetitions)\n",
              bench::kFrameTicks, r.Repetitions("BM_Frame", "trails:10000/setup:0"));
  std::printf("  %6s %-13s %8s %9s %9s %9s %9s %9s %9s %7s\n", "trails", "setup", "sprites", "update", "render",
              "frame", "update", "render", "floor", "update/");
  std::printf("  %6s %-13s %8s %9s %9s %9s %9s %9s %9s %7s\n", "", "", "", "ms", "ms", "ms", "ns/spr", "ns/spr",
              "ns/spr", "floor");
  FrameFigures f;
  for (int trails : {1, 100, 1000, 10000}) {
    for (int setup = 0; setup < 2; ++setup) {
      const std::string args = "trails:" + std::to_string(trails) + "/setup:" + std::to_string(setup);
      const double updateMs = r.Counter("BM_Frame", args, "update_ms");
      const double floor = r.Counter("BM_Frame", args, "floor_ns");
      if (updateMs < 0) continue;
      const double renderMs = r.Counter("BM_Frame", args, "render_ms");
      const double updateNs = r.Counter("BM_Frame", args, "update_ns");
      const double ratio = floor > 0 ? updateNs / floor : -1;
      std::printf("  %6d %-13s %8.0f %9.4f %9.4f %9.4f %9.2f %9.2f %9.2f %7.2f\n", trails,
                  bench::SetupName(static_cast<bench::TrailSetup>(setup)), r.Counter("BM_Frame", args, "sprites"),
                  updateMs, renderMs, updateMs + renderMs, updateNs, r.Counter("BM_Frame", args, "render_ns"), floor,
                  ratio);
      if (trails == 10000 && setup == 0) {
        f.frameMs = updateMs + renderMs;
        f.sprites = r.Counter("BM_Frame", args, "sprites");
        f.floorRatio = ratio;
      }
    }
  }
  return f;
}

void PrintSummary(const SummaryReporter& r, const TrailMemory& m) {
  std::printf("\n==== Summary: medians of the repetitions ====\n");
  const MathFigures math = PrintMathTable(r);
  const FrameFigures frame = PrintFrameTable(r);

  std::printf("\nMemory per default trail: trail object %d + ring %d x %d = %d + entity record %d = %d bytes\n",
              m.trailObject, m.capacity, static_cast<int>(sizeof(kelSTrailPoint)), m.ring, m.entityRecord, m.Total());
  std::printf("  tracked blocks per trail %.0f bytes; heap in use per trail, with block headers and the world's\n"
              "  own bookkeeping, %.0f bytes\n",
              m.tracked, m.heap);

  std::printf("\nTargets\n");
  if (frame.frameMs >= 0)
    std::printf("  %s 10,000 trails, %.0f sprites: update + render %.3f ms per frame (at most 1.0)\n",
                Verdict(frame.frameMs <= 1.0), frame.sprites, frame.frameMs);
  if (frame.floorRatio >= 0)
    std::printf("  %s update pass %.2fx the aging floor per sprite at 10,000 trails (at most 2.0)\n",
                Verdict(frame.floorRatio <= 2.0), frame.floorRatio);
  if (math.sqrtRatio >= 0)
    std::printf("  %s FastSqrt throughput %.2fx std::sqrt (at most 0.35)\n", Verdict(math.sqrtRatio <= 0.35),
                math.sqrtRatio);
  if (math.rsqrtRatio >= 0)
    std::printf("  %s FastRSqrt throughput %.2fx std::sqrt (at most 0.35)\n", Verdict(math.rsqrtRatio <= 0.35),
                math.rsqrtRatio);
  std::printf("  %s memory %d bytes per default trail (at most 640)\n", Verdict(m.Total() <= 640), m.Total());
}

// Unless told otherwise, the repetitions of all benchmarks run in a random order,
// so that a burst of other work on a shared machine spreads over many figures
// instead of spoiling all repetitions of one; the medians then compare fairly.
std::vector<char*> WithInterleaving(int argc, char** argv) {
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  bool given = false;
  for (int i = 1; i < argc; ++i) given |= std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  if (!given) args.insert(args.begin() + 1, interleave);
  args.push_back(nullptr);
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = WithInterleaving(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  const TrailMemory memory = MeasureTrailMemory();
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter, memory);
  benchmark::Shutdown();
  return 0;
}
