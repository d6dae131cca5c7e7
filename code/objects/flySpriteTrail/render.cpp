// render.cpp - the drawing of a trail, oldest sprite first: each sprite spins,
// grows over its life and fades by the class's fade and colour rules. The rules are
// prepared once per draw, and each kind of draw (fade-in or not, fixed fade-out or
// not, one shader or a sequence, animated or not) has a loop of its own.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include <emmintrin.h>

#include "over_life.h"
#include "trail_internal.h"

using trailDetail::ForEachLive;

namespace {

constexpr float kInvByte = static_cast<float>(1.0 / 255.0);

// The fade factor of a sprite from its age and life, with every ratio prepared once
// per draw: fade-in, then a fixed fade-out (hide_time 0 or more) or one over the rest
// of the life (hide_time negative).
struct FadeRule {
  int64_t showTime;
  float invShow;
  bool fixedFadeOut;
  int64_t fadeOutStart;  // fixed: the factor is 1 up to this age
  float invHide;
  float restScale;  // rest of life: factor = life * restScale + restBias
  float restBias;

  FadeRule(int32_t duration, int32_t show, int32_t hide, float invDuration)
      : showTime(show > 0 ? show : std::numeric_limits<int64_t>::min()),  // 0 or less: no fade-in
        invShow(show > 0 ? 1.0f / static_cast<float>(show) : 0.0f),
        fixedFadeOut(hide >= 0),
        fadeOutStart(static_cast<int64_t>(duration) - hide),
        invHide(hide > 0 ? 1.0f / static_cast<float>(hide) : 0.0f),
        restScale(invDuration),
        restBias(0.0f) {
    if (show > 0) {
      const int64_t rest = static_cast<int64_t>(duration) - show;
      // A fade-in over the whole life leaves no fade-out: fully shown at its end.
      restScale = rest > 0 ? 1.0f / static_cast<float>(rest) : 0.0f;
      restBias = rest > 0 ? 0.0f : 1.0f;
    }
  }

  // The draw loop is built for one kind of rule, so the factor asks nothing else.
  template <bool kFadeIn, bool kFixedFadeOut>
  float At(int64_t age, int32_t life) const {
    if (kFadeIn && age < showTime) return static_cast<float>(age) * invShow;
    if (kFixedFadeOut) return age <= fadeOutStart ? 1.0f : static_cast<float>(life) * invHide;
    return static_cast<float>(life) * restScale + restBias;
  }
};

// The four bytes of a colour widened to lanes b, g, r, a, each converted and scaled on its own.
inline __m128 Channels(kelColor colour) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(colour));
  const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
  return _mm_mul_ps(_mm_cvtepi32_ps(lanes), _mm_set1_ps(kInvByte));
}

// Each channel clamped to [0, 1] (below 0 and not a number: 0), then x 255 + 0.5,
// truncated, and packed as ARGB.
inline uint32_t PackLanes(__m128 x) {
  const __m128 clamped = _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(1.0f));
  __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
  bytes = _mm_packs_epi32(bytes, bytes);
  bytes = _mm_packus_epi16(bytes, bytes);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
}

// The class colour, split once per draw, and its blend by a sprite's fade factor:
// on alpha alone (fadealpha), or from opaque black to the colour. Either blend is
// bias + slope x fade per channel, prepared once, in the lanes blue, green, red,
// alpha, so that the four bytes pack straight into ARGB. The fade factor is always
// finite, so a lane of bias 0 or slope 0 adds only a zero and gives the byte the
// plain product would.
struct ColourRule {
  alignas(16) float bias[4];
  alignas(16) float slope[4];

  ColourRule(kelColor colour, bool fadeAlpha) {
    const __m128 channels = Channels(colour);
    const __m128 alphaLane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    if (fadeAlpha) {
      _mm_store_ps(bias, _mm_andnot_ps(alphaLane, channels));
      _mm_store_ps(slope, _mm_and_ps(alphaLane, channels));
    } else {
      const __m128 opaqueBlack = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
      _mm_store_ps(bias, opaqueBlack);
      _mm_store_ps(slope, _mm_sub_ps(channels, opaqueBlack));  // a - 1; the colour lanes less 0 are themselves
    }
  }

