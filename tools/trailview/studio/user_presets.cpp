// user_presets.cpp - the artist's presets folder: listing, a new preset's place,
// renaming and deleting, every step by name through the folder's handle.
#include "user_presets.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/paramfile.h"
#include "io/file_names.h"

namespace trailview::studio {

namespace {

// 1 << 20 is 1,048,576 bytes; ReadPreset still takes a file of exactly that size and turns down
// one byte more.
constexpr std::size_t kMaxPresetBytes = 1 << 20;  // a parameter file is far smaller
constexpr std::size_t kMaxListed = 1000;          // so the list's answer stays bounded

// Closes a descriptor when the step is done, whichever way it ends.
struct Fd {
  // -1 stands for nothing held, so a failed open can be stored here and the destructor leaves it
  // alone. A copy would close the same descriptor twice, so these are built in place and not
  // passed around.
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Cuts by length without looking at what it cuts, so the name must already carry the ending:
// callers pass names that went through PresetFileName or the listing's CheckPlainFileName.
std::string Stem(const std::string& file) { return file.substr(0, file.size() - std::strlen(kPresetEnding)); }

Failure Conflict(const std::string& why) {
  Failure f{false, why};
  f.conflict = true;
  return f;
}

// The preset's text, read only when the name holds a regular file (not through a link).
bool ReadPreset(int folder, const std::string& file, std::string& text) {
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO at the name from hanging
  // the request until a writer appears. The type and size are then taken from the open descriptor,
  // so they describe the very file that is read, even if the name changes hands meanwhile.
  Fd fd{openat(folder, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  struct stat st;
  if (fd.fd < 0 || fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) > kMaxPresetBytes)
    return false;
  text.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  // read may return less than was asked for, hence the loop. An end of file before the measured
  // size means the file shrank, and half a preset counts as none; bytes added after fstat are not
  // read.
  while (got < text.size()) {
    const ssize_t n = read(fd.fd, text.data() + got, text.size() - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// What stands at the name, not following a link: a regular file, or why not.
bool RegularPreset(int folder, const std::string& file, const std::string& name, struct stat& st, Failure& failure) {
  // A link is described as itself here, so it gets past this call and is refused below as not a
  // regular file.
  if (fstatat(folder, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    failure = errno == ENOENT ? Conflict("preset '" + name + "': there is no such preset (deleted meanwhile?)")
                              : Failure{false, "preset '" + name + "': " + std::strerror(errno)};
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    failure = Conflict("preset '" + name + "': '" + file + "' is " + KindOfFile(st.st_mode) +
                       ", not a regular file; refusing to touch it");
    return false;
  }
  return true;
}

// The folder and those above it that are missing, each made 0700: a preset is the
// artist's own.
bool MakeFolder(const std::string& folder, std::string& why) {
  // Stops at each slash and at the end: "/a/b" makes "/a" at 2 and "/a/b" at 4. Starting at 1
  // keeps the leading slash from giving an empty part.
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    // A part that already exists is fine and keeps its own mode; 0700 applies only to the folders
    // made here.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      why = "cannot make the presets folder '" + part + "': " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

std::string DefaultPresetsFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative value is passed over and HOME is tried next. With neither usable the result is
  // empty, which List answers with no presets and OpenFolder with a failure.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/trailview/presets";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/trailview/presets";
  return "";
}

bool PresetFileName(const std::string& name, std::string& file, Failure& failure) {
  // The name is accepted with or without the ending, and both forms lead to the same file.
  file = name.ends_with(kPresetEnding) ? name : name + kPresetEnding;
  std::string why;
  if (CheckPlainFileName(file, kPresetEnding, why)) return true;
  failure = {true, "preset: " + why};
  return false;
}

// Returns a descriptor the caller must close, or -1 with failure filled in.
int UserPresets::OpenFolder(Failure& failure) const {
  if (folder_.empty()) {
    failure = {true, "presets: no folder for presets of your own (HOME is not set; start with --presets-dir DIR)"};
    return -1;
  }
  const int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    failure = errno == ENOENT
                  ? Conflict("presets: the folder '" + folder_ + "' holds no presets yet")
                  : Failure{false, "presets: cannot open the folder '" + folder_ + "': " + std::strerror(errno)};
  return fd;
}

json UserPresets::List() const {
  json presets = json::array();
  if (folder_.empty()) return presets;
  std::lock_guard<std::mutex> hold(lock_);
  Fd folder{open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0) return presets;  // none saved yet
  // closedir also closes the descriptor the stream was built on, so the stream gets a duplicate
  // and folder.fd stays open for the ReadPreset calls below.
  const int listing = dup(folder.fd);
  DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
  if (dir == nullptr) {
    // When fdopendir fails it has not taken the descriptor over, so it is closed here.
    if (listing >= 0) close(listing);
    return presets;
  }
  std::vector<std::string> files;
  while (const dirent* entry = readdir(dir)) {
    std::string why;
    const std::string file = entry->d_name;
    if (files.size() < kMaxListed && CheckPlainFileName(file, kPresetEnding, why)) files.push_back(file);
  }
  closedir(dir);
  // readdir promises no order; sorting keeps the list the same from one request to the next.
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    std::string text;
    ParamText params;
    ParseError error;
    // A preset that can't be read or parsed is left out, and the rest are still listed.
    if (!ReadPreset(folder.fd, file, text) || !ParseParamText(text, params, error)) continue;
    json values = json::object();
    for (const ParamAssignment& a : params.params) values[a.name] = a.value;
    presets.push_back({{"name", Stem(file)}, {"about", "your own, in " + folder_}, {"values", values}, {"user", true}});
  }
  return presets;
}

bool UserPresets::PathForNew(const std::string& name, std::string& path, Failure& failure) const {
  std::string file, why;
  if (!PresetFileName(name, file, failure)) return false;
  if (folder_.empty()) return OpenFolder(failure) >= 0;  // says why there is none
  std::lock_guard<std::mutex> hold(lock_);
  // The folder has to be made before OpenFolder, which would otherwise answer the first preset
  // ever saved with a conflict.
  if (!MakeFolder(folder_, why)) {
    failure = {false, "presets: " + why};
    return false;
  }
  Fd folder{OpenFolder(failure)};
  if (folder.fd < 0) return false;
  struct stat st;
  // Anything at the name counts as taken, even a dangling link. The lock ends with this call,
  // before the file is written, so the write itself must again insist on an empty place, as
  // Session::SaveNew is declared to do.
  if (fstatat(folder.fd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    failure = Conflict("preset '" + Stem(file) + "' already exists; choose another name, or delete it first");
    return false;
  }
  path = folder_ + "/" + file;
  return true;
}

bool UserPresets::Rename(const std::string& from, const std::string& to, Failure& failure) const {
  std::string oldFile, newFile;
  if (!PresetFileName(from, oldFile, failure) || !PresetFileName(to, newFile, failure)) return false;
  std::lock_guard<std::mutex> hold(lock_);
  Fd folder{OpenFolder(failure)};
  struct stat st;
  if (folder.fd < 0 || !RegularPreset(folder.fd, oldFile, Stem(oldFile), st, failure)) return false;
  // The new name is taken only while nothing stands there: no file is ever replaced.
  if (renameat2(folder.fd, oldFile.c_str(), folder.fd, newFile.c_str(), RENAME_NOREPLACE) != 0) {
    failure = errno == EEXIST ? Conflict("preset '" + Stem(newFile) + "' already exists; choose another name")
              : errno == ENOENT
                  ? Conflict("preset '" + Stem(oldFile) + "': there is no such preset (deleted meanwhile?)")
                  : Failure{false, "preset '" + Stem(oldFile) + "': cannot rename it: " + std::strerror(errno)};
    return false;
  }
  return true;
}

bool UserPresets::Delete(const std::string& name, Failure& failure) const {
  std::string file;
  if (!PresetFileName(name, file, failure)) return false;
  std::lock_guard<std::mutex> hold(lock_);
  Fd folder{OpenFolder(failure)};
  struct stat st;
  if (folder.fd < 0 || !RegularPreset(folder.fd, file, Stem(file), st, failure)) return false;
  // The 0 flag means a directory is not removed.
  if (unlinkat(folder.fd, file.c_str(), 0) != 0) {
    failure = {false, "preset '" + Stem(file) + "': cannot delete it: " + std::strerror(errno)};
    return false;
  }
  return true;
}

}  // namespace trailview::studio
