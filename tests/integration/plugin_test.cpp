// The plug-in as the engine uses it: the built library is loaded with dlopen, its
// class comes from CreateObjClass and is named, finished and configured through its
// virtual operations and parameters, and trails follow flying entities through the
// stand-in world for thousands of ticks until their owners go and they remove
// themselves. Under both destroy modes nothing may be left behind.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_support.h"
#include "kelHost.h"
#include "kelVObjClass.h"
#include "trail_params.h"

namespace {

using Factory = kelObjClass* (*)();

constexpr uint32_t kFrameTicks = 16;
constexpr float kSpeed = 0.5f;  // world units per tick

class PluginTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    kelTest::QuietEngine(1);
    kelHost_SetDestroyMode(GetParam());
    library = dlopen(KEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    factory = reinterpret_cast<Factory>(dlsym(library, "CreateObjClass"));
    ASSERT_NE(factory, nullptr) << dlerror();
  }

  void TearDown() override {
    kelHost_WorldReset();
    kelHost_ConsoleCapture(0);
    if (library != nullptr) dlclose(library);
  }

  // A parameter set the way the engine sets one: through its data pointer, then announced.
  template <typename T>
  static void Set(kelObjClass* objClass, const char* name, T value) {
    kelParam* param = objClass->GetParam(name);
    ASSERT_NE(param, nullptr) << name;
    std::memcpy(param->data, &value, sizeof value);
    objClass->ParamChanged(param);
  }

  static void SetText(kelObjClass* objClass, const char* name, const char* text) {
    kelParam* param = objClass->GetParam(name);
    ASSERT_NE(param, nullptr) << name;
    std::snprintf(static_cast<char*>(param->data), KEL_NAME_SIZE, "%s", text);
    objClass->ParamChanged(param);
  }

  static float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  }

  void* library = nullptr;
  Factory factory = nullptr;
};

// A flyer on a rising circle: position after t ticks, moving kSpeed units per tick.
D3DXVECTOR3 FlightPath(float phase, uint64_t ticks) {
  const float t = static_cast<float>(ticks);
  const float radius = 400.0f;
  const float angle = phase + kSpeed * t / radius;
  return {radius * std::cos(angle), 0.01f * t, radius * std::sin(angle)};
}

TEST_P(PluginTest, TrailsFollowTheirFlyersAndRemoveThemselvesLeavingNothing) {
  kelObjClass* objClass = factory();
  ASSERT_NE(objClass, nullptr);
  objClass->Setup("Trailflyeffect", "trail.par", "fly_spritetrail", nullptr);
  EXPECT_EQ(objClass->Create(), 0);
  EXPECT_EQ(objClass->Identify("trailflyeffect"), 1);
  EXPECT_EQ(objClass->Identify("flyeffect"), 1);
  EXPECT_EQ(objClass->GetParam(0)->name, kelTest::TrailParamNamesSorted().front());  // sorted by Create

  const int classBlocks = kelHost_LiveBlocks();  // the class and its parameter list

  // Configured before any trail exists, as an engine loading its settings would.
  SetText(objClass, "shader", "'1'4'smoke%02d");
  Set<int32_t>(objClass, "noise", 1);
  Set<float>(objClass, "random_offset", 3.0f);
  Set<int32_t>(objClass, "size_var", 25);
  Set<int32_t>(objClass, "show_time", 100);
  Set<int32_t>(objClass, "animated_shader", 1);
  Set<float>(objClass, "phase_offset", 0.1f);

  kelFlyEffectClass* effect = static_cast<kelFlyEffectClass*>(objClass);
  const float phases[] = {0.0f, 2.0f, 4.0f};
  std::vector<kelVEntityRef*> flyers;
  for (float phase : phases) {
    flyers.push_back(kelHost_CreateFlyer(FlightPath(phase, 0).x, 0.0f, FlightPath(phase, 0).z));
    ASSERT_EQ(effect->CreateFlyEffect(flyers.back()), 1);
  }
  EXPECT_EQ(kelHost_EntityCount(), 3);
  EXPECT_EQ(objClass->GetRefCount(), 3);
  EXPECT_EQ(kelHost_ConsoleText(), std::string("\n  Creating object: 'Trailflyeffect'"));
  EXPECT_EQ(kelHost_ShadersLoaded(), 4);

  // Fly for 3000 frames. Every sprite drawn lies on the stretch of the path its
  // flyer covered within one sprite life (1000 ticks), give or take the offsets.
  uint64_t ticks = 0;
  int mostDrawn = 0;
  for (int frame = 0; frame < 3000; ++frame) {
    ticks += kFrameTicks;
    for (std::size_t i = 0; i < flyers.size(); ++i) {
      const D3DXVECTOR3 at = FlightPath(phases[i], ticks);
      kelHost_MoveFlyer(flyers[i], at.x, at.y, at.z);
    }
    kelHost_StepFrame(kFrameTicks);
    kelHost_WorldUpdate();
    kelHost_DrawListClear();
    kelHost_WorldRender();
    int count = 0;
    const kelHostDraw* draws = kelHost_DrawList(&count);
    mostDrawn = std::max(mostDrawn, count);
    for (int d = 0; d < count; ++d) {
      float nearest = 1e30f;
      for (std::size_t i = 0; i < flyers.size(); ++i) nearest = std::min(nearest, Distance(draws[d].pos, flyers[i]->pos));
      ASSERT_LT(nearest, kSpeed * 1100.0f + 30.0f) << "frame " << frame;
      ASSERT_NE(kelHost_ShaderName(draws[d].shader), nullptr);
      ASSERT_GE(draws[d].shaderTime, 0.0f);
      ASSERT_LE(draws[d].shaderTime, 1.0f);
    }
    if (frame == 1500) {
      EXPECT_EQ(kelHost_EntityCount(), 3);
      kelHost_SetFlyerStatus(flyers[0], ENTITY_STATUS_REMOVED);  // the first flyer goes early
    }
  }
  // Nine sprites a trail: a birth every seventh frame (112 ticks) in a life of 1000 ticks.
  EXPECT_EQ(mostDrawn, 3 * 9);
  EXPECT_EQ(kelHost_EntityCount(), 2);

  // The other two go in two ways: dying, and their records reused for new entities.
  kelHost_SetFlyerStatus(flyers[1], ENTITY_STATUS_DYING);
  kelHost_ReuseFlyer(flyers[2]);
  int frames = 0;
  while (kelHost_EntityCount() > 0 && frames < 1000) {
    kelHost_StepFrame(kFrameTicks);
    kelHost_WorldUpdate();
    kelHost_WorldRender();
    ++frames;
  }
  EXPECT_EQ(kelHost_EntityCount(), 0);
  EXPECT_LE(frames, 1000 / static_cast<int>(kFrameTicks) + 3);  // the last sprites live out their life
  EXPECT_EQ(objClass->GetRefCount(), 0);
  EXPECT_EQ(kelHost_ShadersLoaded(), 0);
  EXPECT_EQ(kelHost_LiveBlocks(), classBlocks);

  // A trail for a new flyer announces the class again and loads its shaders again.
  kelHost_ConsoleClear();
  kelVEntityRef* late = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
  ASSERT_EQ(effect->CreateFlyEffect(late), 1);
  EXPECT_EQ(kelHost_ConsoleText(), std::string("\n  Creating object: 'Trailflyeffect'"));
  EXPECT_EQ(kelHost_ShadersLoaded(), 4);
  kelHost_SetFlyerStatus(late, ENTITY_STATUS_REMOVED);
  for (int i = 0; i < 3; ++i) {
    kelHost_StepFrame(kFrameTicks);
    kelHost_WorldUpdate();
  }
  EXPECT_EQ(kelHost_EntityCount(), 0);
  EXPECT_EQ(kelHost_ShadersLoaded(), 0);

  delete objClass;
  EXPECT_EQ(kelHost_LiveBlocks(), 0);
}

