// file_out.cpp - the checks on what stands at an output path, and the temporary file
// renamed over it.
#include "file_out.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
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

// A temporary name beside name in its folder, one that is free at the moment asked.
std::string TemporaryName(const std::string& name) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  static std::atomic<uint32_t> counter{0};
  uint64_t bits = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
                  static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                  (static_cast<uint64_t>(counter.fetch_add(1)) << 40);
  std::string suffix;
  for (int i = 0; i < 6; ++i, bits /= 36) suffix += kDigits[bits % 36];
  return name + ".tmp" + suffix;
}

FileId IdOf(const struct stat& st) {
  return {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// What stands at name in folder, not following a link.
FileId IdAt(int folder, const std::string& name) {
  struct stat st;
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return IdOf(st);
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
  OutputFile out;
  bool conflict = false;
  return out.Open(path, option, why) && out.Write(write, why) && out.Replace(out.Found(), why, conflict);
}

bool WriteBytesAtomic(const std::string& path, const std::string& option, std::span<const uint8_t> bytes,
                      std::string& why) {
  OutputFile out;
  bool conflict = false;
  return out.Open(path, option, why) && out.Write(bytes, why) && out.Replace(out.Found(), why, conflict);
}

// ---- HeldFile ----

HeldFile& HeldFile::operator=(HeldFile&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

// Only a regular file is opened: opening a device may do something of its own.
HeldFile HeldFile::At(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return HeldFile();
  return HeldFile(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

FileId HeldFile::Id() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return {};
  return IdOf(st);
}

void HeldFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// ---- OutputFile ----

OutputFile::~OutputFile() {
  RemoveTemporary();
  for (int fd : {folder_, foundFd_, writtenFd_})
    if (fd >= 0) close(fd);
}

HeldFile OutputFile::TakeWritten() {
  HeldFile held(writtenFd_);
  writtenFd_ = -1;
  return held;
}

bool OutputFile::Open(const std::string& path, const std::string& option, std::string& why) {
  path_ = path;
  if (!ResolveOutputPath(path, option, real_, why)) return false;
  const std::size_t slash = real_.rfind('/');
  name_ = slash == std::string::npos ? real_ : real_.substr(slash + 1);
  const std::string folder = FolderOf(real_);
  folder_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return Refuse(std::strerror(errno) + std::string(" (in folder '") + folder + "')", why);
  struct stat st;
  if (fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // What the resolution found may have changed since: only a regular file is replaced.
    if (!S_ISREG(st.st_mode)) {
      changed_ = true;
      why = option + ": '" + path + "' is " + KindOfFile(st.st_mode) + ", not a regular file; refusing to replace it";
      return false;
    }
    // Held open while the save runs, so that no new file can take its inode number.
    foundFd_ = openat(folder_, name_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    found_ = IdOf(st);
    foundCtimeNs_ = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    foundUid_ = st.st_uid;
    foundGid_ = st.st_gid;
    foundMode_ = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    foundMode_ = 0666 & ~mask;
  }
  return true;
}

bool OutputFile::MovedSinceOpen() const {
  if (!found_.exists) return IdAt(folder_, name_).exists;
  struct stat st;
  // A rename changes the file's status time, so a move away and back shows too.
  if (foundFd_ < 0 || fstat(foundFd_, &st) != 0) return true;
  return !(IdAt(folder_, name_) == found_) ||
         static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec != foundCtimeNs_;
}

bool OutputFile::Refuse(const std::string& what, std::string& why) const {
  why = "cannot write '" + path_ + "': " + what;
  return false;
}

void OutputFile::RemoveTemporary() {
  if (tempFd_ < 0) return;
  // Only the file this made is removed: a name that holds another now keeps it.
  if (IdAt(folder_, temp_) == tempId_) unlinkat(folder_, temp_.c_str(), 0);
  close(tempFd_);
  tempFd_ = -1;
}

bool OutputFile::Write(std::span<const uint8_t> bytes, std::string& why) {
  return Write(
      [&](std::FILE* f, std::string& w) {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
          w = "cannot write '" + path_ + "': " + std::strerror(errno);
          return false;
        }
        return true;
      },
      why);
}

bool OutputFile::Write(const StreamWriter& write, std::string& why) {
  RemoveTemporary();
  // The temporary file keeps the writer's permission until it is complete; the target's
  // owner and mode (perhaps read-only) are given once it is.
  for (int attempt = 0; tempFd_ < 0; ++attempt) {
    temp_ = TemporaryName(name_);
    tempFd_ = openat(folder_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (tempFd_ < 0 && (errno != EEXIST || attempt > 100))
      return Refuse(std::strerror(errno) + std::string(" (in folder '") + FolderOf(real_) + "')", why);
  }
  struct stat st;
  if (fstat(tempFd_, &st) != 0) return Refuse(std::strerror(errno), why);
  tempId_ = IdOf(st);
  const int fd = dup(tempFd_);
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    Refuse(std::strerror(errno), why);
    RemoveTemporary();
    return false;
  }
  bool ok = false;
  try {
    ok = write(file, why);
  } catch (const std::bad_alloc&) {
    why = "cannot write '" + path_ + "': out of memory";
  } catch (...) {
    // Whatever else the writer throws is the caller's to answer; the half-written file is not left behind.
    std::fclose(file);
    RemoveTemporary();
    throw;
  }
  if (std::fflush(file) != 0 || std::ferror(file)) {
    if (ok) Refuse(std::strerror(errno), why);
    ok = false;
  }
  if (std::fclose(file) != 0 && ok) ok = Refuse(std::strerror(errno), why);
  // The owner first, since a chown clears the set-id bits a mode may hold. A save by
  // root of another user's file leaves it theirs; without root the new file is the
  // saver's own, and only the group can be kept, when the saver belongs to it.
  if (ok && found_.exists && (foundUid_ != geteuid() || foundGid_ != getegid()) &&
      fchown(tempFd_, foundUid_, foundGid_) != 0)
    (void)!fchown(tempFd_, static_cast<uid_t>(-1), foundGid_);
  if (ok && fchmod(tempFd_, foundMode_) != 0) ok = Refuse(std::strerror(errno), why);
  // On the disk before the name: after a power cut the target holds the old file or the new, never an empty one.
  if (ok && fsync(tempFd_) != 0) ok = Refuse(std::strerror(errno), why);
  if (ok && fstat(tempFd_, &st) == 0) {
    writtenMtimeNs_ = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    writtenSize_ = st.st_size;
  }
  if (!ok) RemoveTemporary();
  return ok;
}

bool OutputFile::Replace(const FileId& expected, std::string& why, bool& conflict) {
  conflict = false;
  if (tempFd_ < 0) return Refuse("nothing was written", why);
  const char* const temp = temp_.c_str();
  const char* const name = name_.c_str();
  if (!expected.exists) {
    // Nothing stood there: the file lands only while nothing still does.
    if (renameat2(folder_, temp, folder_, name, RENAME_NOREPLACE) != 0) {
      conflict = errno == EEXIST;
      Refuse(conflict ? std::string("something now stands where nothing did; it was left as it is")
                      : std::string(std::strerror(errno)), why);
      RemoveTemporary();
      return false;
    }
  } else {
    // One step swaps the names, so what came out is known for certain and can be put
    // back: a link, another file renamed in, or a folder stays where it was.
    if (renameat2(folder_, temp, folder_, name, RENAME_EXCHANGE) != 0) {
      conflict = errno == ENOENT;
      Refuse(conflict ? std::string("the file was moved or removed; nothing was written")
                      : std::string(std::strerror(errno)), why);
      RemoveTemporary();
      return false;
    }
    const FileId out = IdAt(folder_, temp_);
    if (!(out == expected)) {
      conflict = true;
      if (renameat2(folder_, temp, folder_, name, RENAME_EXCHANGE) != 0 || !(IdAt(folder_, temp_) == tempId_)) {
        // Yet another change came between: both files are kept, one under the temporary name.
        why = "cannot write '" + path_ + "': it changed while it was written; what came out of its place is kept as '" +
              FolderOf(real_) + "/" + temp_ + "'";
        close(tempFd_);
        tempFd_ = -1;
        return false;
      }
      Refuse("another file took its place while it was written; that file was left as it is", why);
      RemoveTemporary();
      return false;
    }
    unlinkat(folder_, temp, 0);  // the old file, now replaced
  }
  written_ = tempId_;
  writtenFd_ = tempFd_;
  tempFd_ = -1;
  return true;
}

}  // namespace trailview
