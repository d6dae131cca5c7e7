// trailview end to end: one small seeded scene against a reference picture.
//
// The scene exercises emission with random sizes and offsets, the zigzag flight,
// growth, alpha fading and blending. Small differences (another compiler's rounding)
// pass; a changed look does not. After a deliberate change to the renderer or the
// effect, render the reference again with `make golden` (or run this test with
// TRAILVIEW_REGENERATE_GOLDEN=1) and look at the new picture before committing it.
#include <cstdlib>

#include "trailview_test.h"

namespace trailview {
namespace {

constexpr double kMeanDifferenceLimit = 1.5;  // per channel, of 255
constexpr double kPsnrLimit = 30.0;           // dB

TEST_F(TrailviewTest, GoldenSeededZigzagMatchesTheReference) {
  RunOutput r = Run({"-p",         "shader=disc",
                     "-p",         "size=6",
                     "-p",         "size_var=50",
                     "-p",         "random_offset=4",
                     "-p",         "color=255 255 160 60",
                     "-p",         "fadealpha=1",
                     "-p",         "birth_delay=40",
                     "-p",         "min_range=4",
                     "--path",     "zigzag",
                     "--view",     "side",
                     "--seed",     "7",
                     "--duration", "1.5",
                     "--size",     "160x96",
                     "--plain",    "-o",
                     "golden.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string reference = std::string(TRAILVIEW_SOURCE_DIR) + "/tests/trailview/golden/zigzag.png";
  if (std::getenv("TRAILVIEW_REGENERATE_GOLDEN") != nullptr) {
    std::filesystem::copy_file(Path("golden.png"), reference, std::filesystem::copy_options::overwrite_existing);
    GTEST_SKIP() << "wrote a new reference picture: " << reference;
  }
  Picture got = Decode("golden.png");
  Picture want;
  std::string why;
  ASSERT_TRUE(ReadPng(reference, want.image, why)) << why << " (make golden renders it)";
  ASSERT_EQ(got.image.width, want.image.width);
  ASSERT_EQ(got.image.height, want.image.height);
  double sumAbs = 0, sumSq = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < got.image.pixels.size(); ++i) {
    if (i % 4 == 3) continue;  // alpha is always opaque
    double d = static_cast<double>(got.image.pixels[i]) - static_cast<double>(want.image.pixels[i]);
    sumAbs += std::fabs(d);
    sumSq += d * d;
    ++n;
  }
  const double mean = sumAbs / static_cast<double>(n);
  const double mse = sumSq / static_cast<double>(n);
  const double psnr = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
  EXPECT_LE(mean, kMeanDifferenceLimit);
  EXPECT_GE(psnr, kPsnrLimit);
  EXPECT_GT(want.LitInRect(0, 0, want.image.width - 1, want.image.height - 1), 200) << "the reference shows a trail";
}

}  // namespace
}  // namespace trailview