TEST_P(PluginTest, ARefusedOwnerAndAWorldWithoutEntitiesLeaveNothing) {
  kelObjClass* objClass = factory();
  ASSERT_NE(objClass, nullptr);
  objClass->Setup("Trailflyeffect", "trail.par", "fly_spritetrail", nullptr);
  objClass->Create();
  kelFlyEffectClass* effect = static_cast<kelFlyEffectClass*>(objClass);
  const int classBlocks = kelHost_LiveBlocks();

  kelVEntityRef* nobody = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
  nobody->serial = 0;
  EXPECT_EQ(effect->CreateFlyEffect(nobody), 0);
  EXPECT_EQ(effect->CreateFlyEffect(nullptr), 0);
  kelHost_FailNextEntity(1);
  EXPECT_EQ(effect->CreateFlyEffect(kelHost_CreateFlyer(1.0f, 0.0f, 0.0f)), 0);
  EXPECT_EQ(kelHost_EntityCount(), 0);
  EXPECT_EQ(objClass->GetRefCount(), 0);
  EXPECT_EQ(kelHost_LiveBlocks(), classBlocks);
  delete objClass;
  EXPECT_EQ(kelHost_LiveBlocks(), 0);
}

// A host that shuts down with trails still in the world sees each of them named in
// the leak report, beside the file and line that made it; their rings are not.
TEST_P(PluginTest, TrailsLeftInTheWorldAreNamedInTheLeakReport) {
  kelObjClass* objClass = factory();
  ASSERT_NE(objClass, nullptr);
  objClass->Setup("Trailflyeffect", "trail.par", "fly_spritetrail", nullptr);
  kelFlyEffectClass* effect = static_cast<kelFlyEffectClass*>(objClass);
  ASSERT_EQ(effect->CreateFlyEffect(kelHost_CreateFlyer(0.0f, 0.0f, 0.0f)), 1);
  ASSERT_EQ(effect->CreateFlyEffect(kelHost_CreateFlyer(5.0f, 0.0f, 0.0f)), 1);

  const std::string report = kelTest::LeakReport();
  for (const char* named : {" (a trail left in the world: the object of live entity 0)\n",
                            " (a trail left in the world: the object of live entity 1)\n"}) {
    const std::size_t at = report.find(named);
    ASSERT_NE(at, std::string::npos) << report;
    const std::size_t line = report.rfind('\n', at) + 1;  // npos + 1 is the report's start
    EXPECT_NE(report.substr(line, at - line).find("code/objects/flySpriteTrail/"), std::string::npos) << report;
  }
  EXPECT_EQ(report.find("live entity 2"), std::string::npos) << report;

  kelHost_WorldReset();
  EXPECT_EQ(kelTest::LeakReport().find("a trail left"), std::string::npos);
  delete objClass;
  EXPECT_EQ(kelHost_LiveBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(DestroyModes, PluginTest, ::testing::Values(KEL_DESTROY_IMMEDIATE, KEL_DESTROY_DEFERRED),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == KEL_DESTROY_IMMEDIATE ? "Immediate" : "Deferred");
                         });

}  // namespace
