// preview.cpp - the runs behind a picture and the panels they make.
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "core/apply.h"
#include "core/console.h"
#include "core/key_text.h"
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

// The path of a run of runTicks, sampled for the overlay and the framing.
std::vector<PathSample> RunPath(const Flight& flight, uint64_t runTicks) {
  const float seconds = static_cast<float>(runTicks) / 1000.0f;
  return SamplePath(flight, seconds, std::max(kPathSampleSeconds, seconds / kMaxPathSamples));
}

// Without --duration a removal run lasts until the trail has let its last sprite run
// out and removed itself, capped (with a warning) at a minute after the removal.
uint64_t DurationTicks(kelObjClass* cls, const Flight& flight, const Preview& preview) {
  if (!flight.EndsWhenTheTrailRunsOut()) return static_cast<uint64_t>(std::llround(flight.duration * 1000));
  const int64_t life = std::max<int32_t>(0, ReadIntParam(cls, "sprite_duration"));
  uint32_t longestStep = flight.step;
  for (uint32_t s : preview.compareSteps) longestStep = std::max(longestStep, s);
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
  return static_cast<uint64_t>(std::llround(flight.removeAt * 1000)) + static_cast<uint64_t>(runOut);
}

Camera FrameFlight(kelObjClass* cls, const Preview& preview, const std::vector<PathSample>& path) {
  return Camera::Frame(preview.view, FlightBounds(cls, path), preview.width, preview.height);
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

void PrintCamera(const Preview& preview, const Camera& camera) {
  if (!preview.verbose) return;
  static const char* const kViews[] = {"top", "side", "front", "iso"};
  char line[200];
  const D3DXVECTOR3& c = camera.Centre();
  std::snprintf(line, sizeof line, "trailview: camera %s, %.6f pixels per unit, centre %.4f %.4f %.4f, panel %dx%d",
                kViews[static_cast<int>(preview.view)], static_cast<double>(camera.PixelsPerUnit()),
                static_cast<double>(c.x), static_cast<double>(c.y), static_cast<double>(c.z), preview.width,
                preview.height);
  PrintLine(line);
}

// The sprites' bounds with a small border; flight when there were no sprites.
Camera FrameSprites(const Preview& preview, Bounds sprites, const Camera& flight) {
  if (sprites.Empty()) return flight;
  D3DXVECTOR3 span = sprites.max - sprites.min;
  sprites.Grow(0.04f * std::max({span.x, span.y, span.z}) + 1.0f);
  return Camera::Frame(preview.view, sprites, preview.width, preview.height);
}

void Merge(Bounds& into, const Bounds& b) {
  if (b.Empty()) return;
  into.Add(b.min);
  into.Add(b.max);
}

// The camera every panel of a run starts from: the sprites at the moments shown when
// --fit trail gathered any, else the flight, then --zoom.
Camera FinishCamera(const Preview& preview, const Camera& flight, const Bounds& sprites) {
  const Camera camera = FrameSprites(preview, sprites, flight).Zoomed(preview.zoom);
  PrintCamera(preview, camera);
  return camera;
}

Camera BaseCamera(kelFlyEffectClass* cls, const Preview& preview, const RunSettings& settings,
                  const std::vector<PathSample>& path) {
  Bounds sprites;
  if (preview.fit == Fit::Trail) sprites = SpriteBounds(cls, settings);
  return FinishCamera(preview, FrameFlight(cls, preview, path), sprites);
}

// --follow keeps the flyer at the middle of each panel.
Camera PanelCamera(const Camera& base, const Preview& preview, const Snapshot& s) {
  return preview.follow ? base.CentredOn(s.flyer) : base;
}

int Columns(const Preview& preview, std::size_t panels) {
  return preview.columns > 0 ? preview.columns : static_cast<int>(std::min<std::size_t>(panels, 8));
}

// Below a panel's title: how many sprites it shows, or that the trail has gone.
std::string TrailDetail(const Snapshot& s) { return s.boxes.empty() ? "trail gone" : std::to_string(s.live) + " live"; }

PanelText MomentText(const Preview& preview, const std::string& name, const Snapshot& s, bool filmstrip) {
  if (preview.plain) return {};
  PanelText text;
  text.title = (filmstrip ? std::string() : name + "  ") + "t=" + FormatSeconds(s.ticks);
  text.detail = TrailDetail(s);
  return text;
}

Overlays EffectiveOverlays(const Preview& preview) {
  Overlays o = preview.overlays;
  o.background = preview.background;
  if (preview.plain) o.grid = o.frame = o.legend = false;
  return o;
}

// Values that do nothing or hide everything, said once before the first run; the
// camera tells whether the sprites fill the picture or vanish in a pixel.
void WarnAboutValues(kelObjClass* cls, const Flight& flight, const Preview& preview, const Camera& camera) {
  static std::set<std::string> said;  // each warning once, however many runs or variants
  // A comparison's shortest step is the one a birth delay may fall under.
  Flight shortest = flight;
  for (uint32_t s : preview.compareSteps) shortest.step = std::min(shortest.step, s);
  PanelScale panel;
  panel.pixelsPerUnit = camera.PixelsPerUnit();
  panel.width = preview.width;
  panel.height = preview.height;
  // A shader text that loads nothing is named after the run, which sees whether the class drew.
  for (const ParamWarning& w : ParamWarnings(ReadTrailValues(cls), shortest, panel))
    if (w.parameter != "shader" && said.insert(w.message).second)
      PrintError("trailview: warning: " + w.message);
}

// The trail skips every sprite while its class holds no shader: say why the picture is empty.
void WarnIfUndrawn(kelObjClass* cls, const RunResult& run) {
  static bool warned = false;
  if (!run.noShader || warned) return;
  warned = true;
  PrintError("trailview: warning: the trail drew nothing: the class holds no shader for \"" +
             ReadStringParam(cls, "shader") +
             "\" (a sequence is 'FIRST'LAST'FORMAT with LAST >= FIRST and one integer in FORMAT)");
}

// The moments a picture shows. One picture: the end of the run, or, for a removal
// without --duration, the moment of removal (the whole trail as its entity goes; the
// run still goes on until the trail has removed itself). A filmstrip: moments a whole
// number of frame steps apart, so they are evenly spaced; the run is stretched to the
// last of them.
std::vector<uint64_t> MomentTicks(const Flight& flight, const Preview& preview, uint64_t& runTicks) {
  if (preview.frames <= 1) {
    if (flight.EndsWhenTheTrailRunsOut()) return {static_cast<uint64_t>(std::llround(flight.removeAt * 1000))};
    return {runTicks};
  }
  const uint64_t frames = static_cast<uint64_t>(preview.frames), step = flight.step;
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
RunSettings SettingsFor(const Flight& flight, const Preview& preview, uint32_t stepTicks, uint64_t total) {
  RunSettings settings;
  settings.flight = flight;
  settings.flight.step = stepTicks;
  settings.durationTicks = total;
  settings.progress = preview.progress;
  return settings;
}

}  // namespace

std::string FormatSeconds(uint64_t ticks) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(ticks) / 1000.0);
  return text;
}

