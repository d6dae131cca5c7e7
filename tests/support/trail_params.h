// trail_params.h - the sprite trail's parameters as the tests know them: one row per
// parameter of the module's table (kelTrailParams.h), in the order the class
// registers them, with its type, its default as the parameter writes it, and where it
// stands in the list as registered and once Create has sorted it by name.
//
// Nothing here is written by hand: the type follows from the row's kind, the default
// text is the row's default printed as the save file prints its type, and the sorted
// place is counted with the comparison the class sorts by (letter case ignored, bytes
// compared unsigned). tests/trail/class_test.cpp holds the rows to the class's live
// list; every other test takes its names, types, defaults and places from here, and a
// test about "every parameter the class has" asks the class for its count.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "kelTrailParams.h"
#include "kelVModule.h"

namespace kelTest {

struct TrailParamRow {
  const char* name;
  int32_t type;             // PT_STRING, PT_INT, PT_FLOAT or PT_COLOR
  std::string defaultText;  // as GetValueText writes it, and the save file
  int registered;           // its index in the list as the class registers it
  int sorted;               // its index once Create has sorted the list by name
};

namespace detail {

// The default's text as the save file writes each type: the text itself, "%d",
// "%.5f", and a colour as its four bytes, alpha first.
inline std::string DefaultText(int32_t type, const char* text, double number, uint32_t color) {
  char out[64];
  switch (type) {
    case PT_STRING:
      return text;
    case PT_FLOAT:
      std::snprintf(out, sizeof out, "%.5f", number);
      return out;
    case PT_COLOR:
      std::snprintf(out, sizeof out, "%u %u %u %u", color >> 24, (color >> 16) & 0xFFu, (color >> 8) & 0xFFu,
                    color & 0xFFu);
      return out;
    default:
      std::snprintf(out, sizeof out, "%d", static_cast<int>(number));
      return out;
  }
}

// A default of any kind, seen as the text, the number and the colour it may be.
struct AnyDefault {
  const char* text = "";
  double number = 0;
  uint32_t color = 0;
  AnyDefault(const char* t) : text(t) {}  // NOLINT: a row's default converts as written
  AnyDefault(int v) : number(v) {}        // NOLINT
  AnyDefault(float v) : number(v) {}      // NOLINT
  AnyDefault(unsigned v) : color(v) {}    // NOLINT
};

constexpr int32_t TypeOf(std::string_view kind) {
  return kind == "Text" ? PT_STRING : kind == "Float" ? PT_FLOAT : kind == "Colour" ? PT_COLOR : PT_INT;
}

// The class's comparison of names: A to Z folded to a to z, bytes compared unsigned.
inline bool SortsBefore(const char* a, const char* b) {
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; };
  for (;; ++a, ++b) {
    const unsigned char x = fold(static_cast<unsigned char>(*a)), y = fold(static_cast<unsigned char>(*b));
    if (x != y || x == 0) return x < y;
  }
}

inline std::vector<TrailParamRow> Rows() {
  std::vector<TrailParamRow> rows;
#define KEL_TEST_ROW(name, kind, value, ...)                                                                       \
  {                                                                                                                \
    const AnyDefault d(value);                                                                                     \
    const int32_t type = TypeOf(#kind);                                                                            \
    rows.push_back({#name, type, DefaultText(type, d.text, d.number, d.color), static_cast<int>(rows.size()), 0}); \
  }
  KEL_TRAIL_PARAMS(KEL_TEST_ROW)
#undef KEL_TEST_ROW
  for (TrailParamRow& row : rows)
    row.sorted = static_cast<int>(std::count_if(
        rows.begin(), rows.end(), [&](const TrailParamRow& other) { return SortsBefore(other.name, row.name); }));
  return rows;
}

}  // namespace detail

inline const std::vector<TrailParamRow> kTrailParams = detail::Rows();

#define KEL_TEST_COUNT(...) +1
inline constexpr int kTrailParamCount = 0 KEL_TRAIL_PARAMS(KEL_TEST_COUNT);
#undef KEL_TEST_COUNT

// The row of a parameter by its exact name; null when the table has none.
inline const TrailParamRow* FindTrailParam(std::string_view name) {
  for (const TrailParamRow& row : kTrailParams)
    if (name == row.name) return &row;
  return nullptr;
}

// The names in registration order.
inline std::vector<std::string> TrailParamNamesRegistered() {
  std::vector<std::string> names(kTrailParams.size());
  for (const TrailParamRow& row : kTrailParams) names.at(static_cast<std::size_t>(row.registered)) = row.name;
  return names;
}

// The names in the order Create sorts them into.
inline std::vector<std::string> TrailParamNamesSorted() {
  std::vector<std::string> names(kTrailParams.size());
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
