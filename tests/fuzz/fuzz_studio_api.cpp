// fuzz_studio_api.cpp - the studio's request readers over any bytes: a run, a save and an
// export's view, the merge of the values sent over the opened file's, and the names the
// texture endpoint takes.
//
// The whole input is read as each request's body. Whatever is accepted must hold what
// the server relies on: every value on one line (no CR, LF or NUL), the flight finite
// and within the studio's limits, the viewport within its bounds; whatever is refused
// says why. The values read are then merged over the class's parameter names: the
// result keeps exactly those names, or the first unknown name is given. Up to 63 bytes
// of the input are also asked of a texture bank as a shader name, as GET /api/texture
// does: the bank must answer a whole picture with every channel in 0..1 and keep no
// more than its bounds, however many names it has seen.
#include <cmath>
#include <string>

#include "core/param_info.h"
#include "fuzz_support.h"
#include "render/texture.h"
#include "studio/api.h"

namespace {

using trailview::studio::Failure;
using trailview::studio::ParamValues;

bool OneLine(const std::string& value) { return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

void CheckValues(const ParamValues& values) {
  for (const auto& [name, value] : values) FUZZ_CHECK(OneLine(value));
}

ParamValues ParameterNames() {
  ParamValues base;
  for (const trailview::ParamInfo& info : trailview::AllParamInfo()) base[info.name] = "";
  return base;
}

void CheckMerge(const ParamValues& given) {
  static const ParamValues base = ParameterNames();
  ParamValues out;
  std::string unknown;
  if (trailview::studio::MergeValues(base, given, out, unknown)) {
    FUZZ_CHECK(out.size() == base.size());
    for (const auto& [name, value] : out) FUZZ_CHECK(base.count(name) == 1);
  } else {
    FUZZ_CHECK(given.count(unknown) == 1);
  }
}

void CheckRun(const std::string& body) {
  trailview::studio::RunRequest run;
  Failure bad;
  trailview::Flight defaults;
  if (!trailview::studio::ParseRunRequest(body, defaults, run, bad)) {
    FUZZ_CHECK(!bad.message.empty());
    return;
  }
  CheckValues(run.values);
  const trailview::Flight& f = run.flight;
  for (float v : {f.speed, f.duration, f.stopAt, f.teleportAt, f.removeAt}) FUZZ_CHECK(std::isfinite(v));
  FUZZ_CHECK(f.step >= 1 && f.trails >= 1);
  FUZZ_CHECK(run.width >= trailview::studio::Limits::kMinViewport && run.width <= trailview::studio::Limits::kMaxViewport);
  FUZZ_CHECK(run.height >= trailview::studio::Limits::kMinViewport &&
             run.height <= trailview::studio::Limits::kMaxViewport);
  Failure exportBad;
  if (!trailview::studio::CheckExport(f, run.width, run.height, exportBad)) FUZZ_CHECK(!exportBad.message.empty());
  trailview::studio::FlightJson(f).dump();
  CheckMerge(run.values);
}

void CheckSave(const std::string& body) {
  trailview::studio::SaveRequest save;
  Failure bad;
  if (!trailview::studio::ParseSaveRequest(body, save, bad)) {
    FUZZ_CHECK(!bad.message.empty());
    return;
  }
  CheckValues(save.values);
  CheckMerge(save.values);
}

void CheckTextureName(const std::string& name) {
  static trailview::ShaderBank bank;  // one bank for the whole run, as the studio keeps one
  const trailview::Texture& t = bank.ForName(name);
  FUZZ_CHECK(t.width > 0 && t.height > 0);
  FUZZ_CHECK(t.Channels() == static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 4);
  for (std::size_t i = 0; i < t.Channels(); ++i) FUZZ_CHECK(t.Channel(i) >= 0 && t.Channel(i) <= 1);
  FUZZ_CHECK(bank.KeptTextures() <= trailview::kMaxKeptTextures);
  FUZZ_CHECK(bank.KeptTextureBytes() <= trailview::kMaxKeptTextureBytes);
  FUZZ_CHECK(bank.KeptWarnings() <= trailview::kMaxWarnedNames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  CheckRun(body);
  CheckSave(body);
  trailview::studio::ExportLook look;
  Failure bad;
  if (!trailview::studio::ParseExportLook(body, look, bad))
    FUZZ_CHECK(!bad.message.empty());
  else if (look.hasCamera)
    FUZZ_CHECK(std::isfinite(look.pixelsPerUnit) && look.pixelsPerUnit > 0 && std::isfinite(look.centre.x) &&
               std::isfinite(look.centre.y) && std::isfinite(look.centre.z));
  if (!body.empty() && body.size() <= 63) CheckTextureName(body);
  return 0;
}
