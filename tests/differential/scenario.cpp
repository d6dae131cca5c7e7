// scenario.cpp - the flights of the differential dump, and how each is written out.
//
// A flight is one row of the table below: a seed, a destroy mode, a frame step
// pattern, a number of owners, the class's parameters and a few timed events
// (an owner stops, jumps, vanishes or is reused, a trail's entity is destroyed by
// the host, a parameter changes, a trail is added). The flight runs the way an
// engine runs the effect: the factory, Setup and Create, parameters written through
// GetParam and announced with ParamChanged, CreateFlyEffect, then update and render
// passes, and at the end the world reset and the class deleted.
//
// Only the C runtime's plainest headers are used, and the owners' paths need only
// the four exactly rounded operations: a build for another platform writes the
// same text whenever the plug-in computes the same results.
#include "scenario.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kelHost.h"
#include "kelVObjClass.h"
#include "plugin_loader.h"

namespace kelDiff {
namespace {

// ---------------------------------------------------------------------------------
// The text: a small line writer that hashes what it writes
// ---------------------------------------------------------------------------------

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr uint32_t kCanonicalNaN = 0x7fc00000u;

// The spellings of the infinities and NaN by msvcrt (%.5f) and glibc, and the one each
// is written as.
struct NonFiniteSpelling {
  const char* text;
  const char* folded;
};
constexpr NonFiniteSpelling kNonFiniteSpellings[] = {
    {"-1.#INF0", "-inf"}, {"1.#INF0", "inf"}, {"-1.#QNAN", "nan"}, {"1.#QNAN", "nan"},
    {"-1.#IND0", "nan"},  {"1.#IND0", "nan"}, {"-1.#SNAN", "nan"}, {"1.#SNAN", "nan"},
    {"-nan", "nan"},
};

// The spelling text starts with, if any.
const NonFiniteSpelling* NonFiniteAt(const char* text) {
  for (const NonFiniteSpelling& spelling : kNonFiniteSpellings)
    if (std::strncmp(text, spelling.text, std::strlen(spelling.text)) == 0) return &spelling;
  return nullptr;
}

class Writer {
 public:
  Writer(Sink sink, void* user) : sink_(sink), user_(user) {}

  void Text(const char* text) {
    while (*text != '\0') Char(*text++);
  }
  void Char(char c) {
    hash_ = (hash_ ^ static_cast<unsigned char>(c)) * kFnvPrime;
    if (c == '\n') ++lines_;
    buffer_[used_++] = c;
    if (used_ == sizeof buffer_) Flush();
  }
  void Hex(uint32_t value, int digits = 8) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) Char("0123456789abcdef"[(value >> shift) & 0xFu]);
  }
  void Dec(int64_t value) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) Char('-');
    while (n > 0) Char(digits[--n]);
  }
  // Every NaN as one: IEEE 754 leaves the sign of a NaN that arithmetic makes open, and
  // compilers differ on it (GCC's debug and optimised builds with each other).
  void Float(float value) { Hex(value != value ? kCanonicalNaN : std::bit_cast<uint32_t>(value)); }
  void Space() { Char(' '); }
  // The fields after a line's first, each behind a space.
  void DecField(int64_t value) {
    Space();
    Dec(value);
  }
  void HexField(uint32_t value) {
    Space();
    Hex(value);
  }
  void FloatField(float value) {
    Space();
    Float(value);
  }
  void VectorField(const D3DXVECTOR3& v) {
    FloatField(v.x);
    FloatField(v.y);
    FloatField(v.z);
  }
  void EndLine() { Char('\n'); }
  // Console text on one line: line breaks and other controls escaped.
  void Escaped(const char* text) {
    for (; *text != '\0'; ++text) {
      const unsigned char c = static_cast<unsigned char>(*text);
      if (c == '\n') {
        Text("\\n");
      } else if (c == '\\') {
        Text("\\\\");
      } else if (c < 0x20 || c > 0x7e) {
        Text("\\x");
        Hex(c, 2);
      } else {
        Char(static_cast<char>(c));
      }
    }
  }
  // Text the C runtime printed (the console): its spellings of the infinities and NaN
  // written as one, glibc's "inf", "-inf" and "nan" for msvcrt's "1.#INF0", "-1.#INF0",
  // "1.#QNAN" and "-1.#IND0" (and "-nan" as "nan", the sign of a NaN being left open).
  void RuntimeText(const char* text) {
    while (*text != '\0') {
      if (const NonFiniteSpelling* const spelling = NonFiniteAt(text)) {
        Text(spelling->folded);
        text += std::strlen(spelling->text);
        continue;
      }
      const char one[2] = {*text++, '\0'};
      Escaped(one);
    }
  }
  void Flush() {
    if (sink_ != nullptr && used_ > 0) sink_(buffer_, used_, user_);
    used_ = 0;
  }
  FlightResult Result() const { return {hash_, lines_}; }

 private:
  Sink sink_;
  void* user_;
  char buffer_[4096];
  std::size_t used_ = 0;
  uint64_t hash_ = kFnvOffset;
  uint64_t lines_ = 0;
};

// ---------------------------------------------------------------------------------
// The flights
// ---------------------------------------------------------------------------------

