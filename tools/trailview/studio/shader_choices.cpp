// shader_choices.cpp - the picker's list, the folder's flipbooks found by their numbers.
#include "shader_choices.h"

#include <algorithm>
#include <map>

#include "core/paramfile.h"

namespace trailview::studio {

namespace {

struct Flipbook {
  int first, last;
  const char* stem;
};

constexpr const char* kBuiltins[] = {"disc", "ring", "spark", "smoke", "fire"};
// The flipbooks the examples play: the fire's sixteen frames, the spark's eight turns.
constexpr Flipbook kExampleFlipbooks[] = {{0, 15, "fire"}, {1, 8, "spark"}};

std::string FrameName(const std::string& stem, int number, int width) {
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return stem + digits;
}

// 'FIRST'LAST'STEM%d, or %0Nd for numbers written N digits wide.
ShaderChoice FlipbookChoice(const std::string& stem, int first, int last, int width) {
  ShaderChoice c;
  // Appended piece by piece: GCC 12's optimised build flags the "literal" + string form
  // with a false -Wrestrict.
  c.text.append("'").append(std::to_string(first)).append("'").append(std::to_string(last)).append("'");
  c.text.append(stem);
  if (width > 1)
    c.text.append("%0").append(std::to_string(width)).append("d");
  else
    c.text.append("%d");
  for (int n = first; n <= last; ++n) c.frames.push_back(FrameName(stem, n, width));
  return c;
}

// The folder's names that end in a number, by stem and by how the number is written:
// "flame3" (any width, no leading zero) and "flame03" (two digits) make different books.
// Each book runs from its lowest number for as long as the numbers follow on; a single
// picture makes none.
std::vector<ShaderChoice> FolderFlipbooks(const std::vector<std::string>& names) {
  constexpr std::size_t kMaxDigits = 6;
  std::map<std::pair<std::string, int>, std::vector<int>> books;  // (stem, width or 0) -> numbers
  for (const std::string& name : names) {
    const std::size_t end = name.find_last_not_of("0123456789");
    const std::size_t start = end == std::string::npos ? 0 : end + 1;
    const std::size_t digits = name.size() - start;
    if (start == 0 || digits == 0 || digits > kMaxDigits) continue;
    const bool padded = digits > 1 && name[start] == '0';
    books[{name.substr(0, start), padded ? static_cast<int>(digits) : 0}].push_back(std::stoi(name.substr(start)));
  }
  std::vector<ShaderChoice> out;
  for (auto& [key, numbers] : books) {
    std::sort(numbers.begin(), numbers.end());
    std::size_t run = 1;
    while (run < numbers.size() && numbers[run] == numbers[run - 1] + 1) ++run;
    if (run < 2) continue;
    out.push_back(FlipbookChoice(key.first, numbers[0], numbers[run - 1], key.second));
  }
  return out;
}

}  // namespace

std::vector<ShaderChoice> ShaderChoicesFor(const std::vector<std::string>& folderNames) {
  std::vector<ShaderChoice> out;
  for (const char* name : kBuiltins) out.push_back({name, {name}});
  for (const Flipbook& f : kExampleFlipbooks) out.push_back(FlipbookChoice(f.stem, f.first, f.last, 0));
  for (const std::string& name : folderNames) out.push_back({name, {name}});
  for (ShaderChoice& book : FolderFlipbooks(folderNames)) out.push_back(std::move(book));
  std::erase_if(out, [](const ShaderChoice& c) { return c.text.size() > kMaxTextLength; });
  return out;
}

}  // namespace trailview::studio
