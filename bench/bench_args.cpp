// bench_args.cpp - the command line every benchmark program hands to Google Benchmark.
#include "bench_args.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace bench {

bool InitializeWithInterleaving(int argc, char** argv) {
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  bool given = false;
  for (int i = 1; i < argc; ++i) given |= std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  if (!given) args.insert(args.begin() + 1, interleave);
  args.push_back(nullptr);  // as argv ends
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

}  // namespace bench