// One parameter value, written into the parameter's field the way its type reads it.
struct Setting {
  const char* name;
  int32_t integer;  // PT_INT
  float real;       // PT_FLOAT
  const char* text; // PT_STRING
  uint32_t colour;  // PT_COLOR
};
constexpr Setting I(const char* name, int32_t value) { return {name, value, 0.0f, nullptr, 0}; }
constexpr Setting F(const char* name, float value) { return {name, 0, value, nullptr, 0}; }
constexpr Setting T(const char* name, const char* value) { return {name, 0, 0.0f, value, 0}; }
constexpr Setting C(const char* name, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return {name, 0, 0.0f, nullptr, a << 24 | r << 16 | g << 8 | b};
}
constexpr float kNaN = std::bit_cast<float>(0x7fc00000u);
constexpr float kInfinity = std::bit_cast<float>(0x7f800000u);
constexpr float kLargest = 0x1.fffffep+127f;

enum Act : int {
  kNone = 0,
  kStop,          // the owner stops where it is
  kResume,        // and moves on
  kTeleport,      // the owner jumps far away
  kRemove,        // the owner's status says removed
  kDying,         // the owner's status says dying
  kReuse,         // the owner's record gets a new serial: another entity now
  kAddFlyer,      // a new owner with a trail of its own
  kSecondTrail,   // a second trail on the owner
  kDestroyTrail,  // the host destroys the trail's entity (the index of a live entity)
  kSet,           // a parameter changes
};
const char* const kActNames[] = {"none", "stop", "resume", "teleport", "remove", "dying",
                                 "reuse", "add", "second", "destroy", "set"};

struct Event {
  int frame;
  Act act;
  int target;  // the owner, or for kDestroyTrail the entity index
  Setting setting;
};
constexpr Event At(int frame, Act act, int target = 0) { return {frame, act, target, {}}; }
constexpr Event Change(int frame, Setting setting) { return {frame, kSet, 0, setting}; }

enum Steps : int {
  kSteady16,  // 16 ticks a frame
  kSteady33,
  kOneTick,
  kBig250,
  kCycle,     // 16, 17, 16, 50, 0, 33, 8
  kScatter,   // 0 to 99, from the flight's own generator
  kHuge,      // every third frame 2^30 ticks
  kZero,      // 16 ticks a frame for 30 frames, then no time passes
  kOversized, // every other frame the most ticks a step can have, 2^32 - 1
};

enum Motion : int {
  kTurning,   // a steady turn about the vertical
  kStraight,  // a straight climb
  kZigzag,    // sideways steps every 40 frames
};

constexpr int kMaxSettings = 10;
constexpr int kMaxEvents = 8;
constexpr int kMaxFlyers = 8;

struct Flight {
  const char* name;
  uint32_t seed;
  int destroyMode;
  int frames;
  Steps steps;
  Motion motion;
  int flyers;
  Setting settings[kMaxSettings];
  Event events[kMaxEvents];
  float clock = 0.0f;        // the clock at the start, in seconds
  bool printParams = false;  // the class prints its parameters (the console) once they are set
};

constexpr int kImm = KEL_DESTROY_IMMEDIATE;
constexpr int kDef = KEL_DESTROY_DEFERRED;

// The registered shaders; any other name loads as an unknown shader.
const char* const kShaderNames[] = {"disc", "smoke01", "smoke02", "smoke03", "smoke04", "f10", "f11", "f12"};

