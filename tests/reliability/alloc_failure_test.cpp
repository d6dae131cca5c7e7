// alloc_failure_test.cpp - running out of memory at every allocation of a trail's
// whole life: the class from the factory, its parameters, its shader sequence, a
// plain object, several trails that run, lose their owners and remove themselves,
// a trail after the last one has gone, and the class deleted. The life is run once
// to count the global-memory allocations it makes, then once more for each of them
// with that one failing; the same is done for the parameters taken from the ordinary
// heap. Each failure must be answered the documented way and leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "heap_control.h"
#include "trail_world.h"

namespace reliability {
namespace {

constexpr int kTrails = 3;
constexpr int kSequenceLength = 4;  // '1'4'fire%d

// What one life saw, for the counts the tests compare.
struct LifeReport {
  bool classMade = false;
  int params = 0;
  int trailsAttached = 0;
  int trailsRefused = 0;
  bool objectMade = false;
  uint64_t globalAllocs = 0;  // GlobalAlloc calls from the factory to the class's deletion
};

// A parameter the class may have lost to a failed allocation is skipped, not set.
void SetIfPresent(kelSTrailClass* trailClass, const char* name, const void* value, std::size_t bytes) {
  if (kelParam* param = trailClass->GetParam(name)) {
    if (param->type == PT_STRING) {
      kelCopyText(static_cast<char*>(param->data), KEL_NAME_SIZE, static_cast<const char*>(value));
    } else {
      std::memcpy(param->data, value, bytes);
    }
    trailClass->ParamChanged(param);
  }
}

// The names the class registers, asked once of a class from the factory with nothing
// failing (the fixture asks first, before any failure is set up).
const std::set<std::string>& RegisteredNames() {
  static const std::set<std::string> names = [] {
    std::set<std::string> all;
    kelSTrailClass* probe = NewTrailClass();
    for (int i = 0; probe != nullptr && i < probe->numParams; ++i) all.insert(probe->GetParam(i)->name);
    delete probe;
    return all;
  }();
  return names;
}

int RegisteredParams() { return static_cast<int>(RegisteredNames().size()); }

// The list a failed growth leaves: every entry a distinct parameter of the class, in
// name order after Create, none of them null; whatever could not be kept is missing.
void ExpectParamListIntact(kelSTrailClass* trailClass) {
  std::set<std::string> seen;
  for (int i = 0; i < trailClass->numParams; ++i) {
    kelParam* param = trailClass->GetParam(i);
    ASSERT_NE(param, nullptr) << "entry " << i;
    EXPECT_EQ(RegisteredNames().count(param->name), 1u) << param->name;
    EXPECT_TRUE(seen.insert(param->name).second) << "twice: " << param->name;
    if (i > 0) {
      EXPECT_LT(kelNameCompare(trailClass->GetParam(i - 1)->name, param->name), 0);
    }
    EXPECT_EQ(trailClass->GetParam(param->name), param);
  }
}

// The shader set is either the whole sequence or nothing at all.
void ExpectShaderSetWholeOrEmpty(kelSTrailClass* trailClass) {
  if (trailClass->numShaders == 0) {
    EXPECT_EQ(trailClass->shaders, nullptr);
  } else {
    EXPECT_EQ(trailClass->numShaders, kSequenceLength);
    EXPECT_NE(trailClass->shaders, nullptr);
  }
  EXPECT_EQ(kelHost_ShadersLoaded(), trailClass->numShaders);
}

// CreateFlyEffect either attaches a whole trail or leaves no trace of having tried.
bool AttachTrail(kelSTrailClass* trailClass, kelVEntityRef* owner) {
  const int entitiesBefore = kelHost_EntityCount();
  const int refsBefore = trailClass->GetRefCount();
  const int blocksBefore = kelHost_LiveBlocks();
  const int shadersBefore = kelHost_ShadersLoaded();
  const int answer = trailClass->CreateFlyEffect(owner);
  EXPECT_TRUE(answer == 0 || answer == 1) << answer;
  if (answer == 1) {
    EXPECT_EQ(kelHost_EntityCount(), entitiesBefore + 1);
    EXPECT_EQ(trailClass->GetRefCount(), refsBefore + 1);
    return true;
  }
  // A set loaded while nobody held the class goes with the refused trail's reference.
  EXPECT_EQ(kelHost_EntityCount(), entitiesBefore);
  EXPECT_EQ(trailClass->GetRefCount(), refsBefore);
  EXPECT_LE(kelHost_LiveBlocks(), blocksBefore) << LeakReport();
  EXPECT_LE(kelHost_ShadersLoaded(), shadersBefore);
  EXPECT_EQ(kelHost_ShadersLoaded(), trailClass->numShaders);
  return false;
}

// Frames until no trail is left, or a bound that a correct trail never reaches.
void RunUntilNoTrails(int frameBound) {
  for (int frame = 0; frame < frameBound && kelHost_EntityCount() > 0; ++frame) {
    Frame(20, frame % 4 == 0);
    if (CheckRings() < 0) return;
  }
  EXPECT_EQ(kelHost_EntityCount(), 0);
}

void FlyOwners(kelVEntityRef* const* owners, int count, int frames, float& x) {
  for (int frame = 0; frame < frames; ++frame) {
    x += 2.0f;
    for (int i = 0; i < count; ++i) kelHost_MoveFlyer(owners[i], x, 10.0f * static_cast<float>(i), 0.0f);
    Frame(20, frame % 3 == 0);
    if (CheckRings() < 0) return;
  }
}

// The whole life. Every step checks the answer it got against the documented ones.
LifeReport RunLife() {
  LifeReport report;
  const uint64_t allocsAtStart = kelHost_AllocationCount();

  kelSTrailClass* trailClass = NewTrailClass();
  if (trailClass == nullptr) {
    EXPECT_EQ(kelHost_LiveBlocks(), 0) << LeakReport();
    report.globalAllocs = kelHost_AllocationCount() - allocsAtStart;
    return report;
  }
  report.classMade = true;
  SetupClass(trailClass);
  report.params = trailClass->numParams;
  ExpectParamListIntact(trailClass);

  // A sequence loaded while nobody holds the class, as an editor does.
  SetIfPresent(trailClass, "shader", "'1'4'fire%d", 0);
  ExpectShaderSetWholeOrEmpty(trailClass);
  const int32_t noise = 1;
  SetIfPresent(trailClass, "noise", &noise, sizeof noise);
  const float offset = 3.0f;
  SetIfPresent(trailClass, "random_offset", &offset, sizeof offset);

  // A plain object holds the class and gives it back; its last release unloads the
  // set. Without the object the set loaded by the change stays as it was.
  const int shadersBefore = kelHost_ShadersLoaded();
  kelObj* object = trailClass->CreateObj();
  report.objectMade = object != nullptr;
  EXPECT_EQ(trailClass->GetRefCount(), object != nullptr ? 1 : 0);
  delete object;
  EXPECT_EQ(trailClass->GetRefCount(), 0);
  EXPECT_EQ(kelHost_ShadersLoaded(), report.objectMade ? 0 : shadersBefore);

  kelVEntityRef* owners[kTrails];
  for (int i = 0; i < kTrails; ++i) {
    owners[i] = kelHost_CreateFlyer(0.0f, 10.0f * static_cast<float>(i), 0.0f);
    if (AttachTrail(trailClass, owners[i])) {
      ++report.trailsAttached;
    } else {
      ++report.trailsRefused;
    }
  }
  if (report.trailsAttached > 0) ExpectShaderSetWholeOrEmpty(trailClass);

  float x = 0.0f;
  FlyOwners(owners, kTrails, 60, x);
  // The owners go away, each its own way.
  kelHost_SetFlyerStatus(owners[0], ENTITY_STATUS_REMOVED);
  kelHost_ReuseFlyer(owners[1]);
  FlyOwners(owners + 2, 1, 10, x);
  kelHost_SetFlyerStatus(owners[2], ENTITY_STATUS_DYING);
  RunUntilNoTrails(200);
  EXPECT_EQ(trailClass->GetRefCount(), 0);
  EXPECT_EQ(kelHost_ShadersLoaded(), 0);

  // The class outlives its trails; the next one loads the shaders again.
  kelVEntityRef* late = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
  if (AttachTrail(trailClass, late)) {
    ++report.trailsAttached;
    FlyOwners(&late, 1, 20, x);
    kelHost_SetFlyerStatus(late, ENTITY_STATUS_REMOVED);
    RunUntilNoTrails(200);
  } else {
    ++report.trailsRefused;
  }
  EXPECT_EQ(trailClass->GetRefCount(), 0);
  EXPECT_EQ(kelHost_ShadersLoaded(), 0);

  delete trailClass;
  report.globalAllocs = kelHost_AllocationCount() - allocsAtStart;
  EXPECT_EQ(kelHost_LiveBlocks(), 0) << LeakReport();
  return report;
}

// The parameter list grows by ten entries at a time: at the 1st, the 11th, the 21st...
uint64_t ListGrowths(int params) { return static_cast<uint64_t>((params + 9) / 10); }

class AllocFailureTest : public TrailWorldTest {
 protected:
  void SetUp() override {
    RegisteredNames();
    TrailWorldTest::SetUp();
    RegisterShaders();
  }
  void TearDown() override {
    heap::FailNothrow(0);
    TrailWorldTest::TearDown();
  }

