// dll_entry_windows.cpp - fly_spritetrail.dll's entry point: the static
// initialisers run when a process loads the library. Nothing is torn down on
// unload: the module's statics own no resources.
#include "runtime_windows.h"

namespace {
enum : unsigned { kDllProcessAttach = 1 };
}

extern "C" int __stdcall _DllMainCRTStartup(void* /*instance*/, unsigned reason, void* /*reserved*/) {
  if (reason == kDllProcessAttach) kelRunInitialisers();
  return 1;
}
