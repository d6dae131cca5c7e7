// A host linked with the plug-in (-lfly_spritetrail) rather than opening it: what the
// installed headers declare must be there to link against. It makes the class through
// the factory's declaration and reads parameter values with kelParam::GetValueText,
// on the class's own parameters and on one of its own; and it reads the class through
// the installed trail headers, whose fields must be where the library keeps them. It
// answers 0 when every text and field is the expected one.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kelVObjClass.h"
#include "trail.h"

// The sizes of the layout table (the installed kelLayout.h), which docs/integration.md
// gives a host, are held on this host's word size by trail.h itself.

namespace {

int failures = 0;

void ExpectText(const kelParam* param, const char* expected) {
  char text[KEL_PATH_SIZE] = "";
  param->GetValueText(text);
  if (std::strcmp(text, expected) != 0) {
    std::printf("host_calls: %s reads '%s', not '%s'\n", param->name, text, expected);
    ++failures;
  }
}

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::printf("host_calls: %s\n", what);
    ++failures;
  }
}

// The parameters' data pointers lead to the fields the installed class header names,
// and a field the library computed reads as documented: the ring capacity of the
// defaults, sprite_duration / birth_delay + 1.
void ReadTrailClass(kelObjClass* effectClass) {
  Expect(effectClass->Identify("Trailflyeffect") == 1, "the factory's class is not the trail class");
  auto* trailClass = static_cast<kelSTrailClass*>(effectClass);
  kelParam* shader = effectClass->GetParam("shader");
  kelParam* duration = effectClass->GetParam("sprite_duration");
  kelParam* color = effectClass->GetParam("color");
  if (shader == nullptr || duration == nullptr || color == nullptr) return;
  Expect(shader->data == trailClass->shader, "shader's data is not kelSTrailClass::shader");
  Expect(sizeof trailClass->shader == KEL_TRAIL_SHADER_SIZE,
         "kelSTrailClass::shader is not KEL_TRAIL_SHADER_SIZE bytes");
  Expect(duration->data == &trailClass->sprite_duration, "sprite_duration's data is not its field");
  Expect(color->data == &trailClass->color, "color's data is not its field");
  Expect(trailClass->maxPoints == 11, "maxPoints does not read 11 for the defaults");
  std::snprintf(static_cast<char*>(shader->data), KEL_TRAIL_SHADER_SIZE, "%s", "smoke");
  ExpectText(shader, "smoke");
}

}  // namespace

int main() {
  kelObjClass* effectClass = CreateObjClass();
  if (effectClass == nullptr) {
    std::printf("host_calls: CreateObjClass answered no class\n");
    return 1;
  }
  struct Case {
    const char* name;
    const char* text;
  };
  for (const Case& c :
       {Case{"sprite_duration", "1000"}, Case{"size", "8.00000"}, Case{"min_range", "10.00000"}, Case{"shader", ""}}) {
    const kelParam* param = effectClass->GetParam(c.name);
    if (param == nullptr) {
      std::printf("host_calls: no parameter %s\n", c.name);
      ++failures;
      continue;
    }
    ExpectText(param, c.text);
  }
  ReadTrailClass(effectClass);
  delete effectClass;

  int32_t lives = 42;
  const kelParam own("lives", &lives, KEL_NO_CONVERTER);
  ExpectText(&own, "42");
  std::printf("host_calls: %s\n", failures == 0 ? "every declared call linked and answered" : "FAILED");
  return failures == 0 ? 0 : 1;
}
