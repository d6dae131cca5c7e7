// engine_services.h - the contract between the module and the engine.
//
// Every function the module imports from the engine's four libraries, with what the
// module passes and what it relies on; the entity record as far as the module reads
// and writes it; the entity callback; and the operators through which the module's
// classes reach its own tracked allocation.
// All calls happen on the engine's thread. Ticks are milliseconds in the stand-in
// engine; the module only relies on them being integer counts of one unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3dx.h"

// ---- Macros of the contract, each with its default ----
// KEL_CDECL: the calling convention of every C boundary (the factory, the entity
// callback, the parameter converter, the engine services): __cdecl on Windows,
// whatever the including compiler's default (/Gz, /Gr), and nothing elsewhere.
#if defined(_WIN32)
#define KEL_CDECL __cdecl
#else
#define KEL_CDECL
#endif

// KEL_PRINTF_FORMAT(f, a): printf-style checking of argument a against the format in
// argument f, for the compilers that have it (GCC, Clang and clang-cl); empty for
// Visual C++, which has no such attribute.
#if defined(__GNUC__) || defined(__clang__)
#define KEL_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define KEL_PRINTF_FORMAT(f, a)
#endif

#if defined(_WIN32)
// Engine functions come from the engine's DLLs (which export them themselves when
// built with KEL_BUILDING_ENGINE); the plug-in's factory and classes are exported
// from fly_spritetrail.dll (KEL_BUILDING_MODULE) and imported by a host.
#if defined(KEL_BUILDING_ENGINE)
#define KEL_SERVICE __declspec(dllexport)
#else
#define KEL_SERVICE __declspec(dllimport)
#endif
#if defined(KEL_BUILDING_MODULE)
#define KEL_EXPORT __declspec(dllexport)
#else
#define KEL_EXPORT __declspec(dllimport)
#endif
#else
// Engine functions have default visibility: the engine libraries export them and
// the module imports them by their plain C names.
#define KEL_SERVICE __attribute__((visibility("default")))
// The plug-in's own exports: its factory and its classes, whole.
#define KEL_EXPORT __attribute__((visibility("default")))
#endif

// KEL_LAYOUT_CHECKS_BEGIN / _END: around the static_asserts of the offsets the engine
// reads. offsetof on a class with virtual operations is conditionally supported;
// GCC and Clang give the ABI's offsets and warn, which is switched off there alone.
#if defined(__GNUC__) || defined(__clang__)
#define KEL_LAYOUT_CHECKS_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
#define KEL_LAYOUT_CHECKS_END _Pragma("GCC diagnostic pop")
#else
#define KEL_LAYOUT_CHECKS_BEGIN
#define KEL_LAYOUT_CHECKS_END
#endif

// The linkage of the engine functions: plain C names, as the stand-in engine exports
// them. An engine that exports them with C++ names is reached by building with
// -DKEL_ENGINE_LINKAGE='"C++"'.
#ifndef KEL_ENGINE_LINKAGE
#define KEL_ENGINE_LINKAGE "C"
#endif

struct kelVEntityRef;

// Per-entity callback: (entity record, a value the module ignores, code) -> always 0.
typedef int(KEL_CDECL* kelVEntityProc)(kelVEntityRef* entity, uint32_t arg, int code);

enum : int {
  ENTITY_UPDATE = 1,   // once per tick
  ENTITY_RENDER = 2,   // when the entity is drawn
  ENTITY_DESTROY = 4,  // the entity is being destroyed; its owner object goes with it
};

// flags written on the trail's own entity right after creation.
constexpr uint32_t ENTITY_FLAGS_EFFECT = 0x08000000u;
// status bits of a followed entity that mean it is going away.
constexpr uint32_t ENTITY_STATUS_REMOVED = 0x00010000u;
constexpr uint32_t ENTITY_STATUS_DYING = 0x00200000u;
constexpr uint32_t ENTITY_STATUS_GONE = ENTITY_STATUS_REMOVED | ENTITY_STATUS_DYING;

// The engine's packing, whatever the includer's (/Zp, -fpack-struct, #pragma pack), as
// the Windows SDK's headers pin theirs: natural alignment, a pointer's size at most.
// (Clang in Visual C++ mode lets /Zp1 win over a pack of 8 with 4-byte pointers.)
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(push, 4)
#else
#pragma pack(push, 8)
#endif

