// trail.cpp - one sprite trail: its construction, the callback of its own world
// entity that drives it, and the tick that callback runs: aging the sprites and
// dropping the expired ones, drifting them while noise is on, the states from
// waiting through running to dying, and the entity's bounding box. The births
// are in emission.h, the drawing in render.cpp.
#include "trail.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "emission.h"
#include "kelHelpers.h"
#include "trail_internal.h"

using trailDetail::Emit;
using trailDetail::ForEachLive;
using trailDetail::RingAdvance;

namespace {

constexpr float kFarAway = 1e38f;  // start of an empty bounding box

}  // namespace

// ---------------------------------------------------------------------------------
// One trail: life
// ---------------------------------------------------------------------------------

// The ring first, then the entity: a trail without a ring asks the world for nothing.
kelSTrail::kelSTrail(kelObjClass* trailClass)
    : kelObj(trailClass),  // takes the class reference; the first one loads the shaders
      entity(nullptr),
      owner(nullptr),
      ownerSerial(0),
      points(nullptr),
      lastPos{0.0f, 0.0f, 0.0f},
      numPoints(0),
      firstPoint(0),
      state(TRAIL_WAITING),
      emitTimer(TrailClass()->prestep_time),
      boundsDirty(0),
      capacity(std::max(TrailClass()->maxPoints, 1)) {
  points = KEL_ALLOC_ARRAY(kelSTrailPoint, static_cast<std::size_t>(capacity));
  if (points == nullptr) return;
  entity = kelVWorld_CreateEntity(0, 0, 64);
  if (entity == nullptr) return;
  entity->flags = ENTITY_FLAGS_EFFECT;
  entity->pos = {0.0f, 0.0f, 0.0f};
  entity->extent = {0.0f, 0.0f, 0.0f};
  entity->proc = TrailEntityProc;
  entity->user = this;
}

// The entity is not destroyed here: this runs from the entity's own ENTITY_DESTROY.
kelSTrail::~kelSTrail() {
  if (points != nullptr) {
    TrackedFree(points);
    points = nullptr;
  }
}  // ~kelObj gives the class reference back; the last one unloads the shaders

kelSTrailClass* kelSTrail::TrailClass() { return static_cast<kelSTrailClass*>(objClass); }

namespace {

// The work of UpdateTrail, ProcessBlurring and UpdateSize, below. The tick calls these
// rather than the exported members, which the compiler may not inline.
void AgeSprites(kelSTrail& trail);
void DriftSprites(kelSTrail& trail, const kelSTrailClass& c);
void FitBox(kelSTrail& trail);

bool OwnerGone(const kelSTrail& trail) {
  return trail.owner->serial != trail.ownerSerial || (trail.owner->status & ENTITY_STATUS_GONE) != 0;
}

// One tick: age and drift; a dying trail keeps its box and removes itself once empty;
// otherwise, unless the owner has just gone, emit behind the owner.
void UpdateTick(kelSTrail& trail, const kelSTrailClass& c, kelVEntityRef* entity) {
  AgeSprites(trail);
  DriftSprites(trail, c);
  if (trail.state == TRAIL_DYING) {
    FitBox(trail);
    // Destroying the entity deletes the trail, now or later: nothing touches it after.
    if (trail.numPoints == 0) kelVWorld_DestroyEntity(entity);
    return;
  }
  if (OwnerGone(trail)) {
    trail.state = TRAIL_DYING;  // from now on the owner's record is never read again
    return;
  }
  Emit(trail, c, trail.owner->pos);
  FitBox(trail);
}

}  // namespace

int TrailEntityProc(kelVEntityRef* entity, uint32_t, int code) {
  if (entity == nullptr) return 0;
  kelSTrail* const trail = static_cast<kelSTrail*>(entity->user);
  if (trail == nullptr) return 0;
  switch (code) {
    case ENTITY_UPDATE:
      UpdateTick(*trail, *trail->TrailClass(), entity);  // the class is read once per tick
      break;
    case ENTITY_RENDER:
      trail->Render();
      break;
    case ENTITY_DESTROY:
      delete trail;
      entity->user = nullptr;  // a second destroy finds no trail to delete
      break;
    default:
      break;
  }
  return 0;
}

// ---------------------------------------------------------------------------------
// One trail: aging, drifting and the bounding box
// ---------------------------------------------------------------------------------

