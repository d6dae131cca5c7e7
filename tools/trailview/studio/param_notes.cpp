// param_notes.cpp - the table's entries as JSON, and the warnings of a run.
#include "param_notes.h"

#include <cmath>

#include "render/raster.h"

namespace trailview::studio {

namespace {

const char* KindName(ParamKind kind) {
  switch (kind) {
    case ParamKind::Text:
      return "text";
    case ParamKind::Integer:
      return "int";
    case ParamKind::Float:
      return "float";
    case ParamKind::Colour:
      return "color";
    case ParamKind::Switch:
      return "switch";
  }
  // Reached only by a value outside the enumerators, which then gets the same kind ParamNoteJson
  // gives an unknown name.
  return "text";
}

// A slider step of a round size that gives the range about two hundred stops.
double SliderStep(const ParamInfo& p) {
  if (p.kind != ParamKind::Float) return 1;
  // A range of 0.5 to 100 gives 99.5 / 200 = 0.4975, which NiceStep then turns into the step.
  const double raw = (p.high - p.low) / 200;
  // Written as a negation so that a NaN is caught along with an empty or reversed range; NiceStep
  // sees only positive values.
  if (!(raw > 0)) return 0.01;
  return NiceStep(raw);
}

}  // namespace

nlohmann::json ParamNoteJson(const std::string& name) {
  const ParamInfo* p = FindParamInfo(name);
  // An unknown name still gets the four keys every known one has, so a reader of the JSON need not
  // test for them.
  if (p == nullptr) return {{"group", "other"}, {"unit", ""}, {"meaning", ""}, {"kind", "text"}};
  // The default is the state's own "default", read from a fresh class.
  nlohmann::json j = {{"group", GroupName(p->group)}, {"unit", p->unit},
                      {"meaning", p->meaning},        {"kind", KindName(p->kind)}};
  const std::string range = ParamRangeText(*p);
  if (!range.empty()) j["range"] = range;
  // Both ends at zero mean the table gives no slider range, and low, high and step are left out
  // together. A range with one end at zero, such as 0 to 5, passes.
  if (p->low != 0 || p->high != 0) {
    j["low"] = p->low;
    j["high"] = p->high;
    j["step"] = SliderStep(*p);
  }
  return j;
}

std::vector<ParamWarning> WarningsFor(const TrailValues& values, const Flight& flight, const RunFacts& facts) {
  PanelScale panel;
  panel.pixelsPerUnit = facts.pixelsPerUnit;
  panel.width = facts.width;
  panel.height = facts.height;
  std::vector<ParamWarning> out = ParamWarnings(values, flight, panel);
  // What the run showed is added after the warnings drawn from the values, so those stay first in
  // the list.
  if (facts.noShader && !ShaderTextLoadsNothing(values.shader))
    out.push_back({"shader", "the trail lived but could draw nothing: the class holds no shader for \"" +
                                 values.shader + "\""});
  // Each listed name adds its own warning under "shader", repeats included; an empty name gets a
  // separate text because there is nothing to quote.
  for (const std::string& name : facts.unknownShaders)
    out.push_back({"shader", name.empty() ? std::string("no shader is named: the preview draws the sprites with its "
                                                        "magenta checker, which stands for a missing texture; name one "
                                                        "such as fire, smoke or spark")
                                          : "\"" + name + "\" is no texture the preview knows: it is drawn as a "
                                                           "magenta checker, which stands for a missing texture"});
  return out;
}

}  // namespace trailview::studio
