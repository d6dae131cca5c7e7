// bench_args.cpp - the command line every benchmark program hands to Google Benchmark.
#include "bench_args.h"

#include <string>

namespace bench {

std::vector<char*> WithInterleaving(int argc, char** argv) {
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  bool given = false;
  for (int i = 1; i < argc; ++i) given |= std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  if (!given) args.insert(args.begin() + 1, interleave);
  args.push_back(nullptr);
  return args;
}

}  // namespace bench
