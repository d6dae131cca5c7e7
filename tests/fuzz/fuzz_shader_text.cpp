// fuzz_shader_text.cpp - the shader parameter as an artist might type it.
//
// The input is the text of the "shader" parameter (cut to the 63 characters its
// buffer holds). It is set and announced with ParamChanged, then a trail follows a
// moving owner and is drawn, and the owner goes away. The class must hold what the
// shader service holds, every name it asked for must fit a name buffer, a plain name
// must load exactly itself, every sprite must be drawn with a handle the service
// gave or not at all, and nothing may be left once the class is deleted.
#include <cstring>
#include <string>

#include "flySpriteTrail.h"
#include "fuzz_support.h"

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
  }

  // A trail with a spread of phases, so every frame of a sequence gets drawn.
  trailClass->phase_offset = 0.6f;
  trailClass->animated_shader = 1;
  kelVEntityRef* owner = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
  FUZZ_CHECK(trailClass->CreateFlyEffect(owner) == 1);
  CheckShaderSet(*trailClass);
  for (int frame = 1; frame <= 60; ++frame) {
    kelHost_MoveFlyer(owner, 12.0f * static_cast<float>(frame), 0.0f, 0.0f);
    kelHost_StepFrame(50);
    kelHost_WorldUpdate();
    kelHost_WorldRender();
    int count = 0;
    const kelHostDraw* draws = kelHost_DrawList(&count);
    for (int i = 0; i < count; ++i) FUZZ_CHECK(kelHost_ShaderName(draws[i].shader) != nullptr);
    kelHost_DrawListClear();
  }
  kelHost_SetFlyerStatus(owner, ENTITY_STATUS_REMOVED);
  for (int frame = 0; frame < 40 && kelHost_EntityCount() > 0; ++frame) {
    kelHost_StepFrame(50);
    kelHost_WorldUpdate();
  }
  FUZZ_CHECK(kelHost_EntityCount() == 0);
  FUZZ_CHECK(kelHost_ShadersLoaded() == 0);

  delete trailClass;
  fuzz::ExpectNothingLeft();
  return 0;
}
