// Colour and size over a sprite's life: how a key text reads (kelOverLife.h), and what
// the keys do to the drawn colour and size at each age, with the fades on top.
#include <cstring>
#include <limits>

#include "trail_test.h"

namespace {

// ---- Reading a key text ----

struct ReadCase {
  const char* text;
  kelOverLifeKind kind;
  uint32_t problems;
  std::vector<float> times;
  std::vector<float> firstLane;  // lane 0: the size factor, or a colour's blue
};

TEST(OverLifeReadTest, TextsReadToSortedKeysAndNameWhatWasMadeOfThem) {
  const auto C = KEL_OVER_LIFE_COLOR;
  const auto S = KEL_OVER_LIFE_SIZE;
  const ReadCase cases[] = {
      {"", S, 0, {}, {}},
      {"  \t ", S, 0, {}, {}},
      {"0 1,0.6 1,1 3", S, 0, {0.0f, 0.6f, 1.0f}, {1.0f, 1.0f, 3.0f}},
      {" .5 2.5 ", S, 0, {0.5f}, {2.5f}},
      {"0 FFFFFFFF, 0.3 FFC0E0FF, 1 002080FF", C, 0, {0.0f, 0.3f, 1.0f}, {255 / 255.0f, 224 / 255.0f, 128 / 255.0f}},
      {"0 ffc0e0", C, 0, {0.0f}, {224 / 255.0f}},
      {"1 2, 0 1", S, KEL_OVER_LIFE_OUT_OF_ORDER, {0.0f, 1.0f}, {1.0f, 2.0f}},
      {"0.5 1, 0.5 3, 0.2 2", S, KEL_OVER_LIFE_OUT_OF_ORDER, {0.2f, 0.5f, 0.5f}, {2.0f, 1.0f, 3.0f}},
      {"-0.5 1, 2 3", S, KEL_OVER_LIFE_TIME_OUTSIDE, {0.0f, 1.0f}, {1.0f, 3.0f}},
      {"0 2000, 1 -1", S, KEL_OVER_LIFE_VALUE_OUTSIDE, {0.0f, 1.0f}, {1000.0f, 0.0f}},
      {"0 1,.1 2,.2 3,.3 4,.4 5,.5 6,.6 7,.7 8,.8 9",
       S,
       KEL_OVER_LIFE_TOO_MANY,
       {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f},
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"1 1, 2 1, 0 1", S, KEL_OVER_LIFE_OUT_OF_ORDER | KEL_OVER_LIFE_TIME_OUTSIDE, {0.0f, 1.0f, 1.0f}, {1, 1, 1}},
      // Not keys at all: off.
      {"abc", S, KEL_OVER_LIFE_UNREADABLE, {}, {}},
      {"0 1,", S, KEL_OVER_LIFE_UNREADABLE, {}, {}},
      {"0 1 2", S, KEL_OVER_LIFE_UNREADABLE, {}, {}},
      {"0,1", S, KEL_OVER_LIFE_UNREADABLE, {}, {}},
      {"0", S, KEL_OVER_LIFE_UNREADABLE, {}, {}},
      {"1e-3 1", S, KEL_OVER_LIFE_UNREADABLE, {}, {}},
      {"0.0000000001 1", S, KEL_OVER_LIFE_UNREADABLE, {}, {}},
      {"0 nan", S, KEL_OVER_LIFE_UNREADABLE, {}, {}},
      {"0 1", C, KEL_OVER_LIFE_UNREADABLE, {}, {}},
      {"0 FFFFF", C, KEL_OVER_LIFE_UNREADABLE, {}, {}},
      {"0 FFFFFFFFF", C, KEL_OVER_LIFE_UNREADABLE, {}, {}},
      {"0 FFFFFFFF 1 000000FF", C, KEL_OVER_LIFE_UNREADABLE, {}, {}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.text);
    kelOverLifeKeys keys;
    std::memset(&keys, 0x7F, sizeof keys);  // whatever was there before is forgotten
    EXPECT_EQ(kelReadOverLife(c.text, c.kind, keys), c.problems);
    ASSERT_EQ(keys.count, static_cast<int32_t>(c.times.size()));
    for (int32_t k = 0; k < keys.count; ++k) {
      EXPECT_EQ(keys.time[k], c.times[k]) << k;
      EXPECT_FLOAT_EQ(keys.value[k][0], c.firstLane[k]) << k;  // a colour byte x the float 1/255
    }
    // Past the last key: times of 2, later than any life fraction; nothing at all when off.
    for (int32_t k = keys.count; k < KEL_OVER_LIFE_MAX_KEYS; ++k)
      EXPECT_EQ(keys.time[k], keys.count > 0 ? 2.0f : 0.0f) << k;
  }
}

TEST(OverLifeReadTest, AColourKeyGivesItsFourLanesAndTheSegmentsHoldTheEnds) {
  kelOverLifeKeys keys;
  ASSERT_EQ(kelReadOverLife("0.2 FFC0E080, 0.25 000000, 0.25 FFFFFF, 1 00000000", KEL_OVER_LIFE_COLOR, keys), 0u);
  EXPECT_FLOAT_EQ(keys.value[0][0], 224 / 255.0f);  // blue
  EXPECT_FLOAT_EQ(keys.value[0][1], 192 / 255.0f);  // green
  EXPECT_FLOAT_EQ(keys.value[0][2], 255 / 255.0f);  // red
  EXPECT_FLOAT_EQ(keys.value[0][3], 128 / 255.0f);  // alpha
  EXPECT_FLOAT_EQ(keys.value[1][3], 255 / 255.0f) << "six digits are opaque";
  // Before the first key and after the last, their values held: no slope.
  EXPECT_EQ(keys.slope[0][2], 0.0f);
  EXPECT_EQ(keys.base[0][2], keys.value[0][2]);
  EXPECT_EQ(keys.slope[4][3], 0.0f);
  EXPECT_EQ(keys.base[4][3], 0.0f);
  // From 0.2 to 0.25 red falls from 1 to 0: slope -20, and 1 + 20 x 0.2 = 5 at t = 0.
  EXPECT_FLOAT_EQ(keys.slope[1][2], -20.0f);
  EXPECT_FLOAT_EQ(keys.base[1][2], 5.0f);
  EXPECT_EQ(keys.slope[2][2], 0.0f) << "two keys of one time are a step: the segment between them has no length";
}

TEST(OverLifeReadTest, AFullBufferWithoutTerminatorIsReadToItsEnd) {
  char text[KEL_OVER_LIFE_TEXT_SIZE + 8];
  std::memset(text, ' ', sizeof text);
  std::memcpy(text, "0 1, 1 2", 8);
  text[KEL_OVER_LIFE_TEXT_SIZE] = 'x';  // past the buffer: never read
  kelOverLifeKeys keys;
  EXPECT_EQ(kelReadOverLife(text, KEL_OVER_LIFE_SIZE, keys), 0u);
  EXPECT_EQ(keys.count, 2);
}

// ---- Drawing with the keys ----

class OverLifeTest : public TrailTest {
 protected:
  kelSTrail* Trail() {
    kelSTrail* trail = Attach();
    if (trail != nullptr) kelHost_SetFrame(16, 0.016f);
    return trail;
  }

