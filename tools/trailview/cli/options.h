// options.h - trailview's command line.
//
// Exit codes: 0 done; 1 a file or run-time error (a parameter file that cannot be
// read or holds a bad line, a picture that cannot be written, a plug-in that does
// not load); 2 a usage error (an unknown option, a bad option value, a bad -p).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/flight.h"
#include "render/picture.h"
#include "render/raster.h"

namespace trailview {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// --fit: frame the whole flight (the path and the room its sprites can take) or only
// where the sprites are at the moments shown.
enum class Fit { Flight, Trail };

// --vary NAME=A,B,C: the same flight with each value of one parameter.
struct Vary {
  std::string name;
  std::vector<std::string> values;
};

struct Options {
  std::string paramFile;               // the one positional argument; may be empty
  std::vector<std::string> overrides;  // -p NAME=VALUE, in order
  std::string output = "trailview.png";
  bool outputGiven = false;
  bool list = false;
  bool describe = false;  // with --list: each parameter's meaning, unit, default and range
  std::string saveFile;
  bool backup = false;
  std::string plugin;  // empty: the one beside the executable
  std::string shaderDir;

  PathKind path = PathKind::Line;
  float speed = 100;
  float duration = 3;
  bool durationGiven = false;
  uint32_t step = 16;
  uint32_t seed = 1;
  float stopAt = -1, teleportAt = -1, removeAt = -1;

  View view = View::Iso;
  int width = 800, height = 600;
  bool sizeGiven = false;
  int frames = 1;
  std::vector<uint32_t> compareSteps;
  Overlays overlays;

  // Motion: the flight as an animation and as numbered frames.
  std::string animate;    // FILE.webp; empty: none
  std::string framesDir;  // DIR for frame0001.png ...; empty: none
  int fps = 25;

  // Camera: what is framed, how near, and the panel's look.
  Fit fit = Fit::Flight;
  float zoom = 1;
  bool follow = false;   // each panel centred on the flyer
  Rgb background = kBackground;
  int columns = 0;       // panels per row; 0: up to 8

  // Variants: one panel per value, a second --vary makes a grid.
  std::vector<Vary> vary;
  bool plain = false;  // no grid, labels or frame: just the sprites
  bool progress = true;
  bool verbose = false;  // the plug-in's path and the camera's scale and centre

  bool help = false, version = false;  // --help, --version: answered once every option is read

  bool studio = false;  // serve the live editor instead of rendering
  int port = 8765;      // 0: any free port
  bool portGiven = false;
};

enum class ParseOutcome { Run, Help, Version, Error };

// Reads argv into options; on Error, why names the option and what is wrong with it.
ParseOutcome ParseOptions(int argc, char** argv, Options& options, std::string& why);
std::string HelpText();
std::string VersionText();

}  // namespace trailview
