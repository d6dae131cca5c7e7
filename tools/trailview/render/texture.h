// texture.h - the pictures the sprites are drawn with.
//
// A shader name is resolved, in this order, to NAME.png in the --shader-dir folder,
// to one of the built-in procedural textures, or to a conspicuous checker pattern
// (one warning per name). Built-ins: disc (a soft round blob), ring, spark, smoke
// (a puff) and fire (a flame), each also numbered, so a flipbook such as
// '1'8'fire%d plays: fire0 .. fire15 run from a white-hot flame to a fading ember
// (larger numbers repeat that cycle), ringN widens, sparkN turns, smokeN takes
// another shape, discN gets a harder edge.
//
// How a texture is blended belongs to the shader, as it does in the engine's
// materials: fire and spark frames and every shader whose name starts with "add_"
// add their light to the picture; all others are alpha-blended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lru.h"
#include "png_io.h"

namespace trailview {

// A texture file larger than this on a side is refused from its header: a sprite never
// needs more, and a wrong header must not take gigabytes.
constexpr int kMaxTextureSide = 4096;

// What a bank keeps of the names it is asked for, so that a stream of new names (the
// studio's texture endpoint takes any) cannot fill the memory: the least recently used
// textures beyond 512 or 64 MiB (a built-in takes 64 KiB, a picture 4 bytes a pixel, so
// the largest, 4096 x 4096, takes the 64 MiB itself; the one just loaded always stays),
// and the names it warned about beyond 1024, go first. A picture is kept as the bytes
// it was read as, never copied to floats: loading one takes its own size once.
constexpr std::size_t kMaxKeptTextures = 512;
constexpr std::size_t kMaxKeptTextureBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxWarnedNames = 1024;

struct Texture {
  int width = 0;
  int height = 0;
  // Straight alpha, rows top first: a built-in's floats, or a picture's bytes (0..255,
  // read as byte / 255), whichever it holds; the other is empty.
  std::vector<float> rgba;
  std::vector<uint8_t> bytes;
  bool additive = false;
  // The checker that stands for a texture there is none of: drawn as it is, never
  // tinted by the sprite's colour, so it always reads as missing.
  bool standIn = false;

  std::size_t Channels() const { return bytes.empty() ? rgba.size() : bytes.size(); }
  // Channel i in 0..1, as the renderer reads it.
  float Channel(std::size_t i) const;

  // Bilinear sample at (u, v) in 0..1 (clamped), into rgba[4].
  void Sample(float u, float v, float* out) const;
  // The mean colour weighted by alpha, and the mean alpha: what a sub-pixel sprite shows.
  // A large picture's mean takes a while: false, and no mean, when stop turns true.
  float mean[4] = {0, 0, 0, 0};
  bool ComputeMean(StopFlag stop = nullptr);
};

// The built-in texture for a name (any case), or false when the name is not one of them.
bool MakeBuiltinTexture(const std::string& name, Texture& out);
// The names registered with the shader service for the built-ins: the bare names and
// the numbers 0..99 as %d, %02d and %03d would print them.
std::vector<std::string> BuiltinShaderNames();
Texture MissingTexture();
// The texture NAME.png in the shader folder gives, from the file's bytes: a side
// larger than kMaxTextureSide is refused from the header. False and why when the
// bytes are not a picture that can be drawn with.
bool TextureFromPngBytes(const void* data, std::size_t size, const std::string& name, Texture& out,
                         std::string& why);

class ShaderBank {
 public:
  // Reads the folder's NAME.png files (loaded when first drawn). False and why when
  // the folder cannot be read.
  bool SetDirectory(const std::string& dir, std::string& why);
  // Tells the stand-in shader service which names exist.
  void RegisterWithService() const;
  // The texture for a handle from the draw list; warns once per name it cannot draw. It
  // stays valid until the handles are forgotten.
  const Texture& ForHandle(const void* handle);
  // The texture for a shader name; warns once per name it cannot draw (once while the
  // name is among the last kMaxWarnedNames warned about). Valid until the next call.
  // A picture's decode ends early when stop turns true (png_io.h): the checker stands
  // in for it, with no warning, and nothing is kept, so the next ask decodes it anew.
  const Texture& ForName(const std::string& name, StopFlag stop = nullptr);
  // Handles are only valid until the world is reset: forget them.
  void ForgetHandles() { byHandle_.clear(); }
  // How much the bank keeps now: textures, their bytes, and names warned about.
  std::size_t KeptTextures() const { return byName_.Count(); }
  std::size_t KeptTextureBytes() const { return byName_.Bytes(); }
  std::size_t KeptWarnings() const { return warned_.Count(); }
  // The folder's texture names (lower case), for offering them.
  std::vector<std::string> FileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : files_) names.push_back(entry.first);
    return names;
  }

 private:
  void Warn(const std::string& key, const std::string& message);

  std::string dir_;
  std::map<std::string, std::string> files_;  // lower-case NAME -> file path
  using Kept = std::shared_ptr<const Texture>;
  Kept Found(const std::string& name, StopFlag stop = nullptr);
  LruCache<Kept> byName_{kMaxKeptTextures, kMaxKeptTextureBytes};  // lower-case name -> loaded texture
  // A handle's texture is shared with the cache, so it outlives an eviction until the handles are forgotten.
  std::unordered_map<const void*, Kept> byHandle_;
  LruCache<bool> warned_{kMaxWarnedNames, std::size_t{1} << 20};
  std::shared_ptr<const Texture> missing_ = std::make_shared<const Texture>(MissingTexture());
};

}  // namespace trailview
