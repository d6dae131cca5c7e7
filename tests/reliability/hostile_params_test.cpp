// hostile_params_test.cpp - every parameter given the values that do not belong to
// it, while trails follow owners that move, stand, jump and go away.
//
// One case per parameter and value. Each case starts from a class with every path of
// the effect switched on (a shader sequence, noise, a random offset, fades, an
// animated shader, a phase spread, a size spread and an anchor lag), sets the hostile
// value before the first trails exist, puts the ordinary value back while they run,
// sets the hostile value again and attaches more trails, then switches to another
// hostile value, all over 100,000 ticks in frame steps of 16 to 33 ticks. After
// every update the ring of every live trail must keep its promises; at the end every
// owner goes away and every trail must remove itself, leaving no tracked block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "trail_params.h"
#include "trail_world.h"

namespace reliability {
namespace {

enum class Kind { Int, Float, Color, Text };

struct Value {
  Kind kind;
  int32_t i = 0;
  float f = 0.0f;
  uint32_t c = 0;
  std::string text;
  std::string label;  // for the case's name
};

struct HostileCase {
  const char* param;
  Value hostile;
  Value next;  // the hostile value the run switches to at the end
  Value usual;  // the value of the base set-up, put back while trails run
};

// ---- The base set-up: every path of the effect on ----

struct BaseParam {
  const char* name;
  Value value;
};

Value Int(int32_t v, std::string label = {}) { return {Kind::Int, v, 0.0f, 0, {}, std::move(label)}; }
Value Float(float v, std::string label = {}) { return {Kind::Float, 0, v, 0, {}, std::move(label)}; }
Value Color(uint32_t v, std::string label = {}) { return {Kind::Color, 0, 0.0f, v, {}, std::move(label)}; }
Value Text(std::string v, std::string label = {}) { return {Kind::Text, 0, 0.0f, 0, std::move(v), std::move(label)}; }

// A parameter's default, read from the tests' table in the form the parameter writes it.
Value DefaultOf(const kelTest::TrailParamRow& row) {
  switch (row.type) {
    case PT_INT:
      return Int(static_cast<int32_t>(std::stol(row.defaultText)));
    case PT_FLOAT:
      return Float(std::stof(row.defaultText));
    case PT_COLOR: {
      unsigned a = 0, r = 0, g = 0, b = 0;
      std::sscanf(row.defaultText.c_str(), "%u %u %u %u", &a, &r, &g, &b);
      return Color((a << 24) | (r << 16) | (g << 8) | b);
    }
    default:
      return Text(row.defaultText);
  }
}

// Every parameter, in registration order, at its default unless the set-up needs it
// elsewhere to switch a path on.
const std::vector<BaseParam>& BaseSetUp() {
  static const std::vector<BaseParam> base = [] {
    const std::vector<BaseParam> pathsOn = {
        {"shader", Text("'1'8'fire%d")}, {"size_var", Int(20)},          {"color", Color(0xC0FF8040u)},
        {"fadealpha", Int(1)},           {"random_offset", Float(2.0f)}, {"distance", Float(2.0f)},
        {"show_time", Int(100)},         {"hide_time", Int(200)},        {"noise", Int(1)},
        {"phase_offset", Float(0.25f)},  {"animated_shader", Int(1)},
    };
    std::vector<BaseParam> all;
    for (const std::string& name : kelTest::TrailParamNamesRegistered()) {
      const kelTest::TrailParamRow& row = *kelTest::FindTrailParam(name);
      BaseParam param{row.name, DefaultOf(row)};
      for (const BaseParam& on : pathsOn)
        if (name == on.name) param.value = on.value;
      all.push_back(param);
    }
    return all;
  }();
  return base;
}

void Apply(kelSTrailClass* trailClass, const char* name, const Value& value) {
  switch (value.kind) {
    case Kind::Int:
      SetInt(trailClass, name, value.i);
      break;
    case Kind::Float:
      SetFloat(trailClass, name, value.f);
      break;
    case Kind::Color:
      SetInt(trailClass, name, static_cast<int32_t>(value.c));
      break;
    case Kind::Text:
      SetText(trailClass, name, value.text.c_str());
      break;
  }
}

// ---- The hostile values ----

std::vector<Value> HostileValues(Kind kind) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  switch (kind) {
    case Kind::Int:
      return {Int(0, "zero"), Int(-1, "minus1"), Int(1, "one"), Int(kMax, "int_max"), Int(kMin, "int_min")};
    case Kind::Float:
      return {Float(0.0f, "zero"),     Float(-1.0f, "minus1"),    Float(1.0f, "one"),
              Float(kNaN, "nan"),      Float(kInf, "inf"),        Float(-kInf, "minus_inf"),
              Float(1e30f, "big"),     Float(-1e30f, "minus_big"), Float(1e-45f, "denormal"),
              Float(3e38f, "near_largest")};
    case Kind::Color:
      return {Color(0u, "zero"), Color(0xFFFFFFFFu, "all_ones"), Color(1u, "one"), Color(0x7FFFFFFFu, "int_max"),
              Color(0x80000000u, "int_min")};
    case Kind::Text:
      return {Text("", "empty"),
              Text(std::string(63, 's'), "len63"),
              Text(std::string(64, 's'), "len64_cut"),
              Text(std::string(300, 's'), "len300_cut"),
              Text("'1'4'fire%d" + std::string(289, 'x'), "sequence_len300_cut"),
              Text("'0'" + std::string(55, '9') + "'f%d", "sequence_huge_last"),
              Text("'-2147483648'2147483647'f%d", "sequence_full_int_range"),
              Text("'2147483647'2147483647'f%d", "sequence_int_max_single"),
              Text("'1'3'%s%n", "sequence_string_format"),
              Text("'1'3'%d%d", "sequence_two_conversions"),
              Text("'1'3'%*d", "sequence_star_width"),
              Text("'1'3'%0250d", "sequence_name_over_255"),
              Text("'1'3'%%%d%%", "sequence_percent_signs"),
              Text("'1'3'%lld", "sequence_long_conversion"),
              Text("'1'3'%", "sequence_lone_percent"),
              Text("'", "one_apostrophe"),
              Text("''''''", "apostrophes_only"),
              Text("'5'4'f%d", "sequence_reversed")};
  }
  return {};
}

// How a case reads in test listings.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.param << " = " << c.hostile.label; }

std::vector<HostileCase> AllCases() {
  std::vector<HostileCase> cases;
  for (const BaseParam& base : BaseSetUp()) {
    const std::vector<Value> values = HostileValues(base.value.kind);
    for (std::size_t i = 0; i < values.size(); ++i) {
      cases.push_back({base.name, values[i], values[(i + 1) % values.size()], base.value});
    }
  }
  return cases;
}

// ---- The owners ----

constexpr int kTicks = 100000;
constexpr float kTwoPi = 6.2831853f;

enum class Motion { Moving, Standing, Teleporting, VanishingByStatus, VanishingBySerial, GoneAtOnce };

struct Owner {
  kelVEntityRef* record;
  Motion motion;
  int goneAt;  // tick at which the owner goes away (kTicks: at the end)
  bool gone = false;
};

void Steer(Owner& owner, int tick) {
  if (owner.gone) return;
  if (tick >= owner.goneAt) {
    owner.gone = true;
    if (owner.motion == Motion::VanishingBySerial) {
      kelHost_ReuseFlyer(owner.record);
    } else {
      kelHost_SetFlyerStatus(owner.record, owner.motion == Motion::VanishingByStatus ? ENTITY_STATUS_DYING
                                                                                     : ENTITY_STATUS_REMOVED);
    }
    return;
  }
  const float t = static_cast<float>(tick) * 0.001f;
  switch (owner.motion) {
    case Motion::Standing:
    case Motion::GoneAtOnce:
      break;
    case Motion::Teleporting: {
      const int hop = tick / 3000;
      const float far = (hop % 3 == 2) ? 0.0f : 5000.0f * static_cast<float>(hop);
      kelHost_MoveFlyer(owner.record, far + 30.0f * t, -far, 0.5f * far);
      break;
    }
    default:
      kelHost_MoveFlyer(owner.record, 200.0f * std::cos(kTwoPi * t / 7.0f), 20.0f * t,
                        200.0f * std::sin(kTwoPi * t / 7.0f));
      break;
  }
}

class HostileRun : public TrailWorldTest {
 protected:
  void SetUp() override {
    TrailWorldTest::SetUp();
    for (int i = 1; i <= 8; ++i) kelHost_RegisterShader(("fire" + std::to_string(i)).c_str());
  }

