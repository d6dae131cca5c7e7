// layout_windows.cpp - the field offsets the engine's side reads, checked for 32-bit
// Windows with the Microsoft C++ ABI: a class's virtual-table pointer first, then its
// fields in order, each base's fields before a derived class's. Compiled into the
// check host, so a layout that moves fails the Windows build.
#include <cstddef>

#include "../support/kel_layout.h"
#include "flySpriteTrail.h"

// offsetof on classes with virtual operations is conditionally supported; clang
// gives the ABI's offsets, which is what is checked here.
#pragma clang diagnostic ignored "-Winvalid-offsetof"

static_assert(sizeof(void*) == 4, "the Windows build is for 32-bit Windows");

// The one table of the layout (tests/support/kel_layout.h), every row a check.
#define KEL_AT(type, field, at) static_assert(offsetof(type, field) == at, #type "::" #field " moved");
#define KEL_PARAM_AT(field, at) KEL_AT(kelParam, field, at)
#define KEL_MODULE_CLASS_AT(field, at) KEL_AT(kelModuleClass, field, at)
#define KEL_OBJ_CLASS_AT(field, at) KEL_AT(kelObjClass, field, at)
#define KEL_OBJ_AT(field, at) KEL_AT(kelObj, field, at)
#define KEL_TRAIL_CLASS_AT(field, at) KEL_AT(kelSTrailClass, field, at)
#define KEL_TRAIL_AT(field, at) KEL_AT(kelSTrail, field, at)
#define KEL_TRAIL_POINT_AT(field, at) KEL_AT(kelSTrailPoint, field, at)
KEL_LAYOUT_PARAM(KEL_PARAM_AT)
KEL_LAYOUT_MODULE_CLASS(KEL_MODULE_CLASS_AT)
KEL_LAYOUT_OBJ_CLASS(KEL_OBJ_CLASS_AT)
KEL_LAYOUT_OBJ(KEL_OBJ_AT)
KEL_LAYOUT_TRAIL_CLASS(KEL_TRAIL_CLASS_AT)
KEL_LAYOUT_TRAIL(KEL_TRAIL_AT)
KEL_LAYOUT_TRAIL_POINT(KEL_TRAIL_POINT_AT)

#define KEL_SIZE(type, bytes32, bytes64) static_assert(sizeof(type) == bytes32, #type " changed size");
KEL_LAYOUT_SIZES(KEL_SIZE)
