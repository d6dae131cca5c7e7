// d3d9host.cpp - a sample engine on Windows: the sprite trail drawn with Direct3D 9.
//
// A small program in the shape of a Visual C++ engine. It loads fly_spritetrail.dll
// with LoadLibraryA, makes the class with its factory, sets the parameters of a
// parameter file the engine's way, flies an entity along a straight line through the
// stand-in world and gives it the effect. Every frame it draws what the trail asked
// the shader service to draw (each kelVShader_DrawSprite, recorded in the stand-in's
// draw list) as camera-facing, textured, alpha-blended quads with Direct3D 9, into an
// offscreen render target, and at the end writes the last frame as a PNG.
//
//   d3d9host.exe --write-texture spot.png
//       writes the sprite texture it draws with (shader "spot"), for other renderers;
//   d3d9host.exe PARAMFILE OUT.png [--plugin DLL] [--size WxH] [--view side|top|front|iso]
//                [--scale PIXELS_PER_UNIT] [--centre X Y Z] [--speed UNITS] [--duration SECONDS]
//                [--step TICKS] [--seed N]
//       flies and renders; the camera is orthographic, scale pixels per world unit with
//       the world point centre at the middle of the picture.
//
// Built by clang-cl as Visual C++ builds an engine (windows/windows.mk):
//   clang-cl /std:c++17 /GR d3d9host.cpp -I include/fly_spritetrail, linked with
//   d3d9.lib, user32.lib and the stand-in engine's import libraries.
#include <windows.h>
#include <d3d9.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kelHost.h"
#include "kelVObjClass.h"

namespace {

// ---- Settings ----

struct Settings {
  const char* plugin = "fly_spritetrail.dll";
  const char* paramFile = nullptr;
  const char* output = nullptr;
  const char* textureOutput = nullptr;
  int width = 320, height = 240;
  const char* view = "side";
  float scale = 1.0f;
  kelD3DX::D3DXVECTOR3 centre{0.0f, 0.0f, 0.0f};
  float speed = 100.0f;     // world units per second along +x
  float duration = 3.0f;    // seconds
  uint32_t step = 16;       // ticks per frame
  uint32_t seed = 1;
};

// msvcrt.dll has the C89 library: atof, strtoul, and the double sine and square root.
float Number(const char* text) { return static_cast<float>(std::atof(text)); }
float Larger(float a, float b) { return a > b ? a : b; }
float Smaller(float a, float b) { return a < b ? a : b; }
float Length(float x, float y) { return static_cast<float>(std::sqrt(static_cast<double>(x * x + y * y))); }

bool ParseSettings(int argc, char** argv, Settings& s) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const bool more = i + 1 < argc;
    if (std::strcmp(a, "--write-texture") == 0 && more) {
      s.textureOutput = argv[++i];
    } else if (std::strcmp(a, "--plugin") == 0 && more) {
      s.plugin = argv[++i];
    } else if (std::strcmp(a, "--size") == 0 && more) {
      char* end = nullptr;
      s.width = static_cast<int>(std::strtoul(argv[++i], &end, 10));
      s.height = *end == 'x' ? static_cast<int>(std::strtoul(end + 1, &end, 10)) : 0;
      if (*end != '\0' || s.width < 16 || s.height < 16 || s.width > 4096 || s.height > 4096) return false;
    } else if (std::strcmp(a, "--view") == 0 && more) {
      s.view = argv[++i];
    } else if (std::strcmp(a, "--scale") == 0 && more) {
      s.scale = Number(argv[++i]);
    } else if (std::strcmp(a, "--centre") == 0 && i + 3 < argc) {
      s.centre = {Number(argv[i + 1]), Number(argv[i + 2]), Number(argv[i + 3])};
      i += 3;
    } else if (std::strcmp(a, "--speed") == 0 && more) {
      s.speed = Number(argv[++i]);
    } else if (std::strcmp(a, "--duration") == 0 && more) {
      s.duration = Number(argv[++i]);
    } else if (std::strcmp(a, "--step") == 0 && more) {
      s.step = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(a, "--seed") == 0 && more) {
      s.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a[0] != '-' && positional == 0) {
      s.paramFile = a;
      ++positional;
    } else if (a[0] != '-' && positional == 1) {
      s.output = a;
      ++positional;
    } else {
      std::printf("d3d9host: unknown or incomplete option '%s'\n", a);
      return false;
    }
  }
  if (s.textureOutput != nullptr) return true;
  return s.paramFile != nullptr && s.output != nullptr && s.step > 0 && s.scale > 0.0f && s.duration > 0.0f;
}

