// main.cpp - runs the benchmarks, then prints the summary: the medians, the ratios
// and the budget each figure is held to.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_args.h"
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

constexpr double kFrameBudgetMs = 16.6;  // a frame at 60 frames per second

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

// Ours over the C library's, per argument set and pair: sin, cos, sinf.
constexpr const char* kTrigSets[2] = {"4096", "65536"};
struct TrigFigures {
  double ratio[2][3] = {{-1, -1, -1}, {-1, -1, -1}};
};
constexpr const char* kTrigPairs[3][2] = {
    {"std::sin", "kelTrig_Sin"}, {"std::cos", "kelTrig_Cos"}, {"sinf", "kelTrig_Sinf"}};

TrigFigures PrintTrigTable(const SummaryReporter& r) {
  TrigFigures f;
  for (int set = 0; set < 2; ++set) {
    const std::string prefix = std::string("BM_Trig/") + kTrigSets[set] + "/";
    std::printf("\nSines, ns per item over %s arguments in [-100, 100], the C library's and ours (%d repetitions)\n",
                kTrigSets[set], r.Repetitions(prefix + "std::sin", ""));
    std::printf("  %-10s %12s %14s %12s\n", "function", "C library", "ours", "ours / C");
    for (int i = 0; i < 3; ++i) {
      const double library = r.Counter(prefix + kTrigPairs[i][0], "", "ns_per_item");
      const double own = r.Counter(prefix + kTrigPairs[i][1], "", "ns_per_item");
      if (library > 0 && own > 0) f.ratio[set][i] = own / library;
      std::printf("  %-10s %12.3f %14.3f %11.2fx\n", kTrigPairs[i][0], library, own, f.ratio[set][i]);
    }
  }
  return f;
}

// ---- The caches, as the kernel describes them. ----

struct CacheLevel {
  int level = 0;
  std::size_t bytes = 0;
  int sharedBy = 1;  // logical processors sharing it
};

// Data and unified caches of cpu0, smallest first; empty where /sys has no such files.
std::vector<CacheLevel> ReadCaches() {
  std::vector<CacheLevel> caches;
  for (int index = 0; index < 16; ++index) {
    const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
    std::ifstream typeFile(dir + "type"), levelFile(dir + "level"), sizeFile(dir + "size"),
        sharedFile(dir + "shared_cpu_list");
    if (!typeFile || !levelFile || !sizeFile) break;
    std::string type, size, shared;
    CacheLevel c;
    typeFile >> type;
    levelFile >> c.level;
    sizeFile >> size;
    if (type == "Instruction" || size.empty()) continue;
    c.bytes = std::stoull(size);
    if (size.back() == 'K') c.bytes <<= 10;
    if (size.back() == 'M') c.bytes <<= 20;
    // "0-14" or "0,8": count the processors named.
    if (sharedFile >> shared) {
      c.sharedBy = 0;
      std::stringstream list(shared);
      for (std::string range; std::getline(list, range, ',');) {
        const std::size_t dash = range.find('-');
        c.sharedBy += dash == std::string::npos ? 1 : std::stoi(range.substr(dash + 1)) - std::stoi(range) + 1;
      }
    }
    caches.push_back(c);
  }
  std::sort(caches.begin(), caches.end(), [](const CacheLevel& a, const CacheLevel& b) { return a.bytes < b.bytes; });
  return caches;
}

std::string Bytes(double bytes) {
  char text[32];
  if (bytes >= 1 << 20)
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1 << 20));
  else
    std::snprintf(text, sizeof text, "%.0f KiB", bytes / (1 << 10));
  return text;
}

// The smallest cache the frame's data fits in, or "memory".
std::string FitsIn(const std::vector<CacheLevel>& caches, double bytes) {
  char name[16];
  for (const CacheLevel& c : caches) {
    if (bytes > static_cast<double>(c.bytes)) continue;
    std::snprintf(name, sizeof name, "L%d", c.level);
    return name;
  }
  return caches.empty() ? "?" : "memory";
}

// ---- The frame table. ----

struct FrameRow {
  double updateNs = -1, renderNs = -1, ageingNs = -1, cacheNs = -1, streamNs = -1, layoutNs = -1, compactNs = -1,
         frameMs = -1, updateMs = -1, renderMs = -1, sprites = -1;
  double FrameNs() const { return updateNs + renderNs; }
  static double Ratio(double a, double b) { return b > 0 ? a / b : -1; }
  double ToModuleLayout() const { return Ratio(FrameNs(), layoutNs); }
  double ToCompact() const { return Ratio(FrameNs(), compactNs); }
  double ToCache() const { return Ratio(FrameNs(), cacheNs); }
  double ToStream() const { return Ratio(FrameNs(), streamNs); }
  double ToAgeing() const { return Ratio(updateNs, ageingNs); }
};