  // The frames of '1'4'fire%d.
  static void RegisterShaders() {
    for (const char* name : {"fire1", "fire2", "fire3", "fire4"}) kelHost_RegisterShader(name);
  }

  // A fresh world for each run of the life, so runs do not see each other.
  static void FreshWorld() {
    kelTest::QuietEngine(12345);
    RegisterShaders();
  }
};

TEST_F(AllocFailureTest, AWholeLifeWithoutFailureKeepsEverything) {
  const int registered = RegisteredParams();
  ASSERT_GT(registered, 0);
  const LifeReport report = RunLife();
  EXPECT_TRUE(report.classMade);
  EXPECT_EQ(report.params, registered);
  EXPECT_TRUE(report.objectMade);
  EXPECT_EQ(report.trailsAttached, kTrails + 1);
  EXPECT_EQ(report.trailsRefused, 0);
  EXPECT_EQ(kelHost_FailedAllocs(), 0);
  // The allocation sites of a life: the class; its list at each growth; the
  // sequence's handle array at each of its four loads (the change of the shader text,
  // then the first reference of the object, of the first trail and of the late
  // trail); the plain object; a block and a ring for each of four trails, or in the
  // pooled build one slab for the first three and one for the late trail, since the
  // first slab went back with its last trail.
#if KEL_POOLED_TRAILS
  EXPECT_EQ(report.globalAllocs, 1u + ListGrowths(registered) + 4u + 1u + 2u);
#else
  EXPECT_EQ(report.globalAllocs, 1u + ListGrowths(registered) + 4u + 1u + 2u * (kTrails + 1));
#endif
  // The sequence announced itself at each first reference: the object, the first
  // trail, the late trail.
  const std::string console = Console();
  std::size_t announcements = 0;
  for (std::size_t at = console.find("\n  Creating object: 'Trail'"); at != std::string::npos;
       at = console.find("\n  Creating object: 'Trail'", at + 1)) {
    ++announcements;
  }
  EXPECT_EQ(announcements, 3u);
}

TEST_F(AllocFailureTest, EveryGlobalAllocationOfALifeCanFail) {
  const LifeReport clean = RunLife();
  ASSERT_GT(clean.globalAllocs, 0u);
  for (uint64_t nth = 1; nth <= clean.globalAllocs; ++nth) {
    SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(clean.globalAllocs) + " fails");
    FreshWorld();
    kelHost_FailAllocation(nth);
    const LifeReport failed = RunLife();
    kelHost_FailAllocation(0);
    EXPECT_EQ(kelHost_FailedAllocs(), 1);
    // The failing run makes the same calls up to the failure and hardly more after it:
    // a refused first trail gives back the set its reference loaded, and the next
    // trail loads it once more.
    EXPECT_LE(failed.globalAllocs, clean.globalAllocs + 1);
    EXPECT_GE(failed.globalAllocs, nth);
    // The first are the class's block and its list growths: no class without them.
    EXPECT_EQ(failed.classMade, nth > 1 + ListGrowths(clean.params));
    if (failed.classMade) {
      // A class is whole or not made at all.
      EXPECT_EQ(failed.params, clean.params);
      EXPECT_EQ(failed.trailsAttached + failed.trailsRefused, kTrails + 1);
      EXPECT_LE(failed.trailsRefused + (failed.objectMade ? 0 : 1), 1) << "one failure costs at most one thing";
    }
    if (HasFailure()) break;  // one broken run says enough
  }
}

// The parameters come from the ordinary heap, and creating one may answer null. A
// class short of a parameter is no class the engine can use: the factory answers
// null and gives back everything it had taken.
TEST_F(AllocFailureTest, EveryParameterOfTheClassCanFailToBeCreated) {
  const heap::Counts before = heap::Snapshot();
  kelSTrailClass* probe = NewTrailClass();
  const heap::Counts after = heap::Snapshot();
  ASSERT_NE(probe, nullptr);
  const int registered = probe->numParams;
  delete probe;
  const uint64_t nothrowCalls = after.nothrowCalls - before.nothrowCalls;
  ASSERT_GT(registered, 0);
  ASSERT_EQ(nothrowCalls, static_cast<uint64_t>(registered))
      << "each parameter is created with the allocation that may answer null";

  for (uint64_t nth = 1; nth <= nothrowCalls; ++nth) {
    SCOPED_TRACE("heap allocation " + std::to_string(nth) + " fails");
    FreshWorld();
    heap::FailNothrow(nth);
    kelSTrailClass* trailClass = NewTrailClass();
    heap::FailNothrow(0);
    EXPECT_EQ(trailClass, nullptr);
    delete trailClass;
    EXPECT_EQ(kelHost_LiveBlocks(), 0) << LeakReport();
    // What failed once does not fail again: the next class is whole.
    kelSTrailClass* whole = NewTrailClass();
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->numParams, registered);
    delete whole;
    EXPECT_EQ(kelHost_LiveBlocks(), 0) << LeakReport();
    if (HasFailure()) break;
  }
}

