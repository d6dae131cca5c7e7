// Drawing: the order of the engine calls, growth, the fade and colour rules, the spin
// per slot, the shader frames, the ring walk, and the cases without a sensible ratio.
#include <cmath>
#include <limits>

#include "trail_test.h"

namespace {

// The tests write sprites straight into a trail's ring, call Render, and compare the recorded
// draws, the log of engine calls and the angles left in the slots. Trail attaches a trail and sets
// the frame step, Fill sets the ring's start, count and slots, and DrawOne fills, clears the draw
// list, renders and returns what was drawn. Class settings are written through the fields of cls
// and take effect at the next Render. No tick runs in between, so a sprite keeps the life it was
// given. The list keeps earlier draws until it is cleared, so a test that renders again clears it
// first or reads its draws beforehand.
class RenderTest : public TrailTest {
 protected:
  // A trail whose ring the test fills by hand.
  kelSTrail* Trail() {
    kelSTrail* trail = Attach();
    if (trail != nullptr) kelHost_SetFrame(16, 0.016f);
    return trail;
  }

  // Live sprites in the given slots, oldest first, starting at the first slot.
  static void Fill(kelSTrail& trail, std::initializer_list<int> slots, int32_t life = 500) {
    // The list must not be empty, since its first element is read here. The ring holds only a
    // start and a count, so the slots must follow one another, going from 10 back to 0 in the
    // default ring of 11.
    trail.firstPoint = *slots.begin();
    trail.numPoints = static_cast<int32_t>(slots.size());
    float x = 0.0f;
    for (int slot : slots) {
      kelSTrailPoint& p = trail.points[slot];
      // The whole record is reset, so an angle advanced by an earlier Render or a phase set by an
      // earlier case does not carry over.
      p = kelSTrailPoint{};
      // x counts up from the oldest sprite, so a draw's x tells which sprite it came from.
      p.pos = {x, 2.0f, 3.0f};
      p.life = life;
      p.size = 8.0f;
      x += 1.0f;
    }
  }

  // One sprite of the given life and phase in slot 0, drawn once; the draw or nothing.
  std::vector<kelHostDraw> DrawOne(kelSTrail& trail, int32_t life, float phase = 0.0f) {
    Fill(trail, {0}, life);
    // Set after Fill, which resets the record and would wipe it.
    trail.points[0].phase = phase;
    // Without this, element 0 of the result could be a draw from an earlier case.
    kelHost_DrawListClear();
    trail.Render();
    return Draws();
  }
};

uint8_t Alpha(uint32_t argb) { return static_cast<uint8_t>(argb >> 24); }

// ---- The engine calls ----

TEST_F(RenderTest, AnEmptyRingCallsNothing) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  // With shader times on, a sprite would cause timer, time and draw calls. The empty log shows
  // that Render leaves before even asking for the timer.
  cls->animated_shader = 1;
  kelHost_CallLogEnable(1);
  trail->Render();
  EXPECT_TRUE(CallLog().empty());
}

TEST_F(RenderTest, EachSpriteIsDrawnBetweenItsShaderTimesAfterOneTimerCall) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  Fill(*trail, {0, 1}, 250);
  kelHost_CallLogEnable(1);
  trail->Render();
  EXPECT_EQ(CallLog(), (std::vector<int>{KEL_CALL_GET_DELTA_TIME, KEL_CALL_DRAW_SPRITE, KEL_CALL_DRAW_SPRITE}));

  cls->animated_shader = 1;
  kelHost_CallLogClear();
  kelHost_DrawListClear();
  trail->Render();
  // The timer is still asked once for the whole ring, while each draw has its own pair of time
  // calls, one before it and one after it.
  EXPECT_EQ(CallLog(), (std::vector<int>{KEL_CALL_GET_DELTA_TIME, KEL_CALL_SET_TIME, KEL_CALL_DRAW_SPRITE,
                                         KEL_CALL_SET_TIME, KEL_CALL_SET_TIME, KEL_CALL_DRAW_SPRITE,
                                         KEL_CALL_SET_TIME}));
  const std::vector<kelHostDraw> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  for (const kelHostDraw& d : draws) {
    EXPECT_EQ(d.shaderTime, 0.25f);  // life 250 of 1000
    EXPECT_EQ(d.shader, cls->shaders);
    EXPECT_EQ(d.blend, 0);
    EXPECT_EQ(d.scale, 1.0f);
  }
  EXPECT_EQ(draws[0].pos, (D3DXVECTOR3{0.0f, 2.0f, 3.0f}));
  EXPECT_EQ(draws[1].pos, (D3DXVECTOR3{1.0f, 2.0f, 3.0f}));
}

