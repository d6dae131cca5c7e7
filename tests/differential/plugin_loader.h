// plugin_loader.h - what the differential dump needs of its platform: the plug-in
// loaded and its factory found, its platform layer reset, and whether the environment asks for the golden
// record to be written again. Each platform has one small file that answers these.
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
// KEL_REGENERATE_DIFFERENTIAL is set (to anything).
bool RegenerateRequested();

}  // namespace kelDiff