// A module class of our own, to see AddParam keep its list when the growth fails.
class ListClass : public kelModuleClass {
 public:
  int32_t values[32] = {};
};

TEST_F(AllocFailureTest, AddParamKeepsItsListWhenTheLargerArrayCannotBeHad) {
  struct Case {
    int before;          // parameters already in the list
    bool growthNeeded;   // the next one needs a larger array
  };
  const Case cases[] = {{0, true}, {5, false}, {10, true}, {20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("with " + std::to_string(c.before) + " parameters");
    auto* list = KEL_NEW ListClass();
    ASSERT_NE(list, nullptr);
    char name[16];
    for (int i = 0; i < c.before; ++i) {
      std::snprintf(name, sizeof name, "p%02d", i);
      list->AddParam(new kelParam(name, &list->values[i], KEL_NO_CONVERTER));
    }
    kelParam** array = list->params;
    kelHost_FailAllocation(1);
    list->AddParam(new kelParam("extra", &list->values[c.before], KEL_NO_CONVERTER));
    kelHost_FailAllocation(0);
    if (c.growthNeeded) {
      EXPECT_EQ(list->numParams, c.before);
      EXPECT_EQ(list->params, array);
      EXPECT_EQ(list->GetParam("extra"), nullptr);
      EXPECT_EQ(kelHost_FailedAllocs(), 1);
    } else {
      EXPECT_EQ(list->numParams, c.before + 1);
      EXPECT_NE(list->GetParam("extra"), nullptr);
    }
    for (int i = 0; i < c.before; ++i) {
      std::snprintf(name, sizeof name, "p%02d", i);
      ASSERT_NE(list->GetParam(i), nullptr);
      EXPECT_STREQ(list->GetParam(i)->name, name);
    }
    // A parameter whose creation failed is refused, not stored as a hole.
    const int count = list->numParams;
    list->AddParam(nullptr);
    EXPECT_EQ(list->numParams, count);
    delete list;
    EXPECT_EQ(kelHost_LiveBlocks(), 0) << LeakReport();
    kelHost_LeakReset();
  }
}

TEST_F(AllocFailureTest, CreateObjAnswersNullAndKeepsTheCount) {
  ASSERT_NE(MakeClass(), nullptr);
  kelHost_FailAllocation(1);
  EXPECT_EQ(trailClass->CreateObj(), nullptr);
  kelHost_FailAllocation(0);
  EXPECT_EQ(trailClass->GetRefCount(), 0);
  EXPECT_EQ(Console().find("Creating object"), std::string::npos);
  EXPECT_EQ(kelHost_ShadersLoaded(), 0);
}

TEST_F(AllocFailureTest, CreateObjClassAnswersNullWhenNothingCanBeHad) {
  kelHost_FailAllAllocations(1);
  EXPECT_EQ(CreateObjClass(), nullptr);
  kelHost_FailAllAllocations(0);
  EXPECT_EQ(kelHost_FailedAllocs(), 1);
}

// The world may have no entity to give: the trail is not attached and leaves nothing.
TEST_F(AllocFailureTest, AnEntityTheWorldDoesNotGiveLeavesNoTrail) {
  ASSERT_NE(MakeClass(), nullptr);
  // Written before anyone holds the class, so only a trail's reference loads the set.
  kelCopyText(trailClass->shader, sizeof trailClass->shader, "'1'4'fire%d");
  kelVEntityRef* owner = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
  const int blocksBefore = kelHost_LiveBlocks();
  const int shadersBefore = kelHost_ShadersLoaded();

  kelHost_FailNextEntity(1);
  EXPECT_FALSE(AttachTrail(trailClass, owner));
  EXPECT_EQ(kelHost_LiveBlocks(), blocksBefore) << LeakReport();
  EXPECT_EQ(kelHost_ShadersLoaded(), shadersBefore);
  EXPECT_EQ(kelHost_EntitiesCreated(), 0u);

  // The next creation succeeds as if nothing had happened.
  EXPECT_TRUE(AttachTrail(trailClass, owner));
  EXPECT_EQ(kelHost_ShadersLoaded(), kSequenceLength);
  kelHost_SetFlyerStatus(owner, ENTITY_STATUS_REMOVED);
  RunUntilNoTrails(10);
  EXPECT_EQ(trailClass->GetRefCount(), 0);
}

}  // namespace
}  // namespace reliability
