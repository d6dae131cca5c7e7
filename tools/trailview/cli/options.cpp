// options.cpp - trailview's options: one table of rows (names, argument, help, reader),
// from which getopt_long's table, the reading and the help text are all made.
#include "options.h"

#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/param_info.h"
#include "kelOverLife.h"
#include "core/paramfile.h"
#include "io/file_names.h"

namespace trailview {

namespace {

// Several of these limits are also spelled out in messages and help text (10000 and 8 steps for
// --compare-steps, 8192 for --size, 32 for --frames and --columns, 60 for --fps), so a changed
// number has to be changed there too.
constexpr uint32_t kMaxStep = 10000;
constexpr int kMaxFrames = 32;
constexpr int kMaxSide = 8192;
// 16777216 pixels. CheckCombination refuses only what is above it, so 8192x2048, which is exactly
// this many, still passes, while 8192x8192 does not, although each side alone is allowed.
constexpr long long kMaxPixels = 16LL * 1024 * 1024;  // the whole picture, all panels
constexpr int kMaxCompare = 8;
constexpr float kMaxDuration = 3600;
constexpr int kMaxFps = 60;
constexpr int kMaxColumns = 32;

// " (did you mean 'circle'?)" for a value a slip away from one of the words, or nothing.
std::string Nearest(const std::string& given, std::initializer_list<std::string_view> words) {
  // The span only looks at the words; the initializer_list lives until the caller's whole
  // expression is done, so nothing needs copying. An empty answer from NearestName means no word
  // is close enough, and then no hint is added.
  const std::string nearest = NearestName(given, std::span<const std::string_view>(words.begin(), words.size()));
  return nearest.empty() ? "" : " (did you mean '" + nearest + "'?)";
}

// Writes a limit for a message without trailing zeros: 0.05f gives "0.05" and 3600 gives "3600".
// %g keeps six significant digits, so the speed limit 1e6 is shown as 1e+06.
std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

// Each reader answers false with why naming the option (name: "--speed").
bool ReadFloatOption(const std::string& name, const char* text, float lo, float hi, float& out, std::string& why) {
  float v = 0;
  std::string reason;
  if (!ParseFloat(text, v, reason)) {
    why = name + ": " + reason;
    return false;
  }
  // Both ends belong to the range. The value reaches out only after this test, so a refused option
  // leaves the earlier value or default in place.
  if (v < lo || v > hi) {
    why = name + ": " + text + " is outside " + Number(lo) + " to " + Number(hi);
    return false;
  }
  out = v;
  return true;
}

bool ReadUintOption(const std::string& name, const char* text, long long lo, long long hi, long long& out, std::string& why) {
  std::string s = text;
  // Only digits pass, so a sign, a blank, a decimal point or an empty text is refused here rather
  // than by the range. The cap of 12 characters keeps std::stoll from throwing on a number too
  // long for a long long, and still leaves room for the 10 digits of the largest seed. Leading
  // zeros count towards the 12.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 12) {
    why = name + ": expected a whole number, got '" + s + "'";
    return false;
  }
  long long v = std::stoll(s);
  if (v < lo || v > hi) {
    why = name + ": " + s + " is outside " + std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  }
  out = v;
  return true;
}

// A whole number from lo to hi into a field of its own type.
template <typename T>
bool ReadWholeOption(const std::string& name, const char* text, long long lo, long long hi, T& out,
                     std::string& why) {
  long long v = 0;
  if (!ReadUintOption(name, text, lo, hi, v, why)) return false;
  // The cast checks nothing, so the caller's lo and hi must lie within what T can hold.
  out = static_cast<T>(v);
  return true;
}

bool ReadSize(const char* text, int& w, int& h, std::string& why) {
  std::string s = text;
  // The text is split at the first lower-case x. For "640x480x2" the second part is "480x2", which
  // ReadUintOption refuses because it is not all digits, so trailing text cannot slip through.
  std::size_t x = s.find('x');
  long long a = 0, b = 0;
  // ReadUintOption's reason would speak of one side only; it is dropped in favour of one message
  // that shows the whole form expected. The width and height are written only when both sides are
  // good.
  std::string ignored;
  if (x == std::string::npos || !ReadUintOption("--size", s.substr(0, x).c_str(), 16, kMaxSide, a, ignored) ||
      !ReadUintOption("--size", s.substr(x + 1).c_str(), 16, kMaxSide, b, ignored)) {
    why = "--size: expected WIDTHxHEIGHT with each side from 16 to 8192, got '" + s + "'";
    return false;
  }
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

bool ReadView(const char* text, View& out, std::string& why) {
  std::string s = text;
  if (s == "top")
    out = View::Top;
  else if (s == "side")
    out = View::Side;
  else if (s == "front")
    out = View::Front;
  else if (s == "iso")
    out = View::Iso;
  else {
    why = "--view: expected top, side, front or iso, got '" + s + "'" + Nearest(s, {"top", "side", "front", "iso"});
    return false;
  }
  return true;
}

// The items of a comma-separated list, empty ones included ("a,,b" has three).
std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = s.find(',', start);
    // The last item runs to the end of the text. For "a,,b" the pieces start at 0, 2 and 3 and
    // give "a", "" and "b". An empty text gives one empty item, so the list is never empty and
    // callers must deal with empty items themselves.
    items.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

bool ReadCompareSteps(const char* text, std::vector<uint32_t>& out, std::string& why) {
  // A repeated --compare-steps replaces the earlier list, where a repeated --vary adds to its
  // list.
  out.clear();
  for (const std::string& item : SplitCommas(text)) {
    long long v = 0;
    // An empty item, as in "7,,16" or "7,16,", is refused here too, since ReadUintOption takes no
    // empty text. Its reason is then overwritten, so that the message shows the whole list and not
    // just the one item.
    if (!ReadUintOption("--compare-steps", item.c_str(), 1, kMaxStep, v, why)) {
      why = std::string("--compare-steps: expected a list of steps in ticks from 1 to 10000 such as 7,16,33,66, ") +
            "got '" + text + "'";
      return false;
    }
    out.push_back(static_cast<uint32_t>(v));
  }
  if (out.size() > static_cast<std::size_t>(kMaxCompare)) {
    why = "--compare-steps: at most 8 steps";
    return false;
  }
  return true;
}

bool ReadOverlays(const char* text, Overlays& out, std::string& why) {
  // Flags are only switched on, never off, so repeated --overlay options add up and their order
  // does not matter. An empty item matches no word and is refused.
  for (const std::string& item : SplitCommas(text)) {
    if (item == "path")
      out.path = true;
    else if (item == "box")
      out.box = true;
    else if (item == "extent")
      out.extent = true;
    else if (item == "all")
      out.path = out.box = out.extent = true;
    else {
      why = "--overlay: expected path, box, extent or all (comma-separated), got '" + item + "'" +
            Nearest(item, {"path", "box", "extent", "all"});
      return false;
    }
  }
  return true;
}

// #RRGGBB, "R G B" or "R,G,B" from 0 to 255, or a name.
bool ReadBackground(const char* text, Rgb& out, std::string& why) {
  struct Named {
    const char* name;
    Rgb rgb;
  };
  // Names must match exactly, in lower case. Both spellings of grey are accepted. The components
  // run from 0 to 1, the same scale the numeric forms are brought to at the end.
  static const Named kNamed[] = {{"slate", kBackground},         {"black", {0, 0, 0}},
                                 {"white", {1, 1, 1}},           {"grey", {0.5f, 0.5f, 0.5f}},
                                 {"gray", {0.5f, 0.5f, 0.5f}},   {"green", {0, 1, 0}},
                                 {"blue", {0, 0, 1}},            {"magenta", {1, 0, 1}}};
  std::string s = text;
  for (const Named& n : kNamed)
    if (s == n.name) {
      out = n.rgb;
      return true;
    }
  unsigned r = 0, g = 0, b = 0;
  char end = 0;
  // The characters are checked before sscanf because %2x alone would also take blanks and signs,
  // as in "#+1+2+3". "#FF8000" gives 255, 128 and 0.
  const bool hex = s.size() == 7 && s[0] == '#' && s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos &&
                   std::sscanf(s.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3;
  std::string spaced = s;
  for (char& c : spaced)
    if (c == ',') c = ' ';
  // Allowing only digits and blanks keeps out a minus sign, which %u would turn into a huge
  // number. The final %c catches a fourth item: "1 2 3 4" makes sscanf answer 4 and is refused,
  // while blanks after the third number are skipped and the answer stays 3. Testing !hex first
  // keeps this second sscanf from overwriting the hex components.
  const bool triple = !hex && spaced.find_first_not_of("0123456789 ") == std::string::npos &&
                      std::sscanf(spaced.c_str(), "%u %u %u %c", &r, &g, &b, &end) == 3 && r <= 255 && g <= 255 &&
                      b <= 255;
  if (!hex && !triple) {
    why = "--background: expected #RRGGBB, R,G,B from 0 to 255, or slate, black, white, grey, green, blue or "
          "magenta, got '" + s + "'";
    return false;
  }
  out = {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f};
  return true;
}

bool ReadVary(const char* text, std::vector<Vary>& out, std::string& why) {
  // CheckCombination and the grid of panels count on at most two entries, so a third --vary is
  // refused before its text is even looked at.
  if (out.size() >= 2) {
    why = "--vary: at most two (one for the columns, one for the rows)";
    return false;
  }
  // NAME@K=A,B,C: the key at place K of a key text.
  std::string assignment = text;
  // -1 stands for no place given: the values are then for the whole parameter and not for one key
  // of it.
  int key = -1;
  const std::size_t eq = assignment.find('='), at = assignment.find('@');
  // An '@' after the '=' belongs to the values and is left alone. Without any '=', eq is npos and
  // larger than every position, so the place is still checked here and the missing '=' is refused
  // by ParseAssignment further down.
  if (at != std::string::npos && at < eq) {
    const std::string place = assignment.substr(at + 1, eq == std::string::npos ? eq : eq - at - 1);
    // The place is one digit, which works only while KEL_OVER_LIFE_MAX_KEYS is at most 10; more
    // keys would need a longer place to be read here.
    if (place.size() != 1 || place[0] < '0' || place[0] >= '0' + KEL_OVER_LIFE_MAX_KEYS) {
      why = std::string("--vary ") + text + ": expected NAME@K=A,B,C with K a key's place, 0 to " +
            std::to_string(KEL_OVER_LIFE_MAX_KEYS - 1);
      return false;
    }
    key = place[0] - '0';
    // Cutting from '@' up to the '=' leaves a plain assignment: "size@2=1,5" has at 4 and eq 6, so
    // two characters go and "size=1,5" is left for ParseAssignment.
    assignment.erase(at, eq - at);
  }
  ParamAssignment a;
  std::string reason;
  if (!ParseAssignment(assignment, a, reason)) {
    why = std::string("--vary ") + text + ": expected NAME=A,B,C or NAME@K=A,B,C";
    return false;
  }
  // Name and values are kept as plain text; only the number of values is checked here.
  // RunTrailview calls CheckVariants with the class once the plug-in is loaded.
  Vary v{a.name, SplitCommas(a.value), key};
  if (v.values.size() < 2 || v.values.size() > static_cast<std::size_t>(kMaxVaryValues)) {
    why = std::string("--vary ") + text + ": expected 2 to 8 values separated by commas";
    return false;
  }
  out.push_back(std::move(v));
  return true;
}

bool ReadFileName(const std::string& name, const char* arg, const char* what, std::string& out, std::string& why) {
  // An empty name must not get through, because an empty string in the options means the option
  // was not given: with --animate '' the run would quietly write no animation.
  if (*arg == '\0') {
    why = name + ": empty " + what;
    return false;
  }
  out = arg;
  return true;
}

// ---- The table ----

// Reads an option's value into the options; false with why naming the option (name is
// "--speed", or "-p" for a row known by its letter alone in its messages).
using Reader = bool (*)(const std::string& name, const char* arg, Options& o, std::string& why);

// An option: its long name, its letter (0: none), its argument (null: it takes none),
// its help (lines after the first go under it) and its reader. A row without a name
// is a line of the help between options: a section's title or a note.
struct OptionRow {
  const char* name;
  char letter;
  const char* argument;
  const char* help;
  Reader read;
};

// clang-format off
const OptionRow kRows[] = {
    {nullptr, 0, nullptr, "\nParameters:", nullptr},
    {"param", 'p', "NAME=VALUE", "set one parameter; wins over PARAMFILE; may be repeated",
     [](const std::string&, const char* arg, Options& o, std::string& why) {
       ParamAssignment a;
       std::string reason;
       if (!ParseAssignment(arg, a, reason)) {
         why = std::string("-p ") + arg + ": " + reason;
         return false;
       }
       // The raw text is stored, not the parsed pair. ConfigureClass parses it again without
       // looking at the answer, relying on the check just made, and applies the entries in order,
       // so the last -p for a parameter wins.
       o.overrides.push_back(arg);
       return true;
     }},
    {"list", 0, nullptr, "print the parameters (the class's PrintParams)",
     [](const std::string&, const char*, Options& o, std::string&) { return o.list = true; }},
    {"describe", 0, nullptr,
     "with --list: each parameter's meaning, unit, default and\n"
     "sensible range, by group, with its current value",
     [](const std::string&, const char*, Options& o, std::string&) { return o.describe = true; }},
    {"save", 0, "FILE", "write the parameters to FILE (the class's Save)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       // The limit comes to 234: a path of 234 bytes passes and one of 235 is refused. strlen
       // counts bytes, so a name with UTF-8 letters beyond ASCII reaches it with fewer characters.
       // An empty name goes on to ReadFileName for its own message.
       if (*arg != '\0' && std::strlen(arg) > 255 - 21) {
         why = name + ": the path is too long for the class to keep with a backup suffix (at most 234 characters)";
         return false;
       }
       return ReadFileName(name, arg, "file name", o.saveFile, why);
     }},
    {"backup", 0, nullptr,
     "before --save, copy the existing FILE to a time-stamped name\n"
     "(the class's Backup)",
     [](const std::string&, const char*, Options& o, std::string&) { return o.backup = true; }},
    {nullptr, 0, nullptr,
     "  With --list or --save and no -o, --frames or --compare-steps, nothing is rendered.", nullptr},

    {nullptr, 0, nullptr, "\nPlug-in and shaders:", nullptr},
    {"plugin", 0, "PATH",
     "the plug-in (default: ../lib/libfly_spritetrail.so beside\n"
     "the trailview executable)",
     [](const std::string&, const char* arg, Options& o, std::string&) { o.plugin = arg; return true; }},
    {"shader-dir", 0, "DIR",
     "NAME.png in DIR is the texture of the shader NAME (default:\n"
     "built-ins only: disc ring spark smoke fire, also numbered\n"
     "such as fire0..fire15; unknown names draw a checker)",
     [](const std::string&, const char* arg, Options& o, std::string&) { o.shaderDir = arg; return true; }},

    {nullptr, 0, nullptr, "\nFlight:", nullptr},
    {"path", 0, "NAME", "line, arc, circle, helix or zigzag (default: line)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       // ParsePathKind writes the path itself when it knows the name. The words are listed again
       // below, in the message and for the hint, so a new kind of path has to be added in those
       // places as well.
       if (ParsePathKind(arg, o.flight.path)) return true;
       why = name + ": expected line, arc, circle, helix or zigzag, got '" + arg + "'" +
             Nearest(arg, {"line", "arc", "circle", "helix", "zigzag"});
       return false;
     }},
    {"speed", 0, "UNITS", "world units per second (default: 100)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       return ReadFloatOption(name, arg, -1e6f, 1e6f, o.flight.speed, why);
     }},
    {"duration", 0, "SECONDS",
     "length of the run (default: 3; with --remove-at, until the\n"
     "last sprite has run out)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       // Asking for a duration fixes the length of the run, so it no longer waits for the last
       // sprite. The --remove-at reader leaves this flag alone, so it makes no difference which of
       // the two options comes first.
       o.flight.runsOut = false;
       return ReadFloatOption(name, arg, 0.001f, kMaxDuration, o.flight.duration, why);
     }},
    {"step", 0, "TICKS", "frame step in ticks, 1 tick = 1 ms (default: 16)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       return ReadWholeOption(name, arg, 1, kMaxStep, o.flight.step, why);
     }},
    {"seed", 0, "N",
     "seed of the engine's random numbers, 0 to 4294967295\n"
     "(default: 1)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       // Any 32-bit value; whatever is refused, the message says the range.
       long long n = 0;
       // The number is read as a long long because the top of the range does not fit in a 32-bit
       // int. Only decimal digits are taken, so a seed such as 0x10 is refused.
       if (!ReadUintOption(name, arg, 0, 4294967295LL, n, why)) {
         why = name + ": expected a whole number from 0 to 4294967295 (any 32-bit value), got '" + arg + "'";
         return false;
       }
       o.flight.seed = static_cast<uint32_t>(n);
       return true;
     }},
    {"stop-at", 0, "SECONDS", "the entity stops and hovers (default: never)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       return ReadFloatOption(name, arg, 0, kMaxDuration, o.flight.stopAt, why);
     }},
    {"teleport-at", 0, "SECONDS", "the entity jumps ahead by one second of flight (default: never)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       return ReadFloatOption(name, arg, 0, kMaxDuration, o.flight.teleportAt, why);
     }},
    {"remove-at", 0, "SECONDS",
     "the entity is removed; the trail runs out and removes itself\n"
     "(default: never)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       // The range starts at 0, so a time that was given is never negative; Summary relies on this
       // when it takes removeAt >= 0 to mean that a removal was asked for.
       return ReadFloatOption(name, arg, 0, kMaxDuration, o.flight.removeAt, why);
     }},

    {nullptr, 0, nullptr, "\nPicture:", nullptr},
    {"output", 'o', "FILE", "the PNG to write (default: trailview.png)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       // outputGiven makes RunTrailview draw the still picture even beside --list, --save or
       // --animate, which would otherwise leave it out. The name alone could not tell, since there
       // is a default one.
       return (o.outputGiven = ReadFileName(name, arg, "file name", o.output, why));
     }},
    {"view", 0, "NAME", "top, side, front or iso (default: iso)",
     [](const std::string&, const char* arg, Options& o, std::string& why) { return ReadView(arg, o.preview.view, why); }},
    {"size", 0, "WxH",
     "picture size, or each panel's or frame's (default: 800x600;\n"
     "320x240 with --frames, --compare-steps, --vary, --animate\n"
     "or --frames-dir)",
     [](const std::string&, const char* arg, Options& o, std::string& why) {
       // Tells CheckCombination to keep this size, even if it equals a default, where it would
       // otherwise put 320x240 for panels and animations.
       o.sizeGiven = true;
       return ReadSize(arg, o.preview.width, o.preview.height, why);
     }},
    {"frames", 0, "N",
     "a filmstrip of N evenly spaced moments, 1 to 32 (default: 1,\n"
     "the end of the run)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       // --frames 1 is the same as not giving the option: the tests elsewhere ask for more than 1,
       // so it neither shrinks the picture nor makes --list render one.
       return ReadWholeOption(name, arg, 1, kMaxFrames, o.preview.frames, why);
     }},
    {"compare-steps", 0, "LIST",
     "the same seeded flight with each frame step in LIST (ticks,\n"
     "comma-separated, e.g. 7,16,33,66), side by side, with the\n"
     "sprites live at the end and how far they lie apart\n"
     "(default: off)",
     [](const std::string&, const char* arg, Options& o, std::string& why) {
       return ReadCompareSteps(arg, o.preview.compareSteps, why);
     }},
    {"overlay", 0, "LIST",
     "path, box, extent or all, comma-separated (default: none):\n"
     "the flight path, the trail's bounding box as its entity\n"
     "holds it, the rectangle the sprites really cover",
     [](const std::string&, const char* arg, Options& o, std::string& why) {
       return ReadOverlays(arg, o.preview.overlays, why);
     }},
    {"columns", 0, "N",
     "panels per row of a filmstrip, comparison or --vary sheet,\n"
     "1 to 32 (default: up to 8 in a row; --vary: one per value)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       return ReadWholeOption(name, arg, 1, kMaxColumns, o.preview.columns, why);
     }},
    {"vary", 0, "NAME=A,B,C",
     "one panel per value of a parameter on the same flight, each\n"
     "labelled; a second --vary makes a grid (rows); NAME@K=A,B,C\n"
     "varies the key at place K (0 the first) of a key text",
     [](const std::string&, const char* arg, Options& o, std::string& why) { return ReadVary(arg, o.preview.vary, why); }},
    {"no-grid", 0, nullptr, "no world grid (default: a faint grid)",
     [](const std::string&, const char*, Options& o, std::string&) {
       // ReadOverlays never touches the grid, not even for "all", so --no-grid holds wherever it
       // stands among the --overlay options.
       o.preview.overlays.grid = false;
       return true;
     }},
    {"plain", 0, nullptr, "only the sprites: no grid, labels or frame (default: off)",
     [](const std::string&, const char*, Options& o, std::string&) {
       o.preview.plain = true;
       o.preview.overlays.grid = false;
       return true;
     }},
    {"no-progress", 0, nullptr,
     "no progress line on stderr (default: shown on a terminal\n"
     "when a run takes more than a second)",
     [](const std::string&, const char*, Options& o, std::string&) {
       o.preview.progress = false;
       return true;
     }},

    {nullptr, 0, nullptr, "\nCamera:", nullptr},
    {"fit", 0, "NAME",
     "flight (the whole path and the room its sprites can take)\n"
     "or trail (only the sprites at the moments shown)\n"
     "(default: flight)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       if (std::strcmp(arg, "flight") == 0) {
         o.preview.fit = Fit::Flight;
       } else if (std::strcmp(arg, "trail") == 0) {
         o.preview.fit = Fit::Trail;
       } else {
         why = name + ": expected trail or flight, got '" + arg + "'" + Nearest(arg, {"trail", "flight"});
         return false;
       }
       return true;
     }},
    {"zoom", 0, "FACTOR",
     "nearer (2) or farther (0.5) than the fit, 0.05 to 50\n"
     "(default: 1)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       return ReadFloatOption(name, arg, 0.05f, 50, o.preview.zoom, why);
     }},
    {"follow", 0, nullptr, "each panel or frame centred on the flyer (default: off)",
     [](const std::string&, const char*, Options& o, std::string&) { return o.preview.follow = true; }},
    {"background", 0, "COLOR",
     "#RRGGBB, R,G,B or slate, black, white, grey, green, blue,\n"
     "magenta (default: slate)",
     [](const std::string&, const char* arg, Options& o, std::string& why) {
       return ReadBackground(arg, o.preview.background, why);
     }},

    {nullptr, 0, nullptr, "\nMotion:", nullptr},
    {"animate", 0, "FILE",
     "the flight as an animated WebP (FILE.webp), one frame each\n"
     "1/fps s (default: none; the picture size is 320x240 unless\n"
     "--size)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       return ReadFileName(name, arg, "file name", o.animate, why);
     }},
    {"frames-dir", 0, "DIR",
     "the same frames as DIR/frame0001.png, frame0002.png ...\n"
     "for video tools; DIR is made when missing (default: none)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       return ReadFileName(name, arg, "folder name", o.framesDir, why);
     }},
    {"fps", 0, "N",
     "frames a second of --animate and --frames-dir, 1 to 60\n"
     "(default: 25)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       return ReadWholeOption(name, arg, 1, kMaxFps, o.preview.fps, why);
     }},
    {nullptr, 0, nullptr, "  With --animate or --frames-dir and no -o, no still picture is written.", nullptr},

    {nullptr, 0, nullptr, "\nStudio:", nullptr},
    {"studio", 0, nullptr,
     "a live editor in the browser: serves a page on 127.0.0.1\n"
     "that edits PARAMFILE and plays the flight as it changes",
     [](const std::string&, const char*, Options& o, std::string&) { return o.studio = true; }},
    {"port", 0, "N", "the studio's port (default: 8765; 0: any free port)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       // 0 is a port one may ask for, so the value cannot show whether --port was given;
       // CheckCombination needs this flag to refuse the option without --studio.
       return (o.portGiven = ReadWholeOption(name, arg, 0, 65535, o.port, why));
     }},
    {"presets-dir", 0, "DIR",
     "the studio's folder of your own presets, made 0700 by the\n"
     "first one saved (default: $XDG_CONFIG_HOME/trailview/presets,\n"
     "else ~/.config/trailview/presets)",
     [](const std::string& name, const char* arg, Options& o, std::string& why) {
       return ReadFileName(name, arg, "folder name", o.presetsDir, why);
     }},

    {nullptr, 0, nullptr, "", nullptr},
    {"verbose", 'v', nullptr,
     "also print the plug-in's path and the camera: its view,\n"
     "pixels per world unit and the world point at the middle",
     [](const std::string&, const char*, Options& o, std::string&) { return o.preview.verbose = true; }},
    {"help", 'h', nullptr, "this help",
     [](const std::string&, const char*, Options& o, std::string&) { return o.help = true; }},
    {"version", 0, nullptr, "the version of trailview and of the plug-in it was built with",
     [](const std::string&, const char*, Options& o, std::string&) { return o.version = true; }},
};
// clang-format on

