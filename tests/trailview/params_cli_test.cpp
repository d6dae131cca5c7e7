// trailview end to end: parameters and the command line. A saved file read back
// lists the same; the backup copies the earlier file; every bad input gives its own
// message and exit code and leaves nothing behind.
#include <algorithm>

#include "trail_params.h"
#include "trailview_test.h"

namespace trailview {
namespace {

// The numbered lines PrintParams writes.
std::string ListedParams(const std::string& out) {
  std::string lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, std::regex(" ?\\d+: .*"))) lines += line + "\n";
  return lines;
}

TEST_F(TrailviewTest, ASavedFileReadBackListsTheSame) {
  RunOutput first = Run({Example("fire.trail"), "-p", "size=3.5", "-p", "color=1 2 3 4", "-p", "shader=", "-p",
                         "color_over_life=0 FFFFFFFF, 0.3 FFC0E0FF, 1 002080FF", "--list", "--save", "saved.trail"});
  ASSERT_EQ(first.code, 0) << first.err;
  RunOutput again = Run({"saved.trail", "--list"});
  ASSERT_EQ(again.code, 0) << again.err;
  const std::string listed = ListedParams(first.out);
  EXPECT_EQ(listed, ListedParams(again.out));
  // Listed at their places in the sorted list, with the values set.
  EXPECT_NE(listed.find(kelTest::ListedLine("size", "3.50000")), std::string::npos) << listed;
  EXPECT_NE(listed.find(kelTest::ListedLine("color", "1 2 3 4")), std::string::npos) << listed;
  EXPECT_NE(listed.find(kelTest::ListedLine("shader", "")), std::string::npos) << listed;
  const std::string saved = Read("saved.trail");
  EXPECT_EQ(saved.rfind("// *** Module autosave ***\nmodule = fly_spritetrail\nang_speed = 2.00000\n", 0), 0u) << saved;
  EXPECT_NE(saved.find("\n//shader = \n"), std::string::npos) << "an empty string is saved commented out";
  // A key text is one text: saved as it was given, and read back to the same keys.
  EXPECT_NE(saved.find("\ncolor_over_life = 0 FFFFFFFF, 0.3 FFC0E0FF, 1 002080FF\n"), std::string::npos) << saved;
  EXPECT_NE(listed.find(kelTest::ListedLine("color_over_life", "0 FFFFFFFF, 0.3 FFC0E0FF, 1 002080FF")),
            std::string::npos) << listed;
  EXPECT_NE(saved.find("\n//size_over_life = \n"), std::string::npos) << "an empty key text is off, commented out";
  EXPECT_EQ(Files(), (std::set<std::string>{"saved.trail"})) << "--list and --save alone render nothing";
}

