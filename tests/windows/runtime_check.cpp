// runtime_check.cpp - the pieces of runtime the Windows programs and the DLL carry
// themselves (runtime_windows.cpp, sinf_windows.cpp, sincos_windows.cpp), checked
// in the check host, which links the same code.
#include <bit>
#include <cmath>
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

// ---- The sines: the Linux build's results bit for bit ----

void CheckSines(CheckFunction check) {
  // The GNU C library's sinf, including two inputs where it is a bit off the
  // correctly rounded result (which would be 0x1.0a402ep-10 and 0x1.3bacd2p-10).
  struct FloatCase {
    float x, sine;
  } const kFloatCases[] = {
      {0x1p-1f, 0x1.eaee88p-2f},         {0x1p+1f, 0x1.d18f6ep-1f},
      {-0x1p+1f, -0x1.d18f6ep-1f},       {0x1.9p+6f, -0x1.03425cp-1f},
      {0x1.dep+6f, 0x1.e8392p-4f},       {0x1.e4p+6f, 0x1.ff64b6p-1f},  // both sides of 120
      {0x1.f4p+9f, 0x1.a75cc2p-1f},      {0x1.6e36p+21f, -0x1.c1c972p-1f},
      {-0x1.6e36p+21f, 0x1.c1c972p-1f},  {0x1.4f8b58p-17f, 0x1.4f8b58p-17f},
      {0x1.0a4032p-10f, 0x1.0a403p-10f}, {0x1.3bacd8p-10f, 0x1.3bacd4p-10f},
  };
  for (const FloatCase& c : kFloatCases) {
    const float sine = std::sin(c.x);
    check(std::bit_cast<uint32_t>(sine) == std::bit_cast<uint32_t>(c.sine), __LINE__, "sinf");
  }
  // The Linux build's double sine and cosine: where msvcrt's differ in the last bit, and
  // far beyond the range of the x87 instructions (1.6e30 and the largest double), where
  // only a full reduction by 2/pi finds the angle. The whole range is swept by trig_sweep.
  struct DoubleCase {
    bool cosine;
    double x, value;
  } const kDoubleCases[] = {
      {false, 0x1.3afbccp-6, 0x1.3af6d46ae4575p-6},  {false, 0x1.d4176ap+4, -0x1.a99bc788f07bcp-1},
      {false, 0x1.83f4aep+6, 0x1.8f2ad55582859p-2},  {true, 0x1.add818p+3, 0x1.4b9cfe0bcd0abp-1},
      {false, -0.0, -0.0},                           {true, 0.0, 1.0},
      {false, 1e22, -0x1.b453ab76bf397p-1},          {true, 1e22, 0x1.0be2cef01c8f4p-1},
      {false, 0x1.431e0fae6d721p+100, -0x1.f3832f299fbb9p-1},
      {false, 0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8},
      {true, 0x1.fffffffffffffp+1023, -0x1.fffe62ecfab75p-1},
  };
  for (const DoubleCase& c : kDoubleCases) {
    volatile double x = c.x;
    const double value = c.cosine ? std::cos(x) : std::sin(x);
    check(std::bit_cast<uint64_t>(value) == std::bit_cast<uint64_t>(c.value), __LINE__, c.cosine ? "cos" : "sin");
  }
  // The infinities give the processor's default NaN, as the GNU library's do.
  volatile double infinity = HUGE_VAL;
  check(std::bit_cast<uint64_t>(std::sin(infinity)) == 0xfff8000000000000ull &&
            std::bit_cast<uint64_t>(std::cos(-infinity)) == 0xfff8000000000000ull,
        __LINE__, "NaN for the infinities");
}

}  // namespace

void CheckRuntime(CheckFunction check) {
  CheckBoundedPrint(check);
  CheckDivision(check);
  CheckStackProbe(check);
  CheckSines(check);
}
