// trailview end to end: inputs and outputs that must never hurt what stands on disk.
// A device, a fifo or a link at an output path is refused or written through, never
// replaced; a full disk fails the command and keeps the old file; a parameter file
// reads the same with any line end; a texture header that claims a huge picture is
// refused before its pixels are allocated.
#include <sys/stat.h>

#include "trail_params.h"
#include "trailview_test.h"

namespace trailview {
namespace {

bool IsKind(const std::string& path, mode_t kind) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

TEST_F(TrailviewTest, OutputsThatAreNotRegularFilesAreRefusedAndStayWhatTheyWere) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("nowhere.png", Path("dangling.png"));
  std::filesystem::create_symlink("fifo", Path("tofifo.trail"));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message;
    std::string node;  // still of its kind afterwards
    mode_t kind;
  };
  const Case cases[] = {
      {"picture onto a fifo",
       {"-o", "fifo"},
       "trailview: --output: 'fifo' is a fifo, not a regular file; refusing to replace it\n",
       Path("fifo"),
       S_IFIFO},
      {"picture onto a device",
       {"-o", "/dev/null"},
       "trailview: --output: '/dev/null' is a character device, not a regular file; refusing to replace it\n",
       "/dev/null",
       S_IFCHR},
      {"picture through a dangling link",
       {"-o", "dangling.png"},
       "trailview: --output: 'dangling.png' is a symbolic link to nothing (No such file or directory); refusing "
       "to write through it\n",
       Path("dangling.png"),
       S_IFLNK},
      {"parameters onto a fifo (it used to wait for ever)",
       {"--save", "fifo"},
       "trailview: --save: 'fifo' is a fifo, not a regular file; refusing to replace it\n",
       Path("fifo"),
       S_IFIFO},
      {"parameters onto a full device",
       {"--save", "/dev/full"},
       "trailview: --save: '/dev/full' is a character device, not a regular file; refusing to replace it\n",
       "/dev/full",
       S_IFCHR},
      {"parameters through a link to a fifo",
       {"--save", "tofifo.trail", "--backup"},
       "trailview: --save: 'tofifo.trail' is a link to a fifo, not a regular file; refusing to replace it\n",
       Path("tofifo.trail"),
       S_IFLNK},
      {"a fifo as the parameter file (it used to wait for ever)",
       {"fifo", "-o", "out.png"},
       "trailview: cannot read 'fifo': it is a fifo, not a regular file\n",
       Path("fifo"),
       S_IFIFO},
      {"a device as the parameter file", {"/dev/zero", "-o", "out.png"},
       "trailview: cannot read '/dev/zero': it is a character device, not a regular file\n", "/dev/zero", S_IFCHR},
  };
  const std::set<std::string> before = Files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOutput r = Run(c.args);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err, c.message);
    EXPECT_TRUE(IsKind(c.node, c.kind)) << c.node << " was replaced";
    EXPECT_EQ(Files(), before) << "a file was left behind";
  }
}

