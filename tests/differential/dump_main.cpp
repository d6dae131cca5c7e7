// dump_main.cpp - the differential dump's program.
//
//   differential_dump [--plugin PATH] [--flight N]    the whole dump (or one flight) to stdout
//   differential_dump [--plugin PATH] --record        the golden record to stdout
//   differential_dump [--plugin PATH] --check FILE    compare with the golden record in FILE
//   differential_dump [--plugin PATH] --write FILE    write the golden record into FILE
//
// The golden record is one line per flight (index, hash of its text, its lines,
// its name) and the first lines of the dump, for reading. --check names the first
// flight that differs; with KEL_REGENERATE_DIFFERENTIAL set it writes the record
// instead. Exit status: 0 when equal or written, 1 when different, 2 on bad usage
// or a file that cannot be read or written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin_loader.h"
#include "scenario.h"

namespace {

using namespace kelDiff;

constexpr int kHeadLines = 40;

// ---- Text in a fixed buffer ----

struct Text {
  // Holds 65535 characters at most, since the last byte is kept for the terminator. At 64 KiB it
  // is large for a stack, which is why the long-lived instances in Check and main are static.
  char data[1 << 16];
  std::size_t used = 0;
  // Stays set once a piece has been refused; ReadFile uses it to tell a file that fits from one
  // that does not.
  bool full = false;

