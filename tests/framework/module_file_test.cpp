// The parameter file: the exact bytes Save writes, and the time-stamped backup copy
// that backup_file makes under the local time the host sets.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "framework_test.h"

namespace {

namespace fs = std::filesystem;

SYSTEMTIME LocalTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second) {
  SYSTEMTIME time{};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  time.wMilliseconds = 999;
  time.wDayOfWeek = 2;
  return time;
}

// A class with the four kinds of parameter the trail uses, in a fresh folder of its own.
class ModuleFileTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "kel_framework_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;

    moduleClass = NewClass<kelModuleClass>();
    ASSERT_NE(moduleClass, nullptr);
    moduleClass->AddParam(new kelParam("shader", shader, KEL_NO_CONVERTER));
    moduleClass->AddParam(new kelParam("size", &size, KEL_NO_CONVERTER));
    moduleClass->AddParam(new kelParam("color", &color, KEL_NO_CONVERTER));
    moduleClass->AddParam(new kelParam("birth_delay", &birthDelay, KEL_NO_CONVERTER));
  }
  void TearDown() override {
    moduleClass.reset();
    fs::remove_all(folder);
    FrameworkTest::TearDown();
  }

  std::string PathOf(const std::string& name) const { return (folder / name).string(); }

  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::vector<std::string> FilesInFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder;
  std::unique_ptr<kelModuleClass> moduleClass;
  char shader[64] = "";
  float size = 8.0f;
  kelColor color = 0xFFFFFFFFu;
  int32_t birthDelay = 100;
};

// ---- Save ----

TEST_F(ModuleFileTest, SaveWritesTheHeaderTheModuleAndOneLinePerParameter) {
  moduleClass->Setup("Trailflyeffect", "", "fly_spritetrail", nullptr);
  std::strcpy(shader, "smoke");
  const std::string path = PathOf("trail.txt");

  EXPECT_EQ(moduleClass->Save(path.c_str()), 1);
  EXPECT_EQ(Contents(path),
            "// *** Module autosave ***"
            "\nmodule = fly_spritetrail"
            "\nshader = smoke"
            "\nsize = 8.00000"
            "\ncolor = 255 255 255 255"
            "\nbirth_delay = 100");
}

TEST_F(ModuleFileTest, EmptyValueIsSavedAsAComment) {
  const std::string path = PathOf("trail.txt");
  EXPECT_EQ(moduleClass->Save(path.c_str()), 1);
  EXPECT_EQ(Contents(path),
            "// *** Module autosave ***"
            "\nmodule = "
            "\n//shader = "
            "\nsize = 8.00000"
            "\ncolor = 255 255 255 255"
            "\nbirth_delay = 100");
}

TEST_F(ModuleFileTest, SaveFollowsTheCurrentOrder) {
  moduleClass->Create();
  const std::string path = PathOf("sorted.txt");
  EXPECT_EQ(moduleClass->Save(path.c_str()), 1);
  EXPECT_EQ(Contents(path),
            "// *** Module autosave ***\nmodule = \nbirth_delay = 100\ncolor = 255 255 255 255\n//shader = "
            "\nsize = 8.00000");
}

// A text written through the data pointer may hold a line break. It never starts a
// line of its own: the parameter's line is commented out, the text cut at the break,
// and the module line keeps the module text up to its break.
TEST_F(ModuleFileTest, ALineBreakInATextStartsNoLineOfItsOwn) {
  struct Case {
    const char* module;
    const char* shader;
    const char* lines;  // the module and shader lines as saved
  };
  const Case cases[] = {
      {"fly", "smoke\nmodule = injected", "\nmodule = fly\n//shader = smoke"},
      {"fly", "smoke\rx", "\nmodule = fly\n//shader = smoke"},
      {"fly", "smoke\r\nsize = 1", "\nmodule = fly\n//shader = smoke"},
      {"fly", "\nsmoke", "\nmodule = fly\n//shader = "},
      {"fly\nsize = 99", "smoke", "\nmodule = fly\nshader = smoke"},
      {"\rfly", "smoke", "\nmodule = \nshader = smoke"},
  };
  const std::string path = PathOf("breaks.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.module << " / " << c.shader);
    moduleClass->SetModule(c.module);
    std::strcpy(shader, c.shader);
    EXPECT_EQ(moduleClass->Save(path.c_str()), 1);
    EXPECT_EQ(Contents(path), std::string("// *** Module autosave ***") + c.lines +
                                  "\nsize = 8.00000\ncolor = 255 255 255 255\nbirth_delay = 100");
  }
}

