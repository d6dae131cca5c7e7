// param_info.cpp - the parameters explained, and the warnings for values that do nothing.
#include "param_info.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>

#include "kelOverLife.h"
#include "kelVModule.h"

namespace trailview {

namespace {

using G = ParamGroup;
using K = ParamKind;

// The parameter table macro calls TRAILVIEW_INFO once per row, so the entries keep the table's
// order. The value column is taken but dropped, which is why the functions below ask a defaultOf
// callback for defaults. TrailValues expands the same table, so a new row reaches both.
constexpr ParamInfo kParams[] = {
#define TRAILVIEW_INFO(name, kind, value, group, unit, low, high, acts, meaning) \
  {#name, K::kind, G::group, unit, low, high, acts, meaning},
    KEL_TRAIL_PARAMS(TRAILVIEW_INFO)
#undef TRAILVIEW_INFO
};

// Sets the order in which DescribeParams and ParamTableForArtists print. They walk this array, so
// the rows of a group not listed here would be left out of both.
constexpr ParamGroup kGroups[] = {G::Emission, G::LifeAndSize, G::Look, G::Motion};

// Folds ASCII letters only and ignores the locale, so other bytes compare exactly.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// %g gives up to six significant digits and drops trailing zeros: 22.0 reads "22", 0.5 reads "0.5"
// and 1e30 reads "1e+30". The longest such text fits the 32 characters easily.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Frame numbers as the class reads them: blanks, a sign, digits; no digits read as 0.
long long FrameNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // The sign is noted before the next line steps over it, and only one sign is taken: "--5" stops
  // at the second dash and reads as 0.
  bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  long long v = 0;
  // The limit is tested before each digit is added, so v stays below about 1.1e13 however long the
  // text. The caller can then subtract two frame numbers without overflow. Anything after the
  // digits is ignored: "12abc" is 12.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < (1LL << 40); ++i) v = v * 10 + (text[i] - '0');
  return negative ? -v : v;
}

// Exactly one integer conversion, as a frame name needs; "%%" is a plain percent sign.
bool OneIntegerConversion(std::string_view format) {
  int conversions = 0;
  // Each % is followed through its flags, then its width and precision, to its conversion letter.
  // "fx%04d" has one conversion and passes; "fx%d_%d" has two and "fx" none, so both fail.
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    // The first ++i moves to the character after the percent sign. For "%%" that is the second
    // sign, and the loop's own ++i then passes it, so it cannot start a conversion.
    if (++i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
    while (i < format.size() && ((format[i] >= '0' && format[i] <= '9') || format[i] == '.')) ++i;
    // One conversion that is not a plain integer refuses the whole format, whatever else it holds.
    // That covers "%s", a length letter as in "%ld", a "*" width and a percent sign at the very
    // end.
    if (i >= format.size() || std::string_view("diouxX").find(format[i]) == std::string_view::npos) return false;
    ++conversions;
  }
  return conversions == 1;
}

std::string Ticks(long long v) { return std::to_string(v) + " ticks"; }

// field is the name the warning is filed under, option the command line's word for it in the
// message. An event exactly at the end of the flight is not reported, since only a later one is
// missed.
void WarnEvent(std::vector<ParamWarning>& out, const char* field, const char* option, float at, float duration) {
  if (at > duration)
    out.push_back({field, std::string(option) + " " + Number(at) + " s comes after the end of the flight at " +
                              Number(duration) + " s: it never happens"});
}

// What kelReadOverLife made of a key text, one warning per kind of problem.
void WarnAboutKeys(std::vector<ParamWarning>& out, const char* name, const std::string& text, kelOverLifeKind kind) {
  // The class's buffer holds 63 characters and its terminator; so does this copy.
  char buffer[KEL_OVER_LIFE_TEXT_SIZE] = {};
  // string::copy writes no terminator. The buffer starts zeroed and its last byte is left alone,
  // so the text stays terminated even when it is cut at 63 characters. The message still quotes
  // the whole text.
  text.copy(buffer, sizeof buffer - 1);
  kelOverLifeKeys keys;
  // problems is a set of bits, so one text can give several warnings, for instance too many keys
  // and times out of order.
  const uint32_t problems = kelReadOverLife(buffer, kind, keys);
  const std::string head = std::string(name) + " \"" + text + "\"";
  // Returns at once, because the other warnings describe how keys are used and here none are.
  if (problems & KEL_OVER_LIFE_UNREADABLE) {
    const char* form = kind == KEL_OVER_LIFE_COLOR ? "'TIME RRGGBBAA, TIME RRGGBBAA, ...'" : "'TIME FACTOR, TIME FACTOR, ...'";
    out.push_back({name, head + " is not keys " + form + ": it is off"});
    return;
  }
  if (problems & KEL_OVER_LIFE_TOO_MANY)
    out.push_back({name, head + " has more than " + std::to_string(KEL_OVER_LIFE_MAX_KEYS) + " keys: the first " +
                             std::to_string(KEL_OVER_LIFE_MAX_KEYS) + " are used"});
  if (problems & KEL_OVER_LIFE_TIME_OUTSIDE)
    out.push_back({name, head + " has a key time outside 0 to 1: it is held to 0 or 1"});
  if (problems & KEL_OVER_LIFE_OUT_OF_ORDER)
    out.push_back({name, head + " has key times out of order: the keys are used sorted by time"});
  if (problems & KEL_OVER_LIFE_VALUE_OUTSIDE)
    out.push_back({name, head + " has a size factor outside 0 to " + Number(KEL_OVER_LIFE_MAX_SIZE) +
                             ": it is held to that range"});
}

// Values past what a float holds are held at the largest float when drawn (the effect
// never hands the engine a value that is not finite): the warning says so, since the
// picture, framed to hold them, shows nothing that tells why.
bool WarnAboutFloatRange(std::vector<ParamWarning>& out, const TrailValues& v) {
  // The sums are done in double since the product may pass the float range being tested: size 1e38
  // with grow 10 gives 1e39, against a largest float of about 3.4e38.
  constexpr double kLargest = std::numeric_limits<float>::max();
  // The largest side a sprite can be born with: size 20 with size_var 50 gives 20 * 1.5 = 30. The
  // signs of both are dropped.
  const double size = std::fabs(static_cast<double>(v.size)) * (1 + std::fabs(v.size_var) / 100.0);
  // A grow between -1 and 1 makes no sprite larger than it was at birth, so the factor is never
  // taken below 1.
  const double grown = size * std::max(1.0, std::fabs(static_cast<double>(v.grow)));
  bool warned = false;
  // An infinite or NaN size or grow is passed over here, so the message always has real numbers to
  // show.
  if (std::isfinite(v.size) && std::isfinite(v.grow) && grown > kLargest) {
    out.push_back({"size", "size " + Number(v.size) + " with grow " + Number(v.grow) +
                               " makes sprites larger than a float holds: they are drawn at the largest float size, " +
                               Number(static_cast<float>(kLargest))});
    warned = true;
  }
  // A sprite pushed this far off the path takes the frame with it: the rest is a dot.
  constexpr double kFarOff = 1e15;
  if (std::isfinite(v.random_offset) && std::fabs(v.random_offset) >= kFarOff) {
    out.push_back({"random_offset", "random_offset " + Number(v.random_offset) +
                                        " scatters sprites up to that many world units off the path: the picture, "
                                        "framed to hold them, shows the trail as a dot"});
    warned = true;
  }
  // The amplitude counts only while noise is on; with noise 0 the same value gets the "do nothing"
  // warning in ParamWarnings instead.
  if (v.noise != 0 && std::isfinite(v.ns_amplitude) && std::fabs(v.ns_amplitude) >= kFarOff) {
    out.push_back({"ns_amplitude", "ns_amplitude " + Number(v.ns_amplitude) +
                                       " drifts sprites up to that many world units off the path: the picture, "
                                       "framed to hold them, shows the trail as a dot"});
    warned = true;
  }
  return warned;
}

void WarnAboutSize(std::vector<ParamWarning>& out, const TrailValues& v, const PanelScale& f) {
  // A float range warning replaces the pixel checks below, so the size is not explained twice.
  if (WarnAboutFloatRange(out, v)) return;  // the reason the sizes look as they do
  // Without a camera scale or a panel size there is nothing to measure in pixels; a default
  // PanelScale ends here.
  if (f.pixelsPerUnit <= 0 || f.width <= 0 || f.height <= 0) return;
  // A grow that is not finite counts as 1, which keeps the pixel sizes below usable.
  const float grow = std::isfinite(v.grow) ? std::max(1.0f, std::fabs(v.grow)) : 1.0f;
  const double largest = std::fabs(static_cast<double>(v.size)) * (1 + std::fabs(v.size_var) / 100.0) * grow *
                         f.pixelsPerUnit;
  // The two tests use opposite ends. "Fills the picture" needs the plain size alone to reach the
  // shorter side: size 100 at 10 pixels a unit is 1000 pixels, over the 480 of a 640 by 480 panel.
  // "Barely shows" needs even the largest sprite to stay under a pixel: size 0.01 with size_var 50
  // and grow 2 gives 0.01 * 1.5 * 2 * 10 = 0.3.
  const double smallest = std::fabs(static_cast<double>(v.size)) * f.pixelsPerUnit;
  const int side = std::min(f.width, f.height);
  if (smallest >= side)
    out.push_back({"size", "size " + Number(v.size) + " draws each sprite " + Number(std::round(smallest)) +
                               " pixels wide, larger than the picture: it fills the picture"});
  else if (largest < 1.0)
    out.push_back({"size", "size " + Number(v.size) + " draws each sprite smaller than a pixel (" + Number(largest) +
                               " at most): it barely shows"});
}

// Letters added, dropped, changed or two neighbours swapped, without regard to case.
// The distance, or bound when it is bound or more. One block holds the whole table,
// row after row. A row's entries come from the two rows above it (plus one, from
// the one two above), so once two rows in a row are all bound or more, so is every
// row below them, and the answer.
std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t bound) {
  // The extra row and column stand for the empty beginnings of a and b. d(i, j) is the distance
  // between the first i letters of a and the first j of b.
  const std::size_t width = b.size() + 1;
  std::vector<std::size_t> table((a.size() + 1) * width);
  auto d = [&](std::size_t i, std::size_t j) -> std::size_t& { return table[i * width + j]; };
  // Reaching an empty text takes one dropped letter per letter, and the next line does the same
  // for added ones. Every later cell builds on these borders.
  for (std::size_t i = 0; i <= a.size(); ++i) d(i, 0) = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d(0, j) = j;
  // The row of the empty text holds d(0, 0) = 0, so its least is 0 and a bound above 0 cannot end
  // the loop at the first letter.
  std::size_t previousLeast = 0;  // the least entry of the row above
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t least = d(i, 0);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = Fold(a[i - 1]) == Fold(b[j - 1]) ? 0 : 1;
      // In order: drop a letter of a, add a letter of b, or change one into the other, which is
      // free when they match.
      d(i, j) = std::min({d(i - 1, j) + 1, d(i, j - 1) + 1, d(i - 1, j - 1) + change});
      // Two swapped neighbours cost one step from the cell two rows and two columns back. "szie"
      // is thus 1 away from "size"; without this it would be 2.
      if (i > 1 && j > 1 && Fold(a[i - 1]) == Fold(b[j - 2]) && Fold(a[i - 2]) == Fold(b[j - 1]))
        d(i, j) = std::min(d(i, j), d(i - 2, j - 2) + 1);
      least = std::min(least, d(i, j));
    }
    if (least >= bound && previousLeast >= bound) return bound;
    previousLeast = least;
  }
  return std::min(d(a.size(), b.size()), bound);
}

}  // namespace