const Flight kFlights[] = {
    // Plain trails and the two destroy modes.
    {"plain-turning", 1, kImm, 240, kSteady16, kTurning, 1, {T("shader", "disc")}, {}},
    {"plain-turning-deferred", 1, kDef, 240, kSteady16, kTurning, 1, {T("shader", "disc")}, {}},
    {"plain-straight-three", 2, kImm, 200, kSteady33, kStraight, 3, {T("shader", "disc"), F("min_range", 4.0f)}, {}},
    {"plain-zigzag-deferred", 3, kDef, 260, kSteady16, kZigzag, 2, {T("shader", "disc"), I("birth_delay", 40)}, {}},
    // Shaders: unknown, empty, sequences well and badly formed.
    {"shader-unknown", 4, kImm, 120, kSteady16, kTurning, 1, {T("shader", "nosuch")}, {}},
    {"shader-empty", 5, kImm, 120, kSteady16, kTurning, 1, {T("shader", "")}, {}},
    {"sequence-four", 6, kImm, 200, kSteady16, kTurning, 1, {T("shader", "'1'4'smoke%02d")}, {}},
    {"sequence-four-animated", 7, kImm, 200, kSteady16, kTurning, 1,
     {T("shader", "'1'4'smoke%02d"), I("animated_shader", 1)}, {}},
    {"sequence-phase-offset", 8, kDef, 200, kSteady16, kStraight, 2,
     {T("shader", "'1'4'smoke%02d"), F("phase_offset", 0.3f), I("birth_delay", 50)}, {}},
    {"sequence-one-frame", 9, kImm, 150, kSteady16, kTurning, 1, {T("shader", "'3'3'smoke%02d")}, {}},
    {"sequence-malformed", 10, kImm, 150, kSteady16, kTurning, 1, {T("shader", "'1'x")}, {}},
    {"sequence-hex-names", 11, kImm, 150, kSteady16, kZigzag, 1,
     {T("shader", "''16''18'f%x"), I("animated_shader", 1)}, {}},
    {"animated-single", 12, kImm, 150, kSteady16, kTurning, 1, {T("shader", "disc"), I("animated_shader", 1)}, {}},
    // Noise.
    {"noise-on", 13, kImm, 240, kSteady16, kTurning, 1, {T("shader", "disc"), I("noise", 1)}, {}},
    {"noise-period-zero", 14, kImm, 160, kSteady16, kTurning, 1,
     {T("shader", "disc"), I("noise", 1), F("ns_period", 0.0f)}, {}},
    {"noise-wide-fast", 15, kDef, 240, kCycle, kZigzag, 2,
     {T("shader", "disc"), I("noise", 1), F("ns_amplitude", 40.0f), F("ns_angspeed", 3.0f), F("ns_period", 0.7f)},
     {}},
    {"noise-no-life", 16, kImm, 120, kSteady16, kTurning, 1,
     {T("shader", "disc"), I("noise", 1), I("sprite_duration", 0)}, {}},
    // The fade rules.
    {"fade-alpha", 17, kImm, 200, kSteady16, kTurning, 1,
     {T("shader", "disc"), I("fadealpha", 1), C("color", 200, 255, 160, 60)}, {}},
    {"fade-show", 18, kImm, 200, kSteady16, kTurning, 1, {T("shader", "disc"), I("show_time", 200)}, {}},
    {"fade-hide", 19, kImm, 200, kSteady16, kTurning, 1, {T("shader", "disc"), I("hide_time", 300)}, {}},
    {"fade-show-hide-alpha", 20, kDef, 200, kSteady16, kStraight, 1,
     {T("shader", "disc"), I("show_time", 150), I("hide_time", 250), I("fadealpha", 1), C("color", 128, 10, 200, 90)},
     {}},
    {"fade-show-whole-life", 21, kImm, 200, kSteady16, kTurning, 1,
     {T("shader", "disc"), I("show_time", 1500)}, {}},
    {"fade-hide-zero", 22, kImm, 160, kSteady16, kTurning, 1, {T("shader", "disc"), I("hide_time", 0)}, {}},
    {"fade-colour-transparent", 23, kImm, 120, kSteady16, kTurning, 1,
     {T("shader", "disc"), C("color", 0, 255, 255, 255), I("show_time", 100)}, {}},
    // Emission: offsets, distance, ranges, delays, lives, sizes.
    {"offset-random", 24, kImm, 200, kSteady16, kTurning, 1, {T("shader", "disc"), F("random_offset", 5.0f)}, {}},
    {"offset-random-size-var", 25, kDef, 200, kSteady33, kZigzag, 2,
     {T("shader", "disc"), F("random_offset", 4.0f), I("size_var", 50), F("size", 6.0f)}, {}},
    {"offset-not-a-number", 26, kImm, 100, kSteady16, kTurning, 1, {T("shader", "disc"), F("random_offset", kNaN)}, {}},
    {"distance", 27, kImm, 200, kSteady16, kTurning, 1, {T("shader", "disc"), F("distance", 20.0f)}, {}},
    {"distance-short-range", 28, kDef, 200, kSteady16, kStraight, 1,
     {T("shader", "disc"), F("distance", 5.0f), F("min_range", 2.0f), I("birth_delay", 30)}, {}},
    {"range-zero-still", 29, kImm, 150, kSteady16, kTurning, 1, {T("shader", "disc"), F("min_range", 0.0f)},
     {At(0, kStop)}},
    {"range-large-still", 30, kImm, 120, kSteady16, kTurning, 1, {T("shader", "disc")}, {At(0, kStop)}},
    {"delay-zero", 31, kImm, 120, kSteady16, kTurning, 1, {T("shader", "disc"), I("birth_delay", 0)}, {}},
    {"life-zero", 32, kImm, 120, kSteady16, kTurning, 1, {T("shader", "disc"), I("sprite_duration", 0)}, {}},
    {"life-negative", 33, kImm, 120, kSteady16, kTurning, 1, {T("shader", "disc"), I("sprite_duration", -5)}, {}},
    {"grow-spin", 34, kImm, 200, kSteady16, kTurning, 1,
     {T("shader", "disc"), F("grow", 0.5f), F("ang_speed", 5.0f), F("size", 3.0f), I("size_var", 100)}, {}},
    {"prestep-none", 35, kImm, 120, kSteady16, kTurning, 1, {T("shader", "disc"), I("prestep_time", 0)}, {}},
    {"prestep-long", 36, kImm, 160, kSteady16, kTurning, 1, {T("shader", "disc"), I("prestep_time", 500)}, {}},
    // Frame steps.
    {"steps-cycle", 37, kImm, 240, kCycle, kTurning, 2, {T("shader", "disc"), I("birth_delay", 30)}, {}},
    {"steps-scatter", 38, kDef, 240, kScatter, kZigzag, 2, {T("shader", "disc"), I("noise", 1)}, {}},
    {"steps-one-tick", 39, kImm, 400, kOneTick, kTurning, 1, {T("shader", "disc"), F("min_range", 0.2f)}, {}},
    {"steps-big", 40, kImm, 80, kBig250, kStraight, 1, {T("shader", "disc"), F("min_range", 30.0f)}, {}},
    {"steps-huge", 41, kImm, 60, kHuge, kTurning, 1, {T("shader", "disc"), F("min_range", 1.0f)}, {}},
    // Owners that stop, jump, vanish or are reused; the host's own destroy.
    {"owner-stop-resume", 42, kImm, 240, kSteady16, kTurning, 1, {T("shader", "disc")},
     {At(60, kStop), At(140, kResume)}},
    {"owner-teleport", 43, kImm, 200, kSteady16, kTurning, 1, {T("shader", "disc"), F("distance", 10.0f)},
     {At(80, kTeleport)}},
    {"owner-removed", 44, kImm, 200, kSteady16, kTurning, 1, {T("shader", "disc")}, {At(70, kRemove)}},
    {"owner-removed-deferred", 45, kDef, 200, kSteady16, kTurning, 1, {T("shader", "disc")}, {At(70, kRemove)}},
    {"owner-dying", 46, kImm, 200, kCycle, kStraight, 2, {T("shader", "disc")}, {At(50, kDying, 1)}},
    {"owner-reused", 47, kDef, 200, kSteady16, kTurning, 1, {T("shader", "disc")}, {At(60, kReuse)}},
    {"owner-removed-while-still", 48, kImm, 200, kSteady16, kTurning, 1, {T("shader", "disc")},
     {At(40, kStop), At(90, kRemove)}},
    {"host-destroys-trail", 49, kImm, 160, kSteady16, kTurning, 2, {T("shader", "disc")}, {At(60, kDestroyTrail, 0)}},
    {"host-destroys-trail-deferred", 50, kDef, 160, kSteady16, kTurning, 2, {T("shader", "disc")},
     {At(60, kDestroyTrail, 1)}},
    // Several trails, and parameters changed while trails fly.
    {"many-owners-come-and-go", 51, kDef, 300, kCycle, kZigzag, 3, {T("shader", "'1'4'smoke%02d"), I("noise", 1)},
     {At(50, kRemove, 0), At(80, kAddFlyer), At(120, kSecondTrail, 1), At(200, kReuse, 2), At(230, kDying, 3)}},
    {"change-shader-in-flight", 52, kImm, 200, kSteady16, kTurning, 1, {T("shader", "disc")},
     {Change(60, T("shader", "'1'4'smoke%02d")), Change(130, T("shader", "nosuch"))}},
    {"change-life-in-flight", 53, kImm, 240, kSteady16, kTurning, 1, {T("shader", "disc"), I("birth_delay", 50)},
     {Change(60, I("sprite_duration", 3000)), At(120, kAddFlyer)}},
    {"change-delay-in-flight", 54, kDef, 240, kSteady16, kStraight, 1, {T("shader", "disc")},
     {Change(50, I("birth_delay", 20)), At(60, kAddFlyer), Change(150, F("min_range", 0.0f))}},
    {"change-fade-in-flight", 55, kImm, 200, kSteady16, kTurning, 1, {T("shader", "disc")},
     {Change(40, I("show_time", 100)), Change(90, I("hide_time", 200)), Change(140, I("fadealpha", 1)),
      Change(170, I("animated_shader", 1))}},
    // Everything at once.
    {"everything-deferred", 56, kDef, 300, kScatter, kZigzag, 3,
     {T("shader", "'1'4'smoke%02d"), I("animated_shader", 1), I("noise", 1), F("random_offset", 3.0f),
      F("distance", 6.0f), I("show_time", 120), I("hide_time", 200), I("fadealpha", 1), F("phase_offset", 0.2f),
      I("size_var", 30)},
     {At(100, kTeleport, 1), At(150, kRemove, 0), At(220, kDying, 2)}},
    {"everything-immediate", 57, kImm, 300, kCycle, kTurning, 2,
     {T("shader", "'1'4'smoke%02d"), I("noise", 1), F("random_offset", 2.0f), F("distance", 3.0f),
      I("show_time", 80), C("color", 255, 40, 90, 250), F("grow", 3.0f), F("ang_speed", -2.0f), I("birth_delay", 25)},
     {At(90, kStop, 0), At(160, kResume, 0), At(200, kReuse, 1), At(250, kDestroyTrail, 0)}},
    // Extreme values: angles far beyond a turn (the noise's rotation at 2^100 radians a
    // second, a clock of 2^40 s), non-finite and huge parameters with their printed
    // texts, frame steps of nothing and of 2^32 - 1 ticks, shader texts malformed or
    // naming frames that are not there.
    {"extreme-noise-angspeed-2^100", 58, kImm, 160, kSteady16, kTurning, 1,
     {T("shader", "disc"), I("noise", 1), F("ns_angspeed", 0x1p100f)}, {}},
    {"extreme-noise-angspeed-2^100-deferred", 59, kDef, 160, kCycle, kZigzag, 2,
     {T("shader", "disc"), I("noise", 1), F("ns_angspeed", -0x1p100f), F("ns_amplitude", 25.0f),
      F("ns_period", 0.3f)},
     {}},
    {"extreme-clock-2^40", 60, kImm, 160, kSteady16, kTurning, 1,
     {T("shader", "'1'4'smoke%02d"), I("animated_shader", 1), I("noise", 1), F("ns_angspeed", -2.0f),
      F("ang_speed", 3.0f)},
     {}, 0x1p40f},
    {"extreme-clock-2^40-angles-huge", 61, kDef, 160, kScatter, kTurning, 2,
     {T("shader", "disc"), I("noise", 1), F("ns_angspeed", 0x1p60f), F("ang_speed", -0x1p90f),
      F("phase_offset", 0x1p70f)},
     {Change(80, F("ns_angspeed", 0x1.8p-30f))}, 0x1p40f},
    {"extreme-non-finite-sizes", 62, kImm, 120, kSteady16, kTurning, 1,
     {T("shader", "disc"), F("size", kInfinity), F("grow", -kInfinity), F("ang_speed", kNaN)}, {}, 0.0f, true},
    {"extreme-distance-minus-infinity", 63, kImm, 120, kSteady16, kStraight, 1,
     {T("shader", "disc"), F("distance", -kInfinity), F("min_range", 1.0f)}, {}, 0.0f, true},
    {"extreme-non-finite-noise-and-ranges", 64, kDef, 160, kCycle, kZigzag, 2,
     {T("shader", "disc"), I("noise", 1), F("ns_amplitude", kInfinity), F("ns_period", kNaN),
      F("ns_angspeed", -kInfinity), F("random_offset", kInfinity), F("min_range", kNaN)},
     {Change(60, F("min_range", -kInfinity)), Change(100, F("distance", kNaN))}, 0.0f, true},
    {"extreme-largest-parameters", 65, kImm, 160, kSteady16, kTurning, 1,
     {T("shader", "disc"), I("noise", 1), F("size", kLargest), F("grow", kLargest), F("random_offset", kLargest),
      F("ang_speed", kLargest), F("ns_amplitude", -kLargest), F("phase_offset", kLargest), I("size_var", 2147483647)},
     {Change(80, F("min_range", kLargest))}, 0.0f, true},
    {"extreme-integers", 66, kDef, 120, kSteady16, kTurning, 1,
     {T("shader", "disc"), I("sprite_duration", 2147483647), I("birth_delay", 1), I("show_time", -2147483647 - 1),
      I("hide_time", 2147483647), I("prestep_time", 2147483647), I("size_var", -2147483647 - 1)},
     {}, 0.0f, true},
    {"extreme-steps-zero", 67, kImm, 120, kZero, kTurning, 1,
     {T("shader", "'1'4'smoke%02d"), I("animated_shader", 1), I("noise", 1), I("show_time", 100)}, {}},
    {"extreme-steps-oversized", 68, kDef, 60, kOversized, kZigzag, 2,
     {T("shader", "'1'4'smoke%02d"), I("animated_shader", 1), I("noise", 1), I("hide_time", 300)},
     {At(30, kAddFlyer)}},
    {"extreme-steps-oversized-clock-2^40", 69, kImm, 60, kOversized, kTurning, 1,
     {T("shader", "disc"), I("noise", 1), F("ns_angspeed", 7.0f), F("grow", 1.0f)}, {}, 0x1p40f},
    {"shader-sequence-gaps", 70, kImm, 150, kSteady16, kTurning, 1,
     {T("shader", "'0'8'smoke%02d"), I("animated_shader", 1)}, {}},
    {"shader-sequence-gaps-hex", 71, kDef, 150, kCycle, kStraight, 1,
     {T("shader", "''14''20'f%x"), F("phase_offset", 0.5f)}, {}},
    {"shader-texts-malformed", 72, kImm, 180, kSteady16, kTurning, 1, {T("shader", "'4'1'smoke%02d")},
     {Change(20, T("shader", "'1'4'smoke%s")), Change(40, T("shader", "'1'99999999999'x%d")),
      Change(60, T("shader", "'''")), Change(80, T("shader", "'1'4'smoke%02d%d")), Change(100, T("shader", "'1'4'%n")),
      Change(120, T("shader", "'1'2000'f%d")), Change(140, T("shader", "'-2'1'smoke%02d")),
      Change(160, T("shader", "'1'4'smoke%02d'more"))}},
    {"shader-texts-odd", 73, kImm, 120, kSteady16, kTurning, 1,
     {T("shader", "'1'4'smoke%.99d"), I("animated_shader", 1)},
     {Change(30, T("shader", "'1'4'smoke%%%02d")), Change(60, T("shader", " '1'4'smoke%02d")),
      Change(90, T("shader", "'1'4'smoke%02d0123456789012345678901234567890123456789012345678901234567890123"))}},
    // Colour and size over a sprite's life: gradients and curves with every fade
    // rule, a shader sequence, keys changed in flight and texts that read oddly.
    {"over-life-exhaust", 74, kImm, 200, kSteady16, kTurning, 1,
     {T("shader", "disc"), T("color_over_life", "0 FFFFFFFF,.15 C0E0FFFF,.5 3060FFC0,1 1030FF00"),
      T("size_over_life", "0 .6,.3 1,1 2.5"), I("fadealpha", 1), I("sprite_duration", 600), I("birth_delay", 30),
      F("grow", 1.0f)},
     {}},
    {"over-life-sequence-fades", 75, kDef, 240, kCycle, kZigzag, 2,
     {T("shader", "'1'4'smoke%02d"), I("animated_shader", 1), I("show_time", 120), I("hide_time", 200),
      C("color", 200, 255, 180, 120), T("color_over_life", "0 FF8000, .5 80808080, .5 FFFFFF, 1 000000FF"),
      T("size_over_life", "0 1, .6 1, 1 3"), I("noise", 1), I("size_var", 20)},
     {At(120, kRemove, 1)}},
    {"over-life-changed-in-flight", 76, kImm, 240, kScatter, kStraight, 1,
     {T("shader", "disc"), T("size_over_life", "0 2, 1 0")},
     {Change(40, T("color_over_life", "1 00FF00, 0 FF0000")), Change(80, T("size_over_life", "-1 1, 2 3, .5 2000")),
      Change(120, T("color_over_life", "0 notacolour")), Change(160, I("sprite_duration", 300)),
      Change(200, T("size_over_life", "0 1,.1 2,.2 3,.3 4,.4 5,.5 6,.6 7,.7 8,.8 9,.9 10"))}},
    {"over-life-extreme", 77, kDef, 160, kCycle, kTurning, 1,
     {T("shader", "disc"), T("color_over_life", "0 FFFFFFFF,0 00000000,0 FFFFFFFF,1 00000000"),
      T("size_over_life", "0 1000, .000000001 0, 1 1000"), F("grow", kLargest), F("size", 1e30f),
      I("sprite_duration", 0)},
     {Change(80, I("sprite_duration", -5)), Change(120, I("sprite_duration", 2147483647))}},
};

