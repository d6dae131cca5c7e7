// necessary.cpp - the floors of necessary.h: one tick and one draw of a trail, written
// once over the fields both layouts name alike, then the two layouts around them.
#include "necessary.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "fastmath.h"
#include "over_life.h"
#include "trail.h"

namespace bench {
namespace {

// FitBox starts its low corner here and its high corner at the negative, so the first sprite taken
// replaces both. Ordinary positions must stay well inside this range.
constexpr float kFarAway = 1e38f;
constexpr float kInvByte = static_cast<float>(1.0 / 255.0);
// Scales a random draw to a fraction: 0 gives 0 and 32767 gives 1. kTwoPiPerDraw does the same for
// a full turn in radians.
constexpr float kInvDraw = static_cast<float>(1.0 / 32767.0);
constexpr float kTwoPiPerDraw = static_cast<float>(2.0 * std::numbers::pi / 32767.0);

// The delta is unsigned, so it is capped before the cast; a huge one would otherwise turn negative
// and lengthen lives instead of shortening them. Callers ask anew each time rather than share one
// value, because the timer calls are part of the sequence that has to match the module's.
int32_t Ticks() { return static_cast<int32_t>(std::min(kelTimer_GetDeltaTicks(0), 0x7FFFFFFFu)); }

// What the module asks for ahead as each callback enters: the ring's first eight
// cache lines in both passes, and the owner's record in the update. A floor that did
// not would wait where the module does not, and measure below it.
inline void PrefetchRing(const void* ring) {
  const auto at = reinterpret_cast<std::uintptr_t>(ring);
#pragma GCC unroll 8
  for (std::uintptr_t line = 0; line < 8; ++line) __builtin_prefetch(reinterpret_cast<const void*>(at + line * 64));
}

// ---- The tick ----

// Every sprite is born with the same life and aged by the same steps, so the expired
// are the oldest.
template <typename Sprite>
int32_t AgeRing(Sprite* ring, int32_t first, int32_t count, int32_t capacity, int32_t step) {
  int32_t expired = 0;
  // The live sprites may wrap past the end of the ring, so they are walked in two runs. With
  // capacity 8, first 6 and count 5, head is 2: slots 6 and 7, then 0 to 2.
  const int32_t head = std::min(count, capacity - first);
  // Only a life below zero counts as expired. A sprite with 16 left and a step of 16 stays at 0
  // for one more draw and goes on the next tick that has a step.
  for (int32_t k = first; k < first + head; ++k) expired += (ring[k].life -= step) < 0;
  for (int32_t k = 0; k < count - head; ++k) expired += (ring[k].life -= step) < 0;
  return expired;
}

// Velocities are per tick, so the step is the tick count as a float. Moving sprites does not set
// boundsDirty; the box is refitted only after a birth or an expiry.
template <typename Sprite>
void DriftRing(Sprite* ring, int32_t first, int32_t count, int32_t capacity, float step) {
  const int32_t head = std::min(count, capacity - first);
  const auto drift = [step](Sprite& p) {
    p.pos.x += p.vel.x * step;
    p.pos.y += p.vel.y * step;
    p.pos.z += p.vel.z * step;
  };
  for (int32_t k = first; k < first + head; ++k) drift(ring[k]);
  for (int32_t k = 0; k < count - head; ++k) drift(ring[k]);
}

// Oldest first, as the module takes them: min(p, low) keeps low unless p is below it.
template <typename Sprite>
void FitBox(const Sprite* ring, int32_t first, int32_t count, int32_t capacity, D3DXVECTOR3& centre,
            D3DXVECTOR3& extent) {
  __m128 low = _mm_set1_ps(kFarAway), high = _mm_set1_ps(-kFarAway);
  const int32_t head = std::min(count, capacity - first);
  const auto take = [&](const Sprite& p) {
    // Loads four floats from a three-float position, so the sprite type must have at least four
    // more bytes after pos. The fourth lane holds unrelated data and is dropped when the corners
    // are read back.
    const __m128 at = _mm_loadu_ps(&p.pos.x);
    low = _mm_min_ps(at, low);
    high = _mm_max_ps(at, high);
  };
  for (int32_t k = first; k < first + head; ++k) take(ring[k]);
  for (int32_t k = 0; k < count - head; ++k) take(ring[k]);
  alignas(16) float l[4], h[4];
  _mm_store_ps(l, low);
  _mm_store_ps(h, high);
  // A low of 2 and a high of 10 give centre 6 and extent 4. With no sprites the corners keep their
  // starting values, which leaves a zero centre and an extent of -1e38 on each axis.
  centre = (D3DXVECTOR3{l[0], l[1], l[2]} + D3DXVECTOR3{h[0], h[1], h[2]}) * 0.5f;
  extent = D3DXVECTOR3{h[0], h[1], h[2]} - centre;
}

// A birth at the owner's position, once the countdown has run out and the owner is far
// enough from the anchor; the first tick only sets the anchor.
template <bool kNoise, typename Trail, typename Sprite>
void Birth(Trail& t, Sprite* ring, int32_t capacity, const D3DXVECTOR3& position, const FloorConstants& c) {
  // Returns before the countdown is touched, so the prestep time starts to run on the following
  // tick.
  if (t.state == TRAIL_WAITING) {
    t.state = TRAIL_RUNNING;
    t.lastPos = position;
    return;
  }
  // While the owner stays too near the anchor the countdown keeps falling, and the floor bounds
  // how far. The shortfall is not carried over: a birth resets the timer to the full delay, so a
  // tick bears at most one sprite.
  t.emitTimer = std::max(t.emitTimer - Ticks(), KEL_TRAIL_EMIT_TIMER_FLOOR);
  if (t.emitTimer > 0) return;
  if (FastVec3Length(position - t.lastPos) < c.minDistance) return;
  // In a full ring the new slot wraps round to the oldest sprite, which is overwritten while
  // firstPoint moves on. With capacity 4, firstPoint 3 and four sprites, slot 7 becomes 3 and
  // firstPoint becomes 0.
  const int32_t slot = t.firstPoint + t.numPoints;
  Sprite& p = ring[slot >= capacity ? slot - capacity : slot];
  if (t.numPoints < capacity)
    ++t.numPoints;
  else if (++t.firstPoint == capacity)
    t.firstPoint = 0;
  t.boundsDirty = 1;
  // Has to be taken before lastPos is overwritten below; it points from the new sprite back to the
  // previous anchor and is the axis for both the offset and the noise.
  const D3DXVECTOR3 backward = t.lastPos - position;
  t.emitTimer = c.birthDelay;
  t.lastPos = position;
  p.pos = position;
  p.life = c.duration;
  kelRandom_Rand();  // the size's draw: without variation the size is the class's
  p.size = c.size;
  p.angle = static_cast<float>(kelRandom_Rand()) * kTwoPiPerDraw;
  kelRandom_Rand();  // the phase's draw: one shader has no use for it
  if constexpr (kNoise) {
    // Length is drawn before angle. The draws come from one sequence, so swapping them would place
    // the sprites differently.
    const float offsetLength = c.randomOffset * static_cast<float>(kelRandom_Rand()) * kInvDraw;
    const float offsetAngle = static_cast<float>(kelRandom_Rand()) * kTwoPiPerDraw;
    OffsetAroundAxis(p.pos, backward, offsetLength, offsetAngle, p.pos);
    // The count already includes this sprite, so 1 means it is alone in the trail. Its velocity is
    // cleared explicitly because a reused slot still holds the old one.
    if (t.numPoints == 1) {
      p.vel = {0.0f, 0.0f, 0.0f};
      return;
    }
    D3DXVECTOR3 target;
    NoiseOffset(position, backward, kelTimer_GetTime(0), c.noisePeriod, c.noiseAmplitude, c.noiseAngSpeed, 0.0f,
                target);
    // The noise displacement is spread over the whole life: 30 units over 1000 ticks is 0.03 per
    // tick. It is measured from the owner's position, so the random offset shifts the sprite but
    // not its drift.
    p.vel = (target - position) * c.invDurationDrift;
  }
}

// One tick; answers false once a dying trail has no sprite left.
template <bool kNoise, typename Trail, typename Sprite>
bool Tick(Trail& t, Sprite* ring, int32_t capacity, D3DXVECTOR3& centre, D3DXVECTOR3& extent, const FloorConstants& c) {
  // Ageing comes first, so the drift and the box see survivors only, and a sprite born in this
  // tick is neither aged nor moved until the next.
  const int32_t expired = AgeRing(ring, t.firstPoint, t.numPoints, capacity, Ticks());
  if (expired != 0) {
    t.firstPoint += expired;
    // One subtraction is enough, since no more than capacity sprites can expire. With capacity 8,
    // firstPoint 6 and 3 expired, 9 becomes 1.
    if (t.firstPoint >= capacity) t.firstPoint -= capacity;
    t.numPoints -= expired;
    t.boundsDirty = 1;
  }
  if constexpr (kNoise) DriftRing(ring, t.firstPoint, t.numPoints, capacity, static_cast<float>(Ticks()));
  // A dying trail bears nothing and no longer reads its owner; it only ages until the ring is
  // empty.
  if (t.state == TRAIL_DYING) {
    if (t.boundsDirty) FitBox(ring, t.firstPoint, t.numPoints, capacity, centre, extent);
    t.boundsDirty = 0;
    return t.numPoints != 0;
  }
  // A serial that differs from the one stored with the trail means the pointer no longer stands
  // for the same owner. The tick ends here with true even if no sprite is left, and a set
  // boundsDirty waits for the next tick's dying branch.
  if (t.owner->serial != t.ownerSerial || (t.owner->status & ENTITY_STATUS_GONE) != 0) {
    t.state = TRAIL_DYING;
    return true;
  }
  Birth<kNoise>(t, ring, capacity, t.owner->pos, c);
  if (t.boundsDirty) FitBox(ring, t.firstPoint, t.numPoints, capacity, centre, extent);
  t.boundsDirty = 0;
  return true;
}

// ---- The draw ----

// A sprite's size over its birth size and its colour, from its remaining life alone;
// with keys the size keys' factor and the gradient at its age too.
template <bool kOverLife>
FloorConstants::Look LookAt(int32_t life, const FloorConstants& c) {
  const float q = static_cast<float>(life) * c.invDuration;
  FloorConstants::Look look{0, q + (1.0f - q) * c.grow, 1.0f};
  const __m128 bias = _mm_load_ps(c.colourBias);
  __m128 sloped = _mm_load_ps(c.colourSlope);
  if constexpr (kOverLife) {
    // The keys at the sprite's age: the size times the curve (0 stays 0), the colour
    // times the gradient, faded from opaque black as before.
    const float age = trailDetail::LifeFraction(q);
    look.factor = trailDetail::SizeAt(c.sizeKeys, age);
    sloped = _mm_sub_ps(_mm_mul_ps(_mm_load_ps(c.colourChannels), trailDetail::ColourAt(c.colourKeys, age)), bias);
  }
  // The fade over the rest of the life is q itself.
  const __m128 x = _mm_add_ps(bias, _mm_mul_ps(sloped, _mm_set1_ps(q)));
  const __m128 clamped = _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(1.0f));
  __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
  bytes = _mm_packs_epi32(bytes, bytes);
  bytes = _mm_packus_epi16(bytes, bytes);
  look.argb = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
  return look;
}

// Without keys each sprite is worked out; with them, looked up by its life.
template <bool kOverLife, typename Sprite>
void Draw(const int32_t first, const int32_t count, Sprite* ring, int32_t capacity, const FloorConstants& c) {
  if (count == 0) return;
  const float spin = kelTimer_GetDeltaTime(0) * c.angSpeed;
  const FloorConstants::Look* const looks = c.looks.data();
  const uint32_t lives = static_cast<uint32_t>(c.looks.size());
  const auto draw = [&](Sprite& p, int32_t slot) {
    p.angle += (slot & 1) ? spin : -spin;
    FloorConstants::Look look;
    if constexpr (kOverLife) {
      look = static_cast<uint32_t>(p.life) < lives ? looks[p.life] : LookAt<true>(p.life, c);
    } else {
      look = LookAt<false>(p.life, c);
    }
    float drawnSize = p.size * look.grown;
    if constexpr (kOverLife) drawnSize = look.factor != 0.0f ? drawnSize * look.factor : 0.0f;
    kelVShader_DrawSprite(c.shader, &p.pos, drawnSize, look.argb, p.angle, 0, 1.0f);
  };
  const int32_t head = std::min(count, capacity - first);
  for (int32_t k = first; k < first + head; ++k) draw(ring[k], k);
  for (int32_t k = 0; k < count - head; ++k) draw(ring[k], k);
}

// ---- The module's layout ----

template <bool kNoise, bool kOverLife>
FloorConstants moduleLayoutConstants;  // the entity callback's only context

template <bool kNoise, bool kOverLife>
int ModuleLayoutProc(kelVEntityRef* entity, uint32_t, int code) {
  auto* const t = static_cast<kelSTrail*>(entity->user);
  const FloorConstants& c = moduleLayoutConstants<kNoise, kOverLife>;
  if (code == ENTITY_UPDATE) {
    PrefetchRing(t->points);
    __builtin_prefetch(t->owner);
    if (!Tick<kNoise>(*t, t->points, t->capacity, entity->pos, entity->extent, c)) kelVWorld_DestroyEntity(entity);
  } else if (code == ENTITY_RENDER) {
    PrefetchRing(t->points);
    Draw<kOverLife>(t->firstPoint, t->numPoints, t->points, t->capacity, c);
  } else if (code == ENTITY_DESTROY) {
    delete t;
    entity->user = nullptr;
  }
  return 0;
}

// ---- The compact layout ----

}  // namespace

