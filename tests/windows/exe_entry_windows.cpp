// exe_entry_windows.cpp - the entry point of our Windows test programs: the static
// initialisers, main with msvcrt's arguments, and its status as the exit code;
// the standard streams in binary mode.
#include <cstdlib>

#include "runtime_windows.h"

extern "C" {
struct kelStartupInfo {
  int newMode;
};
int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int expandWildcards, kelStartupInfo* info);
int __cdecl _setmode(int fd, int mode);
}

namespace {
constexpr int kBinaryMode = 0x8000;  // _O_BINARY
}

int main(int argc, char** argv);

extern "C" int mainCRTStartup(void) {
  int argc = 0;
  char** argv = nullptr;
  char** env = nullptr;
  kelStartupInfo info{0};
  if (__getmainargs(&argc, &argv, &env, 0, &info) != 0) std::abort();
  // What the programs print is compared byte for byte with the Linux build's: no
  // CR before each line break on the standard streams.
  _setmode(1, kBinaryMode);
  _setmode(2, kBinaryMode);
  kelRunInitialisers();
  // The entry point is the one place that calls main: that is its job here.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wmain"
  const int status = main(argc, argv);
#pragma clang diagnostic pop
  // exit, not a return: msvcrt flushes and closes the streams.
  std::exit(status);
}