// ---- The sprite texture: a soft disc with a bright spot off its centre ----
// The spot sits toward the top of the texture, so a sprite's angle shows.

constexpr int kTextureSide = 64;
constexpr const char* kTextureName = "spot";

struct Rgba {
  uint8_t r, g, b, a;
};

void MakeTexture(Rgba (&pixels)[kTextureSide * kTextureSide]) {
  for (int y = 0; y < kTextureSide; ++y) {
    for (int x = 0; x < kTextureSide; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / kTextureSide - 0.5f;
      const float v = (static_cast<float>(y) + 0.5f) / kTextureSide - 0.5f;
      const float disc = Larger(0.0f, 1.0f - Length(u, v) * 2.0f);
      const float spot = Larger(0.0f, 1.0f - Length(u, v + 0.25f) * 8.0f);
      const float light = Smaller(1.0f, 0.55f + spot);
      pixels[y * kTextureSide + x] = {static_cast<uint8_t>(255.0f * light + 0.5f),
                                      static_cast<uint8_t>(255.0f * light * 0.9f + 0.5f),
                                      static_cast<uint8_t>(255.0f * (0.5f + 0.5f * spot) + 0.5f),
                                      static_cast<uint8_t>(255.0f * Smaller(1.0f, disc * 1.5f) + 0.5f)};
    }
  }
}

// ---- PNG output: 8-bit RGB or RGBA, stored (uncompressed) deflate blocks ----

uint32_t Crc32(uint32_t crc, const uint8_t* data, std::size_t size) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBig32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

bool WriteChunk(std::FILE* file, const char* type, const uint8_t* data, std::size_t size) {
  uint8_t head[8];
  PutBig32(head, static_cast<uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  uint32_t crc = Crc32(0, head + 4, 4);
  crc = Crc32(crc, data, size);
  uint8_t tail[4];
  PutBig32(tail, crc);
  return std::fwrite(head, 1, 8, file) == 8 && (size == 0 || std::fwrite(data, 1, size, file) == size) &&
         std::fwrite(tail, 1, 4, file) == 4;
}

// rows: height rows of width * channels bytes, top first.
bool WritePng(const char* path, const uint8_t* rows, int width, int height, int channels) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * channels + 1;  // filter byte first
  const std::size_t raw = rowBytes * height;
  const std::size_t blocks = (raw + 65534) / 65535;
  const std::size_t size = 2 + raw + blocks * 5 + 4;
  uint8_t* const z = static_cast<uint8_t*>(std::malloc(size));
  if (z == nullptr) return false;
  std::size_t at = 0;
  z[at++] = 0x78;  // deflate, 32 KiB window, no dictionary
  z[at++] = 0x01;
  uint32_t a = 1, b = 0;  // Adler-32 of the raw bytes
  std::size_t done = 0;
  for (std::size_t block = 0; block < blocks; ++block) {
    const std::size_t n = raw - done < 65535 ? raw - done : 65535;
    z[at++] = block + 1 == blocks ? 1 : 0;
    z[at++] = static_cast<uint8_t>(n);
    z[at++] = static_cast<uint8_t>(n >> 8);
    z[at++] = static_cast<uint8_t>(~n);
    z[at++] = static_cast<uint8_t>(~n >> 8);
    for (std::size_t i = 0; i < n; ++i, ++done) {
      const std::size_t row = done / rowBytes, column = done % rowBytes;
      const uint8_t byte = column == 0 ? 0 : rows[row * (rowBytes - 1) + column - 1];
      z[at++] = byte;
      a = (a + byte) % 65521;
      b = (b + a) % 65521;
    }
  }
  PutBig32(z + at, (b << 16) | a);
  at += 4;

  uint8_t header[13];
  PutBig32(header, static_cast<uint32_t>(width));
  PutBig32(header + 4, static_cast<uint32_t>(height));
  header[8] = 8;
  header[9] = channels == 4 ? 6 : 2;  // RGBA or RGB
  header[10] = header[11] = header[12] = 0;
  std::FILE* const file = std::fopen(path, "wb");
  bool ok = file != nullptr;
  if (ok) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ok = std::fwrite(kSignature, 1, 8, file) == 8 && WriteChunk(file, "IHDR", header, sizeof header) &&
         WriteChunk(file, "IDAT", z, at) && WriteChunk(file, "IEND", nullptr, 0);
    ok = std::fclose(file) == 0 && ok;
  }
  std::free(z);
  if (!ok) std::printf("d3d9host: cannot write %s\n", path);
  return ok;
}

