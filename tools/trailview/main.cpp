// main.cpp - trailview: the engine's side of the sprite trail, in miniature.
//
// The story of one run: read the options; load the plug-in and name its class; set
// its parameters from the file and the -p options; list or save them if asked; fly
// the entity and render the picture (one moment, a filmstrip or a frame-step
// comparison); then shut down as the engine does (the world, then the class) and
// report what happened, the leak tracker's count included.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "apply.h"
#include "console.h"
#include "kelHost.h"
#include "options.h"
#include "paramfile.h"
#include "picture.h"
#include "plugin.h"
#include "png_io.h"
#include "simulation.h"
#include "texture.h"

using namespace trailview;

namespace {

// Handed to Setup when no parameter file is given, or when the file's module text is missing or
// empty.
constexpr const char* kDefaultModule = "fly_spritetrail";
// The class name used without a parameter file, and Stem's fallback when a path leaves no name.
constexpr const char* kDefaultClassName = "spritetrail";
// One set of samples at this spacing serves both the camera's bounds and the path handed to each
// panel.
constexpr float kPathSampleSeconds = 0.005f;

// A run-time failure: the message goes to stderr and the exit code is kept.
struct Failure {
  int code;
  // The complete line to print, with its "trailview: " or "file:line: " prefix already in place;
  // Fail adds only the newline.
  std::string message;
};

// A tick is a millisecond, so 1234 ticks give "1.23 s". Even the largest uint64_t fits the buffer.
std::string FormatSeconds(uint64_t ticks) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(ticks) / 1000.0);
  return text;
}

// Names the class after its parameter file: "sets/smoke.v2.txt" gives "smoke.v2". The result is
// cut to kMaxTextLength, the longest name a class buffer holds.
std::string Stem(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Searched after the folder is cut off, so a dot in a folder's name doesn't count. A dot in
  // first place is kept: ".txt" stays ".txt" and doesn't become empty.
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return name.empty() ? kDefaultClassName : name.substr(0, kMaxTextLength);
}

// Leaves text untouched unless the whole read succeeds; why is set on each failure.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& why) {
  struct stat st;
  // Opening a folder as a stream can succeed on Linux and fail only at the first read, so it is
  // refused by name here. If stat itself fails, the open below reports the reason.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    why = "cannot read '" + path + "': it is a folder";
    return false;
  }
  // Binary mode passes the bytes through unchanged; ParseParamText handles the line endings
  // itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  std::ostringstream buffer;
  // An empty file inserts nothing, which sets the fail bit on buffer and not on in, so it reads as
  // an empty text and not as an error.
  buffer << in.rdbuf();
  if (in.bad()) {
    why = "cannot read '" + path + "'";
    return false;
  }
  text = buffer.str();
  return true;
}

// ---- Parameters ----

bool LoadParamText(const Options& options, ParamText& params, Failure& failure) {
  // Without a file, params stays empty: the class keeps the values it has after Create, apart from
  // the -p options.
  if (options.paramFile.empty()) return true;
  std::string text, why;
  if (!ReadWholeFile(options.paramFile, text, why)) {
    failure = {kExitFailure, "trailview: " + why};
    return false;
  }
  ParseError error;
  if (!ParseParamText(text, params, error)) {
    failure = {kExitFailure, options.paramFile + ":" + std::to_string(error.line) + ": " + error.message};
    return false;
  }
  return true;
}

// As the engine does: name and link the class, finish it, then set each value and announce it.
bool ConfigureClass(kelObjClass* cls, const Options& options, const ParamText& params, Failure& failure) {
  std::string name = options.paramFile.empty() ? kDefaultClassName : Stem(options.paramFile);
  // The save file takes precedence because Backup is called without a path: the name given to
  // Setup is the one the class has been told.
  std::string file = !options.saveFile.empty() ? options.saveFile : options.paramFile;
  std::string module = params.module.empty() ? kDefaultModule : params.module;
  cls->Setup(name.c_str(), file.c_str(), module.c_str(), nullptr);
  cls->Create();
  std::string why;
  // Applied in file order, so a repeated name ends with its last value. The first refusal stops
  // the run, with the earlier values already set.
  for (const ParamAssignment& a : params.params) {
    if (!ApplyParam(cls, a.name, a.value, why)) {
      failure = {kExitFailure, options.paramFile + ":" + std::to_string(a.line) + ": " + why};
      return false;
    }
  }
  // These come after the file's values, so a -p option overrides the same name in the file.
  for (const std::string& text : options.overrides) {
    ParamAssignment a;
    ParseAssignment(text, a, why);  // checked when the options were read
    // The module text goes through SetModule instead of ApplyParam; the comma expression makes
    // that branch count as success.
    bool ok = a.name == "module" ? (cls->SetModule(a.value.c_str()), true) : ApplyParam(cls, a.name, a.value, why);
    if (!ok) {
      // A bad -p value is a usage error, while a bad value in the file exits with kExitFailure.
      failure = {kExitUsage, "trailview: -p " + text + ": " + why};
      return false;
    }
  }
  return true;
}

