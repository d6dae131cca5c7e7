// plugin.cpp - dlopen, the factory and the identity check.
#include "plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "apply.h"
#include "kelHost.h"

namespace trailview {

namespace {

using Factory = kelObjClass* (*)();

constexpr const char* kEffectName = "Trailflyeffect";

}  // namespace

Plugin::~Plugin() {
  // A run that stopped on a failure can leave trails in the world, each holding the
  // class: they go first, as at any shutdown, so the class is never deleted under them.
  if (cls_ != nullptr) kelHost_WorldReset();
  DeleteClass();
  // Under the leak checker an unloaded library's frames cannot be named; keep it loaded there.
#if !defined(__SANITIZE_ADDRESS__)
  if (library_ != nullptr) dlclose(library_);
#endif
}

bool Plugin::Load(const std::string& path, std::string& why) {
  path_ = path;
  if (access(path.c_str(), R_OK) != 0) {
    why = "cannot read the plug-in '" + path + "'";
    return false;
  }
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    const char* err = dlerror();
    why = "cannot load the plug-in '" + path + "': " + (err ? err : "unknown error");
    return false;
  }
  dlerror();
  void* symbol = dlsym(library_, "CreateObjClass");
  if (symbol == nullptr) {
    why = "the plug-in '" + path + "' has no CreateObjClass";
    return false;
  }
  Factory factory = reinterpret_cast<Factory>(symbol);
  cls_ = factory();
  if (cls_ == nullptr) {
    why = "CreateObjClass of '" + path + "' answered no class";
    return false;
  }
  if (cls_->Identify(kEffectName) == 0) {
    why = "the class from '" + path + "' does not answer to \"" + kEffectName + "\"";
    return false;
  }
  defaults_.clear();
  for (int i = 0; i < cls_->numParams; ++i)
    if (const kelParam* param = cls_->GetParam(i)) defaults_[param->name] = ParamValueText(param);
  return true;
}

std::string Plugin::DefaultText(const std::string& name) const {
  const auto found = defaults_.find(name);
  return found != defaults_.end() ? found->second : "";
}

void Plugin::DeleteClass() {
  delete cls_;
  cls_ = nullptr;
}

std::string DefaultPluginPath() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "libfly_spritetrail.so";
  exe[n] = '\0';
  std::string dir(exe);
  std::size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  return dir + "/../lib/libfly_spritetrail.so";
}

}  // namespace trailview
