// msvc_host.cpp - an engine's translation unit, compiled as Visual C++ compiles it
// (clang-cl, /W4 /WX), with the installed headers beside the platform's own:
// <windows.h>, <d3d9.h> and the DirectX SDK's <d3dx9math.h>, in the include order
// KEL_INCLUDE_ORDER (1 to 4). It then plays the engine: LoadLibraryA, the factory
// through kelCreateObjClassProc, the class and its trail through the header's own
// virtual calls (the Microsoft layout, as a Visual C++ engine makes them), and, when
// built with RTTI (/GR), dynamic_cast and typeid across the DLL boundary. Built with
// /Gz too (KEL_HOST_STDCALL), where every function without a convention of its own
// is __stdcall.
// Prints each failed check and "msvc_host: N passed, M failed"; exit status 1 on any.
#if !defined(KEL_INCLUDE_ORDER) || KEL_INCLUDE_ORDER == 1
// The module's headers first.
#include "kelHost.h"
#include "kelVObjClass.h"
#include <windows.h>
#include <d3d9.h>
#include <d3dx9math.h>
#elif KEL_INCLUDE_ORDER == 2
// The platform's first, as an engine's precompiled header has them.
#include <windows.h>
#include <d3d9.h>
#include <d3dx9math.h>
#include "kelHost.h"
#include "kelVObjClass.h"
#elif KEL_INCLUDE_ORDER == 3
// Interleaved: each of ours between two of the platform's.
#include <windows.h>
#include "engine_services.h"
#include <d3dx9math.h>
#include "kelVModule.h"
#include <d3d9.h>
#include "kelVObjClass.h"
#include "kelHost.h"
#elif KEL_INCLUDE_ORDER == 4
// The layer headers alone, then the SDK, then windows.h last.
#include "d3dx.h"
#include "win32.h"
#include "platform_hooks.h"
#include <d3dx9math.h>
#include "kelVObjClass.h"
#include "kelHost.h"
#include <windows.h>
#else
#error "KEL_INCLUDE_ORDER is 1, 2, 3 or 4"
#endif

// The trail's class, whose fields an engine reads by offset.
#include "trail_class.h"

#include <cstdio>
#include <cstring>

#if defined(_CPPRTTI)
// typeid's type. A Visual C++ engine has its runtime's; this host has none, so it
// declares what msvcrt.dll exports of it (the comparison answers int there).
class type_info {
 public:
  virtual ~type_info();
  int operator==(const type_info& other) const;
  int operator!=(const type_info& other) const;
  const char* name() const;
  const char* raw_name() const;

 private:
  void* undecorated_;
  char decorated_[1];
};
#endif

#include "check_runner.h"

const char* const kCheckProgram = "msvc_host.cpp";

