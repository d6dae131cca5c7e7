// host_support.h - small helpers every test of the module shares: the leak tracker's
// report as text (to print beside a failed "no tracked block left" check) and the
// call log as a list.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelHost.h"

namespace kelTest {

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
