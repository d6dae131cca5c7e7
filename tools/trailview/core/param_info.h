// param_info.h - what each of the trail's parameters means to an artist, and the
// warnings for values that do nothing or hide everything.
//
// The table knows nothing of classes or files: the describe listing, the studio's
// controls and the warnings all read it, so a parameter is explained in one place.
// Defaults are the class's own (a test holds the two together).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "flight.h"

namespace trailview {

enum class ParamGroup { Emission, LifeAndSize, Look, Motion };
enum class ParamKind { Text, Integer, Float, Colour, Switch };

struct ParamInfo {
  const char* name;
  ParamKind kind;
  ParamGroup group;
  const char* unit;          // "ticks", "world units", ...; empty for a switch or a text
  const char* defaultText;   // as Save writes it
  double low, high;          // the sensible range for a control; both 0 for a text or a colour
  const char* meaning;       // one line
};

// Every parameter, grouped (emission, life and size, look, motion), in a fixed order.
std::span<const ParamInfo> AllParamInfo();
// Looked up as the class looks names up, without regard to case; null when unknown.
const ParamInfo* FindParamInfo(std::string_view name);
const char* GroupName(ParamGroup group);  // "emission", "life and size", "look", "motion"

// The sensible range as the describe listing and the studio's tooltips write it: "0.5
// to 100", "0 or 1" for a switch, "each 0 to 255" for a colour; empty for a text.
std::string ParamRangeText(const ParamInfo& p);

// The listing of --list --describe: per group, each parameter with its default, unit,
// sensible range and meaning, and its current value when current is given.
using CurrentValue = std::function<std::string(const ParamInfo&)>;
std::string DescribeParams(const CurrentValue& current = {});

// The values the warnings look at, read from a class (apply.h) or a studio's form. Its
// defaults are the class's (a test holds them to a fresh class's values).
struct TrailValues {
  std::string shader;
  float min_range = 10;
  int32_t sprite_duration = 1000;
  int32_t birth_delay = 100;
  float size = 8;
  int32_t size_var = 0;
  uint32_t color = 0xFFFFFFFFu;
  int32_t fadealpha = 0;
  float random_offset = 0;
  float ang_speed = 1;
  float grow = 2;
  int32_t prestep_time = 50;
  float distance = 0;
  int32_t show_time = 0;
  int32_t hide_time = -1;
  int32_t noise = 0;
  float ns_period = 2;
  float ns_amplitude = 10;
  float ns_angspeed = 1;
  float phase_offset = 0;
  int32_t animated_shader = 0;
  std::string color_over_life;
  std::string size_over_life;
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
