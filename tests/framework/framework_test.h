// framework_test.h - what the framework tests share: a fixture that starts every test
// from a quiet engine (console captured, no allocation failures, real clock) and ends
// it by checking that no tracked block is left, plus small module classes to test on.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host_support.h"
#include "kelHelpers.h"
#include "kelHost.h"
#include "kelVModule.h"
#include "kelVObjClass.h"
#include "trail_params.h"

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kelTest::QuietEngine(1);
    kelHost_SetLocalTime(nullptr);
    kelHost_CallLogEnable(0);
    kelHost_CallLogClear();
  }

  void TearDown() override {
    kelHost_FailAllocation(0);
    kelHost_FailAllAllocations(0);
    kelHost_SetLocalTime(nullptr);
    kelHost_CallLogEnable(0);
    kelHost_ConsoleCapture(0);
    EXPECT_EQ(kelHost_LiveBlocks(), 0) << LeakReport();
  }

  static std::string Console() { return kelHost_ConsoleText(); }

  static std::string LeakReport() { return kelTest::LeakReport(); }

  static std::vector<int> CallLog() { return kelTest::CallLog(); }
};

// A module class whose parameters are plain integers it keeps itself, registered
// under the given names in the given order, each holding its 1-based position.
class IntParamClass : public kelModuleClass {
 public:
  static constexpr int kMaxParams = 32;

  void Register(std::initializer_list<const char*> names) {
    for (const char* name : names) Register(name);
  }
  void Register(const char* name) {
    values[numParams] = numParams + 1;
    AddParam(new kelParam(name, &values[numParams], KEL_NO_CONVERTER));
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < numParams; ++i) names.emplace_back(GetParam(i)->name);
    return names;
  }

  int32_t values[kMaxParams] = {};
};

// The trail effect's parameter names in the order the trail class registers them,
// from the tests' one parameter table.
inline const std::vector<std::string>& TrailParamNames() {
  static const std::vector<std::string> names = kelTest::TrailParamNamesRegistered();
  return names;
}

// A parameter that counts its own destruction, to see who deletes it.
class CountingParam : public kelParam {
 public:
  CountingParam(const char* name, int32_t* value, int* deaths)
      : kelParam(name, value, KEL_NO_CONVERTER), deaths(deaths) {}
  ~CountingParam() override { ++*deaths; }
  int* deaths;
};

// Classes come from tracked blocks (zero-filled, as the engine's factory gives them);
// the unique_ptr's delete hands the block back through the class's own operator.
template <class T>
std::unique_ptr<T> NewClass() {
  return std::unique_ptr<T>(KEL_NEW T());
}
