// trig_check.cpp - the module's own sines (trig.h) against MPFR, on several threads.
//
//   trig_check [--threads N] [--float-stride S] [--double-stride S] [--hard-cases FILE]
//
// sinf: every S-th float of all 2^32 (S = 1: every one). Its double value y is checked
// against MPFR where y lies within kFilter double ulps of a midpoint between two floats,
// the only place its rounding to float can be wrong while y is within kFilter ulps of
// the sine; that premise is measured too, on every 4,096th float checked. --hard-cases
// lists the floats whose y alone rounds the wrong way (the table of trig_constants.h
// must hold them: tools/trig/generate.py reads the list).
// sin and cos: every S-th argument of the sweep (tests/support/trig_arguments.h), each
// result's error in ulps and whether it is the correctly rounded double.
// Exit status 0 when no float sine is misrounded, no double result is more than 1 ulp
// off, the premise holds and every infinity and NaN gives NaN; 1 otherwise; 2 on bad usage.
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "trig.h"
#include "trig_arguments.h"
#include "trig_reference.h"

namespace {

using kelTrigReference::DoubleUlpsFromFloatMidpoint;
using kelTrigReference::Reference;

constexpr uint32_t kFilter = 1u << 16;
constexpr uint64_t kPremiseStride = 4096;

struct FloatTally {
  uint64_t checked = 0, nearBoundary = 0, misrounded = 0, notNan = 0, premiseSamples = 0;
  double worstUnrounded = 0;
  std::set<uint32_t> hard;  // |x| bits whose y alone rounds the wrong way
  std::vector<uint32_t> misroundedShown;
};

void CheckFloats(uint64_t begin, uint64_t end, uint64_t stride, FloatTally& tally) {
  Reference reference;
  for (uint64_t bits = begin; bits < end; bits += stride) {
    const float x = std::bit_cast<float>(static_cast<uint32_t>(bits));
    ++tally.checked;
    const double y = kelTrig_SinfUnrounded(x);
    const float sine = kelTrig_Sinf(x);
    if (!std::isfinite(x)) {
      tally.notNan += !std::isnan(sine);
      continue;
    }
    if (bits % kPremiseStride == 0 && y != 0) {
      ++tally.premiseSamples;
      const double error = reference.UlpError(y, x, false);
      if (error > tally.worstUnrounded) tally.worstUnrounded = error;
    }
    if (DoubleUlpsFromFloatMidpoint(y) > kFilter) continue;
    ++tally.nearBoundary;
    const uint32_t expected = std::bit_cast<uint32_t>(reference.RoundedSinf(x));
    if (std::bit_cast<uint32_t>(sine) != expected) {
      ++tally.misrounded;
      if (tally.misroundedShown.size() < 8) tally.misroundedShown.push_back(static_cast<uint32_t>(bits));
    }
    if (std::bit_cast<uint32_t>(static_cast<float>(y)) != expected) tally.hard.insert(static_cast<uint32_t>(bits) & 0x7FFFFFFFu);
  }
}

struct DoubleTally {
  uint64_t results = 0, correctlyRounded = 0, notNan = 0;
  double worst[2] = {0, 0};
  double worstAt[2] = {0, 0};
  uint64_t rounded[2] = {0, 0}, count[2] = {0, 0};
};

void CheckDoubles(const kelTrigArguments::List<double>& arguments, std::size_t begin, std::size_t end,
                  std::size_t stride, DoubleTally& tally) {
  Reference reference;
  for (std::size_t i = begin; i < end; i += stride) {
    const double x = arguments[i];
    for (int cosine = 0; cosine < 2; ++cosine) {
      const double value = cosine ? kelTrig_Cos(x) : kelTrig_Sin(x);
      if (!std::isfinite(x)) {
        tally.notNan += !std::isnan(value);
        continue;
      }
      ++tally.count[cosine];
      const double expected = reference.Rounded(x, cosine != 0);
      if (std::bit_cast<uint64_t>(value) == std::bit_cast<uint64_t>(expected)) ++tally.rounded[cosine];
      if (expected == 0) continue;
      const double error = reference.UlpError(value, x, cosine != 0);
      if (error > tally.worst[cosine]) tally.worst[cosine] = error, tally.worstAt[cosine] = x;
    }
  }
}

int Usage() {
  std::fprintf(stderr, "usage: trig_check [--threads N] [--float-stride S] [--double-stride S] [--hard-cases FILE]\n");
  return 2;
}

bool ReadCount(const char* text, uint64_t& out) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || value == 0) return false;
  out = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t threads = std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1;
  uint64_t floatStride = 1, doubleStride = 1;
  const char* hardCasesPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (i + 1 >= argc) return Usage();
    const char* option = argv[i];
    const char* value = argv[++i];
    if (std::strcmp(option, "--threads") == 0) {
      if (!ReadCount(value, threads)) return Usage();
    } else if (std::strcmp(option, "--float-stride") == 0) {
      if (!ReadCount(value, floatStride)) return Usage();
    } else if (std::strcmp(option, "--double-stride") == 0) {
      if (!ReadCount(value, doubleStride)) return Usage();
    } else if (std::strcmp(option, "--hard-cases") == 0) {
      hardCasesPath = value;
    } else {
      return Usage();
    }
  }

  // Floats: chunks of 2^24 bits patterns handed out to the threads in turn.
  constexpr uint64_t kChunk = 1ull << 24, kAll = 1ull << 32;
  std::atomic<uint64_t> nextChunk{0};
  std::vector<FloatTally> floatTallies(threads);
  std::vector<std::thread> workers;
  for (uint64_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (uint64_t chunk; (chunk = nextChunk.fetch_add(1)) < kAll / kChunk;) {
        // Start each chunk on the stride's grid of the whole range.
        const uint64_t begin = (chunk * kChunk + floatStride - 1) / floatStride * floatStride;
        CheckFloats(begin, (chunk + 1) * kChunk, floatStride, floatTallies[t]);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  workers.clear();
  FloatTally floats;
  for (FloatTally& t : floatTallies) {
    floats.checked += t.checked, floats.nearBoundary += t.nearBoundary, floats.misrounded += t.misrounded;
    floats.notNan += t.notNan, floats.premiseSamples += t.premiseSamples;
    if (t.worstUnrounded > floats.worstUnrounded) floats.worstUnrounded = t.worstUnrounded;
    floats.hard.insert(t.hard.begin(), t.hard.end());
    for (uint32_t bits : t.misroundedShown) floats.misroundedShown.push_back(bits);
  }
  std::printf("sinf: %llu floats, %llu of them near a rounding boundary checked against MPFR: %llu misrounded\n",
              static_cast<unsigned long long>(floats.checked), static_cast<unsigned long long>(floats.nearBoundary),
              static_cast<unsigned long long>(floats.misrounded));
  for (uint32_t bits : floats.misroundedShown)
    std::printf("  sinf(%a) [%08x] is not the correctly rounded float\n", static_cast<double>(std::bit_cast<float>(bits)),
                bits);
  std::printf("sinf: the double before rounding within %.3f double ulps of the sine (%llu floats measured; the "
              "filter assumes under %u)\n",
              floats.worstUnrounded, static_cast<unsigned long long>(floats.premiseSamples), kFilter);
  std::printf("sinf: %zu floats of [0, inf) need the table of hard cases\n", floats.hard.size());
  if (hardCasesPath != nullptr) {
    std::FILE* file = std::fopen(hardCasesPath, "w");
    if (file == nullptr) {
      std::fprintf(stderr, "trig_check: %s: cannot write\n", hardCasesPath);
      return 2;
    }
    std::fprintf(file, "# Floats of [0, inf) whose sine trig.cpp's double evaluation rounds the wrong way, by\n"
                       "# bits: written by trig_check --hard-cases (make check-trig), read by tools/trig/generate.py.\n");
    for (uint32_t bits : floats.hard) std::fprintf(file, "%08x  # %a\n", bits, static_cast<double>(std::bit_cast<float>(bits)));
    if (std::fclose(file) != 0) {
      std::fprintf(stderr, "trig_check: %s: cannot write\n", hardCasesPath);
      return 2;
    }
  }

  // Doubles: the sweep's arguments, split among the threads.
  kelTrigArguments::List<double> arguments;
  kelTrigArguments::MakeDoubleArguments(arguments);
  std::vector<DoubleTally> doubleTallies(threads);
  for (uint64_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      const std::size_t n = arguments.size(), share = (n / doubleStride + threads - 1) / threads * doubleStride;
      CheckDoubles(arguments, std::min(n, t * share), std::min(n, (t + 1) * share), doubleStride, doubleTallies[t]);
    });
  }
  for (std::thread& worker : workers) worker.join();
  DoubleTally doubles;
  for (const DoubleTally& t : doubleTallies) {
    doubles.notNan += t.notNan;
    for (int c = 0; c < 2; ++c) {
      doubles.count[c] += t.count[c], doubles.rounded[c] += t.rounded[c];
      if (t.worst[c] > doubles.worst[c]) doubles.worst[c] = t.worst[c], doubles.worstAt[c] = t.worstAt[c];
    }
  }
  for (int c = 0; c < 2; ++c) {
    std::printf("%s: %llu finite arguments, at most %.4f ulp off (at %a), %.4f%% correctly rounded\n", c ? "cos" : "sin",
                static_cast<unsigned long long>(doubles.count[c]), doubles.worst[c], doubles.worstAt[c],
                100.0 * static_cast<double>(doubles.rounded[c]) / static_cast<double>(doubles.count[c] ? doubles.count[c] : 1));
  }
  const uint64_t notNan = floats.notNan + doubles.notNan;
  if (notNan != 0) std::printf("trig_check: %llu infinities or NaN gave a number\n", static_cast<unsigned long long>(notNan));
  const bool premise = floats.worstUnrounded < kFilter / 4;
  if (!premise) std::printf("trig_check: the double before rounding is too far off for the filter\n");
  const bool ok = floats.misrounded == 0 && doubles.worst[0] <= 1.0 && doubles.worst[1] <= 1.0 && premise && notNan == 0;
  std::printf("trig_check: %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}
