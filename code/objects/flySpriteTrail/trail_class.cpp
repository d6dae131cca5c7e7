// trail_class.cpp - the sprite trail's object class: its parameters, its life with
// the reference count (the first reference loads the shader set, the last unloads
// it), and the factories, CreateFlyEffect for a trail and CreateObjClass for the
// class. The shader set itself is read and loaded in shader_set.cpp.
#include "trail_class.h"

#include "kelHelpers.h"
#include "kelTrailParams.h"
#include "trail.h"
#if KEL_POOLED_TRAILS
#include "trail_pool.h"
#endif

namespace {

// Every row of the table; the factory answers null for a class short of one.
#define KEL_COUNT_ROW(...) +1
constexpr int32_t kParamCount = 0 KEL_TRAIL_PARAMS(KEL_COUNT_ROW);
#undef KEL_COUNT_ROW

// The C++ type of a field of each kind of parameter.
enum class Kind { Text, Integer, Float, Colour, Switch };
template <Kind kind, typename Field>
constexpr bool kFieldFits = false;
template <>
constexpr bool kFieldFits<Kind::Text, char[KEL_TRAIL_SHADER_SIZE]> = true;
template <>
constexpr bool kFieldFits<Kind::Integer, int32_t> = true;
template <>
constexpr bool kFieldFits<Kind::Switch, int32_t> = true;
template <>
constexpr bool kFieldFits<Kind::Float, float> = true;
template <>
constexpr bool kFieldFits<Kind::Colour, kelColor> = true;

template <typename Field, typename Value>
void SetDefault(Field& field, Value value) {
  field = static_cast<Field>(value);
}
void SetDefault(char (&field)[KEL_TRAIL_SHADER_SIZE], const char* text) { kelCopyText(field, sizeof field, text); }

// Creates a parameter for one field and hands it to the class's list, which owns it
// from then on (and deletes it at once if the list cannot grow). A parameter that
// cannot be created is left out; AddParam refuses null.
template <typename Field>
void RegisterParam(kelModuleClass& owner, const char* name, Field& field) {
  owner.AddParam(new kelParam(name, &field, KEL_NO_CONVERTER));
}
void RegisterParam(kelModuleClass& owner, const char* name, char (&field)[KEL_TRAIL_SHADER_SIZE]) {
  owner.AddParam(new kelParam(name, field, KEL_NO_CONVERTER));
}

}  // namespace

// ---------------------------------------------------------------------------------
// The class: parameters
// ---------------------------------------------------------------------------------

// Each parameter's field takes its default and is registered, row by row, so the
// registration order is the table's, the order the engine lists them in until Create
// sorts them.
kelSTrailClass::kelSTrailClass()
    : shader{}, shaders(nullptr), maxPoints(0), numShaders(0), colorKeys{}, sizeKeys{}, keysRead(0), lookInputs{}, looks{} {
#define KEL_REGISTER_ROW(name, kind, value, ...)                                                       \
  static_assert(kFieldFits<Kind::kind, decltype(name)>, #name ": its field's type is not its kind's"); \
  SetDefault(name, value);                                                                             \
  RegisterParam(*this, #name, name);
  KEL_TRAIL_PARAMS(KEL_REGISTER_ROW)
#undef KEL_REGISTER_ROW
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
  if (param == nullptr || kelNameCompare(param->name, "color_over_life") == 0) {
    kelReadOverLife(color_over_life, KEL_OVER_LIFE_COLOR, colorKeys);
    ++keysRead;  // the draw's table of looks is filled again
  }
  if (param == nullptr || kelNameCompare(param->name, "size_over_life") == 0) {
    kelReadOverLife(size_over_life, KEL_OVER_LIFE_SIZE, sizeKeys);
    ++keysRead;
  }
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
#if KEL_POOLED_TRAILS
  // The slot keeps room behind the trail for the ring its constructor will ask for:
  // the class's capacity, worked out anew on the class's first reference.
  kelTrailPool::ExpectRing(refCount > 0 ? maxPoints : GetMaxPoints());
#endif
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