namespace {

// ForEachLive four sprites a round, for the box: fewer loop tests per sprite, and
// room for the running minimum and maximum to change registers instead of being
// copied back after every sprite.
template <typename Visit>
inline void ForEachLiveUnrolled(kelSTrailPoint* points, int32_t first, int32_t count, int32_t capacity,
                                Visit&& visit) {
  const int32_t head = std::min(count, capacity - first);
#pragma GCC unroll 4
  for (int32_t k = first; k < first + head; ++k) visit(points[k]);
#pragma GCC unroll 4
  for (int32_t k = 0; k < count - head; ++k) visit(points[k]);
}

// Tick counts saturate instead of wrapping.
inline int32_t TicksMinus(int32_t ticks, int32_t step) {
  int32_t left;
  if (__builtin_sub_overflow(ticks, step, &left)) [[unlikely]]
    return step > 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  return left;
}

}  // namespace

void kelSTrail::UpdateTrail() { AgeSprites(*this); }
void kelSTrail::ProcessBlurring() { DriftSprites(*this, *TrailClass()); }
void kelSTrail::UpdateSize() { FitBox(*this); }

namespace {

// A sprite lives while its life is 0 or more. The e expired ones are the e oldest,
// since every sprite is born with the same life and aged by the same steps.
void AgeSprites(kelSTrail& trail) {
  const int32_t step = static_cast<int32_t>(kelTimer_GetDeltaTicks(0));
  int32_t expired = 0;
  ForEachLive(trail.points, trail.firstPoint, trail.numPoints, trail.capacity, [&](kelSTrailPoint& p, int32_t) {
    p.life = TicksMinus(p.life, step);
    expired += p.life < 0;
  });
  if (expired == 0) return;
  trail.firstPoint = RingAdvance(trail.firstPoint, expired, trail.capacity);
  trail.numPoints -= expired;
  trail.boundsDirty = 1;
}

// Drifting does not dirty the box: it follows drifting sprites at the next birth or expiry.
void DriftSprites(kelSTrail& trail, const kelSTrailClass& c) {
  if (c.noise == 0) return;
  const float step = static_cast<float>(kelTimer_GetDeltaTicks(0));
  ForEachLive(trail.points, trail.firstPoint, trail.numPoints, trail.capacity, [step](kelSTrailPoint& p, int32_t) {
    p.pos.x += p.vel.x * step;
    p.pos.y += p.vel.y * step;
    p.pos.z += p.vel.z * step;
  });
}

// The box of the sprites' positions (sizes do not widen it); with no sprite, the
// empty box: centre (0, 0, 0), extent (-1e38, -1e38, -1e38).
void FitBox(kelSTrail& trail) {
  if (trail.boundsDirty == 0) return;
  trail.boundsDirty = 0;
#if defined(__SSE2__)
  // Four lanes at a time: x, y, z and a lane of the drift that is never looked at.
  // min(p, low) keeps low unless p is below it, as the scalar form does.
  __m128 low4 = _mm_set1_ps(kFarAway);
  __m128 high4 = _mm_set1_ps(-kFarAway);
  ForEachLiveUnrolled(trail.points, trail.firstPoint, trail.numPoints, trail.capacity, [&](const kelSTrailPoint& p) {
    const __m128 at = _mm_loadu_ps(&p.pos.x);
    low4 = _mm_min_ps(at, low4);
    high4 = _mm_max_ps(at, high4);
  });
  alignas(16) float lowLanes[4], highLanes[4];
  _mm_store_ps(lowLanes, low4);
  _mm_store_ps(highLanes, high4);
  const D3DXVECTOR3 low{lowLanes[0], lowLanes[1], lowLanes[2]};
  const D3DXVECTOR3 high{highLanes[0], highLanes[1], highLanes[2]};
#else
  D3DXVECTOR3 low{kFarAway, kFarAway, kFarAway};
  D3DXVECTOR3 high{-kFarAway, -kFarAway, -kFarAway};
  ForEachLive(trail.points, trail.firstPoint, trail.numPoints, trail.capacity, [&](const kelSTrailPoint& p, int32_t) {
    low.x = std::min(low.x, p.pos.x);
    low.y = std::min(low.y, p.pos.y);
    low.z = std::min(low.z, p.pos.z);
    high.x = std::max(high.x, p.pos.x);
    high.y = std::max(high.y, p.pos.y);
    high.z = std::max(high.z, p.pos.z);
  });
#endif
  trail.entity->pos = (low + high) * 0.5f;
  trail.entity->extent = high - trail.entity->pos;
}

}  // namespace