bool RenderMoments(kelFlyEffectClass* cls, const Flight& flight, const Preview& preview, ShaderBank& shaders,
                   Outcome& outcome, std::string& why) {
  uint64_t total = DurationTicks(cls, flight, preview);
  const std::vector<uint64_t> moments = MomentTicks(flight, preview, total);
  const std::vector<PathSample> path = RunPath(flight, total);
  RunSettings settings = SettingsFor(flight, preview, flight.step, total);
  settings.snapshotTicks = moments;
  const Camera camera = BaseCamera(cls, preview, settings, path);
  WarnAboutValues(cls, flight, preview, camera);
  std::vector<Image> panels;
  const std::string name = cls->GetName();
  auto sink = [&](const Snapshot& s) {
    panels.push_back(RenderPanel(PanelCamera(camera, preview, s), shaders, s, settings, path,
                                 EffectiveOverlays(preview), MomentText(preview, name, s, preview.frames > 1)));
  };
  shaders.ForgetHandles();
  if (!RunFlight(cls, settings, sink, outcome.run, why)) return false;
  WarnIfUndrawn(cls, outcome.run);
  outcome.picture = Sheet(panels, Columns(preview, panels.size()), preview.background);
  return true;
}

bool RenderAnimation(kelFlyEffectClass* cls, const Flight& flight, const Preview& preview, ShaderBank& shaders,
                     const FrameSink& frame, Outcome& outcome, std::string& why) {
  const uint64_t total = DurationTicks(cls, flight, preview);
  const uint64_t count = std::max<uint64_t>(1, (total * static_cast<uint64_t>(preview.fps) + 999) / 1000);
  if (count > static_cast<uint64_t>(kMaxAnimationFrames)) {
    why = "--fps " + std::to_string(preview.fps) + " over a run of " + FormatSeconds(total) + " makes " +
          std::to_string(count) + " frames, more than " + std::to_string(kMaxAnimationFrames) +
          "; lower --fps or --duration";
    return false;
  }
  const uint64_t pixels = count * static_cast<uint64_t>(preview.width) * static_cast<uint64_t>(preview.height);
  if (pixels > kMaxAnimationPixels) {
    why = std::to_string(count) + " frames of " + std::to_string(preview.width) + "x" +
          std::to_string(preview.height) + " are " + std::to_string(pixels / 1000000) +
          " million pixels, more than the " + std::to_string(kMaxAnimationPixels / 1000000) +
          " million an animation may hold (1000 frames of 1280x960); lower --fps, --duration or --size";
    return false;
  }
  const std::vector<PathSample> path = RunPath(flight, total);
  RunSettings settings = SettingsFor(flight, preview, flight.step, total);
  for (uint64_t k = 1; k <= count; ++k)
    settings.snapshotTicks.push_back(std::min<uint64_t>(
        total, (k * 1000 + static_cast<uint64_t>(preview.fps) / 2) / static_cast<uint64_t>(preview.fps)));
  const Camera camera = BaseCamera(cls, preview, settings, path);
  WarnAboutValues(cls, flight, preview, camera);
  const std::string name = cls->GetName();
  int index = 0;
  bool ok = true;
  auto sink = [&](const Snapshot& s) {
    if (!ok) return;
    outcome.picture = RenderPanel(PanelCamera(camera, preview, s), shaders, s, settings, path,
                                  EffectiveOverlays(preview), MomentText(preview, name, s, true));
    ok = frame(outcome.picture, index++, why);
  };
  shaders.ForgetHandles();
  if (!RunFlight(cls, settings, sink, outcome.run, why)) return false;
  WarnIfUndrawn(cls, outcome.run);
  return ok;
}

