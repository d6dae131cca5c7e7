// The module class: its parameter list (growth, ownership, lookup, sorting, listing),
// its texts and link from Setup, and its reference count.
#include <climits>
#include <cstring>

#include "framework_test.h"

namespace {

// Builds a module class on a tracked block, fills it through AddParam and checks the list, texts,
// link and count it keeps. The tracked-block and allocation counters serve as measuring tools: the
// class is one block and its parameter array another, while the parameters themselves are not
// counted. IntParamClass gives each registered parameter its 1-based position as value, so
// listings show where an entry came from. The class has to be deleted before the base TearDown,
// which expects no live block, and tests that use a second class let it go within their own body.
class ModuleClassTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    moduleClass = NewClass<IntParamClass>();
    ASSERT_NE(moduleClass, nullptr);
  }
  void TearDown() override {
    moduleClass.reset();
    FrameworkTest::TearDown();
  }

  // IntParamClass has room for 32 values, which bounds how long the trail table may be.
  void RegisterTrailNames() {
    for (const std::string& name : TrailParamNames()) moduleClass->Register(name.c_str());
  }

  std::unique_ptr<IntParamClass> moduleClass;
};

TEST_F(ModuleClassTest, FreshClassIsEmptyAndSorts) {
  EXPECT_EQ(moduleClass->id, 1u);
  EXPECT_EQ(moduleClass->flags, KEL_CLASS_SORT_PARAMS);
  EXPECT_EQ(moduleClass->params, nullptr);
  EXPECT_EQ(moduleClass->numParams, 0);
  EXPECT_EQ(moduleClass->GetRefCount(), 0);
  EXPECT_STREQ(moduleClass->GetName(), "");
  EXPECT_STREQ(moduleClass->GetModule(), "");
  EXPECT_STREQ(moduleClass->file, "");
  EXPECT_EQ(moduleClass->GetNext(), nullptr);
}

// ---- The parameter list ----

TEST_F(ModuleClassTest, ArrayGrowsByTenAtTheFirstEleventhAndTwentyFirstParameter) {
  struct Step {
    bool grows;
    int capacity;
  };
  // One row per parameter added, 1st to 21st, each named after a trail parameter.
  const Step steps[] = {
      {true, 10},  {false, 10}, {false, 10}, {false, 10}, {false, 10}, {false, 10}, {false, 10},
      {false, 10}, {false, 10}, {false, 10}, {true, 20},  {false, 20}, {false, 20}, {false, 20},
      {false, 20}, {false, 20}, {false, 20}, {false, 20}, {false, 20}, {false, 20}, {true, 30},
  };
  const std::vector<std::string>& names = TrailParamNames();
  ASSERT_GE(names.size(), std::size(steps));
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(testing::Message() << "parameter " << i + 1);
    kelParam** before = moduleClass->params;
    // The difference taken after Register counts this step's allocations alone. Register also
    // creates a kelParam, yet a step without growth must show 0, since parameters are not tracked
    // blocks.
    const uint64_t allocations = kelHost_AllocationCount();

    moduleClass->Register(names[i].c_str());

    // Parameter 11 (i = 10) moves the capacity to 20, so slots 11 to 19 must be null below.
    EXPECT_EQ(moduleClass->numParams, static_cast<int>(i + 1));
    EXPECT_EQ(kelHost_AllocationCount() - allocations, steps[i].grows ? 1u : 0u);
    if (!steps[i].grows) {
      EXPECT_EQ(moduleClass->params, before);
    }
    // The old array is given back at once: only the class and one array are live.
    EXPECT_EQ(kelHost_LiveBlocks(), 2);
    // The entries past the last parameter, up to the capacity, are empty.
    for (int slot = static_cast<int>(i) + 1; slot < steps[i].capacity; ++slot)
      EXPECT_EQ(moduleClass->params[slot], nullptr);
  }
  // Growing kept every parameter in its place.
  for (std::size_t i = 0; i < std::size(steps); ++i)
    EXPECT_STREQ(moduleClass->GetParam(static_cast<int>(i))->name, names[i].c_str());
}

