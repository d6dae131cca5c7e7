// param_layout.cpp - the old file's lines, with the class's new values in its value lines.
#include "param_layout.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "core/paramfile.h"

namespace trailview {

namespace {

struct Line {
  std::string_view text;    // without its line break
  std::string_view ending;  // "\n", "\r\n", "\r" or nothing (the last line)
};

// A line ends at LF, CR LF or a lone CR, as the reader splits them.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.push_back({text.substr(pos), {}});
      break;
    }
    const std::size_t breakLength = text.substr(end, 2) == "\r\n" ? 2 : 1;
    lines.push_back({text.substr(pos, end - pos), text.substr(end, breakLength)});
    pos = end + breakLength;
  }
  return lines;
}

std::string Folded(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "name = value" as the reader takes it; false for anything else.
bool ValueLine(std::string_view line, ParamAssignment& out) {
  std::string ignored;
  return !line.empty() && line.substr(0, 2) != "//" && ParseAssignment(line, out, ignored);
}

// "//name = value" written straight after the slashes, as the class comments a value out.
bool CommentedValueLine(std::string_view line, ParamAssignment& out) {
  std::string ignored;
  return line.size() > 2 && line.substr(0, 2) == "//" && IsNameStart(line[2]) &&
         ParseAssignment(line.substr(2), out, ignored);
}

bool IsNumber(const std::string& word, double& value) {
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return end != word.c_str() && *end == '\0';
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Two texts of one value: the same words, or the same numbers however written.
bool SameValue(std::string_view a, std::string_view b) {
  const std::vector<std::string> x = Words(a), y = Words(b);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    double u = 0, v = 0;
    if (x[i] != y[i] && !(IsNumber(x[i], u) && IsNumber(y[i], v) && u == v)) return false;
  }
  return true;
}

// What a text sets: the module and each name's last value, names folded.
bool ValuesOf(std::string_view text, std::map<std::string, std::string>& values) {
  ParamText parsed;
  ParseError error;
  if (!ParseParamText(text, parsed, error)) return false;
  values.clear();
  values["module"] = parsed.module;
  for (const ParamAssignment& a : parsed.params) values[Folded(a.name)] = a.value;
  return true;
}

bool SameValues(std::string_view a, std::string_view b) {
  std::map<std::string, std::string> x, y;
  if (!ValuesOf(a, x) || !ValuesOf(b, y) || x.size() != y.size()) return false;
  for (const auto& [name, value] : x) {
    const auto other = y.find(name);
    if (other == y.end() || !SameValue(value, other->second)) return false;
  }
  return true;
}

// The class's line for each name it wrote (the module line among them), in its order.
struct SavedLines {
  std::map<std::string, std::string_view> line;
  std::map<std::string, std::string> value;  // empty for a commented-out value
  std::vector<std::string> order;
};

SavedLines LinesOf(std::string_view saved) {
  SavedLines out;
  for (const Line& l : SplitLines(saved)) {
    const std::string_view text = Trim(l.text);
    ParamAssignment a;
    const bool commented = CommentedValueLine(text, a);
    if (!commented && !ValueLine(text, a)) continue;
    const std::string name = Folded(a.name);
    if (out.line.count(name) == 0) out.order.push_back(name);
    out.line[name] = l.text;
    out.value[name] = commented ? std::string() : a.value;
  }
  return out;
}

}  // namespace

std::string KeepFileLayout(std::string_view old, std::string_view saved) {
  if (old.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::string(saved);  // nothing to keep
  std::string out;
  if (old.substr(0, 3) == "\xEF\xBB\xBF") {  // a byte-order mark some editors add stays first
    out = old.substr(0, 3);
    old.remove_prefix(3);
  }
  const std::vector<Line> lines = SplitLines(old);
  const SavedLines fresh = LinesOf(saved);

  std::map<std::string, bool> hasValueLine;
  for (const Line& l : lines)
    if (ParamAssignment a; ValueLine(Trim(l.text), a)) hasValueLine[Folded(a.name)] = true;

  std::map<std::string, bool> placed;
  std::string_view ending;
  for (const Line& l : lines) {
    if (ending.empty()) ending = l.ending;
    const std::string_view text = Trim(l.text);
    ParamAssignment a;
    std::string_view put = l.text;
    if (ValueLine(text, a)) {
      const std::string name = Folded(a.name);
      const auto line = fresh.line.find(name);
      if (line != fresh.line.end()) {
        placed[name] = true;
        const bool commentedNow = fresh.value.at(name).empty() && line->second.substr(0, 2) == "//";
        if (commentedNow || !SameValue(a.value, fresh.value.at(name))) put = line->second;
      }
    } else if (CommentedValueLine(text, a)) {
      const std::string name = Folded(a.name);
      const auto line = fresh.line.find(name);
      if (line != fresh.line.end() && !hasValueLine[name] && !placed[name]) {
        placed[name] = true;
        put = line->second;
      }
    }
    out.append(put);
    out.append(l.ending);
  }
  std::string tail;
  for (const std::string& name : fresh.order)
    if (!placed[name]) tail.append(ending.empty() ? "\n" : ending).append(fresh.line.at(name));
  if (!tail.empty()) {
    // The old text's last line had no break of its own: the new lines start on lines of theirs.
    if (!lines.empty() && lines.back().ending.empty()) {
      out.append(tail);
    } else if (lines.empty()) {
      out.append(tail.substr(ending.empty() ? 1 : ending.size()));
    } else {
      out.append(tail.substr(ending.size())).append(ending);
    }
  }
  return SameValues(out, saved) ? out : std::string(saved);
}

}  // namespace trailview
