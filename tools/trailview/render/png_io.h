// png_io.h - reading and writing PNG pictures with libpng, as files or bytes.
//
// Writing never leaves a half-written file behind and never replaces what is not a
// regular file (file_out.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trailview {

struct Rgba8Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, rows top first, straight alpha
};

// A decode or an encode of a large picture takes a while: when the flag it is given
// (the studio's stopping) turns true, it ends before its next row, false with a why
// that says it was stopped, and keeps nothing. Null: it runs to the end.
using StopFlag = const std::atomic<bool>*;

// maxSide > 0: a picture wider or taller is refused from its header, before decoding.
// Any PNG reads as 8-bit RGBA in the sRGB encoding (a 16-bit picture without gamma is
// taken as linear), the bytes libpng's simplified reader gives (but for an interlaced
// 16-bit picture, which Debian 12's simplified reader garbles).
bool ReadPng(const std::string& path, Rgba8Image& out, std::string& why, int maxSide = 0, StopFlag stop = nullptr);
// The same from PNG bytes in memory; label names them in a refusal.
bool ReadPngBytes(const void* data, std::size_t size, const std::string& label, Rgba8Image& out, std::string& why,
                  int maxSide = 0, StopFlag stop = nullptr);
// The picture as PNG bytes (8-bit RGBA); false and why when libpng refuses it or there
// is no room. Every PNG trailview and the studio make is encoded here.
bool EncodePng(const Rgba8Image& image, std::string& out, std::string& why, StopFlag stop = nullptr);
// Writes 8-bit RGBA; false and why (the folder missing or not writable, a full disk,
// a device or fifo at the path); option names the option in a refusal.
bool WritePngAtomic(const std::string& path, const Rgba8Image& image, std::string& why,
                    const std::string& option = "--output");

}  // namespace trailview