struct CompactHeader {
  kelVEntityRef* owner;
  uint32_t ownerSerial;
  int32_t state;
  D3DXVECTOR3 lastPos;
  int32_t numPoints;
  int32_t firstPoint;
  int32_t emitTimer;
  int32_t boundsDirty;
  kelVEntityRef* entity;  // the trail's own record, where the engine reads its box
};

namespace {

// Has no velocity, which only the noise branches touch. Having life right after pos also gives
// FitBox its fourth lane.
struct PlainSprite {
  D3DXVECTOR3 pos;
  int32_t life;
  float size;
  float angle;
};

struct DriftingSprite {
  D3DXVECTOR3 pos;
  int32_t life;
  float size;
  float angle;
  D3DXVECTOR3 vel;
};

template <typename Sprite>
Sprite* RingOf(CompactHeader* h) {
  // The ring's place is computed rather than stored, so a block holds no pointer to itself.
  return reinterpret_cast<Sprite*>(reinterpret_cast<unsigned char*>(h) + sizeof(CompactHeader));
}

// Has to agree with the sprite size the CompactFloor constructor uses for the stride.
template <bool kNoise>
using CompactSprite = std::conditional_t<kNoise, DriftingSprite, PlainSprite>;

template <bool kNoise>
void CompactUpdate(uint64_t* blocks, int trails, std::size_t stride, const FloorConstants& c) {
  auto* at = reinterpret_cast<unsigned char*>(blocks);
  for (int i = 0; i < trails; ++i, at += stride) {
    auto* h = reinterpret_cast<CompactHeader*>(at);
    if (h->state == TRAIL_DYING && h->numPoints == 0) continue;  // ended
    PrefetchRing(RingOf<CompactSprite<kNoise>>(h));
    __builtin_prefetch(h->owner);
    Tick<kNoise>(*h, RingOf<CompactSprite<kNoise>>(h), c.capacity, h->entity->pos, h->entity->extent, c);
  }
}

template <bool kNoise, bool kOverLife>
void CompactRender(uint64_t* blocks, int trails, std::size_t stride, const FloorConstants& c) {
  auto* at = reinterpret_cast<unsigned char*>(blocks);
  for (int i = 0; i < trails; ++i, at += stride) {
    auto* h = reinterpret_cast<CompactHeader*>(at);
    PrefetchRing(RingOf<CompactSprite<kNoise>>(h));
    Draw<kOverLife>(h->firstPoint, h->numPoints, RingOf<CompactSprite<kNoise>>(h), c.capacity, c);
  }
}

}  // namespace

