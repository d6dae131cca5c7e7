// kelHost.h - the host's side of the stand-in engine.
//
// Tests, benchmarks and trailview drive the engine through this header: the frame
// step and the clock, the random numbers, the world and its flying entities, the
// captured console and draw list, the shader registry and the leak tracker; with
// platform_hooks.h, the allocation failures of global memory and a fixed clock. The
// module never includes it.
//
// The stand-in is deterministic: the same calls in the same order give the same
// results. Ticks are milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine_services.h"
#include "platform_hooks.h"  // the platform layer's own: failing global memory, a fixed clock

#if defined(_WIN32)
#if defined(KEL_BUILDING_ENGINE)
#define KEL_HOST_API __declspec(dllexport)
#else
#define KEL_HOST_API __declspec(dllimport)
#endif
#else
#define KEL_HOST_API __attribute__((visibility("default")))
#endif

extern "C" {

// ---- Console (zrKernel) ----
// Where kelConsole_Print goes: by default to stdout; with a capture on, into a buffer
// the host reads; with a sink, to a function, piece by piece, as it is printed.
typedef void(KEL_CDECL* kelHostConsoleSink)(const char* text, void* user);
KEL_HOST_API void KEL_CDECL kelHost_ConsoleCapture(int on);
KEL_HOST_API const char* KEL_CDECL kelHost_ConsoleText(void);  // everything captured since the last clear
KEL_HOST_API void KEL_CDECL kelHost_ConsoleClear(void);
KEL_HOST_API void KEL_CDECL kelHost_ConsoleSetSink(kelHostConsoleSink sink, void* user);  // null: back to stdout

// ---- Timer (zrKernel) ----
// The frame step in ticks and in seconds, and the clock in seconds, as the timer
// functions report them until changed.
KEL_HOST_API void KEL_CDECL kelHost_SetFrame(uint32_t deltaTicks, float deltaSeconds);
KEL_HOST_API void KEL_CDECL kelHost_SetTime(float seconds);
// One frame of ticks milliseconds: step = ticks, ticks / 1000 seconds, clock advanced by it.
KEL_HOST_API void KEL_CDECL kelHost_StepFrame(uint32_t ticks);
KEL_HOST_API uint64_t KEL_CDECL kelHost_TotalTicks(void);  // ticks stepped since the last reset

// ---- Random numbers (zrKernel) ----
// A seeded deterministic generator of 0..32767; queued values are served first.
KEL_HOST_API void KEL_CDECL kelHost_SeedRandom(uint32_t seed);
KEL_HOST_API void KEL_CDECL kelHost_QueueRandom(const uint32_t* values, int count);
KEL_HOST_API uint64_t KEL_CDECL kelHost_RandomDraws(void);  // kelRandom_Rand calls since the last reset

// ---- Call log (all four libraries) ----
// When on, each service call the module makes is appended as one code, in order.
enum kelHostCall : int {
  KEL_CALL_MEMLEAK_ALLOC = 1,
  KEL_CALL_MEMLEAK_FREE,
  KEL_CALL_MEMLEAK_ALLOC_FAILED,
  KEL_CALL_CONSOLE_PRINT,
  KEL_CALL_GET_TIME,
  KEL_CALL_GET_DELTA_TIME,
  KEL_CALL_GET_DELTA_TICKS,
  KEL_CALL_RAND,
  KEL_CALL_CREATE_ENTITY,
  KEL_CALL_DESTROY_ENTITY,
  KEL_CALL_CREATE_SHADER,
  KEL_CALL_DESTROY_SHADER,
  KEL_CALL_SET_TIME,
  KEL_CALL_DRAW_SPRITE,
};
// The log keeps the latest KEL_HOST_CALL_LOG_KEPT calls, oldest first; earlier
// ones are dropped, so a long run with the log on stays within a fixed size.
constexpr int KEL_HOST_CALL_LOG_KEPT = 1 << 20;
KEL_HOST_API void KEL_CDECL kelHost_CallLogEnable(int on);
KEL_HOST_API int KEL_CDECL kelHost_CallLog(const int** calls);  // number of codes; *calls points at them
KEL_HOST_API void KEL_CDECL kelHost_CallLogClear(void);

// ---- World (zrWorld) ----
enum kelHostDestroyMode : int {
  KEL_DESTROY_IMMEDIATE = 0,  // ENTITY_DESTROY is sent inside kelVWorld_DestroyEntity
  KEL_DESTROY_DEFERRED = 1,   // ENTITY_DESTROY is sent after the current update pass
};
KEL_HOST_API void KEL_CDECL kelHost_SetDestroyMode(int mode);
// Destroys every entity (ENTITY_DESTROY to those with a callback), forgets every
// flyer, and resets the timer, the random generator, the draw list and the call log.
KEL_HOST_API void KEL_CDECL kelHost_WorldReset(void);
// The world the module's calls and the passes reach: 0 (the one a reset selects) to
// KEL_HOST_WORLDS - 1, each with its own entities and destroy mode; the flyers, the
// clock, the random numbers and the draw list are shared. Refused inside a pass.
// A reset empties every world.
constexpr int KEL_HOST_WORLDS = 3;
KEL_HOST_API void KEL_CDECL kelHost_WorldSelect(int index);
// ENTITY_UPDATE to every live entity with a callback, in creation order; entities
// created during the pass wait for the next one; deferred destroys run at its end.
KEL_HOST_API void KEL_CDECL kelHost_WorldUpdate(void);
// ENTITY_RENDER to every live entity with a callback, in creation order.
KEL_HOST_API void KEL_CDECL kelHost_WorldRender(void);
KEL_HOST_API int KEL_CDECL kelHost_EntityCount(void);             // live entities from kelVWorld_CreateEntity
KEL_HOST_API kelVEntityRef* KEL_CDECL kelHost_Entity(int index);  // in creation order; null past the end
KEL_HOST_API uint64_t KEL_CDECL kelHost_EntitiesCreated(void);    // since the last reset
KEL_HOST_API void KEL_CDECL kelHost_FailNextEntity(int count);    // the next count creations answer null

// Flying entities: host-owned records with a unique nonzero serial, kept at their
// address and readable until the next reset, whatever happens to them.
KEL_HOST_API kelVEntityRef* KEL_CDECL kelHost_CreateFlyer(float x, float y, float z);
KEL_HOST_API void KEL_CDECL kelHost_MoveFlyer(kelVEntityRef* flyer, float x, float y, float z);
KEL_HOST_API void KEL_CDECL kelHost_SetFlyerStatus(kelVEntityRef* flyer,
                                                   uint32_t status);  // e.g. ENTITY_STATUS_REMOVED
KEL_HOST_API void KEL_CDECL
kelHost_ReuseFlyer(kelVEntityRef* flyer);  // a new serial: the record now names another entity

// ---- Shaders (zrsh) ----
// A registry of named shaders. kelVShader_CreateShader looks the name up without
// regard to case; a name that is not registered (the empty name included) gets a
// handle of its own too, marked unknown, so every load yields a non-null handle that
// names what was asked for. A registered name's handle stays valid until the next
// reset; an unknown name's handle while a load of it is not destroyed, and after its
// last release until KEL_HOST_SHADER_RELEASED_KEPT other unknown names have been
// released. The registry holds the registered names, the names loaded at the time and
// at most that many released ones, nothing more.
constexpr int KEL_HOST_SHADER_RELEASED_KEPT = 4096;
KEL_HOST_API void KEL_CDECL kelHost_RegisterShader(const char* name);
KEL_HOST_API const char* KEL_CDECL kelHost_ShaderName(const void* handle);  // null for a handle the service never gave
KEL_HOST_API int KEL_CDECL kelHost_ShaderKnown(const void* handle);         // 1 if its name was registered
KEL_HOST_API int KEL_CDECL kelHost_ShadersLoaded(void);                     // loads not yet destroyed
KEL_HOST_API int KEL_CDECL kelHost_ShaderRecords(void);                     // names the registry holds now
// kelVShader_CreateShader calls since reset (held at INT_MAX), and the name of the
// index-th of them as asked: only the latest KEL_HOST_SHADER_LOAD_NAMES_KEPT are
// kept, an older or later index answers null.
constexpr int KEL_HOST_SHADER_LOAD_NAMES_KEPT = 4096;
KEL_HOST_API int KEL_CDECL kelHost_ShaderLoads(void);
KEL_HOST_API const char* KEL_CDECL kelHost_ShaderLoadName(int index);
KEL_HOST_API void KEL_CDECL kelHost_ShaderReset(void);

// The draw list: every kelVShader_DrawSprite since the last clear, arguments by
// value (the position copied), with the shader time in force at the call.
// The engine's packing, whatever the includer's (/Zp, -fpack-struct, #pragma pack), as
// the Windows SDK's headers pin theirs: natural alignment, a pointer's size at most.
// (Clang in Visual C++ mode lets /Zp1 win over a pack of 8 with 4-byte pointers.)
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(push, 4)
#else
#pragma pack(push, 8)
#endif
struct kelHostDraw {
  void* shader;
  kelD3DX::D3DXVECTOR3 pos;
  float size;
  uint32_t color;
  float angle;
  uint8_t blend;
  float scale;
  float shaderTime;
};
#pragma pack(pop)
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(kelHostDraw, pos) == 4 && offsetof(kelHostDraw, blend) == 28 &&
                  offsetof(kelHostDraw, scale) == 32 && sizeof(kelHostDraw) == 40,
              "kelHostDraw: not the engine's layout");
