// options.cpp - getopt_long, strict option values and the help text.
#include "options.h"

#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/param_info.h"
#include "core/paramfile.h"

namespace trailview {

namespace {

enum OptionId : int {
  kOptList = 1000,
  kOptDescribe,
  kOptSave,
  kOptBackup,
  kOptPlugin,
  kOptShaderDir,
  kOptPath,
  kOptSpeed,
  kOptDuration,
  kOptStep,
  kOptSeed,
  kOptStopAt,
  kOptTeleportAt,
  kOptRemoveAt,
  kOptView,
  kOptSize,
  kOptFrames,
  kOptCompareSteps,
  kOptOverlay,
  kOptNoGrid,
  kOptPlain,
  kOptNoProgress,
  kOptVersion,
  kOptAnimate,
  kOptFps,
  kOptFramesDir,
  kOptFit,
  kOptZoom,
  kOptFollow,
  kOptBackground,
  kOptColumns,
  kOptVary,
  kOptStudio,
  kOptPort,
};

const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kOptVersion},
    {"verbose", no_argument, nullptr, 'v'},
    {"param", required_argument, nullptr, 'p'},
    {"output", required_argument, nullptr, 'o'},
    {"list", no_argument, nullptr, kOptList},
    {"describe", no_argument, nullptr, kOptDescribe},
    {"save", required_argument, nullptr, kOptSave},
    {"backup", no_argument, nullptr, kOptBackup},
    {"plugin", required_argument, nullptr, kOptPlugin},
    {"shader-dir", required_argument, nullptr, kOptShaderDir},
    {"path", required_argument, nullptr, kOptPath},
    {"speed", required_argument, nullptr, kOptSpeed},
    {"duration", required_argument, nullptr, kOptDuration},
    {"step", required_argument, nullptr, kOptStep},
    {"seed", required_argument, nullptr, kOptSeed},
    {"stop-at", required_argument, nullptr, kOptStopAt},
    {"teleport-at", required_argument, nullptr, kOptTeleportAt},
    {"remove-at", required_argument, nullptr, kOptRemoveAt},
    {"view", required_argument, nullptr, kOptView},
    {"size", required_argument, nullptr, kOptSize},
    {"frames", required_argument, nullptr, kOptFrames},
    {"compare-steps", required_argument, nullptr, kOptCompareSteps},
    {"overlay", required_argument, nullptr, kOptOverlay},
    {"no-grid", no_argument, nullptr, kOptNoGrid},
    {"plain", no_argument, nullptr, kOptPlain},
    {"no-progress", no_argument, nullptr, kOptNoProgress},
    {"animate", required_argument, nullptr, kOptAnimate},
    {"fps", required_argument, nullptr, kOptFps},
    {"frames-dir", required_argument, nullptr, kOptFramesDir},
    {"fit", required_argument, nullptr, kOptFit},
    {"zoom", required_argument, nullptr, kOptZoom},
    {"follow", no_argument, nullptr, kOptFollow},
    {"background", required_argument, nullptr, kOptBackground},
    {"columns", required_argument, nullptr, kOptColumns},
    {"vary", required_argument, nullptr, kOptVary},
    {"studio", no_argument, nullptr, kOptStudio},
    {"port", required_argument, nullptr, kOptPort},
    {nullptr, 0, nullptr, 0},
};

constexpr uint32_t kMaxStep = 10000;
constexpr int kMaxFrames = 32;
constexpr int kMaxSide = 8192;
constexpr long long kMaxPixels = 16LL * 1024 * 1024;  // the whole picture, all panels
constexpr int kMaxCompare = 8;
constexpr float kMaxDuration = 3600;
constexpr int kMaxFps = 60;
constexpr int kMaxVaryValues = 8;
constexpr int kMaxColumns = 32;

std::string Name(int id) {
  for (const option& o : kLongOptions)
    if (o.name != nullptr && o.val == id) return std::string("--") + o.name;
  return "?";
}