  void Attach(Motion motion, int goneAt) {
    kelVEntityRef* record = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
    owners.push_back({record, motion, goneAt});
    const int answer = trailClass->CreateFlyEffect(record);
    // A ring too large for memory is refused; anything else is attached.
    EXPECT_TRUE(answer == 0 || answer == 1) << answer;
    attached += answer;
    if (motion == Motion::GoneAtOnce) Steer(owners.back(), goneAt);
  }

  // Frame steps of 16 to 33 ticks in a fixed pattern, rendering every fourth frame.
  void RunUntil(int endTick) {
    while (tick < endTick) {
      const uint32_t step = 16u + static_cast<uint32_t>((frame * 7) % 18);
      tick += static_cast<int>(step);
      for (Owner& owner : owners) Steer(owner, tick);
      kelHost_StepFrame(step);
      kelHost_WorldUpdate();
      if (frame % 4 == 0) {
        kelHost_WorldRender();
        int count = 0;
        const kelHostDraw* list = kelHost_DrawList(&count);
        draws += static_cast<uint64_t>(count);
        for (int i = 0; i < count; ++i)
          if (!std::isfinite(list[i].pos.x) || !std::isfinite(list[i].pos.y) || !std::isfinite(list[i].pos.z) ||
              !std::isfinite(list[i].size))
            ++nonFiniteDraws;
        kelHost_DrawListClear();
      }
      ++frame;
      for (kelSTrail* trail : LiveTrails()) mostSprites = std::max(mostSprites, trail->numPoints);
      ASSERT_GE(CheckRings(), 0) << "at tick " << tick;
    }
  }

