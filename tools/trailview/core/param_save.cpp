// param_save.cpp - the class's Save through a temporary file, checked before it lands.
#include "param_save.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>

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

bool SaveClassParams(kelObjClass* cls, const std::string& path, const std::string& option, std::string& why,
                     const SaveGuard& guard) {
  std::string real;
  if (!ResolveOutputPath(path, option, real, why)) return false;
  // A file its owner made read-only is not replaced behind their back (root may, as it
  // may write the file itself); the answer is the system's own reason.
  if (access(real.c_str(), F_OK) == 0 && access(real.c_str(), W_OK) != 0) {
    why = "cannot write '" + path + "': " + std::strerror(errno) + "; the file keeps what it held";
    return false;
  }
  TempBeside temp(real);
  if (!temp.Ok()) {
    why = temp.Error();
    return false;
  }
  errno = 0;
  const bool saved = cls->Save(temp.Path().c_str()) != 0;
  // The system's reason when the class's Save failed on one; a file that reads back short
  // when Save claimed success was most likely cut by a full disk.
  const std::string reason = !saved && errno != 0 ? std::strerror(errno) : "";
  if (!saved || !SavedFileIsComplete(cls, temp.Path())) {
    why = "cannot write '" + path + "': " +
          (!reason.empty() ? reason : "the class could not save every parameter there (is the disk full?)") +
          "; the file keeps what it held";
    return false;
  }
  if (guard && !guard(real, why)) return false;
  return temp.Commit(why);
}

// The names sort by time, a second's later copies (_001 on) after its first, so the
// largest is the copy just made.
std::string NewestBackupOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  const std::string folder = FolderOf(file);
  const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  static const std::regex kStamp("\\.\\d{4}y\\d\\dm\\d\\dd_\\d\\d_\\d\\d_\\d\\d(_\\d{3})?");
  std::string newest;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > base.size() && name.compare(0, base.size(), base) == 0 &&
        std::regex_match(name.substr(base.size()), kStamp) && name > newest)
      newest = name;
  }
  return slash == std::string::npos || newest.empty() ? newest : file.substr(0, slash + 1) + newest;
}

}  // namespace trailview