// getopt_long's view of the table: each row's value is 1000 plus its index, and a
// letter is also accepted alone ("-p") through the short options.
constexpr int kFirstRowValue = 1000;

// Built once, on the first call, and kept for the whole process, so the array handed to
// getopt_long stays valid between calls. The names point at the table's own string literals.
const std::vector<option>& LongOptions() {
  static const std::vector<option> table = [] {
    std::vector<option> t;
    // The loop variable must stay a reference into kRows, as the row's index is worked out from
    // its address. Titles and notes are left out but still count in the index: "backup" is row 5
    // and gets 1005, "plugin" is row 8 and gets 1008. Starting at 1000 keeps these values clear of
    // the letters.
    for (const OptionRow& row : kRows)
      if (row.name != nullptr)
        t.push_back({row.name, row.argument != nullptr ? required_argument : no_argument, nullptr,
                     kFirstRowValue + static_cast<int>(&row - kRows)});
    // getopt_long takes no length; this all-zero entry is how it finds the end of the table.
    t.push_back({nullptr, 0, nullptr, 0});
    return t;
  }();
  return table;
}

// ":hvp:o:": a leading ':' so a missing value is told apart from an unknown option.
std::string ShortOptions() {
  // The letters follow in the table's order, each with a ':' behind it when its row takes an
  // argument. getopt_long does not mind the order.
  std::string letters = ":";
  for (const OptionRow& row : kRows)
    if (row.letter != 0) letters += std::string(1, row.letter) + (row.argument != nullptr ? ":" : "");
  return letters;
}

