// emission.cpp - what the births ask for besides Emit (emission.h): ForcePos, its
// exported form, and the two offsets of a new sprite from the flight path, turned
// about it: the random offset, and the wave that sets the drift while noise is on.
#include <cmath>
#include <numbers>

#include "emission.h"
#include "trig.h"

namespace {

constexpr float kTwoPi = static_cast<float>(2.0 * std::numbers::pi);
// 1 / (1 + 1/2 + 1/4): the three-harmonic wave never leaves [-1, 1].
constexpr float kWaveNorm = static_cast<float>(4.0 / 7.0);

}  // namespace

void kelSTrail::ForcePos(D3DXVECTOR3& position) { trailDetail::Emit(*this, *TrailClass(), position); }

// The start vector (0, 1, 0) x axis is perpendicular to the axis; turning it about the
// axis keeps it so. A zero start (vertical or zero axis) stays zero. Only its direction
// counts, so a start too long to square is shortened before it is turned, where its
// components' products would overflow.
void OffsetAroundAxis(const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, float length, float angle,
                      D3DXVECTOR3& out) {
  D3DXVECTOR3 side{axis.z, 0.0f, -axis.x};
  FastVec3ShortenIfHuge(side);
  D3DXMATRIX turn;
  D3DXMatrixRotationAxis(&turn, &axis, angle);
  D3DXVec3TransformNormal(&side, &side, &turn);
  FastVec3Normalize(side);
  const D3DXVECTOR3 from = centre;  // out may be centre
  out = from + side * length;
}

// A zero period has no wave: the length is 0, so a noisy sprite gets no drift.
void NoiseOffset(const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, float time, float period, float amplitude,
                 float angSpeed, float bias, D3DXVECTOR3& out) {
  float length = 0.0f;
  if (period != 0.0f) {
    const float theta = time * kTwoPi / period;
    // The platform's own float sine: the same wave on every platform.
    const float wave = kelTrig_Sinf(theta) + kelTrig_Sinf(2.0f * theta) * 0.5f + kelTrig_Sinf(4.0f * theta) * 0.25f;
    length = amplitude * (bias + (1.0f - bias) * kWaveNorm * wave);
  }
  const float angle = time * kTwoPi * angSpeed;
  OffsetAroundAxis(centre, axis, length, angle, out);
}
