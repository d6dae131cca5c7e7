// necessary.h - the necessary work of a frame of trails, written by hand, in two layouts.
//
// Each floor does what the behaviour needs for the setup it is built for (the
// defaults, or noise with random offset), and nothing else: per trail and tick the
// frame step, the ageing, the drift while noise is on, the owner's test, the birth
// with its three random draws (five with the offset, the offset and the noise wave
// themselves) and the box; per trail and draw the frame time and the spin, and per
// sprite the spin, the remaining-life fraction, the drawn size, the fade, the colour
// (times the gradient and the size times the curve at the sprite's age, for the
// over-life setup) and the draw call. It makes the same service calls in the same order as the module,
// so its call log, its draw records and its boxes are the module's, bit for bit
// (tests/bench/necessary_floor_test.cpp holds it to that), while it leaves out what a
// setup does not ask for: the kinds of draw it does not use, the finiteness checks,
// the parameters read anew on every tick.
//
//   ModuleLayoutFloor  in the module's own layout: the trails are made by the class's
//                   CreateFlyEffect (trail object, ring and world entity, allocated
//                   as the module allocates them), and the world's passes drive them
//                   through an entity callback of the floor's own.
//   CompactFloor    in a compact layout: one contiguous block per trail, a header of
//                   the fields the setup uses and the ring right behind it; a plain
//                   walk over the blocks in place of the world's passes, so the price
//                   of the module's layout is the gap between the two. It reads and
//                   writes what the engine's interface obliges any trail to: the
//                   owner's record (serial, status, position) and the box in an entity
//                   record of the world's own (world kCompactWorld, no callback).
#pragma once

#include <cstdint>
#include <vector>

#include "kelOverLife.h"
#include "trail_world.h"

namespace bench {

struct CompactHeader;

// The class's parameters as the floors read them, worked out once.
struct FloorConstants {
  void* shader = nullptr;
  int32_t duration = 0;
  int32_t birthDelay = 0;
  int32_t prestep = 0;
  int32_t capacity = 1;
  float minDistance = 0;  // min_range + distance
  float size = 0;         // size_var 0: the drawn factor of a birth is exactly 1
  float grow = 0;
  float angSpeed = 0;
  float invDuration = 0;
  float randomOffset = 0;
  float noisePeriod = 0, noiseAmplitude = 0, noiseAngSpeed = 0;
  float invDurationDrift = 0;  // the drift's spread over a life
  alignas(16) float colourBias[4] = {};
  alignas(16) float colourSlope[4] = {};
  alignas(16) float colourChannels[4] = {};  // the class colour's lanes, which a gradient multiplies
  kelOverLifeKeys colourKeys = {};  // the over-life setup's keys, read from the class's texts
  kelOverLifeKeys sizeKeys = {};
  // With keys, a sprite's look by its remaining life, worked out once per class as the
  // module's table holds them: its colour, its grown size over its birth size, and the
  // size keys' factor. Lives past the table are worked out one by one.
  struct Look {
    uint32_t argb;
    float grown;
    float factor;
  };
  std::vector<Look> looks;
};
// The constants of a class with the setup's parameters: no distance, no size
// variation, no phase, one shader, no fade-in, the fade over the rest of the life;
// for the over-life setup a gradient and a size curve.
FloorConstants ConstantsOf(const kelSTrailClass& c);

class ModuleLayoutFloor {
 public:
  // Trails following the owners, in the world selected now.
  ModuleLayoutFloor(const kelSTrailClass& c, TrailSetup setup, const std::vector<kelVEntityRef*>& owners);
  // No trail yet: Follow makes them one at a time, in the given world, so that they
  // can be made by turns with the module's own trails (TrailWorld's makers).
  ModuleLayoutFloor(const kelSTrailClass& c, TrailSetup setup, int world);
  ModuleLayoutFloor(const ModuleLayoutFloor&) = delete;
  ModuleLayoutFloor& operator=(const ModuleLayoutFloor&) = delete;
  ~ModuleLayoutFloor();  // destroys its entities in the world selected then

  // Room for that many trails' records, so that Follow allocates nothing of its own
  // between the trails' blocks: the floor's trails then lie as the module's do.
  void Reserve(std::size_t trails);
  void Follow(kelVEntityRef* owner);
  const std::vector<kelSTrail*>& Trails() const { return trails_; }

 private:
  void Adopt(kelVEntityRef* entity);

  kelSTrailClass& class_;
  TrailSetup setup_;
  kelVEntityProc proc_;
  int world_ = -1;  // -1: the world selected when the trails are made
  std::vector<kelVEntityRef*> entities_;
  std::vector<kelSTrail*> trails_;
};

constexpr int kCompactWorld = 2;

class CompactFloor {
 public:
  CompactFloor(const kelSTrailClass& c, TrailSetup setup, const std::vector<kelVEntityRef*>& owners);
  CompactFloor(const CompactFloor&) = delete;
  CompactFloor& operator=(const CompactFloor&) = delete;
  ~CompactFloor();
  void Update();
  void Render();
  // The box of trail i, as the module's entity holds it: centre and half size.
  D3DXVECTOR3 BoxCentre(int i) const;
  D3DXVECTOR3 BoxExtent(int i) const;
  // Trail i has lost its owner and its last sprite; the module's would have removed itself.
  bool Ended(int i) const;
  std::size_t BytesPerTrail() const { return stride_; }

 private:
  const CompactHeader& Header(int i) const;

  FloorConstants constants_;
  bool noise_;
  bool overLife_;
  int trails_;
  std::size_t stride_;
  std::vector<uint64_t> blocks_;
};

// The warm-up both benchmarks give the floors, as the module's trails had theirs: the
// module-layout floor's trails in world 1, the compact blocks beside, on the world's
// clock and owners, the draw list emptied after each.
void WarmUpFloors(TrailWorld& world, CompactFloor& compact);

}  // namespace bench
