// fuzz_support.h - what the fuzz targets share: a check that stops the run the way
// a sanitizer does (so libFuzzer keeps the input), a fresh engine for each input, and
// the end-of-input audit that nothing tracked is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host_support.h"
#include "kelHost.h"

#define FUZZ_CHECK(condition)                                                             \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

namespace fuzz {

// A quiet engine for each input.
inline void FreshEngine() { kelTest::QuietEngine(1); }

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