TEST_F(RenderTest, AWrappedRingIsDrawnOldestFirstFromTheRingEnd) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  // The walk must go on from slot 10 to slot 0. Drawing in slot order would give x as 2, 3, 0, 1.
  Fill(*trail, {9, 10, 0, 1});
  trail->Render();
  std::vector<float> xs;
  for (const kelHostDraw& d : Draws()) xs.push_back(d.pos.x);
  EXPECT_EQ(xs, (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f}));
}

// ---- Growth, fade and colour ----

TEST_F(RenderTest, WithDefaultsSpritesGrowAndDarkenOverTheirLife) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  // With q = life / 1000 and the default grow of 2, the size is 8 x (2 - q): 12 at q 0.5. The
  // colour bytes are 255 x q, rounded to nearest: 127.5 gives 0x80 and 63.75 gives 0x40.
  struct Case {
    int32_t life;
    float size;
    uint32_t colour;
  } const cases[] = {{1000, 8.0f, 0xFFFFFFFFu}, {500, 12.0f, 0xFF808080u}, {250, 14.0f, 0xFF404040u},
                     {0, 16.0f, 0xFF000000u}};
  for (const Case& c : cases) {
    const std::vector<kelHostDraw> draws = DrawOne(*trail, c.life);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].size, c.size) << c.life;
    EXPECT_EQ(draws[0].color, c.colour) << c.life;
  }
}

TEST_F(RenderTest, GrowSetsTheSizeAtTheEndOfLife) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  // The factor runs from 1 at birth to grow at life 0, so grow has no effect on a newborn sprite:
  // with grow 0, half the life leaves 8 x 0.5 = 4.
  struct Case {
    float grow;
    int32_t life;
    float size;
  } const cases[] = {{1.0f, 1000, 8.0f}, {1.0f, 0, 8.0f}, {0.0f, 0, 0.0f}, {0.0f, 500, 4.0f}, {3.0f, 0, 24.0f}};
  for (const Case& c : cases) {
    cls->grow = c.grow;
    EXPECT_EQ(DrawOne(*trail, c.life).at(0).size, c.size) << c.grow << " " << c.life;
  }
}

TEST_F(RenderTest, FadeAlphaFadesOnlyTheAlpha) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  cls->fadealpha = 1;
  cls->color = 0x80FF0000u;  // alpha 128, red 255
  EXPECT_EQ(DrawOne(*trail, 500).at(0).color, 0x40FF0000u);
  EXPECT_EQ(DrawOne(*trail, 1000).at(0).color, 0x80FF0000u);
  EXPECT_EQ(DrawOne(*trail, 0).at(0).color, 0x00FF0000u);
  cls->fadealpha = 0;  // on the colour: from opaque black to the colour
  // Alpha starts from 255 and not from 0 in this mode, so it falls towards the class alpha as the
  // fade factor rises. Red is 255 x 0.5, rounded up to 0x80.
  cls->color = 0x81FF0000u;
  EXPECT_EQ(DrawOne(*trail, 500).at(0).color, 0xC0800000u);  // alpha (255 + 129) / 2
}

// The fade factor, read as the alpha of an opaque white sprite faded on alpha.
TEST_F(RenderTest, TheFadeRuleCoversFadeInFixedFadeOutAndTheRestOfLife) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  cls->fadealpha = 1;
  // The fade-in is the age over show: life 950 of 1000 is age 50, and 50 / 100 gives 128. A fixed
  // fade-out is life over hide. With hide -1 the fade-out fills what the fade-in leaves: life 400
  // over 1000 - 200 gives 128.
  struct Case {
    const char* what;
    int32_t duration, show, hide, life;
    uint8_t alpha;
  } const cases[] = {
      {"fade-in halfway", 1000, 100, 200, 950, 128},
      {"fade-in done", 1000, 100, 200, 900, 255},
      {"before the fade-out", 1000, 100, 200, 200, 255},
      {"fade-out halfway", 1000, 100, 200, 100, 128},
      {"fade-out done", 1000, 100, 200, 0, 0},
      {"a fade-in at birth", 1000, 100, 200, 1000, 0},
      {"rest of life: fading in", 1000, 200, -1, 900, 128},
      {"rest of life: top", 1000, 200, -1, 800, 255},
      {"rest of life: halfway down", 1000, 200, -1, 400, 128},
      {"rest of life: end", 1000, 200, -1, 0, 0},
      {"defaults: the remaining fraction", 1000, 0, -1, 250, 64},
      {"hide 0: no fade-out", 1000, 0, 0, 0, 255},
      {"hide above the life: faded at birth", 1000, 0, 2000, 1000, 128},
      // Ratios that would divide by zero.
      {"life 0", 0, 0, -1, 0, 0},
      {"life 0, born before it was set", 0, 0, -1, 300, 0},
      {"fade-in as long as the life, at its end", 100, 100, -1, 0, 255},
      {"fade-in as long as the life, halfway", 100, 100, -1, 50, 128},
      {"fade-in longer than the life, at its end", 100, 200, -1, 0, 128},
      {"fade-in of a sprite older than its life", 1000, 100, -1, 1200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cls->sprite_duration = c.duration;
    cls->show_time = c.show;
    cls->hide_time = c.hide;
    const std::vector<kelHostDraw> draws = DrawOne(*trail, c.life);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(Alpha(draws[0].color), c.alpha);
    EXPECT_EQ(draws[0].color & 0x00FFFFFFu, 0x00FFFFFFu);
    // The size uses life over duration too, so a duration of 0 would show here as 0 / 0 or 300 /
    // 0.
    EXPECT_TRUE(std::isfinite(draws[0].size));
  }
}

