// The parameter descriptions and the warnings for values that do nothing.
#include "core/param_info.h"

#include <gtest/gtest.h>

#include <set>

#include "core/apply.h"
#include "core/plugin.h"

namespace trailview {
namespace {

// Holds the parameter table to itself, to the class the plug-in registers, and to the texts made
// from it: descriptions, suggestions and warnings. Two tests load the plug-in library and take the
// defaults from it; the others need no plug-in. The plug-in test also ties a default TrailValues
// to a fresh class, and the warnings test builds on that by changing a few values per case.
// Messages are compared whole, so a change of wording has to be made here too.
TEST(ParamInfoTest, EveryParameterOnceFoundWithoutRegardToCaseWithARange) {
  std::set<std::string> names;
  for (const ParamInfo& p : AllParamInfo()) {
    names.insert(p.name);
    EXPECT_EQ(FindParamInfo(p.name), &p);
    if (p.kind == ParamKind::Integer || p.kind == ParamKind::Float || p.kind == ParamKind::Switch) {
      EXPECT_LT(p.low, p.high) << p.name;
    }
  }
  EXPECT_EQ(names.size(), AllParamInfo().size()) << "a parameter has two rows";
  ASSERT_NE(FindParamInfo("NS_Amplitude"), nullptr);
  EXPECT_STREQ(FindParamInfo("NS_Amplitude")->name, "ns_amplitude");
  EXPECT_EQ(FindParamInfo("sise"), nullptr);
}

// Switch shares PT_INT with Integer: both leave the switch for the last return. Without a default
// label, a compiler that warns about unhandled enumerators points out a new kind here.
int32_t TypeOf(ParamKind kind) {
  switch (kind) {
    case ParamKind::Text:
      return PT_STRING;
    case ParamKind::Float:
      return PT_FLOAT;
    case ParamKind::Colour:
      return PT_COLOR;
    case ParamKind::Integer:
    case ParamKind::Switch:
      break;
  }
  return PT_INT;
}

// The rows held to the class the plug-in registers, as trailview loads it: a parameter
// of the class without a row (or a row without a parameter) fails here, and each row
// has the parameter's kind and the class's default.
TEST(ParamInfoTest, EveryParameterThePluginRegistersHasARowOfItsKindWithTheClassDefault) {
  Plugin plugin;
  std::string why;
  // The path is joined by literal concatenation, so TRAILVIEW_LIB_DIR has to be defined as a
  // quoted string.
  ASSERT_TRUE(plugin.Load(TRAILVIEW_LIB_DIR "/libfly_spritetrail.so", why)) << why;
  kelObjClass* cls = plugin.Class();
  // With no parameters the loop below would pass without checking anything.
  ASSERT_GT(cls->numParams, 0);
  for (int i = 0; i < cls->numParams; ++i) {
    const kelParam* param = cls->GetParam(i);
    const ParamInfo* info = FindParamInfo(param->name);
    EXPECT_NE(info, nullptr) << "the class's parameter " << param->name << " has no row in param_info.cpp";
    // Goes on to the next parameter, so one run names every missing row.
    if (info == nullptr) continue;
    // FindParamInfo ignores case, so only this comparison catches a row whose spelling differs
    // from the class's in case.
    EXPECT_STREQ(info->name, param->name);
    EXPECT_EQ(TypeOf(info->kind), param->type) << param->name;
    // The defaults are the fresh class's, read once as the plug-in loads.
    EXPECT_EQ(plugin.DefaultText(param->name), ParamValueText(param)) << param->name;
    if (info->kind == ParamKind::Integer || info->kind == ParamKind::Float || info->kind == ParamKind::Switch) {
      // A default outside the sensible range would make a control start off its scale.
      const double def = std::stod(plugin.DefaultText(param->name));
      EXPECT_TRUE(def >= info->low && def <= info->high) << param->name << " default " << def;
    }
  }
  EXPECT_EQ(plugin.Defaults().size(), static_cast<std::size_t>(cls->numParams));
  // The other direction: the loop above walks the class's parameters and cannot notice a row that
  // belongs to none of them.
  for (const ParamInfo& p : AllParamInfo()) EXPECT_NE(cls->GetParam(p.name), nullptr) << p.name << ": not in the class";
  // The warnings' own defaults (what "changed from its default" means to them) are the class's.
  EXPECT_TRUE(ReadTrailValues(cls) == TrailValues{}) << "TrailValues' defaults differ from a fresh class's values";
}

TEST(ParamInfoTest, TheDescriptionGroupsParametersWithTheirFacts) {
  Plugin plugin;
  std::string why;
  ASSERT_TRUE(plugin.Load(TRAILVIEW_LIB_DIR "/libfly_spritetrail.so", why)) << why;
  // Captures the plug-in by reference, so it must not be called after plugin is gone.
  const CurrentValue defaults = [&plugin](const ParamInfo& p) { return plugin.DefaultText(p.name); };
  const std::string text = DescribeParams(defaults);
  // rfind with position 0 can match only at the very start, which makes this a prefix test:
  // emission is the first group and min_range its first entry.
  EXPECT_EQ(text.rfind("emission:\n  min_range = 10.00000\n", 0), 0u) << text;
  // The newline in front pins each title to the start of a line. The first group has no line
  // before it and is covered by the prefix test.
  for (const char* group : {"\nlife and size:\n", "\nlook:\n", "\nmotion:\n"})
    EXPECT_NE(text.find(group), std::string::npos) << group;
  EXPECT_NE(text.find("  hide_time = -1\n      fade-out at the end of a sprite's life; -1 fades over the rest of "
                      "the life\n      default -1, unit: ticks, sensible -1 to 2000\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  shader = \n"), std::string::npos);
  EXPECT_NE(text.find("default 2.00000, unit: x birth size, sensible 0 to 10\n"), std::string::npos) << text;
  // Searches the whole text, so a description that happens to contain ", in " fails here as well.
  EXPECT_EQ(text.find(", in "), std::string::npos) << text;
  // The second callback supplies the values shown after the equals signs: size reads 3 here,
  // whatever its default is.
  const std::string now =
      DescribeParams(defaults, [](const ParamInfo& p) { return std::string(p.name) == "size" ? "3" : "x"; });
  EXPECT_NE(now.find("  size = 3\n"), std::string::npos);
}

TEST(ParamInfoTest, SuggestionsAreTheNearestNameOnlyWhenASlipAway) {
  struct Case {
    std::string given, suggestion;
  };
  // The slips are a wrong letter (sise), a missing one (SIZ, modul), an extra one (colour) and two
  // neighbours swapped (brith_delay). Case does not count. The 100000 letters are a length no name
  // comes near, and get no suggestion.
  const Case cases[] = {
      {"sise", "did you mean 'size'?"},           {"SIZ", "did you mean 'size'?"},
      {"colour", "did you mean 'color'?"},        {"brith_delay", "did you mean 'birth_delay'?"},
      {"ns_amplitdue", "did you mean 'ns_amplitude'?"}, {"modul", "did you mean 'module'?"},
      {"xyz", ""},                                 {"wibble", ""},
      {std::string(100000, 's'), ""},
  };
  // Cut to 20 letters so that a failure does not print the 100000-letter name in full.
  for (const Case& c : cases) EXPECT_EQ(SuggestParam(c.given), c.suggestion) << c.given.substr(0, 20);
}

TEST(ParamInfoTest, ShaderTextsThatLoadNothing) {
  struct Case {
    const char* text;
    bool nothing;
  };
  // True means nothing is loaded. A plain name such as smoke is not a flipbook and gives false.
  // "'5'4'fx%d" ends before it begins; "'1'8'a%d%d" has two integers, while "'1'8'a%%%d" has a
  // literal percent sign and one integer, which is accepted. "'0'5000'f%d" is in order and well
  // formed, yet still counts as loading nothing.
  const Case cases[] = {
      {"", false},           {"smoke", false},       {"'0'15'fire%d", false}, {"''1''16''fire%02d", false},
      {"'3'3'fx%d", false},  {"'5'4'fx%d", true},    {"'1'8", true},          {"'", true},
      {"'1'8'fire", true},   {"'1'8'fire%s", true},  {"'1'8'a%d%d", true},    {"'1'8'a%%%d", false},
      {"'0'5000'f%d", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ShaderTextLoadsNothing(c.text), c.nothing) << c.text;
}

TEST(ParamInfoTest, WarningsForValuesThatDoNothingOrHideEverything) {
  struct Case {
    const char* what;
    // A plain function pointer, which only lambdas without captures convert to: a case can change
    // nothing but the three objects it is handed.
    void (*change)(TrailValues&, Flight&, PanelScale&);
    std::string parameter;  // the value the warning is about
    std::string warning;    // empty: none at all
  };
  // The cases sit on both sides of a limit where there is one: a birth_delay of 16 equals the
  // frame step and is quiet, 10 is warned about; an event at 3 s, the end of the flight, is quiet,
  // one at 4 s is not.
  const Case cases[] = {
      {"the defaults", [](TrailValues&, Flight&, PanelScale&) {}, "", ""},
      {"a birth delay of one frame step", [](TrailValues& v, Flight&, PanelScale&) { v.birth_delay = 16; }, "", ""},
      {"a birth delay under the step", [](TrailValues& v, Flight&, PanelScale&) { v.birth_delay = 10; }, "birth_delay",
       "birth_delay 10 ticks is shorter than the frame step of 16 ticks: a trail gives birth to at most one sprite "
       "a frame, so they come every 16 ticks"},
      {"no birth delay", [](TrailValues& v, Flight&, PanelScale&) { v.birth_delay = 0; }, "birth_delay",
       "birth_delay 0 ticks: the ring holds one sprite, so each birth (one a frame) replaces the last and one sprite "
       "is alive at a time"},
      {"a negative birth delay", [](TrailValues& v, Flight&, PanelScale&) { v.birth_delay = -5; }, "birth_delay",
       "birth_delay -5 ticks: the ring holds one sprite, so each birth (one a frame) replaces the last and one "
       "sprite is alive at a time"},
      {"no life", [](TrailValues& v, Flight&, PanelScale&) { v.sprite_duration = 0; }, "sprite_duration",
       "sprite_duration 0 ticks: every sprite expires as it is born, nothing shows"},
      {"transparent", [](TrailValues& v, Flight&, PanelScale&) { v.color = 0x00FFFFFF; }, "color",
       "color has alpha 0: every sprite is invisible"},
      {"noise values without noise", [](TrailValues& v, Flight&, PanelScale&) { v.ns_amplitude = 30; }, "ns_amplitude",
       "ns_amplitude, ns_period and ns_angspeed do nothing while noise is 0"},
      {"a flipbook of nothing", [](TrailValues& v, Flight&, PanelScale&) { v.shader = "'5'4'fx%d"; }, "shader",
       "shader \"'5'4'fx%d\" loads nothing (a flipbook is 'FIRST'LAST'FORMAT with LAST >= FIRST and one integer in "
       "FORMAT): no sprite is drawn"},
      {"an event after the end", [](TrailValues&, Flight& f, PanelScale&) { f.stopAt = 4; }, "flight.stopAt",
       "--stop-at 4 s comes after the end of the flight at 3 s: it never happens"},
      {"an event at the end", [](TrailValues&, Flight& f, PanelScale&) { f.removeAt = 3; }, "", ""},
      {"a removal after the duration of a run that lasts until the trail runs out",
       [](TrailValues&, Flight& f, PanelScale&) {
         f.removeAt = 4;
         // The stop at 4 s above is warned about as past the 3 s end; with runsOut set, a removal
         // at 4 s is not.
         f.runsOut = true;
       },
       "", ""},
      {"standing still", [](TrailValues&, Flight& f, PanelScale&) { f.speed = 0; }, "flight.speed",
       "--speed 0: the flyer never moves min_range away, so no sprite is born"},
      {"a first sprite after the end", [](TrailValues& v, Flight&, PanelScale&) { v.prestep_time = 3000; },
       "prestep_time", "prestep_time 3000 ticks is as long as the whole flight: no sprite is born"},
      {"sprites larger than the picture",
       [](TrailValues& v, Flight&, PanelScale& p) {
         v.size = 100;
         // 100 units at 4 pixels each make 400 pixels, wider than the 320 of the picture set in
         // the loop below.
         p.pixelsPerUnit = 4;
       },
       "size", "size 100 draws each sprite 400 pixels wide, larger than the picture: it fills the picture"},
      {"sprites under a pixel",
       [](TrailValues& v, Flight&, PanelScale& p) {
         v.size = 0.1f;
         // A grow of 1 keeps the sprite at its birth size, so the most it reaches is 0.1 * 2 = 0.2
         // pixels, the figure in the message.
         v.grow = 1;
         p.pixelsPerUnit = 2;
       },
       "size", "size 0.1 draws each sprite smaller than a pixel (0.2 at most): it barely shows"},
      {"a negative size", [](TrailValues& v, Flight&, PanelScale&) { v.size = -5; }, "size",
       "size -5 is negative: every sprite is handed to the engine with a negative side (the preview draws it 5 wide)"},
      {"a size the camera fits", [](TrailValues&, Flight&, PanelScale& p) { p.pixelsPerUnit = 4; }, "", ""},
      {"a gradient and a curve that read as written",
       [](TrailValues& v, Flight&, PanelScale&) {
         // Colours of eight and of six hex digits may be mixed in one gradient.
         v.color_over_life = "0 FFFFFFFF, 0.3 FFC0E0FF, 1 002080";
         // The space after a comma is optional.
         v.size_over_life = "0 1,0.6 1,1 3";
       },
       "", ""},
      {"an unreadable gradient", [](TrailValues& v, Flight&, PanelScale&) { v.color_over_life = "0 white, 1 blue"; },
       "color_over_life",
       "color_over_life \"0 white, 1 blue\" is not keys 'TIME RRGGBBAA, TIME RRGGBBAA, ...': it is off"},
      {"an unreadable curve", [](TrailValues& v, Flight&, PanelScale&) { v.size_over_life = "0 1, 1"; },
       "size_over_life", "size_over_life \"0 1, 1\" is not keys 'TIME FACTOR, TIME FACTOR, ...': it is off"},
      {"gradient keys out of order", [](TrailValues& v, Flight&, PanelScale&) { v.color_over_life = "1 000000, 0 FFFFFF"; },
       "color_over_life",
       "color_over_life \"1 000000, 0 FFFFFF\" has key times out of order: the keys are used sorted by time"},
      {"a curve time past the end", [](TrailValues& v, Flight&, PanelScale&) { v.size_over_life = "0 1, 1.5 2"; },
       "size_over_life", "size_over_life \"0 1, 1.5 2\" has a key time outside 0 to 1: it is held to 0 or 1"},
      {"a curve of nine keys",
       [](TrailValues& v, Flight&, PanelScale&) { v.size_over_life = "0 1,.1 1,.2 1,.3 1,.4 1,.5 1,.6 1,.7 1,.8 1"; },
       "size_over_life",
       "size_over_life \"0 1,.1 1,.2 1,.3 1,.4 1,.5 1,.6 1,.7 1,.8 1\" has more than 8 keys: the first 8 are used"},
      {"a negative size factor", [](TrailValues& v, Flight&, PanelScale&) { v.size_over_life = "0 -1, 1 1"; },
       "size_over_life",
       "size_over_life \"0 -1, 1 1\" has a size factor outside 0 to 1000: it is held to that range"},
      // Past the float range the picture's scale says nothing: the warning names the value.
      {"sprites grown past the float range",
       [](TrailValues& v, Flight&, PanelScale& p) {
         v.size = 3e38f;
         v.grow = 3e38f;
         // 3e38 * 3e38 is far past the largest float, about 3.4e38. At this scale even that float
         // is only about 0.03 pixels wide, so the warning for sprites under a pixel must stay
         // silent: one warning is expected, not two.
         p.pixelsPerUnit = 1e-40f;
       },
       "size",
       "size 3e+38 with grow 3e+38 makes sprites larger than a float holds: they are drawn at the largest float "
       "size, 3.40282e+38"},
      {"sprites pushed far off the path",
       [](TrailValues& v, Flight&, PanelScale& p) {
         v.random_offset = 3e38f;
         // The offset comes to 3e38 * 1e-36 = 300 pixels and fits the picture, but a sprite of
         // ordinary size shrinks to far less than a pixel. Only the offset, the cause, is to be
         // reported.
         p.pixelsPerUnit = 1e-36f;
       },
       "random_offset",
       "random_offset 3e+38 scatters sprites up to that many world units off the path: the picture, framed to hold "
       "them, shows the trail as a dot"},
  };
  for (const Case& c : cases) {
    // Fresh objects for each case, so no change carries over to the next. pixelsPerUnit keeps its
    // default unless the case sets it.
    TrailValues v;
    Flight f;
    PanelScale p;
    p.width = 320;
    p.height = 240;
    c.change(v, f, p);
    const std::vector<ParamWarning> warnings = ParamWarnings(v, f, p);
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings.empty()) << c.what << ": " << (warnings.empty() ? "" : warnings[0].message);
    } else {
      // Has to be an ASSERT, since warnings[0] is read next. It also holds a case to a single
      // warning, so one mistake must not set off a second message, and a wrong count ends the test
      // at that case.
      ASSERT_EQ(warnings.size(), 1u) << c.what;
      EXPECT_EQ(warnings[0].parameter, c.parameter) << c.what;
      EXPECT_EQ(warnings[0].message, c.warning) << c.what;
    }
  }
}

}  // namespace
}  // namespace trailview
