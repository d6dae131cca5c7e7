// presets.h - the page's presets ("new from fire"): the shipped examples built into the binary.
#pragma once

#include "api.h"

namespace trailview::studio {

// Each example as {name, about, values}: its file's name without .trail, its first
// comment line, and its values as the file writes them.
json PresetsJson();

}  // namespace trailview::studio
