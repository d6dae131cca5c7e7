// plugin_loader_posix.cpp - the plug-in loaded with dlopen, as an engine on Linux loads it.
#include <dlfcn.h>

#include <cstdio>

#include "kelHost.h"
#include "plugin_loader.h"

#ifndef KEL_PLUGIN_PATH
#define KEL_PLUGIN_PATH "libfly_spritetrail.so"
#endif

namespace kelDiff {
namespace {
void* library = nullptr;
}

const char* DefaultPluginPath() { return KEL_PLUGIN_PATH; }

Factory LoadPlugin(const char* path, char* why, std::size_t size) {
  library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::snprintf(why, size, "%s", dlerror());
    return nullptr;
  }
  void* const entry = dlsym(library, "CreateObjClass");
  if (entry == nullptr) {
    std::snprintf(why, size, "%s: no CreateObjClass", path);
    UnloadPlugin();
    return nullptr;
  }
  return reinterpret_cast<Factory>(entry);
}

void UnloadPlugin() {
  if (library != nullptr) dlclose(library);
  library = nullptr;
}

// No global-memory failures left over from anything before.
void ResetPlatform() {
  kelHost_FailAllocation(0);
  kelHost_FailAllAllocations(0);
}

}  // namespace kelDiff
