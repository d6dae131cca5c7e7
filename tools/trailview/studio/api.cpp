// api.cpp - reading the page's requests and writing the studio's answers.
#include "api.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <set>
#include <vector>

#include "core/apply.h"
#include "param_notes.h"

namespace trailview::studio {

namespace {

// Checks the page's JSON requests and builds the replies. A Parse function resets its result to
// defaults, then lets small Read helpers overwrite the fields that are present; the first bad
// field fills a Failure and stops the parse, so the result is for use only after true. MergeValues
// and CheckExport apply the rules that need more than the body. In the other direction, the Json
// functions describe the opened file, the limits and a run, and RunBody joins a run's JSON with
// its raw draw records. Nothing is remembered between calls.
bool ReadValues(const json& body, ParamValues& out, Failure& bad) {
  if (!body.contains("params")) return true;
  const json& params = body["params"];
  if (!params.is_object()) {
    bad = {true, "params: expected an object of name: value text"};
    return false;
  }
  for (const auto& [name, value] : params.items()) {
    if (!value.is_string()) {
      bad = {true, "params." + name + ": expected the value's text, such as \"8.5\" or \"255 255 255 255\"", name};
      return false;
    }
    // Refused where it enters: a line break would end the value's line in the saved file.
    std::string why;
    if (!CheckOneLine(value.get_ref<const std::string&>(), why)) {
      bad = {true, "params." + name + ": " + why, name};
      return false;
    }
    out[name] = value.get<std::string>();
  }
  return true;
}

// An absent or null field leaves out as it was, which is how the caller's default survives. The
// range is checked on the double, before it is narrowed to float.
bool ReadNumber(const json& flight, const char* key, float& out, Failure& bad) {
  if (!flight.contains(key) || flight[key].is_null()) return true;
  const json& v = flight[key];
  if (!v.is_number()) {
    bad = {true, std::string("flight.") + key + ": expected a number", std::string("flight.") + key};
    return false;
  }
  double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > 1e9) {
    bad = {true, std::string("flight.") + key + ": out of range", std::string("flight.") + key};
    return false;
  }
  out = static_cast<float>(d);
  return true;
}

// Compares as long long, so a seed up to 4294967295 does not wrap. 40.0 is a floating-point value
// to the parser and is refused, while null counts as absent. where is a prefix for the message,
// such as "flight."; when it is empty the failure names no field.
bool ReadWhole(const json& from, const char* where, const char* key, long long lo, long long hi, long long& out,
               Failure& bad) {
  if (!from.contains(key) || from[key].is_null()) return true;
  const json& v = from[key];
  if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi) {
    bad = {true,
           std::string(where) + key + ": expected a whole number from " + std::to_string(lo) + " to " +
               std::to_string(hi),
           *where ? std::string(where) + key : ""};
    return false;
  }
  out = v.get<long long>();
  return true;
}

bool ReadFlight(const json& body, Flight& f, Failure& bad) {
  if (!body.contains("flight")) return true;
  const json& flight = body["flight"];
  if (!flight.is_object()) {
    bad = {true, "flight: expected an object"};
    return false;
  }
  if (flight.contains("path")) {
    if (!flight["path"].is_string() || !ParsePathKind(flight["path"].get<std::string>(), f.path)) {
      bad = {true, "flight.path: expected line, arc, circle, helix or zigzag", "flight.path"};
      return false;
    }
  }
  // Wide copies that start from the present values: absent fields keep them, and the narrowing
  // casts at the end run only once the ranges have been checked.
  long long step = f.step, seed = f.seed, trails = f.trails;
  // The chain stops at the first bad field, so bad describes that one. Fields read before it have
  // already changed f.
  if (!ReadNumber(flight, "speed", f.speed, bad) || !ReadNumber(flight, "duration", f.duration, bad) ||
      !ReadNumber(flight, "stopAt", f.stopAt, bad) || !ReadNumber(flight, "teleportAt", f.teleportAt, bad) ||
      !ReadNumber(flight, "removeAt", f.removeAt, bad) ||
      !ReadWhole(flight, "flight.", "step", 1, Limits::kMaxStep, step, bad) ||
      !ReadWhole(flight, "flight.", "seed", 0, 4294967295LL, seed, bad) ||
      !ReadWhole(flight, "flight.", "trails", 1, Limits::kMaxTrails, trails, bad))
    return false;
  f.trails = static_cast<int>(trails);
  f.step = static_cast<uint32_t>(step);
  f.seed = static_cast<uint32_t>(seed);
  return true;
}

