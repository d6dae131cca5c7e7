// preview.cpp - the runs behind a picture and the panels they make.
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "apply.h"
#include "console.h"

namespace trailview {

namespace {

// Turns the options into one picture: either a single flight shown at several moments, or the same
// flight repeated with different frame steps. Both renderers fix the duration first, then derive
// the plan, the sampled path and one camera shared by all panels. RunFlight hands snapshots to a
// sink that renders each into a panel, and the panels are joined side by side once the runs
// succeed. When a run fails, the renderer returns false and leaves outcome.picture unset.
constexpr float kPathSampleSeconds = 0.005f;

// The given duration is used when it was asked for or when nothing is removed. Otherwise the
// length is built from the removal time. With removeAt 2 s, sprite_duration 500 and a longest step
// of 16, it is 2000 + 500 + 32 + 250 = 2782 ticks of one millisecond.
uint64_t DurationTicks(kelObjClass* cls, const Options& options) {
  if (options.durationGiven || options.removeAt < 0)
    return static_cast<uint64_t>(std::llround(options.duration * 1000));
  // Long enough for the trail to let its last sprite run out and remove itself.
  int64_t life = std::max<int32_t>(0, ReadIntParam(cls, "sprite_duration"));
  uint32_t longestStep = options.step;
  // The longest of all steps counts, so every compared run gets the same duration.
  for (uint32_t s : options.compareSteps) longestStep = std::max(longestStep, s);
  return static_cast<uint64_t>(std::llround(options.removeAt * 1000)) + static_cast<uint64_t>(life) + 2 * longestStep +
         250;
}

FlightPlan MakePlan(const Options& options, uint64_t durationTicks) {
  FlightPlan plan;
  plan.kind = options.path;
  plan.speed = options.speed;
  // Taken from the rounded ticks rather than from options.duration, so the plan ends where the run
  // does.
  plan.duration = static_cast<float>(durationTicks) / 1000.0f;
  plan.stopAt = options.stopAt;
  plan.teleportAt = options.teleportAt;
  plan.removeAt = options.removeAt;
  return plan;
}

// The flight plus room for what the sprites can reach around it.
Camera FrameFlight(kelObjClass* cls, const Options& options, const std::vector<PathSample>& path) {
  Bounds bounds;
  for (const PathSample& s : path) bounds.Add(s.pos);
  float size = std::fabs(ReadFloatParam(cls, "size"));
  float grow = std::max(1.0f, std::fabs(ReadFloatParam(cls, "grow")));
  float var = 1 + std::fabs(static_cast<float>(ReadIntParam(cls, "size_var"))) / 100;
  // Half the diagonal of a square is about 0.71 of its side, so 0.75 covers a sprite at any angle.
  // With size 4, grow 2, size_var 50 and random_offset 1, reach is 0.75 * 4 * 2 * 1.5 + 1 = 10.
  float reach = 0.75f * size * grow * var + std::fabs(ReadFloatParam(cls, "random_offset"));
  if (ReadIntParam(cls, "noise") != 0) reach += std::fabs(ReadFloatParam(cls, "ns_amplitude"));
  // Extreme parameters must not ruin the framing: reach is capped at 1e5, and an infinite or NaN
  // value becomes 10.
  reach = std::isfinite(reach) ? std::min(reach, 1e5f) : 10.0f;
  D3DXVECTOR3 span = bounds.max - bounds.min;
  // Adds 4 percent of the longest side plus one unit, so a flight that stays at one point still
  // gets bounds with some size.
  bounds.Grow(reach + 0.04f * std::max({span.x, span.y, span.z}) + 1.0f);
  Camera camera = Camera::Frame(options.view, bounds, options.width, options.height);
  if (options.verbose) {
    // Indexed by the numeric value of options.view, so the order must match that enum.
    static const char* const kViews[] = {"top", "side", "front", "iso"};
    char line[200];
    const D3DXVECTOR3& c = camera.Centre();
    std::snprintf(line, sizeof line, "trailview: camera %s, %.6f pixels per unit, centre %.4f %.4f %.4f, panel %dx%d",
                  kViews[static_cast<int>(options.view)], static_cast<double>(camera.PixelsPerUnit()),
                  static_cast<double>(c.x), static_cast<double>(c.y), static_cast<double>(c.z), options.width,
                  options.height);
    PrintLine(line);
  }
  return camera;
}

PanelText MomentText(const Options& options, const std::string& name, const Snapshot& s, bool filmstrip) {
  // Empty strings make RenderPanel skip both lines of text.
  if (options.plain) return {};
  PanelText text;
  text.title = (filmstrip ? std::string() : name + "  ") + "t=" + FormatSeconds(s.ticks);
  text.detail = s.boxes.empty() ? "trail gone" : std::to_string(s.live) + " live, " + std::to_string(s.born) + " born";
  return text;
}

Overlays EffectiveOverlays(const Options& options) {
  Overlays o = options.overlays;
  // Plain drops only these three; the path, box and extent overlays stay as the options set them.
  if (options.plain) o.grid = o.frame = o.legend = false;
  return o;
}

// The trail skips every sprite while its class holds no shader: say why the picture is empty.
void WarnIfUndrawn(kelObjClass* cls, const RunResult& run) {
  // Shared by all runs in the process, so a comparison of several steps warns at most once.
  static bool warned = false;
  if (!run.liveButUndrawn || warned) return;
  warned = true;
  std::fprintf(stderr,
               "trailview: warning: the trail had live sprites but drew none: the class holds no shader for "
               "\"%s\" (a sequence is 'FIRST'LAST'FORMAT with LAST >= FIRST and one integer in FORMAT)\n",
               ReadStringParam(cls, "shader").c_str());
}

// The largest distance between the i-th newest live sprites of two runs.
float LargestDistance(const std::vector<D3DXVECTOR3>& a, const std::vector<D3DXVECTOR3>& b) {
  float largest = 0;
  // Pairs sprites only as far as the shorter list goes, so a difference in count does not show
  // here, and an empty list gives 0. A pair at (0,0,0) and (3,4,0) gives 5.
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
  const uint64_t total = DurationTicks(cls, options);
  const FlightPlan plan = MakePlan(options, total);
  const std::vector<PathSample> path = SamplePath(plan, kPathSampleSeconds);
  const Camera camera = FrameFlight(cls, options, path);
  RunSettings settings = SettingsFor(options, plan, options.step, total);
  // Counting from 1 skips tick 0 and puts the last snapshot exactly at the end. Multiplying before
  // dividing keeps the spacing even: 1000 ticks in 3 frames give 333, 666 and 1000.
  for (int k = 1; k <= options.frames; ++k)
    settings.snapshotTicks.push_back(total * static_cast<uint64_t>(k) / static_cast<uint64_t>(options.frames));
  std::vector<Image> panels;
  const std::string name = cls->GetName();
  // Captures locals by reference, so it may be called only while this function is running.
  auto sink = [&](const Snapshot& s) {
    panels.push_back(RenderPanel(camera, shaders, s, plan, path, EffectiveOverlays(options),
                                 MomentText(options, name, s, options.frames > 1)));
  };
  // Must come before the run, because the sink looks up shaders by handle while the run is going.
  shaders.ForgetHandles();
  if (!RunFlight(cls, settings, sink, outcome.run, why)) return false;
  WarnIfUndrawn(cls, outcome.run);
  outcome.picture = SideBySide(panels);
  return true;
}

bool RenderComparison(kelFlyEffectClass* cls, const Options& options, ShaderBank& shaders, Outcome& outcome,
                      std::string& why) {
  const uint64_t total = DurationTicks(cls, options);
  const FlightPlan plan = MakePlan(options, total);
  const std::vector<PathSample> path = SamplePath(plan, kPathSampleSeconds);
  const Camera camera = FrameFlight(cls, options, path);
  std::vector<Image> panels;
  std::vector<D3DXVECTOR3> reference;
  for (std::size_t i = 0; i < options.compareSteps.size(); ++i) {
    const uint32_t step = options.compareSteps[i];
    // Plan, seed and duration are the same for each run, so only the step differs.
    RunSettings settings = SettingsFor(options, plan, step, total);
    // A single snapshot at the end gives one panel per step.
    settings.snapshotTicks = {total};
    RunResult run;
    auto sink = [&](const Snapshot& s) {
      PanelText text;
      if (!options.plain) {
        text.title = "step " + std::to_string(step) + " ms";
        text.detail = std::to_string(s.born) + " born, " + std::to_string(s.live) + " live";
      }
      panels.push_back(RenderPanel(camera, shaders, s, plan, path, EffectiveOverlays(options), text));
    };
    shaders.ForgetHandles();
    // A failure at a later step leaves outcome.run holding the previous step's result.
    if (!RunFlight(cls, settings, sink, run, why)) return false;
    WarnIfUndrawn(cls, run);
    // The first step is the reference, so its own line reports a distance of 0.00 when its
    // positions are finite.
    if (i == 0) reference = run.liveEndNewestFirst;
    char line[200];
    std::snprintf(line, sizeof line,
                  "trailview: step %u: %ld sprites born, %d live at the end, largest distance %.2f to step %u", step,
                  run.born, run.liveEnd, static_cast<double>(LargestDistance(reference, run.liveEndNewestFirst)),
                  options.compareSteps[0]);
    PrintLine(line);
    outcome.run = run;  // the summary reports the last step's run
  }
  outcome.picture = SideBySide(panels);
  return true;
}

}  // namespace trailview
