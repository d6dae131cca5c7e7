// preview.cpp - the runs behind a picture and the panels they make.
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "console.h"
#include "core/apply.h"
#include "core/param_info.h"

namespace trailview {

Bounds FlightBounds(kelObjClass* cls, const std::vector<PathSample>& path, D3DXVECTOR3 farthest) {
  Bounds bounds;
  const bool side = farthest.x != 0 || farthest.y != 0 || farthest.z != 0;
  for (const PathSample& s : path) {
    bounds.Add(s.pos);
    if (side) bounds.Add(s.pos + farthest);
  }
  float size = std::fabs(ReadFloatParam(cls, "size"));
  float grow = std::max(1.0f, std::fabs(ReadFloatParam(cls, "grow")));
  float var = 1 + std::fabs(static_cast<float>(ReadIntParam(cls, "size_var"))) / 100;
  float reach = 0.75f * size * grow * var + std::fabs(ReadFloatParam(cls, "random_offset"));
  if (ReadIntParam(cls, "noise") != 0) reach += std::fabs(ReadFloatParam(cls, "ns_amplitude"));
  reach = std::isfinite(reach) ? std::min(reach, 1e5f) : 10.0f;
  D3DXVECTOR3 span = bounds.max - bounds.min;
  bounds.Grow(reach + 0.04f * std::max({span.x, span.y, span.z}) + 1.0f);
  return bounds;
}

namespace {

constexpr float kPathSampleSeconds = 0.005f;
// However long the run, the path overlay and the framing take at most this many samples.
constexpr float kMaxPathSamples = 20000;
// After --remove-at the run goes on until the last sprite has run out, but never
// longer than this: a sprite_duration of two billion ticks would run for weeks.
constexpr int64_t kMaxRunOutTicks = 60000;

float PathSampleSeconds(const FlightPlan& plan) { return std::max(kPathSampleSeconds, plan.duration / kMaxPathSamples); }

// Without --duration a removal run lasts until the trail has let its last sprite run
// out and removed itself, capped (with a warning) at a minute after the removal.
uint64_t DurationTicks(kelObjClass* cls, const Options& options) {
  if (options.durationGiven || options.removeAt < 0)
    return static_cast<uint64_t>(std::llround(options.duration * 1000));
  const int64_t life = std::max<int32_t>(0, ReadIntParam(cls, "sprite_duration"));
  uint32_t longestStep = options.step;
  for (uint32_t s : options.compareSteps) longestStep = std::max(longestStep, s);
  int64_t runOut = life + 2 * static_cast<int64_t>(longestStep) + 250;
  if (runOut > kMaxRunOutTicks) {
    runOut = kMaxRunOutTicks;
    static bool warned = false;
    if (!warned)
      std::fprintf(stderr,
                   "trailview: warning: sprite_duration %lld ticks: the run stops %lld s after --remove-at, before the "
                   "last sprite has run out (--duration sets the end)\n",
                   static_cast<long long>(life), static_cast<long long>(kMaxRunOutTicks / 1000));
    warned = true;
  }
  return static_cast<uint64_t>(std::llround(options.removeAt * 1000)) + static_cast<uint64_t>(runOut);
}

FlightPlan MakePlan(const Options& options, uint64_t durationTicks) {
  FlightPlan plan;
  plan.kind = options.path;
  plan.speed = options.speed;
  plan.duration = static_cast<float>(durationTicks) / 1000.0f;
  plan.shapeSeconds = options.duration;
  plan.stopAt = options.stopAt;
  plan.teleportAt = options.teleportAt;
  plan.removeAt = options.removeAt;
  return plan;
}

Camera FrameFlight(kelObjClass* cls, const Options& options, const std::vector<PathSample>& path) {
  return Camera::Frame(options.view, FlightBounds(cls, path), options.width, options.height);
}

// Where the sprites are at the moments a run shows, from a run of its own (the same
// seed gives the same sprites): a square of each sprite's side around its centre.
Bounds SpriteBounds(kelFlyEffectClass* cls, const RunSettings& settings) {
  Bounds bounds;
  auto sink = [&](const Snapshot& s) {
    for (int i = 0; i < s.drawCount; ++i) {
      const kelHostDraw& d = s.draws[i];
      const float half = std::min(1e5f, std::fabs(d.size) * 0.5f);
      if (!std::isfinite(d.pos.x) || !std::isfinite(d.pos.y) || !std::isfinite(d.pos.z) || !std::isfinite(half))
        continue;
      bounds.Add(d.pos - D3DXVECTOR3{half, half, half});
      bounds.Add(d.pos + D3DXVECTOR3{half, half, half});
    }
  };
  RunResult ignored;
  std::string why;
  RunFlight(cls, settings, sink, ignored, why);
  return bounds;
}

void PrintCamera(const Options& options, const Camera& camera) {
  if (!options.verbose) return;
  static const char* const kViews[] = {"top", "side", "front", "iso"};
  char line[200];
  const D3DXVECTOR3& c = camera.Centre();
  std::snprintf(line, sizeof line, "trailview: camera %s, %.6f pixels per unit, centre %.4f %.4f %.4f, panel %dx%d",
                kViews[static_cast<int>(options.view)], static_cast<double>(camera.PixelsPerUnit()),
                static_cast<double>(c.x), static_cast<double>(c.y), static_cast<double>(c.z), options.width,
                options.height);
  PrintLine(line);
}

// The sprites' bounds with a small border; flight when there were no sprites.
Camera FrameSprites(const Options& options, Bounds sprites, const Camera& flight) {
  if (sprites.Empty()) return flight;
  D3DXVECTOR3 span = sprites.max - sprites.min;
  sprites.Grow(0.04f * std::max({span.x, span.y, span.z}) + 1.0f);
  return Camera::Frame(options.view, sprites, options.width, options.height);
}

void Merge(Bounds& into, const Bounds& b) {
  if (b.Empty()) return;
  into.Add(b.min);
  into.Add(b.max);
}

// The camera every panel of a run starts from: the sprites at the moments shown when
// --fit trail gathered any, else the flight, then --zoom.
Camera FinishCamera(const Options& options, const Camera& flight, const Bounds& sprites) {
  const Camera camera = FrameSprites(options, sprites, flight).Zoomed(options.zoom);
  PrintCamera(options, camera);
  return camera;
}

Camera BaseCamera(kelFlyEffectClass* cls, const Options& options, const RunSettings& settings,
                  const std::vector<PathSample>& path) {
  Bounds sprites;
  if (options.fit == Fit::Trail) sprites = SpriteBounds(cls, settings);
  return FinishCamera(options, FrameFlight(cls, options, path), sprites);
}

// --follow keeps the flyer at the middle of each panel.
Camera PanelCamera(const Camera& base, const Options& options, const Snapshot& s) {
  return options.follow ? base.CentredOn(s.flyer) : base;
}

int Columns(const Options& options, std::size_t panels) {
  return options.columns > 0 ? options.columns : static_cast<int>(std::min<std::size_t>(panels, 8));
}

// Below a panel's title: how many sprites it shows, or that the trail has gone.
std::string TrailDetail(const Snapshot& s) { return s.boxes.empty() ? "trail gone" : std::to_string(s.live) + " live"; }

PanelText MomentText(const Options& options, const std::string& name, const Snapshot& s, bool filmstrip) {
  if (options.plain) return {};
  PanelText text;
  text.title = (filmstrip ? std::string() : name + "  ") + "t=" + FormatSeconds(s.ticks);
  text.detail = TrailDetail(s);
  return text;
}

Overlays EffectiveOverlays(const Options& options) {
  Overlays o = options.overlays;
  o.background = options.background;
  if (options.plain) o.grid = o.frame = o.legend = false;
  return o;
}

// Values that do nothing or hide everything, said once before the first run; the
// camera tells whether the sprites fill the picture or vanish in a pixel.
void WarnAboutValues(kelObjClass* cls, const Options& options, const Camera& camera) {
  static std::set<std::string> said;  // each warning once, however many runs or variants
  FlightFacts facts;
  facts.stepTicks = options.step;
  for (uint32_t s : options.compareSteps) facts.stepTicks = std::min(facts.stepTicks, s);
  facts.durationSeconds = options.durationGiven || options.removeAt < 0 ? options.duration : 1e30f;
  facts.speed = options.speed;
  facts.stopAt = options.stopAt;
  facts.teleportAt = options.teleportAt;
  facts.removeAt = options.removeAt;
  facts.pixelsPerUnit = camera.PixelsPerUnit();
  facts.width = options.width;
  facts.height = options.height;
  // A shader text that loads nothing is named after the run, which sees whether the class drew.
  for (const ParamWarning& w : ParamWarnings(ReadTrailValues(cls), facts))
    if (w.parameter != "shader" && said.insert(w.message).second)
      std::fprintf(stderr, "trailview: warning: %s\n", w.message.c_str());
}

// The trail skips every sprite while its class holds no shader: say why the picture is empty.
void WarnIfUndrawn(kelObjClass* cls, const RunResult& run) {
  static bool warned = false;
  if (!run.noShader || warned) return;
  warned = true;
  std::fprintf(stderr,
               "trailview: warning: the trail drew nothing: the class holds no shader for "
               "\"%s\" (a sequence is 'FIRST'LAST'FORMAT with LAST >= FIRST and one integer in FORMAT)\n",
               ReadStringParam(cls, "shader").c_str());
}

// The moments a picture shows. One picture: the end of the run, or, for a removal
// without --duration, the moment of removal (the whole trail as its entity goes; the
// run still goes on until the trail has removed itself). A filmstrip: moments a whole
// number of frame steps apart, so they are evenly spaced; the run is stretched to the
// last of them.
std::vector<uint64_t> MomentTicks(const Options& options, uint64_t& runTicks) {
  if (options.frames <= 1) {
    if (options.removeAt >= 0 && !options.durationGiven)
      return {static_cast<uint64_t>(std::llround(options.removeAt * 1000))};
    return {runTicks};
  }
  const uint64_t frames = static_cast<uint64_t>(options.frames), step = options.step;
  const uint64_t interval = std::max<uint64_t>(1, (runTicks + frames * step - 1) / (frames * step)) * step;
  std::vector<uint64_t> moments;
  for (uint64_t k = 1; k <= frames; ++k) moments.push_back(k * interval);
  runTicks = std::max(runTicks, frames * interval);
  return moments;
}

// The largest distance between the i-th newest live sprites of two runs.
float LargestDistance(const std::vector<D3DXVECTOR3>& a, const std::vector<D3DXVECTOR3>& b) {
  float largest = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    D3DXVECTOR3 d = a[i] - b[i];
    largest = std::max(largest, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
  }
  return largest;
}

// One seeded run of the flight with the given frame step; the caller adds its snapshots.
RunSettings SettingsFor(const Options& options, const FlightPlan& plan, uint32_t stepTicks, uint64_t total) {
  RunSettings settings;
  settings.plan = plan;
  settings.stepTicks = stepTicks;
  settings.seed = options.seed;
  settings.durationTicks = total;
  settings.progress = options.progress;
  return settings;
}

}  // namespace

std::string FormatSeconds(uint64_t ticks) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(ticks) / 1000.0);
  return text;
}

