// raster.cpp - pixels, the camera's projection, sprites, lines, text and the grid.
#include "raster.h"

#include <algorithm>
#include <cmath>

#include "font.h"

namespace trailview {

namespace {

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The negated test sends NaN to 0 along with zero and negatives, so the cast sees only values
// between 0 and 1. Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
uint8_t ToByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<uint8_t>(v * 255 + 0.5f);
}

// Liang-Barsky: cuts the segment to the rectangle; false when nothing is left.
bool ClipSegment(Point2& a, Point2& b, float x0, float y0, float x1, float y1) {
  // t0..t1 is the part of the segment still inside, and each edge can only narrow it. From (-10,
  // 5) to (10, 5) with x0 = 0, the left edge gives t = -10 / -20 = 0.5, so the new start is x =
  // -10 + 20 * 0.5 = 0.
  float t0 = 0, t1 = 1;
  float dx = b.x - a.x, dy = b.y - a.y;
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to this edge never crosses it, so it is either wholly outside or not
    // limited by it; this also avoids dividing by zero.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    float t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // Both new ends are measured from the old a, so a is overwritten last.
  Point2 start{a.x + dx * t0, a.y + dy * t0};
  b = {a.x + dx * t1, a.y + dy * t1};
  a = start;
  return true;
}

bool Finite(Point2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A pixel index from a finite coordinate, held within lo..hi as a float first: a
// coordinate far off the picture (a sprite of size 1e30) does not fit an int.
int PixelIndex(float v, int lo, int hi) {
  // std::clamp hands a NaN straight through and the cast would then be undefined, so callers test
  // for finite values first.
  return static_cast<int>(std::clamp(v, static_cast<float>(lo), static_cast<float>(hi)));
}

std::string FormatSpacing(float spacing) {
  char text[32];
  if (spacing >= 1)
    std::snprintf(text, sizeof text, "%g", static_cast<double>(spacing));
  else
    std::snprintf(text, sizeof text, "%.3g", static_cast<double>(spacing));
  return text;
}

}  // namespace

// The sizes are widened before they are multiplied, so the product cannot overflow an int. Neither
// may be negative, as it would turn into a huge count.
Image::Image(int width, int height, Rgb fill)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

// The test on alpha is negated so that NaN is dropped too. Alpha is capped at 1, which keeps the
// result between the old colour and c: 0.2 towards 1 at 0.25 gives 0.4.
void Image::Blend(int x, int y, Rgb c, float alpha) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || !(alpha > 0)) return;
  alpha = std::min(alpha, 1.0f);
  Rgb& d = At(x, y);
  d.r += (c.r - d.r) * alpha;
  d.g += (c.g - d.g) * alpha;
  d.b += (c.b - d.b) * alpha;
}

// Sums are not capped here, so overlapping glows can pass 1 until ToRgba8 cuts them. A later Blend
// starts from the full value: black at 0.5 over 1.6 leaves 0.8.
void Image::Add(int x, int y, Rgb c, float alpha) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || !(alpha > 0)) return;
  Rgb& d = At(x, y);
  d.r += c.r * alpha;
  d.g += c.g * alpha;
  d.b += c.b * alpha;
}

// Pixels are replaced, not blended, and each is tested against this picture, so x and y may be
// negative or the source may hang over an edge.
void Image::Paste(const Image& src, int x, int y) {
  for (int sy = 0; sy < src.height_; ++sy)
    for (int sx = 0; sx < src.width_; ++sx) {
      int dx = x + sx, dy = y + sy;
      if (dx >= 0 && dy >= 0 && dx < width_ && dy < height_) At(dx, dy) = src.At(sx, sy);
    }
}

Rgba8Image Image::ToRgba8() const {
  Rgba8Image out;
  out.width = width_;
  out.height = height_;
  out.pixels.resize(pixels_.size() * 4);
  for (std::size_t i = 0; i < pixels_.size(); ++i) {
    out.pixels[i * 4 + 0] = ToByte(pixels_[i].r);
    out.pixels[i * 4 + 1] = ToByte(pixels_[i].g);
    out.pixels[i * 4 + 2] = ToByte(pixels_[i].b);
    out.pixels[i * 4 + 3] = 255;
  }
  return out;
}

