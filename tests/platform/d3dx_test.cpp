// Rotation about an axis and the transformation of directions, row-vector style.
#include "d3dx.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Argument order sets the sign: x cross y gives +z, and y cross x gives -z. Swapping a and b would
// turn Rodrigues' rotation the other way.
D3DXVECTOR3 Cross(D3DXVECTOR3 a, D3DXVECTOR3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(D3DXVECTOR3 a, D3DXVECTOR3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Rodrigues' rotation of v about the direction of axis by angle, right-hand rule.
D3DXVECTOR3 Rodrigues(D3DXVECTOR3 v, D3DXVECTOR3 axis, float angle) {
  // Divides by the axis length, so a zero axis has no answer here; the zero-axis test checks the
  // matrix without this helper.
  const D3DXVECTOR3 k = axis * (1.0f / std::sqrt(Dot(axis, axis)));
  // The sum turns the part of v across k and puts back the part along it. For v = (1,0,0) and k =
  // (0,0,1) the last term is 0 and the result is (cos, sin, 0).
  return v * std::cos(angle) + Cross(k, v) * std::sin(angle) + k * (Dot(k, v) * (1.0f - std::cos(angle)));
}

// Runs the two library calls under test as a pair; m starts unset, so the rotation call must fill
// the cells that the transform reads.
D3DXVECTOR3 Rotated(D3DXVECTOR3 v, D3DXVECTOR3 axis, float angle) {
  D3DXMATRIX m;
  D3DXMatrixRotationAxis(&m, &axis, angle);
  D3DXVECTOR3 out;
  D3DXVec3TransformNormal(&out, &v, &m);
  return out;
}

void ExpectNear(D3DXVECTOR3 actual, D3DXVECTOR3 expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(D3dxRotation, FollowsTheRightHandRule) {
  const D3DXVECTOR3 out = Rotated({1, 0, 0}, {0, 0, 1}, 0.1f);
  EXPECT_NEAR(out.x, std::cos(0.1f), 1e-6f);
  EXPECT_NEAR(out.y, std::sin(0.1f), 1e-6f);  // toward +y
  EXPECT_GT(out.y, 0.0f);
  EXPECT_EQ(out.z, 0.0f);
  // The angle is pi/2 rounded to a float, so its cosine is not exactly 0 and the comparison needs
  // a tolerance.
  ExpectNear(Rotated({0, 1, 0}, {1, 0, 0}, 1.5707963f), {0, 0, 1}, 1e-6f);  // y toward +z about +x
  ExpectNear(Rotated({0, 0, 1}, {0, 1, 0}, 1.5707963f), {1, 0, 0}, 1e-6f);  // z toward +x about +y
}

TEST(D3dxRotation, MatchesRodriguesForAxesOfAnyLength) {
  struct Case {
    D3DXVECTOR3 start, axis;
    float angle;
  };
  const Case cases[] = {
      // start perpendicular to the axis: start cos + (unit axis x start) sin
      {{2, 0, 0}, {0, 0, 5}, 0.5f},
      {{0, 0, 1}, {3, 3, 0}, -1.2f},
      {{3, 0, -1}, {1, 2, 3}, 2.0f},
      {{0, 4, 0}, {1e-3f, 0, 0}, 3.0f},
      {{0, 0, -7}, {0, 2e4f, 0}, 6.0f},
      // a general start keeps its part along the axis
      {{1, 2, 3}, {-1, 0.5f, 2}, 0.75f},
      {{-4, 1, 0.5f}, {0, 0, 0.01f}, -2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "axis " << c.axis.x << "," << c.axis.y << "," << c.axis.z);
    // Axis lengths run from 0.001 to 20000, so a matrix built without normalizing the axis would
    // miss by far more than 1e-4.
    ExpectNear(Rotated(c.start, c.axis, c.angle), Rodrigues(c.start, c.axis, c.angle), 1e-4f);
  }
}

TEST(D3dxRotation, PerpendicularStartFollowsTheCosSinForm) {
  // 3*2 + 0*4 + (-1)*6 = 0, which removes the along-the-axis term and leaves the two-term form
  // below.
  const D3DXVECTOR3 start{3, 0, -1}, axis{2, 4, 6};  // start . axis = 0
  const float angle = 0.8f;
  const D3DXVECTOR3 unit = axis * (1.0f / std::sqrt(Dot(axis, axis)));
  ExpectNear(Rotated(start, axis, angle), start * std::cos(angle) + Cross(unit, start) * std::sin(angle), 1e-5f);
}

TEST(D3dxRotation, AZeroAxisGivesAFiniteMatrixThatKeepsZeroAtZero) {
  for (float angle : {0.0f, 0.3f, -2.0f, 100.0f}) {
    D3DXMATRIX m;
    const D3DXVECTOR3 zero{0, 0, 0};
    D3DXMatrixRotationAxis(&m, &zero, angle);
    for (const auto& row : m.m)
      for (float value : row) EXPECT_TRUE(std::isfinite(value)) << "angle " << angle;
    EXPECT_EQ(Rotated({0, 0, 0}, zero, angle), (D3DXVECTOR3{0, 0, 0}));
    const D3DXVECTOR3 v = Rotated({1, -2, 3}, zero, angle);
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
  }
}

TEST(D3dxTransformNormal, UsesTheUpperThreeByThreeAsARowVectorTransform) {
  D3DXMATRIX m{};
  float value = 1;
  // Cells count 1 to 16 row by row. Adding the translation row (13, 14, 15) would turn the
  // expected (38, 44, 50) into (51, 58, 65).
  for (auto& row : m.m)
    for (float& cell : row) cell = value++;  // row 3 is a translation that directions ignore
  const D3DXVECTOR3 v{1, 2, 3};
  D3DXVECTOR3 out;
  EXPECT_EQ(D3DXVec3TransformNormal(&out, &v, &m), &out);
  // (1,2,3) * rows (1,2,3), (5,6,7), (9,10,11)
  EXPECT_EQ(out, (D3DXVECTOR3{1 + 10 + 27, 2 + 12 + 30, 3 + 14 + 33}));
}

TEST(D3dxTransformNormal, OutputMayBeTheInput) {
  D3DXMATRIX m;
  const D3DXVECTOR3 axis{1, 1, 1};
  D3DXMatrixRotationAxis(&m, &axis, 1.1f);
  D3DXVECTOR3 v{2, -1, 0.5f};
  D3DXVECTOR3 separate;
  D3DXVec3TransformNormal(&separate, &v, &m);
  // With v as both input and output, writing x before y and z are worked out would feed the new x
  // into them.
  D3DXVec3TransformNormal(&v, &v, &m);
  EXPECT_EQ(v, separate);
}

}  // namespace