TEST_F(ModuleClassTest, FailedGrowthKeepsTheListAndDeletesTheParameter) {
  // Ten parameters fill the first array, so the next one needs a new block.
  for (int i = 0; i < 10; ++i) moduleClass->Register(TrailParamNames().at(i).c_str());
  kelParam** before = moduleClass->params;
  int deaths = 0;
  int32_t value = 11;

  // The failure hits the new array: the parameter is not a tracked block, so it already exists
  // when AddParam fails, and AddParam has to delete it.
  kelHost_FailAllocation(1);
  moduleClass->AddParam(new CountingParam("ns_period", &value, &deaths));

  EXPECT_EQ(kelHost_FailedAllocs(), 1);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(moduleClass->numParams, 10);
  EXPECT_EQ(moduleClass->params, before);
  for (int i = 0; i < 10; ++i) EXPECT_STREQ(moduleClass->GetParam(i)->name, TrailParamNames().at(i).c_str());

  // With memory back, the list grows as usual.
  moduleClass->Register("ns_period");
  EXPECT_EQ(moduleClass->numParams, 11);
  EXPECT_STREQ(moduleClass->GetParam(10)->name, "ns_period");
}

TEST_F(ModuleClassTest, FailedFirstArrayLeavesTheClassWithoutParameters) {
  int deaths = 0;
  int32_t value = 1;
  kelHost_FailAllocation(1);
  moduleClass->AddParam(new CountingParam("size", &value, &deaths));

  EXPECT_EQ(deaths, 1);
  // A failed first array leaves the class like a fresh one, so later lookups must cope with null
  // params.
  EXPECT_EQ(moduleClass->numParams, 0);
  EXPECT_EQ(moduleClass->params, nullptr);
  EXPECT_EQ(moduleClass->GetParam("size"), nullptr);
}

TEST_F(ModuleClassTest, NullParameterIsRefused) {
  // Tried first without an array: the null must be refused before one is allocated.
  const uint64_t allocations = kelHost_AllocationCount();
  moduleClass->AddParam(nullptr);
  EXPECT_EQ(moduleClass->numParams, 0);
  EXPECT_EQ(kelHost_AllocationCount(), allocations);

  moduleClass->Register({"size", "grow"});
  moduleClass->AddParam(nullptr);
  EXPECT_EQ(moduleClass->numParams, 2);
  EXPECT_EQ(moduleClass->Names(), (std::vector<std::string>{"size", "grow"}));
}

TEST_F(ModuleClassTest, DeletingTheClassDeletesItsParameters) {
  int deaths = 0;
  // Twelve parameters outgrow the first array at the eleventh, so this also shows that growing
  // does not delete or duplicate what it moves.
  int32_t values[12] = {};
  for (int32_t& value : values) moduleClass->AddParam(new CountingParam("p", &value, &deaths));
  moduleClass.reset();
  EXPECT_EQ(deaths, 12);
  EXPECT_EQ(kelHost_LiveBlocks(), 0);
}

// ---- Lookup ----

TEST_F(ModuleClassTest, GetParamByPosition) {
  moduleClass->Register({"size", "grow", "noise"});
  struct Case {
    int index;
    const char* expected;  // null: no parameter
  };
  // 0 to 2 are valid; the rest checks just past each end and the extremes of int.
  const Case cases[] = {
      {0, "size"}, {1, "grow"}, {2, "noise"}, {3, nullptr}, {-1, nullptr}, {INT_MIN, nullptr}, {INT_MAX, nullptr},
  };
  for (const Case& c : cases) {
    kelParam* param = moduleClass->GetParam(c.index);
    if (c.expected == nullptr) {
      EXPECT_EQ(param, nullptr) << "index " << c.index;
    } else {
      ASSERT_NE(param, nullptr) << "index " << c.index;
      EXPECT_STREQ(param->name, c.expected);
    }
  }
}