bool RenderMoments(kelFlyEffectClass* cls, const Options& options, ShaderBank& shaders, Outcome& outcome,
                   std::string& why) {
  uint64_t total = DurationTicks(cls, options);
  const std::vector<uint64_t> moments = MomentTicks(options, total);
  const FlightPlan plan = MakePlan(options, total);
  const std::vector<PathSample> path = SamplePath(plan, PathSampleSeconds(plan));
  RunSettings settings = SettingsFor(options, plan, options.step, total);
  settings.snapshotTicks = moments;
  const Camera camera = BaseCamera(cls, options, settings, path);
  WarnAboutValues(cls, options, camera);
  std::vector<Image> panels;
  const std::string name = cls->GetName();
  auto sink = [&](const Snapshot& s) {
    panels.push_back(RenderPanel(PanelCamera(camera, options, s), shaders, s, plan, path, EffectiveOverlays(options),
                                 MomentText(options, name, s, options.frames > 1)));
  };
  shaders.ForgetHandles();
  if (!RunFlight(cls, settings, sink, outcome.run, why)) return false;
  WarnIfUndrawn(cls, outcome.run);
  outcome.picture = Sheet(panels, Columns(options, panels.size()), options.background);
  return true;
}

bool RenderAnimation(kelFlyEffectClass* cls, const Options& options, ShaderBank& shaders, const FrameSink& frame,
                     Outcome& outcome, std::string& why) {
  const uint64_t total = DurationTicks(cls, options);
  const uint64_t count = std::max<uint64_t>(1, (total * static_cast<uint64_t>(options.fps) + 999) / 1000);
  if (count > static_cast<uint64_t>(kMaxAnimationFrames)) {
    why = "--fps " + std::to_string(options.fps) + " over a run of " + FormatSeconds(total) + " makes " +
          std::to_string(count) + " frames, more than " + std::to_string(kMaxAnimationFrames) +
          "; lower --fps or --duration";
    return false;
  }
  const FlightPlan plan = MakePlan(options, total);
  const std::vector<PathSample> path = SamplePath(plan, PathSampleSeconds(plan));
  RunSettings settings = SettingsFor(options, plan, options.step, total);
  for (uint64_t k = 1; k <= count; ++k)
    settings.snapshotTicks.push_back(std::min<uint64_t>(total, (k * 1000 + static_cast<uint64_t>(options.fps) / 2) /
                                                                   static_cast<uint64_t>(options.fps)));
  const Camera camera = BaseCamera(cls, options, settings, path);
  WarnAboutValues(cls, options, camera);
  const std::string name = cls->GetName();
  int index = 0;
  bool ok = true;
  auto sink = [&](const Snapshot& s) {
    if (!ok) return;
    outcome.picture = RenderPanel(PanelCamera(camera, options, s), shaders, s, plan, path, EffectiveOverlays(options),
                                  MomentText(options, name, s, true));
    ok = frame(outcome.picture, index++, why);
  };
  shaders.ForgetHandles();
  if (!RunFlight(cls, settings, sink, outcome.run, why)) return false;
  WarnIfUndrawn(cls, outcome.run);
  return ok;
}

