// preview.h - the runs behind a picture and the panels they make.
//
// One picture, a filmstrip or an animation comes from one run, with the frame's draw
// list taken at each moment asked for; a frame-step comparison is one run per step and
// a --vary sheet one run per combination, from the same seed, each ending in a panel.
// The camera frames the whole flight plus the room its sprites can take (or, with
// --fit trail, the sprites alone, found by a run of their own), then --zoom; it stays
// the same for every panel unless --follow centres each on the flyer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/flight.h"
#include "core/simulation.h"
#include "kelVObjClass.h"
#include "render/picture.h"
#include "render/raster.h"
#include "render/texture.h"

namespace trailview {

// --fit: frame the whole flight (the path and the room its sprites can take) or only
// where the sprites are at the moments shown.
enum class Fit { Flight, Trail };

// --vary NAME=A,B,C: the same flight with each value of one parameter, 2 to
// kMaxVaryValues of them (the command line's and the studio's sheets alike).
// NAME@K=A,B,C varies the key at place K (0 the first) of a key text instead, each
// value that key's value or "TIME VALUE".
constexpr int kMaxVaryValues = 8;
struct Vary {
  std::string name;
  std::vector<std::string> values;
  int key = -1;
};

// What the pictures of a flight show: the view and each panel's size, the moments (one,
// a filmstrip, a frame-step comparison, variants, or an animation's frames a second),
// the overlays and the camera, and what is said on the way.
struct Preview {
  View view = View::Iso;
  int width = 800, height = 600;
  int frames = 1;
  std::vector<uint32_t> compareSteps;
  Overlays overlays;
  int fps = 25;

  // Camera: what is framed, how near, and the panel's look.
  Fit fit = Fit::Flight;
  float zoom = 1;
  bool follow = false;  // each panel centred on the flyer
  Rgb background = kBackground;
  int columns = 0;  // panels per row; 0: up to 8

  // Variants: one panel per value, a second --vary makes a grid.
  std::vector<Vary> vary;
  bool plain = false;  // no grid, labels or frame: just the sprites
  bool progress = true;
  bool verbose = false;  // the plug-in's path and the camera's scale and centre
};

struct Outcome {
  RunResult run;  // for a comparison: the last step's run; for a --vary grid, liveEnd is all panels'
  int panels = 1;  // the runs of a --vary grid, each a panel
  Image picture{1, 1, kBackground};
};

bool RenderMoments(kelFlyEffectClass* cls, const Flight& flight, const Preview& preview, ShaderBank& shaders,
                   Outcome& outcome, std::string& why);
// Also prints, per step, the sprites live at the end and the largest distance to the first step.
bool RenderComparison(kelFlyEffectClass* cls, const Flight& flight, const Preview& preview, ShaderBank& shaders,
                      Outcome& outcome, std::string& why);

// The flight as frames at --fps (each shown for 1/fps s): frame is called with each
// panel and its index from 0 and answers false with why to stop.
constexpr int kMaxAnimationFrames = 1500;
// And at most this many pixels over all its frames (1000 frames of 1280 x 960), so that
// no animation runs for hours: frames times width times height.
constexpr uint64_t kMaxAnimationPixels = 1000ull * 1280 * 960;
using FrameSink = std::function<bool(const Image& frame, int index, std::string& why)>;
bool RenderAnimation(kelFlyEffectClass* cls, const Flight& flight, const Preview& preview, ShaderBank& shaders,
                     const FrameSink& frame, Outcome& outcome, std::string& why);

// --vary: every value can be set (why names the first that cannot); the class keeps its values.
bool CheckVariants(kelObjClass* cls, const Preview& preview, std::string& why);
// One panel per combination of the --vary values on the same flight, each labelled.
bool RenderVariants(kelFlyEffectClass* cls, const Flight& flight, const Preview& preview, ShaderBank& shaders,
                    Outcome& outcome, std::string& why);

// The flight plus room for what the sprites can reach around it, as every picture
// is framed; farthest widens it by a copy of the path moved that far (flyers side by side).
Bounds FlightBounds(kelObjClass* cls, const std::vector<PathSample>& path, D3DXVECTOR3 farthest = {0, 0, 0});

std::string FormatSeconds(uint64_t ticks);  // "1.50 s"

}  // namespace trailview
