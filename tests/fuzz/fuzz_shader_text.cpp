// fuzz_shader_text.cpp - the shader parameter as an artist might type it.
//
// The input is the text of the "shader" parameter (cut to the 63 characters its
// buffer holds). It is set and announced with ParamChanged, then a trail follows a
// moving owner and is drawn, and the owner goes away. The class must hold what the
// shader service holds, every name it asked for must fit a name buffer, a plain name
// must load exactly itself, a well-formed sequence must load the names its format
// gives for each number and a malformed one nothing, every sprite must be drawn with a handle the service
// gave or not at all, and nothing may be left once the class is deleted.
#include <cstdio>
#include <cstring>
#include <string>

#include "flySpriteTrail.h"
#include "fuzz_support.h"
#include "kelHelpers.h"

namespace {

void CheckShaderSet(const kelSTrailClass& trailClass) {
  FUZZ_CHECK(trailClass.numShaders >= 0 && trailClass.numShaders <= KEL_TRAIL_MAX_SHADER_FRAMES);
  FUZZ_CHECK(kelHost_ShadersLoaded() == trailClass.numShaders);
  if (trailClass.numShaders == 0) FUZZ_CHECK(trailClass.shaders == nullptr);
  if (trailClass.numShaders == 1) FUZZ_CHECK(kelHost_ShaderName(trailClass.shaders) != nullptr);
  if (trailClass.numShaders > 1) {
    void* const* slots = static_cast<void* const*>(trailClass.shaders);
    FUZZ_CHECK(slots != nullptr);
    for (int i = 0; i < trailClass.numShaders; ++i) FUZZ_CHECK(kelHost_ShaderName(slots[i]) != nullptr);
  }
}

// The sequence text read here on its own: fields split at apostrophes (a run is one
// separator, no field is empty, the third ends at the next apostrophe), numbers read
// as atoi does but refused outside 32 bits.
struct Sequence {
  int fields = 0;
  bool numbersFit = true;
  long long first = 0, last = 0;
  std::string format;
};

long long ReadNumber(const std::string& field, bool& fits) {
  std::size_t at = 0;
  while (at < field.size() && std::strchr(" \t\n\v\f\r", field[at]) != nullptr) ++at;
  const bool negative = at < field.size() && field[at] == '-';
  if (at < field.size() && (field[at] == '-' || field[at] == '+')) ++at;
  long long value = 0;
  for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) {
    value = value * 10 + (field[at] - '0');
    if (value > 2147483648LL) break;
  }
  value = negative ? -value : value;
  fits = fits && value >= -2147483648LL && value <= 2147483647LL;
  return value;
}

Sequence ReadSequence(const char* text) {
  Sequence sequence;
  std::string fields[3];
  const char* p = text;
  while (sequence.fields < 3) {
    while (*p == '\'') ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && *p != '\'') ++p;
    fields[sequence.fields++].assign(start, p);
  }
  if (sequence.fields == 3) {
    sequence.first = ReadNumber(fields[0], sequence.numbersFit);
    sequence.last = ReadNumber(fields[1], sequence.numbersFit);
    sequence.format = fields[2];
  }
  return sequence;
}

// Formats every sequence can count on: letters, digits and underscores around one %d
// with an optional zero flag and a one-digit width.
bool PlainFormat(const std::string& format) {
  const std::size_t percent = format.find('%');
  if (percent == std::string::npos || format.find('%', percent + 1) != std::string::npos) return false;
  std::size_t at = percent + 1;
  if (at < format.size() && format[at] == '0') ++at;
  if (at < format.size() && format[at] >= '1' && format[at] <= '9') ++at;
  if (at >= format.size() || format[at] != 'd') return false;
  for (char c : format) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '%';
    if (!plain) return false;
  }
  return true;
}

// What a sequence text must load, where the answer is fixed.
void CheckSequence(const kelSTrailClass& trailClass, int loadsBefore) {
  const Sequence sequence = ReadSequence(trailClass.shader);
  const int loads = kelHost_ShaderLoads() - loadsBefore;
  const long long frames = sequence.last - sequence.first + 1;
  if (sequence.fields < 3 || !sequence.numbersFit || frames < 1 || frames > KEL_TRAIL_MAX_SHADER_FRAMES) {
    FUZZ_CHECK(loads == 0 && trailClass.numShaders == 0);
    return;
  }
  if (!PlainFormat(sequence.format)) return;
  FUZZ_CHECK(loads == frames && trailClass.numShaders == frames);
  char name[KEL_PATH_SIZE];
  for (long long i = 0; i < frames; ++i) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(name, sizeof name, sequence.format.c_str(), static_cast<int>(sequence.first + i));
#pragma GCC diagnostic pop
    FUZZ_CHECK(std::strcmp(kelHost_ShaderLoadName(loadsBefore + static_cast<int>(i)), name) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FreshEngine();
  kelSTrailClass* trailClass = static_cast<kelSTrailClass*>(CreateObjClass());
  FUZZ_CHECK(trailClass != nullptr);
  trailClass->Setup("Fuzz", "", "", nullptr);
  trailClass->Create();

  const std::string typed(reinterpret_cast<const char*>(data), size);  // may hold NULs: the text ends at the first
  kelCopyText(trailClass->shader, sizeof trailClass->shader, typed.c_str());
  const int loadsBefore = kelHost_ShaderLoads();
  trailClass->ParamChanged(trailClass->GetParam("shader"));
  CheckShaderSet(*trailClass);
  for (int i = loadsBefore; i < kelHost_ShaderLoads(); ++i) {
    const char* name = kelHost_ShaderLoadName(i);
    FUZZ_CHECK(name != nullptr && std::strlen(name) < KEL_PATH_SIZE);
  }
  if (trailClass->shader[0] != '\'') {
    FUZZ_CHECK(kelHost_ShaderLoads() - loadsBefore == 1);
    FUZZ_CHECK(std::strcmp(kelHost_ShaderLoadName(loadsBefore), trailClass->shader) == 0);
  } else {
    CheckSequence(*trailClass, loadsBefore);
  }

  // A trail with a spread of phases, so every frame of a sequence gets drawn.
  trailClass->phase_offset = 0.6f;
  trailClass->animated_shader = 1;
  kelVEntityRef* owner = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
  FUZZ_CHECK(trailClass->CreateFlyEffect(owner) == 1);
  CheckShaderSet(*trailClass);
  for (int frame = 1; frame <= 16; ++frame) {
    kelHost_MoveFlyer(owner, 12.0f * static_cast<float>(frame), 0.0f, 0.0f);
    kelHost_StepFrame(150);
    kelHost_WorldUpdate();
    kelHost_WorldRender();
    int count = 0;
    const kelHostDraw* draws = kelHost_DrawList(&count);
    for (int i = 0; i < count; ++i) FUZZ_CHECK(kelHost_ShaderName(draws[i].shader) != nullptr);
    kelHost_DrawListClear();
  }
  kelHost_SetFlyerStatus(owner, ENTITY_STATUS_REMOVED);
  for (int frame = 0; frame < 40 && kelHost_EntityCount() > 0; ++frame) {
    kelHost_StepFrame(500);
    kelHost_WorldUpdate();
  }
  FUZZ_CHECK(kelHost_EntityCount() == 0);
  FUZZ_CHECK(kelHost_ShadersLoaded() == 0);

  delete trailClass;
  fuzz::ExpectNothingLeft();
  return 0;
}
