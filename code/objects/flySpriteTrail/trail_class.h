// trail_class.h - the sprite trail's object class.
//
// kelSTrailClass holds the effect's parameters, its shader or numbered shader
// sequence (loaded by the first reference, unloaded by the last) and the ring
// capacity for new trails; CreateFlyEffect makes the trails, CreateObjClass the
// class. trail_class.cpp has its parameters, references and factories,
// shader_set.cpp the loading of the shader set.
//
// Installed with the package: the class's fields and the order of its virtual
// operations are part of the binary interface a host reads. A host calls only the
// virtual operations; the other members are the module's own.
#pragma once

#include "kelOverLife.h"
#include "kelTrailRing.h"
#include "kelVObjClass.h"

class kelSTrail;

// The buffer of the "shader" parameter, terminator included: a host that writes the
// text through the parameter's data pointer writes at most this many bytes.
constexpr int KEL_TRAIL_SHADER_SIZE = KEL_NAME_SIZE;

// The look of a sprite with keys, by its remaining life: its colour, its size over
// its birth size (grow's part) and the size keys' factor. The draw of a kind with keys
// fills a table of them for lives 0 to KEL_TRAIL_LOOK_LIVES - 1 whenever what they
// are made of changed, and looks each sprite up; a longer life is worked out as the
// table's entries are, so either way a sprite gets the same bytes.
struct kelSTrailLook {
  uint32_t argb;
  float grown;
  float factor;
};
constexpr int32_t KEL_TRAIL_LOOK_LIVES = 2048;

// What a table of looks was filled from: a draw whose inputs differ fills it again.
struct kelSTrailLookInputs {
  int32_t duration;
  int32_t showTime;
  int32_t hideTime;
  uint32_t color;
  int32_t fadeAlpha;
  uint32_t growBits;
  uint32_t keysRead;  // the count of key readings, which every ParamChanged of a text moves
  int32_t lives;      // entries filled; 0 before the first fill
};

// Keeps a parameter typo from asking for unbounded memory, as KEL_TRAIL_MAX_POINTS does.
constexpr int32_t KEL_TRAIL_MAX_SHADER_FRAMES = 1024;  // most shaders one sequence loads
// Once the emission countdown has run out only its sign matters; it never runs below this.
constexpr int32_t KEL_TRAIL_EMIT_TIMER_FLOOR = -(1 << 30);

// The engine's packing, whatever the includer's (/Zp, -fpack-struct, #pragma pack), as
// the Windows SDK's headers pin theirs: natural alignment, a pointer's size at most.
// (Clang in Visual C++ mode lets /Zp1 win over a pack of 8 with 4-byte pointers.)
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(push, 4)
#else
#pragma pack(push, 8)
#endif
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
  // The engine's 21 come first; color_over_life and size_over_life follow them.
  char shader[KEL_TRAIL_SHADER_SIZE];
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
  char color_over_life[KEL_OVER_LIFE_TEXT_SIZE];  // keys multiplying color over a sprite's life; empty: off
  char size_over_life[KEL_OVER_LIFE_TEXT_SIZE];   // keys multiplying the size over a sprite's life; empty: off

  // One handle itself when numShaders is 1; else an array of numShaders handles, or null.
  void* shaders;
  int32_t maxPoints;  // ring capacity for trails created from now on
  int32_t numShaders;

 protected:
  // The two texts as read by the last ParamChanged that named them (or null); count 0: off.
  kelOverLifeKeys colorKeys;
  kelOverLifeKeys sizeKeys;
  uint32_t keysRead;
  // The looks of the kinds with keys (render.cpp): a cache the draw refills, hence mutable.
  mutable kelSTrailLookInputs lookInputs;
  mutable kelSTrailLook looks[KEL_TRAIL_LOOK_LIVES];

  friend class kelSTrail;
  void CreateShaders();
  void DestroyShaders();
  void* GetShader(float phase);  // null while no shader is loaded
  int GetMaxPoints();            // 1 to KEL_TRAIL_MAX_POINTS, by kelTrailRingCapacity
  const kelOverLifeKeys& ColorKeys() const { return colorKeys; }
  const kelOverLifeKeys& SizeKeys() const { return sizeKeys; }
};
#pragma pack(pop)

// The offsets the engine reads, held to the layout table (see kelVModule.h).
KEL_LAYOUT_CHECKS_BEGIN
#define KEL_TRAIL_CLASS_AT(field, at) KEL_LAYOUT_ASSERT_AT(kelSTrailClass, field, at)
KEL_LAYOUT_TRAIL_CLASS(KEL_TRAIL_CLASS_AT)
#undef KEL_TRAIL_CLASS_AT
KEL_LAYOUT_CHECKS_END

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

// The plug-in's entry: one new trail class, or null when memory runs out.
extern "C" KEL_EXPORT kelObjClass* KEL_CDECL CreateObjClass(void);
