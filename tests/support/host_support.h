// host_support.h - small helpers every test of the module shares: a quiet engine to
// start from, the leak tracker's report as text (to print beside a failed "no
// tracked block left" check) and the call log as a list.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelHost.h"

namespace kelTest {

// A quiet engine: console captured (and cleared), no failures pending, nothing live,
// the random numbers seeded.
inline void QuietEngine(uint32_t seed) {
  kelHost_FailAllocation(0);
  kelHost_FailAllAllocations(0);
  kelHost_FailNextEntity(0);
  kelHost_SetDestroyMode(KEL_DESTROY_IMMEDIATE);
  kelHost_WorldReset();
  kelHost_ShaderReset();
  kelHost_LeakReset();
  kelHost_ConsoleCapture(1);
  kelHost_ConsoleClear();
  kelHost_SeedRandom(seed);
}

// One line "file:line bytes" per live tracked block.
inline std::string LeakReport() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  if (stream == nullptr) return "(no leak report: open_memstream failed)";
  kelHost_LeakReport(stream);
  std::fclose(stream);
  std::string report(text, size);
  std::free(text);
  return report;
}

// The service calls logged since the log was last cleared, as kelHostCall codes.
inline std::vector<int> CallLog() {
  const int* calls = nullptr;
  const int count = kelHost_CallLog(&calls);
  return std::vector<int>(calls, calls + count);
}

}  // namespace kelTest
