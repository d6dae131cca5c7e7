// kelOverLife.h - the keys of the sprite trail's colour and size over a sprite's life.
//
// Two of the class's parameters are 64-byte texts of keys, each a time (the fraction
// of a sprite's life: 0 at birth, 1 at expiry) and a value, separated by commas:
//
//   color_over_life  "0 FFFFFFFF, 0.3 FFC0E0FF, 1 002080FF"   colour RRGGBBAA (or RRGGBB, opaque)
//   size_over_life   "0 1, 0.6 1, 1 3"                        a factor, 0 to 1000
//
// An empty text is off. The class reads a text once, when the parameter changes, into
// a kelOverLifeKeys; a tool that reads the text as an engine does gets the same keys
// and the same problems from kelReadOverLife without reaching into the class. Every
// text reads to defined keys: the problems say what was made of it.
#pragma once

#include <cstdint>

// A text holds up to 63 characters: 8 keys are more than a gradient's texts can hold.
constexpr int32_t KEL_OVER_LIFE_TEXT_SIZE = 64;
constexpr int32_t KEL_OVER_LIFE_MAX_KEYS = 8;
constexpr float KEL_OVER_LIFE_MAX_SIZE = 1000.0f;  // largest size factor a key holds

enum kelOverLifeKind : int32_t {
  KEL_OVER_LIFE_COLOR = 0,  // values RRGGBBAA, read as lanes blue, green, red, alpha in 0..1
  KEL_OVER_LIFE_SIZE = 1,   // values a factor in lane 0
};

// What a text's reading made of it; 0 when the text says exactly what the keys hold.
enum : uint32_t {
  KEL_OVER_LIFE_UNREADABLE = 1u,    // not keys at all: the text is off
  KEL_OVER_LIFE_OUT_OF_ORDER = 2u,  // times not rising: the keys are sorted by time
  KEL_OVER_LIFE_TIME_OUTSIDE = 4u,  // a time below 0 or above 1: held to 0..1
  KEL_OVER_LIFE_TOO_MANY = 8u,      // more than KEL_OVER_LIFE_MAX_KEYS: the first ones kept
  KEL_OVER_LIFE_VALUE_OUTSIDE = 16u,  // a size factor below 0 or above KEL_OVER_LIFE_MAX_SIZE: held to them
};

// Keys sorted by time in 0..1, and the straight segments they make; count 0 is off,
// and then every entry is 0. Past the last key the times are 2, later than any life
// fraction. Segment s (0 to count) holds from the s-th key's time to the next one's:
// the value at fraction t is base[s] + slope[s] x t, held to the first key's before
// it (segment 0) and to the last key's after it (segment count); between two keys of
// one time (a step) it is never used. A draw finds s as the number of key times at or
// before t, without a branch.
struct kelOverLifeKeys {
  int32_t count;
  float time[KEL_OVER_LIFE_MAX_KEYS];
  float value[KEL_OVER_LIFE_MAX_KEYS][4];
  float base[KEL_OVER_LIFE_MAX_KEYS + 1][4];
  float slope[KEL_OVER_LIFE_MAX_KEYS + 1][4];
};

namespace kelOverLifeDetail {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A decimal without exponent ("0", "0.35", ".5", "-0.2", "12."), at most 9 digits
// counted: read as digits / 10^decimals in double, so every build gets the same float.
inline bool ReadDecimal(const char*& at, const char* end, double& out) {
  const char* p = at;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int64_t digits = 0;
  int count = 0, decimals = 0;
  bool point = false;
  for (; p < end; ++p) {
    if (*p == '.' && !point) {
      point = true;
    } else if (*p >= '0' && *p <= '9') {
      if (++count > 9) return false;
      digits = digits * 10 + (*p - '0');
      if (point) ++decimals;
    } else {
      break;
    }
  }
  if (count == 0) return false;
  double scale = 1.0;
  for (int k = 0; k < decimals; ++k) scale *= 10.0;
  out = static_cast<double>(negative ? -digits : digits) / scale;
  at = p;
  return true;
}

// RRGGBBAA or RRGGBB (opaque), as lanes blue, green, red, alpha scaled by 1/255.
inline bool ReadColour(const char*& at, const char* end, float lanes[4]) {
  const char* p = at;
  uint32_t rgba = 0;
  int count = 0;
  for (; p < end && HexDigit(*p) >= 0; ++p, ++count) {
    if (count == 8) return false;
    rgba = (rgba << 4) | static_cast<uint32_t>(HexDigit(*p));
  }
  if (count == 6) {
    rgba = (rgba << 8) | 0xFFu;
  } else if (count != 8) {
    return false;
  }
  const float inv = static_cast<float>(1.0 / 255.0);
  lanes[0] = static_cast<float>((rgba >> 8) & 0xFFu) * inv;
  lanes[1] = static_cast<float>((rgba >> 16) & 0xFFu) * inv;
  lanes[2] = static_cast<float>(rgba >> 24) * inv;
  lanes[3] = static_cast<float>(rgba & 0xFFu) * inv;
  at = p;
  return true;
}

}  // namespace kelOverLifeDetail