TEST_F(ModuleFileTest, TextsAreWrittenAsTheyAreNotAsFormats) {
  moduleClass->SetModule("100% %s %n");
  std::strcpy(shader, "%s%s%n");
  const std::string path = PathOf("percent.txt");
  EXPECT_EQ(moduleClass->Save(path.c_str()), 1);
  EXPECT_EQ(Contents(path),
            "// *** Module autosave ***\nmodule = 100% %s %n\nshader = %s%s%n\nsize = 8.00000"
            "\ncolor = 255 255 255 255\nbirth_delay = 100");
}

TEST_F(ModuleFileTest, SaveReplacesWhatTheFileHeld) {
  const std::string path = PathOf("trail.txt");
  Write(path, std::string(4000, 'z'));
  auto bare = NewClass<kelModuleClass>();
  bare->SetModule("m");
  EXPECT_EQ(bare->Save(path.c_str()), 1);
  EXPECT_EQ(Contents(path), "// *** Module autosave ***\nmodule = m");
}

TEST_F(ModuleFileTest, SaveKeepsThePermissionsOfTheFileItReplaces) {
  for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0755)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const std::string path = PathOf("trail.txt");
    Write(path, "old");
    fs::permissions(path, mode);
    EXPECT_EQ(moduleClass->Save(path.c_str()), 1);
    EXPECT_EQ(fs::status(path).permissions(), mode);
    EXPECT_NE(Contents(path), "old");
  }
}

TEST_F(ModuleFileTest, SaveWithoutANameUsesTheStoredFile) {
  const std::string path = PathOf("stored.txt");
  moduleClass->Setup("Trailflyeffect", path.c_str(), "fly", nullptr);
  EXPECT_EQ(moduleClass->Save(nullptr), 1);
  EXPECT_EQ(Contents(path),
            "// *** Module autosave ***\nmodule = fly\n//shader = \nsize = 8.00000\ncolor = 255 255 255 255"
            "\nbirth_delay = 100");
}

// A path longer than the buffer is kept cut, as the engine's buffer holds it, but the
// cut names another file: Save without a name and Backup write nothing and answer 0,
// until a Setup gives a path that fits.
TEST_F(ModuleFileTest, ACutStoredPathIsNeitherSavedNorBackedUp) {
  const std::string path = PathOf(std::string(10000, 'p'));
  const std::string cut = path.substr(0, KEL_PATH_SIZE - 1);
  moduleClass->Setup("Trailflyeffect", path.c_str(), "fly", nullptr);
  EXPECT_EQ(std::string(moduleClass->file), cut);
  EXPECT_EQ(moduleClass->Save(nullptr), 0);
  Write(cut, "a file of that name");
  EXPECT_EQ(moduleClass->Backup(), 0);
  EXPECT_EQ(moduleClass->Save(nullptr), 0);
  EXPECT_EQ(Contents(cut), "a file of that name");
  EXPECT_EQ(FilesInFolder().size(), 1u);
  EXPECT_EQ(moduleClass->flags & KEL_CLASS_SORT_PARAMS, KEL_CLASS_SORT_PARAMS) << "the other bits are kept";

  moduleClass->Setup("Trailflyeffect", cut.c_str(), "fly", nullptr);
  EXPECT_EQ(moduleClass->Save(nullptr), 1);
  EXPECT_EQ(Contents(cut).rfind("// *** Module autosave ***", 0), 0u);
}

TEST_F(ModuleFileTest, SaveAnswersZeroWhenTheFileCannotBeOpened) {
  EXPECT_EQ(moduleClass->Save(nullptr), 0) << "the stored path is empty";
  EXPECT_EQ(moduleClass->Save(""), 0);
  EXPECT_EQ(moduleClass->Save(PathOf("no_such_folder/trail.txt").c_str()), 0);
  EXPECT_EQ(moduleClass->Save(folder.string().c_str()), 0) << "a folder";
  EXPECT_TRUE(FilesInFolder().empty());
}

// The file-size limit stands in for a full disk: a write past it fails (with SIGXFSZ
// ignored) the way a write to a full disk does, at the write or at the flush that
// close makes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST_F(ModuleFileTest, ASaveThatCannotBeWrittenWholeAnswersZeroAndKeepsTheFile) {
  // 40 more parameters of 60 characters make a file larger than stdio's buffer, so
  // that the failure comes at a write in the middle rather than at the close.
  char longTexts[40][61];
  struct Case {
    const char* name;
    rlim_t limit;
    bool manyParams;
    const char* before;  // null: no file before
  };
  const Case cases[] = {
      {"nothing can be written", 0, false, "old contents"},
      {"the first line only", 30, false, "old contents"},
      {"all but the last line", 100, false, "old contents"},
      {"a write in the middle fails", 2000, true, "old contents"},
      {"a new file", 30, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("trail.txt");
    fs::remove(path);
    if (c.before != nullptr) Write(path, c.before);
    if (c.manyParams) {
      for (int i = 0; i < 40; ++i) {
        std::snprintf(longTexts[i], sizeof longTexts[i], "%060d", i);
        moduleClass->AddParam(new kelParam("long_text", longTexts[i], KEL_NO_CONVERTER));
      }
    }
    int saved = -1;
    {
      const FileSizeLimit full(c.limit);
      saved = moduleClass->Save(path.c_str());
    }
    EXPECT_EQ(saved, 0);
    if (c.before != nullptr) {
      EXPECT_EQ(Contents(path), c.before);
      EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"trail.txt"}) << "no temporary file is left";
    } else {
      EXPECT_TRUE(FilesInFolder().empty()) << "no partial file is left";
    }
  }
  // With room again the same class saves.
  const std::string path = PathOf("trail.txt");
  EXPECT_EQ(moduleClass->Save(path.c_str()), 1);
  const std::string contents = Contents(path);
  EXPECT_EQ(contents.substr(0, 48), "// *** Module autosave ***\nmodule = \n//shader = ");
  EXPECT_EQ(contents.substr(contents.size() - 73),
            "\nlong_text = 000000000000000000000000000000000000000000000000000000000039");
}