  void SetKeys(const char* name, const char* text) {
    kelParam* param = cls->GetParam(name);
    ASSERT_NE(param, nullptr) << name;
    kelCopyText(static_cast<char*>(param->data), KEL_OVER_LIFE_TEXT_SIZE, text);
    cls->ParamChanged(param);
  }

  // One sprite of size 8 and the given life in slot 0, drawn once.
  static kelHostDraw DrawOne(kelSTrail& trail, int32_t life) {
    trail.firstPoint = 0;
    trail.numPoints = 1;
    trail.points[0] = kelSTrailPoint{};
    trail.points[0].life = life;
    trail.points[0].size = 8.0f;
    kelHost_DrawListClear();
    trail.Render();
    const std::vector<kelHostDraw> draws = Draws();
    return draws.size() == 1 ? draws[0] : kelHostDraw{};
  }
};

constexpr const char* kGradient = "0 FFFFFFFF, 0.5 FF6100FF, 1 0000FF80";

TEST_F(OverLifeTest, TheGradientMultipliesTheColourAtEachAge) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  SetKeys("color_over_life", kGradient);
  struct Case {
    uint32_t colour;
    int32_t fadealpha;
    int32_t hide_time;
    int32_t life;
    uint32_t drawn;
  } const cases[] = {
      // hide_time 0: no fade while alive, the gradient alone.
      {0xFFFFFFFFu, 0, 0, 1000, 0xFFFFFFFFu},  // birth: the first key
      {0xFFFFFFFFu, 0, 0, 800, 0xFFFFC099u},   // 0.2: 0.4 of the way to the second
      {0xFFFFFFFFu, 0, 0, 500, 0xFFFF6100u},   // the second key
      {0xFFFFFFFFu, 0, 0, 100, 0x993313CCu},   // 0.9: 0.8 of the way to the last
      {0xFFFFFFFFu, 0, 0, 0, 0x800000FFu},     // expiry: the last key
      {0xFFFFFFFFu, 0, 0, 1400, 0xFFFFFFFFu},  // a life above the duration: the key at time 0
      // The class colour is the tint the gradient multiplies.
      {0xFF80FFFFu, 0, 0, 500, 0xFF806100u},
      {0x80FFFFFFu, 0, 0, 0, 0x400000FFu},
      // The fades on top: on alpha (fadealpha 1) or towards opaque black.
      {0xFFFFFFFFu, 1, -1, 800, 0xCCFFC099u},
      {0xFFFFFFFFu, 0, -1, 800, 0xFFCC997Au},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.life);
    cls->color = c.colour;
    cls->fadealpha = c.fadealpha;
    cls->hide_time = c.hide_time;
    EXPECT_EQ(DrawOne(*trail, c.life).color, c.drawn) << std::hex << c.colour;
  }
}