constexpr int kFlightCount = static_cast<int>(sizeof kFlights / sizeof kFlights[0]);

// ---------------------------------------------------------------------------------
// Flying: the owners' paths, the frame steps and the events
// ---------------------------------------------------------------------------------

struct Owner {
  kelVEntityRef* record;
  D3DXVECTOR3 pos;
  D3DXVECTOR3 vel;  // world units per tick
  bool moving;
};

// A small generator of the flight's own, so the frame steps take nothing from the engine's.
uint32_t NextScatter(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 16;
}

uint32_t FrameTicks(Steps steps, int frame, uint32_t& scatter) {
  static const uint32_t kCycleTicks[] = {16, 17, 16, 50, 0, 33, 8};
  switch (steps) {
    case kSteady16: return 16;
    case kSteady33: return 33;
    case kOneTick: return 1;
    case kBig250: return 250;
    case kCycle: return kCycleTicks[frame % 7];
    case kScatter: return NextScatter(scatter) % 100;
    case kHuge: return frame % 3 == 2 ? (1u << 30) : 16;
    case kZero: return frame < 30 ? 16 : 0;
    case kOversized: return frame % 2 == 1 ? 0xFFFFFFFFu : 16;
  }
  return 16;
}

Owner MakeOwner(int index) {
  const float k = static_cast<float>(index);
  Owner owner{nullptr, {150.0f * k, 20.0f * k, -80.0f * k}, {0.5f, 0.01f * k, 0.1f * k}, true};
  owner.record = kelHost_CreateFlyer(owner.pos.x, owner.pos.y, owner.pos.z);
  return owner;
}

