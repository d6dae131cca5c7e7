// vary_sheet.cpp - the studio's variants sheet: the set being edited with each value of
// one parameter, on the same flight, one labelled panel per value, as trailview --vary
// renders it (one camera for every panel, the one that takes in the largest variant).
//
// The page asks for it small to show the panels and pick one, and at a chosen size to
// save it (POST /api/sheet answers the PNG). The work runs in a child, as a run does.
#include <string>

#include "api.h"
#include "render/picture.h"
#include "render/png_io.h"
#include "render/preview.h"
#include "responses.h"
#include "server.h"
#include "session.h"

namespace trailview::studio {

bool Session::SheetHeld(const ParamValues& values, const Flight& flight, const SheetRequest& sheet,
                        const ExportLook& look, std::string& png, Failure& failure) {
  if (!FlightWithinLimits(flight, failure)) return false;
  ParamValues full;
  if (!Merged(values, full, failure) || !Apply(full, failure)) return false;
  Preview preview;
  preview.view = look.view;
  preview.width = sheet.width;
  preview.height = sheet.height;
  preview.columns = sheet.columns;
  preview.overlays = look.overlays;
  preview.background = look.overlays.background;
  preview.progress = false;
  preview.vary = {Vary{sheet.name, sheet.values}};
  kelFlyEffectClass* cls = plugin_.Effect();
  std::string why;
  if (!CheckVariants(cls, preview, why)) {
    // "--vary size=x: ..." as the command line says it; here the field is the sheet's.
    const std::string prefix = "--vary ";
    failure = {true, "vary " + (why.rfind(prefix, 0) == 0 ? why.substr(prefix.size()) : why), sheet.name};
    return false;
  }
  Outcome outcome;
  if (!RenderVariants(cls, flight, preview, shaders_, outcome, why)) {
    failure = {false, "sheet: " + why};
    return false;
  }
  if (!EncodePng(outcome.picture.ToRgba8(), png, why)) {
    failure = {false, "sheet: " + why};
    return false;
  }
  return true;
}

void StudioServer::VarySheet(const httplib::Request& req, httplib::Response& res) {
  RunRequest request;
  SheetRequest sheet;
  ExportLook look;
  Failure bad;
  if (!ParseRunRequest(req.body, flight_, request, bad) || !ParseSheetRequest(req.body, request, sheet, bad) ||
      !ParseExportLook(req.body, look, bad)) {
    SendFailure(res, bad);
    return;
  }
  ChildAnswer answer = session_.Apart(
      [&] {
        std::string png;
        Failure failure;
        if (!session_.SheetHeld(request.values, request.flight, sheet, look, png, failure)) return FailedWith(failure);
        return AnsweredWith(png);
      },
      kRunTimeoutMs, &stopping_);
  SendChildAnswer(res, answer, "sheet", "image/png");
}

}  // namespace trailview::studio
