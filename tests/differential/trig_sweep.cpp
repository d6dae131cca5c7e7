// trig_sweep.cpp - the module's own sines and cosines (code/platform/trig.cpp) as the
// Linux build computes them against the Windows build's, bit for bit, over the whole
// range of the arguments.
//
//   trig_sweep --write FILE   the results of this build into FILE (the Linux build)
//   trig_sweep --check FILE   this build's results against FILE's, differences listed
//
// Both builds make the same arguments in the same order (tests/support/trig_arguments.h,
// which the accuracy check reads too). The file holds the results only, behind a
// header with the count and a hash of the arguments, so that two builds that disagree
// on the arguments are told apart from two that disagree on the results.
// Exit status: 0 when all results are equal or written, 1 when some differ, 2 on bad
// usage or a file that cannot be read or written.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "trig.h"
#include "trig_arguments.h"

namespace {

using namespace kelTrigArguments;

constexpr char kMagic[8] = {'t', 'r', 'i', 'g', 's', 'w', 'p', '2'};

// FNV-1a over the arguments' bits.
uint64_t HashArguments(const List<double>& doubles, const List<float>& floats) {
  uint64_t hash = 0xcbf29ce484222325ull;
  const auto add = [&hash](uint64_t bits) {
    for (int i = 0; i < 8; ++i, bits >>= 8) hash = (hash ^ (bits & 0xffu)) * 0x100000001b3ull;
  };
  for (std::size_t i = 0; i < doubles.size(); ++i) add(std::bit_cast<uint64_t>(doubles[i]));
  for (std::size_t i = 0; i < floats.size(); ++i) add(std::bit_cast<uint32_t>(floats[i]));
  return hash;
}

// ---- Results ----

// Per double argument its sine's and cosine's bits, then per float argument its sine's.
// Each function runs over the whole list in a pass of its own, so that no compiler
// joins a sine and a cosine of one argument into a sincos the other build lacks.
struct Results {
  std::size_t count;
  std::unique_ptr<uint64_t[]> bits{new uint64_t[count]};
};

void Compute(const List<double>& doubles, const List<float>& floats, Results& results) {
  for (std::size_t i = 0; i < doubles.size(); ++i) {
    const volatile double x = doubles[i];
    results.bits[2 * i] = std::bit_cast<uint64_t>(kelTrig_Sin(x));
  }
  for (std::size_t i = 0; i < doubles.size(); ++i) {
    const volatile double x = doubles[i];
    results.bits[2 * i + 1] = std::bit_cast<uint64_t>(kelTrig_Cos(x));
  }
  for (std::size_t i = 0; i < floats.size(); ++i) {
    const volatile float x = floats[i];
    results.bits[2 * doubles.size() + i] = std::bit_cast<uint32_t>(kelTrig_Sinf(x));
  }
}

// ---- The file ----

struct Header {
  char magic[8];
  uint64_t doubles, floats, argumentHash;
};

int Write(const char* path, const Header& header, const Results& results) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "trig_sweep: %s: cannot write\n", path);
    return 2;
  }
  bool ok = std::fwrite(&header, sizeof header, 1, file) == 1 &&
            std::fwrite(results.bits.get(), sizeof(uint64_t), results.count, file) == results.count;
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "trig_sweep: %s: cannot write\n", path);
    std::remove(path);
    return 2;
  }
  std::printf("trig_sweep: %lu double and %lu float arguments written to %s\n",
              static_cast<unsigned long>(header.doubles), static_cast<unsigned long>(header.floats), path);
  return 0;
}

// The header, and the results when the header's counts are ours.
bool Read(const char* path, Header& header, Results& results) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  bool ok = std::fread(&header, sizeof header, 1, file) == 1 && std::memcmp(header.magic, kMagic, 8) == 0;
  if (ok && 2 * header.doubles + header.floats == results.count) {
    ok = std::fread(results.bits.get(), sizeof(uint64_t), results.count, file) == results.count;
  }
  std::fclose(file);
  return ok;
}