namespace {

// The SDK's vector and ours side by side: the same three floats.
static_assert(sizeof(D3DXVECTOR3) == sizeof(kelD3DX::D3DXVECTOR3), "one layout");
static_assert(sizeof(kelVEntityRef) == 56, "the entity record of a 32-bit engine");

kelD3DX::D3DXVECTOR3 FromSdk(const D3DXVECTOR3& v) { return {v.x, v.y, v.z}; }

#if defined(_CPPRTTI)
// The factory's class is a kelSTrailClass: a fly-effect class to dynamic_cast, and
// nothing the cast may pretend it is.
void CheckTypeInformation(kelObjClass* objClass) {
  kelModuleClass* const asModule = objClass;
  kelFlyEffectClass* const effect = dynamic_cast<kelFlyEffectClass*>(asModule);
  CHECK(effect != nullptr);
  CHECK(effect == static_cast<kelFlyEffectClass*>(objClass));
  CHECK(dynamic_cast<kelObjClass*>(asModule) == objClass);
  CHECK(dynamic_cast<void*>(asModule) == static_cast<void*>(objClass));
  CHECK(dynamic_cast<kelObj*>(asModule) == nullptr);  // not related: null, cleanly

  const type_info& dynamicType = typeid(*objClass);
  CHECK(std::strcmp(dynamicType.name(), "class kelSTrailClass") == 0);
  CHECK(std::strcmp(dynamicType.raw_name(), ".?AVkelSTrailClass@@") == 0);
  CHECK(dynamicType != typeid(kelFlyEffectClass));
  CHECK(typeid(*asModule) == dynamicType);

  kelObj* const obj = objClass->CreateObj();
  CHECK(obj != nullptr);
  if (obj == nullptr) return;
  CHECK(std::strcmp(typeid(*obj).name(), "class kelObj") == 0);
  CHECK(dynamic_cast<kelObj*>(obj) == obj);
  delete obj;
}
#endif

// The class's fields where this translation unit's layout puts them (built with /Zp1
// too): each parameter points at the field of its name, and the ring's size is read
// as the DLL wrote it.
void CheckFields(kelSTrailClass* trail) {
  const struct {
    const char* name;
    const void* field;
  } fields[] = {
      {"shader", trail->shader},          {"min_range", &trail->min_range},
      {"sprite_duration", &trail->sprite_duration}, {"color", &trail->color},
      {"ns_angspeed", &trail->ns_angspeed}, {"animated_shader", &trail->animated_shader},
  };
  for (const auto& f : fields) {
    const kelParam* const param = trail->GetParam(f.name);
    Check(param != nullptr && param->data == f.field, __LINE__, f.name);
  }
  CHECK(trail->sprite_duration == 1000 && trail->birth_delay == 100);
  CHECK(trail->maxPoints == 11);
}

// A trail behind a flyer through the header's own virtual calls.
void CheckTrail(kelFlyEffectClass* effect) {
  const int blocks = kelHost_LiveBlocks();
  const D3DXVECTOR3 start(0.0f, 1.0f, 2.0f);
  kelVEntityRef* const flyer = kelHost_CreateFlyer(start.x, start.y, start.z);
  CHECK(FromSdk(start) == flyer->pos);
  CHECK(effect->CreateFlyEffect(flyer) == 1);
  CHECK(effect->GetRefCount() == 1);

  int draws = 0;
  for (int frame = 0; frame < 40; ++frame) {
    kelHost_StepFrame(20);
    kelHost_MoveFlyer(flyer, 4.0f * static_cast<float>(frame), 1.0f, 2.0f);
    kelHost_WorldUpdate();
    kelHost_DrawListClear();
    kelHost_WorldRender();
    kelHost_DrawList(&draws);
  }
  CHECK(draws > 1);
  kelHost_WorldReset();
  CHECK(effect->GetRefCount() == 0);
  CHECK(kelHost_LiveBlocks() == blocks);
}

// Where a name stands once Create has sorted the list: how many of the class's
// names come before it, letter case ignored and bytes compared unsigned.
bool SortsBefore(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y || x == 0) return x < y;
  }
}

int SortedPlace(kelObjClass* objClass, const char* name) {
  int place = 0;
  for (int i = 0; i < objClass->numParams; ++i)
    if (kelParam* param = objClass->GetParam(i)) place += SortsBefore(param->name, name) ? 1 : 0;
  return place;
}

}  // namespace

int main(int argc, char** argv) {
  const char* const path = argc > 1 ? argv[1] : "fly_spritetrail.dll";
  HMODULE const library = LoadLibraryA(path);
  if (library == nullptr) {
    std::printf("msvc_host: cannot load %s (error %lu)\n", path, GetLastError());
    return 1;
  }
  const auto factory = reinterpret_cast<kelCreateObjClassProc>(GetProcAddress(library, "CreateObjClass"));
  CHECK(factory != nullptr);
  if (factory == nullptr) return 1;

  kelHost_WorldReset();
  kelHost_LeakReset();
  kelHost_ConsoleCapture(1);
  kelHost_RegisterShader("disc");
  kelObjClass* const objClass = factory();
  CHECK(objClass != nullptr);
  if (objClass != nullptr) {
    objClass->Setup("Trailflyeffect", "msvc_host.par", "fly_spritetrail", nullptr);
    CHECK(objClass->Create() == 0);
    CHECK(objClass->Identify("flyeffect") == 1);
    CHECK(std::strcmp(objClass->GetName(), "Trailflyeffect") == 0);
    kelParam* const size = objClass->GetParam("SIZE");
    CHECK(size != nullptr && objClass->GetParam(SortedPlace(objClass, "size")) == size);
    CheckFields(static_cast<kelSTrailClass*>(objClass));
#if defined(_CPPRTTI)
    CheckTypeInformation(objClass);
#endif
    CheckTrail(static_cast<kelFlyEffectClass*>(objClass));
    delete objClass;
  }
  CHECK(kelHost_LiveBlocks() == 0);
  FreeLibrary(library);
  std::printf("msvc_host: include order %d, %s, %s: %d passed, %d failed\n", KEL_INCLUDE_ORDER,
#if defined(_CPPRTTI)
              "RTTI",
#else
              "no RTTI",
#endif
#if defined(KEL_HOST_STDCALL)
              "built with /Gz",
#elif defined(KEL_HOST_PACK1)
              "built with /Zp1",
#else
              "built with /Gd",
#endif
              passed, failed);
  return failed == 0 ? 0 : 1;
}