FrameRow ReadFrame(const SummaryReporter& r, int trails, bench::TrailSetup setup) {
  const std::string args = "trails:" + std::to_string(trails) + "/setup:" + std::to_string(static_cast<int>(setup));
  const auto c = [&](const char* counter) { return r.Counter("BM_Frame", args, counter); };
  FrameRow row;
  row.updateNs = c("update_ns");
  row.renderNs = c("render_ns");
  row.ageingNs = c("floor_ns");
  row.cacheNs = c("cache_ns");
  row.streamNs = c("stream_ns");
  row.layoutNs = c("layout_ns");
  row.compactNs = c("compact_ns");
  row.frameMs = c("frame_ms");
  row.updateMs = c("update_ms");
  row.renderMs = c("render_ms");
  row.sprites = c("sprites");
  return row;
}

// How many default trails one frame of 16.6 ms holds, from the sizes run: where a
// size's frame passes the budget, at that size's cost per trail (which only grows
// with the size), and never beyond the largest size run.
struct Budget {
  double trails = -1, sprites = -1;
  bool beyondLargest = false;  // every size fitted: the figure is the largest size
};

Budget TrailsIn(const std::vector<std::pair<int, FrameRow>>& rows, double budgetMs) {
  Budget b;
  for (const auto& [trails, row] : rows) {
    if (row.frameMs < 0 || row.sprites <= 0) continue;
    const double spritesPerTrail = row.sprites / trails;
    if (row.frameMs <= budgetMs) {
      b.trails = trails;
      b.sprites = trails * spritesPerTrail;
      b.beyondLargest = true;
      continue;
    }
    const double fit = std::max(b.trails, budgetMs / row.frameMs * trails);
    b.trails = fit;
    b.sprites = fit * spritesPerTrail;
    b.beyondLargest = false;
    break;
  }
  return b;
}

struct FrameFigures {
  double worstToModuleLayout[bench::kTrailSetups] = {-1, -1, -1};  // per setup
  double worstOverLifeToDefaults = -1;  // the over-life frame over the default frame of as many trails
  FrameRow at10000;
  Budget budget;
};

FrameFigures PrintFrameTable(const SummaryReporter& r, const TrailMemory& m) {
  const std::vector<CacheLevel> caches = ReadCaches();
  // What one frame touches per trail: the heap the trail holds and the draw records it writes.
  const double bytesPerTrail = m.heap + static_cast<double>(m.capacity * sizeof(kelHostDraw));
  std::printf("\nA frame by trail count: update + render per sprite as a multiple of the floors run in the same\n"
              "frames (step %u ticks, rings full with %d sprites, one born and one dropped per trail and frame;\n"
              "medians of %d repetitions). The necessary floors do the frame's work by hand, in the module's\n"
              "layout and in a compact one; the in-cache, streaming and ageing floors are for reference.\n",
              bench::kFrameTicks, m.capacity, r.Repetitions("BM_Frame", "trails:10000/setup:0"));
  std::printf("  caches of cpu0:");
  for (const CacheLevel& c : caches) {
    std::printf(" L%d %s", c.level, Bytes(static_cast<double>(c.bytes)).c_str());
    if (c.sharedBy > 1) std::printf(" (shared by %d)", c.sharedBy);
  }
  std::printf("%s; a frame touches about %.0f bytes per trail\n", caches.empty() ? " unknown" : "", bytesPerTrail);
  std::printf("  %6s %-12s %9s %6s | %9s %9s | %8s %8s %8s | %7s %7s %7s %7s %7s | %8s\n", "trails", "setup", "data",
              "fits", "frame/", "frame/", "frame/", "frame/", "update/", "frame", "nec.", "nec.", "in-cach", "stream",
              "frame");
  std::printf("  %6s %-12s %9s %6s | %9s %9s | %8s %8s %8s | %7s %7s %7s %7s %7s | %8s\n", "", "", "", "in",
              "necessary", "necessary", "in-cache", "stream", "ageing", "", "module", "compact", "", "", "");
  std::printf("  %6s %-12s %9s %6s | %9s %9s | %8s %8s %8s | %7s %7s %7s %7s %7s | %8s\n", "", "", "", "",
              "(module)", "(compact)", "", "", "", "ns/spr", "ns/spr", "ns/spr", "ns/spr", "ns/spr", "ms");
  FrameFigures f;
  std::vector<std::pair<int, FrameRow>> defaults;
  for (const bench::FrameSize& size : bench::FrameSizes()) {
    const FrameRow row = ReadFrame(r, size.trails, size.setup);
    if (row.updateNs < 0) continue;
    const double bytes = bytesPerTrail * size.trails;
    std::printf("  %6d %-12s %9s %6s | %8.2fx %8.2fx | %7.2fx %7.2fx %7.2fx | %7.2f %7.2f %7.2f %7.2f %7.2f | %8.3f\n",
                size.trails, bench::SetupName(size.setup), Bytes(bytes).c_str(), FitsIn(caches, bytes).c_str(),
                row.ToModuleLayout(), row.ToCompact(), row.ToCache(), row.ToStream(), row.ToAgeing(), row.FrameNs(),
                row.layoutNs, row.compactNs, row.cacheNs, row.streamNs, row.frameMs);
    double& worst = f.worstToModuleLayout[static_cast<int>(size.setup)];
    worst = std::max(worst, row.ToModuleLayout());
    if (size.setup == bench::TrailSetup::Defaults) defaults.emplace_back(size.trails, row);
    if (size.setup == bench::TrailSetup::Defaults && size.trails == 10000) f.at10000 = row;
  }
  // Colour and size over life against the defaults, size by size, in the same run.
  bool firstOverLife = true;
  for (const bench::FrameSize& size : bench::FrameSizes()) {
    if (size.setup != bench::TrailSetup::OverLife) continue;
    const FrameRow life = ReadFrame(r, size.trails, size.setup);
    const FrameRow plain = ReadFrame(r, size.trails, bench::TrailSetup::Defaults);
    if (life.updateNs < 0 || plain.updateNs < 0) continue;
    const double ratio = FrameRow::Ratio(life.FrameNs(), plain.FrameNs());
    std::printf("%s %d trails %.2fx", firstOverLife ? "  over-life frame / default frame (4-key gradient, 4-key curve):" : ",",
                size.trails, ratio);
    firstOverLife = false;
    f.worstOverLifeToDefaults = std::max(f.worstOverLifeToDefaults, ratio);
  }
  if (!firstOverLife) std::printf("\n");
  if (f.at10000.updateMs >= 0)
    std::printf("  (10,000 trails, defaults: update %.3f ms + render %.3f ms = %.3f ms per frame on this machine now)\n",
                f.at10000.updateMs, f.at10000.renderMs, f.at10000.updateMs + f.at10000.renderMs);
  f.budget = TrailsIn(defaults, kFrameBudgetMs);
  if (f.budget.trails > 0)
    std::printf("\nIn one frame of %.1f ms on one core: %s%.0f default trails, %.0f sprites (update + render,%s)\n",
                kFrameBudgetMs, f.budget.beyondLargest ? "at least " : "", f.budget.trails, f.budget.sprites,
                f.budget.beyondLargest ? " every size run fitted"
                                       : " at the cost per trail of the first size that did not fit");
  return f;
}