// A device, a fifo or a link is not ours to replace: the file is written in place,
// through it, and what stood at the path stands there afterwards.
TEST_F(ModuleFileTest, ATargetThatIsNotARegularFileIsWrittenInPlace) {
  const std::string expected =
      "// *** Module autosave ***\nmodule = \n//shader = \nsize = 8.00000\ncolor = 255 255 255 255\nbirth_delay = 100";

  // A full device: the write fails, and the answer says so.
  ASSERT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_EQ(moduleClass->Save("/dev/full"), 0);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_EQ(moduleClass->Save("/dev/null"), 1);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // A fifo: a reader on the other end gets the whole file.
  const std::string fifo = PathOf("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string read;
  std::thread reader([&] { read = Contents(fifo); });
  EXPECT_EQ(moduleClass->Save(fifo.c_str()), 1);
  reader.join();
  EXPECT_EQ(read, expected);
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A link: the file it leads to is written, and the link stays a link.
  const std::string target = PathOf("target.txt");
  const std::string link = PathOf("link.txt");
  Write(target, "old");
  fs::create_symlink(target, link);
  EXPECT_EQ(moduleClass->Save(link.c_str()), 1);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Contents(target), expected);
  EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"fifo", "link.txt", "target.txt"}));
}

// ---- Backup ----

TEST_F(ModuleFileTest, BackupNameCarriesTheLocalTime) {
  struct Case {
    SYSTEMTIME time;
    const char* suffix;
  };
  const Case cases[] = {
      {LocalTime(2004, 3, 9, 14, 5, 7), ".2004y03m09d_14_05_07"},
      {LocalTime(1999, 12, 31, 23, 59, 59), ".1999y12m31d_23_59_59"},
      {LocalTime(2026, 1, 1, 0, 0, 0), ".2026y01m01d_00_00_00"},
  };
  const std::string path = PathOf("trail.txt");
  Write(path, "// *** Module autosave ***\nmodule = m");
  for (const Case& c : cases) {
    kelHost_SetLocalTime(&c.time);
    EXPECT_NE(moduleClass->backup_file(path.c_str()), 0) << c.suffix;
    EXPECT_EQ(Contents(path + c.suffix), "// *** Module autosave ***\nmodule = m") << c.suffix;
  }
  EXPECT_EQ(FilesInFolder(),
            (std::vector<std::string>{"trail.txt", "trail.txt.1999y12m31d_23_59_59", "trail.txt.2004y03m09d_14_05_07",
                                      "trail.txt.2026y01m01d_00_00_00"}));
}

TEST_F(ModuleFileTest, BackupOfTheStoredFileDoesNotSave) {
  const SYSTEMTIME time = LocalTime(2004, 3, 9, 14, 5, 7);
  kelHost_SetLocalTime(&time);
  const std::string path = PathOf("trail.txt");
  Write(path, "old");
  moduleClass->Setup("Trailflyeffect", path.c_str(), "fly", nullptr);

  EXPECT_NE(moduleClass->Backup(), 0);
  EXPECT_EQ(Contents(path + ".2004y03m09d_14_05_07"), "old");
  EXPECT_EQ(Contents(path), "old");
}