std::string Folded(const std::string& name);

// A name given twice in one object ("SIZE" and "Size", or "size" twice) would have one
// of them win unseen: the reader notes it as it parses, and the request is refused.
bool ParseObject(const std::string& body, json& out, Failure& bad) {
  std::vector<std::set<std::string>> names;  // the names of each object open now, folded
  std::string twice, first;
  const json::parser_callback_t note = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) names.emplace_back();
    if (event == json::parse_event_t::object_end && !names.empty()) names.pop_back();
    if (event == json::parse_event_t::key && !names.empty() && twice.empty() && parsed.is_string()) {
      const std::string& name = parsed.get_ref<const std::string&>();
      if (!names.back().insert(Folded(name)).second) twice = name;
    }
    return true;
  };
  out = json::parse(body, note, false);
  if (out.is_discarded() || !out.is_object()) {
    bad = {true, "the request body is not a JSON object"};
    return false;
  }
  if (!twice.empty()) {
    bad = {true, "'" + twice + "' is given twice in one object (names are the same in any case): give each once",
           twice};
    return false;
  }
  return true;
}

json Vec(const D3DXVECTOR3& v) { return json::array({v.x, v.y, v.z}); }
json Pt(const Point2& p) { return json::array({p.x, p.y}); }

const char* const kViewNames[] = {"top", "side", "front", "iso"};

const char* ViewName(View v) { return kViewNames[static_cast<int>(v)]; }

// The grid spacings the page may draw, from a micrometre to a million kilometres of
// world units: NiceStep's series, so the page's grid steps as the picture's does.
json GridSteps() {
  json steps = json::array();
  // The loop relies on NiceStep(s * 1.5) being greater than s; otherwise it would not end.
  for (double s = NiceStep(1e-6); s <= 1e9; s = NiceStep(s * 1.5)) steps.push_back(s);
  return steps;
}

}  // namespace

// Starts from a fresh RunRequest and the given flight defaults, so whatever the page leaves out
// has a known value and nothing carries over from an earlier request.
bool ParseRunRequest(const std::string& body, const Flight& defaults, RunRequest& out, Failure& bad) {
  json j;
  if (!ParseObject(body, j, bad)) return false;
  out = RunRequest{};
  out.flight = defaults;
  long long w = out.width, h = out.height;
  if (!ReadValues(j, out.values, bad) || !ReadFlight(j, out.flight, bad) ||
      !ReadWhole(j, "", "width", Limits::kMinViewport, Limits::kMaxViewport, w, bad) ||
      !ReadWhole(j, "", "height", Limits::kMinViewport, Limits::kMaxViewport, h, bad))
    return false;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  return true;
}

