// flySpriteTrail.cpp - the sprite trail effect.
//
// The class first: its parameters, its life with the reference count, its shader set
// and the factories. Then one trail: its construction, the entity callback that
// drives it, the per-tick aging, drifting and bounding box, the emission of new
// sprites behind the owner, and the drawing.
#include "flySpriteTrail.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fastmath.h"

namespace {

// Random draws run from 0 to 32767; these scale them, as single-precision constants.
constexpr float kInvDraw = static_cast<float>(1.0 / 32767.0);
constexpr float kPercentPerDraw = static_cast<float>(0.01 / 32767.0);
constexpr float kPercent = 0.01f;
constexpr float kTwoPi = static_cast<float>(2.0 * std::numbers::pi);
constexpr float kTwoPiPerDraw = static_cast<float>(2.0 * std::numbers::pi / 32767.0);
// 1 / (1 + 1/2 + 1/4): the three-harmonic wave never leaves [-1, 1].
constexpr float kWaveNorm = static_cast<float>(4.0 / 7.0);

constexpr float kFarAway = 1e38f;  // start of an empty bounding box
constexpr float kInvByte = static_cast<float>(1.0 / 255.0);

constexpr int kShaderTextSize = 256;
constexpr int32_t kParamCount = 21;

// Creates a parameter for one field and hands it to the class's list, which owns it
// from then on (and deletes it at once if the list cannot grow). A parameter that
// cannot be created is left out; AddParam refuses null.
template <typename Field>
void RegisterParam(kelModuleClass& owner, const char* name, Field* field) {
  owner.AddParam(new (std::nothrow) kelParam(name, field, KEL_NO_CONVERTER));
}

}  // namespace

// ---------------------------------------------------------------------------------
// The class: parameters
// ---------------------------------------------------------------------------------

kelSTrailClass::kelSTrailClass()
    : shader{},
      min_range(10.0f),
      sprite_duration(1000),
      birth_delay(100),
      size(8.0f),
      size_var(0),
      color(0xFFFFFFFFu),
      fadealpha(0),
      ang_speed(1.0f),
      grow(2.0f),
      prestep_time(50),
      random_offset(0.0f),
      distance(0.0f),
      show_time(0),
      hide_time(-1),
      noise(0),
      ns_period(2.0f),
      ns_amplitude(10.0f),
      ns_angspeed(1.0f),
      phase_offset(0.0f),
      animated_shader(0),
      shaders(nullptr),
      maxPoints(0),
      numShaders(0) {
  // Registration order is the order the engine lists them in until Create sorts them.
  RegisterParam(*this, "shader", shader);
  RegisterParam(*this, "min_range", &min_range);
  RegisterParam(*this, "sprite_duration", &sprite_duration);
  RegisterParam(*this, "birth_delay", &birth_delay);
  RegisterParam(*this, "size", &size);
  RegisterParam(*this, "size_var", &size_var);
  RegisterParam(*this, "color", &color);
  RegisterParam(*this, "fadealpha", &fadealpha);
  RegisterParam(*this, "random_offset", &random_offset);
  RegisterParam(*this, "ang_speed", &ang_speed);
  RegisterParam(*this, "grow", &grow);
  RegisterParam(*this, "prestep_time", &prestep_time);
  RegisterParam(*this, "distance", &distance);
  RegisterParam(*this, "show_time", &show_time);
  RegisterParam(*this, "hide_time", &hide_time);
  RegisterParam(*this, "noise", &noise);
  RegisterParam(*this, "ns_period", &ns_period);
  RegisterParam(*this, "ns_amplitude", &ns_amplitude);
  RegisterParam(*this, "ns_angspeed", &ns_angspeed);
  RegisterParam(*this, "phase_offset", &phase_offset);
  RegisterParam(*this, "animated_shader", &animated_shader);
  maxPoints = GetMaxPoints();
}

// A class normally holds no shader here, since the last Release took them back; one
// loaded by a "shader" change while nobody held a reference would otherwise be lost.
kelSTrailClass::~kelSTrailClass() { DestroyShaders(); }

int kelSTrailClass::Identify(const char* typeName) {
  return kelNameCompare(typeName, "Trailflyeffect") == 0 || kelNameCompare(typeName, "flyeffect") == 0;
}

long kelSTrailClass::Create() {
  if (flags & KEL_CLASS_SORT_PARAMS) SortParams();
  return 0;
}