TEST_F(OverLifeTest, TheCurveMultipliesTheSizeAtEachAge) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  SetKeys("size_over_life", "0 1, 0.5 1, 1 3");
  struct Case {
    float grow;
    int32_t life;
    float size;
  } const cases[] = {
      {1.0f, 1000, 8.0f}, {1.0f, 500, 8.0f}, {1.0f, 250, 16.0f}, {1.0f, 0, 24.0f},
      {2.0f, 0, 48.0f},  // grow still sets the size the curve multiplies
      {2.0f, 500, 12.0f}, {1.0f, 1400, 8.0f},  // above the duration: the key at time 0
  };
  for (const Case& c : cases) {
    cls->grow = c.grow;
    EXPECT_EQ(DrawOne(*trail, c.life).size, c.size) << c.grow << " " << c.life;
  }
  SetKeys("size_over_life", "0 1, 0.5 1, 0.5 3, 1 3");
  cls->grow = 1.0f;
  EXPECT_EQ(DrawOne(*trail, 501).size, 8.0f);
  EXPECT_EQ(DrawOne(*trail, 500).size, 24.0f) << "two keys at one time are a step";

  // A size that has overflowed to infinity times a factor of 0: no area, not a NaN.
  SetKeys("size_over_life", "0 0");
  cls->grow = 3e38f;
  EXPECT_EQ(DrawOne(*trail, 0).size, 0.0f);
  // A factor that takes it past the float range: held at the largest float.
  SetKeys("size_over_life", "0 1000");
  EXPECT_EQ(DrawOne(*trail, 0).size, std::numeric_limits<float>::max());
}

