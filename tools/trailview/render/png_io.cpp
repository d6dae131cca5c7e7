// png_io.cpp - libpng read and written a row at a time, so that a long decode or encode
// can be stopped between rows; one encoder for memory and files, a file going through
// file_out's temporary file.
#include "png_io.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "io/file_out.h"

namespace trailview {

namespace {

// What a read keeps across libpng's jump back on an error: the message, cut as
// libpng's own simplified reader cuts it, and where bytes in memory are read from.
struct PngContext {
  char message[64] = {};
  const png_byte* next = nullptr;
  std::size_t left = 0;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  if (length > context->left) png_error(png, "read beyond end of data");
  std::memcpy(data, context->next, length);
  context->next += length;
  context->left -= length;
}

// The read's libpng structures, freed however the read ends.
class PngReader {
 public:
  PngReader() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context_, OnPngError, OnPngWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  bool Ready() const { return png_ != nullptr && info_ != nullptr; }
  png_structp Png() const { return png_; }
  png_infop Info() const { return info_; }
  PngContext& Context() { return context_; }

 private:
  PngContext context_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// libpng answers an error with a jump back into the function that set it up: these two
// hold nothing that needs its destructor run, so the jump skips nothing.
bool ReadHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_benign_errors(png, 1);
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  return true;
}

// Decodes every row as 8-bit RGBA, straight alpha, in the sRGB encoding: a picture
// without gamma is taken as sRGB at 8 bits and as linear at 16, and one with its own
// gamma is converted. These are the answers of libpng's simplified reader, which the
// textures were always read with, so every picture keeps its bytes (an interlaced
// 16-bit one, which that reader garbles, now reads right). The stop is looked at before
// each row.
enum class Rows { Read, Failed, Stopped };
Rows DecodeRows(png_structp png, png_infop info, png_bytep pixels, png_uint_32 height, StopFlag stop) {
  if (setjmp(png_jmpbuf(png)) != 0) return Rows::Failed;
  const png_byte depth = png_get_bit_depth(png, info);
  const png_byte type = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, depth == 16 ? PNG_GAMMA_LINEAR : PNG_DEFAULT_sRGB);
  if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if (depth == 16) png_set_scale_16(png);
  if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8 ||
      png_get_rowbytes(png, info) != png_size_t{png_get_image_width(png, info)} * 4)
    png_error(png, "the picture does not decode to 8-bit RGBA");
  const png_size_t rowBytes = png_get_rowbytes(png, info);
  for (; passes > 0; --passes) {
    png_bytep row = pixels;
    for (png_uint_32 y = 0; y < height; ++y, row += rowBytes) {
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) return Rows::Stopped;
      png_read_row(png, row, nullptr);
    }
  }
  return Rows::Read;
}

// What is left of a read once the header is in: the size check, the pixels' room and
// the decoding. label names the picture in a refusal.
bool FinishRead(PngReader& reader, const std::string& label, Rgba8Image& out, std::string& why, int maxSide,
                StopFlag stop) {
  png_uint_32 width = 0, height = 0;
  if (!ReadHeader(reader.Png(), reader.Info(), &width, &height)) {
    why = "cannot read PNG '" + label + "': " + reader.Context().message;
    return false;
  }
  // The header alone says how large the pixels would be: refuse before allocating them.
  if (maxSide > 0 && (width > static_cast<png_uint_32>(maxSide) || height > static_cast<png_uint_32>(maxSide))) {
    why = "PNG '" + label + "' is " + std::to_string(width) + "x" + std::to_string(height) + ", larger than " +
          std::to_string(maxSide) + " pixels on a side";
    return false;
  }
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  const auto stopped = [&] {
    why = "reading PNG '" + label + "' was stopped";
    out = Rgba8Image{};
    return false;
  };
  if (stop != nullptr && stop->load()) return stopped();  // before the pixels' room is made
  try {
    out.pixels.assign(std::size_t{width} * height * 4, 0);
  } catch (const std::bad_alloc&) {
    why = "PNG '" + label + "' (" + std::to_string(width) + "x" + std::to_string(height) + ") does not fit in memory";
    out = Rgba8Image{};
    return false;
  }
  const Rows rows = DecodeRows(reader.Png(), reader.Info(), out.pixels.data(), height, stop);
  if (rows == Rows::Read) return true;
  if (rows == Rows::Stopped) return stopped();
  why = "cannot decode PNG '" + label + "': " + reader.Context().message;
  out = Rgba8Image{};
  return false;
}

}  // namespace

bool ReadPng(const std::string& path, Rgba8Image& out, std::string& why, int maxSide, StopFlag stop) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenRegularFileToRead(path, "cannot read PNG", why), &std::fclose);
  if (file == nullptr) return false;
  PngReader reader;
  if (!reader.Ready()) {
    why = "cannot read PNG '" + path + "': out of memory";
    return false;
  }
  png_init_io(reader.Png(), file.get());
  return FinishRead(reader, path, out, why, maxSide, stop);
}

bool ReadPngBytes(const void* data, std::size_t size, const std::string& label, Rgba8Image& out, std::string& why,
                  int maxSide, StopFlag stop) {
  PngReader reader;
  if (!reader.Ready()) {
    why = "cannot read PNG '" + label + "': out of memory";
    return false;
  }
  reader.Context().next = static_cast<const png_byte*>(data);
  reader.Context().left = size;
  png_set_read_fn(reader.Png(), &reader.Context(), ReadFromMemory);
  return FinishRead(reader, label, out, why, maxSide, stop);
}

namespace {

void WriteToString(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  bool room = true;
  try {
    out->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    room = false;
  }
  if (!room) png_error(png, "the PNG does not fit in memory");
}

void FlushNothing(png_structp) {}

// The same chunks as libpng's simplified writer gives 8-bit RGBA (the header, sRGB, the
// pixels, the end), so the studio's answers keep their bytes; the stop is looked at
// before each row. Nothing here needs a destructor, so libpng's jump on an error skips
// nothing.
Rows EncodeRows(png_structp png, png_infop info, const Rgba8Image& image, StopFlag stop) {
  if (setjmp(png_jmpbuf(png)) != 0) return Rows::Failed;
  const auto width = static_cast<png_uint_32>(image.width), height = static_cast<png_uint_32>(image.height);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  const png_byte* row = image.pixels.data();
  for (png_uint_32 y = 0; y < height; ++y, row += std::size_t{width} * 4) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return Rows::Stopped;
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return Rows::Read;
}

}  // namespace

bool EncodePng(const Rgba8Image& image, std::string& out, std::string& why, StopFlag stop) {
  out.clear();
  if (image.width <= 0 || image.height <= 0) {
    why = "an empty picture";
    return false;
  }
  PngContext context;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  Rows rows = Rows::Failed;
  if (info != nullptr) {
    png_set_write_fn(png, &out, WriteToString, FlushNothing);
    rows = EncodeRows(png, info, image, stop);
  } else {
    std::snprintf(context.message, sizeof context.message, "out of memory");
  }
  png_destroy_write_struct(&png, &info);
  if (rows == Rows::Read) return true;
  why = rows == Rows::Stopped ? "the encoding was stopped" : context.message;
  out.clear();
  return false;
}

bool WritePngAtomic(const std::string& path, const Rgba8Image& image, std::string& why, const std::string& option) {
  std::string png, reason;
  if (!EncodePng(image, png, reason)) {
    why = "cannot encode '" + path + "': " + reason;
    return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(png.data());
  return WriteBytesAtomic(path, option, {bytes, png.size()}, why);
}

}  // namespace trailview