// ---- The parameter file, set the engine's way ----

// The text without the blanks and line end around it, in place.
char* Trim(char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  char* end = text + std::strlen(text);
  while (end > text && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
  *end = '\0';
  return text;
}

// "name = value" lines; // comments and the module line are skipped. Each value goes
// through the parameter's data pointer in its type's form, then ParamChanged.
bool ApplyParamFile(kelObjClass* objClass, const char* path) {
  std::FILE* const file = std::fopen(path, "r");
  if (file == nullptr) {
    std::printf("d3d9host: cannot read %s\n", path);
    return false;
  }
  char line[512];
  int number = 0;
  bool ok = true;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    ++number;
    if (std::strncmp(line, "//", 2) == 0) continue;
    char* const equals = std::strchr(line, '=');
    if (equals == nullptr) continue;
    *equals = '\0';
    const char* const name = Trim(line);
    const char* const value = Trim(equals + 1);
    if (std::strcmp(name, "module") == 0) continue;
    kelParam* const param = objClass->GetParam(name);
    if (param == nullptr) {
      std::printf("d3d9host: %s:%d: no parameter '%s'\n", path, number, name);
      ok = false;
      continue;
    }
    switch (param->type) {
      case PT_STRING:
        std::snprintf(static_cast<char*>(param->data), KEL_NAME_SIZE, "%s", value);
        break;
      case PT_INT:
        *static_cast<int32_t*>(param->data) = std::atoi(value);
        break;
      case PT_FLOAT:
        *static_cast<float*>(param->data) = Number(value);
        break;
      case PT_COLOR: {
        unsigned long argb[4] = {0, 0, 0, 0};
        char* at = const_cast<char*>(value);
        for (unsigned long& part : argb) part = std::strtoul(at, &at, 10);
        *static_cast<kelColor*>(param->data) =
            static_cast<kelColor>(((argb[0] & 255u) << 24) | ((argb[1] & 255u) << 16) | ((argb[2] & 255u) << 8) |
                                  (argb[3] & 255u));
        break;
      }
      default:
        continue;
    }
    objClass->ParamChanged(param);
  }
  std::fclose(file);
  return ok;
}

// ---- Direct3D 9 ----

struct Vertex {
  float x, y, z;
  D3DCOLOR colour;  // the sprite's ARGB, as the module gives it
  float u, v;
};
constexpr DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The camera's axes in the world, as trailview's views have them; y is up.
struct View {
  const char* name;
  kelD3DX::D3DXVECTOR3 right, up;
};
const View kViews[] = {
    {"top", {1, 0, 0}, {0, 0, -1}},
    {"side", {1, 0, 0}, {0, 1, 0}},
    {"front", {0, 0, -1}, {0, 1, 0}},
    {"iso", {0.70710678f, 0, -0.70710678f}, {-0.40824829f, 0.81649658f, -0.40824829f}},
};

