// picture.cpp - composing a panel in drawing order: grid, sprites, overlays, text.
#include "picture.h"

#include <algorithm>
#include <cmath>

namespace trailview {

namespace {

// Builds a panel by laying things over one another on a single Image, so call order decides what
// covers what. RenderPanel fills the background, has DrawOverlays add the overlays that are on,
// then draws the sprites, and last the legend, labels and frame. The helpers turn world positions
// into pixels through the same Camera, and the legend reuses the overlay colours so that names and
// lines match. Sheet works on finished panels and pastes them into equal cells.
constexpr Rgb kPathColour{1.0f, 0.85f, 0.2f};
constexpr Rgb kBoxColour{0.2f, 0.9f, 1.0f};
constexpr Rgb kExtentColour{1.0f, 0.35f, 0.55f};
constexpr Rgb kTextColour{0.95f, 0.95f, 0.95f};

// The path as flown so far is drawn bright; ahead of the flyer it fades toward the
// end, so the direction of flight reads at a glance. A ring marks the start.
void DrawPath(Image& image, const Camera& camera, const RunSettings& run, const std::vector<PathSample>& path,
              const Snapshot& snapshot) {
  // Ticks become seconds here to compare with the samples' times: 1500 ticks are 1.5.
  const float now = static_cast<float>(snapshot.ticks) / 1000.0f;
  const float end = path.empty() ? now : path.back().seconds;
  // Samples closer than two pixels are merged, and joined segments do not blend their
  // shared pixel twice, so a faint stretch stays faint.
  std::size_t from = 0;
  // True while the last line drawn ended at sample from; a jump clears it, so the next stretch
  // draws its own first pixel.
  bool joined = false;
  for (std::size_t i = 1; i < path.size(); ++i) {
    // No line crosses a jump: the sample after the gap becomes the start of a new stretch.
    if (path[i].jump) {
      from = i;
      joined = false;
      continue;
    }
    const Point2 a = camera.Project(path[from].pos), b = camera.Project(path[i].pos);
    // The end of a stretch is drawn even when it is under two pixels away, or the path would stop
    // short. The size test comes first, which keeps path[i + 1] in range.
    const bool last = i + 1 == path.size() || path[i + 1].jump;
    // Skipping leaves from where it was, so small moves add up until they are long enough to draw.
    if (!last && std::fabs(b.x - a.x) < 2 && std::fabs(b.y - a.y) < 2) continue;
    const float t = path[i].seconds;
    // With now 2 and end 6, a sample at 4 gets 0.55 - 0.4 * 2 / 4 = 0.35 and the one at 6 gets
    // 0.15. The floor on the divisor prevents a division by zero.
    const float alpha = t <= now ? 1.0f : 0.55f - 0.4f * (t - now) / std::max(1e-3f, end - now);
    DrawLine(image, a, b, kPathColour, alpha, joined);
    from = i;
    joined = true;
  }
  if (!path.empty()) {
    const Point2 start = camera.Project(path.front().pos);
    // Sixteen chords of 0.3927 radians, about a sixteenth of a turn each, close the ring.
    for (int k = 0; k < 16; ++k) {
      const float a0 = 0.3927f * static_cast<float>(k), a1 = 0.3927f * static_cast<float>(k + 1);
      DrawLine(image, {start.x + 5 * std::cos(a0), start.y + 5 * std::sin(a0)},
               {start.x + 5 * std::cos(a1), start.y + 5 * std::sin(a1)}, kPathColour, 1.0f);
    }
  }
  const Flight& flight = run.flight;
  // Events outside 0..run.Seconds() get no cross. Those later than the snapshot still do, since
  // the position comes from FlyerAt and not from the snapshot.
  auto mark = [&](float at) {
    if (at >= 0 && at <= run.Seconds()) DrawCross(image, camera.Project(FlyerAt(flight, at).pos), 5, kPathColour, 1.0f);
  };
  mark(flight.stopAt);
  mark(flight.teleportAt);
  mark(flight.removeAt);
  // The flyer itself: a small square, hollow once it has been removed.
  Point2 p = camera.Project(snapshot.flyer);
  DrawRect(image, {p.x - 3, p.y - 3}, {p.x + 3, p.y + 3}, kPathColour, 1.0f);
  // Five rows, from -2 to 2, fill the inside of the outline drawn at 3 pixels.
  if (!snapshot.flyerRemoved)
    for (int d = -2; d <= 2; ++d)
      DrawLine(image, {p.x - 2, p.y + static_cast<float>(d)}, {p.x + 2, p.y + static_cast<float>(d)}, kPathColour,
               1.0f);
}

void DrawBoxes(Image& image, const Camera& camera, const Snapshot& snapshot) {
  for (const TrailBox& b : snapshot.boxes) {
    // An empty box (no sprites) has a negative extent.
    if (b.extent.x < 0 || b.extent.y < 0 || b.extent.z < 0) continue;
    // The extent is half the box's size: 10 gives an edge of 20 units. A zero extent is still
    // drawn, flattened along that axis.
    DrawBox(image, camera, b.pos, b.extent, kBoxColour, 1.0f);
  }
}

// What the sprites cover on the picture: each square turned by its angle.
void DrawDrawnExtent(Image& image, const Camera& camera, const Snapshot& snapshot) {
  // The limits start reversed, so the first usable sprite sets all four; if none is usable, x0
  // stays above x1 and no rectangle is drawn.
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (int i = 0; i < snapshot.drawCount; ++i) {
    const kelHostDraw& d = snapshot.draws[i];
    Point2 c = camera.Project(d.pos);
    float half = std::fabs(d.size) * camera.PixelsPerUnit() * 0.5f;
    // Half the width of the turned square's upright bounding box: a half side of 10 reaches 10 at
    // angle 0 and about 14.1 at 45 degrees.
    float reach = half * (std::fabs(std::cos(d.angle)) + std::fabs(std::sin(d.angle)));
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
  // y moves on only for an overlay that is on, so the names close up without gaps.
  auto entry = [&](bool on, const char* name, Rgb colour) {
    if (!on) return;
    int x = image.Width() - 6 - TextWidth(name, 1);
    DrawText(image, x, y, name, colour, 1);
    y += 10;
  };
  entry(overlays.path, "path", kPathColour);
  entry(overlays.box, "box", kBoxColour);
  entry(overlays.extent, "drawn", kExtentColour);
}

}  // namespace

void DrawOverlays(Image& image, const Camera& camera, const RunSettings& run, const std::vector<PathSample>& path,
                  const Snapshot& snapshot, const Overlays& overlays) {
  if (overlays.grid) DrawGrid(image, camera);
  if (overlays.path) DrawPath(image, camera, run, path, snapshot);
  if (overlays.box) DrawBoxes(image, camera, snapshot);
  if (overlays.extent) DrawDrawnExtent(image, camera, snapshot);
}

Image RenderPanel(const Camera& camera, ShaderBank& shaders, const Snapshot& snapshot, const RunSettings& run,
                  const std::vector<PathSample>& path, const Overlays& overlays, const PanelText& text) {
  // The image must have the camera's size, because Project answers pixels for that size.
  Image image(camera.Width(), camera.Height(), overlays.background);
  DrawOverlays(image, camera, run, path, snapshot, overlays);
  for (int i = 0; i < snapshot.drawCount; ++i) {
    const kelHostDraw& d = snapshot.draws[i];
    DrawSprite(image, camera, d.pos, d.size, d.angle, d.color, shaders.ForHandle(d.shader));
  }
  if (overlays.legend) DrawLegend(image, overlays);
  // At scale 2 the title's glyphs end at row 20 and the detail starts at 26; at scale 1 these are
  // 13 and 16.
  const int scale = camera.Height() >= 400 ? 2 : 1;
  if (!text.title.empty()) DrawText(image, 6, 6, text.title, kTextColour, scale);
  if (!text.detail.empty()) DrawText(image, 6, 6 + 10 * scale, text.detail, {0.7f, 0.7f, 0.75f}, 1);
  if (overlays.frame)
    DrawRect(image, {0, 0}, {static_cast<float>(image.Width() - 1), static_cast<float>(image.Height() - 1)},
             {0.3f, 0.3f, 0.35f}, 1.0f);
  return image;
}

Image Sheet(const std::vector<Image>& panels, int columns, Rgb background) {
  if (panels.empty()) return Image(1, 1, background);
  // Ten columns for three panels become three, and zero or fewer become one, which also keeps the
  // divisions below valid.
  columns = std::max(1, std::min(columns, static_cast<int>(panels.size())));
  // Rounds up so that a part-filled row counts: 7 panels in 3 columns take 3 rows.
  const int rows = (static_cast<int>(panels.size()) + columns - 1) / columns;
  int cellW = 0, cellH = 0;
  // The largest width and height set every cell; a smaller panel sits at its cell's top left with
  // background around the rest.
  for (const Image& p : panels) {
    cellW = std::max(cellW, p.Width());
    cellH = std::max(cellH, p.Height());
  }
  Image sheet(cellW * columns, cellH * rows, background);
  // Panel 4 of a three-column sheet lands in column 1, row 1, both counted from 0.
  for (std::size_t i = 0; i < panels.size(); ++i)
    sheet.Paste(panels[i], static_cast<int>(i) % columns * cellW, static_cast<int>(i) / columns * cellH);
  return sheet;
}

}  // namespace trailview