// Reads at most KEL_OVER_LIFE_TEXT_SIZE bytes of text (a buffer need not end in a
// terminator) into keys and answers the problems found. Blank text: off, no problem.
// Unreadable text: off. Otherwise the first KEL_OVER_LIFE_MAX_KEYS keys, times held to
// 0..1, size factors to 0..KEL_OVER_LIFE_MAX_SIZE, sorted by time (equal times keep
// their order). Allocates nothing.
inline uint32_t kelReadOverLife(const char* text, kelOverLifeKind kind, kelOverLifeKeys& keys) {
  using namespace kelOverLifeDetail;
  keys = kelOverLifeKeys{};
  const char* end = text;
  while (end < text + KEL_OVER_LIFE_TEXT_SIZE && *end != '\0') ++end;
  const char* p = text;
  while (p < end && IsBlank(*p)) ++p;
  if (p == end) return 0;

  uint32_t problems = 0;
  int32_t count = 0;
  double lastTime = 0.0;
  for (;;) {
    while (p < end && IsBlank(*p)) ++p;
    double time = 0.0;
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!ReadDecimal(p, end, time) || p == end || !IsBlank(*p)) break;
    while (p < end && IsBlank(*p)) ++p;
    if (kind == KEL_OVER_LIFE_COLOR) {
      if (!ReadColour(p, end, lanes)) break;
    } else {
      double factor = 0.0;
      if (!ReadDecimal(p, end, factor)) break;
      if (factor < 0.0 || factor > KEL_OVER_LIFE_MAX_SIZE) problems |= KEL_OVER_LIFE_VALUE_OUTSIDE;
      lanes[0] = static_cast<float>(factor < 0.0 ? 0.0 : factor > KEL_OVER_LIFE_MAX_SIZE ? KEL_OVER_LIFE_MAX_SIZE : factor);
    }
    while (p < end && IsBlank(*p)) ++p;
    if (p < end && *p != ',') break;
    if (time < 0.0 || time > 1.0) problems |= KEL_OVER_LIFE_TIME_OUTSIDE;
    if (count > 0 && time < lastTime) problems |= KEL_OVER_LIFE_OUT_OF_ORDER;
    lastTime = time;
    if (count == KEL_OVER_LIFE_MAX_KEYS) {
      problems |= KEL_OVER_LIFE_TOO_MANY;
    } else {
      // Sorted as it goes in: a key goes behind every key of its time or earlier.
      const float held = static_cast<float>(time < 0.0 ? 0.0 : time > 1.0 ? 1.0 : time);
      int32_t at = count;
      for (; at > 0 && keys.time[at - 1] > held; --at) {
        keys.time[at] = keys.time[at - 1];
        for (int lane = 0; lane < 4; ++lane) keys.value[at][lane] = keys.value[at - 1][lane];
      }
      keys.time[at] = held;
      for (int lane = 0; lane < 4; ++lane) keys.value[at][lane] = lanes[lane];
      ++count;
    }
    if (p == end) {
      keys.count = count;
      for (int32_t k = count; k < KEL_OVER_LIFE_MAX_KEYS; ++k) keys.time[k] = 2.0f;
      for (int32_t s = 0; s <= count; ++s) {
        // The ends hold their key; a segment of no length is never drawn.
        const int32_t from = s == 0 ? 0 : s - 1, to = s == count ? count - 1 : s;
        const double span = static_cast<double>(keys.time[to]) - keys.time[from];
        for (int lane = 0; lane < 4; ++lane) {
          const double rise = span > 0.0 ? (static_cast<double>(keys.value[to][lane]) - keys.value[from][lane]) / span : 0.0;
          keys.slope[s][lane] = static_cast<float>(rise);
          keys.base[s][lane] = static_cast<float>(keys.value[from][lane] - rise * keys.time[from]);
        }
      }
      return problems;
    }
    ++p;  // the comma
  }
  keys = kelOverLifeKeys{};
  return KEL_OVER_LIFE_UNREADABLE;
}
