// trail_params.h - the sprite trail's parameters as the tests know them, written once:
// one row per parameter in the order the class registers them, with its type, its
// default as the parameter writes it, and where it stands in the list as registered
// and once Create has sorted it by name.
//
// tests/trail/class_test.cpp holds the table to the class's live list, so a parameter
// added to the class without a row here fails there. Every other test takes its names,
// types, defaults and places from here; a test about "every parameter the class has"
// asks the class for its count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "kelVModule.h"

namespace kelTest {

struct TrailParamRow {
  const char* name;
  int32_t type;             // PT_STRING, PT_INT, PT_FLOAT or PT_COLOR
  const char* defaultText;  // as GetValueText writes it, and the save file
  int registered;           // its index in the list as the class registers it
  int sorted;               // its index once Create has sorted the list by name
};

inline constexpr TrailParamRow kTrailParams[] = {
    {"shader", PT_STRING, "", 0, 17},
    {"min_range", PT_FLOAT, "10.00000", 1, 9},
    {"sprite_duration", PT_INT, "1000", 2, 22},
    {"birth_delay", PT_INT, "100", 3, 2},
    {"size", PT_FLOAT, "8.00000", 4, 19},
    {"size_var", PT_INT, "0", 5, 21},
    {"color", PT_COLOR, "255 255 255 255", 6, 3},
    {"fadealpha", PT_INT, "0", 7, 6},
    {"random_offset", PT_FLOAT, "0.00000", 8, 16},
    {"ang_speed", PT_FLOAT, "1.00000", 9, 0},
    {"grow", PT_FLOAT, "2.00000", 10, 7},
    {"prestep_time", PT_INT, "50", 11, 15},
    {"distance", PT_FLOAT, "0.00000", 12, 5},
    {"show_time", PT_INT, "0", 13, 18},
    {"hide_time", PT_INT, "-1", 14, 8},
    {"noise", PT_INT, "0", 15, 10},
    {"ns_period", PT_FLOAT, "2.00000", 16, 13},
    {"ns_amplitude", PT_FLOAT, "10.00000", 17, 11},
    {"ns_angspeed", PT_FLOAT, "1.00000", 18, 12},
    {"phase_offset", PT_FLOAT, "0.00000", 19, 14},
    {"animated_shader", PT_INT, "0", 20, 1},
    {"color_over_life", PT_STRING, "", 21, 4},
    {"size_over_life", PT_STRING, "", 22, 20},
};

inline constexpr int kTrailParamCount = static_cast<int>(std::size(kTrailParams));

// The row of a parameter by its exact name; null when the table has none.
inline const TrailParamRow* FindTrailParam(std::string_view name) {
  for (const TrailParamRow& row : kTrailParams)
    if (name == row.name) return &row;
  return nullptr;
}

// The names in registration order.
inline std::vector<std::string> TrailParamNamesRegistered() {
  std::vector<std::string> names(std::size(kTrailParams));
  for (const TrailParamRow& row : kTrailParams) names.at(static_cast<std::size_t>(row.registered)) = row.name;
  return names;
}

// The names in the order Create sorts them into.
inline std::vector<std::string> TrailParamNamesSorted() {
  std::vector<std::string> names(std::size(kTrailParams));
  for (const TrailParamRow& row : kTrailParams) names.at(static_cast<std::size_t>(row.sorted)) = row.name;
  return names;
}

// A parameter's line in the engine's listing of a sorted class ("19: size = 3.50000"):
// its 1-based place, two wide, then its name and value.
inline std::string ListedLine(std::string_view name, const std::string& value) {
  const TrailParamRow* row = FindTrailParam(name);
  char place[16];
  std::snprintf(place, sizeof place, "%2d", row != nullptr ? row->sorted + 1 : 0);
  return std::string(place) + ": " + std::string(name) + " = " + value + "\n";
}

}  // namespace kelTest
