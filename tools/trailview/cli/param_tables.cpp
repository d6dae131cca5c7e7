// param_tables.cpp - the docs' parameter tables, printed from the parameter table.
//
//   param_tables trailview      the table of docs/trailview.md, by group
//   param_tables integration    the table of docs/integration.md, in registration
//                               order, and the sorted names under it
//
// The defaults are those of a fresh class of the plug-in built beside this program,
// and the sorted names the ones its Create leaves; make test holds both pages to this
// output (tests/trailview/docs_tables.py), which is pasted in their place.
#include <cstdio>
#include <string>
#include <vector>

#include "core/param_info.h"
#include "core/plugin.h"

int main(int argc, char** argv) {
  const std::string page = argc == 2 ? argv[1] : "";
  if (page != "trailview" && page != "integration") {
    std::fputs("usage: param_tables trailview|integration\n", stderr);
    return 2;
  }
  trailview::Plugin plugin;
  std::string why;
  if (!plugin.Load(trailview::DefaultPluginPath(), why)) {
    std::fprintf(stderr, "param_tables: %s\n", why.c_str());
    return 1;
  }
  const trailview::CurrentValue defaults = [&plugin](const trailview::ParamInfo& p) {
    return plugin.DefaultText(p.name);
  };
  if (page == "trailview") {
    std::fputs(trailview::ParamTableForArtists(defaults).c_str(), stdout);
    return 0;
  }
  kelObjClass* const cls = plugin.Class();
  cls->Create();
  std::vector<std::string> sorted;
  for (int i = 0; i < cls->numParams; ++i)
    if (const kelParam* param = cls->GetParam(i)) sorted.emplace_back(param->name);
  std::fputs(trailview::ParamTableForEngines(defaults, sorted).c_str(), stdout);
  return 0;
}