namespace {

// A --vary's name as the option gave it: NAME, or NAME@K for a key.
std::string VaryName(const Vary& v) { return v.key < 0 ? v.name : v.name + "@" + std::to_string(v.key); }

// Each combination of the --vary values: the first varies along a row, the second down the columns.
std::vector<std::vector<std::pair<std::string, std::string>>> Combinations(const std::vector<Vary>& vary) {
  std::vector<std::vector<std::pair<std::string, std::string>>> out;
  const std::vector<std::string> none{""};
  const std::vector<std::string>& rows = vary.size() > 1 ? vary[1].values : none;
  for (const std::string& r : rows)
    for (const std::string& c : vary[0].values) {
      std::vector<std::pair<std::string, std::string>> combo{{VaryName(vary[0]), c}};
      if (vary.size() > 1) combo.emplace_back(VaryName(vary[1]), r);
      out.push_back(std::move(combo));
    }
  return out;
}

// The --vary values as the whole texts they set: a key's values become the class's
// current text with that key replaced.
bool ResolveKeys(kelObjClass* cls, const std::vector<Vary>& vary, std::vector<Vary>& out, std::string& why) {
  out = vary;
  for (Vary& v : out) {
    if (v.key < 0) continue;
    if (!IsKeyTextParam(v.name)) {
      why = "--vary " + VaryName(v) + ": only a key text (color_over_life, size_over_life) has keys";
      return false;
    }
    const std::string text = ReadStringParam(cls, v.name.c_str());
    for (std::string& value : v.values) {
      std::string whole, reason;
      if (!ReplaceKey(text, v.key, value, whole, reason)) {
        why = "--vary " + VaryName(v) + "=" + value + ": " + reason;
        return false;
      }
      value = whole;
    }
    v.key = -1;
  }
  return true;
}

}  // namespace