// A turn of about 1.8 degrees a frame, cosine and sine written out so that no
// platform's sine enters the path.
constexpr float kTurnCos = 0.9995f;
constexpr float kTurnSin = 0.0316188f;

void MoveOwner(Owner& owner, Motion motion, int frame, uint32_t ticks) {
  if (!owner.moving) return;
  if (motion == kTurning) {
    const float x = owner.vel.x * kTurnCos - owner.vel.z * kTurnSin;
    const float z = owner.vel.x * kTurnSin + owner.vel.z * kTurnCos;
    owner.vel.x = x;
    owner.vel.z = z;
  } else if (motion == kZigzag && frame % 40 == 39) {
    owner.vel.z = owner.vel.z == 0.0f ? 0.4f : -owner.vel.z;
  }
  // A huge step would carry the owner out of every float's reach; it moves one frame's worth.
  const float t = static_cast<float>(ticks > 1000 ? 16 : ticks);
  owner.pos = owner.pos + owner.vel * t;
  kelHost_MoveFlyer(owner.record, owner.pos.x, owner.pos.y, owner.pos.z);
}

void CopyText(char* to, const char* from, std::size_t size) {
  std::size_t n = 0;
  for (; n + 1 < size && from[n] != '\0'; ++n) to[n] = from[n];
  to[n] = '\0';
}

