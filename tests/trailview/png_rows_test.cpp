// PNG pictures read and written a row at a time: every kind of picture reads as the
// same bytes libpng's simplified reader gives (the bytes textures were always read
// as), every picture encodes as the simplified writer's bytes, and a stop flag that is
// up ends either before its next row.
#include "render/png_io.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace trailview {
namespace {

// What a fixture picture is made of.
struct Kind {
  // This goes to png_set_IHDR unchanged, so it must be one of the PNG_COLOR_TYPE values, and the
  // pair with depth must be one PNG allows.
  int colorType;
  // Bits in one sample, not in one pixel; for a palette picture, the bits in one index.
  int depth;
  bool interlaced;
  bool transparentKey;  // a tRNS chunk: one key colour, or a palette's alphas
  double gamma;         // 0: no gAMA chunk; -1: an sRGB chunk instead
};

// Names the kind in a failing test's trace. Chunks the kind lacks are left out: an RGB kind of 16
// bits, interlaced, with gamma 0.8 gives "type 2, 16 bits, interlaced, gAMA 0.800000".
std::string KindName(const Kind& k) {
  return "type " + std::to_string(k.colorType) + ", " + std::to_string(k.depth) + " bits" +
         (k.interlaced ? ", interlaced" : "") + (k.transparentKey ? ", tRNS" : "") +
         (k.gamma < 0 ? ", sRGB" : k.gamma > 0 ? ", gAMA " + std::to_string(k.gamma) : "");
}

// The result depends on i alone, and unsigned arithmetic wraps, so a fixture has the same samples
// in every run. The tests rely on this when they build one picture twice, interlaced and flat.
uint32_t Noise(uint32_t i) {
  i = i * 2654435761u + 0x9e3779b9u;
  return (i ^ (i >> 15)) * 2246822519u;
}

// libpng hands over the file in pieces, in order. The io pointer is the string given to
// png_set_write_fn, which must outlive the write struct.
void Append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// The string needs no flushing, but the function must exist: given a null one, libpng falls back
// on its own, which treats the io pointer as a FILE.
void Flush(png_structp) {}

// A 37 x 23 picture of the kind (odd sides, so every interlace pass has work), written
// with libpng's row writer. Its samples come from a few levels, so a key colour
// recurs.
std::string FixturePng(const Kind& k) {
  constexpr png_uint_32 kWidth = 37, kHeight = 23;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::string out;
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, kWidth, kHeight, k.depth, k.colorType,
               k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  const int channels = k.colorType == PNG_COLOR_TYPE_RGB         ? 3
                       : k.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                       : k.colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                                  : 1;
  // A palette gets a level for each index its depth can hold. Other pictures use all values below
  // 8 bits, and 7 levels from 8 bits up.
  const uint32_t levels = k.colorType == PNG_COLOR_TYPE_PALETTE ? (1u << k.depth) : (k.depth >= 8 ? 7u : 1u << k.depth);
  auto sample = [&](uint32_t i) {
    const uint32_t level = Noise(i) % levels;
    if (k.colorType == PNG_COLOR_TYPE_PALETTE || k.depth < 8) return level;
    // Spreads the 7 levels over the whole range, rounding down: at 8 bits level 3 gives 3 * 255 /
    // 6 = 127 and level 6 gives 255.
    return level * ((1u << k.depth) - 1) / (levels - 1);
  };
  if (k.colorType == PNG_COLOR_TYPE_PALETTE) {
    // One entry for each value sample() can return, so no pixel's index falls outside the palette.
    std::vector<png_color> palette(levels);
    for (uint32_t i = 0; i < levels; ++i)
      palette[i] = {static_cast<png_byte>(Noise(i)), static_cast<png_byte>(Noise(i) >> 8),
                    static_cast<png_byte>(Noise(i) >> 16)};
    png_set_PLTE(png, info, palette.data(), static_cast<int>(levels));
  }
  if (k.transparentKey) {
    if (k.colorType == PNG_COLOR_TYPE_PALETTE) {
      std::vector<png_byte> alpha(levels);
      // The offset of 100 keeps an entry's alpha from simply repeating its red byte, which is
      // Noise(i).
      for (uint32_t i = 0; i < levels; ++i) alpha[i] = static_cast<png_byte>(Noise(i + 100));
      png_set_tRNS(png, info, alpha.data(), static_cast<int>(levels), nullptr);
    } else {
      // libpng reads gray for a grey picture and the other three for RGB, so both are filled.
      // Samples 0, 1 and 2 are the channels of the first pixel, which therefore has the key
      // colour.
      png_color_16 key{};
      key.gray = static_cast<png_uint_16>(sample(0));
      key.red = static_cast<png_uint_16>(sample(0));
      key.green = static_cast<png_uint_16>(sample(1));
      key.blue = static_cast<png_uint_16>(sample(2));
      png_set_tRNS(png, info, nullptr, 0, &key);
    }
  }
  if (k.gamma < 0) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (k.gamma > 0) png_set_gAMA(png, info, k.gamma);
  // Writes the chunks set so far, so the palette, tRNS and gamma must be set before it.
  png_write_info(png, info);
  if (k.depth == 16) png_set_swap(png);  // the samples below are in this machine's order
  // Gives 7 passes for an interlaced picture and 1 otherwise. Each pass is handed every full row
  // and libpng picks the pixels it needs, so a row must come out the same in each pass.
  const int passes = png_set_interlace_handling(png);
  // Rounds up to whole bytes: 37 one-bit samples need (37 + 7) / 8 = 5 bytes.
  const std::size_t rowBytes = (kWidth * static_cast<std::size_t>(channels * k.depth) + 7) / 8;
  std::vector<png_byte> row(rowBytes);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < kHeight; ++y) {
      // Samples under 8 bits are ORed into the row, so bits left from the row before would mix
      // with them.
      std::fill(row.begin(), row.end(), 0);
      for (png_uint_32 x = 0; x < kWidth * channels; ++x) {
        // A pixel's channels repeat the first pixel's now and then, so the key colour recurs.
        const uint32_t at = Noise(y * kWidth + x / channels) % 5 == 0 ? x % channels : y * kWidth * 4 + x;
        // The choice above is made per pixel, so all channels of a pixel repeat together.
        // Otherwise the index steps 4 * 37 a row, room for four channels, so rows do not share
        // indices.
        const uint32_t v = sample(at);
        if (k.depth == 16) {
          const uint16_t wide = static_cast<uint16_t>(v);
          std::memcpy(&row[x * 2], &wide, 2);
        } else if (k.depth == 8) {
          row[x] = static_cast<png_byte>(v);
        } else {
          const unsigned bit = x * static_cast<unsigned>(k.depth);
          // The leftmost sample takes the highest bits: at 2 bits, x = 1 is shifted by 4 and x = 3
          // by 0. The value is below 1 << depth, so it stays clear of its neighbours.
          row[bit / 8] |= static_cast<png_byte>(v << (8 - k.depth - bit % 8));
        }
      }
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The simplified reader's answer, the reference.
bool SimplifiedRead(const std::string& bytes, Rgba8Image& out, std::string& why) {
  png_image image;
  // The simplified reader requires a cleared struct with its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    why = image.message;
    return false;
  }
  // Must follow the begin call, which stores the file's own format here, and precede
  // PNG_IMAGE_SIZE, which works from it: 37 x 23 RGBA pixels take 3404 bytes.
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
  why = image.message;
  png_image_free(&image);
  return ok;
}

// Crosses every colour type and depth PNG allows with interlacing, a key and five gammas, 260
// kinds in all. Types with an alpha channel are left out of the key cases, since PNG forbids tRNS
// there.
std::vector<Kind> EveryKind() {
  struct Type {
    int colorType;
    std::vector<int> depths;
  };
  const Type types[] = {{PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
                        {PNG_COLOR_TYPE_RGB, {8, 16}},
                        {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
                        {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
                        {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}}};
  const double gammas[] = {0, -1, 0.45455, 1.0, 0.8};
  std::vector<Kind> kinds;
  for (const Type& t : types)
    for (int depth : t.depths)
      for (bool interlaced : {false, true})
        for (bool key : {false, true})
          for (double gamma : gammas)
            if (!key || (t.colorType & PNG_COLOR_MASK_ALPHA) == 0) kinds.push_back({t.colorType, depth, interlaced, key, gamma});
  return kinds;
}

// The simplified reader of Debian 12's libpng (1.6.39) garbles an interlaced 16-bit
// picture read as 8 bits: there the reference is the same picture not interlaced, which
// both readers agree on.
TEST(PngRows, EveryKindOfPictureReadsAsTheSimplifiedReaderReadsIt) {
  for (const Kind& kind : EveryKind()) {
    SCOPED_TRACE(KindName(kind));
    const std::string bytes = FixturePng(kind);
    Kind flat = kind;
    flat.interlaced = false;
    const bool garbled = kind.interlaced && kind.depth == 16;
    // The flat fixture has the same pixels, as samples depend on position and not on the pass.
    const std::string reference = garbled ? FixturePng(flat) : bytes;
    Rgba8Image want, got;
    std::string whyWant, whyGot;
    ASSERT_TRUE(SimplifiedRead(reference, want, whyWant)) << whyWant;
    ASSERT_TRUE(ReadPngBytes(bytes.data(), bytes.size(), "p.png", got, whyGot)) << whyGot;
    EXPECT_EQ(got.width, 37);
    EXPECT_EQ(got.height, 23);
    // Compared inside EXPECT_TRUE so that a failure prints the message and not thousands of bytes.
    EXPECT_TRUE(got.pixels == want.pixels) << "the bytes differ from the simplified reader's";
  }
}

TEST(PngRows, BrokenPicturesAreRefusedWhereTheSimplifiedReaderRefusesThem) {
  const std::string good = FixturePng({PNG_COLOR_TYPE_RGB, 8, false, false, 0});
  std::string badCrc = good;
  // The signature, length, type and 13 data bytes fill 0 to 28, so byte 30 lies in the stored CRC
  // and the header's fields stay valid.
  badCrc[30] = static_cast<char>(badCrc[30] ^ 1);  // inside IHDR, whose CRC then fails
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;  // the start of the refusal
  };
  const Case cases[] = {
      {"empty", "", "cannot read PNG 'p.png': "},
      {"not a PNG", "GIF89a, a picture of another kind", "cannot read PNG 'p.png': Not a PNG file"},
      {"IHDR's CRC", badCrc, "cannot read PNG 'p.png': IHDR: CRC error"},
      {"cut in its pixels", good.substr(0, good.size() - 40), "cannot decode PNG 'p.png': "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rgba8Image want, got;
    std::string whyWant, why;
    EXPECT_FALSE(SimplifiedRead(c.bytes, want, whyWant));
    EXPECT_FALSE(ReadPngBytes(c.bytes.data(), c.bytes.size(), "p.png", got, why));
    // Searching back from position 0 can only match at the start, so this is a prefix test; the
    // rest of the message is libpng's to word.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    EXPECT_TRUE(got.pixels.empty());
  }
}

TEST(PngRows, PicturesEncodeAsTheSimplifiedWriterEncodesThem) {
  Rgba8Image image;
  image.width = 61;
  image.height = 40;
  // Runs of 7 equal bytes do not line up with 4-byte pixels, so the picture has both repeats and
  // changes within pixels.
  for (uint32_t i = 0; i < 61 * 40 * 4; ++i) image.pixels.push_back(static_cast<uint8_t>(Noise(i / 7) >> 3));
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = 61;
  png.height = 40;
  png.format = PNG_FORMAT_RGBA;
  // An upper bound for the buffer; the write call replaces it with the length used, and the resize
  // below drops the unused tail.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  std::string want(size, '\0');
  ASSERT_NE(png_image_write_to_memory(&png, want.data(), &size, 0, image.pixels.data(), 0, nullptr), 0) << png.message;
  want.resize(size);
  png_image_free(&png);
  std::string got, why;
  ASSERT_TRUE(EncodePng(image, got, why)) << why;
  // This compares compressed files, not pixels, so a change of filter, compression setting or
  // chunks in EncodePng fails here even if the picture decodes the same.
  EXPECT_TRUE(got == want) << "the encoding differs from the simplified writer's";
}

TEST(PngRows, AStopFlagThatIsUpEndsTheReadAndTheEncodeAndKeepsNothing) {
  const std::string bytes = FixturePng({PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 0});
  // The lowered flag is the control: the same calls succeed with it, so the failures below come
  // from the raised one.
  std::atomic<bool> down{false}, up{true};
  Rgba8Image image;
  std::string why;
  ASSERT_TRUE(ReadPngBytes(bytes.data(), bytes.size(), "p.png", image, why, 0, &down)) << why;
  std::string encoded;
  ASSERT_TRUE(EncodePng(image, encoded, why, &down)) << why;
  EXPECT_FALSE(encoded.empty());

  Rgba8Image stopped;
  EXPECT_FALSE(ReadPngBytes(bytes.data(), bytes.size(), "p.png", stopped, why, 0, &up));
  EXPECT_EQ(why, "reading PNG 'p.png' was stopped");
  EXPECT_TRUE(stopped.pixels.empty());
  EXPECT_FALSE(EncodePng(image, encoded, why, &up));
  EXPECT_EQ(why, "the encoding was stopped");
  // The string still held the finished PNG from the successful encode, so this shows that a
  // stopped encode clears earlier output.
  EXPECT_TRUE(encoded.empty());
}

}  // namespace
}  // namespace trailview