FloorConstants ConstantsOf(const kelSTrailClass& c) {
  FloorConstants k;
  k.shader = c.shaders;
  k.duration = c.sprite_duration;
  k.birthDelay = c.birth_delay;
  k.prestep = c.prestep_time;
  k.capacity = std::max(c.maxPoints, 1);
  k.minDistance = c.min_range + c.distance;
  k.size = c.size;
  k.grow = c.grow;
  k.angSpeed = c.ang_speed;
  k.invDuration = c.sprite_duration != 0 ? 1.0f / static_cast<float>(c.sprite_duration) : 0.0f;
  k.randomOffset = c.random_offset;
  k.noisePeriod = c.ns_period;
  k.noiseAmplitude = c.ns_amplitude;
  k.noiseAngSpeed = c.ns_angspeed;
  k.invDurationDrift = 1.0f / static_cast<float>(c.sprite_duration);
  // Fading the colour from opaque black: bias (0, 0, 0, 1), slope the channels less it.
  const float channel[4] = {
      static_cast<float>(c.color & 0xFFu) * kInvByte, static_cast<float>((c.color >> 8) & 0xFFu) * kInvByte,
      static_cast<float>((c.color >> 16) & 0xFFu) * kInvByte, static_cast<float>((c.color >> 24) & 0xFFu) * kInvByte};
  for (int lane = 0; lane < 4; ++lane) {
    k.colourBias[lane] = lane == 3 ? 1.0f : 0.0f;
    k.colourSlope[lane] = channel[lane] - k.colourBias[lane];
    k.colourChannels[lane] = channel[lane];
  }
  kelReadOverLife(c.color_over_life, KEL_OVER_LIFE_COLOR, k.colourKeys);
  kelReadOverLife(c.size_over_life, KEL_OVER_LIFE_SIZE, k.sizeKeys);
  if (k.colourKeys.count > 0 || k.sizeKeys.count > 0) {
    const int32_t lives = c.sprite_duration < 0                       ? 0
                          : c.sprite_duration < KEL_TRAIL_LOOK_LIVES ? c.sprite_duration + 1
                                                                      : KEL_TRAIL_LOOK_LIVES;
    for (int32_t life = 0; life < lives; ++life) k.looks.push_back(LookAt<true>(life, k));
  }
  return k;
}

