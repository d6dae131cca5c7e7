// frame_timing.cpp - the plug-in's frame timed as the engine loads it: the built
// library (fly_spritetrail.dll under Wine, or the Linux -m32 build of the same
// sources) loaded by name, its class set up with the defaults, TRAILS trails
// following owners that fly in circles, warmed up, then FRAMES frames of update and
// render timed one by one with the draw list recording.
//
//   frame_timing TRAILS FRAMES [PLUGIN]
//
// Prints "frame_ns MEDIAN sprites N": the median of the frames' times in
// nanoseconds and the sprites drawn in the last frame. The Windows build has no
// C++ library beyond the headers, so the clock is the platform's own and the
// circle is turned by a recurrence rather than by sines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kelHost.h"
#include "kelVObjClass.h"
#include "plugin_loader.h"

#if defined(_WIN32)
extern "C" {
__declspec(dllimport) int __stdcall QueryPerformanceCounter(int64_t* count);
__declspec(dllimport) int __stdcall QueryPerformanceFrequency(int64_t* frequency);
}
namespace {
double NowNs() {
  static int64_t frequency = 0;
  if (frequency == 0) QueryPerformanceFrequency(&frequency);
  int64_t count = 0;
  QueryPerformanceCounter(&count);
  return static_cast<double>(count) * 1e9 / static_cast<double>(frequency);
}
}  // namespace
#else
#include <time.h>
namespace {
double NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}
}  // namespace
#endif

namespace {

constexpr int kPathSteps = 40;
constexpr int kWarmupFrames = 24;
constexpr uint32_t kFrameTicks = 100;

// 40 points of a circle of radius 100, turned by the exact rotation of 2 pi / 40.
struct Path {
  D3DXVECTOR3 point[kPathSteps];
  Path() {
    const double c = 0.98768834059513772, s = 0.15643446504023087;
    double x = 100.0, z = 0.0;
    for (int i = 0; i < kPathSteps; ++i) {
      point[i] = {static_cast<float>(x), 0.25f * static_cast<float>(i), static_cast<float>(z)};
      const double nx = x * c - z * s;
      z = x * s + z * c;
      x = nx;
    }
  }
};

D3DXVECTOR3 Centre(int owner) {
  return {300.0f * static_cast<float>(owner % 100), 0.0f, 300.0f * static_cast<float>(owner / 100)};
}

void Discard(const char*, void*) {}

// Digits only, 1 to 1,000,000.
bool ReadCount(const char* text, long& value) {
  value = 0;
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9' || value > 1000000) return false;
    value = value * 10 + (*text - '0');
  }
  return value > 0 && value <= 1000000;
}

void Sort(double* v, long n) {
  std::qsort(v, static_cast<std::size_t>(n), sizeof(double), [](const void* a, const void* b) {
    const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  });
}

}  // namespace

int main(int argc, char** argv) {
  long trails = 0, frames = 0;
  if (argc < 3 || argc > 4 || !ReadCount(argv[1], trails) || !ReadCount(argv[2], frames)) {
    std::fprintf(stderr, "usage: frame_timing TRAILS FRAMES [PLUGIN]  (counts from 1 to 1000000)\n");
    return 2;
  }
  const char* plugin = argc == 4 ? argv[3] : kelDiff::DefaultPluginPath();
  char why[512] = "";
  const kelDiff::Factory factory = kelDiff::LoadPlugin(plugin, why, sizeof why);
  if (factory == nullptr) {
    std::fprintf(stderr, "frame_timing: %s: %s\n", plugin, why);
    return 1;
  }
  kelHost_ConsoleSetSink(Discard, nullptr);
  kelHost_WorldReset();
  kelHost_SeedRandom(12345);
  kelHost_DrawListRecord(1);
  kelObjClass* const cls = factory();
  if (cls == nullptr) {
    std::fprintf(stderr, "frame_timing: the plug-in made no class\n");
    return 1;
  }
  cls->Setup("trail", "", "", nullptr);
  cls->Create();

  static const Path path;
  // No C++ library on Windows: plain blocks.
  auto** const owners = static_cast<kelVEntityRef**>(std::malloc(sizeof(kelVEntityRef*) * trails));
  auto* const times = static_cast<double*>(std::malloc(sizeof(double) * frames));
  if (owners == nullptr || times == nullptr) return 1;
  for (long i = 0; i < trails; ++i) {
    const D3DXVECTOR3 p = Centre(static_cast<int>(i)) + path.point[i % kPathSteps];
    owners[i] = kelHost_CreateFlyer(p.x, p.y, p.z);
  }
  for (long i = 0; i < trails; ++i) static_cast<kelFlyEffectClass*>(cls)->CreateFlyEffect(owners[i]);

  int step = 0, drawn = 0;
  for (long f = 0; f < kWarmupFrames + frames; ++f) {
    kelHost_StepFrame(kFrameTicks);
    ++step;
    for (long i = 0; i < trails; ++i) {
      const D3DXVECTOR3 p = Centre(static_cast<int>(i)) + path.point[(i + step) % kPathSteps];
      kelHost_MoveFlyer(owners[i], p.x, p.y, p.z);
    }
    const double t0 = NowNs();
    kelHost_WorldUpdate();
    kelHost_WorldRender();
    const double t1 = NowNs();
    kelHost_DrawList(&drawn);
    kelHost_DrawListClear();
    if (f >= kWarmupFrames) times[f - kWarmupFrames] = t1 - t0;
  }
  Sort(times, frames);
  std::printf("frame_ns %.0f sprites %d\n", times[frames / 2], drawn);
  std::free(times);
  std::free(owners);
  kelHost_WorldReset();
  kelDiff::UnloadPlugin();
  return 0;
}
