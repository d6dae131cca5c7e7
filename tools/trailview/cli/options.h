// options.h - trailview's command line.
//
// Exit codes: 0 done; 1 a file or run-time error (a parameter file that cannot be
// read or holds a bad line, a picture that cannot be written, a plug-in that does
// not load); 2 a usage error (an unknown option, a bad option value, a bad -p).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/flight.h"
#include "render/preview.h"

namespace trailview {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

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

  // The flight and the pictures of it (preview.h); the command line's flight lasts,
  // after --remove-at, until the trail has run out, unless --duration is given.
  Flight flight = [] {
    Flight f;
    f.runsOut = true;
    return f;
  }();
  Preview preview;
  bool sizeGiven = false;

  // Motion: the flight as an animation and as numbered frames.
  std::string animate;    // FILE.webp; empty: none
  std::string framesDir;  // DIR for frame0001.png ...; empty: none

  bool help = false, version = false;  // --help, --version: answered once every option is read

  bool studio = false;  // serve the live editor instead of rendering
  int port = 8765;      // 0: any free port
  bool portGiven = false;
  std::string presetsDir;  // the artist's own presets; empty: the default folder (studio/user_presets.h)

  std::set<std::string> given;  // the options the command line gave ("--speed"), which a view file leaves be
  std::string page = "{}";      // the studio page's own settings from the view file, a JSON object
};

enum class ParseOutcome { Run, Help, Version, Error };

// Reads argv into options; on Error, why names the option and what is wrong with it.
ParseOutcome ParseOptions(int argc, char** argv, Options& options, std::string& why);
// Reads one option ("--speed", "150"; a flag with ""), as the command line would give it.
bool ApplyOption(const std::string& name, const std::string& value, Options& options, std::string& why);
std::string HelpText();
std::string VersionText();

}  // namespace trailview
