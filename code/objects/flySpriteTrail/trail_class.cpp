// trail_class.cpp - the sprite trail's object class: its parameters, its life with
// the reference count (the first reference loads the shader set, the last unloads
// it), and the factories, CreateFlyEffect for a trail and CreateObjClass for the
// class. The shader set itself is read and loaded in shader_set.cpp.
#include "trail_class.h"

#include <new>

#include "kelHelpers.h"
#include "trail.h"

namespace {

constexpr int32_t kParamCount = 23;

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
      color_over_life{},
      size_over_life{},
      shaders(nullptr),
      maxPoints(0),
      numShaders(0),
      colorKeys{},
      sizeKeys{} {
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
  // Added after the specified 21, whose order the engine's by-index look-ups know.
  RegisterParam(*this, "color_over_life", color_over_life);
  RegisterParam(*this, "size_over_life", size_over_life);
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

// A change of unknown parameter (null) reads both key texts again; the draw reads
// only the keys, so a text is read once per change, never per frame.
void kelSTrailClass::ParamChanged(kelParam* param) {
  maxPoints = GetMaxPoints();
  if (param != nullptr && kelNameCompare(param->name, "shader") == 0) {
    DestroyShaders();
    CreateShaders();
  }
  if (param == nullptr || kelNameCompare(param->name, "color_over_life") == 0)
    kelReadOverLife(color_over_life, KEL_OVER_LIFE_COLOR, colorKeys);
  if (param == nullptr || kelNameCompare(param->name, "size_over_life") == 0)
    kelReadOverLife(size_over_life, KEL_OVER_LIFE_SIZE, sizeKeys);
}

// The rule lives in the contract's kelTrailRing.h, so that a tool reading the two
// parameters sizes a ring exactly as the class does.
int kelSTrailClass::GetMaxPoints() { return kelTrailRingCapacity(sprite_duration, birth_delay); }

// ---------------------------------------------------------------------------------
// The class: references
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
extern "C" kelObjClass* KEL_CDECL CreateObjClass(void) {
  kelSTrailClass* const trailClass = KEL_NEW kelSTrailClass();
  if (trailClass != nullptr && trailClass->numParams != kParamCount) {
    delete trailClass;
    return nullptr;
  }
  return trailClass;
}

