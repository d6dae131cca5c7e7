// png_io.h - reading and writing PNG files with libpng.
//
// Writing never leaves a half-written file behind: the picture goes to a temporary
// file in the target's folder, which is renamed over the target only once complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trailview {

struct Rgba8Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, rows top first, straight alpha
};

bool ReadPng(const std::string& path, Rgba8Image& out, std::string& why);
// Writes 8-bit RGBA; false and why (the folder missing or not writable, a full disk).
bool WritePngAtomic(const std::string& path, const Rgba8Image& image, std::string& why);

}  // namespace trailview
