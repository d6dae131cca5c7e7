// view_file.h - NAME.trail.view: the flight, the camera and the studio page's own
// settings, saved beside the effect's file.
//
// The module's file holds the effect's parameters and nothing else, as the engine reads
// it; how the effect was looked at (the path and speed flown, the view, zoom, follow and
// background, the page's overlays and playback) is kept in a small JSON file beside it,
// which the studio writes at each Save and the studio and trailview read when it is
// there. An option given on the command line wins over the file.
//
//   {"flight": {"path": "arc", "speed": 150, "duration": 3, "step": 16, "seed": 1,
//               "stopAt": -1, "teleportAt": -1, "removeAt": -1, "trails": 1},
//    "view": {"name": "side", "zoom": 1.5, "follow": true, "background": "#203040"},
//    "page": {...}}
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/flight.h"

namespace trailview {

struct ViewFile {
  // The flight and the camera as command-line options would give them: ("--speed", "150"),
  // ("--follow", "") for a flag; an event that never happens is left out.
  std::vector<std::pair<std::string, std::string>> options;
  std::optional<bool> follow;   // false too, which no option says
  std::optional<int> trails;    // the studio's flyers side by side, no option of the command line
  std::string page = "{}";      // the studio page's own settings, a JSON object
};

// The view file of a parameter file: "fire.trail" -> "fire.trail.view".
std::string ViewFileFor(const std::string& paramFile);

// Reads the view file at path when there is one (found false, and true, when there is
// none); false and why ("fire.trail.view: flight.speed: expected a number") when it is
// there and cannot be read or holds a value of the wrong kind.
bool ReadViewFile(const std::string& path, ViewFile& out, bool& found, std::string& why);

// The view file's text for these settings; page is a JSON object's text ("{}" for none).
std::string ViewFileText(const Flight& flight, const std::string& view, float zoom, bool follow,
                         const std::string& background, const std::string& page);

}  // namespace trailview
