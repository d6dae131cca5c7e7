// file_out.h - writing an output file without harming what stands at its path.
//
// Every file trailview writes (a picture, an animation, a frame, the saved
// parameters) goes to a temporary file in the target's folder and is renamed over
// the target only once complete. What stands at the path decides where that lands:
// nothing or a regular file, the path itself; a symbolic link to a regular file, the
// file it points at (the link stays); anything else (a folder, a device, a fifo, a
// socket, a dangling link) is refused, so /dev/null stays a device.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

namespace trailview {

// The path the rename lands on: path, or the regular file a link leads to. False and
// why ("--save: '/dev/full' is a character device, not a regular file; ...") otherwise.
bool ResolveOutputPath(const std::string& path, const std::string& option, std::string& real, std::string& why);

// Writes through a temporary file: write fills the open stream and answers false with
// why on a failure of its own; a failed write, flush, sync or close fails the whole. An
// existing target keeps its permissions; a new one gets the ordinary mode. Whatever
// write throws (other than running out of memory, a failure like any other) passes
// on, with the temporary file removed.
using StreamWriter = std::function<bool(std::FILE* stream, std::string& why)>;
bool WriteFileAtomic(const std::string& path, const std::string& option, const StreamWriter& write, std::string& why);
bool WriteBytesAtomic(const std::string& path, const std::string& option, std::span<const uint8_t> bytes,
                      std::string& why);

// A temporary file beside real (the resolved target) for a writer that opens files by
// name itself, such as the class's Save. Commit syncs it and renames it over real, with
// the mode an existing real had; the destructor removes it when it was not committed.
class TempBeside {
 public:
  explicit TempBeside(const std::string& real);
  ~TempBeside();
  TempBeside(const TempBeside&) = delete;
  TempBeside& operator=(const TempBeside&) = delete;
  bool Ok() const { return !temp_.empty(); }
  const std::string& Path() const { return temp_; }
  const std::string& Error() const { return error_; }  // why it could not be made
  bool Commit(std::string& why);

 private:
  std::string real_, temp_, error_;
  unsigned mode_;
};

// Opens path for reading, without waiting (a fifo would hold the tool until some
// writer came) and only when it is a regular file; nullptr and why ("WHAT 'PATH': it
// is a fifo, not a regular file") otherwise. what is, say, "cannot read PNG".
std::FILE* OpenRegularFileToRead(const std::string& path, const std::string& what, std::string& why);

std::string FolderOf(const std::string& path);
// "a fifo", "a character device", "a folder", ... for a stat mode.
const char* KindOfFile(unsigned mode);

}  // namespace trailview