TEST_F(RenderTest, ALifeOfZeroDrawsAtTheEndOfLife) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  cls->sprite_duration = 0;
  cls->animated_shader = 1;
  // The remaining fraction counts as 0 when the duration is 0, which gives the full growth of 8 x
  // 2, shader time 0 and a complete fade to black.
  const std::vector<kelHostDraw> draws = DrawOne(*trail, 0);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].size, 16.0f);
  EXPECT_EQ(draws[0].shaderTime, 0.0f);
  EXPECT_EQ(draws[0].color, 0xFF000000u);
}

TEST_F(RenderTest, ASpriteOlderThanItsLifeIsUsedAsItIs) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  EXPECT_FLOAT_EQ(DrawOne(*trail, 1200).at(0).size, 6.4f);  // q 1.2: 0.8 of the base size
  // The age is now 1000 - 1200 = -200, so the fade-in ratio is -2. It is held at 0 before it
  // reaches the colour bytes, whereas the size above uses its ratio unclamped.
  cls->show_time = 100;
  cls->color = 0x80FFFFFFu;
  EXPECT_EQ(DrawOne(*trail, 1200).at(0).color, 0xFF000000u);  // a fade below 0: opaque black
  cls->fadealpha = 1;
  EXPECT_EQ(DrawOne(*trail, 1200).at(0).color, 0x00FFFFFFu);  // or no alpha
}

TEST_F(RenderTest, AFadeInStartsInOpaqueBlackOrWithoutAlpha) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  cls->show_time = 100;
  cls->color = 0x80FFFFFFu;
  // At age 0 the factor is exactly 0. Black comes out opaque although the class alpha is 0x80,
  // because the colour fade starts from alpha 255.
  EXPECT_EQ(DrawOne(*trail, 1000).at(0).color, 0xFF000000u);
  cls->fadealpha = 1;
  EXPECT_EQ(DrawOne(*trail, 1000).at(0).color, 0x00FFFFFFu);
}

// ---- Spin ----

TEST_F(RenderTest, OddSlotsTurnOneWayEvenSlotsTheOtherOncePerDraw) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  kelHost_SetFrame(20, 0.02f);
  // The direction follows the slot number and not the age: slot 3 is the oldest sprite here, yet
  // it turns as an odd one.
  Fill(*trail, {3, 4});
  trail->points[3].angle = 1.0f;
  trail->points[4].angle = 1.0f;
  trail->Render();
  EXPECT_FLOAT_EQ(trail->points[3].angle, 1.02f);
  EXPECT_FLOAT_EQ(trail->points[4].angle, 0.98f);
  const std::vector<kelHostDraw> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].angle, trail->points[3].angle);  // drawn at the advanced angle
  EXPECT_EQ(draws[1].angle, trail->points[4].angle);

  // The step is ang_speed times the frame's seconds: 50 x 0.02 = 1 per draw, so two draws take
  // 1.02 to 3.02 and 0.98 to -1.02.
  cls->ang_speed = 50.0f;  // never wrapped into a range
  trail->Render();
  trail->Render();
  EXPECT_FLOAT_EQ(trail->points[3].angle, 3.02f);
  EXPECT_FLOAT_EQ(trail->points[4].angle, -1.02f);
}

// ---- Shaders ----

