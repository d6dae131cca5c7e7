// Object classes, plain objects and the fly-effect base: the announcement of the first
// user, the reference an object holds on its class, the type-name test and the class
// identifier.
#include <climits>

#include "framework_test.h"

namespace {

// Every test starts from a class that is set up but unused: its reference count is 0 and it is the
// one live block, so the block counts checked below include it.
class ObjClassTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    objClass = NewClass<kelFlyEffectClass>();
    ASSERT_NE(objClass, nullptr);
    objClass->Setup("Trailflyeffect", "trail.txt", "fly_spritetrail", nullptr);
  }
  void TearDown() override {
    // The class has to go here, because a fixture member left alone would live on until after the
    // base TearDown had run.
    objClass.reset();
    FrameworkTest::TearDown();
  }

  std::unique_ptr<kelFlyEffectClass> objClass;
};

// The quoted name must match the one SetUp gives the class.
constexpr const char* kAnnouncement = "\n  Creating object: 'Trailflyeffect'";

TEST_F(ObjClassTest, FreshClass) {
  EXPECT_EQ(objClass->reserved1, 0u);
  EXPECT_EQ(objClass->GetDataSize(), 0u);
  EXPECT_EQ(objClass->GetClassID(), 1u);
  EXPECT_EQ(objClass->GetRefCount(), 0);
  EXPECT_EQ(objClass->flags, KEL_CLASS_SORT_PARAMS);
}

TEST_F(ObjClassTest, FirstReferenceAnnouncesTheClassEachTimeTheCountRisesFromZero) {
  struct Step {
    bool addRef;  // else Release
    const char* printed;
    int count;
  };
  // The count carries over from step to step. Going from -1 to 0 prints nothing, and the next
  // AddRef, from 0 to 1, announces again.
  const Step steps[] = {
      {true, kAnnouncement, 1}, {true, "", 2},  {false, "", 1},  {false, "", 0},
      {true, kAnnouncement, 1}, {false, "", 0}, {false, "", -1}, {true, "", 0},  // rising to 0 is no first reference
      {true, kAnnouncement, 1},
  };
  int stepNumber = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "step " << ++stepNumber);
    // Clearing the console before each step makes an empty text mean that this very step printed
    // nothing.
    kelHost_ConsoleClear();
    if (step.addRef) {
      objClass->AddRef();
    } else {
      objClass->Release();
    }
    EXPECT_EQ(Console(), step.printed);
    EXPECT_EQ(objClass->GetRefCount(), step.count);
  }
  EXPECT_EQ(kelHost_LiveBlocks(), 1) << "reaching zero never deletes the class";
}

// Percent signs and quotes in the name must come out untouched, which would fail if the name were
// used as a format.
TEST_F(ObjClassTest, AnnouncementCarriesTheNameAsIs) {
  objClass->Setup("100% smoke '%s'", "", "", nullptr);
  objClass->AddRef();
  EXPECT_EQ(Console(), "\n  Creating object: '100% smoke '%s''");
}

TEST_F(ObjClassTest, CreateObjMakesAnObjectThatHoldsOneReference) {
  kelObj* obj = objClass->CreateObj();
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(Console(), kAnnouncement);
  EXPECT_EQ(objClass->GetRefCount(), 1);
  EXPECT_EQ(obj->GetClass(), objClass.get());
  EXPECT_STREQ(obj->GetName(), "Trailflyeffect");
  // This compares pointers, not text: the object hands out the class's own string instead of a
  // copy.
  EXPECT_EQ(obj->GetName(), objClass->GetName());
  EXPECT_EQ(obj->GetDataSize(), 0u);
  EXPECT_EQ(obj->GetDataSize_2(), 0u);
  // One block is the class, the other the object.
  EXPECT_EQ(kelHost_LiveBlocks(), 2);

  kelObj* second = objClass->CreateObj();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(objClass->GetRefCount(), 2);
  EXPECT_EQ(Console(), kAnnouncement) << "only the first user is announced";

  delete second;
  delete obj;
  EXPECT_EQ(objClass->GetRefCount(), 0);
  EXPECT_EQ(kelHost_LiveBlocks(), 1);
}

TEST_F(ObjClassTest, CreateObjAnswersNullWhenMemoryRunsOut) {
  kelHost_FailAllocation(1);
  EXPECT_EQ(objClass->CreateObj(), nullptr);
  // The announcement comes with the first reference, so a count of 0 and an empty console show
  // that a failed allocation leaves no reference behind.
  EXPECT_EQ(objClass->GetRefCount(), 0);
  EXPECT_EQ(Console(), "");
  EXPECT_EQ(kelHost_FailedAllocs(), 1);
}

