// picture.cpp - composing a panel in drawing order: grid, sprites, overlays, text.
#include "picture.h"

#include <algorithm>
#include <cmath>

namespace trailview {

namespace {

// Composes one panel as an image and joins finished panels into a strip. RenderPanel paints in a
// fixed order, so later layers cover earlier ones: grid, sprites, path, boxes, drawn extent,
// legend, text, frame. The helpers that draw world positions project them through the same camera
// as the sprites, which keeps the overlays aligned with them.
constexpr Rgb kPathColour{1.0f, 0.85f, 0.2f};
constexpr Rgb kBoxColour{0.2f, 0.9f, 1.0f};
constexpr Rgb kExtentColour{1.0f, 0.35f, 0.55f};
constexpr Rgb kTextColour{0.95f, 0.95f, 0.95f};

void DrawPath(Image& image, const Camera& camera, const FlightPlan& plan, const std::vector<PathSample>& path,
              const Snapshot& snapshot) {
  // Starts at 1 because each line needs the sample before it. A sample with jump set gets no line
  // leading to it, which leaves a gap in the path.
  for (std::size_t i = 1; i < path.size(); ++i)
    if (!path[i].jump) DrawLine(image, camera.Project(path[i - 1].pos), camera.Project(path[i].pos), kPathColour, 1.0f);
  // A time below zero or past the plan's duration draws no cross, so a negative time switches its
  // mark off.
  auto mark = [&](float at) {
    if (at >= 0 && at <= plan.duration) DrawCross(image, camera.Project(FlyerAt(plan, at).pos), 5, kPathColour, 1.0f);
  };
  mark(plan.stopAt);
  mark(plan.teleportAt);
  mark(plan.removeAt);
  // The flyer itself: a small square, hollow once it has been removed.
  Point2 p = camera.Project(snapshot.flyer);
  DrawRect(image, {p.x - 3, p.y - 3}, {p.x + 3, p.y + 3}, kPathColour, 1.0f);
  if (!snapshot.flyerRemoved)
    for (int d = -2; d <= 2; ++d)
      DrawLine(image, {p.x - 2, p.y + static_cast<float>(d)}, {p.x + 2, p.y + static_cast<float>(d)}, kPathColour,
               1.0f);
}

void DrawBoxes(Image& image, const Camera& camera, const Snapshot& snapshot) {
  for (const TrailBox& b : snapshot.boxes) {
    // An empty box (no sprites) has a negative extent.
    if (b.extent.x < 0 || b.extent.y < 0 || b.extent.z < 0) continue;
    DrawBox(image, camera, b.pos, b.extent, kBoxColour, 1.0f);
  }
}

// What the sprites cover on the picture: each square turned by its angle.
void DrawDrawnExtent(Image& image, const Camera& camera, const Snapshot& snapshot) {
  // The bounds start inverted: the first usable sprite sets all four, and with none x0 stays above
  // x1, so no rectangle is drawn.
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (int i = 0; i < snapshot.drawCount; ++i) {
    const kelHostDraw& d = snapshot.draws[i];
    Point2 c = camera.Project(d.pos);
    float half = std::fabs(d.size) * camera.PixelsPerUnit() * 0.5f;
    // Half the width of the upright box around a turned square. With half at 10 pixels, reach is
    // 10 at angle 0 and about 14.1 at 45 degrees.
    float reach = half * (std::fabs(std::cos(d.angle)) + std::fabs(std::sin(d.angle)));
    // One infinite value would stretch the rectangle without limit, so such a sprite is left out
    // whole.
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(reach)) continue;
    x0 = std::min(x0, c.x - reach);
    y0 = std::min(y0, c.y - reach);
    x1 = std::max(x1, c.x + reach);
    y1 = std::max(y1, c.y + reach);
  }
  if (x0 <= x1) DrawRect(image, {x0, y0}, {x1, y1}, kExtentColour, 1.0f);
}

void DrawLegend(Image& image, const Overlays& overlays) {
  int y = 6;
  auto entry = [&](bool on, const char* name, Rgb colour) {
    if (!on) return;
    int x = image.Width() - 6 - TextWidth(name, 1);
    DrawText(image, x, y, name, colour, 1);
    // Advances only for entries that are on, so the legend has no gaps.
    y += 10;
  };
  entry(overlays.path, "path", kPathColour);
  entry(overlays.box, "box", kBoxColour);
  entry(overlays.extent, "drawn", kExtentColour);
}

}  // namespace

Image RenderPanel(const Camera& camera, ShaderBank& shaders, const Snapshot& snapshot, const FlightPlan& plan,
                  const std::vector<PathSample>& path, const Overlays& overlays, const PanelText& text) {
  Image image(camera.Width(), camera.Height(), kBackground);
  if (overlays.grid) DrawGrid(image, camera);
  for (int i = 0; i < snapshot.drawCount; ++i) {
    const kelHostDraw& d = snapshot.draws[i];
    DrawSprite(image, camera, d.pos, d.size, d.angle, d.color, shaders.ForHandle(d.shader));
  }
  if (overlays.path) DrawPath(image, camera, plan, path, snapshot);
  if (overlays.box) DrawBoxes(image, camera, snapshot);
  if (overlays.extent) DrawDrawnExtent(image, camera, snapshot);
  if (overlays.legend) DrawLegend(image, overlays);
  const int scale = camera.Height() >= 400 ? 2 : 1;
  if (!text.title.empty()) DrawText(image, 6, 6, text.title, kTextColour, scale);
  // The offset follows the title's scale: y is 26 under a doubled title and 16 otherwise.
  if (!text.detail.empty()) DrawText(image, 6, 6 + 10 * scale, text.detail, {0.7f, 0.7f, 0.75f}, 1);
  if (overlays.frame)
    DrawRect(image, {0, 0}, {static_cast<float>(image.Width() - 1), static_cast<float>(image.Height() - 1)},
             {0.3f, 0.3f, 0.35f}, 1.0f);
  return image;
}

Image SideBySide(const std::vector<Image>& panels) {
  int width = 0, height = 0;
  for (const Image& p : panels) {
    width += p.Width();
    height = std::max(height, p.Height());
  }
  // At least 1x1, even for an empty list. Shorter panels sit at the top with background below
  // them.
  Image sheet(std::max(1, width), std::max(1, height), kBackground);
  int x = 0;
  for (const Image& p : panels) {
    sheet.Paste(p, x, 0);
    x += p.Width();
  }
  return sheet;
}

}  // namespace trailview
