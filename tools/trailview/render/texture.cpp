// texture.cpp - procedural built-ins, folder textures and the missing-texture pattern.
#include "texture.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "kelHost.h"
#include <array>

#include "core/console.h"
#include "png_io.h"

namespace trailview {

namespace {

constexpr int kBuiltinSize = 64;
constexpr float kPi = 3.14159265358979f;
// Disc, Ring and Fire take their stage from the frame modulo this count, so frame 16 is at the
// stage of frame 0. The noise in Smoke and Fire is seeded by the whole number and does not repeat
// with it.
constexpr int kFramesPerCycle = 16;

// Changes ASCII letters only, whatever the locale. File names and requested names both pass
// through here, which is what makes the lookups ignore case.
std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

float Clamp01(float x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

// Eases from 0 at e0 to 1 at e1 with no slope at either end. The two must differ, as their
// difference is a divisor.
float Smoothstep(float e0, float e1, float x) {
  float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// The value at a lattice point of the noise, in [0, 1]. Each coordinate is folded into
// the word and multiplied by an odd constant, and the high bits, which the product
// mixes best, are folded back down; a last round spreads the seed and both coordinates
// over the 24 bits kept, so that neighbouring points and seeds look unrelated. Every
// step is a bijection of the word. The constants are the fractional bits of square
// roots and of the golden ratio, printed by tools/mixing_constants.py:
constexpr uint32_t kNoiseX = 0x6a09e667u;  // sqrt(2)
constexpr uint32_t kNoiseY = 0xbb67ae85u;  // sqrt(3)
constexpr uint32_t kNoiseSeed = 0xa54ff53bu;  // sqrt(7)
constexpr uint32_t kNoiseMix = 0x9e3779b9u;  // the golden ratio

uint32_t FoldDown(uint32_t h) { return h ^ (h >> 15); }

float Hash(int x, int y, uint32_t seed) {
  uint32_t h = seed * kNoiseSeed;
  h = FoldDown((h ^ static_cast<uint32_t>(x)) * kNoiseX);
  h = FoldDown((h ^ static_cast<uint32_t>(y)) * kNoiseY);
  h = (h ^ (h >> 16)) * kNoiseMix;
  // A float holds any 24-bit integer exactly, and 16777215 is the largest, so the result can reach
  // 1 but not pass it.
  return static_cast<float>(h >> 8) / 16777215.0f;
}

// Blends the hashed values of the four lattice points around (x, y). The fractions are eased
// first, so the slope is zero on the lattice lines and no creases show. Using floor, not a plain
// cast, keeps this right below zero: -0.3 is cell -1 with fraction 0.7.
float ValueNoise(float x, float y, uint32_t seed) {
  int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
  float c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

float Fbm(float x, float y, uint32_t seed) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < 4; ++o) {
    sum += amp * ValueNoise(x, y, seed + static_cast<uint32_t>(o) * 101u);
    norm += amp;
    x *= 2;
    y *= 2;
    amp *= 0.5f;
  }
  return sum / norm;
}

struct Texel {
  float r, g, b, a;
};

// Fills a texture from a function of (x, y) in -1..1, y up, and the frame number.
template <typename Shade>
Texture Paint(int frame, bool additive, Shade shade) {
  Texture t;
  t.width = t.height = kBuiltinSize;
  t.additive = additive;
  t.rgba.resize(static_cast<std::size_t>(kBuiltinSize * kBuiltinSize * 4));
  for (int py = 0; py < kBuiltinSize; ++py) {
    for (int px = 0; px < kBuiltinSize; ++px) {
      // Samples at pixel centres: column 0 is 0.5 / 64 * 2 - 1 = -0.984 and the last is 0.984. y
      // is flipped because row 0 is the top.
      float x = (static_cast<float>(px) + 0.5f) / kBuiltinSize * 2 - 1;
      float y = 1 - (static_cast<float>(py) + 0.5f) / kBuiltinSize * 2;
      Texel c = shade(x, y, frame);
      float* out = &t.rgba[static_cast<std::size_t>((py * kBuiltinSize + px) * 4)];
      // The shading functions may overshoot: at its centre Spark's alpha is 1 + 0.8 * 2 + 0.35 =
      // 2.95.
      out[0] = Clamp01(c.r);
      out[1] = Clamp01(c.g);
      out[2] = Clamp01(c.b);
      out[3] = Clamp01(c.a);
    }
  }
  // Needs the finished pixels; DrawSprite uses the mean for sprites smaller than a pixel.
  t.ComputeMean();
  return t;
}

// Divides by one less than the count so that the last frame reaches the end: frame 0 gives 0,
// frame 15 gives 1 and frame 16 starts again at 0. The frame must not be negative.
float CycleFraction(int frame) { return static_cast<float>(frame % kFramesPerCycle) / (kFramesPerCycle - 1); }

Texel Disc(float x, float y, int frame) {
  float r = std::sqrt(x * x + y * y);
  // Goes from 1 at frame 0, a fade all the way from the centre, to 0.1 at frame 15, solid out to
  // radius 0.9. It stays above zero, which Smoothstep needs.
  float softness = 1.0f - 0.06f * static_cast<float>(frame % kFramesPerCycle);
  return {1, 1, 1, Smoothstep(0, softness, 1 - r)};
}

Texel Ring(float x, float y, int frame) {
  float f = CycleFraction(frame);
  float r = std::sqrt(x * x + y * y);
  // Over a cycle the ring widens from radius 0.25 to 0.85 while its peak alpha falls from 1 to
  // 0.5.
  float radius = 0.25f + 0.6f * f, width = 0.12f;
  float d = (r - radius) / width;
  return {1, 1, 1, std::exp(-d * d) * (1 - 0.5f * f)};
}

Texel Spark(float x, float y, int frame) {
  // A twelfth of the star's quarter-turn symmetry per frame, so neighbouring frames differ.
  float turn = static_cast<float>(frame) * kPi / 24;
  // a and b are the position along the turned axes. Each ray falls off sharply across one of them
  // and fades to nothing at distance 1 along the other.
  float a = x * std::cos(turn) + y * std::sin(turn), b = -x * std::sin(turn) + y * std::cos(turn);
  float r2 = x * x + y * y;
  float core = std::exp(-r2 / 0.015f);
  float ray1 = std::exp(-std::fabs(b) / 0.03f) * std::pow(Clamp01(1 - std::fabs(a)), 2.0f);
  float ray2 = std::exp(-std::fabs(a) / 0.03f) * std::pow(Clamp01(1 - std::fabs(b)), 2.0f);
  float glow = 0.35f * std::exp(-r2 / 0.12f);
  return {1, 0.93f, 0.75f, core + 0.8f * (ray1 + ray2) + glow};
}

Texel Smoke(float x, float y, int frame) {
  uint32_t seed = 17u + static_cast<uint32_t>(frame) * 7919u;
  // Spreads the picture over 0..5, five noise cells a side in the coarsest layer.
  float u = (x + 1) * 2.5f, v = (y + 1) * 2.5f;
  float n = Fbm(u, v, seed);
  // The noise also pushes the edge in and out, so the puff is not a perfect circle.
  float r = std::sqrt(x * x + y * y) * (0.8f + 0.4f * Fbm(u * 0.6f + 3, v * 0.6f, seed + 5));
  // Reaches zero at the wobbling edge; squaring it for the alpha below softens the rim further.
  float blob = Clamp01(1 - r * r);
  float shade = 0.65f + 0.35f * n;
  return {shade, shade, shade * 1.02f, blob * blob * (0.3f + 0.7f * n)};
}

Texel Fire(float x, float y, int frame) {
  float f = CycleFraction(frame);
  uint32_t seed = 101u + static_cast<uint32_t>(frame) * 104729u;
  // As f goes from 0 to 1 the flame shrinks to 0.55 of its size, its colour moves through the
  // stops and its alpha factor falls from 1.1 to 0.5.
  float scale = 1.0f - 0.45f * f;
  float height = (y + 1) * 0.5f;  // 0 at the bottom, 1 at the top
  // Multiplied by height so that the tip sways while the base stays put.
  float flicker = 0.18f * std::sin(7 * y + static_cast<float>(frame) * 1.7f) * height;
  // The last factor falls from 1.1 at the bottom to 0.5 at the top, which tapers the ellipse into
  // a flame.
  float fx = (x + flicker) / (0.55f * scale * (1.1f - 0.6f * height));
  float fy = (y + 0.25f) / (0.8f * scale);
  float body = Clamp01(1 - (fx * fx + fy * fy));
  float n = Fbm((x + 1) * 3, (y + 1) * 3 - static_cast<float>(frame) * 0.4f, seed);
  float heat = body * (0.55f + 0.45f * n);
  // White-hot, then orange, red, and at last a dim ember.
  static const Texel kStops[] = {
      {1.0f, 0.95f, 0.75f, 1}, {1.0f, 0.6f, 0.15f, 1}, {0.85f, 0.2f, 0.05f, 1}, {0.3f, 0.18f, 0.12f, 1}};
  float s = f * 3;
  // At frame 15 s is 3; the cap keeps i at 2 with k = 1, which is exactly the last stop. Without
  // it kStops[i + 1] would read past the array.
  int i = std::min(2, static_cast<int>(s));
  float k = s - static_cast<float>(i);
  Texel c{kStops[i].r + (kStops[i + 1].r - kStops[i].r) * k, kStops[i].g + (kStops[i + 1].g - kStops[i].g) * k,
          kStops[i].b + (kStops[i + 1].b - kStops[i].b) * k, 1};
  float core = heat * heat;  // the middle burns brighter than the rim
  return {c.r + core * 0.3f, c.g + core * 0.3f, c.b + core * 0.2f, heat * (1.1f - 0.6f * f)};
}

Texel Checker(float x, float y, int) {
  // The range -1..1 becomes 0..8, so there are eight squares a side, each 8 pixels wide in a
  // 64-pixel texture.
  int cx = static_cast<int>(std::floor((x + 1) * 4)), cy = static_cast<int>(std::floor((y + 1) * 4));
  bool magenta = ((cx + cy) & 1) == 0;
  return magenta ? Texel{1, 0, 1, 1} : Texel{0.05f, 0.05f, 0.05f, 1};
}

struct Builtin {
  const char* base;
  bool additive;
  Texel (*shade)(float, float, int);
};

// A new row is picked up by both MakeBuiltinTexture and BuiltinShaderNames. Its base must be lower
// case, must not begin with "add_" and must not end in a digit, since the name asked for is
// lowered and stripped of both before it is compared.
constexpr Builtin kBuiltins[] = {
    {"disc", false, Disc}, {"ring", false, Ring}, {"spark", true, Spark}, {"smoke", false, Smoke}, {"fire", true, Fire},
};

}  // namespace

namespace {

// byte / 255 for every byte, the value a picture's channel has always been read as.
const std::array<float, 256>& ByteLevels() {
  static const std::array<float, 256> levels = [] {
    std::array<float, 256> l{};
    for (int b = 0; b < 256; ++b) l[static_cast<std::size_t>(b)] = static_cast<float>(b) / 255.0f;
    return l;
  }();
  return levels;
}

}  // namespace

// A texture keeps its channels either in bytes (pictures read from PNG) or in rgba (painted ones);
// empty bytes means rgba is the one to read.
float Texture::Channel(std::size_t i) const { return bytes.empty() ? rgba[i] : ByteLevels()[bytes[i]]; }

void Texture::Sample(float u, float v, float* out) const {
  // Texel centres lie at half positions: with width 64, u = 0.5 gives 31.5, evenly between texels
  // 31 and 32.
  float fx = Clamp01(u) * static_cast<float>(width) - 0.5f;
  float fy = Clamp01(v) * static_cast<float>(height) - 0.5f;
  int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
  // The right and lower neighbours are taken before x0 and y0 are raised to 0. At u = 0, x0 is -1
  // and x1 is 0, so both end up as texel 0 and the edge colour holds; raising x0 first would mix
  // in half of texel 1.
  int x1 = std::min(width - 1, x0 + 1), y1 = std::min(height - 1, y0 + 1);
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  const std::size_t ia = static_cast<std::size_t>((y0 * width + x0) * 4);
  const std::size_t ib = static_cast<std::size_t>((y0 * width + x1) * 4);
  const std::size_t ic = static_cast<std::size_t>((y1 * width + x0) * 4);
  const std::size_t id = static_cast<std::size_t>((y1 * width + x1) * 4);
  float texels[4][4];
  const float *a, *b, *c, *d;
  // Float texels are read in place, while of a byte texture only the four needed are converted,
  // through the table.
  if (bytes.empty()) {
    a = &rgba[ia];
    b = &rgba[ib];
    c = &rgba[ic];
    d = &rgba[id];
  } else {
    const std::array<float, 256>& level = ByteLevels();
    for (int i = 0; i < 4; ++i) {
      texels[0][i] = level[bytes[ia + static_cast<std::size_t>(i)]];
      texels[1][i] = level[bytes[ib + static_cast<std::size_t>(i)]];
      texels[2][i] = level[bytes[ic + static_cast<std::size_t>(i)]];
      texels[3][i] = level[bytes[id + static_cast<std::size_t>(i)]];
    }
    a = texels[0];
    b = texels[1];
    c = texels[2];
    d = texels[3];
  }
  for (int i = 0; i < 4; ++i) {
    float top = a[i] + (b[i] - a[i]) * tx;
    float bottom = c[i] + (d[i] - c[i]) * tx;
    out[i] = top + (bottom - top) * ty;
  }
}

// Colours are weighted by alpha so that invisible pixels do not tint the mean: one opaque white
// and one clear black pixel give white at alpha 0.5. When stopped it answers false and leaves mean
// as it was.
bool Texture::ComputeMean(StopFlag stop) {
  double sum[4] = {0, 0, 0, 0};
  std::size_t n = Channels() / 4;
  constexpr std::size_t kPixelsBetweenLooks = 4096;
  for (std::size_t i = 0; i < n; ++i) {
    // The first pixel also looks at the flag, so a stop already asked for ends this at once.
    // Relaxed order is enough, as no other data is read on the strength of the flag.
    if (i % kPixelsBetweenLooks == 0 && stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    double a = Channel(i * 4 + 3);
    for (int k = 0; k < 3; ++k) sum[k] += Channel(i * 4 + static_cast<std::size_t>(k)) * a;
    sum[3] += a;
  }
  // A wholly transparent texture has no weight to divide by and gets black.
  for (int k = 0; k < 3; ++k) mean[k] = sum[3] > 0 ? static_cast<float>(sum[k] / sum[3]) : 0.0f;
  mean[3] = n > 0 ? static_cast<float>(sum[3] / static_cast<double>(n)) : 0.0f;
  return true;
}

// "ADD_Smoke07" is lowered, loses its prefix and splits into "smoke" and "07", which paints smoke
// frame 7 additively. An unknown name leaves out untouched.
bool MakeBuiltinTexture(const std::string& name, Texture& out) {
  std::string s = Lower(name);
  bool additive = false;
  if (StartsWith(s, "add_")) {
    additive = true;
    s = s.substr(4);
  }
  std::size_t digits = s.size();
  while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9') --digits;
  std::string base = s.substr(0, digits), number = s.substr(digits);
  // At most 999999 reaches atoi, which keeps the result within an int.
  if (number.size() > 6) return false;
  int frame = number.empty() ? 0 : std::atoi(number.c_str());
  for (const Builtin& b : kBuiltins) {
    if (base == b.base) {
      // Spark and fire add their light with or without the prefix.
      out = Paint(frame, b.additive || additive, b.shade);
      return true;
    }
  }
  return false;
}

std::vector<std::string> BuiltinShaderNames() {
  std::set<std::string> names;
  for (const Builtin& b : kBuiltins) {
    names.insert(b.base);
    names.insert(std::string("add_") + b.base);
    for (int n = 0; n < 100; ++n) {
      std::string digits = std::to_string(n);
      // Pads to widths 1 to 3: 7 gives "7", "07" and "007". 12 gives "12" twice, and the set keeps
      // one. MakeBuiltinTexture accepts longer numbers than are listed here.
      for (std::size_t width = 1; width <= 3; ++width)
        names.insert(b.base + std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits);
    }
  }
  return {names.begin(), names.end()};
}

Texture MissingTexture() {
  Texture t = Paint(0, false, Checker);
  t.standIn = true;
  return t;
}

bool ShaderBank::SetDirectory(const std::string& dir, std::string& why) {
  // The folder is opened before any member changes, so a failure leaves the bank as it was.
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    why = "cannot read the shader folder '" + dir + "': " + std::strerror(errno);
    return false;
  }
  dir_ = dir;
  while (dirent* entry = readdir(d)) {
    std::string file = entry->d_name;
    // The length test keeps the subtraction from wrapping and also skips a file called just
    // ".png", which would have an empty name.
    if (file.size() <= 4 || Lower(file.substr(file.size() - 4)) != ".png") continue;
    files_[Lower(file.substr(0, file.size() - 4))] = dir + "/" + file;
  }
  closedir(d);
  return true;
}

// Passes on names only; no picture is read until a sprite asks for it. Files are included only if
// SetDirectory ran before this.
void ShaderBank::RegisterWithService() const {
  for (const std::string& name : BuiltinShaderNames()) kelHost_RegisterShader(name.c_str());
  for (const auto& [name, path] : files_) kelHost_RegisterShader(name.c_str());
}

const Texture& ShaderBank::ForHandle(const void* handle) {
  // The answer is kept per handle, the checker pattern included, so the name lookup and any
  // warning run once for each.
  auto found = byHandle_.find(handle);
  if (found != byHandle_.end()) return *found->second;
  Kept texture = missing_;
  const char* name = handle != nullptr ? kelHost_ShaderName(handle) : nullptr;
  if (handle == nullptr)
    Warn("(none)", "a sprite was drawn with no shader (the class has none loaded): drawn as a checker pattern");
  else if (name == nullptr)
    Warn("(stray)", "a sprite was drawn with a handle the shader service never gave: drawn as a checker pattern");
  else
    texture = Found(name);
  // The entry keeps its own hold on the texture, so the returned reference does not depend on
  // byName_ keeping it.
  return *(byHandle_[handle] = std::move(texture));
}

namespace {

// The picture's bytes become the texture's as they are: no copy, no float for each.
bool ToTexture(Rgba8Image& png, const std::string& name, Texture& texture, std::string& why, StopFlag stop = nullptr) {
  texture.width = png.width;
  texture.height = png.height;
  texture.bytes = std::move(png.pixels);
  texture.additive = StartsWith(Lower(name), "add_");
  // Must follow the move of the pixels, which it reads through Channel.
  if (texture.ComputeMean(stop)) return true;
  why = "stopped";
  // A stopped load hands back an empty texture rather than one whose mean was never worked out.
  texture = Texture{};
  return false;
}

}  // namespace

bool TextureFromPngBytes(const void* data, std::size_t size, const std::string& name, Texture& out,
                         std::string& why) {
  Rgba8Image png;
  // When the bytes cannot be read, ToTexture is not reached and out stays as it was.
  return ReadPngBytes(data, size, name + ".png", png, why, kMaxTextureSide) && ToTexture(png, name, out, why);
}

const Texture& ShaderBank::ForName(const std::string& name, StopFlag stop) { return *Found(name, stop); }

namespace {

// Only one of the two stores is filled. A painted 64 x 64 texture counts 65536 bytes of floats, a
// PNG of that size 16384, each plus the struct.
std::size_t BytesOf(const Texture& t) { return sizeof(Texture) + t.rgba.size() * sizeof(float) + t.bytes.size(); }

}  // namespace

// Looks among the kept textures, then the folder, then the built-ins. A picture in the folder
// therefore replaces a built-in of the same name, and one that fails to load gives the checker
// pattern, not the built-in.
ShaderBank::Kept ShaderBank::Found(const std::string& name, StopFlag stop) {
  std::string key = Lower(name);
  if (Kept* kept = byName_.Find(key)) return *kept;
  Texture texture;
  auto file = files_.find(key);
  if (file != files_.end()) {
    Rgba8Image png;
    std::string why;
    if (ReadPng(file->second, png, why, kMaxTextureSide, stop) && ToTexture(png, key, texture, why, stop)) {
      // Measured before the texture is moved from, since afterwards its vectors no longer hold the
      // pixels.
      const std::size_t bytes = BytesOf(texture);
      return byName_.Put(key, std::make_shared<const Texture>(std::move(texture)), bytes);
    }
    if (stop != nullptr && stop->load()) return missing_;  // stopped, not a fault of the picture
    Warn(key, "shader '" + name + "': " + why + ": drawn as a checker pattern");
    // The failure is not stored in byName_, so asking by name again tries the file again.
    return missing_;
  }
  if (MakeBuiltinTexture(key, texture)) {
    const std::size_t bytes = BytesOf(texture);
    return byName_.Put(key, std::make_shared<const Texture>(std::move(texture)), bytes);
  }
  if (name.empty())
    Warn(key, "shader '' (the empty name) is unknown: drawn as a checker pattern");
  else
    Warn(key, "shader '" + name + "' is unknown: drawn as a checker pattern");
  return missing_;
}

void ShaderBank::Warn(const std::string& key, const std::string& message) {
  // While a key is remembered its message is not repeated, so thousands of sprites with the same
  // fault print one line.
  if (warned_.Find(key) != nullptr) return;
  warned_.Put(key, true, key.size());
  PrintError("trailview: warning: " + message);
}

}  // namespace trailview