namespace {

// Each combination of the --vary values: the first varies along a row, the second down the columns.
std::vector<std::vector<std::pair<std::string, std::string>>> Combinations(const std::vector<Vary>& vary) {
  std::vector<std::vector<std::pair<std::string, std::string>>> out;
  const std::vector<std::string> none{""};
  const std::vector<std::string>& rows = vary.size() > 1 ? vary[1].values : none;
  for (const std::string& r : rows)
    for (const std::string& c : vary[0].values) {
      std::vector<std::pair<std::string, std::string>> combo{{vary[0].name, c}};
      if (vary.size() > 1) combo.emplace_back(vary[1].name, r);
      out.push_back(std::move(combo));
    }
  return out;
}

}  // namespace

bool CheckVariants(kelObjClass* cls, const Options& options, std::string& why) {
  for (const Vary& v : options.vary) {
    const std::string before = ExactValueText(cls, v.name);
    for (const std::string& value : v.values) {
      std::string reason;
      if (!ApplyParam(cls, v.name, value, reason)) {
        why = "--vary " + v.name + "=" + value + ": " + reason;
        return false;
      }
    }
    std::string ignored;
    ApplyParam(cls, v.name, before, ignored);
  }
  return true;
}

bool RenderVariants(kelFlyEffectClass* cls, const Options& options, ShaderBank& shaders, Outcome& outcome,
                    std::string& why) {
  const auto combos = Combinations(options.vary);
  std::vector<std::pair<std::string, std::string>> before;
  for (const Vary& v : options.vary) before.emplace_back(v.name, ExactValueText(cls, v.name));
  auto apply = [&](const std::vector<std::pair<std::string, std::string>>& values) {
    std::string ignored;
    for (const auto& [name, value] : values) ApplyParam(cls, name, value, ignored);
  };
  uint64_t total = 0;
  for (const auto& combo : combos) {
    apply(combo);
    total = std::max(total, DurationTicks(cls, options));
  }
  const FlightPlan plan = MakePlan(options, total);
  const std::vector<PathSample> path = SamplePath(plan, PathSampleSeconds(plan));
  RunSettings settings = SettingsFor(options, plan, options.step, total);
  settings.snapshotTicks = MomentTicks(options, total);
  // One camera for every panel, the one that takes in the largest variant (or, with
  // --fit trail, the sprites of every variant).
  Camera camera = FrameFlight(cls, options, path);
  Bounds sprites;
  for (const auto& combo : combos) {
    apply(combo);
    const Camera c = FrameFlight(cls, options, path);
    if (c.PixelsPerUnit() < camera.PixelsPerUnit()) camera = c;
    if (options.fit == Fit::Trail) Merge(sprites, SpriteBounds(cls, settings));
  }
  camera = FinishCamera(options, camera, sprites);
  std::vector<Image> panels;
  for (const auto& combo : combos) {
    apply(combo);
    WarnAboutValues(cls, options, camera);
    auto sink = [&](const Snapshot& s) {
      PanelText text;
      if (!options.plain) {
        for (const auto& [name, value] : combo) text.title += (text.title.empty() ? "" : "  ") + name + "=" + value;
        text.detail = TrailDetail(s);
      }
      panels.push_back(
          RenderPanel(PanelCamera(camera, options, s), shaders, s, plan, path, EffectiveOverlays(options), text));
    };
    shaders.ForgetHandles();
    if (!RunFlight(cls, settings, sink, outcome.run, why)) {
      apply(before);
      return false;
    }
    WarnIfUndrawn(cls, outcome.run);
  }
  apply(before);
  const int columns = options.columns > 0 ? options.columns : static_cast<int>(options.vary[0].values.size());
  outcome.picture = Sheet(panels, columns, options.background);
  return true;
}

