// layout_windows.cpp - the field offsets the engine's side reads, checked for 32-bit
// Windows with the Microsoft C++ ABI: a class's virtual-table pointer first, then its
// fields in order, each base's fields before a derived class's. Compiled into the
// check host, so a layout that moves fails the Windows build.
#include <cstddef>

#include "flySpriteTrail.h"

// offsetof on classes with virtual operations is conditionally supported; clang
// gives the ABI's offsets, which is what is checked here.
#pragma clang diagnostic ignored "-Winvalid-offsetof"

static_assert(sizeof(void*) == 4, "the Windows build is for 32-bit Windows");

static_assert(offsetof(kelParam, name) == 4);
static_assert(offsetof(kelParam, type) == 68);
static_assert(offsetof(kelParam, data) == 72);
static_assert(offsetof(kelParam, converter) == 76);
static_assert(sizeof(kelParam) == 80);

static_assert(offsetof(kelModuleClass, id) == 4);
static_assert(offsetof(kelModuleClass, name) == 8);
static_assert(offsetof(kelModuleClass, module) == 72);
static_assert(offsetof(kelModuleClass, file) == 136);
static_assert(offsetof(kelModuleClass, next) == 392);
static_assert(offsetof(kelModuleClass, params) == 396);
static_assert(offsetof(kelModuleClass, numParams) == 400);
static_assert(offsetof(kelModuleClass, flags) == 404);
static_assert(offsetof(kelModuleClass, refCount) == 408);
static_assert(sizeof(kelModuleClass) == 412);

static_assert(offsetof(kelObjClass, reserved1) == 412);
static_assert(offsetof(kelObjClass, dataSize) == 416);
static_assert(offsetof(kelObjClass, reserved2) == 420);
static_assert(sizeof(kelObjClass) == 424);
static_assert(sizeof(kelFlyEffectClass) == 424);

static_assert(offsetof(kelObj, objClass) == 4);
static_assert(sizeof(kelObj) == 8);

static_assert(offsetof(kelSTrailClass, shader) == 424);
static_assert(offsetof(kelSTrailClass, min_range) == 488);
static_assert(offsetof(kelSTrailClass, sprite_duration) == 492);
static_assert(offsetof(kelSTrailClass, birth_delay) == 496);
static_assert(offsetof(kelSTrailClass, size) == 500);
static_assert(offsetof(kelSTrailClass, size_var) == 504);
static_assert(offsetof(kelSTrailClass, color) == 508);
static_assert(offsetof(kelSTrailClass, fadealpha) == 512);
static_assert(offsetof(kelSTrailClass, ang_speed) == 516);
static_assert(offsetof(kelSTrailClass, grow) == 520);
static_assert(offsetof(kelSTrailClass, prestep_time) == 524);
static_assert(offsetof(kelSTrailClass, random_offset) == 528);
static_assert(offsetof(kelSTrailClass, distance) == 532);
static_assert(offsetof(kelSTrailClass, show_time) == 536);
static_assert(offsetof(kelSTrailClass, hide_time) == 540);
static_assert(offsetof(kelSTrailClass, noise) == 544);
static_assert(offsetof(kelSTrailClass, ns_period) == 548);
static_assert(offsetof(kelSTrailClass, ns_amplitude) == 552);
static_assert(offsetof(kelSTrailClass, ns_angspeed) == 556);
static_assert(offsetof(kelSTrailClass, phase_offset) == 560);
static_assert(offsetof(kelSTrailClass, animated_shader) == 564);
static_assert(offsetof(kelSTrailClass, color_over_life) == 568);
static_assert(offsetof(kelSTrailClass, size_over_life) == 632);
static_assert(offsetof(kelSTrailClass, shaders) == 696);
static_assert(offsetof(kelSTrailClass, maxPoints) == 700);
static_assert(offsetof(kelSTrailClass, numShaders) == 704);
static_assert(sizeof(kelSTrailClass) == 1612);  // the two read key sets (452 bytes each) follow numShaders
static_assert(sizeof(kelOverLifeKeys) == 452);

static_assert(offsetof(kelSTrailPoint, pos) == 0);
static_assert(offsetof(kelSTrailPoint, vel) == 12);
static_assert(offsetof(kelSTrailPoint, life) == 24);
static_assert(offsetof(kelSTrailPoint, size) == 28);
static_assert(offsetof(kelSTrailPoint, angle) == 32);
static_assert(offsetof(kelSTrailPoint, phase) == 36);
static_assert(sizeof(kelSTrailPoint) == 40);

static_assert(offsetof(kelSTrail, entity) == 8);
static_assert(offsetof(kelSTrail, owner) == 12);
static_assert(offsetof(kelSTrail, ownerSerial) == 16);
static_assert(offsetof(kelSTrail, points) == 20);
static_assert(offsetof(kelSTrail, lastPos) == 24);
static_assert(offsetof(kelSTrail, numPoints) == 36);
static_assert(offsetof(kelSTrail, firstPoint) == 40);
static_assert(offsetof(kelSTrail, state) == 44);
static_assert(offsetof(kelSTrail, emitTimer) == 48);
static_assert(offsetof(kelSTrail, boundsDirty) == 52);
static_assert(offsetof(kelSTrail, capacity) == 56);
static_assert(sizeof(kelSTrail) == 60);
