// check_runner.h - the checks of the Windows test programs: each failed check printed
// with the program's source and line, the counts kept for the program's summary line.
// Header-only, and plain C++17 with the C library alone, so that the check host (built
// with the module's flags) and the engine hosts (built by clang-cl against the
// installed headers only) count alike.
#pragma once

#include <cstdio>

// The source name failures are printed under, defined by each program.
extern const char* const kCheckProgram;

inline int passed = 0;
inline int failed = 0;

inline void Check(bool ok, int line, const char* what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAILED %s:%d: %s\n", kCheckProgram, line, what);
  }
}

#define CHECK(condition) Check((condition), __LINE__, #condition)