// The engine's entity record, owned by the world. Fields in the engine's order with
// natural alignment: with 4-byte pointers the offsets are 0, 4, 8, 20, 32, 36, 40,
// 44, 48, 52 (56 bytes). With 8-byte pointers proc moves to 32, engine36 to 40, user
// to 48, engine44 to 56, engine48 to 60 and serial to 64 (72 bytes).
struct kelVEntityRef {
  uint32_t flags;               // own entity: ENTITY_FLAGS_EFFECT
  uint32_t status;              // followed entity: ENTITY_STATUS_GONE bits mean going away
  kelD3DX::D3DXVECTOR3 pos;     // followed: its position; own: centre of the trail's box
  kelD3DX::D3DXVECTOR3 extent;  // own: half size of the box
  kelVEntityProc proc;          // own: the callback
  uint32_t engine36;            // the engine's; never touched by the module
  void* user;                   // own: the object the callback works for
  uint32_t engine44;            // the engine's
  uint32_t engine48;            // the engine's
  uint32_t serial;              // followed: identity word; 0 means no live entity
};
#pragma pack(pop)

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(kelVEntityRef, status) == 4);
static_assert(offsetof(kelVEntityRef, pos) == 8);
static_assert(offsetof(kelVEntityRef, extent) == 20);
static_assert(offsetof(kelVEntityRef, proc) == 32);
static_assert(offsetof(kelVEntityRef, engine36) == 36);
static_assert(offsetof(kelVEntityRef, user) == 40);
static_assert(offsetof(kelVEntityRef, engine44) == 44);
static_assert(offsetof(kelVEntityRef, engine48) == 48);
static_assert(offsetof(kelVEntityRef, serial) == 52);
static_assert(sizeof(kelVEntityRef) == 56);
#else
static_assert(offsetof(kelVEntityRef, proc) == 32);
static_assert(offsetof(kelVEntityRef, user) == 48);
static_assert(offsetof(kelVEntityRef, serial) == 64);
#endif

enum kelVShaderType : int { DEFAULT_TYPE = 0 };

extern KEL_ENGINE_LINKAGE {
// ---- Leak tracker (zrMemLeak). Results are ignored. ----
// Registers a block TrackedAlloc has just obtained, under the asking file and line.
KEL_SERVICE int KEL_CDECL kelMemLeak_Alloc(void* block, const char* file, int line);
// Unregisters a block; called before the block is released.
KEL_SERVICE int KEL_CDECL kelMemLeak_Free(void* block);
// Reports an allocation that failed.
KEL_SERVICE int KEL_CDECL kelMemLeak_AllocFailed(std::size_t bytes, const char* file, int line);

// ---- Kernel (zrKernel). The module passes 0 as the timer argument. ----
// printf-style console output; module messages start with "\n" and end without one.
KEL_SERVICE int KEL_CDECL kelConsole_Print(const char* format, ...) KEL_PRINTF_FORMAT(1, 2);
// Current time in seconds (the noise wave).
KEL_SERVICE float KEL_CDECL kelTimer_GetTime(int which);
// This frame's step in seconds (the spin).
KEL_SERVICE float KEL_CDECL kelTimer_GetDeltaTime(int which);
// This frame's step in ticks; the module subtracts it from signed tick counts.
KEL_SERVICE uint32_t KEL_CDECL kelTimer_GetDeltaTicks(int which);
// A random number from 0 to 32767; the module relies on that range.
KEL_SERVICE uint32_t KEL_CDECL kelRandom_Rand(void);

// ---- World (zrWorld). ----
// A new zero-filled entity record (the module passes 0, 0, 64); null if none can be had.
KEL_SERVICE kelVEntityRef* KEL_CDECL kelVWorld_CreateEntity(uint32_t kind, int32_t group, uint32_t size);
// Destroys an entity; its callback gets ENTITY_DESTROY now or after the current pass.
KEL_SERVICE void KEL_CDECL kelVWorld_DestroyEntity(kelVEntityRef* entity);

// ---- Shader service (zrsh). Results are ignored. ----
// Loads a shader by name and writes its handle into *slot (the module clears it first).
KEL_SERVICE int KEL_CDECL kelVShader_CreateShader(const char* name, int flags, kelVShaderType type, void** slot,
                                                  int group);
// Releases the shader whose handle is in *slot.
KEL_SERVICE int KEL_CDECL kelVShader_DestroyShader(void** slot);
// Shader time for the next draws: a remaining-life fraction, or -1 for none.
KEL_SERVICE void KEL_CDECL kelVShader_SetTime(float time);
// Draws one camera-facing sprite; the module passes 0 and 1.0 for the last two.
KEL_SERVICE int KEL_CDECL kelVShader_DrawSprite(void* shader, const kelD3DX::D3DXVECTOR3* pos, float size,
                                                uint32_t color, float angle, uint8_t blend, float scale);
}

// ---- The module's tracked allocation. ----
// The module's objects live in blocks the engine's leak tracker knows, tagged with the
// file and line that made them. Each class of the module declares these operators; the
// framework defines them (a plain new-expression does not compile for such a class).
#define KEL_TRACKED_OPERATORS                                                          \
  static void* operator new(std::size_t bytes, const char* file, int line) noexcept;   \
  static void* operator new[](std::size_t bytes, const char* file, int line) noexcept; \
  static void* operator new(std::size_t, void* where) noexcept { return where; }       \
  static void operator delete(void* block) noexcept;                                   \
  static void operator delete[](void* block) noexcept;                                 \
  static void operator delete(void* block, const char* file, int line) noexcept;       \
  static void operator delete[](void* block, const char* file, int line) noexcept;     \
  static void operator delete(void*, void*) noexcept {}
