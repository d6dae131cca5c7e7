// plugin_loader_windows.cpp - the plug-in loaded with LoadLibraryA, as the engine on
// Windows loads it.
#include <cstdio>

#include "plugin_loader.h"

extern "C" {
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
__declspec(dllimport) unsigned long __stdcall GetLastError(void);
}

namespace kelDiff {
namespace {
void* library = nullptr;
}

const char* DefaultPluginPath() { return "fly_spritetrail.dll"; }

Factory LoadPlugin(const char* path, char* why, std::size_t size) {
  library = LoadLibraryA(path);
  if (library == nullptr) {
    std::snprintf(why, size, "LoadLibraryA failed, error %lu", GetLastError());
    return nullptr;
  }
  void* const entry = GetProcAddress(library, "CreateObjClass");
  if (entry == nullptr) {
    std::snprintf(why, size, "%s: no CreateObjClass", path);
    UnloadPlugin();
    return nullptr;
  }
  return reinterpret_cast<Factory>(entry);
}

void UnloadPlugin() {
  if (library != nullptr) FreeLibrary(library);
  library = nullptr;
}

// The global memory is kernel32's, which fails only when memory runs out: nothing to reset.
void ResetPlatform() {}

}  // namespace kelDiff
