// The shader service: the registry of named shaders, loads and releases by slot,
// the shader time and the draw list.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine_test.h"

namespace {

class Shaders : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    kelHost_RegisterShader("Smoke");
    kelHost_RegisterShader("fire_01");
  }
  static void* Load(const char* name) {
    void* slot = nullptr;
    kelVShader_CreateShader(name, 0, DEFAULT_TYPE, &slot, 0);
    return slot;
  }
};

TEST_F(Shaders, EveryLoadYieldsAHandleThatNamesWhatWasAskedFor) {
  struct Case {
    const char* asked;
    const char* name;
    int known;
  };
  const Case cases[] = {
      {"smoke", "Smoke", 1},   {"SMOKE", "Smoke", 1}, {"Fire_01", "fire_01", 1},
      {"nosuch", "nosuch", 0}, {"", "", 0},           {"fire_0", "fire_0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    void* handle = Load(c.asked);
    ASSERT_NE(handle, nullptr);
    EXPECT_STREQ(kelHost_ShaderName(handle), c.name);
    EXPECT_EQ(kelHost_ShaderKnown(handle), c.known);
  }
  EXPECT_EQ(kelHost_ShaderLoads(), 6);
  EXPECT_EQ(kelHost_ShadersLoaded(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(kelHost_ShaderLoadName(i), cases[i].asked);
  EXPECT_EQ(kelHost_ShaderLoadName(6), nullptr);
  EXPECT_EQ(kelHost_ShaderLoadName(-1), nullptr);
}

TEST_F(Shaders, OneNameOneHandleWhateverItsCase) {
  EXPECT_EQ(Load("smoke"), Load("SmOkE"));
  EXPECT_EQ(Load("nosuch"), Load("NOSUCH"));
  EXPECT_NE(Load("smoke"), Load("fire_01"));
  EXPECT_NE(Load("nosuch"), Load(""));
  EXPECT_NE(Load(""), nullptr);
}

TEST_F(Shaders, DestroyTakesTheHandleBackByItsSlot) {
  void* first = Load("smoke");
  void* second = Load("nosuch");
  EXPECT_EQ(kelHost_ShadersLoaded(), 2);
  kelVShader_DestroyShader(&first);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(kelHost_ShadersLoaded(), 1);
  kelVShader_DestroyShader(&first);  // the slot holds null now: nothing happens
  EXPECT_EQ(kelHost_ShadersLoaded(), 1);
  kelVShader_DestroyShader(&second);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(kelHost_ShadersLoaded(), 0);
  EXPECT_EQ(kelHost_ShaderLoads(), 2);  // loads are counted, not undone
}

TEST_F(Shaders, SlotsWithoutAHandleOfOursAreLeftAlone) {
  void* kept = Load("smoke");
  int local = 0;
  void* foreign = &local;
  kelVShader_DestroyShader(nullptr);
  kelVShader_DestroyShader(&foreign);
  EXPECT_EQ(foreign, &local);
  EXPECT_EQ(kelHost_ShaderName(&local), nullptr);
  EXPECT_EQ(kelHost_ShaderKnown(&local), 0);
  EXPECT_EQ(kelHost_ShaderName(nullptr), nullptr);
  EXPECT_EQ(kelHost_ShadersLoaded(), 1);

  void* copy = kept;  // a second slot with the same handle cannot take more back than was loaded
  kelVShader_DestroyShader(&kept);
  kelVShader_DestroyShader(&copy);
  EXPECT_EQ(kelHost_ShadersLoaded(), 0);
}

// A long parameter file loads and releases one sequence of new names after another:
// the registry holds what the host registered, what is loaded at the time and the
// latest released names, the load names only the latest few, however many loads
// there have been.
TEST_F(Shaders, ManySequencesLoadedAndReleasedKeepTheRegistrySmall) {
  constexpr int kFrames = 1024;
  constexpr int kRounds = 300;
  constexpr int kRegistered = 2;
  std::vector<void*> slots(kFrames);
  char name[32];
  int most = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (int frame = 0; frame < kFrames; ++frame) {
      std::snprintf(name, sizeof name, "seq%d_%04d", round, frame);
      slots[static_cast<std::size_t>(frame)] = Load(name);
    }
    ASSERT_EQ(kelHost_ShadersLoaded(), kFrames);
    most = std::max(most, kelHost_ShaderRecords());
    for (void*& slot : slots) kelVShader_DestroyShader(&slot);
  }
  EXPECT_EQ(most, kRegistered + KEL_HOST_SHADER_RELEASED_KEPT + kFrames) << "registered, released and loaded";
  EXPECT_EQ(kelHost_ShaderRecords(), kRegistered + KEL_HOST_SHADER_RELEASED_KEPT);
  EXPECT_EQ(kelHost_ShaderLoads(), kFrames * kRounds);
  const int last = kelHost_ShaderLoads() - 1;
  EXPECT_STREQ(kelHost_ShaderLoadName(last), "seq299_1023");
  EXPECT_STREQ(kelHost_ShaderLoadName(last - KEL_HOST_SHADER_LOAD_NAMES_KEPT + 1), "seq296_0000");
  EXPECT_EQ(kelHost_ShaderLoadName(last - KEL_HOST_SHADER_LOAD_NAMES_KEPT), nullptr) << "older names are dropped";
  EXPECT_EQ(kelHost_ShaderLoadName(0), nullptr);
}

// A released unknown name loaded again soon gets its handle back; once enough other
// names have been released after it, a handle kept from it is no longer ours, and a
// new load of the name gets a new one. A registered name keeps its handle throughout.
TEST_F(Shaders, AReleasedUnknownNameKeepsItsHandleOnlyForAWhile) {
  void* first = Load("nosuch");
  void* const kept = first;
  void* smoke = Load("smoke");
  void* const smokeHandle = smoke;
  kelVShader_DestroyShader(&first);
  kelVShader_DestroyShader(&smoke);
  void* again = Load("NoSuch");
  EXPECT_EQ(again, kept) << "still among the released names";
  kelVShader_DestroyShader(&again);

  char name[32];
  for (int i = 0; i < KEL_HOST_SHADER_RELEASED_KEPT; ++i) {
    std::snprintf(name, sizeof name, "other%d", i);
    void* other = Load(name);
    kelVShader_DestroyShader(&other);
  }
  EXPECT_EQ(kelHost_ShaderName(kept), nullptr);
  void* stale = kept;
  kelVShader_DestroyShader(&stale);
  EXPECT_EQ(stale, kept) << "a stale handle is left in its slot";
  void* fresh = Load("nosuch");
  EXPECT_NE(fresh, kept);
  EXPECT_STREQ(kelHost_ShaderName(fresh), "nosuch");
  EXPECT_EQ(kelHost_ShadersLoaded(), 1);
  EXPECT_STREQ(kelHost_ShaderName(smokeHandle), "Smoke");
  EXPECT_EQ(Load("smoke"), smokeHandle);
}

TEST_F(Shaders, ALoadWithoutASlotOrNameIsCountedSafely) {
  EXPECT_EQ(kelVShader_CreateShader("smoke", 0, DEFAULT_TYPE, nullptr, 0), 1);
  void* slot = nullptr;
  kelVShader_CreateShader(nullptr, 0, DEFAULT_TYPE, &slot, 0);
  EXPECT_STREQ(kelHost_ShaderName(slot), "");  // a missing name is the empty name
  EXPECT_EQ(kelHost_ShaderLoads(), 2);
}

TEST_F(Shaders, AResetForgetsRegistrationsLoadsAndHandles) {
  void* old = Load("smoke");
  kelHost_ShaderReset();
  EXPECT_EQ(kelHost_ShaderName(old), nullptr);
  EXPECT_EQ(kelHost_ShaderLoads(), 0);
  EXPECT_EQ(kelHost_ShadersLoaded(), 0);
  EXPECT_EQ(kelHost_ShaderKnown(Load("smoke")), 0);
  kelVShader_DestroyShader(&old);  // a handle from before the reset is no longer ours
  EXPECT_NE(old, nullptr);
}

// ---- Draw list ----

class DrawList : public EngineTest {};

TEST_F(DrawList, RecordsEachDrawByValueWithTheShaderTimeInForce) {
  int shader = 0;
  D3DXVECTOR3 pos{1, 2, 3};
  kelVShader_DrawSprite(&shader, &pos, 3.0f, 0x80FF0000u, 1.5f, 0, 1.0f);
  kelVShader_SetTime(0.25f);
  pos = {4, 5, 6};
  kelVShader_DrawSprite(&shader, &pos, 0.5f, 0xFFFFFFFFu, -0.5f, 7, 2.0f);
  kelVShader_SetTime(-1.0f);
  kelVShader_DrawSprite(nullptr, nullptr, 1.0f, 0u, 0.0f, 0, 1.0f);
  pos = {9, 9, 9};  // the list holds copies

  const std::vector<kelHostDraw> draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  struct Expected {
    void* shader;
    D3DXVECTOR3 pos;
    float size;
    uint32_t color;
    float angle;
    uint8_t blend;
    float scale, shaderTime;
  };
  const Expected expected[] = {
      {&shader, {1, 2, 3}, 3.0f, 0x80FF0000u, 1.5f, 0, 1.0f, -1.0f},
      {&shader, {4, 5, 6}, 0.5f, 0xFFFFFFFFu, -0.5f, 7, 2.0f, 0.25f},
      {nullptr, {0, 0, 0}, 1.0f, 0u, 0.0f, 0, 1.0f, -1.0f},  // no position: the origin
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(draws[i].shader, expected[i].shader);
    EXPECT_EQ(draws[i].pos, expected[i].pos);
    EXPECT_EQ(draws[i].size, expected[i].size);
    EXPECT_EQ(draws[i].color, expected[i].color);
    EXPECT_EQ(draws[i].angle, expected[i].angle);
    EXPECT_EQ(draws[i].blend, expected[i].blend);
    EXPECT_EQ(draws[i].scale, expected[i].scale);
    EXPECT_EQ(draws[i].shaderTime, expected[i].shaderTime);
  }
}

TEST_F(DrawList, RecordingCanBeTurnedOff) {
  const D3DXVECTOR3 pos{1, 2, 3};
  kelHost_DrawListRecord(0);
  kelVShader_DrawSprite(nullptr, &pos, 1, 0, 0, 0, 1);
  EXPECT_EQ(Draws().size(), 0u);
  kelHost_DrawListRecord(1);
  kelVShader_DrawSprite(nullptr, &pos, 1, 0, 0, 0, 1);
  EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(DrawList, ClearingKeepsTheRoomForTheNextFrame) {
  const D3DXVECTOR3 pos{1, 2, 3};
  for (int i = 0; i < 200000; ++i) kelVShader_DrawSprite(nullptr, &pos, 1, 0, 0, 0, 1);
  int count = 0;
  const kelHostDraw* firstFrame = kelHost_DrawList(&count);
  EXPECT_EQ(count, 200000);
  kelHost_DrawListClear();
  kelHost_DrawList(&count);
  EXPECT_EQ(count, 0);
  for (int i = 0; i < 200000; ++i) kelVShader_DrawSprite(nullptr, &pos, 1, 0, 0, 0, 1);
  EXPECT_EQ(kelHost_DrawList(&count), firstFrame);  // no new storage was needed
  EXPECT_EQ(count, 200000);
}

}  // namespace
