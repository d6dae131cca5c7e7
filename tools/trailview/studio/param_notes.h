// param_notes.h - the parameters' explanations and warnings (param_info.h) as the page
// shows them: each warning beside the value it is about.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/param_info.h"
#include "session.h"

namespace trailview::studio {

// Group, unit, meaning, kind, default, the sensible range as text ("0.5 to 100") and a
// slider range with its step for a parameter name (any case); group "other" and no
// range for a name the table does not know.
nlohmann::json ParamNoteJson(const std::string& name);

struct RunFacts {
  bool noShader = false;                    // a trail lived while the class held no shader to draw with
  std::vector<std::string> unknownShaders;  // names the textures do not know: drawn as a checker
  float pixelsPerUnit = 0;                  // the view's scale, for the size warnings
  int width = 0, height = 0;
};

// trailview's warnings for the values and the flight (ParamWarnings), and those for
// what the run itself showed: a trail with no shader, a texture the preview lacks.
std::vector<ParamWarning> WarningsFor(const TrailValues& values, const Flight& flight, const RunFacts& facts);

}  // namespace trailview::studio