// A white, opaque gradient and a curve of 1 draw the bytes of a trail without keys,
// under every fade rule and with a sequence and an animated shader.
TEST_F(OverLifeTest, NeutralKeysDrawExactlyWhatNoKeysDraw) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  struct Setting {
    int32_t fadealpha, show_time, hide_time;
    uint32_t colour;
    float grow;
  } const settings[] = {{0, 0, -1, 0xFFFFFFFFu, 2.0f}, {1, 0, -1, 0xC0FF8040u, 0.5f}, {1, 300, 200, 0x80112233u, 3.0f},
                        {0, 250, 0, 0xFF7F7F7Fu, 1.0f}};
  for (const Setting& s : settings) {
    cls->fadealpha = s.fadealpha;
    cls->show_time = s.show_time;
    cls->hide_time = s.hide_time;
    cls->color = s.colour;
    cls->grow = s.grow;
    for (int32_t life = 0; life <= 1200; life += 37) {
      SetKeys("color_over_life", "");
      SetKeys("size_over_life", "");
      const kelHostDraw plain = DrawOne(*trail, life);
      SetKeys("color_over_life", "0 FFFFFFFF, 0.4 FFFFFF, 1 FFFFFFFF");
      SetKeys("size_over_life", "0 1, 0.7 1, 1 1");
      const kelHostDraw keyed = DrawOne(*trail, life);
      EXPECT_EQ(keyed.color, plain.color) << life << " fadealpha " << s.fadealpha;
      EXPECT_EQ(keyed.size, plain.size) << life;
    }
  }
}

// The class keeps each life's look in a table for lives up to KEL_TRAIL_LOOK_LIVES - 1
// and works longer ones out: both give what the keys say, and a duration written
// through its field (no ParamChanged) is followed at the next draw.
TEST_F(OverLifeTest, LivesInAndPastTheTableOfLooksDrawWhatTheKeysSay) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  static_assert(KEL_TRAIL_LOOK_LIVES == 2048, "the lives below straddle the table's end");
  cls->hide_time = 0;
  cls->grow = 1.0f;
  SetKeys("color_over_life", "0 FFFFFFFF, 1 000000FF");
  SetKeys("size_over_life", "0 1, 1 3");
  struct Case {
    int32_t duration, life;
    uint32_t colour;
    float size;
  } const cases[] = {
      {4000, 4000, 0xFFFFFFFFu, 8.0f},  // past the table: birth
      {4000, 3200, 0xFFCCCCCCu, 11.2f},  // past the table: 0.2 of the life
      {4000, 2400, 0xFF999999u, 14.4f},  // past the table: 0.4
      {4000, 1000, 0xFF404040u, 20.0f},  // in the table: 0.75
      {4000, 0, 0xFF000000u, 24.0f},     // in the table: expiry
      {1000, 600, 0xFF999999u, 14.4f},   // the duration lowered through its field: 0.4
      {1000, 3200, 0xFFFFFFFFu, 8.0f},   // and a life above it takes the keys at birth
  };
  for (const Case& c : cases) {
    cls->sprite_duration = c.duration;
    const kelHostDraw drawn = DrawOne(*trail, c.life);
    EXPECT_EQ(drawn.color, c.colour) << c.duration << " " << c.life;
    EXPECT_FLOAT_EQ(drawn.size, c.size) << c.duration << " " << c.life;
  }
}

TEST_F(OverLifeTest, KeysAreReadWhenTheirParameterIsAnnouncedAndAnUnreadableTextIsOff) {
  kelSTrail* trail = Trail();
  ASSERT_NE(trail, nullptr);
  cls->hide_time = 0;
  kelCopyText(cls->color_over_life, KEL_OVER_LIFE_TEXT_SIZE, "0 FF0000");
  EXPECT_EQ(DrawOne(*trail, 1000).color, 0xFFFFFFFFu) << "not read before it is announced";
  cls->ParamChanged(nullptr);
  EXPECT_EQ(DrawOne(*trail, 1000).color, 0xFFFF0000u) << "a change of unknown parameter reads both texts";
  SetKeys("color_over_life", "0 red");
  EXPECT_EQ(DrawOne(*trail, 1000).color, 0xFFFFFFFFu);
}

}  // namespace
