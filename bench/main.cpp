// main.cpp - runs the benchmarks, then prints the summary: the medians, the ratios
// and the budget each figure is held to.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_args.h"
#include "cache_state.h"
#include "trail_world.h"

namespace {

// ---- Collecting the medians while the console shows the usual report. ----

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Google Benchmark hands over finished runs in batches, and Keep must see each one before the
  // base class prints it. Without the base call the figures would still be collected, but the
  // console report would be lost.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) Keep(run);
    ConsoleReporter::ReportRuns(runs);
  }

  // The counter of a run, by function name and arguments; negative when it did not run.
  double Counter(const std::string& function, const std::string& args, const std::string& counter) const {
    // The key has to be built exactly as Keep builds it, such as
    // "BM_Frame|trails:10000/setup:0/placement:0". A spelling that differs in any character finds
    // nothing and reads as a run that did not happen.
    const auto run = runs_.find(function + "|" + args);
    if (run == runs_.end()) return -1;
    // A run that is present but lacks this counter also answers -1, so callers need only the one
    // test on the sign.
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
    // A failed run leaves no entry, so its figures later read as -1, just as if it had been
    // filtered out.
    if (run.error_occurred) return;
    const std::string key = run.run_name.function_name + "|" + run.run_name.args;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    // The mean, the standard deviation and other aggregates share the run's name and arguments, so
    // they would overwrite the median under the same key.
    if (run.run_type == Run::RT_Aggregate && !median) return;
    // Plain runs overwrite one another until a median arrives. From then on the median stays, even
    // if a plain run of the same key is reported after it.
    if (!median && medians_.count(key) != 0) return;
    if (median) {
      medians_[key] = true;
      repetitions_[key] = static_cast<int>(run.repetitions);
    }
    auto& counters = runs_[key];
    // Counters are merged by name: a median replaces the values a single repetition left under the
    // same names.
    for (const auto& [name, counter] : run.counters) counters[name] = counter.value;
  }

  // Outer key "function|args", inner key the counter's name.
  std::map<std::string, std::map<std::string, double>> runs_;
  // Used as a set: Keep asks only whether the key is present, and never reads the value.
  std::map<std::string, bool> medians_;
  std::map<std::string, int> repetitions_;
};

// ---- Memory per trail. ----

struct TrailMemory {
  // The sizes here are in bytes and come from sizeof, except capacity, which counts the sprites a
  // ring holds.
  int trailObject = 0;
  int ring = 0;
  int capacity = 0;
  int entityRecord = 0;
  double tracked = 0;  // the leak tracker's live bytes per trail: trail object and ring
  double heap = 0;     // heap in use per trail, block headers and the world's bookkeeping included
  // Adds up the computed sizes only. The measured figures, tracked and heap, are printed beside it
  // but do not enter the total held to the 640-byte target.
  int Total() const { return trailObject + ring + entityRecord; }
};

// Makes one trail more than it counts, reads the tracker and the heap before and after the other
// thousand, and divides the growth by their number. The world is reset at both ends, so the
// measurement starts without earlier trails and leaves none for the benchmarks that main runs
// next.
TrailMemory MeasureTrailMemory() {
  constexpr int kTrails = 1000;
  kelSTrailClass* cls = bench::SharedTrailClass(bench::TrailSetup::Defaults);
  kelHost_WorldReset();
  std::vector<kelVEntityRef*> owners;
  // Makes 1001 owners: number 0 is for the trail that is not counted. They are all created ahead
  // of the first reading, so neither they nor the growth of this vector shows up in the figures
  // per trail.
  for (int i = 0; i <= kTrails; ++i) owners.push_back(kelHost_CreateFlyer(10.0f * i, 0, 0));
  // The first trail loads the shaders; the figures are for the trails after it.
  cls->CreateFlyEffect(owners[0]);

  // Both starting readings come after the first trail. Moving them above it would spread the cost
  // of loading the shaders over the thousand trails.
  const std::size_t tracked0 = kelHost_LiveBytes();
  const std::size_t heap0 = mallinfo2().uordblks;
  for (int i = 1; i <= kTrails; ++i) cls->CreateFlyEffect(owners[i]);
  const std::size_t tracked1 = kelHost_LiveBytes();
  const std::size_t heap1 = mallinfo2().uordblks;

  TrailMemory m;
  // Relies on entity 0 being a trail, with its kelSTrail behind user. The capacity must be read
  // before the reset at the end.
  const auto* trail = static_cast<const kelSTrail*>(kelHost_Entity(0)->user);
  m.trailObject = sizeof(kelSTrail);
  m.capacity = trail->capacity;
  m.ring = trail->capacity * static_cast<int>(sizeof(kelSTrailPoint));
  m.entityRecord = sizeof(kelVEntityRef);
  // The subtraction is done in size_t and only then converted, so the figure holds as long as the
  // live bytes grow between the two readings.
  m.tracked = static_cast<double>(tracked1 - tracked0) / kTrails;
  m.heap = static_cast<double>(heap1 - heap0) / kTrails;
  kelHost_WorldReset();
  return m;
}