namespace {

// What the page shows, to be saved beside the file: {"flight", "view": {name, zoom,
// follow, background}, "page"}. Only values of their kind pass, so the file written
// from them holds nothing the page did not mean.
bool ReadSavedView(const json& j, SaveRequest& out, Failure& bad) {
  if (!j.contains("view")) return true;
  const json& v = j["view"];
  const auto fail = [&](const std::string& why) {
    bad = {true, "view." + why};
    return false;
  };
  if (!v.is_object()) return fail("expected an object");
  if (!ReadFlight(v, out.flight, bad)) return false;
  if (v.contains("view")) {
    const json& c = v["view"];
    if (!c.is_object()) return fail("view: expected an object");
    if (c.contains("name")) {
      const bool known = c["name"].is_string() && std::any_of(std::begin(kViewNames), std::end(kViewNames),
                                                             [&](const char* n) { return c["name"] == n; });
      if (!known) return fail("view.name: expected top, side, front or iso");
      out.view.view = c["name"].get<std::string>();
    }
    if (c.contains("zoom")) {
      if (!c["zoom"].is_number() || !std::isfinite(c["zoom"].get<double>()) || c["zoom"].get<double>() <= 0)
        return fail("view.zoom: expected a number above 0");
      out.view.zoom = std::clamp(c["zoom"].get<float>(), 0.05f, 50.0f);
    }
    if (c.contains("follow")) {
      if (!c["follow"].is_boolean()) return fail("view.follow: expected true or false");
      out.view.follow = c["follow"].get<bool>();
    }
    if (c.contains("background")) {
      const bool hex = c["background"].is_string() &&
                       std::regex_match(c["background"].get<std::string>(), std::regex("#[0-9a-fA-F]{6}"));
      if (!hex) return fail("view.background: expected #rrggbb");
      out.view.background = c["background"].get<std::string>();
    }
  }
  if (v.contains("page")) {
    if (!v["page"].is_object() || v["page"].dump().size() > 4096)
      return fail("page: expected an object of at most 4096 bytes");
    out.view.page = v["page"].dump();
  }
  out.hasView = true;
  return true;
}

}  // namespace

bool ParseSaveRequest(const std::string& body, SaveRequest& out, Failure& bad) {
  json j;
  if (!ParseObject(body, j, bad)) return false;
  out = SaveRequest{};
  if (!ReadValues(j, out.values, bad)) return false;
  if (j.contains("backup")) {
    if (!j["backup"].is_boolean()) {
      bad = {true, "backup: expected true or false"};
      return false;
    }
    out.backup = j["backup"].get<bool>();
  }
  return ReadSavedView(j, out, bad);
}