TEST_F(ModuleClassTest, GetParamByNameIgnoresCaseAndTheFirstEqualWins) {
  moduleClass->Register({"size", "size_var", "Grow", "grow"});
  struct Case {
    const char* name;
    int position;  // 1-based; 0: none
  };
  const Case cases[] = {
      {"size", 1}, {"SIZE", 1},  {"Size_Var", 2}, {"grow", 3},  {"GROW", 3},
      {"siz", 0},  {"sizes", 0}, {"", 0},         {nullptr, 0},
  };
  for (const Case& c : cases) {
    // Comparing addresses rather than names tells the third parameter from the fourth, which
    // differ in case alone.
    kelParam* expected = c.position == 0 ? nullptr : moduleClass->GetParam(c.position - 1);
    EXPECT_EQ(moduleClass->GetParam(c.name), expected) << (c.name ? c.name : "(null)");
  }
}

TEST_F(ModuleClassTest, NoParameterIsFoundInAnEmptyClass) {
  EXPECT_EQ(moduleClass->GetParam("size"), nullptr);
  // A literal 0 is an int, so this calls the lookup by position, not the one by name.
  EXPECT_EQ(moduleClass->GetParam(0), nullptr);
}

// ---- Sorting ----

TEST_F(ModuleClassTest, CreateSortsTheTrailNames) {
  RegisterTrailNames();
  EXPECT_EQ(moduleClass->Create(), 0);
  EXPECT_EQ(moduleClass->Names(), kelTest::TrailParamNamesSorted());
  // Sorting moves the parameters, not the values they point at.
  for (const char* name : {"shader", "animated_shader"}) {
    // registered counts from 0 in registration order, as values does, so data must still equal the
    // address taken when the parameter was added.
    EXPECT_EQ(moduleClass->GetParam(name)->data, &moduleClass->values[kelTest::FindTrailParam(name)->registered])
        << name;
  }
}

TEST_F(ModuleClassTest, SortIgnoresCase) {
  moduleClass->Register({"Size_Var", "ANG_SPEED", "size", "Grow"});
  moduleClass->SortParams();
  // A byte-wise comparison would put Size_Var before size, because capitals have lower codes.
  EXPECT_EQ(moduleClass->Names(), (std::vector<std::string>{"ANG_SPEED", "Grow", "size", "Size_Var"}));
}

TEST_F(ModuleClassTest, CreateWithoutTheSortFlagKeepsRegistrationOrder) {
  // Clearing the flags takes KEL_CLASS_SORT_PARAMS away, which a fresh class has set.
  moduleClass->flags = 0;
  moduleClass->Register({"size", "grow", "ang_speed"});
  EXPECT_EQ(moduleClass->Create(), 0);
  EXPECT_EQ(moduleClass->Names(), (std::vector<std::string>{"size", "grow", "ang_speed"}));
}

TEST_F(ModuleClassTest, ParametersAddedAfterTheSortComeBehindIt) {
  moduleClass->Register({"size", "grow"});
  moduleClass->Create();
  // Adding appends without sorting: ang_speed would come first alphabetically but stays last until
  // a sort runs.
  moduleClass->Register("ang_speed");
  EXPECT_EQ(moduleClass->Names(), (std::vector<std::string>{"grow", "size", "ang_speed"}));
}

TEST_F(ModuleClassTest, SortingNoneOrOneParameterIsHarmless) {
  EXPECT_EQ(moduleClass->Create(), 0);
  moduleClass->Register("size");
  EXPECT_EQ(moduleClass->Create(), 0);
  EXPECT_EQ(moduleClass->Names(), (std::vector<std::string>{"size"}));
}

// Create sorts through the virtual table, so a derived class's own sort runs.
class CountingSortClass : public IntParamClass {
 public:
  // Counts instead of sorting, so the count shows that Create reached this override.
  void SortParams() override { ++sorts; }
  int sorts = 0;
};

