// options_test.cpp - the command line read in-process: a second command line in the same
// process is read as itself, whatever the first one left.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trailview {
namespace {

ParseOutcome Parse(std::vector<std::string> args, Options& options, std::string& why) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(args.size()), argv.data(), options, why);
}

TEST(ParseOptions, ASecondCommandLineIsReadAsItselfAfterOneCutShortInAClusterOfLetters) {
  // "-Zh": the unknown -Z stops the first line with -h still waiting in its cluster.
  Options first, second;
  std::string why;
  std::vector<std::string> cut = {"trailview", "-Zh"};
  EXPECT_EQ(Parse(cut, first, why), ParseOutcome::Error);
  EXPECT_NE(why.find("-Z"), std::string::npos) << why;
  why.clear();
  EXPECT_EQ(Parse({"trailview", "p.trail"}, second, why), ParseOutcome::Run) << why;
  EXPECT_EQ(second.paramFile, "p.trail");
  EXPECT_FALSE(second.help);
}

}  // namespace
}  // namespace trailview
