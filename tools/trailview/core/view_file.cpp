// view_file.cpp - the view file's JSON, read into command-line options and written from
// the studio's settings.
#include "core/view_file.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/param_save.h"

namespace trailview {

using json = nlohmann::json;

namespace {

// Nine significant digits are enough to bring a float back exactly: a zoom of 0.1f widens to
// 0.10000000149011612 and becomes "0.100000001", which reads as the same float. Whole values stay
// plain, so 150 gives "150".
std::string NumberText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// One field of an object: absent is fine; present, it must be of its kind.
bool Field(const json& object, const char* group, const char* key, json::value_t kind, const json*& out,
           std::string& why) {
  // Callers reuse one pointer for field after field, so it is cleared first; otherwise an absent
  // key would leave the previous field's value in it.
  out = nullptr;
  if (!object.contains(key)) return true;
  const json& v = object[key];
  // number_float stands for any number here: the parser stores 150 as an integer and 1.5 as a
  // float, and both must pass. Other kinds must match exactly.
  const bool number = kind == json::value_t::number_float;
  if (number ? !v.is_number() : v.type() != kind) {
    const char* expected = number ? "a number" : kind == json::value_t::string ? "a text" : "true or false";
    why = std::string(group) + "." + key + ": expected " + expected;
    return false;
  }
  // Points into the parsed document, so it is good only while that document lives; callers copy
  // the value out.
  out = &v;
  return true;
}

// Stops at the first field of the wrong kind; keys it doesn't know are ignored.
bool ReadFlight(const json& flight, ViewFile& out, std::string& why) {
  const json* v = nullptr;
  if (!Field(flight, "flight", "path", json::value_t::string, v, why)) return false;
  if (v) out.options.emplace_back("--path", v->get<std::string>());
  // Each number as its option; an event at a negative time never happens, as no option says.
  static const std::pair<const char*, const char*> kNumbers[] = {
      {"speed", "--speed"},   {"duration", "--duration"},      {"step", "--step"},         {"seed", "--seed"},
      {"stopAt", "--stop-at"}, {"teleportAt", "--teleport-at"}, {"removeAt", "--remove-at"}};
  for (const auto& [key, option] : kNumbers) {
    if (!Field(flight, "flight", key, json::value_t::number_float, v, why)) return false;
    // The "-at" ending picks out the three event times: stopAt -1 adds no option, while 0 still
    // gives "--stop-at" "0".
    if (v && !(std::string(option).ends_with("-at") && v->get<double>() < 0))
      out.options.emplace_back(option, NumberText(v->get<double>()));
  }
  if (!Field(flight, "flight", "trails", json::value_t::number_float, v, why)) return false;
  if (v) {
    // A value written 2.0 is refused too, since it parses as a float. The range is tested as long
    // long, before the narrowing to int.
    if (!v->is_number_integer() || v->get<long long>() < 1 || v->get<long long>() > 16) {
      why = "flight.trails: expected a whole number from 1 to 16";
      return false;
    }
    out.trails = v->get<int>();
  }
  return true;
}

bool ReadCamera(const json& view, ViewFile& out, std::string& why) {
  const json* v = nullptr;
  if (!Field(view, "view", "name", json::value_t::string, v, why)) return false;
  if (v) out.options.emplace_back("--view", v->get<std::string>());
  if (!Field(view, "view", "zoom", json::value_t::number_float, v, why)) return false;
  if (v) out.options.emplace_back("--zoom", NumberText(v->get<double>()));
  if (!Field(view, "view", "follow", json::value_t::boolean, v, why)) return false;
  if (v) out.follow = v->get<bool>();
  if (!Field(view, "view", "background", json::value_t::string, v, why)) return false;
  if (v) out.options.emplace_back("--background", v->get<std::string>());
  return true;
}

}  // namespace

std::string ViewFileFor(const std::string& paramFile) { return paramFile + ".view"; }

bool ReadViewFile(const std::string& path, ViewFile& out, bool& found, std::string& why) {
  // Earlier contents are dropped even when there is no file. After a failure out may still hold
  // the options read before the bad field.
  out = ViewFile{};
  found = false;
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe == nullptr) return true;  // none there: nothing to take
  std::fclose(probe);
  found = true;
  std::string text;
  if (!ReadParamFile(path, text, why)) return false;
  // With exceptions turned off, malformed text comes back as a discarded value, which is tested
  // below.
  const json j = json::parse(text, nullptr, false);
  const auto fail = [&](const std::string& what) {
    why = path + ": " + what;
    return false;
  };
  if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
  // contains() answers false on anything but an object, so without this check "flight": 5 would
  // pass as a flight with no fields.
  for (const char* group : {"flight", "view", "page"})
    if (j.contains(group) && !j[group].is_object()) return fail(std::string(group) + ": expected an object");
  std::string reason;
  if (j.contains("flight") && !ReadFlight(j["flight"], out, reason)) return fail(reason);
  if (j.contains("view") && !ReadCamera(j["view"], out, reason)) return fail(reason);
  // Kept as text without looking inside; when absent, the default "{}" stays.
  if (j.contains("page")) out.page = j["page"].dump();
  return true;
}

// Page text that doesn't parse to an object is replaced by an empty one, so ReadViewFile will
// accept the group.
std::string ViewFileText(const Flight& flight, const std::string& view, float zoom, bool follow,
                         const std::string& background, const std::string& page) {
  json pageJson = json::parse(page, nullptr, false);
  if (pageJson.is_discarded() || !pageJson.is_object()) pageJson = json::object();
  // These keys must match the ones ReadFlight and ReadCamera look up, as a key they don't find
  // counts as absent, not as an error.
  const json j = {
      {"flight",
       {{"path", PathKindName(flight.path)},
        {"speed", flight.speed},
        {"duration", flight.duration},
        {"step", flight.step},
        {"seed", flight.seed},
        {"stopAt", flight.stopAt},
        {"teleportAt", flight.teleportAt},
        {"removeAt", flight.removeAt},
        {"trails", flight.trails}}},
      {"view", {{"name", view}, {"zoom", zoom}, {"follow", follow}, {"background", background}}},
      {"page", pageJson}};
  return j.dump(2) + "\n";
}

}  // namespace trailview
