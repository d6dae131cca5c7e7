// The trail class: its parameters, its names, its ring capacity, its shader sets and
// how they follow the reference count, and the factory.
#include <cmath>
#include <cstring>
#include <limits>

#include "trail_params.h"
#include "trail_test.h"

namespace {

using kelTest::kTrailParamCount;
using kelTest::kTrailParams;

// The tests' one parameter table (tests/support/trail_params.h) held to the class's
// live list: a parameter the class registers without a row there fails here.
TEST_F(TrailTest, ParametersAreRegisteredInOrderWithTheirTypesAndDefaults) {
  TestTrailClass* fresh = KEL_NEW TestTrailClass();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->numParams, kTrailParamCount) << "a parameter of the class has no row in trail_params.h";
  for (int i = 0; i < fresh->numParams; ++i) {
    const kelParam* param = fresh->GetParam(i);
    const kelTest::TrailParamRow* row = kelTest::FindTrailParam(param->name);
    EXPECT_NE(row, nullptr) << "no row in trail_params.h for " << param->name;
    if (row == nullptr) continue;
    SCOPED_TRACE(row->name);
    EXPECT_EQ(row->registered, i);
    EXPECT_EQ(param->type, row->type);
    EXPECT_EQ(param->converter, KEL_NO_CONVERTER);
    char text[KEL_PATH_SIZE] = "untouched";
    param->GetValueText(text);
    EXPECT_EQ(std::string(text), row->defaultText);
  }
  // Each parameter points at its own field.
  EXPECT_EQ(fresh->GetParam("random_offset")->data, &fresh->random_offset);
  EXPECT_EQ(fresh->GetParam("color")->data, &fresh->color);
  EXPECT_EQ(fresh->GetParam("shader")->data, fresh->shader);
  EXPECT_EQ(fresh->maxPoints, 11);
  EXPECT_EQ(fresh->numShaders, 0);
  EXPECT_EQ(fresh->shaders, nullptr);
  EXPECT_EQ(kelHost_ShaderLoads(), 0);
  delete fresh;
}

// The 21 parameters the engine has known since the first release, written out: the
// table may grow at its end, but these keep their places, names, types and defaults
// (a row of the module's table changed by mistake fails here).
TEST_F(TrailTest, TheEngineKnownParametersKeepTheirPlacesTypesAndDefaults) {
  struct Known {
    const char* name;
    int32_t type;
    const char* defaultText;
  } const known[] = {
      {"shader", PT_STRING, ""},          {"min_range", PT_FLOAT, "10.00000"}, {"sprite_duration", PT_INT, "1000"},
      {"birth_delay", PT_INT, "100"},     {"size", PT_FLOAT, "8.00000"},       {"size_var", PT_INT, "0"},
      {"color", PT_COLOR, "255 255 255 255"}, {"fadealpha", PT_INT, "0"},  {"random_offset", PT_FLOAT, "0.00000"},
      {"ang_speed", PT_FLOAT, "1.00000"}, {"grow", PT_FLOAT, "2.00000"},       {"prestep_time", PT_INT, "50"},
      {"distance", PT_FLOAT, "0.00000"},  {"show_time", PT_INT, "0"},          {"hide_time", PT_INT, "-1"},
      {"noise", PT_INT, "0"},             {"ns_period", PT_FLOAT, "2.00000"},  {"ns_amplitude", PT_FLOAT, "10.00000"},
      {"ns_angspeed", PT_FLOAT, "1.00000"}, {"phase_offset", PT_FLOAT, "0.00000"}, {"animated_shader", PT_INT, "0"},
  };
  TestTrailClass* fresh = KEL_NEW TestTrailClass();
  ASSERT_NE(fresh, nullptr);
  ASSERT_GE(fresh->numParams, 21);
  for (int i = 0; i < 21; ++i) {
    const kelParam* param = fresh->GetParam(i);
    SCOPED_TRACE(known[i].name);
    EXPECT_STREQ(param->name, known[i].name);
    EXPECT_EQ(param->type, known[i].type);
    char text[KEL_PATH_SIZE] = "untouched";
    param->GetValueText(text);
    EXPECT_STREQ(text, known[i].defaultText);
  }
  delete fresh;
}

