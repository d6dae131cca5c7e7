// png_memory.h - a PNG in memory, for pictures the studio answers with.
#pragma once

#include <string>

#include "render/png_io.h"

namespace trailview::studio {

// The picture as PNG bytes (8-bit RGBA) into out; false when libpng fails.
bool EncodePng(const Rgba8Image& image, std::string& out);

}  // namespace trailview::studio
