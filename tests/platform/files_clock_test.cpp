// File attributes, the file copy behind parameter-file backups, and the local clock.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kelHost.h"
#include "win32.h"

namespace {

// Gives a test its own new folder under /tmp. Cleanup goes one level deep, and rmdir removes only
// an empty folder, so tests should put files, links or pipes in it, not subfolders.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so the pattern must be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/kelplatformXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Names() has finished reading the folder before the first removal. Removing a symbolic link
    // takes away the link and leaves its target, so a link back to this folder does no harm.
    for (const std::string& name : Names()) std::remove(Path(name).c_str());
    rmdir(dir_.c_str());
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary that closes at the end of the statement, so the bytes are written
    // out before the caller goes on.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Lists entries by name without following links, so a dangling link counts too. Tests compare
  // the whole set, which is how a leftover temporary file shows up. A folder that cannot be opened
  // gives an empty set.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
      closedir(d);
    }
    return names;
  }

  std::string dir_;
};

// The explicit length carries the string past its zero byte, where construction from a plain char
// pointer would stop. The CR LF pair and the 0xff byte would expose a copy that translates text.
const std::string kBinary("// *** Module autosave ***\r\nsize = 8.00000\0\xff\x01\n", 44);

TEST_F(Files, AttributesTellFilesFromFoldersDevicesLinksAndMissingPaths) {
  Write("params.txt", "x");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink(Path("params.txt").c_str(), Path("to_file").c_str()), 0);
  ASSERT_EQ(symlink(dir_.c_str(), Path("to_folder").c_str()), 0);
  // The target is never created, so this link dangles: it must still be reported as a link, while
  // the bare missing path is invalid.
  ASSERT_EQ(symlink(Path("missing.txt").c_str(), Path("to_nothing").c_str()), 0);
  struct Case {
    std::string path;
    uint32_t attributes;
  };
  const Case cases[] = {
      {Path("params.txt"), FILE_ATTRIBUTE_NORMAL},
      {dir_, FILE_ATTRIBUTE_DIRECTORY},
      {"/dev/null", FILE_ATTRIBUTE_DEVICE},
      {Path("fifo"), FILE_ATTRIBUTE_DEVICE},
      {Path("to_file"), FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_REPARSE_POINT},
      {Path("to_folder"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
      {Path("to_nothing"), FILE_ATTRIBUTE_REPARSE_POINT},
      {Path("missing.txt"), INVALID_FILE_ATTRIBUTES},
  };
  // Compares the whole value, so a stray extra bit fails as well. A link adds the reparse flag to
  // what its target reports: to_folder gives directory plus reparse point.
  for (const Case& c : cases) EXPECT_EQ(GetFileAttributesA(c.path.c_str()), c.attributes) << c.path;
  EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Files, TemporaryNamesAreNewFilesInTheFolderAsked) {
  char first[MAX_PATH], second[MAX_PATH];
  // Number 0 asks for an unused name and also creates the file, which is what keeps the second
  // call from choosing the same one.
  ASSERT_NE(GetTempFileNameA(dir_.c_str(), "kelsave", 0, first), 0u);
  ASSERT_NE(GetTempFileNameA(dir_.c_str(), "kelsave", 0, second), 0u);
  EXPECT_NE(std::string(first), std::string(second));
  for (const char* name : {first, second}) {
    // rfind with position 0 can match only at the start, so this tests for a leading folder and
    // prefix.
    EXPECT_EQ(std::string(name).rfind(dir_ + "/kel", 0), 0u) << name << ": the prefix is cut to three characters";
    EXPECT_EQ(GetFileAttributesA(name), FILE_ATTRIBUTE_NORMAL) << name;
  }
  EXPECT_EQ(Names().size(), 2u);

  // A given number only forms the name.
  char formed[MAX_PATH];
  // A nonzero number comes back as the answer and appears in hexadecimal in the name. No file is
  // made, so the count below stays at 2.
  EXPECT_EQ(GetTempFileNameA(dir_.c_str(), "kel", 0xBEEF, formed), 0xBEEFu);
  EXPECT_EQ(std::string(formed), dir_ + "/kelBEEF.tmp");
  EXPECT_EQ(Names().size(), 2u);

  EXPECT_EQ(GetTempFileNameA(Path("no/such/dir").c_str(), "kel", 0, formed), 0u);
  EXPECT_EQ(GetTempFileNameA(std::string(MAX_PATH, 'd').c_str(), "kel", 0, formed), 0u) << "no room for the name";
}

TEST_F(Files, MoveReplacesAnExistingFileOnlyWhenAsked) {
  struct Case {
    uint32_t flags;
    bool moves;
    std::string target;
    std::set<std::string> names;
  };
  const Case cases[] = {
      {MOVEFILE_REPLACE_EXISTING, true, "new", {"to.txt"}},
      {0, false, "old", {"from.txt", "to.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Write("from.txt", "new");
    Write("to.txt", "old");
    EXPECT_EQ(MoveFileExA(Path("from.txt").c_str(), Path("to.txt").c_str(), c.flags) != 0, c.moves);
    EXPECT_EQ(Read("to.txt"), c.target);
    EXPECT_EQ(Names(), c.names);
    // to.txt exists whether or not the move happened, so this delete must succeed. from.txt is
    // gone after a successful move, so the result of its delete is not checked.
    EXPECT_NE(DeleteFileA(Path("to.txt").c_str()), 0);
    DeleteFileA(Path("from.txt").c_str());
  }
  EXPECT_EQ(MoveFileExA(Path("a").c_str(), Path("b").c_str(), 0), 0) << "nothing to move";
  EXPECT_EQ(DeleteFileA(Path("a").c_str()), 0);
  EXPECT_TRUE(Names().empty());
}

TEST_F(Files, CopyIsByteForByteAndLeavesNoTemporaryBehind) {
  Write("params.txt", kBinary);
  EXPECT_NE(CopyFileA(Path("params.txt").c_str(), Path("params.bak").c_str(), 0), 0);
  EXPECT_EQ(Read("params.bak"), kBinary);
  // An exact set of two names fails if the copy leaves a temporary file beside its target.
  EXPECT_EQ(Names(), (std::set<std::string>{"params.txt", "params.bak"}));
}

TEST_F(Files, CopyOverAnExistingFileFollowsFailIfExists) {
  struct Case {
    int failIfExists;
    bool succeeds;
    std::string target;
  };
  const Case cases[] = {{0, true, "new contents"}, {1, false, "old"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failIfExists);
    Write("from.txt", "new contents");
    Write("to.txt", "old");
    EXPECT_EQ(CopyFileA(Path("from.txt").c_str(), Path("to.txt").c_str(), c.failIfExists) != 0, c.succeeds);
    // A refused copy must leave the old bytes in place, not an emptied or half-written file.
    EXPECT_EQ(Read("to.txt"), c.target);
    EXPECT_EQ(Names(), (std::set<std::string>{"from.txt", "to.txt"}));
  }
}

// Copies racing for one name with failIfExists: exactly one lands, and the name holds
// that one's bytes whole; the others fail and leave no temporary behind.
TEST_F(Files, CopiesRacingForANameThatMustNotExistLandOnce) {
  constexpr int kCopies = 16;
  // Source i is 256 KB of one letter, 'a' to 'p', so a target mixed from two copies or cut short
  // cannot equal any of them.
  for (int i = 0; i < kCopies; ++i) Write("from" + std::to_string(i), std::string(256 * 1024, static_cast<char>('a' + i)));
  // Threads write their own elements without a lock. That works for int, but vector<bool> packs
  // neighbours into shared storage and would make these writes a data race.
  std::vector<int> answers(kCopies, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCopies; ++i)
    threads.emplace_back([&, i] {
      // i is captured by value because the loop changes it while threads run. The final 1 is
      // failIfExists, which makes the copies compete for the name.
      answers[static_cast<std::size_t>(i)] = CopyFileA(Path("from" + std::to_string(i)).c_str(), Path("to").c_str(), 1);
    });
  // The answers may be read only after the joins, which order the threads' writes before the loop
  // below.
  for (std::thread& t : threads) t.join();
  int landed = -1, succeeded = 0;
  for (int i = 0; i < kCopies; ++i)
    if (answers[static_cast<std::size_t>(i)] != 0) {
      landed = i;
      ++succeeded;
    }
  // Stops the test here on any other count; with no success, landed would still be -1 and the next
  // line would compare against a meaningless letter.
  ASSERT_EQ(succeeded, 1);
  EXPECT_EQ(Read("to"), std::string(256 * 1024, static_cast<char>('a' + landed)));
  // Sixteen sources plus the one target make 17 names; a temporary from a losing copy would raise
  // that.
  EXPECT_EQ(Names().size(), kCopies + 1u);
}

TEST_F(Files, CopyFailsWithoutCreatingAnything) {
  Write("from.txt", "abc");
  struct Case {
    std::string from, to;
  };
  const Case cases[] = {
      {Path("missing.txt"), Path("to.txt")},           // no source
      {dir_, Path("to.txt")},                          // a folder is not a file to copy
      {Path("from.txt"), Path("no/such/dir/to.txt")},  // nowhere to write
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    EXPECT_EQ(CopyFileA(c.from.c_str(), c.to.c_str(), 0), 0);
    // The listing is checked after every failed case, so an empty target left by one of them is
    // caught at once.
    EXPECT_EQ(Names(), (std::set<std::string>{"from.txt"}));
  }
  EXPECT_EQ(CopyFileA(nullptr, Path("to.txt").c_str(), 0), 0);
  EXPECT_EQ(CopyFileA(Path("from.txt").c_str(), nullptr, 0), 0);
}

TEST_F(Files, CopyKeepsTheSourcePermissions) {
  Write("from.txt", "abc");
  // 0640 differs from the 0644 that a common umask gives new files and from the 0600 of mkstemp,
  // so permissions left at either would show.
  chmod(Path("from.txt").c_str(), 0640);
  ASSERT_NE(CopyFileA(Path("from.txt").c_str(), Path("to.txt").c_str(), 0), 0);
  struct stat info;
  ASSERT_EQ(stat(Path("to.txt").c_str(), &info), 0);
  // The mask drops the file-type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

class LocalClock : public ::testing::Test {
 protected:
  // The fixed time is kept by the host, not the fixture, so it is released here even when a test
  // stops early.
  void TearDown() override { kelHost_SetLocalTime(nullptr); }
};

TEST_F(LocalClock, AFixedTimeIsAnsweredUntilReleased) {
  // SYSTEMTIME puts the weekday before the day: this is Tuesday (2), 9 March 2004. The eight
  // values all differ, so two swapped fields would be noticed.
  const SYSTEMTIME fixed{2004, 3, 2, 9, 14, 5, 7, 250};
  kelHost_SetLocalTime(&fixed);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_EQ(now.wYear, 2004);
  EXPECT_EQ(now.wMonth, 3);
  EXPECT_EQ(now.wDayOfWeek, 2);
  EXPECT_EQ(now.wDay, 9);
  EXPECT_EQ(now.wHour, 14);
  EXPECT_EQ(now.wMinute, 5);
  EXPECT_EQ(now.wSecond, 7);
  EXPECT_EQ(now.wMilliseconds, 250);

  kelHost_SetLocalTime(nullptr);
  GetLocalTime(&now);
  EXPECT_NE(now.wYear, 2004);
}

TEST_F(LocalClock, TheRealClockIsTheLocalCalendarTime) {
  // Bracket the read with the clock it reads: time() takes a coarse clock that can lag
  // the real-time clock across a second boundary.
  const auto wallSeconds = [] {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::time_t>(ts.tv_sec);
  };
  const std::time_t before = wallSeconds();
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::time_t after = wallSeconds();

  std::tm fields{};
  // tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and months
  // from 1: 2004 and 3 become 104 and 2.
  fields.tm_year = now.wYear - 1900;
  fields.tm_mon = now.wMonth - 1;
  fields.tm_mday = now.wDay;
  fields.tm_hour = now.wHour;
  fields.tm_min = now.wMinute;
  fields.tm_sec = now.wSecond;
  // A negative value makes mktime decide whether daylight saving applies; 0 or 1 could shift the
  // result by an hour.
  fields.tm_isdst = -1;
  const std::time_t read = std::mktime(&fields);
  // Milliseconds are not carried into read, so it is a whole second like its two bounds, and
  // equality with either is normal.
  EXPECT_GE(read, before);
  EXPECT_LE(read, after);
  EXPECT_EQ(now.wDayOfWeek, fields.tm_wday);  // mktime works the weekday out from the date
  EXPECT_LT(now.wMilliseconds, 1000);
  GetLocalTime(nullptr);  // ignored
}

}  // namespace
