// main.cpp - trailview: the engine's side of the sprite trail, in miniature.
//
// The story of one run: read the options; load the plug-in and name its class; set
// its parameters from the file and the -p options; list or save them if asked; fly
// the entity and render the picture (one moment, a filmstrip or a frame-step
// comparison); then shut down as the engine does (the world, then the class) and
// report what happened, the leak tracker's count included.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/apply.h"
#include "core/console.h"
#include "core/param_info.h"
#include "core/param_save.h"
#include "core/paramfile.h"
#include "core/plugin.h"
#include "core/view_file.h"
#include "io/file_out.h"
#include "kelHost.h"
#include "options.h"
#include "render/png_io.h"
#include "render/preview.h"
#include "render/texture.h"
#include "render/webp_io.h"
#if TRAILVIEW_STUDIO
#include "studio/server.h"
#endif

using namespace trailview;

namespace {

// A run-time failure: the message goes to stderr and the exit code is kept.
struct Failure {
  int code;
  std::string message;
};

// ---- The view saved beside the file ----

// NAME.trail.view, when it is there, sets the flight and the camera the command line
// leaves unsaid.
bool ApplyViewFile(Options& options, std::string& why) {
#if TRAILVIEW_VIEW_FILES
  if (options.paramFile.empty()) return true;
  ViewFile view;
  bool found = false;
  const std::string path = ViewFileFor(options.paramFile);
  if (!ReadViewFile(path, view, found, why)) return false;
  if (!found) return true;
  for (const auto& [name, value] : view.options)
    if (options.given.count(name) == 0 && !ApplyOption(name, value, options, why)) {
      why = path + ": " + why;
      return false;
    }
  if (view.follow && options.given.count("--follow") == 0) options.preview.follow = *view.follow;
  if (view.trails) options.flight.trails = *view.trails;
  options.page = view.page;
#else
  (void)options;
  (void)why;
#endif
  return true;
}

// ---- Parameters ----

bool LoadParamText(const Options& options, ParamText& params, Failure& failure) {
  if (options.paramFile.empty()) return true;
  std::string text, why;
  if (!ReadParamFile(options.paramFile, text, why)) {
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

// A colour on the command line may be written as --background takes one, with commas
// (255,255,200,140); the parameter file keeps the class's own form, with spaces.
std::string CommandLineValue(const std::string& name, std::string value) {
  const ParamInfo* info = FindParamInfo(name);
  if (info != nullptr && info->kind == ParamKind::Colour) std::replace(value.begin(), value.end(), ',', ' ');
  return value;
}

// As the engine does: name and link the class, finish it, then set each value and announce it.
bool ConfigureClass(kelObjClass* cls, const Options& options, const ParamText& params, Failure& failure) {
  SetUpClass(cls, options.paramFile, !options.saveFile.empty() ? options.saveFile : options.paramFile, params.module);
  std::string why;
  if (!ApplyParamLines(cls, options.paramFile, params, why)) {
    failure = {kExitFailure, why};
    return false;
  }
  for (const std::string& text : options.overrides) {
    ParamAssignment a;
    ParseAssignment(text, a, why);  // checked when the options were read
    // The whole option, since reading it trims a CR at either end of the value.
    if (!CheckOneLine(text.substr(text.find('=') + 1), why)) {
      failure = {kExitUsage, "trailview: -p " + a.name + ": " + why};
      return false;
    }
    bool ok = a.name == "module" ? (cls->SetModule(a.value.c_str()), true)
                                 : ApplyParam(cls, a.name, CommandLineValue(a.name, a.value), why);
    if (!ok) {
      failure = {kExitUsage, "trailview: -p " + text + ": " + why};
      return false;
    }
  }
  return true;
}

// The copy of the earlier file is what --backup promises: when it cannot be made,
// nothing is saved over that file; when the save does not land, the copy goes again.
bool SaveParams(kelObjClass* cls, const Options& options, Failure& failure) {
  const std::string& file = options.saveFile;
  SaveRequest request;
  request.backup = options.backup;
  SaveOutcome outcome;
  std::string why;
  if (!SaveClassParams(cls, file, "--save", why, request, &outcome)) {
    if (why.rfind("cannot back up", 0) == 0)
      why = "--backup: cannot copy '" + file +
            "' to a time-stamped name beside it (the class's Backup failed); nothing was saved, "
            "and the file keeps what it held";
    failure = {kExitFailure, "trailview: " + why};
    return false;
  }
  if (options.backup && outcome.backupName.empty())
    PrintLine("trailview: no earlier '" + file + "' to back up");
  else if (options.backup)
    PrintLine("trailview: backed up '" + file + "' to '" + outcome.backupName + "'");
  return true;
}

bool ListAndSave(const Plugin& plugin, const Options& options, Failure& failure) {
  kelObjClass* const cls = plugin.Class();
  if (options.describe) {
    const std::string text = DescribeParams([&plugin](const ParamInfo& p) { return plugin.DefaultText(p.name); },
                                            [cls](const ParamInfo& p) { return ParamValueText(cls, p); });
    std::fputs(text.c_str(), stdout);
  } else if (options.list) {
    cls->PrintParams();
    EndConsoleLine();
  }
  if (options.saveFile.empty()) return true;
  std::string real, why;
  if (!ResolveOutputPath(options.saveFile, "--save", real, why)) {
    failure = {kExitFailure, "trailview: " + why};
    return false;
  }
  if (!SaveParams(cls, options, failure)) return false;
  PrintLine("trailview: saved the parameters to '" + options.saveFile + "'");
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

// A name whose ending says another format would mislead whoever opens the file.
void WarnAboutEnding(const std::string& path, const char* option, const char* ending, const char* format) {
  const std::size_t n = std::strlen(ending);
  std::string tail = path.size() >= n ? path.substr(path.size() - n) : "";
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (tail != ending)
    PrintError(std::string("trailview: warning: ") + option + " '" + path + "' does not end in " + ending +
               ": the file is " + format + " all the same");
}

// The folder for --frames-dir: made when missing (its parent must exist), refused
// when something else stands there.
bool PrepareFramesDir(const std::string& dir, Failure& failure) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    failure = {kExitFailure, "trailview: --frames-dir: '" + dir + "' is " + KindOfFile(st.st_mode) + ", not a folder"};
    return false;
  }
  if (mkdir(dir.c_str(), 0777) != 0) {
    failure = {kExitFailure, "trailview: --frames-dir: cannot make '" + dir + "': " + std::strerror(errno)};
    return false;
  }
  return true;
}

bool CheckOutputs(const Options& options, bool still, Failure& failure) {
  std::string real, why;
  if (still && !ResolveOutputPath(options.output, "--output", real, why)) {
    failure = {kExitFailure, "trailview: " + why};
    return false;
  }
  if (!options.animate.empty() && !ResolveOutputPath(options.animate, "--animate", real, why)) {
    failure = {kExitFailure, "trailview: " + why};
    return false;
  }
  if (!options.framesDir.empty() && !PrepareFramesDir(options.framesDir, failure)) return false;
  if (still) WarnAboutEnding(options.output, "--output", ".png", "a PNG picture");
  if (!options.animate.empty()) WarnAboutEnding(options.animate, "--animate", ".webp", "an animated WebP");
  return true;
}

std::string FrameFileName(const std::string& dir, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame%04d.png", index + 1);
  return dir + name;
}

// --animate and --frames-dir from one run: each frame goes to the encoder and to its
// numbered PNG as it is drawn; the animation is written once complete.
bool RenderMotion(kelFlyEffectClass* cls, const Options& options, ShaderBank& shaders, Outcome& outcome,
                  Failure& failure) {
  std::unique_ptr<WebpAnimation> animation;
  if (!options.animate.empty())
    animation = std::make_unique<WebpAnimation>(options.preview.width, options.preview.height);
  int written = 0;
  auto frame = [&](const Image& image, int index, std::string& why) {
    const Rgba8Image rgba = image.ToRgba8();
    if (animation && !animation->AddFrame(rgba, FrameDurationMs(index, options.preview.fps), why)) {
      why = "--animate: " + why;
      return false;
    }
    if (!options.framesDir.empty()) {
      if (!WritePngAtomic(FrameFileName(options.framesDir, index), rgba, why, "--frames-dir")) return false;
      ++written;
    }
    return true;
  };
  std::string why;
  if (!RenderAnimation(cls, options.flight, options.preview, shaders, frame, outcome, why)) {
    failure = {kExitFailure, "trailview: " + why};
    return false;
  }
  if (animation) {
    if (!animation->FinishToFile(options.animate, "--animate", why)) {
      failure = {kExitFailure, "trailview: " + why};
      return false;
    }
    PrintLine("trailview: wrote " + options.animate + ", " + std::to_string(animation->FrameCount()) + " frames at " +
              std::to_string(options.preview.fps) + " fps");
  }
  if (!options.framesDir.empty())
    PrintLine("trailview: wrote " + std::to_string(written) + " frames to " + options.framesDir +
              "/ (frame0001.png on)");
  return true;
}

std::string Summary(const Options& options, const Outcome& outcome, int liveBlocks, bool still) {
  const RunResult& r = outcome.run;
  std::string s = "trailview: " + std::to_string(r.ticks) + " ticks in " + std::to_string(r.frames) + " frames, " +
                  std::to_string(r.liveEnd) + " live at the end";
  if (outcome.panels > 1) s += " (all " + std::to_string(outcome.panels) + " panels)";
  if (r.trailRemoved)
    s += ", trail removed at " + FormatSeconds(r.removedAtTicks);
  else if (options.flight.removeAt >= 0)
    s += ", trail not yet removed";
  s += ", " + std::to_string(liveBlocks) + " live tracked blocks";
  if (still) s += ", wrote " + options.output;
  return s;
}

int Fail(const Failure& failure) {
  EndConsoleLine();
  PrintError(failure.message);
  return failure.code;
}

#if TRAILVIEW_STUDIO
// The studio starts on the options' file, plug-in, port, flight and view.
studio::StudioStart StudioStartFrom(const Options& o) {
  studio::StudioStart start;
  start.files = {o.paramFile, o.plugin, o.shaderDir,
                 o.presetsDir.empty() ? studio::DefaultPresetsFolder() : o.presetsDir};
  start.port = o.port;
  Flight flight = o.flight;
  flight.runsOut = false;  // a studio run lasts the duration asked for, removal or not
  start.flight = studio::WithinLimits(flight);
  start.view = studio::ViewStartFor(o.preview.view, o.preview.zoom, o.preview.follow, o.preview.background);
  start.view.page = o.page;
  return start;
}
#endif

int RunTrailview(int argc, char** argv) {
  Options options;
  std::string why;
  switch (ParseOptions(argc, argv, options, why)) {
    case ParseOutcome::Help:
      std::fputs(HelpText().c_str(), stdout);
      return kExitOk;
    case ParseOutcome::Version:
      std::fputs(VersionText().c_str(), stdout);
      return kExitOk;
    case ParseOutcome::Error:
      PrintError("trailview: " + why + "\nTry 'trailview --help' for the options.");
      return kExitUsage;
    case ParseOutcome::Run:
      break;
  }
  if (!ApplyViewFile(options, why)) {
    std::fprintf(stderr, "trailview: %s\n", why.c_str());
    return kExitFailure;
  }
  if (options.studio) {
#if TRAILVIEW_STUDIO
    return studio::RunStudio(StudioStartFrom(options)) ? kExitOk : kExitFailure;
#else
    std::fprintf(stderr,
                 "trailview: --studio: this trailview was built without the studio "
                 "(it needs libcpp-httplib-dev and nlohmann-json3-dev)\n");
    return kExitFailure;
#endif
  }
  Failure failure;
  ParamText params;
  if (!LoadParamText(options, params, failure)) return Fail(failure);

  ShaderBank shaders;
  if (!options.shaderDir.empty() && !shaders.SetDirectory(options.shaderDir, why))
    return Fail({kExitFailure, "trailview: --shader-dir: " + why});
  shaders.RegisterWithService();
  InstallConsoleEcho();

  Plugin plugin;
  const std::string pluginPath = options.plugin.empty() ? DefaultPluginPath() : options.plugin;
  if (!plugin.Load(pluginPath, why)) return Fail({kExitFailure, "trailview: " + why});
  if (options.preview.verbose) PrintLine("trailview: plug-in " + pluginPath);
  if (!ConfigureClass(plugin.Class(), options, params, failure)) return Fail(failure);
  if (!ListAndSave(plugin, options, failure)) return Fail(failure);

  const bool moving = !options.animate.empty() || !options.framesDir.empty();
  const bool still = options.outputGiven || options.preview.frames > 1 || !options.preview.compareSteps.empty() ||
                     !options.preview.vary.empty() || (!options.list && options.saveFile.empty() && !moving);
  if (!still && !moving) return kExitOk;
  if (!options.preview.vary.empty() && !CheckVariants(plugin.Class(), options.preview, why))
    return Fail({kExitUsage, "trailview: " + why});
  // What stands at each output path is checked before the run, so a refusal costs nothing.
  if (!CheckOutputs(options, still, failure)) return Fail(failure);

  Outcome outcome;
  if (moving && !RenderMotion(plugin.Effect(), options, shaders, outcome, failure)) return Fail(failure);
  if (still) {
    bool ok = !options.preview.compareSteps.empty()
                  ? RenderComparison(plugin.Effect(), options.flight, options.preview, shaders, outcome, why)
              : !options.preview.vary.empty()
                  ? RenderVariants(plugin.Effect(), options.flight, options.preview, shaders, outcome, why)
                  : RenderMoments(plugin.Effect(), options.flight, options.preview, shaders, outcome, why);
    if (!ok) return Fail({kExitFailure, "trailview: " + why});
    if (!WritePicture(options, outcome.picture, failure)) return Fail(failure);
  }

  // Shut down as the engine does: the world first (remaining trails go), then the class.
  kelHost_WorldReset();
  plugin.DeleteClass();
  const int liveBlocks = kelHost_LiveBlocks();
  PrintLine(Summary(options, outcome, liveBlocks, still));
  if (liveBlocks > 0) kelHost_LeakReport(stderr);
  RemoveConsoleEcho();
  return kExitOk;
}

}  // namespace

// An allocation that fails (a huge picture under a memory limit) ends the run with a
// message and exit 1, never an abort.
int main(int argc, char** argv) {
  try {
    return RunTrailview(argc, argv);
  } catch (const std::bad_alloc&) {
    EndConsoleLine();
    std::fputs("trailview: out of memory\n", stderr);
    return kExitFailure;
  }
}
