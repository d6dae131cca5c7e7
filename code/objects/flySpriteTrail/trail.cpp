// trail.cpp - one sprite trail: its construction, the callback of its own world
// entity that drives it, and the tick that callback runs: aging the sprites and
// dropping the expired ones, drifting them while noise is on, the states from
// waiting through running to dying, and the entity's bounding box. The births
// are in emission.h, the drawing in render.cpp.
#include "trail.h"

#include <algorithm>
#include <limits>

#include <emmintrin.h>

#include "emission.h"
#include "kelHelpers.h"
#include "trail_internal.h"
#if KEL_POOLED_TRAILS
#include "trail_pool.h"
#endif

using trailDetail::Emit;
using trailDetail::ForEachLive;
using trailDetail::FrameTicks;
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
#if KEL_POOLED_TRAILS
  points = kelTrailPool::TakeRing(this, capacity, __FILE__, __LINE__);
#else
  points = KEL_ALLOC_ARRAY(kelSTrailPoint, static_cast<std::size_t>(capacity));
#endif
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
#if KEL_POOLED_TRAILS
    kelTrailPool::GiveRing(this, points);
#else
    TrackedFree(points);
#endif
    points = nullptr;
  }
}  // ~kelObj gives the class reference back; the last one unloads the shaders

#if KEL_POOLED_TRAILS
void* kelSTrail::operator new(std::size_t bytes, const char* file, int line) noexcept {
  return kelTrailPool::TakeTrail(bytes, file, line);
}
void kelSTrail::operator delete(void* block) noexcept { kelTrailPool::GiveTrail(block); }
void kelSTrail::operator delete(void* block, const char*, int) noexcept { kelTrailPool::GiveTrail(block); }
#endif

kelSTrailClass* kelSTrail::TrailClass() { return static_cast<kelSTrailClass*>(objClass); }

namespace {

// The box of the sprites' positions (sizes do not widen it), taken in one sprite at
// a time, oldest first; with no sprite, the empty box: centre (0, 0, 0), extent
// (-1e38, -1e38, -1e38). min(p, low) keeps low unless p is below it, so the order
// of the sprites is part of the result (a -0 against a +0), and every walk that
// builds a box takes them in the same order.
class BoxFold {
 public:
  // Four lanes at a time: x, y, z and a lane of the drift that is never looked at.
  void Take(const kelSTrailPoint& p) {
    const __m128 at = _mm_loadu_ps(&p.pos.x);
    low_ = _mm_min_ps(at, low_);
    high_ = _mm_max_ps(at, high_);
  }
  void WriteTo(kelVEntityRef& entity) const {
    alignas(16) float lowLanes[4], highLanes[4];
    _mm_store_ps(lowLanes, low_);
    _mm_store_ps(highLanes, high_);
    Write(D3DXVECTOR3{lowLanes[0], lowLanes[1], lowLanes[2]}, D3DXVECTOR3{highLanes[0], highLanes[1], highLanes[2]},
          entity);
  }

 private:
  __m128 low_ = _mm_set1_ps(kFarAway);
  __m128 high_ = _mm_set1_ps(-kFarAway);
  static void Write(const D3DXVECTOR3& low, const D3DXVECTOR3& high, kelVEntityRef& entity) {
    entity.pos = (low + high) * 0.5f;
    entity.extent = high - entity.pos;
  }
};

// The work of UpdateTrail, ProcessBlurring and UpdateSize, below. The tick calls these
// rather than the exported members, which the compiler may not inline.
void AgeSprites(kelSTrail& trail);
bool AgeSpritesFoldingBox(kelSTrail& trail, BoxFold& box);
void DriftSprites(kelSTrail& trail, const kelSTrailClass& c);
void FitBox(kelSTrail& trail);

// The box after a tick's aging, drift and birth: from the fold of the aging walk
// when it made one, else by a walk of its own.
void RefitBox(kelSTrail& trail, bool folded, const BoxFold& box) {
  if (!folded) {
    FitBox(trail);
    return;
  }
  trail.boundsDirty = 0;
  box.WriteTo(*trail.entity);
}

bool OwnerGone(const kelSTrail& trail) {
  return trail.owner->serial != trail.ownerSerial || (trail.owner->status & ENTITY_STATUS_GONE) != 0;
}

// One tick: age and drift; a dying trail keeps its box and removes itself once empty;
// otherwise, unless the owner has just gone, emit behind the owner.
// Where an expiry makes the box dirty and nothing moves the sprites before it is
// refit, the aging walk folds the box as it goes, and a birth adds its sprite last.
void UpdateTick(kelSTrail& trail, const kelSTrailClass& c, kelVEntityRef* entity) {
  BoxFold box;
  bool folded = false;
  if (c.noise == 0)
    folded = AgeSpritesFoldingBox(trail, box);
  else
    AgeSprites(trail);
  DriftSprites(trail, c);
  if (trail.state == TRAIL_DYING) {
    RefitBox(trail, folded, box);
    // Destroying the entity deletes the trail, now or later: nothing touches it after.
    if (trail.numPoints == 0) kelVWorld_DestroyEntity(entity);
    return;
  }
  if (OwnerGone(trail)) {
    trail.state = TRAIL_DYING;  // from now on the owner's record is never read again
    return;
  }
  const int32_t before = trail.numPoints;
  Emit(trail, c, trail.owner->pos);
  // After an expiry the ring has room: a birth adds the newest sprite and overwrites none.
  if (folded && trail.numPoints > before)
    box.Take(trail.points[RingAdvance(trail.firstPoint, trail.numPoints - 1, trail.capacity)]);
  RefitBox(trail, folded, box);
}

}  // namespace