// ---- The comparison ----

// The bits in hexadecimal, the double's in 16 digits, the float's in 8 (msvcrt has no %a).
const char* Hex(uint64_t bits, int digits, char (&out)[17]) {
  for (int i = digits - 1; i >= 0; --i, bits >>= 4) out[i] = "0123456789abcdef"[bits & 0xFu];
  out[digits] = '\0';
  return out;
}

void PrintDifference(const char* function, uint64_t x, uint64_t expected, uint64_t actual, int digits) {
  char xText[17], expectedText[17], actualText[17];
  std::printf("  %s(%s): %s, the Linux build %s\n", function, Hex(x, digits, xText), Hex(actual, digits, actualText),
              Hex(expected, digits, expectedText));
}

int Check(const char* path, const Header& ours, const List<double>& doubles, const List<float>& floats,
          const Results& results) {
  Header theirs{};
  Results expected{results.count};
  if (!Read(path, theirs, expected)) {
    std::fprintf(stderr, "trig_sweep: %s: not a sweep file this program can read\n", path);
    return 2;
  }
  if (theirs.doubles != ours.doubles || theirs.floats != ours.floats || theirs.argumentHash != ours.argumentHash) {
    std::printf("trig_sweep: %s was written for other arguments (%lu doubles and %lu floats)\n", path,
                static_cast<unsigned long>(theirs.doubles), static_cast<unsigned long>(theirs.floats));
    return 1;
  }
  long differentDoubles = 0, differentFloats = 0, shown = 0;
  for (std::size_t i = 0; i < doubles.size(); ++i) {
    for (int cosine = 0; cosine < 2; ++cosine) {
      const std::size_t at = 2 * i + cosine;
      if (results.bits[at] == expected.bits[at]) continue;
      if (cosine == 0 || results.bits[at - 1] == expected.bits[at - 1]) ++differentDoubles;
      if (shown++ < 12)
        PrintDifference(cosine ? "cos" : "sin", std::bit_cast<uint64_t>(doubles[i]), expected.bits[at],
                        results.bits[at], 16);
    }
  }
  shown = 0;
  for (std::size_t i = 0; i < floats.size(); ++i) {
    const std::size_t at = 2 * doubles.size() + i;
    if (results.bits[at] == expected.bits[at]) continue;
    ++differentFloats;
    if (shown++ < 6) PrintDifference("sinf", std::bit_cast<uint32_t>(floats[i]), expected.bits[at], results.bits[at], 8);
  }
  const long binadeArguments = 2L * kPerBinade * (kHighestDouble - kLowestExponent + 1);
  const long binadeFloats = 2L * kPerBinade * (kHighestFloat - kLowestExponent + 1);
  std::printf("trig_sweep: %lu double arguments (sin and cos: %d per binade from 2^%d to 2^%d of each sign, and"
              " %ld hard cases) and %lu float arguments (sinf: the same to 2^%d, and %ld hard cases): %ld and %ld"
              " differ from the Linux build\n",
              static_cast<unsigned long>(doubles.size()), kPerBinade, kLowestExponent, kHighestDouble,
              static_cast<long>(doubles.size()) - binadeArguments, static_cast<unsigned long>(floats.size()),
              kHighestFloat, static_cast<long>(floats.size()) - binadeFloats, differentDoubles, differentFloats);
  return differentDoubles == 0 && differentFloats == 0 ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr, "usage: trig_sweep --write FILE | --check FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const bool write = std::strcmp(argv[1], "--write") == 0;
  if (!write && std::strcmp(argv[1], "--check") != 0) return Usage();
  List<double> doubles;
  List<float> floats;
  MakeDoubleArguments(doubles);
  MakeFloatArguments(floats);
  Header header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.doubles = doubles.size();
  header.floats = floats.size();
  header.argumentHash = HashArguments(doubles, floats);
  Results results{2 * doubles.size() + floats.size()};
  Compute(doubles, floats, results);
  return write ? Write(argv[2], header, results) : Check(argv[2], header, doubles, floats, results);
}
