// simulation.cpp - the frame loop, and what it sees of the trails: what an engine
// sees, their entity records and what they draw. A trail's own memory is never read,
// so any plug-in with this interface previews the same way.
#include "simulation.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace trailview {

namespace {

// The trails in the world: every entity flagged as an effect that has its object.
void FindTrails(std::vector<kelVEntityRef*>& out) {
  out.clear();
  for (int i = 0, n = kelHost_EntityCount(); i < n; ++i) {
    kelVEntityRef* entity = kelHost_Entity(i);
    if (entity != nullptr && (entity->flags & ENTITY_FLAGS_EFFECT) != 0 && entity->user != nullptr)
      out.push_back(entity);
  }
}

double WallSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class Progress {
 public:
  explicit Progress(bool on) : on_(on && isatty(STDERR_FILENO)), start_(WallSeconds()) {}
  void Show(uint64_t ticks, uint64_t total) {
    if (!on_) return;
    double now = WallSeconds();
    if (now - start_ < 1.0 || now - last_ < 0.2) return;
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\rtrailview: %3d%% (%llu of %llu ticks)", static_cast<int>(100 * ticks / total),
                 static_cast<unsigned long long>(ticks), static_cast<unsigned long long>(total));
  }
  ~Progress() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
  }

 private:
  bool on_;
  bool shown_ = false;
  double start_, last_ = 0;
};

Snapshot TakeSnapshot(uint64_t ticks, const kelVEntityRef* flyer, const std::vector<kelVEntityRef*>& trails) {
  Snapshot s;
  s.ticks = ticks;
  s.draws = kelHost_DrawList(&s.drawCount);
  s.flyer = flyer->pos;
  s.flyerRemoved = (flyer->status & ENTITY_STATUS_REMOVED) != 0;
  for (kelVEntityRef* e : trails) s.boxes.push_back({e->pos, e->extent});
  // One draw per live sprite; a trail that holds no shader draws nothing, and its
  // sprites cannot be counted.
  s.live = s.drawCount;
  return s;
}

}  // namespace

bool RunFlight(kelFlyEffectClass* cls, const RunSettings& settings, const SnapshotSink& sink, RunResult& result,
               std::string& why) {
  result = RunResult{};
  kelHost_WorldReset();
  kelHost_SeedRandom(settings.flight.seed);

  FlyerState start = FlyerAt(settings.flight, 0);
  std::vector<kelVEntityRef*> flyers;
  auto offset = [&](std::size_t k) { return static_cast<float>(k) * settings.flyerSpacing; };
  for (int k = 0; k < std::max(1, settings.flight.trails); ++k) {
    kelVEntityRef* f = kelHost_CreateFlyer(start.pos.x, start.pos.y, start.pos.z + offset(flyers.size()));
    if (f == nullptr) {
      why = "the stand-in world gave no flying entity";
      return false;
    }
    if (cls->CreateFlyEffect(f) == 0) {
      why = "the class attached no trail to the flying entity (CreateFlyEffect answered 0)";
      return false;
    }
    flyers.push_back(f);
  }
  kelVEntityRef* flyer = flyers.front();
  std::vector<kelVEntityRef*> trails;
  FindTrails(trails);
  result.trailCreated = !trails.empty();

  Progress progress(settings.progress);
  bool markedRemoved = false;
  std::size_t nextSnapshot = 0;
  uint64_t ticks = 0;
  const uint64_t total = std::max<uint64_t>(1, settings.durationTicks);
  while (ticks < total) {
    // Whole frames of the step; the last one is cut so every run ends at the same moment.
    uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(settings.flight.step, total - ticks));
    kelHost_StepFrame(step);
    ticks += step;
    ++result.frames;

    FlyerState state = FlyerAt(settings.flight, static_cast<float>(ticks) / 1000.0f);
    for (std::size_t k = 0; k < flyers.size(); ++k) {
      if (state.removed && !markedRemoved) kelHost_SetFlyerStatus(flyers[k], flyers[k]->status | ENTITY_STATUS_REMOVED);
      if (!state.removed) kelHost_MoveFlyer(flyers[k], state.pos.x, state.pos.y, state.pos.z + offset(k));
    }
    markedRemoved = markedRemoved || state.removed;

    using Clock = std::chrono::steady_clock;
    const auto updateStart = Clock::now();
    kelHost_WorldUpdate();
    const auto updateEnd = Clock::now();
    FindTrails(trails);
    if (result.trailCreated && trails.empty() && !result.trailRemoved) {
      result.trailRemoved = true;
      result.removedAtTicks = ticks;
    }

    kelHost_DrawListClear();
    const auto renderStart = Clock::now();
    kelHost_WorldRender();
    const auto renderEnd = Clock::now();
    // A living trail holds its class, and the class its shaders: none loaded, none to draw with.
    if (!trails.empty() && kelHost_ShadersLoaded() == 0) result.noShader = true;
    while (nextSnapshot < settings.snapshotTicks.size() &&
           (ticks >= settings.snapshotTicks[nextSnapshot] || ticks >= total)) {
      Snapshot s = TakeSnapshot(ticks, flyer, trails);
      s.updateMs = std::chrono::duration<double, std::milli>(updateEnd - updateStart).count();
      s.renderMs = std::chrono::duration<double, std::milli>(renderEnd - renderStart).count();
      sink(s);
      ++nextSnapshot;
    }
    progress.Show(ticks, total);
  }
  result.ticks = ticks;
  // The last frame's draws, oldest first: the live sprites at the end.
  int drawn = 0;
  const kelHostDraw* draws = kelHost_DrawList(&drawn);
  result.liveEnd = drawn;
  for (int i = drawn - 1; i >= 0; --i) result.liveEndNewestFirst.push_back(draws[i].pos);
  return true;
}

}  // namespace trailview
