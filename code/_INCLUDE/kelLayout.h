// kelLayout.h - where the engine finds each field of the exported classes and the
// entity record, and how big each is: the one table of the binary interface's layout,
// installed with the contract.
//
// The installed headers check their own classes against it at compile time
// (static_asserts at the end of kelVModule.h, kelVObjClass.h, trail_class.h and
// trail.h: every offset with 4-byte pointers, every size with either), so a host
// built with another packing, or headers that drifted, stop the build instead of
// reading the wrong field. tests/reliability/layout_test.cpp measures real objects
// against it, and holds docs/integration.md's sizes to it. A new field changes the
// rows here and nothing else.
//
// Macros only, so that every one of those programs can read it: each list calls X once
// per field, X(field, offset with 4-byte pointers); KEL_LAYOUT_SIZES calls X(type,
// bytes with 4-byte pointers, bytes with 8-byte pointers).
#pragma once

// clang-format off
#define KEL_LAYOUT_PARAM(X) \
  X(name, 4) X(type, 68) X(data, 72) X(converter, 76)

#define KEL_LAYOUT_MODULE_CLASS(X) \
  X(id, 4) X(name, 8) X(module, 72) X(file, 136) X(next, 392) X(params, 396) X(numParams, 400) X(flags, 404) \
  X(refCount, 408)

#define KEL_LAYOUT_OBJ_CLASS(X) \
  X(reserved1, 412) X(dataSize, 416) X(reserved2, 420)

#define KEL_LAYOUT_OBJ(X) \
  X(objClass, 4)

// The parameter fields first, in memory order, then the shader set and the ring size;
// the two read key sets (kelOverLifeKeys, kelOverLife.h) and the table of looks
// (kelSTrailLook) follow, not the engine's to read.
#define KEL_LAYOUT_TRAIL_CLASS(X) \
  X(shader, 424) X(min_range, 488) X(sprite_duration, 492) X(birth_delay, 496) X(size, 500) X(size_var, 504) \
  X(color, 508) X(fadealpha, 512) X(ang_speed, 516) X(grow, 520) X(prestep_time, 524) X(random_offset, 528) \
  X(distance, 532) X(show_time, 536) X(hide_time, 540) X(noise, 544) X(ns_period, 548) X(ns_amplitude, 552) \
  X(ns_angspeed, 556) X(phase_offset, 560) X(animated_shader, 564) X(color_over_life, 568) \
  X(size_over_life, 632) \
  X(shaders, 696) X(maxPoints, 700) X(numShaders, 704)

#define KEL_LAYOUT_TRAIL(X) \
  X(objClass, 4) X(entity, 8) X(owner, 12) X(ownerSerial, 16) X(points, 20) X(lastPos, 24) X(numPoints, 36) \
  X(firstPoint, 40) X(state, 44) X(emitTimer, 48) X(boundsDirty, 52) X(capacity, 56)

// No pointer in it: the same on either word size.
#define KEL_LAYOUT_TRAIL_POINT(X) \
  X(pos, 0) X(vel, 12) X(life, 24) X(size, 28) X(angle, 32) X(phase, 36)

#define KEL_LAYOUT_SIZES(X) \
  X(kelParam, 80, 96) X(kelModuleClass, 412, 432) X(kelObjClass, 424, 440) X(kelFlyEffectClass, 424, 440) \
  X(kelObj, 8, 16) X(kelSTrailClass, 26224, 26248) X(kelSTrail, 60, 88) X(kelSTrailPoint, 40, 40) \
  X(kelVEntityRef, 56, 72) X(kelOverLifeKeys, 452, 452) X(kelSTrailLook, 12, 12)
// clang-format on

// The checks the headers make with the table: offsetof and sizeof held to a row, for
// the word size being compiled (offsets with 4-byte pointers only: with 8, only the
// sizes are the table's).
#define KEL_LAYOUT_ASSERT_AT(type, field, at) \
  static_assert(sizeof(void*) != 4 || offsetof(type, field) == at, #type "::" #field ": not the engine's layout");
#define KEL_LAYOUT_ASSERT_SIZE(type, bytes32, bytes64) \
  static_assert(sizeof(type) == (sizeof(void*) == 4 ? bytes32 : bytes64), #type ": not the engine's size");