// A point with one bad coordinate is dropped whole, since an infinite corner would ruin the
// camera's scale. The first good point becomes both min and max, because the box starts inverted.
void Bounds::Add(const D3DXVECTOR3& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
  min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
  max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

void Bounds::Grow(float margin) {
  if (Empty()) return;
  min = min - D3DXVECTOR3{margin, margin, margin};
  max = max + D3DXVECTOR3{margin, margin, margin};
}

// Chooses the world directions that become the picture's right and up, then measures the box's
// corners along them to find the scale. The two must be perpendicular and of unit length, or one
// scale would not serve both axes.
Camera Camera::Frame(View view, const Bounds& world, int width, int height) {
  Camera c;
  c.view_ = view;
  c.width_ = width;
  c.height_ = height;
  c.world_ = world;
  // Without this the inverted 1e30 corners of an empty box would give a scale close to zero; a
  // cube of 100 units about the origin is framed instead.
  if (c.world_.Empty()) {
    c.world_.Add({-50, -50, -50});
    c.world_.Add({50, 50, 50});
  }
  switch (view) {
    case View::Top:
      c.right_ = {1, 0, 0};
      c.up_ = {0, 0, -1};
      break;
    case View::Side:
      c.right_ = {1, 0, 0};
      c.up_ = {0, 1, 0};
      break;
    case View::Front:
      c.right_ = {0, 0, -1};
      c.up_ = {0, 1, 0};
      break;
    case View::Iso: {
      // Both axes are perpendicular to (1, 1, 1), the direction looked from, and to each other.
      // The divisors make them unit long: 1 + 1 = 2 and 1 + 4 + 1 = 6 under the roots.
      const float s2 = 1 / std::sqrt(2.0f), s6 = 1 / std::sqrt(6.0f);
      c.right_ = {s2, 0, -s2};
      c.up_ = {-s6, 2 * s6, -s6};
      break;
    }
  }
  const Bounds& w = c.world_;
  c.centre_ = (w.min + w.max) * 0.5f;
  float spanX = 0, spanY = 0;
  // The three bits of i pick min or max on x, y and z, which visits all eight corners. The span is
  // twice the farthest corner's distance because the centre is drawn in the middle.
  for (int i = 0; i < 8; ++i) {
    D3DXVECTOR3 corner{(i & 1) ? w.max.x : w.min.x, (i & 2) ? w.max.y : w.min.y, (i & 4) ? w.max.z : w.min.z};
    D3DXVECTOR3 d = corner - c.centre_;
    spanX = std::max(spanX, 2 * std::fabs(Dot(d, c.right_)));
    spanY = std::max(spanY, 2 * std::fabs(Dot(d, c.up_)));
  }
  // A flat or single-point box spans nothing along some axis; the floor keeps the divisions below
  // finite.
  spanX = std::max(spanX, 1e-3f);
  spanY = std::max(spanY, 1e-3f);
  // The tighter axis decides. A side view of a box 100 wide and 50 high in 800 x 600 gives 752 /
  // 100 = 7.52 and 564 / 50 = 11.28, so 7.52 pixels per unit is used.
  c.scale_ = std::min(static_cast<float>(width) * 0.94f / spanX, static_cast<float>(height) * 0.94f / spanY);
  return c;
}

// A factor that is zero, negative or not finite leaves the scale alone. World() keeps the framed
// box, so the iso grid still covers the same ground.
Camera Camera::Zoomed(float factor) const {
  Camera c = *this;
  if (std::isfinite(factor) && factor > 0) c.scale_ *= factor;
  return c;
}

Camera Camera::CentredOn(const D3DXVECTOR3& p) const {
  Camera c = *this;
  if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) c.centre_ = p;
  return c;
}

