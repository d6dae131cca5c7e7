// bench_args.h - the command line every benchmark program hands to Google Benchmark.
#pragma once

#include <vector>

namespace bench {

// Unless told otherwise, the repetitions of all benchmarks run in a random order,
// so that a burst of other work on a shared machine spreads over many figures
// instead of spoiling all repetitions of one; the medians then compare fairly.
// The answer ends with a null pointer, as argv does.
std::vector<char*> WithInterleaving(int argc, char** argv);

}  // namespace bench
