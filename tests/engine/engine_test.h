// engine_test.h - the fixture every engine test starts from: a reset world,
// registry and leak tracker, the console captured, the call log off.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_internal.h"
#include "kelHost.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    kelHost_ConsoleCapture(1);
  }
  void TearDown() override {
    ResetEngine();
    kelHost_ConsoleCapture(0);
  }

  static void ResetEngine() {
    kelHost_SetDestroyMode(KEL_DESTROY_IMMEDIATE);
    kelHost_FailNextEntity(0);
    kelHost_WorldReset();
    kelHost_ShaderReset();
    kelHost_LeakReset();
    kelHost_CallLogEnable(0);
    kelHost_ConsoleSetSink(nullptr, nullptr);
    kelHost_ConsoleClear();
    kelHost_DrawListRecord(1);
  }

  static std::vector<int> CallLog() {
    const int* calls = nullptr;
    const int count = kelHost_CallLog(&calls);
    return std::vector<int>(calls, calls + count);
  }

  static std::vector<kelHostDraw> Draws() {
    int count = 0;
    const kelHostDraw* draws = kelHost_DrawList(&count);
    return std::vector<kelHostDraw>(draws, draws + count);
  }
};