float Dot(const kelD3DX::D3DXVECTOR3& a, const kelD3DX::D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

class Renderer {
 public:
  bool Open(const Settings& s, const View& view) {
    settings_ = &s;
    view_ = view;
    window_ = CreateWindowExA(0, "STATIC", "d3d9host", WS_POPUP, 0, 0, s.width, s.height, nullptr, nullptr, nullptr,
                              nullptr);
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    if (window_ == nullptr || d3d_ == nullptr) return Fail("no window or no Direct3D 9");
    D3DPRESENT_PARAMETERS present{};
    present.Windowed = TRUE;
    present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    present.BackBufferFormat = D3DFMT_A8R8G8B8;
    present.BackBufferWidth = static_cast<UINT>(s.width);
    present.BackBufferHeight = static_cast<UINT>(s.height);
    present.hDeviceWindow = window_;
    if (FAILED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &present, &device_)))
      return Fail("CreateDevice failed");
    if (FAILED(device_->CreateRenderTarget(static_cast<UINT>(s.width), static_cast<UINT>(s.height), D3DFMT_A8R8G8B8,
                                           D3DMULTISAMPLE_NONE, 0, FALSE, &target_, nullptr)) ||
        FAILED(device_->CreateOffscreenPlainSurface(static_cast<UINT>(s.width), static_cast<UINT>(s.height),
                                                    D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &readback_, nullptr)))
      return Fail("no render target");
    return MakeTexture() && SetStates();
  }

  ~Renderer() {
    if (texture_ != nullptr) texture_->Release();
    if (readback_ != nullptr) readback_->Release();
    if (target_ != nullptr) target_->Release();
    if (device_ != nullptr) device_->Release();
    if (d3d_ != nullptr) d3d_->Release();
    if (window_ != nullptr) DestroyWindow(window_);
  }

  // One frame: every draw of the list, oldest first, as a quad facing the camera.
  bool DrawFrame(const kelHostDraw* draws, int count) {
    device_->SetRenderTarget(0, target_);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
    if (FAILED(device_->BeginScene())) return Fail("BeginScene failed");
    for (int i = 0; i < count; ++i) {
      const kelHostDraw& d = draws[i];
      const char* const name = kelHost_ShaderName(d.shader);
      if (name == nullptr || _stricmp(name, kTextureName) != 0) continue;  // no texture for it
      Vertex quad[6];
      MakeQuad(d, quad);
      device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex));
    }
    device_->EndScene();
    ++frames_;
    return true;
  }

  // The last frame drawn, read back and written as an RGB PNG.
  bool Save(const char* path) {
    if (FAILED(device_->GetRenderTargetData(target_, readback_))) return Fail("GetRenderTargetData failed");
    D3DLOCKED_RECT locked;
    if (FAILED(readback_->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return Fail("LockRect failed");
    const int w = settings_->width, h = settings_->height;
    uint8_t* const rgb = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(w) * h * 3));
    if (rgb != nullptr) {
      for (int y = 0; y < h; ++y) {
        const uint8_t* const row = static_cast<const uint8_t*>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch;
        for (int x = 0; x < w; ++x) {  // A8R8G8B8 is B, G, R, A in memory
          uint8_t* const out = rgb + (static_cast<std::size_t>(y) * w + x) * 3;
          out[0] = row[x * 4 + 2];
          out[1] = row[x * 4 + 1];
          out[2] = row[x * 4 + 0];
        }
      }
    }
    readback_->UnlockRect();
    const bool ok = rgb != nullptr && WritePng(path, rgb, w, h, 3);
    std::free(rgb);
    return ok;
  }

  int Frames() const { return frames_; }

 private:
  bool Fail(const char* what) {
    std::printf("d3d9host: Direct3D 9: %s\n", what);
    return false;
  }

  bool MakeTexture() {
    static Rgba pixels[kTextureSide * kTextureSide];
    ::MakeTexture(pixels);
    if (FAILED(device_->CreateTexture(kTextureSide, kTextureSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_,
                                      nullptr)))
      return Fail("CreateTexture failed");
    D3DLOCKED_RECT locked;
    if (FAILED(texture_->LockRect(0, &locked, nullptr, 0))) return Fail("texture LockRect failed");
    for (int y = 0; y < kTextureSide; ++y) {
      uint8_t* const row = static_cast<uint8_t*>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch;
      for (int x = 0; x < kTextureSide; ++x) {
        const Rgba& p = pixels[y * kTextureSide + x];
        row[x * 4 + 0] = p.b;
        row[x * 4 + 1] = p.g;
        row[x * 4 + 2] = p.r;
        row[x * 4 + 3] = p.a;
      }
    }
    texture_->UnlockRect(0);
    return true;
  }

  // Fixed function: the texture times the sprite's colour, alpha-blended over the
  // picture in the order drawn; no depth test, no culling, no lighting.
  bool SetStates() {
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->SetTexture(0, texture_);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device_->SetFVF(kVertexFormat);
    SetCamera();
    return true;
  }

  // Orthographic: the view turns the world onto the camera's axes about the centre;
  // the projection scales to the picture, shifted by half a pixel, as Direct3D 9
  // samples a pixel at its corner where a software renderer takes its middle.
  void SetCamera() {
    const kelD3DX::D3DXVECTOR3 r = view_.right, u = view_.up, c = settings_->centre;
    const kelD3DX::D3DXVECTOR3 f{r.y * u.z - r.z * u.y, r.z * u.x - r.x * u.z, r.x * u.y - r.y * u.x};
    const float w = static_cast<float>(settings_->width), h = static_cast<float>(settings_->height);
    const float sx = 2.0f * settings_->scale / w, sy = 2.0f * settings_->scale / h, depth = 1.0f / 2.0e6f;
    const float viewRows[4][4] = {{r.x, u.x, f.x, 0}, {r.y, u.y, f.y, 0}, {r.z, u.z, f.z, 0},
                                  {-Dot(c, r), -Dot(c, u), -Dot(c, f), 1}};
    const float projectionRows[4][4] = {{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, depth, 0}, {-1.0f / w, 1.0f / h, 0.5f, 1}};
    D3DMATRIX view, projection;
    std::memcpy(view.m, viewRows, sizeof viewRows);
    std::memcpy(projection.m, projectionRows, sizeof projectionRows);
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
  }

  // The square of side |size| about the sprite, turned by its angle: counter-clockwise
  // on the picture for a positive angle; texture (0, 0) at the top left when unturned.
  void MakeQuad(const kelHostDraw& d, Vertex (&quad)[6]) const {
    const float size = d.size < 0 ? -d.size : d.size;
    const float cs = static_cast<float>(std::cos(static_cast<double>(d.angle)));
    const float sn = static_cast<float>(std::sin(static_cast<double>(d.angle)));
    const kelD3DX::D3DXVECTOR3 r = view_.right, u = view_.up;
    auto corner = [&](float a, float b) {
      const float along = size * (cs * a + sn * b), upward = size * (sn * a - cs * b);
      return Vertex{d.pos.x + r.x * along + u.x * upward, d.pos.y + r.y * along + u.y * upward,
                    d.pos.z + r.z * along + u.z * upward, d.color, a + 0.5f, b + 0.5f};
    };
    const Vertex tl = corner(-0.5f, -0.5f), tr = corner(0.5f, -0.5f), bl = corner(-0.5f, 0.5f),
                 br = corner(0.5f, 0.5f);
    quad[0] = tl;
    quad[1] = tr;
    quad[2] = bl;
    quad[3] = bl;
    quad[4] = tr;
    quad[5] = br;
  }

  const Settings* settings_ = nullptr;
  View view_{};
  HWND window_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  IDirect3DSurface9* target_ = nullptr;
  IDirect3DSurface9* readback_ = nullptr;
  IDirect3DTexture9* texture_ = nullptr;
  int frames_ = 0;
};