// Runs after ConfigureClass, so the listing and the saved file both show the file's values with
// the -p options on top.
bool ListAndSave(kelObjClass* cls, const Options& options, Failure& failure) {
  if (options.list) {
    cls->PrintParams();
    EndConsoleLine();
  }
  if (options.saveFile.empty()) return true;
  // Must come before Save, or the copy would hold the new values instead of the earlier ones. An
  // answer of 0 is only reported, and the save still goes ahead.
  if (options.backup) {
    if (cls->Backup() != 0)
      PrintLine("trailview: backed up '" + options.saveFile + "' to a time-stamped copy beside it");
    else
      PrintLine("trailview: no earlier '" + options.saveFile + "' to back up");
  }
  if (cls->Save(options.saveFile.c_str()) == 0) {
    failure = {kExitFailure, "trailview: cannot write '" + options.saveFile + "'"};
    return false;
  }
  PrintLine("trailview: saved the parameters to '" + options.saveFile + "'");
  return true;
}

// ---- The flight and its picture ----

uint64_t DurationTicks(kelObjClass* cls, const Options& options) {
  // Rounded, so a product that lands just under a whole number doesn't lose a tick.
  if (options.durationGiven || options.removeAt < 0) return static_cast<uint64_t>(std::llround(options.duration * 1000));
  // Long enough for the trail to let its last sprite run out and remove itself.
  int64_t life = std::max<int32_t>(0, ReadIntParam(cls, "sprite_duration"));
  // The longest step of all compared runs counts, because they share one duration.
  uint32_t longestStep = options.step;
  for (uint32_t s : options.compareSteps) longestStep = std::max(longestStep, s);
  // Removal at 2 s, sprites living 1000 ticks and a longest step of 50 give 2000 + 1000 + 100 +
  // 250 = 3350 ticks.
  return static_cast<uint64_t>(std::llround(options.removeAt * 1000)) + static_cast<uint64_t>(life) +
         2 * longestStep + 250;
}

