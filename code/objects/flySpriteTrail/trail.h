// trail.h - one sprite trail.
//
// kelSTrail follows a flying entity (its owner), is driven through a world entity
// of its own and keeps its sprites in a fixed ring that overwrites its oldest
// sprite when full. trail.cpp has its life, the entity callback and the per-tick
// aging, drifting and box; emission.h and emission.cpp the births behind the owner;
// render.cpp the drawing.
#pragma once

#include "trail_class.h"

// One sprite: 40 bytes.
struct kelSTrailPoint {
  D3DXVECTOR3 pos;
  D3DXVECTOR3 vel;  // drift in world units per tick, while noise is on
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

  void UpdateTrail();      // age the sprites and drop the expired ones
  void ProcessBlurring();  // drift the sprites while noise is on
  void UpdateSize();       // the entity's bounding box, when a birth or expiry made it dirty
  void ForcePos(D3DXVECTOR3& position);  // emission at the owner's position
  void Render();

  kelVEntityRef* entity;  // own world entity
  kelVEntityRef* owner;   // the followed entity
  uint32_t ownerSerial;
  kelSTrailPoint* points;  // the ring, capacity records
  D3DXVECTOR3 lastPos;     // the emission anchor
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

// The callback of a trail's own entity.
int KEL_CDECL TrailEntityProc(kelVEntityRef* entity, uint32_t arg, int code);

// centre + a vector of |length| perpendicular to axis, turned by angle about it
// (angle 0: along (0,1,0) x axis). out may be centre.
void OffsetAroundAxis(const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, float length, float angle,
                      D3DXVECTOR3& out);
// centre displaced by a three-harmonic wave of period seconds, turning about axis at
// angSpeed turns per second. out may be centre.
void NoiseOffset(const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, float time, float period, float amplitude,
                 float angSpeed, float bias, D3DXVECTOR3& out);
