// api.h - the studio's requests and answers as JSON, apart from the HTTP server.
//
// The page sends parameter values as the texts the parameter file holds ("8.50000",
// "255 200 100 50") and the flight as numbers; every field is checked here or by the
// class before anything changes, and a bad one is named in the answer. A run travels
// as one binary body (RunBody): its JSON, then the draws as little-endian records
// (DrawRecord), which the page reads from the ArrayBuffer with a DataView.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "session.h"

namespace trailview::studio {

using nlohmann::json;

struct RunRequest {
  ParamValues values;
  Flight flight;
  int width = 800, height = 600;
};

// How the viewport starts.
struct ViewStart {
  std::string view = "iso";
  float zoom = 1;
  bool follow = false;
  std::string background = "#171a1f";  // trailview's slate
  std::string page = "{}";  // the page's own settings (overlays, playback) from the view file
};

struct SaveRequest {
  ParamValues values;
  bool backup = false;
  // The flight and the view the page shows, saved beside the file (core/view_file.h).
  bool hasView = false;
  Flight flight;
  ViewStart view;
};

// False and bad naming the field (and the value it is, when it is one the page shows)
// when the request does not have the expected shape.
bool ParseRunRequest(const std::string& body, const Flight& defaults, RunRequest& out, Failure& bad);
bool ParseSaveRequest(const std::string& body, SaveRequest& out, Failure& bad);
// What an export shows: "view" (top, side, front or iso; iso when left out), "camera"
// ({pixelsPerUnit, centre: [x, y, z], follow}; with follow the centre is the offset from
// the flyer; left out: the fit), "background" ("#rrggbb") and "overlays" ({grid, path,
// box, extent} as true or false).
bool ParseExportLook(const std::string& body, ExportLook& out, Failure& bad);

// The frames a flight is cut into (one per step, the last at its end).
std::size_t FrameCount(const Flight& flight);
// Whether an export of the flight at this size may start: at most kMaxExportFrames
// frames of at most kMaxExportPixels; bad input and why otherwise.
bool CheckExport(const Flight& flight, int width, int height, Failure& failure);

// base with given's values in place of its own, the names matched without regard to case
// (the class's way: "SIZE" sets "size") and kept as base spells them. False, with the
// first name base does not have, before anything else is looked at.
bool MergeValues(const ParamValues& base, const ParamValues& given, ParamValues& out, std::string& unknown);

json FlightJson(const Flight& flight);
json StampJson(const FileStamp& stamp);
json StateJson(const OpenedFile& file, const std::vector<std::pair<std::string, int32_t>>& types,
               const ParamValues& defaults, const Flight& flight, const std::vector<std::string>& shaderNames,
               const ViewStart& view = {});
// The shader picker's list: [{"text": "'0'15'fire%d", "frames": ["fire0", ...]}, ...].
json ShaderChoicesJson(const std::vector<ShaderChoice>& choices);
json RunJson(const RunFrames& run);  // everything but the draws
// /api/run's answer: the JSON's byte count (uint32, little-endian), the JSON padded with
// spaces to a multiple of 4 bytes, then drawCount records of sizeof(DrawRecord) bytes.
std::string RunBody(const RunFrames& run);
constexpr const char* kRunType = "application/octet-stream";
// {"error": message}, and "parameter" naming the value when the error is about one.
json ErrorJson(const std::string& message, const std::string& parameter = "");

// The viewport's start for trailview's --view, --zoom, --follow and --background.
ViewStart ViewStartFor(View view, float zoom, bool follow, Rgb background);
// The flight cut to what one request may ask for (Limits).
Flight WithinLimits(Flight flight);

}  // namespace trailview::studio