// ---- ModuleLayoutFloor ----

ModuleLayoutFloor::ModuleLayoutFloor(const kelSTrailClass& c, TrailSetup setup,
                                     const std::vector<kelVEntityRef*>& owners)
    : ModuleLayoutFloor(c, setup, -1) {
  for (kelVEntityRef* owner : owners) Follow(owner);
}

namespace {

kelVEntityProc ModuleLayoutProcOf(TrailSetup setup) {
  switch (setup) {
    case TrailSetup::NoiseAndOffset: return ModuleLayoutProc<true, false>;
    case TrailSetup::OverLife: return ModuleLayoutProc<false, true>;
    case TrailSetup::Defaults: break;
  }
  return ModuleLayoutProc<false, false>;
}

FloorConstants& ModuleLayoutConstantsOf(TrailSetup setup) {
  switch (setup) {
    case TrailSetup::NoiseAndOffset: return moduleLayoutConstants<true, false>;
    case TrailSetup::OverLife: return moduleLayoutConstants<false, true>;
    case TrailSetup::Defaults: break;
  }
  return moduleLayoutConstants<false, false>;
}

}  // namespace

ModuleLayoutFloor::ModuleLayoutFloor(const kelSTrailClass& c, TrailSetup setup, int world)
    : class_(const_cast<kelSTrailClass&>(c)), setup_(setup), proc_(ModuleLayoutProcOf(setup)), world_(world) {}