// Distance along the view direction is simply lost, as there is no perspective. Up is subtracted
// because picture rows grow downward.
Point2 Camera::Project(const D3DXVECTOR3& p) const {
  D3DXVECTOR3 d = p - centre_;
  return {static_cast<float>(width_) * 0.5f + Dot(d, right_) * scale_,
          static_cast<float>(height_) * 0.5f - Dot(d, up_) * scale_};
}

// Works backwards from the picture: each pixel in a box around the turned square is mapped into
// the texture, so no angle or size can leave holes.
void DrawSprite(Image& image, const Camera& camera, const D3DXVECTOR3& pos, float size, float angle, uint32_t argb,
                const Texture& texture) {
  Point2 c = camera.Project(pos);
  float side = std::fabs(size) * camera.PixelsPerUnit();
  // These checks come before any PixelIndex call, which needs finite input, and before Sample,
  // which needs at least one texel.
  if (!Finite(c) || !std::isfinite(side) || !std::isfinite(angle) || texture.width <= 0) return;
  const float ca = static_cast<float>((argb >> 24) & 255) / 255.0f;
  // The checker pattern keeps its own colours whatever the sprite's tint; the sprite's alpha still
  // applies to it.
  const Rgb tint = texture.standIn ? Rgb{1, 1, 1}
                                   : Rgb{static_cast<float>((argb >> 16) & 255) / 255.0f,
                                         static_cast<float>((argb >> 8) & 255) / 255.0f,
                                         static_cast<float>(argb & 255) / 255.0f};
  auto put = [&](int x, int y, const float* t, float coverage) {
    Rgb colour{t[0] * tint.r, t[1] * tint.g, t[2] * tint.b};
    float alpha = t[3] * ca * coverage;
    if (texture.additive)
      image.Add(x, y, colour, alpha);
    else
      image.Blend(x, y, colour, alpha);
  };
  // A side of 0.5 pixel weighs 0.25. The limits -1 and the picture's size both lie outside, so
  // Blend and Add drop a far-off sprite; limits inside the picture would pile such sprites up
  // along its border.
  if (side < 1) {
    // Smaller than a pixel: its mean colour, weighted by the area it covers.
    put(PixelIndex(std::floor(c.x), -1, image.Width()), PixelIndex(std::floor(c.y), -1, image.Height()), texture.mean,
        side * side);
    return;
  }
  // reach is half the square's diagonal, the root of 2 rounded up, so the box holds the square at
  // any angle.
  const float half = side * 0.5f, reach = half * 1.41422f;
  if (c.x + reach < 0 || c.y + reach < 0 || c.x - reach > static_cast<float>(image.Width()) ||
      c.y - reach > static_cast<float>(image.Height()))
    return;
  // Holding the box to the picture bounds the loops by the picture's size, however large the
  // sprite is.
  const int x0 = PixelIndex(std::floor(c.x - reach), 0, image.Width() - 1);
  const int x1 = PixelIndex(std::ceil(c.x + reach), 0, image.Width() - 1);
  const int y0 = PixelIndex(std::floor(c.y - reach), 0, image.Height() - 1);
  const int y1 = PixelIndex(std::ceil(c.y + reach), 0, image.Height() - 1);
  // Picture to texture: undo the turn, then scale the square onto 0..1 (the picture's y grows downward).
  const float cs = std::cos(angle) / side, sn = std::sin(angle) / side;
  float t[4];
  for (int y = y0; y <= y1; ++y) {
    const float dy = static_cast<float>(y) + 0.5f - c.y;
    for (int x = x0; x <= x1; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - c.x;
      // With side 10 and no turn, a pixel 5 to the right has u = 5 / 10 + 0.5 = 1, the right edge.
      // At a quarter turn u = -dy / 10 + 0.5, so that edge points up: counter-clockwise.
      const float u = dx * cs - dy * sn + 0.5f;
      const float v = dx * sn + dy * cs + 0.5f;
      if (u < 0 || u > 1 || v < 0 || v > 1) continue;
      texture.Sample(u, v, t);
      put(x, y, t, 1.0f);
    }
  }
}

