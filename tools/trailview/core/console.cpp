// console.cpp - the console sink and the line discipline shared with trailview's output.
#include "console.h"

#include <cstdio>
#include <cstring>

#include "kelHost.h"

namespace trailview {

namespace {

bool atLineStart = true;

void Echo(const char* text, void*) {
  if (text == nullptr || *text == '\0') return;
  if (atLineStart && *text == '\n') ++text;
  std::size_t n = std::strlen(text);
  if (n == 0) return;
  std::fwrite(text, 1, n, stdout);
  std::fflush(stdout);
  atLineStart = text[n - 1] == '\n';
}

}  // namespace

void InstallConsoleEcho() { kelHost_ConsoleSetSink(Echo, nullptr); }

void RemoveConsoleEcho() { kelHost_ConsoleSetSink(nullptr, nullptr); }

void EndConsoleLine() {
  if (!atLineStart) std::fputc('\n', stdout);
  atLineStart = true;
}

void PrintLine(const std::string& line) {
  EndConsoleLine();
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace trailview
