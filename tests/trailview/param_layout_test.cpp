// A saved file keeps its artist's layout: comments, blank lines, order and line ends
// stay; only the value lines take the class's values; what the old text lacks is added
// at its end; a text that cannot be kept so is replaced by the class's own.
#include "core/param_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace trailview {
namespace {

// The class's own text, as Save writes it: no break after its last line.
const std::string kSaved =
    "// *** Module autosave ***\n"
    "module = fly_spritetrail\n"
    "birth_delay = 25\n"
    "//shader = \n"
    "size = 30.00000";

TEST(KeepFileLayout, OnlyTheValueLinesOfTheOldTextChange) {
  struct Case {
    const char* what;
    std::string old;
    std::string expected;
  } cases[] = {
      {"notes, blank lines and the artist's order stay; a changed value takes the class's line",
       "// *** Module autosave ***\n// Fire: white-hot to ember.\n\nmodule = fly_spritetrail\n"
       "size = 22.00000\n// the delay sets the density\nbirth_delay = 25\n//shader = \n",
       "// *** Module autosave ***\n// Fire: white-hot to ember.\n\nmodule = fly_spritetrail\n"
       "size = 30.00000\n// the delay sets the density\nbirth_delay = 25\n//shader = \n"},
      {"a value that reads the same is kept as written",
       "module = fly_spritetrail\nsize=30\n  birth_delay = 25  \n//shader = \n",
       "module = fly_spritetrail\nsize=30\n  birth_delay = 25  \n//shader = \n"},
      {"CR LF line ends stay, and a missing parameter is added at the end with them",
       "// notes\r\nmodule = fly_spritetrail\r\nsize = 1\r\n",
       "// notes\r\nmodule = fly_spritetrail\r\nsize = 30.00000\r\nbirth_delay = 25\r\n//shader = \r\n"},
      {"the last line without a break: the added lines follow on lines of their own",
       "module = fly_spritetrail\n// end\nbirth_delay = 25",
       "module = fly_spritetrail\n// end\nbirth_delay = 25\n//shader = \nsize = 30.00000"},
      {"an artist's commented-out value stays beside the real one; the class's own comment takes the value",
       "module = fly_spritetrail\n//size = 40 was too big\nsize = 3\n//birth_delay = \nshader = fire\n",
       "module = fly_spritetrail\n//size = 40 was too big\nsize = 30.00000\nbirth_delay = 25\n//shader = \n"},
      {"a byte-order mark stays first", "\xEF\xBB\xBFmodule = fly_spritetrail\nsize = 2\nbirth_delay = 25\n//shader = \n",
       "\xEF\xBB\xBFmodule = fly_spritetrail\nsize = 30.00000\nbirth_delay = 25\n//shader = \n"},
      {"an empty file is written as a new one: the class's text", "\n \n", kSaved},
      {"another effect's file (names the class lacks) is replaced whole",
       "// other\nmodule = smoke_ring\nradius = 4\nsize = 30\n", kSaved},
      {"a text that does not read as a parameter file is replaced whole", "// notes\nthis is no value line\n", kSaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeepFileLayout(c.old, kSaved), c.expected);
  }
}

TEST(KeepFileLayout, SavingTheSameValuesAgainChangesNoByte) {
  const std::string artist =
      "// *** Module autosave ***\n// three notes\n// on three lines\n// of their own\n\n"
      "module = fly_spritetrail\nsize = 30\n\nbirth_delay = 25\n//shader = \n";
  const std::string once = KeepFileLayout(artist, kSaved);
  EXPECT_EQ(once, artist);
  EXPECT_EQ(KeepFileLayout(once, kSaved), artist);
}

}  // namespace
}  // namespace trailview