// The row getopt_long answered with: a row's value, or a letter; null for anything else.
const OptionRow* RowFor(int c) {
  const int count = static_cast<int>(std::size(kRows));
  // LongOptions never hands out the value of a row without a name, so the row found this way has
  // both a name and a reader, which ParseOptions uses without a further test.
  if (c >= kFirstRowValue && c < kFirstRowValue + count) return &kRows[c - kFirstRowValue];
  for (const OptionRow& row : kRows)
    if (row.letter != 0 && row.letter == c) return &row;
  return nullptr;
}

bool CheckCombination(Options& o, std::string& why) {
  // This also runs when no --save was given, so CheckFileNameText has to let an empty name pass.
  // All these checks come after the last option is read, which is why the order on the command
  // line plays no part in them.
  if (!CheckFileNameText(o.saveFile, "--save", why)) return false;
  // The studio saves to its parameter file.
  if (o.studio && !CheckFileNameText(o.paramFile, "PARAMFILE", why)) return false;
  // Without --list, RunTrailview would print the descriptions and then go on to render a picture
  // as well, since only --list and --save turn the default picture off.
  if (o.describe && !o.list) {
    why = "--describe: goes with --list (it explains each listed parameter)";
    return false;
  }
  if (o.portGiven && !o.studio) {
    why = "--port: only with --studio";
    return false;
  }
  if (!o.presetsDir.empty() && !o.studio) {
    why = "--presets-dir: only with --studio";
    return false;
  }
  if (!CheckFileNameText(o.presetsDir, "--presets-dir", why)) return false;
  if (o.backup && o.saveFile.empty()) {
    why = "--backup: needs --save FILE (it copies FILE before saving over it)";
    return false;
  }
  // RunTrailview draws just one kind of sheet, looking at --compare-steps first, then --vary, then
  // --frames. Without this refusal and the next, the other option would be dropped without a word.
  if (o.preview.frames > 1 && !o.preview.compareSteps.empty()) {
    why = "--frames and --compare-steps cannot be combined";
    return false;
  }
  if (!o.preview.vary.empty() && (o.preview.frames > 1 || !o.preview.compareSteps.empty())) {
    why = "--vary cannot be combined with --frames or --compare-steps (it makes its own panels)";
    return false;
  }
  // Only the names are compared, so varying two keys of one parameter, as in size@0 with size@2,
  // is refused too.
  if (o.preview.vary.size() == 2 && o.preview.vary[0].name == o.preview.vary[1].name) {
    why = "--vary: the two must name different parameters";
    return false;
  }
  const bool panelled = o.preview.frames > 1 || !o.preview.compareSteps.empty() || !o.preview.vary.empty();
  // This has to come before the pixel count below, which multiplies by the size that will really
  // be used.
  if (!o.sizeGiven && (panelled || !o.animate.empty() || !o.framesDir.empty())) {
    o.preview.width = 320;
    o.preview.height = 240;
  }
  // The checks above leave at most one source of panels, so frames is 1 whenever --vary is
  // present. Two --vary of 8 values make 64 panels: at 320x240 that is 4915200 pixels and passes,
  // at 800x600 it is 30720000 and is refused. The count is a long long because such products can
  // outgrow an int. The frames of an animation are not counted.
  long long panels =
      !o.preview.compareSteps.empty() ? static_cast<long long>(o.preview.compareSteps.size()) : o.preview.frames;
  for (const Vary& v : o.preview.vary) panels *= static_cast<long long>(v.values.size());
  if (panels * o.preview.width * o.preview.height > kMaxPixels) {
    why = "--size: " + std::to_string(panels) + " panel(s) of " + std::to_string(o.preview.width) + "x" +
          std::to_string(o.preview.height) + " make a picture of more than 16 million pixels";
    return false;
  }
  return true;
}

