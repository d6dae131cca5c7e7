// param_notes.h - what each parameter means to an artist, and values that do nothing.
//
// The studio shows every parameter in its group with its unit, a one-line meaning and
// a slider range that covers sensible values (the number field takes any value the
// class takes). Warnings name a value that has no effect or hides the trail, beside
// that value.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "session.h"

namespace trailview::studio {

struct ParamNote {
  const char* name;
  const char* group;  // "emission", "life and size", "look", "motion"
  const char* unit;
  const char* meaning;
  double low, high, step;  // the slider
};

// The note for a parameter name (any case); null for a name the studio does not know.
const ParamNote* FindParamNote(const std::string& name);
nlohmann::json ParamNoteJson(const std::string& name);

struct RunFacts {
  bool liveButUndrawn = false;              // the class held no shader to draw with
  std::vector<std::string> unknownShaders;  // names the textures do not know: drawn as a checker
};

std::vector<ParamWarning> WarningsFor(const ParamValues& values, const FlightSettings& flight, const RunFacts& facts);

}  // namespace trailview::studio
