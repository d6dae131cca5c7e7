// param_notes.cpp - the parameters' groups, units, meanings and slider ranges; warnings.
#include "param_notes.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

namespace trailview::studio {

namespace {

constexpr ParamNote kNotes[] = {
    {"birth_delay", "emission", "ticks", "least time between two births", 0, 500, 1},
    {"min_range", "emission", "world units", "how far the flyer must move before the next sprite", 0, 100, 0.5},
    {"distance", "emission", "world units", "how far behind the flyer sprites are born", 0, 100, 0.5},
    {"prestep_time", "emission", "ticks", "wait before a new trail's first sprite", 0, 2000, 1},
    {"random_offset", "emission", "world units", "each sprite is pushed off its birth point by up to this much", 0,
     50, 0.5},
    {"sprite_duration", "life and size", "ticks", "life of every sprite", 0, 5000, 10},
    {"size", "life and size", "world units", "side of a sprite at birth", 0, 100, 0.5},
    {"size_var", "life and size", "percent", "each sprite's size varies by up to this much", 0, 100, 1},
    {"grow", "life and size", "factor", "size at the end of life, as a multiple of the size at birth", 0, 10, 0.05},
    {"shader", "look", "name", "shader name, or a sequence 'FIRST'LAST'FORMAT played over each sprite's life", 0, 0,
     0},
    {"color", "look", "a r g b", "colour and alpha of the sprites, 0 to 255 each", 0, 255, 1},
    {"fadealpha", "look", "switch", "1: fading acts on alpha; 0: on the colour", 0, 1, 1},
    {"show_time", "look", "ticks", "fade-in time of a sprite", 0, 2000, 10},
    {"hide_time", "look", "ticks", "fade-out time of a sprite; negative: fade over the rest of the life", -1, 2000,
     10},
    {"phase_offset", "look", "fraction of the life", "shifts which frame of a sequence each sprite shows, at random",
     0, 1, 0.01},
    {"animated_shader", "look", "switch", "1: the shader's time follows each sprite's remaining life", 0, 1, 1},
    {"ang_speed", "motion", "radians per second", "spin of the sprites", -10, 10, 0.1},
    {"noise", "motion", "switch", "1: sprites drift toward a noise wave", 0, 1, 1},
    {"ns_period", "motion", "seconds", "period of the noise wave", 0.1, 10, 0.1},
    {"ns_amplitude", "motion", "world units", "size of the noise displacement", 0, 100, 0.5},
    {"ns_angspeed", "motion", "turns per second", "how fast the noise direction turns", -5, 5, 0.05},
};

double Number(const ParamValues& values, const char* name) {
  auto it = values.find(name);
  return it == values.end() ? 0.0 : std::strtod(it->second.c_str(), nullptr);
}

std::string Text(const ParamValues& values, const char* name) {
  auto it = values.find(name);
  return it == values.end() ? std::string() : it->second;
}

}  // namespace

const ParamNote* FindParamNote(const std::string& name) {
  for (const ParamNote& n : kNotes)
    if (strcasecmp(n.name, name.c_str()) == 0) return &n;
  return nullptr;
}

nlohmann::json ParamNoteJson(const std::string& name) {
  const ParamNote* n = FindParamNote(name);
  if (n == nullptr) return {{"group", "other"}, {"unit", ""}, {"meaning", ""}};
  return {{"group", n->group}, {"unit", n->unit}, {"meaning", n->meaning},
          {"low", n->low},     {"high", n->high}, {"step", n->step}};
}

std::vector<ParamWarning> WarningsFor(const ParamValues& values, const FlightSettings& flight, const RunFacts& facts) {
  std::vector<ParamWarning> out;
  auto warn = [&](const char* param, std::string message) { out.push_back({param, std::move(message)}); };
  const double step = flight.step, durationTicks = static_cast<double>(flight.duration) * 1000;
  char text[200];

  const double delay = Number(values, "birth_delay");
  if (delay > 0 && delay < step) {
    std::snprintf(text, sizeof text,
                  "shorter than the frame step (%u ticks): at most one sprite is born a frame, so it acts as %u",
                  flight.step, flight.step);
    warn("birth_delay", text);
  }
  const double life = Number(values, "sprite_duration");
  if (life <= 0) warn("sprite_duration", "0 or less: every sprite expires at once and nothing is drawn");
  if (Number(values, "prestep_time") >= durationTicks)
    warn("prestep_time", "longer than the flight: the trail never gets to its first sprite");
  if (Number(values, "size") == 0) warn("size", "0: the sprites have no size and nothing shows");
  const std::string color = Text(values, "color");
  if (!color.empty() && std::strtol(color.c_str(), nullptr, 10) == 0)
    warn("color", "alpha 0: every sprite is fully transparent");
  if (Number(values, "noise") == 0) {
    for (const char* n : {"ns_period", "ns_amplitude", "ns_angspeed"})
      warn(n, "does nothing while noise is 0");
  }
  const std::string shader = Text(values, "shader");
  const bool sequence = !shader.empty() && shader[0] == '\'';
  if (!sequence && Number(values, "phase_offset") != 0)
    warn("phase_offset", "does nothing with a single shader: it picks frames of a sequence");
  if (life > 0 && Number(values, "show_time") >= life)
    warn("show_time", "as long as the life or longer: sprites never finish fading in");
  if (facts.liveButUndrawn)
    warn("shader", "loads no shader: the trail has sprites but draws none (a sequence is 'FIRST'LAST'FORMAT with "
                   "LAST >= FIRST and one integer in FORMAT)");
  for (const std::string& name : facts.unknownShaders)
    warn("shader", "'" + name + "' is no texture the preview knows: drawn as a checker pattern");
  if (shader.empty()) warn("shader", "empty: the sprites are drawn as a checker pattern");

  for (auto [field, t] : {std::pair{"flight.stopAt", flight.stopAt}, std::pair{"flight.teleportAt", flight.teleportAt},
                          std::pair{"flight.removeAt", flight.removeAt}})
    if (t >= flight.duration) warn(field, "after the end of the flight: it never happens");
  return out;
}

}  // namespace trailview::studio
