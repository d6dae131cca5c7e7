// fuzz_texture.cpp - trailview's texture loading: the bytes of a NAME.png in the
// --shader-dir folder, made into the texture the sprites are drawn with.
//
// The loader must either refuse with a reason that names the file, or give a texture
// of 1 to kMaxTextureSide pixels on a side whose every channel is one of the 256
// levels a byte holds, scaled to 0..1; its mean colour and every bilinear sample,
// inside the picture or clamped from outside it, must stay in 0..1 too.
//
// A picture whose header asks for more than 256 x 256 pixels but not more than the
// loader accepts is left out: it decodes along the same lines as a small one and
// would only cost the fuzzer the zeroing of its memory.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "render/texture.h"

namespace {

constexpr uint32_t kMaxPixelsTried = 256 * 256;

uint32_t BigEndian(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// Width and height as the first chunk, IHDR, gives them; false when it is not there.
bool HeaderSize(const uint8_t* data, std::size_t size, uint32_t& width, uint32_t& height) {
  if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  width = BigEndian(data + 16);
  height = BigEndian(data + 20);
  return true;
}

bool InUnitRange(float x) { return x >= 0.0f && x <= 1.0f; }

void CheckTexture(const trailview::Texture& texture) {
  FUZZ_CHECK(texture.width >= 1 && texture.width <= trailview::kMaxTextureSide);
  FUZZ_CHECK(texture.height >= 1 && texture.height <= trailview::kMaxTextureSide);
  FUZZ_CHECK(texture.Channels() == static_cast<std::size_t>(texture.width) * texture.height * 4);
  for (std::size_t i = 0; i < texture.Channels(); ++i) {
    const float channel = texture.Channel(i);
    const float level = channel * 255.0f;
    FUZZ_CHECK(InUnitRange(channel) && std::fabs(level - std::round(level)) < 1e-3f);
  }
  for (float mean : texture.mean) FUZZ_CHECK(InUnitRange(mean) || std::fabs(mean - 1.0f) < 1e-5f);
  FUZZ_CHECK(!texture.additive);
  // Corners, the middle, between pixels and outside the picture on every side.
  const float at[] = {-0.5f, 0.0f, 0.013f, 0.25f, 0.5f, 0.77f, 1.0f, 1.5f};
  float sample[4];
  for (float u : at) {
    for (float v : at) {
      texture.Sample(u, v, sample);
      for (float channel : sample) FUZZ_CHECK(InUnitRange(channel) || std::fabs(channel - 1.0f) < 1e-5f);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  uint32_t width = 0, height = 0;
  if (HeaderSize(data, size, width, height) && width <= static_cast<uint32_t>(trailview::kMaxTextureSide) &&
      height <= static_cast<uint32_t>(trailview::kMaxTextureSide) &&
      static_cast<uint64_t>(width) * height > kMaxPixelsTried)
    return 0;
  trailview::Texture texture;
  std::string why;
  if (!trailview::TextureFromPngBytes(data, size, "smoke", texture, why)) {
    FUZZ_CHECK(why.find("'smoke.png'") != std::string::npos);
    return 0;
  }
  CheckTexture(texture);
  return 0;
}