  void Add(const char* text, std::size_t length) {
    // The >= leaves room for the terminator: with 65530 used, 5 more characters fit and 6 do not.
    // A piece that does not fit is left out whole, not cut.
    if (used + length >= sizeof data) {
      full = true;
      return;
    }
    std::memcpy(data + used, text, length);
    used += length;
    data[used] = '\0';
  }
  void Add(const char* text) { Add(text, std::strlen(text)); }
};

// Fills from the last digit backwards, the lowest four bits first, so leading zeros stay and the
// hash column keeps its width: 0x1f becomes fourteen zeros and "1f".
void Hex64(char (&out)[17], uint64_t value) {
  for (int i = 15; i >= 0; --i, value >>= 4) out[i] = "0123456789abcdef"[value & 0xFu];
  out[16] = '\0';
}

// ---- Sinks ----

void ToStdout(const char* text, std::size_t length, void*) { std::fwrite(text, 1, length, stdout); }

// Keeps the first kHeadLines lines, each behind "> ".
struct Head {
  Text* text;
  int lines = 0;
  // Carried from one sink call to the next, because the flight's writer hands over full buffers
  // that may end in the middle of a line.
  bool atLineStart = true;
};

// Goes character by character so that it can stop right behind the last wanted line break, even
// inside a chunk; later chunks then add nothing.
void ToHead(const char* text, std::size_t length, void* user) {
  Head& head = *static_cast<Head*>(user);
  for (std::size_t i = 0; i < length && head.lines < kHeadLines; ++i) {
    if (head.atLineStart) head.text->Add("> ", 2);
    head.text->Add(&text[i], 1);
    head.atLineStart = text[i] == '\n';
    if (head.atLineStart) ++head.lines;
  }
}

// ---- The golden record ----

void BuildRecord(Factory factory, Text& record) {
  record.Add(
      "# The differential dump's golden record: per flight its index, the 64-bit FNV-1a hash\n"
      "# of its text, its lines and its name; then the dump's first lines. Written by\n"
      "# `make dump-golden` after a deliberate change of what the effect does; `make dump`\n"
      "# prints the whole dump for diffing.\n");
  // Collected apart from the record, because flight 0 yields its text while the hash lines, which
  // come first in the record, are still being made.
  Text headText;
  Head head{&headText};
  for (int i = 0; i < FlightCount(); ++i) {
    // Only flight 0 gets a sink. The others run with a null one: their text is still hashed and
    // counted, but goes nowhere.
    const FlightResult result = RunFlight(i, factory, i == 0 ? ToHead : nullptr, &head);
    char hash[17];
    Hex64(hash, result.hash);
    // With a two-digit index and a twenty-digit line count, 117 characters are left for the name;
    // a longer one would be cut along with its line break.
    char line[160];
    std::snprintf(line, sizeof line, "%02d %s %llu %s\n", i, hash, static_cast<unsigned long long>(result.lines),
                  FlightName(i));
    record.Add(line);
  }
  record.Add("# The first lines of the dump:\n");
  record.Add(headText.data, headText.used);
}

// Appends to text, so the caller passes an empty one. A file too large for the buffer counts as
// unreadable.
bool ReadFile(const char* path, Text& text) {
  std::FILE* const file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.Add(chunk, n);
  const bool ok = std::ferror(file) == 0 && !text.full;
  std::fclose(file);
  return ok;
}

// Written beside the target and renamed over it, so a failure leaves the old record whole.
bool WriteFile(const char* path, const Text& text) {
  char temporary[1024];
  // snprintf returns the length it needed, so a path too long for the buffer is refused before a
  // file is touched.
  if (std::snprintf(temporary, sizeof temporary, "%s.new", path) >= static_cast<int>(sizeof temporary)) return false;
  std::FILE* const file = std::fopen(temporary, "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(text.data, 1, text.used, file) == text.used;
  // fclose stands first so that it runs even after a short write; it also flushes, and may be the
  // first to report a full disk.
  ok = std::fclose(file) == 0 && ok;
  if (ok) ok = std::rename(temporary, path) == 0;
  if (!ok) std::remove(temporary);
  return ok;
}

// The line starting at offset, without its break; offset moves past it.
bool NextLine(const Text& text, std::size_t& offset, const char*& line, std::size_t& length) {
  // A last line without a break still counts: "a\nb" gives "a" and offset 2, then "b" and offset
  // 3, then false.
  if (offset >= text.used) return false;
  line = text.data + offset;
  const char* const end = static_cast<const char*>(std::memchr(line, '\n', text.used - offset));
  length = end != nullptr ? static_cast<std::size_t>(end - line) : text.used - offset;
  offset += length + (end != nullptr ? 1 : 0);
  return true;
}

// In the record, comment lines start with '#' and head lines with '>', so a leading digit marks a
// flight.
bool IsFlightLine(const char* line, std::size_t length) { return length > 2 && line[0] >= '0' && line[0] <= '9'; }

int Check(const char* path, const Text& record) {
  static Text golden;
  if (!ReadFile(path, golden)) {
    std::fprintf(stderr, "differential: cannot read the golden record %s (make dump-golden writes it)\n", path);
    return 2;
  }
  std::size_t want = 0, got = 0;
  const char *wantLine = nullptr, *gotLine = nullptr;
  std::size_t wantLength = 0, gotLength = 0;
  for (int lineNumber = 1;; ++lineNumber) {
    const bool haveWant = NextLine(golden, want, wantLine, wantLength);
    const bool haveGot = NextLine(record, got, gotLine, gotLength);
    // Only both texts ending together means equal; if one ends early, the other's next line is
    // reported as the difference.
    if (!haveWant && !haveGot) break;
    if (haveWant && haveGot && wantLength == gotLength && std::memcmp(wantLine, gotLine, wantLength) == 0) continue;
    if (haveGot && IsFlightLine(gotLine, gotLength)) {
      std::fprintf(stderr, "differential: flight %.*s\n  differs from %s:%d, which records\n  %.*s\n",
                   static_cast<int>(gotLength), gotLine, path, lineNumber, static_cast<int>(wantLength),
                   haveWant ? wantLine : "(nothing)");
    } else {
      // The lines point into the buffers and have no terminator of their own, hence the explicit
      // lengths; 9 is the length of "(nothing)".
      std::fprintf(stderr, "differential: %s:%d records\n  %.*s\n  but the dump gives\n  %.*s\n", path, lineNumber,
                   static_cast<int>(haveWant ? wantLength : 9), haveWant ? wantLine : "(nothing)",
                   static_cast<int>(haveGot ? gotLength : 9), haveGot ? gotLine : "(nothing)");
    }
    std::fprintf(stderr,
                 "differential: compare `make dump` of this tree with one of the last good commit;\n"
                 "  after a deliberate change, `make dump-golden` records the new results.\n");
    return 1;
  }
  std::printf("differential: %d flights as recorded in %s\n", FlightCount(), path);
  return 0;
}

// KEL_REGENERATE_DIFFERENTIAL is set (to anything).
bool RegenerateRequested() { return std::getenv("KEL_REGENERATE_DIFFERENTIAL") != nullptr; }

int Usage() {
  std::fprintf(stderr,
               "usage: differential_dump [--plugin PATH] [--without-leak-calls]\n"
               "                         [--flight N | --record | --check FILE | --write FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* plugin = DefaultPluginPath();
  const char* checkPath = nullptr;
  const char* writePath = nullptr;
  bool record = false;
  // -1 stands for all flights, as 0 is a valid index.
  int only = -1;
  for (int i = 1; i < argc; ++i) {
    // An option that lacks its value matches no branch and ends in the error at the bottom.
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--plugin") == 0 && hasValue) {
      plugin = argv[++i];
    } else if (std::strcmp(argv[i], "--check") == 0 && hasValue) {
      checkPath = argv[++i];
    } else if (std::strcmp(argv[i], "--write") == 0 && hasValue) {
      writePath = argv[++i];
    } else if (std::strcmp(argv[i], "--record") == 0) {
      record = true;
    } else if (std::strcmp(argv[i], "--without-leak-calls") == 0) {
      // Changes the text of the flights and so can change their hashes: a record compares only
      // with one made under the same setting.
      LeaveOutLeakCalls(true);
    } else if (std::strcmp(argv[i], "--flight") == 0 && hasValue) {
      const char* const text = argv[++i];
      const char* end = text;
      // Stopping at 1000 keeps the number from overflowing: "12345" stops at 1234 with the 5
      // unread, which the next test refuses, as it does an empty text or "-1".
      for (only = 0; *end >= '0' && *end <= '9' && only < 1000; ++end) only = only * 10 + (*end - '0');
      if (end == text || *end != '\0' || only >= FlightCount()) {
        std::fprintf(stderr, "differential_dump: --flight %s: not a flight number (0 to %d)\n", text,
                     FlightCount() - 1);
        return 2;
      }
    } else {
      std::fprintf(stderr, "differential_dump: unknown option or missing value: %s\n", argv[i]);
      return Usage();
    }
  }
  // Each comparison adds 0 or 1, so more than one mode is refused; none at all means the whole
  // dump.
  if ((checkPath != nullptr) + (writePath != nullptr) + record + (only >= 0) > 1) return Usage();

  char why[512] = "";
  const Factory factory = LoadPlugin(plugin, why, sizeof why);
  if (factory == nullptr) {
    std::fprintf(stderr, "differential_dump: cannot load the plug-in %s: %s\n", plugin, why);
    return 2;
  }
  int status = 0;
  if (checkPath != nullptr || writePath != nullptr || record) {
    static Text text;
    BuildRecord(factory, text);
    // Turns a check into a write to the same file; an explicit --write keeps its own path.
    if (writePath == nullptr && checkPath != nullptr && RegenerateRequested()) writePath = checkPath;
    if (writePath != nullptr) {
      if (!WriteFile(writePath, text)) {
        std::fprintf(stderr, "differential_dump: cannot write %s\n", writePath);
        status = 2;
      } else {
        std::printf("differential: wrote the golden record %s\n", writePath);
      }
    } else if (checkPath != nullptr) {
      status = Check(checkPath, text);
    } else {
      std::fwrite(text.data, 1, text.used, stdout);
    }
  } else {
    // Each flight resets the engine and seeds it anew, so one can run without those before it.
    for (int i = 0; i < FlightCount(); ++i)
      if (only < 0 || only == i) RunFlight(i, factory, ToStdout, nullptr);
  }
  // Comes after the last flight, because the factory points into the loaded library.
  UnloadPlugin();
  // Output is buffered, so a failed write to stdout may show only here; it overrides the status of
  // the check.
  if (std::fflush(stdout) != 0) status = 2;
  return status;
}
