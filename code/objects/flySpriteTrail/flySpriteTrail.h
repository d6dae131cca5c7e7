// flySpriteTrail.h - the sprite trail effect.
//
// kelSTrailClass is the effect's object class: its 21 parameters, its shader or
// numbered shader sequence, and the ring capacity for new trails. kelSTrail is one
// trail: it follows a flying entity (its owner), is driven through a world entity of
// its own, and keeps its sprites in a fixed ring that overwrites its oldest sprite
// when full. The engine reaches it all through CreateObjClass.
#pragma once

#include "kelVObjClass.h"

class kelSTrail;

// Limits that keep a parameter typo from asking for unbounded memory.
constexpr int32_t KEL_TRAIL_MAX_POINTS = 65536;      // largest ring a trail gets
constexpr int32_t KEL_TRAIL_MAX_SHADER_FRAMES = 1024;  // most shaders one sequence loads
// Once the emission countdown has run out only its sign matters; it never runs below this.
constexpr int32_t KEL_TRAIL_EMIT_TIMER_FLOOR = -(1 << 30);

class KEL_EXPORT kelSTrailClass : public kelFlyEffectClass {
 public:
  kelSTrailClass();
  kelSTrailClass(const kelSTrailClass&) = delete;
  kelSTrailClass& operator=(const kelSTrailClass&) = delete;
  ~kelSTrailClass() override;

  void AddRef() override;   // the first reference loads the shaders
  void Release() override;  // the last one unloads them
  long Create() override;
  int Identify(const char* typeName) override;  // "Trailflyeffect" or "flyeffect", any case
  void ParamChanged(kelParam* param) override;
  int CreateFlyEffect(kelVEntityRef* owner) override;

  // The parameters, in memory order (registration order differs for random_offset).
  char shader[KEL_NAME_SIZE];
  float min_range;
  int32_t sprite_duration;
  int32_t birth_delay;
  float size;
  int32_t size_var;
  kelColor color;
  int32_t fadealpha;
  float ang_speed;
  float grow;
  int32_t prestep_time;
  float random_offset;
  float distance;
  int32_t show_time;
  int32_t hide_time;
  int32_t noise;
  float ns_period;
  float ns_amplitude;
  float ns_angspeed;
  float phase_offset;
  int32_t animated_shader;

  // One handle itself when numShaders is 1; else an array of numShaders handles, or null.
  void* shaders;
  int32_t maxPoints;  // ring capacity for trails created from now on
  int32_t numShaders;

 protected:
  friend class kelSTrail;
  void CreateShaders();
  void DestroyShaders();
  void* GetShader(float phase);  // null while no shader is loaded
  int GetMaxPoints();            // 1 to KEL_TRAIL_MAX_POINTS
};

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
  friend int TrailEntityProc(kelVEntityRef* entity, uint32_t arg, int code);
  virtual kelSTrailClass* TrailClass();
};

// The frame of a sequence of count handles (2 or more) that a phase picks: even
// shares of [0, 1), held to the first and the last frame; a phase that is not a
// number holds the first. Render calls it with the sequence held for the whole draw.
inline void* kelPickShaderFrame(void* const* slots, int32_t count, float phase) {
  const int32_t last = count - 1;
  const float frame = static_cast<float>(count) * phase;
  if (!(frame >= 1.0f)) return slots[0];
  if (frame >= static_cast<float>(last)) return slots[last];
  return slots[static_cast<int32_t>(frame)];
}

inline void* kelSTrailClass::GetShader(float phase) {
  if (numShaders == 1) return shaders;
  void** const slots = static_cast<void**>(shaders);
  if (numShaders < 1 || slots == nullptr) return nullptr;
  return kelPickShaderFrame(slots, numShaders, phase);
}

// The callback of a trail's own entity.
int TrailEntityProc(kelVEntityRef* entity, uint32_t arg, int code);

// centre + a vector of |length| perpendicular to axis, turned by angle about it
// (angle 0: along (0,1,0) x axis). out may be centre.
void OffsetAroundAxis(const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, float length, float angle,
                      D3DXVECTOR3& out);
// centre displaced by a three-harmonic wave of period seconds, turning about axis at
// angSpeed turns per second. out may be centre.
void NoiseOffset(const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, float time, float period, float amplitude,
                 float angSpeed, float bias, D3DXVECTOR3& out);

// The plug-in's entry: one new trail class, or null when memory runs out.
extern "C" KEL_EXPORT kelObjClass* CreateObjClass(void);