// Saving over an artist's file keeps its notes, blank lines and order: only the line of
// the value that changed is new. Saving the same values again changes no byte.
TEST_F(TrailviewTest, SaveKeepsTheFilesNotesAndChangesOnlyItsValueLines) {
  std::ifstream in(Example("fire.trail"), std::ios::binary);
  const std::string fire{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_NE(fire.find("\n// Fire: "), std::string::npos) << "the example's notes";
  Write("fire.trail", fire);
  RunOutput r = Run({"fire.trail", "-p", "size=30", "--save", "fire.trail"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string expected = fire;
  const std::string before = "\nsize = 22.00000\n";
  expected.replace(expected.find(before), before.size(), "\nsize = 30.00000\n");
  EXPECT_EQ(Read("fire.trail"), expected);
  ASSERT_EQ(Run({"fire.trail", "--save", "fire.trail"}).code, 0);
  EXPECT_EQ(Read("fire.trail"), expected);
  // Written to a new name, the file is the class's own text.
  ASSERT_EQ(Run({"fire.trail", "--save", "new.trail"}).code, 0);
  EXPECT_EQ(Read("new.trail").rfind("// *** Module autosave ***\nmodule = fly_spritetrail\nang_speed = 2.00000\n", 0), 0u);
}

// NAME.trail.view beside the file sets the flight and the camera the command line leaves
// unsaid; an option given wins; a view file that cannot be read stops the run, named.
TEST_F(TrailviewTest, AViewFileBesideTheParamFileSetsWhatTheCommandLineLeavesUnsaid) {
  Write("p.trail", "module = fly_spritetrail\nsize = 8\n");
  Write("p.trail.view", R"({"flight": {"speed": 150, "stopAt": -1}, "view": {"background": "#ff0000"}})");
  struct Case {
    std::vector<std::string> options;
    uint8_t corner[3];
  } cases[] = {
      {{}, {255, 0, 0}},
      {{"--background", "black"}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"p.trail", "--plain", "--size", "40x30", "-o", "a.png"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunOutput r = Run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    Picture p = Decode("a.png");
    EXPECT_EQ(std::vector<int>(p.At(0, 0), p.At(0, 0) + 3), std::vector<int>(c.corner, c.corner + 3))
        << (c.options.empty() ? "the view file's background" : "the command line's background");
  }
  struct Bad {
    const char* view;
    const char* err;
  } bad[] = {
      {R"({"flight": {"speed": "fast"}})", "trailview: p.trail.view: flight.speed: expected a number\n"},
      {R"({"view": {"name": "sideways"}})", "trailview: p.trail.view: --view: "},
      {"not json", "trailview: p.trail.view: not a JSON object\n"},
  };
  for (const Bad& b : bad) {
    Write("p.trail.view", b.view);
    RunOutput r = Run({"p.trail", "--plain", "--size", "40x30", "-o", "b.png"});
    EXPECT_EQ(r.code, 1) << b.view;
    EXPECT_EQ(r.err.rfind(b.err, 0), 0u) << b.view << ": " << r.err;
    EXPECT_EQ(Files().count("b.png"), 0u) << b.view;
  }
}

TEST_F(TrailviewTest, AColourOnTheCommandLineTakesCommasAsBackgroundDoes) {
  for (const char* value : {"color=255,255,200,140", "color=255, 255, 200, 140", "color=255 255 200 140"}) {
    RunOutput r = Run({"-p", value, "--list"});
    ASSERT_EQ(r.code, 0) << value << ": " << r.err;
    EXPECT_NE(r.out.find(" 4: color = 255 255 200 140\n"), std::string::npos) << value << ": " << r.out;
  }
  RunOutput bad = Run({"-p", "color=255,255,200", "--list"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("a colour is four numbers a r g b from 0 to 255, got 3"), std::string::npos) << bad.err;
}

TEST_F(TrailviewTest, BackupCopiesTheEarlierFileBeforeSaving) {
  RunOutput first = Run({"-p", "size=5", "--save", "p.trail", "--backup"});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_NE(first.out.find("no earlier 'p.trail' to back up"), std::string::npos) << first.out;
  const std::string before = Read("p.trail");
  RunOutput second = Run({"p.trail", "-p", "size=6", "--save", "p.trail", "--backup"});
  ASSERT_EQ(second.code, 0) << second.err;
  std::vector<std::string> backups;
  for (const std::string& f : Files())
    if (std::regex_match(f, std::regex("p\\.trail\\.\\d{4}y\\d\\dm\\d\\dd_\\d\\d_\\d\\d_\\d\\d"))) backups.push_back(f);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_NE(second.out.find("backed up 'p.trail' to '" + backups[0] + "'\n"), std::string::npos) << second.out;
  EXPECT_EQ(Read(backups[0]), before);
  EXPECT_NE(Read("p.trail").find("\nsize = 6.00000"), std::string::npos);
}

// The backups beside p.trail, by name.
std::vector<std::string> BackupsIn(const std::set<std::string>& files) {
  std::vector<std::string> backups;
  static const std::regex kBackup("p\\.trail\\.\\d{4}y\\d\\dm\\d\\dd_\\d\\d_\\d\\d_\\d\\d(_\\d{3})?");
  for (const std::string& f : files)
    if (std::regex_match(f, kBackup)) backups.push_back(f);
  return backups;
}

// Saves a moment apart, within one second as a rule: each backup keeps the file as
// the save before it left it, and the newest name is the copy just made.
TEST_F(TrailviewTest, BackupsMomentsApartKeepEveryEarlierFile) {
  ASSERT_EQ(Run({"-p", "size=5", "--save", "p.trail"}).code, 0);
  std::set<std::string> earlier;
  for (const char* size : {"size=6", "size=7", "size=8"}) {
    earlier.insert(Read("p.trail"));
    RunOutput r = Run({"p.trail", "-p", size, "--save", "p.trail", "--backup"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> backups = BackupsIn(Files());
    ASSERT_FALSE(backups.empty());
    EXPECT_NE(r.out.find("backed up 'p.trail' to '" + backups.back() + "'\n"), std::string::npos) << r.out;
  }
  std::set<std::string> kept;
  for (const std::string& b : BackupsIn(Files())) kept.insert(Read(b));
  EXPECT_EQ(BackupsIn(Files()).size(), 3u);
  EXPECT_EQ(kept, earlier);
}

// The name reported is the copy made, not whichever stamped name sorts last: a copy
// stamped in the future beside the file stays as it was.
TEST_F(TrailviewTest, BackupReportsTheNameItWroteWhenALaterStampedCopyStandsBeside) {
  ASSERT_EQ(Run({"-p", "size=5", "--save", "p.trail"}).code, 0);
  const std::string before = Read("p.trail");
  Write("p.trail.2099y01m01d_00_00_00", "from the future");
  RunOutput r = Run({"p.trail", "-p", "size=6", "--save", "p.trail", "--backup"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> made;
  for (const std::string& b : BackupsIn(Files()))
    if (b != "p.trail.2099y01m01d_00_00_00") made.push_back(b);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_NE(r.out.find("backed up 'p.trail' to '" + made[0] + "'\n"), std::string::npos) << r.out;
  EXPECT_EQ(Read(made[0]), before);
  EXPECT_EQ(Read("p.trail.2099y01m01d_00_00_00"), "from the future");
}

// Twenty saves with --backup at once over one file: twenty backups, one each, the
// original among them, and every backup and the file itself one whole saved version.
// Each save replaces only the file it found: one that lost the race to another is
// refused and takes its backup back, so every copy left is of a file some save replaced.
TEST_F(TrailviewTest, TwentyConcurrentSavesWithBackupKeepTheOriginal) {
  ASSERT_EQ(Run({"-p", "size=5", "--save", "p.trail"}).code, 0);
  const std::string original = Read("p.trail");
  std::string cmd = "cd " + Quote(dir_) + " && for i in $(seq 1 20); do (timeout 60 " + Quote(TRAILVIEW_BIN) +
                    " p.trail -p size=$((100 + i)) --save p.trail --backup >/dev/null 2>err$i.txt; echo $? >rc$i.txt)"
                    " & done; wait";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::set<std::string> versions{original};
  std::size_t saved = 0;
  for (int i = 1; i <= 20; ++i) {
    const std::string rc = Read("rc" + std::to_string(i) + ".txt"), err = Read("err" + std::to_string(i) + ".txt");
    if (rc == "0\n") {
      ++saved;
    } else {
      EXPECT_EQ(rc, "1\n") << err;
      EXPECT_EQ(err, "trailview: cannot write 'p.trail': another file took its place while it was written; that "
                     "file was left as it is\n");
    }
    std::string text = original;
    const std::string line = "\nsize = 5.00000\n";
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, line.size(), "\nsize = " + std::to_string(100 + i) + ".00000\n");
    versions.insert(text);
  }
  EXPECT_GE(saved, 1u);
  const std::vector<std::string> backups = BackupsIn(Files());
  EXPECT_EQ(backups.size(), saved);
  bool originalKept = false;
  for (const std::string& b : backups) {
    const std::string text = Read(b);
    EXPECT_EQ(versions.count(text), 1u) << b << ":\n" << text;
    originalKept = originalKept || text == original;
  }
  EXPECT_TRUE(originalKept);
  EXPECT_EQ(versions.count(Read("p.trail")), 1u);
}

// A backup that cannot be written (a file-size limit stands in for a full disk: the
// earlier file, long with a size written to many places, does not fit; the new one,
// whose size line the class writes anew, does) stops the save.
TEST_F(TrailviewTest, ABackupThatCannotBeWrittenSavesNothing) {
  ASSERT_EQ(Run({"-p", "size=5", "--save", "p.trail"}).code, 0);
  std::string earlier = Read("p.trail");
  const std::string line = "\nsize = 5.00000\n";
  const std::size_t at = earlier.find(line);
  ASSERT_NE(at, std::string::npos) << earlier;
  earlier.replace(at, line.size(), "\nsize = 5." + std::string(20000, '0') + "\n");
  Write("p.trail", earlier);
  RunOutput r = RunLimited({"-p", "size=6", "--save", "p.trail", "--backup"}, 16 * 1024);
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_EQ(r.err,
            "trailview: --backup: cannot copy 'p.trail' to a time-stamped name beside it (the class's Backup failed); "
            "nothing was saved, and the file keeps what it held\n");
  EXPECT_EQ(r.out.find("no earlier"), std::string::npos) << r.out;
  EXPECT_EQ(Read("p.trail"), earlier);
  EXPECT_EQ(Files(), (std::set<std::string>{"p.trail"}));
}

TEST_F(TrailviewTest, BadInputsNameTheirFileLineOrOptionAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::string fileText;  // written to bad.trail when not empty
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"unknown parameter",
       "// x\nsize = 4\nsise = 3\n",
       {"bad.trail", "-o", "out.png"},
       1,
       "bad.trail:3: unknown parameter 'sise' (did you mean 'size'?)\n"},
      {"colour of three numbers",
       "module = m\ncolor = 255 255 255\n",
       {"bad.trail", "-o", "out.png"},
       1,
       "bad.trail:2: parameter 'color': a colour is four numbers a r g b from 0 to 255, got 3 in '255 255 255'\n"},
      {"integer with trailing text",
       "birth_delay = 100ms\n",
       {"bad.trail", "-o", "out.png"},
       1,
       "bad.trail:1: parameter 'birth_delay': trailing text after the integer in '100ms'\n"},
      {"float out of range",
       "\n\nsize = 1e39\n",
       {"bad.trail", "-o", "out.png"},
       1,
       "bad.trail:3: parameter 'size': number out of range for a float: '1e39'\n"},
      {"infinity as msvcrt writes it",
       "module = m\nsize = 4\ngrow = -1.#INF0\n",
       {"bad.trail", "-o", "out.png"},
       1,
       "bad.trail:3: parameter 'grow': not a finite number: '-1.#INF0' (the Windows C runtime's spelling)\n"},
      {"line without a value",
       "size 8\n",
       {"bad.trail", "-o", "out.png"},
       1,
       "bad.trail:1: expected 'name = value', got 'size 8'\n"},
      {"unreadable file",
       "",
       {"missing.trail", "-o", "out.png"},
       1,
       "trailview: cannot read 'missing.trail': No such file or directory\n"},
      {"unwritable output",
       "",
       {"-o", "nodir/out.png"},
       1,
       "trailview: cannot write 'nodir/out.png': No such file or directory (in folder 'nodir')\n"},
      {"unwritable save file",
       "",
       {"--save", "nodir/p.trail"},
       1,
       "trailview: cannot write 'nodir/p.trail': No such file or directory (in folder 'nodir')\n"},
      {"bad -p value",
       "",
       {"-p", "size=abc", "-o", "out.png"},
       2,
       "trailview: -p size=abc: parameter 'size': expected a number, got 'abc'\n"},
      {"unknown -p name",
       "",
       {"-p", "colour=1 2 3 4", "-o", "out.png"},
       2,
       "trailview: -p colour=1 2 3 4: unknown parameter 'colour' (did you mean 'color'?)\n"},
      {"-p without =", "", {"-p", "size", "-o", "out.png"}, 2, "trailview: -p size: expected 'name = value'"},
      {"unknown option", "", {"--bogus", "-o", "out.png"}, 2, "trailview: unknown option '--bogus'\n"},
      {"bad size",
       "",
       {"--size", "80", "-o", "out.png"},
       2,
       "trailview: --size: expected WIDTHxHEIGHT with each side from 16 to 8192, got '80'\n"},
      {"zero step", "", {"--step", "0", "-o", "out.png"}, 2, "trailview: --step: 0 is outside 1 to 10000\n"},
      {"bad path",
       "",
       {"--path", "spiral", "-o", "out.png"},
       2,
       "trailview: --path: expected line, arc, circle, helix or zigzag, got 'spiral'\n"},
      {"missing value", "", {"-o", "out.png", "--duration"}, 2, "trailview: option '--duration' needs a value\n"},
      {"backup without save", "", {"--backup"}, 2, "trailview: --backup: needs --save FILE"},
      {"two parameter files",
       "",
       {"a.trail", "b.trail"},
       2,
       "trailview: one parameter file at most; 'b.trail' is one too many\n"},
      {"missing plug-in",
       "",
       {"--plugin", "nothere.so", "-o", "out.png"},
       1,
       "trailview: cannot read the plug-in 'nothere.so'\n"},
      {"plug-in without the factory",
       "",
       {"--plugin", TRAILVIEW_LIB_DIR "/libzrKernel.so", "-o", "out.png"},
       1,
       "has no CreateObjClass\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Path("bad.trail"));
    if (!c.fileText.empty()) Write("bad.trail", c.fileText);
    const std::set<std::string> before = Files();
    RunOutput r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << "stderr was:\n" << r.err;
    EXPECT_EQ(Files(), before) << "a file was left behind";
  }
}

// A -p value with a line break would put a line of its own into the saved file (or
// one that no longer reads back): it is refused, naming the parameter, and the file
// to be saved keeps what it held. A CR at either end, which reading the option trims,
// is refused all the same.
TEST_F(TrailviewTest, ALineBreakInAValueIsRefusedOnTheCommandLine) {
  struct Case {
    std::string option;
    std::string message;
  };
  const std::string cr = "a carriage return (CR), which would end its line in the parameter file\n";
  const std::string lf = "a line feed (LF), which would end its line in the parameter file\n";
  const Case cases[] = {
      {"shader=smoke\nmodule = injected", "trailview: -p shader: a value cannot hold " + lf},
      {"shader=smoke\rx", "trailview: -p shader: a value cannot hold " + cr},
      {"shader=smoke\r", "trailview: -p shader: a value cannot hold " + cr},
      {"size=\r\n5", "trailview: -p size: a value cannot hold " + cr},
      {"module=fly\nsize = 99", "trailview: -p module: a value cannot hold " + lf},
  };
  ASSERT_EQ(Run({"-p", "size=5", "--save", "p.trail"}).code, 0);
  const std::string saved = Read("p.trail");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    RunOutput r = Run({"p.trail", "-p", c.option, "--save", "p.trail", "--backup"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(Read("p.trail"), saved);
    EXPECT_EQ(Files(), (std::set<std::string>{"p.trail"}));
  }
}

TEST_F(TrailviewTest, DescribeGivesEveryParameterOfTheClassWithTheClassDefaults) {
  RunOutput r = Run({"--list", "--describe"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Each entry: "  name = current" then its meaning, then "default D, ..."; with no
  // parameters set the class's current values are its defaults, which the table must match.
  static const std::regex kEntry("  (\\w+) = (.*)\n      .*\n      default ([^,\n]*)");
  int entries = 0;
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), kEntry), end; it != end; ++it) {
    const std::string current = (*it)[2], def = (*it)[3];
    EXPECT_EQ(current.empty() ? "(empty)" : current, def) << (*it)[1];
    EXPECT_NE(current, "(not in this class)") << (*it)[1];
    ++entries;
  }
  // One entry for each parameter the class lists.
  RunOutput listing = Run({"--list"});
  ASSERT_EQ(listing.code, 0) << listing.err;
  const std::string lines = ListedParams(listing.out);
  EXPECT_GT(entries, 0);
  EXPECT_EQ(entries, std::count(lines.begin(), lines.end(), '\n')) << r.out;
  EXPECT_EQ(ListedParams(r.out), "") << "the description takes the place of the plain listing";
  RunOutput set = Run({"--list", "--describe", "-p", "size=3", "-p", "color=1 2 3 4"});
  EXPECT_NE(set.out.find("  size = 3.00000\n"), std::string::npos) << set.out;
  EXPECT_NE(set.out.find("  color = 1 2 3 4\n"), std::string::npos) << set.out;
}

TEST_F(TrailviewTest, HelpListsEveryOptionWithItsDefault) {
  RunOutput r = Run({"--help"});
  ASSERT_EQ(r.code, 0);
  for (const char* option :
       {"--param",     "--output",      "--list",     "--save",   "--backup",        "--plugin",  "--shader-dir",
        "--path",      "--speed",       "--duration", "--step",   "--seed",          "--stop-at", "--teleport-at",
        "--remove-at", "--view",        "--size",     "--frames", "--compare-steps", "--overlay", "--no-grid",
        "--plain",     "--no-progress", "--verbose",  "--help",          "--describe", "--animate",
        "--frames-dir", "--fps",       "--fit",      "--zoom",   "--follow",        "--background", "--columns",
        "--vary",      "--version"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(r.out.find(option), std::string::npos);
  }
  for (const char* defaults : {"(default: line)", "(default: 100)", "(default: 16)", "(default: 1)",
                               "(default: trailview.png)", "(default: iso)", "(default: 800x600"}) {
    SCOPED_TRACE(defaults);
    EXPECT_NE(r.out.find(defaults), std::string::npos);
  }
}

// The version is the project's, as the plug-in's file name carries it; nothing else is printed or run.
TEST_F(TrailviewTest, VersionPrintsTheProjectVersionAndRunsNothing) {
  const std::set<std::string> before = Files();
  RunOutput r = Run({"--version", "--plugin", "no-such-plugin.so"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "trailview " KEL_PROJECT_VERSION "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Files(), before);
  // The plug-in built beside it carries the same version in its file name.
  EXPECT_TRUE(std::filesystem::is_regular_file(TRAILVIEW_LIB_DIR "/libfly_spritetrail.so." KEL_PROJECT_VERSION));
}

}  // namespace
}  // namespace trailview