void PrintSummary(const SummaryReporter& r, const TrailMemory& m) {
  std::printf("\n==== Summary: medians of the repetitions ====\n");
  const FrameFigures frame = PrintFrameTable(r, m);
  const MathFigures math = PrintMathTable(r);
  const TrigFigures trig = PrintTrigTable(r);

  std::printf("\nMemory per default trail: trail object %d + ring %d x %d = %d + entity record %d = %d bytes\n",
              m.trailObject, m.capacity, static_cast<int>(sizeof(kelSTrailPoint)), m.ring, m.entityRecord, m.Total());
  std::printf("  tracked blocks per trail %.0f bytes; heap in use per trail, with block headers and the world's\n"
              "  own bookkeeping, %.0f bytes\n",
              m.tracked, m.heap);

  std::printf("\nTargets\n");
  for (int setup = 0; setup < bench::kTrailSetups; ++setup) {
    const double worst = frame.worstToModuleLayout[setup];
    if (worst >= 0)
      std::printf("  %s %s: update + render at most %.2fx the necessary floor in the module's layout over the sizes"
                  " (at most 1.2)\n",
                  Verdict(worst <= 1.2), bench::SetupName(static_cast<bench::TrailSetup>(setup)), worst);
  }
  if (frame.worstOverLifeToDefaults >= 0)
    std::printf("  %s colour and size over life (4-key gradient, 4-key curve): at most %.2fx the default frame of as"
                " many trails (at most 1.3)\n",
                Verdict(frame.worstOverLifeToDefaults <= 1.3), frame.worstOverLifeToDefaults);
  if (frame.budget.trails > 0)
    std::printf("  %s %s%.0f default trails in %.1f ms on one core (at least 80,000)\n",
                Verdict(frame.budget.trails >= 80000), frame.budget.beyondLargest ? "at least " : "",
                frame.budget.trails, kFrameBudgetMs);
  if (math.sqrtRatio >= 0)
    std::printf("  %s FastSqrt throughput %.2fx std::sqrt (at most 0.35)\n", Verdict(math.sqrtRatio <= 0.35),
                math.sqrtRatio);
  if (math.rsqrtRatio >= 0)
    std::printf("  %s FastRSqrt throughput %.2fx std::sqrt (at most 0.35)\n", Verdict(math.rsqrtRatio <= 0.35),
                math.rsqrtRatio);
  for (int set = 0; set < 2; ++set) {
    for (int i = 0; i < 3; ++i) {
      if (trig.ratio[set][i] >= 0)
        std::printf("  %s %s %.2fx the C library's %s over %s arguments (at most 1.5)\n",
                    Verdict(trig.ratio[set][i] <= 1.5), kTrigPairs[i][1], trig.ratio[set][i], kTrigPairs[i][0],
                    kTrigSets[set]);
    }
  }
  std::printf("  %s memory %d bytes per default trail (at most 640)\n", Verdict(m.Total() <= 640), m.Total());
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::InitializeWithInterleaving(argc, argv)) return 1;
  const TrailMemory memory = MeasureTrailMemory();
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter, memory);
  benchmark::Shutdown();
  return 0;
}