TEST_F(ModuleClassTest, CreateSortsThroughTheVirtualTable) {
  auto derived = NewClass<CountingSortClass>();
  derived->Create();
  EXPECT_EQ(derived->sorts, 1);
}

// ---- Listing ----

TEST_F(ModuleClassTest, PrintParamsListsPositionNameAndValue) {
  // The type of each variable selects its text form: text as it is, a float with five decimals, a
  // color as four numbers, an integer plain.
  char shader[64] = "smoke";
  char empty[64] = "";
  float size = 8.0f;
  kelColor color = 0xFFFFFFFFu;
  int32_t delay = 100;
  moduleClass->AddParam(new kelParam("shader", shader, KEL_NO_CONVERTER));
  moduleClass->AddParam(new kelParam("size", &size, KEL_NO_CONVERTER));
  moduleClass->AddParam(new kelParam("color", &color, KEL_NO_CONVERTER));
  moduleClass->AddParam(new kelParam("birth_delay", &delay, KEL_NO_CONVERTER));
  moduleClass->AddParam(new kelParam("noise_shader", empty, KEL_NO_CONVERTER));

  moduleClass->PrintParams();
  // The line break leads each entry, so nothing follows the last value.
  EXPECT_EQ(Console(),
            "\n 1: shader = smoke"
            "\n 2: size = 8.00000"
            "\n 3: color = 255 255 255 255"
            "\n 4: birth_delay = 100"
            "\n 5: noise_shader = ");
}