void kelSTrailClass::ParamChanged(kelParam* param) {
  maxPoints = GetMaxPoints();
  if (param != nullptr && kelNameCompare(param->name, "shader") == 0) {
    DestroyShaders();
    CreateShaders();
  }
}

// One sprite per birth_delay of a sprite's life, plus the one being born. A delay or
// a life of 0 or less gives 1; a huge ratio is held to KEL_TRAIL_MAX_POINTS.
int kelSTrailClass::GetMaxPoints() {
  if (sprite_duration <= 0 || birth_delay <= 0) return 1;
  const double ratio = static_cast<double>(sprite_duration) / static_cast<double>(birth_delay);
  if (ratio >= KEL_TRAIL_MAX_POINTS - 1) return KEL_TRAIL_MAX_POINTS;
  return static_cast<int32_t>(ratio) + 1;
}

// ---------------------------------------------------------------------------------
// The class: references and the shader set
// ---------------------------------------------------------------------------------

void kelSTrailClass::AddRef() {
  kelObjClass::AddRef();  // announces the class on its first reference
  if (refCount <= 1) {
    CreateShaders();
    maxPoints = GetMaxPoints();
  }
}

void kelSTrailClass::Release() {
  kelObjClass::Release();
  if (refCount <= 0) DestroyShaders();
}