bool CheckVariants(kelObjClass* cls, const Preview& preview, std::string& why) {
  std::vector<Vary> resolved;
  if (!ResolveKeys(cls, preview.vary, resolved, why)) return false;
  for (const Vary& v : resolved) {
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

bool RenderVariants(kelFlyEffectClass* cls, const Flight& flight, const Preview& preview, ShaderBank& shaders,
                    Outcome& outcome, std::string& why) {
  std::vector<Vary> resolved;
  if (!ResolveKeys(cls, preview.vary, resolved, why)) return false;
  const auto combos = Combinations(resolved);
  const auto labels = Combinations(preview.vary);  // the same order, as the options gave them
  std::vector<std::pair<std::string, std::string>> before;
  for (const Vary& v : preview.vary) before.emplace_back(v.name, ExactValueText(cls, v.name));
  auto apply = [&](const std::vector<std::pair<std::string, std::string>>& values) {
    std::string ignored;
    for (const auto& [name, value] : values) ApplyParam(cls, name, value, ignored);
  };
  uint64_t total = 0;
  for (const auto& combo : combos) {
    apply(combo);
    total = std::max(total, DurationTicks(cls, flight, preview));
  }
  const std::vector<PathSample> path = RunPath(flight, total);
  RunSettings settings = SettingsFor(flight, preview, flight.step, total);
  settings.snapshotTicks = MomentTicks(flight, preview, total);
  // One camera for every panel, the one that takes in the largest variant (or, with
  // --fit trail, the sprites of every variant).
  Camera camera = FrameFlight(cls, preview, path);
  Bounds sprites;
  for (const auto& combo : combos) {
    apply(combo);
    const Camera c = FrameFlight(cls, preview, path);
    if (c.PixelsPerUnit() < camera.PixelsPerUnit()) camera = c;
    if (preview.fit == Fit::Trail) Merge(sprites, SpriteBounds(cls, settings));
  }
  camera = FinishCamera(preview, camera, sprites);
  std::vector<Image> panels;
  int live = 0;
  for (std::size_t n = 0; n < combos.size(); ++n) {
    const auto& combo = combos[n];
    apply(combo);
    WarnAboutValues(cls, flight, preview, camera);
    auto sink = [&](const Snapshot& s) {
      PanelText text;
      if (!preview.plain) {
        for (const auto& [name, value] : labels[n]) text.title += (text.title.empty() ? "" : "  ") + name + "=" + value;
        text.detail = TrailDetail(s);
      }
      panels.push_back(
          RenderPanel(PanelCamera(camera, preview, s), shaders, s, settings, path, EffectiveOverlays(preview), text));
    };
    shaders.ForgetHandles();
    if (!RunFlight(cls, settings, sink, outcome.run, why)) {
      apply(before);
      return false;
    }
    WarnIfUndrawn(cls, outcome.run);
    live += outcome.run.liveEnd;
  }
  apply(before);
  outcome.run.liveEnd = live;
  outcome.panels = static_cast<int>(combos.size());
  const int columns = preview.columns > 0 ? preview.columns : static_cast<int>(preview.vary[0].values.size());
  outcome.picture = Sheet(panels, columns, preview.background);
  return true;
}

bool RenderComparison(kelFlyEffectClass* cls, const Flight& flight, const Preview& preview, ShaderBank& shaders,
                      Outcome& outcome, std::string& why) {
  const uint64_t total = DurationTicks(cls, flight, preview);
  const std::vector<PathSample> path = RunPath(flight, total);
  Bounds sprites;
  if (preview.fit == Fit::Trail)
    for (uint32_t step : preview.compareSteps) {
      RunSettings settings = SettingsFor(flight, preview, step, total);
      settings.snapshotTicks = {total};
      Merge(sprites, SpriteBounds(cls, settings));
    }
  const Camera camera = FinishCamera(preview, FrameFlight(cls, preview, path), sprites);
  WarnAboutValues(cls, flight, preview, camera);
  std::vector<Image> panels;
  std::vector<D3DXVECTOR3> reference;
  for (std::size_t i = 0; i < preview.compareSteps.size(); ++i) {
    const uint32_t step = preview.compareSteps[i];
    RunSettings settings = SettingsFor(flight, preview, step, total);
    settings.snapshotTicks = {total};
    RunResult run;
    auto sink = [&](const Snapshot& s) {
      PanelText text;
      if (!preview.plain) {
        text.title = "step " + std::to_string(step) + " ms";
        text.detail = std::to_string(s.live) + " live";
      }
      panels.push_back(
          RenderPanel(PanelCamera(camera, preview, s), shaders, s, settings, path, EffectiveOverlays(preview), text));
    };
    shaders.ForgetHandles();
    if (!RunFlight(cls, settings, sink, run, why)) return false;
    WarnIfUndrawn(cls, run);
    if (i == 0) reference = run.liveEndNewestFirst;
    char line[200];
    std::snprintf(line, sizeof line, "trailview: step %u: %d live at the end, largest distance %.2f to step %u", step,
                  run.liveEnd, static_cast<double>(LargestDistance(reference, run.liveEndNewestFirst)),
                  preview.compareSteps[0]);
    PrintLine(line);
    outcome.run = run;  // the summary reports the last step's run
  }
  outcome.picture = Sheet(panels, Columns(preview, panels.size()), preview.background);
  return true;
}

}  // namespace trailview
