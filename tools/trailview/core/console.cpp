// console.cpp - the console sink and the line discipline shared with trailview's output.
#include "console.h"

#include <cstdio>
#include <cstring>

#include "kelHost.h"

namespace trailview {

namespace {

// Shared by Echo, EndConsoleLine and PrintLine; it must follow whatever they write to stdout, or
// breaks get doubled or lost.
bool atLineStart = true;

void Echo(const char* text, void*) {
  if (text == nullptr || *text == '\0') return;
  if (atLineStart && *text == '\n') ++text;
  std::size_t n = std::strlen(text);
  // A lone "\n" at a line start is empty by now, so nothing is printed and the flag stays true.
  if (n == 0) return;
  const std::string shown = Printable({text, n});
  std::fwrite(shown.data(), 1, shown.size(), stdout);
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

std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // The unsigned copy keeps bytes from 0x80 up, as in UTF-8 text, from comparing as negative and
    // being escaped. ESC, 0x1B, comes out as \x1B.
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

void PrintError(const std::string& line) {
  std::fputs((Printable(line) + "\n").c_str(), stderr);
  std::fflush(stderr);
}

void PrintLine(const std::string& line) {
  // Closes a module message left open, so this line starts in the first column.
  EndConsoleLine();
  std::fputs(Printable(line).c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace trailview
