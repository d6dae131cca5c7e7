// file_out.h - writing an output file without harming what stands at its path.
//
// Every file trailview writes (a picture, an animation, a frame, the saved
// parameters) goes to a temporary file in the target's folder and takes the target's
// place only once complete, in one exchange that is undone when what came out is not
// the file found at the start (OutputFile). What stands at the path decides where that lands:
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

// The device and inode of a file: what a path led to at one moment.
struct FileId {
  bool exists = false;
  uint64_t device = 0, inode = 0;
  bool operator==(const FileId&) const = default;
};

// A file held open, so that its inode number cannot be given to another file while
// something compares files by it.
class HeldFile {
 public:
  HeldFile() = default;
  explicit HeldFile(int fd) : fd_(fd) {}
  ~HeldFile() { Close(); }
  HeldFile(HeldFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  HeldFile& operator=(HeldFile&& o) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  // The regular file path leads to now (a link followed), held open; nothing held otherwise.
  static HeldFile At(const std::string& path);
  FileId Id() const;
  void Close();

 private:
  int fd_ = -1;
};

// An output resolved once, when it is opened, into its folder (held open) and its name
// there, and never by path again: a folder moved or a link put in the file's place
// while the file is written cannot send the bytes elsewhere. Write puts the bytes in a
// temporary file made in that folder, synced, with the target's owner and mode; Replace
// exchanges it with what stands at the name and checks that what came out is the file
// expected (nothing, or the one found at Open). Anything else is exchanged back and
// left where it was: no file but the expected one is ever replaced or lost.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // As ResolveOutputPath, then the folder is opened and what stands at the name recorded.
  bool Open(const std::string& path, const std::string& option, std::string& why);
  bool Write(std::span<const uint8_t> bytes, std::string& why);
  bool Write(const StreamWriter& write, std::string& why);
  // False and why when the name no longer holds expected; conflict then tells that case
  // apart from a failure of the system's. On success Written() is the file now there.
  bool Replace(const FileId& expected, std::string& why, bool& conflict);

  const FileId& Found() const { return found_; }  // what stood at the name at Open
  bool Changed() const { return changed_; }       // Open refused: the path changed as it was resolved
  // Whether the file found at Open has left the name or been moved (and perhaps moved
  // back) since: what a step that failed meanwhile is put down to.
  bool MovedSinceOpen() const;
  const FileId& Written() const { return written_; }
  HeldFile TakeWritten();  // the file now at the path, held open
  int64_t WrittenMtimeNs() const { return writtenMtimeNs_; }
  int64_t WrittenSize() const { return writtenSize_; }
  const std::string& Real() const { return real_; }  // the path the file lands on
  int Folder() const { return folder_; }
  const std::string& Name() const { return name_; }

 private:
  bool Refuse(const std::string& what, std::string& why) const;
  void RemoveTemporary();

  std::string path_, real_, name_, temp_;
  int folder_ = -1, tempFd_ = -1, foundFd_ = -1, writtenFd_ = -1;
  FileId found_, written_, tempId_;
  unsigned foundUid_ = 0, foundGid_ = 0, foundMode_ = 0;
  int64_t writtenMtimeNs_ = 0, writtenSize_ = 0, foundCtimeNs_ = 0;
  bool changed_ = false;
};

// Opens path for reading, without waiting (a fifo would hold the tool until some
// writer came) and only when it is a regular file; nullptr and why ("WHAT 'PATH': it
// is a fifo, not a regular file") otherwise. what is, say, "cannot read PNG".
std::FILE* OpenRegularFileToRead(const std::string& path, const std::string& what, std::string& why);

std::string FolderOf(const std::string& path);
// "a fifo", "a character device", "a folder", ... for a stat mode.
const char* KindOfFile(unsigned mode);

}  // namespace trailview
