// fuzz_support.h - what the fuzz targets share: a check that stops the run the way
// a sanitizer does (so libFuzzer keeps the input), a fresh engine for each input, and
// the end-of-input audit that nothing tracked is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kelHost.h"

#define FUZZ_CHECK(condition)                                                             \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

namespace fuzz {

// A quiet engine: console captured (and cleared), no failures pending, nothing live.
inline void FreshEngine() {
  kelHost_FailAllocation(0);
  kelHost_FailAllAllocations(0);
  kelHost_FailNextEntity(0);
  kelHost_SetDestroyMode(KEL_DESTROY_IMMEDIATE);
  kelHost_WorldReset();
  kelHost_ShaderReset();
  kelHost_LeakReset();
  kelHost_ConsoleCapture(1);
  kelHost_ConsoleClear();
  kelHost_SeedRandom(1);
}

inline void ExpectNothingLeft() {
  if (kelHost_LiveBlocks() != 0) {
    kelHost_LeakReport(stderr);
    FUZZ_CHECK(kelHost_LiveBlocks() == 0);
  }
}

// Reads fuzz bytes front to back; past the end every read gives zeros.
class Bytes {
 public:
  Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word() {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(Byte()) << (8 * i);
    return word;
  }
  std::size_t Left() const { return size_ - at_; }
  const uint8_t* Rest() const { return data_ + at_; }
  void Skip(std::size_t count) { at_ += count < Left() ? count : Left(); }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace fuzz
