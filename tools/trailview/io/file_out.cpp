// file_out.cpp - the checks on what stands at an output path, and the temporary file
// renamed over it.
#include "file_out.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace trailview {

const char* KindOfFile(unsigned mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a fifo";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISREG(mode)) return "a regular file";
  return "an unknown kind of file";
}

namespace {

std::string Refusal(const std::string& option, const std::string& path, const std::string& what) {
  return option + ": '" + path + "' is " + what + ", not a regular file; refusing to replace it";
}

// The mode a fresh file would get, or the one the target already has.
mode_t ModeFor(const std::string& real) {
  struct stat st;
  if (stat(real.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The owner and group of an existing target, which a file made in its place must keep:
// a save by root of another user's file leaves it theirs. Without root the new file is
// already the saver's own, and a chown to another user would only fail.
void KeepOwner(const std::string& real, const std::string& temp) {
  struct stat st;
  if (stat(real.c_str(), &st) != 0) return;
  if (st.st_uid == geteuid() && st.st_gid == getegid()) return;
  if (chown(temp.c_str(), st.st_uid, st.st_gid) != 0) {
    // Not root: keep at least the group when the saver belongs to it.
    if (chown(temp.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0) return;
  }
}

// mkstemp in real's folder; answers the descriptor or -1 with why. The temporary file
// keeps the writer's permission until it is complete: the target's mode (perhaps
// read-only) is given at the rename.
int MakeTemp(const std::string& real, std::string& temp, std::string& why) {
  temp = real + ".tmpXXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    why = "cannot write '" + real + "': " + std::strerror(errno) + " (in folder '" + FolderOf(real) + "')";
    temp.clear();
    return -1;
  }
  return fd;
}

// The target's owner and mode on the finished temporary file, the owner first since a
// chown clears the set-id bits a mode may hold.
void TakeTargetsPlace(const std::string& real, const std::string& temp, mode_t mode) {
  KeepOwner(real, temp);
  chmod(temp.c_str(), mode);
}

// The file's data on the disk, for a file written by name by someone else.
bool SyncFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

}  // namespace

std::FILE* OpenRegularFileToRead(const std::string& path, const std::string& what, std::string& why) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = what + " '" + path + "': " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = what + " '" + path + "': it is " + KindOfFile(st.st_mode) + ", not a regular file";
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    why = what + " '" + path + "': " + std::strerror(errno);
    close(fd);
  }
  return file;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool ResolveOutputPath(const std::string& path, const std::string& option, std::string& real, std::string& why) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    real = path;  // nothing there yet (a missing folder is reported when the file is made)
    return true;
  }
  if (S_ISREG(st.st_mode)) {
    real = path;
    return true;
  }
  if (!S_ISLNK(st.st_mode)) {
    why = Refusal(option, path, KindOfFile(st.st_mode));
    return false;
  }
  char target[PATH_MAX];
  if (realpath(path.c_str(), target) == nullptr) {
    why = option + ": '" + path + "' is a symbolic link to nothing (" + std::strerror(errno) +
          "); refusing to write through it";
    return false;
  }
  if (stat(target, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = Refusal(option, path, std::string("a link to ") + (stat(target, &st) == 0 ? KindOfFile(st.st_mode) : "?"));
    return false;
  }
  real = target;
  return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& option, const StreamWriter& write, std::string& why) {
  std::string real;
  if (!ResolveOutputPath(path, option, real, why)) return false;
  std::string temp;
  int fd = MakeTemp(real, temp, why);
  if (fd < 0) return false;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    why = "cannot write '" + path + "': " + std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  bool ok = false;
  try {
    ok = write(file, why);
  } catch (const std::bad_alloc&) {
    why = "cannot write '" + path + "': out of memory";
  } catch (...) {
    // Whatever else the writer throws is the caller's to answer; the half-written file is not left behind.
    std::fclose(file);
    unlink(temp.c_str());
    throw;
  }
  if (std::fflush(file) != 0 || std::ferror(file)) {
    if (ok) why = "cannot write '" + path + "': " + std::strerror(errno);
    ok = false;
  }
  // On the disk before the name: after a power cut the target holds the old picture or the new, never an empty one.
  if (ok && fsync(fileno(file)) != 0) {
    why = "cannot write '" + path + "': " + std::strerror(errno);
    ok = false;
  }
  if (std::fclose(file) != 0 && ok) {
    why = "cannot write '" + path + "': " + std::strerror(errno);
    ok = false;
  }
  if (ok) TakeTargetsPlace(real, temp, ModeFor(real));
  if (ok && std::rename(temp.c_str(), real.c_str()) != 0) {
    why = "cannot write '" + path + "': " + std::strerror(errno);
    ok = false;
  }
  if (!ok) unlink(temp.c_str());
  return ok;
}

bool WriteBytesAtomic(const std::string& path, const std::string& option, std::span<const uint8_t> bytes,
                      std::string& why) {
  return WriteFileAtomic(
      path, option,
      [&](std::FILE* f, std::string& w) {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
          w = "cannot write '" + path + "': " + std::strerror(errno);
          return false;
        }
        return true;
      },
      why);
}

TempBeside::TempBeside(const std::string& real) : real_(real), mode_(ModeFor(real)) {
  int fd = MakeTemp(real, temp_, error_);
  if (fd >= 0) close(fd);
}

TempBeside::~TempBeside() {
  if (!temp_.empty()) unlink(temp_.c_str());
}

bool TempBeside::Commit(std::string& why) {
  // The writer may have replaced the temporary file with one of its own making, so the
  // target's owner and mode are given just before the rename.
  TakeTargetsPlace(real_, temp_, mode_);
  if (!SyncFile(temp_)) {
    why = "cannot write '" + real_ + "': " + std::strerror(errno);
    return false;
  }
  if (std::rename(temp_.c_str(), real_.c_str()) != 0) {
    why = "cannot write '" + real_ + "': " + std::strerror(errno);
    return false;
  }
  temp_.clear();
  return true;
}

}  // namespace trailview
