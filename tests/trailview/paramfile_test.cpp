// The parameter file reader and the strict value readers, without a class: lines,
// comments, the module line and line numbers; which integers, floats, colours and
// strings are accepted and why the others are not.
#include "core/paramfile.h"

#include "core/apply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trailview {
namespace {

TEST(ParamText, ReadsWhatSaveWritesWithLineNumbers) {
  // Save's own form: no line break after the last line, a commented-out empty string.
  const std::string text =
      "// *** Module autosave ***\n"
      "module = fly_spritetrail\n"
      "ang_speed = 1.00000\n"
      "color = 255 128 0 7\n"
      "//shader = \n"
      "size = 8.00000";
  ParamText out;
  ParseError error;
  ASSERT_TRUE(ParseParamText(text, out, error)) << error.message;
  EXPECT_EQ(out.module, "fly_spritetrail");
  EXPECT_EQ(out.moduleLine, 2);
  // ASSERT, not EXPECT: with fewer than three entries the indexing below would read past the end
  // of the vector.
  ASSERT_EQ(out.params.size(), 3u);
  EXPECT_EQ(out.params[0].name, "ang_speed");
  EXPECT_EQ(out.params[0].value, "1.00000");
  EXPECT_EQ(out.params[0].line, 3);
  EXPECT_EQ(out.params[1].name, "color");
  EXPECT_EQ(out.params[1].value, "255 128 0 7");
  EXPECT_EQ(out.params[1].line, 4);
  EXPECT_EQ(out.params[2].name, "size");
  EXPECT_EQ(out.params[2].line, 6);
}

TEST(ParamText, ReadsLfCrLfAndLoneCrLineEndsWithBlanksAndAByteOrderMark) {
  // The same five lines with each ending: an old Mac file (CR alone) must not read as one comment.
  for (const char* eol : {"\n", "\r\n", "\r"}) {
    // For the lone "\r" the second character read here is the terminating NUL, so eol[1] stays
    // within the literal.
    SCOPED_TRACE(eol[0] == '\r' ? (eol[1] == '\n' ? "CR LF" : "CR") : "LF");
    const std::string e = eol;
    // The mark stands before the comment signs, so a reader that did not skip it would find a
    // first line that is neither a comment nor a value line. The empty line and the one of blanks
    // count too: header 1, empty 2, blanks 3, size 4, shader 5. Blanks and tabs around names and
    // values are trimmed away.
    const std::string text = "\xEF\xBB\xBF// header" + e + e + "   \t" + e + "  size=12 " + e + "\tshader =  fire%d\t" + e;
    ParamText out;
    ParseError error;
    ASSERT_TRUE(ParseParamText(text, out, error)) << error.message;
    ASSERT_EQ(out.params.size(), 2u);
    EXPECT_EQ(out.params[0].name, "size");
    EXPECT_EQ(out.params[0].value, "12");
    EXPECT_EQ(out.params[0].line, 4);
    EXPECT_EQ(out.params[1].value, "fire%d");
    EXPECT_EQ(out.params[1].line, 5);
    // A text without a module line is accepted and leaves the module name empty.
    EXPECT_TRUE(out.module.empty());
  }
  ParamText mixed;
  ParseError error;
  ASSERT_TRUE(ParseParamText("size = 1\r\rgrow = 2\r\nbad line\n", mixed, error) == false);
  EXPECT_EQ(error.line, 4) << "CR CR is two lines, CR LF one";
}

// The parser merges nothing: both entries stay in file order, each with its own spelling. A caller
// that applies them front to back and ignores case therefore ends with 2.
TEST(ParamText, KeepsRepeatedNamesInOrderSoTheLaterWins) {
  ParamText out;
  ParseError error;
  ASSERT_TRUE(ParseParamText("size = 1\nSIZE = 2\n", out, error));
  ASSERT_EQ(out.params.size(), 2u);
  EXPECT_EQ(out.params[1].name, "SIZE");
  EXPECT_EQ(out.params[1].value, "2");
}

// An empty value after '=' still makes an entry, unlike a commented-out line, which makes none.
// The two must stay distinct, since the entry says the value was given as empty.
TEST(ParamText, AnEmptyValueIsKept) {
  ParamText out;
  ParseError error;
  ASSERT_TRUE(ParseParamText("shader =\n", out, error));
  ASSERT_EQ(out.params.size(), 1u);
  EXPECT_EQ(out.params[0].value, "");
}

TEST(ParamText, RefusesMalformedLinesNamingTheLine) {
  struct Case {
    std::string text;
    int line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"// ok\nsize 8\n", 2, "expected 'name = value', got 'size 8'"},
      {"size = 1\n = 8\n", 2, "missing parameter name before '='"},
      {"two words = 1\n", 1, "bad parameter name 'two words'"},
      {"\n\n\nsize\x01 = 1\n", 4, "bad parameter name 'size\\x01'"},
      {std::string(64, 'n') + " = 1\n", 1, "parameter name longer than 63 characters"},
      {"module = " + std::string(64, 'm') + "\n", 1, "module text longer than 63 characters"},
      {std::string("size = 1\0", 9) + "2\n", 1, "NUL byte in the line"},
      {std::string("\xFF\xFEs\0i\0z\0e\0", 10), 1,
       "the file is UTF-16 (it starts with the byte-order mark FF FE): save it as UTF-8 or ASCII"},
      {std::string("\xFE\xFF\0s\0i", 6), 1,
       "the file is UTF-16 (it starts with the byte-order mark FE FF): save it as UTF-8 or ASCII"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParamText out;
    ParseError error;
    EXPECT_FALSE(ParseParamText(c.text, out, error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.message, c.message);
  }
}

// Option text needs no blanks around '=', and a value keeps its inner blanks, quotes and percent
// signs unchanged. A bare name is refused with the same wording as a bad line in a file.
TEST(ParamAssignment, SplitsOptionText) {
  ParamAssignment a;
  std::string why;
  ASSERT_TRUE(ParseAssignment("color=255 0 0 255", a, why));
  EXPECT_EQ(a.name, "color");
  EXPECT_EQ(a.value, "255 0 0 255");
  ASSERT_TRUE(ParseAssignment("shader='1'8'fire%d", a, why));
  EXPECT_EQ(a.value, "'1'8'fire%d");
  EXPECT_FALSE(ParseAssignment("size", a, why));
  EXPECT_EQ(why, "expected 'name = value', got 'size'");
}

TEST(ParamValues, IntegersAreWholeInt32NumbersAndNothingElse) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
    const char* why;
  };
  // Reading is decimal and must use up the whole text: "0x10" stops after the 0 and "1.5" after
  // the 1, and what is left refuses them. The smallest value is written as -2147483647 - 1 because
  // 2147483648 by itself does not fit in an int.
  const Case cases[] = {
      {"100", true, 100, ""},
      {" -7 ", true, -7, ""},
      {"+5", true, 5, ""},
      {"2147483647", true, 2147483647, ""},
      {"-2147483648", true, -2147483647 - 1, ""},
      {"2147483648", false, 0, "integer out of range (-2147483648 to 2147483647): '2147483648'"},
      {"99999999999999999999", false, 0, "integer out of range (-2147483648 to 2147483647): '99999999999999999999'"},
      {"100ms", false, 0, "trailing text after the integer in '100ms'"},
      {"1.5", false, 0, "trailing text after the integer in '1.5'"},
      {"0x10", false, 0, "trailing text after the integer in '0x10'"},
      {"1 2", false, 0, "trailing text after the integer in '1 2'"},
      {"ten", false, 0, "expected an integer, got 'ten'"},
      {"", false, 0, "expected an integer, got nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // 12345 is no expected result in the table, so an accepted case passes only if ParseInt really
    // stored its value.
    int32_t v = 12345;
    std::string why;
    EXPECT_EQ(ParseInt(c.text, v, why), c.ok);
    // After a refusal the output is not compared, so this test promises nothing about what it then
    // holds.
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
    // An accepted value must leave the reason empty, which the empty strings in the table check.
    EXPECT_EQ(why, c.why);
  }
}

TEST(ParamValues, FloatsAreFiniteNumbersAndNothingElse) {
  struct Case {
    const char* text;
    bool ok;
    float value;
    const char* why;
  };
  // The two ends of the range differ: 1e39 exceeds the largest float, about 3.4e38, and is
  // refused, while 1e-50 is accepted as zero. The decimal sign is a point, so "8,5" stops at the
  // comma. A '#' alone does not make a Windows spelling: "1.5#" is plain trailing text.
  const Case cases[] = {
      {"8.00000", true, 8.0f, ""},
      {"-0.5", true, -0.5f, ""},
      {"1e3", true, 1000.0f, ""},
      {"3.4e38", true, 3.4e38f, ""},
      {"1e-50", true, 0.0f, ""},  // too small for a float: rounds to zero, as strtof does
      {"1e39", false, 0, "number out of range for a float: '1e39'"},
      {"-1e39", false, 0, "number out of range for a float: '-1e39'"},
      {"inf", false, 0, "not a finite number: 'inf'"},
      {"nan", false, 0, "not a finite number: 'nan'"},
      // What the module writes on Windows (msvcrt) for the infinities and NaN: never read as 1.
      {"-1.#INF0", false, 0, "not a finite number: '-1.#INF0' (the Windows C runtime's spelling)"},
      {"1.#QNAN", false, 0, "not a finite number: '1.#QNAN' (the Windows C runtime's spelling)"},
      {"-1.#IND0", false, 0, "not a finite number: '-1.#IND0' (the Windows C runtime's spelling)"},
      {"1.#J", false, 0, "not a finite number: '1.#J' (the Windows C runtime's spelling)"},
      {"1.5#", false, 0, "trailing text after the number in '1.5#'"},
      {"8.0f", false, 0, "trailing text after the number in '8.0f'"},
      {"8,5", false, 0, "trailing text after the number in '8,5'"},
      {"big", false, 0, "expected a number, got 'big'"},
      {"  ", false, 0, "expected a number, got nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    float v = 12345;
    std::string why;
    EXPECT_EQ(ParseFloat(c.text, v, why), c.ok);
    if (c.ok) {
      // Exact comparison holds here because both the parsed text and the literal are rounded to
      // the nearest float.
      EXPECT_EQ(v, c.value);
    }
    EXPECT_EQ(why, c.why);
  }
}

TEST(ParamValues, ColoursAreFourBytesAlphaFirst) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t value;
    const char* why;
  };
  // Alpha lands in the top byte and blue in the lowest: 128 255 0 16 gives 80, FF, 00 and 10 in
  // hex, so 0x80FF0010. Runs of blanks and tabs separate the numbers. A wrong count is reported as
  // a number, a bad part is quoted itself.
  const Case cases[] = {
      {"255 255 255 255", true, 0xFFFFFFFFu, ""},
      {"128 255 0 16", true, 0x80FF0010u, ""},
      {"  0\t1 2   3 ", true, 0x00010203u, ""},
      {"255 255 255", false, 0, "a colour is four numbers a r g b from 0 to 255, got 3 in '255 255 255'"},
      {"1 2 3 4 5", false, 0, "a colour is four numbers a r g b from 0 to 255, got 5 or more in '1 2 3 4 5'"},
      {"", false, 0, "a colour is four numbers a r g b from 0 to 255, got 0 in ''"},
      {"256 0 0 0", false, 0, "a colour is four numbers a r g b from 0 to 255, got '256' in '256 0 0 0'"},
      {"255 -1 0 0", false, 0, "a colour is four numbers a r g b from 0 to 255, got '-1' in '255 -1 0 0'"},
      {"255 0x1 0 0", false, 0, "a colour is four numbers a r g b from 0 to 255, got '0x1' in '255 0x1 0 0'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t v = 7;
    std::string why;
    EXPECT_EQ(ParseColor(c.text, v, why), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
    EXPECT_EQ(why, c.why);
  }
}

// 63 characters are the longest text accepted and 64 the first refused, the same limit that
// parameter names and the module text have in a file.
TEST(ParamValues, StringsFitTheClassBuffer) {
  std::string out, why;
  EXPECT_TRUE(ParseString(std::string(63, 's'), out, why));
  EXPECT_EQ(out.size(), 63u);
  EXPECT_TRUE(ParseString("'1'8'fire%d", out, why));
  EXPECT_EQ(out, "'1'8'fire%d");
  EXPECT_FALSE(ParseString(std::string(64, 's'), out, why));
  // The message quotes just the first 40 characters and an ellipsis, which keeps it short however
  // long the refused text is.
  EXPECT_EQ(why, "text longer than 63 characters: '" + std::string(40, 's') + "...'");
}

// What every value must be before it is set: free of the bytes that end a line of the
// parameter file (CR, LF) or a text (NUL), wherever they stand.
TEST(ParamValues, AValueMustStandOnOneLine) {
  struct Case {
    std::string value;
    const char* refusal;  // null: accepted
  };
  // Tabs, vertical tabs and form feeds pass, since they do not end a line. "smoke\r\n" holds two
  // forbidden bytes and the CR, which comes first, is the one named. The explicit length of 6
  // keeps the part after the NUL in the string.
  const Case cases[] = {
      {"smoke", nullptr},
      {"", nullptr},
      {"\t1 2 3 4 \v\f", nullptr},
      {"smoke\nmodule = injected", "a value cannot hold a line feed (LF), which would end its line in the parameter file"},
      {"\rsmoke", "a value cannot hold a carriage return (CR), which would end its line in the parameter file"},
      {"smoke\r\n", "a value cannot hold a carriage return (CR), which would end its line in the parameter file"},
      {std::string("smo\0ke", 6), "a value cannot hold a NUL, which would end its line in the parameter file"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(CheckOneLine(c.value, why), c.refusal == nullptr) << c.value;
    // The null pointer that marks an accepted case is turned into an empty text first, because
    // comparing a std::string with a null pointer is undefined.
    EXPECT_EQ(why, c.refusal == nullptr ? "" : c.refusal);
  }
}

// The count is passed beside a bare pointer that carries no length, so it must match the array.
// One number too few and one too many are both refused; storing the 5 of "3 -4 5" would write past
// the two elements of n.
TEST(ParamValues, ListsNeedTheirExactCount) {
  float f[3] = {};
  std::string why;
  ASSERT_TRUE(ParseFloatList("1 2.5 -3", 3, f, why));
  EXPECT_EQ(f[1], 2.5f);
  EXPECT_FALSE(ParseFloatList("1 2", 3, f, why));
  EXPECT_EQ(why, "expected 3 numbers, got '1 2'");
  int32_t n[2] = {};
  ASSERT_TRUE(ParseIntList("3 -4", 2, n, why));
  EXPECT_EQ(n[1], -4);
  EXPECT_FALSE(ParseIntList("3 -4 5", 2, n, why));
  EXPECT_EQ(why, "expected 2 integers, got '3 -4 5'");
}

}  // namespace
}  // namespace trailview