// Backups within one second never replace each other: the first takes the stamped
// name, the later ones _001, _002 and so on behind it, skipping names already taken
// (here by a folder), and the names sort in the order the copies were made.
TEST_F(ModuleFileTest, BackupsWithinTheSameSecondKeepEveryEarlierCopy) {
  const SYSTEMTIME time = LocalTime(2004, 3, 9, 14, 5, 7);
  kelHost_SetLocalTime(&time);
  const std::string path = PathOf("trail.txt");
  const std::string stamped = path + ".2004y03m09d_14_05_07";
  fs::create_directory(stamped + "_002");

  for (const char* contents : {"first", "second", "third"}) {
    Write(path, contents);
    EXPECT_NE(moduleClass->backup_file(path.c_str()), 0) << contents;
  }
  EXPECT_EQ(Contents(stamped), "first");
  EXPECT_EQ(Contents(stamped + "_001"), "second");
  EXPECT_EQ(Contents(stamped + "_003"), "third");
  EXPECT_EQ(FilesInFolder(),
            (std::vector<std::string>{"trail.txt", "trail.txt.2004y03m09d_14_05_07", "trail.txt.2004y03m09d_14_05_07_001",
                                      "trail.txt.2004y03m09d_14_05_07_002", "trail.txt.2004y03m09d_14_05_07_003"}));
}

// Twenty copies racing within one second each land under a name of their own, none
// over another.
TEST_F(ModuleFileTest, ConcurrentBackupsWithinOneSecondEachKeepTheirCopy) {
  const SYSTEMTIME time = LocalTime(2004, 3, 9, 14, 5, 7);
  kelHost_SetLocalTime(&time);
  const std::string path = PathOf("trail.txt");
  Write(path, "original");
  constexpr int kCopies = 20;
  std::vector<int> answers(kCopies, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCopies; ++i)
    threads.emplace_back([&, i] { answers[static_cast<std::size_t>(i)] = moduleClass->backup_file(path.c_str()); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(answers, std::vector<int>(kCopies, 1));
  const std::vector<std::string> files = FilesInFolder();
  ASSERT_EQ(files.size(), kCopies + 1u) << "the file and one backup for each copy, no temporary left";
  EXPECT_EQ(files[1], "trail.txt.2004y03m09d_14_05_07");
  EXPECT_EQ(files.back(), "trail.txt.2004y03m09d_14_05_07_019");
  for (const std::string& name : files) EXPECT_EQ(Contents(PathOf(name)), "original") << name;
}

// All thousand names of one second taken: the copy fails rather than replace one.
TEST_F(ModuleFileTest, ABackupWithEveryNameOfItsSecondTakenFails) {
  const SYSTEMTIME time = LocalTime(2004, 3, 9, 14, 5, 7);
  kelHost_SetLocalTime(&time);
  const std::string path = PathOf("trail.txt");
  const std::string stamped = path + ".2004y03m09d_14_05_07";
  Write(path, "new");
  Write(stamped, "old");
  for (int copy = 1; copy <= 999; ++copy) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "_%03d", copy);
    Write(stamped + suffix, "old");
  }
  EXPECT_EQ(moduleClass->backup_file(path.c_str()), 0);
  EXPECT_EQ(Contents(stamped + "_999"), "old");
  EXPECT_EQ(FilesInFolder().size(), 1001u) << "no temporary left behind";
}

TEST_F(ModuleFileTest, BackupOfAMissingFileAnswersZeroAndCreatesNothing) {
  const SYSTEMTIME time = LocalTime(2004, 3, 9, 14, 5, 7);
  kelHost_SetLocalTime(&time);
  EXPECT_EQ(moduleClass->backup_file(PathOf("missing.txt").c_str()), 0);
  EXPECT_EQ(moduleClass->Backup(), 0) << "the stored path is empty";
  EXPECT_EQ(moduleClass->backup_file(nullptr), 0);
  EXPECT_TRUE(FilesInFolder().empty());
}

// The backup name must fit in 255 characters; one that would not is refused, not cut.
TEST_F(ModuleFileTest, BackupNameLongerThanTheBufferIsRefused) {
  const SYSTEMTIME time = LocalTime(2004, 3, 9, 14, 5, 7);
  kelHost_SetLocalTime(&time);
  const std::size_t folderLength = folder.string().size() + 1;
  ASSERT_LT(folderLength, 200u);

  struct Case {
    std::size_t pathLength;  // the backup name is 21 characters longer
    bool copied;
  };
  const Case cases[] = {{233, true}, {234, true}, {235, false}, {250, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "path of " << c.pathLength << " characters");
    const std::string path = PathOf(std::string(c.pathLength - folderLength, 'f'));
    ASSERT_EQ(path.size(), c.pathLength);
    Write(path, "data");

    EXPECT_EQ(moduleClass->backup_file(path.c_str()) != 0, c.copied);
    EXPECT_EQ(fs::exists(path + ".2004y03m09d_14_05_07"), c.copied);
    // A second copy in the same second has room for its counter whenever the first fit.
    EXPECT_EQ(moduleClass->backup_file(path.c_str()) != 0, c.copied);
    EXPECT_EQ(fs::exists(path + ".2004y03m09d_14_05_07_001"), c.copied);
    fs::remove(path);
  }
  EXPECT_EQ(FilesInFolder().size(), 4u) << "only the backups of the two that fit";
}

}  // namespace