  uint32_t operator()(float fade) const {
    return PackLanes(_mm_add_ps(_mm_load_ps(bias), _mm_mul_ps(_mm_load_ps(slope), _mm_set1_ps(fade))));
  }
};

// The same blend for a colour that a gradient multiplies sprite by sprite: the class
// colour times the gradient's lanes, then bias + slope x fade as ColourRule makes them
// (the masks pick which lanes of the product go to the bias and which to the slope).
// A white, opaque gradient multiplies by 1 and gives ColourRule's bytes.
struct LifeColourRule {
  __m128 channels;
  __m128 biasMask;
  __m128 slopeMask;
  __m128 biasConst;

  LifeColourRule(kelColor colour, bool fadeAlpha) : channels(Channels(colour)) {
    const __m128 alphaLane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    biasMask = fadeAlpha ? _mm_andnot_ps(alphaLane, all) : _mm_setzero_ps();
    slopeMask = fadeAlpha ? alphaLane : all;
    biasConst = fadeAlpha ? _mm_setzero_ps() : _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
  }

  uint32_t operator()(__m128 gradient, float fade) const {
    const __m128 c = _mm_mul_ps(channels, gradient);
    const __m128 bias = _mm_add_ps(_mm_and_ps(c, biasMask), biasConst);
    const __m128 slope = _mm_sub_ps(_mm_and_ps(c, slopeMask), biasConst);
    return PackLanes(_mm_add_ps(bias, _mm_mul_ps(slope, _mm_set1_ps(fade))));
  }
};

// The rule a kind does not use: nothing to prepare.
struct NoRule {
  NoRule(kelColor, bool) {}
};

// The class's table of looks, which only the trail (its friend) hands out.
struct LookTable {
  kelSTrailLookInputs& inputs;
  kelSTrailLook* looks;
  uint32_t keysRead;
};

inline bool SameInputs(const kelSTrailLookInputs& a, const kelSTrailLookInputs& b) {
  return a.duration == b.duration && a.showTime == b.showTime && a.hideTime == b.hideTime && a.color == b.color &&
         a.fadeAlpha == b.fadeAlpha && a.growBits == b.growBits && a.keysRead == b.keysRead && a.lives == b.lives;
}

inline float SpinOf(int32_t slot, float spin) { return (slot & 1) ? spin : -spin; }

// x - x is 0 for every finite x and not a number for an infinity or a not-a-number,
// so one comparison tells whether a draw's position and size are all finite. The four
// values go through in one vector, as the loop runs for every sprite.
inline bool FiniteDraw(const D3DXVECTOR3& at, float size) {
  const __m128 v = _mm_setr_ps(at.x, at.y, at.z, size);
  const __m128 zeroes = _mm_sub_ps(v, v);
  return _mm_movemask_ps(_mm_cmpunord_ps(zeroes, zeroes)) == 0;
}

// Finite values can still overflow on the way to a draw (a size and a grow near the
// float limit, a sprite pushed or drifting past it): an infinity is held at the largest
// float of its sign, and a draw with a not-a-number in it, which has no place or size
// at all, is skipped. The engine is never handed a value that is not finite.
inline float HeldInRange(float v) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  return v > kLargest ? kLargest : v < -kLargest ? -kLargest : v;
}

bool HoldInFloatRange(const D3DXVECTOR3& pos, float& size, D3DXVECTOR3& held) {
  // A not-a-number is the one value unequal to itself.
  if (pos.x != pos.x || pos.y != pos.y || pos.z != pos.z || size != size) return false;
  held = {HeldInRange(pos.x), HeldInRange(pos.y), HeldInRange(pos.z)};
  size = HeldInRange(size);
  return true;
}

