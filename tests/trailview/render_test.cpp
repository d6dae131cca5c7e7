// trailview end to end: what it draws. Each example renders a trail along the flight
// and nothing far from it; the life-cycle events show in the picture and the summary;
// the filmstrip, the frame-step comparison and the shaders do what they promise.
#include <algorithm>

#include "trailview_test.h"

namespace trailview {
namespace {

// The side view of the default flight: along +x at 100 units a second for 3 s, y = 0.
struct ExampleCase {
  const char* file;
  float lifeSeconds;  // sprite_duration
  float reach;        // how far a sprite can cover from the path: half diagonal at its largest, plus offsets
};

TEST_F(TrailviewTest, EachExampleDrawsItsTrailAlongTheFlightAndNothingFarFromIt) {
  const ExampleCase cases[] = {
      {"smoke.trail", 2.4f, 10 * 4 * 1.4f * 0.71f + 3},       // size 10, grow 4, size_var 40, random_offset 3
      {"fire.trail", 0.9f, 22 * 1 * 1.3f * 0.71f + 2},        // size 22, shrinks, size_var 30, random_offset 2
      {"magic.trail", 1.2f, 20 * 1 * 1.5f * 0.71f + 6 + 20},  // size 20, size_var 50, offset 6, noise 20
      {"fade.trail", 1.5f, 12 * 1.5f * 0.71f},                // size 12, grow 1.5
      {"exhaust.trail", 0.7f, 16 * 1.8f * 1.2f * 0.71f + 1.5f},  // size 16, curve to 1.8, size_var 20, offset 1.5
      {"plume.trail", 2.4f, 10 * 5 * 1.4f * 0.71f + 3},         // size 10, curve to 5, size_var 40, offset 3
  };
  for (const ExampleCase& c : cases) {
    SCOPED_TRACE(c.file);
    RunOutput r = Run({Example(c.file), "--view", "side", "--plain", "--size", "400x200", "-v", "-o", "out.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    CameraLine cam;
    ASSERT_TRUE(ParseCamera(r.out, cam)) << r.out;
    Picture p = Decode("out.png");
    ASSERT_EQ(p.image.width, 400);
    ASSERT_EQ(p.image.height, 200);

    // Live sprites were born over the last life of the flight: x from 300 - 100 * life to 300.
    const float tail = 300 - 100 * c.lifeSeconds - 5, head = 300;
    const float slack = c.reach * cam.ppu + 2;
    int lit = 0, stray = 0;
    for (int y = 0; y < p.image.height; ++y)
      for (int x = 0; x < p.image.width; ++x) {
        if (!p.Lit(x, y)) continue;
        ++lit;
        bool nearPath = std::fabs(static_cast<float>(y) - SideY(cam, 0)) <= slack &&
                        static_cast<float>(x) >= SideX(cam, tail) - slack &&
                        static_cast<float>(x) <= SideX(cam, head) + slack;
        stray += nearPath ? 0 : 1;
      }
    EXPECT_GT(lit, 500);
    EXPECT_EQ(stray, 0) << "pixels drawn far from the flight";
    // Along the newer part of the trail every stretch of the path has sprites over it.
    const int band = static_cast<int>(slack);
    const int midY = static_cast<int>(SideY(cam, 0));
    for (float x = head - 80 * c.lifeSeconds; x <= head - 2; x += 10) {
      int px = static_cast<int>(SideX(cam, x));
      EXPECT_GT(p.LitInRect(px - 3, midY - band, px + 3, midY + band), 0) << "no sprite over x = " << x;
    }
  }
}

// The exhaust's colour over life: white-hot sprites at the nozzle (the newest, at the
// flyer), blue ones behind them as they cool.
TEST_F(TrailviewTest, TheExhaustIsWhiteAtTheNozzleAndBlueBehindIt) {
  RunOutput r = Run({Example("exhaust.trail"), "--path", "line", "--view", "side", "--plain", "--size", "400x200", "-v",
                     "-o", "out.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  CameraLine cam;
  ASSERT_TRUE(ParseCamera(r.out, cam)) << r.out;
  const Picture p = Decode("out.png");
  // The mean colour of the clearly lit pixels over the path between two x (world units; the
  // flyer is at 300 after 3 s at 100 units a second, so x = 300 - 100 x age in seconds).
  struct Mean {
    double r = 0, g = 0, b = 0;
    int lit = 0;
  };
  auto meanBetween = [&](float x0, float x1) {
    Mean m;
    const int y = static_cast<int>(SideY(cam, 0));
    for (int py = y - 6; py <= y + 6; ++py)
      for (int px = static_cast<int>(SideX(cam, x0)); px <= static_cast<int>(SideX(cam, x1)); ++px) {
        const uint8_t* c = p.At(px, py);
        if (std::max({c[0], c[1], c[2]}) < 96) continue;  // the faint rims of the sparks say little of their colour
        m.r += c[0], m.g += c[1], m.b += c[2];
        ++m.lit;
      }
    if (m.lit > 0) m.r /= m.lit, m.g /= m.lit, m.b /= m.lit;
    return m;
  };
  const Mean nozzle = meanBetween(294, 300);  // under 0.06 s old: life fraction below 0.09
  const Mean cooled = meanBetween(255, 270);  // 0.3 to 0.45 s old: fractions 0.43 to 0.64
  ASSERT_GT(nozzle.lit, 10);
  ASSERT_GT(cooled.lit, 10);
  // Near white: bright, and no channel far below the others.
  const double nozzleLow = std::min({nozzle.r, nozzle.g, nozzle.b}), nozzleHigh = std::max({nozzle.r, nozzle.g, nozzle.b});
  EXPECT_GT(nozzleLow, 110) << nozzle.r << " " << nozzle.g << " " << nozzle.b;
  EXPECT_GT(nozzleLow, 0.8 * nozzleHigh) << nozzle.r << " " << nozzle.g << " " << nozzle.b;
  EXPECT_LT(cooled.r, 0.6 * cooled.b) << "blue: " << cooled.r << " " << cooled.g << " " << cooled.b;
  EXPECT_LT(cooled.g, 0.8 * cooled.b);
}

TEST_F(TrailviewTest, RemovalShowsTheTrailAsItsEntityGoesAndEndsWithTheTrailGone) {
  RunOutput r = Run({"--remove-at", "1", "--plain", "--size", "120x80", "-o", "out.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Default sprites live 1000 ticks: the last one, born by 1.0 s, runs out a frame after 2.0 s.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("trail removed at ([0-9.]+) s"))) << r.out;
  float removedAt = std::stof(m[1]);
  EXPECT_GE(removedAt, 1.9f);
  EXPECT_LE(removedAt, 2.05f);
  EXPECT_NE(r.out.find(", 0 live at the end,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", 0 live tracked blocks,"), std::string::npos) << r.out;
  EXPECT_GT(Decode("out.png").LitInRect(0, 0, 119, 79), 100) << "the picture is the moment of removal, trail whole";
  // A time asked for with --duration is shown as asked: here after the trail has gone.
  RunOutput late = Run({"--remove-at", "1", "--duration", "2.5", "--plain", "--size", "120x80", "-o", "late.png"});
  ASSERT_EQ(late.code, 0) << late.err;
  EXPECT_EQ(Decode("late.png").LitInRect(0, 0, 119, 79), 0) << "a removed trail draws nothing";
}

TEST_F(TrailviewTest, AnEndlessSpriteLifeAfterRemovalIsCutAtAMinuteAndSaysSo) {
  // Without the cap this ran 134 million frames; the cut run is a minute of frames.
  RunOutput r = Run({"--remove-at", "0.5", "-p", "sprite_duration=2147483647", "--plain", "--size", "64x48", "-o",
                     "out.png", "--no-progress"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("trailview: warning: sprite_duration 2147483647 ticks: the run stops 60 s after --remove-at, "
                       "before the last sprite has run out (--duration sets the end)\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("trailview: 60500 ticks in "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", trail not yet removed,"), std::string::npos) << r.out;
}

TEST_F(TrailviewTest, TheFlightDependsOnThePathOptionsAloneNotOnTrailParameters) {
  // The camera frames the flight plus the sprites' reach (which these runs share): equal
  // camera lines mean an equal flight, however long the run after a removal lasts.
  for (const char* path : {"arc", "circle", "helix"}) {
    SCOPED_TRACE(path);
    std::vector<std::string> cameras;
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, {"--remove-at", "3", "-p", "sprite_duration=300"},
          {"--remove-at", "3", "-p", "sprite_duration=5000"}}) {
      std::vector<std::string> args = {"--path", path, "--view", "side", "--size", "120x80", "-v", "-o", "out.png"};
      args.insert(args.end(), extra.begin(), extra.end());
      RunOutput r = Run(args);
      ASSERT_EQ(r.code, 0) << r.err;
      std::smatch m;
      ASSERT_TRUE(std::regex_search(r.out, m, std::regex("camera [^\n]*"))) << r.out;
      cameras.push_back(m[0]);
    }
    EXPECT_EQ(cameras[1], cameras[0]);
    EXPECT_EQ(cameras[2], cameras[0]);
  }
}

TEST_F(TrailviewTest, FilmstripShowsEachMomentSideBySideUntilTheTrailIsGone) {
  RunOutput r = Run({"--remove-at", "0.5", "--frames", "3", "--plain", "--size", "100x60", "-o", "strip.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  Picture p = Decode("strip.png");
  ASSERT_EQ(p.image.width, 300);
  ASSERT_EQ(p.image.height, 60);
  EXPECT_GT(p.LitInRect(0, 0, 99, 59), 0) << "first moment: the trail is there";
  EXPECT_EQ(p.LitInRect(200, 0, 299, 59), 0) << "last moment: the trail has removed itself";
}

TEST_F(TrailviewTest, LabelsNameEachMomentOfAFilmstrip) {
  RunOutput plain = Run({"--frames", "2", "--view", "side", "--no-grid", "--size", "100x60", "-o", "a.png"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  RunOutput bare = Run({"--frames", "2", "--view", "side", "--plain", "--size", "100x60", "-o", "b.png"});
  ASSERT_EQ(bare.code, 0) << bare.err;
  Picture labelled = Decode("a.png"), unlabelled = Decode("b.png");
  // The time label sits in the top left corner of each panel.
  for (int panel = 0; panel < 2; ++panel) {
    SCOPED_TRACE(panel);
    EXPECT_GT(labelled.LitInRect(panel * 100 + 6, 6, panel * 100 + 60, 12), 20);
    EXPECT_EQ(unlabelled.LitInRect(panel * 100 + 6, 6, panel * 100 + 60, 12), 0);
  }
}

TEST_F(TrailviewTest, CompareStepsRunsTheSameFlightWithEachStep) {
  RunOutput r = Run({"--compare-steps", "7,16,33,66", "--plain", "--size", "80x60", "-o", "steps.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  Picture p = Decode("steps.png");
  EXPECT_EQ(p.image.width, 320);
  EXPECT_EQ(p.image.height, 60);
  std::regex line("step (\\d+): (\\d+) live at the end, largest distance ([0-9.]+) to step 7");
  std::vector<int> steps, live;
  std::vector<float> distance;
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), line), end; it != end; ++it) {
    steps.push_back(std::stoi((*it)[1]));
    live.push_back(std::stoi((*it)[2]));
    distance.push_back(std::stof((*it)[3]));
  }
  ASSERT_EQ(steps, (std::vector<int>{7, 16, 33, 66})) << r.out;
  EXPECT_EQ(distance[0], 0.0f) << "the first step is the reference";
  // A birth waits for whole frames: with 66-tick frames a 100-tick delay becomes 132
  // ticks, so fewer sprites are born over a life and fewer are live at the end.
  EXPECT_LT(live[3], live[0]);
  EXPECT_GT(distance[3], 0.0f);
  for (int panel = 0; panel < 4; ++panel) EXPECT_GT(p.LitInRect(panel * 80, 0, panel * 80 + 79, 59), 0) << panel;
}

TEST_F(TrailviewTest, AStoppedEntityGetsNoNewSprites) {
  // Births every 100 ticks from 0.1 s to 0.5 s at most, then none: the entity hovers.
  // Default sprites live 1000 ticks, so at 1.2 s only those born from 0.2 s on are
  // live (a flying entity would have about ten), and by 2.5 s none is.
  struct Case {
    const char* duration;
    int fewest, most;
  };
  for (const Case& c : {Case{"1.2", 3, 4}, Case{"2.5", 0, 0}}) {
    SCOPED_TRACE(c.duration);
    RunOutput r = Run({"--stop-at", "0.5", "--duration", c.duration, "--plain", "--size", "80x60", "-o", "out.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("frames, (\\d+) live at the end"))) << r.out;
    EXPECT_GE(std::stoi(m[1]), c.fewest);
    EXPECT_LE(std::stoi(m[1]), c.most);
  }
}

TEST_F(TrailviewTest, AVaryGridsSummaryCountsTheSpritesOfEveryPanel) {
  // Each panel flies the flight on its own; the summary's live count is all of theirs.
  auto liveAtTheEnd = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"--duration", "1.5", "--plain", "--size", "80x60", "-o", "out.png"});
    RunOutput r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    std::smatch m;
    EXPECT_TRUE(std::regex_search(r.out, m, std::regex("frames, (\\d+) live at the end"))) << r.out;
    return m.empty() ? -1 : std::stoi(m[1]);
  };
  const int each = liveAtTheEnd({"-p", "birth_delay=100"}) + liveAtTheEnd({"-p", "birth_delay=300"});
  RunOutput grid = Run({"--vary", "birth_delay=100,300", "--duration", "1.5", "--plain", "--size", "80x60", "-o",
                        "out.png"});
  ASSERT_EQ(grid.code, 0) << grid.err;
  EXPECT_NE(grid.out.find(", " + std::to_string(each) + " live at the end (all 2 panels)"), std::string::npos)
      << grid.out << " expected " << each;
}

TEST_F(TrailviewTest, ATeleportLeavesAGapInTheTrail) {
  RunOutput r = Run({"--teleport-at", "1", "--duration", "1.5", "--view", "side", "--plain", "--size", "400x200", "-v",
                     "-o", "out.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  CameraLine cam;
  ASSERT_TRUE(ParseCamera(r.out, cam)) << r.out;
  Picture p = Decode("out.png");
  // It jumps from x = 100 to x = 200 (a second of flight); default sprites reach 8 * 2 * 0.71 from their centre.
  const int midY = static_cast<int>(SideY(cam, 0));
  EXPECT_EQ(p.LitInRect(static_cast<int>(SideX(cam, 115)), 0, static_cast<int>(SideX(cam, 185)), 199), 0);
  EXPECT_GT(p.LitInRect(static_cast<int>(SideX(cam, 85)), midY - 10, static_cast<int>(SideX(cam, 95)), midY + 10), 0);
  EXPECT_GT(p.LitInRect(static_cast<int>(SideX(cam, 205)), midY - 10, static_cast<int>(SideX(cam, 230)), midY + 10), 0);
}

// The checker stands for a missing texture whatever the colour: it is never tinted.
TEST_F(TrailviewTest, AnUnknownShaderDrawsACheckerAndWarnsOnce) {
  for (const char* colour : {"color=255 255 255 255", "color=255 0 255 0", "color=255 0 0 255"}) {
    SCOPED_TRACE(colour);
    RunOutput r = Run({"-p", "shader=nosuch", "-p", "grow=1", "-p", colour, "--plain", "--size", "200x120", "-o",
                       "out.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "trailview: warning: shader 'nosuch' is unknown: drawn as a checker pattern\n");
    Picture p = Decode("out.png");
    int magenta = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x) {
        const uint8_t* px = p.At(x, y);
        magenta += (px[0] > 200 && px[1] < 60 && px[2] > 200) ? 1 : 0;
      }
    EXPECT_GT(magenta, 10);
  }
}

TEST_F(TrailviewTest, AShaderFolderSuppliesTexturesByName) {
  std::filesystem::create_directory(Path("shaders"));
  Rgba8Image blue;
  blue.width = blue.height = 8;
  for (int i = 0; i < 64; ++i) blue.pixels.insert(blue.pixels.end(), {0, 0, 255, 255});
  std::string why;
  ASSERT_TRUE(WritePngAtomic(Path("shaders/Blue.png"), blue, why)) << why;
  RunOutput r = Run({"-p", "shader=blue", "-p", "fadealpha=1", "--shader-dir", "shaders", "--plain", "--size",
                     "200x120", "-o", "out.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  Picture p = Decode("out.png");
  int blueish = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint8_t* px = p.At(x, y);
      blueish += (px[2] > 200 && px[0] < 60 && px[1] < 60) ? 1 : 0;
    }
  EXPECT_GT(blueish, 10);
}

TEST_F(TrailviewTest, AFlipbookLoadsEveryFrameWithoutAWarning) {
  RunOutput r = Run({"-p", "shader='1'8'fire%d", "--plain", "--size", "320x200", "-o", "out.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  EXPECT_GT(Decode("out.png").LitInRect(0, 0, 319, 199), 100);
}

TEST_F(TrailviewTest, ASequenceThatLoadsNoShaderDrawsNothingAndSaysWhy) {
  RunOutput r = Run({"-p", "shader='5'3'fx%d", "--plain", "--size", "120x80", "-o", "out.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            "trailview: warning: the trail drew nothing: the class holds no shader for "
            "\"'5'3'fx%d\" (a sequence is 'FIRST'LAST'FORMAT with LAST >= FIRST and one integer in FORMAT)\n");
  EXPECT_EQ(Decode("out.png").LitInRect(0, 0, 119, 79), 0);
}

TEST_F(TrailviewTest, OverlaysDrawInTheirOwnColoursOnlyWhenAsked) {
  struct Case {
    const char* overlay;
    uint8_t r, g, b;  // the overlay's colour as written
  };
  const Case cases[] = {{"path", 255, 217, 51}, {"box", 51, 230, 255}, {"extent", 255, 89, 140}};
  auto count = [](const Picture& p, const Case& c) {
    int n = 0;
    for (int y = 0; y < p.image.height; ++y)
      for (int x = 0; x < p.image.width; ++x) {
        const uint8_t* px = p.At(x, y);
        n += (std::abs(px[0] - c.r) < 20 && std::abs(px[1] - c.g) < 20 && std::abs(px[2] - c.b) < 20) ? 1 : 0;
      }
    return n;
  };
  // Small sprites, so the overlays beneath them show.
  RunOutput none =
      Run({"-p", "shader=disc", "-p", "size=3", "--view", "side", "--plain", "--size", "300x150", "-o", "none.png"});
  ASSERT_EQ(none.code, 0) << none.err;
  Picture without = Decode("none.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overlay);
    RunOutput r = Run({"-p", "shader=disc", "-p", "size=3", "--view", "side", "--plain", "--overlay", c.overlay,
                       "--size", "300x150", "-o", "with.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_GT(count(Decode("with.png"), c), 40);
    EXPECT_EQ(count(without, c), 0);
  }
}

TEST_F(TrailviewTest, EveryPathAndViewRenders) {
  for (const char* path : {"line", "arc", "circle", "helix", "zigzag"}) {
    for (const char* view : {"top", "side", "front", "iso"}) {
      SCOPED_TRACE(std::string(path) + " " + view);
      RunOutput r = Run({"-p", "shader=disc", "--path", path, "--view", view, "--plain", "--size", "120x90",
                         "--duration", "1.5", "-o", "out.png"});
      ASSERT_EQ(r.code, 0) << r.err;
      Picture p = Decode("out.png");
      EXPECT_GT(p.LitInRect(0, 0, 119, 89), 20);
    }
  }
}

TEST_F(TrailviewTest, OverlaysLieBeneathTheSpritesAndThePathFadesTowardTheFuture) {
  // Opaque red discs: wherever a disc's core is pure red without overlays, it stays so with them.
  const std::vector<std::string> sprites = {"-p",     "shader=disc", "-p",      "color=255 255 0 0", "-p",
                                            "size=40", "-p",          "fadealpha=1", "-p",              "hide_time=0",
                                            "--view", "side",        "--plain", "--size",            "300x150"};
  auto run = [&](std::vector<std::string> extra, const std::string& out) {
    std::vector<std::string> args = sprites;
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-o", out});
    RunOutput r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return Decode(out);
  };
  const Picture bare = run({}, "bare.png"), over = run({"--overlay", "all"}, "over.png");
  int cores = 0, hidden = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 300; ++x) {
      const uint8_t* p = bare.At(x, y);
      if (p[0] < 250 || p[1] > 5 || p[2] > 5) continue;
      ++cores;
      const uint8_t* q = over.At(x, y);
      hidden += (q[0] < 250 || q[1] > 5 || q[2] > 5) ? 1 : 0;
    }
  EXPECT_GT(cores, 100);
  EXPECT_EQ(hidden, 0) << "an overlay was drawn over a sprite";

  // Halfway through the flight (panel 1 of 2, sprites under a pixel) the path behind
  // the flyer is drawn at full strength and the path ahead fainter; a ring marks the start.
  RunOutput r = Run({"-p", "size=0.2", "--overlay", "path", "--view", "side", "--plain", "--frames", "2",
                     "--size", "200x100", "-v", "-o", "path.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  CameraLine cam;
  ASSERT_TRUE(ParseCamera(r.out, cam)) << r.out;
  const Picture path = Decode("path.png");
  const int flyerX = static_cast<int>(SideX(cam, 150)), pathY = static_cast<int>(SideY(cam, 0));
  auto strongest = [&](int x0, int x1) {
    int best = 0;
    for (int x = x0; x <= x1; ++x)
      for (int y = pathY - 1; y <= pathY + 1; ++y) best = std::max(best, static_cast<int>(path.At(x, y)[0]));
    return best;
  };
  EXPECT_GT(strongest(flyerX - 40, flyerX - 10), 240) << "behind the flyer";
  EXPECT_LT(strongest(flyerX + 10, flyerX + 40), 180) << "ahead of the flyer";
  const int startX = static_cast<int>(SideX(cam, 0));
  EXPECT_GT(path.LitInRect(startX - 6, pathY - 6, startX + 6, pathY - 3), 3) << "the ring above the start";
}

}  // namespace
}  // namespace trailview