namespace {

// The match is case-sensitive. A value that is not text and an unknown name fall through to the
// same failure, and an absent view leaves out alone.
bool ReadView(const json& j, View& out, Failure& bad) {
  if (!j.contains("view")) return true;
  if (j["view"].is_string())
    for (View view : {View::Top, View::Side, View::Front, View::Iso})
      if (j["view"].get<std::string>() == ViewName(view)) {
        out = view;
        return true;
      }
  bad = {true, "view: expected top, side, front or iso"};
  return false;
}

bool ReadCamera(const json& j, ExportLook& out, Failure& bad) {
  if (!j.contains("camera")) return true;
  const json& c = j["camera"];
  // Each test guards the next: the chain proves the type before a value is read, since get on a
  // wrong type would throw. The centre needs exactly three finite numbers.
  const bool centre = c.is_object() && c.contains("centre") && c["centre"].is_array() && c["centre"].size() == 3 &&
                      std::all_of(c["centre"].begin(), c["centre"].end(), [](const json& v) {
                        return v.is_number() && std::isfinite(v.get<double>()) && std::fabs(v.get<double>()) < 1e9;
                      });
  const bool scale = c.is_object() && c.contains("pixelsPerUnit") && c["pixelsPerUnit"].is_number() &&
                     c["pixelsPerUnit"].get<double>() > 1e-6 && c["pixelsPerUnit"].get<double>() < 1e6;
  if (!centre || !scale || (c.contains("follow") && !c["follow"].is_boolean())) {
    bad = {true, "camera: expected {pixelsPerUnit: a positive number, centre: [x, y, z], follow: true or false}"};
    return false;
  }
  // Written only after the whole camera has been accepted, so a refused one leaves no half-set
  // fields.
  out.hasCamera = true;
  out.pixelsPerUnit = c["pixelsPerUnit"].get<float>();
  out.centre = {c["centre"][0].get<float>(), c["centre"][1].get<float>(), c["centre"][2].get<float>()};
  out.follow = c.value("follow", false);
  return true;
}

bool ReadLookOfPicture(const json& j, Overlays& out, Failure& bad) {
  if (j.contains("background")) {
    const json& b = j["background"];
    const std::string text = b.is_string() ? b.get<std::string>() : "";
    unsigned r = 0, g = 0, bl = 0;
    // The digits are checked before sscanf, because %2x would also take a blank or a sign, as in
    // #+1+2+3. #ff8000 reads as 255, 128 and 0, stored as 1.0, about 0.502 and 0.
    if (text.size() != 7 || text[0] != '#' ||
        !std::all_of(text.begin() + 1, text.end(), [](unsigned char ch) { return std::isxdigit(ch) != 0; }) ||
        std::sscanf(text.c_str(), "#%2x%2x%2x", &r, &g, &bl) != 3) {
      bad = {true, "background: expected a colour as #rrggbb"};
      return false;
    }
    out.background = {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(bl) / 255.0f};
  }
  if (!j.contains("overlays")) return true;
  const json& o = j["overlays"];
  if (!o.is_object()) {
    bad = {true, "overlays: expected {grid, path, box, extent} as true or false"};
    return false;
  }
  // Pairs each key with the flag it sets, so one loop body serves the four. The first entry is a
  // spelled-out std::pair because it fixes the element type for the plain braces after it.
  for (auto [key, flag] : {std::pair{"grid", &out.grid}, {"path", &out.path}, {"box", &out.box},
                           {"extent", &out.extent}}) {
    if (!o.contains(key)) continue;
    if (!o[key].is_boolean()) {
      bad = {true, std::string("overlays.") + key + ": expected true or false"};
      return false;
    }
    *flag = o[key].get<bool>();
  }
  return true;
}

// Folds ASCII letters alone, so the result does not depend on the locale. MergeValues compares
// names through it.
std::string Folded(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

bool ParseExportLook(const std::string& body, ExportLook& out, Failure& bad) {
  json j;
  if (!ParseObject(body, j, bad)) return false;
  out = ExportLook{};
  if (!ReadView(j, out.view, bad) || !ReadCamera(j, out, bad) || !ReadLookOfPicture(j, out.overlays, bad)) return false;
  // The encoding the artist chose: frames a second, and lossy at a quality instead of lossless.
  long long fps = 0, quality = -1;
  if (j.contains("fps") && !j["fps"].is_null() && !ReadWhole(j, "", "fps", 1, 60, fps, bad)) return false;
  if (j.contains("quality") && !j["quality"].is_null() && !ReadWhole(j, "", "quality", 0, 100, quality, bad))
    return false;
  out.fps = static_cast<double>(fps);
  out.quality = static_cast<int>(quality);
  return true;
}

// Lays given over base without regard to case but keeps base's spelling: SPRITE_DURATION sets
// base's sprite_duration and adds no second entry. A name that base lacks stops the merge and is
// reported in unknown; out is then only partly merged.
bool MergeValues(const ParamValues& base, const ParamValues& given, ParamValues& out, std::string& unknown) {
  std::map<std::string, std::string> spelling;  // folded name -> base's own spelling
  // emplace keeps the first spelling if two names in base fold to the same text.
  for (const auto& [name, value] : base) spelling.emplace(Folded(name), name);
  out = base;
  for (const auto& [name, value] : given) {
    auto known = spelling.find(Folded(name));
    if (known == spelling.end()) {
      unknown = name;
      return false;
    }
    out[known->second] = value;
  }
  return true;
}

// Counts as the loop in RunFlight does, where the last step is cut short: 1 second at a step of
// 300 gives (1000 + 299) / 300 = 4 frames. Rounding the milliseconds absorbs float error, a step
// of 0 counts as 1, and the result is at least 1.
std::size_t FrameCount(const Flight& flight) {
  const uint64_t ticks = static_cast<uint64_t>(std::llround(static_cast<double>(flight.duration) * 1000));
  const uint64_t step = std::max<uint32_t>(1, flight.step);
  return static_cast<std::size_t>(std::max<uint64_t>(1, (ticks + step - 1) / step));
}

bool CheckExport(const Flight& flight, int width, int height, Failure& failure) {
  // Widened before the multiplication, so two large sides cannot overflow an int. The limit is on
  // the area, not on each side.
  if (static_cast<long long>(width) * height > Limits::kMaxExportPixels) {
    failure = {true, "export: at most 1280 x 960 pixels a frame"};
    return false;
  }
  // A flight with runsOut set skips the frame limit. Both messages spell their limit out as text,
  // so a changed constant needs a changed message.
  if (!flight.runsOut && FrameCount(flight) > Limits::kMaxExportFrames) {
    failure = {true, "export: the flight has " + std::to_string(FrameCount(flight)) +
                         " frames, more than 1000; take a longer frame step or a shorter flight"};
    return false;
  }
  return true;
}

// Uses the keys that ReadFlight looks for, so the page can send the object back as the flight of a
// request.
json FlightJson(const Flight& f) {
  return {{"path", PathKindName(f.path)}, {"speed", f.speed},   {"duration", f.duration},
          {"step", f.step},               {"seed", f.seed},     {"stopAt", f.stopAt},
          {"teleportAt", f.teleportAt},   {"removeAt", f.removeAt}, {"trails", f.trails}};
}

json StampJson(const FileStamp& s) { return {{"exists", s.exists}, {"mtimeNs", s.mtimeNs}, {"size", s.size}}; }

// The parameters' groups in the order the controls show them, from the parameter
// table; "other" holds a parameter the table does not know.
json GroupsJson() {
  json groups = json::array();
  for (ParamGroup g : AllParamGroups()) groups.push_back(GroupName(g));
  groups.push_back("other");
  return groups;
}

json StateJson(const OpenedFile& file, const std::vector<std::pair<std::string, int32_t>>& types,
               const ParamValues& defaults, const Flight& flight, const std::vector<std::string>& shaderNames,
               const ViewStart& view) {
  json params = json::array();
  for (const auto& [name, type] : types) {
    json p = {{"name", name}, {"type", type}};
    auto v = file.values.find(name);
    p["value"] = v != file.values.end() ? v->second : "";
    auto d = defaults.find(name);
    p["default"] = d != defaults.end() ? d->second : "";
    p["info"] = ParamNoteJson(name);
    params.push_back(p);
  }
  json limits = {{"maxDuration", Limits::kMaxDuration},
                 {"maxStep", Limits::kMaxStep},
                 {"maxSpeed", Limits::kMaxSpeed},
                 {"maxDraws", Limits::kMaxDraws},
                 {"maxExportPixels", Limits::kMaxExportPixels}};
  return {{"file", file.path},
          {"canSave", !file.path.empty()},
          {"module", file.module},
          {"stamp", StampJson(file.stamp)},
          {"params", params},
          {"flight", FlightJson(flight)},
          {"limits", limits},
          {"shaderNames", shaderNames},
          {"view", {{"name", view.view}, {"zoom", view.zoom}, {"follow", view.follow}, {"background", view.background},
                    {"page", json::parse(view.page, nullptr, false).is_object() ? json::parse(view.page) : json::object()}}},
          {"paths", json::array({"line", "arc", "circle", "helix", "zigzag"})},
          {"groups", GroupsJson()},
          {"gridSteps", GridSteps()}};
}

json ShaderChoicesJson(const std::vector<ShaderChoice>& choices) {
  json out = json::array();
  for (const ShaderChoice& c : choices) out.push_back({{"text", c.text}, {"frames", c.frames}});
  return out;
}

json RunJson(const RunFrames& run) {
  json frames = json::array();
  for (const FrameRecord& f : run.frames) {
    json j = {{"t", f.ticks},           {"live", f.live}, {"flyer", Vec(f.flyer)},
              {"removed", f.flyerRemoved}, {"first", f.firstDraw}, {"count", f.drawCount}};
    if (f.hasBox) j["box"] = json::array({Vec(f.boxPos), Vec(f.boxExtent)});
    // Tenths of a microsecond: finer is noise, and the run's JSON stays small.
    j["cost"] = json::array({std::round(f.updateMs * 1e4) / 1e4, std::round(f.renderMs * 1e4) / 1e4});
    frames.push_back(std::move(j));
  }
  json shaders = json::array();
  for (const ShaderRef& s : run.shaders) shaders.push_back({{"name", s.name}, {"additive", s.additive}, {"standIn", s.standIn}});
  json path = json::array();
  for (const PathSample& s : run.path) path.push_back({s.pos.x, s.pos.y, s.pos.z, s.jump ? 1 : 0});
  json views = json::object();
  for (const ViewProjection& v : run.views)
    views[ViewName(v.view)] = {{"origin", Pt(v.origin)}, {"ax", Pt(v.ax)},
                               {"ay", Pt(v.ay)},         {"az", Pt(v.az)},
                               {"pixelsPerUnit", v.pixelsPerUnit}, {"centre", Vec(v.centre)}};
  json applied = json::object();
  for (const auto& [name, value] : run.applied) applied[name] = value;
  json warnings = json::array();
  for (const ParamWarning& w : run.warnings)
    warnings.push_back({{"parameter", w.parameter}, {"message", w.message}});
  return {{"frames", frames},
          {"drawCount", run.draws.size()},
          {"shaders", shaders},
          {"path", path},
          {"views", views},
          {"bounds", json::array({Vec(run.bounds.min), Vec(run.bounds.max)})},
          {"applied", applied},
          {"ringCapacity", run.ringCapacity},
          {"trailRemoved", run.trailRemoved},
          {"removedAt", run.removedAtTicks},
          {"warnings", warnings},
          {"console", run.console}};
}

// Layout: a 4-byte little-endian length, the padded JSON of that length, then the draw records up
// to the end. The records are copied straight from memory, so the layout of DrawRecord is part of
// the format, and a changed field needs a changed reader.
std::string RunBody(const RunFrames& run) {
  static_assert(std::endian::native == std::endian::little, "the page reads the records as little-endian");
  std::string text = RunJson(run).dump();
  // Spaces after the JSON are still JSON, and they put the records on a 4-byte boundary.
  text.append((4 - text.size() % 4) % 4, ' ');
  // Taken after the padding, so that the length leads exactly to the first record.
  const auto length = static_cast<uint32_t>(text.size());
  std::string body(4, '\0');
  std::memcpy(body.data(), &length, 4);
  body += text;
  body.append(reinterpret_cast<const char*>(run.draws.data()), run.draws.size() * sizeof(DrawRecord));
  return body;
}

// The parameter key is left out when no single field is to blame, so its presence tells the page
// whether there is one to point at.
json ErrorJson(const std::string& message, const std::string& parameter) {
  json j = {{"error", message}};
  if (!parameter.empty()) j["parameter"] = parameter;
  return j;
}

ViewStart ViewStartFor(View view, float zoom, bool follow, Rgb background) {
  ViewStart v;
  v.view = ViewName(view);
  v.zoom = zoom;
  v.follow = follow;
  // Clamping keeps a channel to two hex digits, so the #, six digits and the terminator exactly
  // fill hex. A channel of 0.5 gives 127.5, is rounded to 128 and prints as 80.
  auto byte = [](float c) { return static_cast<unsigned>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", byte(background.r), byte(background.g), byte(background.b));
  v.background = hex;
  return v;
}

// Caps the duration and the step from above; the other fields pass through unchanged.
Flight WithinLimits(Flight flight) {
  flight.duration = std::min(flight.duration, Limits::kMaxDuration);
  flight.step = std::min(flight.step, Limits::kMaxStep);
  return flight;
}

}  // namespace trailview::studio
