// runtime_check.cpp - the pieces of runtime the Windows programs and the DLL carry
// themselves (runtime_windows.cpp), checked in the check host, which links the same
// code. The sines are no part of it: trig_sweep holds the DLL's to the Linux build's.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime_check.h"

namespace {

// ---- Bounded prints: always terminated, answering the whole text's length ----

void CheckBoundedPrint(CheckFunction check) {
  struct Case {
    std::size_t size;
    int length;
    const char* text;
  } const kCases[] = {
      {8, 9, "1234567"},   // cut: msvcrt's own would leave the buffer unterminated
      {10, 9, "123456789"},
      {9, 9, "12345678"},  // one short: the terminator takes the last byte
      {1, 9, ""},
  };
  for (const Case& c : kCases) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    const int length = std::snprintf(buffer, c.size, "%s", "123456789");
    check(length == c.length && std::strcmp(buffer, c.text) == 0, __LINE__, c.text);
    check(buffer[c.size] == 'x', __LINE__, "nothing written past the size");
  }
  char untouched[4] = "abc";
  check(std::snprintf(untouched, 0, "%d", 12345) == 5 && std::strcmp(untouched, "abc") == 0, __LINE__,
        "size 0 writes nothing and answers the length");
  char number[32];
  std::snprintf(number, sizeof number, "%.5f %.2f %.5f", 2.675, 2.675, 1.0 / 3.0);
  check(std::strcmp(number, "2.67500 2.67 0.33333") == 0, __LINE__, number);
}

// ---- 64-bit division, which the compiler hands to _aulldiv and _aullrem ----

void CheckDivision(CheckFunction check) {
  struct Case {
    uint64_t dividend, divisor, quotient, remainder;
  } const kCases[] = {
      {10, 3, 3, 1},
      {12345678901234567890ull, 1000000007, 12345678814ull, 814816192},
      {~0ull, 0x100000000ull, 0xFFFFFFFFull, 0xFFFFFFFFull},
      {~0ull, 1, ~0ull, 0},
      {1, ~0ull, 0, 1},
      {0x8000000000000001ull, 0x7FFFFFFFFFFFFFFFull, 1, 2},
  };
  for (const Case& c : kCases) {
    volatile uint64_t dividend = c.dividend, divisor = c.divisor;  // no folding at compile time
    check(dividend / divisor == c.quotient && dividend % divisor == c.remainder, __LINE__, "64-bit division");
  }
}

// ---- Stack probes: a frame of many pages, arguments in registers ----

// fastcall: a and b arrive in ecx and edx, which _chkstk must keep.
__attribute__((noinline, fastcall)) int BigFrame(int a, int b) {
  volatile unsigned char block[64 * 1024];
  for (std::size_t i = 0; i < sizeof block; i += 1024) block[i] = static_cast<unsigned char>(i >> 10);
  int sum = 0;
  for (std::size_t i = 0; i < sizeof block; i += 1024) sum += block[i];
  return sum + a * 1000 + b;  // 0 + 1 + ... + 63 = 2016
}

void CheckStackProbe(CheckFunction check) {
  check(BigFrame(7, 5) == 2016 + 7005, __LINE__, "a frame of 64 KiB with its register arguments");
}

}  // namespace

void CheckRuntime(CheckFunction check) {
  CheckBoundedPrint(check);
  CheckDivision(check);
  CheckStackProbe(check);
}
