// picture.h - one panel of a preview: grid, sprites, overlays and its label.
#pragma once

#include <string>
#include <vector>

#include "core/flight.h"
#include "core/simulation.h"
#include "raster.h"
#include "texture.h"

namespace trailview {

// The picture's background, a dark slate, so both light and dark sprites show.
constexpr Rgb kBackground{0.09f, 0.10f, 0.12f};

// What a panel shows besides the sprites. The overlays are drawn beneath the
// sprites, so a small sprite is never hidden by a line.
struct Overlays {
  bool grid = true;
  bool path = false;    // the flight path, the flyer now, and where it stopped, jumped or went
  bool box = false;     // the trail's box as its entity holds it (pos +- extent)
  bool extent = false;  // the rectangle the drawn sprites really cover
  bool frame = true;    // a thin frame around the panel, which keeps filmstrip panels apart
  bool legend = true;   // the overlays' names in their colours, top right
  Rgb background = kBackground;
};

struct PanelText {
  std::string title;   // top left, e.g. "t=1.50 s"
  std::string detail;  // below it, e.g. "12 live"
};

// A snapshot of a run as one panel; the path overlay marks the run's events.
Image RenderPanel(const Camera& camera, ShaderBank& shaders, const Snapshot& snapshot, const RunSettings& run,
                  const std::vector<PathSample>& path, const Overlays& overlays, const PanelText& text);

// The grid, path, box and drawn-extent overlays that are on, beneath the sprites.
void DrawOverlays(Image& image, const Camera& camera, const RunSettings& run, const std::vector<PathSample>& path,
                  const Snapshot& snapshot, const Overlays& overlays);

// Panels in rows of columns, left to right then top to bottom.
Image Sheet(const std::vector<Image>& panels, int columns, Rgb background);

}  // namespace trailview
