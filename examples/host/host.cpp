// host.cpp - a small engine host for the sprite-trail plug-in.
//
// It does what an engine does with the plug-in, in the engine's order: open the
// library, make the class with CreateObjClass, name and finish it (Setup, Create),
// find the effect with Identify, set parameters through their data pointers and
// ParamChanged, give trails to three flyers and run frames, end the trails both
// ways (a flyer goes away; the engine destroys a trail's entity), delete the class
// and close the library. The world is the stand-in engine's (kelHost.h).
//
// It uses the installed headers and libraries only. Built into the package installed
// in PREFIX, where its run path ($ORIGIN/../lib, its own folder's neighbour) finds the
// libraries wherever the package is moved (one command line, split here):
//   c++ -std=c++20 host.cpp -I$PREFIX/include/fly_spritetrail -L$PREFIX/lib
//       -Wl,-rpath,'$ORIGIN/../lib' -lzrWorld -lzrsh -lzrMemLeak -lzrKernel -lkelplatform -ldl
//       -o $PREFIX/bin/host
//   $PREFIX/bin/host          (or $PREFIX/bin/host PATH/libfly_spritetrail.so.MAJOR)
// It prints what it sees and answers 0 when every step did what it should, 1 if not.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "kelHost.h"
#include "kelVObjClass.h"
#include "kelVersion.h"
#include "trail_class.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::printf("host: FAILED: %s\n", what);
    ++failures;
  }
}

// A parameter is set the way the engine sets one: the value is written through the
// parameter's data pointer, then the class is told which parameter changed.
void SetInt(kelObjClass* effectClass, const char* name, int32_t value) {
  kelParam* param = effectClass->GetParam(name);
  Check(param != nullptr && param->type == PT_INT, name);
  if (param == nullptr || param->type != PT_INT) return;
  std::memcpy(param->data, &value, sizeof value);
  effectClass->ParamChanged(param);
}

void SetText(kelObjClass* effectClass, const char* name, const char* text) {
  kelParam* param = effectClass->GetParam(name);
  Check(param != nullptr && param->type == PT_STRING, name);
  if (param == nullptr || param->type != PT_STRING) return;
  // The trail's one text parameter, "shader", holds KEL_TRAIL_SHADER_SIZE bytes, terminator included.
  std::snprintf(static_cast<char*>(param->data), KEL_TRAIL_SHADER_SIZE, "%s", text);
  effectClass->ParamChanged(param);
}

// A trail's entity is the one the plug-in asks the world for while CreateFlyEffect
// runs: the newest live entity right after a call that answered 1. It carries the
// effect flag, and its user word is the trail, a kelObj of the effect's class.
kelVEntityRef* NewestEntity() { return kelHost_Entity(kelHost_EntityCount() - 1); }

// One frame of 16 ms: the flyers move on, the world updates, then draws.
int RunFrame(kelVEntityRef* const* flyers, int count, int frame) {
  for (int i = 0; i < count; ++i) {
    kelHost_MoveFlyer(flyers[i], 2.0f * static_cast<float>(frame), 10.0f * static_cast<float>(i), 0.0f);
  }
  kelHost_StepFrame(16);
  kelHost_WorldUpdate();
  kelHost_DrawListClear();
  kelHost_WorldRender();
  int draws = 0;
  kelHost_DrawList(&draws);
  return draws;
}

}  // namespace

