// check_host.cpp - fly_spritetrail.dll checked as the engine on Windows uses it.
//
// The host loads the library with LoadLibraryA, finds CreateObjClass and drives the
// class and its objects through their virtual tables by slot number, the way an engine
// compiled against the slot tables does: naming, Identify, the parameters by name and
// by position, PrintParams, Save and Backup on real files, references and shaders,
// CreateObj, and trails in both destroy modes. Each check that fails is printed with
// its line; the last line is "N passed, M failed" and the exit status is 1 on any
// failure. It checks the little runtime it shares with the DLL first.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kelHost.h"
#include "kelTrailParams.h"
#include "kelVObjClass.h"
#include "plugin_loader.h"
#include "check_runner.h"
#include "runtime_check.h"
#include "win32.h"

const char* const kCheckProgram = "check_host.cpp";

namespace {

// ---- The runner ----

void CheckText(const char* got, const char* want, int line, const char* what) {
  const bool ok = got != nullptr && std::strcmp(got, want) == 0;
  Check(ok, line, what);
  if (!ok) std::printf("  got  \"%s\"\n  want \"%s\"\n", got != nullptr ? got : "(null)", want);
}

#define CHECK_TEXT(got, want) CheckText((got), (want), __LINE__, #got)

// ---- The slot tables ----
// The Microsoft layout: one slot for the (scalar deleting) destructor, then the
// operations in declaration order, the by-name GetParam before the by-index one.

enum ClassSlot : int {
  kDeleteClass = 0,
  kAddParam,
  kSortParams,
  kSetModule,
  kGetModule,
  kAddRef,
  kRelease,
  kGetRefCount,
  kGetParamByName,
  kGetParamByIndex,
  kPrintParams,
  kCreate,
  kSetup,
  kGetName,
  kGetNext,
  kSetNext,
  kPrintComments,
  kSave,
  kBackup,
  kBackupFile,
  kCreateObj,  // kelObjClass
  kIdentify,
  kParamChanged,
  kPrintInfo,
  kClassLoadData,
  kClassSaveData,
  kClassGetDataSize,
  kGetClassID,
  kSetClassID,
  kCreateFlyEffect,  // kelFlyEffectClass
};

enum ObjSlot : int {
  kDeleteObj = 0,
  kObjGetName,
  kObjGetClass,
  kObjLoadData,
  kObjSaveData,
  kObjGetDataSize,
};

template <typename Result, typename... Args>
Result Call(void* self, int slot, Args... args) {
  using Operation = Result(__thiscall*)(void*, Args...);
  void* const* const table = *static_cast<void* const* const*>(self);
  return reinterpret_cast<Operation>(table[slot])(self, args...);
}

// The scalar deleting destructor: flag 1 frees the object after destroying it.
void Delete(void* self) { Call<void*>(self, kDeleteClass, 1u); }

// ---- Files ----

constexpr int kFileBytes = 4096;

// The whole file in binary mode, so CR LF arrives as written; false if unreadable.
bool ReadWhole(const char* path, char (&text)[kFileBytes]) {
  std::FILE* const file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  const std::size_t n = std::fread(text, 1, kFileBytes - 1, file);
  text[n] = '\0';
  std::fclose(file);
  return true;
}

bool Exists(const char* path) {
  char text[kFileBytes];
  return ReadWhole(path, text);
}

void BackupName(char (&name)[KEL_PATH_SIZE], const char* file, const SYSTEMTIME& t) {
  std::snprintf(name, sizeof name, "%s.%dy%02dm%02dd_%02d_%02d_%02d", file, t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
}

// ---- The checks ----

constexpr const char* kParamFile = "check_trail.par";

// The parameters with the texts of their values once CheckParams has set three of
// them, in the order Create sorts them into: the module's table (kelTrailParams.h),
// each default printed as the save file prints its type, sorted with the class's
// comparison of names (letter case ignored, bytes compared unsigned).
struct ParamText {
  const char* name;
  char text[64];
};

#define KEL_CHECK_COUNT(...) +1
constexpr int kParamCount = 0 KEL_TRAIL_PARAMS(KEL_CHECK_COUNT);
#undef KEL_CHECK_COUNT
ParamText kParams[kParamCount];

void DefaultText(char (&out)[64], const char* text) { std::snprintf(out, sizeof out, "%s", text); }
void DefaultText(char (&out)[64], int value) { std::snprintf(out, sizeof out, "%d", value); }
void DefaultText(char (&out)[64], float value) { std::snprintf(out, sizeof out, "%.5f", static_cast<double>(value)); }
void DefaultText(char (&out)[64], unsigned color) {
  std::snprintf(out, sizeof out, "%u %u %u %u", color >> 24, (color >> 16) & 0xFFu, (color >> 8) & 0xFFu, color & 0xFFu);
}

bool SortsBefore(const char* a, const char* b) {
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; };
  for (;; ++a, ++b) {
    const unsigned char x = fold(static_cast<unsigned char>(*a)), y = fold(static_cast<unsigned char>(*b));
    if (x != y || x == 0) return x < y;
  }
}

void SetText(const char* name, const char* text) {
  for (ParamText& p : kParams)
    if (std::strcmp(p.name, name) == 0) std::snprintf(p.text, sizeof p.text, "%s", text);
}

void BuildParamTexts() {
  int n = 0;
#define KEL_CHECK_ROW(param, kind, value, ...) \
  kParams[n].name = #param;                    \
  DefaultText(kParams[n++].text, value);
  KEL_TRAIL_PARAMS(KEL_CHECK_ROW)
#undef KEL_CHECK_ROW
  for (int i = 1; i < kParamCount; ++i)
    for (int j = i; j > 0 && SortsBefore(kParams[j].name, kParams[j - 1].name); --j) {
      const ParamText kept = kParams[j];
      kParams[j] = kParams[j - 1];
      kParams[j - 1] = kept;
    }
  // What CheckParams sets: 2.675 is stored a little below it.
  SetText("size", "2.67500");
  SetText("ns_period", "0.33333");
  SetText("shader", "disc");
}

kelParam* ParamByName(void* c, const char* name) { return Call<kelParam*>(c, kGetParamByName, name); }

// The field a parameter names; a spare one when the lookup fails, so that the checks
// go on and report.
template <typename Field>
Field* ParamField(void* c, const char* name) {
  kelParam* const param = ParamByName(c, name);
  Check(param != nullptr, __LINE__, name);
  static Field spare[KEL_NAME_SIZE];
  return param != nullptr ? static_cast<Field*>(param->data) : spare;
}

void SetShaderText(void* c, const char* text) {
  std::snprintf(ParamField<char>(c, "shader"), KEL_NAME_SIZE, "%s", text);
}

void CheckNaming(void* c) {
  Call<void>(c, kSetup, "Trailflyeffect", kParamFile, "fly_spritetrail", static_cast<void*>(nullptr));
  CHECK_TEXT(Call<char*>(c, kGetName), "Trailflyeffect");
  CHECK_TEXT(Call<char*>(c, kGetModule), "fly_spritetrail");
  Call<void>(c, kSetModule, "renamed");
  CHECK_TEXT(Call<char*>(c, kGetModule), "renamed");
  Call<void>(c, kSetModule, "fly_spritetrail");
  CHECK(Call<void*>(c, kGetNext) == nullptr);
  CHECK(Call<unsigned long>(c, kGetClassID) == 1);
  CHECK(Call<long>(c, kCreate) == 0);

  const struct {
    const char* name;
    int answer;
  } kIdentities[] = {{"Trailflyeffect", 1}, {"TRAILFLYEFFECT", 1}, {"flyeffect", 1}, {"FlyEffect", 1},
                     {"trail", 0},          {"flyeffects", 0},     {"", 0}};
  for (const auto& identity : kIdentities) {
    const int answer = Call<int>(c, kIdentify, identity.name);
    Check(answer == identity.answer, __LINE__, identity.name);
  }
}

void CheckParams(void* c) {
  // Values whose text shows the float printing: 2.675 is stored a little below it.
  *ParamField<float>(c, "size") = 2.675f;
  *ParamField<float>(c, "ns_period") = 1.0f / 3.0f;
  SetShaderText(c, "disc");

  for (int i = 0; i < kParamCount; ++i) {
    kelParam* const byIndex = Call<kelParam*>(c, kGetParamByIndex, i);
    CHECK(byIndex != nullptr);
    if (byIndex == nullptr) continue;
    CHECK_TEXT(byIndex->name, kParams[i].name);
    CHECK(ParamByName(c, kParams[i].name) == byIndex);
  }
  CHECK(Call<kelParam*>(c, kGetParamByIndex, kParamCount) == nullptr);
  CHECK(Call<kelParam*>(c, kGetParamByIndex, -1) == nullptr);
  CHECK(ParamByName(c, "SIZE") == ParamByName(c, "size"));
  CHECK(ParamByName(c, "no_such_param") == nullptr);

  char want[kFileBytes] = "";
  for (int i = 0; i < kParamCount; ++i) {
    const std::size_t used = std::strlen(want);
    std::snprintf(want + used, sizeof want - used, "\n%2d: %s = %s", i + 1, kParams[i].name, kParams[i].text);
  }
  kelHost_ConsoleClear();
  Call<void>(c, kPrintParams);
  CHECK_TEXT(kelHost_ConsoleText(), want);
}

void CheckSaveAndBackup(void* c) {
  DeleteFileA(kParamFile);
  CHECK(Call<int>(c, kBackup) == 0);  // nothing to back up yet
  CHECK(Call<int>(c, kSave, kParamFile) == 1);

  // Text mode: every line break on disk is CR LF.
  char want[kFileBytes] = "// *** Module autosave ***\r\nmodule = fly_spritetrail";
  for (const auto& param : kParams) {
    const std::size_t used = std::strlen(want);
    // An empty text is saved commented out, its line ending in the blank after "=".
    if (param.text[0] == '\0')
      std::snprintf(want + used, sizeof want - used, "\r\n//%s = ", param.name);
    else
      std::snprintf(want + used, sizeof want - used, "\r\n%s = %s", param.name, param.text);
  }
  char saved[kFileBytes];
  CHECK(ReadWhole(kParamFile, saved));
  CHECK_TEXT(saved, want);

  // The backup's name comes from the real clock; the second may turn during the copy.
  SYSTEMTIME before{}, after{};
  GetLocalTime(&before);
  CHECK(Call<int>(c, kBackup) == 1);
  GetLocalTime(&after);
  char early[KEL_PATH_SIZE], late[KEL_PATH_SIZE];
  BackupName(early, kParamFile, before);
  BackupName(late, kParamFile, after);
  const char* const made = Exists(early) ? early : Exists(late) ? late : nullptr;
  Check(made != nullptr, __LINE__, early);
  if (made != nullptr) {
    char copy[kFileBytes];
    CHECK(ReadWhole(made, copy));
    CHECK_TEXT(copy, want);
    // A second copy straight after never replaces the first: within the same second it
    // takes the first's name with _001 behind it, else the next second's name.
    CHECK(Call<int>(c, kBackup) == 1);
    SYSTEMTIME later{};
    GetLocalTime(&later);
    char counted[KEL_PATH_SIZE + 8], next[KEL_PATH_SIZE];
    std::snprintf(counted, sizeof counted, "%s_001", made);
    BackupName(next, kParamFile, later);
    const char* const second = Exists(counted) ? counted : std::strcmp(next, made) != 0 && Exists(next) ? next : nullptr;
    Check(second != nullptr, __LINE__, counted);
    CHECK(ReadWhole(made, copy));
    CHECK_TEXT(copy, want);
    if (second != nullptr) DeleteFileA(second);
    DeleteFileA(made);
  }
  CHECK(Call<int>(c, kBackupFile, "no_such_file.par") == 0);
  DeleteFileA(kParamFile);
}

// The infinities and NaN in a saved file, as msvcrt spells them. The file stays in the
// host's folder: test_windows.sh gives it to trailview on Linux, which must refuse it
// with its file and line, not read the spellings as 1.
constexpr const char* kNonFiniteFile = "nonfinite.par";

void SaveNonFinite(void* c) {
  float* const grow = ParamField<float>(c, "grow");
  float* const size = ParamField<float>(c, "size");
  const float keptGrow = *grow, keptSize = *size;
  *grow = -std::bit_cast<float>(0x7f800000u);
  *size = std::bit_cast<float>(0x7fc00000u);
  CHECK(Call<int>(c, kSave, kNonFiniteFile) == 1);
  char saved[kFileBytes];
  CHECK(ReadWhole(kNonFiniteFile, saved));
  CHECK(std::strstr(saved, "\r\ngrow = -1.#INF0\r\n") != nullptr);
  CHECK(std::strstr(saved, "\r\nsize = 1.#QNAN\r\n") != nullptr);
  *grow = keptGrow;
  *size = keptSize;
}

void CheckReferencesAndShaders(void* c) {
  SetShaderText(c, "'1'3'fire%02d");
  kelHost_ShaderReset();
  kelHost_ConsoleClear();
  Call<void>(c, kAddRef);
  CHECK_TEXT(kelHost_ConsoleText(), "\n  Creating object: 'Trailflyeffect'");
  CHECK(Call<int>(c, kGetRefCount) == 1);
  CHECK(kelHost_ShadersLoaded() == 3);
  CHECK(kelHost_ShaderLoads() == 3);
  CHECK_TEXT(kelHost_ShaderLoadName(0), "fire01");
  CHECK_TEXT(kelHost_ShaderLoadName(2), "fire03");
  Call<void>(c, kAddRef);
  CHECK(Call<int>(c, kGetRefCount) == 2);
  CHECK(kelHost_ShaderLoads() == 3);  // only the first reference loads
  Call<void>(c, kRelease);
  CHECK(kelHost_ShadersLoaded() == 3);
  Call<void>(c, kRelease);
  CHECK(Call<int>(c, kGetRefCount) == 0);
  CHECK(kelHost_ShadersLoaded() == 0);  // the last one unloads
  SetShaderText(c, "disc");
}

void CheckCreateObj(void* c) {
  const int blocks = kelHost_LiveBlocks();
  void* const obj = Call<void*>(c, kCreateObj);
  CHECK(obj != nullptr);
  if (obj == nullptr) return;
  CHECK(Call<int>(c, kGetRefCount) == 1);
  CHECK_TEXT(Call<char*>(obj, kObjGetName), "Trailflyeffect");
  CHECK(Call<void*>(obj, kObjGetClass) == c);
  CHECK(Call<unsigned long>(obj, kObjGetDataSize) == 0);
  CHECK(kelHost_LiveBlocks() == blocks + 1);
  Call<void*>(obj, kDeleteObj, 1u);
  CHECK(Call<int>(c, kGetRefCount) == 0);
  CHECK(kelHost_LiveBlocks() == blocks);
}

// A trail follows a flyer, draws, and once the flyer is removed lets its sprites run
// out and removes itself, giving its class reference and its blocks back.
void CheckTrail(void* c, int destroyMode) {
  kelHost_WorldReset();
  kelHost_SetDestroyMode(destroyMode);
  kelHost_ShaderReset();
  const int blocks = kelHost_LiveBlocks();
  kelVEntityRef* const flyer = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
  CHECK(Call<int>(c, kCreateFlyEffect, flyer) == 1);
  CHECK(Call<int>(c, kGetRefCount) == 1);
  CHECK(kelHost_EntityCount() == 1);
  const kelVEntityRef* const own = kelHost_Entity(0);
  CHECK(own != nullptr && own->flags == ENTITY_FLAGS_EFFECT);

  int draws = 0;
  for (int frame = 0; frame < 30; ++frame) {
    kelHost_StepFrame(20);
    kelHost_MoveFlyer(flyer, 5.0f * static_cast<float>(frame), 0.0f, 0.0f);
    kelHost_WorldUpdate();
    kelHost_DrawListClear();
    kelHost_WorldRender();
    kelHost_DrawList(&draws);
  }
  CHECK(draws > 1);

  kelHost_SetFlyerStatus(flyer, ENTITY_STATUS_REMOVED);
  int frames = 0;
  for (; frames < 200 && kelHost_EntityCount() > 0; ++frames) {
    kelHost_StepFrame(20);
    kelHost_WorldUpdate();
    kelHost_WorldRender();
  }
  CHECK(kelHost_EntityCount() == 0);
  CHECK(frames > 1);  // the sprites ran out first
  CHECK(Call<int>(c, kGetRefCount) == 0);
  CHECK(kelHost_ShadersLoaded() == 0);
  CHECK(kelHost_LiveBlocks() == blocks);
}

}  // namespace

