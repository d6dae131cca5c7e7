// win32.cpp - global memory, file attributes, file copy and the local clock.
//
// Global memory: every block is one heap allocation with a 16-byte header in front.
// The handle is the header, the locked pointer is the byte after it, so a handle and
// its block are distinct values the way movable memory is on the home platform. The
// layer keeps the set of live handles and looks a handle up there before it reads
// anything through it, so a stray pointer or a freed handle is refused, never read.
#include "win32.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_set>

#include "platform_hooks.h"

namespace {

struct alignas(16) BlockHeader {
  std::size_t bytes;
  uint32_t locks;
};
static_assert(sizeof(BlockHeader) == 16, "the block after the header must keep the heap's 16-byte alignment");
static_assert(alignof(std::max_align_t) >= 16, "the heap must hand out 16-byte aligned blocks");

std::unordered_set<const void*> liveHandles;

// Host-controlled failures: a countdown to one failing allocation, or all of them.
struct AllocationFailures {
  uint64_t countdown = 0;  // 0: none pending; 1: the next GlobalAlloc fails
  bool all = false;
  uint64_t calls = 0;
};
AllocationFailures failures;

bool NextAllocationFails() {
  ++failures.calls;
  if (failures.all) return true;
  if (failures.countdown == 0) return false;
  return --failures.countdown == 0;
}

BlockHeader* HeaderOf(const void* handle) {
  if (handle == nullptr || liveHandles.count(handle) == 0) return nullptr;
  return static_cast<BlockHeader*>(const_cast<void*>(handle));
}

// A fixed local time set by the host, used instead of the real clock.
struct FixedClock {
  bool on = false;
  SYSTEMTIME time{};
};
FixedClock fixedClock;

}  // namespace

extern "C" {

// ---- Global memory ----

HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes) {
  if (NextAllocationFails()) return nullptr;
  if (bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  const std::size_t total = sizeof(BlockHeader) + bytes;
  void* memory = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
  if (memory == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(memory);
  header->bytes = bytes;
  header->locks = 0;
  try {
    liveHandles.insert(header);
  } catch (...) {  // no room to track the block is no block
    std::free(memory);
    return nullptr;
  }
  return header;
}

void* GlobalLock(HGLOBAL handle) {
  BlockHeader* header = HeaderOf(handle);
  if (header == nullptr) return nullptr;
  ++header->locks;
  return header + 1;
}

HGLOBAL GlobalHandle(const void* block) {
  // The header's address is worked out as a number: the pointer may be no block at all.
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  if (address < sizeof(BlockHeader)) return nullptr;
  return HeaderOf(reinterpret_cast<const void*>(address - sizeof(BlockHeader)));
}

// Nonzero while the block stays locked, 0 once the last lock is gone (or for a bad handle).
int GlobalUnlock(HGLOBAL handle) {
  BlockHeader* header = HeaderOf(handle);
  if (header == nullptr || header->locks == 0) return 0;
  --header->locks;
  return header->locks != 0;
}

// Null on success; the handle itself when it names no live block.
HGLOBAL GlobalFree(HGLOBAL handle) {
  BlockHeader* header = HeaderOf(handle);
  if (header == nullptr) return handle;
  liveHandles.erase(header);
  std::free(header);
  return nullptr;
}

std::size_t GlobalSize(HGLOBAL handle) {
  BlockHeader* header = HeaderOf(handle);
  return header == nullptr ? 0 : header->bytes;
}

// Both "off"s mean that no allocation fails any more, whichever control set it up.
void kelHost_FailAllocation(uint64_t nth) {
  failures.countdown = nth;
  if (nth == 0) failures.all = false;
}

void kelHost_FailAllAllocations(int on) {
  failures.all = on != 0;
  if (!failures.all) failures.countdown = 0;
}
uint64_t kelHost_AllocationCount(void) { return failures.calls; }

// ---- Files ----

namespace {

uint32_t AttributesOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return S_ISREG(mode) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_DEVICE;
}

}  // namespace

// A link is told apart from what it leads to, so a caller can leave it in place.
uint32_t GetFileAttributesA(const char* path) {
  struct stat info;
  if (path == nullptr || ::lstat(path, &info) != 0) return INVALID_FILE_ATTRIBUTES;
  if (!S_ISLNK(info.st_mode)) return AttributesOfMode(info.st_mode);
  if (::stat(path, &info) != 0) return FILE_ATTRIBUTE_REPARSE_POINT;  // a link that leads nowhere
  return AttributesOfMode(info.st_mode) | FILE_ATTRIBUTE_REPARSE_POINT;
}

}  // extern "C"

namespace {

bool WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = ::write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

bool CopyBytes(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (!WriteAll(to, buffer, static_cast<std::size_t>(got))) return false;
  }
}

// Puts a complete temporary file at the target: over whatever stands there, or, when
// the target must not exist, only while nothing does, in one step, so that of two
// copies racing for one name exactly one gets it and the other fails.
bool PlaceTemporary(const char* temporary, const char* target, bool replace) {
  if (replace) return ::rename(temporary, target) == 0;
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A file system without that rename: a hard link, too, refuses a name that exists.
  if (::link(temporary, target) != 0) return false;
  ::unlink(temporary);
  return true;
}

