// presets.cpp - the shipped examples, read from the page's embedded files.
#include "presets.h"

#include <string>
#include <string_view>

#include "assets.h"
#include "core/paramfile.h"

namespace trailview::studio {

json PresetsJson() {
  json presets = json::array();
  for (int i = 0; i < kAssetCount; ++i) {
    const std::string path = kAssets[i].path;
    if (!path.ends_with(".trail")) continue;
    const std::string_view text(reinterpret_cast<const char*>(kAssets[i].data), kAssets[i].size);
    ParamText params;
    ParseError error;
    if (!ParseParamText(text, params, error)) continue;  // the build's own examples; the tests read them all
    json values = json::object();
    for (const ParamAssignment& a : params.params) values[a.name] = a.value;
    // The first comment line after the header says what the example is.
    std::string about;
    for (std::size_t at = 0; at < text.size() && about.empty();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(at, end - at);
      if (line.starts_with("// ") && line.find("***") == std::string_view::npos) about = line.substr(3);
      at = end + 1;
    }
    presets.push_back({{"name", path.substr(1, path.size() - 7)}, {"about", about}, {"values", values}});
  }
  return presets;
}

}  // namespace trailview::studio