TEST_F(TrailTest, CreateSortsTheParametersByName) {
  ASSERT_EQ(cls->numParams, kTrailParamCount) << "a parameter of the class has no row in trail_params.h";
  for (const kelTest::TrailParamRow& row : kTrailParams) {
    const kelParam* param = cls->GetParam(row.sorted);
    ASSERT_NE(param, nullptr) << row.name;
    EXPECT_STREQ(param->name, row.name) << row.sorted;
  }
  EXPECT_EQ(cls->Create(), 0);
}

TEST_F(TrailTest, IdentifyAnswersToBothEffectNamesInAnyCase) {
  struct Case {
    const char* name;
    int answer;
  } const cases[] = {{"Trailflyeffect", 1}, {"TRAILFLYEFFECT", 1}, {"trailFlyEffect", 1}, {"FlyEffect", 1},
                     {"flyeffect", 1},      {"trail", 0},          {"", 0},              {"Trailflyeffects", 0},
                     {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(cls->Identify(c.name), c.answer) << (c.name ? c.name : "(null)");
}

TEST_F(TrailTest, MaxPointsIsLifeOverDelayPlusOneNeverBelowOneAndBounded) {
  struct Case {
    int32_t duration, delay, points;
  } const cases[] = {
      {1000, 100, 11},
      {1000, 300, 4},
      {999, 100, 10},
      {50, 100, 1},
      {1000, 0, 1},
      {0, 100, 1},
      {-1000, 100, 1},
      {1000, -100, 1},
      {-1000, -100, 1},
      {std::numeric_limits<int32_t>::max(), 1, 65536},
      {std::numeric_limits<int32_t>::min(), -1, 1},
      {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), 2},
      {65534, 1, 65535},
      {65535, 1, 65536},
      {70000, 1, 65536},
  };
  for (const Case& c : cases) {
    cls->sprite_duration = c.duration;
    cls->birth_delay = c.delay;
    EXPECT_EQ(cls->GetMaxPoints(), c.points) << c.duration << " / " << c.delay;
  }
}

TEST_F(TrailTest, ParamChangedRecomputesMaxPointsAndReloadsOnlyForTheShader) {
  Set<int32_t>("sprite_duration", 999);
  EXPECT_EQ(cls->maxPoints, 10);
  Set<float>("size", 4.0f);
  EXPECT_EQ(kelHost_ShaderLoads(), 0);

  kelCopyText(cls->shader, sizeof cls->shader, "smoke");
  cls->ParamChanged(cls->GetParam("SHADER"));  // the name as the engine spells it does not matter
  EXPECT_EQ(kelHost_ShaderLoads(), 1);
  EXPECT_EQ(cls->numShaders, 1);
  EXPECT_STREQ(kelHost_ShaderName(cls->shaders), "smoke");

  SetShader("fire");
  EXPECT_EQ(kelHost_ShaderLoads(), 2);
  EXPECT_EQ(kelHost_ShadersLoaded(), 1);  // smoke was given back before fire came
  EXPECT_STREQ(kelHost_ShaderName(cls->shaders), "fire");
  cls->ParamChanged(nullptr);  // no parameter named: only the capacity
  EXPECT_EQ(kelHost_ShaderLoads(), 2);
}

// ---- Shader texts ----

struct ShaderCase {
  const char* text;
  std::vector<std::string> loads;  // the names loaded, in order; empty: nothing loaded
};

const ShaderCase kShaderTexts[] = {
    {"smoke", {"smoke"}},
    {"", {""}},  // the empty name goes to the service like any other
    {"'0'7'smoke%d", {"smoke0", "smoke1", "smoke2", "smoke3", "smoke4", "smoke5", "smoke6", "smoke7"}},
    {"'1'3'fire%02d", {"fire01", "fire02", "fire03"}},
    {"'3'3'fx%d", {"fx3"}},
    {"''-1'''1'''f%+d'ignored", {"f-1", "f+0", "f+1"}},  // runs of apostrophes separate once
    {"' 8'9x'hex%X", {"hex8", "hex9"}},                  // blanks before a number, text after its digits
    {"'abc'0'z%d", {"z0"}},                              // a field without digits reads as 0
    {"'9'10'%%%-3i|", {"%9  |", "%10 |"}},
    {"'7'8'o%#o", {"o07", "o010"}},
    {"'1'2'n%.3u", {"n001", "n002"}},
    // Malformed: nothing is loaded.
    {"'5'4'fx%d", {}},
    {"'1'8", {}},
    {"'", {}},
    {"'''", {}},
    {"'1'2'fx", {}},      // no conversion
    {"'1'2'%d%d", {}},    // two conversions
    {"'1'2'%s", {}},      // not an integer conversion
    {"'1'2'%s%n", {}},
    {"'1'2'a%nb%d", {}},
    {"'1'2'%*d", {}},
    {"'1'2'%ld", {}},     // no length modifiers
    {"'1'2'%123d", {}},   // a width of three digits
    {"'1'2'%.100d", {}},  // a precision of three digits
    {"'1'2'%#d", {}},     // '#' means nothing for decimals
    {"'1'2'fx%", {}},     // a lone percent sign
    {"'1'2'%f", {}},
    {"'2147483648'2147483649'f%d", {}},  // numbers beyond 32 bits
    {"'-2147483649'-2147483648'f%d", {}},
    {"'0'1024'f%d", {}},                  // 1025 frames: over the limit
    {"'-2147483648'2147483647'f%d", {}},  // a count beyond 32 bits
};

TEST_F(TrailTest, ShaderTextsLoadTheirShadersInOrderAndMalformedOnesNothing) {
  for (const ShaderCase& c : kShaderTexts) {
    SCOPED_TRACE(c.text);
    kelHost_ShaderReset();
    kelCopyText(cls->shader, sizeof cls->shader, c.text);
    cls->CreateShaders();
    std::vector<std::string> loads;
    for (int i = 0; i < kelHost_ShaderLoads(); ++i) loads.emplace_back(kelHost_ShaderLoadName(i));
    EXPECT_EQ(loads, c.loads);
    EXPECT_EQ(cls->numShaders, static_cast<int32_t>(c.loads.size()));
    if (c.loads.empty()) {
      EXPECT_EQ(cls->shaders, nullptr);
    } else if (c.loads.size() == 1) {
      EXPECT_STREQ(kelHost_ShaderName(cls->shaders), c.loads[0].c_str());
    } else {
      void** slots = static_cast<void**>(cls->shaders);
      for (std::size_t i = 0; i < c.loads.size(); ++i)
        EXPECT_STREQ(kelHost_ShaderName(slots[i]), c.loads[i].c_str());
    }
    cls->DestroyShaders();
    EXPECT_EQ(kelHost_ShadersLoaded(), 0);
    EXPECT_EQ(cls->numShaders, 0);
    EXPECT_EQ(cls->shaders, nullptr);
  }
}

TEST_F(TrailTest, SequenceOfTheLargestAllowedSizeLoadsEveryFrame) {
  kelCopyText(cls->shader, sizeof cls->shader, "'1'1024'f%d");
  cls->CreateShaders();
  EXPECT_EQ(cls->numShaders, 1024);
  EXPECT_EQ(kelHost_ShaderLoads(), 1024);
  EXPECT_STREQ(kelHost_ShaderLoadName(1023), "f1024");
  cls->DestroyShaders();
}

TEST_F(TrailTest, NumbersAtTheEndsOfThe32BitRangeAreRead) {
  kelCopyText(cls->shader, sizeof cls->shader, "'2147483646'2147483647'f%d");
  cls->CreateShaders();
  ASSERT_EQ(kelHost_ShaderLoads(), 2);
  EXPECT_STREQ(kelHost_ShaderLoadName(1), "f2147483647");
  kelCopyText(cls->shader, sizeof cls->shader, "'-2147483648'-2147483648'f%d");
  cls->CreateShaders();
  ASSERT_EQ(kelHost_ShaderLoads(), 3);
  EXPECT_STREQ(kelHost_ShaderLoadName(2), "f-2147483648");
  cls->DestroyShaders();
}

TEST_F(TrailTest, SequenceWhoseHandleArrayCannotBeHadLoadsNothing) {
  kelCopyText(cls->shader, sizeof cls->shader, "'0'7'smoke%d");
  kelHost_FailAllocation(1);
  cls->CreateShaders();
  EXPECT_EQ(cls->numShaders, 0);
  EXPECT_EQ(cls->shaders, nullptr);
  EXPECT_EQ(kelHost_ShaderLoads(), 0);
  EXPECT_EQ(kelHost_FailedAllocs(), 1);
}

TEST_F(TrailTest, GetShaderPicksTheFrameByEvenSharesHeldAtBothEnds) {
  EXPECT_EQ(cls->GetShader(0.5f), nullptr);  // nothing loaded
  kelCopyText(cls->shader, sizeof cls->shader, "'0'7'smoke%d");
  cls->CreateShaders();
  void** slots = static_cast<void**>(cls->shaders);
  struct Case {
    float phase;
    int slot;
  } const cases[] = {{0.0f, 0},   {0.1249f, 0}, {0.125f, 1}, {0.5f, 4},   {0.874f, 6},
                     {0.875f, 7}, {1.0f, 7},    {3.5f, 7},   {-0.5f, 0},  {-1e30f, 0},
                     {1e30f, 7},  {std::numeric_limits<float>::infinity(), 7},
                     {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) EXPECT_EQ(cls->GetShader(c.phase), slots[c.slot]) << c.phase;

  SetShader("smoke");  // one shader: whatever the phase
  EXPECT_EQ(cls->GetShader(-3.0f), cls->shaders);
  EXPECT_EQ(cls->GetShader(0.9f), cls->shaders);
  cls->DestroyShaders();
  EXPECT_EQ(cls->GetShader(0.5f), nullptr);
}

// ---- References and the shader set ----

TEST_F(TrailTest, FirstReferenceAnnouncesTheClassAndLoadsTheShadersLastReleaseUnloads) {
  kelCopyText(cls->shader, sizeof cls->shader, "'1'2'fx%d");
  cls->sprite_duration = 500;  // changed without notice: the first reference catches up
  cls->AddRef();
  EXPECT_EQ(Console(), "\n  Creating object: 'Trail'");
  EXPECT_EQ(kelHost_ShadersLoaded(), 2);
  EXPECT_EQ(cls->maxPoints, 6);
  cls->AddRef();
  EXPECT_EQ(Console(), "\n  Creating object: 'Trail'");
  EXPECT_EQ(kelHost_ShaderLoads(), 2);
  EXPECT_EQ(cls->GetRefCount(), 2);

  cls->Release();
  EXPECT_EQ(kelHost_ShadersLoaded(), 2);
  cls->Release();
  EXPECT_EQ(kelHost_ShadersLoaded(), 0);
  EXPECT_EQ(cls->numShaders, 0);
  EXPECT_EQ(cls->GetRefCount(), 0);

  cls->AddRef();  // a new first reference: announced and loaded again
  EXPECT_EQ(Console(), "\n  Creating object: 'Trail'\n  Creating object: 'Trail'");
  EXPECT_EQ(kelHost_ShadersLoaded(), 2);
  cls->Release();
}

TEST_F(TrailTest, ShadersLoadedWithoutAReferenceAreGivenBackBeforeTheFirstReferenceLoads) {
  SetShader("'0'3'f%d");  // the engine configures the class before any trail exists
  EXPECT_EQ(kelHost_ShadersLoaded(), 4);
  const int blocks = kelHost_LiveBlocks();
  cls->AddRef();
  EXPECT_EQ(kelHost_ShadersLoaded(), 4);
  EXPECT_EQ(kelHost_LiveBlocks(), blocks);  // the first array went back, a new one came
  cls->Release();
  EXPECT_EQ(kelHost_ShadersLoaded(), 0);
}

TEST_F(TrailTest, DeletingAClassThatStillHoldsShadersGivesThemBack) {
  TestTrailClass* other = KEL_NEW TestTrailClass();
  ASSERT_NE(other, nullptr);
  kelCopyText(other->shader, sizeof other->shader, "'0'3'f%d");
  other->ParamChanged(other->GetParam("shader"));
  EXPECT_EQ(kelHost_ShadersLoaded(), 4);
  delete other;
  EXPECT_EQ(kelHost_ShadersLoaded(), 0);
}

TEST_F(TrailTest, FactoryMakesANamedClassOrNothing) {
  const int blocks = kelHost_LiveBlocks();  // the fixture's own class
  kelObjClass* made = CreateObjClass();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Identify("trailflyeffect"), 1);
  EXPECT_EQ(made->GetRefCount(), 0);
  EXPECT_NE(made->GetParam("sprite_duration"), nullptr);
  delete made;
  EXPECT_EQ(kelHost_LiveBlocks(), blocks) << LeakReport();

  // Out of memory for the class itself, for its first parameter list or for a later one.
  for (uint64_t failing : {1u, 2u, 3u}) {
    kelHost_FailAllocation(failing);
    EXPECT_EQ(CreateObjClass(), nullptr) << failing;
    kelHost_FailAllocation(0);
    EXPECT_EQ(kelHost_LiveBlocks(), blocks) << failing << LeakReport();
  }
}

}  // namespace
