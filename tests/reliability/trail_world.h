// trail_world.h - what the reliability tests share: a fixture that starts every test
// from an empty stand-in world and a fresh leak tracker, a trail class made through
// the plug-in's factory, typed parameter setters that announce each change the way
// the engine does, and the ring's invariants checked over every live trail.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "flySpriteTrail.h"
#include "host_support.h"
#include "kelHelpers.h"
#include "kelHost.h"

namespace reliability {

inline std::string LeakReport() { return kelTest::LeakReport(); }

// The engine's way of naming and finishing a class it got from the factory.
inline void SetupClass(kelSTrailClass* trailClass) {
  trailClass->Setup("Trail", "trail.par", "fly_spritetrail", nullptr);
  trailClass->Create();
}

inline kelSTrailClass* NewTrailClass() { return static_cast<kelSTrailClass*>(CreateObjClass()); }

// ---- Parameters, changed through their data pointer and announced ----

inline kelParam* Param(kelSTrailClass* trailClass, const char* name) {
  kelParam* param = trailClass->GetParam(name);
  EXPECT_NE(param, nullptr) << name;
  return param;
}

inline void SetInt(kelSTrailClass* trailClass, const char* name, int32_t value) {
  if (kelParam* param = Param(trailClass, name)) {
    std::memcpy(param->data, &value, sizeof value);
    trailClass->ParamChanged(param);
  }
}

inline void SetFloat(kelSTrailClass* trailClass, const char* name, float value) {
  if (kelParam* param = Param(trailClass, name)) {
    std::memcpy(param->data, &value, sizeof value);
    trailClass->ParamChanged(param);
  }
}

// A text goes into the parameter's 64-byte buffer cut to fit, as an editor would store it.
inline void SetText(kelSTrailClass* trailClass, const char* name, const char* text) {
  if (kelParam* param = Param(trailClass, name)) {
    kelCopyText(static_cast<char*>(param->data), KEL_NAME_SIZE, text);
    trailClass->ParamChanged(param);
  }
}

// ---- Trails in the world ----

inline kelSTrail* TrailOf(kelVEntityRef* entity) {
  if (entity == nullptr || entity->proc != TrailEntityProc) return nullptr;
  return static_cast<kelSTrail*>(entity->user);
}

// Every live trail in creation order.
inline std::vector<kelSTrail*> LiveTrails() {
  std::vector<kelSTrail*> trails;
  for (int i = 0; kelVEntityRef* entity = kelHost_Entity(i); ++i) {
    if (kelSTrail* trail = TrailOf(entity)) trails.push_back(trail);
  }
  return trails;
}

// The ring's promises, which every walk over the sprites relies on. Answers the
// number of trails checked; the first broken promise fails the test.
inline int CheckRings() {
  int checked = 0;
  for (kelSTrail* trail : LiveTrails()) {
    ++checked;
    const bool sound = trail->capacity >= 1 && trail->points != nullptr && trail->numPoints >= 0 &&
                       trail->numPoints <= trail->capacity && trail->firstPoint >= 0 &&
                       trail->firstPoint < trail->capacity && trail->state >= TRAIL_WAITING &&
                       trail->state <= TRAIL_DYING;
    if (!sound) {
      ADD_FAILURE() << "ring broken: capacity " << trail->capacity << " numPoints " << trail->numPoints
                    << " firstPoint " << trail->firstPoint << " state " << trail->state;
      return -1;
    }
  }
  return checked;
}

// One frame of the world: a step of ticks, the update pass and, when asked, the render pass.
inline void Frame(uint32_t ticks, bool render) {
  kelHost_StepFrame(ticks);
  kelHost_WorldUpdate();
  if (render) {
    kelHost_WorldRender();
    kelHost_DrawListClear();
  }
}

// ---- The fixture ----

class TrailWorldTest : public ::testing::Test {
 protected:
  void SetUp() override { kelTest::QuietEngine(12345); }

  // Trails hold their class, so the world goes first and the class after it.
  void TearDown() override {
    kelHost_FailAllocation(0);
    kelHost_FailAllAllocations(0);
    kelHost_FailNextEntity(0);
    kelHost_WorldReset();
    kelHost_SetDestroyMode(KEL_DESTROY_IMMEDIATE);
    delete trailClass;
    trailClass = nullptr;
    kelHost_ConsoleCapture(0);
    EXPECT_EQ(kelHost_LiveBlocks(), 0) << LeakReport();
  }

  // A named, finished class from the factory, deleted by the fixture.
  kelSTrailClass* MakeClass() {
    trailClass = NewTrailClass();
    if (trailClass != nullptr) SetupClass(trailClass);
    return trailClass;
  }

  static std::string Console() { return kelHost_ConsoleText(); }

  kelSTrailClass* trailClass = nullptr;
};

}  // namespace reliability
