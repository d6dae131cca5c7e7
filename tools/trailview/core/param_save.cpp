// param_save.cpp - the class's Save through a temporary file, checked before it lands.
#include "param_save.h"

#include <stdlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <span>

#include "core/param_layout.h"
#include "io/file_out.h"

namespace trailview {

namespace {

// Parameter files are small; a limit keeps a wrong path (a device, a huge file) from hanging the tool.
constexpr std::size_t kMaxParamFileBytes = 1 << 20;

// The class writes its header and then a line for every parameter (commented out
// for some); a file without all of them was cut short.
bool SavedFileIsComplete(kelObjClass* cls, const std::string& path) {
  std::string text, why;
  if (!ReadParamFile(path, text, why) || text.rfind("// *** Module autosave ***\nmodule = ", 0) != 0) return false;
  for (int i = 0; cls->GetParam(i) != nullptr; ++i) {
    const std::string name = cls->GetParam(i)->name;
    if (text.find("\n" + name + " = ") == std::string::npos && text.find("\n//" + name + " = ") == std::string::npos)
      return false;
  }
  return true;
}

// The file being replaced keeps its comments, blank lines and order: the class's text
// goes into the old one's value lines (param_layout.h). A new file, or one that cannot
// be read, gets the class's text as it is.
void KeepLayoutOf(const std::string& real, std::string& text) {
  std::string old, ignored;
  if (ReadParamFile(real, old, ignored)) text = KeepFileLayout(old, text);
}

}  // namespace

bool ReadParamFile(const std::string& path, std::string& text, std::string& why) {
  std::FILE* file = OpenRegularFileToRead(path, "cannot read", why);
  if (file == nullptr) return false;
  text.clear();
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= kMaxParamFileBytes)
    text.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    why = "cannot read '" + path + "'";
    return false;
  }
  if (text.size() > kMaxParamFileBytes) {
    why = "cannot read '" + path + "': larger than 1 MiB, which no parameter file is";
    return false;
  }
  return true;
}

namespace {

// The class's Save opens its file by name, so it writes in a folder of this process's
// own making, where nothing can be swapped in its way; the bytes are then written
// through the target's folder handle.
bool SaveThroughTheClass(kelObjClass* cls, const std::string& path, std::string& text, std::string& why) {
  std::error_code ignored;
  std::string folder = (std::filesystem::temp_directory_path(ignored) / "trailview_save_XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    why = "cannot write '" + path + "': no private folder to save in (" + std::strerror(errno) + ")";
    return false;
  }
  const std::string scratch = folder + "/params.trail";
  errno = 0;
  const bool saved = cls->Save(scratch.c_str()) != 0;
  // The system's reason when the class's Save failed on one; a file that reads back short
  // when Save claimed success was most likely cut by a full disk.
  const std::string reason = !saved && errno != 0 ? std::strerror(errno) : "";
  const bool complete = saved && SavedFileIsComplete(cls, scratch) && ReadParamFile(scratch, text, why);
  std::filesystem::remove_all(folder, ignored);
  if (!complete) {
    why = "cannot write '" + path + "': " +
          (!reason.empty() ? reason : "the class could not save every parameter there (is the disk full?)") +
          "; the file keeps what it held";
    return false;
  }
  return true;
}

const std::regex& BackupStamp() {
  static const std::regex kStamp("\\.\\d{4}y\\d\\dm\\d\\dd_\\d\\d_\\d\\d_\\d\\d(_\\d{3})?");
  return kStamp;
}

}  // namespace

bool SaveClassParams(kelObjClass* cls, const std::string& path, const std::string& option, std::string& why,
                     const SaveRequest& request, SaveOutcome* outcome) {
  SaveOutcome ignored;
  SaveOutcome& out = outcome != nullptr ? *outcome : ignored;
  out = SaveOutcome{};
  OutputFile target;
  if (!target.Open(path, option, why)) {
    out.conflict = target.Changed();
    return false;
  }
  out.found = target.Found();
  out.real = target.Real();
  const FileId expected = request.expected != nullptr ? *request.expected : target.Found();
  // A file its owner made read-only is not replaced behind their back (root may, as it
  // may write the file itself); the answer is the system's own reason.
  if (target.Found().exists && faccessat(target.Folder(), target.Name().c_str(), W_OK, 0) != 0) {
    out.conflict = errno == ENOENT || target.MovedSinceOpen();
    why = "cannot write '" + path + "': " + std::strerror(errno) + "; the file keeps what it held";
    return false;
  }
  std::string text;
  if (!SaveThroughTheClass(cls, path, text, why)) return false;
  if (target.Found().exists)
    KeepLayoutOf(target.Real(), text);
  else if (request.layoutOf != nullptr)
    KeepLayoutOf(*request.layoutOf, text);
  if (!target.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), why))
    return false;
  // The copy is made once the new file is ready, and taken back when it does not land.
  if (request.backup && expected.exists && !BackUpTheFile(cls, path, out.backupName, why)) {
    // A file missing from the path when the copy was taken has moved since the save began.
    out.conflict = errno == ENOENT || target.MovedSinceOpen();
    return false;
  }
  if (!target.Replace(expected, why, out.conflict)) {
    if (!out.backupName.empty()) RemoveBackup(path, out.backupName);
    out.backupName.clear();
    return false;
  }
  out.written = target.Written();
  out.held = target.TakeWritten();
  out.mtimeNs = target.WrittenMtimeNs();
  out.size = target.WrittenSize();
  return true;
}

std::set<std::string> BackupsOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  const std::string folder = FolderOf(file);
  const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > base.size() && name.compare(0, base.size(), base) == 0 &&
        std::regex_match(name.substr(base.size()), BackupStamp()))
      names.insert(slash == std::string::npos ? name : file.substr(0, slash + 1) + name);
  }
  return names;
}

// The class's Backup names its copy by the clock, which says nothing of what already
// stands beside the file: the copy it made is the name that was not there before.
// Copies made or taken back at once by other saves would blur that, so the folder is
// locked while a copy is made or removed: every save of this tool takes the same lock.
namespace {

class BackupLock {
 public:
  explicit BackupLock(const std::string& file) : folder_(open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (folder_ >= 0) flock(folder_, LOCK_EX);
  }
  ~BackupLock() {
    if (folder_ >= 0) close(folder_);  // and with it the lock
  }
  BackupLock(const BackupLock&) = delete;
  BackupLock& operator=(const BackupLock&) = delete;

 private:
  int folder_;
};

}  // namespace

void RemoveBackup(const std::string& file, const std::string& backup) {
  BackupLock lock(file);
  unlink(backup.c_str());
}

bool BackUpTheFile(kelObjClass* cls, const std::string& file, std::string& made, std::string& why) {
  BackupLock lock(file);
  const std::set<std::string> before = BackupsOf(file);
  errno = 0;
  const bool copied = cls->Backup() != 0;
  const int error = errno;
  made.clear();
  if (copied)
    for (const std::string& name : BackupsOf(file))
      if (before.count(name) == 0) made = name;
  errno = error;
  if (!copied) why = "cannot back up '" + file + "': the class's Backup failed";
  return copied;
}

}  // namespace trailview