namespace {

void LoadShader(const char* name, void** slot) {
  *slot = nullptr;
  kelVShader_CreateShader(name, 0, DEFAULT_TYPE, slot, 0);
}

// A numbered sequence such as '1'16'fire%02d: frames first to last, names from format.
struct ShaderSequence {
  int32_t first = 0;
  int32_t last = 0;
  const char* format = nullptr;
  bool unsignedConversion = false;
};

// The next apostrophe-separated field: a run of apostrophes is one separator and no
// field is empty. Null when the text has run out.
char* NextField(char*& cursor) {
  while (*cursor == '\'') ++cursor;
  if (*cursor == '\0') return nullptr;
  char* const field = cursor;
  while (*cursor != '\0' && *cursor != '\'') ++cursor;
  if (*cursor == '\'') *cursor++ = '\0';
  return field;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A frame number the way atoi reads it (blanks, a sign, digits up to the first
// non-digit; no digits reads as 0), except that a number outside 32 bits is refused.
bool ReadFrameNumber(const char* text, int32_t& number) {
  while (IsBlank(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; IsDigit(*text); ++text) {
    value = value * 10 + (*text - '0');
    if (value > limit) return false;
  }
  number = static_cast<int32_t>(negative ? -value : value);
  return true;
}

// A name format must hold exactly one integer conversion (d i o u x X, with flags,
// a width and a precision of at most two digits each; no '*', no length modifier)
// and may hold "%%". With the 63-character limit of the shader text every name then
// fits the 256-byte buffer.
bool ReadFrameFormat(const char* format, ShaderSequence& sequence) {
  int conversions = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    if (*++p == '%') continue;
    bool alternate = false;
    for (; *p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0'; ++p) alternate |= *p == '#';
    for (int digits = 0; IsDigit(*p); ++p)
      if (++digits > 2) return false;
    if (*p == '.') {
      ++p;
      for (int digits = 0; IsDigit(*p); ++p)
        if (++digits > 2) return false;
    }
    switch (*p) {
      case 'd':
      case 'i':
      case 'u':
        if (alternate) return false;  // '#' means nothing for decimal conversions
        break;
      case 'o':
      case 'x':
      case 'X':
        break;
      default:
        return false;
    }
    sequence.unsignedConversion = *p != 'd' && *p != 'i';
    if (++conversions > 1) return false;
  }
  if (conversions != 1) return false;
  sequence.format = format;
  return true;
}

// Splits the text (in place) into first, last and format; false when the sequence is
// malformed: a missing field, a number out of range, last below first, more frames
// than KEL_TRAIL_MAX_SHADER_FRAMES or a format that is not one integer conversion.
bool ReadShaderSequence(char* text, ShaderSequence& sequence) {
  char* cursor = text;
  const char* const firstField = NextField(cursor);
  const char* const lastField = firstField ? NextField(cursor) : nullptr;
  const char* const formatField = lastField ? NextField(cursor) : nullptr;
  if (formatField == nullptr) return false;
  if (!ReadFrameNumber(firstField, sequence.first) || !ReadFrameNumber(lastField, sequence.last)) return false;
  const int64_t frames = static_cast<int64_t>(sequence.last) - sequence.first + 1;
  if (frames < 1 || frames > KEL_TRAIL_MAX_SHADER_FRAMES) return false;
  return ReadFrameFormat(formatField, sequence);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The format has been checked to take exactly one int or unsigned int.
void FormatFrameName(const ShaderSequence& sequence, int32_t frame, char (&name)[kShaderTextSize]) {
  if (sequence.unsignedConversion)
    std::snprintf(name, sizeof name, sequence.format, static_cast<unsigned>(frame));
  else
    std::snprintf(name, sizeof name, sequence.format, static_cast<int>(frame));
}
#pragma GCC diagnostic pop

}  // namespace

// A plain name is one shader; a text that starts with an apostrophe is a numbered
// sequence. A malformed sequence loads nothing.
void kelSTrailClass::CreateShaders() {
  DestroyShaders();  // anything still held would be lost by the loads below
  char text[kShaderTextSize] = {};
  std::memcpy(text, shader, strnlen(shader, sizeof shader - 1));
  if (text[0] != '\'') {
    LoadShader(text, &shaders);
    numShaders = 1;
    return;
  }
  ShaderSequence sequence;
  if (!ReadShaderSequence(text, sequence)) return;
  char name[kShaderTextSize];
  if (sequence.first == sequence.last) {
    FormatFrameName(sequence, sequence.first, name);
    LoadShader(name, &shaders);
    numShaders = 1;
    return;
  }
  const int32_t frames = sequence.last - sequence.first + 1;
  void** const slots = KEL_ALLOC_ARRAY(void*, static_cast<std::size_t>(frames));
  if (slots == nullptr) return;
  shaders = slots;
  numShaders = frames;
  for (int32_t i = 0; i < frames; ++i) {
    FormatFrameName(sequence, sequence.first + i, name);
    LoadShader(name, &slots[i]);
  }
}

void kelSTrailClass::DestroyShaders() {
  if (numShaders == 1) {
    kelVShader_DestroyShader(&shaders);
  } else if (void** const slots = static_cast<void**>(shaders)) {
    for (int32_t i = 0; i < numShaders; ++i) kelVShader_DestroyShader(&slots[i]);
    TrackedFree(slots);
  }
  numShaders = 0;
  shaders = nullptr;
}

// ---------------------------------------------------------------------------------
// The factories
// ---------------------------------------------------------------------------------

// Attaches a new trail to the owner: 1 when attached. A trail that cannot get its
// ring or its entity is taken back at once, so a refusal leaves nothing behind.
int kelSTrailClass::CreateFlyEffect(kelVEntityRef* owner) {
  if (owner == nullptr || owner->serial == 0) return 0;
  kelSTrail* const trail = KEL_NEW kelSTrail(this);
  if (trail == nullptr) return 0;
  if (trail->points == nullptr || trail->entity == nullptr) {
    delete trail;
    return 0;
  }
  trail->owner = owner;
  trail->ownerSerial = owner->serial;
  return 1;
}

// Null when memory runs out, the class's own block or any of its parameters.
extern "C" kelObjClass* CreateObjClass(void) {
  kelSTrailClass* const trailClass = KEL_NEW kelSTrailClass();
  if (trailClass != nullptr && trailClass->numParams != kParamCount) {
    delete trailClass;
    return nullptr;
  }
  return trailClass;
}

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

// The work of UpdateTrail, ProcessBlurring, UpdateSize and ForcePos, below. The tick
// calls these rather than the exported members, which the compiler may not inline.
void AgeSprites(kelSTrail& trail);
void DriftSprites(kelSTrail& trail, const kelSTrailClass& c);
void FitBox(kelSTrail& trail);
void Emit(kelSTrail& trail, const kelSTrailClass& c, const D3DXVECTOR3& position);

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

// Visits the live sprites oldest first as two plain spans, [first, capacity) and
// then [0, rest), so the loops need no modulo.
template <typename Visit>
inline void ForEachLive(kelSTrailPoint* points, int32_t first, int32_t count, int32_t capacity, Visit&& visit) {
  const int32_t head = std::min(count, capacity - first);
  for (int32_t k = first; k < first + head; ++k) visit(points[k], k);
  for (int32_t k = 0; k < count - head; ++k) visit(points[k], k);
}

// The same, four sprites a round, for the box: fewer loop tests per sprite, and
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

// Ring index steps: both operands are below the capacity, so one subtraction wraps.
inline int32_t RingAdvance(int32_t index, int32_t steps, int32_t capacity) {
  const int32_t next = index + steps;
  return next >= capacity ? next - capacity : next;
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
void kelSTrail::ForcePos(D3DXVECTOR3& position) { Emit(*this, *TrailClass(), position); }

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

// ---------------------------------------------------------------------------------
// One trail: emission
// ---------------------------------------------------------------------------------

namespace {

// At most one birth per update: the countdown must have run out and the owner must
// be min_range + distance away from the anchor. The first call only sets the anchor.
void Emit(kelSTrail& trail, const kelSTrailClass& c, const D3DXVECTOR3& position) {
  if (trail.state == TRAIL_WAITING) {
    trail.state = TRAIL_RUNNING;
    trail.lastPos = position;
    return;
  }
  // Below zero only the sign matters; the floor keeps a standstill of any length from overflowing.
  trail.emitTimer = static_cast<int32_t>(std::max<int64_t>(
      static_cast<int64_t>(trail.emitTimer) - kelTimer_GetDeltaTicks(0), KEL_TRAIL_EMIT_TIMER_FLOOR));
  if (trail.emitTimer > 0) return;
  if (FastVec3Length(position - trail.lastPos) < c.min_range + c.distance) return;

  // A full ring overwrites its oldest sprite.
  kelSTrailPoint& p = trail.points[RingAdvance(trail.firstPoint, trail.numPoints, trail.capacity)];
  if (trail.numPoints < trail.capacity)
    ++trail.numPoints;
  else
    trail.firstPoint = RingAdvance(trail.firstPoint, 1, trail.capacity);
  trail.boundsDirty = 1;

  const D3DXVECTOR3 backward = trail.lastPos - position;
  trail.emitTimer = c.birth_delay;  // what the countdown overran is not carried over
  if (c.distance == 0.0f) {
    trail.lastPos = position;
  } else {
    // The anchor moves toward the owner and stops distance short of it.
    const D3DXVECTOR3 forward = position - trail.lastPos;
    const float length = FastVec3Length(forward);
    trail.lastPos = trail.lastPos + forward * (1.0f / length) * (length - c.distance);
  }

  p.pos = trail.lastPos;
  p.life = c.sprite_duration;
  const float sizeVar = static_cast<float>(c.size_var);
  p.size = c.size * (1.0f + static_cast<float>(kelRandom_Rand()) * 2.0f * sizeVar * kPercentPerDraw -
                     kPercent * sizeVar);
  p.angle = static_cast<float>(kelRandom_Rand()) * kTwoPiPerDraw;
  p.phase = -c.phase_offset + static_cast<float>(kelRandom_Rand()) * 2.0f * c.phase_offset * kInvDraw;
  if (c.random_offset != 0.0f) {  // a value that is not a number counts as set
    const float offsetLength = c.random_offset * static_cast<float>(kelRandom_Rand()) * kInvDraw;
    const float offsetAngle = static_cast<float>(kelRandom_Rand()) * kTwoPiPerDraw;
    OffsetAroundAxis(p.pos, backward, offsetLength, offsetAngle, p.pos);
  }
  if (c.noise == 0) return;
  if (trail.numPoints == 1 || c.sprite_duration == 0) {
    p.vel = {0.0f, 0.0f, 0.0f};  // a lone sprite, or one without a life to spread a drift over
    return;
  }
  D3DXVECTOR3 target;
  NoiseOffset(trail.lastPos, backward, kelTimer_GetTime(0), c.ns_period, c.ns_amplitude, c.ns_angspeed, 0.0f, target);
  p.vel = (target - trail.lastPos) * (1.0f / static_cast<float>(c.sprite_duration));
}

}  // namespace

// The start vector (0, 1, 0) x axis is perpendicular to the axis; turning it about the
// axis keeps it so. A zero start (vertical or zero axis) stays zero.
void OffsetAroundAxis(const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, float length, float angle,
                      D3DXVECTOR3& out) {
  D3DXVECTOR3 side{axis.z, 0.0f, -axis.x};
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
    const float wave = std::sin(theta) + std::sin(2.0f * theta) * 0.5f + std::sin(4.0f * theta) * 0.25f;
    length = amplitude * (bias + (1.0f - bias) * kWaveNorm * wave);
  }
  const float angle = time * kTwoPi * angSpeed;
  OffsetAroundAxis(centre, axis, length, angle, out);
}

// ---------------------------------------------------------------------------------
// One trail: drawing
// ---------------------------------------------------------------------------------

namespace {

// The fade factor of a sprite from its age and life, with every ratio prepared once
// per draw: fade-in, then a fixed fade-out (hide_time 0 or more) or one over the rest
// of the life (hide_time negative).
struct FadeRule {
  int64_t showTime;
  float invShow;
  bool fixedFadeOut;
  int64_t fadeOutStart;  // fixed: the factor is 1 up to this age
  float invHide;
  float restScale;  // rest of life: factor = life * restScale + restBias
  float restBias;

  FadeRule(int32_t duration, int32_t show, int32_t hide, float invDuration)
      : showTime(show > 0 ? show : std::numeric_limits<int64_t>::min()),  // 0 or less: no fade-in
        invShow(show > 0 ? 1.0f / static_cast<float>(show) : 0.0f),
        fixedFadeOut(hide >= 0),
        fadeOutStart(static_cast<int64_t>(duration) - hide),
        invHide(hide > 0 ? 1.0f / static_cast<float>(hide) : 0.0f),
        restScale(invDuration),
        restBias(0.0f) {
    if (show > 0) {
      const int64_t rest = static_cast<int64_t>(duration) - show;
      // A fade-in over the whole life leaves no fade-out: fully shown at its end.
      restScale = rest > 0 ? 1.0f / static_cast<float>(rest) : 0.0f;
      restBias = rest > 0 ? 0.0f : 1.0f;
    }
  }

  // The draw loop is built for one kind of rule, so the factor asks nothing else.
  template <bool kFadeIn, bool kFixedFadeOut>
  float At(int64_t age, int32_t life) const {
    if (kFadeIn && age < showTime) return static_cast<float>(age) * invShow;
    if (kFixedFadeOut) return age <= fadeOutStart ? 1.0f : static_cast<float>(life) * invHide;
    return static_cast<float>(life) * restScale + restBias;
  }
};

#if !defined(__SSE2__)
inline uint32_t ColourByte(float x) {
  if (!(x > 0.0f)) return 0;
  if (x >= 1.0f) return 255;
  return static_cast<uint32_t>(x * 255.0f + 0.5f);
}
#endif

// The class colour, split once per draw, and its blend by a sprite's fade factor:
// on alpha alone (fadealpha), or from opaque black to the colour. Either blend is
// bias + slope x fade per channel, prepared once, in the lanes blue, green, red,
// alpha, so that the four bytes pack straight into ARGB. The fade factor is always
// finite, so a lane of bias 0 or slope 0 adds only a zero and gives the byte the
// plain product would.
struct ColourRule {
  alignas(16) float bias[4];
  alignas(16) float slope[4];

  ColourRule(kelColor colour, bool fadeAlpha) {
#if defined(__SSE2__)
    // The four bytes widened to lanes b, g, r, a, each converted and scaled on its own.
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(colour));
    const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
    const __m128 channels = _mm_mul_ps(_mm_cvtepi32_ps(lanes), _mm_set1_ps(kInvByte));
    const __m128 alphaLane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    if (fadeAlpha) {
      _mm_store_ps(bias, _mm_andnot_ps(alphaLane, channels));
      _mm_store_ps(slope, _mm_and_ps(alphaLane, channels));
    } else {
      const __m128 opaqueBlack = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
      _mm_store_ps(bias, opaqueBlack);
      _mm_store_ps(slope, _mm_sub_ps(channels, opaqueBlack));  // a - 1; the colour lanes less 0 are themselves
    }
#else
    const float a = static_cast<float>((colour >> 24) & 0xFFu) * kInvByte;
    const float r = static_cast<float>((colour >> 16) & 0xFFu) * kInvByte;
    const float g = static_cast<float>((colour >> 8) & 0xFFu) * kInvByte;
    const float b = static_cast<float>(colour & 0xFFu) * kInvByte;
    if (fadeAlpha) {
      Set(bias, b, g, r, 0.0f);
      Set(slope, 0.0f, 0.0f, 0.0f, a);
    } else {
      Set(bias, 0.0f, 0.0f, 0.0f, 1.0f);
      Set(slope, b, g, r, a - 1.0f);
    }
#endif
  }

  // Each channel clamped to [0, 1] (below 0 and not a number: 0), then x 255 + 0.5, truncated.
  uint32_t operator()(float fade) const {
#if defined(__SSE2__)
    const __m128 x = _mm_add_ps(_mm_load_ps(bias), _mm_mul_ps(_mm_load_ps(slope), _mm_set1_ps(fade)));
    const __m128 clamped = _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    bytes = _mm_packs_epi32(bytes, bytes);
    bytes = _mm_packus_epi16(bytes, bytes);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
#else
    uint32_t argb = 0;
    for (int lane = 3; lane >= 0; --lane) argb = argb << 8 | ColourByte(bias[lane] + slope[lane] * fade);
    return argb;
#endif
  }

#if !defined(__SSE2__)
  static void Set(float* lanes, float b, float g, float r, float a) {
    lanes[0] = b;
    lanes[1] = g;
    lanes[2] = r;
    lanes[3] = a;
  }
#endif
};

inline float SpinOf(int32_t slot, float spin) { return (slot & 1) ? spin : -spin; }

// One draw of a trail, with only the work its kind asks for: the fade rule, one
// shader or a sequence, the shader time set around each draw or not. The rules are
// prepared here, so a kind prepares only what it uses.
template <bool kFadeIn, bool kFixedFadeOut, bool kSequence, bool kAnimated>
void DrawLive(kelSTrail& trail, const kelSTrailClass& c, float spin) {
  const int32_t duration = c.sprite_duration;
  // A life of 0 ticks is over at once: its remaining fraction is 0.
  const float invDuration = duration != 0 ? 1.0f / static_cast<float>(duration) : 0.0f;
  // Every show_time of 0 or less makes the same rule, and so does every negative
  // hide_time: the kind says which holds, and the constants leave out what it does not use.
  const FadeRule fade(duration, kFadeIn ? c.show_time : 0, kFixedFadeOut ? c.hide_time : -1, invDuration);
  const ColourRule colour(c.color, c.fadealpha != 0);
  const float grow = c.grow;
  // One shader: the handle itself, not null. A sequence: numShaders handles.
  void* const shader = c.shaders;
  const int32_t numShaders = c.numShaders;

  ForEachLive(trail.points, trail.firstPoint, trail.numPoints, trail.capacity, [&](kelSTrailPoint& p, int32_t slot) {
    p.angle += SpinOf(slot, spin);
    const float q = static_cast<float>(p.life) * invDuration;
    const int64_t age = static_cast<int64_t>(duration) - p.life;
    const float drawnSize = p.size * (q + (1.0f - q) * grow);
    const uint32_t argb = colour(fade.At<kFadeIn, kFixedFadeOut>(age, p.life));
    void* handle = shader;
    if constexpr (kSequence) {
      handle = kelPickShaderFrame(static_cast<void* const*>(shader), numShaders, p.phase + 1.0f - q);
      if (handle == nullptr) return;
    }
    if constexpr (kAnimated) kelVShader_SetTime(q);
    kelVShader_DrawSprite(handle, &p.pos, drawnSize, argb, p.angle, 0, 1.0f);
    if constexpr (kAnimated) kelVShader_SetTime(-1.0f);
  });
}

using DrawLoop = void (*)(kelSTrail&, const kelSTrailClass&, float);

// Indexed by fade-in, fixed fade-out, sequence and animated, one bit each.
template <std::size_t... kKinds>
constexpr std::array<DrawLoop, sizeof...(kKinds)> DrawLoops(std::index_sequence<kKinds...>) {
  return {&DrawLive<(kKinds & 1) != 0, (kKinds & 2) != 0, (kKinds & 4) != 0, (kKinds & 8) != 0>...};
}
constexpr std::array<DrawLoop, 16> kDrawLoops = DrawLoops(std::make_index_sequence<16>());

}  // namespace

// Oldest first. Each sprite spins (odd slots one way, even slots the other), grows
// from size to size x grow over its life and fades by the fade and colour rules. A
// sprite without a shader is not drawn, but still spins.
void kelSTrail::Render() {
  if (numPoints == 0) return;
  const kelSTrailClass& c = *TrailClass();
  const float spin = kelTimer_GetDeltaTime(0) * c.ang_speed;
  const bool sequence = c.numShaders > 1;
  if (c.numShaders < 1 || c.shaders == nullptr) {
    ForEachLive(points, firstPoint, numPoints, capacity,
                [spin](kelSTrailPoint& p, int32_t slot) { p.angle += SpinOf(slot, spin); });
    return;
  }
  const std::size_t kind = (c.show_time > 0 ? 1u : 0u) | (c.hide_time >= 0 ? 2u : 0u) | (sequence ? 4u : 0u) |
                           (c.animated_shader != 0 ? 8u : 0u);
  kDrawLoops[kind](*this, c, spin);
}