// ---- The summary. ----

const char* Verdict(bool met) { return met ? "met   " : "MISSED"; }

constexpr double kFrameBudgetMs = 16.6;  // a frame at 60 frames per second

// Prints one cell of the maths table. stdSqrt is both input and output: the "std::sqrt" row stores
// its time there, and the rows after it in the same mode are divided by it. With 3.0 ns stored, a
// function at 0.9 ns prints 0.30x. Without a base the ratio prints as 0.00x.
void PrintMath(const SummaryReporter& r, const char* mode, const char* name, double& stdSqrt) {
  const double ns = r.Counter(std::string("BM_Math/") + mode + "/" + name, "", "ns_per_item");
  if (std::string(name) == "std::sqrt") stdSqrt = ns;
  // Both branches print 20 characters, so a missing run does not shift the column after it.
  if (ns < 0)
    std::printf("  %10s %7s", "-", "");
  else
    std::printf("  %10.3f %6.2fx", ns, stdSqrt > 0 ? ns / stdSqrt : 0.0);
}

// -1 means not measured, and PrintSummary then leaves out the target line.
struct MathFigures {
  double sqrtRatio = -1, rsqrtRatio = -1;
};

MathFigures PrintMathTable(const SummaryReporter& r) {
  // "std::sqrt" has to stay first, since PrintMath takes the base of each column from that row.
  // The names must also match the benchmarks' names, or their cells show a dash.
  static const char* const kNames[] = {"std::sqrt",         "1/std::sqrt",          "_mm_rsqrt_ss",
                                       "FastSqrt",          "FastRSqrt",            "length std::sqrt",
                                       "length _mm_rsqrt_ss", "FastVec3Length",     "normalize 1/std::sqrt",
                                       "normalize _mm_rsqrt_ss", "FastVec3Normalize"};
  std::printf("\nFast math, ns per item and the ratio to std::sqrt in the same mode (%d repetitions)\n",
              r.Repetitions("BM_Math/Throughput/std::sqrt", ""));
  std::printf("  %-24s %18s %18s\n", "function", "throughput (4096)", "latency (chain)");
  // One base per mode, so a latency is never divided by a throughput.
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
  // Only the throughput figures go on to the targets. If either side is missing the ratio stays at
  // -1.
  if (stdThroughput > 0 && sqrtNs > 0) f.sqrtRatio = sqrtNs / stdThroughput;
  if (stdThroughput > 0 && rsqrtNs > 0) f.rsqrtRatio = rsqrtNs / stdThroughput;
  return f;
}

// Ours over the C library's, per argument set and pair: sin, cos, sinf.
constexpr const char* kTrigSets[2] = {"4096", "65536"};
struct TrigFigures {
  // The first index follows kTrigSets and the second kTrigPairs, so the three have to be changed
  // together.
  double ratio[2][3] = {{-1, -1, -1}, {-1, -1, -1}};
};
// The library's function comes first and ours second; PrintTrigTable divides the second by the
// first.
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
      // The full name becomes, for example, "BM_Trig/4096/std::sin". A run that is absent shows as
      // -1.000 in this table and leaves its ratio at -1.
      const double library = r.Counter(prefix + kTrigPairs[i][0], "", "ns_per_item");
      const double own = r.Counter(prefix + kTrigPairs[i][1], "", "ns_per_item");
      if (library > 0 && own > 0) f.ratio[set][i] = own / library;
      std::printf("  %-10s %12.3f %14.3f %11.2fx\n", kTrigPairs[i][0], library, own, f.ratio[set][i]);
    }
  }
  return f;
}

// ---- The caches, as the kernel describes them (cache_state.h). ----