TEST_F(ObjClassTest, ObjectTakesItsReferenceThroughTheVirtualTable) {
  // The overrides count the calls and pass them on. If the object called the base versions
  // directly, both counters would stay 0.
  class CountingClass : public kelObjClass {
   public:
    void AddRef() override {
      ++addRefs;
      kelObjClass::AddRef();
    }
    void Release() override {
      ++releases;
      kelObjClass::Release();
    }
    int addRefs = 0;
    int releases = 0;
  };
  auto counting = NewClass<CountingClass>();
  kelObj* obj = counting->CreateObj();
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(counting->addRefs, 1);
  // The object releases its class while being deleted, so the class must outlive it.
  delete obj;
  EXPECT_EQ(counting->releases, 1);
}

struct IdentifyCase {
  const char* typeName;
  int flyEffect;  // kelFlyEffectClass's answer; kelObjClass answers 0 to all
};

TEST_F(ObjClassTest, FlyEffectAnswersToItsTypeNameInAnyCase) {
  // The whole name has to match, ignoring case only: one letter more or less, a space at either
  // end, or null gives 0.
  const IdentifyCase cases[] = {
      {"flyeffect", 1},      {"FLYEFFECT", 1},  {"FlyEffect", 1},  {"fLyEfFeCt", 1}, {"flyeffects", 0},
      {"flyeffec", 0},       {"fly", 0},        {"", 0},           {nullptr, 0},     {" flyeffect", 0},
      {"Trailflyeffect", 0}, {"flyeffect ", 0}, {"fly_effect", 0},
  };
  auto plain = NewClass<kelObjClass>();
  for (const IdentifyCase& c : cases) {
    const char* shown = c.typeName != nullptr ? c.typeName : "(null)";
    EXPECT_EQ(objClass->Identify(c.typeName), c.flyEffect) << shown;
    EXPECT_EQ(plain->Identify(c.typeName), 0) << shown;
  }
}

TEST_F(ObjClassTest, ClassIdentifierCanBeSetButNeverToZero) {
  struct Step {
    unsigned long set;
    unsigned long expected;
  };
  // Each step starts from the identifier the last one left, so a refused 0 keeps 7 after 7. The
  // wide value has 32 zero low bits and leaves the 1 set just before it.
  const Step steps[] = {
    {0, 1},
    {7, 7},
    {0, 7},
    {0xFFFFFFFFul, 0xFFFFFFFFul},
    {1, 1},
#if ULONG_MAX > 0xFFFFFFFFul
    // Wider than the stored 32 bits with nothing in them: as good as 0.
    {0x100000000ul, 1},
#endif
  };
  for (const Step& step : steps) {
    objClass->SetClassID(step.set);
    EXPECT_EQ(objClass->GetClassID(), step.expected) << "after SetClassID(" << step.set << ")";
  }
}

TEST_F(ObjClassTest, BaseFlyEffectAttachesNothing) {
  kelVEntityRef flyer{};
  flyer.serial = 1;
  EXPECT_EQ(objClass->CreateFlyEffect(&flyer), 0);
  EXPECT_EQ(objClass->GetRefCount(), 0);
  EXPECT_EQ(kelHost_LiveBlocks(), 1);
}

TEST_F(ObjClassTest, CreateSortsAndDestructionDeletesTheParameters) {
  int deaths = 0;
  int32_t values[3] = {};
  // The class takes ownership of the parameters. Create reorders size, grow, ang_speed by name
  // into ang_speed, grow, size.
  objClass->AddParam(new CountingParam("size", &values[0], &deaths));
  objClass->AddParam(new CountingParam("grow", &values[1], &deaths));
  objClass->AddParam(new CountingParam("ang_speed", &values[2], &deaths));

  EXPECT_EQ(objClass->Create(), 0);
  EXPECT_STREQ(objClass->GetParam(0)->name, "ang_speed");
  EXPECT_STREQ(objClass->GetParam(2)->name, "size");

  // Destroying the class here lets the parameters count their deaths while the local counter still
  // exists; the reset in TearDown then finds nothing to delete.
  objClass.reset();
  EXPECT_EQ(deaths, 3);
}

}  // namespace
