// The built-in textures: which names they answer to, how they blend, and that the
// frames of a numbered flipbook really differ, so a sequence visibly plays.
#include "render/texture.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <string>

#include "render/png_io.h"

namespace trailview {
namespace {

float MeanDifference(const Texture& a, const Texture& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.Channels(); ++i) sum += std::fabs(a.Channel(i) - b.Channel(i));
  return static_cast<float>(sum / static_cast<double>(a.Channels()));
}

TEST(BuiltinTextures, AnswerToTheirNamesInAnyCaseWithOrWithoutAFrameNumber) {
  struct Case {
    const char* name;
    bool known;
    bool additive;
  };
  const Case cases[] = {
      {"disc", true, false},    {"RING", true, false},      {"spark", true, true},   {"Smoke", true, false},
      {"fire", true, true},     {"fire07", true, true},     {"fire15", true, true},  {"smoke003", true, false},
      {"add_disc", true, true}, {"add_smoke2", true, true}, {"discs", false, false}, {"fire-1", false, false},
      {"", false, false},       {"nosuch", false, false},   {"1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture t;
    ASSERT_EQ(MakeBuiltinTexture(c.name, t), c.known);
    if (!c.known) continue;
    EXPECT_EQ(t.width, 64);
    EXPECT_EQ(t.height, 64);
    EXPECT_EQ(t.additive, c.additive);
    EXPECT_GT(t.mean[3], 0.01f) << "a texture that shows nothing";
  }
}

TEST(BuiltinTextures, FlipbookFramesDifferAndLeadingZerosNameTheSameFrame) {
  Texture f0, f1, f8, f15, f07, f7;
  ASSERT_TRUE(MakeBuiltinTexture("fire0", f0));
  ASSERT_TRUE(MakeBuiltinTexture("fire1", f1));
  ASSERT_TRUE(MakeBuiltinTexture("fire8", f8));
  ASSERT_TRUE(MakeBuiltinTexture("fire15", f15));
  ASSERT_TRUE(MakeBuiltinTexture("fire07", f07));
  ASSERT_TRUE(MakeBuiltinTexture("fire7", f7));
  EXPECT_GT(MeanDifference(f0, f1), 0.005f);
  EXPECT_GT(MeanDifference(f0, f8), 0.05f);
  EXPECT_GT(MeanDifference(f8, f15), 0.05f);
  EXPECT_EQ(MeanDifference(f07, f7), 0.0f);
  // The flame cools: white-hot at first (blue channel high), a dark ember at the end.
  EXPECT_GT(f0.mean[2], 0.6f);
  EXPECT_LT(f15.mean[0], 0.6f);
  EXPECT_LT(f15.mean[3], f0.mean[3]);
}

TEST(BuiltinTextures, EveryFamilyChangesWithItsFrameNumber) {
  for (const char* base : {"disc", "ring", "spark", "smoke"}) {
    SCOPED_TRACE(base);
    Texture a, b;
    ASSERT_TRUE(MakeBuiltinTexture(std::string(base) + "1", a));
    ASSERT_TRUE(MakeBuiltinTexture(std::string(base) + "9", b));
    EXPECT_GT(MeanDifference(a, b), 0.002f);
  }
}

TEST(BuiltinTextures, TheRegisteredNamesCoverPaddedFrameNumbers) {
  std::vector<std::string> names = BuiltinShaderNames();
  for (const char* name : {"fire", "fire0", "fire01", "fire001", "fire99", "smoke12", "add_spark"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
  }
}

TEST(MissingTexture, IsAnOpaqueMagentaChecker) {
  Texture m = MissingTexture();
  float corner[4], nextCell[4];
  m.Sample(0.01f, 0.01f, corner);
  m.Sample(0.2f, 0.01f, nextCell);
  EXPECT_FLOAT_EQ(corner[3], 1.0f);
  EXPECT_NE(corner[0] > 0.5f, nextCell[0] > 0.5f) << "neighbouring cells alternate";
  EXPECT_FALSE(m.additive);
}

TEST(ShaderBank, KeepsOnlyTheLatestTexturesAndWarnedNamesWhateverNamesItIsAsked) {
  // 5,000 new built-in names (fire100000 ...) and 5,000 unknown ones: what the studio's
  // texture endpoint may be sent, one request each.
  ShaderBank bank;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5000; ++i) {
    bank.ForName("fire" + std::to_string(100000 + i));
    bank.ForName("nosuch" + std::to_string(i));
    ASSERT_LE(bank.KeptTextures(), kMaxKeptTextures);
    ASSERT_LE(bank.KeptTextureBytes(), kMaxKeptTextureBytes);
    ASSERT_LE(bank.KeptWarnings(), kMaxWarnedNames);
  }
  EXPECT_EQ(bank.KeptTextures(), kMaxKeptTextures);
  EXPECT_EQ(bank.KeptWarnings(), kMaxWarnedNames);
  // The latest names are still kept: asked again, the same texture and no second warning.
  const Texture* latest = &bank.ForName("fire104999");
  EXPECT_EQ(&bank.ForName("FIRE104999"), latest);
  const std::string warned = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  bank.ForName("nosuch4999");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(warned.find("shader 'nosuch4999' is unknown"), std::string::npos);
}

// Large pictures asked for one after another: the bank counts each as the bytes it was
// read as (4 a pixel: 16 MiB for 2048 x 2048, 64 MiB for the largest allowed) and keeps
// within its 64 MiB; the channels read as byte / 255.
TEST(ShaderBank, LargePicturesAreKeptAsTheirBytesWithinTheBound) {
  std::string folder = (std::filesystem::temp_directory_path() / "trailview_big_XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  constexpr int kSide = 2048;
  const uint8_t levels[] = {51, 102, 153, 204, 255};
  for (int i = 0; i < 5; ++i) {
    Rgba8Image big;
    big.width = big.height = kSide;
    big.pixels.assign(static_cast<std::size_t>(kSide) * kSide * 4, levels[i]);
    std::string why;
    ASSERT_TRUE(WritePngAtomic(folder + "/big" + std::to_string(i) + ".png", big, why)) << why;
  }
  ShaderBank bank;
  std::string why;
  ASSERT_TRUE(bank.SetDirectory(folder, why)) << why;
  const std::size_t picture = static_cast<std::size_t>(kSide) * kSide * 4;
  const std::size_t kept[] = {1, 2, 3, 3, 3};  // a fourth of 16 MiB and a little would pass the 64 MiB
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const Texture& t = bank.ForName("big" + std::to_string(i));
    ASSERT_EQ(t.width, kSide);
    EXPECT_EQ(t.Channels(), picture);
    EXPECT_FLOAT_EQ(t.Channel(0), levels[i] / 255.0f);
    float sample[4];
    t.Sample(0.5f, 0.5f, sample);
    EXPECT_FLOAT_EQ(sample[3], levels[i] / 255.0f);
    EXPECT_EQ(bank.KeptTextures(), kept[i]);
    EXPECT_EQ(bank.KeptTextureBytes(), kept[i] * (picture + sizeof(Texture)));
    EXPECT_LE(bank.KeptTextureBytes(), kMaxKeptTextureBytes);
  }
  std::filesystem::remove_all(folder);
}

TEST(LruCache, LetsTheLeastRecentlyUsedGoPastEitherBoundButNeverTheNewest) {
  LruCache<int> cache(3, 100);
  cache.Put("a", 1, 10);
  cache.Put("b", 2, 10);
  cache.Put("c", 3, 10);
  ASSERT_NE(cache.Find("a"), nullptr);  // a is now the most recent
  cache.Put("d", 4, 10);                 // past the count: b goes
  EXPECT_EQ(cache.Find("b"), nullptr);
  EXPECT_EQ(*cache.Find("a"), 1);
  cache.Put("big", 5, 95);  // past the bytes: all but the newest go
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_EQ(cache.Bytes(), 95u);
  EXPECT_EQ(*cache.Find("big"), 5);
  cache.Put("big", 6, 5);  // replaced, counted once
  EXPECT_EQ(cache.Bytes(), 5u);
  EXPECT_EQ(*cache.Find("big"), 6);
}

}  // namespace
}  // namespace trailview
