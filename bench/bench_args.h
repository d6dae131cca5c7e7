// bench_args.h - the command line every benchmark program hands to Google Benchmark.
#pragma once

namespace bench {

// Hands the command line to Google Benchmark. Unless told otherwise, the repetitions
// of all benchmarks run in a random order, so that a burst of other work on a shared
// machine spreads over many figures instead of spoiling all repetitions of one; the
// medians then compare fairly. False when the line holds an argument Google Benchmark
// does not know, which it has then named.
bool InitializeWithInterleaving(int argc, char** argv);

}  // namespace bench
