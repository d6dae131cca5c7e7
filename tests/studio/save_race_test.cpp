// The studio's Save against another program changing the opened file meanwhile: only
// the file the studio opened is ever replaced, and nothing is written anywhere else.
#include <cstdio>

#include "file_races.h"
#include "studio_test.h"

namespace trailview::studio {
namespace {

class StudioSaveRaceTest : public StudioTest, public ::testing::WithParamInterface<kel_test::FileRace> {};

TEST_P(StudioSaveRaceTest, NoForeignFileIsWrittenAndNoRenamedInFileLost) {
  const kel_test::RaceCounts counts = kel_test::RunFileRace(
      GetParam(), dir_.Path(), file_,
      [&] {
        auto res = Post("/api/save", R"({"params": {"size": "9"}, "backup": true})");
        kel_test::SaveAttempt a;
        a.saved = res && res->status == 200;
        // Every refusal is the file's doing, told as a conflict.
        if (res && !a.saved) {
          EXPECT_EQ(res->status, 409) << res->body;
        }
        return a;
      },
      [&] { Post("/api/reload", "{}"); }, std::chrono::milliseconds(1500));
  std::printf("%s\n", kel_test::Describe(counts).c_str());
  EXPECT_GT(counts.saves, 10) << kel_test::Describe(counts);
  EXPECT_EQ(counts.foreignWritten, 0) << kel_test::Describe(counts);
  EXPECT_EQ(counts.renamedInLost, 0) << kel_test::Describe(counts);
  // A refused save takes its backup back: what is left are copies of saves that landed.
  int backups = 0;
  for (const std::string& name : dir_.Names()) backups += name.find(".trail.20") != std::string::npos;
  EXPECT_LE(backups, counts.saved) << kel_test::Describe(counts);
}

INSTANTIATE_TEST_SUITE_P(Races, StudioSaveRaceTest,
                         ::testing::Values(kel_test::FileRace::LinkSwappedIn, kel_test::FileRace::EditorRenamesIn,
                                           kel_test::FileRace::LinkRenamedIn));

}  // namespace
}  // namespace trailview::studio