bool RenderComparison(kelFlyEffectClass* cls, const Options& options, ShaderBank& shaders, Outcome& outcome,
                      std::string& why) {
  const uint64_t total = DurationTicks(cls, options);
  const FlightPlan plan = MakePlan(options, total);
  const std::vector<PathSample> path = SamplePath(plan, PathSampleSeconds(plan));
  Bounds sprites;
  if (options.fit == Fit::Trail)
    for (uint32_t step : options.compareSteps) {
      RunSettings settings = SettingsFor(options, plan, step, total);
      settings.snapshotTicks = {total};
      Merge(sprites, SpriteBounds(cls, settings));
    }
  const Camera camera = FinishCamera(options, FrameFlight(cls, options, path), sprites);
  WarnAboutValues(cls, options, camera);
  std::vector<Image> panels;
  std::vector<D3DXVECTOR3> reference;
  for (std::size_t i = 0; i < options.compareSteps.size(); ++i) {
    const uint32_t step = options.compareSteps[i];
    RunSettings settings = SettingsFor(options, plan, step, total);
    settings.snapshotTicks = {total};
    RunResult run;
    auto sink = [&](const Snapshot& s) {
      PanelText text;
      if (!options.plain) {
        text.title = "step " + std::to_string(step) + " ms";
        text.detail = std::to_string(s.live) + " live";
      }
      panels.push_back(
          RenderPanel(PanelCamera(camera, options, s), shaders, s, plan, path, EffectiveOverlays(options), text));
    };
    shaders.ForgetHandles();
    if (!RunFlight(cls, settings, sink, run, why)) return false;
    WarnIfUndrawn(cls, run);
    if (i == 0) reference = run.liveEndNewestFirst;
    char line[200];
    std::snprintf(line, sizeof line,
                  "trailview: step %u: %d live at the end, largest distance %.2f to step %u", step, run.liveEnd, static_cast<double>(LargestDistance(reference, run.liveEndNewestFirst)),
                  options.compareSteps[0]);
    PrintLine(line);
    outcome.run = run;  // the summary reports the last step's run
  }
  outcome.picture = Sheet(panels, Columns(options, panels.size()), options.background);
  return true;
}

}  // namespace trailview
