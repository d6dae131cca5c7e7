// Output files: what stands at the path decides where a write lands, and the
// animated WebP decodes back with its frames, size and timing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/demux.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>
#include <stdexcept>
#include <sstream>

#include "io/file_out.h"
#include "render/webp_io.h"

namespace trailview {
namespace {

// Write tests run in a fresh temporary directory, made in SetUp and removed in TearDown, and judge
// each write by its result, its message, the contents at the path and the names left in the
// directory. The listing matters as much as the contents: it shows a temporary file left behind,
// or one created through a link. The WebP tests use no files: they encode solid frames into a byte
// vector, decode it with libwebp's animation decoder and compare canvas size, middle pixel and
// timestamps.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string that ends
    // in them; dir_ is copied from it only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "trailview_out_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The stream is a temporary, closed at the end of the statement, so the text is in the file
  // before the next step looks at it.
  void Write(const std::string& name, const std::string& text) { std::ofstream(Path(name)) << text; }
  // Lists one level only, and a link under its own name, not its target's. A set makes the
  // comparison independent of directory order.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  bool WriteText(const std::string& name, const std::string& text, std::string& why) {
    return WriteBytesAtomic(Path(name), "--output",
                            std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), why);
  }
  std::string dir_;
};

TEST_F(OutputTest, ARegularFileIsReplacedAndKeepsItsMode) {
  Write("old.png", "old");
  // Under the common umask 022 a newly created file would get 0644, and one from mkstemp 0600, so
  // finding 0640 afterwards shows the mode was carried over.
  chmod(Path("old.png").c_str(), 0640);
  std::string why;
  ASSERT_TRUE(WriteText("old.png", "new", why)) << why;
  EXPECT_EQ(Read("old.png"), "new");
  struct stat st;
  ASSERT_EQ(stat(Path("old.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Files(), (std::set<std::string>{"old.png"})) << "no temporary file is left";
}

TEST_F(OutputTest, ALinkToARegularFileWritesItsTargetAndStaysALink) {
  // The target has its own folder, so a leftover beside the target is told apart from one beside
  // the link.
  std::filesystem::create_directory(Path("real"));
  Write("real/target.png", "old");
  // A relative link is resolved from the folder that holds the link, not from the working
  // directory.
  std::filesystem::create_symlink("real/target.png", Path("link.png"));
  std::string why;
  ASSERT_TRUE(WriteText("link.png", "new", why)) << why;
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.png")));
  EXPECT_EQ(Read("real/target.png"), "new");
  EXPECT_EQ(Files(), (std::set<std::string>{"link.png", "real"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("real")), {}), 1) << "the temporary file went";
}

TEST_F(OutputTest, WhatIsNotARegularFileIsRefusedAndLeftAsItWas) {
  // Opening a fifo for writing only blocks until a reader comes, so the type has to be checked
  // before any such open, or this test hangs.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(Path("folder"));
  std::filesystem::create_symlink("missing.png", Path("dangling.png"));
  std::filesystem::create_symlink("fifo", Path("tofifo.png"));
  struct Case {
    std::string path, message;
  };
  const Case cases[] = {
      {Path("fifo"), "--output: '" + Path("fifo") + "' is a fifo, not a regular file; refusing to replace it"},
      {Path("folder"), "--output: '" + Path("folder") + "' is a folder, not a regular file; refusing to replace it"},
      {Path("dangling.png"), "--output: '" + Path("dangling.png") +
                                 "' is a symbolic link to nothing (No such file or directory); refusing to write "
                                 "through it"},
      {Path("tofifo.png"),
       "--output: '" + Path("tofifo.png") + "' is a link to a fifo, not a regular file; refusing to replace it"},
      {"/dev/null", "--output: '/dev/null' is a character device, not a regular file; refusing to replace it"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(WriteBytesAtomic(c.path, "--output", {}, why)) << c.path;
    EXPECT_EQ(why, c.message);
  }
  struct stat st;
  // /dev/null lies outside dir_, so TearDown could not restore it. A rename over it, possible for
  // root, would leave a regular file here.
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // lstat looks at the entry itself, without following a link.
  ASSERT_EQ(lstat(Path("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("dangling.png")));
  // missing.png is not in the set: nothing was created through the dangling link.
  EXPECT_EQ(Files(), (std::set<std::string>{"fifo", "folder", "dangling.png", "tofifo.png"}));
}

TEST_F(OutputTest, AFailedOrThrowingWriterLeavesTheTargetAsItWasAndNoTemporaryFile) {
  struct Case {
    const char* name;
    StreamWriter writer;
    std::string why;  // the failure reported; empty when the exception passes on
  };
  // Each writer puts out "half" before it fails, so a partial write exists that must not reach the
  // target.
  const Case cases[] = {
      {"answers false",
       [](std::FILE* f, std::string& w) {
         std::fputs("half", f);
         w = "encoder failed";
         return false;
       },
       "encoder failed"},
      {"runs out of memory",
       [](std::FILE* f, std::string&) -> bool {
         std::fputs("half", f);
         // bad_alloc is turned into a false result with a message, while the runtime_error below
         // passes on to the caller; the temporary file has to go in both cases.
         throw std::bad_alloc();
       },
       "cannot write '" + Path("keep.png") + "': out of memory"},
      {"throws something else",
       [](std::FILE* f, std::string&) -> bool {
         std::fputs("half", f);
         throw std::runtime_error("codec broke");
       },
       ""},
  };
  for (const Case& c : cases) {
    Write("keep.png", "old");
    std::string why;
    if (c.why.empty()) {
      EXPECT_THROW(WriteFileAtomic(Path("keep.png"), "--output", c.writer, why), std::runtime_error) << c.name;
    } else {
      EXPECT_FALSE(WriteFileAtomic(Path("keep.png"), "--output", c.writer, why)) << c.name;
      EXPECT_EQ(why, c.why) << c.name;
    }
    EXPECT_EQ(Read("keep.png"), "old") << c.name;
    EXPECT_EQ(Files(), (std::set<std::string>{"keep.png"})) << c.name;
  }
}

// Four bytes a pixel in R, G, B, A order, without row padding: 48x32 gives 6144 bytes.
Rgba8Image Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Rgba8Image image;
  image.width = w;
  image.height = h;
  for (int i = 0; i < w * h; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, a});
  return image;
}

struct DecodedFrame {
  int timestampMs;
  uint8_t rgba[4];  // the middle pixel
};

// Returns no frames, and leaves width and height alone, when the decoder cannot be made. The
// decoder reads from bytes without copying them, so they must outlive it.
std::vector<DecodedFrame> DecodeWebp(const std::vector<uint8_t>& bytes, int& width, int& height) {
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  // Fills in every option, so it has to come before color_mode is set.
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  std::vector<DecodedFrame> frames;
  if (decoder == nullptr) return frames;
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  width = static_cast<int>(info.canvas_width);
  height = static_cast<int>(info.canvas_height);
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* pixels = nullptr;
    DecodedFrame f{};
    if (!WebPAnimDecoderGetNext(decoder, &pixels, &f.timestampMs)) break;
    // For 48x32 the middle is row 16, column 24: (16 * 48 + 24) * 4 = byte 3168. The canvas
    // belongs to the decoder and is reused for the next frame, hence the copy.
    const uint8_t* mid = pixels + (static_cast<std::size_t>(height / 2) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(width / 2)) * 4;
    std::copy(mid, mid + 4, f.rgba);
    frames.push_back(f);
  }
  WebPAnimDecoderDelete(decoder);
  return frames;
}

TEST(WebpAnimationTest, FramesDecodeWithTheirSizeColourAndTiming) {
  WebpAnimation animation(48, 32);
  std::string why;
  // The last colour is half transparent: blended over the opaque frame before it, its alpha would
  // come back as 255 instead of 128.
  const uint8_t colours[3][4] = {{250, 40, 10, 255}, {20, 200, 60, 255}, {30, 50, 220, 128}};
  for (int k = 0; k < 3; ++k) {
    const uint8_t* c = colours[k];
    ASSERT_TRUE(animation.AddFrame(Solid(48, 32, c[0], c[1], c[2], c[3]), FrameDurationMs(k, 30), why)) << why;
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(animation.Finish(bytes, why)) << why;
  int width = 0, height = 0;
  std::vector<DecodedFrame> frames = DecodeWebp(bytes, width, height);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(width, 48);
  EXPECT_EQ(height, 32);
  // A frame's timestamp is when it ends: 30 fps gives 33, 34, 33 ms.
  EXPECT_EQ(frames[0].timestampMs, 33);
  EXPECT_EQ(frames[1].timestampMs, 67);
  EXPECT_EQ(frames[2].timestampMs, 100);
  for (int k = 0; k < 3; ++k)
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(frames[k].rgba[ch], colours[k][ch], 6) << "frame " << k << " ch " << ch;
}

TEST(WebpAnimationTest, AFrameOfAnotherSizeOrNoFrameAtAllIsRefused) {
  WebpAnimation animation(16, 16);
  std::string why;
  EXPECT_FALSE(animation.AddFrame(Solid(16, 17, 0, 0, 0, 255), 40, why));
  EXPECT_EQ(why, "frame 1 is 16x17, the animation 16x16");
  std::vector<uint8_t> bytes;
  // The refused frame was not counted, so the animation is still empty here.
  EXPECT_FALSE(animation.Finish(bytes, why));
  EXPECT_EQ(why, "an animation needs at least one frame");
}

// Rounding each frame alone would drift: at 7 fps a frame lasts 142.86 ms, and seven of 143 make
// 1001. The durations have to share out the remainder.
TEST(WebpAnimationTest, FrameDurationsAddUpToWholeSeconds) {
  for (double fps : {1.0, 7.0, 24.0, 30.0, 60.0}) {
    int total = 0;
    for (int k = 0; k < static_cast<int>(fps); ++k) total += FrameDurationMs(k, fps);
    EXPECT_EQ(total, 1000) << fps << " fps";
  }
}

}  // namespace
}  // namespace trailview
