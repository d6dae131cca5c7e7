// fuzz_save_round_trip.cpp - any value an engine can write through a parameter's data
// pointer, saved by the class's own Save and read back by trailview's reader.
//
// The input gives the module text and every parameter of a trail class its bytes: a
// text of up to 63 arbitrary bytes for the shader (line breaks and all), any 32 bits
// for the others. The class saves to a real file. The file must have exactly the
// header, the module line and one line per parameter, each as Save promises: "name =
// value", or "//name = " and the text up to its first line break for a text that is
// empty or holds one; nothing a value holds may start a line. The reader must take
// the whole file back, module and values, and a second class given what it read must
// save the same lines again, but for what the file cannot carry: blanks at either end
// of a text, which the reader trims, and a float that is not finite, which the reader
// refuses (and only such a float).
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/apply.h"
#include "flySpriteTrail.h"
#include "fuzz_support.h"
#include "kelHelpers.h"
#include "core/paramfile.h"

namespace {

// One scratch folder for the whole run, removed when the process ends normally; in
// memory (/dev/shm) where there is such a folder, since a disk's file system spends
// more on each new file than the rest of the input costs.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ignored;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ignored) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kel_fuzz_save_XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    folder_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string File() const { return folder_ + "/params.trail"; }

 private:
  std::string folder_;
};

// Up to 63 bytes of the input as a text; a NUL ends it, as it ends the buffer's text.
std::string TakeText(fuzz::Bytes& bytes) {
  std::string text;
  const int length = bytes.Byte() % KEL_NAME_SIZE;
  for (int i = 0; i < length; ++i) text += static_cast<char>(bytes.Byte());
  return text.substr(0, text.find('\0'));
}

std::string_view UpToBreak(std::string_view text) { return text.substr(0, text.find_first_of("\r\n")); }

bool HoldsBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string Trimmed(std::string_view text) { return std::string(trailview::Trim(text)); }

// The value text Save writes for a parameter, as the parameter itself gives it.
std::string ValueText(const kelParam* param) {
  char text[KEL_PATH_SIZE] = "";
  param->GetValueText(text);
  return text;
}

// The line Save must write for a parameter whose value text is text.
std::string ExpectedLine(const kelParam* param, const std::string& text) {
  if (text.empty() || HoldsBreak(text)) return "//" + std::string(param->name) + " = " + std::string(UpToBreak(text));
  return std::string(param->name) + " = " + text;
}

bool NonFiniteFloat(const kelParam* param) {
  float value;
  std::memcpy(&value, param->data, sizeof value);
  return param->type == PT_FLOAT && !std::isfinite(value);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line, '\n');) lines.push_back(line);
  return lines;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

kelSTrailClass* NewClass(const std::string& module) {
  kelSTrailClass* trailClass = static_cast<kelSTrailClass*>(CreateObjClass());
  FUZZ_CHECK(trailClass != nullptr);
  trailClass->Setup("Fuzz", "", module.c_str(), nullptr);
  trailClass->Create();
  return trailClass;
}

// The exact lines of a saved file: the header, the module line, one line per parameter.
void CheckLines(const kelSTrailClass& trailClass, const std::string& saved) {
  FUZZ_CHECK(saved.find('\r') == std::string::npos);  // text mode writes LF alone here
  const std::vector<std::string> lines = Lines(saved);
  FUZZ_CHECK(lines.size() == static_cast<std::size_t>(trailClass.numParams) + 2);
  FUZZ_CHECK(lines[0] == "// *** Module autosave ***");
  FUZZ_CHECK(lines[1] == "module = " + std::string(UpToBreak(trailClass.module)));
  for (int32_t i = 0; i < trailClass.numParams; ++i) {
    const kelParam* const param = trailClass.params[i];
    const std::string& line = lines[static_cast<std::size_t>(i) + 2];
    if (line != ExpectedLine(param, ValueText(param))) {
      std::fprintf(stderr, "line %d: '%s', expected '%s'\n", i + 3, line.c_str(),
                   ExpectedLine(param, ValueText(param)).c_str());
      FUZZ_CHECK(false);
    }
  }
}

