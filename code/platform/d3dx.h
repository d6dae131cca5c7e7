// d3dx.h - the vector and matrix types and the two D3DX operations the module uses,
// as a small layer of our own.
//
// Conventions as on the home platform: row vectors, v' = v * M, and rotations by
// the right-hand rule (rotating (1,0,0) about +z by a small positive angle moves it
// toward +y).
#pragma once

#include "win32.h"

// The D3DX operations are the module's own code on Windows (no DirectX
// redistributable), and libkelplatform's on Linux.
#if defined(_WIN32)
#define KEL_D3DX_API
#else
#define KEL_D3DX_API KEL_PLATFORM_API
#endif

struct D3DXVECTOR3 {
  float x, y, z;

  friend constexpr D3DXVECTOR3 operator+(D3DXVECTOR3 a, D3DXVECTOR3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr D3DXVECTOR3 operator-(D3DXVECTOR3 a, D3DXVECTOR3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr D3DXVECTOR3 operator*(D3DXVECTOR3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
  friend constexpr bool operator==(D3DXVECTOR3 a, D3DXVECTOR3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

struct D3DXMATRIX {
  float m[4][4];
};

extern "C" {
// Rotation about an axis of any length by an angle in radians. A zero axis gives
// a finite matrix (no NaN), so a zero vector stays zero through it.
KEL_D3DX_API D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle);
// out = (v, 0) * M: the direction transformed by the upper 3x3 part; out may be v.
KEL_D3DX_API D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
}