#endif
KEL_HOST_API void KEL_CDECL kelHost_DrawListRecord(int on);  // on by default
KEL_HOST_API const kelHostDraw* KEL_CDECL kelHost_DrawList(int* count);
KEL_HOST_API void KEL_CDECL kelHost_DrawListClear(void);

// ---- Leak tracker (zrMemLeak) ----
KEL_HOST_API int KEL_CDECL kelHost_LiveBlocks(void);  // registered and not yet freed
KEL_HOST_API std::size_t KEL_CDECL kelHost_LiveBytes(void);
KEL_HOST_API int KEL_CDECL kelHost_FailedAllocs(void);  // kelMemLeak_AllocFailed calls since reset
// One line "file:line bytes" per live block to stream (null: none); answers the count. The
// stream is the C runtime's of the engine DLLs (msvcrt.dll on Windows): a host with
// another runtime passes null, or takes the lines through kelHost_LeakReportLines.
KEL_HOST_API int KEL_CDECL kelHost_LeakReport(FILE* stream);
// The same lines, each without its line break, handed to line(text, user) in order;
// null line counts only. No C runtime object crosses: for any host.
KEL_HOST_API int KEL_CDECL kelHost_LeakReportLines(kelHostConsoleSink line, void* user);
KEL_HOST_API void KEL_CDECL kelHost_LeakReset(void);  // forgets every block and count
}
