// save_as.cpp - the endpoints that make files of the artist's: Save as, which writes the
// set under a new name in the opened file's folder and then edits that file, and the
// presets of their own (user_presets.h), listed beside the shipped examples.
//
// The browser sends names, never paths: a plain file name (io/file_names.h), placed in
// a folder the studio chose. Nothing that stands at a name is ever replaced (409).
#include <cstring>
#include <string>

#include "io/file_names.h"
#include "presets.h"
#include "responses.h"
#include "server.h"

namespace trailview::studio {

namespace {

// A text field of a request whose shape the request's own reader has already checked.
bool ReadName(const std::string& body, const char* key, std::string& out, Failure& bad) {
  const json j = json::parse(body, nullptr, false);
  if (!j.is_object() || !j.contains(key) || !j[key].is_string()) {
    bad = {true, std::string(key) + ": expected a name, such as \"mine\""};
    return false;
  }
  out = j[key].get<std::string>();
  return true;
}

// The body as an object of names, each given once (api.cpp's reader refuses a name twice).
bool ReadNames(const std::string& body, std::initializer_list<const char*> keys, std::vector<std::string>& out,
               Failure& bad) {
  SaveRequest ignored;
  if (!ParseSaveRequest(body, ignored, bad)) return false;
  out.clear();
  for (const char* key : keys) {
    std::string name;
    if (!ReadName(body, key, name, bad)) return false;
    out.push_back(name);
  }
  return true;
}

// The new file beside the opened one: the same folder, as the path names it.
std::string Beside(const std::string& opened, const std::string& name) {
  const std::size_t slash = opened.rfind('/');
  return slash == std::string::npos ? name : opened.substr(0, slash + 1) + name;
}

}  // namespace

void StudioServer::SaveAs(const httplib::Request& req, httplib::Response& res) {
  SaveRequest request;
  std::string name, why;
  Failure failure;
  if (!ParseSaveRequest(req.body, request, failure) || !ReadName(req.body, "name", name, failure)) {
    SendFailure(res, failure);
    return;
  }
  const OpenedFile opened = session_.Opened();
  if (opened.path.empty()) {
    SendError(res, 400, "save as: the studio was started without a file, so it has no folder to save in");
    return;
  }
  if (!CheckPlainFileName(name, ".trail", why)) {
    SendError(res, 400, "save as: " + why);
    return;
  }
  const std::string path = Beside(opened.path, name);
  SaveResult saved;
  if (!session_.SaveNew(request.values, path, true, saved, failure)) {
    failure.message = "save as: " + failure.message;
    SendFailure(res, failure);
    return;
  }
  json answer = {{"saved", path}, {"file", path}, {"stamp", StampJson(saved.stamp)}};
  if (request.hasView) SaveView(path, request, answer, true);
  SendJson(res, 200, answer);
}

// The shipped examples, then the artist's own; each says which it is.
void StudioServer::Presets(httplib::Response& res) {
  json presets = PresetsJson();
  for (json& p : presets) p["user"] = false;
  for (json& p : presets_.List()) presets.push_back(std::move(p));
  SendJson(res, 200, {{"presets", presets}, {"folder", presets_.Folder()}});
}

void StudioServer::SavePreset(const httplib::Request& req, httplib::Response& res) {
  SaveRequest request;
  std::string name, path;
  Failure failure;
  if (!ParseSaveRequest(req.body, request, failure) || !ReadName(req.body, "name", name, failure) ||
      !presets_.PathForNew(name, path, failure)) {
    SendFailure(res, failure);
    return;
  }
  SaveResult saved;
  if (!session_.SaveNew(request.values, path, false, saved, failure)) {
    failure.message = "preset: " + failure.message;
    SendFailure(res, failure);
    return;
  }
  const std::string stem =
      name.ends_with(kPresetEnding) ? name.substr(0, name.size() - std::strlen(kPresetEnding)) : name;
  SendJson(res, 200, {{"saved", stem}, {"file", path}});
}

void StudioServer::RenamePreset(const httplib::Request& req, httplib::Response& res) {
  std::vector<std::string> names;
  Failure failure;
  if (!ReadNames(req.body, {"from", "to"}, names, failure) || !presets_.Rename(names[0], names[1], failure)) {
    SendFailure(res, failure);
    return;
  }
  SendJson(res, 200, {{"renamed", names[0]}, {"to", names[1]}});
}

void StudioServer::DeletePreset(const httplib::Request& req, httplib::Response& res) {
  std::vector<std::string> names;
  Failure failure;
  if (!ReadNames(req.body, {"name"}, names, failure) || !presets_.Delete(names[0], failure)) {
    SendFailure(res, failure);
    return;
  }
  SendJson(res, 200, {{"deleted", names[0]}});
}

}  // namespace trailview::studio
