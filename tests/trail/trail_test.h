// trail_test.h - what the trail tests share: a trail class with its protected parts
// in reach, and a fixture that starts every test from an empty stand-in world (fixed
// frame step, queued random draws, captured console) and ends it by checking that no
// tracked block and no shader is left.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "flySpriteTrail.h"
#include "host_support.h"
#include "kelHelpers.h"
#include "kelHost.h"

// The trail class with its protected operations opened for the tests.
class TestTrailClass : public kelSTrailClass {
 public:
  using kelSTrailClass::CreateShaders;
  using kelSTrailClass::DestroyShaders;
  using kelSTrailClass::GetMaxPoints;
  using kelSTrailClass::GetShader;
};

class TrailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kelTest::QuietEngine(20040309);  // draws that a test does not queue are still the same every run
    kelHost_CallLogEnable(0);
    cls = KEL_NEW TestTrailClass();
    ASSERT_NE(cls, nullptr);
    cls->Setup("Trail", "trail.par", "fly_spritetrail", nullptr);
    cls->Create();
  }

  void TearDown() override {
    kelHost_FailAllocation(0);
    kelHost_FailNextEntity(0);
    kelHost_WorldReset();  // ENTITY_DESTROY to every trail left
    EXPECT_EQ(cls->refCount, 0);
    delete cls;
    kelHost_ConsoleCapture(0);
    kelHost_CallLogEnable(0);
    EXPECT_EQ(kelHost_LiveBlocks(), 0) << LeakReport();
    EXPECT_EQ(kelHost_ShadersLoaded(), 0);
  }

  // A parameter changed the way the engine changes it: through its data pointer,
  // then announced.
  template <typename T>
  void Set(const char* name, T value) {
    kelParam* param = cls->GetParam(name);
    ASSERT_NE(param, nullptr) << name;
    *static_cast<T*>(param->data) = value;
    cls->ParamChanged(param);
  }

  void SetShader(const char* text) {
    kelParam* param = cls->GetParam("shader");
    ASSERT_NE(param, nullptr);
    kelCopyText(static_cast<char*>(param->data), KEL_NAME_SIZE, text);
    cls->ParamChanged(param);
  }

  // A trail attached to a new flyer at the given place; null if none was attached.
  kelSTrail* Attach(float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    flyer = kelHost_CreateFlyer(x, y, z);
    const int before = kelHost_EntityCount();
    if (cls->CreateFlyEffect(flyer) != 1) return nullptr;
    if (kelHost_EntityCount() != before + 1) return nullptr;
    return static_cast<kelSTrail*>(kelHost_Entity(before)->user);
  }

  // One engine tick of the given length: every entity updated.
  static void Tick(uint32_t ticks) {
    kelHost_StepFrame(ticks);
    kelHost_WorldUpdate();
  }

  void MoveFlyer(float x, float y, float z) { kelHost_MoveFlyer(flyer, x, y, z); }

  static void QueueDraws(std::initializer_list<uint32_t> draws) {
    const std::vector<uint32_t> values(draws);
    kelHost_QueueRandom(values.data(), static_cast<int>(values.size()));
  }

  static std::vector<kelHostDraw> Draws() {
    int count = 0;
    const kelHostDraw* draws = kelHost_DrawList(&count);
    return std::vector<kelHostDraw>(draws, draws + count);
  }

  static std::vector<int> CallLog() { return kelTest::CallLog(); }

  static std::string Console() { return kelHost_ConsoleText(); }

  static std::string LeakReport() { return kelTest::LeakReport(); }

  // The live sprites, oldest first, as the ring holds them.
  static std::vector<kelSTrailPoint> Live(const kelSTrail& trail) {
    std::vector<kelSTrailPoint> live;
    for (int i = 0; i < trail.numPoints; ++i) live.push_back(trail.points[(trail.firstPoint + i) % trail.capacity]);
    return live;
  }

  TestTrailClass* cls = nullptr;
  kelVEntityRef* flyer = nullptr;
};
