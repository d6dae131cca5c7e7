// runtime_windows.cpp - the little of a C and C++ runtime that our Windows programs
// and fly_spritetrail.dll need, since no vendor runtime is linked into them.
//
// The static initialisers the compiler collects between .CRT$XCA and .CRT$XCZ (the
// fast-math tables are built by one) are run by the entry point of each program or
// library. The allocation operators, _purecall and _fltused are what the compiler
// expects of a runtime. The C functions themselves are msvcrt.dll's; only the two C99
// prints the mingw-w64 headers route calls to are built here over msvcrt's own, with
// C99 results: the text always terminated, and the length the whole text would have
// had. Windows only: the Linux build gets all of this from its C and C++ libraries.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "runtime_windows.h"

extern "C" {

// ---- Start-up ----

using kelInitialiser = void(__cdecl*)(void);

#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
// The linker sorts .CRT$XC* by name: these two bracket the compiler's .CRT$XCU entries.
__declspec(allocate(".CRT$XCA")) const kelInitialiser kelInitialisersBegin = nullptr;
__declspec(allocate(".CRT$XCZ")) const kelInitialiser kelInitialisersEnd = nullptr;

void kelRunInitialisers(void) {
  // The linker may pad between the groups with zeros; those entries are skipped.
  for (const kelInitialiser* entry = &kelInitialisersBegin + 1; entry < &kelInitialisersEnd; ++entry) {
    if (*entry != nullptr) (*entry)();
  }
}

// The compiler references this from every object that uses floating point.
int _fltused = 0;

// ---- Type information ----
// Every type descriptor the compiler writes for RTTI starts with the address of
// type_info's virtual table, which msvcrt.dll does not export (its type_info
// operations it does): each image carries its own. The runtime reads the
// descriptors' names, never this table; descriptors are static and never deleted.
static void KelTypeInfoNeverDeleted(void) { std::abort(); }
extern const void* const kelTypeInfoTable[1] __asm__("??_7type_info@@6B@");
const void* const kelTypeInfoTable[1] = {reinterpret_cast<const void*>(&KelTypeInfoNeverDeleted)};

// A pure virtual operation called during construction or destruction: a programming
// error with nothing sensible to continue with.
int __cdecl _purecall(void) { std::abort(); }

// ---- 64-bit division ----
// The compiler calls _aulldiv and _aullrem for 64-bit unsigned division on 32-bit x86;
// they take their arguments like stdcall and answer in edx:eax. msvcrt does not have
// them everywhere (Wine's lacks them), so they are here: shift-and-subtract long
// division in plain C, reached through two entry stubs that pass the arguments on.

struct kelQuotient {
  uint64_t quotient, remainder;
};

static kelQuotient DivideUnsigned(uint64_t dividend, uint64_t divisor) {
  if (divisor == 0) std::abort();
  kelQuotient result{0, 0};
  for (int bit = 63; bit >= 0; --bit) {
    result.remainder = (result.remainder << 1) | ((dividend >> bit) & 1u);
    if (result.remainder >= divisor) {
      result.remainder -= divisor;
      result.quotient |= uint64_t{1} << bit;
    }
  }
  return result;
}

uint64_t __cdecl kelDivideUnsigned(uint64_t dividend, uint64_t divisor) {
  return DivideUnsigned(dividend, divisor).quotient;
}
uint64_t __cdecl kelRemainderUnsigned(uint64_t dividend, uint64_t divisor) {
  return DivideUnsigned(dividend, divisor).remainder;
}

// Copies the four argument words below the return address and calls the C function;
// the stub then takes its 16 bytes of arguments off the stack itself.
#define KEL_DIVISION_STUB(name, target) \
  __attribute__((naked)) void name(void) { \
    __asm__("pushl 16(%esp)\n\tpushl 16(%esp)\n\tpushl 16(%esp)\n\tpushl 16(%esp)\n\t" \
            "calll _" #target "\n\taddl $16, %esp\n\tretl $16"); \
  }
KEL_DIVISION_STUB(_aulldiv, kelDivideUnsigned)
KEL_DIVISION_STUB(_aullrem, kelRemainderUnsigned)

// ---- Stack probes ----
// A function with more than a page of locals calls _chkstk with the size in eax
// before it moves the stack pointer: each page on the way down is touched in order,
// so the system's guard page grows the stack, and _chkstk lowers esp itself. Every
// register is kept (ecx and edx may hold arguments). Wine's msvcrt has no _chkstk.
__attribute__((naked)) void _chkstk(void) {
  __asm__(
      "pushl %ecx\n\t"
      "leal 8(%esp), %ecx\n\t"  // the caller's esp before the call
      "pushl %eax\n\t"
      "1:\n\t"
      "cmpl $0x1000, %eax\n\t"
      "jb 2f\n\t"
      "subl $0x1000, %ecx\n\t"
      "testl %ecx, (%ecx)\n\t"
      "subl $0x1000, %eax\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "subl %eax, %ecx\n\t"
      "testl %ecx, (%ecx)\n\t"  // ecx: the new top of the stack
      "movl 8(%esp), %eax\n\t"
      "movl %eax, -4(%ecx)\n\t"  // the return address just under it
      "movl (%esp), %eax\n\t"    // the size, as it came
      "xchgl %ecx, %esp\n\t"
      "movl 4(%ecx), %ecx\n\t"   // the caller's ecx
      "subl $4, %esp\n\t"
      "retl");
}

// ---- The standard streams ----
// The mingw-w64 headers reach stdin, stdout and stderr through this; msvcrt's are
// the first three entries of its stream table.
FILE* __cdecl __acrt_iob_func(unsigned index) { return &__iob_func()[index]; }

// ---- C99 prints over msvcrt's ----

// msvcrt's _vsnprintf answers -1 and leaves the buffer unterminated when the text
// does not fit; _vscprintf tells how long the whole text is.
int __cdecl __mingw_vsnprintf(char* buffer, std::size_t size, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int length = _vscprintf(format, again);
  va_end(again);
  if (size == 0 || buffer == nullptr) return length;
  const int written = _vsnprintf(buffer, size - 1, format, args);
  const std::size_t end = written < 0 || static_cast<std::size_t>(written) >= size ? size - 1
                                                                                     : static_cast<std::size_t>(written);
  buffer[end] = '\0';
  return length;
}

// The headers' vfprintf is an inline call of __mingw_vfprintf: msvcrt's own is reached
// by its symbol.
int __cdecl kelMsvcrtVfprintf(FILE* stream, const char* format, va_list args) __asm__("_vfprintf");
int __cdecl __mingw_vfprintf(FILE* stream, const char* format, va_list args) {
  return kelMsvcrtVfprintf(stream, format, args);
}

}  // extern "C"

// ---- Allocation ----
// Module objects take tracked global memory through their own class operators; these
// serve what has none (parameters, made with new (std::nothrow)), from msvcrt's heap.

namespace std {
const nothrow_t nothrow{};
}

// A test program playing an engine with a heap of its own brings its own operators
// (KEL_RUNTIME_HOST_OPERATORS).
#if !defined(KEL_RUNTIME_HOST_OPERATORS)
void* operator new(std::size_t bytes) {
  void* block = std::malloc(bytes != 0 ? bytes : 1);
  if (block == nullptr) std::abort();  // built without exceptions: nothing to throw
  return block;
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return std::malloc(bytes != 0 ? bytes : 1); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return std::malloc(bytes != 0 ? bytes : 1);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#endif
