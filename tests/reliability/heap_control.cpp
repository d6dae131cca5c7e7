// heap_control.cpp - replaced global operator new and delete for one test binary.
//
// All forms go to malloc and free, so every allocation is paired with its own kind
// of release whichever form asked for it (the sanitizers check that pairing). The
// aligned forms are left to the library; nothing here allocates over-aligned types.
#include "heap_control.h"

#include <cstdlib>
#include <new>

namespace {

struct State {
  uint64_t nothrowCalls = 0;
  uint64_t throwingCalls = 0;
  uint64_t failCountdown = 0;
};
constinit State state;

void* Allocate(std::size_t bytes) { return std::malloc(bytes != 0 ? bytes : 1); }

void* AllocateOrThrow(std::size_t bytes) {
  ++state.throwingCalls;
  if (void* block = Allocate(bytes)) return block;
  throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t bytes) {
  ++state.nothrowCalls;
  if (state.failCountdown != 0 && --state.failCountdown == 0) return nullptr;
  return Allocate(bytes);
}

}  // namespace

namespace heap {

Counts Snapshot() { return {state.nothrowCalls, state.throwingCalls}; }
void FailNothrow(uint64_t nth) { state.failCountdown = nth; }

}  // namespace heap

void* operator new(std::size_t bytes) { return AllocateOrThrow(bytes); }
void* operator new[](std::size_t bytes) { return AllocateOrThrow(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return AllocateOrNull(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return AllocateOrNull(bytes); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
