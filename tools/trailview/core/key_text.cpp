// key_text.cpp - replacing one key of a key text.
#include "key_text.h"

#include <vector>

namespace trailview {

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Only a is folded, and only A to Z, so b must already be in lower case.
bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

bool IsKeyTextParam(std::string_view name) {
  return SameFolded(name, "color_over_life") || SameFolded(name, "size_over_life");
}

bool ReplaceKey(std::string_view text, int key, std::string_view value, std::string& out, std::string& why) {
  value = TrimBlanks(value);
  // A comma inside the value would split it into two keys and shift the numbers of those after it.
  if (value.empty() || value.find(',') != std::string_view::npos) {
    why = "a key is 'VALUE' or 'TIME VALUE'";
    return false;
  }
  std::vector<std::string_view> keys;
  // Blank text has no keys at all, whereas an empty piece between two commas counts as one.
  if (!TrimBlanks(text).empty()) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = text.find(',', start);
      keys.push_back(TrimBlanks(text.substr(start, comma == std::string_view::npos ? comma : comma - start)));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  if (key < 0 || static_cast<std::size_t>(key) >= keys.size()) {
    why = "the text \"" + std::string(text) + "\" has no key " + std::to_string(key) + " (it has " +
          std::to_string(keys.size()) + ", counted from 0)";
    return false;
  }
  std::string replaced(value);
  // A value without a blank inside keeps the old key's time: in "0 10, 1 20", key 1 set to "5"
  // becomes "1 5", giving "0 10, 1 5".
  if (value.find_first_of(" \t") == std::string_view::npos) {
    const std::string_view old = keys[static_cast<std::size_t>(key)];
    replaced = std::string(old.substr(0, old.find_first_of(" \t"))) + " " + replaced;
  }
  // Cleared only after the checks, so a refused call leaves out alone. The keys are views into
  // text, so out must not be the string behind it.
  out.clear();
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k > 0) out += ", ";
    out += k == static_cast<std::size_t>(key) ? std::string_view(replaced) : keys[k];
  }
  return true;
}

}  // namespace trailview
