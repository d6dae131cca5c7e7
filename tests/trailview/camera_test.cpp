// The camera's orbit: every direction of the sphere about the framed box, the four fixed
// views among them, pitch held at the poles and nothing but finite pictures from it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/raster.h"

namespace trailview {
namespace {

Bounds Box() {
  Bounds b;
  b.Add({-40, 5, -10});
  b.Add({260, 60, 30});
  return b;
}

struct OrbitCase {
  const char* name;
  View view;
  float yaw, pitch;
};

TEST(CameraOrbitTest, TheFixedViewsAreOrbitsAtTheirAngles) {
  const OrbitCase cases[] = {
      {"side", View::Side, 0, 0},
      {"front", View::Front, 90, 0},
      {"top", View::Top, 0, 90},
      {"iso", View::Iso, 45, 35.264389f},
  };
  const D3DXVECTOR3 points[] = {{0, 0, 0}, {260, 60, 30}, {-40, 5, -10}, {100, -20, 50}};
  for (const OrbitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Camera fixed = Camera::Frame(c.view, Box(), 400, 300);
    const Camera orbit = Camera::Orbit(c.yaw, c.pitch, Box(), 400, 300);
    EXPECT_NEAR(orbit.PixelsPerUnit(), fixed.PixelsPerUnit(), 1e-4f * fixed.PixelsPerUnit());
    for (const D3DXVECTOR3& p : points) {
      EXPECT_NEAR(orbit.Project(p).x, fixed.Project(p).x, 0.01f);
      EXPECT_NEAR(orbit.Project(p).y, fixed.Project(p).y, 0.01f);
    }
  }
}

TEST(CameraOrbitTest, PitchStopsAtThePolesAndBadAnglesGiveAFinitePicture) {
  // Past straight down is straight down: the picture does not turn over.
  const Camera down = Camera::Orbit(30, 90, Box(), 400, 300), past = Camera::Orbit(30, 140, Box(), 400, 300);
  EXPECT_NEAR(past.Project({10, 20, 30}).x, down.Project({10, 20, 30}).x, 1e-3f);
  EXPECT_NEAR(past.Project({10, 20, 30}).y, down.Project({10, 20, 30}).y, 1e-3f);
  // A full turn of yaw is the same picture; yaw turns the picture about the vertical.
  const Camera a = Camera::Orbit(20, 10, Box(), 400, 300), b = Camera::Orbit(380, 10, Box(), 400, 300);
  EXPECT_NEAR(a.Project({260, 60, 30}).x, b.Project({260, 60, 30}).x, 0.01f);
  EXPECT_NEAR(a.Right().y, 0, 1e-6f);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (const Camera& c : {Camera::Orbit(nan, 10, Box(), 400, 300), Camera::Orbit(10, nan, Box(), 400, 300),
                          Camera::Orbit(inf, -inf, Box(), 400, 300)}) {
    const Point2 p = c.Project({100, 30, 0});
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(c.PixelsPerUnit()));
    EXPECT_GT(c.PixelsPerUnit(), 0);
  }
}

}  // namespace
}  // namespace trailview
