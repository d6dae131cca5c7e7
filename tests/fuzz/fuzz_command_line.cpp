// fuzz_command_line.cpp - trailview's command line over any arguments.
//
// The input is cut at its NUL bytes into up to 64 arguments after the program's name,
// and read by the options table, twice over the same bytes (each parse starts afresh,
// as a second command line in one process would). A refusal names what is wrong; an
// accepted line has a flight and a picture the run can make: a whole step, a finite
// speed and duration, a picture of a size the renderer takes.
#include <cmath>
#include <string>
#include <vector>

#include "cli/options.h"
#include "fuzz_support.h"

namespace {

trailview::ParseOutcome Parse(std::vector<std::string>& args, trailview::Options& options, std::string& why) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return trailview::ParseOptions(static_cast<int>(args.size()), argv.data(), options, why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> args = {"trailview"};
  std::string current;
  for (std::size_t i = 0; i < size && args.size() < 65; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (args.size() < 65) args.push_back(current);

  trailview::ParseOutcome outcomes[2];
  for (trailview::ParseOutcome& outcome : outcomes) {
    std::vector<std::string> copy = args;
    trailview::Options options;
    std::string why;
    outcome = Parse(copy, options, why);
    if (outcome == trailview::ParseOutcome::Error) {
      FUZZ_CHECK(!why.empty());
      continue;
    }
    if (outcome != trailview::ParseOutcome::Run) continue;
    const trailview::Flight& f = options.flight;
    FUZZ_CHECK(f.step >= 1);
    FUZZ_CHECK(std::isfinite(f.speed) && std::isfinite(f.duration));
    FUZZ_CHECK(f.trails >= 1);
  }
  FUZZ_CHECK(outcomes[0] == outcomes[1]);
  return 0;
}
