// msvc_strict.cpp - the installed headers as Visual C++ itself reads them. clang-cl
// takes GCC attributes in every mode, so this compile takes away what tells a
// header it is Clang or GCC and makes __attribute__ a syntax error: a GCC-only
// construct left unguarded breaks the build here, as it would break Visual C++.
// Compiled only (clang-cl /Zs). The C++ library's headers come first, as they read
// those macros themselves.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#if !defined(_MSC_VER)
#error "compiled as Visual C++ (clang-cl) only"
#endif
// The headers switch off Clang's and GCC's warning on offsetof in a class with
// virtual operations only when they know the compiler; Visual C++ has no such warning.
#pragma clang diagnostic ignored "-Winvalid-offsetof"
#undef __clang__
#undef __GNUC__
#undef __GNUC_MINOR__
#undef __GNUC_PATCHLEVEL__
#define __attribute__(x) +*+ not Visual C++ +*+

#include "d3dx.h"
#include "engine_services.h"
#include "kelHost.h"
#include "kelVModule.h"
#include "kelVObjClass.h"
#include "platform_hooks.h"

static_assert(sizeof(kelVEntityRef) == 56, "the entity record of a 32-bit engine");