// The copy goes to a temporary file beside the target and is put in place once
// complete, so a failed copy never leaves a half-written target behind.
bool CopyThroughTemporary(int source, const struct stat& info, const char* target, bool replace) {
  std::string temporary = std::string(target) + ".XXXXXX";
  int out = ::mkstemp(temporary.data());
  if (out < 0) return false;
  // The copy keeps the file's owner and group, as a save over the file does: a copy
  // made by root of another user's file stays readable by that user. Without root only
  // the group can be kept, when the copier belongs to it. The owner goes first, since a
  // chown clears the set-id bits a mode may hold.
  if ((info.st_uid != ::geteuid() || info.st_gid != ::getegid()) && ::fchown(out, info.st_uid, info.st_gid) != 0)
    (void)!::fchown(out, static_cast<uid_t>(-1), info.st_gid);
  bool copied = CopyBytes(source, out) && ::fchmod(out, info.st_mode & 07777) == 0;
  copied = (::close(out) == 0) && copied;
  if (copied && PlaceTemporary(temporary.c_str(), target, replace)) return true;
  ::unlink(temporary.c_str());
  return false;
}

// Candidate numbers for temporary names: different in each process and each call,
// and never 0, which means failure.
// A Weyl sequence from the process and the time, mixed by an odd multiplication (the
// constants printed by tools/mixing_constants.py).
unsigned NextTemporaryNumber() {
  constexpr uint32_t kTemporaryStep = 0x9e3779b9u;  // the golden ratio
  constexpr uint32_t kTemporaryMix = 0x3c6ef373u;   // sqrt(5)
  static uint32_t state = static_cast<uint32_t>(::getpid()) * kTemporaryMix ^ static_cast<uint32_t>(std::time(nullptr));
  state += kTemporaryStep;
  uint32_t z = state * kTemporaryMix;
  z ^= z >> 15;
  return (z >> 8 & 0xFFFFu) + 1u;
}

bool FormTemporaryName(const char* folder, const char* prefix, unsigned unique, char* name) {
  const int length = std::snprintf(name, MAX_PATH, "%s/%.3s%X.tmp", folder, prefix, unique);
  return length > 0 && static_cast<std::size_t>(length) < MAX_PATH;
}

}  // namespace

extern "C" {

int CopyFileA(const char* from, const char* to, int failIfExists) {
  if (from == nullptr || to == nullptr) return 0;
  if (failIfExists && GetFileAttributesA(to) != INVALID_FILE_ATTRIBUTES) return 0;
  int source = ::open(from, O_RDONLY | O_CLOEXEC);
  if (source < 0) return 0;
  struct stat info;
  bool copied = ::fstat(source, &info) == 0 && S_ISREG(info.st_mode) &&
                CopyThroughTemporary(source, info, to, failIfExists == 0);
  ::close(source);
  return copied ? 1 : 0;
}

// The new file gets the permissions the umask leaves, as any file fopen creates does.
unsigned GetTempFileNameA(const char* folder, const char* prefix, unsigned unique, char* name) {
  if (folder == nullptr || name == nullptr) return 0;
  if (prefix == nullptr) prefix = "";
  if (unique != 0) return FormTemporaryName(folder, prefix, unique, name) ? unique : 0;
  for (int attempt = 0; attempt < 0x10000; ++attempt) {
    const unsigned number = NextTemporaryNumber();
    if (!FormTemporaryName(folder, prefix, number, name)) return 0;
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return number;
    }
    if (errno != EEXIST) return 0;
  }
  return 0;
}

int MoveFileExA(const char* from, const char* to, uint32_t flags) {
  if (from == nullptr || to == nullptr) return 0;
  // rename replaces whatever is there; without the flag an existing target refuses.
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 && GetFileAttributesA(to) != INVALID_FILE_ATTRIBUTES) return 0;
  // A regular file that is replaced passes on its permissions, and one that may not be
  // written is not replaced, as Windows refuses to move over a read-only file.
  struct stat target;
  if (::lstat(to, &target) == 0 && S_ISREG(target.st_mode)) {
    if (::access(to, W_OK) != 0 || ::chmod(from, target.st_mode & 07777) != 0) return 0;
  }
  return ::rename(from, to) == 0 ? 1 : 0;
}

int DeleteFileA(const char* path) { return path != nullptr && ::unlink(path) == 0 ? 1 : 0; }

// ---- Clock ----

void GetLocalTime(SYSTEMTIME* time) {
  if (time == nullptr) return;
  if (fixedClock.on) {
    *time = fixedClock.time;
    return;
  }
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  ::localtime_r(&now.tv_sec, &local);
  time->wYear = static_cast<uint16_t>(local.tm_year + 1900);
  time->wMonth = static_cast<uint16_t>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
  time->wDay = static_cast<uint16_t>(local.tm_mday);
  time->wHour = static_cast<uint16_t>(local.tm_hour);
  time->wMinute = static_cast<uint16_t>(local.tm_min);
  time->wSecond = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);  // a leap second reads as :59
  time->wMilliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
}

void kelHost_SetLocalTime(const SYSTEMTIME* time) {
  fixedClock.on = time != nullptr;
  if (time != nullptr) fixedClock.time = *time;
}

}  // extern "C"