// A parameter is set the way an engine sets one: through its field, then announced.
void Apply(Writer& out, kelObjClass& objClass, const Setting& setting) {
  kelParam* const param = objClass.GetParam(setting.name);
  out.Text("s ");
  out.Text(setting.name);
  if (param == nullptr) {
    out.Text(" missing");
    out.EndLine();
    return;
  }
  out.Space();
  switch (param->type) {
    case PT_STRING:
      CopyText(static_cast<char*>(param->data), setting.text != nullptr ? setting.text : "", KEL_NAME_SIZE);
      out.Escaped(static_cast<char*>(param->data));
      break;
    case PT_INT:
      std::memcpy(param->data, &setting.integer, sizeof setting.integer);
      out.Dec(setting.integer);
      break;
    case PT_FLOAT:
      std::memcpy(param->data, &setting.real, sizeof setting.real);
      out.Float(setting.real);
      break;
    case PT_COLOR:
      std::memcpy(param->data, &setting.colour, sizeof setting.colour);
      out.Hex(setting.colour);
      break;
    default:
      out.Text("type ");
      out.Dec(param->type);
      break;
  }
  out.EndLine();
  objClass.ParamChanged(param);
}

void AttachTrail(Writer& out, kelObjClass& objClass, const Owner& owner, int index) {
  const int attached = static_cast<kelFlyEffectClass&>(objClass).CreateFlyEffect(owner.record);
  out.Text("t ");
  out.Dec(index);
  out.Text(" -> ");
  out.Dec(attached);
  out.EndLine();
}