// " (did you mean '--frames'?)" for a mistyped long option, or nothing.
std::string OptionSuggestion(const std::string& given) {
  // A short option is too little text to guess from, so only long ones get a hint. The value is
  // cut off before comparing: in "--frmes=4" the '=' is at 7, which leaves the five letters
  // "frmes".
  if (given.rfind("--", 0) != 0) return "";
  const std::string name = given.substr(2, given.find('=') == std::string::npos ? std::string::npos : given.find('=') - 2);
  std::vector<std::string_view> names;
  for (const OptionRow& row : kRows)
    if (row.name != nullptr) names.push_back(row.name);
  const std::string nearest = NearestName(name, names);
  return nearest.empty() ? "" : " (did you mean '--" + nearest + "'?)";
}

// "  -p, --param NAME=VALUE   " or "      --list               ": the help's column at
// 27, two spaces past a longer head.
std::string HelpHead(const OptionRow& row) {
  // Both beginnings are six characters wide, so the long names line up whether or not a row has a
  // letter.
  std::string head = row.letter != 0 ? std::string("  -") + row.letter + ", " : std::string("      ");
  head += std::string("--") + row.name;
  if (row.argument != nullptr) head += std::string(" ") + row.argument;
  // HelpText indents the further lines of a help text by the same 27, so the two must change
  // together. "--compare-steps LIST" with its indent takes 26 characters and gets one blank;
  // "--teleport-at SECONDS" takes exactly 27 and gets two, so its text starts at 29.
  constexpr std::size_t kColumn = 27;
  head += head.size() < kColumn ? std::string(kColumn - head.size(), ' ') : std::string("  ");
  return head;
}

}  // namespace