// A name or value printed back (a shader name, a file name) cannot steer the terminal:
// its control characters are written out.
TEST_F(TrailviewTest, ControlCharactersArePrintedWrittenOut) {
  RunOutput r = Run({"-p", "shader=a\x1b[2Jb", "--size", "32x24"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("shader 'a\\x1B[2Jb' is unknown"), std::string::npos) << r.err;
  RunOutput refused = Run({"missing\x07.trail"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err.find('\x07'), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("missing\\x07.trail"), std::string::npos) << refused.err;
}

// An empty parameter file name names no file: refused, not taken for none.
TEST_F(TrailviewTest, AnEmptyParameterFileNameIsRefused) {
  RunOutput r = Run({""});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("trailview: PARAMFILE: empty file name"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(Path("trailview.png")));
}

// The class takes a file name as bytes; trailview tells it back as UTF-8, so a UTF-8
// name is saved under exactly its bytes and any other is refused before anything is written.
TEST_F(TrailviewTest, FileNamesAreUtf8SavedAsTheirBytesAndOthersAreRefused) {
  const std::string utf8 = "utf8_tr\xc3\xa4il.trail";  // "ä" in UTF-8
  RunOutput saved = Run({"-p", "size=3", "--save", utf8});
  EXPECT_EQ(saved.code, 0) << saved.err;
  EXPECT_EQ(saved.out, "trailview: saved the parameters to '" + utf8 + "'\n");
  EXPECT_EQ(Files(), (std::set<std::string>{utf8}));

  struct Case {
    std::string name;
    const char* shown;
  } const cases[] = {
      {"latin1_tr\xe4il.trail", "latin1_tr\\xe4il.trail"},       // "ä" in ISO 8859-1
      {"cut_\xc3.trail", "cut_\\xc3.trail"},                     // a sequence cut short
      {"overlong_\xc0\xaf.trail", "overlong_\\xc0\\xaf.trail"},  // "/" in two bytes
      {"surrogate_\xed\xa0\x80.trail", "surrogate_\\xed\\xa0\\x80.trail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    RunOutput r = Run({"-p", "size=5", "--save", c.name});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, std::string("trailview: --save: the name '") + c.shown +
                         "' is not UTF-8 text; trailview gives the class a file name as its bytes and names it as "
                         "UTF-8, so it takes UTF-8 names only\nTry 'trailview --help' for the options.\n");
    EXPECT_EQ(Files(), (std::set<std::string>{utf8})) << "a file was written";
  }
}

TEST_F(TrailviewTest, ALinkToARegularFileIsWrittenThroughAndStaysALink) {
  std::filesystem::create_directory(Path("real"));
  Write("real/picture.png", "old");
  Write("real/params.trail", "old");
  std::filesystem::create_symlink("real/picture.png", Path("picture.png"));
  std::filesystem::create_symlink("real/params.trail", Path("params.trail"));
  RunOutput r = Run({"-p", "size=5", "-o", "picture.png", "--save", "params.trail", "--plain", "--size", "64x48"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(IsKind(Path("picture.png"), S_IFLNK));
  EXPECT_TRUE(IsKind(Path("params.trail"), S_IFLNK));
  EXPECT_EQ(Decode("real/picture.png").image.width, 64);
  EXPECT_NE(Read("real/params.trail").find("\nsize = 5.00000"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("real")), {}), 2) << "a temporary file was left";
}

struct Case {
  const char* name;
  std::vector<std::string> args;
};

TEST_F(TrailviewTest, ReplacedOutputsKeepTheModeTheyHad) {
  // The class's Save writes a file of its own making: the saved parameters still get the old file's mode.
  const Case cases[] = {{"p.trail", {"--save", "p.trail"}}, {"out.png", {"-o", "out.png", "--size", "32x24"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, "old");
    ASSERT_EQ(chmod(Path(c.name).c_str(), 0640), 0);
    RunOutput r = Run(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(Read(c.name), "old");
    struct stat st;
    ASSERT_EQ(stat(Path(c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

TEST_F(TrailviewTest, ReplacedOutputsKeepTheirOwnerAndGroup) {
  // root saving another user's file leaves it theirs, not root's.
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  for (const Case& c : {Case{"p.trail", {"--save", "p.trail"}}, Case{"out.png", {"-o", "out.png", "--size", "32x24"}}}) {
    SCOPED_TRACE(c.name);
    Write(c.name, "old");
    ASSERT_EQ(chown(Path(c.name).c_str(), 1234, 5678), 0);
    RunOutput r = Run(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(Read(c.name), "old");
    struct stat st;
    ASSERT_EQ(stat(Path(c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
  // The backup of another user's file is theirs too, with the file's mode, so they can read it.
  ASSERT_EQ(chmod(Path("p.trail").c_str(), 0640), 0);
  RunOutput r = Run({"p.trail", "--save", "p.trail", "--backup"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string backup;
  for (const std::string& f : Files())
    if (f.rfind("p.trail.", 0) == 0) backup = f;
  ASSERT_FALSE(backup.empty()) << r.out;
  struct stat st;
  ASSERT_EQ(stat(Path(backup).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(TrailviewTest, AReadOnlyParameterFileIsRefusedWithTheSystemsReason) {
  // As a user who owns the file but made it read-only; root may write any file, as its own editor would.
  const uid_t nobody = 65534;
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  Write("p.trail", "module = fly_spritetrail\nsize = 3\n");
  ASSERT_EQ(chown(Path("p.trail").c_str(), nobody, nobody), 0);
  ASSERT_EQ(chmod(Path("p.trail").c_str(), 0444), 0);
  RunOutput r = RunLimited({"p.trail", "-p", "size=5", "--save", "p.trail"}, RLIM_INFINITY, 0, nobody);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("trailview: cannot write 'p.trail': Permission denied; the file keeps what it held"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Read("p.trail"), "module = fly_spritetrail\nsize = 3\n");
  EXPECT_EQ(Files(), (std::set<std::string>{"p.trail"}));
}

TEST_F(TrailviewTest, AFullDiskFailsTheCommandAndKeepsTheOldFiles) {
  Write("p.trail", "old parameters");
  Write("out.png", "old picture");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"--save",
       {"-p", "size=5", "--save", "p.trail"},
       "trailview: cannot write 'p.trail': File too large; the file keeps what it held\n"},
      {"--output", {"-o", "out.png", "--size", "64x48"}, "trailview: cannot write 'out.png': File too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOutput r = RunLimited(c.args, 0);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("saved the parameters"), std::string::npos) << r.out;
    // A failure after the run still shuts down in order: the trails go before their class.
    EXPECT_EQ(r.out.find("Warning: class"), std::string::npos) << r.out;
    EXPECT_EQ(Read("p.trail"), "old parameters");
    EXPECT_EQ(Read("out.png"), "old picture");
    EXPECT_EQ(Files(), (std::set<std::string>{"p.trail", "out.png"}));
  }
}

TEST_F(TrailviewTest, AParameterFileReadsTheSameWithEveryLineEnd) {
  const char* const ends[] = {"\n", "\r\n", "\r"};
  for (const char* eol : ends) {
    const std::string e = eol;
    SCOPED_TRACE(e == "\r" ? "CR" : e == "\n" ? "LF" : "CR LF");
    Write("mac.trail", "// *** Module autosave ***" + e + "module = fly_spritetrail" + e + "size = 3.25000" + e +
                           "birth_delay = 40" + e + "color = 10 20 30 40");
    RunOutput r = Run({"mac.trail", "--list"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(kelTest::ListedLine("size", "3.25000")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": birth_delay = 40\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": color = 10 20 30 40\n"), std::string::npos) << r.out;
  }
}

TEST_F(TrailviewTest, HugeSizesDrawWithinThePictureAndSaySo) {
  // Each once reached a float-to-integer conversion out of range in the rasteriser
  // (the sanitizer build checks those); now each draws and names what it does.
  struct Case {
    std::vector<std::string> params;
    std::string err;  // all of stderr
  };
  const Case cases[] = {
      {{"size=1e30"},
       "trailview: warning: size 1e+30 draws each sprite 1.38081e+26 pixels wide, larger than the picture: it fills "
       "the picture\n"},
      {{"size=-1e30"},
       "trailview: warning: size -1e+30 is negative: every sprite is handed to the engine with a negative side (the "
       "preview draws it 1e+30 wide)\n"
       "trailview: warning: size -1e+30 draws each sprite 1.38081e+26 pixels wide, larger than the picture: it fills "
       "the picture\n"},
      // Past the float range the warning names the value that took the sprites there,
      // not the sub-pixel size the picture's scale then shows.
      {{"grow=1e38"},
       "trailview: warning: size 8 with grow 1e+38 makes sprites larger than a float holds: they are drawn at the "
       "largest float size, 3.40282e+38\n"},
      {{"noise=1", "ns_amplitude=3e38"},
       "trailview: warning: ns_amplitude 3e+38 drifts sprites up to that many world units off the path: the picture, "
       "framed to hold them, shows the trail as a dot\n"},
      {{"random_offset=3e38", "size=1e-30"},
       "trailview: warning: random_offset 3e+38 scatters sprites up to that many world units off the path: the "
       "picture, framed to hold them, shows the trail as a dot\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--size", "64x48", "--frames", "2", "--overlay", "all", "-p", "shader=disc",
                                     "-o",     "out.png"};
    for (const std::string& p : c.params) args.insert(args.end(), {"-p", p});
    SCOPED_TRACE(c.params[0]);
    RunOutput r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Decode("out.png").image.width, 128);
  }
}

// A PNG file of the signature, a header claiming width x height and a few bytes of
// pixel data: enough for a reader that checks the header before it allocates.
std::string PngHeaderOnly(uint32_t width, uint32_t height) {
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  auto chunk = [&](const std::string& typeAndData) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : typeAndData) {
      crc ^= byte;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return be32(static_cast<uint32_t>(typeAndData.size() - 4)) + typeAndData + be32(~crc);
  };
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR" + be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5)) +
         chunk("IDAT" + std::string("\x78\x9c\x01\x00\x00", 5)) + chunk("IEND");
}

#if defined(__SANITIZE_ADDRESS__)
#define TRAILVIEW_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRAILVIEW_ASAN 1
#endif
#endif

// The address sanitizer reserves more address space than any such limit allows.
#ifdef TRAILVIEW_ASAN
constexpr rlim_t kAddressLimit = 0;
#else
constexpr rlim_t kAddressLimit = 1024u << 20;
#endif

TEST_F(TrailviewTest, AShaderFileTooLargeOrNotAFileIsDrawnAsTheCheckerWithAWarning) {
  std::filesystem::create_directory(Path("shaders"));
  Write("shaders/huge.png", PngHeaderOnly(30000, 30000));
  Write("shaders/wide.png", PngHeaderOnly(4097, 16));
  ASSERT_EQ(mkfifo(Path("shaders/pipe.png").c_str(), 0600), 0);
  struct Case {
    const char* shader;
    std::string warning;
  };
  const Case cases[] = {
      {"huge", "trailview: warning: shader 'huge': PNG 'shaders/huge.png' is 30000x30000, larger than 4096 pixels on a "
               "side: drawn as a checker pattern\n"},
      {"wide", "trailview: warning: shader 'wide': PNG 'shaders/wide.png' is 4097x16, larger than 4096 pixels on a "
               "side: drawn as a checker pattern\n"},
      {"pipe", "trailview: warning: shader 'pipe': cannot read PNG 'shaders/pipe.png': it is a fifo, not a regular "
               "file: drawn as a checker pattern\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shader);
    // Under a memory limit far below what 30000x30000 would take (3.5 GB).
    RunOutput r = RunLimited({"--shader-dir", "shaders", "-p", std::string("shader=") + c.shader, "-o", "out.png",
                              "--size", "64x48", "--no-progress"},
                             RLIM_INFINITY, kAddressLimit);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
    EXPECT_EQ(Decode("out.png").image.width, 64);
  }
}

// The address sanitizer reserves more address space than the limit allows, and its
// allocator aborts instead of throwing, so this case belongs to the plain and Clang builds.
#ifndef TRAILVIEW_ASAN
TEST_F(TrailviewTest, ATextureThatDoesNotFitInMemoryIsACheckerNotACrash) {
  // 4000x4000 passes the size check; its 64 MB of pixels do not fit under a 60 MB limit.
  std::filesystem::create_directory(Path("shaders"));
  Rgba8Image big;
  big.width = big.height = 4000;
  big.pixels.assign(4000u * 4000u * 4u, 200);
  std::string why;
  ASSERT_TRUE(WritePngAtomic(Path("shaders/big.png"), big, why)) << why;
  RunOutput r = RunLimited({"--shader-dir", "shaders", "-p", "shader=big", "-o", "out.png", "--size", "64x48",
                            "--no-progress"},
                           RLIM_INFINITY, 60u << 20);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("trailview: warning: shader 'big': PNG 'shaders/big.png' (4000x4000) does not fit in memory: "
                       "drawn as a checker pattern\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Decode("out.png").image.width, 64);
}
#endif

}  // namespace
}  // namespace trailview