void ModuleLayoutFloor::Reserve(std::size_t trails) {
  entities_.reserve(trails);
  trails_.reserve(trails);
}

void ModuleLayoutFloor::Follow(kelVEntityRef* owner) {
  if (world_ >= 0) kelHost_WorldSelect(world_);
  const int before = kelHost_EntityCount();
  class_.CreateFlyEffect(owner);
  if (kelHost_EntityCount() > before) Adopt(kelHost_Entity(kelHost_EntityCount() - 1));
  if (world_ >= 0) kelHost_WorldSelect(0);
}

void ModuleLayoutFloor::Adopt(kelVEntityRef* entity) {
  // After the first trail, which may have loaded the shaders.
  if (trails_.empty()) ModuleLayoutConstantsOf(setup_) = ConstantsOf(class_);
  entity->proc = proc_;
  entities_.push_back(entity);
  trails_.push_back(static_cast<kelSTrail*>(entity->user));
}

ModuleLayoutFloor::~ModuleLayoutFloor() {
  if (world_ >= 0) kelHost_WorldSelect(world_);
  for (kelVEntityRef* entity : entities_) kelVWorld_DestroyEntity(entity);
  if (world_ >= 0) kelHost_WorldSelect(0);
}

// ---- CompactFloor ----

CompactFloor::CompactFloor(const kelSTrailClass& c, TrailSetup setup, const std::vector<kelVEntityRef*>& owners)
    : constants_(ConstantsOf(c)),
      noise_(setup == TrailSetup::NoiseAndOffset),
      overLife_(setup == TrailSetup::OverLife),
      trails_(static_cast<int>(owners.size())) {
  const std::size_t sprite = noise_ ? sizeof(DriftingSprite) : sizeof(PlainSprite);
  stride_ = (sizeof(CompactHeader) + static_cast<std::size_t>(constants_.capacity) * sprite + 7) / 8 * 8;
  blocks_.assign(stride_ / 8 * owners.size(), 0);
  auto* at = reinterpret_cast<unsigned char*>(blocks_.data());
  kelHost_WorldSelect(kCompactWorld);
  for (kelVEntityRef* owner : owners) {
    auto* h = reinterpret_cast<CompactHeader*>(at);
    h->entity = kelVWorld_CreateEntity(0, 0, 64);
    h->owner = owner;
    h->ownerSerial = owner->serial;
    h->state = TRAIL_WAITING;
    h->emitTimer = constants_.prestep;
    at += stride_;
  }
  kelHost_WorldSelect(0);
}

