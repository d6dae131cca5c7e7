// tracked_alloc.cpp - the module's own allocation: zero-filled global memory that the
// engine's leak tracker knows about, tagged with the file and line that asked for it.
#include <cstdint>

#include "kelHelpers.h"
#include "kelVObjClass.h"
#include "win32.h"

void* TrackedAlloc(std::size_t bytes, const char* file, int line) {
  if (bytes == 0) return nullptr;

  HGLOBAL handle = GlobalAlloc(GHND, bytes);
  void* block = handle != nullptr ? GlobalLock(handle) : nullptr;
  if (block == nullptr) {
    // A handle that will not lock is of no use to anyone; give it back before reporting.
    if (handle != nullptr) GlobalFree(handle);
    kelMemLeak_AllocFailed(bytes, file, line);
    return nullptr;
  }
  kelMemLeak_Alloc(block, file, line);
  return block;
}

void TrackedFree(void* block) {
  if (block == nullptr) return;

  // The tracker must forget the block before its address can be handed out again.
  kelMemLeak_Free(block);
  HGLOBAL handle = GlobalHandle(block);
  GlobalUnlock(handle);
  GlobalFree(handle);
}

void* TrackedAllocArray(std::size_t count, std::size_t size, const char* file, int line) {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    // No block can be that large: report it as the failure it is rather than
    // allocating the wrapped-around, far too small byte count.
    kelMemLeak_AllocFailed(SIZE_MAX, file, line);
    return nullptr;
  }
  return TrackedAlloc(bytes, file, line);
}

// The operators of the two roots of the module's classes; every class derived from
// them allocates through these.
#define KEL_DEFINE_TRACKED_OPERATORS(Class)                                                    \
  void* Class::operator new(std::size_t bytes, const char* file, int line) noexcept {         \
    return TrackedAlloc(bytes, file, line);                                                   \
  }                                                                                           \
  void* Class::operator new[](std::size_t bytes, const char* file, int line) noexcept {       \
    return TrackedAlloc(bytes, file, line);                                                   \
  }                                                                                           \
  void Class::operator delete(void* block) noexcept { TrackedFree(block); }                   \
  void Class::operator delete[](void* block) noexcept { TrackedFree(block); }                 \
  void Class::operator delete(void* block, const char*, int) noexcept { TrackedFree(block); } \
  void Class::operator delete[](void* block, const char*, int) noexcept { TrackedFree(block); }

KEL_DEFINE_TRACKED_OPERATORS(kelModuleClass)
KEL_DEFINE_TRACKED_OPERATORS(kelObj)
