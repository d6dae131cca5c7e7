// trailview end to end: the flight in motion (animated WebP, numbered frames), the
// camera options, variants side by side, and the guard rails of the command line.
#include <webp/demux.h>

#include "trailview_test.h"

namespace trailview {
namespace {

// Each test runs trailview with a list of arguments and judges it from outside: the exit code, the
// text on stdout or stderr, the files in the test folder, and the pixels of the pictures it wrote.
// Pictures are mostly judged by how many pixels stand out in a rectangle or a frame, so the checks
// compare coverage and place rather than exact drawings. Animations go through DecodeWebp, which
// reduces them to this struct. Refused runs are checked for leaving the folder as it was, while
// runs that only draw a warning must still exit with 0.
struct DecodedAnimation {
  int width = 0, height = 0;
  std::vector<int> endsMs;     // each frame's end, as the demuxer gives it
  std::vector<int> litPixels;  // per frame, pixels off the top left pixel's colour
};

// Plays the whole animation and keeps only its size, frame end times and lit counts. Bytes that
// cannot be decoded give an empty result with no frames, so callers must check endsMs before they
// index into litPixels.
DecodedAnimation DecodeWebp(const std::string& bytes) {
  DecodedAnimation a;
  // WebPData only points at the caller's bytes, so the string has to outlive the decoder. A
  // temporary passed in, as the tests do with Read(), lasts until the call returns, which is long
  // enough.
  WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  // Four bytes a pixel in the order red, green, blue, alpha; the counting below steps by 4 and
  // reads the first three.
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) return a;
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  a.width = static_cast<int>(info.canvas_width);
  a.height = static_cast<int>(info.canvas_height);
  uint8_t* pixels = nullptr;
  int timestamp = 0;
  // The decoder hands out its own canvas, complete for each frame and overwritten by the next
  // call, so the pixels are counted here and not kept. The timestamp is the frame's end in
  // milliseconds: at 10 fps the first frame reports 100, not 0.
  while (WebPAnimDecoderHasMoreFrames(decoder) && WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
    a.endsMs.push_back(timestamp);
    int lit = 0;
    // Pixel 0 of the same frame stands for the background, so the count holds only while the trail
    // stays off the top left corner. A channel has to differ by more than 12 to count: against a
    // background of 20, a value of 32 is still background and 33 is lit.
    for (int i = 0; i < a.width * a.height; ++i)
      for (int k = 0; k < 3; ++k)
        if (std::abs(pixels[i * 4 + k] - pixels[k]) > 12) {
          ++lit;
          // One differing channel is enough; without leaving the loop a pixel could be counted up
          // to three times.
          break;
        }
    a.litPixels.push_back(lit);
  }
  // Frees the canvas that pixels points to as well, so nothing may read it after this.
  WebPAnimDecoderDelete(decoder);
  return a;
}

TEST_F(TrailviewTest, AnimateWritesAWebpWithOneFramePerTickOfTheFps) {
  RunOutput r = Run({"--animate", "flight.webp", "--fps", "10", "--duration", "1", "--size", "64x48", "--plain", "-p",
                     "shader=disc", "-p", "birth_delay=40"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("trailview: wrote flight.webp, 10 frames at 10 fps\n"), std::string::npos) << r.out;
  const DecodedAnimation a = DecodeWebp(Read("flight.webp"));
  EXPECT_EQ(a.width, 64);
  EXPECT_EQ(a.height, 48);
  // One second at 10 fps is ten frames of 100 ms. This is an ASSERT because the lines below index
  // frames 2 and 9, which exist only if all ten were decoded.
  ASSERT_EQ(a.endsMs, (std::vector<int>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
  // The trail grows as the flight goes on.
  EXPECT_GT(a.litPixels[2], 0);
  // Frame 2 ends at 300 ms and frame 9 at 1000 ms, so this compares an early trail with the one at
  // the end of the flight.
  EXPECT_GT(a.litPixels[9], a.litPixels[2] * 2);
  EXPECT_EQ(Files(), (std::set<std::string>{"flight.webp"})) << "no still picture without -o";
}

TEST_F(TrailviewTest, FramesDirWritesNumberedPicturesOfTheSameFramesBesideAnAnimation) {
  RunOutput r = Run({"--frames-dir", "frames", "--animate", "a.webp", "--fps", "4", "--duration", "1", "--size",
                     "48x32", "--plain", "-p", "shader=disc", "-o", "still.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("trailview: wrote 4 frames to frames/ (frame0001.png on)\n"), std::string::npos) << r.out;
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Path("frames"))) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"frame0001.png", "frame0002.png", "frame0003.png", "frame0004.png"}));
  // PNG keeps pixels exactly, so the last numbered frame and the still can be compared byte for
  // byte.
  const Picture last = Decode("frames/frame0004.png"), still = Decode("still.png");
  EXPECT_EQ(last.image.width, 48);
  EXPECT_EQ(last.image.pixels, still.image.pixels) << "the last frame is the end of the flight, as the still is";
  EXPECT_EQ(DecodeWebp(Read("a.webp")).endsMs.size(), 4u);
}

TEST_F(TrailviewTest, MotionOutputsRefuseWhatTheyCannotWrite) {
  // A fifo and a plain file are put where an animation and a folder are asked for. Both are made
  // before the folder is listed, so they belong to the expected contents.
  ASSERT_EQ(mkfifo(Path("pipe.webp").c_str(), 0600), 0);
  Write("file", "x");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  // Here code 2 goes with a value outside an option's range, code 1 with a run that cannot be
  // carried out. The last case makes exactly 1500 frames, which the frame limit still allows, so
  // it reaches the pixel limit: 1500 x 1280 x 960 is 1843.2 million, against 1228.8 million for
  // 1000 such frames.
  const Case cases[] = {
      {{"--animate", "pipe.webp"}, 1,
       "trailview: --animate: 'pipe.webp' is a fifo, not a regular file; refusing to replace it\n"},
      {{"--frames-dir", "file"}, 1, "trailview: --frames-dir: 'file' is a regular file, not a folder\n"},
      {{"--frames-dir", "no/such"}, 1, "trailview: --frames-dir: cannot make 'no/such': No such file or directory\n"},
      {{"--fps", "0", "--animate", "a.webp"}, 2, "trailview: --fps: 0 is outside 1 to 60\n"},
      {{"--animate", "a.webp", "--fps", "60", "--duration", "100"}, 1,
       "trailview: --fps 60 over a run of 100.00 s makes 6000 frames, more than 1500; lower --fps or --duration\n"},
      {{"--animate", "a.webp", "--size", "1280x960", "--duration", "60", "--step", "1"}, 1,
       "trailview: 1500 frames of 1280x960 are 1843 million pixels, more than the 1228 million an animation may hold "
       "(1000 frames of 1280x960); lower --fps, --duration or --size\n"},
  };
  // Taken once, after the fixtures are in place, and compared after every case, so a file left by
  // one refused run shows up at that case.
  const std::set<std::string> before = Files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    RunOutput r = Run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(TrailviewTest, CameraOptionsFrameZoomFollowAndFill) {
  // Runs one side view with the extra options added and returns the camera that -v prints. It uses
  // EXPECT throughout because a fatal ASSERT returns without a value, which a lambda returning a
  // CameraLine cannot do.
  auto camera = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"--view", "side", "--size", "200x100", "-v", "-o", "out.png", "-p", "shader=disc"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunOutput r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    CameraLine c;
    EXPECT_TRUE(ParseCamera(r.out, c)) << r.out;
    return c;
  };
  const CameraLine flight = camera({}), zoomed = camera({"--zoom", "2"}), trail = camera({"--fit", "trail"});
  // Zoom scales about the centre of the picture: twice the pixels per unit, the same centre.
  EXPECT_FLOAT_EQ(zoomed.ppu, 2 * flight.ppu);
  EXPECT_FLOAT_EQ(zoomed.cx, flight.cx);
  // At the end of a 3 s line the sprites cover its last second or so: framed alone they are nearer,
  // and centred toward the flyer at x = 300.
  EXPECT_GT(trail.ppu, 2 * flight.ppu);
  EXPECT_GT(trail.cx, 200);
  // The same for the sheets of several runs: one camera on the sprites of all of them.
  for (const std::vector<std::string>& sheet :
       {std::vector<std::string>{"--vary", "size=4,8"}, {"--compare-steps", "16,33"}}) {
    SCOPED_TRACE(sheet[0]);
    std::vector<std::string> fitted = sheet;
    fitted.insert(fitted.end(), {"--fit", "trail"});
    // Each sheet is measured against itself without --fit, so only the change of framing can
    // account for the larger scale.
    EXPECT_GT(camera(fitted).ppu, 2 * camera(sheet).ppu);
  }

  // --follow: the flyer sits at the middle of the picture, however far it has flown.
  RunOutput f = Run({"--follow", "--zoom", "3", "--view", "side", "--plain", "--size", "100x60", "-p", "shader=disc",
                     "-p", "color=255 255 255 255", "-p", "fadealpha=1", "-o", "follow.png"});
  ASSERT_EQ(f.code, 0) << f.err;
  const Picture followed = Decode("follow.png");
  // The middle of a 100x60 picture is (50, 30). The rectangle reaches further left of it than
  // right, because the flight goes to the right and the sprites lie behind the flyer; the check
  // below wants everything from x = 60 on empty.
  EXPECT_GT(followed.LitInRect(35, 24, 55, 36), 20) << "the newest sprites, at the flyer";
  EXPECT_EQ(followed.LitInRect(60, 0, 99, 59), 0) << "nothing ahead of the flyer";

  // --background fills the picture's empty space.
  RunOutput b = Run({"--background", "#ff8000", "--plain", "--size", "40x30", "-o", "bg.png"});
  ASSERT_EQ(b.code, 0) << b.err;
  const Picture filled = Decode("bg.png");
  const uint8_t* corner = filled.At(0, 0);
  EXPECT_EQ((std::vector<int>{corner[0], corner[1], corner[2]}), (std::vector<int>{255, 128, 0}));
}

TEST_F(TrailviewTest, AFilmstripWrapsIntoRowsAtEvenlySpacedMoments) {
  RunOutput r = Run({"--frames", "5", "--columns", "2", "--duration", "1", "--plain", "--size", "40x30", "-o",
                     "strip.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Picture p = Decode("strip.png");
  // Five pictures in two columns need three rows, the last one half filled: 2 x 40 wide and 3 x 30
  // high.
  EXPECT_EQ(p.image.width, 80);
  EXPECT_EQ(p.image.height, 90);
  // Five moments a whole number of 16-tick frames apart: 13 frames (208 ticks) each, the run stretched to 1040.
  EXPECT_NE(r.out.find("trailview: 1040 ticks in 65 frames,"), std::string::npos) << r.out;
}

TEST_F(TrailviewTest, VaryRendersOnePanelPerValueOnTheSameFlight) {
  RunOutput r = Run({"--vary", "size=2,6,18", "-p", "shader=disc", "--view", "side", "--plain", "--size", "100x60",
                     "-o", "sizes.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Picture p = Decode("sizes.png");
  // The panels lie left to right in the order of the values, 100 pixels each, and the rectangles
  // below rely on this width.
  ASSERT_EQ(p.image.width, 300);
  const int small = p.LitInRect(0, 0, 99, 59), middle = p.LitInRect(100, 0, 199, 59), large = p.LitInRect(200, 0, 299, 59);
  EXPECT_GT(small, 0);
  EXPECT_GT(middle, small * 2) << "a larger size covers more of the picture";
  EXPECT_GT(large, middle * 2);

  // A second --vary makes the rows: red above, blue below.
  RunOutput grid = Run({"--vary", "size=30,60", "--vary", "color=255 255 0 0,255 0 0 255", "-p", "shader=disc",
                        "-p", "fadealpha=1", "--view", "side", "--plain", "--size", "100x60", "-o", "grid.png"});
  ASSERT_EQ(grid.code, 0) << grid.err;
  const Picture g = Decode("grid.png");
  ASSERT_EQ(g.image.width, 200);
  ASSERT_EQ(g.image.height, 120);
  // The sign tells which colour rules the 100x60 panel whose top left corner is given. Red and
  // blue must differ by more than 60 to count: (200, 40, 40) adds 1, (40, 40, 200) takes 1 away,
  // and white or grey adds nothing.
  auto redMinusBlue = [&](int x0, int y0) {  // pixels clearly red less those clearly blue
    int n = 0;
    for (int y = y0; y < y0 + 60; ++y)
      for (int x = x0; x < x0 + 100; ++x) {
        const uint8_t* px = g.At(x, y);
        n += px[0] > px[2] + 60 ? 1 : px[2] > px[0] + 60 ? -1 : 0;
      }
    return n;
  };
  // Both columns are checked in each row, since the size changes across and the colour changes
  // down.
  EXPECT_GT(redMinusBlue(0, 0), 20);
  EXPECT_GT(redMinusBlue(100, 0), 20);
  EXPECT_LT(redMinusBlue(0, 60), -20);
  EXPECT_LT(redMinusBlue(100, 60), -20);

  // Without --plain each panel is labelled with its value.
  RunOutput labelled = Run({"--vary", "size=2,6", "-p", "shader=disc", "--no-grid", "--size", "100x60", "-o", "l.png"});
  ASSERT_EQ(labelled.code, 0) << labelled.err;
  const Picture l = Decode("l.png");
  // The rectangle is a strip at the top left of each panel, where the label is written; the grid
  // is turned off so that its lines do not add to the count.
  for (int panel = 0; panel < 2; ++panel) EXPECT_GT(l.LitInRect(panel * 100 + 6, 6, panel * 100 + 40, 12), 15) << panel;
}

TEST_F(TrailviewTest, VaryOfAKeyChangesThatKeyOfTheCurrentText) {
  // One white key; the panels make it red and then blue, the time kept.
  RunOutput r = Run({"--vary", "color_over_life@0=FF0000,0 0000FF", "-p", "color_over_life=0 FFFFFFFF", "-p",
                     "shader=disc", "-p", "size=30", "-p", "fadealpha=1", "--view", "side", "--plain", "--size",
                     "100x60", "-o", "keys.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Picture p = Decode("keys.png");
  ASSERT_EQ(p.image.width, 200);
  auto redMinusBlue = [&](int x0) {
    int n = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = x0; x < x0 + 100; ++x) {
        const uint8_t* px = p.At(x, y);
        n += px[0] > px[2] + 60 ? 1 : px[2] > px[0] + 60 ? -1 : 0;
      }
    return n;
  };
  EXPECT_GT(redMinusBlue(0), 20);
  EXPECT_LT(redMinusBlue(100), -20);
}

TEST_F(TrailviewTest, GuardRailsSuggestWarnAndRefuseWithTheirMessages) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    std::string message;  // in stderr
  };
  // Messages are searched for inside stderr, so an entry may hold only the start of one, as the
  // background case does. Several cases sit right at a limit: 4294967296 is one more than 32 bits
  // hold, and one value or nine fall just outside 2 to 8. Key 8 is refused by its number alone,
  // whatever the text, while key 1 is refused because the text given has a single key.
  const Case cases[] = {
      {"mistyped option", {"--colums", "2"}, 2, "trailview: unknown option '--colums' (did you mean '--columns'?)\n"},
      {"ambiguous prefix", {"--frame", "2"}, 2, "trailview: unknown option '--frame' (did you mean '--frames'?)\n"},
      {"far from every option", {"--wibble"}, 2, "trailview: unknown option '--wibble'\n"},
      {"unknown parameter far from every name", {"-p", "wibble=1"}, 2,
       "trailview: -p wibble=1: unknown parameter 'wibble'\n"},
      {"seed beyond 32 bits", {"--seed", "4294967296"}, 2,
       "trailview: --seed: expected a whole number from 0 to 4294967295 (any 32-bit value), got '4294967296'\n"},
      {"negative seed", {"--seed", "-1"}, 2,
       "trailview: --seed: expected a whole number from 0 to 4294967295 (any 32-bit value), got '-1'\n"},
      {"vary of an unknown name", {"--vary", "sise=1,2"}, 2,
       "trailview: --vary sise=1: unknown parameter 'sise' (did you mean 'size'?)\n"},
      {"vary of a bad value", {"--vary", "size=1,big"}, 2,
       "trailview: --vary size=big: parameter 'size': expected a number, got 'big'\n"},
      {"vary of one value", {"--vary", "size=1"}, 2, "trailview: --vary size=1: expected 2 to 8 values separated by commas\n"},
      {"vary of nine values", {"--vary", "size=1,2,3,4,5,6,7,8,9"}, 2,
       "trailview: --vary size=1,2,3,4,5,6,7,8,9: expected 2 to 8 values separated by commas\n"},
      {"an empty step in the list", {"--compare-steps", "7,,16"}, 2,
       "trailview: --compare-steps: expected a list of steps in ticks from 1 to 10000 such as 7,16,33,66, got "
       "'7,,16'\n"},
      {"nine steps", {"--compare-steps", "1,2,3,4,5,6,7,8,9"}, 2, "trailview: --compare-steps: at most 8 steps\n"},
      {"a mistyped overlay after a good one", {"--overlay", "path,boxs"}, 2,
       "trailview: --overlay: expected path, box, extent or all (comma-separated), got 'boxs' (did you mean "
       "'box'?)\n"},
      {"vary of a key of a parameter without keys", {"--vary", "size@1=1,2"}, 2,
       "trailview: --vary size@1: only a key text (color_over_life, size_over_life) has keys\n"},
      {"vary of a key past the last", {"--vary", "size_over_life@1=2,3", "-p", "size_over_life=0 1"}, 2,
       "trailview: --vary size_over_life@1=2: the text \"0 1\" has no key 1 (it has 1, counted from 0)\n"},
      {"vary of a key beyond the most keys", {"--vary", "size_over_life@8=2,3"}, 2,
       "trailview: --vary size_over_life@8=2,3: expected NAME@K=A,B,C with K a key's place, 0 to 7\n"},
      {"vary with frames", {"--vary", "size=1,2", "--frames", "3"}, 2,
       "trailview: --vary cannot be combined with --frames or --compare-steps (it makes its own panels)\n"},
      {"bad background", {"--background", "#12345"}, 2, "trailview: --background: expected #RRGGBB"},
      {"bad fit", {"--fit", "sprites"}, 2, "trailview: --fit: expected trail or flight, got 'sprites'\n"},
      {"mistyped path", {"--path", "circel"}, 2,
       "trailview: --path: expected line, arc, circle, helix or zigzag, got 'circel' (did you mean 'circle'?)\n"},
      {"mistyped view", {"--view", "sid"}, 2,
       "trailview: --view: expected top, side, front or iso, got 'sid' (did you mean 'side'?)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOutput r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The folder starts empty for this test and must still be empty after each refusal, so no case
    // may leave even a partial picture.
    EXPECT_EQ(Files(), std::set<std::string>{});
  }
  RunOutput top = Run({"--seed", "4294967295", "--size", "40x30", "-p", "shader=disc", "-o", "top.png"});
  EXPECT_EQ(top.code, 0) << "the largest 32-bit seed is accepted: " << top.err;
}

TEST_F(TrailviewTest, WarningsNameValuesThatDoNothingButTheRunGoesOn) {
  // There is no exit code here, unlike the table of refusals: each of these runs must finish with
  // 0.
  struct Case {
    std::vector<std::string> args;
    std::string warning;
  };
  // In the first case a delay of 5 ticks cannot be met with frames 16 ticks apart, as a frame
  // brings one sprite at most. In the --vary case only the second value, 1e30, is named; the 8
  // beside it draws no warning that the test looks for.
  const Case cases[] = {
      {{"-p", "birth_delay=5"},
       "trailview: warning: birth_delay 5 ticks is shorter than the frame step of 16 ticks: a trail gives birth to at "
       "most one sprite a frame, so they come every 16 ticks\n"},
      {{"-p", "sprite_duration=0"},
       "trailview: warning: sprite_duration 0 ticks: every sprite expires as it is born, nothing shows\n"},
      {{"--stop-at", "5"}, "trailview: warning: --stop-at 5 s comes after the end of the flight at 3 s: it never happens\n"},
      {{"--vary", "size=8,1e30"},
       "trailview: warning: size 1e+30 draws each sprite 8.63009e+25 pixels wide, larger than the picture: it fills the "
       "picture\n"},
      {{"-p", "color_over_life=0 white"},
       "trailview: warning: color_over_life \"0 white\" is not keys 'TIME RRGGBBAA, TIME RRGGBBAA, ...': it is "
       "off\n"},
      {{"-p", "size_over_life=1 2, 0 1"},
       "trailview: warning: size_over_life \"1 2, 0 1\" has key times out of order: the keys are used sorted by "
       "time\n"},
      {{"-o", "picture.jpg"},
       "trailview: warning: --output 'picture.jpg' does not end in .png: the file is a PNG picture all the same\n"},
      {{"--animate", "flight.gif", "--fps", "2", "--duration", "1"},
       "trailview: warning: --animate 'flight.gif' does not end in .webp: the file is an animated WebP all the same\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    // The shared arguments come first and each case's own are added after them; the small picture
    // keeps these full runs short.
    std::vector<std::string> args = {"-p", "shader=disc", "--size", "40x30"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunOutput r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace trailview