int KEL_CDECL TrailEntityProc(kelVEntityRef* entity, uint32_t, int code) {
  if (entity == nullptr) return 0;
  kelSTrail* const trail = static_cast<kelSTrail*>(entity->user);
  if (trail == nullptr) return 0;
  switch (code) {
    case ENTITY_UPDATE:
      // The ring and the owner's record arrive while the tick reads the class and the step.
      trailDetail::PrefetchRing(*trail);
      __builtin_prefetch(trail->owner);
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

// True when the e oldest sprites are the expired ones.
bool OldestExpired(const kelSTrail& trail, int32_t expired) {
  for (int32_t i = 0; i < expired; ++i)
    if (trail.points[RingAdvance(trail.firstPoint, i, trail.capacity)].life >= 0) return false;
  return true;
}

// The survivors close up toward the newest end, keeping their order, so the e
// expired ones leave from the oldest end however they lay among them.
void CloseUpSurvivors(kelSTrail& trail) {
  int32_t to = trail.numPoints;
  for (int32_t from = trail.numPoints - 1; from >= 0; --from) {
    const kelSTrailPoint& p = trail.points[RingAdvance(trail.firstPoint, from, trail.capacity)];
    if (p.life < 0) continue;
    if (--to != from) trail.points[RingAdvance(trail.firstPoint, to, trail.capacity)] = p;
  }
}

// A sprite lives while its life is 0 or more. The e expired ones are the e oldest,
// since every sprite is born with the same life and aged by the same steps, until a
// shorter sprite_duration is set while the trail runs: the sprites born after it can
// expire before older ones. Then the survivors close up, so that no expired sprite
// is drawn or keeps a slot, and no live one leaves early; a sprite that moves to a
// slot of the other parity spins the other way from then on.
void DropExpired(kelSTrail& trail, int32_t expired) {
  if (expired == 0) return;
  if (!OldestExpired(trail, expired)) [[unlikely]]
    CloseUpSurvivors(trail);
  trail.firstPoint = RingAdvance(trail.firstPoint, expired, trail.capacity);
  trail.numPoints -= expired;
  trail.boundsDirty = 1;
}

void AgeSpritesBy(kelSTrail& trail, int32_t step) {
  int32_t expired = 0;
  ForEachLive(trail.points, trail.firstPoint, trail.numPoints, trail.capacity, [&](kelSTrailPoint& p, int32_t) {
    p.life = TicksMinus(p.life, step);
    expired += p.life < 0;
  });
  DropExpired(trail, expired);
}

void AgeSprites(kelSTrail& trail) { AgeSpritesBy(trail, FrameTicks()); }

// AgeSprites, and when the oldest sprite expires (so the box is refit this tick) the
// box of the survivors folded in the same walk, in FitBox's order. True when box is
// the one FitBox would make of the sprites left: the expired must be the oldest, as
// they are unless sprite_duration fell while the trail ran; if a younger one expired,
// DropExpired closes the survivors up and FitBox walks again.
bool AgeSpritesFoldingBox(kelSTrail& trail, BoxFold& box) {
  const int32_t step = FrameTicks();
  kelSTrailPoint* const points = trail.points;
  const int32_t count = trail.numPoints, capacity = trail.capacity;
  if (count == 0 || TicksMinus(points[trail.firstPoint].life, step) >= 0) {
    AgeSpritesBy(trail, step);  // no expiry in order: the box is refit only after a birth
    return false;
  }
  // The expiring oldest, up to and with the first that lives on.
  int32_t expired = 0, aged = 0, k = trail.firstPoint;
  while (aged < count) {
    kelSTrailPoint& p = points[k];
    p.life = TicksMinus(p.life, step);
    ++aged;
    k = RingAdvance(k, 1, capacity);
    if (p.life >= 0) {
      box.Take(p);
      break;
    }
    ++expired;
  }
  // The rest, none of which should expire: the lives' sign bits, or-ed, say whether one did.
  int32_t signs = 0;
  ForEachLiveUnrolled(points, k, count - aged, capacity, [&](kelSTrailPoint& p) {
    p.life = TicksMinus(p.life, step);
    signs |= p.life;
    box.Take(p);
  });
  if (signs >= 0) {
    DropExpired(trail, expired);
    return true;
  }
  ForEachLive(points, k, count - aged, capacity, [&](const kelSTrailPoint& p, int32_t) { expired += p.life < 0; });
  DropExpired(trail, expired);
  return false;
}

// Drifting does not dirty the box: it follows drifting sprites at the next birth or expiry.
void DriftSprites(kelSTrail& trail, const kelSTrailClass& c) {
  if (c.noise == 0) return;
  const float step = static_cast<float>(FrameTicks());
  ForEachLive(trail.points, trail.firstPoint, trail.numPoints, trail.capacity, [step](kelSTrailPoint& p, int32_t) {
    p.pos.x += p.vel.x * step;
    p.pos.y += p.vel.y * step;
    p.pos.z += p.vel.z * step;
  });
}

void FitBox(kelSTrail& trail) {
  if (trail.boundsDirty == 0) return;
  trail.boundsDirty = 0;
  BoxFold box;
  ForEachLiveUnrolled(trail.points, trail.firstPoint, trail.numPoints, trail.capacity,
                      [&box](const kelSTrailPoint& p) { box.Take(p); });
  box.WriteTo(*trail.entity);
}

}  // namespace
