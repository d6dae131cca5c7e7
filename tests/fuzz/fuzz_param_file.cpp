// fuzz_param_file.cpp - trailview's reader of parameter files, and what it lets in.
//
// The input is a parameter file. The reader must answer either the text's module and
// assignments or one error with a line inside the text. Every value it reads back
// must read the same when written again in the form the module writes it (integers,
// colours) and be what the reader promises (finite floats, texts of 63 characters at
// most). Then every assignment is applied to a real trail class the way the engine
// does; the class's own file, saved, must read back into a class that saves the same
// file again; and a trail runs and draws with whatever got in: nothing the reader accepts
// may crash the module or leave a block behind.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "apply.h"
#include "flySpriteTrail.h"
#include "fuzz_support.h"
#include "paramfile.h"

namespace {

int LineCount(std::string_view text) {
  int lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

// Each value read once more through every reader, with the round trips that must hold.
void ReadEveryWay(const std::string& value) {
  std::string why;
  int32_t i = 0;
  if (trailview::ParseInt(value, i, why)) {
    int32_t again = 0;
    FUZZ_CHECK(trailview::ParseInt(std::to_string(i), again, why) && again == i);
  }
  float f = 0.0f;
  if (trailview::ParseFloat(value, f, why)) FUZZ_CHECK(std::isfinite(f));
  uint32_t c = 0;
  if (trailview::ParseColor(value, c, why)) {
    char text[64];
    std::snprintf(text, sizeof text, "%u %u %u %u", c >> 24, (c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu);
    uint32_t again = 0;
    FUZZ_CHECK(trailview::ParseColor(text, again, why) && again == c);
  }
  std::string s;
  if (trailview::ParseString(value, s, why)) FUZZ_CHECK(s.size() <= trailview::kMaxTextLength);
  float floats[5];
  int32_t ints[5];
  for (int count = 2; count <= 5; ++count) {
    if (trailview::ParseFloatList(value, count, floats, why)) {
      for (int k = 0; k < count; ++k) FUZZ_CHECK(std::isfinite(floats[k]));
    }
    trailview::ParseIntList(value, count, ints, why);
  }
}

void RunATrail(kelSTrailClass* trailClass) {
  kelVEntityRef* owner = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
  const int attached = trailClass->CreateFlyEffect(owner);
  FUZZ_CHECK(attached == 0 || attached == 1);
  for (int frame = 1; frame <= 40; ++frame) {
    kelHost_MoveFlyer(owner, 7.0f * static_cast<float>(frame), 0.0f, 3.0f * static_cast<float>(frame));
    kelHost_StepFrame(frame % 2 ? 33u : 16u);
    kelHost_WorldUpdate();
    kelHost_WorldRender();
    kelHost_DrawListClear();
  }
  kelHost_SetFlyerStatus(owner, ENTITY_STATUS_REMOVED);
  // Sprites may have been given any life the reader accepts: big steps run them out.
  for (int frame = 0; frame < 8 && kelHost_EntityCount() > 0; ++frame) {
    kelHost_StepFrame(1u << 29);
    kelHost_WorldUpdate();
  }
  FUZZ_CHECK(kelHost_EntityCount() == 0);
}

// One scratch file for the whole run, removed when the run ends.
struct ScratchFile {
  ScratchFile() : path((std::filesystem::temp_directory_path() / "fuzz_param_file_XXXXXX").string()) {
    const int fd = mkstemp(path.data());
    FUZZ_CHECK(fd >= 0);
    close(fd);
  }
  ~ScratchFile() { unlink(path.c_str()); }
  std::string path;
};

// The class's own parameter file, as Save writes it.
std::string SavedText(kelSTrailClass* trailClass) {
  static const ScratchFile scratch;
  const std::string& path = scratch.path;
  FUZZ_CHECK(trailClass->Save(path.c_str()) == 1);
  std::string text;
  if (FILE* stream = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) text.append(buffer, got);
    std::fclose(stream);
  }
  return text;
}

// What the module saves, the reader reads back whole, and a class given it saves the
// same file again.
void CheckSaveReadsBack(kelSTrailClass* trailClass) {
  const std::string saved = SavedText(trailClass);
  trailview::ParamText file;
  trailview::ParseError error;
  if (!trailview::ParseParamText(saved, file, error)) {
    std::fprintf(stderr, "saved file refused at line %d: %s\n%s\n", error.line, error.message.c_str(), saved.c_str());
    FUZZ_CHECK(false);
  }
  kelSTrailClass* copy = static_cast<kelSTrailClass*>(CreateObjClass());
  FUZZ_CHECK(copy != nullptr);
  copy->Setup("Fuzz", "", file.module.c_str(), nullptr);
  copy->Create();
  for (const trailview::ParamAssignment& assignment : file.params) {
    std::string why;
    if (!trailview::ApplyParam(copy, assignment.name, assignment.value, why)) {
      std::fprintf(stderr, "saved value refused: %s = %s: %s\n", assignment.name.c_str(), assignment.value.c_str(),
                   why.c_str());
      FUZZ_CHECK(false);
    }
  }
  const std::string again = SavedText(copy);
  delete copy;
  if (again != saved) std::fprintf(stderr, "saved:\n%s\nsaved again:\n%s\n", saved.c_str(), again.c_str());
  FUZZ_CHECK(again == saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  trailview::ParamText file;
  trailview::ParseError error;
  if (!trailview::ParseParamText(text, file, error)) {
    FUZZ_CHECK(error.line >= 1 && error.line <= LineCount(text));
    FUZZ_CHECK(!error.message.empty());
    return 0;
  }
  FUZZ_CHECK(file.module.size() <= trailview::kMaxTextLength);
  for (const trailview::ParamAssignment& assignment : file.params) {
    FUZZ_CHECK(!assignment.name.empty() && assignment.name.size() <= trailview::kMaxTextLength);
    FUZZ_CHECK(assignment.line >= 1 && assignment.line <= LineCount(text));
    ReadEveryWay(assignment.value);
  }

  fuzz::FreshEngine();
  kelSTrailClass* trailClass = static_cast<kelSTrailClass*>(CreateObjClass());
  FUZZ_CHECK(trailClass != nullptr);
  trailClass->Setup("Fuzz", "", file.module.c_str(), nullptr);
  trailClass->Create();
  for (const trailview::ParamAssignment& assignment : file.params) {
    std::string why;
    if (!trailview::ApplyParam(trailClass, assignment.name, assignment.value, why)) FUZZ_CHECK(!why.empty());
  }
  CheckSaveReadsBack(trailClass);
  RunATrail(trailClass);
  delete trailClass;
  fuzz::ExpectNothingLeft();
  return 0;
}
