// trail.h - one sprite trail.
//
// kelSTrail follows a flying entity (its owner), is driven through a world entity
// of its own and keeps its sprites in a fixed ring that overwrites its oldest
// sprite when full. trail.cpp has its life, the entity callback and the per-tick
// aging, drifting and box; emission.h and emission.cpp the births behind the owner;
// render.cpp the drawing.
//
// Installed with the package: the trail's fields, its one added virtual operation
// (TrailClass, after those of kelObj) and kelSTrailPoint are part of the binary
// interface; a trail is what a trail entity's user word points to.
#pragma once

#include "trail_class.h"

// The engine's packing, whatever the includer's (/Zp, -fpack-struct, #pragma pack), as
// the Windows SDK's headers pin theirs: natural alignment, a pointer's size at most.
// (Clang in Visual C++ mode lets /Zp1 win over a pack of 8 with 4-byte pointers.)
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(push, 4)
#else
#pragma pack(push, 8)
#endif

// One sprite: 40 bytes.
struct kelSTrailPoint {
  kelD3DX::D3DXVECTOR3 pos;
  kelD3DX::D3DXVECTOR3 vel;  // drift in world units per tick, while noise is on
  int32_t life;     // remaining ticks; expired once below 0
  float size;
  float angle;  // radians
  float phase;  // shader-frame offset
};

enum : int32_t {
  TRAIL_WAITING = 0,
  TRAIL_RUNNING = 1,
  TRAIL_DYING = 2,
};

class KEL_EXPORT kelSTrail : public kelObj {
 public:
  explicit kelSTrail(kelObjClass* objClass);
  kelSTrail(const kelSTrail&) = delete;
  kelSTrail& operator=(const kelSTrail&) = delete;
  ~kelSTrail() override;
#if KEL_POOLED_TRAILS
  // The pooled build carves a trail and its ring from the trail pool's slabs
  // (trail_pool.h); every other build takes them from the tracked allocation.
  static void* operator new(std::size_t bytes, const char* file, int line) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, const char* file, int line) noexcept;
#endif

  void UpdateTrail();                    // age the sprites and drop the expired ones
  void ProcessBlurring();                // drift the sprites while noise is on
  void UpdateSize();                     // the entity's bounding box, when a birth or expiry made it dirty
  void ForcePos(kelD3DX::D3DXVECTOR3& position);  // emission at the owner's position
  void Render();

  kelVEntityRef* entity;  // own world entity
  kelVEntityRef* owner;   // the followed entity
  uint32_t ownerSerial;
  kelSTrailPoint* points;  // the ring, capacity records
  kelD3DX::D3DXVECTOR3 lastPos;     // the emission anchor
  int32_t numPoints;
  int32_t firstPoint;
  int32_t state;
  int32_t emitTimer;
  int32_t boundsDirty;
  int32_t capacity;

 protected:
  friend int KEL_CDECL TrailEntityProc(kelVEntityRef* entity, uint32_t arg, int code);
  virtual kelSTrailClass* TrailClass();
};
#pragma pack(pop)

// The offsets the engine reads, and the sizes of every class and record of the
// contract, held to the layout table (see kelVModule.h).
KEL_LAYOUT_CHECKS_BEGIN
#define KEL_TRAIL_AT(field, at) KEL_LAYOUT_ASSERT_AT(kelSTrail, field, at)
#define KEL_TRAIL_POINT_AT(field, at) KEL_LAYOUT_ASSERT_AT(kelSTrailPoint, field, at)
KEL_LAYOUT_TRAIL(KEL_TRAIL_AT)
KEL_LAYOUT_TRAIL_POINT(KEL_TRAIL_POINT_AT)
KEL_LAYOUT_SIZES(KEL_LAYOUT_ASSERT_SIZE)
#undef KEL_TRAIL_AT
#undef KEL_TRAIL_POINT_AT
KEL_LAYOUT_CHECKS_END