int main(int argc, char** argv) {
  const char* const path = argc > 1 ? argv[1] : kelDiff::DefaultPluginPath();
  char why[512] = "";
  const kelDiff::Factory factory = kelDiff::LoadPlugin(path, why, sizeof why);
  if (factory == nullptr) {
    std::printf("check_host: cannot load %s: %s\n", path, why);
    return 1;
  }
  CheckRuntime(Check);
  BuildParamTexts();
  kelHost_WorldReset();
  kelHost_LeakReset();
  kelHost_ConsoleCapture(1);
  kelHost_RegisterShader("disc");

  void* const trailClass = factory();
  CHECK(trailClass != nullptr);
  if (trailClass != nullptr) {
    CheckNaming(trailClass);
    CheckParams(trailClass);
    CheckSaveAndBackup(trailClass);
    SaveNonFinite(trailClass);
    CheckReferencesAndShaders(trailClass);
    CheckCreateObj(trailClass);
    CheckTrail(trailClass, KEL_DESTROY_IMMEDIATE);
    CheckTrail(trailClass, KEL_DESTROY_DEFERRED);
    kelHost_WorldReset();
    Delete(trailClass);
  }
  CHECK(kelHost_LiveBlocks() == 0);
  CHECK(kelHost_FailedAllocs() == 0);
  kelDiff::UnloadPlugin();
  std::printf("check_host: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