// Lets getopt_long walk the command line and has each row's reader write straight into o, then
// takes the parameter file and checks the options against each other. After Error, o may be partly
// filled and why holds the message, without the program's name.
ParseOutcome ParseOptions(int argc, char** argv, Options& o, std::string& why) {
  // Keeps getopt_long from printing its own messages; the texts below take their place and go back
  // through why.
  opterr = 0;
  // 0, not 1: glibc then forgets where it stood in the last command line it read (a
  // cluster of short options cut short by an error), which otherwise points into that
  // line's freed strings when a process reads a second one.
  optind = 0;
  const std::string letters = ShortOptions();
  while (true) {
    int index = -1;
    int c = getopt_long(argc, argv, letters.c_str(), LongOptions().data(), &index);
    if (c == -1) break;
    // getopt_long has already moved on, so the word it stumbled over is the one before optind.
    // This is what names a long option in the messages, where optopt holds no letter.
    const char* given = argv[optind - 1];
    if (c == '?') {
      why = optopt != 0 ? std::string("unknown option '-") + static_cast<char>(optopt) + "'"
                        : std::string("unknown option '") + given + "'" + OptionSuggestion(given);
      return ParseOutcome::Error;
    }
    if (c == ':') {
      // For a long option that lacks its value, optopt holds the row's value, 1000 or more, which
      // is no character; the test against 256 sends that case to the word from the command line.
      why = optopt != 0 && optopt < 256 ? std::string("option '-") + static_cast<char>(optopt) + "' needs a value"
                                        : std::string("option '") + given + "' needs a value";
      return ParseOutcome::Error;
    }
    const OptionRow* row = RowFor(c);
    if (row == nullptr) {
      why = "internal: unhandled option";
      return ParseOutcome::Error;
    }
    // optarg is null for an option without an argument, and the readers of those rows do not look
    // at it.
    if (!row->read(std::string("--") + row->name, optarg, o, why)) return ParseOutcome::Error;
    // The long name is recorded even when the letter or a shortened form was typed, so -o counts
    // as "--output". ApplyViewFile looks names up in this set to let the command line win over the
    // saved view.
    if (row->name != nullptr) o.given.insert(std::string("--") + row->name);
  }
  // Help and version are answered only after every option has been read, so a bad value still ends
  // in Error even beside --help. They do come before the checks on the parameter file and on
  // combinations, and help wins over version.
  if (o.help) return ParseOutcome::Help;
  if (o.version) return ParseOutcome::Version;
  // getopt_long moves the words that are not options behind the options as it goes, so the
  // parameter file may stand anywhere on the line and is found here at optind.
  if (optind < argc) {
    // An empty name (trailview '') names no file: taken as none, it would run on the defaults unasked.
    if (argv[optind][0] == '\0') {
      why = "PARAMFILE: empty file name (give none to start from the class's defaults)";
      return ParseOutcome::Error;
    }
    o.paramFile = argv[optind++];
  }
  if (optind < argc) {
    why = std::string("one parameter file at most; '") + argv[optind] + "' is one too many";
    return ParseOutcome::Error;
  }
  if (!CheckCombination(o, why)) return ParseOutcome::Error;
  return ParseOutcome::Run;
}