// A world reset before this has destroyed the records already; the world ignores the
// records it no longer knows.
CompactFloor::~CompactFloor() {
  kelHost_WorldSelect(kCompactWorld);
  for (int i = 0; i < trails_; ++i) kelVWorld_DestroyEntity(Header(i).entity);
  kelHost_WorldSelect(0);
}

void CompactFloor::Update() {
  // The setup is chosen once per pass, so the loops over trails and sprites carry no test for it.
  if (noise_)
    CompactUpdate<true>(blocks_.data(), trails_, stride_, constants_);
  else
    CompactUpdate<false>(blocks_.data(), trails_, stride_, constants_);
}

void CompactFloor::Render() {
  if (noise_)
    CompactRender<true, false>(blocks_.data(), trails_, stride_, constants_);
  else if (overLife_)
    CompactRender<false, true>(blocks_.data(), trails_, stride_, constants_);
  else
    CompactRender<false, false>(blocks_.data(), trails_, stride_, constants_);
}

// The index is not checked; i must lie between 0 and the number of owners less one.
const CompactHeader& CompactFloor::Header(int i) const {
  return *reinterpret_cast<const CompactHeader*>(reinterpret_cast<const unsigned char*>(blocks_.data()) +
                                                 stride_ * static_cast<std::size_t>(i));
}

D3DXVECTOR3 CompactFloor::BoxCentre(int i) const { return Header(i).entity->pos; }
D3DXVECTOR3 CompactFloor::BoxExtent(int i) const { return Header(i).entity->extent; }
bool CompactFloor::Ended(int i) const { return Header(i).state == TRAIL_DYING && Header(i).numPoints == 0; }

void WarmUpFloors(TrailWorld& world, CompactFloor& compact) {
  // Both floors run on the same clock step, so their trails age alike. World 0 is selected again
  // before the compact blocks run, and clearing the draw list after each keeps one floor's records
  // out of the other's.
  for (int f = 0; f < kWarmupFrames; ++f) {
    world.StepClockAndOwners();
    kelHost_WorldSelect(1);
    kelHost_WorldUpdate();
    kelHost_WorldRender();
    kelHost_WorldSelect(0);
    kelHost_DrawListClear();
    compact.Update();
    compact.Render();
    kelHost_DrawListClear();
  }
}

}  // namespace bench