void DrawLine(Image& image, Point2 a, Point2 b, Rgb c, float alpha, bool skipFirst) {
  if (!Finite(a) || !Finite(b)) return;
  // ClipSegment moves a in place, and skipFirst needs to know whether it did.
  const Point2 unclipped = a;
  const int w = image.Width(), h = image.Height();
  if (!ClipSegment(a, b, 0, 0, static_cast<float>(w - 1), static_cast<float>(h - 1))) return;
  // Ends far apart can overflow the clip's arithmetic: what is left must be finite.
  if (!Finite(a) || !Finite(b)) return;
  float dx = b.x - a.x, dy = b.y - a.y;
  // One step per pixel of the longer axis leaves no gaps: (0, 0) to (10, 4) takes 10 steps of 1
  // across and 0.4 down. Clipping beforehand keeps the count within the picture's size.
  const int steps = PixelIndex(std::ceil(std::max(std::fabs(dx), std::fabs(dy))), 0, w + h);
  // The shared end is the first pixel only when clipping left a where it was.
  const int first = skipFirst && a.x == unclipped.x && a.y == unclipped.y ? 1 : 0;
  // Both ends coincide, so the division by steps below must not be reached.
  if (steps == 0) {
    if (first == 0) image.Blend(PixelIndex(a.x + 0.5f, -1, w), PixelIndex(a.y + 0.5f, -1, h), c, alpha);
    return;
  }
  // Each pixel once: a translucent line must not darken where two steps round alike.
  int lastX = -2, lastY = -2;
  for (int i = 0; i <= steps; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(steps);
    const int x = PixelIndex(a.x + dx * t + 0.5f, -1, w), y = PixelIndex(a.y + dy * t + 0.5f, -1, h);
    if (i >= first && (x != lastX || y != lastY)) image.Blend(x, y, c, alpha);
    // The position is recorded even when the first pixel was skipped, so a second step rounding to
    // that same pixel is left out too.
    lastX = x;
    lastY = y;
  }
}

void DrawRect(Image& image, Point2 a, Point2 b, Rgb c, float alpha) {
  DrawLine(image, {a.x, a.y}, {b.x, a.y}, c, alpha);
  DrawLine(image, {b.x, a.y}, {b.x, b.y}, c, alpha);
  DrawLine(image, {b.x, b.y}, {a.x, b.y}, c, alpha);
  DrawLine(image, {a.x, b.y}, {a.x, a.y}, c, alpha);
}

void DrawCross(Image& image, Point2 p, float half, Rgb c, float alpha) {
  DrawLine(image, {p.x - half, p.y - half}, {p.x + half, p.y + half}, c, alpha);
  DrawLine(image, {p.x - half, p.y + half}, {p.x + half, p.y - half}, c, alpha);
}

void DrawBox(Image& image, const Camera& camera, const D3DXVECTOR3& centre, const D3DXVECTOR3& half, Rgb c,
             float alpha) {
  Point2 corner[8];
  for (int i = 0; i < 8; ++i) {
    D3DXVECTOR3 p{centre.x + ((i & 1) ? half.x : -half.x), centre.y + ((i & 2) ? half.y : -half.y),
                  centre.z + ((i & 4) ? half.z : -half.z)};
    corner[i] = camera.Project(p);
  }
  // Corners joined by an edge differ in exactly one bit. Starting only from the end with that bit
  // clear draws each edge once: 8 * 3 / 2 = 12.
  for (int i = 0; i < 8; ++i)
    for (int bit = 1; bit < 8; bit <<= 1)
      if ((i & bit) == 0) DrawLine(image, corner[i], corner[i | bit], c, alpha);
}

// Counts bytes, as DrawText does when it advances, so a multi-byte character is as wide as its
// bytes.
int TextWidth(const std::string& text, int scale) {
  return text.empty() ? 0 : (static_cast<int>(text.size()) * kGlyphAdvance - 1) * scale;
}