// What the reader takes back: the module and, in order, each value Save wrote on a
// line of its own.
void CheckReadBack(const kelSTrailClass& trailClass, const trailview::ParamText& file) {
  FUZZ_CHECK(file.module == Trimmed(UpToBreak(trailClass.module)));
  std::size_t next = 0;
  for (int32_t i = 0; i < trailClass.numParams; ++i) {
    const kelParam* const param = trailClass.params[i];
    const std::string text = ValueText(param);
    if (text.empty() || HoldsBreak(text)) continue;
    FUZZ_CHECK(next < file.params.size());
    FUZZ_CHECK(file.params[next].name == param->name);
    FUZZ_CHECK(file.params[next].value == Trimmed(text));
    ++next;
  }
  FUZZ_CHECK(next == file.params.size());
}

// A second class given what was read saves the same values again.
void CheckSavesTheSameAgain(kelSTrailClass& first, const trailview::ParamText& file) {
  kelSTrailClass* second = NewClass(file.module);
  for (const trailview::ParamAssignment& assignment : file.params) {
    std::string why;
    const bool applied = trailview::ApplyParam(second, assignment.name, assignment.value, why);
    if (applied == NonFiniteFloat(first.GetParam(assignment.name.c_str()))) {
      std::fprintf(stderr, "%s = '%s': %s\n", assignment.name.c_str(), assignment.value.c_str(),
                   applied ? "a value that is not finite read back" : why.c_str());
      FUZZ_CHECK(false);
    }
  }
  FUZZ_CHECK(second->numParams == first.numParams);
  for (int32_t i = 0; i < first.numParams; ++i) {
    const kelParam* const before = first.params[i];
    const kelParam* const after = second->params[i];
    FUZZ_CHECK(std::strcmp(before->name, after->name) == 0);
    if (NonFiniteFloat(before)) continue;
    const std::string text = ValueText(before);
    // A text that did not reach the file leaves the second class at its default.
    if (before->type == PT_STRING && (text.empty() || HoldsBreak(text))) continue;
    const std::string expected = before->type == PT_STRING ? Trimmed(text) : text;
    if (ValueText(after) != expected) {
      std::fprintf(stderr, "%s: saved '%s', read back '%s'\n", before->name, text.c_str(), ValueText(after).c_str());
      FUZZ_CHECK(false);
    }
  }
  delete second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const ScratchFolder scratch;
  fuzz::Bytes bytes(data, size);
  fuzz::FreshEngine();
  kelSTrailClass* trailClass = NewClass(TakeText(bytes));
  // The engine writes through the data pointer; nothing needs announcing for a save.
  for (int32_t i = 0; i < trailClass->numParams; ++i) {
    kelParam* const param = trailClass->params[i];
    if (param->type == PT_STRING) {
      kelCopyText(static_cast<char*>(param->data), KEL_NAME_SIZE, TakeText(bytes).c_str());
    } else {
      const uint32_t raw = bytes.Word();  // int, float or colour: any 32 bits
      std::memcpy(param->data, &raw, sizeof raw);
    }
  }

  const std::string path = scratch.File();
  FUZZ_CHECK(trailClass->Save(path.c_str()) == 1);
  const std::string saved = ReadWhole(path);
  CheckLines(*trailClass, saved);
  trailview::ParamText file;
  trailview::ParseError error;
  if (!trailview::ParseParamText(saved, file, error)) {
    std::fprintf(stderr, "saved file refused at line %d: %s\n%s\n", error.line, error.message.c_str(), saved.c_str());
    FUZZ_CHECK(false);
  }
  CheckReadBack(*trailClass, file);
  CheckSavesTheSameAgain(*trailClass, file);
  delete trailClass;
  fuzz::ExpectNothingLeft();
  return 0;
}