std::string NearestName(std::string_view text, std::span<const std::string_view> candidates) {
  std::string best;
  // One more than the two slips allowed, since a candidate must come in below it.
  std::size_t bestDistance = 3;
  for (std::string_view c : candidates) {
    // Lengths two apart are already beyond a slip; a long text costs no table.
    if (text.size() > c.size() + 2 || c.size() > text.size() + 2) continue;
    // The best distance so far is the bound, so a candidate that cannot beat it is given up early.
    // A tie comes back as the bound and fails the test below, which keeps the earlier candidate.
    const std::size_t d = EditDistance(text, c, bestDistance);
    // Doubling d avoids a division that would round. "siz" for "size" passes with 2 < 4, while two
    // wrong letters in a word of four fail with 4 < 4.
    if (d < bestDistance && 2 * d < std::max(text.size(), c.size())) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

std::string SuggestParam(std::string_view name) {
  // "module" can be mistyped too, so it is offered beside the table's names; coming first, it wins
  // a tie.
  std::vector<std::string_view> names = {"module"};
  for (const ParamInfo& p : kParams) names.push_back(p.name);
  const std::string nearest = NearestName(name, names);
  return nearest.empty() ? "" : "did you mean '" + nearest + "'?";
}

std::span<const ParamInfo> AllParamInfo() { return kParams; }

// The pointer leads into the static table, so it stays valid for the whole run and must not be
// freed.
const ParamInfo* FindParamInfo(std::string_view name) {
  for (const ParamInfo& p : kParams)
    if (SameName(p.name, name)) return &p;
  return nullptr;
}

const char* GroupName(ParamGroup group) {
  switch (group) {
    case G::Emission:
      return "emission";
    case G::LifeAndSize:
      return "life and size";
    case G::Look:
      return "look";
    case G::Motion:
      return "motion";
  }
  // Reached only by a number cast to ParamGroup that names no group.
  return "?";
}

std::span<const ParamGroup> AllParamGroups() { return kGroups; }

// current may be empty, and each value shown is then the default. defaultOf must hold a function,
// as it is called for every row and an empty std::function throws.
std::string DescribeParams(const CurrentValue& defaultOf, const CurrentValue& current) {
  std::string text;
  for (ParamGroup g : kGroups) {
    // The leading line break goes only before later groups, so a blank line separates groups but
    // none opens the listing.
    text += std::string(text.empty() ? "" : "\n") + GroupName(g) + ":\n";
    for (const ParamInfo& p : kParams) {
      if (p.group != g) continue;
      const std::string defaultText = defaultOf(p);
      std::string head = "  " + std::string(p.name) + " = " + (current ? current(p) : defaultText);
      text += head + "\n      " + p.meaning + "\n      ";
      std::string facts = "default " + (defaultText.empty() ? std::string("(empty)") : defaultText);
      if (*p.unit) facts += ", unit: " + std::string(p.unit);
      std::string range = ParamRangeText(p);
      if (!range.empty()) facts += ", sensible " + range;
      text += facts + "\n";
    }
  }
  return text;
}

int32_t ParamTypeCode(ParamKind kind) {
  switch (kind) {
    case K::Text:
      return PT_STRING;
    case K::Float:
      return PT_FLOAT;
    case K::Colour:
      return PT_COLOR;
    // A switch is an integer held to 0 or 1 and shares its type code.
    case K::Integer:
    case K::Switch:
      break;
  }
  return PT_INT;
}

std::string ParamTableForArtists(const CurrentValue& defaultOf) {
  std::string text = "| group | parameter | default | unit | sensible | meaning |\n|---|---|---|---|---|---|\n";
  for (ParamGroup g : kGroups)
    for (const ParamInfo& p : kParams) {
      if (p.group != g) continue;
      const std::string defaultText = defaultOf(p);
      // The texts go into the row as they are, so a vertical bar in a unit or a meaning would
      // start another column.
      text += "| " + std::string(GroupName(g)) + " | `" + p.name + "` | " +
              (defaultText.empty() ? std::string("(empty)") : defaultText) + " | " + p.unit + " | " +
              ParamRangeText(p) + " | " + p.meaning + " |\n";
    }
  return text;
}

std::string ParamTableForEngines(const CurrentValue& defaultOf, std::span<const std::string> sortedNames) {
  std::string text = "| # | name | type | default | unit | what it does | acts on |\n|---|---|---|---|---|---|---|\n";
  // Counts from 1 over the table in its own order, without grouping.
  int place = 0;
  for (const ParamInfo& p : kParams) {
    const std::string defaultText = defaultOf(p);
    text += "| " + std::to_string(++place) + " | `" + p.name + "` | " + std::to_string(ParamTypeCode(p.kind)) + " | " +
            (defaultText.empty() ? std::string("empty") : defaultText) + " | " + p.unit + " | " + p.meaning + " | " +
            p.acts + " |\n";
  }
  // The sorted names as a paragraph of lines of at most 80 characters.
  std::string line = "After `Create` the list is in name order:";
  for (std::size_t i = 0; i < sortedNames.size(); ++i) {
    const std::string word = sortedNames[i] + (i + 1 < sortedNames.size() ? "," : ".");
    // The added 1 is the space before the word. The opening line has 41 characters, so a word of
    // up to 38 with its comma still fits on it. A single word longer than 80 gets a line to
    // itself, uncut.
    if (line.size() + 1 + word.size() > 80) {
      text += "\n" + line;
      line = word;
    } else {
      line += " " + word;
    }
  }
  // Each table row ends with a line break, so the one put before the paragraph's first line leaves
  // the blank line that ends a Markdown table.
  return text + "\n" + line + "\n";
}

std::string ParamRangeText(const ParamInfo& p) {
  switch (p.kind) {
    case K::Text:
      return "";
    case K::Switch:
      return "0 or 1";
    case K::Colour:
      return "each 0 to 255";
    // Integer and Float, the kinds whose low and high mean something.
    default:
      return Number(p.low) + " to " + Number(p.high);
  }
}

bool ShaderTextLoadsNothing(std::string_view text) {
  // Only a text that opens with a quote is a flipbook. Any other, the empty one included, is not
  // judged here and gives false.
  if (text.empty() || text[0] != '\'') return false;
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (fields.size() < 3) {
    while (i < text.size() && text[i] == '\'') ++i;
    // A run of quotes counts as one separator, so empty fields vanish: "'1''8'fx%d" still has
    // three. Running out of text early leaves fewer than three, which loads nothing.
    if (i >= text.size()) break;
    std::size_t end = text.find('\'', i);
    if (end == std::string_view::npos) end = text.size();
    fields.push_back(text.substr(i, end - i));
    i = end;
  }
  if (fields.size() < 3) return true;
  const long long first = FrameNumber(fields[0]), last = FrameNumber(fields[1]);
  // "'1'8'fx%02d" is 8 frames with one integer and passes; "'5'4'fx%d" runs backwards. Both ends
  // count, so 1 to 1024 is allowed and 0 to 1024, with 1025 frames, is not.
  return last < first || last - first + 1 > 1024 || !OneIntegerConversion(fields[2]);
}

std::vector<ParamWarning> ParamWarnings(const TrailValues& v, const Flight& f, const PanelScale& panel) {
  // A run that lasts until the trail has run out has no end an event could miss.
  const float duration = f.EndsWhenTheTrailRunsOut() ? 1e30f : f.duration;
  std::vector<ParamWarning> out;
  // Each check stands alone unless joined by else, so one value can draw several warnings. Callers
  // get them in the order written here.
  if (v.sprite_duration <= 0)
    out.push_back({"sprite_duration", "sprite_duration " + Ticks(v.sprite_duration) +
                                          ": every sprite expires as it is born, nothing shows"});
  if (v.birth_delay <= 0)
    out.push_back({"birth_delay", "birth_delay " + Ticks(v.birth_delay) +
                                      ": the ring holds one sprite, so each birth (one a frame) replaces the last and "
                                      "one sprite is alive at a time"});
  else if (v.birth_delay < static_cast<int64_t>(f.step))
    out.push_back({"birth_delay",
                   "birth_delay " + Ticks(v.birth_delay) + " is shorter than the frame step of " + Ticks(f.step) +
                       ": a trail gives birth to at most one sprite a frame, so they come every " + Ticks(f.step)});
  // A tick is a millisecond and duration is in seconds: on a 2 second flight 2000 ticks warn and
  // 1999 do not. The 1e30 of an open-ended run is never reached.
  if (v.prestep_time >= 0 && static_cast<double>(v.prestep_time) >= duration * 1000.0)
    out.push_back({"prestep_time", "prestep_time " + Ticks(v.prestep_time) +
                                       " is as long as the whole flight: no sprite is born"});
  // Alpha is the top byte, so 0x00FF8000 is invisible whatever its colour.
  if ((v.color >> 24) == 0) out.push_back({"color", "color has alpha 0: every sprite is invisible"});
  if (v.size == 0) out.push_back({"size", "size 0: every sprite is drawn with no area"});
  // The engine is handed the side as it is; a negative one is as unlikely to be meant as 0.
  if (v.size < 0)
    out.push_back({"size", "size " + Number(v.size) + " is negative: every sprite is handed to the engine with a "
                                                        "negative side (the preview draws it " +
                               Number(-v.size) + " wide)"});
  // Widened first, because the absolute value of the lowest 32-bit integer does not fit in 32
  // bits.
  if (std::abs(static_cast<int64_t>(v.size_var)) > 100)
    out.push_back({"size_var", "size_var " + std::to_string(v.size_var) +
                                   " is beyond 100 percent: some sprites get a negative size"});
  if (f.speed == 0 && v.min_range + v.distance > 0)
    out.push_back({"flight.speed", "--speed 0: the flyer never moves min_range away, so no sprite is born"});
  // Built once from the table's default column and only read. The next check compares with it so
  // that a set left at its defaults, with noise off, gets no warning.
  static const TrailValues kDefaults;
  if (v.noise == 0 && (v.ns_amplitude != kDefaults.ns_amplitude || v.ns_period != kDefaults.ns_period ||
                       v.ns_angspeed != kDefaults.ns_angspeed))
    out.push_back({"ns_amplitude", "ns_amplitude, ns_period and ns_angspeed do nothing while noise is 0"});
  if (v.noise != 0 && v.ns_amplitude == 0)
    out.push_back({"noise", "noise is on but ns_amplitude is 0: sprites do not drift"});
  if (ShaderTextLoadsNothing(v.shader))
    out.push_back({"shader", "shader \"" + v.shader +
                                 "\" loads nothing (a flipbook is 'FIRST'LAST'FORMAT with LAST >= FIRST and one "
                                 "integer in FORMAT): no sprite is drawn"});
  WarnAboutKeys(out, "color_over_life", v.color_over_life, KEL_OVER_LIFE_COLOR);
  WarnAboutKeys(out, "size_over_life", v.size_over_life, KEL_OVER_LIFE_SIZE);
  WarnEvent(out, "flight.stopAt", "--stop-at", f.stopAt, duration);
  WarnEvent(out, "flight.teleportAt", "--teleport-at", f.teleportAt, duration);
  WarnEvent(out, "flight.removeAt", "--remove-at", f.removeAt, duration);
  WarnAboutSize(out, v, panel);
  return out;
}

}  // namespace trailview