// One draw of a trail, with only the work its kind asks for: the fade rule, one
// shader or a sequence, the shader time set around each draw or not, the colour and
// size keys over life or not. The rules are prepared here, so a kind prepares only
// what it uses, and a kind without keys draws as the trail drew before they existed.
template <bool kFadeIn, bool kFixedFadeOut, bool kSequence, bool kAnimated, bool kGradient, bool kCurve>
void DrawLive(kelSTrail& trail, const kelSTrailClass& c, const kelOverLifeKeys& colorKeys,
              const kelOverLifeKeys& sizeKeys, const LookTable& table, float spin) {
  const int32_t duration = c.sprite_duration;
  // A life of 0 ticks is over at once: its remaining fraction is 0.
  const float invDuration = duration != 0 ? 1.0f / static_cast<float>(duration) : 0.0f;
  // Every show_time of 0 or less makes the same rule, and so does every negative
  // hide_time: the kind says which holds, and the constants leave out what it does not use.
  const FadeRule fade(duration, kFadeIn ? c.show_time : 0, kFixedFadeOut ? c.hide_time : -1, invDuration);
  const ColourRule colour(c.color, c.fadealpha != 0);
  // Only a kind with a gradient prepares its rule; the others do exactly the work they did before keys.
  const std::conditional_t<kGradient, LifeColourRule, NoRule> lifeColour(c.color, c.fadealpha != 0);
  const float grow = c.grow;
  // One shader: the handle itself, not null. A sequence: numShaders handles.
  void* const shader = c.shaders;
  const int32_t numShaders = c.numShaders;

  // Size and colour from the remaining life alone: the formula the trail drew by
  // before keys, then the keys at the sprite's age.
  const auto lookAt = [&](int32_t life) {
    const float q = static_cast<float>(life) * invDuration;
    const int64_t age = static_cast<int64_t>(duration) - life;
    kelSTrailLook look{0, q + (1.0f - q) * grow, 1.0f};
    if constexpr (kCurve) look.factor = trailDetail::SizeAt(sizeKeys, trailDetail::LifeFraction(q));
    const float fadeFactor = fade.At<kFadeIn, kFixedFadeOut>(age, life);
    if constexpr (kGradient) {
      look.argb = lifeColour(trailDetail::ColourAt(colorKeys, trailDetail::LifeFraction(q)), fadeFactor);
    } else {
      look.argb = colour(fadeFactor);
    }
    return look;
  };
  // A kind with keys looks its sprites up in the class's table, filled again when
  // anything a look is made of has changed since (a colour written through its data
  // pointer included); a kind without keys works each sprite out as before them.
  constexpr bool kLooks = kGradient || kCurve;
  int32_t lives = 0;
  if constexpr (kLooks) {
    const int32_t wanted = duration < 0 ? 0 : duration < KEL_TRAIL_LOOK_LIVES ? duration + 1 : KEL_TRAIL_LOOK_LIVES;
    const kelSTrailLookInputs now{duration, c.show_time, c.hide_time, c.color, c.fadealpha,
                                  std::bit_cast<uint32_t>(grow), table.keysRead, wanted};
    if (!SameInputs(table.inputs, now)) {
      for (int32_t life = 0; life < wanted; ++life) table.looks[life] = lookAt(life);
      table.inputs = now;
    }
    lives = wanted;
  }

  ForEachLive(trail.points, trail.firstPoint, trail.numPoints, trail.capacity, [&](kelSTrailPoint& p, int32_t slot) {
    p.angle += SpinOf(slot, spin);
    const float q = static_cast<float>(p.life) * invDuration;
    float drawnSize;
    uint32_t argb;
    if constexpr (kLooks) {
      const kelSTrailLook look = static_cast<uint32_t>(p.life) < static_cast<uint32_t>(lives) ? table.looks[p.life]
                                                                                              : lookAt(p.life);
      drawnSize = p.size * look.grown;
      // A factor of 0 draws no area even where a huge size and grow have overflowed to
      // infinity, which times 0 would make not a number.
      if constexpr (kCurve) drawnSize = look.factor != 0.0f ? drawnSize * look.factor : 0.0f;
      argb = look.argb;
    } else {
      const int64_t age = static_cast<int64_t>(duration) - p.life;
      drawnSize = p.size * (q + (1.0f - q) * grow);
      argb = colour(fade.At<kFadeIn, kFixedFadeOut>(age, p.life));
    }
    const D3DXVECTOR3* at = &p.pos;
    D3DXVECTOR3 held;
    if (!FiniteDraw(p.pos, drawnSize)) [[unlikely]] {
      if (!HoldInFloatRange(p.pos, drawnSize, held)) return;
      at = &held;
    }
    void* handle = shader;
    if constexpr (kSequence) {
      handle = kelPickShaderFrame(static_cast<void* const*>(shader), numShaders, p.phase + 1.0f - q);
      if (handle == nullptr) return;
    }
    if constexpr (kAnimated) kelVShader_SetTime(q);
    kelVShader_DrawSprite(handle, at, drawnSize, argb, p.angle, 0, 1.0f);
    if constexpr (kAnimated) kelVShader_SetTime(-1.0f);
  });
}