// ---------------------------------------------------------------------------------
// Writing what the engine sees
// ---------------------------------------------------------------------------------

void WriteShader(Writer& out, const void* handle) {
  const char* const name = kelHost_ShaderName(handle);
  if (name == nullptr) {
    out.Text(handle == nullptr ? "(null)" : "(foreign)");
    return;
  }
  out.Char(kelHost_ShaderKnown(handle) ? '+' : '-');
  out.Escaped(name);
}

void WriteDraws(Writer& out) {
  int count = 0;
  const kelHostDraw* const draws = kelHost_DrawList(&count);
  for (int i = 0; i < count; ++i) {
    const kelHostDraw& d = draws[i];
    out.Text("d ");
    WriteShader(out, d.shader);
    out.VectorField(d.pos);
    out.FloatField(d.size);
    out.HexField(d.color);
    out.FloatField(d.angle);
    out.DecField(d.blend);
    out.FloatField(d.scale);
    out.FloatField(d.shaderTime);
    out.EndLine();
  }
}

void WriteEntities(Writer& out) {
  const int count = kelHost_EntityCount();
  for (int i = 0; i < count; ++i) {
    const kelVEntityRef* const e = kelHost_Entity(i);
    if (e == nullptr) continue;
    out.Text("e ");
    out.Dec(i);
    out.HexField(e->flags);
    out.VectorField(e->pos);
    out.VectorField(e->extent);
    out.EndLine();
  }
}

bool leakCallsLeftOut = false;

bool Kept(int call) {
  return !leakCallsLeftOut || (call != KEL_CALL_MEMLEAK_ALLOC && call != KEL_CALL_MEMLEAK_FREE);
}

// The calls as runs: "code" or "code*count".
void WriteCalls(Writer& out) {
  const int* calls = nullptr;
  const int count = kelHost_CallLog(&calls);
  bool started = false;
  for (int i = 0; i < count;) {
    if (!Kept(calls[i])) {
      ++i;
      continue;
    }
    // A run goes on across the calls left out.
    int run = 0, next = i;
    for (; next < count && (calls[next] == calls[i] || !Kept(calls[next])); ++next) run += calls[next] == calls[i];
    if (!started) out.Char('c');
    started = true;
    out.DecField(calls[i]);
    if (run > 1) {
      out.Char('*');
      out.Dec(run);
    }
    i = next;
  }
  if (started) out.EndLine();
  kelHost_CallLogClear();
}

void WriteConsole(Writer& out) {
  const char* const text = kelHost_ConsoleText();
  if (text != nullptr && *text != '\0') {
    out.Text("k ");
    out.RuntimeText(text);
    out.EndLine();
  }
  kelHost_ConsoleClear();
}

void WriteClass(Writer& out, kelObjClass& objClass) {
  out.Text("i ");
  out.Dec(objClass.Identify("Trailflyeffect"));
  out.DecField(objClass.Identify("FLYEFFECT"));
  out.DecField(objClass.Identify("smoke"));
  out.EndLine();
  out.Text("p");
  for (int i = 0;; ++i) {
    kelParam* const param = objClass.GetParam(i);
    if (param == nullptr) break;
    out.Space();
    out.Text(param->name);
    out.Char(':');
    out.Dec(param->type);
  }
  out.EndLine();
}

void CleanEngine(int destroyMode, uint32_t seed) {
  ResetPlatform();
  kelHost_FailNextEntity(0);
  kelHost_SetDestroyMode(destroyMode);
  kelHost_WorldReset();
  kelHost_ShaderReset();
  kelHost_LeakReset();
  kelHost_ConsoleCapture(1);
  kelHost_ConsoleClear();
  kelHost_SeedRandom(seed);
  kelHost_DrawListRecord(1);
  kelHost_DrawListClear();
  kelHost_CallLogClear();
  for (const char* name : kShaderNames) kelHost_RegisterShader(name);
}

