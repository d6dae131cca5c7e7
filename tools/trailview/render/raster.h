// raster.h - the software renderer: a picture, a camera and what can be drawn on it.
//
// The camera is orthographic and frames a box of world space: views top (looking
// down), side (along -z), front (along -x) and iso (from +x +y +z). y is up. Sprites
// are camera-facing squares, turned by their angle (counter-clockwise on the picture
// for a positive angle), tinted by their ARGB colour and blended in the order drawn.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "d3dx.h"
#include "png_io.h"
#include "texture.h"

namespace trailview {

// The round step of the 1-2-5 series (..., 0.5, 1, 2, 5, 10, ...) at or above raw; 1
// for a raw that is not a positive finite number. The picture's grid, the studio's
// sliders and the page's grid (from the steps the studio sends) all take theirs here.
template <typename T>
T NiceStep(T raw) {
  if (!(raw > 0) || !std::isfinite(raw)) return 1;
  const T decade = std::pow(T(10), std::floor(std::log10(raw)));
  for (T step : {T(1), T(2), T(5)})
    if (decade * step >= raw) return decade * step;
  return decade * 10;
}

struct Rgb {
  float r, g, b;
};

class Image {
 public:
  Image(int width, int height, Rgb fill);
  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb& At(int x, int y) { return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x]; }
  const Rgb& At(int x, int y) const {
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x];
  }
  // Over-blends (or adds) one pixel; outside the picture nothing happens.
  void Blend(int x, int y, Rgb c, float alpha);
  void Add(int x, int y, Rgb c, float alpha);
  void Paste(const Image& src, int x, int y);
  Rgba8Image ToRgba8() const;

 private:
  int width_, height_;
  std::vector<Rgb> pixels_;
};

struct Bounds {
  D3DXVECTOR3 min{1e30f, 1e30f, 1e30f};
  D3DXVECTOR3 max{-1e30f, -1e30f, -1e30f};
  void Add(const D3DXVECTOR3& p);
  void Grow(float margin);
  bool Empty() const { return min.x > max.x; }
};

enum class View { Top, Side, Front, Iso };

struct Point2 {
  float x, y;
};

class Camera {
 public:
  // Fits the box into a picture of width x height, centred, with a small border.
  static Camera Frame(View view, const Bounds& world, int width, int height);
  // The same framing seen from any direction: yaw degrees about y (0: looking along -z,
  // as side; 90: as front) and pitch degrees up from the ground (90: as top), clamped to
  // -90..90. Yaw 45 and pitch 35.26 is iso. Its grid is the ground's, as iso's.
  static Camera Orbit(float yaw, float pitch, const Bounds& world, int width, int height);
  // The same view nearer (factor > 1) or farther, about the same centre.
  Camera Zoomed(float factor) const;
  // The same view and scale with p at the middle of the picture.
  Camera CentredOn(const D3DXVECTOR3& p) const;
  Point2 Project(const D3DXVECTOR3& p) const;
  float PixelsPerUnit() const { return scale_; }
  const D3DXVECTOR3& Centre() const { return centre_; }  // drawn at the middle of the picture
  View GetView() const { return view_; }
  const D3DXVECTOR3& Right() const { return right_; }  // the picture's axes in the world, unit long
  const D3DXVECTOR3& Up() const { return up_; }
  const Bounds& World() const { return world_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  void FitWorld(const Bounds& world, int width, int height);

  View view_ = View::Iso;
  D3DXVECTOR3 right_{1, 0, 0}, up_{0, 1, 0}, centre_{0, 0, 0};
  float scale_ = 1;
  int width_ = 1, height_ = 1;
  Bounds world_;
};

// One sprite: a square of side |size| world units at pos, turned by angle radians.
void DrawSprite(Image& image, const Camera& camera, const D3DXVECTOR3& pos, float size, float angle, uint32_t argb,
                const Texture& texture);
// skipFirst leaves out a's own pixel, for a polyline whose segments share their ends.
void DrawLine(Image& image, Point2 a, Point2 b, Rgb c, float alpha, bool skipFirst = false);
void DrawRect(Image& image, Point2 a, Point2 b, Rgb c, float alpha);
void DrawCross(Image& image, Point2 p, float half, Rgb c, float alpha);
// The box's twelve edges, projected.
void DrawBox(Image& image, const Camera& camera, const D3DXVECTOR3& centre, const D3DXVECTOR3& half, Rgb c,
             float alpha);
// Text in the 5x7 font, scale pixels per font pixel, with a dark shadow; answers its width.
int DrawText(Image& image, int x, int y, const std::string& text, Rgb c, int scale);
int TextWidth(const std::string& text, int scale);
// Faint lines every round number of world units in the view's plane (the ground
// plane for iso), with the spacing written in the lower left corner.
void DrawGrid(Image& image, const Camera& camera);

}  // namespace trailview
