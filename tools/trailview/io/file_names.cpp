// file_names.cpp - UTF-8 names, and the plain names of the studio's own files.
#include "file_names.h"

#include <algorithm>

namespace trailview {

std::size_t Utf8SequenceAt(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  const unsigned char second = byte(at + 1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
      (lead == 0xF4 && second > 0x8F))
    return 0;
  return length;
}

namespace {

// A byte as \xNN.
std::string Hex(unsigned char b) {
  static const char kDigits[] = "0123456789abcdef";
  return std::string("\\x") + kDigits[b >> 4] + kDigits[b & 15];
}

bool IsControl(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // C0 controls and DEL, and the C1 controls U+0080 to U+009F (0xC2 0x80 to 0xC2 0x9F).
  return lead < 0x20 || lead == 0x7f ||
         (lead == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9F);
}

// The name as a message may show it: each byte that is not UTF-8, and each control
// character, as \xNN, so a name can neither spoil the JSON it is answered in nor break
// a line; cut after the longest name taken, so an answer stays short.
std::string Shown(const std::string& name, bool& valid) {
  std::string shown;
  valid = true;
  for (std::size_t at = 0; at < name.size() && shown.size() <= 2 * kMaxPlainNameBytes;) {
    const std::size_t length = Utf8SequenceAt(name, at);
    if (length == 0 || IsControl(name, at)) {
      valid = valid && length != 0;
      for (std::size_t i = 0; i < std::max<std::size_t>(1, length); ++i)
        shown += Hex(static_cast<unsigned char>(name[at + i]));
      at += std::max<std::size_t>(1, length);
    } else {
      shown.append(name, at, length);
      at += length;
    }
  }
  if (shown.size() > 2 * kMaxPlainNameBytes) shown += "...";
  return shown;
}

}  // namespace

// The class takes a file name as bytes (on Linux; the ANSI code page's on Windows)
// while trailview writes the name in its messages and the studio in its JSON as UTF-8
// text: a name that is not UTF-8 cannot be told back as what was saved. Refused with
// the bytes that are not, as \xNN.
bool CheckFileNameText(const std::string& name, const char* what, std::string& why) {
  bool valid = true;
  for (std::size_t at = 0; at < name.size() && valid; at += std::max<std::size_t>(1, Utf8SequenceAt(name, at)))
    valid = Utf8SequenceAt(name, at) != 0;
  if (valid) return true;
  std::string shown;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = Utf8SequenceAt(name, at);
    shown += length == 0 ? Hex(static_cast<unsigned char>(name[at])) : name.substr(at, length);
    at += std::max<std::size_t>(1, length);
  }
  why = std::string(what) + ": the name '" + shown +
        "' is not UTF-8 text; trailview gives the class a file name as its bytes and names it as UTF-8, so it "
        "takes UTF-8 names only";
  return false;
}

bool CheckPlainFileName(const std::string& name, const std::string& ending, std::string& why) {
  bool utf8 = true;
  const std::string shown = Shown(name, utf8);
  const auto refuse = [&](const std::string& what) {
    why = "'" + shown + "': " + what;
    return false;
  };
  if (name.empty()) {
    why = "a file name is needed (such as 'mine" + ending + "')";
    return false;
  }
  if (name.size() > kMaxPlainNameBytes)
    return refuse("at most " + std::to_string(kMaxPlainNameBytes) + " bytes for a file name");
  if (!utf8) return refuse("a file name is UTF-8 text");
  for (std::size_t at = 0; at < name.size(); at += Utf8SequenceAt(name, at))
    if (IsControl(name, at)) return refuse("a file name holds no control characters");
  if (name.find_first_of("/\\") != std::string::npos) return refuse("a plain file name, without a folder (no / or \\)");
  if (name.front() == '.') return refuse("a file name may not start with a dot");
  if (name.find("..") != std::string::npos) return refuse("a file name may not hold '..'");
  if (name.size() <= ending.size() || name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
    return refuse("the name must end in " + ending + ", with something before it");
  return true;
}

}  // namespace trailview
