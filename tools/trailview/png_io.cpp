// png_io.cpp - libpng's simplified API, plus the temporary-file-and-rename dance.
#include "png_io.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace trailview {

// Moves RGBA pixels between memory and PNG files through libpng's png_image calls. Reading takes
// the size from the header before decoding, so out may already be changed when false is returned.
// Writing encodes to a temporary file beside the target and renames it at the end. Both report
// failure by returning false with the reason in why.
bool ReadPng(const std::string& path, Rgba8Image& out, std::string& why) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    why = "cannot read PNG '" + path + "': " + image.message;
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  // PNG_IMAGE_SIZE depends on the format set above: at four bytes per pixel, a 10x5 picture needs
  // 200 bytes.
  out.pixels.assign(PNG_IMAGE_SIZE(image), 0);
  if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
    why = "cannot decode PNG '" + path + "': " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

namespace {

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool WritePngAtomic(const std::string& path, const Rgba8Image& image, std::string& why) {
  std::string temp = path + ".tmpXXXXXX";
  // mkstemp replaces the six X in place, so temp holds the real name from here on.
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    why = "cannot write '" + path + "': " + std::strerror(errno) + " (in folder '" + FolderOf(path) + "')";
    return false;
  }
  // mkstemp makes the file private; a picture gets the ordinary mode a new file would have.
  mode_t mask = umask(0);
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
  // 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    why = "cannot write '" + path + "': " + std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  bool ok = png_image_write_to_stdio(&png, file, 0, image.pixels.data(), 0, nullptr) != 0;
  if (!ok) why = "cannot encode '" + path + "': " + png.message;
  png_image_free(&png);
  // Flushing brings out buffered write errors, such as a full disk, before the rename. An earlier
  // encoding error keeps its own message.
  if (std::fflush(file) != 0 || std::ferror(file)) {
    if (ok) why = "cannot write '" + path + "': " + std::strerror(errno);
    ok = false;
  }
  if (std::fclose(file) != 0 && ok) {
    why = "cannot write '" + path + "': " + std::strerror(errno);
    ok = false;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    why = "cannot write '" + path + "': " + std::strerror(errno);
    ok = false;
  }
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace trailview
