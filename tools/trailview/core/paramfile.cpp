// paramfile.cpp - the parameter file's lines and the strict value readers.
#include "paramfile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace trailview {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool EqualsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
}

// Quotes a piece of user text for a message, cut so one bad line cannot flood the terminal.
std::string Quoted(std::string_view text) {
  std::string out = "'";
  std::size_t n = 0;
  for (char c : text) {
    if (++n > 40) {
      out += "...";
      break;
    }
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "'";
}

bool CheckName(std::string_view name, std::string& why) {
  if (name.empty()) {
    why = "missing parameter name before '='";
    return false;
  }
  if (name.size() > kMaxTextLength) {
    why = "parameter name longer than 63 characters";
    return false;
  }
  for (char c : name) {
    if (!IsNameChar(c)) {
      why = "bad parameter name " + Quoted(name);
      return false;
    }
  }
  return true;
}

// Splits the text at blanks into at most limit + 1 words (one more reveals a surplus).
std::vector<std::string_view> Words(std::string_view text, std::size_t limit) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size() && words.size() <= limit) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace

std::string_view Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

bool ParseAssignment(std::string_view text, ParamAssignment& out, std::string& why) {
  std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    why = "expected 'name = value', got " + Quoted(Trim(text));
    return false;
  }
  std::string_view name = Trim(text.substr(0, eq));
  if (!CheckName(name, why)) return false;
  out.name.assign(name);
  out.value.assign(Trim(text.substr(eq + 1)));
  return true;
}

bool ParseParamText(std::string_view text, ParamText& out, ParseError& error) {
  out = ParamText{};
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark some editors add
  // UTF-16 (and UTF-32, which starts as UTF-16 little-endian does) puts a NUL in every
  // ASCII character: named by its byte-order mark rather than by the first NUL.
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
    error = {1, std::string("the file is UTF-16 (it starts with the byte-order mark ") +
                    (text[0] == '\xFF' ? "FF FE" : "FE FF") + "): save it as UTF-8 or ASCII"};
    return false;
  }
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    // A line ends at LF, CR LF or a lone CR (old Mac files), so no ending hides a line.
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    ++lineNo;
    pos = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    if (line.empty() || line.substr(0, 2) == "//") continue;
    if (line.find('\0') != std::string_view::npos) {
      error = {lineNo, "NUL byte in the line"};
      return false;
    }
    ParamAssignment assignment;
    std::string why;
    if (!ParseAssignment(line, assignment, why)) {
      error = {lineNo, why};
      return false;
    }
    assignment.line = lineNo;
    if (EqualsFolded(assignment.name, "module")) {
      if (assignment.value.size() > kMaxTextLength) {
        error = {lineNo, "module text longer than 63 characters"};
        return false;
      }
      out.module = assignment.value;
      out.moduleLine = lineNo;
      continue;
    }
    out.params.push_back(std::move(assignment));
  }
  return true;
}

bool ParseInt(std::string_view text, int32_t& out, std::string& why) {
  std::string s(Trim(text));
  if (s.empty()) {
    why = "expected an integer, got nothing";
    return false;
  }
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (end == s.c_str() || IsBlank(s[0])) {
    why = "expected an integer, got " + Quoted(s);
    return false;
  }
  if (*end != '\0') {
    why = "trailing text after the integer in " + Quoted(s);
    return false;
  }
  if (errno == ERANGE || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    why = "integer out of range (-2147483648 to 2147483647): " + Quoted(s);
    return false;
  }
  out = static_cast<int32_t>(v);
  return true;
}

namespace {

// The Windows C runtime (msvcrt) writes an infinity as 1.#INF, a NaN as 1.#QNAN, 1.#SNAN
// or 1.#IND, signed and fitted to the precision ("-1.#INF0" for %.5f; %.2f rounds them
// to such as "1.#J"): a file the module saved on Windows holds these. strtof would
// read 1 and stop at the '#', and no number is written so, so any text starting
// "1.#" after a sign is one of them, refused as what it is.
bool IsWindowsNonFinite(const std::string& text) {
  const std::size_t at = text[0] == '-' || text[0] == '+' ? 1 : 0;
  return text.compare(at, 3, "1.#") == 0;
}

}  // namespace

bool ParseFloat(std::string_view text, float& out, std::string& why) {
  std::string s(Trim(text));
  if (s.empty()) {
    why = "expected a number, got nothing";
    return false;
  }
  if (IsWindowsNonFinite(s)) {
    why = "not a finite number: " + Quoted(s) + " (the Windows C runtime's spelling)";
    return false;
  }
  errno = 0;
  char* end = nullptr;
  float v = std::strtof(s.c_str(), &end);
  if (end == s.c_str()) {
    why = "expected a number, got " + Quoted(s);
    return false;
  }
  if (*end != '\0') {
    why = "trailing text after the number in " + Quoted(s);
    return false;
  }
  if (std::isnan(v) || (std::isinf(v) && errno != ERANGE)) {
    why = "not a finite number: " + Quoted(s);
    return false;
  }
  // ERANGE also flags numbers too small for a normal float; those are kept as strtof rounds them.
  if (std::isinf(v)) {
    why = "number out of range for a float: " + Quoted(s);
    return false;
  }
  out = v;
  return true;
}

bool ParseColor(std::string_view text, uint32_t& out, std::string& why) {
  std::vector<std::string_view> words = Words(text, 4);
  if (words.size() != 4) {
    why = "a colour is four numbers a r g b from 0 to 255, got " + std::to_string(words.size() > 4 ? 5 : words.size()) +
          (words.size() > 4 ? " or more" : "") + " in " + Quoted(Trim(text));
    return false;
  }
  uint32_t colour = 0;
  for (std::string_view w : words) {
    int32_t v = 0;
    if (!ParseInt(w, v, why) || v < 0 || v > 255) {
      why = "a colour is four numbers a r g b from 0 to 255, got " + Quoted(w) + " in " + Quoted(Trim(text));
      return false;
    }
    colour = (colour << 8) | static_cast<uint32_t>(v);
  }
  out = colour;
  return true;
}

bool ParseString(std::string_view text, std::string& out, std::string& why) {
  std::string_view s = Trim(text);
  if (s.size() > kMaxTextLength) {
    why = "text longer than 63 characters: " + Quoted(s);
    return false;
  }
  if (s.find('\0') != std::string_view::npos) {
    why = "NUL byte in the text";
    return false;
  }
  out.assign(s);
  return true;
}

namespace {

// count words of text, each read by parseOne; noun names them in the refusal.
template <typename T>
bool ParseList(std::string_view text, int count, T* out, const char* noun,
               bool (*parseOne)(std::string_view, T&, std::string&), std::string& why) {
  std::vector<std::string_view> words = Words(text, static_cast<std::size_t>(count));
  if (words.size() != static_cast<std::size_t>(count)) {
    why = "expected " + std::to_string(count) + " " + noun + ", got " + Quoted(Trim(text));
    return false;
  }
  for (int i = 0; i < count; ++i)
    if (!parseOne(words[static_cast<std::size_t>(i)], out[i], why)) return false;
  return true;
}

}  // namespace

bool ParseFloatList(std::string_view text, int count, float* out, std::string& why) {
  return ParseList(text, count, out, "numbers", ParseFloat, why);
}

bool ParseIntList(std::string_view text, int count, int32_t* out, std::string& why) {
  return ParseList(text, count, out, "integers", ParseInt, why);
}

}  // namespace trailview