using bench::CacheLevel;

std::string Bytes(double bytes) {
  char text[32];
  // The shift binds tighter than the comparison, so the limit is 1048576 bytes. 1572864 gives "1.5
  // MiB" and 49152 gives "48 KiB", while anything under 512 bytes rounds to "0 KiB".
  if (bytes >= 1 << 20)
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1 << 20));
  else
    std::snprintf(text, sizeof text, "%.0f KiB", bytes / (1 << 10));
  return text;
}

// The smallest cache the frame's data fits in, or "memory".
std::string FitsIn(const std::vector<CacheLevel>& caches, double bytes) {
  char name[16];
  // The first level large enough is the answer, so it is the smallest only if the list runs from
  // the smallest cache to the largest. Data of exactly the cache's size counts as fitting.
  for (const CacheLevel& c : caches) {
    if (bytes > static_cast<double>(c.bytes)) continue;
    std::snprintf(name, sizeof name, "L%d", c.level);
    return name;
  }
  // With no cache known the answer is "?", as nothing can then be said about spilling into memory.
  return caches.empty() ? "?" : "memory";
}

// ---- The frame table. ----

struct FrameRow {
  // The Ns fields are nanoseconds per sprite, the Ms fields milliseconds per frame. All start at
  // -1, which stands for not measured.
  double updateNs = -1, renderNs = -1, ageingNs = -1, cacheNs = -1, streamNs = -1, layoutNs = -1, compactNs = -1,
         frameMs = -1, updateMs = -1, renderMs = -1, sprites = -1;
  // For a row that was not run this gives -2, so callers test updateNs before they use it.
  double FrameNs() const { return updateNs + renderNs; }
  // Only the divisor is checked: a floor that is missing or zero gives -1. A frame at 2.4 ns over
  // a floor at 2.0 ns gives 1.2.
  static double Ratio(double a, double b) { return b > 0 ? a / b : -1; }
  double ToModuleLayout() const { return Ratio(FrameNs(), layoutNs); }
  double ToCompact() const { return Ratio(FrameNs(), compactNs); }
  double ToCache() const { return Ratio(FrameNs(), cacheNs); }
  double ToStream() const { return Ratio(FrameNs(), streamNs); }
  // Sets the update alone against its floor, where the other ratios take update and render
  // together.
  double ToAgeing() const { return Ratio(updateNs, ageingNs); }
};