TEST_F(ModuleClassTest, PrintParamsWidensPositionsPastNine) {
  // Eleven entries reach two digits, and the one-digit positions are padded to the same width.
  moduleClass->Register({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"});
  moduleClass->PrintParams();
  EXPECT_EQ(Console(),
            "\n 1: a = 1\n 2: b = 2\n 3: c = 3\n 4: d = 4\n 5: e = 5\n 6: f = 6\n 7: g = 7\n 8: h = 8\n 9: i = 9"
            "\n10: j = 10\n11: k = 11");
}

TEST_F(ModuleClassTest, ParameterWithoutATextFormListsAsEmpty) {
  int32_t value = 5;
  moduleClass->Register("size");
  // The type is given outright here; PT_NONE lists the name with nothing behind the equals sign,
  // so the 5 is not shown.
  moduleClass->AddParam(new kelParam("odd", PT_NONE, &value, KEL_NO_CONVERTER));
  moduleClass->PrintParams();
  EXPECT_EQ(Console(), "\n 1: size = 1\n 2: odd = ");
}

TEST_F(ModuleClassTest, PrintParamsOnAnEmptyClassPrintsNothing) {
  moduleClass->PrintParams();
  EXPECT_EQ(Console(), "");
}

// ---- Texts and the engine's list ----

TEST_F(ModuleClassTest, SetupSetsTheTextsInNameFileModuleOrder) {
  moduleClass->Setup("Trailflyeffect", "trail.txt", "fly_spritetrail", nullptr);
  EXPECT_STREQ(moduleClass->GetName(), "Trailflyeffect");
  EXPECT_STREQ(moduleClass->file, "trail.txt");
  EXPECT_STREQ(moduleClass->GetModule(), "fly_spritetrail");
  EXPECT_EQ(moduleClass->GetNext(), nullptr);
  EXPECT_EQ(moduleClass->id, 1u) << "without a next class the identifier stays";
}

TEST_F(ModuleClassTest, SetupLinksBehindTheNextClassWithTheNextIdentifier) {
  auto next = NewClass<IntParamClass>();
  // The class being set up takes next->id + 1, here 5 + 1 = 6.
  next->id = 5;
  moduleClass->Setup("second", "", "", next.get());
  EXPECT_EQ(moduleClass->GetNext(), next.get());
  EXPECT_EQ(moduleClass->id, 6u);

  // Unlinked before next is destroyed at the end of the test, as the fixture's class lives on
  // until TearDown.
  moduleClass->SetNext(nullptr);
  EXPECT_EQ(moduleClass->GetNext(), nullptr);
}

TEST_F(ModuleClassTest, NullTextsAreEmpty) {
  // Non-empty first, so that null has to overwrite the old texts rather than leave them.
  moduleClass->Setup("x", "y", "z", nullptr);
  moduleClass->Setup(nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(moduleClass->GetName(), "");
  EXPECT_STREQ(moduleClass->file, "");
  EXPECT_STREQ(moduleClass->GetModule(), "");

  moduleClass->SetModule("m");
  moduleClass->SetModule(nullptr);
  EXPECT_STREQ(moduleClass->GetModule(), "");
}

TEST_F(ModuleClassTest, LongTextsAreCutToTheirBuffers) {
  // 400 characters exceed all three buffers: name and module keep 63 and the file 255, each with
  // room for the terminator.
  const std::string longText(400, 'q');
  moduleClass->Setup(longText.c_str(), longText.c_str(), longText.c_str(), nullptr);
  EXPECT_EQ(std::string(moduleClass->GetName()), std::string(63, 'q'));
  EXPECT_EQ(std::string(moduleClass->GetModule()), std::string(63, 'q'));
  EXPECT_EQ(std::string(moduleClass->file), std::string(255, 'q'));
  // The fields behind each buffer are untouched.
  EXPECT_EQ(moduleClass->GetNext(), nullptr);
  EXPECT_EQ(moduleClass->params, nullptr);

  // 64 is the shortest length that no longer fits, one place short because of the terminator.
  moduleClass->SetModule(std::string(64, 'm').c_str());
  EXPECT_EQ(std::string(moduleClass->GetModule()), std::string(63, 'm'));
  EXPECT_EQ(std::string(moduleClass->file), std::string(255, 'q'));
}

// ---- Reference count ----

TEST_F(ModuleClassTest, ReferenceCountOnlyCounts) {
  moduleClass->AddRef();
  moduleClass->AddRef();
  EXPECT_EQ(moduleClass->GetRefCount(), 2);
  // Release down to 0 does not delete the class: the unique_ptr in the fixture owns it.
  moduleClass->Release();
  moduleClass->Release();
  EXPECT_EQ(moduleClass->GetRefCount(), 0);
  // Below zero nothing happens but the count: the class lives on.
  moduleClass->Release();
  EXPECT_EQ(moduleClass->GetRefCount(), -1);
  EXPECT_EQ(kelHost_LiveBlocks(), 1);
  EXPECT_EQ(Console(), "") << "the module class announces nothing";
}

// Trails and objects that still hold a class would outlive it: the host hears of it
// once, with the class's name and the count; a class nobody holds goes quietly.
TEST_F(ModuleClassTest, DeletingAClassStillHeldWarnsOnceWithItsNameAndCount) {
  struct Case {
    int references;
    const char* console;
  };
  // A count above 0 warns; -1, as left by one Release too many, stays quiet like 0.
  for (const Case& c : {Case{0, ""}, Case{-1, ""},
                        Case{1, "\n  Warning: class 'Trailflyeffect' deleted while 1 references to it remain"},
                        Case{3, "\n  Warning: class 'Trailflyeffect' deleted while 3 references to it remain"}}) {
    SCOPED_TRACE(c.references);
    auto held = NewClass<IntParamClass>();
    ASSERT_NE(held, nullptr);
    held->Setup("Trailflyeffect", "", "", nullptr);
    // Set directly, so a row can hold -1 or 3 without matching AddRef and Release calls.
    held->refCount = c.references;
    // Cleared so that the text compared below comes from the deletion alone.
    kelHost_ConsoleClear();
    held.reset();
    EXPECT_EQ(Console(), c.console);
  }
}

}  // namespace
