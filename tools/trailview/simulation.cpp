// simulation.cpp - the frame loop and the watch over the trails' rings.
#include "simulation.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "apply.h"
#include "flySpriteTrail.h"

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

kelSTrail* TrailOf(kelVEntityRef* entity) { return static_cast<kelSTrail*>(entity->user); }

// Callers index points modulo capacity, so this check must come first: it rules out a null array
// and a capacity of 0. An empty ring passes.
bool RingIsSane(const kelSTrail* t) {
  return t->points != nullptr && t->capacity > 0 && t->numPoints >= 0 && t->numPoints <= t->capacity &&
         t->firstPoint >= 0 && t->firstPoint < t->capacity;
}

// A sprite born in this update is the newest and still has its whole life: every
// older one has been aged by at least one tick since its birth.
bool NewestJustBorn(const kelSTrail* t, int32_t spriteDuration) {
  if (!RingIsSane(t) || t->numPoints == 0) return false;
  // The ring wraps: with capacity 8, firstPoint 6 and 4 points, the newest is in slot (6 + 4 - 1)
  // % 8 = 1.
  int newest = (t->firstPoint + t->numPoints - 1) % t->capacity;
  return t->points[newest].life == spriteDuration;
}

double WallSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Prints only to a terminal, after the first second and at most five times a second, and wipes its
// line on destruction, so short runs and redirected output show nothing.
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

int LiveSprites(const std::vector<kelVEntityRef*>& trails) {
  int live = 0;
  for (kelVEntityRef* e : trails)
    if (RingIsSane(TrailOf(e))) live += TrailOf(e)->numPoints;
  return live;
}

// Belongs between a render and the next clearing of the draw list, since the draws are taken from
// that list.
Snapshot TakeSnapshot(uint64_t ticks, const kelVEntityRef* flyer, long born,
                      const std::vector<kelVEntityRef*>& trails) {
  Snapshot s;
  s.ticks = ticks;
  s.draws = kelHost_DrawList(&s.drawCount);
  s.flyer = flyer->pos;
  s.flyerRemoved = (flyer->status & ENTITY_STATUS_REMOVED) != 0;
  s.born = born;
  for (kelVEntityRef* e : trails) s.boxes.push_back({e->pos, e->extent});
  s.live = LiveSprites(trails);
  return s;
}

}  // namespace

// Attaches the class's trail to a new flyer, then repeats move, update, inspect, render and
// snapshot until the duration is used up. False means that no flyer or no trail could be made; a
// trail that vanishes in flight is recorded in the result and is no failure.
bool RunFlight(kelFlyEffectClass* cls, const RunSettings& settings, const SnapshotSink& sink, RunResult& result,
               std::string& why) {
  result = RunResult{};
  kelHost_WorldReset();
  kelHost_SeedRandom(settings.seed);
  const int32_t spriteDuration = ReadIntParam(cls, "sprite_duration");

  FlyerState start = FlyerAt(settings.plan, 0);
  kelVEntityRef* flyer = kelHost_CreateFlyer(start.pos.x, start.pos.y, start.pos.z);
  if (flyer == nullptr) {
    why = "the stand-in world gave no flying entity";
    return false;
  }
  if (cls->CreateFlyEffect(flyer) == 0) {
    why = "the class attached no trail to the flying entity (CreateFlyEffect answered 0)";
    return false;
  }
  std::vector<kelVEntityRef*> trails;
  FindTrails(trails);
  result.trailCreated = !trails.empty();

  Progress progress(settings.progress);
  bool markedRemoved = false;
  std::size_t nextSnapshot = 0;
  uint64_t ticks = 0;
  // At least 1, so a zero duration still runs one frame and Progress does not divide by 0.
  const uint64_t total = std::max<uint64_t>(1, settings.durationTicks);
  while (ticks < total) {
    // Whole frames of the step; the last one is cut so every run ends at the same moment.
    uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(settings.stepTicks, total - ticks));
    kelHost_StepFrame(step);
    ticks += step;
    ++result.frames;

    // The flyer goes to its place at the end of the step, before the world update, so the trail is
    // updated against the new position. A tick is a millisecond.
    FlyerState state = FlyerAt(settings.plan, static_cast<float>(ticks) / 1000.0f);
    if (state.removed && !markedRemoved) {
      kelHost_SetFlyerStatus(flyer, flyer->status | ENTITY_STATUS_REMOVED);
      markedRemoved = true;
    }
    if (!state.removed) kelHost_MoveFlyer(flyer, state.pos.x, state.pos.y, state.pos.z);

    kelHost_WorldUpdate();
    // Searched again after the update, because a trail may be gone and the pointers from the last
    // frame must not be reused.
    FindTrails(trails);
    for (kelVEntityRef* e : trails)
      if (NewestJustBorn(TrailOf(e), spriteDuration)) ++result.born;
    if (result.trailCreated && trails.empty() && !result.trailRemoved) {
      result.trailRemoved = true;
      result.removedAtTicks = ticks;
    }

    kelHost_DrawListClear();
    kelHost_WorldRender();
    int drawn = 0;
    kelHost_DrawList(&drawn);
    if (drawn == 0 && LiveSprites(trails) > 0) result.liveButUndrawn = true;
    // Requested times must be in ascending order, as only the next one is looked at. With a step
    // of 40, requests for 50 and 60 are both served at tick 80; requests beyond the end are served
    // by the last frame.
    while (nextSnapshot < settings.snapshotTicks.size() &&
           (ticks >= settings.snapshotTicks[nextSnapshot] || ticks >= total)) {
      sink(TakeSnapshot(ticks, flyer, result.born, trails));
      ++nextSnapshot;
    }
    progress.Show(ticks, total);
  }
  result.ticks = ticks;
  FindTrails(trails);
  for (kelVEntityRef* e : trails) {
    const kelSTrail* t = TrailOf(e);
    if (!RingIsSane(t)) continue;
    result.liveEnd += t->numPoints;
    // Newest to oldest: with capacity 4, firstPoint 3 and two points, i = 1 reads slot 0 and i = 0
    // reads slot 3. A second trail's points follow the first one's.
    for (int i = t->numPoints - 1; i >= 0; --i)
      result.liveEndNewestFirst.push_back(t->points[(t->firstPoint + i) % t->capacity].pos);
  }
  return true;
}

}  // namespace trailview
