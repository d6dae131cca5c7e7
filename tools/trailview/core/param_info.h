// param_info.h - what each of the trail's parameters means to an artist, and the
// warnings for values that do nothing or hide everything.
//
// The rows are the module's parameter table (kelTrailParams.h) as trailview reads it:
// the describe listing, the studio's controls and the warnings all read them, so a
// parameter is explained in one place. Defaults are not here: they are read from a
// fresh class through the contract (Plugin::Defaults), and TrailValues' come from the
// table's default column.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "flight.h"
#include "kelTrailParams.h"

namespace trailview {

enum class ParamGroup { Emission, LifeAndSize, Look, Motion };
enum class ParamKind { Text, Integer, Float, Colour, Switch };

struct ParamInfo {
  const char* name;
  ParamKind kind;
  ParamGroup group;
  const char* unit;          // "ticks", "world units", ...; empty for a switch or a text
  double low, high;          // the sensible range for a control; both 0 for a text or a colour
  const char* acts;          // when a change is seen: "live", "new", "new trails"
  const char* meaning;       // one line
};

// Every parameter, in the table's order, the class's registration order.
std::span<const ParamInfo> AllParamInfo();
// Looked up as the class looks names up, without regard to case; null when unknown.
const ParamInfo* FindParamInfo(std::string_view name);
const char* GroupName(ParamGroup group);  // "emission", "life and size", "look", "motion"
// The groups in the order a listing or the studio shows them.
std::span<const ParamGroup> AllParamGroups();

// The sensible range as the describe listing and the studio's tooltips write it: "0.5
// to 100", "0 or 1" for a switch, "each 0 to 255" for a colour; empty for a text.
std::string ParamRangeText(const ParamInfo& p);

// The listing of --list --describe: per group, each parameter with its default (as
// defaultOf answers it), unit, sensible range and meaning, and its current value
// when current is given.
using CurrentValue = std::function<std::string(const ParamInfo&)>;
std::string DescribeParams(const CurrentValue& defaultOf, const CurrentValue& current = {});

// The docs' parameter tables in Markdown, from the same rows. For docs/trailview.md,
// ParamTableForArtists: per group, each parameter's default, unit, sensible range and
// meaning. For docs/integration.md, ParamTableForEngines: in registration order, the
// place, name, type code, default, unit, meaning and when a change acts, then the
// names in the order Create sorts them into (sortedNames, as the class answers them).
std::string ParamTableForArtists(const CurrentValue& defaultOf);
std::string ParamTableForEngines(const CurrentValue& defaultOf, std::span<const std::string> sortedNames);
// The parameter type code (PT_STRING ... PT_COLOR) of a kind.
int32_t ParamTypeCode(ParamKind kind);

// The C++ type a value of each kind is held in.
template <ParamKind>
struct ValueOfKind {
  using type = int32_t;  // Integer, Switch
};
template <>
struct ValueOfKind<ParamKind::Text> {
  using type = std::string;
};
template <>
struct ValueOfKind<ParamKind::Float> {
  using type = float;
};
template <>
struct ValueOfKind<ParamKind::Colour> {
  using type = uint32_t;
};

// The values the warnings look at, read from a class (apply.h) or a studio's form: a
// member per row of the table, with the table's default (a test holds them to a fresh
// class's values).
struct TrailValues {
#define TRAILVIEW_VALUE(name, kind, value, ...) ValueOfKind<ParamKind::kind>::type name = value;
  KEL_TRAIL_PARAMS(TRAILVIEW_VALUE)
#undef TRAILVIEW_VALUE
  bool operator==(const TrailValues&) const = default;
};

// What the warnings know of the picture: the camera's scale (0 when not known yet: no
// size checks) and one panel's size in pixels.
struct PanelScale {
  float pixelsPerUnit = 0;
  int width = 0, height = 0;
};

// A value that does nothing or hides the trail: which value it is about (a parameter's
// name, or "flight.FIELD" for the flight: flight.speed, flight.stopAt ...) and the
// sentence the command line prints and the page shows beside that value.
struct ParamWarning {
  std::string parameter;
  std::string message;
  bool operator==(const ParamWarning&) const = default;
};

// Each warning for these values on this flight, in a fixed order.
std::vector<ParamWarning> ParamWarnings(const TrailValues& values, const Flight& flight, const PanelScale& panel = {});

// The candidate nearest to text (ignoring case) when it is a likely slip: at most
// two letters added, dropped, changed or swapped, and less than half the word.
// Empty when none is near.
std::string NearestName(std::string_view text, std::span<const std::string_view> candidates);
// "did you mean 'size'?" for a mistyped parameter name; empty when none is near.
std::string SuggestParam(std::string_view name);

// True when the shader text names a sequence that loads nothing ('5'4'fx%d, '1'8, ').
bool ShaderTextLoadsNothing(std::string_view text);

}  // namespace trailview