// The duration comes from the computed ticks and not from options.duration, which DurationTicks
// passes over when a removal is asked for without an explicit duration.
FlightPlan MakePlan(const Options& options, uint64_t durationTicks) {
  FlightPlan plan;
  plan.kind = options.path;
  plan.speed = options.speed;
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
  // A factor below 1 is raised to 1, so a shrinking sprite still gets room for its starting size.
  float grow = std::max(1.0f, std::fabs(ReadFloatParam(cls, "grow")));
  float var = 1 + std::fabs(static_cast<float>(ReadIntParam(cls, "size_var"))) / 100;
  // 0.75 is a little over half the diagonal of a unit square (0.707), which leaves room for a
  // turned sprite. Size 16, grow 2, size_var 50 and random_offset 4 give 0.75 * 16 * 2 * 1.5 + 4 =
  // 40.
  float reach = 0.75f * size * grow * var + std::fabs(ReadFloatParam(cls, "random_offset"));
  if (ReadIntParam(cls, "noise") != 0) reach += std::fabs(ReadFloatParam(cls, "ns_amplitude"));
  // Each parameter can be finite and their product still overflow a float. Such a reach becomes 10
  // and a huge one is capped at 1e5, so the bounds never grow by an infinite amount.
  reach = std::isfinite(reach) ? std::min(reach, 1e5f) : 10.0f;
  D3DXVECTOR3 span = bounds.max - bounds.min;
  // The margin is 4% of the longest side plus one unit, so a path that stays at one point still
  // gets a box with some size.
  bounds.Grow(reach + 0.04f * std::max({span.x, span.y, span.z}) + 1.0f);
  Camera camera = Camera::Frame(options.view, bounds, options.width, options.height);
  if (options.verbose) {
    // Indexed by the numeric value of options.view, so the order here must follow that
    // enumeration.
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

struct Outcome {
  RunResult run;
  // A placeholder until SideBySide's result replaces it.
  Image picture{1, 1, kBackground};
  int warnings = 0;
};

// A filmstrip panel shows only the time, "t=1.50 s"; a single picture puts the class name in front
// of it.
PanelText MomentText(const Options& options, const std::string& name, const Snapshot& s, bool filmstrip) {
  if (options.plain) return {};
  PanelText text;
  text.title = (filmstrip ? std::string() : name + "  ") + "t=" + FormatSeconds(s.ticks);
  text.detail = s.boxes.empty() ? "trail gone" : std::to_string(s.live) + " live, " + std::to_string(s.born) + " born";
  return text;
}

// Works on a copy. Plain output switches off the grid, frame and legend and leaves the other
// overlays as the options set them.
Overlays EffectiveOverlays(const Options& options) {
  Overlays o = options.overlays;
  if (options.plain) o.grid = o.frame = o.legend = false;
  return o;
}

bool RenderMoments(kelFlyEffectClass* cls, const Options& options, ShaderBank& shaders, Outcome& outcome,
                   Failure& failure) {
  const uint64_t total = DurationTicks(cls, options);
  const FlightPlan plan = MakePlan(options, total);
  const std::vector<PathSample> path = SamplePath(plan, kPathSampleSeconds);
  const Camera camera = FrameFlight(cls, options, path);
  RunSettings settings;
  settings.plan = plan;
  settings.stepTicks = options.step;
  settings.seed = options.seed;
  settings.durationTicks = total;
  settings.progress = options.progress;
  // Evenly spaced moments: 3000 ticks and 4 frames give 750, 1500, 2250 and 3000. Multiplying
  // before dividing makes the last one exactly the total.
  for (int k = 1; k <= options.frames; ++k)
    settings.snapshotTicks.push_back(total * static_cast<uint64_t>(k) / static_cast<uint64_t>(options.frames));
  std::vector<Image> panels;
  const std::string name = cls->GetName();
  // Each panel is rendered inside the callback because the snapshot's draw list is valid only
  // there.
  auto sink = [&](const Snapshot& s) {
    panels.push_back(RenderPanel(camera, shaders, s, plan, path, EffectiveOverlays(options),
                                 MomentText(options, name, s, options.frames > 1)));
  };
  shaders.ForgetHandles();
  std::string why;
  if (!RunFlight(cls, settings, sink, outcome.run, why)) {
    failure = {kExitFailure, "trailview: " + why};
    return false;
  }
  outcome.picture = SideBySide(panels);
  return true;
}

// The largest distance between the i-th newest live sprites of two runs.
float LargestDistance(const std::vector<D3DXVECTOR3>& a, const std::vector<D3DXVECTOR3>& b) {
  // Sprites are paired by index from the newest, and the surplus of the longer list is ignored. If
  // either list is empty the answer is 0.
  float largest = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    D3DXVECTOR3 d = a[i] - b[i];
    largest = std::max(largest, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
  }
  return largest;
}

bool RenderComparison(kelFlyEffectClass* cls, const Options& options, ShaderBank& shaders, Outcome& outcome,
                      Failure& failure) {
  // Duration, plan, path and camera are worked out once, so the panels differ by the frame step
  // alone and can be compared by eye.
  const uint64_t total = DurationTicks(cls, options);
  const FlightPlan plan = MakePlan(options, total);
  const std::vector<PathSample> path = SamplePath(plan, kPathSampleSeconds);
  const Camera camera = FrameFlight(cls, options, path);
  std::vector<Image> panels;
  std::vector<D3DXVECTOR3> reference;
  for (std::size_t i = 0; i < options.compareSteps.size(); ++i) {
    const uint32_t step = options.compareSteps[i];
    RunSettings settings;
    settings.plan = plan;
    settings.stepTicks = step;
    settings.seed = options.seed;
    settings.durationTicks = total;
    settings.progress = options.progress;
    // One snapshot at the very end. RunFlight cuts its last frame to fit, so different steps
    // finish at the same tick: 3000 ticks at step 70 are 42 full frames and one of 60.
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
    std::string why;
    if (!RunFlight(cls, settings, sink, run, why)) {
      failure = {kExitFailure, "trailview: " + why};
      return false;
    }
    // The first step is the reference for the others, so its own line reports a distance of 0.00.
    if (i == 0) reference = run.liveEndNewestFirst;
    char line[200];
    std::snprintf(line, sizeof line,
                  "trailview: step %u: %ld sprites born, %d live at the end, largest distance %.2f to step %u",
                  step, run.born, run.liveEnd, static_cast<double>(LargestDistance(reference, run.liveEndNewestFirst)),
                  options.compareSteps[0]);
    PrintLine(line);
    outcome.run = run;  // the summary reports the last step's run
  }
  outcome.picture = SideBySide(panels);
  return true;
}

bool WritePicture(const Options& options, const Image& picture, Failure& failure) {
  std::string why;
  if (!WritePngAtomic(options.output, picture.ToRgba8(), why)) {
    failure = {kExitFailure, "trailview: " + why};
    return false;
  }
  return true;
}

// liveBlocks has to be counted after the world and the class are gone, or blocks still in use
// would be included.
std::string Summary(const Options& options, const Outcome& outcome, int liveBlocks) {
  const RunResult& r = outcome.run;
  std::string s = "trailview: " + std::to_string(r.ticks) + " ticks in " + std::to_string(r.frames) + " frames, " +
                  std::to_string(r.born) + " sprites born, " + std::to_string(r.liveEnd) + " live at the end";
  // Without a removal in the options and with the trail still there, the summary says nothing
  // about it.
  if (r.trailRemoved)
    s += ", trail removed at " + FormatSeconds(r.removedAtTicks);
  else if (options.removeAt >= 0)
    s += ", trail not yet removed";
  s += ", " + std::to_string(liveBlocks) + " live tracked blocks, wrote " + options.output;
  return s;
}

// Returns the exit code, so main can write "return Fail(...)" and still run its destructors.
int Fail(const Failure& failure) {
  EndConsoleLine();
  std::fprintf(stderr, "%s\n", failure.message.c_str());
  return failure.code;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string why;
  switch (ParseOptions(argc, argv, options, why)) {
    case ParseOutcome::Help:
      std::fputs(HelpText().c_str(), stdout);
      return kExitOk;
    case ParseOutcome::Error:
      std::fprintf(stderr, "trailview: %s\nTry 'trailview --help' for the options.\n", why.c_str());
      return kExitUsage;
    case ParseOutcome::Run:
      break;
  }
  Failure failure;
  ParamText params;
  // Only the file's form is checked here, before any plug-in is loaded; names and values are
  // checked in ConfigureClass, which needs the class.
  if (!LoadParamText(options, params, failure)) return Fail(failure);

  // Declared before plugin so that it is destroyed after it: Plugin's destructor may still reset
  // the world and delete the class, and the bank must outlive both.
  ShaderBank shaders;
  if (!options.shaderDir.empty() && !shaders.SetDirectory(options.shaderDir, why))
    return Fail({kExitFailure, "trailview: --shader-dir: " + why});
  // The shader service and the console echo are in place before Load runs the plug-in's factory.
  shaders.RegisterWithService();
  InstallConsoleEcho();

  // From here on an early return needs no cleanup of its own; the destructor resets the world,
  // then deletes the class.
  Plugin plugin;
  const std::string pluginPath = options.plugin.empty() ? DefaultPluginPath() : options.plugin;
  if (!plugin.Load(pluginPath, why)) return Fail({kExitFailure, "trailview: " + why});
  if (options.verbose) PrintLine("trailview: plug-in " + pluginPath);
  if (!ConfigureClass(plugin.Class(), options, params, failure)) return Fail(failure);
  if (!ListAndSave(plugin.Class(), options, failure)) return Fail(failure);

  // Listing or saving alone makes no picture. An explicit output, several frames or steps to
  // compare ask for one, and so does a run with nothing else to do.
  const bool render = options.outputGiven || options.frames > 1 || !options.compareSteps.empty() ||
                      (!options.list && options.saveFile.empty());
  if (!render) return kExitOk;

  Outcome outcome;
  bool ok = options.compareSteps.empty() ? RenderMoments(plugin.Effect(), options, shaders, outcome, failure)
                                         : RenderComparison(plugin.Effect(), options, shaders, outcome, failure);
  if (!ok || !WritePicture(options, outcome.picture, failure)) return Fail(failure);

  // Shut down as the engine does: the world first (remaining trails go), then the class.
  kelHost_WorldReset();
  // Deleted now and not left to the destructor, so that the count below doesn't include the class.
  // DeleteClass clears the pointer, so the destructor won't delete it again.
  plugin.DeleteClass();
  const int liveBlocks = kelHost_LiveBlocks();
  PrintLine(Summary(options, outcome, liveBlocks));
  // Blocks left over are reported but don't change the exit code.
  if (liveBlocks > 0) kelHost_LeakReport(stderr);
  RemoveConsoleEcho();
  return kExitOk;
}