using DrawLoop = void (*)(kelSTrail&, const kelSTrailClass&, const kelOverLifeKeys&, const kelOverLifeKeys&,
                          const LookTable&, float);

// Indexed by fade-in, fixed fade-out, sequence, animated, gradient and curve, one bit each.
template <std::size_t... kKinds>
constexpr std::array<DrawLoop, sizeof...(kKinds)> DrawLoops(std::index_sequence<kKinds...>) {
  return {&DrawLive<(kKinds & 1) != 0, (kKinds & 2) != 0, (kKinds & 4) != 0, (kKinds & 8) != 0, (kKinds & 16) != 0,
                    (kKinds & 32) != 0>...};
}
constexpr std::array<DrawLoop, 64> kDrawLoops = DrawLoops(std::make_index_sequence<64>());

}  // namespace

// Oldest first. Each sprite spins (odd slots one way, even slots the other), grows
// from size to size x grow over its life, times the size keys at its age, and fades by
// the fade and colour rules, its colour times the colour keys at its age. A
// sprite without a shader is not drawn, but still spins.
void kelSTrail::Render() {
  if (numPoints == 0) return;
  trailDetail::PrefetchRing(*this);  // arrives while the draw prepares its rules
  const kelSTrailClass& c = *TrailClass();
  // A frame time or speed that is not finite would leave every angle not a number for
  // good: such a frame turns nothing.
  float spin = kelTimer_GetDeltaTime(0) * c.ang_speed;
  if (!trailDetail::IsFinite(spin)) [[unlikely]]
    spin = 0.0f;
  const bool sequence = c.numShaders > 1;
  if (c.numShaders < 1 || c.shaders == nullptr) {
    ForEachLive(points, firstPoint, numPoints, capacity,
                [spin](kelSTrailPoint& p, int32_t slot) { p.angle += SpinOf(slot, spin); });
    return;
  }
  const kelOverLifeKeys& colorKeys = c.ColorKeys();
  const kelOverLifeKeys& sizeKeys = c.SizeKeys();
  const std::size_t kind = (c.show_time > 0 ? 1u : 0u) | (c.hide_time >= 0 ? 2u : 0u) | (sequence ? 4u : 0u) |
                           (c.animated_shader != 0 ? 8u : 0u) | (colorKeys.count > 0 ? 16u : 0u) |
                           (sizeKeys.count > 0 ? 32u : 0u);
  kDrawLoops[kind](*this, c, colorKeys, sizeKeys, LookTable{c.lookInputs, c.looks, c.keysRead}, spin);
}