void RunEvent(Writer& out, kelObjClass& objClass, const Event& event, Owner* owners, int& numOwners) {
  out.Text("a ");
  out.Text(kActNames[event.act]);
  out.DecField(event.target);
  out.EndLine();
  const bool ownerExists = event.target >= 0 && event.target < numOwners;
  Owner* const owner = ownerExists ? &owners[event.target] : nullptr;
  switch (event.act) {
    case kStop:
      if (owner) owner->moving = false;
      break;
    case kResume:
      if (owner) owner->moving = true;
      break;
    case kTeleport:
      if (owner) {
        owner->pos = owner->pos + D3DXVECTOR3{600.0f, -40.0f, 350.0f};
        kelHost_MoveFlyer(owner->record, owner->pos.x, owner->pos.y, owner->pos.z);
      }
      break;
    case kRemove:
      if (owner) kelHost_SetFlyerStatus(owner->record, ENTITY_STATUS_REMOVED);
      break;
    case kDying:
      if (owner) kelHost_SetFlyerStatus(owner->record, ENTITY_STATUS_DYING);
      break;
    case kReuse:
      if (owner) kelHost_ReuseFlyer(owner->record);
      break;
    case kAddFlyer:
      if (numOwners < kMaxFlyers) {
        owners[numOwners] = MakeOwner(numOwners);
        AttachTrail(out, objClass, owners[numOwners], numOwners);
        ++numOwners;
      }
      break;
    case kSecondTrail:
      if (owner) AttachTrail(out, objClass, *owner, event.target);
      break;
    case kDestroyTrail:
      if (kelVEntityRef* const entity = kelHost_Entity(event.target)) kelVWorld_DestroyEntity(entity);
      break;
    case kSet:
      Apply(out, objClass, event.setting);
      break;
    case kNone:
      break;
  }
}

}  // namespace

void LeaveOutLeakCalls(bool leaveOut) { leakCallsLeftOut = leaveOut; }

int FlightCount() { return kFlightCount; }

const char* FlightName(int index) { return index >= 0 && index < kFlightCount ? kFlights[index].name : nullptr; }

FlightResult RunFlight(int index, Factory factory, Sink sink, void* user) {
  Writer out(sink, user);
  const Flight& flight = kFlights[index];
  out.Text("== flight ");
  out.Dec(index);
  out.Space();
  out.Text(flight.name);
  out.EndLine();
  CleanEngine(flight.destroyMode, flight.seed);
  if (flight.clock != 0.0f) {
    kelHost_SetTime(flight.clock);
    out.Text("clock");
    out.FloatField(flight.clock);
    out.EndLine();
  }
  kelHost_CallLogEnable(1);

  kelObjClass* const objClass = factory();
  if (objClass == nullptr) {
    out.Text("factory answered null");
    out.EndLine();
    WriteCalls(out);
    kelHost_CallLogEnable(0);
    out.Flush();
    return out.Result();
  }
  objClass->Setup("Trailflyeffect", "trail.par", "fly_spritetrail", nullptr);
  out.Text("create ");
  out.Dec(objClass->Create());
  out.EndLine();
  WriteClass(out, *objClass);
  for (const Setting& setting : flight.settings)
    if (setting.name != nullptr) Apply(out, *objClass, setting);
  if (flight.printParams) objClass->PrintParams();

  Owner owners[kMaxFlyers];
  int numOwners = 0;
  for (; numOwners < flight.flyers && numOwners < kMaxFlyers; ++numOwners) {
    owners[numOwners] = MakeOwner(numOwners);
    AttachTrail(out, *objClass, owners[numOwners], numOwners);
  }
  WriteCalls(out);
  WriteConsole(out);

  uint32_t scatter = flight.seed;
  for (int frame = 0; frame < flight.frames; ++frame) {
    const uint32_t ticks = FrameTicks(flight.steps, frame, scatter);
    out.Text("f ");
    out.Dec(frame);
    out.DecField(ticks);
    out.EndLine();
    kelHost_StepFrame(ticks);
    for (const Event& event : flight.events)
      if (event.act != kNone && event.frame == frame) RunEvent(out, *objClass, event, owners, numOwners);
    for (int i = 0; i < numOwners; ++i) MoveOwner(owners[i], flight.motion, frame, ticks);
    kelHost_WorldUpdate();
    kelHost_DrawListClear();
    kelHost_WorldRender();
    WriteDraws(out);
    WriteEntities(out);
    out.Text("r ");
    out.Dec(static_cast<int64_t>(kelHost_RandomDraws()));
    out.EndLine();
    WriteCalls(out);
    WriteConsole(out);
  }

  out.Text("end entities ");
  out.Dec(kelHost_EntityCount());
  out.Text(" refs ");
  out.Dec(objClass->GetRefCount());
  out.Text(" shaders ");
  out.Dec(kelHost_ShadersLoaded());
  out.EndLine();
  // The trails end with the world, before their class goes.
  kelHost_WorldReset();
  delete objClass;
  WriteCalls(out);
  WriteConsole(out);
  kelHost_CallLogEnable(0);
  out.Text("gone blocks ");
  out.Dec(kelHost_LiveBlocks());
  out.Text(" shaders ");
  out.Dec(kelHost_ShadersLoaded());
  out.EndLine();
  out.Flush();
  return out.Result();
}

}  // namespace kelDiff