TEST_F(RenderTest, ASequencePlaysOnceOverEachSpriteLife) {
  SetShader("'0'3'f%d");
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  // The frame follows the elapsed fraction of life plus the phase, held to the sequence at both
  // ends: 0.5 - 0.5 = 0 shows f0, while 0.5 + 0.9 = 1.4 lies past the end and stays at f3.
  struct Case {
    int32_t life;
    float phase;
    const char* shader;
  } const cases[] = {{1000, 0.0f, "f0"}, {500, 0.0f, "f2"},  {0, 0.0f, "f3"},
                     {1000, 0.3f, "f1"}, {500, -0.5f, "f0"}, {500, 0.9f, "f3"}};
  for (const Case& c : cases)
    EXPECT_STREQ(kelHost_ShaderName(DrawOne(*trail, c.life, c.phase).at(0).shader), c.shader)
        << c.life << " " << c.phase;
}

TEST_F(RenderTest, WithoutAShaderNothingIsDrawnButSpritesStillTurn) {
  SetShader("'1'8");  // malformed: nothing loaded
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  ASSERT_EQ(cls->numShaders, 0);
  // Shader times are on, so the single timer call in the log shows that they are skipped together
  // with the draws.
  cls->animated_shader = 1;
  Fill(*trail, {0, 1});
  kelHost_CallLogEnable(1);
  trail->Render();
  EXPECT_EQ(CallLog(), (std::vector<int>{KEL_CALL_GET_DELTA_TIME}));
  EXPECT_TRUE(Draws().empty());
  EXPECT_FLOAT_EQ(trail->points[0].angle, -0.016f);
  EXPECT_FLOAT_EQ(trail->points[1].angle, 0.016f);
}

// Each of the four values a draw hands on is checked on its own: an infinity in any
// one of them is held at the largest float of its sign, a not-a-number in any one
// skips that draw alone, and the other values and the next sprite are drawn as they are.
TEST_F(RenderTest, AValueThatIsNotFiniteInAnyOnePlaceIsHeldOrSkipped) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kMax = std::numeric_limits<float>::max();
  struct Case {
    const char* name;
    // An index into the fields array in the loop below, so the two orders must match.
    int field;  // 0, 1, 2: the position's x, y, z; 3: the size
    float value;
    bool drawn;
    D3DXVECTOR3 pos;  // where it is drawn
  };
  const Case cases[] = {
      {"x plus infinity", 0, kInf, true, {kMax, 2.0f, 3.0f}},
      {"y minus infinity", 1, -kInf, true, {0.0f, -kMax, 3.0f}},
      {"z plus infinity", 2, kInf, true, {0.0f, 2.0f, kMax}},
      {"size plus infinity", 3, kInf, true, {0.0f, 2.0f, 3.0f}},
      {"x not a number", 0, kNaN, false, {}},
      {"y not a number", 1, kNaN, false, {}},
      {"z not a number", 2, kNaN, false, {}},
      {"size not a number", 3, kNaN, false, {}},
  };
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  Fill(*trail, {0, 1});
  kelHost_DrawListClear();
  trail->Render();
  // Taken from an untouched draw, so the checks do not depend on the growth settings.
  const float usualSize = Draws().at(0).size;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sprites are filled again, since the last case left an infinity or a not-a-number in
    // slot 0.
    Fill(*trail, {0, 1});
    kelSTrailPoint& p = trail->points[0];
    float* const fields[] = {&p.pos.x, &p.pos.y, &p.pos.z, &p.size};
    *fields[c.field] = c.value;
    kelHost_DrawListClear();
    trail->Render();
    const std::vector<kelHostDraw> draws = Draws();
    // A skipped sprite leaves one draw, so the last element is the second sprite in either case.
    ASSERT_EQ(draws.size(), c.drawn ? 2u : 1u);
    if (c.drawn) {
      EXPECT_EQ(draws[0].pos.x, c.pos.x);
      EXPECT_EQ(draws[0].pos.y, c.pos.y);
      EXPECT_EQ(draws[0].pos.z, c.pos.z);
      // Growth multiplies an infinite size before it is drawn and leaves it infinite, so the
      // largest float is expected exactly.
      EXPECT_EQ(draws[0].size, c.field == 3 ? kMax : usualSize);
    }
    const kelHostDraw& next = draws.back();
    EXPECT_EQ(next.pos.x, 1.0f);
    EXPECT_EQ(next.pos.y, 2.0f);
    EXPECT_EQ(next.pos.z, 3.0f);
    EXPECT_EQ(next.size, usualSize);
  }
}

}  // namespace