// Reads one option outside the command line, through the same readers and ranges; ApplyViewFile
// uses it for the saved view. The name must be the full long one with its dashes, as neither
// letters nor shortened forms are matched. It adds nothing to o.given, which goes on telling what
// the command line itself said.
bool ApplyOption(const std::string& name, const std::string& value, Options& o, std::string& why) {
  for (const OptionRow& row : kRows)
    if (row.name != nullptr && name == std::string("--") + row.name)
      return row.read(name, row.argument != nullptr ? value.c_str() : nullptr, o, why);
  why = name + ": no such option";
  return false;
}

// The project's one version (set in CMake); the plug-in built beside it carries the same.
std::string VersionText() { return "trailview " KEL_VERSION "\n"; }

std::string HelpText() {
  std::string text = R"(Usage: trailview [OPTION]... [PARAMFILE]
Loads the sprite-trail plug-in as the engine does, sets its parameters from PARAMFILE
(the format the class's Save writes) and -p options, flies an entity along a path in
the stand-in world and renders the trail to a PNG.
)";
  for (const OptionRow& row : kRows) {
    // Titles begin with a line break of their own, which puts the blank line between sections;
    // notes begin with blanks instead and stay close to the options above them.
    if (row.name == nullptr) {
      text += std::string(row.help) + "\n";
      continue;
    }
    std::string_view help = row.help;
    text += HelpHead(row);
    // Each pass writes one line and the indent for the next, and then drops that line and its
    // break from the view. What is left after the last break is written below the loop, so a help
    // text of a single line skips the loop altogether.
    for (std::size_t end; (end = help.find('\n')) != std::string_view::npos; help.remove_prefix(end + 1))
      text += std::string(help.substr(0, end)) + "\n" + std::string(27, ' ');
    text += std::string(help) + "\n";
  }
  return text + "\nExit status: 0 done, 1 file or run-time error, 2 usage error.\n";
}

}  // namespace trailview
