// presets.cpp - listing the examples folder and describing each example.
#include "presets.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "core/param_save.h"

namespace trailview::studio {

namespace {

constexpr const char* kSuffix = ".trail";
constexpr std::size_t kMaxName = 64, kMaxAbout = 240;

// Explicit ASCII ranges keep the answer independent of the locale. With '.' and '/' refused, "a.b"
// fails and no accepted name can step out of the folder.
bool PlainName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxName && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// The first comment that is not the autosave header: "// Fire: the flipbook ..." gives "Fire: the flipbook ...".
std::string AboutOf(const std::string& path) {
  std::string text, why;
  // An unreadable file only loses its description; FindPresets still lists it.
  if (!ReadParamFile(path, text, why)) return "";
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.starts_with("//") || line.starts_with("// ***")) continue;
    // For a bare "//" nothing is found, npos erases the whole line, and the search goes on to the
    // next one.
    line.erase(0, line.find_first_not_of("/ \t"));
    if (line.empty()) continue;
    return line.substr(0, kMaxAbout);
  }
  return "";
}

}  // namespace

std::string DefaultExamplesDir() {
  char exe[PATH_MAX];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  std::string dir(exe, static_cast<std::size_t>(n));
  // Cuts the program's own name: "/opt/t/bin/trailview" becomes "/opt/t/bin", and the "/../" below
  // climbs to "/opt/t".
  dir.erase(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
  return dir + "/../" STUDIO_EXAMPLES_DIR;
}

std::vector<Preset> FindPresets(const std::string& dir) {
  std::vector<Preset> out;
  DIR* folder = dir.empty() ? nullptr : opendir(dir.c_str());
  if (folder == nullptr) return out;
  while (dirent* entry = readdir(folder)) {
    const std::string file = entry->d_name;
    // The suffix has 6 characters, so a file named just ".trail" is skipped, while "fire.trail"
    // (10) leaves the 4 of "fire".
    if (file.size() <= std::char_traits<char>::length(kSuffix) || !file.ends_with(kSuffix)) continue;
    const std::string name = file.substr(0, file.size() - std::char_traits<char>::length(kSuffix));
    const std::string path = dir + "/" + file;
    struct stat st;
    // A link or anything but a plain file is no example of ours.
    if (!PlainName(name) || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back({name, path, ""});
    // The cap counts accepted files in readdir's order, before the sort; break rather than return,
    // so the folder is still closed.
    if (out.size() == kMaxPresets) break;
  }
  closedir(folder);
  std::sort(out.begin(), out.end(), [](const Preset& a, const Preset& b) { return a.name < b.name; });
  for (Preset& p : out) p.about = AboutOf(p.path);
  return out;
}

// The result points into the caller's vector, so it holds only while that vector lives unchanged.
const Preset* FindPreset(const std::vector<Preset>& presets, const std::string& name) {
  for (const Preset& p : presets)
    if (p.name == name) return &p;
  return nullptr;
}

}  // namespace trailview::studio
