// png_io.cpp - libpng's simplified API, one encoder for memory and files; a file goes
// through file_out's temporary file.
#include "png_io.h"

#include <png.h>

#include <cstring>
#include <memory>
#include <new>

#include "io/file_out.h"

namespace trailview {

namespace {

// What is left of a read once the header is in: the size check, the pixels' room and
// the decoding. label names the picture in a refusal.
bool FinishRead(png_image& image, const std::string& label, Rgba8Image& out, std::string& why, int maxSide) {
  // The header alone says how large the pixels would be: refuse before allocating them.
  if (maxSide > 0 &&
      (image.width > static_cast<png_uint_32>(maxSide) || image.height > static_cast<png_uint_32>(maxSide))) {
    why = "PNG '" + label + "' is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
          ", larger than " + std::to_string(maxSide) + " pixels on a side";
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  try {
    out.pixels.assign(PNG_IMAGE_SIZE(image), 0);
  } catch (const std::bad_alloc&) {
    why = "PNG '" + label + "' (" + std::to_string(image.width) + "x" + std::to_string(image.height) +
          ") does not fit in memory";
    png_image_free(&image);
    out = Rgba8Image{};
    return false;
  }
  if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
    why = "cannot decode PNG '" + label + "': " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

png_image EmptyImage() {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  return image;
}

}  // namespace

bool ReadPng(const std::string& path, Rgba8Image& out, std::string& why, int maxSide) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenRegularFileToRead(path, "cannot read PNG", why), &std::fclose);
  if (file == nullptr) return false;
  png_image image = EmptyImage();
  if (png_image_begin_read_from_stdio(&image, file.get()) == 0) {
    why = "cannot read PNG '" + path + "': " + image.message;
    png_image_free(&image);
    return false;
  }
  return FinishRead(image, path, out, why, maxSide);
}

bool ReadPngBytes(const void* data, std::size_t size, const std::string& label, Rgba8Image& out, std::string& why,
                  int maxSide) {
  png_image image = EmptyImage();
  if (png_image_begin_read_from_memory(&image, data, size) == 0) {
    why = "cannot read PNG '" + label + "': " + image.message;
    png_image_free(&image);
    return false;
  }
  return FinishRead(image, label, out, why, maxSide);
}

bool EncodePng(const Rgba8Image& image, std::string& out, std::string& why) {
  out.clear();
  if (image.width <= 0 || image.height <= 0) {
    why = "an empty picture";
    return false;
  }
  png_image png = EmptyImage();
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  // Room for the worst case, so one pass writes it; what is not needed goes after.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  try {
    out.resize(size);
  } catch (const std::bad_alloc&) {
    why = "the PNG does not fit in memory";
    return false;
  }
  const bool ok = png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr) != 0;
  if (ok) {
    out.resize(size);
  } else {
    why = png.message;
    out.clear();
  }
  png_image_free(&png);
  return ok;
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