// The whole shadow is drawn before any of the text, so one letter's shadow cannot darken its
// neighbour.
int DrawText(Image& image, int x, int y, const std::string& text, Rgb c, int scale) {
  for (int pass = 0; pass < 2; ++pass) {
    const Rgb colour = pass == 0 ? Rgb{0, 0, 0} : c;
    const float alpha = pass == 0 ? 0.75f : 1.0f;
    const int offset = pass == 0 ? std::max(1, scale / 2) : 0;
    int cx = x;
    for (char ch : text) {
      const uint8_t* rows = Glyph(ch);
      // The highest of a row's kGlyphWidth bits is its leftmost column; each set bit becomes a
      // square of scale x scale pixels.
      for (int gy = 0; gy < kGlyphHeight; ++gy)
        for (int gx = 0; gx < kGlyphWidth; ++gx)
          if (rows[gy] & (1u << (kGlyphWidth - 1 - gx)))
            for (int sy = 0; sy < scale; ++sy)
              for (int sx = 0; sx < scale; ++sx)
                image.Blend(cx + gx * scale + sx + offset, y + gy * scale + sy + offset, colour, alpha);
      cx += kGlyphAdvance * scale;
    }
  }
  return TextWidth(text, scale);
}

void DrawGrid(Image& image, const Camera& camera) {
  const Rgb line{1, 1, 1};
  const float faint = 0.07f, axis = 0.16f;
  const float w = static_cast<float>(image.Width()), h = static_cast<float>(image.Height());
  const float ppu = camera.PixelsPerUnit();
  // Aims at no more than about 12 gaps along the longer side: 800 pixels at 7.52 per unit are
  // 106.4 units, a twelfth is 8.87, and the step becomes 10.
  const float spacing = NiceStep(std::max(w, h) / ppu / 12.0f);
  const Bounds& b = camera.World();
  if (camera.GetView() == View::Iso) {
    // The ground under the flight, reaching a little beyond it.
    const float y = b.min.y;
    // Rounding outward puts the lines on multiples of the spacing and still covers the box:
    // -37..42 at spacing 10 becomes -40..50.
    const float x0 = std::floor(b.min.x / spacing) * spacing, x1 = std::ceil(b.max.x / spacing) * spacing;
    const float z0 = std::floor(b.min.z / spacing) * spacing, z1 = std::ceil(b.max.z / spacing) * spacing;
    // x gathers rounding error as it is summed, so half a step of slack keeps the last line, and
    // the axis is recognised by being near 0 rather than equal to it.
    for (float x = x0; x <= x1 + spacing * 0.5f; x += spacing)
      DrawLine(image, camera.Project({x, y, z0}), camera.Project({x, y, z1}), line,
               std::fabs(x) < spacing * 0.5f ? axis : faint);
    for (float z = z0; z <= z1 + spacing * 0.5f; z += spacing)
      DrawLine(image, camera.Project({x0, y, z}), camera.Project({x1, y, z}), line,
               std::fabs(z) < spacing * 0.5f ? axis : faint);
  } else {
    // The plane of the picture: lines at round values of the two world axes it shows.
    Point2 origin = camera.Project({0, 0, 0});
    const float firstX = origin.x - std::floor(origin.x / (spacing * ppu)) * spacing * ppu;
    for (float x = firstX; x < w; x += spacing * ppu)
      DrawLine(image, {x, 0}, {x, h - 1}, line, std::fabs(x - origin.x) < 0.5f ? axis : faint);
    const float firstY = origin.y - std::floor(origin.y / (spacing * ppu)) * spacing * ppu;
    for (float y = firstY; y < h; y += spacing * ppu)
      DrawLine(image, {0, y}, {w - 1, y}, line, std::fabs(y - origin.y) < 0.5f ? axis : faint);
  }
  DrawText(image, 6, image.Height() - 6 - kGlyphHeight, "grid " + FormatSpacing(spacing), {0.6f, 0.6f, 0.65f}, 1);
}

}  // namespace trailview
