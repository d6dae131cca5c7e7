// plugin_loader.h - what the differential dump needs of its platform: the plug-in
// loaded and its factory found, and its platform layer reset. Each platform has one
// small file that answers these.
#pragma once

#include <cstddef>

#include "scenario.h"

namespace kelDiff {

const char* DefaultPluginPath();
// The plug-in's factory, or null with the reason written into why.
Factory LoadPlugin(const char* path, char* why, std::size_t size);
void UnloadPlugin();
// The platform layer's own host controls back to normal before a flight.
void ResetPlatform();

}  // namespace kelDiff
