// A host linked with the plug-in (-lfly_spritetrail) rather than opening it: what the
// installed headers declare must be there to link against. It makes the class through
// the factory's declaration and reads parameter values with kelParam::GetValueText,
// on the class's own parameters and on one of its own; it answers 0 when every text
// is the expected one.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kelVObjClass.h"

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
  delete effectClass;

  int32_t lives = 42;
  const kelParam own("lives", &lives, KEL_NO_CONVERTER);
  ExpectText(&own, "42");
  std::printf("host_calls: %s\n", failures == 0 ? "every declared call linked and answered" : "FAILED");
  return failures == 0 ? 0 : 1;
}