  // The whole run of one case: hostile from the start, put right while trails run,
  // hostile again for new trails, then another hostile value, then everyone gone.
  void Run(const HostileCase& c) {
    ASSERT_NE(MakeClass(), nullptr);
    for (const BaseParam& base : BaseSetUp()) Apply(trailClass, base.name, base.value);

    Apply(trailClass, c.param, c.hostile);
    // The engine lists the value as it is; every line stays one line of the console.
    kelHost_ConsoleClear();
    trailClass->PrintParams();
    const std::string listing = Console();
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), trailClass->numParams);
    Attach(Motion::Moving, kTicks);
    Attach(Motion::Standing, kTicks);
    Attach(Motion::Teleporting, kTicks);
    Attach(Motion::VanishingByStatus, 20000);
    Attach(Motion::VanishingBySerial, 35000);
    Attach(Motion::GoneAtOnce, 0);
    RunUntil(40000);

    Apply(trailClass, c.param, c.usual);
    RunUntil(60000);

    Apply(trailClass, c.param, c.hostile);
    Attach(Motion::Moving, kTicks);
    Attach(Motion::Standing, kTicks);
    Attach(Motion::Teleporting, 90000);
    RunUntil(80000);

    Apply(trailClass, c.param, c.next);
    RunUntil(kTicks);

    DrainAll();
    EXPECT_EQ(kelHost_EntityCount(), 0) << "a trail whose owner went away is still there";
    EXPECT_EQ(trailClass->GetRefCount(), 0);
    EXPECT_EQ(kelHost_ShadersLoaded(), 0);
  }

  // Every owner goes away; the sprites run out, however long they were made to live.
  void DrainAll() {
    for (Owner& owner : owners) Steer(owner, std::numeric_limits<int>::max());
    for (int i = 0; i < 8 && kelHost_EntityCount() > 0; ++i) {
      Frame(33, true);
      ASSERT_GE(CheckRings(), 0);
    }
    for (int i = 0; i < 8 && kelHost_EntityCount() > 0; ++i) {
      Frame(1u << 30, false);
      ASSERT_GE(CheckRings(), 0);
    }
  }

  std::vector<Owner> owners;
  int attached = 0;
  int mostSprites = 0;
  uint64_t draws = 0;
  uint64_t nonFiniteDraws = 0;  // a position or size handed to the engine that is not finite
  int tick = 0;
  int frame = 0;
};

class HostileParamTest : public HostileRun, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileParamTest, TrailsSurviveAndGo) {
  Run(GetParam());
  // A value the module takes as it is must still give it a trail for each owner.
  EXPECT_EQ(attached, 9);
  // However far a value carries the arithmetic, the engine is handed finite places and sizes.
  EXPECT_EQ(nonFiniteDraws, 0u) << "of " << draws << " draws";
}

// The run itself, with nothing hostile in it: the set-up does emit and draw, so the
// cases above do exercise every path.
TEST_F(HostileRun, TheBaseSetUpEmitsAndDrawsThroughout) {
  Run({"size", Float(8.0f), Float(8.0f), Float(8.0f)});
  EXPECT_EQ(attached, 9);
  // A birth every 100 to 133 ticks (frames of 16 to 33) over sprites of 1000 ticks.
  EXPECT_GE(mostSprites, 8);
  EXPECT_LE(mostSprites, 11);
  // About 1,000 frames rendered with four to six trails of about ten sprites each.
  EXPECT_GT(draws, 20000u) << draws;
}

std::string CaseName(const ::testing::TestParamInfo<HostileCase>& info) {
  return std::string(info.param.param) + "_" + info.param.hostile.label;
}

INSTANTIATE_TEST_SUITE_P(EveryParameter, HostileParamTest, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace reliability