// " (did you mean 'circle'?)" for a value a slip away from one of the words, or nothing.
std::string Nearest(const std::string& given, std::initializer_list<std::string_view> words) {
  const std::string nearest = NearestName(given, std::span<const std::string_view>(words.begin(), words.size()));
  return nearest.empty() ? "" : " (did you mean '" + nearest + "'?)";
}

std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

// Each reader answers false with why naming the option.
bool ReadFloatOption(int id, const char* text, float lo, float hi, float& out, std::string& why) {
  float v = 0;
  std::string reason;
  if (!ParseFloat(text, v, reason)) {
    why = Name(id) + ": " + reason;
    return false;
  }
  if (v < lo || v > hi) {
    why = Name(id) + ": " + text + " is outside " + Number(lo) + " to " + Number(hi);
    return false;
  }
  out = v;
  return true;
}

bool ReadUintOption(int id, const char* text, long long lo, long long hi, long long& out, std::string& why) {
  std::string s = text;
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 12) {
    why = Name(id) + ": expected a whole number, got '" + s + "'";
    return false;
  }
  long long v = std::stoll(s);
  if (v < lo || v > hi) {
    why = Name(id) + ": " + s + " is outside " + std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  }
  out = v;
  return true;
}

bool ReadSize(const char* text, int& w, int& h, std::string& why) {
  std::string s = text;
  std::size_t x = s.find('x');
  long long a = 0, b = 0;
  std::string ignored;
  if (x == std::string::npos || !ReadUintOption(kOptSize, s.substr(0, x).c_str(), 16, kMaxSide, a, ignored) ||
      !ReadUintOption(kOptSize, s.substr(x + 1).c_str(), 16, kMaxSide, b, ignored)) {
    why = "--size: expected WIDTHxHEIGHT with each side from 16 to 8192, got '" + s + "'";
    return false;
  }
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

bool ReadView(const char* text, View& out, std::string& why) {
  std::string s = text;
  if (s == "top")
    out = View::Top;
  else if (s == "side")
    out = View::Side;
  else if (s == "front")
    out = View::Front;
  else if (s == "iso")
    out = View::Iso;
  else {
    why = "--view: expected top, side, front or iso, got '" + s + "'" + Nearest(s, {"top", "side", "front", "iso"});
    return false;
  }
  return true;
}

// The items of a comma-separated list, empty ones included ("a,,b" has three).
std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = s.find(',', start);
    items.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

bool ReadCompareSteps(const char* text, std::vector<uint32_t>& out, std::string& why) {
  out.clear();
  for (const std::string& item : SplitCommas(text)) {
    long long v = 0;
    if (!ReadUintOption(kOptCompareSteps, item.c_str(), 1, kMaxStep, v, why)) {
      why = std::string("--compare-steps: expected a list of steps in ticks from 1 to 10000 such as 7,16,33,66, ") +
            "got '" + text + "'";
      return false;
    }
    out.push_back(static_cast<uint32_t>(v));
  }
  if (out.size() > static_cast<std::size_t>(kMaxCompare)) {
    why = "--compare-steps: at most 8 steps";
    return false;
  }
  return true;
}

bool ReadOverlays(const char* text, Overlays& out, std::string& why) {
  for (const std::string& item : SplitCommas(text)) {
    if (item == "path")
      out.path = true;
    else if (item == "box")
      out.box = true;
    else if (item == "extent")
      out.extent = true;
    else if (item == "all")
      out.path = out.box = out.extent = true;
    else {
      why = "--overlay: expected path, box, extent or all (comma-separated), got '" + item + "'" +
            Nearest(item, {"path", "box", "extent", "all"});
      return false;
    }
  }
  return true;
}

// #RRGGBB, "R G B" or "R,G,B" from 0 to 255, or a name.
bool ReadBackground(const char* text, Rgb& out, std::string& why) {
  struct Named {
    const char* name;
    Rgb rgb;
  };
  static const Named kNamed[] = {{"slate", kBackground},         {"black", {0, 0, 0}},
                                 {"white", {1, 1, 1}},           {"grey", {0.5f, 0.5f, 0.5f}},
                                 {"gray", {0.5f, 0.5f, 0.5f}},   {"green", {0, 1, 0}},
                                 {"blue", {0, 0, 1}},            {"magenta", {1, 0, 1}}};
  std::string s = text;
  for (const Named& n : kNamed)
    if (s == n.name) {
      out = n.rgb;
      return true;
    }
  unsigned r = 0, g = 0, b = 0;
  char end = 0;
  const bool hex = s.size() == 7 && s[0] == '#' && s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos &&
                   std::sscanf(s.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3;
  std::string spaced = s;
  for (char& c : spaced)
    if (c == ',') c = ' ';
  const bool triple = !hex && spaced.find_first_not_of("0123456789 ") == std::string::npos &&
                      std::sscanf(spaced.c_str(), "%u %u %u %c", &r, &g, &b, &end) == 3 && r <= 255 && g <= 255 &&
                      b <= 255;
  if (!hex && !triple) {
    why = "--background: expected #RRGGBB, R,G,B from 0 to 255, or slate, black, white, grey, green, blue or "
          "magenta, got '" + s + "'";
    return false;
  }
  out = {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f};
  return true;
}

bool ReadVary(const char* text, std::vector<Vary>& out, std::string& why) {
  if (out.size() >= 2) {
    why = "--vary: at most two (one for the columns, one for the rows)";
    return false;
  }
  ParamAssignment a;
  std::string reason;
  if (!ParseAssignment(text, a, reason)) {
    why = std::string("--vary ") + text + ": expected NAME=A,B,C";
    return false;
  }
  Vary v{a.name, SplitCommas(a.value)};
  if (v.values.size() < 2 || v.values.size() > static_cast<std::size_t>(kMaxVaryValues)) {
    why = std::string("--vary ") + text + ": expected 2 to 8 values separated by commas";
    return false;
  }
  out.push_back(std::move(v));
  return true;
}

bool ReadOption(int id, const char* arg, Options& o, std::string& why) {
  long long n = 0;
  switch (id) {
    case 'p': {
      ParamAssignment a;
      std::string reason;
      if (!ParseAssignment(arg, a, reason)) {
        why = std::string("-p ") + arg + ": " + reason;
        return false;
      }
      o.overrides.push_back(arg);
      return true;
    }
    case 'o':
      if (*arg == '\0') {
        why = "--output: empty file name";
        return false;
      }
      o.output = arg;
      o.outputGiven = true;
      return true;
    case kOptList:
      o.list = true;
      return true;
    case kOptDescribe:
      o.describe = true;
      return true;
    case kOptSave:
      if (*arg == '\0') {
        why = "--save: empty file name";
        return false;
      }
      if (std::strlen(arg) > 255 - 21) {
        why = "--save: the path is too long for the class to keep with a backup suffix (at most 234 characters)";
        return false;
      }
      o.saveFile = arg;
      return true;
    case kOptBackup:
      o.backup = true;
      return true;
    case kOptPlugin:
      o.plugin = arg;
      return true;
    case kOptShaderDir:
      o.shaderDir = arg;
      return true;
    case kOptPath:
      if (!ParsePathKind(arg, o.path)) {
        why = std::string("--path: expected line, arc, circle, helix or zigzag, got '") + arg + "'" +
              Nearest(arg, {"line", "arc", "circle", "helix", "zigzag"});
        return false;
      }
      return true;
    case kOptSpeed:
      return ReadFloatOption(id, arg, -1e6f, 1e6f, o.speed, why);
    case kOptDuration:
      o.durationGiven = true;
      if (!ReadFloatOption(id, arg, 0.001f, kMaxDuration, o.duration, why)) return false;
      return true;
    case kOptStep:
      if (!ReadUintOption(id, arg, 1, kMaxStep, n, why)) return false;
      o.step = static_cast<uint32_t>(n);
      return true;
    case kOptSeed:
      // Any 32-bit value; whatever is refused, the message says the range.
      if (!ReadUintOption(id, arg, 0, 4294967295LL, n, why)) {
        why = std::string("--seed: expected a whole number from 0 to 4294967295 (any 32-bit value), got '") + arg + "'";
        return false;
      }
      o.seed = static_cast<uint32_t>(n);
      return true;
    case kOptStopAt:
      return ReadFloatOption(id, arg, 0, kMaxDuration, o.stopAt, why);
    case kOptTeleportAt:
      return ReadFloatOption(id, arg, 0, kMaxDuration, o.teleportAt, why);
    case kOptRemoveAt:
      return ReadFloatOption(id, arg, 0, kMaxDuration, o.removeAt, why);
    case kOptView:
      return ReadView(arg, o.view, why);
    case kOptSize:
      o.sizeGiven = true;
      return ReadSize(arg, o.width, o.height, why);
    case kOptFrames:
      if (!ReadUintOption(id, arg, 1, kMaxFrames, n, why)) return false;
      o.frames = static_cast<int>(n);
      return true;
    case kOptCompareSteps:
      return ReadCompareSteps(arg, o.compareSteps, why);
    case kOptOverlay:
      return ReadOverlays(arg, o.overlays, why);
    case kOptNoGrid:
      o.overlays.grid = false;
      return true;
    case kOptPlain:
      o.plain = true;
      o.overlays.grid = false;
      return true;
    case kOptNoProgress:
      o.progress = false;
      return true;
    case 'v':
      o.verbose = true;
      return true;
    case kOptAnimate:
      if (*arg == '\0') {
        why = "--animate: empty file name";
        return false;
      }
      o.animate = arg;
      return true;
    case kOptFps:
      if (!ReadUintOption(id, arg, 1, kMaxFps, n, why)) return false;
      o.fps = static_cast<int>(n);
      return true;
    case kOptFramesDir:
      if (*arg == '\0') {
        why = "--frames-dir: empty folder name";
        return false;
      }
      o.framesDir = arg;
      return true;
    case kOptFit:
      if (std::strcmp(arg, "flight") == 0)
        o.fit = Fit::Flight;
      else if (std::strcmp(arg, "trail") == 0)
        o.fit = Fit::Trail;
      else {
        why = std::string("--fit: expected trail or flight, got '") + arg + "'" + Nearest(arg, {"trail", "flight"});
        return false;
      }
      return true;
    case kOptZoom:
      return ReadFloatOption(id, arg, 0.05f, 50, o.zoom, why);
    case kOptFollow:
      o.follow = true;
      return true;
    case kOptBackground:
      return ReadBackground(arg, o.background, why);
    case kOptColumns:
      if (!ReadUintOption(id, arg, 1, kMaxColumns, n, why)) return false;
      o.columns = static_cast<int>(n);
      return true;
    case kOptVary:
      return ReadVary(arg, o.vary, why);
    case kOptStudio:
      o.studio = true;
      return true;
    case kOptPort:
      if (!ReadUintOption(id, arg, 0, 65535, n, why)) return false;
      o.port = static_cast<int>(n);
      o.portGiven = true;
      return true;
    default:
      why = "internal: unhandled option";
      return false;
  }
}

bool CheckCombination(Options& o, std::string& why) {
  if (o.describe && !o.list) {
    why = "--describe: goes with --list (it explains each listed parameter)";
    return false;
  }
  if (o.portGiven && !o.studio) {
    why = "--port: only with --studio";
    return false;
  }
  if (o.backup && o.saveFile.empty()) {
    why = "--backup: needs --save FILE (it copies FILE before saving over it)";
    return false;
  }
  if (o.frames > 1 && !o.compareSteps.empty()) {
    why = "--frames and --compare-steps cannot be combined";
    return false;
  }
  if (!o.vary.empty() && (o.frames > 1 || !o.compareSteps.empty())) {
    why = "--vary cannot be combined with --frames or --compare-steps (it makes its own panels)";
    return false;
  }
  if (o.vary.size() == 2 && o.vary[0].name == o.vary[1].name) {
    why = "--vary: the two must name different parameters";
    return false;
  }
  const bool panelled = o.frames > 1 || !o.compareSteps.empty() || !o.vary.empty();
  if (!o.sizeGiven && (panelled || !o.animate.empty() || !o.framesDir.empty())) {
    o.width = 320;
    o.height = 240;
  }
  long long panels = !o.compareSteps.empty() ? static_cast<long long>(o.compareSteps.size()) : o.frames;
  for (const Vary& v : o.vary) panels *= static_cast<long long>(v.values.size());
  if (panels * o.width * o.height > kMaxPixels) {
    why = "--size: " + std::to_string(panels) + " panel(s) of " + std::to_string(o.width) + "x" +
          std::to_string(o.height) + " make a picture of more than 16 million pixels";
    return false;
  }
  return true;
}

// " (did you mean '--frames'?)" for a mistyped long option, or nothing.
std::string OptionSuggestion(const std::string& given) {
  if (given.rfind("--", 0) != 0) return "";
  const std::string name = given.substr(2, given.find('=') == std::string::npos ? std::string::npos : given.find('=') - 2);
  std::vector<std::string_view> names;
  for (const option& o : kLongOptions)
    if (o.name != nullptr) names.push_back(o.name);
  const std::string nearest = NearestName(name, names);
  return nearest.empty() ? "" : " (did you mean '--" + nearest + "'?)";
}

}  // namespace

ParseOutcome ParseOptions(int argc, char** argv, Options& o, std::string& why) {
  opterr = 0;
  optind = 1;
  bool help = false;
  bool version = false;
  while (true) {
    int index = -1;
    int c = getopt_long(argc, argv, ":hvp:o:", kLongOptions, &index);
    if (c == -1) break;
    if (c == 'h') {
      help = true;
      continue;
    }
    if (c == kOptVersion) {
      version = true;
      continue;
    }
    const char* given = argv[optind - 1];
    if (c == '?') {
      why = optopt != 0 ? std::string("unknown option '-") + static_cast<char>(optopt) + "'"
                        : std::string("unknown option '") + given + "'" + OptionSuggestion(given);
      return ParseOutcome::Error;
    }
    if (c == ':') {
      why = optopt != 0 && optopt < 256 ? std::string("option '-") + static_cast<char>(optopt) + "' needs a value"
                                        : std::string("option '") + given + "' needs a value";
      return ParseOutcome::Error;
    }
    if (!ReadOption(c, optarg, o, why)) return ParseOutcome::Error;
  }
  if (help) return ParseOutcome::Help;
  if (version) return ParseOutcome::Version;
  if (optind < argc) o.paramFile = argv[optind++];
  if (optind < argc) {
    why = std::string("one parameter file at most; '") + argv[optind] + "' is one too many";
    return ParseOutcome::Error;
  }
  if (!CheckCombination(o, why)) return ParseOutcome::Error;
  return ParseOutcome::Run;
}

// The project's one version (set in CMake); the plug-in built beside it carries the same.
std::string VersionText() { return "trailview " KEL_VERSION "\n"; }

std::string HelpText() {
  return R"(Usage: trailview [OPTION]... [PARAMFILE]
Loads the sprite-trail plug-in as the engine does, sets its parameters from PARAMFILE
(the format the class's Save writes) and -p options, flies an entity along a path in
the stand-in world and renders the trail to a PNG.

Parameters:
  -p, --param NAME=VALUE   set one parameter; wins over PARAMFILE; may be repeated
      --list               print the parameters (the class's PrintParams)
      --describe           with --list: each parameter's meaning, unit, default and
                           sensible range, by group, with its current value
      --save FILE          write the parameters to FILE (the class's Save)
      --backup             before --save, copy the existing FILE to a time-stamped name
                           (the class's Backup)
  With --list or --save and no -o, --frames or --compare-steps, nothing is rendered.

Plug-in and shaders:
      --plugin PATH        the plug-in (default: ../lib/libfly_spritetrail.so beside
                           the trailview executable)
      --shader-dir DIR     NAME.png in DIR is the texture of the shader NAME (default:
                           built-ins only: disc ring spark smoke fire, also numbered
                           such as fire0..fire15; unknown names draw a checker)

Flight:
      --path NAME          line, arc, circle, helix or zigzag (default: line)
      --speed UNITS        world units per second (default: 100)
      --duration SECONDS   length of the run (default: 3; with --remove-at, until the
                           last sprite has run out)
      --step TICKS         frame step in ticks, 1 tick = 1 ms (default: 16)
      --seed N             seed of the engine's random numbers, 0 to 4294967295
                           (default: 1)
      --stop-at SECONDS    the entity stops and hovers (default: never)
      --teleport-at SECONDS  the entity jumps ahead by one second of flight (default: never)
      --remove-at SECONDS  the entity is removed; the trail runs out and removes itself
                           (default: never)

Picture:
  -o, --output FILE        the PNG to write (default: trailview.png)
      --view NAME          top, side, front or iso (default: iso)
      --size WxH           picture size, or each panel's or frame's (default: 800x600;
                           320x240 with --frames, --compare-steps, --vary, --animate
                           or --frames-dir)
      --frames N           a filmstrip of N evenly spaced moments, 1 to 32 (default: 1,
                           the end of the run)
      --compare-steps LIST the same seeded flight with each frame step in LIST (ticks,
                           comma-separated, e.g. 7,16,33,66), side by side, with the
                           sprites live at the end and how far they lie apart
                           (default: off)
      --overlay LIST       path, box, extent or all, comma-separated (default: none):
                           the flight path, the trail's bounding box as its entity
                           holds it, the rectangle the sprites really cover
      --columns N          panels per row of a filmstrip, comparison or --vary sheet,
                           1 to 32 (default: up to 8 in a row; --vary: one per value)
      --vary NAME=A,B,C    one panel per value of a parameter on the same flight, each
                           labelled; a second --vary makes a grid (rows)
      --no-grid            no world grid (default: a faint grid)
      --plain              only the sprites: no grid, labels or frame (default: off)
      --no-progress        no progress line on stderr (default: shown on a terminal
                           when a run takes more than a second)

Camera:
      --fit NAME           flight (the whole path and the room its sprites can take)
                           or trail (only the sprites at the moments shown)
                           (default: flight)
      --zoom FACTOR        nearer (2) or farther (0.5) than the fit, 0.05 to 50
                           (default: 1)
      --follow             each panel or frame centred on the flyer (default: off)
      --background COLOR   #RRGGBB, R,G,B or slate, black, white, grey, green, blue,
                           magenta (default: slate)

Motion:
      --animate FILE       the flight as an animated WebP (FILE.webp), one frame each
                           1/fps s (default: none; the picture size is 320x240 unless
                           --size)
      --frames-dir DIR     the same frames as DIR/frame0001.png, frame0002.png ...
                           for video tools; DIR is made when missing (default: none)
      --fps N              frames a second of --animate and --frames-dir, 1 to 60
                           (default: 25)
  With --animate or --frames-dir and no -o, no still picture is written.

Studio:
      --studio             a live editor in the browser: serves a page on 127.0.0.1
                           that edits PARAMFILE and plays the flight as it changes
      --port N             the studio's port (default: 8765; 0: any free port)

  -v, --verbose            also print the plug-in's path and the camera: its view,
                           pixels per world unit and the world point at the middle
  -h, --help               this help
      --version            the version of trailview and of the plug-in it was built with

Exit status: 0 done, 1 file or run-time error, 2 usage error.
)";
}

}  // namespace trailview
