// plugin.h - loading the effect plug-in the way the engine does.
//
// The plug-in is a shared library with one exported factory, CreateObjClass, that
// answers a new object class. By default trailview loads the one built beside it
// (../lib/libfly_spritetrail.so from the folder of its own executable).
#pragma once

#include <map>
#include <string>

#include "kelVObjClass.h"

namespace trailview {

class Plugin {
 public:
  Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  ~Plugin();  // empties the world, deletes the class, then unloads the library

  // Loads the library, makes its class and checks that it is the sprite trail
  // ("Trailflyeffect"). False and why when any step fails.
  bool Load(const std::string& path, std::string& why);
  // Deletes the class now (as the engine does at shutdown); the library stays loaded.
  void DeleteClass();

  kelObjClass* Class() const { return cls_; }
  kelFlyEffectClass* Effect() const { return static_cast<kelFlyEffectClass*>(cls_); }
  const std::string& Path() const { return path_; }
  // Each parameter's value text in the class as the factory made it, by name: the
  // defaults, read through the contract before anything changed a value.
  const std::map<std::string, std::string>& Defaults() const { return defaults_; }
  // The default text of a parameter; empty when the class has no such parameter.
  std::string DefaultText(const std::string& name) const;

 private:
  void* library_ = nullptr;
  kelObjClass* cls_ = nullptr;
  std::string path_;
  std::map<std::string, std::string> defaults_;
};

// Where the plug-in built beside this executable is: <exe folder>/../lib/libfly_spritetrail.so.
std::string DefaultPluginPath();

}  // namespace trailview
