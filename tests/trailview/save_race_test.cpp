// --save against another program changing the file while it is saved: the save
// replaces only the file it found when it began, and writes nowhere else.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <filesystem>

#include "core/apply.h"
#include "core/param_save.h"
#include "core/plugin.h"
#include "file_races.h"

namespace trailview {
namespace {

class SaveRaceTest : public ::testing::TestWithParam<kel_test::FileRace> {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "trailview_race_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    char real[PATH_MAX];
    ASSERT_NE(realpath(pattern.c_str(), real), nullptr);
    dir_ = real;
    file_ = dir_ + "/p.trail";
    std::string why;
    ASSERT_TRUE(plugin_.Load(TRAILVIEW_LIB_DIR "/libfly_spritetrail.so", why)) << why;
    SetUpClass(plugin_.Class(), "", file_, "");
    ASSERT_TRUE(SaveClassParams(plugin_.Class(), file_, "--save", why)) << why;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_, file_;
  Plugin plugin_;
};

TEST_P(SaveRaceTest, NoForeignFileIsWrittenAndNoRenamedInFileLost) {
  const kel_test::RaceCounts counts = kel_test::RunFileRace(
      GetParam(), dir_, file_,
      [&] {
        std::string why;
        SaveOutcome out;
        kel_test::SaveAttempt a;
        a.saved = SaveClassParams(plugin_.Class(), file_, "--save", why, {}, &out);
        a.foundInode = out.found.inode;
        a.landedOn = out.real;
        // A refusal says why: the path changed, or it is no file to replace.
        if (!a.saved) {
          EXPECT_FALSE(why.empty());
        }
        return a;
      },
      [] {}, std::chrono::milliseconds(1500));
  std::printf("%s\n", kel_test::Describe(counts).c_str());
  EXPECT_GT(counts.saves, 10) << kel_test::Describe(counts);
  EXPECT_EQ(counts.foreignWritten, 0) << kel_test::Describe(counts);
  EXPECT_EQ(counts.renamedInLost, 0) << kel_test::Describe(counts);
}

INSTANTIATE_TEST_SUITE_P(Races, SaveRaceTest,
                         ::testing::Values(kel_test::FileRace::LinkSwappedIn, kel_test::FileRace::EditorRenamesIn,
                                           kel_test::FileRace::LinkRenamedIn));

}  // namespace
}  // namespace trailview