// Rebuilds the argument text of the registered benchmark, such as
// "trails:10000/setup:0/placement:0". The names, their order and the enum values have to match the
// registration, otherwise the whole row comes back as -1.
FrameRow ReadFrame(const SummaryReporter& r, int trails, bench::TrailSetup setup, bench::Placement placement) {
  const std::string args = "trails:" + std::to_string(trails) + "/setup:" + std::to_string(static_cast<int>(setup)) +
                           "/placement:" + std::to_string(static_cast<int>(placement));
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

// Expects the rows in ascending order of trails. If 10000 trails take 2 ms and 100000 take 20 ms,
// the first row fits and sets 10000; the second passes the budget and gives 16.6 / 20 * 100000 =
// 83000, and the search ends there.
Budget TrailsIn(const std::vector<std::pair<int, FrameRow>>& rows, double budgetMs) {
  Budget b;
  for (const auto& [trails, row] : rows) {
    // A size without a time or without sprites says nothing about the budget, and is passed over
    // without ending the search.
    if (row.frameMs < 0 || row.sprites <= 0) continue;
    const double spritesPerTrail = row.sprites / trails;
    if (row.frameMs <= budgetMs) {
      b.trails = trails;
      b.sprites = trails * spritesPerTrail;
      b.beyondLargest = true;
      continue;
    }
    // The estimate may not fall below a size that has already fitted. If 50000 trails fitted and
    // 60000 took 25 ms, the scaled figure would be 39840, so 50000 is kept.
    const double fit = std::max(b.trails, budgetMs / row.frameMs * trails);
    b.trails = fit;
    b.sprites = fit * spritesPerTrail;
    b.beyondLargest = false;
    break;
  }
  return b;
}

std::string TrailsText(const Budget& b) {
  // No size was measured, so there is no figure to print.
  if (b.trails < 0) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%s%.0f", b.beyondLargest ? "at least " : "", b.trails);
  return text;
}

// A floor does the least the frame must do, with the same prefetching, in the same
// memory state: a frame measured below it says the floor is wrong, not that the
// module beats the least it must do.
constexpr double kFloorFault = 0.97;

struct PlacementFigures {
  // Indexed by the setup's enum value. A further setup needs its own -1 here: elements without an
  // initializer start at 0, which PrintSummary would take for a measured ratio.
  double worstToModuleLayout[bench::kTrailSetups] = {-1, -1, -1};  // per setup
  double worstOverLifeToDefaults = -1;  // the over-life frame over the default frame of as many trails
  // Filled only from the default setup at 10000 trails; updateMs stays at -1 if that size was not
  // run.
  FrameRow at10000;
  Budget budget;
  std::vector<std::string> floorFaults;  // "10000 defaults: frame / necessary (module) 0.93x"
};

// A ratio cell; one below kFloorFault is marked as the floor's fault.
std::string RatioCell(double ratio, int width) {
  char text[32];
  // A ratio of 0.93 comes out as "0.93x!", while one of exactly 0.97 is not marked. A negative
  // ratio means a side is missing and shows as a dash, not as a fault.
  if (ratio < 0)
    std::snprintf(text, sizeof text, "%*s", width, "-");
  else
    std::snprintf(text, sizeof text, "%*.2fx%s", width - 1, ratio, ratio < kFloorFault ? "!" : " ");
  return text;
}

// Prints one row for each size that was run, and on the way gathers what the targets need: the
// worst ratio per setup, the floor faults and the default rows. A second pass pairs the over-life
// frames with the default ones, and TrailsIn then turns the default rows into a budget.
PlacementFigures PrintFrameTable(const SummaryReporter& r, const TrailMemory& m, bench::Placement placement) {
  const std::vector<CacheLevel>& caches = bench::Caches();
  // What one frame touches per trail: the heap the trail holds and the draw records it writes.
  const double bytesPerTrail = m.heap + static_cast<double>(m.capacity * sizeof(kelHostDraw));
  std::printf("\nPlacement: %s\n", bench::PlacementName(placement));
  std::printf("  %6s %-12s %9s %6s | %9s  %9s  | %8s  %8s  %8s  | %7s %7s %7s %7s %7s | %8s\n", "trails", "setup",
              "data", "fits", "frame/", "frame/", "frame/", "frame/", "update/", "frame", "nec.", "nec.", "in-cach",
              "stream", "frame");
  std::printf("  %6s %-12s %9s %6s | %9s  %9s  | %8s  %8s  %8s  | %7s %7s %7s %7s %7s | %8s\n", "", "", "", "in",
              "necessary", "necessary", "in-cache", "stream", "ageing", "", "module", "compact", "", "", "");
  std::printf("  %6s %-12s %9s %6s | %9s  %9s  | %8s  %8s  %8s  | %7s %7s %7s %7s %7s | %8s\n", "", "", "", "",
              "(module)", "(compact)", "", "", "", "ns/spr", "ns/spr", "ns/spr", "ns/spr", "ns/spr", "ms");
  PlacementFigures f;
  std::vector<std::pair<int, FrameRow>> defaults;
  for (const bench::FrameSize& size : bench::FrameSizes()) {
    const FrameRow row = ReadFrame(r, size.trails, size.setup, placement);
    // Update time stands for the whole row: without it the size was not run in this placement, for
    // instance because a filter left it out.
    if (row.updateNs < 0) continue;
    const double bytes = bytesPerTrail * size.trails;
    std::printf("  %6d %-12s %9s %6s | %s %s | %s %s %s | %7.2f %7.2f %7.2f %7.2f %7.2f | %8.3f\n", size.trails,
                bench::SetupName(size.setup), Bytes(bytes).c_str(), FitsIn(caches, bytes).c_str(),
                RatioCell(row.ToModuleLayout(), 10).c_str(), RatioCell(row.ToCompact(), 10).c_str(),
                RatioCell(row.ToCache(), 9).c_str(), RatioCell(row.ToStream(), 9).c_str(),
                RatioCell(row.ToAgeing(), 9).c_str(), row.FrameNs(), row.layoutNs, row.compactNs, row.cacheNs,
                row.streamNs, row.frameMs);
    // Only the two necessary floors can raise a fault. The in-cache, stream and ageing cells may
    // carry the mark too, but are not collected.
    for (const auto& [name, ratio] : {std::pair<const char*, double>{"necessary (module)", row.ToModuleLayout()},
                                      std::pair<const char*, double>{"necessary (compact)", row.ToCompact()}}) {
      if (ratio < 0 || ratio >= kFloorFault) continue;
      char fault[160];
      std::snprintf(fault, sizeof fault, "%s, %d trails, %s: frame / %s %.2fx", bench::PlacementName(placement),
                    size.trails, bench::SetupName(size.setup), name, ratio);
      f.floorFaults.emplace_back(fault);
    }
    // The slot starts at -1, so the first real ratio replaces it. A row whose floor is missing
    // also offers -1 and changes nothing.
    double& worst = f.worstToModuleLayout[static_cast<int>(size.setup)];
    worst = std::max(worst, row.ToModuleLayout());
    // The rows keep the order of FrameSizes, which TrailsIn needs to be ascending for the
    // defaults.
    if (size.setup == bench::TrailSetup::Defaults) defaults.emplace_back(size.trails, row);
    if (size.setup == bench::TrailSetup::Defaults && size.trails == 10000) f.at10000 = row;
  }
  // Colour and size over life against the defaults, size by size, in the same run.
  bool firstOverLife = true;
  for (const bench::FrameSize& size : bench::FrameSizes()) {
    if (size.setup != bench::TrailSetup::OverLife) continue;
    const FrameRow life = ReadFrame(r, size.trails, size.setup, placement);
    const FrameRow plain = ReadFrame(r, size.trails, bench::TrailSetup::Defaults, placement);
    // A pair counts only when both frames were measured; otherwise the ratio would be made from
    // the -1 markers.
    if (life.updateNs < 0 || plain.updateNs < 0) continue;
    const double ratio = FrameRow::Ratio(life.FrameNs(), plain.FrameNs());
    // The pairs share one line: the first prints the heading and later ones a comma. The line is
    // ended after the loop, and only if something was printed.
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
    std::printf("  in one frame of %.1f ms on one core: %s default trails, %.0f sprites (update + render,%s)\n",
                kFrameBudgetMs, TrailsText(f.budget).c_str(), f.budget.sprites,
                f.budget.beyondLargest ? " every size run fitted"
                                       : " at the cost per trail of the first size that did not fit");
  return f;
}

struct FrameFigures {
  // Indexed by the placement's enum value, so the values in kPlacements must lie between 0 and 2.
  PlacementFigures placements[3];
  const PlacementFigures& Of(bench::Placement p) const { return placements[static_cast<int>(p)]; }
};

FrameFigures PrintFrameTables(const SummaryReporter& r, const TrailMemory& m) {
  const std::vector<CacheLevel>& caches = bench::Caches();
  const double bytesPerTrail = m.heap + static_cast<double>(m.capacity * sizeof(kelHostDraw));
  // The repetition count is taken from a single run, 10000 default trails in placement 0, and
  // stands for the whole table. It prints 1 if that run left no median.
  std::printf("\nA frame by trail count, in three placements of the trails on the heap: update + render per sprite\n"
              "as a multiple of the floors run in the same frames and the same placement (step %u ticks, rings\n"
              "full with %d sprites, one born and one dropped per trail and frame; medians of %d repetitions).\n"
              "The necessary floors do the frame's work by hand, in the module's layout and in a compact one,\n"
              "with the module's prefetching; the caches are scrubbed and the owners moved before each side,\n"
              "in an order that turns round by one place every frame. The in-cache, streaming and ageing\n"
              "floors are for reference. A ratio marked ! is below %.2f: the floor's fault, not a result.\n",
              bench::kFrameTicks, m.capacity, r.Repetitions("BM_Frame", "trails:10000/setup:0/placement:0"),
              kFloorFault);
  std::printf("  caches of cpu0:");
  for (const CacheLevel& c : caches) {
    std::printf(" L%d %s", c.level, Bytes(static_cast<double>(c.bytes)).c_str());
    if (c.sharedBy > 1) std::printf(" (shared by %d)", c.sharedBy);
  }
  std::printf("%s; a frame touches about %.0f bytes per trail\n", caches.empty() ? " unknown" : "", bytesPerTrail);
  FrameFigures f;
  for (const bench::Placement placement : bench::kPlacements)
    f.placements[static_cast<int>(placement)] = PrintFrameTable(r, m, placement);
  // The aged heap's budget is the one PrintSummary holds to 80,000 trails; the other two
  // placements are given for comparison, with a dash where they were not run.
  const PlacementFigures& aged = f.Of(bench::Placement::AgedHeap);
  if (aged.budget.trails > 0)
    std::printf("\nIn one frame of %.1f ms on one core, on the aged heap: %s default trails, %.0f sprites\n"
                "  (owners first: %s; by turns: %s)\n",
                kFrameBudgetMs, TrailsText(aged.budget).c_str(), aged.budget.sprites,
                TrailsText(f.Of(bench::Placement::OwnersFirst).budget).c_str(),
                TrailsText(f.Of(bench::Placement::ByTurns).budget).c_str());
  return f;
}

// Prints the tables first, because they also compute the ratios that the targets are judged by.
// The verdicts are text only: a missed target does not change the exit code of main.
void PrintSummary(const SummaryReporter& r, const TrailMemory& m) {
  std::printf("\n==== Summary: medians of the repetitions ====\n");
  const FrameFigures frame = PrintFrameTables(r, m);
  const MathFigures math = PrintMathTable(r);
  const TrigFigures trig = PrintTrigTable(r);

  std::printf("\nMemory per default trail: trail object %d + ring %d x %d = %d + entity record %d = %d bytes\n",
              m.trailObject, m.capacity, static_cast<int>(sizeof(kelSTrailPoint)), m.ring, m.entityRecord, m.Total());
  std::printf("  tracked blocks per trail %.0f bytes; heap in use per trail, with block headers and the world's\n"
              "  own bookkeeping, %.0f bytes\n",
              m.tracked, m.heap);

  std::printf("\nTargets\n");
  std::vector<std::string> faults;
  for (const bench::Placement placement : bench::kPlacements) {
    const PlacementFigures& p = frame.Of(placement);
    // Faults from all placements go into one list, so the single verdict further down covers every
    // one of them.
    faults.insert(faults.end(), p.floorFaults.begin(), p.floorFaults.end());
    for (int setup = 0; setup < bench::kTrailSetups; ++setup) {
      const double worst = p.worstToModuleLayout[setup];
      // A setup that was not run still holds -1 and gets no line, so a filtered run shows neither
      // "met" nor "MISSED" for it. The targets below use the same test.
      if (worst >= 0)
        std::printf("  %s %s, %s: update + render at most %.2fx the necessary floor in the module's layout over the"
                    " sizes (at most 1.2)\n",
                    Verdict(worst <= 1.2), bench::PlacementName(placement),
                    bench::SetupName(static_cast<bench::TrailSetup>(setup)), worst);
    }
    if (p.worstOverLifeToDefaults >= 0)
      std::printf("  %s %s, colour and size over life (4-key gradient, 4-key curve): at most %.2fx the default frame"
                  " of as many trails (at most 1.3)\n",
                  Verdict(p.worstOverLifeToDefaults <= 1.3), bench::PlacementName(placement),
                  p.worstOverLifeToDefaults);
  }
  std::printf("  %s no frame below %.2fx a necessary floor (a floor the frame beats is the floor's fault)\n",
              Verdict(faults.empty()), kFloorFault);
  for (const std::string& fault : faults) std::printf("         floor fault: %s\n", fault.c_str());
  const Budget& aged = frame.Of(bench::Placement::AgedHeap).budget;
  // The budget counts as met from exactly 80000 trails. When every size fitted, the figure
  // compared is the largest size run, which TrailsText marks with "at least".
  if (aged.trails > 0)
    std::printf("  %s %s default trails in %.1f ms on one core on the aged heap (at least 80,000)\n",
                Verdict(aged.trails >= 80000), TrailsText(aged).c_str(), kFrameBudgetMs);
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
  // Printed without a test, since main measures the memory itself whichever benchmarks were
  // selected.
  std::printf("  %s memory %d bytes per default trail (at most 640)\n", Verdict(m.Total() <= 640), m.Total());
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come first, as it takes the command line before anything is run; on failure the program
  // ends with 1 and measures nothing.
  if (!bench::InitializeWithInterleaving(argc, argv)) return 1;
  // Taken before the benchmarks, so the readings come from a heap that they have not yet used.
  const TrailMemory memory = MeasureTrailMemory();
  SummaryReporter reporter;
  // The reporter is passed by address and stays owned here, so the medians it collected are still
  // there for the summary.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter, memory);
  benchmark::Shutdown();
  return 0;
}