// ---- The flight ----

// The flyer along +x at the settings' speed, frame by frame as the engine steps the
// world: the clock, the flyer's move, the update pass, the render pass, the drawing.
bool Fly(kelFlyEffectClass* effect, const Settings& s, Renderer& renderer, int& lastDraws) {
  kelHost_WorldReset();
  kelHost_SeedRandom(s.seed);
  kelVEntityRef* const flyer = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
  if (flyer == nullptr || effect->CreateFlyEffect(flyer) != 1) {
    std::printf("d3d9host: the class attached no trail\n");
    return false;
  }
  const uint64_t total = static_cast<uint64_t>(s.duration * 1000.0f + 0.5f);
  uint64_t ticks = 0;
  while (ticks < total) {
    const uint32_t step = static_cast<uint32_t>(total - ticks < s.step ? total - ticks : s.step);
    kelHost_StepFrame(step);
    ticks += step;
    kelHost_MoveFlyer(flyer, s.speed * (static_cast<float>(ticks) / 1000.0f), 0.0f, 0.0f);
    kelHost_WorldUpdate();
    kelHost_DrawListClear();
    kelHost_WorldRender();
    const kelHostDraw* const draws = kelHost_DrawList(&lastDraws);
    if (!renderer.DrawFrame(draws, lastDraws)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!ParseSettings(argc, argv, settings)) {
    std::printf("usage: d3d9host PARAMFILE OUT.png [--plugin DLL] [--size WxH] [--view VIEW] [--scale S] "
                "[--centre X Y Z] [--speed U] [--duration S] [--step T] [--seed N]\n"
                "       d3d9host --write-texture FILE.png\n");
    return 2;
  }
  if (settings.textureOutput != nullptr) {
    static Rgba pixels[kTextureSide * kTextureSide];
    MakeTexture(pixels);
    return WritePng(settings.textureOutput, &pixels[0].r, kTextureSide, kTextureSide, 4) ? 0 : 1;
  }
  const View* view = nullptr;
  for (const View& v : kViews)
    if (std::strcmp(v.name, settings.view) == 0) view = &v;
  if (view == nullptr) {
    std::printf("d3d9host: --view is top, side, front or iso, not '%s'\n", settings.view);
    return 2;
  }

  // The engine's side: the library, its factory, the class named and set up.
  HMODULE const library = LoadLibraryA(settings.plugin);
  if (library == nullptr) {
    std::printf("d3d9host: cannot load %s (error %lu)\n", settings.plugin, GetLastError());
    return 1;
  }
  const auto factory = reinterpret_cast<kelCreateObjClassProc>(GetProcAddress(library, "CreateObjClass"));
  kelObjClass* const objClass = factory != nullptr ? factory() : nullptr;
  kelFlyEffectClass* const effect = dynamic_cast<kelFlyEffectClass*>(objClass);
  int status = 1;
  if (effect == nullptr) {
    std::printf("d3d9host: %s made no fly-effect class\n", settings.plugin);
  } else {
    kelHost_RegisterShader(kTextureName);
    effect->Setup("Trailflyeffect", settings.paramFile, "fly_spritetrail", nullptr);
    effect->Create();
    Renderer renderer;
    int draws = 0;
    if (ApplyParamFile(effect, settings.paramFile) && renderer.Open(settings, *view) &&
        Fly(effect, settings, renderer, draws) && renderer.Save(settings.output)) {
      // The module's console lines start with their line break and end without one.
      std::printf("\nd3d9host: %d frames drawn with Direct3D 9, %d sprites in the last, written to %s\n",
                  renderer.Frames(), draws, settings.output);
      status = 0;
    }
    kelHost_WorldReset();  // the world first: its trails give their class back
  }
  delete objClass;
  FreeLibrary(library);
  if (kelHost_LiveBlocks() != 0) {
    std::printf("d3d9host: %d tracked blocks left\n", kelHost_LiveBlocks());
    status = 1;
  }
  return status;
}
