// fuzz_flight_camera.cpp - the flight's path, the flyer's events and the camera under
// any values: every float raw from the input's bits (infinities, not-a-numbers,
// denormals, 1e38 included), any path kind, any step.
//
// Nothing may fault or reach undefined behaviour (the sanitizers watch the float to
// integer conversions). A flight within what the studio and the command line accept
// (finite times up to an hour, a speed up to 100,000) must also stay finite: every
// point of its path and every sample of it; a camera framed on finite bounds must
// have a finite, positive scale and project those bounds' corners to finite points.
#include <bit>
#include <cmath>
#include <vector>

#include "core/flight.h"
#include "fuzz_support.h"
#include "render/raster.h"

namespace {

float Float(fuzz::Bytes& in) { return std::bit_cast<float>(in.Word()); }

bool Tame(float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Bytes in(data, size);
  trailview::Flight f;
  f.path = static_cast<trailview::PathKind>(in.Byte() % 5);
  f.speed = Float(in);
  f.duration = Float(in);
  f.stopAt = Float(in);
  f.teleportAt = Float(in);
  f.removeAt = Float(in);
  f.step = in.Word();
  f.trails = static_cast<int>(in.Byte() % 17);
  f.runsOut = (in.Byte() & 1) != 0;
  const float times[] = {Float(in), Float(in), 0.0f, f.duration, f.stopAt, f.teleportAt};
  const bool tame = Tame(f.speed, 100000) && Tame(f.duration, 3600) && f.duration > 0 && Tame(f.stopAt, 3600) &&
                    Tame(f.teleportAt, 3600) && Tame(f.removeAt, 3600);

  for (float t : times) {
    const D3DXVECTOR3 p = f.PathAt(t);
    const trailview::FlyerState s = trailview::FlyerAt(f, t);
    if (tame && Tame(t, 3600)) {
      FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
      FUZZ_CHECK(std::isfinite(s.pos.x) && std::isfinite(s.pos.y) && std::isfinite(s.pos.z));
    }
  }
  // Samples a tenth of a second apart at the least, so one input stays cheap.
  const float run = Float(in), every = Float(in);
  if (std::isfinite(run) && std::isfinite(every) && every >= 0.1f && run >= 0 && run / every <= 2000) {
    for (const trailview::PathSample& s : trailview::SamplePath(f, run, every))
      if (tame && run <= 3600) FUZZ_CHECK(std::isfinite(s.pos.x) && std::isfinite(s.pos.y) && std::isfinite(s.pos.z));
  }

  trailview::Bounds bounds;
  const D3DXVECTOR3 a{Float(in), Float(in), Float(in)}, b{Float(in), Float(in), Float(in)};
  bounds.Add(a);
  bounds.Add(b);
  const auto view = static_cast<trailview::View>(in.Byte() % 4);
  const int width = static_cast<int>(in.Word() % 8192), height = static_cast<int>(in.Word() % 8192);
  const trailview::Camera camera = trailview::Camera::Frame(view, bounds, width, height);
  const trailview::Point2 pa = camera.Project(a), pb = camera.Project(b);
  camera.Zoomed(Float(in)).Project(a);
  camera.CentredOn(b).Project(a);
  const bool finiteBounds = Tame(a.x, 1e6f) && Tame(a.y, 1e6f) && Tame(a.z, 1e6f) && Tame(b.x, 1e6f) &&
                            Tame(b.y, 1e6f) && Tame(b.z, 1e6f);
  if (finiteBounds && width >= 16 && height >= 16) {
    FUZZ_CHECK(std::isfinite(camera.PixelsPerUnit()) && camera.PixelsPerUnit() > 0);
    FUZZ_CHECK(std::isfinite(pa.x) && std::isfinite(pa.y) && std::isfinite(pb.x) && std::isfinite(pb.y));
  }
  return 0;
}
