// fuzz_param_file.cpp - trailview's reader of parameter files, and what it lets in.
//
// The input is a parameter file. The reader must answer either the text's module and
// assignments or one error with a line inside the text. Every value it reads back
// must read the same when written again in the form the module writes it (integers,
// colours) and be what the reader promises (finite floats, texts of 63 characters at
// most). Then every assignment is applied to a real trail class the way the engine
// does; the class's own file text (what Save writes, here written to memory) must read
// back into a class that writes the same text again; and a trail runs and draws with
// whatever got in: nothing the reader accepts may crash the module or leave a block
// behind.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/apply.h"
#include "core/paramfile.h"
#include "flySpriteTrail.h"
#include "fuzz_support.h"
#include "kelHelpers.h"

namespace {

// Lines end at LF, CR LF or a lone CR, as the reader reads them.
int LineCount(std::string_view text) {
  int lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
  }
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
  for (int frame = 1; frame <= 16; ++frame) {
    kelHost_MoveFlyer(owner, 7.0f * static_cast<float>(frame), 0.0f, 3.0f * static_cast<float>(frame));
    kelHost_StepFrame(frame % 2 ? 66u : 33u);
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

// The class's own parameter file, as Save writes it, written to memory.
std::string SavedText(const kelSTrailClass* trailClass) {
  char* buffer = nullptr;
  std::size_t size = 0;
  FILE* stream = open_memstream(&buffer, &size);
  FUZZ_CHECK(stream != nullptr);
  FUZZ_CHECK(kelWriteParamText(stream, *trailClass));
  FUZZ_CHECK(std::fclose(stream) == 0);
  std::string text(buffer, size);
  std::free(buffer);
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
  const int lines = LineCount(text);
  for (const trailview::ParamAssignment& assignment : file.params) {
    FUZZ_CHECK(!assignment.name.empty() && assignment.name.size() <= trailview::kMaxTextLength);
    FUZZ_CHECK(assignment.line >= 1 && assignment.line <= lines);
    ReadEveryWay(assignment.value);
  }

  fuzz::FreshEngine();
  kelSTrailClass* trailClass = static_cast<kelSTrailClass*>(CreateObjClass());
  FUZZ_CHECK(trailClass != nullptr);
  trailClass->Setup("Fuzz", "", file.module.c_str(), nullptr);
  trailClass->Create();
  // Each "shader" change loads up to 1024 shaders and the shader_text target tries
  // those texts: only the first and the last are applied here (each is still read
  // every way above), so a file of many pays for two.
  std::size_t firstShader = file.params.size(), lastShader = file.params.size();
  for (std::size_t i = 0; i < file.params.size(); ++i) {
    if (kelNameCompare(file.params[i].name.c_str(), "shader") != 0) continue;
    if (firstShader == file.params.size()) firstShader = i;
    lastShader = i;
  }
  for (std::size_t i = 0; i < file.params.size(); ++i) {
    const trailview::ParamAssignment& assignment = file.params[i];
    if (kelNameCompare(assignment.name.c_str(), "shader") == 0 && i != firstShader && i != lastShader) continue;
    std::string why;
    if (!trailview::ApplyParam(trailClass, assignment.name, assignment.value, why)) FUZZ_CHECK(!why.empty());
  }
  CheckSaveReadsBack(trailClass);
  RunATrail(trailClass);
  delete trailClass;
  fuzz::ExpectNothingLeft();
  return 0;
}
