// d3dx.h - the vector and matrix types and the two D3DX operations the module uses,
// as a small layer of our own.
//
// Conventions as on the home platform: row vectors, v' = v * M, and rotations by
// the right-hand rule (rotating (1,0,0) about +z by a small positive angle moves it
// toward +y).
//
// Everything here lives in the namespace kelD3DX, so an engine's own DirectX SDK
// header (d3dx9math.h, with D3DXVECTOR3 and D3DXMatrixRotationAxis of its own) can
// sit beside it in either order; the maths stays ours on every platform. The layout
// of kelD3DX::D3DXVECTOR3 is the SDK's: three floats, x, y, z. Code that has no SDK
// beside it (the module itself, the stand-in engine, the tools and tests) defines
// KEL_D3DX_GLOBAL_NAMES to use the names unqualified.
#pragma once

#if !defined(_WIN32)
// Linux: libkelplatform exports the operations.
#define KEL_D3DX_API __attribute__((visibility("default")))
#else
// Windows: they are the module's own code (no DirectX redistributable), exported by nothing.
#define KEL_D3DX_API
#endif

// Floats alone: the same layout at any packing of 4 or more, pinned at 4 whatever the includer's.
#pragma pack(push, 4)
namespace kelD3DX {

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
static_assert(sizeof(D3DXVECTOR3) == 12 && sizeof(D3DXMATRIX) == 64, "kelD3DX: not the engine's layout");

// The two operations are the module's own: on Windows no DLL exports them, so an
// engine's build does not see them (they would not link); on Linux libkelplatform does.
#if !defined(_WIN32) || defined(KEL_BUILDING_MODULE)
// Rotation about an axis of any length by an angle in radians. A zero axis gives
// a finite matrix (no NaN), so a zero vector stays zero through it.
KEL_D3DX_API D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle);
// out = (v, 0) * M: the direction transformed by the upper 3x3 part; out may be v.
KEL_D3DX_API D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
#endif

}  // namespace kelD3DX
#pragma pack(pop)

#if defined(KEL_D3DX_GLOBAL_NAMES)
using kelD3DX::D3DXMATRIX;
#if !defined(_WIN32) || defined(KEL_BUILDING_MODULE)
using kelD3DX::D3DXMatrixRotationAxis;
using kelD3DX::D3DXVec3TransformNormal;
#endif
using kelD3DX::D3DXVECTOR3;
#endif