int main(int argc, char** argv) {
  const char* libraryPath = argc > 1 ? argv[1] : KEL_PLUGIN_SONAME;

  // The engine's world, empty, with the one shader the effect will ask for.
  kelHost_WorldReset();
  kelHost_RegisterShader("smoke");

  // 1. Open the library and find its one factory. The major version is in the
  //    file name: a library with another interface has another name.
  void* library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::printf("host: cannot open %s: %s\n", libraryPath, dlerror());
    return 1;
  }
  using Factory = kelObjClass* (*)();
  auto factory = reinterpret_cast<Factory>(dlsym(library, "CreateObjClass"));
  Check(factory != nullptr, "CreateObjClass is exported");
  kelObjClass* effectClass = factory != nullptr ? factory() : nullptr;
  Check(effectClass != nullptr, "CreateObjClass made a class");
  if (effectClass == nullptr) return 1;

  // 2. Name the class, say where its parameter file and its module are, link it in
  //    front of no other class, and finish it (its parameters get sorted by name).
  effectClass->Setup("Trailflyeffect", "trail.ini", "fly_spritetrail", nullptr);
  effectClass->Create();

  // 3. Identify answers 1 for the effect names. The class is a kelFlyEffectClass;
  //    its type information is hidden in the library, so dynamic_cast cannot see
  //    that: a class that answers "flyeffect" is one, and static_cast reaches it.
  Check(effectClass->Identify("Trailflyeffect") == 1, "Identify(\"Trailflyeffect\")");
  Check(effectClass->Identify("flyeffect") == 1, "Identify(\"flyeffect\")");
  if (effectClass->Identify("flyeffect") != 1) return 1;
  auto* flyEffect = static_cast<kelFlyEffectClass*>(effectClass);

  // 4. Parameters: a shader, short-lived sprites born often.
  SetText(effectClass, "shader", "smoke");
  SetInt(effectClass, "sprite_duration", 400);
  SetInt(effectClass, "birth_delay", 32);
  effectClass->PrintParams();  // the engine console: one line per parameter
  std::printf("\n");

  // 5. Trails for three flyers. Each trail holds one reference on the class.
  constexpr int kFlyers = 3;
  kelVEntityRef* flyers[kFlyers];
  kelVEntityRef* trailEntities[kFlyers];
  for (int i = 0; i < kFlyers; ++i) {
    flyers[i] = kelHost_CreateFlyer(0.0f, 10.0f * static_cast<float>(i), 0.0f);
    Check(flyEffect->CreateFlyEffect(flyers[i]) == 1, "CreateFlyEffect");
    trailEntities[i] = NewestEntity();
    Check(trailEntities[i] != nullptr && (trailEntities[i]->flags & ENTITY_FLAGS_EFFECT) != 0,
          "the trail's entity carries the effect flag");
  }
  Check(effectClass->GetRefCount() == kFlyers, "one class reference per trail");
  std::printf("\n");  // the console's messages end without a line break

  int draws = 0;
  for (int frame = 0; frame < 60; ++frame) draws = RunFrame(flyers, kFlyers, frame);
  std::printf("host: %d trails, %d sprites drawn in the last frame\n", kelHost_EntityCount(), draws);
  Check(draws > 0, "the trails draw sprites");

  // 6a. The first flyer goes away: its trail stops emitting, lets its sprites run
  //     out and then destroys its own entity.
  kelHost_SetFlyerStatus(flyers[0], ENTITY_STATUS_REMOVED);
  // 6b. The engine ends the second trail at once by destroying its entity.
  kelVWorld_DestroyEntity(trailEntities[1]);
  Check(kelHost_EntityCount() == kFlyers - 1, "a destroyed trail's entity is gone");
  for (int frame = 60; frame < 120; ++frame) RunFrame(flyers, kFlyers, frame);
  Check(kelHost_EntityCount() == 1, "a trail whose flyer went away removes itself");
  std::printf("host: %d trail left after its flyer went away and one was destroyed\n", kelHost_EntityCount());

  // 6c. Shutting down, the world goes first, and with it every trail still in it.
  kelHost_WorldReset();
  Check(effectClass->GetRefCount() == 0, "no trail holds the class any more");

  // 7. The class goes next, then the library. Deleting the class gives its
  //    parameters and shaders back; nothing of the plug-in's may be used after.
  delete effectClass;
  dlclose(library);

  const int live = kelHost_LiveBlocks();
  if (live > 0) kelHost_LeakReport(stdout);
  Check(live == 0, "no tracked block left");
  std::printf("host: %s\n", failures == 0 ? "done, nothing left" : "FAILED");
  return failures == 0 ? 0 : 1;
}
