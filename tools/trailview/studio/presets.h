// presets.h - the shipped examples as starting points ("new from fire").
//
// The studio lists the examples folder once, at its start: each regular NAME.trail file
// whose name is plain (letters, digits, '_' and '-'). A preset is then asked for by a
// name from that list and nothing else, so no request names a path. The folder is the
// package's (share/doc/fly_spritetrail/examples beside bin/), which the build tree
// mirrors; a folder that is missing or unreadable gives no presets.
#pragma once

#include <string>
#include <vector>

namespace trailview::studio {

struct Preset {
  std::string name;   // "fire"
  std::string path;   // the file, as the listing found it
  std::string about;  // the file's first comment after its header: what the example shows
};

// The examples folder of the package trailview runs from.
std::string DefaultExamplesDir();
// The folder's presets, sorted by name (at most kMaxPresets).
constexpr std::size_t kMaxPresets = 200;
std::vector<Preset> FindPresets(const std::string& dir);
// The preset of that name, or null.
const Preset* FindPreset(const std::vector<Preset>& presets, const std::string& name);

}  // namespace trailview::studio
