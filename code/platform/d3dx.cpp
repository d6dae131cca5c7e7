// d3dx.cpp - rotation about an axis and the transformation of a direction.
//
// Row vectors, v' = v * M. The rotation matrix is the transpose of the column-vector
// Rodrigues matrix, so rotations follow the right-hand rule about the axis.
#include "d3dx.h"

#include <cmath>

#include "trig.h"

namespace kelD3DX {

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
  if (out == nullptr) return out;
  // The axis is normalised in double so that very short and very long axes keep
  // their direction; an axis without a usable length leaves the identity.
  double x = axis ? axis->x : 0.0, y = axis ? axis->y : 0.0, z = axis ? axis->z : 0.0;
  const double length = std::sqrt(x * x + y * y + z * z);
  const bool usable = length > 0.0 && std::isfinite(length);
  x = usable ? x / length : 0.0;
  y = usable ? y / length : 0.0;
  z = usable ? z / length : 0.0;

  // Our own sine, so that every platform turns by the same matrix.
  const double c = usable ? kelTrig_Cos(static_cast<double>(angle)) : 1.0;
  const double s = usable ? kelTrig_Sin(static_cast<double>(angle)) : 0.0;
  const double t = 1.0 - c;

  float(&m)[4][4] = out->m;
  m[0][0] = static_cast<float>(t * x * x + c);
  m[0][1] = static_cast<float>(t * x * y + s * z);
  m[0][2] = static_cast<float>(t * x * z - s * y);
  m[1][0] = static_cast<float>(t * x * y - s * z);
  m[1][1] = static_cast<float>(t * y * y + c);
  m[1][2] = static_cast<float>(t * y * z + s * x);
  m[2][0] = static_cast<float>(t * x * z + s * y);
  m[2][1] = static_cast<float>(t * y * z - s * x);
  m[2][2] = static_cast<float>(t * z * z + c);
  m[0][3] = m[1][3] = m[2][3] = 0.0f;
  m[3][0] = m[3][1] = m[3][2] = 0.0f;
  m[3][3] = 1.0f;
  return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  if (out == nullptr || v == nullptr || m == nullptr) return out;
  const D3DXVECTOR3 in = *v;  // out may be v
  const float(&a)[4][4] = m->m;
  *out = {in.x * a[0][0] + in.y * a[1][0] + in.z * a[2][0],  //
          in.x * a[0][1] + in.y * a[1][1] + in.z * a[2][1],  //
          in.x * a[0][2] + in.y * a[1][2] + in.z * a[2][2]};
  return out;
}

}  // namespace kelD3DX
